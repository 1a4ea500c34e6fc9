// The damage step: the hits of the frame taken off the hit points with
// the damage number, the kill and its statistics, the build-ups, the
// reaction the poise allows (a hit reaction, a counter attack, or a knock
// and a wobble), the knock of a running reaction, and the character's own
// landed hits turned into hit-stop, zoom pulse and shake.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "cast/game_speed.h"
#include "chara/chara_helpers.h"
#include "hit_rig.h"
#include "system/name_hash.h"

namespace {

// Leaves w out, so only the spatial part of a knock or wobble is measured.
float Length(const Float4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Works on the target, attacker, stage and cameras the base fixture holds. The target writes down
// its calls as text: Called compares one whole call with its arguments, while CallsOf gathers
// those of one name. The list grows until a test clears it, which loops over cases must do before
// each hit.
class DamageStepTest : public HitTest {
 protected:
  // One hit of the plan taken, then the target's damage step.
  void HitAndApply(const HitPlan& plan) {
    // A fatal assertion leaves only this helper: if the hit is refused the damage step is skipped,
    // the test is marked failed, and its remaining lines still run.
    ASSERT_TRUE(Hit(plan));
    target->ApplyDamage();
  }
  bool Called(const std::string& call) const {
    for (const std::string& c : target->calls) {
      if (c == call) return true;
    }
    return false;
  }
};

// Stagger 10 against 100 poise does not break the target, so no reaction starts. The step instead
// tries Attack(16), and as that does not start here, the target gets the voice, a reduced knock
// and a wobble.
TEST_F(DamageStepTest, APoiseThatHoldsTakesDamageSlidesWobblesAndTriesTheCounter) {
  HitPlan plan;
  plan.reaction = 2;
  plan.power = 20.0f;
  plan.stagger = 10.0f;
  plan.knock = {0.0f, 30.0f, 40.0f, 0.0f};
  plan.position = {0.0f, 50.0f, -100.0f, 0.0f};
  ASSERT_TRUE(Hit(plan));
  // Read between the hit and the step, because the step uses up the record, as the cleared pending
  // flag and reaction below show.
  const float damage = target->damageRecord.fDamage;
  target->ApplyDamage();

  EXPECT_FLOAT_EQ(target->fHp, 100.0f - damage);
  EXPECT_LT(target->fPoise, 100.0f);
  EXPECT_GT(target->fPoise, 80.0f);
  EXPECT_FLOAT_EQ(target->fPoiseBreakTime, 0.0f);
  EXPECT_FLOAT_EQ(target->fPoiseRegenDelay, 60.0f);
  EXPECT_FLOAT_EQ(target->fPoiseRegenTimer, 1000.0f);
  EXPECT_TRUE(target->CallsOf("StartAction").empty());
  EXPECT_TRUE(Called("Attack(16)"));
  EXPECT_EQ(target->bHitInAction, 1);
  EXPECT_TRUE(Called("PlayVoice(1,10)"));
  // Flattened and halved.
  EXPECT_NEAR(target->vKnockVelocity.x, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(target->vKnockVelocity.y, 0.0f);
  // The knock (0, 30, 40) loses its vertical 30 and keeps half of the 40.
  EXPECT_NEAR(target->vKnockVelocity.z, 20.0f, 1e-4f);
  EXPECT_FLOAT_EQ(target->fWobbleTime, 6.0f);
  // The wobble is half of damage plus stagger, capped at 30: a damage of 20 would give (20 + 10) /
  // 2 = 15, and a sum above 60 meets the cap.
  EXPECT_NEAR(Length(target->vWobble), std::fmin((damage + 10.0f) / 2.0f, 30.0f), 1e-3f);
  EXPECT_FLOAT_EQ(target->vWobble.y, 0.0f);
  EXPECT_EQ(target->damageRecord.bPending, 0);
  EXPECT_EQ(target->damageRecord.iReaction, -1);
  // A hit that is held does not record its attacker, whereas the breaking hit in a later test
  // does.
  EXPECT_EQ(target->pLastAttacker, nullptr);
}

TEST_F(DamageStepTest, ACounterThatStartsTakesNoKnockOrVoice) {
  // Lets the Attack(16) attempt succeed. The counter then replaces the voice and the knock that
  // follow a failed attempt.
  target->counter_starts = true;
  HitPlan plan;
  plan.knock = {0.0f, 0.0f, 40.0f, 0.0f};
  HitAndApply(plan);
  EXPECT_TRUE(Called("Attack(16)"));
  EXPECT_TRUE(target->CallsOf("PlayVoice").empty());
  EXPECT_FLOAT_EQ(Length(target->vKnockVelocity), 0.0f);
}

TEST_F(DamageStepTest, ABreakingHitStartsABreakInWhichEveryHitReacts) {
  // Stagger 50 against 5 poise: the result is clamped to 0 and does not become negative, and the
  // break of 120 starts.
  target->fPoise = 5.0f;
  HitPlan plan;
  plan.reaction = 2;
  plan.stagger = 50.0f;
  plan.knock = {0.0f, 20.0f, 40.0f, 0.0f};
  plan.position = {100.0f, 50.0f, 0.0f, 0.0f};
  HitAndApply(plan);
  EXPECT_FLOAT_EQ(target->fPoise, 0.0f);
  EXPECT_FLOAT_EQ(target->fPoiseBreakTime, 120.0f);
  EXPECT_FLOAT_EQ(target->fPoiseRefillTime, 120.0f);
  // Reaction level 2 starts action 6 with step 14. The voice is kind 2 here, where a hit that is
  // held uses kind 1.
  EXPECT_EQ(target->CallsOf("StartAction"), std::vector<std::string>{"StartAction(6,14,0,-1,0)"});
  EXPECT_TRUE(Called("PlayVoice(2,10)"));
  EXPECT_FALSE(Called("Attack(16)"));
  EXPECT_EQ(target->pLastAttacker, attacker);
  // The attack lies at +x from the target, so the yaw becomes a quarter turn, pi / 2.
  EXPECT_NEAR(target->RotationRef().y, 1.57079633f, 1e-5f);  // facing the attack
  EXPECT_GT(target->vKnockVelocity.y, 0.0f);                 // not flattened

  // A light hit of the break still reacts, and a second break does not
  // start while this one runs.
  target->calls.clear();
  // Out of the reaction action, so the new hit is not weighed against a running knock.
  target->iAction = 0;
  target->fPoise = 50.0f;
  // Any time left here means that the break is still on; 30 differs from the 120 of a new break,
  // so a restart would show.
  target->fPoiseBreakTime = 30.0f;
  plan.stagger = 0.0f;
  plan.reaction = 0;
  plan.knock = {};
  target->vKnockVelocity = {};
  // Steps for which the rig reports a damage motion. The light levels need theirs, and level 0
  // picks step 2 here.
  target->damage_steps = {2};
  HitAndApply(plan);
  EXPECT_EQ(target->CallsOf("StartAction"), std::vector<std::string>{"StartAction(6,2,0,-1,0)"});
  EXPECT_FLOAT_EQ(target->fPoiseBreakTime, 30.0f);
}

TEST_F(DamageStepTest, StaggerOf9999AlwaysBreaksThrough) {
  // Subtracting 9999 would leave most of this poise standing, so the break below comes from the
  // special stagger value and not from poise running out.
  target->fPoiseMax = target->fPoise = 1.0e6f;
  target->iPoiseMode = 1;  // would otherwise hold like armour
  HitPlan plan;
  plan.reaction = 7;
  plan.stagger = 9999.0f;
  HitAndApply(plan);
  EXPECT_FLOAT_EQ(target->fPoiseBreakTime, 120.0f);
  EXPECT_EQ(target->CallsOf("StartAction"), std::vector<std::string>{"StartAction(6,18,0,-1,0)"});
}

// For this name the stagger is dropped from both the poise loss and the wobble, but the 9999 is
// still recognised when deciding whether the hit breaks through.
TEST_F(DamageStepTest, TheOneStaggerProofCharacterLosesNoPoiseAndWobblesByDamageOnly) {
  target->uNameHash = HashName("en29_00");
  HitPlan plan;
  plan.reaction = 2;
  plan.stagger = 9999.0f;
  ASSERT_TRUE(Hit(plan));
  const float damage = target->damageRecord.fDamage;
  target->ApplyDamage();
  EXPECT_FLOAT_EQ(target->fPoise, 100.0f);
  EXPECT_NEAR(Length(target->vWobble), damage / 2.0f, 1e-3f);
  // Its mode still came from the stagger: the hit broke through.
  EXPECT_FLOAT_EQ(target->fPoiseBreakTime, 120.0f);
  EXPECT_EQ(target->CallsOf("StartAction"), std::vector<std::string>{"StartAction(6,14,0,-1,0)"});
}

// The target is already in a break, in which a hit normally reacts. Poise mode 2, ability 2 and
// the stun status each override that, and the step falls back to trying the counter.
TEST_F(DamageStepTest, ArmourAndHoldsStopTheReaction) {
  struct Case {
    const char* name;
    std::function<void(HitCharacter&)> setup;
    bool reacts;
  };
  const Case cases[] = {
      {"broken", [](HitCharacter&) {}, true},
      {"poise mode 2", [](HitCharacter& t) { t.iPoiseMode = 2; }, false},
      {"ability 2", [](HitCharacter& t) { t.AddAbility(2); }, false},
      {"stunned", [](HitCharacter& t) { t.uStatusBits |= 1u << 2; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target->calls.clear();
    target->iPoiseMode = 0;
    // The target is shared by the cases, so the bits are wiped before each setup; otherwise
    // ability 2 would still hold in the stunned row.
    target->uAbilityBits = target->uStatusBits = 0;
    target->fPoiseBreakTime = 50.0f;
    target->fPoise = 100.0f;
    c.setup(*target);
    HitPlan plan;
    plan.reaction = 3;
    plan.stagger = 10.0f;
    HitAndApply(plan);
    EXPECT_EQ(!target->CallsOf("StartAction").empty(), c.reacts);
    EXPECT_EQ(Called("Attack(16)"), !c.reacts);
    // Mode 2 is armour: no poise lost.
    if (c.name == std::string("poise mode 2")) {
      EXPECT_FLOAT_EQ(target->fPoise, 100.0f);
    }
  }
}

TEST_F(DamageStepTest, ReactionsByLevelAndKnock) {
  struct Case {
    const char* name;
    int32_t level;
    int direction;
    // The damage motions the rig offers. Levels 2, 3 and 7 start without any, while level 0 needs
    // its own and returns to idle if it is absent.
    std::vector<int> motions;
    int mode;
    float old_knock_y;
    const char* call;
  };
  // Direction shifts the step of the light levels: level 0 from direction 1 gives step 3, level 1
  // from direction 2 gives step 8. Levels 4 and 5 give step 18 when the target is in mode 2 or its
  // old knock still rises, here at 17. Level 10 starts neither an action nor idle.
  const Case cases[] = {
      {"level 2", 2, 0, {}, 1, 0.0f, "StartAction(6,14,0,-1,0)"},
      {"level 3", 3, 0, {}, 1, 0.0f, "StartAction(6,14,0,-1,0)"},
      {"level 7", 7, 0, {}, 1, 0.0f, "StartAction(6,18,0,-1,0)"},
      {"level 0 from the right", 0, 1, {3}, 1, 0.0f, "StartAction(6,3,0,-1,0)"},
      {"level 1 from behind", 1, 2, {8}, 1, 0.0f, "StartAction(6,8,0,-1,0)"},
      {"level 0 without its motion", 0, 3, {}, 1, 0.0f, "ReturnToIdle()"},
      {"level 4 in the air", 4, 0, {2}, 2, 0.0f, "StartAction(6,18,0,-1,0)"},
      {"level 5 still rising", 5, 0, {2}, 1, 17.0f, "StartAction(6,18,0,-1,0)"},
      {"level 10", 10, 0, {2}, 1, 0.0f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target->calls.clear();
    target->fHp = 100.0f;
    target->fPoiseBreakTime = 50.0f;
    target->iMode = c.mode;
    target->damage_steps = {c.motions.begin(), c.motions.end()};
    target->vKnockVelocity = {0.0f, c.old_knock_y, 0.0f, 0.0f};
    HitPlan plan;
    plan.reaction = c.level;
    ASSERT_TRUE(Hit(plan));
    // Set after the hit and before the step, so that it replaces the direction the hit worked out.
    target->iKnockDirection = c.direction;
    target->ApplyDamage();
    const std::vector<std::string> actions = target->CallsOf("StartAction");
    const std::vector<std::string> idles = target->CallsOf("ReturnToIdle");
    // Both call lists are joined so that one comparison proves that the expected call happened
    // once and the other kind did not.
    std::vector<std::string> got = actions;
    got.insert(got.end(), idles.begin(), idles.end());
    EXPECT_EQ(got, c.call != nullptr ? std::vector<std::string>{c.call} : std::vector<std::string>{});
  }
}

// Level 10 starts no reaction. The target is held in place by its own hit-stop, with time 120 at
// scale 0.015.
TEST_F(DamageStepTest, Level10HoldsTheCharacterInItsOwnHitStop) {
  target->fPoiseBreakTime = 50.0f;
  HitPlan plan;
  plan.reaction = 10;
  plan.hit_stop = 3.0f;
  HitAndApply(plan);
  EXPECT_EQ(target->bHitStop, 1);
  EXPECT_FLOAT_EQ(target->fHitStopTime, 120.0f);
  EXPECT_FLOAT_EQ(target->fHitStopScale, 0.015f);
}

TEST_F(DamageStepTest, AWeakerKnockDuringAReactionKeepsTheRunningOneUnlessItTurnsVertically) {
  struct Case {
    const char* name;
    Float4 running;
    Float4 knock;
    bool replaced;
  };
  // Strength is the size of the knock: 50 loses to 100 and beats 30. In the third row the new
  // knock is about 22 long against about 102, yet it wins because it points down while the running
  // one points up; with both upward it loses.
  const Case cases[] = {
      {"weaker", {0, 0, 100, 0}, {0, 0, 50, 0}, false},
      {"stronger", {0, 0, 30, 0}, {0, 0, 50, 0}, true},
      {"weaker, downward against upward", {0, 20, 100, 0}, {0, -10, 20, 0}, true},
      {"weaker, both upward", {0, 20, 100, 0}, {0, 10, 20, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target->calls.clear();
    // Action 6 marks a running reaction, and only then is the new knock compared with the old one.
    target->iAction = 6;
    target->iActionStep = 14;
    target->fPoiseBreakTime = 50.0f;
    target->vKnockVelocity = c.running;
    HitPlan plan;
    plan.reaction = 2;
    plan.knock = c.knock;
    plan.position = {0.0f, 50.0f, -100.0f, 0.0f};
    HitAndApply(plan);
    if (c.replaced) {
      EXPECT_NEAR(target->vKnockVelocity.y, c.knock.y, 1e-4f);
      EXPECT_NEAR(target->vKnockVelocity.z, c.knock.z, 1e-4f);
      EXPECT_FALSE(target->CallsOf("StartAction").empty());
    } else {
      EXPECT_FLOAT_EQ(target->vKnockVelocity.y, c.running.y);
      EXPECT_FLOAT_EQ(target->vKnockVelocity.z, c.running.z);
      // When the running knock is kept the reaction is not restarted either, although the target
      // is in a break.
      EXPECT_TRUE(target->CallsOf("StartAction").empty());
    }
  }
}

struct DefeatSeen {
  void* context = nullptr;
  int calls = 0;
  int value = -1;
};

// The callback is a plain function, so its state travels through the context pointer, which must
// be the address of a DefeatSeen for the cast to be valid.
void OnDefeat(void* context, int value) {
  auto* seen = static_cast<DefeatSeen*>(context);
  seen->context = context;
  seen->value = value;
  ++seen->calls;
}

// Each kind tried counts as a defeated enemy, but only kind 0 adds to the score count; 5 and 6 do
// not.
TEST_F(DamageStepTest, AKillingHitOnAnEnemyShowsCountsAndStartsTheDefeat) {
  struct Case {
    int kind;
    int scores;
  };
  for (const Case c : {Case{0, 1}, Case{5, 0}, Case{6, 0}}) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind);
    *stage = FakeStage{};
    target->calls.clear();
    target->fHp = 10.0f;
    target->fPoiseBreakTime = 0.0f;
    DefeatSeen seen;
    target->pfnOnDefeat = &OnDefeat;
    // The record lives for one pass of the loop, so callback and context are set again before each
    // hit.
    target->pOnDefeatContext = &seen;
    target->PositionRef() = {5.0f, 10.0f, 0.0f, 0.0f};
    HitPlan plan;
    plan.kind = c.kind;
    plan.reaction = 0;
    plan.power = 100.0f;
    plan.crit_rate = 2.0f;
    ASSERT_TRUE(Hit(plan));
    const float damage = target->damageRecord.fDamage;
    target->ApplyDamage();
    EXPECT_FLOAT_EQ(target->fHp, 0.0f);
    ASSERT_EQ(stage->popups.size(), 1u);
    // The number appears 100 above the target's position, whose y is 10.
    EXPECT_FLOAT_EQ(stage->popups[0].position.y, 110.0f);
    // The amount is the damage of the hit cut to a whole number, not the 10 hit points that were
    // left to lose.
    EXPECT_EQ(stage->popups[0].amount, static_cast<int>(damage));
    EXPECT_TRUE(stage->popups[0].critical);
    EXPECT_EQ(stage->popups[0].character, target);
    EXPECT_TRUE(Called("PlayVoice(0,-1)"));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.context, &seen);
    EXPECT_EQ(seen.value, 0);
    EXPECT_EQ(stage->enemy_defeats, 1);
    EXPECT_EQ(stage->defeat_scores, c.scores);
    EXPECT_EQ(target->CallsOf("StartAction"), std::vector<std::string>{"StartAction(7,0,0,-1,0)"});
    EXPECT_TRUE(target->CallsOf("PlayVoice").size() == 1);  // no hurt voice once dead
    target->fHp = 100.0f;
  }
}

TEST_F(DamageStepTest, APartyCharacterShowsNoNumberAndCountsNoDefeat) {
  // Kind 0 on the character means a party member. It dies with the same voice as an enemy, but the
  // stage hears nothing of it.
  target->SetKind(0);
  target->fHp = 1.0f;
  HitAndApply(HitPlan{});
  EXPECT_FLOAT_EQ(target->fHp, 0.0f);
  EXPECT_TRUE(stage->popups.empty());
  EXPECT_EQ(stage->enemy_defeats, 0);
  EXPECT_TRUE(Called("PlayVoice(0,-1)"));
}

TEST_F(DamageStepTest, SomeStatesCostNoHitPointsButTheHitStillReacts) {
  struct Case {
    const char* name;
    // std::function and not a function pointer, because the result screen row captures the fixture
    // to reach the stage.
    std::function<void(HitCharacter&)> setup;
  };
  const Case cases[] = {
      {"ability 1", [](HitCharacter& t) { t.AddAbility(1); }},
      {"result screen", [&](HitCharacter&) { stage->result_shown = true; }},
      {"switch request 0", [](HitCharacter& t) { t.SetRequestFlag(0); }},
      {"switch request 1", [](HitCharacter& t) { t.SetRequestFlag(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target->calls.clear();
    target->uAbilityBits = target->uRequestFlags = 0;
    stage->result_shown = false;
    target->fPoiseBreakTime = 50.0f;
    HitPlan plan;
    plan.reaction = 2;
    // Far more than the 100 hit points, so an unchanged value shows that the loss was skipped and
    // not merely small.
    plan.power = 500.0f;
    ASSERT_TRUE(Hit(plan));  // the request flags would refuse the hit itself
    // Applied after the hit has been accepted and before the step, which is where these states are
    // looked at.
    c.setup(*target);
    target->ApplyDamage();
    EXPECT_FLOAT_EQ(target->fHp, 100.0f);
    EXPECT_EQ(target->CallsOf("StartAction"), std::vector<std::string>{"StartAction(6,14,0,-1,0)"});
  }
}

TEST_F(DamageStepTest, TheAttackersAbility3EmptiesTheHitPoints) {
  attacker->AddAbility(3);
  HitPlan plan;
  // With no power behind the hit, the drop from 100 to 0 can come only from the attacker's
  // ability.
  plan.power = 0.0f;
  HitAndApply(plan);
  EXPECT_FLOAT_EQ(target->fHp, 0.0f);
  EXPECT_TRUE(Called("PlayVoice(0,-1)"));
}

// Build-up 2 leads to status 2 and build-up 4 to status 4 once the amount reaches the limit. Equip
// effect 2 suppresses status 4 only, the stun still arrives.
TEST_F(DamageStepTest, BuildUpsReachTheirStatusesAndEffect2DropsTheHolds) {
  struct Case {
    const char* name;
    int equip2;
    int32_t stun;
    int32_t hold;
    bool stunned;
    bool held;
  };
  const Case cases[] = {
      {"both pass", 0, 20, 20, true, true},
      {"effect 2", 1, 20, 20, true, false},
      {"below the limit", 0, 5, 5, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    target->uStatusBits = 0;
    // Build-ups stay on the target between hits, so they start from 0 in each case: 20 passes the
    // limit of 10, 5 does not.
    target->fBuildUp[2] = target->fBuildUp[4] = 0.0f;
    target->fBuildUpLimit[2] = target->fBuildUpLimit[4] = 10.0f;
    target->cEquipEffect[2] = static_cast<int8_t>(c.equip2);
    HitPlan plan;
    plan.build_ups[2] = c.stun;
    plan.build_ups[4] = c.hold;
    HitAndApply(plan);
    EXPECT_EQ(target->TestStatus(2), c.stunned);
    EXPECT_EQ(target->TestStatus(4), c.held);
    if (!c.stunned) {
      // An amount below the limit is kept for later hits and not discarded.
      EXPECT_FLOAT_EQ(target->fBuildUp[2], 5.0f);
    }
  }
}

// ------------------------------------------------------------ landed hits

TEST_F(DamageStepTest, LandedHitsGiveHitStopThenTheZoomPulseAndShake) {
  cameras->followed = target;
  target->pCamera = FakeCameraManager();
  target->landedHits.bHitLanded = 1;
  target->landedHits.iImpactScore = 60;
  target->landedHits.fHitShake = 3.0f;
  target->landedHits.fHitPause = 4.0f;
  target->ApplyDamage();
  EXPECT_TRUE(IsSlowMotionActive());  // the hit-stop of a followed character
  EXPECT_FLOAT_EQ(target->fHitZoom, 2.5f);
  EXPECT_TRUE(cameras->zoom_pulses.empty());
  ASSERT_EQ(cameras->shakes.size(), 1u);
  EXPECT_FLOAT_EQ(cameras->shakes[0].strength, 3.0f);
  EXPECT_FLOAT_EQ(cameras->shakes[0].duration, 8.0f);
  EXPECT_TRUE(cameras->shakes[0].no_falloff);
  EXPECT_FALSE(cameras->shakes[0].has_origin);
  // The landed hits are consumed in one step, so the later steps of this test add no second shake
  // or zoom.
  EXPECT_EQ(target->landedHits.bHitLanded, 0);
  EXPECT_EQ(target->landedHits.iImpactScore, 0);
  EXPECT_EQ(target->bAttackHit, 1);

  // Its own hit-stop holds the pulse too.
  CancelSlowMotion();
  // Replaces the hold just cancelled with the character's own, to show that either one alone
  // delays the pulse.
  target->fHitStopTime = 1.0f;
  target->ApplyDamage();
  EXPECT_TRUE(cameras->zoom_pulses.empty());

  target->fHitStopTime = 0.0f;
  target->ApplyDamage();
  ASSERT_EQ(cameras->zoom_pulses.size(), 1u);
  EXPECT_FLOAT_EQ(cameras->zoom_pulses[0].x, 2.5f);
  EXPECT_FLOAT_EQ(cameras->zoom_pulses[0].y, 40.0f);
  EXPECT_FLOAT_EQ(cameras->zoom_pulses[0].z, 25.0f);
  // -1 marks that no pulse is waiting, so the next step would not send it again.
  EXPECT_FLOAT_EQ(target->fHitZoom, -1.0f);
}

TEST_F(DamageStepTest, ZoomByImpactScoreOnlyForTheFollowedCharacter) {
  target->pCamera = FakeCameraManager();
  struct Case {
    int score;
    bool followed;
    float zoom;
  };
  // Score 4 gives 1.1, which together with the 2.5 for 60 above fits 1 + score / 40; 200 would
  // then be 6 and shows the cap at 2.5. Score 0 sets no zoom at all, nor does a character the
  // camera does not follow.
  for (const Case c :
       {Case{4, true, 1.1f}, Case{0, true, 0.0f}, Case{60, false, 0.0f}, Case{200, true, 2.5f}}) {
    SCOPED_TRACE(::testing::Message() << "score " << c.score);
    cameras->followed = c.followed ? target : nullptr;
    target->fHitZoom = 0.0f;
    target->landedHits.bHitLanded = 1;
    target->landedHits.iImpactScore = c.score;
    target->ApplyDamage();
    EXPECT_NEAR(target->fHitZoom, c.zoom, 1e-5f);
    // Slow motion is not part of the target, so it has to be ended here or it would run on into
    // the next case.
    CancelSlowMotion();
  }
}

TEST_F(DamageStepTest, TheHitsShakeGoesToTheFollowingCamera) {
  cameras->followed = target;
  target->pCamera = FakeCameraManager();
  // A pulse left waiting from before; taking a hit drops it, as the -1 at the end shows.
  target->fHitZoom = 2.0f;
  HitPlan plan;
  plan.shake = 6.0f;
  HitAndApply(plan);
  ASSERT_EQ(cameras->shakes.size(), 1u);
  EXPECT_FLOAT_EQ(cameras->shakes[0].strength, 6.0f);
  EXPECT_FLOAT_EQ(cameras->shakes[0].duration, 8.0f);
  EXPECT_FLOAT_EQ(target->fHitZoom, -1.0f);
}

}  // namespace
