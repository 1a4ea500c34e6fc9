/*
 * Builds test data for a story interpreter in memory: the command table, sample table rows, script
 * text and the packs that hold them. Table rows are joined as UTF-8 and turned into cp932 in one
 * step, while script text is gathered as UTF-8 by chained calls. The pack builder stores scripts
 * and tables byte for byte, so any conversion has to come before it. It returns the pack files
 * along with the name tables that list them, and a last step puts only the files on disk.
 */
#include "support/story_files.h"

#include <iconv.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/cat_writer.h"

namespace qv::test {

std::string Utf8ToCp932(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "Utf8ToCp932: no cp932 converter\n");
    std::abort();
  }
  // A cp932 character takes at most two bytes and a UTF-8 one at least one, so the output always
  // fits. "開始" is 6 bytes in, gets 13 bytes of room, uses 4 and leaves 9, which the resize below
  // cuts off.
  std::string out(utf8.size() * 2 + 1, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* to = out.data();
  size_t to_left = out.size();
  const size_t r = iconv(cd, &in, &in_left, &to, &to_left);
  iconv_close(cd);
  // Text that cp932 can't hold aborts the test program instead of yielding a shortened table.
  if (r == static_cast<size_t>(-1) || in_left != 0) {
    std::fprintf(stderr, "Utf8ToCp932: not cp932: %s\n", utf8.c_str());
    std::abort();
  }
  out.resize(out.size() - to_left);
  return out;
}

// Cells are written unquoted, so a comma or line break inside one would shift the columns. The
// last row ends in CRLF too.
std::string WriteCsvRows(const std::vector<std::vector<std::string>>& rows) {
  std::string text;
  for (const auto& row : rows) {
    for (size_t c = 0; c < row.size(); ++c) text += (c > 0 ? "," : "") + row[c];
    text += "\r\n";
  }
  return Utf8ToCp932(text);
}

// The block label stands only in the first row of the GAME and JUMP blocks; later rows start with
// an empty cell. A keyword with empty text gets no row at all.
std::string WriteCommandTable(const CommandTablePlan& plan) {
  std::vector<std::vector<std::string>> rows;
  for (const auto& [keyword, written] : plan.keywords)
    if (!written.empty()) rows.push_back({keyword, written});
  for (size_t i = 0; i < plan.game.size(); ++i)
    rows.push_back({i == 0 ? "GAME" : "", plan.game[i].name, plan.game[i].closer});
  for (size_t i = 0; i < plan.jump.size(); ++i) {
    const JumpRow& j = plan.jump[i];
    std::vector<std::string> row = {i == 0 ? "JUMP" : "", j.name, j.closer, j.value};
    // The keys come last because their number varies: the first sample row becomes
    // "JUMP,条件：,条件終,#3,#1,#2".
    row.insert(row.end(), j.keys.begin(), j.keys.end());
    rows.push_back(row);
  }
  return WriteCsvRows(rows);
}

CommandTablePlan SampleCommandPlan() {
  CommandTablePlan plan;
  plan.keywords = {
      {"BEGIN", "開始"}, {"END", "終了"}, {"VOICE", "音声"}, {"SHIFT", "ずらし"}, {"WAIT", "待つ"}};
  // Row k names command code k of the interpreter.
  static const char* const kNames[kSampleCommands] = {
      "背景：",   "場所：",   "場所消",   "台詞：",   "消去",     "全消去",   "待機：", "拡大：",
      "縮小：",   "登場：",   "退場：",   "移動：",   "動作：",   "表情：",   "姿勢：", "群衆：",
      "群衆消：", "群衆移：", "白明転：", "白暗転：", "明転：",   "暗転：",   "揺れ：", "交差：",
      "背景変：", "選択：",   "選択終",   "場合：",   "旗設定：", "旗計算：", "演出：", "名前：",
      "効果音：", "音楽：",   "声：",     "空白：",   "章：",     "速報：",   "速報消", "行動消",
      "予約",     "結末",     "実績：",   "次場面：", "物語終",   "何もせず", "段落終",
  };
  for (int i = 0; i < kSampleCommands; ++i) plan.game.push_back({kNames[i], ""});
  // Has to follow the loop, which creates the row being changed. The closer is the same text as
  // one of the names above, so change both together.
  plan.game[kSampleChoice].closer = "選択終";
  plan.jump = {{"条件：", "条件終", "#3", {"#1", "#2"}},
               {"検査：", "検査終", "#9", {"#1", "#2"}},
               {"旗：", "旗終", "1", {"#1", "#2"}}};
  return plan;
}

// The face alone doesn't pick a row: 笑顔 is 10 under 花子 and 20 under 太郎.
std::vector<std::vector<std::string>> SampleSpeakerRows() {
  return {{"花子", "笑顔", "10"}, {"", "泣き", "11"}, {"太郎", "笑顔", "20"}, {"", "怒り", "21"}};
}

std::vector<std::vector<std::string>> SampleTestRows() {
  return {{"章一", "旗Ａ", "1"}, {"", "旗Ｂ", "0"}, {"章二", "旗Ａ", "0"}};
}

// The words in braces are those the sample plan gives for BEGIN and END; a table with other
// keywords needs Raw instead.
StoryScript& StoryScript::Begin() { return Raw("{開始}\n"); }
StoryScript& StoryScript::End() { return Raw("{終了}\n"); }

// Give the name without its closing colon, since each cell brings its own: "背景" with one cell "a"
// gives "{背景：a}", and no cells give "{背景}".
StoryScript& StoryScript::Command(const std::string& name, const std::vector<std::string>& cells) {
  std::string text = "{" + name;
  for (const std::string& c : cells) text += "：" + c;
  return Raw(text + "}\n");
}

StoryScript& StoryScript::Say(const std::string& speaker, const std::string& face, const std::string& text) {
  return Raw("{" + speaker + "：" + face + "}「" + text + "」\n");
}

StoryScript& StoryScript::Raw(const std::string& text) {
  text_ += text;
  return *this;
}

}  // namespace qv::test

namespace qv::test {

namespace {

// Overwrites four bytes in place, lowest first; the vector must already reach at + 4.
void PutU32(std::vector<uint8_t>* bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

CatEntry TextEntry(const std::string& name, const std::string& text) {
  return CatEntry::Bytes(name, std::vector<uint8_t>(text.begin(), text.end()));
}

// An empty list gives a pack with no group, not a group with no entries.
std::vector<uint8_t> PackOf(uint32_t type, std::vector<CatEntry> entries) {
  CatPlan plan;
  if (!entries.empty()) plan.groups.push_back(CatGroup{type, std::move(entries), true});
  return CatBytes(plan);
}

std::vector<uint8_t> LipSyncPack(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
  std::vector<CatEntry> list;
  for (const auto& [name, data] : entries) list.push_back(CatEntry::Bytes(name, data));
  return PackOf(9, std::move(list));
}

}  // namespace

// Writes a 44-byte WAV header, then one byte per sample. The RIFF size leaves out its own first 8
// bytes: 100 samples give 136 at offset 4, 100 at offset 40 and 144 bytes in all.
std::vector<uint8_t> BuildLipSyncEntry(uint32_t samples_per_second, const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> bytes(44, 0);
  const auto count = static_cast<uint32_t>(samples.size());
  std::memcpy(bytes.data(), "RIFF", 4);
  PutU32(&bytes, 4, 36 + count);
  std::memcpy(bytes.data() + 8, "WAVEfmt ", 8);
  PutU32(&bytes, 16, 16);
  bytes[20] = 1;  // PCM
  bytes[22] = 1;  // mono
  PutU32(&bytes, 24, samples_per_second);
  PutU32(&bytes, 28, samples_per_second);  // bytes per second of 8-bit mono
  bytes[32] = 1;
  bytes[34] = 8;
  std::memcpy(bytes.data() + 36, "data", 4);
  PutU32(&bytes, 40, count);
  bytes.reserve(bytes.size() + samples.size());
  bytes.insert(bytes.end(), samples.begin(), samples.end());
  return bytes;
}

const char* ScenarioKindName(int kind) {
  static const char* const kNames[] = {"MAIN", "IRREGULAR01", "NEWS",  "PAIR",
                                       "SOLO", "TOSHI",       "TOWER", "BUDOKAI"};
  return kind >= 0 && kind < 8 ? kNames[kind] : "";
}

ScenarioPacks BuildScenarioPacks(const ScenarioPackPlan& plan) {
  ScenarioPacks out;
  std::vector<CatEntry> scripts;
  for (const auto& [name, text] : plan.scripts) scripts.push_back(TextEntry(name + ".TXT", text));
  std::vector<CatEntry> csv;
  for (size_t i = 0; i < plan.csv.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "table%02zu.csv", i);
    csv.push_back(TextEntry(name, plan.csv[i]));
  }
  const std::string script_path = "scenario/script_" + std::to_string(plan.kind) + ".cat";
  out.files.push_back({script_path, PackOf(5, std::move(scripts))});
  out.files.push_back({"scenario/lipsync.cat", LipSyncPack(plan.lipsync)});
  // An empty English list falls back to the other one, so this pack is empty only when both lists
  // are.
  out.files.push_back(
      {"scenario/lipsync_en.cat", LipSyncPack(plan.lipsync_en.empty() ? plan.lipsync : plan.lipsync_en)});
  out.files.push_back({"scenario/csv.cat", PackOf(5, std::move(csv))});

  // The list flags affect only the tables: an unlisted pack is still among the files, and a table
  // without entries is still added.
  FnmTable scenario{"SCENARIO", {}};
  if (plan.list_scripts)
    scenario.entries.push_back(
        FnmEntry{"SCRIPT", ScenarioKindName(plan.kind), "", "script", script_path, 0, {}});
  if (plan.list_csv) scenario.entries.push_back(FnmEntry{"CSV", "", "", "csv", "scenario/csv.cat", 0, {}});
  out.tables.push_back(scenario);
  FnmTable lipsync{"LIPSYNC", {}};
  if (plan.list_lipsync)
    lipsync.entries.push_back(FnmEntry{"MP", "", "", "lipsync", "scenario/lipsync.cat", 0, {}});
  out.tables.push_back(lipsync);
  FnmTable lipsync_en{"LIPSYNCen", {}};
  if (plan.list_lipsync_en)
    lipsync_en.entries.push_back(FnmEntry{"MP", "", "", "lipsync_en", "scenario/lipsync_en.cat", 0, {}});
  out.tables.push_back(lipsync_en);
  return out;
}

bool WriteScenarioPacks(const std::string& folder, const ScenarioPacks& packs) {
  // The result is ignored because the folder may already exist; a real failure shows up when the
  // first file is opened. The parent folder must exist.
  mkdir((folder + "/scenario").c_str(), 0755);
  for (const ScenarioPackFile& f : packs.files) {
    std::FILE* file = std::fopen((folder + "/" + f.path).c_str(), "wb");
    if (file == nullptr) return false;
    const bool whole = std::fwrite(f.bytes.data(), 1, f.bytes.size(), file) == f.bytes.size();
    // Closing comes first in the test so that a short write still releases the file, and because
    // buffered bytes may fail only then.
    if (std::fclose(file) != 0 || !whole) return false;
  }
  return true;
}

}  // namespace qv::test
