// The player's side of a script line: line codes with the enable mask and
// skipped blocks, the cells of the current line, and the lookups of cells
// in the bound tables.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "adv/adv_player.h"
#include "assets/csv_table.h"
#include "support/story_files.h"
#include "system/memory/memory.h"
#include "system/number_text.h"

namespace {

using qv::test::Utf8ToCp932;

// One more than 20000, so that the loop in SetUp, which runs from 0, still adds a row for c20000.
constexpr int kCodes = 20001;

// Lines of the script below, in order.
enum Line {
  // Each value is the index of a Command call in SetUp, so a command added there needs its
  // enumerator at the same position.
  kLine10003,
  kLine20000,
  kLine5,
  kLine25,
  kLine26,
  kLine27,
  kLine39,
  kLineNineCells,
  kLineNames,
  kLineLong,
  kLinePlay,
  kLineStop,
  kLineVol,
  kLinePlays,
  kLineNoAction,
  // Comes out as 15, the command count SetUp checks, and is also the first index past the script's
  // last line.
  kLineCount,
};

const std::string kLong64(64, '7');
const std::string kLong63(63, '8');

// Builds a fresh player for each test, with a parsed script open on level 0 and a handful of bound
// tables. Indices without a Table call in SetUp stay absent, and the lookup tests count on that.
class AdvLineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(InitMemoryArena()); }
  static void TearDownTestSuite() { FreeMemoryArena(); }

  void SetUp() override {
    // A GAME section long enough for codes up to 20000: row k is "ck".
    qv::test::CommandTablePlan plan = qv::test::SampleCommandPlan();
    // The sample rows must go first, or a row's index would no longer equal the number in its
    // name.
    plan.game.clear();
    // (Appended: GCC 12's optimiser warns wrongly about a literal + a
    // temporary string.)
    for (int k = 0; k < kCodes; ++k)
      plan.game.push_back({std::string("c").append(std::to_string(k)).append(k < 3 ? "：" : ""), ""});
    Table(0, qv::test::WriteCommandTable(plan));
    Table(1, qv::test::WriteCsvRows(qv::test::SampleSpeakerRows()));
    Table(3, qv::test::WriteCsvRows({{"花子"}, {"太郎"}}));
    Table(11, qv::test::WriteCsvRows({{"白", "16777215"}, {"赤", "16711680"}}));
    // Row 0 starts with 64 characters and row 1 with 63, one on each side of the lookup limit.
    Table(13, qv::test::WriteCsvRows({{kLong64, "1234"}, {kLong63, "5"}}));
    // The second column is the effect number, so 光 in row 1 must give 7 and not its row.
    Table(15, qv::test::WriteCsvRows({{"闇", "3"}, {"光", "7"}}));
    // Column 0 holds the expression, column 1 the pose and the columns from 2 on the clips.
    Table(18, qv::test::WriteCsvRows({{"普通", "立ち", "歩く", "走る"}, {"笑顔", "座り", "跳ぶ", "転ぶ"}}));

    qv::test::StoryScript s;
    s.Begin()
        .Command("c10003")
        .Command("c20000")
        .Command("c5")
        .Command("c25")
        .Command("c26")
        .Command("c27")
        .Command("c39")
        .Command("c1", {"12", "太郎", "a", "b", "c", "d", "g", "h", "i"})
        .Command("c1", {"太郎", "光", "赤", "笑顔", "座り", "転ぶ", "無い"})
        .Command("c1", {kLong64, kLong63})
        .Command("c2", {"曲", "PLAY"})
        .Command("c2", {"曲", "STOP"})
        .Command("c2", {"曲", "VOL"})
        .Command("c2", {"曲", "PLAYS"})
        .Command("c2", {"曲"})
        .End();
    script_text_ = s.Cp932();
    player_ = std::make_unique<AdvPlayer>();
    // Must come before Alloc and Parse, because the reset drops the script's slots.
    player_->ResetInterpreter();
    // Room for one ScriptSlot record and one work area of kSlotBytes for each slot.
    block_.assign(CScript::kSlots * (sizeof(ScriptSlot) + CScript::kSlotBytes), 0);
    ASSERT_GT(player_->script.Alloc(CScript::kSlots, CScript::kSlotBytes, block_.data()), 0);
    const int32_t slot = player_->script.Parse(script_text_.data(), static_cast<int32_t>(script_text_.size()),
                                               &csv_[0], &csv_[1], nullptr);
    ASSERT_EQ(slot, 0);
    ASSERT_EQ(player_->script.ErrorCode(), 0);
    ASSERT_EQ(player_->script.GetCommandCount(slot), kLineCount);
    // The player gets pointers into csv_, so the fixture must keep those tables in place while the
    // player uses them.
    for (const auto& [index, table] : bound_) player_->tables[index] = table;
    player_->current_level = 0;
    player_->levels[0].slot = slot;
  }
  // Clears the script while block_, the memory handed to Alloc, still exists.
  void TearDown() override { player_->script.Clear(); }

  void Table(int index, const std::string& text) {
    texts_.push_back(text);
    CCsvTable& t = csv_[index];
    t.Parse(texts_.back().data(), static_cast<int32_t>(texts_.back().size()));
    // Only noted here, since the player does not exist yet when SetUp fills the tables.
    bound_.emplace_back(index, &t);
  }
  // Starts the length at -1 and compares it with the terminated text, so a call that leaves the
  // length unset fails the check.
  std::string Cell(int i) {
    char out[kAdvMessageBytes];
    int32_t length = -1;
    player_->GetCellText(i, out, &length);
    EXPECT_EQ(length, static_cast<int32_t>(std::strlen(out)));
    return out;
  }

  // A deque because push_back leaves earlier strings where they are, so the pointers given to
  // Parse stay valid; a growing vector could move them.
  std::deque<std::string> texts_;
  CCsvTable csv_[kAdvBoundTables];
  std::vector<std::pair<int, CCsvTable*>> bound_;
  std::string script_text_;
  std::vector<char> block_;
  std::unique_ptr<AdvPlayer> player_;
};

// Besides plain codes, ReadLineCode answers 46 at the end of the script or with no level open, -1
// before its start and -2 for a line that is switched off or skipped. Codes 25, 26, 27 and the end
// still come through in a skipped block.
TEST_F(AdvLineTest, LineCodes) {
  struct Case {
    const char* name;
    int32_t line;
    int32_t code;
    void (*setup)(AdvPlayer*);
  } cases[] = {
      {"10003_to_6", kLine10003, 6, nullptr},
      {"20000_no_op", kLine20000, 45, nullptr},
      {"plain", kLine5, 5, nullptr},
      {"past_the_end", kLineCount, 46, nullptr},
      {"before_the_start", -1, -1, nullptr},
      {"off_at_reset", kLine39, -2, nullptr},
      {"switched_off", kLine5, -2, [](AdvPlayer* p) { p->command_enabled[5] = false; }},
      {"block_0_skipped", kLine5, -2, [](AdvPlayer* p) { p->blocks[0].skip = true; }},
      {"enclosing_skipped", kLine5, -2,
       [](AdvPlayer* p) {
         // The skip flag sits two levels below the current depth and still suppresses the line, so
         // enclosing blocks count as well as the current one.
         p->block_depth = 2;
         p->blocks[0].skip = true;
       }},
      {"current_skipped", kLine5, -2,
       [](AdvPlayer* p) {
         p->block_depth = 1;
         p->blocks[1].skip = true;
       }},
      {"inner_block_skipped", kLine5, 5,
       [](AdvPlayer* p) {
         // Block 2 lies deeper than the current depth of 1, so its flag is ignored and the line
         // gives 5.
         p->block_depth = 1;
         p->blocks[2].skip = true;
       }},
      {"25_in_skipped", kLine25, 25, [](AdvPlayer* p) { p->blocks[0].skip = true; }},
      {"26_in_skipped", kLine26, 26, [](AdvPlayer* p) { p->blocks[0].skip = true; }},
      {"27_in_skipped", kLine27, 27, [](AdvPlayer* p) { p->blocks[0].skip = true; }},
      {"end_in_skipped", kLineCount, 46, [](AdvPlayer* p) { p->blocks[0].skip = true; }},
      {"no_level_open", kLine5, 46, [](AdvPlayer* p) { p->current_level = -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes what the previous case's setup changed; the script then has to be allocated and
    // parsed again.
    player_->ResetInterpreter();
    player_->current_level = 0;
    player_->levels[0].slot = 0;
    ASSERT_EQ(player_->script.GetCommandCount(0), 0);  // the reset forgot the slots
    ASSERT_GT(player_->script.Alloc(CScript::kSlots, CScript::kSlotBytes, block_.data()), 0);
    ASSERT_EQ(player_->script.Parse(script_text_.data(), static_cast<int32_t>(script_text_.size()), &csv_[0],
                                    &csv_[1], nullptr),
              0);
    // Runs after the reset, which would otherwise wipe the case's changes.
    if (c.setup != nullptr) c.setup(player_.get());
    EXPECT_EQ(player_->ReadLineCode(c.line), c.code);
    EXPECT_EQ(player_->last_command, c.code);
    // The cursor takes the requested line even when it is -1 or past the end. With no level open
    // there is no cursor to check.
    if (player_->current_level == 0) {
      EXPECT_EQ(player_->levels[0].cursor, c.line);
    }
  }
}

TEST_F(AdvLineTest, CellsOfTheCurrentLine) {
  ASSERT_EQ(player_->ReadLineCode(kLineNineCells), 1);
  // Nine arguments make seven cells: the first six stand alone, and g, h and i are joined in the
  // last one with full-width colons.
  ASSERT_EQ(player_->line_cell_count, 7);
  EXPECT_EQ(Cell(0), "12");
  EXPECT_EQ(Cell(1), Utf8ToCp932("太郎"));
  EXPECT_EQ(Cell(6), Utf8ToCp932("g：h：i"));
  EXPECT_EQ(Cell(7), "");
  EXPECT_EQ(Cell(-1), "");
  int32_t value = 0;
  player_->GetCellInt(0, &value);
  EXPECT_EQ(value, 12);
  player_->GetCellInt(2, &value);
  EXPECT_EQ(value, -1);  // "a"
  // Cleared so that the -1 expected next cannot be left over from the call before.
  value = 0;
  player_->GetCellInt(7, &value);
  EXPECT_EQ(value, -1);

  // A line without arguments has one empty cell.
  ASSERT_EQ(player_->ReadLineCode(kLine5), 5);
  EXPECT_EQ(player_->line_cell_count, 1);
  EXPECT_EQ(Cell(0), "");
  player_->GetCellInt(0, &value);
  EXPECT_EQ(value, -1);
}

TEST_F(AdvLineTest, CellLookups) {
  ASSERT_EQ(player_->ReadLineCode(kLineNames), 1);
  AdvPlayer& p = *player_;
  // The same cell gives 2 here and 1 below, because speakers are searched in table 1 and
  // characters in table 3.
  EXPECT_EQ(p.CellToSpeakerRow(0), 2);
  EXPECT_EQ(p.CellToCharacterRow(0), 1);
  EXPECT_EQ(p.CellToEffectNumber(1), 7);
  EXPECT_EQ(p.CellToEffectNumber(0), -1);
  EXPECT_EQ(p.FindColourRow(Utf8ToCp932("赤").c_str()), 1);
  EXPECT_EQ(p.FindColourRow("x"), -1);
  // The second argument picks the table counting from 16: 2 reads table 18, 3 reads table 19, and
  // 21 would be 37, past the last bound table.
  EXPECT_EQ(p.CellToExpressionRow(3, 2), 1);
  EXPECT_EQ(p.CellToPoseRow(4, 2), 1);
  // The last argument counts clip columns from column 2, so 1 reads column 3, where 転ぶ is in row
  // 1. With 0 it reads column 2, which lacks that text.
  EXPECT_EQ(p.CellToClipRow(5, 2, 1), 1);
  EXPECT_EQ(p.CellToClipRow(5, 2, 0), -1);
  EXPECT_EQ(p.CellToClipRow(5, 2, 5), -1);     // column outside the table
  EXPECT_EQ(p.CellToExpressionRow(3, 3), -1);  // table 19 absent
  EXPECT_EQ(p.CellToExpressionRow(3, 21), -1);
  EXPECT_EQ(p.CellToMobRow(0), -1);   // table 4 absent
  EXPECT_EQ(p.CellToSlotRow(0), -1);  // table 12 absent
  EXPECT_EQ(p.CellToCharacterRow(9), -1);
  // Starts at a value no search here returns, so each write shows; a failed search stores -1 as
  // well as returning it.
  int32_t row = 7;
  const std::string taro = Utf8ToCp932("太郎");
  EXPECT_EQ(p.FindCsvRow(1, taro.data(), static_cast<int32_t>(taro.size()), &row, 0), 2);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(p.FindCsvRow(1, taro.data(), static_cast<int32_t>(taro.size()), &row, 3), -1);
  EXPECT_EQ(row, -1);
  EXPECT_EQ(p.FindCsvRow(37, taro.data(), static_cast<int32_t>(taro.size()), &row, 0), -1);
}

// Cells of 64 bytes or more find no row even where one holds them; the
// number reader takes cells of at most 63 bytes.
TEST_F(AdvLineTest, LongCellsFindNoRow) {
  ASSERT_EQ(player_->ReadLineCode(kLineLong), 1);
  // The cell itself is read whole; the limit applies in the lookup.
  EXPECT_EQ(Cell(0), kLong64);
  EXPECT_EQ(player_->CellToPlacementRow(0), -1);
  EXPECT_EQ(player_->CellToPlacementRow(1), 1);
  // The arguments are table, column and row, so this reads 1234 beside the 64-character cell.
  EXPECT_EQ(player_->LookupCsvInt(13, 1, 0), 1234);
  EXPECT_EQ(player_->LookupCsvInt(13, 0, 0), -1);
  // 63 digits do not fit in 32 bits, so the expected value is taken from ParseDecimal itself.
  EXPECT_EQ(player_->LookupCsvInt(13, 0, 1), ParseDecimal(kLong63.data(), 63));
  EXPECT_EQ(player_->LookupCsvInt(13, 2, 0), -1);
  EXPECT_EQ(player_->LookupCsvInt(13, 0, 2), -1);
  EXPECT_EQ(player_->LookupCsvInt(14, 0, 0), -1);
  EXPECT_EQ(player_->LookupCsvInt(-1, 0, 0), -1);
}

// PLAY, an unknown word and a missing action cell all give 0; STOP gives 1 and VOL gives 2.
TEST_F(AdvLineTest, SoundActions) {
  const std::pair<int32_t, int32_t> cases[] = {
      {kLinePlay, 0}, {kLineStop, 1}, {kLineVol, 2}, {kLinePlays, 0}, {kLineNoAction, 0}};
  for (const auto& [line, action] : cases) {
    SCOPED_TRACE(line);
    ASSERT_EQ(player_->ReadLineCode(line), 2);
    EXPECT_EQ(player_->GetSoundAction(), action);
  }
  // The loop ended on a line that gave 0, so this shows that the answer follows the line read
  // last.
  player_->ReadLineCode(kLineStop);
  EXPECT_EQ(player_->GetSoundAction(), 1);
}

}  // namespace
