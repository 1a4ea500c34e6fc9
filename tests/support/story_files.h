#pragma once
// Story scripts and their CSV tables, written in UTF-8 in the tests and
// turned into cp932, so every fixture runs on real two-byte text.
//
// The sample command table names its commands in Japanese as scenario
// data would: keyword rows, a GAME section of 47 commands (argument
// colons, two block pairs) and a JUMP section of conditional blocks tested
// against the sample test table.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/fnm_writer.h"

namespace qv::test {

// UTF-8 to cp932 through iconv; aborts the test program on text cp932
// cannot hold (a fixture fault, not a case).
std::string Utf8ToCp932(const std::string& utf8);

// One row per entry, cells joined with commas, CRLF line ends; UTF-8 in,
// cp932 out.
std::string WriteCsvRows(const std::vector<std::vector<std::string>>& rows);

struct GameCommandRow {
  std::string name;    // as scripts write it, "：" at the end for arguments
  std::string closer;  // the name of the command closing its block, or ""
};
struct JumpRow {
  std::string name;
  std::string closer;
  std::string value;              // compare value, "#k" for cell k
  std::vector<std::string> keys;  // keys of the test table, "#k" allowed
};
struct CommandTablePlan {
  // BEGIN, END, VOICE, SHIFT, WAIT and their written forms; an empty
  // written form leaves the keyword's row out.
  std::vector<std::pair<std::string, std::string>> keywords;
  std::vector<GameCommandRow> game;  // row 0 is the "GAME" row itself
  std::vector<JumpRow> jump;         // row 0 is the "JUMP" row itself
};
std::string WriteCommandTable(const CommandTablePlan& plan);

// The sample tables. Keywords: 開始 (BEGIN), 終了 (END), 音声 (VOICE),
// ずらし (SHIFT), 待つ (WAIT). The GAME section names the interpreter's 47
// commands in code order: 背景 0, 場所 1, 場所消 2, 台詞 3 (key, speaker,
// text, voice, number), 消去 4, 全消去 5, 待機 6, 拡大 7, 縮小 8, 登場 9,
// 退場 10, 移動 11, 動作 12, 表情 13, 姿勢 14, 群衆 15, 群衆消 16,
// 群衆移 17, 白明転 18, 白暗転 19, 明転 20, 暗転 21, 揺れ 22, 交差 23,
// 背景変 24, 選択 25 (a block closed by 選択終 26), 場合 27, 旗設定 28,
// 旗計算 29, 演出 30, 名前 31, 効果音 32, 音楽 33, 声 34, 空白 35, 章 36,
// 速報 37, 速報消 38, 行動消 39, 予約 40, 結末 41, 実績 42, 次場面 43,
// 物語終 44, 何もせず 45, 段落終 46.
CommandTablePlan SampleCommandPlan();
// Codes of a few sample commands the tests name.
inline constexpr int kSampleMessage = 3;     // 台詞：
inline constexpr int kSampleChoice = 25;     // 選択：, block closed by 26
inline constexpr int kSampleChoiceEnd = 26;  // 選択終
inline constexpr int kSampleCommands = 47;
// Speakers (bound table 1): key groups in columns 0 and 1, the value in 2:
//   花子,笑顔,10 / ,泣き,11 / 太郎,笑顔,20 / ,怒り,21
std::vector<std::vector<std::string>> SampleSpeakerRows();
// Tests (bound table 2): 章一,旗Ａ,1 / ,旗Ｂ,0 / 章二,旗Ａ,0
std::vector<std::vector<std::string>> SampleTestRows();
// JUMP rows of the sample: 条件：章:旗:値 ... 条件終 (value #3, keys #1
// #2), 検査：... 検査終 (value #9, keys #1 #2) and 旗：章:旗 ... 旗終
// (value "1", keys #1 #2).

// A small script in UTF-8: Cp932() converts it.
class StoryScript {
 public:
  StoryScript& Begin();
  StoryScript& End();
  // {name：cell：cell...}; a name given with its "：" and no cells keeps it.
  StoryScript& Command(const std::string& name, const std::vector<std::string>& cells = {});
  // A speaker reference, then 「text」.
  StoryScript& Say(const std::string& speaker, const std::string& face, const std::string& text);
  StoryScript& Raw(const std::string& text);
  const std::string& Utf8() const { return text_; }
  std::string Cp932() const { return Utf8ToCp932(text_); }

 private:
  std::string text_;
};

// A lip-sync entry: a 44-byte header laid out like a RIFF WAVE file's (8-bit
// mono), with the samples per second at byte 28 and the sample count at
// byte 40, then one byte per sample.
std::vector<uint8_t> BuildLipSyncEntry(uint32_t samples_per_second, const std::vector<uint8_t>& samples);

// The three scenario packs of a scenario kind and the file-name entries
// that list them:
//   scripts   ("SCENARIO", "SCRIPT", kind name) scenario/script_<kind>.cat:
//             one text entry (type 5) per script, named "<scene>.TXT";
//   lip-sync  ("LIPSYNC", "MP") scenario/lipsync.cat and ("LIPSYNCen",
//             "MP") scenario/lipsync_en.cat: one raw-data entry (type 9)
//             per lip-sync entry, under its file name;
//   CSV       ("SCENARIO", "CSV") scenario/csv.cat: one text entry per
//             table, named "table%02d.csv", in plan order.
// Every group carries its entries' names.
struct ScenarioPackPlan {
  int kind = 0;                                                       // 0..7: "MAIN" .. "BUDOKAI"
  std::vector<std::pair<std::string, std::string>> scripts;           // scene name, cp932 text
  std::vector<std::string> csv;                                       // cp932 texts
  std::vector<std::pair<std::string, std::vector<uint8_t>>> lipsync;  // file name, entry
  // Bytes of the packs in the English lip-sync pack's stead; empty keeps it
  // the same as the other.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> lipsync_en;
  bool list_scripts = true, list_lipsync = true, list_lipsync_en = true, list_csv = true;
};
struct ScenarioPackFile {
  std::string path;  // relative to the data folder
  std::vector<uint8_t> bytes;
};
struct ScenarioPacks {
  std::vector<ScenarioPackFile> files;  // scripts, lip-sync, English lip-sync, CSV
  std::vector<FnmTable> tables;         // "SCENARIO", "LIPSYNC", "LIPSYNCen" (listed entries only)
};
// The scenario kinds' names, by kind.
const char* ScenarioKindName(int kind);
ScenarioPacks BuildScenarioPacks(const ScenarioPackPlan& plan);
// Writes the files under folder (making "scenario/"); false when one
// cannot be written.
bool WriteScenarioPacks(const std::string& folder, const ScenarioPacks& packs);
}  // namespace qv::test
