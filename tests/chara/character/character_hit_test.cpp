// Whether an attack object connects with a character and what the hit
// folds into the character's damage record: the refusals (the same
// object, the attacker's guard time, the deflection, every immunity), the
// damage, the quest's damage rules, the reaction kept among a frame's
// hits, the knock and the hit effects near the camera's eye.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "attack_table_fixture.h"
#include "cast/cast_ctrl.h"
#include "cast/character_hooks.h"
#include "game/session_state.h"
#include "graphics/camera.h"
#include "hit_rig.h"
#include "support/scenario_rig.h"
#include "system/random.h"

namespace {

using qv::test::InstalledScenario;
using qv::test::ScenarioPlan;

// ------------------------------------------------------------- refusals

TEST_F(HitTest, TheSameObjectNeverHurtsTwiceButTwoObjectsOfOneWindowBothCount) {
  // Repeats are recognised by the attack object, not by the window it came from. The first object
  // is refused the second time, while its twin from an equal plan adds its own damage.
  HitPlan plan;
  plan.power = 10.0f;
  CAtkObj* first = Spawn(plan);
  CAtkObj* second = Spawn(plan);
  ASSERT_NE(first, second);
  EXPECT_TRUE(target->OnAttackHit(first));
  // Damage carries a random factor, so later values are compared with this one instead of a fixed
  // number.
  const float once = target->damageRecord.fDamage;
  EXPECT_FALSE(target->OnAttackHit(first));
  EXPECT_FLOAT_EQ(target->damageRecord.fDamage, once);
  EXPECT_TRUE(target->OnAttackHit(second));
  EXPECT_GT(target->damageRecord.fDamage, once);
}

TEST_F(HitTest, TheCastListsAttackCheckAsksTheStruckCharacter) {
  // The program's answers of the characters to the casts below them.
  SetCharacterHooks(CharaCharacterHooks());
  CCastCtrl& list = *GetCastList(0);
  list.Release();
  list.CreateWithAttackList(64, 16);
  attacker->PositionRef() = {0.0f, 0.0f, -80.0f, 0.0f};
  HitPlan plan;
  plan.position = {0.0f, 10.0f, -40.0f, 0.0f};  // inside the target's reach
  CAtkObj* object = Spawn(plan);
  for (CCharacter* c : {attacker, target}) {
    // The attacker has just been moved, so the bounds are recomputed before the list checks
    // attacks against them.
    c->UpdateBounds();
    list.Append(c);
  }
  attacker->atkCtrl.UpdateAll(0.0f);
  ASSERT_EQ(list.GetAttackCount(), 1);
  list.CheckAttacks();
  EXPECT_EQ(target->damageRecord.bPending, 1);
  EXPECT_GT(target->damageRecord.fDamage, 0.0f);
  // The struck character remembers the object. That entry is what makes the second CheckAttacks
  // pass it by.
  EXPECT_TRUE(target->damageCtrl.HasAttack(object));
  EXPECT_EQ(attacker->landedHits.bHitLanded, 1);

  // The next check finds the attack already taken.
  const float taken = target->damageRecord.fDamage;
  list.CheckAttacks();
  EXPECT_FLOAT_EQ(target->damageRecord.fDamage, taken);
  // The hooks are global, so they are removed before another test runs.
  SetCharacterHooks(nullptr);
}

// A refused hit must leave no trace: nothing pending, reaction still -1 and no object remembered.
// If the object were entered anyway, it could not connect once the refusal is over.
TEST_F(HitTest, RefusedHitsLeaveTheRecordUntouched) {
  struct Case {
    const char* name;
    std::function<void(HitCharacter&)> setup;
    int kind;
  };
  // Timer 1 is the one that shuts out this attacker. An object without an attacker is held off by
  // timer 0 instead, as a later test shows.
  const Case cases[] = {
      {"attacker's guard time", [&](HitCharacter& t) { t.damageCtrl.SetTimerB(1, 10.0f); }, 0},
      {"status 7", [](HitCharacter& t) { t.uStatusBits |= 1u << 7; }, 0},
      {"damage step 36", [](HitCharacter& t) { t.iAction = 6, t.iActionStep = 36; }, 0},
      {"damage step 39", [](HitCharacter& t) { t.iAction = 6, t.iActionStep = 39; }, 0},
      {"damage step 13", [](HitCharacter& t) { t.iAction = 6, t.iActionStep = 13; }, 0},
      {"damage step 37", [](HitCharacter& t) { t.iAction = 6, t.iActionStep = 37; }, 0},
      {"damage step 40", [](HitCharacter& t) { t.iAction = 6, t.iActionStep = 40; }, 0},
      {"attack step 4", [](HitCharacter& t) { t.iAction = 3, t.iActionStep = 4; }, 0},
      {"attack step 5", [](HitCharacter& t) { t.iAction = 3, t.iActionStep = 5; }, 0},
      {"link special", [](HitCharacter& t) { t.iAction = 8, t.iActionStep = 2; }, 0},
      {"invincible time", [](HitCharacter& t) { t.fInvincibleTime = 1.0f; }, 0},
      {"switch request 0", [](HitCharacter& t) { t.SetRequestFlag(0); }, 0},
      {"switch request 1", [](HitCharacter& t) { t.SetRequestFlag(1); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset removes the previous row's state. The row's own setup runs last, so that nothing after
    // it overwrites the condition under test.
    target->Reset();
    target->SetKind(1);
    target->fHp = target->fMaxHp = 100.0f;
    c.setup(*target);
    HitPlan plan;
    plan.kind = c.kind;
    EXPECT_FALSE(Hit(plan));
    EXPECT_EQ(target->damageRecord.bPending, 0);
    EXPECT_EQ(target->damageRecord.iReaction, -1);
    EXPECT_EQ(target->damageCtrl.GetCount(), 0);
  }
}

TEST_F(HitTest, ImmunityCasesAndTheirNeighbours) {
  // An attack whose timed event of kind 0 covers frames 10..20.
  qv::test::AttackEntryPlan plan = PlanWithAttacks(1);
  std::vector<int32_t> event(16, 0);
  event[4] = 5;
  event[5] = 10;
  plan.attacks[0][9].records = {event};
  const AttackBook book(plan);
  // The returned function holds a reference to book, and the target keeps a pointer into its
  // records, so book must outlive the rows. The frame is captured by value because the parameter
  // is gone when the function runs.
  auto attacking_at = [&](float frame) {
    return [&book, frame](HitCharacter& t) {
      t.iAction = 3, t.iActionStep = 1;
      t.pActionData = &book.data->records[0];
      t.fMotionFrame = frame;
    };
  };
  struct Case {
    const char* name;
    std::function<void(HitCharacter&)> setup;
    int kind;
    bool immune;
  };
  // The rows that are not immune sit next to refused ones: step 14 beside 13, attack step 3 beside
  // 4, status 6 beside 7, request flag 2 beside 0 and 1. Deflection makes the target immune to
  // kind 0 but not to kind 6, although a kind 6 hit is still turned away, as the next test shows.
  const Case cases[] = {
      {"nothing", [](HitCharacter&) {}, 0, false},
      {"inside an invincible timed event", attacking_at(15.0f), 0, true},
      {"after the invincible timed event", attacking_at(25.0f), 0, false},
      {"damage step 14", [](HitCharacter& t) { t.iAction = 6, t.iActionStep = 14; }, 0, false},
      {"attack step 3", [](HitCharacter& t) { t.iAction = 3, t.iActionStep = 3; }, 0, false},
      {"deflecting against kind 0", [](HitCharacter& t) { t.cEquipEffect[0] = 1; }, 0, true},
      {"deflecting against kind 6", [](HitCharacter& t) { t.cEquipEffect[0] = 1; }, 6, false},
      {"invincible time over", [](HitCharacter& t) { t.fInvincibleTime = 0.0f; }, 0, false},
      {"status 6", [](HitCharacter& t) { t.uStatusBits |= 1u << 6; }, 0, false},
      {"other request flag", [](HitCharacter& t) { t.SetRequestFlag(2); }, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target->Reset();
    target->cEquipEffect[0] = 0;  // the status record outlives a reset
    c.setup(*target);
    EXPECT_EQ(target->IsImmuneTo(c.kind), c.immune);
  }
}

TEST_F(HitTest, DeflectionAnswersNoWithItsEffectAndCueAndMarksAKind6Attacker) {
  target->cEquipEffect[0] = 1;
  target->PositionRef() = {10.0f, 0.0f, 20.0f, 0.0f};
  attacker->PositionRef() = {10.0f, 7.0f, 120.0f, 0.0f};

  HitPlan plan;
  plan.kind = 0;
  EXPECT_FALSE(Hit(plan));
  // A kind 0 attack is deflected without marking its attacker. Kind 6 below does set pDeflectedBy.
  EXPECT_EQ(attacker->pDeflectedBy, nullptr);
  ASSERT_EQ(fx->plays.size(), 1u);
  const EffectPlayRequest& e = fx->plays[0];
  EXPECT_EQ(e.effect_id, 89);
  EXPECT_EQ(e.owner, target);
  // From a window: above the attacker, facing it.
  EXPECT_FLOAT_EQ(e.position.x, 10.0f);
  // The attacker stands at 7, and the effect is placed 125 higher.
  EXPECT_FLOAT_EQ(e.position.y, 132.0f);
  EXPECT_FLOAT_EQ(e.position.z, 20.0f);
  EXPECT_NEAR(e.rotation.y, 0.0f, 1e-5f);
  EXPECT_EQ(target->CallsOf("PlaySoundAt"), std::vector<std::string>{"PlaySoundAt(81,2)"});

  // Kind 6 from a source without a window: above the object, turned away.
  plan.kind = 6;
  plan.source = 0;
  plan.position = {0.0f, 40.0f, 0.0f, 0.0f};
  plan.rotation = {0.0f, 0.5f, 0.0f, 0.0f};
  EXPECT_FALSE(Hit(plan));
  EXPECT_EQ(attacker->pDeflectedBy, target);
  ASSERT_EQ(fx->plays.size(), 2u);
  // Without a window the object's own position counts: 40 + 105 = 145.
  EXPECT_FLOAT_EQ(fx->plays[1].position.y, 145.0f);
  // The object's yaw of 0.5 is turned by half a circle.
  EXPECT_NEAR(fx->plays[1].rotation.y, 0.5f + 3.14159265f, 1e-5f);
  // Neither of the two deflected hits has reached the damage record.
  EXPECT_EQ(target->damageRecord.bPending, 0);
  EXPECT_FLOAT_EQ(target->damageRecord.fDamage, 0.0f);
}

TEST_F(HitTest, AnObjectWithoutOwnerConnectsWithoutAttackerOrSide) {
  target->damageCtrl.SetTimerB(0, 10.0f);  // an index nobody without a side has
  CAtkObj* object = Spawn(HitPlan{});
  object->SetOwner(nullptr);
  object->SetOwnerCharacter(nullptr);
  EXPECT_FALSE(target->OnAttackHit(object));  // index 0's guard time

  // The same object connects as soon as the timer is 0, because the refused hit did not enter it
  // as taken.
  target->damageCtrl.SetTimerB(0, 0.0f);
  EXPECT_TRUE(target->OnAttackHit(object));
  EXPECT_EQ(target->damageRecord.pAttacker, nullptr);
  // With no attacker kept, the answer is no instead of a read through a null pointer.
  EXPECT_FALSE(target->WasHitByPlayerSide());

  // Deflected without an owner: placed by the object.
  target->cEquipEffect[0] = 1;
  CAtkObj* other = Spawn(HitPlan{});
  other->SetOwner(nullptr);
  EXPECT_FALSE(target->OnAttackHit(other));
  ASSERT_FALSE(fx->plays.empty());
  // The height is again 105 above the object, which this plan leaves at 50.
  EXPECT_FLOAT_EQ(fx->plays.back().position.y, 155.0f);
}

TEST_F(HitTest, WasHitByPlayerSideNamesTheKeptAttackersSide) {
  EXPECT_TRUE(Hit(HitPlan{}));
  EXPECT_TRUE(target->WasHitByPlayerSide());
  attacker->SetKind(1);
  // A fresh record holding just the pointer shows that the side is read from the kept attacker
  // when asked. That attacker is now of kind 1, so the answer changes.
  target->damageRecord = {};
  target->damageRecord.pAttacker = attacker;
  EXPECT_FALSE(target->WasHitByPlayerSide());
}

// --------------------------------------------------------------- damage

TEST(ComputeDamageTest, PowerDefenceCriticalAndTheRandomFactor) {
  // Power that is zero, negative or not a number gives 0.
  EXPECT_FLOAT_EQ(ComputeDamage(0.0f, 0.0f, false), 0.0f);
  EXPECT_FLOAT_EQ(ComputeDamage(-5.0f, 0.0f, true), 0.0f);
  EXPECT_FLOAT_EQ(ComputeDamage(std::nanf(""), 0.0f, false), 0.0f);
  // Positive power deals at least 1, however high the defence, and also when the defence is not a
  // number. The floor is not scaled by the random factor, or these results would lie between 0.9
  // and 1.1.
  EXPECT_FLOAT_EQ(ComputeDamage(10.5f, 10.0f, false), 1.0f);  // 0.5 after defence
  EXPECT_FLOAT_EQ(ComputeDamage(5.0f, 50.0f, true), 1.0f);
  EXPECT_FLOAT_EQ(ComputeDamage(5.0f, std::nanf(""), false), 1.0f);

  // The critical doubling comes before the factor of the next random byte.
  for (const uint32_t seed : {1u, 77u, 4096u}) {
    GetGameRandom()->SetSeed(seed);
    // The factor is drawn ahead from the same seed, then the seed is set back so that
    // ComputeDamage draws the same number.
    const float factor = GetGameRandom()->RangeFloat(0.9f, 1.1f);
    GetGameRandom()->SetSeed(seed);
    // Defence is taken off before the doubling: (100 - 40) x 2 = 120. Doubling the power first
    // would give 160.
    EXPECT_FLOAT_EQ(ComputeDamage(100.0f, 40.0f, true), 120.0f * factor);
    // The call above used up a random number, so the generator has to be seeded again.
    GetGameRandom()->SetSeed(seed);
    EXPECT_FLOAT_EQ(ComputeDamage(100.0f, 40.0f, false), 60.0f * factor);
    EXPECT_GE(factor, 0.9f);
    EXPECT_LE(factor, 1.1f);
  }
}

TEST(ComputeDamageTest, RollChanceAgainstTheNextUnitRandom) {
  for (const uint32_t seed : {3u, 90u}) {
    GetGameRandom()->SetSeed(seed);
    const float next = GetGameRandom()->NextFloat();
    GetGameRandom()->SetSeed(seed);
    // A chance equal to the drawn number still succeeds, and 0.001 less fails.
    EXPECT_TRUE(RollChance(next));
    GetGameRandom()->SetSeed(seed);
    EXPECT_FALSE(RollChance(next - 0.001f));
  }
  // No seed is set for these two, so the results must hold whatever number comes next.
  EXPECT_TRUE(RollChance(1.0f));
  EXPECT_FALSE(RollChance(-0.1f));
}

TEST_F(HitTest, DamageIntoTheRecordCriticalHalvedAndReported) {
  HitPlan plan;
  plan.power = 100.0f;
  plan.stagger = 7.0f;
  plan.crit_rate = 2.0f;  // always
  target->fDefence = 40.0f;
  GetGameRandom()->SetSeed(5);
  // A hit rolls for the critical before it draws the damage factor. This roll is thrown away to
  // move the generator on by the same step; without it the expected factor would be the wrong
  // number.
  RollChance(2.0f);
  const float factor = GetGameRandom()->RangeFloat(0.9f, 1.1f);
  GetGameRandom()->SetSeed(5);
  ASSERT_TRUE(Hit(plan));
  EXPECT_FLOAT_EQ(target->damageRecord.fDamage, 120.0f * factor);
  EXPECT_EQ(target->damageRecord.bCritical, 1);
  EXPECT_FLOAT_EQ(target->damageRecord.fStaggerSum, 7.0f);
  // The attacker's running total receives the same amount as the target's record.
  EXPECT_FLOAT_EQ(attacker->atkCtrl.GetTotalDamage(), 120.0f * factor);

  // Equipment effect 14 halves what the next hit adds.
  target->cEquipEffect[14] = 1;
  // The same seed gives the same factor, so the sum can be written exactly: 120 + 120 / 2 = 180
  // times the factor. Stagger is not halved, 7 + 7 = 14.
  GetGameRandom()->SetSeed(5);
  ASSERT_TRUE(Hit(plan));
  EXPECT_FLOAT_EQ(target->damageRecord.fDamage, 180.0f * factor);
  EXPECT_FLOAT_EQ(target->damageRecord.fStaggerSum, 14.0f);
}

TEST_F(HitTest, ArmourKeepsTheReactionAndEffectsButAddsNoDamageOrStagger) {
  target->modifiers[0] = {7, 0, 100.0f, 1.0f, -1, -1};
  HitPlan plan;
  plan.power = 50.0f;
  plan.stagger = 30.0f;
  plan.reaction = 3;
  plan.effects[0] = 12;
  ASSERT_TRUE(Hit(plan));
  const DamageRecord& r = target->damageRecord;
  // The hit still connects and waits in the record. The modifier keeps out just the numbers, so 50
  // power and 30 stagger both add 0.
  EXPECT_EQ(r.bPending, 1);
  EXPECT_EQ(r.iReaction, 3);
  EXPECT_FLOAT_EQ(r.fDamage, 0.0f);
  EXPECT_FLOAT_EQ(r.fStaggerSum, 0.0f);
  ASSERT_EQ(fx->plays.size(), 1u);
  EXPECT_EQ(fx->plays[0].effect_id, 12);
}

TEST_F(HitTest, QuestDamageRulesAgainstAnEnemy) {
  struct Case {
    int16_t rule;
    int kind;
    int flags;
    int target_kind;
    bool hurts;
    int mission = 0;  // 3: the current mission has no quest row
  };
  // Rule 1 lets kind 4 hurt and rule 2 kind 5. Rule 3 bars kind 0 when flags is 1 but lets it
  // through when flags is 0, and lets kind 6 through with flags 1. Rules 0 and 4 bar nothing in
  // these rows. A target of kind 0 is exempt, and a mission without a quest row has no rule.
  const Case cases[] = {
      {0, 0, 1, 1, true},    {1, 4, 0, 1, true},  {1, 0, 0, 1, false}, {1, 5, 0, 1, false},
      {2, 5, 0, 1, true},    {2, 4, 0, 1, false}, {3, 0, 1, 1, false}, {3, 0, 0, 1, true},
      {3, 6, 1, 1, true},    {4, 0, 1, 1, true},  {1, 0, 0, 0, true},  {3, 2, 1, 0, true},
      {1, 0, 0, 1, true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rule " << c.rule << ", kind " << c.kind << ", flags " << c.flags
                                      << ", target kind " << c.target_kind << ", mission " << c.mission);
    ScenarioPlan scenario;
    scenario.quests.push_back({});
    scenario.quests[0].name = "q1_00";
    scenario.quests[0].rule = c.rule;
    InstalledScenario installed(scenario);
    SetCurrentMissionId(c.mission);
    target->damageRecord = {};
    target->damageRecord.iReaction = -1;
    target->SetKind(c.target_kind);
    HitPlan plan;
    plan.kind = c.kind;
    plan.flags = c.flags;
    // Stagger and a certain critical are given in each row, so that a barred hit is seen to lose
    // them along with the damage.
    plan.stagger = 5.0f;
    plan.crit_rate = 2.0f;
    ASSERT_TRUE(Hit(plan));
    const DamageRecord& r = target->damageRecord;
    EXPECT_EQ(r.fDamage > 0.0f, c.hurts);
    EXPECT_FLOAT_EQ(r.fStaggerSum, c.hurts ? 5.0f : 0.0f);
    EXPECT_EQ(r.bCritical, c.hurts ? 1 : 0);
    // A barred hit still connects and is pending.
    EXPECT_EQ(r.bPending, 1);
  }
}

// ------------------------------------------------------------- reactions

TEST_F(HitTest, TheStrongerClassOfReactionIsKept) {
  struct Case {
    const char* name;
    std::vector<int32_t> levels;
    int32_t kept;
  };
  // A larger number does not win by itself: 9 replaces 4, but 10 does not replace 9. Unknown
  // levels such as 57 or -3 leave the kept reaction alone, which stays at -1 when there was none.
  const Case cases[] = {
      {"5 then 2", {5, 2}, 5}, {"4 then 9", {4, 9}, 9},   {"2 then 3", {2, 3}, 3},
      {"0 then 4", {0, 4}, 4}, {"9 then 10", {9, 10}, 9}, {"2 then 57", {2, 57}, 2},
      {"-3 alone", {-3}, -1},  {"7 then -1", {7, -1}, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target->damageRecord = {};
    // No reaction is written as -1, so it is set explicitly after the record is emptied.
    target->damageRecord.iReaction = -1;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      HitPlan plan;
      plan.reaction = c.levels[i];
      plan.pending = static_cast<int32_t>(100 + i);
      ASSERT_TRUE(Hit(plan));
    }
    EXPECT_EQ(target->damageRecord.iReaction, c.kept);
    EXPECT_GT(target->damageRecord.fDamage, 0.0f);  // an unknown level still hurts
  }
}

TEST_F(HitTest, BuildUpsAddOnlyWhatTheDataGivesAboveZero) {
  HitPlan plan;
  plan.build_ups[2] = 15;
  plan.build_ups[4] = -40;
  ASSERT_TRUE(Hit(plan));
  ASSERT_TRUE(Hit(plan));
  // Two hits of 15 add up to 30. The -40 is skipped and not subtracted, so a negative entry cannot
  // lower a build-up.
  EXPECT_FLOAT_EQ(target->damageRecord.fBuildUp[2], 30.0f);
  EXPECT_FLOAT_EQ(target->damageRecord.fBuildUp[4], 0.0f);
}

TEST_F(HitTest, LightKnocksGiveTheSideTheyComeFrom) {
  struct Case {
    Float4 knock;
    float attack_yaw;
    bool in_frame;
    int direction;
    uint8_t no_turn;
  };
  const float half_pi = 1.57079633f;
  // Knocks along -z, +x, +z and -x give directions 0, 1, 2 and 3. The attack's yaw turns the knock
  // first, so 50 along z with a quarter turn becomes +x and gives 1. A knock of length 0.7 is too
  // short to have a side and gives 0. A knock in the attack's frame also gives 0 and sets bNoTurn.
  const Case cases[] = {
      {{0, 0, -50, 0}, 0.0f, false, 0, 0},   {{0, 0, 50, 0}, 0.0f, false, 2, 0},
      {{50, 0, 0, 0}, 0.0f, false, 1, 0},    {{-50, 0, 0, 0}, 0.0f, false, 3, 0},
      {{0, 0, 50, 0}, half_pi, false, 1, 0}, {{0.5f, 0, 0.5f, 0}, 0.0f, false, 0, 0},
      {{0, 0, 50, 0}, 0.0f, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.knock.x << "," << c.knock.z << " yaw " << c.attack_yaw);
    target->damageRecord = {};
    target->damageRecord.iReaction = -1;
    // No direction has the value 9, so an expected 0 proves that the hit wrote it.
    target->iKnockDirection = 9;
    HitPlan plan;
    plan.reaction = 1;
    plan.knock = c.knock;
    plan.rotation = {0.0f, c.attack_yaw, 0.0f, 0.0f};
    plan.knocks_in_frame = c.in_frame;
    ASSERT_TRUE(Hit(plan));
    EXPECT_EQ(target->iKnockDirection, c.direction);
    EXPECT_EQ(target->damageRecord.bNoTurn, c.no_turn);
    // A light knock becomes a scale of its horizontal length over 100, 50 giving 0.5. The knock
    // vector itself stays empty along z.
    EXPECT_NEAR(target->damageRecord.fMoveScale,
                std::sqrt(c.knock.x * c.knock.x + c.knock.z * c.knock.z) / 100.0f, 1e-5f);
    EXPECT_FLOAT_EQ(target->damageRecord.vKnock.z, 0.0f);
  }
}

TEST_F(HitTest, HeavyKnocksPointAwayFromTheAttackAndEffect1FlattensThem) {
  target->vVelocity = {0.0f, 12.0f, 3.0f, 0.0f};
  HitPlan plan;
  plan.reaction = 2;
  plan.knock = {0.0f, 10.0f, 50.0f, 0.0f};
  plan.knock_damping = 0.25f;
  plan.pending = 33;
  plan.position = {-100.0f, 50.0f, 0.0f, 0.0f};  // on the target's -x side
  ASSERT_TRUE(Hit(plan));
  const DamageRecord& r = target->damageRecord;
  // The horizontal length of 50 is kept but turned to point from the attack to the target. The
  // attack is at x = -100, so the push goes along +x, and the upward 10 passes unchanged.
  EXPECT_NEAR(r.vKnock.x, 50.0f, 1e-3f);
  EXPECT_NEAR(r.vKnock.y, 10.0f, 1e-3f);
  EXPECT_NEAR(r.vKnock.z, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(r.fKnockDamping, 0.25f);
  // A heavy knock uses the vector and leaves the move scale at 0, the reverse of a light one.
  EXPECT_FLOAT_EQ(r.fMoveScale, 0.0f);
  EXPECT_EQ(r.pAttacker, attacker);
  EXPECT_EQ(r.uKindBits, 1u);
  EXPECT_EQ(target->iPendingReaction, 33);
  // The old vertical speed of 12 is dropped, so it does not add to the knock.
  EXPECT_FLOAT_EQ(target->vVelocity.y, 0.0f);

  target->damageRecord = {};
  target->cEquipEffect[1] = 1;
  // In the attack's frame the yaw decides and the position does not: half a turn makes +50 along z
  // into -50, where the position would have pushed along +x. Equipment effect 1 takes the upward
  // 10 away.
  plan.knocks_in_frame = true;
  plan.rotation = {0.0f, 3.14159265f, 0.0f, 0.0f};
  ASSERT_TRUE(Hit(plan));
  EXPECT_NEAR(target->damageRecord.vKnock.z, -50.0f, 1e-3f);
  EXPECT_FLOAT_EQ(target->damageRecord.vKnock.y, 0.0f);
}

TEST_F(HitTest, HitStopAndShakeKeepTheLargestAndAHitEndsTheOwnHitStop) {
  target->bHitStop = 1;
  target->fHitStopTime = 50.0f;
  HitPlan plan;
  plan.reaction = 10;
  plan.hit_stop = 4.0f;
  plan.shake = 9.0f;
  ASSERT_TRUE(Hit(plan));
  EXPECT_EQ(target->bHitStop, 1);  // a level-10 hit keeps it
  plan.reaction = 2;
  plan.hit_stop = 2.0f;
  plan.shake = 11.0f;
  ASSERT_TRUE(Hit(plan));
  // The level 2 hit ends the hit stop the target was in. The record's own fHitStopTime below is a
  // separate value.
  EXPECT_EQ(target->bHitStop, 0);
  EXPECT_FLOAT_EQ(target->fHitStopTime, 0.0f);
  // Each maximum is kept on its own: 4 from the first hit against 2, and a shake of 11 from the
  // second against 9.
  EXPECT_FLOAT_EQ(target->damageRecord.fHitStopTime, 4.0f);
  EXPECT_FLOAT_EQ(target->damageRecord.fShake, 11.0f);
}

TEST_F(HitTest, HitsInARowCountOncePastTheirGap) {
  target->fTimeSinceHit = 3.0f;
  ASSERT_TRUE(Hit(HitPlan{}));
  EXPECT_EQ(target->iHitsTaken, 1);
  EXPECT_FLOAT_EQ(target->fTimeSinceHit, 0.0f);
  ASSERT_TRUE(Hit(HitPlan{}));
  // The second hit connects but comes 0 after the first, so it is not counted. The 3 before the
  // first hit was past the gap.
  EXPECT_EQ(target->iHitsTaken, 1);
}

// ---------------------------------------------------------- hit effects

TEST_F(HitTest, HitEffectsSitOnTheSurfaceTowardTheAttackUnlessNearTheEye) {
  CCamera camera;
  camera.Reset(0, 0);
  cameras->current = &camera;
  target->pCamera = FakeCameraManager();
  // Effects are left out when the eye is less than 150 from the spot at z = -50. Eyes at -199 and
  // 99 are 149 away and show none, while -201 is 151 away and 100 is exactly 150, and both effects
  // play.
  struct Case {
    float eye_z;
    size_t plays;
  };
  // The spot is (0, 50, -50): the middle raised by half the height, one
  // radius toward the attack at (0, 50, -200).
  const Case cases[] = {{-199.0f, 0}, {-201.0f, 2}, {-150.0f, 0}, {99.0f, 0}, {100.0f, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "eye z " << c.eye_z);
    fx->plays.clear();
    const Float4 eye{0.0f, 50.0f, c.eye_z, 0.0f};
    camera.SetEye(&eye);
    HitPlan plan;
    plan.position = {0.0f, 50.0f, -200.0f, 0.0f};
    plan.effects[0] = 21;
    plan.effects[1] = 22;
    // The hit connects in each row. Nearness to the eye takes away the effects and not the hit.
    ASSERT_TRUE(Hit(plan));
    ASSERT_EQ(fx->plays.size(), c.plays);
    for (const EffectPlayRequest& e : fx->plays) {
      EXPECT_EQ(e.owner, target);
      EXPECT_FLOAT_EQ(e.position.x, 0.0f);
      EXPECT_FLOAT_EQ(e.position.y, 50.0f);
      EXPECT_FLOAT_EQ(e.position.z, -50.0f);
    }
  }
  // Without a camera manager nothing is skipped; -1 is no effect.
  target->pCamera = nullptr;
  fx->plays.clear();
  HitPlan plan;
  // Only the second slot is filled, so an unused first slot must not stop the second from playing.
  plan.effects[1] = 5;
  ASSERT_TRUE(Hit(plan));
  ASSERT_EQ(fx->plays.size(), 1u);
  EXPECT_EQ(fx->plays[0].effect_id, 5);
}

}  // namespace
