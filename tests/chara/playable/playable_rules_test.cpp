// The playable character's gameplay rules: the status from its level
// entry, the attack, defence and critical values, skill values, immunity
// while defeated, the form-switch tests, the scripted move, the break
// action's start, its effect requests, full recovery and the ground probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "chara/chara_model_rig.h"
#include "chara/data/chara_tables.h"
#include "chara/playable/playable_character.h"
#include "support/chara_package_writer.h"
#include "support/chara_table_writer.h"

namespace {

using qv::test::CharaLevelEntryPlan;
using qv::test::CharaParamPlan;

constexpr int kAbilityFormGains = 11;

// A playable character that records the operations the rules call and
// answers a chosen start guard and bone matrix.
class RuleCharacter : public CPlayableCharacter {
 public:
  // Answers the start guard whatever action or step is asked; true by default, so a test sets it
  // to false only to see the rule refuse.
  bool can_start = true;
  // One string for each recorded operation, in call order. Tests compare the whole list, so an
  // extra, missing or reordered call fails them.
  std::vector<std::string> calls;

  bool CanStartAction(int, int) override { return can_start; }
  // Records and does nothing else: the base is not called, so iAction and iActionStep keep the
  // values the test gave them. The camera is written as present or null because its address means
  // nothing in an expected string.
  void StartAction(int action, int step, CameraManager* camera, int attack_kind, bool keep) override {
    calls.push_back("StartAction(" + std::to_string(action) + "," + std::to_string(step) + "," +
                    (camera != nullptr ? "camera" : "null") + "," + std::to_string(attack_kind) + "," +
                    std::to_string(keep ? 1 : 0) + ")");
  }
  void ResetAction(int action, int step) override {
    calls.push_back("ResetAction(" + std::to_string(action) + "," + std::to_string(step) + ")");
  }
  void WalkToward(const Float4& d) override { calls.push_back("WalkToward(" + Vec(d) + ")"); }
  void SetViewPoints(const Float4& a, const Float4& b) override {
    calls.push_back("SetViewPoints(" + Vec(a) + "," + Vec(b) + ")");
  }
  // Returns true so that the caller goes on as if the voice had started.
  bool PlayVoice(int row, int priority) override {
    calls.push_back("PlayVoice(" + std::to_string(row) + "," + std::to_string(priority) + ")");
    return true;
  }
  // Puts a bone at x = 100 times its index with no rotation and ignores the model entry, so an
  // expected position tells which bone was asked for: bone 3 gives x = 300.
  void GetBoneWorldMatrix(Matrix44* out, int, int bone) override {
    *out = Matrix44{};
    out->r[0].x = out->r[1].y = out->r[2].z = out->r[3].w = 1.0f;
    out->r[3].x = 100.0f * static_cast<float>(bone);
  }

  // Writes x, y and z with spaces between them and drops w, so a wrong w does not show in the
  // recorded calls.
  static std::string Vec(const Float4& v) {
    std::string s;
    for (float f : {v.x, v.y, v.z}) {
      // (Appended: GCC 12's optimiser warns wrongly about a literal + a
      // temporary string.)
      if (!s.empty()) s += ' ';
      // The cast cuts off fractions, 1.5 becoming "1", so points and directions in the tests that
      // compare calls use whole numbers.
      s += std::to_string(static_cast<int>(f));
    }
    return s;
  }
};

// The break table of `stages` stages copied into the character as the
// loader leaves it.
void GiveBreakTable(CPlayableCharacter& c, int stages) {
  // Only the number of stages matters to the defence and critical rules tested here; the stages
  // themselves are alike.
  qv::test::BreakPlan plan;
  plan.stage_count = stages;
  for (int s = 0; s < stages; ++s) plan.stages.push_back({{0}, {0}, std::nullopt, std::nullopt});
  const std::vector<uint8_t> bytes = qv::test::BuildBreakEntry(plan);
  // The smaller size bounds the copy, so a plan too large for the character's buffer is cut short
  // rather than written past its end.
  std::memcpy(c.breakTableCopy, bytes.data(), std::min(bytes.size(), sizeof c.breakTableCopy));
  // The pointer leads into the character's own copy, since the local bytes are gone when this
  // function returns.
  c.pBreakTable = c.breakTableCopy;
}

// Holds the level entry bytes for the running test and clears the equipment tables after it, so a
// costume table installed by one test cannot reach the next.
class PlayableRulesTest : public CharaModelTest {
 protected:
  void TearDown() override {
    // Runs before the base teardown, while what the base fixture set up is still in place.
    ClearEquipmentTables();
    CharaModelTest::TearDown();
  }

  // The level entries in place, as the package loader binds them.
  void GiveLevels(CPlayableCharacter& c, std::vector<CharaLevelEntryPlan> entries) {
    CharaParamPlan plan;
    plan.entries = std::move(entries);
    // The bytes are kept in the fixture so that they outlive this call. A second call replaces
    // them, so finish with one character before giving levels to the next, as the case loops do.
    params_ = qv::test::BuildCharaParamEntry(plan);
    c.LoadParamEntries(params_.data(), static_cast<int32_t>(params_.size()));
  }

 private:
  std::vector<uint8_t> params_;
};

// ----------------------------------------------------------------- status

TEST_F(PlayableRulesTest, StatusFromTheLevelEntry) {
  CharaLevelEntryPlan one;
  one.max_hp = 100;
  one.level = 1;
  // Nearly all values here differ from each other, so two fields read in each other's place show
  // up in the checks; the negative drop value also proves that the sign is kept.
  CharaLevelEntryPlan three;
  three.level = 3;
  three.max_hp = 3000;
  three.attack = 310;
  three.defence = 120;
  three.push_share_b = 40;
  three.push_share_a = 15;
  three.radius = 90;
  three.height = 250;
  three.resist = 30;
  three.poise_max = 75;
  three.move_speed = 52.5f;
  three.reward = 777;
  three.equip_effect = 4;
  three.drop_a = 11;
  three.drop_b = -12;
  // Level 0 is below level 1, so this entry becomes the lowest one in the last case, and its 5 hit
  // points tell it apart from the entry it was copied from.
  CharaLevelEntryPlan zero = one;
  zero.level = 0;
  zero.max_hp = 5;

  struct Case {
    const char* what;
    std::vector<CharaLevelEntryPlan> entries;
    int level;
    bool special;
    float max_hp, near, height, resist;
  };
  // A level without an entry falls back to the lowest level, not to the first or nearest entry:
  // level 7 among {3, 1} takes level 1 with 100 hit points, and level 2 among {0, 3, 1} takes
  // level 0 with 5. Only a special character gets the entry's height of 250; the others get 160.
  // Entries that set no resistance give -1.
  const Case cases[] = {
      {"its own level", {one, three}, 3, false, 3000, 5, 160, 30},
      {"a special character", {one, three}, 3, true, 3000, 140, 250, 30},
      {"a missing level takes the lowest", {three, one}, 7, false, 100, 5, 160, -1},
      {"the lowest may come first", {zero, three, one}, 2, false, 5, 5, 160, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RuleCharacter& c = Make<RuleCharacter>();
    GiveLevels(c, k.entries);
    // The level must be chosen before InitStatus, which picks the entry by it.
    c.SetLevel(k.level);
    // The scale of 2 shows in the push shares below, 40 becoming 80 and 15 becoming 30, while the
    // radius of 90 stays as entered.
    c.ScaleRef().x = 2.0f;
    c.InitStatus(k.special ? 1 : 0);
    EXPECT_FLOAT_EQ(c.fMaxHp, k.max_hp);
    EXPECT_FLOAT_EQ(c.fMaxSkillGauge, 0.0f);
    EXPECT_FLOAT_EQ(c.fCameraNearA, k.near);
    EXPECT_FLOAT_EQ(c.fCameraNearB, k.near);
    EXPECT_FLOAT_EQ(c.GetHeight(), k.height);
    EXPECT_FLOAT_EQ(c.fStatusResist, k.resist);
    for (float limit : c.fBuildUpLimit) EXPECT_FLOAT_EQ(limit, k.resist);
    // 3000 hit points mark the cases that used the level 3 entry, the one entry that fills the
    // remaining fields.
    if (k.max_hp == 3000) {
      EXPECT_FLOAT_EQ(c.fAttackPower, 310);
      EXPECT_FLOAT_EQ(c.fDefence, 120);
      EXPECT_FLOAT_EQ(c.fPoiseMax, 75);
      // Poise starts at its maximum.
      EXPECT_FLOAT_EQ(c.fPoise, 75);
      EXPECT_FLOAT_EQ(c.GetPushShareB(), 80);
      EXPECT_FLOAT_EQ(c.GetPushShareA(), 30);
      EXPECT_FLOAT_EQ(c.GetRadius(), 90);
      EXPECT_FLOAT_EQ(c.GetShadowSize(), 90);
      EXPECT_FLOAT_EQ(c.fMoveSpeed, 52.5f);
      EXPECT_EQ(c.iRewardValue, 777);
      EXPECT_EQ(c.iDropValueA, 11);
      EXPECT_EQ(c.iDropValueB, -12);
      EXPECT_TRUE(c.HasEquipEffect(4));
    }
  }
}

// With no entries bound, InitStatus leaves the character as it was. Even the equipment effect
// counters survive, though they are cleared when an entry is found.
TEST_F(PlayableRulesTest, WithoutLevelEntriesTheStatusStays) {
  RuleCharacter& c = Make<RuleCharacter>();
  c.fMaxHp = 123.0f;
  c.fMaxDurability = 9.0f;
  c.cEquipEffect[2] = 1;
  c.InitStatus(0);
  EXPECT_FLOAT_EQ(c.fMaxHp, 123.0f);
  EXPECT_FLOAT_EQ(c.fMaxDurability, 9.0f);
  EXPECT_TRUE(c.HasEquipEffect(2));
}

TEST_F(PlayableRulesTest, TheLevelsEquipmentEffectAndTheFollowingCounter) {
  struct Case {
    int32_t index;
    std::vector<int> counted;
  };
  // Index 0 counts the counter after it as well, while 1 and 15 count themselves alone. The
  // largest index is there because adding one to it would overflow, so a range check has to hold
  // without that sum.
  const Case cases[] = {
      {-1, {}},         {0, {0, 1}}, {1, {1}}, {15, {15}}, {16, {}},  // outside the sixteen counters: nothing
      {0x7FFFFFFF, {}},                                               //
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.index);
    RuleCharacter& c = Make<RuleCharacter>();
    CharaLevelEntryPlan e;
    e.equip_effect = k.index;
    GiveLevels(c, {e});
    c.SetLevel(1);
    c.cEquipEffect[7] = 3;  // counters of before are cleared
    c.InitStatus(0);
    for (int n = 0; n < 16; ++n) {
      // All sixteen counters are compared, so one raised by mistake or left over from before fails
      // the case.
      const bool want = std::find(k.counted.begin(), k.counted.end(), n) != k.counted.end();
      EXPECT_EQ(c.cEquipEffect[n], want ? 1 : 0) << n;
    }
  }
}

TEST_F(PlayableRulesTest, DurabilityFromTheCostumeRowAndTheClamps) {
  const uint32_t costume = 0xC0C0;
  // The first row belongs to another costume and holds 50, so the 300 expected below proves a
  // search by id and not a read of the first row.
  const std::vector<uint8_t> rows =
      qv::test::EquipEntry(std::vector<qv::test::CostumeRowPlan>{{0x1111, 0, 0, 50}, {costume, 0, 0, 300}});
  ASSERT_TRUE(InstallCostumeTable(rows.data(), static_cast<int32_t>(rows.size())));
  RuleCharacter& c = Make<RuleCharacter>();
  CharaLevelEntryPlan e;
  e.max_hp = 800;
  GiveLevels(c, {e});
  c.SetLevel(1);
  c.iCostumeId = static_cast<int32_t>(costume);
  // Both values start above their new maximum. Hit points fall from 5000 to 800, and the skill
  // gauge falls from 50 to 0 because this status has a maximum gauge of 0.
  c.fHp = 5000.0f;
  c.fSkillGauge = 50.0f;
  c.InitStatus(0);
  EXPECT_FLOAT_EQ(c.fMaxDurability, 300.0f);
  EXPECT_FLOAT_EQ(c.fDurability, 300.0f);
  EXPECT_FLOAT_EQ(c.fHp, 800.0f);
  EXPECT_FLOAT_EQ(c.fSkillGauge, 0.0f);
}

// ---------------------------------------------------------------- values

TEST_F(PlayableRulesTest, AttackFactorsDoubleEachBeforeTheModifierRate) {
  struct Case {
    const char* what;
    bool status5, equip11, equip12, second_form;
    int kind;
    float modifier;
    float want;
  };
  // Each factor that applies doubles the base of 100, and the modifier rate multiplies the result:
  // three factors give 100 x 2 x 2 x 2 = 800, and a rate of 1.5 makes it 1200. Effect 11 counts
  // for attack kind 5 and not for 4; effect 12 needs the second form.
  const Case cases[] = {
      {"none", false, false, false, false, 5, 1, 100},
      {"status 5", true, false, false, false, 0, 1, 200},
      {"effect 11 on kind 5", false, true, false, false, 5, 1, 200},
      {"effect 11 on kind 4", false, true, false, false, 4, 1, 100},
      {"effect 12 in the first form", false, false, true, false, 0, 1, 100},
      {"effect 12 in the second form", false, false, true, true, 0, 1, 200},
      {"all three", true, true, true, true, 5, 1, 800},
      {"all three and a rate of 1.5", true, true, true, true, 5, 1.5f, 1200},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RuleCharacter& c = Make<RuleCharacter>();
    c.fAttackPower = 100.0f;
    if (k.status5) c.uStatusBits |= 1u << 5;
    c.cEquipEffect[11] = k.equip11 ? 1 : 0;
    c.cEquipEffect[12] = k.equip12 ? 1 : 0;
    // A nonzero first form byte stands for the second form here and in the form-switch test.
    c.cFormByte[0] = k.second_form ? 1 : 0;
    // The second value, 2, ties the modifier to attack; the defence test uses 4. With a rate of 1
    // the slot stays as created, so those cases also cover a character without modifiers.
    if (k.modifier != 1.0f) c.modifiers[0] = Modifier{1, 2, 100.0f, k.modifier, -1, -1};
    EXPECT_FLOAT_EQ(c.GetAttackPower(k.kind), k.want);
  }
}

TEST_F(PlayableRulesTest, TheLastBreakStageWeakensDefenceAndRaisesCriticals) {
  struct Case {
    int stages, stage;
    float defence, crit;
  };
  // Stages count from 0, so the last of three is 2 and the last of two is 1. There defence drops
  // to 70 percent, 200 to 140, and the critical rate rises from 0.1 to 0.4. Without a table, stage
  // 0 does not count as a last stage.
  const Case cases[] = {
      {0, 0, 200, 0.1f}, {3, 0, 200, 0.1f}, {3, 1, 200, 0.1f},
      {3, 2, 140, 0.4f}, {2, 1, 140, 0.4f}, {2, 0, 200, 0.1f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.stages << " stages at " << k.stage);
    RuleCharacter& c = Make<RuleCharacter>();
    if (k.stages > 0) GiveBreakTable(c, k.stages);
    c.iBreakStage = k.stage;
    c.fDefence = 200.0f;
    c.fCritRate = 0.1f;
    EXPECT_FLOAT_EQ(c.GetDefence(), k.defence);
    EXPECT_FLOAT_EQ(c.GetCritRate(), k.crit);
    // The defence modifier comes first.
    c.modifiers[0] = Modifier{1, 4, 100.0f, 0.5f, -1, -1};
    // Both reductions apply together: at the last stage 200 x 0.5 x 0.7 = 70, at the others 100.
    EXPECT_FLOAT_EQ(c.GetDefence(), k.defence * 0.5f);
  }
}

TEST_F(PlayableRulesTest, SkillValuesFromTheLevelTables) {
  qv::test::LevelTablePlan table;
  table.id = HashName("n02");
  table.skills[1].value = 40;
  table.rows.push_back({});
  const std::vector<uint8_t> levels = qv::test::LevelTablesEntry({table});
  ASSERT_TRUE(InstallLevelTables(levels.data(), static_cast<int32_t>(levels.size())));
  struct Case {
    const char* what;
    uint32_t id;
    int skill;
    bool ability5, equip3;
    float value, raw;
  };
  // Effect 3 halves the value but leaves the raw one at 40, while ability 5 brings both to 0. An
  // unknown character or a skill without a value also answers 0 instead of failing.
  const Case cases[] = {
      {"plain", HashName("n02"), 1, false, false, 40, 40},
      {"halved by effect 3", HashName("n02"), 1, false, true, 20, 40},
      {"none with ability 5", HashName("n02"), 1, true, false, 0, 0},
      {"an unknown character", HashName("n05"), 1, false, false, 0, 0},
      {"a skill outside the rows", HashName("n02"), 4, false, false, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RuleCharacter& c = Make<RuleCharacter>();
    c.uNameHash = k.id;
    if (k.ability5) c.AddAbility(5);
    c.cEquipEffect[3] = k.equip3 ? 1 : 0;
    EXPECT_FLOAT_EQ(c.GetSkillValue(k.skill), k.value);
    EXPECT_FLOAT_EQ(c.GetSkillValueRaw(k.skill), k.raw);
  }
}

TEST_F(PlayableRulesTest, ADefeatedCharacterIsImmuneLyingDownOrAfterThreeSeconds) {
  struct Case {
    const char* what;
    float hp;
    int mode, action, step;
    float dead_time;
    bool immune;
  };
  // At 0 hit points there are two ways to immunity: action 7 at step 2 in mode 1, or a dead time
  // above 90. The limit is strict, so 90 is not yet immune and 91 is. A character with hit points
  // left gets neither, even at a dead time of 200.
  const Case cases[] = {
      {"just defeated", 0, 1, 7, 0, 0, false},        {"lying in (7, 2)", 0, 1, 7, 2, 0, true},
      {"in (7, 2) in the air", 0, 2, 7, 2, 0, false}, {"89 units dead", 0, 1, 7, 0, 89, false},
      {"90 units dead", 0, 1, 7, 0, 90, false},       {"91 units dead", 0, 1, 7, 0, 91, true},
      {"alive in (7, 2)", 10, 1, 7, 2, 200, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RuleCharacter& c = Make<RuleCharacter>();
    c.fMaxHp = 100.0f;
    c.fHp = k.hp;
    c.iMode = k.mode;
    c.iAction = k.action;
    c.iActionStep = k.step;
    c.fDeadTime = k.dead_time;
    EXPECT_EQ(c.IsImmuneTo(0), k.immune);
  }
  // The base rules still answer: an invincible character is immune.
  RuleCharacter& c = Make<RuleCharacter>();
  // Full hit points rule out the defeat rules, so the answer can come only from the invincible
  // time.
  c.fMaxHp = c.fHp = 100.0f;
  c.fInvincibleTime = 5.0f;
  EXPECT_TRUE(c.IsImmuneTo(0));
}

TEST_F(PlayableRulesTest, FormSwitchTests) {
  struct Case {
    const char* what;
    int mode, action, step;
    float pause, gauge;
    bool second_form, ability11, ability0;
    bool free, can_switch, revert;
  };
  // Being free needs mode 1, no brain pause and no blocking action; attack step 3 still allows it,
  // steps 4 and 5 do not. From the first form the switch also needs ability 11 and a gauge of at
  // least 50. In the second form an empty gauge permits the switch and calls for the revert.
  // Ability 0 stops the revert alone, and a jump holds back both.
  const Case cases[] = {
      {"49.9 in the first form", 1, 0, 0, 0, 49.9f, false, true, false, true, false, false},
      {"50 in the first form", 1, 0, 0, 0, 50, false, true, false, true, true, false},
      {"without ability 11", 1, 0, 0, 0, 100, false, false, false, true, false, false},
      {"in the air", 2, 0, 0, 0, 100, false, true, false, false, false, false},
      {"brain paused", 1, 0, 0, 1, 100, false, true, false, false, false, false},
      {"attack step 4", 1, 3, 4, 0, 100, false, true, false, false, false, false},
      {"attack step 5", 1, 3, 5, 0, 100, false, true, false, false, false, false},
      {"attack step 3", 1, 3, 3, 0, 100, false, true, false, true, true, false},
      {"link special", 1, 8, 2, 0, 100, false, true, false, false, false, false},
      {"jump", 1, 4, 1, 0, 100, false, true, false, false, false, false},
      {"second form, empty gauge", 1, 0, 0, 0, 0, true, true, false, true, true, true},
      {"second form, empty, ability 0", 1, 0, 0, 0, 0, true, true, true, true, true, false},
      {"second form, gauge left", 1, 0, 0, 0, 10, true, false, false, true, false, false},
      {"second form, empty, jumping", 1, 4, 0, 0, 0, true, true, false, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RuleCharacter& c = Make<RuleCharacter>();
    c.iMode = k.mode;
    c.iAction = k.action;
    c.iActionStep = k.step;
    c.fBrainPauseTime = k.pause;
    c.fFormGauge = k.gauge;
    c.cFormByte[0] = k.second_form ? 1 : 0;
    if (k.ability11) c.AddAbility(11);
    if (k.ability0) c.AddAbility(0);
    // Calls through the base reference prove that the playable class overrides these tests, as
    // code that knows only CCharacter relies on.
    CCharacter& base = c;
    EXPECT_EQ(base.IsFreeToSwitch(), k.free);
    EXPECT_EQ(c.IsFreeToSwitchCore(), k.free);
    EXPECT_EQ(base.CanSwitchOut(), k.can_switch);
    EXPECT_EQ(c.ShouldRevertForm(), k.revert);
  }
}

// --------------------------------------------------- actions and effects

TEST_F(PlayableRulesTest, TheBreakActionStartsOnlyWhenOneWaits) {
  // The two points share no number, so swapped arguments would show in the recorded view points.
  const Float4 a{1, 2, 3, 1}, b{4, 5, 6, 0};
  struct Case {
    const char* what;
    uint32_t flags;
    bool can_start;
    const Float4 *point_a, *point_b;
    bool started;
    std::vector<std::string> calls;
  };
  // Request bit 2 starts step 0 of action 9 and bit 3 starts step 1. With neither point given, the
  // character's position and rotation take their places. Point B alone does not bring the position
  // back: point A is then sent as zeros.
  const Case cases[] = {
      {"nothing waits", 0, true, nullptr, nullptr, false, {}},
      {"the guard refuses", 1u << 3, false, nullptr, nullptr, false, {}},
      {"stage 2 waits",
       1u << 3,
       true,
       nullptr,
       nullptr,
       true,
       {"StartAction(9,1,camera,-1,0)", "SetViewPoints(10 0 20,0 3 0)"}},
      {"stage 1 waits, both points",
       1u << 2,
       true,
       &a,
       &b,
       true,
       {"StartAction(9,0,camera,-1,0)", "SetViewPoints(1 2 3,4 5 6)"}},
      {"point B alone",
       1u << 2,
       true,
       nullptr,
       &b,
       true,
       {"StartAction(9,0,camera,-1,0)", "SetViewPoints(0 0 0,4 5 6)"}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RuleCharacter& c = Make<RuleCharacter>();
    c.uRequestFlags = k.flags;
    c.can_start = k.can_start;
    c.SetPosition(Float4{10, 0, 20, 1});
    c.SetRotation(Float4{0, 3, 0, 0});
    // Drops whatever the setup calls may have recorded, so that only the start itself is compared.
    c.calls.clear();
    // Any address that is not null will do, as the recorder only tests it for null. It must not be
    // read as a camera.
    auto* camera = reinterpret_cast<CameraManager*>(&c);  // only handed on
    EXPECT_EQ(c.StartSwitchAction(camera, k.point_a, k.point_b), k.started);
    EXPECT_EQ(c.calls, k.calls);
    // Slow motion is ignored only once the action has started; a refused start leaves the flag at
    // 0.
    EXPECT_EQ(c.bIgnoreSlowMotion, k.started ? 1 : 0);
  }
}

TEST_F(PlayableRulesTest, TheScriptedMoveWalksInsteadOfTheBrain) {
  RuleCharacter& c = Make<RuleCharacter>();
  c.vScriptedMoveDir = Float4{0, 0, 7, 0};
  // A nonzero input, so that its return to 0 shows the base update at work.
  c.vMoveInput = Float4{1, 0, 0, 0};
  c.UpdateBrain();
  EXPECT_TRUE(c.calls.empty());
  EXPECT_FLOAT_EQ(c.vMoveInput.x, 0.0f);  // the base brain update ran

  c.BeginScriptedMove();
  // Bit 2 of the flags marks the scripted move; UpdateBrain walks only while it is set.
  EXPECT_NE(c.uFlags & (1u << 2), 0u);
  c.UpdateBrain();
  c.EndScriptedMove();
  EXPECT_EQ(c.uFlags & (1u << 2), 0u);
  // This update comes after the end of the move and must add no further walk to the list.
  c.UpdateBrain();
  // Beginning resets to action 1 and ending to action 0, with the single walk between them taking
  // its direction from vScriptedMoveDir.
  EXPECT_EQ(c.calls, (std::vector<std::string>{"ResetAction(1,0)", "WalkToward(0 0 7)", "ResetAction(0,0)"}));
}

TEST_F(PlayableRulesTest, PartEntriesFollowTheFirstFive) {
  RuleCharacter& c = Make<RuleCharacter>();
  CCharacter& base = c;
  // Parts 0 to 4 map to entry part + 5, so part 2 gives 7. A part outside that range answers -1
  // rather than an entry beyond the five.
  const std::pair<int, int> cases[] = {{-1, -1}, {0, 5}, {2, 7}, {4, 9}, {5, -1}, {11, -1}};
  for (const auto& [part, entry] : cases) EXPECT_EQ(base.GetPartModelIndex(part), entry) << part;
}

TEST_F(PlayableRulesTest, EffectPlacementAndTheRestartedIds) {
  struct Case {
    const char* what;
    int id, bone;
    uint8_t flag, attach;
    int32_t model_entry, want_bone;
    float x;
  };
  // Following needs both a bone and the attach value: the request then carries the model entry and
  // bone. Without attach the bone is read once, and its place, 3 x 100 = 300, is sent with no
  // bone. Without a bone attach has no effect, and the character's own x of 10 is used.
  const Case cases[] = {
      {"at the character", 20, -1, 0, 1, -1, -1, 10},
      {"following a bone", 20, 3, 1, 1, 2, 3, 0},
      {"at the bone now", 20, 3, 0, 0, -1, -1, 300},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    *fx = FakeEffects{};
    RuleCharacter& c = Make<RuleCharacter>();
    // This becomes the model entry of a request that follows a bone.
    c.iBoneSwitchModel = 2;
    c.SetPosition(Float4{10, 0, 0, 1});
    c.SetRotation(Float4{0, 1.5f, 0, 0});
    // The effects were just reset, so the first instance gets id 0.
    EXPECT_EQ(c.PlayEffect(k.id, k.bone, k.flag, k.attach), 0);
    ASSERT_EQ(fx->plays.size(), 1u);
    const EffectPlayRequest& r = fx->plays[0];
    EXPECT_EQ(r.effect_id, k.id);
    EXPECT_EQ(r.owner, static_cast<CCast*>(&c));
    EXPECT_EQ(r.model_entry, k.model_entry);
    EXPECT_EQ(r.bone, k.want_bone);
    EXPECT_EQ(r.kind, k.flag);
    EXPECT_FLOAT_EQ(r.rotation.y, 1.5f);
    // A following effect is placed by its bone, so its position is not compared; the 0 in that
    // case is only a filler.
    if (k.model_entry < 0) {
      EXPECT_FLOAT_EQ(r.position.x, k.x);
    }
  }

  // 34, 35 and 59 stop their running instances first; others play on.
  *fx = FakeEffects{};
  RuleCharacter& c = Make<RuleCharacter>();
  for (int id : {34, 35, 59, 36}) {
    // Each id is played twice in a row. For the restarted ids the second play finishes the first
    // instance, while for 36 both keep running.
    const int first = c.PlayEffect(id, -1, 0, 0);
    const int second = c.PlayEffect(id, -1, 0, 0);
    EXPECT_EQ(GetCharaEffectServices().is_finished(first), id != 36) << id;
    EXPECT_FALSE(GetCharaEffectServices().is_finished(second)) << id;
  }
  // When the service refuses to play, PlayEffect hands -1 to its caller.
  fx->refuse = true;
  EXPECT_EQ(c.PlayEffect(20, -1, 0, 0), -1);
}

TEST_F(PlayableRulesTest, AQuickJumpShowsItsEffectAtTheLowerBack) {
  RuleCharacter& c = Make<RuleCharacter>();
  CCharacter& base = c;
  // Action 4 comes first to show that an ordinary step plays nothing, so the single request
  // counted below belongs to action 5.
  base.OnActionStep(4, 0);
  EXPECT_TRUE(fx->plays.empty());
  base.OnActionStep(5, 0);
  ASSERT_EQ(fx->plays.size(), 1u);
  EXPECT_EQ(fx->plays[0].effect_id, 60);
  EXPECT_EQ(fx->plays[0].kind, 1);
}

TEST_F(PlayableRulesTest, FullRecoveryOnlyForTheStanding) {
  struct Case {
    const char* what;
    float hp;
    bool defeated;
    bool recovered;
  };
  // Recovery needs hit points above 0 and no defeated mark; the last case has 40 left and is
  // refused for the mark alone.
  const Case cases[] = {
      {"standing", 40, false, true},
      {"dead", 0, false, false},
      {"left the stage", 40, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    *fx = FakeEffects{};
    RuleCharacter& c = Make<RuleCharacter>();
    c.fMaxHp = 200.0f;
    c.fHp = k.hp;
    c.fMaxSkillGauge = 500.0f;
    c.fSkillGauge = 10.0f;
    c.bDefeatedMark = k.defeated ? 1 : 0;
    c.FullRecover();
    // A refused recovery leaves hit points and skill gauge as they were, besides playing no effect
    // and no voice.
    EXPECT_FLOAT_EQ(c.fHp, k.recovered ? 200.0f : k.hp);
    EXPECT_FLOAT_EQ(c.fSkillGauge, k.recovered ? 500.0f : 10.0f);
    std::vector<int> played;
    for (const EffectPlayRequest& r : fx->plays) played.push_back(r.effect_id);
    // The order counts: effect 59 is requested before 35.
    EXPECT_EQ(played, (k.recovered ? std::vector<int>{59, 35} : std::vector<int>{}));
    EXPECT_EQ(c.calls,
              k.recovered ? std::vector<std::string>{"PlayVoice(18,20)"} : std::vector<std::string>{});
  }
}

// Unlike FullRecover, which refuses a character at 0 hit points, RestoreFullHp brings one back and
// lifts the mark that Disappear set.
TEST_F(PlayableRulesTest, RestoringFullHitPointsClearsTheDefeatedMark) {
  RuleCharacter& c = Make<RuleCharacter>();
  c.fMaxHp = 300.0f;
  c.fHp = 0.0f;
  c.Disappear(false);
  EXPECT_TRUE(c.IsDefeated());
  c.RestoreFullHp();
  EXPECT_FLOAT_EQ(c.fHp, 300.0f);
  EXPECT_FALSE(c.IsDefeated());
}

// ------------------------------------------------------------ ground probe

TEST_F(PlayableRulesTest, TheGroundKindIsTheHighestWholeMask) {
  struct Case {
    const char* what;
    uint32_t attribute;
    float floor;
    int kind;
  };
  // Kind bits start at bit 16 for kind 1 and reach bit 22 for kind 7. 0x00050000 sets bits 16 and
  // 18, kinds 1 and 3, and the higher one wins. The kind is read even when the ground bit is
  // absent, and a floor beyond the probe's reach gives 0.
  const Case cases[] = {
      {"no mask bits", kHitGround, 0, 0},         {"kinds 1 and 3", kHitGround | 0x00050000u, 0, 3},
      {"kind 7", kHitGround | 0x00400000u, 0, 7}, {"every mask", kHitGround | 0x007F0000u, 0, 7},
      {"kind 1 alone", 0x00010000u, 0, 1},        {"a floor out of reach", kHitGround | 0x00050000u, -200, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    stage->planes = {FakeFloor(k.floor, k.attribute)};
    RuleCharacter& c = Make<RuleCharacter>();
    c.pFieldCtrl = FakeFieldCtrl();
    // Starting from 5, an expected 0 proves that the probe wrote it and did not leave the old
    // kind.
    c.iGroundKind = 5;
    // The probe must start from this height of 10. From the character's own height of 1000 the
    // floor at 0 would lie even farther off than the one at -200 that is already out of reach.
    c.vStoredCameraPos = Float4{0, 10, 0, 1};
    c.SetPosition(Float4{0, 1000, 0, 1});  // the stored pose is probed
    c.ProbeGround();
    EXPECT_EQ(c.iGroundKind, k.kind);
  }
  RuleCharacter& c = Make<RuleCharacter>();
  // Not 0, which is what a probe that finds no floor would store.
  c.iGroundKind = 4;
  c.ProbeGround();
  EXPECT_EQ(c.iGroundKind, 4);  // no field: nothing probed
}

}  // namespace
