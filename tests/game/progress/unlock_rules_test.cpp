/*
 * Drives the unlock rules with small hand-built tables and checks the flags, cheats, character
 * records and pending notices they leave behind. The fixture loads a flag table and one quest
 * event into process-wide stores, and each test then sets trigger flags, champion bits, floors or
 * pack switches and runs one of the update passes. Because that state is global, tests that walk a
 * case table call TearDown and SetUp themselves between cases. Content packs and equipment reach
 * character data through function tables, which two groups of static fakes stand in for.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/progress.h"
#include "game/progress/chara_equipment_hooks.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlock_tables.h"
#include "game/progress/unlocks.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "game/settings.h"
#include "support/flag_table_writer.h"
#include "support/scenario_writer.h"
#include "system/files/save_blocks.h"
#include "system/name_hash.h"
#include "system/system_settings.h"

namespace {

using qv::test::FlagRowPlan;
using qv::test::QuestEventRowPlan;

// First column of each flag row built below. The two constants after it are bank numbers, the same
// 1 and 2 that Snapshot passes to GetFlagBank.
constexpr int16_t kBit = 0;
constexpr int16_t kBankGame = 1;
constexpr int16_t kBankSystem = 2;

// Formats one name with up to three numbers; arguments the format does not use are ignored by
// snprintf. The buffer holds 31 characters plus the terminator and longer results are cut off, so
// a longer name pattern needs a larger buffer. The longest built here, such as "adv507_n03_00",
// takes 13.
std::string Printed(const char* format, int a, int b = 0, int c = 0) {
  char text[32];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// Costume notices carry this hash of the bare character name, so character 3 is announced as "n03"
// whichever form gained the costume.
uint32_t IdHash(int character) { return HashName(Printed("n%02d", character).c_str()); }

// Every flag the rules read or write, in the slot's bank (the cheats in
// the system bank), and one counted quest event "q_done" whose flag makes
// the completion 100 %.
std::vector<FlagRowPlan> RuleFlags() {
  std::vector<FlagRowPlan> rows;
  auto add = [&rows](const std::string& name, int16_t bank = kBankGame) {
    rows.push_back({kBit, bank, name});
  };
  for (const char* name :
       {"Op_Chara",  "adv200",  "Op_SpSkill03", "adv300",    "Op_SpSkill04", "q3_06",
        "Op_Story4", "q3_01",   "q3_02",        "q3_03",     "q3_04",        "q3_05",
        "adv306",    "ACCE113", "ACCE114",      "Op_VSMode", "VSMode",       "Op_TowerMode",
        "TowerMode", "n00w3",   "n01w3",        "n02w3",     "n03w3",        "q_done"}) {
    add(name);
  }
  for (const char* name :
       {"CheatHenshin", "CheatMuteki", "CheatTeppeki", "CheatAtkKill", "CheatExe", "CheatSkill"}) {
    add(name, kBankSystem);
  }
  // Names exist for both prefixes, n for the normal form and g for the second. All three costumes
  // per set get a row even where a form has fewer, so a check that "g03ec2_0" is unset reads a
  // real flag, not a missing name.
  for (int c = 0; c < kUnlockCharacters; ++c) {
    for (int s = 0; s < kSkillsPerCharacter; ++s) {
      add(Printed("n%02d_Skill_%02d", c, s));
      add(Printed("g%02d_Skill_%02d", c, s));
    }
    for (int set = 0; set < 3; ++set) {
      add(Printed("adv507_n%02d_%02d", c, set));
      for (int e = 0; e < 3; ++e) {
        add(Printed("n%02dec%d_%d", c, e, set));
        add(Printed("g%02dec%d_%d", c, e, set));
      }
    }
    // The fourth costume has no set suffix, so it stays outside the set loop. The content pack
    // tests use it.
    add(Printed("n%02dec3", c));
  }
  // Eighteen accessories, both ends included, one for each champion bit 0 to 17.
  for (int n = 115; n <= 132; ++n) add(Printed("ACCE%03d", n));
  for (int q = 25; q <= 34; ++q) add(Printed("Op_q4_su%02d", q));
  return rows;
}

bool Flag(const std::string& name) { return IsFlagSet(name.c_str()); }

// The rules' whole state: both flag banks and the game block.
std::vector<uint8_t> Snapshot() {
  // The copy is by value, so a later pass cannot alter it. Comparing two snapshots also catches a
  // notice added twice, since the pending list lies inside the game block.
  std::vector<uint8_t> bytes(GetFlagBank(1), GetFlagBank(1) + kFlagBankBytes);
  bytes.insert(bytes.end(), GetFlagBank(2), GetFlagBank(2) + kFlagBankBytes);
  const auto* block = reinterpret_cast<const uint8_t*>(GetGameDataBlock());
  bytes.insert(bytes.end(), block, block + sizeof(GameDataBlock));
  return bytes;
}

// Fills the list with 100 kind-0 entries whose hashes run from 0xF000 to 0xF063, so no entry
// repeats another. A failed ASSERT leaves only this helper; the calling test carries on.
void FillPendingList() {
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(AppendPendingReward(0, 0xF000u + i));
}

// Gives each test empty stores with the rule tables loaded. The member tables_ owns the table
// bytes, so the pointers handed to the loaders stay valid until the next SetUp replaces them,
// which comes after TearDown has released the scenario data.
class UnlockRulesTest : public ::testing::Test {
 protected:
  // Clears session, game data and pack switches, loads the two tables, then resets both banks.
  // Triggers must therefore be set after this call. When a case loop calls it directly, a failed
  // ASSERT returns from here without stopping the loop.
  void SetUp() override {
    ResetSessionState();
    ResetGameData(0);
    ClearDlcPackSwitches();
    tables_ = qv::test::BuildScenarioTables({RuleFlags(), {}, {}, {QuestEventRowPlan{"q_done", 1, 1}}});
    for (auto& [name, bytes] : tables_) {
      const auto size = static_cast<int32_t>(bytes.size());
      if (name == "FLAG") LoadFlagTable(bytes.data(), size);
      if (name == "QUEST_EV") {
        ASSERT_TRUE(SetQuestEventTable(bytes.data(), size));
      }
    }
    ResetFlagBank1(0);
    ResetFlagBank2(0);
  }
  // Takes the fakes out and empties the global stores, so nothing leaks into the next case or
  // test. Passing null to SetContentPackQuery brings back the real registry.
  void TearDown() override {
    SetContentPackQuery(nullptr);
    SetCharaEquipmentHooks(nullptr);
    ClearDlcPackSwitches();
    ReleaseScenarioData();
    ResetFlagStore();
    ResetGameData(0);
    ResetSessionState();
  }

  static void Set(const std::vector<std::string>& names) {
    for (const std::string& name : names) SetFlagValue(name.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::vector<uint8_t>>> tables_;
};

// ------------------------------------------------------------ world map

TEST_F(UnlockRulesTest, WorldUnlockStepsFireOnTheirFlagsAndOnlyOnce) {
  struct Case {
    const char* label;
    std::vector<std::string> set;
    std::function<void()> check;
  };
  // "Op_SpSkill" has no row in RuleFlags. It only names the notice that the two skill steps share,
  // while the flags themselves end in 03 and 04.
  const uint32_t sp_skill = HashName("Op_SpSkill");
  const std::vector<Case> cases = {
      {"nothing reached", {}, [] { EXPECT_EQ(GetPendingRewardCount(), 0); }},
      {"new characters",
       {"adv200"},
       [] {
         EXPECT_TRUE(Flag("Op_Chara"));
         EXPECT_TRUE(IsRewardPending(HashName("Op_Chara"), 0));
         EXPECT_EQ(GetPendingRewardCount(), 1);
       }},
      {"first special skills",
       {"adv300"},
       [sp_skill] {
         EXPECT_TRUE(Flag("Op_SpSkill03"));
         for (int c = 0; c < kUnlockCharacters; ++c) {
           SCOPED_TRACE(c);
           // The table counts skills from 1 and the flag names from 0, hence the subtraction:
           // skill number 3 is flag "n00_Skill_02" for character 0.
           const int first = kSpecialSkillNumbers[c].first - 1, second = kSpecialSkillNumbers[c].second - 1;
           EXPECT_TRUE(Flag(Printed("n%02d_Skill_%02d", c, first)));
           EXPECT_TRUE(Flag(Printed("g%02d_Skill_%02d", c, first)));
           EXPECT_FALSE(Flag(Printed("n%02d_Skill_%02d", c, second)));
         }
         EXPECT_TRUE(IsRewardPending(sp_skill, 0));
         EXPECT_EQ(GetPendingRewardCount(), 1);
       }},
      {"story end: second skills, part four, the first cheat; one skill notice for both steps",
       {"adv300", "q3_06"},
       [sp_skill] {
         for (int c = 0; c < kUnlockCharacters; ++c) {
           SCOPED_TRACE(c);
           EXPECT_TRUE(Flag(Printed("n%02d_Skill_%02d", c, kSpecialSkillNumbers[c].second - 1)));
           EXPECT_TRUE(Flag(Printed("g%02d_Skill_%02d", c, kSpecialSkillNumbers[c].second - 1)));
         }
         EXPECT_TRUE(Flag("Op_SpSkill04"));
         EXPECT_TRUE(Flag("Op_Story4"));
         EXPECT_TRUE(IsCheatUnlocked(0));
         EXPECT_FALSE(IsCheatUnlocked(1));
         EXPECT_EQ(GetPendingRewardCount(), 3);  // Op_SpSkill, Op_Story4, Op_CheatSkill
         // The skill notice comes first in the list, ahead of the story and cheat notices added in
         // the same pass.
         EXPECT_EQ(GetPendingRewardSlot(0)->name_hash, sp_skill);
         EXPECT_TRUE(IsRewardPending(HashName("Op_Story4"), 0));
         EXPECT_TRUE(IsRewardPending(HashName("Op_CheatSkill"), 0));
       }},
      {"pair attacks of two groups, one notice",
       {"q3_01", "q3_03"},
       [] {
         for (int c = 0; c < kUnlockCharacters; ++c) {
           SCOPED_TRACE(c);
           // The two flags together open five characters. The others must stay at 0, so a rule
           // that opened everybody would fail here.
           const bool opened = c == 0 || c == 4 || c == 2 || c == 6 || c == 7;
           EXPECT_EQ(GetCharacterRecord(c)->pair_attack, opened ? 1 : 0);
         }
         EXPECT_TRUE(IsRewardPending(HashName("Op_AmityAttack"), 0));
         EXPECT_EQ(GetPendingRewardCount(), 1);
       }},
      {"EXE",
       {"adv306"},
       [] {
         for (int c = 0; c < kUnlockCharacters; ++c) EXPECT_EQ(GetCharacterRecord(c)->exe, 1) << c;
         EXPECT_TRUE(IsRewardPending(HashName("Op_HumanExe"), 0));
       }},
      {"every quest cleared",
       {"q_done"},
       [] {
         EXPECT_TRUE(Flag("ACCE113"));
         EXPECT_TRUE(IsRewardPending(HashName("ACCE113"), 1));
         EXPECT_EQ(GetPendingRewardCount(), 1);
       }},
      {"costume set 0: both forms' costumes, one kind-2 notice",
       {"adv507_n03_00"},
       [] {
         for (int e = 0; e < 3; ++e) EXPECT_TRUE(Flag(Printed("n03ec%d_0", e))) << e;
         EXPECT_TRUE(Flag("g03ec0_0"));
         EXPECT_TRUE(Flag("g03ec1_0"));
         EXPECT_FALSE(Flag("g03ec2_0"));  // the second form has two
         EXPECT_FALSE(Flag("n03ec0_1"));
         EXPECT_EQ(GetPendingRewardCount(), 1);
         // The notice kind of a costume set is the set number plus 2: kind 2 for set 0, 3 for set
         // 1 and 4 for set 2.
         EXPECT_TRUE(IsRewardPending(IdHash(3), 2));
       }},
      {"costume set 1 opens on the story flag _02",
       {"adv507_n08_02"},
       [] {
         // Set and story flag numbers do not run in parallel. Set 0 opens on _00, set 1 on _02 and
         // set 2 on _01, as this case and its neighbours show.
         EXPECT_TRUE(Flag("n08ec0_1"));
         EXPECT_FALSE(Flag("n08ec1_1"));  // one costume each form
         EXPECT_TRUE(Flag("g08ec0_1"));
         EXPECT_EQ(GetPendingRewardCount(), 1);
         EXPECT_TRUE(IsRewardPending(IdHash(8), 3));
       }},
      {"second-form costumes alone are announced under the normal form",
       {"adv507_n05_01", "n05ec0_2", "n05ec1_2", "n05ec2_2"},
       [] {
         // The normal form's three flags were set beforehand, so only the second form gains
         // anything. That alone must still produce a notice, under "n05" and not "g05".
         EXPECT_TRUE(Flag("g05ec0_2"));
         EXPECT_TRUE(Flag("g05ec1_2"));
         EXPECT_EQ(GetPendingRewardCount(), 1);
         EXPECT_EQ(GetPendingRewardSlot(0)->kind, 4);
         EXPECT_EQ(GetPendingRewardSlot(0)->name_hash, IdHash(5));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The framework has already run SetUp once, so each case starts by undoing that or the
    // previous case. The last TearDown is left to the framework.
    TearDown();
    SetUp();
    Set(c.set);
    UpdateWorldUnlocks();
    c.check();
    // Taken after the checks and before the second pass. With the triggers still set, the second
    // pass must leave both banks and the game block the same byte for byte.
    const std::vector<uint8_t> after_first = Snapshot();
    UpdateWorldUnlocks();
    EXPECT_TRUE(Snapshot() == after_first) << "a second pass changed something";
  }
}

TEST_F(UnlockRulesTest, AFullPendingListDropsNoticesButTheRulesStillFire) {
  // The list has to be full before the first rule runs; filled later, some notices would find
  // room.
  FillPendingList();
  const std::vector<uint8_t> list_before(
      reinterpret_cast<const uint8_t*>(GetGameDataBlock()->pending),
      reinterpret_cast<const uint8_t*>(GetGameDataBlock()->pending) + sizeof GetGameDataBlock()->pending);
  // Triggers from several rule groups at once, so that each of the three passes below has
  // something to open and a notice to drop.
  Set({"adv200", "adv300", "q3_06", "q3_05", "adv306", "q_done", "adv507_n00_00", "Op_VSMode"});
  SetVersusChampionBit(0);

  UpdateWorldUnlocks();
  UpdateModeUnlocks();
  // True because the list is not empty, even though this pass could add nothing to it.
  EXPECT_TRUE(UpdateVersusUnlocks());

  EXPECT_EQ(GetPendingRewardCount(), 100);
  // The count alone would miss an old entry being overwritten by a new one, so the bytes are
  // compared too.
  EXPECT_TRUE(std::memcmp(GetGameDataBlock()->pending, list_before.data(), list_before.size()) == 0);
  for (const char* name : {"Op_Chara", "Op_SpSkill03", "Op_SpSkill04", "Op_Story4", "ACCE113", "n00ec0_0",
                           "g00ec1_0", "VSMode", "ACCE115", "Op_TowerMode"}) {
    EXPECT_TRUE(Flag(name)) << name;
  }
  EXPECT_EQ(GetCharacterRecord(8)->pair_attack, 1);
  EXPECT_EQ(GetCharacterRecord(9)->exe, 1);
  EXPECT_TRUE(IsCheatUnlocked(0));
  EXPECT_TRUE(IsCheatUnlocked(2));
}

// ---------------------------------------------------------- modes, versus

TEST_F(UnlockRulesTest, VersusModeOpensAfterTheStoryAndIsAnnouncedOnce) {
  // Without the story flag both calls must do nothing. This also shows that the later results come
  // from "q3_06".
  UnlockVersusModeAfterStory();
  UpdateModeUnlocks();
  EXPECT_FALSE(Flag("Op_VSMode"));
  EXPECT_EQ(GetPendingRewardCount(), 0);

  Set({"q3_06"});
  UnlockVersusModeAfterStory();
  EXPECT_TRUE(Flag("Op_VSMode"));
  EXPECT_EQ(GetPendingRewardCount(), 0);  // opened silently
  // The first call raises "VSMode" and adds the notice, the second must add none. The notice is
  // named after "Op_VSMode", not after the flag raised here.
  UpdateModeUnlocks();
  UpdateModeUnlocks();
  EXPECT_TRUE(Flag("VSMode"));
  EXPECT_FALSE(Flag("TowerMode"));
  EXPECT_EQ(GetPendingRewardCount(), 1);
  EXPECT_TRUE(IsRewardPending(HashName("Op_VSMode"), 0));
}

TEST_F(UnlockRulesTest, VersusResultGivesTheChampionNoticeOnlyWhenNothingElseIsPending) {
  struct Case {
    const char* label;
    std::vector<int> champion_bits;
    bool older_reward;
    bool pending;
    int count;
  };
  const Case cases[] = {
      {"nothing of its own, empty list", {}, false, false, 1},
      {"an older reward pending", {}, true, true, 1},
      {"a first title", {3}, false, true, 2},  // ACCE118 and the cheat notice
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    if (c.older_reward) {
      ASSERT_TRUE(AppendPendingReward(1, HashName("ACCE011")));
    }
    for (int bit : c.champion_bits) SetVersusChampionBit(bit);
    // The result says whether rewards were pending apart from the champion notice. With an empty
    // list and no title it is false and that notice becomes the single entry; with an older reward
    // it is true and the count stays 1.
    EXPECT_EQ(UpdateVersusUnlocks(), c.pending);
    EXPECT_EQ(GetPendingRewardCount(), c.count);
    EXPECT_EQ(IsRewardPending(HashName("Op_VSMode_Champ"), 0), !c.pending);
  }
}

TEST_F(UnlockRulesTest, VersusTitlesOpenTheirAccessoriesCheatsAndTowerMode) {
  // Champion bit n opens accessory 115 + n, so bit 3 gives ACCE118. One title is also enough for
  // cheat 2 and tower mode, but not for cheat 5.
  SetVersusChampionBit(3);
  UpdateVersusUnlocks();
  EXPECT_TRUE(Flag("ACCE118"));
  EXPECT_FALSE(Flag("ACCE115"));
  EXPECT_TRUE(IsRewardPending(HashName("ACCE118"), 1));
  EXPECT_TRUE(IsCheatUnlocked(2));
  EXPECT_FALSE(IsCheatUnlocked(5));
  EXPECT_TRUE(Flag("Op_TowerMode"));

  // Emptied so that the count below covers the second pass alone. Bit 3 is set again in the loop,
  // but ACCE118 is already open and is not announced twice.
  ClearPendingRewards();
  for (int n = 0; n < 18; ++n) SetVersusChampionBit(n);
  EXPECT_TRUE(UpdateVersusUnlocks());
  EXPECT_TRUE(IsCheatUnlocked(5));
  for (int n = 115; n <= 132; ++n) EXPECT_TRUE(Flag(Printed("ACCE%03d", n))) << n;
  // Seventeen new accessories and one cheat notice.
  EXPECT_EQ(GetPendingRewardCount(), 18);
}

TEST_F(UnlockRulesTest, TowerEndingOpensItsAccessoryAndBothCheats) {
  UpdateEndingUnlocks();
  EXPECT_FALSE(Flag("ACCE114"));
  EXPECT_FALSE(IsCheatUnlocked(3));

  // The accessory switch and floor 50 for all characters are both in place before the pass. The
  // repeated call must not raise the count above 2.
  SetFloor50Accessory(1);
  for (int c = 0; c < kUnlockCharacters; ++c) GetCharacterRecord(c)->best_floor = 50;
  UpdateEndingUnlocks();
  UpdateEndingUnlocks();
  EXPECT_TRUE(Flag("ACCE114"));
  EXPECT_TRUE(IsCheatUnlocked(3));
  EXPECT_TRUE(IsCheatUnlocked(4));
  EXPECT_EQ(GetPendingRewardCount(), 2);  // ACCE114, one cheat notice
  EXPECT_TRUE(IsRewardPending(HashName("ACCE114"), 1));
}

TEST_F(UnlockRulesTest, TowerCheatsWaitForEveryCharacterAtTheTop) {
  for (int c = 0; c < kUnlockCharacters - 1; ++c) GetCharacterRecord(c)->best_floor = 50;
  // One character a single floor short is enough to keep both cheats closed.
  GetCharacterRecord(9)->best_floor = 49;
  UpdateEndingUnlocks();
  EXPECT_FALSE(IsCheatUnlocked(3));
  EXPECT_FALSE(IsCheatUnlocked(4));
}

// --------------------------------------------------------- content packs

struct PackFakes {
  // The hooks are plain function pointers with no context argument, so the fakes record calls in
  // statics. These outlive a case and must be reset before each one.
  static inline bool registered = false;
  static inline int restores = 0;
  static inline std::vector<uint32_t> removed;

  // Gives the same answer for whichever pack is asked about, so the switches alone decide between
  // packs.
  static bool IsRegistered(uint32_t) { return registered; }
  static CharaKeyList NoList(int) { return {nullptr, 0}; }
  static void Restore() { ++restores; }
  static void Remove(uint32_t hash) { removed.push_back(hash); }
  static constexpr CharaEquipmentHooks kHooks{
      .list_costumes = &NoList,
      .list_weapons = &NoList,
      .restore_costume_table = &Restore,
      .remove_costume_row = &Remove,
  };
};

TEST_F(UnlockRulesTest, ContentPacksFollowBeingBothInstalledAndSwitchedOn) {
  struct Case {
    const char* label;
    bool registered;  // false: the real registry, which finds no pack
    bool switched_on;
    bool on;
  };
  const Case cases[] = {
      {"registered, switched off", true, false, false},
      {"switched on, not registered", false, true, false},
      {"registered and switched on", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TearDown();
    SetUp();
    // Set in all cases, yet it has no effect in the unregistered one, because the query that reads
    // it is not installed there.
    PackFakes::registered = true;
    PackFakes::restores = 0;
    PackFakes::removed.clear();
    SetCharaEquipmentHooks(&PackFakes::kHooks);
    if (c.registered) SetContentPackQuery(&PackFakes::IsRegistered);
    for (int i = 0; i < kContentPacks; ++i) SetDlcPackSwitch(i, c.switched_on ? 1 : 0);
    std::vector<std::string> pack_flags = {"n00w3", "n01w3", "n02w3", "n03w3"};
    for (int ch = 0; ch < kUnlockCharacters; ++ch) pack_flags.push_back(Printed("n%02dec3", ch));
    for (int q = 25; q <= 34; ++q) pack_flags.push_back(Printed("Op_q4_su%02d", q));
    // Where the packs should end up off, their flags start set, so the pass has to clear them.
    // Where they should be on, the flags start at 0 and the pass has to raise them.
    if (!c.on) Set(pack_flags);

    ApplyContentPacks();
    // The costume table is restored once per pass, whether the packs end up on or off.
    EXPECT_EQ(PackFakes::restores, 1);
    for (const std::string& name : pack_flags) EXPECT_EQ(Flag(name), c.on) << name;
    std::vector<uint32_t> expected_removed;
    if (!c.on) {
      // The vectors are compared in order, so the rows must be removed for characters 8 and 9
      // first, then 0 to 7, each once. With the packs on, no row may be removed.
      for (int ch : {8, 9, 0, 1, 2, 3, 4, 5, 6, 7})
        expected_removed.push_back(HashName(Printed("dlc_n%02dec3", ch).c_str()));
    }
    EXPECT_EQ(PackFakes::removed, expected_removed);
  }
}

TEST_F(UnlockRulesTest, EachPackGovernsOnlyItsOwnFlags) {
  PackFakes::registered = true;
  SetContentPackQuery(&PackFakes::IsRegistered);
  SetDlcPackSwitch(1, 1);  // the second form costume of character 9
  SetDlcPackSwitch(4, 1);  // weapons of characters 2 and 3
  SetDlcPackSwitch(6, 1);  // quests 25..29
  ApplyContentPacks();
  // Each opened flag is checked beside a neighbour from another pack. Quest 29 is the last of its
  // pack, so 30 must stay closed.
  EXPECT_TRUE(Flag("n09ec3"));
  EXPECT_FALSE(Flag("n08ec3"));
  EXPECT_FALSE(Flag("n00ec3"));
  EXPECT_FALSE(Flag("n00w3"));
  EXPECT_TRUE(Flag("n02w3"));
  EXPECT_TRUE(Flag("n03w3"));
  EXPECT_TRUE(Flag("Op_q4_su25"));
  EXPECT_TRUE(Flag("Op_q4_su29"));
  EXPECT_FALSE(Flag("Op_q4_su30"));
}

// --------------------------------------------------------- equipment check

struct EquipmentFakes {
  static inline const int32_t normal_costumes[] = {11, 12};
  static inline const int32_t second_costumes[] = {31};
  // Not const because the keys are name hashes, which the test fills in at run time.
  static inline int32_t weapons[3] = {};

  static CharaKeyList Costumes(int id) {
    // Ids below 10 get the normal form's two costumes, higher ids the second form's single one.
    return id < 10 ? CharaKeyList{normal_costumes, 2} : CharaKeyList{second_costumes, 1};
  }
  static CharaKeyList Weapons(int) { return {weapons, 3}; }
  // Restore and remove can stay null, since the test using this table runs only
  // ValidatePartyEquipment.
  static constexpr CharaEquipmentHooks kHooks{
      .list_costumes = &Costumes,
      .list_weapons = &Weapons,
      .restore_costume_table = nullptr,
      .remove_costume_row = nullptr,
  };
};

TEST_F(UnlockRulesTest, EquipmentNoLongerListedOrOwnedFallsBackToTheFirstKey) {
  // A weapon key is the hash of the flag that records ownership. Setting "n00w3" and "n02w3" below
  // makes those two owned, while "n01w3" is listed but not owned.
  const auto first = static_cast<int32_t>(HashName("n00w3"));
  const auto kept = static_cast<int32_t>(HashName("n02w3"));
  const auto not_owned = static_cast<int32_t>(HashName("n01w3"));
  EquipmentFakes::weapons[0] = first;
  EquipmentFakes::weapons[1] = kept;
  EquipmentFakes::weapons[2] = not_owned;
  SetCharaEquipmentHooks(&EquipmentFakes::kHooks);
  Set({"n00w3", "n02w3"});
  for (int c = 0; c < kUnlockCharacters; ++c) {
    CharacterRecord* record = GetCharacterRecord(c);
    // Costume 12 and the kept weapon are second in their lists. A check that reset everything to
    // the first key would give 11 and fail.
    record->normal.costume_key = 12;
    record->normal.weapon_key = kept;
    record->second_form.costume_key = 12;  // a normal-form costume
    record->second_form.weapon_key = 77;   // in no list
  }
  GetCharacterRecord(4)->normal.weapon_key = not_owned;  // listed, not owned

  // Each slot is judged alone: costume 12 is not in the second form's list and becomes 31, weapon
  // 77 becomes the first weapon, and valid keys beside them stay.
  ValidatePartyEquipment();
  for (int c = 0; c < kUnlockCharacters; ++c) {
    SCOPED_TRACE(c);
    const CharacterRecord* record = GetCharacterRecord(c);
    EXPECT_EQ(record->normal.costume_key, 12);
    EXPECT_EQ(record->normal.weapon_key, c == 4 ? first : kept);
    EXPECT_EQ(record->second_form.costume_key, 31);
    EXPECT_EQ(record->second_form.weapon_key, first);
  }
}

TEST_F(UnlockRulesTest, WithoutCharacterTablesEveryLoadoutTakesTheNullKey) {
  // No hooks are installed here. The keys start nonzero so that the zeros below prove they were
  // written.
  GetCharacterRecord(2)->normal.costume_key = 5;
  GetCharacterRecord(2)->second_form.weapon_key = 6;
  ValidatePartyEquipment();
  EXPECT_EQ(GetCharacterRecord(2)->normal.costume_key, 0);
  EXPECT_EQ(GetCharacterRecord(2)->second_form.weapon_key, 0);
  // Without hooks the lists are not empty: they hold one entry, key 0, which is the first key that
  // the equipment falls back to.
  EXPECT_EQ(ListCostumesOfCharacter(3).count, 1);
  EXPECT_EQ(ListWeaponsOfCharacter(13).keys[0], 0);
}

}  // namespace
