/*
 * Checks the store of game flags: a table of rows names each flag and gives its kind and bank, and
 * the values live in four banks of bytes beside a message record and a tutorial record. Loading a
 * table writes a hash and a slot into each row, and the slot then decides which bits of the bank a
 * value uses. Many tests compare a snapshot of the whole store with the bytes they expect, so a
 * write to a wrong place fails as well as a missing one. The store works on the caller's table
 * bytes, so these must outlive their use, and resetting the store uninstalls the table.
 */
#include "game/progress/flag_store.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/flag_table_rig.h"
#include "support/flag_table_writer.h"
#include "system/name_hash.h"

namespace {

using qv::test::BuildFlagTable;
using qv::test::FlagRowOffset;
using qv::test::FlagRowPlan;
using qv::test::InstalledFlagTable;

// A row is 20 bytes, one bit for each of 160 messages. With 250 rows that makes 5000 bytes, so the
// last message, row 249 number 159, lies in byte 4999.
constexpr int kMessageRecordBytes = kMessageReadRows * 20;

// Every byte the store keeps, to show what a call changed and what it left.
struct StoreBytes {
  std::vector<uint8_t> banks[kFlagBankCount];
  std::vector<uint8_t> messages = std::vector<uint8_t>(kMessageRecordBytes, 0);
  std::vector<uint8_t> tutorials = std::vector<uint8_t>(kTutorialCount, 0);

  // Starts as a cleared store, all zeros, so a test only fills in the bytes it expects to differ.
  StoreBytes() {
    for (auto& bank : banks) bank.assign(kFlagBankBytes, 0);
  }
};

// Copies the bytes out, so a snapshot stays as it was while later calls change the store.
StoreBytes Snapshot() {
  StoreBytes s;
  for (int b = 0; b < kFlagBankCount; ++b) s.banks[b].assign(GetFlagBank(b), GetFlagBank(b) + kFlagBankBytes);
  s.messages.assign(GetMessageReadRecord(), GetMessageReadRecord() + kMessageRecordBytes);
  s.tutorials.assign(GetTutorialSeenRecord(), GetTutorialSeenRecord() + kTutorialCount);
  return s;
}

// "" when equal, else where the first difference of each part lies.
std::string Differences(const StoreBytes& actual, const StoreBytes& expected) {
  std::string out;
  // Reports only the first differing byte of a part and then returns, which keeps a failure short
  // even when a whole bank is off. The vectors compared must be of equal length, because only the
  // first one's size bounds the loop.
  auto compare = [&out](const std::string& part, const std::vector<uint8_t>& a,
                        const std::vector<uint8_t>& e) {
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] != e[i]) {
        char line[96];
        std::snprintf(line, sizeof line, "%s byte %zu is 0x%02X, expected 0x%02X; ", part.c_str(), i, a[i],
                      e[i]);
        out += line;
        return;
      }
    }
  };
  for (int b = 0; b < kFlagBankCount; ++b)
    compare("bank " + std::to_string(b), actual.banks[b], expected.banks[b]);
  compare("message record", actual.messages, expected.messages);
  compare("tutorial record", actual.tutorials, expected.tutorials);
  return out;
}

// Reads the slot that loading wrote at byte 28 of a row, or -1 for a row that was skipped. The
// copy avoids reading an int16 through a byte pointer.
int16_t SlotField(const std::vector<uint8_t>& table, size_t row) {
  int16_t slot;
  std::memcpy(&slot, table.data() + FlagRowOffset(row) + 28, sizeof slot);
  return slot;
}

// Reads the hash at byte 24 of a row. It is 0 in a freshly built table, which lets a test tell
// whether loading touched the row.
uint32_t HashField(const std::vector<uint8_t>& table, size_t row) {
  uint32_t hash;
  std::memcpy(&hash, table.data() + FlagRowOffset(row) + 24, sizeof hash);
  return hash;
}

// The store is global, so it is cleared before each test and again after it; the second reset also
// lets go of a table the test is about to free.
class FlagStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetFlagStore(); }
  void TearDown() override { ResetFlagStore(); }
};

// --------------------------------------------------------------- the mixed table

// Rows of every kind in every bank. Before each bank's target flags come
// this many rows of the same bank and kind, so a target's slot is the
// count: a bit slot past the first word, a two-bit slot past the first
// word of two-bit flags.
constexpr int kFillers[5] = {45, 25, 3, 5, 7};
// Indexed by the flag kind, in the same order as kFillers.
const char* const kKindNames[5] = {"bit", "two", "i32", "i16", "byte"};

// (Appended: GCC 12's optimiser warns wrongly about a literal + a temporary
// string.)
std::string TargetName(int bank, int kind) {
  // Bank 1 and kFlagInt32 give "b1_i32", a name some tests below write out in full.
  return std::string("b").append(std::to_string(bank)).append("_").append(kKindNames[kind]);
}

std::vector<FlagRowPlan> MixedPlan() {
  // The order of the rows matters: slots are handed out in table order, counted separately for
  // each pair of bank and kind.
  std::vector<FlagRowPlan> rows;
  // Fillers go round the banks and kinds, so every row's neighbours in the
  // table are of another bank or kind.
  for (int i = 0; i < kFillers[0]; ++i) {
    // The outer loop runs to 45, the largest filler count, and kinds that need fewer drop out
    // early: int32 rows stop after i = 2. The three inner levels give 85 fillers for each bank,
    // 340 in all.
    for (int kind = 0; kind < 5; ++kind) {
      for (int bank = 0; bank < kFlagBankCount; ++bank) {
        if (i >= kFillers[kind]) continue;
        rows.push_back({static_cast<int16_t>(kind), static_cast<int16_t>(bank),
                        std::string("f")
                            .append(std::to_string(bank))
                            .append("_")
                            .append(std::to_string(kind))
                            .append("_")
                            .append(std::to_string(i))});
      }
    }
  }
  // These come after the fillers, so the int32 target of a bank has slot 3, behind fillers 0, 1
  // and 2.
  for (int bank = 0; bank < kFlagBankCount; ++bank) {
    for (int kind = 0; kind < 5; ++kind) {
      rows.push_back({static_cast<int16_t>(kind), static_cast<int16_t>(bank), TargetName(bank, kind)});
    }
  }
  // The slot after each bank-0 target.
  for (int kind = 0; kind < 5; ++kind) {
    // Gives each bank-0 target a neighbour on its far side; the last filler is the one on its near
    // side.
    rows.push_back({static_cast<int16_t>(kind), 0, std::string("next_") + kKindNames[kind]});
  }
  // Two byte flags of bank 2 with rows of other banks and kinds between.
  rows.push_back({kFlagByte, 2, "pair_a"});
  // Each of the four rows between differs from the pair in bank or in kind, so pair_b has to get
  // the slot right after pair_a's.
  rows.push_back({kFlagBit, 2, "between_0"});
  rows.push_back({kFlagByte, 0, "between_1"});
  rows.push_back({kFlagByte, 3, "between_2"});
  rows.push_back({kFlagInt16, 2, "between_3"});
  rows.push_back({kFlagByte, 2, "pair_b"});
  return rows;
}

// Installs the mixed table for each test and keeps the plan beside it, so that row i of the plan
// describes row i of the bytes. The base TearDown uninstalls the table before the fixture's
// members are destroyed.
class MixedFlagTableTest : public FlagStoreTest {
 protected:
  void SetUp() override {
    FlagStoreTest::SetUp();
    plan_ = MixedPlan();
    table_ = BuildFlagTable(plan_);
    Install();
  }

  // Also called again after a reset within a test, so loading must cope with rows that already
  // carry a hash and a slot.
  void Install() { LoadFlagTable(table_.data(), static_cast<int32_t>(table_.size())); }

  // An unknown name is recorded as a failure but does not stop the test; the caller goes on with
  // row 0.
  size_t RowIndex(const std::string& name) const {
    for (size_t i = 0; i < plan_.size(); ++i) {
      if (plan_[i].name == name) return i;
    }
    ADD_FAILURE() << "no row " << name;
    return 0;
  }

  // Points into the installed bytes, so comparing it with a pointer from the store proves that the
  // store returned that very row and not an equal one.
  FlagDefinition* Row(size_t i) {
    return reinterpret_cast<FlagDefinition*>(table_.data() + FlagRowOffset(i));
  }

  std::vector<FlagRowPlan> plan_;
  // Must not be resized while it is installed, since the store hands out pointers into it.
  std::vector<uint8_t> table_;
};

TEST_F(MixedFlagTableTest, LoadWritesEachRowsHashAndItsPlaceAmongItsBankAndKind) {
  // Counts the rows met so far for each bank and kind, and that count is the slot the next such
  // row should have.
  int seen[kFlagBankCount][5] = {};
  for (size_t i = 0; i < plan_.size(); ++i) {
    const FlagRowPlan& row = plan_[i];
    EXPECT_EQ(HashField(table_, i), HashName(row.name.c_str())) << row.name;
    EXPECT_EQ(SlotField(table_, i), seen[row.bank][row.kind]++) << row.name;
  }
  for (int bank = 0; bank < kFlagBankCount; ++bank) {
    for (int kind = 0; kind < 5; ++kind) {
      EXPECT_EQ(SlotField(table_, RowIndex(TargetName(bank, kind))), kFillers[kind])
          << TargetName(bank, kind);
    }
  }
  // The rows between the pair are of other banks or kinds and take none of
  // its slots.
  EXPECT_EQ(SlotField(table_, RowIndex("pair_a")), kFillers[kFlagByte] + 1);
  // Bank 2 has seven byte fillers and its target in slots 0 to 7, so the pair takes 8 and 9.
  EXPECT_EQ(SlotField(table_, RowIndex("pair_b")), kFillers[kFlagByte] + 2);
}

struct ValueCase {
  int16_t kind;
  int bank;
  // May be wider than the kind: an int16 flag keeps the low 16 bits, so 70000 (0x11170) becomes
  // 0x1170, and a two-bit flag keeps the low two, so 4 becomes 0.
  int written;
  // Int16 and byte flags are read as signed: 40000 comes back as 40000 - 65536 = -25536, and 200
  // as 200 - 256 = -56.
  int reads;
  // For a two-bit flag only 3, unlocked and on, counts as set; for the other kinds anything that
  // reads nonzero does.
  bool is_set;
  // A bank holds its areas in the order bit, two-bit, int32, int16, byte, starting at 0, 256, 512,
  // 4608 and 6656. Int32 slot 3 is therefore at 512 + 3 * 4 = 524, and int16 slot 5 at 4608 + 5 *
  // 2 = 4618.
  int at;                      // the first byte the value lands in, in its bank
  std::vector<uint8_t> bytes;  // from `at` on; every other byte of the store stays 0
};

TEST_F(MixedFlagTableTest, ValuesReadBackByKindAndLandAtTheirPlaceInTheBank) {
  // Slots: bit 45 (word 1, bit 13), two-bit 25 (word at 260, bits 18 and
  // 19), int32 3, int16 5, byte 7.
  const ValueCase cases[] = {
      {kFlagTwoBit, 0, 2, 0, false, 262, {0x08}},  // on without unlocked reads locked
      {kFlagTwoBit, 1, 3, 3, true, 262, {0x0C}},
      {kFlagTwoBit, 2, 1, 1, false, 262, {0x04}},
      {kFlagTwoBit, 3, -1, 3, true, 262, {0x0C}},
      {kFlagTwoBit, 0, 4, 0, false, 262, {}},
      {kFlagBit, 1, 1, 1, true, 5, {0x20}},
      {kFlagBit, 3, 6, 1, true, 5, {0x20}},
      {kFlagBit, 2, 0, 0, false, 5, {}},
      {kFlagInt32, 0, -2, -2, true, 524, {0xFE, 0xFF, 0xFF, 0xFF}},
      {kFlagInt32, 2, 0x12345678, 0x12345678, true, 524, {0x78, 0x56, 0x34, 0x12}},
      {kFlagInt16, 3, 70000, 4464, true, 4618, {0x70, 0x11}},
      {kFlagInt16, 0, 40000, -25536, true, 4618, {0x40, 0x9C}},
      {kFlagInt16, 1, 65536, 0, false, 4618, {}},
      {kFlagByte, 1, 255, -1, true, 6663, {0xFF}},
      {kFlagByte, 2, 200, -56, true, 6663, {0xC8}},
      {kFlagByte, 3, 383, 127, true, 6663, {0x7F}},
  };
  // Runs each case through the calls by name and then through those by hash, which must agree on
  // value, kind and bytes.
  for (bool by_hash : {false, true}) {
    for (const ValueCase& c : cases) {
      const std::string name = TargetName(c.bank, c.kind);
      const uint32_t hash = HashName(name.c_str());
      SCOPED_TRACE(name + " = " + std::to_string(c.written) + (by_hash ? " by hash" : " by name"));
      ResetFlagStore();
      // The reset uninstalled the table, so without this the write below would find no flag.
      Install();
      if (by_hash) {
        SetFlagValueByHash(hash, c.written);
        EXPECT_EQ(GetFlagValueByHash(hash), c.reads);
        EXPECT_EQ(IsFlagSetByHash(hash), c.is_set);
        EXPECT_EQ(GetFlagKindByHash(hash), c.kind);
        EXPECT_TRUE(FlagExists(hash));
      } else {
        SetFlagValue(name.c_str(), c.written);
        EXPECT_EQ(GetFlagValue(name.c_str()), c.reads);
        EXPECT_EQ(IsFlagSet(name.c_str()), c.is_set);
        EXPECT_EQ(GetFlagKindByName(name.c_str()), c.kind);
        EXPECT_TRUE(IsFlagDefined(name.c_str()));
      }
      const FlagDefinition* row = FindFlagByName(name.c_str());
      ASSERT_EQ(row, Row(RowIndex(name)));
      // Reads through the row and an explicit bank pointer, the way that needs no lookup.
      EXPECT_EQ(ReadFlagValue(row, GetFlagBank(c.bank)), c.reads);

      StoreBytes expected;
      for (size_t i = 0; i < c.bytes.size(); ++i) expected.banks[c.bank][c.at + i] = c.bytes[i];
      // Compares the whole store, so a value that also spilled into another slot, bank or record
      // fails here.
      EXPECT_EQ(Differences(Snapshot(), expected), "");
    }
  }
}

TEST_F(MixedFlagTableTest, WritesReplaceTheValueAndLeaveNeighbouringSlotsAlone) {
  const int full[5] = {1, 3, -1, -1, -1};  // what -1 reads as
  for (int kind = 0; kind < 5; ++kind) {
    SCOPED_TRACE(kKindNames[kind]);
    // The last bank-0 filler of the kind, "f0_2_2" for int32, which sits in the slot just before
    // the target.
    const std::string before = "f0_" + std::to_string(kind) + "_" + std::to_string(kFillers[kind] - 1);
    const std::string target = TargetName(0, kind);
    const std::string after = std::string("next_") + kKindNames[kind];
    // Both neighbours are filled with ones, so a write to the target that clears too many bits
    // shows in them.
    SetFlagValue(before.c_str(), -1);
    SetFlagValue(after.c_str(), -1);
    // Going from -1 to 1 needs the old bits removed: a write that only added bits would still read
    // as the full value.
    const int written[] = {-1, 1, 0};
    const int reads[] = {full[kind], 1, 0};
    for (int step = 0; step < 3; ++step) {
      SetFlagValue(target.c_str(), written[step]);
      EXPECT_EQ(GetFlagValue(target.c_str()), reads[step]) << "after writing " << written[step];
      EXPECT_EQ(GetFlagValue(before.c_str()), full[kind]);
      EXPECT_EQ(GetFlagValue(after.c_str()), full[kind]);
    }
    SetFlagValue(before.c_str(), 0);
    SetFlagValue(after.c_str(), 0);
  }
  // The neighbours were cleared too, so the store must be back to zeros with no bit left behind by
  // any kind.
  EXPECT_EQ(Differences(Snapshot(), StoreBytes()), "");
}

TEST_F(MixedFlagTableTest, TheFourBanksAreDistinctStoresAndOtherNumbersGiveBankZero) {
  for (int a = 0; a < kFlagBankCount; ++a) {
    for (int b = a + 1; b < kFlagBankCount; ++b) EXPECT_NE(GetFlagBank(a), GetFlagBank(b));
  }
  for (int other : {-1, 4, 7, INT_MIN, INT_MAX}) EXPECT_EQ(GetFlagBank(other), GetFlagBank(0)) << other;

  // The same slot in each bank gets a different number, so two banks sharing memory would lose one
  // of them.
  for (int bank = 0; bank < kFlagBankCount; ++bank)
    SetFlagValue(TargetName(bank, kFlagInt32).c_str(), 10 + bank);
  for (int bank = 0; bank < kFlagBankCount; ++bank) {
    EXPECT_EQ(GetFlagValue(TargetName(bank, kFlagInt32).c_str()), 10 + bank);
    // Byte 524 is the low byte of int32 slot 3, and 10 to 13 fit in it.
    EXPECT_EQ(GetFlagBank(bank)[524], 10 + bank);
  }
}

TEST_F(MixedFlagTableTest, UnknownNamesAndHashZeroReadZeroAndIgnoreWrites) {
  SetFlagValue("b1_i32", 77);
  const StoreBytes before = Snapshot();
  // Near misses on purpose: a wrong capital, a missing last letter, an empty name and no name.
  // Lookup is exact, so none of them may reach "b1_i32".
  for (const char* name : {"no_such_flag", "B1_i32", "b1_i3", "", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(name != nullptr ? name : "(null)");
    SetFlagValue(name, 5);
    EXPECT_EQ(GetFlagValue(name), 0);
    EXPECT_FALSE(IsFlagSet(name));
    EXPECT_FALSE(IsFlagDefined(name));
    EXPECT_EQ(GetFlagKindByName(name), -1);
    EXPECT_EQ(FindFlagByName(name), nullptr);
  }
  for (uint32_t hash : {0u, HashName("no_such_flag"), HashName("b1_i32") ^ 1u}) {
    SetFlagValueByHash(hash, 5);
    EXPECT_EQ(GetFlagValueByHash(hash), 0) << hash;
    EXPECT_FALSE(IsFlagSetByHash(hash)) << hash;
    EXPECT_FALSE(FlagExists(hash)) << hash;
    EXPECT_EQ(GetFlagKindByHash(hash), -1) << hash;
  }
  // Compared with the snapshot and not with zeros, so the 77 written first must have survived the
  // ignored writes.
  EXPECT_EQ(Differences(Snapshot(), before), "");
  EXPECT_EQ(GetFlagValue("b1_i32"), 77);

  // A row with an empty name has hash 0: still nothing by hash.
  std::vector<uint8_t> unnamed = BuildFlagTable({{kFlagInt32, 0, ""}, {kFlagInt32, 0, "x"}});
  LoadFlagTable(unnamed.data(), static_cast<int32_t>(unnamed.size()));
  ASSERT_EQ(HashField(unnamed, 0), 0u);
  // The row can still be reached by its index, so its value is set through the row pointer. A 9 in
  // the store gives the reads by hash 0 something wrong to find.
  WriteFlagValue(GetFlagDefinition(0, -1), 9);
  const StoreBytes with_unnamed = Snapshot();
  SetFlagValueByHash(0, 1);
  EXPECT_EQ(GetFlagValueByHash(0), 0);
  EXPECT_FALSE(IsFlagSetByHash(0));
  EXPECT_EQ(Differences(Snapshot(), with_unnamed), "");
  // Drops the local table and the 9 before going back to the fixture's table; with the 77 written
  // again the store should equal the first snapshot.
  ResetFlagStore();
  Install();
  SetFlagValue("b1_i32", 77);

  // The calls that take a row accept null: the write does nothing, and the read gives 0 for a null
  // row as well as for a null bank.
  WriteFlagValue(nullptr, 5);
  EXPECT_EQ(ReadFlagValue(nullptr, GetFlagBank(0)), 0);
  EXPECT_EQ(ReadFlagValue(FindFlagByName("b1_i32"), nullptr), 0);
  EXPECT_EQ(Differences(Snapshot(), before), "");
}

TEST_F(MixedFlagTableTest, DefinitionsByTableRowAndByBank) {
  // Bank -1 means the whole table, where the index is simply the row number.
  ASSERT_EQ(CountFlagDefinitions(-1), static_cast<int>(plan_.size()));
  EXPECT_EQ(GetFlagDefinition(0, -1), Row(0));
  EXPECT_EQ(GetFlagDefinition(static_cast<int>(plan_.size()) - 1, -1), Row(plan_.size() - 1));
  EXPECT_EQ(GetFlagDefinition(static_cast<int>(plan_.size()), -1), nullptr);
  EXPECT_EQ(GetFlagDefinition(-1, -1), nullptr);
  EXPECT_EQ(GetFlagDefinition(INT_MIN, -1), nullptr);

  // With a bank given, the index counts only that bank's rows in table order. The expected rows
  // are gathered from the plan and compared by address.
  for (int bank = 0; bank < kFlagBankCount; ++bank) {
    std::vector<size_t> rows;
    for (size_t i = 0; i < plan_.size(); ++i) {
      if (plan_[i].bank == bank) rows.push_back(i);
    }
    ASSERT_EQ(CountFlagDefinitions(bank), static_cast<int>(rows.size())) << bank;
    for (size_t k = 0; k < rows.size(); ++k) {
      ASSERT_EQ(GetFlagDefinition(static_cast<int>(k), bank), Row(rows[k])) << bank << " " << k;
    }
    EXPECT_EQ(GetFlagDefinition(static_cast<int>(rows.size()), bank), nullptr);
    EXPECT_EQ(GetFlagDefinition(-1, bank), nullptr);
  }
  // Unlike GetFlagBank, which answers bank 0 for an unknown number, these calls treat bank 4 as
  // having no rows.
  EXPECT_EQ(CountFlagDefinitions(4), 0);
  EXPECT_EQ(GetFlagDefinition(0, 4), nullptr);
}

// ------------------------------------------------------------- small tables

TEST_F(FlagStoreTest, BeforeATableIsLoadedNamesReadZeroAndWritesChangeNothing) {
  for (const char* name : {"b0_bit", "anything", ""}) {
    SetFlagValue(name, 3);
    SetFlagValueByHash(HashName(name), 3);
    EXPECT_EQ(GetFlagValue(name), 0) << name;
    EXPECT_EQ(GetFlagValueByHash(HashName(name)), 0) << name;
    EXPECT_EQ(GetFlagKindByName(name), -1) << name;
    EXPECT_EQ(GetFlagKindByHash(HashName(name)), -1) << name;
    EXPECT_FALSE(IsFlagSet(name)) << name;
    EXPECT_FALSE(IsFlagDefined(name)) << name;
  }
  // With no table there are no rows to restore defaults from, so these calls must leave the store
  // at zeros.
  ResetFlagBank0(0);
  ResetFlagBank1(0);
  ResetFlagBank2(0);
  EXPECT_EQ(CountFlagDefinitions(-1), 0);
  EXPECT_EQ(CountFlagDefinitions(0), 0);
  EXPECT_EQ(GetFlagDefinition(0, -1), nullptr);
  EXPECT_EQ(GetFlagDefinition(0, 0), nullptr);
  EXPECT_EQ(Differences(Snapshot(), StoreBytes()), "");
}

TEST_F(FlagStoreTest, TheFirstRowOfADuplicateNameWins) {
  InstalledFlagTable table({{kFlagInt32, 0, "dup"}, {kFlagByte, 1, "dup"}, {kFlagInt32, 1, "solo"}});
  FlagDefinition* first = GetFlagDefinition(0, -1);
  FlagDefinition* second = GetFlagDefinition(1, -1);
  EXPECT_EQ(FindFlagByName("dup"), first);
  EXPECT_EQ(FindFlagByHash(HashName("dup")), first);
  EXPECT_EQ(GetFlagKindByName("dup"), kFlagInt32);

  // 300 does not fit a byte flag, so if the second row had answered, the value would read back as
  // 44.
  SetFlagValue("dup", 300);
  EXPECT_EQ(GetFlagValue("dup"), 300);
  EXPECT_EQ(ReadFlagValue(first, GetFlagBank(0)), 300);
  EXPECT_EQ(ReadFlagValue(second, GetFlagBank(1)), 0);
  // The second is still a row of its bank.
  EXPECT_EQ(CountFlagDefinitions(1), 2);
  // Index 0 among the rows of bank 1, although it is row 1 of the table. Losing the name does not
  // cost a row its place in the bank.
  EXPECT_EQ(GetFlagDefinition(0, 1), second);
}

// Thousands of rows, every name twice (the twin in another bank and kind,
// after all the firsts): each name finds its first row, names outside the
// table find none, and a later table forgets the earlier one's names.
TEST_F(FlagStoreTest, EveryNameOfALargeTableFindsItsFirstRow) {
  constexpr int kNames = 3000;
  std::vector<FlagRowPlan> rows;
  char name[16];
  // Pass 0 makes the int16 rows 0 to 2999 and pass 1 the byte rows 3000 to 5999, so the first row
  // of name i is row i.
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kNames; ++i) {
      std::snprintf(name, sizeof name, "n%05d", i);
      // Each bank gets 3000 / 4 = 750 rows of either kind, which is below the 1024 that an area
      // holds, so no row is skipped for lack of room.
      rows.push_back(
          {static_cast<int16_t>(pass == 0 ? kFlagInt16 : kFlagByte), static_cast<int16_t>(i % 4), name});
    }
  }
  std::vector<uint8_t> table = BuildFlagTable(rows);
  LoadFlagTable(table.data(), static_cast<int32_t>(table.size()));
  for (int i = 0; i < kNames; ++i) {
    std::snprintf(name, sizeof name, "n%05d", i);
    ASSERT_EQ(FindFlagByName(name), GetFlagDefinition(i, -1)) << name;
    ASSERT_EQ(FindFlagByHash(HashName(name)), GetFlagDefinition(i, -1)) << name;
  }
  // The number after the last one, a shortened name, an empty one and one with a wrong capital.
  for (const char* absent : {"n03000", "n0000", "", "N00001"})
    EXPECT_EQ(FindFlagByName(absent), nullptr) << absent;

  // Loading replaces the installed table without a reset in between, so the lookup has to be
  // rebuilt and not added to.
  InstalledFlagTable later({{kFlagInt32, 0, "later"}});
  EXPECT_NE(FindFlagByName("later"), nullptr);
  EXPECT_EQ(FindFlagByName("n00001"), nullptr);
}

struct BankReset {
  int bank;
  // A nonzero keep spares the rows marked to be kept; 0 resets every row of the bank.
  void (*reset)(uint8_t keep);
};

TEST_F(FlagStoreTest, BankResetRestoresDefaultsAndWithKeepSparesTheMarkedRows) {
  const BankReset resets[] = {{0, ResetFlagBank0}, {1, ResetFlagBank1}, {2, ResetFlagBank2}};
  for (const BankReset& r : resets) {
    SCOPED_TRACE("bank " + std::to_string(r.bank));
    const auto bank = static_cast<int16_t>(r.bank);
    // The next bank, 1 to 3, holds a flag that the reset must leave alone.
    const auto other = static_cast<int16_t>(r.bank + 1);
    // After the name come the keep mark and the default, so "keep_i32" is spared by a reset with
    // keep and has the default 4.
    InstalledFlagTable table({
        {kFlagInt32, bank, "keep_i32", 1, 4},
        {kFlagInt32, other, "elsewhere", 0, 7},
        {kFlagInt32, bank, "drop_i32", 0, 9},
        {kFlagTwoBit, bank, "keep_two", 1, 3},
        {kFlagTwoBit, bank, "drop_two", 0, 1},
        {kFlagBit, bank, "drop_bit", 0, 1},
        {kFlagByte, bank, "drop_byte", 0, 0},
        {kFlagInt32, 3, "run_time", 0, 5},
    });
    struct Expect {
      const char* name;
      // "keep_i32" is set to 50, stays 50 after the reset with keep and becomes 4 after the full
      // one; "drop_i32" goes from 60 to its default 9 at once.
      int written, after_keep, after_all;
    };
    const Expect rows[] = {
        {"keep_i32", 50, 50, 4}, {"drop_i32", 60, 9, 9},  {"keep_two", 1, 1, 3},     {"drop_two", 3, 1, 1},
        {"drop_bit", 0, 1, 1},   {"drop_byte", 77, 0, 0}, {"elsewhere", 11, 11, 11}, {"run_time", 12, 12, 12},
    };
    for (const Expect& e : rows) SetFlagValue(e.name, e.written);
    // The reset with keep must run first, because the full reset overwrites the values it is meant
    // to spare.
    r.reset(1);
    for (const Expect& e : rows) EXPECT_EQ(GetFlagValue(e.name), e.after_keep) << e.name << " after keep";
    r.reset(0);
    for (const Expect& e : rows) EXPECT_EQ(GetFlagValue(e.name), e.after_all) << e.name << " after all";
  }
}

// -------------------------------------------------------- faults of the table

TEST_F(FlagStoreTest, ATableWhoseRowsRunPastTheEntryIsRefused) {
  const std::vector<FlagRowPlan> rows = {{kFlagInt32, 0, "alpha"}, {kFlagInt32, 0, "beta"}};
  // 107374183 rows of 40 bytes wrap a 32-bit size to 24.
  for (int64_t count : {int64_t{3}, int64_t{107374183}, int64_t{0x7FFFFFFF}, int64_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(count);
    std::vector<uint8_t> good = BuildFlagTable(rows);
    // A working table goes in first, so the refusal must also remove what was installed and not
    // merely decline the new one.
    ASSERT_TRUE(LoadFlagTable(good.data(), static_cast<int32_t>(good.size())));
    ASSERT_TRUE(IsFlagDefined("alpha"));

    // The second argument overrides the count in the table; the bytes still hold two rows.
    std::vector<uint8_t> bad = BuildFlagTable(rows, count);
    EXPECT_FALSE(LoadFlagTable(bad.data(), static_cast<int32_t>(bad.size())));
    EXPECT_FALSE(IsFlagDefined("alpha"));
    EXPECT_EQ(CountFlagDefinitions(-1), 0);
    EXPECT_EQ(GetFlagDefinition(0, -1), nullptr);
    SetFlagValue("alpha", 1);
    EXPECT_EQ(HashField(bad, 0), 0u);  // the rows were not touched
    EXPECT_EQ(Differences(Snapshot(), StoreBytes()), "");
    ResetFlagStore();
  }

  std::vector<uint8_t> table = BuildFlagTable(rows);
  // One byte short cuts off the end of the second row, so the whole table is refused, the complete
  // first row included.
  EXPECT_FALSE(LoadFlagTable(table.data(), static_cast<int32_t>(table.size()) - 1));
  EXPECT_FALSE(IsFlagDefined("alpha"));

  // A count that leaves rows unread is fine: only the counted rows exist.
  std::vector<uint8_t> shorter = BuildFlagTable(rows, 1);
  EXPECT_TRUE(LoadFlagTable(shorter.data(), static_cast<int32_t>(shorter.size())));
  EXPECT_TRUE(IsFlagDefined("alpha"));
  EXPECT_FALSE(IsFlagDefined("beta"));
  EXPECT_EQ(CountFlagDefinitions(-1), 1);
}

TEST_F(FlagStoreTest, NoEntryOrOneTooSmallForACountInstallsNothing) {
  std::vector<uint8_t> table = BuildFlagTable({{kFlagInt32, 0, "alpha"}});
  // The count takes four bytes, so 3 is too small to hold it; the negative sizes must not turn
  // into huge unsigned ones.
  for (int32_t size : {3, 0, -1, INT32_MIN}) {
    // Reinstalled for each size, so that every refusal has a table to remove.
    LoadFlagTable(table.data(), static_cast<int32_t>(table.size()));
    ASSERT_TRUE(IsFlagDefined("alpha"));
    EXPECT_FALSE(LoadFlagTable(table.data(), size)) << size;
    EXPECT_FALSE(IsFlagDefined("alpha")) << size;
    EXPECT_EQ(CountFlagDefinitions(-1), 0) << size;
  }
  LoadFlagTable(table.data(), static_cast<int32_t>(table.size()));
  // A null table is a request to uninstall and succeeds, whatever the size says.
  EXPECT_TRUE(LoadFlagTable(nullptr, static_cast<int32_t>(table.size())));  // uninstalls
  EXPECT_FALSE(IsFlagDefined("alpha"));
  SetFlagValue("alpha", 1);
  EXPECT_EQ(Differences(Snapshot(), StoreBytes()), "");

  std::vector<uint8_t> empty = BuildFlagTable({});
  // A table with a count of 0 is valid and loads, unlike one too small to hold its count.
  EXPECT_TRUE(LoadFlagTable(empty.data(), static_cast<int32_t>(empty.size())));
  EXPECT_EQ(CountFlagDefinitions(-1), 0);
  EXPECT_EQ(GetFlagValue("alpha"), 0);
}

TEST_F(FlagStoreTest, RowsOfAnUnknownKindOrBankAreSkippedAndTakeNoSlot) {
  const std::vector<FlagRowPlan> rows = {
      {9, 0, "bad_kind", 0, 66},     {-1, 0, "neg_kind"},
      {5, 0, "kind_five"},           {kFlagInt32, 7, "bad_bank"},
      {kFlagInt32, -1, "neg_bank"},  {kFlagInt32, 4, "bank_four"},
      {kFlagInt32, 0, "good", 0, 2}, {kFlagByte, 0, "shared", 0, 5},
      {9, 0, "shared", 0, 66},       {kFlagInt32, 1, "good_one"},
  };
  std::vector<uint8_t> table = BuildFlagTable(rows);
  LoadFlagTable(table.data(), static_cast<int32_t>(table.size()));

  // The rows with a kind outside 0 to 4 or a bank outside 0 to 3. Row 8 is the unusable twin of
  // "shared" in row 7.
  for (size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 8u}) {
    const char* name = rows[i].name.c_str();
    SCOPED_TRACE(name);
    EXPECT_EQ(SlotField(table, i), -1);
    // Looking the name up would find row 7, so the checks for a missing flag do not apply here.
    if (rows[i].name == "shared") continue;  // its good twin answers to the name
    SetFlagValue(name, 1);
    SetFlagValueByHash(HashName(name), 1);
    EXPECT_FALSE(IsFlagDefined(name));
    EXPECT_EQ(GetFlagKindByName(name), -1);
    EXPECT_EQ(GetFlagValue(name), 0);
  }
  EXPECT_EQ(Differences(Snapshot(), StoreBytes()), "");

  // Three int32 rows with unusable banks stand before "good", yet it gets slot 0, so skipped rows
  // are not counted.
  EXPECT_EQ(SlotField(table, 6), 0);
  EXPECT_EQ(SlotField(table, 7), 0);
  EXPECT_EQ(SlotField(table, 9), 0);
  EXPECT_EQ(GetFlagKindByName("shared"), kFlagByte);
  SetFlagValue("good", 123456);
  SetFlagValue("good_one", -9);
  EXPECT_EQ(GetFlagValue("good"), 123456);
  EXPECT_EQ(GetFlagValue("good_one"), -9);

  // Every row is a row of the table, but only usable ones belong to a bank.
  EXPECT_EQ(CountFlagDefinitions(-1), static_cast<int>(rows.size()));
  EXPECT_EQ(GetFlagDefinition(0, -1)->kind, 9);
  // Only "good" and "shared" remain of the rows that name bank 0; those of an unknown kind do not
  // count.
  EXPECT_EQ(CountFlagDefinitions(0), 2);
  EXPECT_EQ(std::string(GetFlagDefinition(0, 0)->name), "good");
  EXPECT_EQ(CountFlagDefinitions(7), 0);

  // A reset does not hand the skipped row's default, last in the table, to
  // its good twin.
  ResetFlagBank0(0);
  // The skipped row's default is 66, so that number here would mean the reset had found the flag
  // by name from the wrong row.
  EXPECT_EQ(GetFlagValue("shared"), 5);
  EXPECT_EQ(GetFlagValue("good"), 2);
}

struct CapacityCase {
  int16_t kind;
  // The number of slots in the area: 256 bytes hold 2048 bit flags or 1024 two-bit flags, and the
  // other areas have room for 1024 values each.
  int capacity;
  // Int32 slot 1023 starts at 512 + 1023 * 4 = 4604, and the last byte flag is byte 6656 + 1023 =
  // 7679 of the bank.
  int at;  // where the last slot's bytes lie
  std::vector<uint8_t> bytes;
};

TEST_F(FlagStoreTest, FlagsPastTheirAreasCapacityAreSkipped) {
  const CapacityCase cases[] = {
      {kFlagBit, 2048, 255, {0x80}},
      {kFlagTwoBit, 1024, 511, {0xC0}},
      {kFlagInt32, 1024, 4604, {0xFF, 0xFF, 0xFF, 0xFF}},
      {kFlagInt16, 1024, 6654, {0xFF, 0xFF}},
      {kFlagByte, 1024, 7679, {0xFF}},
  };
  for (const CapacityCase& c : cases) {
    SCOPED_TRACE(kKindNames[c.kind]);
    ResetFlagStore();
    // Bank 3 comes last in the store: a write past its end would land in
    // the records.
    std::vector<FlagRowPlan> rows;
    char name[16];
    // Runs up to and including the capacity, which makes one row more than the area can hold.
    for (int i = 0; i <= c.capacity; ++i) {
      std::snprintf(name, sizeof name, "k%04d", i);
      rows.push_back({c.kind, 3, name});
    }
    // Stands after the row that did not fit, to show that a full area in bank 3 neither ends the
    // loading nor uses up slots of bank 0.
    rows.push_back({c.kind, 0, "other_bank"});
    std::vector<uint8_t> table = BuildFlagTable(rows);
    LoadFlagTable(table.data(), static_cast<int32_t>(table.size()));

    const std::string last = rows[c.capacity - 1].name;
    const std::string over = rows[c.capacity].name;
    EXPECT_EQ(SlotField(table, c.capacity - 1), c.capacity - 1);
    EXPECT_EQ(SlotField(table, c.capacity), -1);
    EXPECT_EQ(SlotField(table, c.capacity + 1), 0);
    EXPECT_FALSE(IsFlagDefined(over.c_str()));
    EXPECT_EQ(CountFlagDefinitions(3), c.capacity);

    // -1 sets every bit of the slot, so the expected bytes show its full width.
    SetFlagValue(last.c_str(), -1);
    StoreBytes expected;
    for (size_t i = 0; i < c.bytes.size(); ++i) expected.banks[3][c.at + i] = c.bytes[i];
    EXPECT_EQ(Differences(Snapshot(), expected), "");

    // The skipped flag is tried by name and by hash, and neither way may change a byte.
    SetFlagValue(over.c_str(), -1);
    SetFlagValueByHash(HashName(over.c_str()), -1);
    EXPECT_EQ(GetFlagValue(over.c_str()), 0);
    EXPECT_EQ(Differences(Snapshot(), expected), "");

    SetFlagValue("other_bank", 1);
    EXPECT_EQ(GetFlagValue("other_bank"), 1);
  }
}

TEST_F(FlagStoreTest, ATwentyCharacterNameIsReadWithinItsTwentyBytes) {
  // Exactly 20 characters fill the name field and leave no room for a closing zero, so reading the
  // name must stop at the field's length.
  const std::string full = "ABCDEFGHIJKLMNOPQRST";
  std::vector<uint8_t> table = BuildFlagTable({
      {kFlagInt32, 0, full, 0, 42},
      {kFlagInt32, 0, "abcdefghijklmnopqrstuvwxyz"},  // the writer keeps 20 of them
      {kFlagInt32, 0, "short"},
  });
  LoadFlagTable(table.data(), static_cast<int32_t>(table.size()));
  EXPECT_EQ(HashField(table, 0), HashName(full.c_str()));
  EXPECT_EQ(HashField(table, 1), HashName("abcdefghijklmnopqrst"));
  EXPECT_TRUE(IsFlagDefined(full.c_str()));
  EXPECT_TRUE(IsFlagDefined("abcdefghijklmnopqrst"));
  // The text asked for is not cut to 20 characters, so the longer name does not match the row
  // stored under its first 20.
  EXPECT_FALSE(IsFlagDefined("abcdefghijklmnopqrstuvwxyz"));

  SetFlagValue(full.c_str(), 5);
  EXPECT_EQ(GetFlagValue(full.c_str()), 5);
  EXPECT_EQ(GetFlagValue("short"), 0);
  // The reset finds the row by the same 20 characters.
  ResetFlagBank0(0);
  EXPECT_EQ(GetFlagValue(full.c_str()), 42);
}

// ----------------------------------------------------------------- records

TEST_F(FlagStoreTest, MessageReadBitsLandInTheirRowAndWord) {
  struct Case {
    int row, n;
    int byte;
    uint8_t mask;
  };
  // Row r starts at r * 20; message n is bit n % 32 of word n / 32.
  const Case cases[] = {
      {0, 0, 0, 0x01},     {0, 159, 19, 0x80},     {3, 37, 64, 0x20},      {7, 32, 144, 0x01},
      {10, 31, 203, 0x80}, {125, 100, 2512, 0x10}, {249, 159, 4999, 0x80},
  };
  // For row 3, message 37: the row starts at byte 60, word 1 adds 4, and bit 5 of that word is
  // mask 0x20 in byte 64.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.row) + ", " + std::to_string(c.n));
    ResetFlagStore();
    EXPECT_FALSE(IsMessageRead(c.row, c.n));
    MarkMessageRead(c.row, c.n);
    EXPECT_TRUE(IsMessageRead(c.row, c.n));
    StoreBytes expected;
    expected.messages[c.byte] = c.mask;
    EXPECT_EQ(Differences(Snapshot(), expected), "");
    // The first and last messages have neighbours outside the record, such as -1 and 160, which
    // must also read false and not wrap into another row.
    for (int other_n : {c.n - 1, c.n + 1}) EXPECT_FALSE(IsMessageRead(c.row, other_n)) << other_n;
    for (int other_row : {c.row - 1, c.row + 1}) EXPECT_FALSE(IsMessageRead(other_row, c.n)) << other_row;
  }
  ResetFlagStore();
  MarkMessageRead(3, 37);
  MarkMessageRead(3, 38);
  // Marking a message twice must leave it read. Bits 5 and 6 together give 0x20 + 0x40 = 0x60.
  MarkMessageRead(3, 37);
  EXPECT_EQ(GetMessageReadRecord()[64], 0x60);
}

TEST_F(FlagStoreTest, MessagesOutsideTheRecordReadFalseAndWriteNothing) {
  // Number 160 of row 0 would be the first bit of row 1 if only the row were checked, so both
  // indexes need their own limits.
  const int outside[][2] = {{-1, 0}, {250, 0}, {0, -1}, {0, 160}, {249, 160}, {INT_MIN, 0}, {0, INT_MAX}};
  for (const auto& o : outside) {
    MarkMessageRead(o[0], o[1]);
    EXPECT_FALSE(IsMessageRead(o[0], o[1])) << o[0] << ", " << o[1];
  }
  EXPECT_EQ(Differences(Snapshot(), StoreBytes()), "");

  // Row 250 would be the tutorial record's bytes.
  for (int n = 1; n <= kTutorialCount; ++n) MarkTutorialSeen(n);
  // The 16 tutorial bytes hold 128 bits, some of them set by the loop above, so reading past the
  // last row would give true somewhere.
  for (int n = 0; n < 8 * kTutorialCount; ++n) EXPECT_FALSE(IsMessageRead(250, n)) << n;
}

TEST_F(FlagStoreTest, TutorialsOneToSixteenHaveAByteEachAndOthersNone) {
  for (int n = 1; n <= kTutorialCount; ++n) {
    ResetFlagStore();
    MarkTutorialSeen(n);
    StoreBytes expected;
    // Tutorials are numbered from 1, so number n has byte n - 1.
    expected.tutorials[n - 1] = 1;
    EXPECT_EQ(Differences(Snapshot(), expected), "") << n;
    // Goes one past either end, 0 and 17, which have no byte and so read as not seen.
    for (int m = 0; m <= kTutorialCount + 1; ++m) EXPECT_EQ(IsTutorialSeen(m), m == n) << n << " " << m;
  }
  ResetFlagStore();
  for (int n : {0, 17, -1, INT_MAX}) MarkTutorialSeen(n);
  EXPECT_EQ(Differences(Snapshot(), StoreBytes()), "");
  // Tutorial 0 would be the message record's last byte.
  MarkMessageRead(249, 159);
  // With the last message and every tutorial marked, the bytes that a missing range check would
  // read for 0 are not zero.
  for (int n = 1; n <= kTutorialCount; ++n) MarkTutorialSeen(n);
  EXPECT_FALSE(IsTutorialSeen(0));
  EXPECT_FALSE(IsTutorialSeen(17));
}

// Values, both records and the installed table go in a single call, which the fixtures here rely
// on between tests.
TEST_F(FlagStoreTest, ResetClearsBanksAndRecordsAndUninstallsTheTable) {
  InstalledFlagTable table({{kFlagInt32, 2, "x"}});
  SetFlagValue("x", 9);
  MarkMessageRead(1, 1);
  MarkTutorialSeen(3);
  ResetFlagStore();
  EXPECT_FALSE(IsFlagDefined("x"));
  EXPECT_EQ(Differences(Snapshot(), StoreBytes()), "");
}

// ------------------------------------------------------------- fixed names

std::vector<FlagRowPlan> BitRows(const std::vector<std::string>& names) {
  std::vector<FlagRowPlan> rows;
  for (const std::string& name : names) rows.push_back({kFlagBit, 1, name});
  return rows;
}

TEST_F(FlagStoreTest, MedalPopupsUseTheirTwoNumberNames) {
  // Sets run from 0 to 30. An answer of shown for the others needs no flag, so it is given before
  // a table is loaded.
  EXPECT_TRUE(IsMedalPopupShown(31, 0));  // outside the sets: shown, even with no table
  // Also holds rows named for sets 31 and -1, so a write for those sets would find a flag to
  // change, and only the range check prevents it.
  InstalledFlagTable table(BitRows({"meda_pop03_07", "meda_pop03_08", "meda_pop00_00", "meda_pop30_99",
                                    "meda_pop31_00", "meda_pop-1_00"}));
  EXPECT_FALSE(IsMedalPopupShown(3, 7));
  SetMedalPopupShown(3, 7);
  EXPECT_EQ(GetFlagValue("meda_pop03_07"), 1);
  EXPECT_TRUE(IsMedalPopupShown(3, 7));
  // The second number is part of the name, so showing 7 leaves 8 of the same set unshown.
  EXPECT_FALSE(IsMedalPopupShown(3, 8));
  SetMedalPopupShown(30, 99);
  EXPECT_TRUE(IsMedalPopupShown(30, 99));
  EXPECT_FALSE(IsMedalPopupShown(0, 0));
  SetMedalPopupShown(0, 0);
  EXPECT_TRUE(IsMedalPopupShown(0, 0));

  SetMedalPopupShown(-1, 0);
  SetMedalPopupShown(31, 0);
  EXPECT_EQ(GetFlagValue("meda_pop-1_00"), 0);
  EXPECT_EQ(GetFlagValue("meda_pop31_00"), 0);
  EXPECT_TRUE(IsMedalPopupShown(31, 0));
  EXPECT_TRUE(IsMedalPopupShown(-1, 0));
}

TEST_F(FlagStoreTest, CharacterEventsReadTheirOpenAndSeenFlags) {
  // The open flag has the prefix "Op_" and the seen flag the bare name; both numbers are written
  // with two digits. Characters 10 and -1 and event 3 get rows too, though they are out of range.
  InstalledFlagTable table(
      BitRows({"Op_adv507_n02_01", "adv507_n02_01", "Op_adv507_n09_02", "adv507_n09_02", "Op_adv507_n10_00",
               "adv507_n10_00", "Op_adv507_n02_03", "adv507_n02_03", "Op_adv507_n-1_00", "adv507_n-1_00"}));
  EXPECT_FALSE(IsCharacterEventOpen(2, 1));
  SetFlagValue("Op_adv507_n02_01", 1);
  EXPECT_TRUE(IsCharacterEventOpen(2, 1));
  // Open and seen are separate flags, so opening an event does not mark it as seen.
  EXPECT_FALSE(IsCharacterEventSeen(2, 1));
  SetFlagValue("adv507_n02_01", 1);
  EXPECT_TRUE(IsCharacterEventSeen(2, 1));
  EXPECT_FALSE(IsCharacterEventOpen(2, 0));
  // The same digits the other way round name a different event, which shows that the character
  // comes first.
  EXPECT_FALSE(IsCharacterEventOpen(1, 2));

  for (const char* name : {"Op_adv507_n09_02", "adv507_n09_02", "Op_adv507_n10_00", "adv507_n10_00",
                           "Op_adv507_n02_03", "adv507_n02_03", "Op_adv507_n-1_00", "adv507_n-1_00"}) {
    // With the out-of-range flags set to 1 as well, a false answer for them below must come from
    // the range check and not from an empty flag.
    SetFlagValue(name, 1);
  }
  EXPECT_TRUE(IsCharacterEventOpen(9, 2));
  EXPECT_TRUE(IsCharacterEventSeen(9, 2));
  const int outside[][2] = {{10, 0}, {2, 3}, {-1, 0}, {0, -1}};
  for (const auto& o : outside) {
    EXPECT_FALSE(IsCharacterEventOpen(o[0], o[1])) << o[0] << ", " << o[1];
    EXPECT_FALSE(IsCharacterEventSeen(o[0], o[1])) << o[0] << ", " << o[1];
  }
}

TEST_F(FlagStoreTest, TowerGoalsZeroToNineEachHaveTheirFlag) {
  std::vector<std::string> names;
  char name[32];
  // Goes to 10, one past the last valid goal, so that a flag exists for the first number that must
  // be refused.
  for (int i = 0; i <= 10; ++i) {
    std::snprintf(name, sizeof name, "TowerGoal_%02d", i);
    names.push_back(name);
  }
  names.push_back("TowerGoal_-1");
  const std::vector<FlagRowPlan> rows = BitRows(names);

  for (int i = 0; i < 10; ++i) {
    // Installed anew for each goal, and the inner loop then expects goal i to be the only one set.
    InstalledFlagTable table(rows);
    SetTowerGoalReached(i);
    for (int j = 0; j < 10; ++j) {
      // Read by name as well as through the goal call, so the two cannot agree on a wrong flag.
      EXPECT_EQ(GetFlagValue(names[j].c_str()), j == i ? 1 : 0) << i << " " << j;
      EXPECT_EQ(IsTowerGoalReached(j), j == i) << i << " " << j;
    }
  }
  InstalledFlagTable table(rows);
  SetTowerGoalReached(10);
  SetTowerGoalReached(-1);
  EXPECT_EQ(Differences(Snapshot(), StoreBytes()), "");
  // Set by name, because the goal call refuses these numbers; the reads below must still say not
  // reached.
  SetFlagValue("TowerGoal_10", 1);
  SetFlagValue("TowerGoal_-1", 1);
  EXPECT_FALSE(IsTowerGoalReached(10));
  EXPECT_FALSE(IsTowerGoalReached(-1));
}

}  // namespace
