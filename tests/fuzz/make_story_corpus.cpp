// Writes crafted story scripts, good and broken, as the corpus of the
// story_script fuzz target: one script per parse error, cut two-byte
// characters, unbalanced braces and brackets, escapes at the end, and
// scripts whose commands stress the interpreter.
// With --tool, writes instead the files of the assettool script test: a
// script, the sample command table and the speaker and test tables.
// With --lipsync, writes the corpus of the lipsync_pack target.
// usage: make_story_corpus FOLDER | make_story_corpus --tool FOLDER |
//        make_story_corpus --lipsync FOLDER
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/cat_writer.h"
#include "support/story_files.h"

namespace {

using qv::test::CorpusFile;
using qv::test::Utf8ToCp932;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

std::vector<CorpusFile> Scripts() {
  const struct {
    const char* name;
    const char* utf8;
  } scripts[] = {
      {"good", "{開始}\n{音声：v001}{花子：笑顔}「やあ{章一：旗Ａ}」\n{台詞：花子：一：二}\n{終了}\n"},
      {"blocks",
       "{開始}\n{花子：笑顔}「一」\n{条件：章一：旗Ｂ：1}{花子：泣き}「二」{条件終}\n{選択：甲}"
       "{太郎：怒り}（三）{選択終}{待つ：3}{ずらし：-2}\n{終了}\n"},
      {"e01_unknown", "{開始}\n{無い命令}\n{終了}\n"},
      {"e04_cell_9", "{開始}\n{検査：章一：旗Ａ}\n{検査終}\n{終了}\n"},
      {"e05_closer_alone", "{開始}\n{条件終}\n{終了}\n"},
      {"e06_slash", "{開始}\n/ \n{終了}\n"},
      {"e07_stray", "{開始}\nx\n{終了}\n"},
      {"e08_close", "{開始}\n」\n{終了}\n"},
      {"e09_no_speaker", "{開始}\n「やあ」\n{終了}\n"},
      {"e10_reopen", "{開始}\n{花子：笑顔}「あ「い」\n{終了}\n"},
      {"e11_open_block", "{開始}\n{花子：笑顔}「あ」\n"},
      {"e12_open_test", "{開始}\n{条件：章一：旗Ａ：1}\n{終了}\n"},
      {"e14_mismatch", "{開始}\n{条件：章一：旗Ａ：1}\n{検査終}\n{終了}\n"},
      {"e15_no_closer", "{開始}\n{選択：甲}\n{終了}\n"},
      {"unbalanced_open", "{開始}\n{台詞：花子\n{終了}\n"},
      {"unbalanced_close", "{開始}\n台詞}\n}{終了}\n"},
      {"nested_braces", "{開始}{{台詞：a}}{終了}"},
      {"escape_at_end", "{開始}{花子：笑顔}「あ￥"},
      {"many_cells", "{開始}{台詞：1：2：3：4：5：6：7：8：9：10}{終了}"},
      // For the interpreter: blocks nested past their records and closed
      // once too often, colour tags left open or reversed, characters
      // without their own table, arithmetic at the edges of int32.
      {"deep_blocks",
       "{開始}{選択終}{選択：}{選択：}{選択：}{選択：}{選択：}{場合：FLAG_BIT：ON}{選択：}{選択：}{場合：}"
       "{選択終}{選択終}{選択終}{選択終}{選択終}{選択終}{選択終}{場合：FLAG_NUM：>1：FLAG_TWO：ON}{揺れ：1}{"
       "終了}"},
      {"colour_tags",
       "{開始}{台詞：花子：ハナコ：<c赤>あ</c><c白><c無い名前のとても長い色の名前です>い>う<え<c：v：1}"
       "{台詞：：：a>b<c赤>c}{終了}"},
      {"characters",
       "{開始}{登場：太郎：立ち：左：1：前}{登場：次郎：立ち}{表情：花子：笑顔：-1}{動作：花子：跳ぶ：座り}"
       "{姿勢：花子：座り：3}{演出：花子：汗：1}{演出：太郎：汗}{群衆：群A：右}{群衆移：群A：左：9}{終了}"},
      {"arithmetic",
       "{開始}{旗設定：FLAG_NUM：-2147483648}{旗計算：FLAG_NUM：/：-1}{旗計算：FLAG_NUM：*：FLAG_NUM}"
       "{旗計算：FLAG_BYTE：+：2147483647}{旗設定：FLAG_TWO：ON}{旗設定：FLAG_TWO：LOCK}{旗計算：FLAG_NUM：/"
       "：0}"
       "{効果音：a：PLAY}{効果音：a：STOP：-1}{音楽：b：VOL}{次場面：x：y}{段落終}{物語終}{終了}"},
  };
  std::vector<CorpusFile> files;
  for (const auto& s : scripts) files.push_back({std::string(s.name) + ".txt", Bytes(Utf8ToCp932(s.utf8))});
  // Two-byte characters cut by the end of the text, and lead bytes before
  // bytes that cannot trail.
  const std::string head = Utf8ToCp932("{開始}{花子：笑顔}「ソ");
  files.push_back({"cut_lead.txt", Bytes(head.substr(0, head.size() - 1))});
  files.push_back({"cut_in_brace.txt", Bytes(Utf8ToCp932("{開始}{台詞：") + "\x83")});
  files.push_back({"lead_before_newline.txt", Bytes(Utf8ToCp932("{開始}\n//") + "\x9F\n\xE0\n" + "x")});
  files.push_back({"lead_before_brace.txt", Bytes(Utf8ToCp932("{開始}") + "\x81{" + Utf8ToCp932("終了}"))});
  std::string long_args = Utf8ToCp932("{開始}{台詞：");
  for (int i = 0; i < 400; ++i) long_args += Utf8ToCp932("あ");
  files.push_back({"long_args.txt", Bytes(long_args + "}" + Utf8ToCp932("{終了}"))});
  // Zero bytes inside argument text longer than the line buffer.
  files.push_back({"zeros_in_long_args.txt",
                   Bytes(long_args + std::string("\0\0\x01\xFE", 4) + long_args.substr(16) + "}")});
  std::string many = Utf8ToCp932("{開始}");
  for (int i = 0; i < 2000; ++i) many += Utf8ToCp932("{消去}");
  files.push_back({"too_many_commands.txt", Bytes(many + Utf8ToCp932("{終了}"))});
  return files;
}

// Lip-sync packs for the lipsync_pack target: a good pack, one without
// entry names, names too long for the key or with another suffix, the
// same name twice, entries without data, more entries than the table has
// slots, and packs broken in their head or group.
std::vector<CorpusFile> LipSyncPacks() {
  using qv::test::CatEntry;
  using qv::test::CatGroup;
  using qv::test::CatPlan;
  const std::vector<uint8_t> entry = qv::test::BuildLipSyncEntry(8000, {1, 2, 3, 4});
  auto pack = [](std::vector<CatEntry> entries, bool names = true) {
    CatPlan plan;
    plan.groups.push_back(CatGroup{9, std::move(entries), names});
    return qv::test::BuildCat(plan).bytes;
  };
  std::vector<CorpusFile> files;
  files.push_back(
      {"good.cat", pack({CatEntry::Bytes("v001.env", entry), CatEntry::Bytes("v002.env", entry)})});
  files.push_back({"no_names.cat", pack({CatEntry::Bytes("v001.env", entry)}, false)});
  files.push_back({"long_names.cat", pack({CatEntry::Bytes(std::string(27, 'a') + ".env", entry),
                                           CatEntry::Bytes(std::string(28, 'b') + ".env", entry),
                                           CatEntry::Bytes(std::string(60, 'c') + ".lsd", entry)})});
  CatEntry empty = CatEntry::Bytes("v003.env", {});
  empty.noData = true;
  files.push_back(
      {"twice_and_empty.cat", pack({CatEntry::Bytes("v001.env", entry), CatEntry::Bytes("v001.env", {}),
                                    empty, CatEntry::Bytes(".env", entry)})});
  std::vector<CatEntry> many;
  for (int i = 0; i < 3002; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "v%04d.env", i);
    many.push_back(CatEntry::Bytes(name, {static_cast<uint8_t>(i)}));
  }
  files.push_back({"past_the_slots.cat", pack(std::move(many))});
  std::vector<uint8_t> cut = files[0].bytes;
  cut.resize(cut.size() / 2);
  files.push_back({"cut.cat", cut});
  std::vector<uint8_t> grown = files[0].bytes;
  qv::test::PatchU32(grown, 16, 0x7FFFFFF0);  // group 0's size past the file
  files.push_back({"group_past_end.cat", grown});
  files.push_back({"text_only.cat", [] {
                     CatPlan plan;
                     plan.groups.push_back(CatGroup{5, {CatEntry::Text("v001.env", "x")}, true});
                     return qv::test::BuildCat(plan).bytes;
                   }()});
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--lipsync") {
    return qv::test::WriteCorpusFolder(argv[2], LipSyncPacks()) ? 0 : 1;
  }
  if (argc == 3 && std::string(argv[1]) == "--tool") {
    std::string too_big = Utf8ToCp932("{開始}\n");
    for (int i = 0; i < 2000; ++i) too_big += Utf8ToCp932("{消去}\n");
    const std::vector<CorpusFile> files = {
        {"too_big.txt", Bytes(too_big + Utf8ToCp932("{終了}\n"))},
        // The last command holds 0xFF, which starts no cp932 character.
        {"script.txt", Bytes(Utf8ToCp932("{開始}\n{音声：v001}{花子：笑顔}「やあ」\n{台詞：花子：一：二}\n"
                                         "{選択：甲}{選択終}\n{台詞：") +
                             "\xFF" + "0}\n" + Utf8ToCp932("{終了}\n"))},
        {"broken.txt", Bytes(Utf8ToCp932("{開始}\n{選択：甲}\n{終了}\n"))},
        {"commands.csv", Bytes(qv::test::WriteCommandTable(qv::test::SampleCommandPlan()))},
        {"speakers.csv", Bytes(qv::test::WriteCsvRows(qv::test::SampleSpeakerRows()))},
        {"tests.csv", Bytes(qv::test::WriteCsvRows(qv::test::SampleTestRows()))},
    };
    return qv::test::WriteCorpusFolder(argv[2], files) ? 0 : 1;
  }
  if (argc != 2) {
    std::fprintf(
        stderr,
        "usage: make_story_corpus FOLDER | make_story_corpus --tool FOLDER | make_story_corpus --lipsync "
        "FOLDER\n");
    return 1;
  }
  return qv::test::WriteCorpusFolder(argv[1], Scripts()) ? 0 : 1;
}
