// Whether each cheat may be switched on: a progress flag of the system bank,
// over "FLAG" tables the writer makes.
#include "game/settings.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/progress/flag_store.h"
#include "support/flag_table_rig.h"
#include "support/flag_table_writer.h"

namespace {

using qv::test::FlagRowPlan;
using qv::test::InstalledFlagTable;

// The position is the cheat number: FindCheatFlagIndex(1) has to look for "CheatMuteki",
// FindCheatFlagIndex(5) for "CheatSkill". Reordering the names breaks the tests that pair
// kCheatNames[i] with cheat i.
const char* const kCheatNames[kCheatCount] = {"CheatHenshin", "CheatMuteki", "CheatTeppeki",
                                              "CheatAtkKill", "CheatExe",    "CheatSkill"};

using RecordBytes = std::array<uint8_t, sizeof(SystemSettings)>;

// Takes the record as raw bytes, so that a comparison also catches a change to a field that no
// getter used here would show.
RecordBytes SettingsBytes() {
  RecordBytes bytes;
  CopySystemSettingsOut(bytes.data());
  return bytes;
}

// The two pointers select the vector's iterator-range constructor, so the result is a copy of
// kFlagBankBytes bytes. It keeps its contents when the bank is written later, which the
// before-and-after comparisons need.
std::vector<uint8_t> BankBytes(int bank) { return {GetFlagBank(bank), GetFlagBank(bank) + kFlagBankBytes}; }

// Unlocking is progress, enabling is a setting: the fixture keeps the
// settings record at its defaults to show that one never writes the other.
class CheatSettingsTest : public ::testing::Test {
 protected:
  // The flag store and the settings record are global and outlive a test, so both are reset on the
  // way in and again on the way out.
  void SetUp() override {
    ResetFlagStore();
    ResetSystemSettings();
  }
  void TearDown() override {
    ResetFlagStore();
    ResetSystemSettings();
  }
};

// The index counts the bank-2 rows that stand before the match; rows of other banks take no
// number. In "every kind counts", a, b, d, e and g take 0 to 4, c (bank 1) and f (bank 3) are
// skipped, and CheatSkill gets 5.
TEST_F(CheatSettingsTest, FlagIndexCountsBankTwoRowsOfEveryKindInTableOrder) {
  struct Case {
    const char* name;
    std::vector<FlagRowPlan> rows;
    int cheat;
    int expected;
  };
  const Case cases[] = {
      {"a bank-0 row of the name is passed over",
       {{kFlagInt32, 2, "x"}, {kFlagBit, 0, "CheatMuteki"}, {kFlagBit, 2, "CheatMuteki"}},
       1,
       1},
      {"every kind counts",
       {{kFlagBit, 2, "a"},
        {kFlagTwoBit, 2, "b"},
        {kFlagInt16, 1, "c"},
        {kFlagInt16, 2, "d"},
        {kFlagByte, 2, "e"},
        {kFlagInt32, 3, "f"},
        {kFlagInt32, 2, "g"},
        {kFlagBit, 2, "CheatSkill"}},
       5,
       5},
      {"the first bank-2 row of the name wins",
       {{kFlagByte, 2, "CheatExe"}, {kFlagBit, 2, "CheatExe"}},
       4,
       0},
      {"longer and shorter names do not match",
       {{kFlagBit, 2, "CheatHenshin2"}, {kFlagBit, 2, "CheatHenshi"}, {kFlagBit, 2, "CheatHenshin"}},
       0,
       2},
      {"no bank-2 row of the name",
       {{kFlagBit, 0, "CheatTeppeki"},
        {kFlagBit, 1, "CheatTeppeki"},
        {kFlagBit, 3, "CheatTeppeki"},
        {kFlagBit, 2, "CheatAtkKill"}},
       2,
       -1},
      {"cheat 6 is no cheat", {{kFlagBit, 2, "CheatSkill"}}, 6, -1},
      {"cheat -1 is no cheat", {{kFlagBit, 2, "CheatHenshin"}}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is installed only for this pass of the loop. The lookup after the loop relies on
    // the last one being gone by then.
    InstalledFlagTable table(c.rows);
    EXPECT_EQ(FindCheatFlagIndex(c.cheat), c.expected);
  }
  // No table at all.
  EXPECT_EQ(FindCheatFlagIndex(0), -1);
}

TEST_F(CheatSettingsTest, EachCheatUnlocksItsOwnFlagOnly) {
  // The leading row takes bank-2 index 0, which moves each cheat to its number plus one. Together
  // with "after" it also gives the outer cheats a neighbour on which a misplaced write would show.
  std::vector<FlagRowPlan> rows = {{kFlagInt32, 2, "before"}};
  for (const char* name : kCheatNames) rows.push_back({kFlagBit, 2, name});
  rows.push_back({kFlagBit, 2, "after"});

  for (int cheat = 0; cheat < kCheatCount; ++cheat) {
    SCOPED_TRACE(kCheatNames[cheat]);
    InstalledFlagTable table(rows);
    EXPECT_EQ(FindCheatFlagIndex(cheat), cheat + 1);
    EXPECT_FALSE(IsCheatUnlocked(cheat));

    SetCheatUnlocked(cheat, 1);
    // Each flag is read both by name and by cheat number, so a wrong index shared by the setter
    // and the getter would still show in the read by name.
    for (int other = 0; other < kCheatCount; ++other) {
      EXPECT_EQ(GetFlagValue(kCheatNames[other]), other == cheat ? 1 : 0) << kCheatNames[other];
      EXPECT_EQ(IsCheatUnlocked(other), other == cheat) << kCheatNames[other];
    }
    EXPECT_EQ(GetFlagValue("before"), 0);
    EXPECT_EQ(GetFlagValue("after"), 0);

    SetCheatUnlocked(cheat, 0);
    EXPECT_FALSE(IsCheatUnlocked(cheat));
    EXPECT_EQ(GetFlagValue(kCheatNames[cheat]), 0);
  }
}

TEST_F(CheatSettingsTest, OutOfRangeCheatsWriteNothingAndReadFalse) {
  std::vector<FlagRowPlan> rows;
  for (const char* name : kCheatNames) rows.push_back({kFlagBit, 2, name});
  InstalledFlagTable table(rows);
  SetCheatUnlocked(0, 1);  // one bit set, so that a stray read of it would show
  // Taken after cheat 0 was unlocked, so its bit belongs to the expected contents. The array holds
  // banks 0 to 3 and is indexed up to kFlagBankCount below.
  const std::vector<uint8_t> banks_before[] = {BankBytes(0), BankBytes(1), BankBytes(2), BankBytes(3)};
  const RecordBytes record_before = SettingsBytes();

  // 6 is the first number past the last cheat and -1 the one before the first; 1 << 20 would reach
  // far outside the name table if it were used as an index.
  for (int cheat : {6, -1, 7, 1 << 20}) {
    SCOPED_TRACE(cheat);
    SetCheatUnlocked(cheat, 1);
    for (int bank = 0; bank < kFlagBankCount; ++bank) EXPECT_EQ(BankBytes(bank), banks_before[bank]) << bank;
    EXPECT_FALSE(IsCheatUnlocked(cheat));
  }
  EXPECT_EQ(SettingsBytes(), record_before);
}

TEST_F(CheatSettingsTest, UnlockingIsNotEnablingAndNeedsATable) {
  // Before a table: nothing to unlock, nothing reads as unlocked.
  SetCheatUnlocked(1, 1);
  EXPECT_FALSE(IsCheatUnlocked(1));

  InstalledFlagTable table({{kFlagBit, 2, "CheatMuteki"}});
  EXPECT_FALSE(IsCheatUnlocked(1));  // the earlier call left nothing behind
  // Taken before the unlock, so the comparison below covers what SetCheatUnlocked does to the
  // whole record, not just the enable switch of cheat 1.
  const RecordBytes record_before = SettingsBytes();
  SetCheatUnlocked(1, 1);
  EXPECT_TRUE(IsCheatUnlocked(1));
  EXPECT_TRUE(IsFlagSet("CheatMuteki"));
  EXPECT_FALSE(IsCheatEnabled(1));
  EXPECT_EQ(SettingsBytes(), record_before);

  // And the other way round: enabling in the settings unlocks nothing.
  SetCheatEnabled(2, 1);
  EXPECT_FALSE(IsCheatUnlocked(2));
}

}  // namespace
