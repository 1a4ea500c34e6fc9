// The story script parser over cp932 text made from UTF-8 fixtures: the
// slot array, the error of each malformed script, the lead-byte and escape
// rules, text runs, the classifier against the command tables, and the
// unit walk.
#include "adv/adv_script.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "assets/csv_table.h"
#include "support/story_files.h"
#include "system/memory/memory.h"

namespace {

using qv::test::StoryScript;
using qv::test::Utf8ToCp932;

// The sample tables as the parser sees them; their texts outlive the
// tables because cells point into them.
struct StoryTables {
  // The strings are built in the initialiser list and parsed in the body, so the tables get
  // pointers into member strings and not into temporaries. Copying or moving the struct could
  // leave cells pointing into the source's strings, so use it where it was made.
  explicit StoryTables(const qv::test::CommandTablePlan& plan = qv::test::SampleCommandPlan())
      : command_text(qv::test::WriteCommandTable(plan)),
        speaker_text(qv::test::WriteCsvRows(qv::test::SampleSpeakerRows())),
        test_text(qv::test::WriteCsvRows(qv::test::SampleTestRows())) {
    commands.Parse(command_text.data(), static_cast<int32_t>(command_text.size()));
    speakers.Parse(speaker_text.data(), static_cast<int32_t>(speaker_text.size()));
    tests.Parse(test_text.data(), static_cast<int32_t>(test_text.size()));
  }
  // Declared before the tables, so the texts are destroyed after them.
  std::string command_text, speaker_text, test_text;
  CCsvTable commands, speakers, tests;
};

// The arena lasts for the whole suite, while the tables, the lent block and the script are new for
// each test. That is why a first parse can be expected in slot 0.
class ScriptTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitMemoryArena()); }
  static void TearDownTestSuite() { FreeMemoryArena(); }

  // Lends the script a zeroed block big enough for the slot records and their work areas, the
  // layout AllocLaysWorkAreasAfterTheSlotArray checks.
  void SetUp() override {
    tables_ = std::make_unique<StoryTables>();
    block_.assign(CScript::kSlots * (sizeof(ScriptSlot) + CScript::kSlotBytes), 0);
    ASSERT_GT(script_.Alloc(CScript::kSlots, CScript::kSlotBytes, block_.data()), 0);
  }

  // Parses UTF-8 script text turned into cp932; the text is kept.
  int32_t Parse(const std::string& utf8) { return ParseBytes(Utf8ToCp932(utf8)); }
  // A slot keeps a pointer into the text it parsed, so the text must stay where it is. Appending
  // to a deque does not move its elements, whereas a growing vector would move short strings along
  // with their bytes. Each call stores a new copy, so the same words parsed twice have two
  // addresses; SameTextTwiceSharesTheSlot passes one buffer to the parser itself for that reason.
  int32_t ParseBytes(const std::string& cp932) {
    texts_.push_back(cp932);
    const std::string& t = texts_.back();
    return script_.Parse(t.data(), static_cast<int32_t>(t.size()), &tables_->commands, &tables_->speakers,
                         &tables_->tests);
  }
  // The index must name an existing slot: the expectation only reports a null pointer and the
  // dereference still follows. After an error that clears the script, ask GetSlotCount instead.
  const ScriptSlot& Slot(int32_t i) {
    const ScriptSlot* s = script_.GetSlot(i);
    EXPECT_NE(s, nullptr);
    return *s;
  }
  // The literal runs of a slot, each converted back for comparison.
  static std::vector<std::string> TextRuns(const ScriptSlot& s) {
    std::vector<std::string> runs;
    // The two number fields change meaning with the kind: a text run holds an offset and a length,
    // a speaker or test run a table and a row. The kind is therefore checked before the offset is
    // used.
    for (int32_t i = 0; i < s.run_count; ++i)
      if (s.runs[i].kind == kRunText)
        runs.emplace_back(s.At(s.runs[i].offset_or_table), s.runs[i].length_or_row);
    return runs;
  }

  std::unique_ptr<StoryTables> tables_;
  std::vector<char> block_;
  std::deque<std::string> texts_;
  CScript script_;
};

// --- slot array ---

TEST_F(ScriptTest, AllocLaysWorkAreasAfterTheSlotArray) {
  CScript lent;
  std::vector<char> block(CScript::kSlots * (sizeof(ScriptSlot) + CScript::kSlotBytes));
  // The return value is the number of bytes laid out, records and work areas together.
  const int32_t size = lent.Alloc(10, 16384, block.data());
  EXPECT_EQ(size, 10 * static_cast<int32_t>(sizeof(ScriptSlot) + 16384));
  ASSERT_EQ(lent.GetSlotCount(), 10);
  for (int32_t i = 0; i < 10; ++i) {
    const ScriptSlot* s = lent.GetSlot(i);
    ASSERT_EQ(static_cast<const void*>(s), block.data() + i * sizeof(ScriptSlot));
    // The areas follow the last record without a gap: slot 3's begins 3 * 16384 = 49152 bytes
    // after the end of the ten records.
    EXPECT_EQ(s->work, block.data() + 10 * sizeof(ScriptSlot) + i * 16384) << i;
    EXPECT_EQ(s->text, nullptr);
    EXPECT_EQ(s->references, 0);
  }
  // A count of 0 returns 0 and drops the slots of the call before, so the lookups below must cope
  // with an empty script: a null slot, a command count of 0 and a parse that returns -1.
  EXPECT_EQ(lent.Alloc(0, 16384, block.data()), 0);
  EXPECT_EQ(lent.GetSlotCount(), 0);
  EXPECT_EQ(lent.GetSlot(0), nullptr);
  EXPECT_EQ(lent.GetCommandCount(0), 0);
  EXPECT_EQ(lent.Parse("{}", 2, nullptr, nullptr, nullptr), -1);
}

// A lent block sized for the work areas alone (the scene's 164528 bytes
// hold ten 16384-byte areas, not the records as well) takes the work
// areas; the records are the script's own, and nothing is laid past the
// block. A block too small gives no slots.
TEST_F(ScriptTest, ALentBlockHoldsOnlyTheWorkAreas) {
  // The last field is the expected return value, the bytes of the block in use; 0 means that no
  // slots were made.
  struct Case {
    int32_t count, bytes, block_bytes;
    int32_t used;
  };
  // Ten areas of 16384 take 163840 bytes and leave 688 of the 164528 unused. Two of 4096 fit 8192
  // exactly, and with one byte less the call gives no slots at all instead of a single one.
  const Case cases[] = {
      {10, 16384, 164528, 163840},
      {2, 4096, 8192, 8192},
      {2, 4096, 8191, 0},
      {0, 4096, 8192, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " x " << c.bytes << " in " << c.block_bytes);
    std::vector<char> block(static_cast<size_t>(c.block_bytes));
    CScript lent;
    EXPECT_EQ(lent.AllocLent(c.count, c.bytes, block.data(), c.block_bytes), c.used);
    ASSERT_EQ(lent.GetSlotCount(), c.used > 0 ? c.count : 0);
    for (int32_t i = 0; i < lent.GetSlotCount(); ++i) {
      const ScriptSlot* s = lent.GetSlot(i);
      EXPECT_EQ(s->work, block.data() + static_cast<size_t>(i) * c.bytes) << i;
      EXPECT_EQ(s->work_bytes, c.bytes);
      // Compares addresses alone: a record may lie on either side of the block but must not start
      // inside it.
      const auto* record = reinterpret_cast<const char*>(s);
      EXPECT_TRUE(record < block.data() || record >= block.data() + block.size()) << "record " << i;
    }
    // A parse shows that records kept apart from their work areas still work together.
    if (c.used > 0) {
      const std::string text = StoryScript().Begin().Command("消去").End().Cp932();
      const int32_t slot =
          lent.Parse(text.data(), static_cast<int32_t>(text.size()), &tables_->commands, nullptr, nullptr);
      EXPECT_EQ(lent.GetCommandCount(slot), 1);
    }
    lent.Clear();
    EXPECT_EQ(lent.GetSlotCount(), 0);
  }
}

TEST_F(ScriptTest, AllocWithoutBlockOwnsItsArray) {
  CScript owned;
  // With a null block the size returned is the same as for a lent one; only the owner of the
  // memory differs.
  EXPECT_EQ(owned.Alloc(2, 4096, nullptr), 2 * static_cast<int32_t>(sizeof(ScriptSlot) + 4096));
  ASSERT_EQ(owned.GetSlotCount(), 2);
  const std::string text = StoryScript().Begin().Command("台詞", {"花子", "やあ"}).End().Cp932();
  const int32_t slot = owned.Parse(text.data(), static_cast<int32_t>(text.size()), &tables_->commands,
                                   &tables_->speakers, &tables_->tests);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(owned.GetCommandCount(slot), 1);
  // A second Alloc gives the first array back before taking a new one.
  EXPECT_GT(owned.Alloc(3, 4096, nullptr), 0);
  // The new array starts empty, so slot 0 no longer shows the command parsed before.
  EXPECT_EQ(owned.GetCommandCount(0), 0);
  owned.Clear();
  EXPECT_EQ(owned.GetSlotCount(), 0);
}

// Slots without a work area take their tables from one allocation, which
// a slot still in use keeps.
TEST_F(ScriptTest, SlotsWithoutWorkAreaShareOneAllocation) {
  CScript bare;
  // A work area size of 0 still creates both slots; what is absent is a place of their own for the
  // tables.
  ASSERT_GT(bare.Alloc(2, 0, nullptr), 0);
  const std::string a = StoryScript().Begin().Command("消去").End().Cp932();
  const std::string b = StoryScript().Begin().Command("結末").Command("消去").End().Cp932();
  auto parse = [&](const std::string& t) {
    return bare.Parse(t.data(), static_cast<int32_t>(t.size()), &tables_->commands, nullptr, nullptr);
  };
  ASSERT_EQ(parse(a), 0);
  // Slot 1 is free, yet the parse fails, because slot 0 still holds the one allocation the tables
  // would come from.
  EXPECT_EQ(parse(b), -1);
  EXPECT_EQ(bare.ErrorCode(), kScriptNoMemory);
  EXPECT_EQ(bare.GetSlot(0)->commands[0].code, 4);  // slot 0 untouched
  // Drops the last reference to slot 0 and with it the hold on the allocation, so the text refused
  // above now parses, and into slot 0.
  bare.ReleaseLevel(0);
  ASSERT_EQ(parse(b), 0);
  EXPECT_EQ(bare.GetCommandCount(0), 2);
}

// --- errors ---

struct ErrorCase {
  // The name becomes part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  const char* script;
  int32_t code;
  int32_t line;
};

class ScriptErrorTest : public ScriptTest, public ::testing::WithParamInterface<ErrorCase> {};

// The parse returns slot 0 even for malformed scripts: these errors are reported through ErrorCode
// and ErrorLine, and a caller that looks at the return value alone would miss them.
TEST_P(ScriptErrorTest, RecordsCodeAndLine) {
  const ErrorCase& c = GetParam();
  EXPECT_EQ(Parse(c.script), 0);
  EXPECT_EQ(script_.ErrorCode(), c.code);
  EXPECT_EQ(script_.ErrorLine(), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptErrorTest,
    ::testing::Values(
        ErrorCase{"clean", "{開始}\n{花子：笑顔}「やあ」\n{終了}\n", 0, -1},
        ErrorCase{"unknown_command", "{開始}\n{無い命令}\n{終了}\n", kScriptNoCommand, 1},
        ErrorCase{"cell_9_of_three", "{開始}\n{検査：章一：旗Ａ}\n{検査終}\n{終了}\n", kScriptBadTest, 1},
        ErrorCase{"test_key_missing", "{開始}\n\n{条件：章三：旗Ａ：1}\n{条件終}\n{終了}\n", kScriptBadTest,
                  2},
        ErrorCase{"closer_alone", "{開始}\n{条件終}\n{終了}\n", kScriptNoOpener, 1},
        ErrorCase{"single_slash", "{開始}\n/ \n{終了}\n", kScriptSlash, 1},
        ErrorCase{"stray", "{開始}\n\nx\n{終了}\n", kScriptStray, 2},
        ErrorCase{"close_in_block", "{開始}\n」\n{終了}\n", kScriptStrayClose, 1},
        ErrorCase{"no_speaker", "{開始}\n「やあ」\n{終了}\n", kScriptNoSpeaker, 1},
        ErrorCase{"speaker_spent", "{開始}\n{花子：笑顔}「一」\n（二）\n{終了}\n", kScriptNoSpeaker, 2},
        ErrorCase{"reopen", "{開始}\n{花子：笑顔}「あ\n「い」\n{終了}\n", kScriptReopen, 2},
        ErrorCase{"open_block", "{開始}\n{花子：笑顔}「あ」\n", kScriptOpenBlock, -1},
        ErrorCase{"open_dialogue", "{開始}\n{花子：笑顔}「あ\n", kScriptOpenBlock, -1},
        ErrorCase{"open_test", "{開始}\n{条件：章一：旗Ａ：1}\n{終了}\n", kScriptOpenTest, -1},
        ErrorCase{"wrong_closer", "{開始}\n{条件：章一：旗Ａ：1}\n{検査終}\n{終了}\n", kScriptMismatch, 2},
        ErrorCase{"opener_without_closer", "{開始}\n{選択：甲}\n{終了}\n", kScriptNoCloser, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Errors 14 and 15 clear the object: no slot reads a command any more.
TEST_F(ScriptTest, MismatchAndMissingCloserClearEverySlot) {
  for (const char* bad :
       {"{開始}\n{条件：章一：旗Ａ：1}\n{検査終}\n{終了}\n", "{開始}\n{選択：甲}\n{終了}\n"}) {
    SCOPED_TRACE(bad);
    // The bad script of the round before left no slots, so each round has to allocate again.
    ASSERT_GT(script_.Alloc(CScript::kSlots, CScript::kSlotBytes, block_.data()), 0);
    ASSERT_EQ(Parse("{開始}\n{消去}\n{終了}\n"), 0);
    ASSERT_EQ(script_.GetCommandCount(0), 1);
    // The index returned is that of the slot the text was parsed into, although the script has
    // been cleared by then. It no longer leads to a usable slot, as the loop below shows.
    EXPECT_EQ(Parse(bad), 1);
    for (int32_t i = 0; i < CScript::kSlots; ++i) EXPECT_EQ(script_.GetCommandCount(i), 0);
    EXPECT_EQ(script_.GetSlotCount(), 0);
  }
}

// Tables larger than the work area are refused, not written past it.
TEST_F(ScriptTest, TablesBeyondTheWorkAreaRecordError13) {
  StoryScript big;
  big.Begin();
  // Enough commands for their tables to outgrow one work area, although the script itself is well
  // formed.
  for (int i = 0; i < 2000; ++i) big.Command("消去");
  big.End();
  EXPECT_EQ(Parse(big.Utf8()), -1);
  EXPECT_EQ(script_.ErrorCode(), kScriptNoMemory);
  // The failure concerns the size of the tables and no place in the text, so there is no line to
  // report.
  EXPECT_EQ(script_.ErrorLine(), -1);
  // The refused parse must leave no text or reference behind, or slot 0 would stay taken.
  EXPECT_EQ(Slot(0).text, nullptr);
  EXPECT_EQ(Slot(0).references, 0);
  // Slot 1's record and work area are untouched: slot 1 parses normally.
  EXPECT_EQ(Slot(1).work, block_.data() + CScript::kSlots * sizeof(ScriptSlot) + CScript::kSlotBytes);
  // Slot 0 is free again and is taken by this text, and the new parse resets the error code the
  // refused one left.
  ASSERT_EQ(Parse("{開始}\n{消去}\n{終了}\n"), 0);
  EXPECT_EQ(script_.GetCommandCount(0), 1);
  EXPECT_EQ(script_.ErrorCode(), 0);
}

// --- characters, escapes and runs ---

TEST_F(ScriptTest, TrailByte5CIsNoEscape) {
  ASSERT_EQ(Parse("{開始}{花子：笑顔}「ソース」{終了}"), 0);
  // Guards the premise of the test: the second cp932 byte of this character is 0x5C, the code of
  // the backslash. A parser that looked at bytes instead of characters would see an escape here
  // and split the run.
  ASSERT_EQ(Utf8ToCp932("ソ")[1], '\\');
  EXPECT_EQ(TextRuns(Slot(0)), std::vector<std::string>{Utf8ToCp932("ソース")});
  EXPECT_EQ(script_.ErrorCode(), 0);
  EXPECT_EQ(Slot(0).unit_count, 1);
}

TEST_F(ScriptTest, EscapedClosingBracketStaysInTheText) {
  for (const char* escape : {"\\", "￥"}) {
    SCOPED_TRACE(escape);
    // Nothing is released between the rounds, so the second text goes to slot 1. The number of
    // texts minus one gives the slot.
    ASSERT_GE(Parse(std::string("{開始}{花子：笑顔}「あ") + escape + "」い」{終了}"), 0);
    const ScriptSlot& s = Slot(static_cast<int32_t>(texts_.size()) - 1);
    // The escape character belongs to neither run: the first ends before it and the second begins
    // at the bracket it protects. The single unit below shows that this bracket did not close the
    // dialogue.
    EXPECT_EQ(TextRuns(s), (std::vector<std::string>{Utf8ToCp932("あ"), Utf8ToCp932("」い")}));
    EXPECT_EQ(s.unit_count, 1);
    EXPECT_EQ(script_.ErrorCode(), 0);
  }
}

TEST_F(ScriptTest, LeadByteBeforeLineFeedCountsTheLine) {
  // The lead byte 0x83 inside a comment: the line feed after it still ends
  // the comment and counts, so the stray x is reported on line 2.
  const std::string text = Utf8ToCp932("{開始}\n//") + "\x83\n" + "x\n" + Utf8ToCp932("{終了}");
  // Were the lead byte to take the line feed as its trail byte, the comment would run on over the
  // x and no error would be found.
  EXPECT_EQ(ParseBytes(text), 0);
  EXPECT_EQ(script_.ErrorCode(), kScriptStray);
  EXPECT_EQ(script_.ErrorLine(), 2);
}

TEST_F(ScriptTest, LeadByteAsLastByteReadsNothingAfterIt) {
  // The buffer ends exactly at the lead byte (AddressSanitizer reports a
  // read after it).
  for (const std::string& head :
       {Utf8ToCp932("{開始}{終了}"), Utf8ToCp932("{開始}{花子：笑顔}「あ"), Utf8ToCp932("{開始}{消去")}) {
    // The three heads leave the parser outside the script, inside a dialogue and inside a command,
    // so the cut character is met in each of these states.
    const std::string bytes = head + "\x83";
    // A heap array of the exact size is needed, because a std::string has a terminator after its
    // last byte and a read one past the end would go unnoticed.
    auto exact = std::make_unique<char[]>(bytes.size());
    std::memcpy(exact.get(), bytes.data(), bytes.size());
    CScript s;
    ASSERT_GT(s.Alloc(1, CScript::kSlotBytes, nullptr), 0);
    EXPECT_EQ(s.Parse(exact.get(), static_cast<int32_t>(bytes.size()), &tables_->commands, &tables_->speakers,
                      &tables_->tests),
              0);
    int32_t size = 0;
    // A lead byte without a trail byte is returned as a single byte of size 1, so a scan still
    // moves forward by one and ends at the end of the buffer.
    EXPECT_EQ(ScriptCharAt(exact.get(), static_cast<int32_t>(bytes.size()),
                           static_cast<int32_t>(bytes.size()) - 1, &size),
              0x83);
    EXPECT_EQ(size, 1);
  }
}

TEST_F(ScriptTest, DialogueRunsAroundCommentsAndLineBreaks) {
  // A comment or a test splits the text into two runs. The line feed that ends a comment stays at
  // the head of the next run, but line breaks straight after the opening bracket are dropped, even
  // with a comment among them.
  struct Case {
    const char* dialogue;
    std::vector<std::string> runs;
  } cases[] = {
      {"「あ//注釈\nい」", {"あ", "\nい"}},
      {"「\r\nあ」", {"あ"}},
      {"「\n\n//注\nあ」", {"あ"}},
      {"「あ{章一：旗Ａ}い」", {"あ", "い"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialogue);
    const int32_t slot = Parse(std::string("{開始}{花子：笑顔}") + c.dialogue + "{終了}");
    ASSERT_GE(slot, 0);
    std::vector<std::string> expected;
    for (const std::string& r : c.runs) expected.push_back(Utf8ToCp932(r));
    EXPECT_EQ(TextRuns(Slot(slot)), expected);
    EXPECT_EQ(script_.ErrorCode(), 0);
  }
}

// Speaker runs, test runs, units and their voices in order.
TEST_F(ScriptTest, UnitsRecordTheirRunsAndVoices) {
  // The five runs are speaker, text and test for the first dialogue, then speaker and text for the
  // second. So unit 0 starts at run 0 and unit 1 at run 3, and the bracket gives the kind: 0 for 「
  // and 1 for （.
  ASSERT_EQ(Parse("{開始}\n{音声：v001}{花子：泣き}「一{章一：旗Ｂ}」\n{太郎：怒り}（二）\n{終了}\n"), 0);
  const ScriptSlot& s = Slot(0);
  ASSERT_EQ(s.voice_count, 1);
  EXPECT_EQ(std::string(s.At(s.voices[0].text), s.voices[0].length), "v001");
  ASSERT_EQ(s.run_count, 5);
  EXPECT_EQ(s.runs[0].kind, kRunSpeaker);
  EXPECT_EQ(s.runs[0].offset_or_table, 1);
  EXPECT_EQ(s.runs[0].length_or_row, 1);
  EXPECT_EQ(s.runs[1].kind, kRunText);
  EXPECT_EQ(s.runs[2].kind, kRunTest);
  EXPECT_EQ(s.runs[2].offset_or_table, 2);
  EXPECT_EQ(s.runs[2].length_or_row, 1);
  EXPECT_EQ(s.runs[3].kind, kRunSpeaker);
  EXPECT_EQ(s.runs[3].length_or_row, 3);
  EXPECT_EQ(s.table1, &tables_->speakers);
  EXPECT_EQ(s.table2, &tables_->tests);
  ASSERT_EQ(s.unit_count, 2);
  EXPECT_EQ(s.units[0].kind, 0);
  EXPECT_EQ(s.units[0].first_run, 0);
  EXPECT_EQ(s.units[0].voices, 1);
  EXPECT_EQ(s.units[1].kind, 1);
  EXPECT_EQ(s.units[1].first_run, 3);
  // The entry after the last unit is an end mark whose first run equals run_count, so the runs of
  // unit i are those from its own first run up to that of entry i + 1.
  EXPECT_EQ(s.units[2].first_run, 5);
  EXPECT_EQ(s.units[2].voices, -1);
  EXPECT_EQ(s.unit_starts[0], 0);
  EXPECT_EQ(s.unit_starts[1], 1);
  // The last group, the lines after the final dialogue, is closed in the same way by the line
  // count.
  EXPECT_EQ(s.unit_starts[3], s.line_count);
}

TEST_F(ScriptTest, BeginEndAloneGiveTwoPlainLines) {
  // The text and the command before the begin mark and the text after the end mark are skipped
  // without an error or a record.
  ASSERT_EQ(Parse("前置き{消去}\n{開始}{終了}後書き"), 0);
  const ScriptSlot& s = Slot(0);
  EXPECT_EQ(s.command_count, 0);
  ASSERT_EQ(s.line_count, 2);
  EXPECT_EQ(s.lines[0].flags, kLinePlain);
  EXPECT_EQ(s.lines[1].flags, kLinePlain);
  EXPECT_EQ(s.unit_count, 0);
  EXPECT_EQ(s.units[0].voices, 0);
  EXPECT_EQ(script_.ErrorCode(), 0);
}

TEST_F(ScriptTest, SameTextTwiceSharesTheSlot) {
  const std::string text = StoryScript().Begin().Command("消去").End().Cp932();
  auto parse = [&] {
    return script_.Parse(text.data(), static_cast<int32_t>(text.size()), &tables_->commands, nullptr,
                         nullptr);
  };
  ASSERT_EQ(parse(), 0);
  ASSERT_EQ(parse(), 0);
  // Parsing the same buffer again returns the same slot and adds a reference, so it takes two
  // releases to free it: the text pointer survives the first and is null after the second.
  EXPECT_EQ(Slot(0).references, 2);
  script_.ReleaseLevel(0);
  EXPECT_EQ(Slot(0).text, text.data());
  script_.ReleaseLevel(0);
  EXPECT_EQ(Slot(0).text, nullptr);
  EXPECT_EQ(Parse("{開始}{結末}{終了}"), 0);  // the freed slot is taken again
}

// --- cells ---

TEST_F(ScriptTest, SplitCellsStopsAtTheMaximum) {
  const std::string text = Utf8ToCp932("a：bb：ソ：d：e：f：g：h：i");
  int32_t offsets[7];
  // Nine cells are offered for seven offsets. Cutting stops at the seventh, which keeps the rest
  // of the text with its colons.
  ASSERT_EQ(CScript::SplitCells(offsets, 7, text.data(), static_cast<int32_t>(text.size())), 7);
  EXPECT_EQ(text.substr(offsets[2], 2), Utf8ToCp932("ソ"));
  EXPECT_EQ(text.substr(offsets[6]), Utf8ToCp932("g：h：i"));
  EXPECT_EQ(CScript::SplitCells(offsets, 1, text.data(), static_cast<int32_t>(text.size())), 1);
  EXPECT_EQ(CScript::SplitCells(offsets, 0, text.data(), 4), 0);
  // A colon's bytes as the trail of another character are no colon.
  const std::string trail = "\x88\x81\x46x";
  // The colon is 0x81 0x46 in cp932. Here 0x81 is the second byte of the character 0x88 0x81, so
  // the text reads as that character, F and x, which is one cell; a plain byte search would split
  // it.
  EXPECT_EQ(CScript::SplitCells(offsets, 7, trail.data(), 4), 1);
}

TEST_F(ScriptTest, GetLineCellsCutsLongTextAtACharacter) {
  std::string args = "ab";
  for (int i = 0; i < 300; ++i) args += "あ";
  // The argument has 2 + 300 * 2 = 602 bytes and the buffer holds 511 and a terminator. After "ab"
  // 254 whole characters fit, which makes 510 bytes; filling the last byte would cut a character
  // in half.
  ASSERT_EQ(Parse("{開始}{台詞：" + args + "}{終了}"), 0);
  char text[512];
  int32_t offsets[8];
  int32_t code = -1;
  EXPECT_EQ(script_.GetLineCells(0, &code, text, sizeof(text), offsets, 8, 0), 1);
  EXPECT_EQ(code, qv::test::kSampleMessage);
  ASSERT_EQ(std::strlen(text), 510u);
  EXPECT_EQ(std::string(text + 508, 2), Utf8ToCp932("あ"));
  // The offset after the last cell is the end of the text, so the length of a cell is the
  // difference of two neighbouring offsets.
  EXPECT_EQ(offsets[1], 510);
  // An index past the last command returns 0 cells and also resets the code and the text, so
  // nothing of the call before remains.
  EXPECT_EQ(script_.GetLineCells(0, &code, text, sizeof(text), offsets, 8, 1), 0);
  EXPECT_EQ(code, -1);
  EXPECT_STREQ(text, "");
}

// --- classification ---

constexpr int32_t kAny = -999;  // a code or partner the case does not check

// One command text with the parser state it is met in and the result expected there. The state
// matters: the same words can be a command in one state and nothing in another.
struct ClassCase {
  const char* command;
  int32_t state;
  int32_t kind;
  int32_t code;
  int32_t partner;
};

TEST(ScriptClassifyTest, CommandsAgainstTheTables) {
  // This is a plain test without the fixture, so it sets up and frees the arena itself; the inner
  // scope ends the tables before that.
  ASSERT_TRUE(InitMemoryArena());
  qv::test::CommandTablePlan plan = qv::test::SampleCommandPlan();
  plan.game = {{"ゲーム", ""}, {"表示：", ""}, {"開く", "無いもの"}, {"囲む：", "囲む終"}, {"囲む終", ""}};
  {
    StoryTables t(plan);
    const CScript::Vocabulary v = CScript::ReadVocabulary(&t.commands);
    const int32_t jump = v.jump_first;
    // The code of a game command is its row in the plan above. 開く is found in row 2 but names a
    // partner that has no row, so it is no command although its code is reported. 囲む： in row 3 and
    // 囲む終 in row 4 report each other, even though row 4 names no partner itself. A shift of 3a is
    // not a number and gives -1.
    const ClassCase cases[] = {
        {"表示", kScriptBlock, kClassNone, -1, kAny},
        {"表示：", kScriptBlock, kClassCommand, 1, -1},
        {"表示：甲：乙", kScriptDialogue0, kClassCommand, 1, -1},
        {"開く", kScriptBlock, kClassNone, 2, -1},
        {"ゲーム", kScriptBlock, kClassCommand, 0, -1},
        {"囲む：甲", kScriptBlock, kClassBlockOpener, 3, 4},
        {"囲む終", kScriptBlock, kClassBlockCloser, 4, 3},
        {"花子：泣き", kScriptBlock, kClassSpeaker, 1, -1},
        {"太郎：怒り", kScriptBlock, kClassSpeaker, 3, -1},
        {"太郎：泣き", kScriptBlock, kClassNone, -1, -1},  // 泣き is in 花子's group
        {"花子：泣き", kScriptDialogue0, kClassNone, -1, -1},
        {"章一：旗Ｂ", kScriptDialogue1, kClassTest, 1, -1},
        {"章一：旗Ｂ", kScriptBlock, kClassNone, -1, -1},
        {"音声：v1", kScriptBlock, kClassVoice, -1, -1},
        {"ずらし：-3", kScriptBlock, kClassShift, -3, -1},
        {"ずらし：3a", kScriptBlock, kClassShift, -1, -1},
        {"待つ：12", kScriptDialogue0, kClassWait, 12, -1},
        {"待つ", kScriptBlock, kClassNone, -1, -1},
        {"条件：章一：旗Ａ：1", kScriptBlock, kClassTestOpener, jump, kAny},
        {"条件", kScriptBlock, kClassNone, -1, -1},
        {"条件終", kScriptBlock, kClassTestCloser, jump, kAny},
        {"検査終", kScriptBlock, kClassTestCloser, jump + 1, kAny},
        {"開始", kScriptOutside, kClassBegin, -1, -1},
        {"開始", kScriptBlock, kClassNone, -1, -1},
        {"終了", kScriptOutside, kClassNone, -1, -1},
        {"終了", kScriptBlock, kClassEnd, -1, -1},
        {"終了", kScriptDialogue0, kClassNone, -1, -1},
        {"表示：", kScriptOutside, kClassNone, -1, -1},
    };
    for (const ClassCase& c : cases) {
      SCOPED_TRACE(c.command);
      const std::string text = Utf8ToCp932(c.command);
      int32_t code = 0;
      int32_t partner = 0;
      EXPECT_EQ(CScript::ParseCommand(&code, &partner, text.data(), static_cast<int32_t>(text.size()),
                                      c.state, &t.commands, v, &t.speakers, &t.tests),
                c.kind);
      if (c.code != kAny) {
        EXPECT_EQ(code, c.code);
      }
      if (c.partner != kAny) {
        EXPECT_EQ(partner, c.partner);
      }
    }
    // Without a row, a keyword is never recognised.
    qv::test::CommandTablePlan no_begin = plan;
    // The first keyword is the begin mark; emptying it makes a table in which that word has no
    // row.
    no_begin.keywords[0].second = "";
    StoryTables nb(no_begin);
    const std::string begin = Utf8ToCp932("開始");
    int32_t code = 0;
    int32_t partner = 0;
    EXPECT_EQ(CScript::ParseCommand(&code, &partner, begin.data(), static_cast<int32_t>(begin.size()),
                                    kScriptOutside, &nb.commands, CScript::ReadVocabulary(&nb.commands),
                                    nullptr, nullptr),
              kClassNone);
  }
  FreeMemoryArena();
}

// A name with "：" written without it is an error inside a block; with the
// colon and nothing after it is the command with empty argument text.
TEST_F(ScriptTest, ColonNameWrittenBareIsNoCommand) {
  qv::test::CommandTablePlan plan = qv::test::SampleCommandPlan();
  plan.game = {{"ゲーム", ""}, {"表示：", ""}};
  // Replacing the tables is possible here because the script has parsed nothing yet, so no slot
  // refers to the old ones.
  tables_ = std::make_unique<StoryTables>(plan);
  ASSERT_EQ(Parse("{開始}\n{表示}\n{表示：}\n{ゲーム}{終了}\n"), 0);
  EXPECT_EQ(script_.ErrorCode(), kScriptNoCommand);
  EXPECT_EQ(script_.ErrorLine(), 1);
  // The bare name is reported but not recorded, and parsing goes on: command 0 is the name with
  // its colon, code 1, and command 1 is ゲーム, code 0.
  ASSERT_EQ(script_.GetCommandCount(0), 2);
  char text[512];
  int32_t offsets[8];
  int32_t code = -1;
  // Empty argument text still counts as one cell, with start and end both at 0.
  EXPECT_EQ(script_.GetLineCells(0, &code, text, sizeof(text), offsets, 8, 0), 1);
  EXPECT_EQ(code, 1);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(offsets[1], 0);
  script_.GetLineCells(0, &code, text, sizeof(text), offsets, 8, 1);
  EXPECT_EQ(code, 0);
}

// Lines: WAIT accumulates, SHIFT does not, the shift clears when a
// dialogue closes and a command right after a dialogue gets a plain line.
TEST_F(ScriptTest, LinesCarryShiftsAndPartners) {
  ASSERT_EQ(Parse("{開始}{待つ：2}{ずらし：5}{待つ：3}{花子：笑顔}「一」{選択：甲}{待つ：1}{選択終}{終了}"),
            0);
  const ScriptSlot& s = Slot(0);
  // The command field counts the commands recorded so far, the line's own included. The values run
  // 2 after the first wait, 2 + 5 = 7 on the shift, then 2 + 3 = 5, since the shift is not added
  // up. The dialogue brings it back to 0. On block lines the value is the partner's code, so the 7
  // of the opener has nothing to do with the shift.
  struct Expected {
    int32_t command, flags, value;
  } lines[] = {
      {0, kLinePlain, 0}, {0, kLinePlain, 2},
      {0, kLinePlain, 7}, {0, kLinePlain, 5},
      {0, kLinePlain, 0}, {1, kLineBlockOpener, 7},
      {1, kLinePlain, 1}, {2, kLineBlockCloser, qv::test::kSampleChoice},
      {2, kLinePlain, 1},
  };
  ASSERT_EQ(s.line_count, 9);
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.lines[i].command, lines[i].command);
    EXPECT_EQ(s.lines[i].flags, lines[i].flags);
    EXPECT_EQ(s.lines[i].value, lines[i].value);
  }
  EXPECT_EQ(s.unit_starts[1], 4);
}

TEST_F(ScriptTest, TestOpenerFindsItsRowAndCloser) {
  ASSERT_EQ(Parse("{開始}\n{条件：章一：旗Ｂ：0}\n{消去}\n{条件終}\n{終了}\n"), 0);
  const ScriptSlot& s = Slot(0);
  ASSERT_EQ(s.jump_count, 1);
  EXPECT_EQ(s.jumps[0].table, 2);
  EXPECT_EQ(s.jumps[0].row, 1);
  int32_t length = 0;
  const char* value = s.JumpValue(s.jumps[0], &length);
  EXPECT_EQ(std::string(value, length), "0");
  EXPECT_EQ(value, s.At(s.jumps[0].value));
  EXPECT_EQ(s.jumps[0].closer, 2);
  EXPECT_EQ(s.lines[1].flags, kLineTestOpener);
  EXPECT_EQ(s.lines[2].flags, kLineTestCloser);
}

// --- unit walk ---

TEST_F(ScriptTest, NextLineGatesUnits) {
  struct Case {
    const char* name;
    std::string script;
    // The result of stepping on from the first dialogue: 1 enters the dialogue inside the block, 2
    // jumps over it to the third one.
    int32_t after_first;
  } cases[] = {
      {"failed_test_jumps", "{待つ：0}{条件：章一：旗Ｂ：1}{花子：笑顔}「二」{条件終}", 2},
      {"held_test_passes", "{待つ：0}{条件：章一：旗Ａ：1}{花子：笑顔}「二」{条件終}", 1},
      {"plain_value_stops", "{待つ：5}{条件：章一：旗Ｂ：1}{花子：笑顔}「二」{条件終}", 1},
      {"game_block_jumps", "{選択：甲}{花子：笑顔}「二」{選択終}", 2},
      {"written_value_fails", "{旗：章一：旗Ｂ}{花子：笑顔}「二」{旗終}", 2},
      {"written_value_holds", "{旗：章一：旗Ａ}{花子：笑顔}「二」{旗終}", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t slot = Parse("{開始}\n{花子：笑顔}「一」\n" + c.script + "\n{花子：笑顔}「三」\n{終了}\n");
    ASSERT_GE(slot, 0);
    ASSERT_EQ(script_.ErrorCode(), 0);
    ASSERT_EQ(Slot(slot).unit_count, 3);
    EXPECT_EQ(script_.FirstLine(slot), 0);
    EXPECT_EQ(script_.NextLine(slot, 0), c.after_first);
    // After the last of the three units comes 3, one past the last unit, and after that -1 ends
    // the walk.
    EXPECT_EQ(script_.NextLine(slot, 2), 3);
    EXPECT_EQ(script_.NextLine(slot, 3), -1);
    // The next slot has not been parsed into yet, so a walk over it ends at once.
    EXPECT_EQ(script_.NextLine(slot + 1, -1), -1);
  }
}

}  // namespace
