/*
 * Checks the unlock tables against hand-listed rows, then the queries and setters that join a
 * table row to a saved flag, and last the champion bits and the pending-reward list in the game
 * data block. Flag values are found by name, so the query tests run over a small installed flag
 * table whose defaults are written into bank 1 before each test. All of this state is global,
 * which is why both fixtures reset it before and after a test. The query tests use bare row
 * numbers whose contents the table tests pin down, such as weapon 1, which is n00w1 with the key
 * 5/3.
 */
#include "game/progress/unlocks.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlock_tables.h"
#include "game/session_state.h"
#include "support/flag_table_rig.h"
#include "support/flag_table_writer.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"

namespace {

using qv::test::FlagRowPlan;
using qv::test::InstalledFlagTable;

// Both numbers are passed whatever the format holds. A format with one conversion, such as
// "ACCE%03d", leaves the second unread, which printf rules allow. Text beyond 31 characters would
// be cut, and the longest used here, "n00_Skill_00", has 12.
std::string Printed(const char* format, int a, int b) {
  char text[32];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// ------------------------------------------------------------------ tables

TEST(UnlockTablesTest, CountsAndEdgeRowsAreTheListedOnes) {
  EXPECT_EQ(GetWeaponCount(), 44);
  EXPECT_EQ(GetAccessoryCount(), 135);

  // With five rows to a character, row 49 is the fifth skill of character 9 and row 50 opens
  // character 10, the first of the second forms.
  EXPECT_STREQ(kSkillTable[0].name, "n00_Skill_00");
  EXPECT_EQ(kSkillTable[0].character, 0);
  EXPECT_STREQ(kSkillTable[49].name, "n09_Skill_04");
  EXPECT_STREQ(kSkillTable[50].name, "g00_Skill_00");
  EXPECT_EQ(kSkillTable[50].character, 10);
  EXPECT_STREQ(kSkillTable[kSkillRows - 1].name, "g09_Skill_04");
  EXPECT_EQ(kSkillTable[kSkillRows - 1].character, 19);

  struct WeaponCase {
    int i;
    const char* name;
    int character, medal_set, reward_row, fixed;
  };
  // The pair medal_set/reward_row is the key that a medal reward unlocks by, and -1/-1 means that
  // no medal gives the weapon. Such a weapon may still be unfixed, as n00w0 shows.
  const WeaponCase weapons[] = {
      {0, "n00w0", 0, -1, -1, 0},   {1, "n00w1", 0, 5, 3, 0},     {3, "n00w3", 0, -1, -1, 1},
      {17, "n04w1", 4, 6, 5, 0},    {19, "n05w0", 5, -1, -1, 0},  {33, "n09w2", 9, 21, 5, 0},
      {34, "g00w0", 10, -1, -1, 1}, {43, "g09w0", 19, -1, -1, 1},
  };
  for (const WeaponCase& c : weapons) {
    SCOPED_TRACE(c.i);
    const WeaponRow& row = kWeaponTable[c.i];
    EXPECT_STREQ(row.name, c.name);
    EXPECT_EQ(row.character, c.character);
    EXPECT_EQ(row.medal_set, c.medal_set);
    EXPECT_EQ(row.reward_row, c.reward_row);
    EXPECT_EQ(row.fixed, c.fixed);
  }

  struct RewardCase {
    int i;
    const char* name;
    int medal_set, reward_row, fixed, accessory, kind, amount, special;
  };
  // A row number can't be worked out from the name, because boosts and accessories are mixed: row
  // 75 is ACCE072, while row 112 is ACCE112.
  const RewardCase rewards[] = {
      {0, "ACCE000", -1, -1, 1, 1, 5, 0, 0},       {10, "ACCE010", -1, -1, 1, 1, 5, 0, 0},
      {11, "ACCE011", 0, 1, 0, 1, 5, 0, 0},        {12, "PARAM_UP_00", 2, 3, 0, 0, 3, 20, 0},
      {14, "PARAM_UP_02", 0, 3, 0, 0, 1, 1000, 0}, {28, "PARAM_UP_12", 1, -1, 1, 1, 5, 0, 0},
      {75, "ACCE072", 18, 1, 0, 1, 3, 20, 0},      {76, "PARAM_UP_45", 18, 2, 0, 0, 5, 40, 0},
      {112, "ACCE112", 4, 2, 0, 1, 5, 0, 0},       {113, "ACCE113", -1, -1, 1, 1, 5, 0, 1},
      {132, "ACCE132", -1, -1, 1, 1, 5, 0, 1},     {134, "ACCE134", 25, 3, 0, 1, 5, 0, 0},
  };
  for (const RewardCase& c : rewards) {
    SCOPED_TRACE(c.i);
    const MedalRewardRow& row = kMedalRewardTable[c.i];
    EXPECT_STREQ(row.name, c.name);
    EXPECT_EQ(row.medal_set, c.medal_set);
    EXPECT_EQ(row.reward_row, c.reward_row);
    EXPECT_EQ(row.fixed, c.fixed);
    EXPECT_EQ(row.accessory, c.accessory);
    EXPECT_EQ(row.boost_kind, c.kind);
    EXPECT_EQ(row.boost_amount, c.amount);
    EXPECT_EQ(row.special, c.special);
  }

  EXPECT_EQ(kSpecialSkillNumbers[2].first, 4);
  EXPECT_EQ(kSpecialSkillNumbers[2].second, 3);
  EXPECT_EQ(kCostumeCounts[7].normal, 3);
  EXPECT_EQ(kCostumeCounts[7].second_form, 2);
  EXPECT_EQ(kCostumeCounts[9].normal, 1);
  // The suffix is the index plus one in two hex digits, so index 0 gives 01 and an index of 9
  // would give 0A. Fourteen letters, two digits and the zero fit the 20 bytes.
  for (int i = 0; i < kContentPacks; ++i) {
    char id[20];
    std::snprintf(id, sizeof id, "ACTIONQUORVALE%02X", i + 1);
    EXPECT_STREQ(kContentPackIds[i], id);
  }
}

// The lookups by name and by hash take the first row of a name, and a flag
// name has 15 characters at most.
TEST(UnlockTablesTest, EveryNameIsUniqueAndFitsItsField) {
  // One set serves all three tables, so a name that appears in two different tables fails as well
  // as a repeat within one.
  std::set<std::string> names;
  for (const SkillRow& row : kSkillTable) {
    // Characters 10 to 19 are the second forms of 0 to 9. Character 13 gives 13 % 10 = 3 and the g
    // format, so its rows are named g03.
    const int number = row.character % kSecondFormOffset;
    const char* format = row.character < kSecondFormOffset ? "n%02d_Skill_%02d" : "g%02d_Skill_%02d";
    // The row's position comes from its address within the table. Position 49 gives skill 49 % 5 =
    // 4 and character 49 / 5 = 9, which is n09_Skill_04.
    const int nth = static_cast<int>(&row - kSkillTable) % kSkillsPerCharacter;
    EXPECT_EQ(row.name, Printed(format, number, nth));
    EXPECT_EQ(row.character, static_cast<int>(&row - kSkillTable) / kSkillsPerCharacter);
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
  }
  for (const WeaponRow& row : kWeaponTable) {
    // Strictly less, so that the closing zero still fits in the field.
    EXPECT_LT(std::strlen(row.name), sizeof row.name);
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
  }
  for (const MedalRewardRow& row : kMedalRewardTable) {
    EXPECT_LT(std::strlen(row.name), sizeof row.name);
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
  }
}

// ----------------------------------------------------------------- queries

// Every flag the queries read, in the slot's bank, over a fresh game block.
class UnlockQueryTest : public ::testing::Test {
 protected:
  // The order matters: the blocks are cleared first, then the table goes in, and only then is bank
  // 1 reset, so that it takes the defaults of the rows just installed.
  void SetUp() override {
    ResetGameData(0);
    ResetSessionState();
    std::vector<FlagRowPlan> rows;
    for (const char* name :
         {"n03_Skill_02", "g05_Skill_04", "n00w1", "n00w3", "n04w1", "g00w0", "ACCE000", "ACCE011",
          "PARAM_UP_00", "PARAM_UP_12", "ACCE113", "ACCE081", "n08_Henshin", "n09_Henshin", "bgm001"}) {
      rows.push_back({kFlagBit, 1, name});
    }
    // The last two values are the keep mark and the default. The default has to be -1, because 0
    // is a real character number.
    rows.push_back({kFlagInt32, 1, "SET_ACCE009", 0, -1});
    table_.emplace(rows);
    ResetFlagBank1(0);
  }
  void TearDown() override {
    table_.reset();
    ResetSessionState();
    ResetGameData(0);
  }

 private:
  // Optional, so that SetUp can build it from its rows and TearDown can remove it before the
  // closing resets.
  std::optional<InstalledFlagTable> table_;
};

// A skill's row is character * 5 + n, so n needs its own range check. Without one, 3/5 would give
// row 20, the first skill of character 4, and 3/-1 would give row 14, the last of character 2.
TEST_F(UnlockQueryTest, SkillsReadTheirCharactersNthRow) {
  SetFlagValue("n03_Skill_02", 1);
  SetFlagValue("g05_Skill_04", 1);
  struct Case {
    int character, n;
    bool unlocked;
  };
  // Character 13 is the second form of 3 and has rows of its own, so the flag set for 3/2 must not
  // answer for 13/2. INT_MIN calls for a range check before any multiplication, which would
  // overflow.
  const Case cases[] = {
      {3, 2, true},  {3, 1, false},  {3, 3, false},  {13, 2, false}, {15, 4, true},       {5, 4, false},
      {3, 5, false}, {3, -1, false}, {20, 0, false}, {-1, 0, false}, {INT_MIN, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.character << "/" << c.n);
    EXPECT_EQ(IsSkillUnlocked(c.character, c.n), c.unlocked);
  }
}

// The two queries number weapons differently: IsWeaponAvailable takes a table row,
// IsWeaponUnlocked a character and its nth weapon. Here row 3 and the pair 0/3 are the same
// weapon.
TEST_F(UnlockQueryTest, AFixedWeaponIsAvailableWhateverItsFlagWhileUnlockedReadsTheFlag) {
  constexpr int kN00w3 = 3;
  EXPECT_TRUE(IsWeaponAvailable(kN00w3));
  EXPECT_FALSE(IsWeaponUnlocked(0, 3));
  SetFlagValue("n00w3", 1);
  EXPECT_TRUE(IsWeaponAvailable(kN00w3));
  EXPECT_TRUE(IsWeaponUnlocked(0, 3));
  SetFlagValue("n00w3", 0);
  EXPECT_TRUE(IsWeaponAvailable(kN00w3));
  EXPECT_FALSE(IsWeaponUnlocked(0, 3));

  // The second forms' weapons are rows 34.. of their own ids.
  EXPECT_FALSE(IsWeaponUnlocked(10, 0));
  SetFlagValue("g00w0", 1);
  EXPECT_TRUE(IsWeaponUnlocked(10, 0));
  EXPECT_FALSE(IsWeaponUnlocked(10, 1));
  EXPECT_FALSE(IsWeaponUnlocked(4, 3)) << "character 4 has three weapons";
  // Row 43 is the last, so 44 is the first index past the table.
  for (int i : {-1, 44, INT_MAX}) EXPECT_FALSE(IsWeaponAvailable(i)) << i;
}

TEST_F(UnlockQueryTest, AMedalKeyUnlocksOnlyItsOwnWeaponsAndAccessories) {
  // Keys out of range, or naming nothing, change nothing.
  for (const auto& [set, row] :
       std::vector<std::pair<int, int>>{{-1, 3}, {30, 1}, {5, 6}, {5, -1}, {29, 0}}) {
    // Both halves of a key have to match a row. Half a key such as 5/-1 must do nothing, and -1
    // needs care because rows without a medal store it themselves.
    UnlockWeaponsOf(set, row);
    UnlockAccessoriesOf(set, row);
  }
  EXPECT_FALSE(IsWeaponAvailable(1));
  EXPECT_FALSE(IsAccessoryOwned(11));

  // Row 1 carries the key 5/3 and row 17 carries 6/5, so only the first may change. Weapons and
  // accessories are unlocked by separate calls, and a caller who wants both must make both.
  UnlockWeaponsOf(5, 3);
  EXPECT_TRUE(IsWeaponAvailable(1));
  EXPECT_FALSE(IsWeaponAvailable(17)) << "n04w1 is 6/5";
  EXPECT_FALSE(IsAccessoryOwned(11)) << "weapons only";

  UnlockAccessoriesOf(0, 1);
  EXPECT_TRUE(IsAccessoryOwned(11));
  EXPECT_TRUE(IsAccessoryUnlockedByHash(HashName("ACCE011")));
  UnlockAccessoriesOf(2, 3);
  EXPECT_TRUE(IsParamBoostTaken(12));
  // A fixed row keyed 1/-1 is not a medal reward of 1/-1 nor anything else.
  UnlockAccessoriesOf(1, 1);
  // PARAM_UP_12 shares set 1 with the key 1/1 but has reward row -1, so its flag stays 0, while
  // ACCE081 is the row that does match.
  EXPECT_EQ(GetFlagValue("PARAM_UP_12"), 0);
  EXPECT_EQ(GetFlagValue("ACCE081"), 1);
}

TEST_F(UnlockQueryTest, RowsAnswerByWhatTheyAreAndTheirFlag) {
  struct Case {
    int i;
    const char* flag;
    bool owned[2], listed[2], taken[2];
    int kind, amount;  // for both flag values
  };
  // Each pair of answers is indexed by the flag value. Owned is true for a fixed row or a set
  // flag; listed hides a special row or an unfixed medal accessory until its flag is set; taken
  // depends on the flag only for a boost. Row 28 has a boost's name but counts as an accessory, so
  // it reports kind and amount -1 although the table stores 5 and 0.
  const Case cases[] = {
      {0, "ACCE000", {true, true}, {true, true}, {true, true}, -1, -1},        // fixed accessory
      {11, "ACCE011", {false, true}, {false, true}, {true, true}, -1, -1},     // medal accessory
      {12, "PARAM_UP_00", {false, true}, {true, true}, {false, true}, 3, 20},  // boost
      {28, "PARAM_UP_12", {true, true}, {true, true}, {true, true}, -1, -1},   // fixed, keyed
      {113, "ACCE113", {true, true}, {false, true}, {true, true}, -1, -1},     // special
  };
  for (const Case& c : cases) {
    // The flag is written for both values, so no case depends on what an earlier one left behind.
    for (int value : {0, 1}) {
      SCOPED_TRACE(testing::Message() << c.flag << " = " << value);
      SetFlagValue(c.flag, value);
      EXPECT_EQ(IsAccessoryOwned(c.i), c.owned[value]);
      EXPECT_EQ(IsAccessoryListed(c.i), c.listed[value]);
      EXPECT_EQ(IsParamBoostTaken(c.i), c.taken[value]);
      EXPECT_EQ(GetParamBoostKind(c.i), c.kind);
      EXPECT_EQ(GetParamBoostAmount(c.i), c.amount);
      // By hash only the flag counts, fixed or not.
      EXPECT_EQ(IsAccessoryUnlockedByHash(HashName(c.flag)), value == 1);
    }
  }
  for (int i : {-1, 135, INT_MIN}) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(IsAccessoryOwned(i));
    EXPECT_FALSE(IsAccessoryListed(i));
    EXPECT_FALSE(IsParamBoostTaken(i));
    EXPECT_EQ(GetParamBoostKind(i), -1);
    EXPECT_EQ(GetParamBoostAmount(i), -1);
  }
  EXPECT_FALSE(IsAccessoryUnlockedByHash(HashName("ACCE999")));
}

TEST_F(UnlockQueryTest, Acce009IsEquippedWhileItsFlagHoldsACharacter) {
  EXPECT_FALSE(IsAcce009Equipped());
  // Zero means character 0, so a plain test for non-zero would miss it. Only -1 stands for nobody.
  SetFlagValue("SET_ACCE009", 0);
  EXPECT_TRUE(IsAcce009Equipped());
  SetFlagValue("SET_ACCE009", -1);
  EXPECT_FALSE(IsAcce009Equipped());
}

TEST_F(UnlockQueryTest, SpecialAccessoriesInEitherLoadoutOfAPartyMember) {
  for (int n : {8, 9, 10, 71, 72, 73, 91, 92, 93, 123, 128, 134}) {
    EXPECT_TRUE(IsSpecialAccessoryKey(HashName(Printed("ACCE%03d", n, 0).c_str()))) << n;
  }
  // These sit mostly just outside the accepted runs 8 to 10, 71 to 73 and 91 to 93. ACCE113 is
  // marked special in the reward table and is still refused here: the two notions are separate.
  for (int n : {0, 7, 11, 70, 74, 90, 94, 113, 122, 135}) {
    EXPECT_FALSE(IsSpecialAccessoryKey(HashName(Printed("ACCE%03d", n, 0).c_str()))) << n;
  }
  // Zero is what an empty accessory slot holds, so it must never match.
  EXPECT_FALSE(IsSpecialAccessoryKey(0));

  // Loadouts store the hash as a signed word, hence the cast. The bits stay the same.
  const int32_t special = static_cast<int32_t>(HashName("ACCE092"));
  GetCharacterRecord(6)->normal.accessory_keys[0] = special;  // not in the party
  SetPartySize(1);
  SetPartyMember(0, 4, false);
  GetCharacterRecord(4)->normal.accessory_keys[1] = static_cast<int32_t>(HashName("ACCE011"));
  EXPECT_FALSE(PartyHasSpecialAccessory());
  // Set after the member was added, and in the last slot of the second form, so the search has to
  // cover both loadouts and all three slots.
  GetCharacterRecord(4)->second_form.accessory_keys[2] = special;
  EXPECT_TRUE(PartyHasSpecialAccessory()) << "read from the record, not the member's copy";
  SetPartySize(0);
  EXPECT_FALSE(PartyHasSpecialAccessory());
}

TEST_F(UnlockQueryTest, OnlyTheLastTwoCharactersNeedTheirTransformFlag) {
  // The three arrays run in step. Characters 0 to 7 need no flag, 8 and 9 need theirs, and 10 and
  // up are second forms, which can't transform at all.
  const int characters[] = {-1, 0, 7, 8, 9, 10, 19, INT_MAX};
  const bool before[] = {false, true, true, false, false, false, false, false};
  const bool after[] = {false, true, true, true, true, false, false, false};
  for (size_t i = 0; i < std::size(characters); ++i) EXPECT_EQ(CanTransform(characters[i]), before[i]) << i;
  SetFlagValue("n08_Henshin", 1);
  SetFlagValue("n09_Henshin", 1);
  for (size_t i = 0; i < std::size(characters); ++i) EXPECT_EQ(CanTransform(characters[i]), after[i]) << i;
}

// Only the three leading digits pick the flag: "001_Title" and "001_Other" both read bgm001. The
// flag's own name is refused because it does not start with digits.
TEST_F(UnlockQueryTest, AHeardTrackIsUnlockedByItsMark) {
  EXPECT_FALSE(IsBgmUnlocked("001_Title"));
  SetFlagValue("bgm001", 1);
  EXPECT_TRUE(IsBgmUnlocked("001_Title"));
  EXPECT_TRUE(IsBgmUnlocked("001_Other"));
  EXPECT_FALSE(IsBgmUnlocked("002_Field"));
  EXPECT_FALSE(IsBgmUnlocked("bgm001"));
  EXPECT_FALSE(IsBgmUnlocked(nullptr));
}

TEST(FormatBgmNameTest, TakesThreeDigitsAndWritesWithinTheBuffer) {
  struct Case {
    const char* name;
    size_t out_size;
    bool made;
    const char* mark;
  };
  // The mark is six characters and a zero, so 7 is the smallest size that works. A refused name
  // still leaves an empty string in the buffer, so callers never read stale text.
  const Case cases[] = {
      {"001_Title", 8, true, "bgm001"},
      {"1234567890123456789012345678901234567890", 8, true, "bgm123"},
      {"052_jingle_quest_clear", 7, true, "bgm052"},
      {"052_jingle_quest_clear", 6, false, ""},  // no room for the mark
      {"12", 8, false, ""},                      // shorter than a number
      {"", 8, false, ""},
      {"a01_Title", 8, false, ""},
      {"0a1_Title", 8, false, ""},
      {nullptr, 8, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    char out[16];
    // The array is larger than any size passed in and filled with z, so the byte at out_size shows
    // a write past the stated end.
    std::memset(out, 'z', sizeof out);
    EXPECT_EQ(FormatBgmName(out, c.out_size, c.name), c.made);
    EXPECT_STREQ(out, c.mark);
    EXPECT_EQ(out[c.out_size], 'z') << "nothing written past the buffer";
  }
  EXPECT_FALSE(FormatBgmName(nullptr, 8, "001_Title"));
}

// ------------------------------------------------- champion bits, rewards

class GameBlockTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetGameData(0); }
  void TearDown() override { ResetGameData(0); }
};

TEST_F(GameBlockTest, ChampionBitsOutsideTheWordAreIgnoredAndReadFalse) {
  GameDataBlock* block = GetGameDataBlock();
  // Zeroed by hand, because the loop compares this word with 0 and a new game need not start it
  // there.
  block->pair_values[0] = 0;
  // Shifting a 32-bit word by 32 or more is undefined and on some processors wraps, so that 32
  // would set bit 0. A word index taken from n would hit a neighbour instead.
  for (int n : {-1, 32, 33, 63, 64, 1000, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(n);
    SetVersusChampionBit(n);
    EXPECT_FALSE(IsVersusChampionBit(n));
    EXPECT_EQ(block->champion_bits, 0u);
    EXPECT_EQ(block->pair_values[0], 0) << "the word after the bits";
    EXPECT_EQ(block->characters[kCharacterCount - 1].play_count, 0) << "the word before them";
  }
  SetVersusChampionBit(0);
  SetVersusChampionBit(18);
  SetVersusChampionBit(31);
  EXPECT_EQ(block->champion_bits, (1u << 0) | (1u << 18) | (1u << 31));
  for (int n = 0; n < 32; ++n) EXPECT_EQ(IsVersusChampionBit(n), n == 0 || n == 18 || n == 31) << n;
}

TEST_F(GameBlockTest, PendingSlotsExistOnlyForTheHundredEntries) {
  // An index out of range gives null and not the nearest entry, so a caller must check before
  // writing.
  EXPECT_EQ(GetPendingRewardSlot(-1), nullptr);
  EXPECT_EQ(GetPendingRewardSlot(100), nullptr);
  EXPECT_EQ(GetPendingRewardSlot(INT_MAX), nullptr);
  EXPECT_EQ(GetPendingRewardSlot(0), &GetGameDataBlock()->pending[0]);
  EXPECT_EQ(GetPendingRewardSlot(99), &GetGameDataBlock()->pending[99]);
}

// A count read from a slot file may lie; the search never leaves the list.
TEST_F(GameBlockTest, PendingSearchLooksOnlyAtTheCountedEntries) {
  GameDataBlock* block = GetGameDataBlock();
  // Entry 1 comes into reach at a count of 2 and entry 99 only at 100, which makes the effect of
  // each count visible.
  block->pending[1] = PendingReward{1, 0xAAAA};
  block->pending[99] = PendingReward{0, 0xBBBB};
  // What lies just past the list, in the flag bank, must not be taken for
  // an entry either.
  std::memcpy(block->flag_bank1, "\x02\x00\x00\x00\xCC\xCC\x00\x00", 8);
  struct Case {
    int32_t count;
    bool first, last;
  };
  // A count above 100 is treated as 100 and a negative one as 0, so INT_MAX finds both entries and
  // -5 finds neither.
  const Case cases[] = {
      {0, false, false}, {1, false, false}, {2, true, false},      {99, true, false},
      {100, true, true}, {101, true, true}, {INT_MAX, true, true}, {-5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    block->pending_count = c.count;
    // Kind -1 matches any kind. Otherwise the kind must agree too, so asking for kind 0 misses
    // this kind 1 entry.
    EXPECT_EQ(IsRewardPending(0xAAAA, -1), c.first);
    EXPECT_EQ(IsRewardPending(0xAAAA, 1), c.first);
    EXPECT_FALSE(IsRewardPending(0xAAAA, 0));
    EXPECT_EQ(IsRewardPending(0xBBBB, 0), c.last);
    EXPECT_FALSE(IsRewardPending(0xCCCC, -1));
  }
}

TEST_F(GameBlockTest, AppendsStopAtAHundredAndOnceSkipsAPendingHash) {
  EXPECT_TRUE(AppendPendingReward(0, 0x10));
  EXPECT_FALSE(AppendPendingRewardOnce(0, 0x10, -1));
  EXPECT_FALSE(AppendPendingRewardOnce(1, 0x10, -1)) << "any kind blocks without a kind to match";
  EXPECT_TRUE(AppendPendingRewardOnce(2, 0x10, 2)) << "only kind 2 blocks";
  EXPECT_FALSE(AppendPendingRewardOnce(2, 0x10, 2));
  EXPECT_EQ(GetPendingRewardCount(), 2);
  EXPECT_EQ(GetPendingRewardSlot(1)->kind, 2);

  // Two entries are already in, so the fill starts at 2. Entry i gets the hash 0x100 + i, which
  // lets the last one be recognised after the refused appends.
  for (int i = 2; i < kPendingRewardCapacity; ++i) ASSERT_TRUE(AppendPendingReward(1, 0x100 + i));
  EXPECT_FALSE(AppendPendingReward(1, 0x999));
  EXPECT_FALSE(AppendPendingRewardOnce(1, 0x999, -1));
  EXPECT_EQ(GetPendingRewardCount(), kPendingRewardCapacity);
  EXPECT_FALSE(IsRewardPending(0x999, -1));
  EXPECT_EQ(GetPendingRewardSlot(99)->name_hash, 0x100u + 99);

  // The setter limits the count to the capacity, so 500 is stored as 100.
  SetPendingRewardCount(500);
  EXPECT_EQ(GetPendingRewardCount(), kPendingRewardCapacity);
  ClearPendingRewards();
  EXPECT_EQ(GetPendingRewardCount(), 0);
  EXPECT_FALSE(IsRewardPending(0x10, -1));
}

}  // namespace
