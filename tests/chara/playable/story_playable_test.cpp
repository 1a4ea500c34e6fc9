// The story party member on the null device: experience and levels over
// level tables of our own, the status it computes, its battle and combo
// records with the progress flag "MaxComboCnt", achievements through the
// achievement store, the linked second forms, its voices through a voice
// set that records what it is asked, and loading within a budget.
#include "chara/playable/story_playable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "chara/data/chara_tables.h"
#include "chara/playable_rig.h"
#include "chara/stage_services.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "platform/core/achievement_store.h"
#include "sound/voice/chara_act_voice.h"
#include "support/chara_table_writer.h"
#include "support/flag_table_rig.h"
#include "support/name_key.h"
#include "support/temp_folder.h"
#include "system/achievements.h"
#include "system/name_hash.h"

namespace {

using qv::test::NameKey;

// The last row of each test table. The tests expect iExpNext to become 0 when a member reaches it.
constexpr int kTopLevel = 99;

// Level rows 1..99 of one character: passing level L takes 100 x L; the
// hit points and skill gauge grow with the level.
qv::test::LevelTablePlan LevelTable(const char* id) {
  qv::test::LevelTablePlan table;
  table.id = NameKey(id);
  table.radius = 70;
  table.push_share_b = 200;
  table.push_share_a = 50;
  for (int level = 1; level <= kTopLevel; ++level) {
    qv::test::LevelRowPlan row;
    // The amount needed to leave this level, not a running total: 100 at level 1, 500 at level 5,
    // 9800 at level 98.
    row.exp = 100 * level;
    row.level = static_cast<int16_t>(level);
    // Level 1 gives 1100 hit points and a skill gauge of 510, level 99 gives 10900 and 1490, so
    // the casts to int16_t lose nothing. Because both values differ from level to level, comparing
    // the maximum hit points is enough to tell which level a status was computed for.
    row.stats = {static_cast<int16_t>(1000 + 100 * level), static_cast<int16_t>(500 + 10 * level), 100, 100,
                 100};
    // The status test finds this value again as the limit of the build-up gauges.
    row.resist = 30;
    table.rows.push_back(row);
  }
  return table;
}

// Records what the member asks of its voice set.
class RecordingVoiceSet : public CCharaActVoice {
 public:
  // One request to the set. PlayAction stores a table row in row, while PlayCueId stores the cue
  // id there.
  struct Play {
    int row;
    int priority;
  };
  // The request is recorded before the answer is given, so a refused one is in the list too. The
  // source is dereferenced and must not be null.
  int PlayAction(int row, const VoiceSource* source, int priority) override {
    plays.push_back({row, priority});
    last_source = *source;
    return answer;
  }
  int PlayCueId(CueId cue_id, const VoiceSource*, int priority) override {
    spoken.push_back({static_cast<int>(cue_id), priority});
    return answer;
  }
  void Stop() override { ++stops; }
  bool IsPlaying() override { return playing; }
  // The offset of 100 makes a row that came through this lookup recognisable: action 2 becomes row
  // 102.
  int GetActionRow(int action) override { return action + 100; }

  std::vector<Play> plays;
  std::vector<Play> spoken;
  VoiceSource last_source{};
  // What both play calls return. The voice test sets it to -1 to stand for a request the set
  // refuses.
  int answer = 1;
  int stops = 0;
  bool playing = false;
};

// Counts the status computations.
class CountingStory : public CStoryPlayable {
 public:
  // Forwards to the real computation after counting, so the values stay those of the base class.
  // Building a member can count as well, which is why the tests zero status_runs just before the
  // call they measure.
  void InitStatus(int full) override {
    ++status_runs;
    CStoryPlayable::InitStatus(full);
  }
  int status_runs = 0;
};

// Base fixture for the story member. SetUp installs one costume and three level tables over the
// playable rig, Member builds a character against them, and StatusAt computes the expected status
// from the same tables. Expectations therefore follow the table formulas instead of repeating
// their results.
class StoryPlayableTest : public PlayableTest {
 protected:
  StoryPlayableTest()
      : flags_({{2, 0, "SET_ACCE009", 0, -1},
                {2, 0, "MaxComboCnt", 0, 0},
                {0, 0, "n08_Henshin", 0, 0},
                {0, 0, "n09_Henshin", 0, 0}}) {}

  void SetUp() override {
    PlayableTest::SetUp();
    // Puts the flag in the state in which experience is accepted; the accessory test sets it to 3
    // to have experience refused.
    SetFlagValue("SET_ACCE009", -1);
    // The table bytes live in fixture members, not in locals, so the pointers handed to the
    // install calls below stay valid for the whole test.
    costumes_ = qv::test::EquipEntry(
        std::vector<qv::test::CostumeRowPlan>{{NameKey("cos_n00"), NameKey("n00"), NameKey("n00_00"), 100}});
    // Only these three ids have levels. The form switch test also uses "g00" and "n09", and can do
    // so because it sets an id without building a status.
    levels_ = qv::test::LevelTablesEntry({LevelTable("n00"), LevelTable("n08"), LevelTable("g08")});
    ASSERT_TRUE(InstallCostumeTable(costumes_.data(), static_cast<int32_t>(costumes_.size())));
    ASSERT_TRUE(InstallLevelTables(levels_.data(), static_cast<int32_t>(levels_.size())));
  }
  void TearDown() override {
    // Runs before the rig is taken down and while the byte vectors still exist, since the
    // fixture's members are destroyed only after TearDown.
    ClearEquipmentTables();
    PlayableTest::TearDown();
  }

  // A member of character "n00" built at the level.
  template <class T = CStoryPlayable>
  T& Member(int level, const char* id = "n00") {
    // The package rig owns the object and keeps it until TearDown, so several members can be held
    // by reference at once.
    T& m = MakePlayable<T>();
    // The name has to be in place before ApplyBuild, because the status is looked up by character
    // name and level.
    m.uNameHash = HashName(id);
    CharacterBuild build{};
    build.iLevel = level;
    build.iCostume = static_cast<int32_t>(NameKey("cos_n00"));
    m.ApplyBuild(build);
    // Gives AddExperience its threshold for the starting level: 100 at level 1, 9800 at level 98.
    m.iExpNext = GetExpForLevel(m.uNameHash, m.iLevel);
    return m;
  }

  // The status tables give "n00" at the level with the test's costume.
  static CharaStatusRecord StatusAt(int level) {
    // The same level and costume as in Member, so the two results are comparable. The name is
    // fixed to "n00", so this is no reference for a member built with another id.
    CharacterBuild build{};
    build.iLevel = level;
    build.iCostume = static_cast<int32_t>(NameKey("cos_n00"));
    CharaStatusRecord record{};
    ComputeMemberStatus(HashName("n00"), build, &record);
    return record;
  }

  qv::test::InstalledFlagTable flags_;
  std::vector<uint8_t> costumes_, levels_;
};

// Experience is spent threshold by threshold within one call. From level 1, 350 pays 100 to reach
// level 2 and 200 to reach level 3, leaving 50 towards the next 300. The status is computed once
// after the last rise, not once per level. From level 98, 9850 pays 9800, and the remaining 50
// stays as progress although the next threshold is then 0.
TEST_F(StoryPlayableTest, ExperienceRaisesLevelsAndComputesTheStatusOnce) {
  struct Case {
    const char* what;
    int level;
    int32_t gained_before;
    int32_t n;
    bool rose;
    int level_after;
    int32_t progress_after;
    int32_t next_after;
    int32_t gained_after;
    int status_runs;
  } cases[] = {
      {"below the threshold", 1, 0, 50, false, 1, 50, 100, 50, 0},
      {"exactly one threshold", 1, 0, 100, true, 2, 0, 200, 100, 1},
      {"two thresholds in one call", 1, 0, 350, true, 3, 50, 300, 350, 1},
      {"to the top level", 98, 0, 9850, true, 99, 50, 0, 9850, 1},
      {"nothing below 1", 5, 0, 0, false, 5, 0, 500, 0, 0},
      {"a negative amount", 5, 0, -40, false, 5, 0, 500, 0, 0},
      {"the gained total stops at 999,999,999", 1, 999999990, 20, false, 1, 20, 100, 999999999, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingStory& m = Member<CountingStory>(c.level);
    // Starts one case near the cap: 999,999,990 plus 20 stops at 999,999,999, while the progress
    // towards the next level still receives the full 20.
    m.iExpGained = c.gained_before;
    // Drops any computation made while the member was built, so that only those of AddExperience
    // count.
    m.status_runs = 0;
    EXPECT_EQ(m.AddExperience(c.n), c.rose);
    EXPECT_EQ(m.iLevel, c.level_after);
    EXPECT_EQ(m.iExpProgress, c.progress_after);
    EXPECT_EQ(m.iExpNext, c.next_after);
    EXPECT_EQ(m.iExpGained, c.gained_after);
    EXPECT_EQ(m.status_runs, c.status_runs);
    EXPECT_EQ(m.GetMaxHp(), StatusAt(c.rose ? c.level_after : c.level).fMaxHp);
  }

  // At the top level further experience is ignored.
  CountingStory& top = Member<CountingStory>(98);
  // 9800 is exactly the threshold of level 98, so the member arrives at 99 with no progress left
  // over and the check below can expect 0.
  ASSERT_TRUE(top.AddExperience(9800));
  ASSERT_EQ(top.iExpNext, 0);
  top.status_runs = 0;
  // With iExpNext at 0 any amount would reach the threshold, so the top level has to be refused
  // before anything is added or computed.
  EXPECT_FALSE(top.AddExperience(5000));
  EXPECT_EQ(top.iLevel, 99);
  EXPECT_EQ(top.iExpProgress, 0);
  EXPECT_EQ(top.status_runs, 0);
}

TEST_F(StoryPlayableTest, WithTheLevelOneAccessoryExperienceIsRefusedAndTheStatusIsLevelOnes) {
  CountingStory& m = Member<CountingStory>(40);
  ASSERT_EQ(m.GetMaxHp(), StatusAt(40).fMaxHp);
  // Makes sure levels 40 and 1 really differ in hit points; otherwise the comparison with level 1
  // at the end would prove nothing.
  ASSERT_GT(m.GetMaxHp(), StatusAt(1).fMaxHp);
  SetFlagValue("SET_ACCE009", 3);
  m.status_runs = 0;
  // 100000 would be enough for many levels from 40, yet neither the progress nor the gained total
  // may move.
  EXPECT_FALSE(m.AddExperience(100000));
  EXPECT_EQ(m.iExpProgress, 0);
  EXPECT_EQ(m.iExpGained, 0);
  EXPECT_EQ(m.status_runs, 0);
  // The refusal itself computes nothing. It is this computation that puts the member at level 1,
  // with the reward value of 100 x 1.
  m.InitStatus(0);
  EXPECT_EQ(m.iLevel, 1);
  EXPECT_EQ(m.GetMaxHp(), StatusAt(1).fMaxHp);
  EXPECT_EQ(m.iRewardValue, 100);
}

TEST_F(StoryPlayableTest, TheStatusKeepsTheGaugesWithinTheirNewMaxima) {
  const CharaStatusRecord high = StatusAt(50);
  const CharaStatusRecord low = StatusAt(1);
  // These four checks guard the case table: 1500 and 300 must lie below the maxima of level 50,
  // and 5000 and 2000 above those of level 1, or the cases would not test what they say.
  ASSERT_GT(high.fMaxHp, 1500.0f);
  ASSERT_GT(high.fMaxSkillGauge, 300.0f);
  ASSERT_LT(low.fMaxHp, 5000.0f);
  ASSERT_LT(low.fMaxSkillGauge, 2000.0f);
  struct Case {
    const char* what;
    int level;
    float hp, skill, form, durability, build_up;
    float hp_after, skill_after, form_after, durability_after, build_up_after;
  } cases[] = {
      {"all below their maxima", 50, 1500, 300, 40, 60, 10, 1500, 300, 40, 60, 10},
      {"all above their maxima", 1, 5000, 2000, 150, 500, 80, low.fMaxHp, low.fMaxSkillGauge, 100, 100, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Level 60 lies above both case levels, so the computation below has to lower the maxima in
    // each case.
    CStoryPlayable& m = Member(60);
    m.fHp = c.hp;
    m.fSkillGauge = c.skill;
    m.fFormGauge = c.form;
    m.fDurability = c.durability;
    // Each build-up slot gets the same value, so the loop further down can check them against one
    // number: 10 stays 10, while 80 is cut to the limit of 30.
    std::fill(std::begin(m.fBuildUp), std::end(m.fBuildUp), c.build_up);
    m.SetLevel(c.level);
    // The gauges were written directly and may exceed their maxima until this call. It cuts them
    // down but does not fill them: 1500 hit points stay 1500 at level 50.
    m.InitStatus(0);
    EXPECT_EQ(m.fHp, c.hp_after);
    EXPECT_EQ(m.fSkillGauge, c.skill_after);
    EXPECT_EQ(m.fFormGauge, c.form_after);
    EXPECT_EQ(m.fDurability, c.durability_after);
    for (int i = 0; i < CCharacter::kBuildUps; ++i) {
      EXPECT_EQ(m.fBuildUpLimit[i], 30.0f);
      EXPECT_EQ(m.fBuildUp[i], c.build_up_after);
    }
    EXPECT_EQ(m.iRewardValue, c.level * 100);
    // The radius comes straight from the level table, unlike the push shares below, which are
    // multiplied by the member's scale.
    EXPECT_EQ(m.GetRadius(), 70.0f);
    EXPECT_EQ(m.GetShadowSize(), 50.0f);
    EXPECT_EQ(m.GetHeight(), 160.0f);
    EXPECT_EQ(m.fCameraNearA, 5.0f);
    EXPECT_EQ(m.fCameraNearB, 5.0f);
    // The scale is read from the member instead of being taken as 1, so the check holds for a
    // character whose size is not 1.
    EXPECT_EQ(m.GetPushShareB(), 200.0f * m.ScaleRef().x);
    EXPECT_EQ(m.GetPushShareA(), 50.0f * m.ScaleRef().x);
  }
}

TEST_F(StoryPlayableTest, ApplyBuildTakesTheEquipmentAndComputesTheStatus) {
  CStoryPlayable& m = MakePlayable<CStoryPlayable>();
  m.uNameHash = HashName("n00");
  // Filled in field order: level, experience progress, weapon, costume, a value not checked here,
  // three accessories and three special attacks. The values differ from one another, so a mix-up
  // between checked fields would show.
  CharacterBuild build{7,    1234,         0x77,        static_cast<int32_t>(NameKey("cos_n00")),
                       0x99, {11, 12, 13}, {21, 22, 23}};
  m.ApplyBuild(build);
  EXPECT_EQ(m.iLevel, 7);
  EXPECT_EQ(m.iExpProgress, 1234);
  EXPECT_EQ(m.iCostumeId, build.iCostume);
  EXPECT_EQ(m.partTable.iWeaponKey, 0x77);
  EXPECT_EQ(std::vector<int32_t>(m.GetAccessoryKeys(), m.GetAccessoryKeys() + 3),
            (std::vector<int32_t>{11, 12, 13}));
  EXPECT_EQ(std::vector<int32_t>(m.iSpecialAttack, m.iSpecialAttack + 3), (std::vector<int32_t>{21, 22, 23}));
  // StatusAt uses a build without weapon or accessories. The two agree because the fixture
  // installs no rows for the keys given here.
  EXPECT_EQ(m.GetMaxHp(), StatusAt(7).fMaxHp);
  EXPECT_EQ(m.fMaxDurability, 100.0f);
}

// The steps share one member, so their order matters. A combo at or above the record replaces it,
// and one below the record sets it to 0: after 5, a combo of 3 gives 0, not 3. The flag keeps the
// longest combo: it starts at 3, ignores 2, rises to 5 and then 8, and is not lowered when the
// record is cleared.
TEST_F(StoryPlayableTest, TheComboRecordFollowsTheRunningCombo) {
  CStoryPlayable& m = Member(10);
  SetFlagValue("MaxComboCnt", 3);
  struct Step {
    const char* what;
    uint32_t combo;
    int32_t record;
    int flag;
  } steps[] = {
      {"a combo of 2 is recorded", 2, 2, 3},
      {"reaching 5 raises the flag", 5, 5, 5},
      {"no change", 5, 5, 5},
      {"back to 1: the record returns to 0", 1, 0, 5},
      {"a new chain of 4 does not lower the flag", 4, 4, 5},
      {"reaching 5 again", 5, 5, 5},
      {"a restarted chain below the record clears it", 3, 0, 5},
      {"and is recorded again from there", 5, 5, 5},
      {"a longer one raises the flag", 8, 8, 8},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    m.atkCtrl.SetComboHits(s.combo);
    // The record is brought up to date here and not by SetComboHits, so one call stands for one
    // update of the running combo.
    m.ApplyDamage();
    EXPECT_EQ(m.iComboRecord, s.record);
    EXPECT_EQ(GetFlagValue("MaxComboCnt"), s.flag);
  }
}

// Kind 4 is left out of the gauge gain only. Its 300 damage still counts, so the total goes from
// 50 to 350 in each case.
TEST_F(StoryPlayableTest, LandedAttacksFeedTheSkillGaugeExceptKindFour) {
  struct Case {
    int kind;
    float gauge_gain;
  } cases[] = {{4, 0.0f}, {1, 20.0f}, {0, 20.0f}, {5, 20.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    CStoryPlayable& m = Member(10);
    // Well below the maximum of a level 10 member, so the gain of 20 is not cut off.
    m.fSkillGauge = 100.0f;
    m.fDamageDealt = 50.0f;
    m.landedHits.bHitLanded = 1;
    m.landedHits.iLastAttackType = c.kind;
    m.landedHits.fDamageDealt = 300.0f;
    m.ApplyDamage();
    EXPECT_EQ(m.fSkillGauge, 100.0f + c.gauge_gain);
    EXPECT_EQ(m.fDamageDealt, 350.0f);
  }

  // Both records stop at their limits.
  CStoryPlayable& m = Member(10);
  // 300 landed and 250 received would both pass 9,999,999, where the totals stop. A float holds
  // whole numbers of this size exactly, so the checks can compare for equality.
  m.fDamageDealt = 9999990.0f;
  m.fDamageTaken = 9999990.0f;
  // Already at the limit, so the hit received below must not raise it.
  m.iHitsTaken = 99999;
  // Left running so that the check at the end shows ApplyDamage setting it to 0.
  m.atkCtrl.SetComboTimer(4.0f);
  m.landedHits.bHitLanded = 1;
  m.landedHits.fDamageDealt = 300.0f;
  m.damageRecord.bPending = 1;
  m.damageRecord.iReaction = -1;
  m.damageRecord.fDamage = 250.0f;
  m.ApplyDamage();
  EXPECT_EQ(m.fDamageDealt, 9999999.0f);
  EXPECT_EQ(m.fDamageTaken, 9999999.0f);
  EXPECT_EQ(m.iHitsTaken, 99999);
  EXPECT_EQ(m.atkCtrl.GetComboTimer(), 0.0f);
}

TEST_F(StoryPlayableTest, TheBattleRecordClearsAndCountsDefeats) {
  CStoryPlayable& m = Member(10);
  m.iPartyCounter = 4;
  m.fDamageTaken = 10.0f;
  m.fDamageDealt = 20.0f;
  m.iHitsTaken = 3;
  m.iComboRecord = 6;
  // Called twice to show that the defeats are counted and not just marked.
  m.Disappear(false);
  m.Disappear(false);
  EXPECT_EQ(m.iDisappearCount, 2);
  EXPECT_TRUE(m.TestRequestFlag(1));
  m.atkCtrl.SetComboHits(9);
  // Clears the battle record and the combo hits held by the attack controller together. The defeat
  // count goes as well, so it covers the time since the last reset.
  m.ResetGauges();
  EXPECT_EQ(m.iPartyCounter, 0);
  EXPECT_EQ(m.fDamageTaken, 0.0f);
  EXPECT_EQ(m.fDamageDealt, 0.0f);
  EXPECT_EQ(m.iHitsTaken, 0);
  EXPECT_EQ(m.iComboRecord, 0);
  EXPECT_EQ(m.iDisappearCount, 0);
  EXPECT_EQ(m.atkCtrl.GetComboHits(), 0u);
}

TEST_F(StoryPlayableTest, ResetClearsTheMembersOwnStateAndTheVoiceSetStays) {
  RecordingVoiceSet voices;
  CStoryPlayable& m = Member(10);
  CStoryPlayable& other = Member(10);
  // Only its address matters: it is a recognisable pointer to set and compare.
  const int tables = 0;
  m.SetCommonAttackData(&tables);
  EXPECT_EQ(m.GetCommonAttackData(), &tables);
  m.SetPartyVoiceSet(&voices);
  // Cleared by hand so that the check after SetupVoice shows the call setting it again, while the
  // pointer to the party's set stays as it was.
  m.bVoiceReady = 0;
  m.SetupVoice();  // the party's set stays
  EXPECT_EQ(m.pVoiceSet, &voices);
  EXPECT_EQ(m.bVoiceReady, 1);
  // The values set from here on are all non-zero or non-null, so the checks after Reset cannot
  // pass on untouched defaults.
  m.iExpNext = m.iExpProgress = m.iExpGained = 5;
  m.iPartyCounter = m.iHitsTaken = m.iComboRecord = m.iDisappearCount = 6;
  m.fDamageTaken = m.fDamageDealt = 7.0f;
  m.pLinkedMember = &other;
  m.pLinkedPackage = &cat;
  m.bLinked = 1;
  m.Reset();
  for (int32_t word : {m.iExpNext, m.iExpProgress, m.iExpGained, m.iPartyCounter, m.iHitsTaken,
                       m.iComboRecord, m.iDisappearCount}) {
    EXPECT_EQ(word, 0);
  }
  EXPECT_EQ(m.fDamageTaken + m.fDamageDealt, 0.0f);
  EXPECT_EQ(m.pLinkedMember, nullptr);
  EXPECT_EQ(m.pLinkedPackage, nullptr);
  EXPECT_EQ(m.bLinked, 0);
  EXPECT_EQ(m.GetCommonAttackData(), nullptr);
}

// The factors multiply: slot 5 gives 3 and ability 6 gives 1.2, together 3.6. Slot 6 turns the
// product into 0 whatever else is set. Slots 7 and 13 are set together, so this case does not tell
// which of them doubles gains and which doubles chances.
TEST_F(StoryPlayableTest, ExperienceRatesAndFactorsFollowTheEquipEffects) {
  struct Case {
    const char* what;
    std::vector<int> effects;
    bool ability6;
    float rate;
    int gain, chance;
  } cases[] = {
      {"none", {}, false, 1.0f, 1, 1},
      {"slot 5 triples", {5}, false, 3.0f, 1, 1},
      {"ability 6 adds a fifth", {}, true, 1.2f, 1, 1},
      {"both", {5}, true, 3.6f, 1, 1},
      {"slot 6 stops experience", {5, 6}, true, 0.0f, 1, 1},
      {"slots 7 and 13 double gains and chances", {7, 13}, false, 1.0f, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CStoryPlayable& m = Member(10);
    for (int e : c.effects) m.cEquipEffect[e] = 1;
    if (c.ability6) m.AddAbility(6);
    // Compared with a float tolerance because 1.2 has no exact float value.
    EXPECT_FLOAT_EQ(m.GetExpRate(), c.rate);
    EXPECT_EQ(m.GetGainFactor(), c.gain);
    EXPECT_EQ(m.GetChanceFactor(), c.chance);
  }
  int32_t highest = 0, lowest = 0;
  // The highest level is the first output and the lowest the second. They are the ends of the
  // installed table's rows 1 to 99.
  Member(10).GetLevelRange(&highest, &lowest);
  EXPECT_EQ(highest, 99);
  EXPECT_EQ(lowest, 1);
}

TEST_F(StoryPlayableTest, TheFormSwitchAbilityWaitsForTheTransformFlags) {
  struct Case {
    const char* id;
    const char* flag;  // set to 1 before, or null
    bool ability;
  } cases[] = {
      {"n00", nullptr, true},        {"g00", nullptr, true},       {"n08", nullptr, false},
      {"n09", nullptr, false},       {"n08", "n08_Henshin", true}, {"n09", "n09_Henshin", true},
      {"n09", "n08_Henshin", false}, {"g08", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + (c.flag != nullptr ? c.flag : ""));
    // Flags outlive a case, so both are cleared first; otherwise the flag set for "n08" would
    // still be set in the cases after it.
    SetFlagValue("n08_Henshin", 0);
    SetFlagValue("n09_Henshin", 0);
    if (c.flag != nullptr) SetFlagValue(c.flag, 1);
    CStoryPlayable& m = MakePlayable<CStoryPlayable>();
    // Takes the ability away first, so that finding it afterwards means SetMemberId granted it.
    m.RemoveAbility(11);
    m.SetMemberId(HashName(c.id), nullptr);
    EXPECT_EQ(m.HasAbility(11), c.ability);
    // No previous member was passed, so even the second form "g08" stays unlinked.
    EXPECT_EQ(m.bLinked, 0);
  }
}

// Achievements go through the stage services to the achievement store.
class StoryAchievementTest : public StoryPlayableTest {
 protected:
  void SetUp() override {
    StoryPlayableTest::SetUp();
    // The order matters: the old state goes first, then the store starts, then the layer on top of
    // it. The layer is checked for readiness only after the store's callbacks have run.
    ResetAchievementsForTesting();
    ASSERT_TRUE(qv::platform::AchievementStoreInit());
    InitAchievementLayer();
    qv::platform::AchievementStoreRunCallbacks();
    ASSERT_TRUE(AreAchievementsReady());
    // Changes one entry in a copy of the current services, so the fake stage's other entries stay
    // in place.
    CharaStageServices services = GetCharaStageServices();
    services.grant_achievement = &GrantAchievement;
    SetCharaStageServices(&services);
  }
  void TearDown() override {
    qv::platform::AchievementStoreShutdown();
    ResetAchievementsForTesting();
    StoryPlayableTest::TearDown();
  }
  // A fixture member, so it is in effect before SetUp starts the store and ends only after
  // TearDown has shut the store down.
  qv::test::ScopedUserDataHome home_;
};

// Each amount is the exact threshold of its level, 9700 at 97 and 9800 at 98. Level 98 therefore
// must not unlock number 10 yet, and level 99 must. Number 25 depends on the form attack alone.
TEST_F(StoryAchievementTest, TheTopLevelsAndFormAttacksUnlockTheirAchievements) {
  CStoryPlayable& m = Member(97);
  ASSERT_TRUE(m.AddExperience(9700));  // to 98
  EXPECT_FALSE(StatsAchievementFlag(10));
  ASSERT_TRUE(m.AddExperience(9800));  // to 99
  EXPECT_TRUE(StatsAchievementFlag(10));
  EXPECT_FALSE(StatsAchievementFlag(25));
  m.OnFormAttack();
  EXPECT_TRUE(StatsAchievementFlag(25));
}

// The second form "g08" linked to the "n08" loaded before it, both from
// the complete sample package.
class StoryLinkTest : public StoryPlayableTest {
 protected:
  void SetUp() override {
    StoryPlayableTest::SetUp();
    LoadPackage(qv::test::CompleteCharaPackagePlan());
  }
  // The previous member is handed over before the load, so the member already knows its partner
  // while loading. LoadMember returns the bytes used, or -1 when the budget is too small.
  CStoryPlayable& Loaded(const char* id, CStoryPlayable* previous, uint8_t* at, int32_t budget) {
    CStoryPlayable& m = Bound<CStoryPlayable>();
    m.SetMemberId(HashName(id), previous);
    EXPECT_GT(m.LoadMember(HashName(id), nullptr, at, budget), 0);
    return m;
  }
};

TEST_F(StoryLinkTest, ASecondFormUsesAndPosesTheMemberBeforeIt) {
  // Each form gets its own memory, so loading the second cannot overwrite the parts of the first,
  // which it goes on using.
  std::vector<uint8_t> second_buffer(buffer.size());
  CStoryPlayable& normal = Loaded("n08", nullptr, buffer.data(), static_cast<int32_t>(buffer.size()));
  CStoryPlayable& second =
      Loaded("g08", &normal, second_buffer.data(), static_cast<int32_t>(second_buffer.size()));
  EXPECT_EQ(normal.bLinked, 0);
  ASSERT_EQ(second.bLinked, 1);
  EXPECT_EQ(second.pLinkedMember, &normal);
  EXPECT_EQ(second.pLinkedPackage, normal.GetCatAsset());
  // The facial controller is the linked member's, not its own.
  EXPECT_EQ(normal.GetFacialController(), &normal.facial);
  EXPECT_EQ(second.GetFacialController(), &normal.facial);

  // The linked member's body and hair take their pose from the second
  // form; the normal form's own pairing clears them again.
  second.PairSharedModels();
  // The same entry index is used on both members: the normal form's body names the second form's
  // body as its source, and likewise for the hair.
  for (int entry : {normal.GetBodyModelIndex(), normal.GetHairModelIndex()}) {
    ASSERT_NE(normal.GetModel(entry), nullptr) << entry;
    EXPECT_EQ(normal.GetModel(entry)->GetShareSource(), second.GetModel(entry)) << entry;
  }
  normal.PairSharedModels();
  for (int entry : {normal.GetBodyModelIndex(), normal.GetHairModelIndex()}) {
    EXPECT_EQ(normal.GetModel(entry)->GetShareSource(), nullptr) << entry;
  }

  // A scene's preparation pairs them again and readies both.
  normal.bIgnoreSlowMotion = 0;
  second.PrepareForScene();
  EXPECT_EQ(normal.GetModel(normal.GetBodyModelIndex())->GetShareSource(),
            second.GetModel(second.GetBodyModelIndex()));
  EXPECT_EQ(normal.bIgnoreSlowMotion, 1);
  EXPECT_EQ(second.bIgnoreSlowMotion, 1);
  // Undoes the pairing again, so the checks that follow do not depend on it.
  normal.PairSharedModels();

  // View points, fades and slow motion pass on to the linked member.
  const Float4 eye{1, 2, 3, 1}, rot{0.5f, 0, 0, 0};
  second.SetViewPoints(eye, rot);
  EXPECT_EQ(normal.vStoredCameraPos.y, 2.0f);
  EXPECT_EQ(normal.vStoredCameraRot.x, 0.5f);
  second.colourFade = ColourFade{1, 2.0f, 0.0f, 10.0f, 0.0f, 1.0f, 0.2f};
  // The linked fade is compared with the second form's fade after the update, not with fixed
  // numbers, so the check does not depend on the size of the time step.
  second.UpdateColourFade();
  EXPECT_EQ(normal.colourFade.bActive, second.colourFade.bActive);
  EXPECT_EQ(normal.colourFade.fTimer, second.colourFade.fTimer);
  EXPECT_EQ(normal.colourFade.fValue, second.colourFade.fValue);
  second.nearFade = NearFade{1, 3.0f, 0.4f, 0.0f};
  second.UpdateNearFade(false, false, 10.0f);
  EXPECT_EQ(normal.nearFade.bActive, second.nearFade.bActive);
  EXPECT_EQ(normal.nearFade.fTimer, second.nearFade.fTimer);
  EXPECT_EQ(normal.nearFade.fValueA, second.nearFade.fValueA);
  normal.bIgnoreSlowMotion = 0;
  second.SetIgnoresSlowMotion(1);
  EXPECT_EQ(normal.bIgnoreSlowMotion, 1);
  EXPECT_EQ(second.bIgnoreSlowMotion, 1);

  // Durability taken by the second form wears the linked member too.
  normal.fMaxDurability = normal.fDurability = 100.0f;
  second.fMaxDurability = second.fDurability = 100.0f;
  second.AddDurability(-30.0f);
  EXPECT_EQ(second.fDurability, 70.0f);
  EXPECT_EQ(normal.fDurability, 70.0f);

  // Drawn first with the second form's world and scene matrices.
  Matrix44 world;
  SetIdentityMatrix(&world);
  world.r[3] = Float4{10, 20, 30, 1};
  second.SetWorldMatrix(world);
  second.mHead.r[3] = Float4{4, 5, 6, 1};
  Matrix44 view, projection;
  SetIdentityMatrix(&view);
  SetIdentityMatrix(&projection);
  second.DrawModels(view, projection);
  Matrix44 linked_world;
  normal.GetWorldMatrix(&linked_world);
  // The 20 and the 6 occur only in the matrices given to the second form, so finding them here
  // shows that both were passed on during the draw.
  EXPECT_EQ(linked_world.r[3].y, 20.0f);
  EXPECT_EQ(normal.mHead.r[3].z, 6.0f);
}

// A normal form whose break stage follows its durability: stage 1 below
// 50, stage 2 at 0.
class StagedStory : public CStoryPlayable {
 public:
  int ComputeBreakStage() override { return fDurability <= 0.0f ? 2 : fDurability < 50.0f ? 1 : 0; }
};

// Starting at 100 on both members, the durability goes 70, 40, 30, 0, 60. The effect plays only
// when the stage rises, at 40 and at 0; 30 is still stage 1. Taking 40 from 30 stops at 0 instead
// of -10. Regaining 60 would compute stage 0, but the costume stays at stage 2.
TEST_F(StoryLinkTest, DurabilityTheSecondFormTakesBreaksTheLinkedMembersCostume) {
  CStoryPlayable& normal = Bound<StagedStory>();
  normal.SetMemberId(HashName("n08"), nullptr);
  // Loaded without a buffer and with a budget of 0, so a result of 0 is accepted and only -1
  // counts as failure.
  ASSERT_GT(normal.LoadMember(HashName("n08"), nullptr, nullptr, 0), -1);
  // Stages 0, 1 and 2 have to exist in the package for the steps below to reach them.
  ASSERT_GE(normal.BreakStageCount(), 3);
  CStoryPlayable& second = Bound<CStoryPlayable>();
  second.SetMemberId(HashName("g08"), &normal);
  ASSERT_GT(second.LoadMember(HashName("g08"), nullptr, nullptr, 0), -1);
  ASSERT_NE(second.pEffectTexture, nullptr);
  normal.fMaxDurability = normal.fDurability = 100.0f;
  second.fMaxDurability = second.fDurability = 100.0f;
  struct Step {
    float amount;
    float durability;
    int stage;
    bool effect;  // the second form shows the break effect
  } steps[] = {
      {-30, 70, 0, false}, {-30, 40, 1, true}, {-10, 30, 1, false}, {-40, 0, 2, true}, {60, 60, 2, false}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.durability);
    // The list of played effects keeps growing over the steps, so only the difference made by one
    // step is checked.
    const size_t plays = fx->plays.size();
    second.AddDurability(s.amount);
    EXPECT_EQ(fx->plays.size(), plays + (s.effect ? 1u : 0u));
    EXPECT_EQ(second.fDurability, s.durability);
    EXPECT_EQ(normal.fDurability, s.durability);
    EXPECT_EQ(normal.iBreakStage, s.stage);
  }
  // Without a link only the member itself wears.
  CStoryPlayable& own = Bound<CStoryPlayable>();
  own.fMaxDurability = own.fDurability = 100.0f;
  own.AddDurability(-20.0f);
  EXPECT_EQ(own.fDurability, 80.0f);
  EXPECT_EQ(normal.fDurability, 60.0f);
}

TEST_F(StoryLinkTest, AppearingStartsTheLevelsExperienceAndTheFace) {
  CStoryPlayable& m = Loaded("n00", nullptr, buffer.data(), static_cast<int32_t>(buffer.size()));
  // Changes the level without setting a threshold; Appear has to fetch the 300 for level 3 itself.
  m.SetLevel(3);
  m.iExpGained = 50;
  m.facial.pendingBlink = 0;
  m.Appear();
  EXPECT_EQ(m.iExpGained, 0);
  EXPECT_EQ(m.iExpNext, 300);
  EXPECT_EQ(m.facial.pendingBlink, 1);
  // The first face entry is expected only if the facial data was loaded; otherwise the pending
  // entry stays null.
  EXPECT_EQ(m.facial.pendingEntry, m.facial.IsLoaded() ? &m.facial.entries[0] : nullptr);
}

TEST_F(StoryLinkTest, AMemberOverItsBudgetFailsWithoutWritingPastIt) {
  const int32_t full = GetPlayableCharacterMemorySize();
  const int32_t hair_and_head = *GetCharacterPartBudget(0) + *GetCharacterPartBudget(1);
  struct Case {
    const char* what;
    int32_t budget;
    bool fits;
  } cases[] = {
      {"the whole budget", full, true},
      {"room for hair and head only", hair_and_head + 100, false},
      {"no room", 16, false},
      {"a negative budget", -5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fill pattern that makes any write beyond the budget visible.
    std::fill(buffer.begin(), buffer.end(), 0xA5);
    CStoryPlayable& m = Bound<CStoryPlayable>();
    // Has to be back at 0 after a failed load as well as after a successful one.
    m.iExpProgress = 77;
    const int32_t used = m.LoadMember(HashName("n00"), nullptr, buffer.data(), c.budget);
    EXPECT_EQ(used > 0, c.fits);
    if (!c.fits) {
      EXPECT_EQ(used, -1);
    }
    EXPECT_LE(used, std::max(c.budget, 0));
    EXPECT_EQ(m.iExpProgress, 0);
    EXPECT_EQ(m.GetFacialController(), &m.facial);
    // A negative budget counts as 0, so the whole buffer must be untouched. With the full budget
    // nothing is left to check, because the buffer has exactly that size.
    for (size_t i = static_cast<size_t>(std::max(c.budget, 0)); i < buffer.size(); ++i) {
      ASSERT_EQ(buffer[i], 0xA5) << i;
    }
  }
}

// Rows 0 to 40 are tried with the mute off and on. While it is on, only the listed rows may reach
// the voice set. Row 0 plays at priority 25 whatever is asked, and a priority of -1 becomes 10 for
// row 3.
TEST_F(StoryPlayableTest, VoiceRowsThatAlwaysPlayPassTheStageEndMute) {
  RecordingVoiceSet voices;
  CStoryPlayable& m = Member(10);
  m.iAppearSerial = 42;
  EXPECT_FALSE(m.PlayVoice(1, 5));  // no voice set yet
  m.SetPartyVoiceSet(&voices);
  ASSERT_EQ(m.bVoiceReady, 1);
  const std::vector<int> always = {0, 9, 10, 14, 15, 16, 19, 20, 21, 22, 23, 24, 25, 33, 34, 35};
  for (bool muted : {false, true}) {
    SetStageEndVoiceMute(muted);
    for (int row = 0; row <= 40; ++row) {
      SCOPED_TRACE(std::to_string(row) + (muted ? " muted" : ""));
      voices.plays.clear();
      const bool plays = !muted || std::find(always.begin(), always.end(), row) != always.end();
      EXPECT_EQ(m.PlayVoice(row, 7), plays);
      ASSERT_EQ(voices.plays.size(), plays ? 1u : 0u);
      if (plays) {
        EXPECT_EQ(voices.plays[0].priority, row == 0 ? 25 : 7);
      }
    }
  }
  // The mute is not part of the member, so it has to be switched off again for the calls that
  // follow and for later tests.
  SetStageEndVoiceMute(false);
  voices.plays.clear();
  EXPECT_TRUE(m.PlayVoice(3, -1));
  EXPECT_TRUE(m.PlayVoiceOfKind(2, 4));
  ASSERT_EQ(voices.plays.size(), 2u);
  EXPECT_EQ(voices.plays[0].priority, 10);
  EXPECT_EQ(voices.plays[1].row, 102);
  // Party voices play without a position.
  EXPECT_EQ(voices.last_source.ownerKey, 42u);
  EXPECT_EQ(voices.last_source.positional, 0);
  voices.answer = -1;
  EXPECT_FALSE(m.PlayVoice(3, 5));
  EXPECT_EQ(m.iCurVoice, -1);

  // Spoken voices stop at the mute and move the mouth while they play;
  // busy and stop go to the voice set.
  m.SetFacialController(&m.facial);
  voices.answer = 8;
  EXPECT_TRUE(m.PlaySpokenVoice(500, 3));
  EXPECT_EQ(m.facial.pendingSpeaking, 1);
  voices.answer = -1;
  EXPECT_FALSE(m.PlaySpokenVoice(502, 3));
  EXPECT_EQ(m.facial.pendingSpeaking, 0);
  // Removes the refused request for 502, which the recording set had noted as well. The size check
  // below then shows that the muted request for 501 did not reach the set at all.
  voices.spoken.pop_back();
  voices.answer = 8;
  SetStageEndVoiceMute(true);
  EXPECT_FALSE(m.PlaySpokenVoice(501, 3));
  SetStageEndVoiceMute(false);
  ASSERT_EQ(voices.spoken.size(), 1u);
  EXPECT_EQ(voices.spoken[0].row, 500);
  voices.playing = true;
  EXPECT_FALSE(m.IsPartyVoiceIdle());
  m.StopPartyVoice();
  EXPECT_EQ(voices.stops, 1);
}

// The state goes from one member through a plain record to the other and is read back from there.
// Four different values show that no two fields are swapped.
TEST_F(StoryPlayableTest, TheComboStateCarriesOverToTheOtherForm) {
  CStoryPlayable& from = Member(10);
  CStoryPlayable& to = Member(10);
  from.SetComboState({12, 345.0f, 1.5f, 1});
  StoryComboState state{};
  from.GetComboState(&state);
  to.SetComboState(state);
  StoryComboState copied{};
  to.GetComboState(&copied);
  EXPECT_EQ(copied.iCount, 12);
  EXPECT_EQ(copied.fDamage, 345.0f);
  EXPECT_EQ(copied.fTimer, 1.5f);
  EXPECT_EQ(copied.iFlag, 1);
}

}  // namespace
