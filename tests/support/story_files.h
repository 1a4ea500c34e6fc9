#pragma once
// Story scripts and their CSV tables, written in UTF-8 in the tests and
// turned into cp932, so every fixture runs on real two-byte text.
//
// The sample command table names its commands in Japanese as scenario
// data would: keyword rows, a GAME section of 47 commands (argument
// colons, two block pairs) and a JUMP section of conditional blocks tested
// against the sample test table.
#include <string>
#include <vector>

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
// ずらし (SHIFT), 待つ (WAIT).
CommandTablePlan SampleCommandPlan();
// Codes of a few sample commands the tests name.
inline constexpr int kSampleMessage = 1;     // 台詞：
inline constexpr int kSampleChoice = 20;     // 選択：, block closed by 21
inline constexpr int kSampleChoiceEnd = 21;  // 選択終
inline constexpr int kSampleRepeat = 30;     // 繰返, block closed by 31
inline constexpr int kSampleRepeatEnd = 31;  // 繰返終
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

}  // namespace qv::test
