// The step phases around the movement: a step time of 0, the cap of 3 time
// units, gravity by action and step with the attack's hover and the
// landing stop, turning by the step table and the attack's turn entries
// (the half turn included), the hold's timer and effect, the stun's
// wobble, the held target's upkeep, the fall-out recovery, and the charge
// inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "action_rig.h"
#include "attack_table_fixture.h"
#include "system/frame_time.h"
#include "system/random.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// The pair numbers choose which list of the running attack's data a test fills: this one for the
// hover entries, the next for the turn entries.
constexpr int kHoverPair = 15;
constexpr int kTurnPair = 12;

// Attack entries are rows of 32-bit integers, and some words carry a float's bit pattern. Copying
// the bytes keeps that pattern, where a cast would turn 1.5 into 1.
int32_t Bits(float f) {
  int32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// A heading in degrees in [0, 360).
float Degrees(float radians) {
  // fmod keeps the sign of its first argument, so -90 degrees stays -90 here and becomes 270 on
  // the next line.
  const float d = std::fmod(radians * 180.0f / kPi, 360.0f);
  return d < 0.0f ? d + 360.0f : d;
}

// Shared ground for the phase tests. Each test calls one or more phases directly on a character
// from Live, so the fields set beforehand are the whole input of the phase.
class PhasesTest : public ActionTest {
 protected:
  // A live character on the ground, idle, at step time 0.5.
  template <class T = ActionCharacter>
  T& Live() {
    // The type parameter lets a test take a recording or a gauge character with the same starting
    // state. A test may hold several at once.
    T& c = Make<T>();
    c.fMaxHp = c.fHp = 100.0f;
    c.iMode = 1;
    c.iAction = 0;
    // Expected values below come from this half unit: a rate of 3 a unit changes a value by 1.5 in
    // one call.
    c.fStepTime = 0.5f;
    return c;
  }

  // Kept in the fixture so that the attack data outlives the Run call and can still be read when
  // the phase runs.
  RunningAttacks attacks_;
};

TEST_F(PhasesTest, AStepTimeOfZeroLeavesFacingDisplacementAndGravity) {
  ActionCharacter& c = Live();
  // In the air with a velocity and a turn target away from the heading, each of the three phases
  // would have something to change if time passed.
  c.iMode = 2;
  c.fStepTime = 0.0f;
  c.SetHeading(0.2f);
  c.vTurnTarget = {0, 1.5f, 0, 0};
  c.vVelocity = {3, 4, 5, 0};
  // ApplyVelocity must leave this 7 standing. Writing velocity times zero over it would lose a
  // displacement set earlier.
  c.vStepExtra = {7, 0, 0, 0};
  c.UpdateTurn();
  c.ApplyVelocity();
  c.ApplyGravity();
  EXPECT_EQ(c.RotationRef().y, 0.2f);
  EXPECT_EQ(c.vTurnTarget.y, 1.5f);
  EXPECT_EQ(c.vStepExtra.x, 7.0f);
  EXPECT_EQ(c.vVelocity.y, 4.0f);
}

TEST_F(PhasesTest, VelocityAndGravityUseAtMostThreeTimeUnits) {
  // The three times lie below, at and above the cap. At 6 the step counts as 3, so x moves by 6
  // and the upward speed falls from 10 to 1.
  for (const float t : {0.5f, 3.0f, 6.0f}) {
    SCOPED_TRACE(t);
    ActionCharacter& c = Live();
    c.iMode = 2;
    c.fStepTime = t;
    c.vVelocity = {2, 10, -4, 0};
    // The displacement is taken before gravity acts, so it uses the full upward speed of 10. With
    // the two calls swapped, y would come out smaller.
    c.ApplyVelocity();
    const float m = std::min(t, 3.0f);
    EXPECT_EQ(c.vStepExtra.x, 2.0f * m);
    EXPECT_EQ(c.vStepExtra.y, 10.0f * m);
    EXPECT_EQ(c.vStepExtra.z, -4.0f * m);
    c.ApplyGravity();  // idle: 3 a unit
    EXPECT_EQ(c.vVelocity.y, 10.0f - 3.0f * m);
  }
}

TEST_F(PhasesTest, GravityByActionAndStep) {
  struct Case {
    const char* what;
    int action, step, mode;
    float velocity;
    float after;
    bool hovers = false;
    float root_y = 0.0f;
    float knock = 0.0f;
  };
  // With half a unit per call, idle pulls by 1.5, the walk by 2.25 and the swing step by 0.09. A
  // hovering attack that falls loses 1.125 whatever its step; one that rises takes the ordinary
  // 1.5. A motion that lifts the body zeroes the velocity unless the attack hovers.
  const Case cases[] = {
      {"idle", 0, 0, 2, 0.0f, -1.5f},
      {"walk", 1, 2, 2, 0.0f, -2.25f},
      {"the damage step 10", 6, 10, 2, 0.0f, -0.045f},
      {"a step without a row", 0, 3, 2, 1.0f, 1.0f},
      {"a damage step beyond the rows", 6, 48, 2, 1.0f, 1.0f},
      {"the link special", 8, 2, 2, 1.0f, 1.0f},
      {"an attack", 3, 0, 2, 0.0f, -1.5f},
      {"an attack's swing step", 3, 2, 2, 0.0f, -0.09f},
      {"a hovering attack falling", 3, 2, 2, -1.0f, -2.125f, true},
      {"a hovering attack rising", 3, 0, 2, 1.0f, -0.5f, true},
      {"an attack whose motion lifts the body", 3, 0, 2, -4.0f, 0.0f, false, 5.0f},
      {"a hovering attack whose motion lifts the body", 3, 0, 2, -1.0f, -2.125f, true, 5.0f},
      {"landing: the fall stops", 0, 0, 1, -1.0f, 0.0f, false, 0.0f, -2.0f},
      {"on the ground a knock-up still rises", 0, 0, 1, -1.0f, -2.5f, false, 0.0f, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActionCharacter& ch = Live();
    // An attack needs running data even when it does not hover, so the list is then empty instead
    // of left out.
    if (c.action == 3)
      attacks_.Run(ch, {{kHoverPair, c.hovers ? std::vector<std::vector<int32_t>>{{0, 0, 0, 4}}
                                              : std::vector<std::vector<int32_t>>{}}});
    // Action and step are written after Run, so the phase sees the values of the case whatever Run
    // sets up.
    ch.iAction = c.action;
    ch.iActionStep = c.step;
    ch.iMode = c.mode;
    ch.vVelocity.y = c.velocity;
    ch.vRootPrev.y = c.root_y;
    ch.vKnockVelocity.y = c.knock;
    // This lies above the landing cap of 0.9, so the cap shows when it acts and 0.95 survives when
    // it does not.
    ch.fKnockDamping = 0.95f;
    ch.ApplyGravity();
    EXPECT_NEAR(ch.vVelocity.y, c.after, 1e-5f);
    if (c.mode == 1) {
      // The landing stop takes the knock-back's fall too and caps its
      // damping.
      const bool stopped = c.after == 0.0f;
      // With a knock of -2 the landing clears both falls. With a knock of 4 nothing stops: the
      // knock stays and gravity takes the velocity from -1 to -2.5.
      EXPECT_EQ(ch.vKnockVelocity.y, stopped ? 0.0f : c.knock);
      EXPECT_EQ(ch.fKnockDamping, stopped ? 0.9f : 0.95f);
    }
  }
}

TEST_F(PhasesTest, TurningByTheStepTableAndTheAttacksTurnEntries) {
  struct Case {
    const char* what;
    int action, step;
    float heading, target;  // degrees
    float after;            // degrees
    // When set, the turn target ends at the heading just reached and not at the one asked for. A
    // jump or damage step leaves the target as it was.
    bool target_follows;
    float turn_entry = 0.0f;  // value of one holding turn entry
    bool has_target = false;
    bool move_held = true;
  };
  // Step time 0.5: 32 degrees a unit turn 16 a step.
  const Case cases[] = {
      {"a half turn of +180 goes the positive way", 0, 0, 180, 0, 196, true},
      {"a half turn of -180 goes the positive way too", 0, 0, 0, 180, 16, true},
      {"the short way back across 0", 0, 0, 10, 350, 354, true},
      {"within the rate the target is reached", 0, 0, 20, 30, 30, true},
      {"a step without a row does not turn", 0, 5, 20, 90, 20, true},
      {"a jump step does not follow", 4, 2, 20, 90, 36, false},
      {"a damage step does not turn", 6, 3, 20, 90, 20, false},
      {"an attack without turn entries", 3, 0, 20, 90, 20, true},
      {"an attack turn entry with the move input", 3, 0, 0, 90, 24, true, 1.5f},
      {"an attack turn entry without the move input", 3, 0, 0, 90, 6, true, 1.5f, false, false},
      {"an attack turn entry with a held target", 3, 0, 0, 90, 72, true, 1.5f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActionCharacter& ch = Live();
    if (c.action == 3) {
      std::vector<std::vector<int32_t>> entries;
      // Two entries hold at once, and the turn follows 1.5: 16 degrees times 1.5 is 24. The sum of
      // both would give 28, and the 0.25 alone would give 4.
      if (c.turn_entry != 0.0f) entries = {{0, 0, 0, Bits(0.25f)}, {0, 0, 0, Bits(c.turn_entry)}};
      attacks_.Run(ch, {{kTurnPair, entries}});
    }
    ch.iAction = c.action;
    ch.iActionStep = c.step;
    // A held target triples the attack's turn, from 24 to 72 degrees, even without the move input.
    // With neither of them it drops to a quarter, 6 degrees.
    ch.bHasTarget = c.has_target ? 1 : 0;
    // Bit 0 of the request bits is the move input.
    ch.uRequestBits = c.move_held ? 1u : 0u;
    ch.SetHeading(c.heading * kPi / 180.0f);
    ch.vTurnTarget = {0, c.target * kPi / 180.0f, 0, 0};
    ch.UpdateTurn();
    // Both sides are compared in degrees from 0 to 360, so a heading stored as a negative angle
    // still matches. Going from 10 towards 350 by 16 gives -6, which reads as 354.
    EXPECT_NEAR(Degrees(ch.RotationRef().y), c.after, 1e-3f);
    EXPECT_NEAR(Degrees(ch.vTurnTarget.y), c.target_follows ? c.after : c.target, 1e-3f);
  }
}

TEST_F(PhasesTest, TheHoldCountsDownOnlyInItsReactionAndShowsItsEffect) {
  ActionCharacter& c = Live();
  c.uStatusBits = 1u << 4;
  c.fStatusTime[4] = 10.0f;
  // Action 6 at step 41 is the reaction in which the hold's time runs. Here it falls by the step
  // time, from 10 to 9.5.
  c.iAction = 6;
  c.iActionStep = 41;
  c.UpdateStatusEffects();
  EXPECT_EQ(c.fStatusTime[4], 9.5f);
  ASSERT_EQ(fx->plays.size(), 1u);
  const EffectPlayRequest& r = fx->plays[0];
  EXPECT_EQ(r.effect_id, 31);
  // No body with "lback": the root, half the height up.
  EXPECT_EQ(r.bone, 0);
  EXPECT_EQ(r.offset.y, 0.5f * c.GetHeight());
  EXPECT_FLOAT_EQ(r.scale.x, c.GetRadius() / 70.0f);
  // The handle of the started effect is kept, and it marks the effect as running for the calls
  // that follow.
  EXPECT_EQ(c.iStatusEffect[4], 0);

  // Out of the reaction the time stands; the running effect is kept.
  c.iAction = 0;
  c.iActionStep = 0;
  // Two more calls show that the effect is not started again while it runs: the count of plays
  // stays at 1.
  c.UpdateStatusEffects();
  c.UpdateStatusEffects();
  EXPECT_EQ(c.fStatusTime[4], 9.5f);
  EXPECT_EQ(fx->plays.size(), 1u);
  EXPECT_TRUE(c.TestStatus(4));
}

TEST_F(PhasesTest, AStatusThatRunsOutIsCleared) {
  ActionCharacter& c = Live();
  c.uStatusBits = (1u << 2) | (1u << 6);
  // Less than one step is left, so the time would reach -0.25. It is held at 0, the status bit
  // goes and a cooldown of 60 begins.
  c.fStatusTime[2] = 0.25f;
  c.fStatusTime[6] = 100.0f;
  c.uBuildUpBits = (1u << 2) | (1u << 4);
  // The bit is still set although the amount is already 0, which is the state the phase has to
  // tidy up. Bit 4 with 3.0 is the one that must stay.
  c.fBuildUp[2] = 0.0f;
  c.fBuildUp[4] = 3.0f;
  c.UpdateStatusEffects();
  EXPECT_FALSE(c.TestStatus(2));
  EXPECT_EQ(c.fStatusTime[2], 0.0f);
  EXPECT_EQ(c.fStatusCooldown[2], 60.0f);
  EXPECT_TRUE(c.TestStatus(6));
  EXPECT_EQ(c.fStatusTime[6], 99.5f);
  // A build-up that fell to 0 loses its bit; one above 0 keeps it.
  EXPECT_EQ(c.uBuildUpBits, 1u << 4);
}

TEST_F(PhasesTest, TheStunsWobbleRestartsAtEachMultipleOf15WithTheSeededDraws) {
  ActionCharacter& c = Live();
  c.uStatusBits = 1u << 2;
  c.fStatusTime[2] = 31.0f;
  GetGameRandom()->SetSeed(4242);
  // A second generator with the same seed predicts the draws, so the test needs no fixed numbers.
  // It agrees only while both draw equally often and in the same order.
  CGameRandom expected;
  expected.SetSeed(4242);
  std::vector<float> wobbles_at;
  // Forty half steps take the time from 31 down to 11, past 30 and 15 but not as far as 0.
  for (int i = 0; i < 40; ++i) {
    // Zeroed before each call, so a value other than 0 afterwards means that this very call
    // started a wobble.
    c.fWobbleTime = 0.0f;
    c.UpdateStatusEffects();
    if (c.fWobbleTime == 0.0f) continue;
    wobbles_at.push_back(c.fStatusTime[2]);
    EXPECT_EQ(c.fWobbleTime, 15.0f);
    EXPECT_EQ(c.fWobbleLength, 15.0f);
    // The draws go z, y, x, one statement each, because the order of draws decides which axis gets
    // which number. Each lies between 0 and 4.
    const float z = static_cast<float>(expected.NextPositive() % 5);
    const float y = static_cast<float>(expected.NextPositive() % 5);
    const float x = static_cast<float>(expected.NextPositive() % 5);
    EXPECT_EQ(c.vWobble.x, x);
    EXPECT_EQ(c.vWobble.y, y);
    EXPECT_EQ(c.vWobble.z, z);
  }
  // The restart comes once the time has dropped below the multiple: at exactly 30.0 nothing
  // happens, and the next step, at 29.5, starts it.
  EXPECT_EQ(wobbles_at, (std::vector<float>{29.5f, 14.5f}));
}

TEST_F(PhasesTest, TheHeldTargetsUpkeep) {
  struct Case {
    const char* what;
    bool held_alive;
    float held_distance;
    bool candidate;    // the camera offers one
    float nearest_at;  // 0: none in the list
    bool nearest_alive;
    bool followed;
    const char* holds;  // "held", "candidate", "nearest" or "none"
  };
  // A dead target is replaced by the camera's candidate, then by the nearest in the list. A live
  // one is let go for distance alone, and just by the character the camera follows: 1801 releases
  // it there and keeps it otherwise.
  const Case cases[] = {
      {"a live target near", true, 500, true, 0, true, true, "held"},
      {"a dead target: the camera's candidate first", false, 500, true, 1000, true, false, "candidate"},
      {"a dead target: then the nearest within 1500", false, 500, false, 1000, true, false, "nearest"},
      {"a dead target: none within 1500", false, 500, false, 1600, true, false, "none"},
      {"a dead target: a dead nearest drops the lock", false, 500, false, 1000, false, false, "none"},
      {"followed: beyond 1800 the target is released", true, 1801, false, 0, true, true, "none"},
      {"not followed: beyond 1800 it is kept", true, 1801, false, 0, true, false, "held"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh fakes and an empty list for each case, so a stopped effect or a listed character from
    // the case before cannot satisfy this one.
    InstallFakeCameras();
    InstallFakeEffects();
    GetCastList(1)->ClearList();
    ActionCharacter& me = Live();
    ActionCharacter& held = Live();
    ActionCharacter& offered = Live();
    ActionCharacter& nearest = Live();
    for (ActionCharacter* other : {&held, &offered, &nearest}) {
      // The others are set up as enemies that have appeared, which leaves health and distance to
      // decide whether one is taken.
      other->SetKind(1);
      other->bAppeared = 1;
    }
    held.SetPosition({0, 0, c.held_distance, 0});
    if (!c.held_alive) held.fHp = 0.0f;
    nearest.SetPosition({c.nearest_at, 0, 0, 0});
    if (!c.nearest_alive) nearest.fHp = 0.0f;
    // Just the nearest is put in the list. The held target is reached through pTarget and the
    // offered one through the camera, so each source can be told apart.
    if (c.nearest_at > 0.0f) GetCastList(1)->Append(&nearest);
    me.pCamera = FakeCameraManager();
    cameras->lock_on = c.candidate ? &offered : nullptr;
    cameras->followed = c.followed ? &me : nullptr;
    me.bHasTarget = 1;
    me.pTarget = &held;
    // A recognisable handle, looked for below among the stopped effects.
    me.iTargetMarker = 9;
    me.UpdateLockOn();

    const std::map<std::string, CCast*> expected{
        {"held", &held}, {"candidate", &offered}, {"nearest", &nearest}, {"none", nullptr}};
    EXPECT_EQ(me.pTarget, expected.at(c.holds));
    EXPECT_EQ(me.bHasTarget, std::string(c.holds) != "none" ? 1 : 0);
    // Letting go must also stop the marker effect and forget its handle, checked here for the
    // followed character.
    if (c.followed && std::string(c.holds) == "none") {
      EXPECT_EQ(me.iTargetMarker, -1);
      ASSERT_FALSE(fx->stops.empty());
      EXPECT_EQ(fx->stops.back().handle, 9);
    }
  }
  // The list outlives the test and would keep a pointer to a character made here, so it is emptied
  // at the end.
  GetCastList(1)->ClearList();
}

TEST_F(PhasesTest, ALockedOnWalkerTurnsToItsTarget) {
  for (const int step : {0, 1}) {
    SCOPED_TRACE(step);
    ActionCharacter& me = Live();
    ActionCharacter& target = Live();
    target.bAppeared = 1;
    // The target lies along positive x, which is a heading of a quarter turn, since heading 0
    // points along positive z.
    target.SetPosition({1000, 0, 0, 0});
    me.iAction = 1;
    me.iActionStep = step;
    me.bHasTarget = 1;
    me.pTarget = &target;
    me.vTurnTarget = {};
    me.UpdateLockOn();
    // Only the side and back steps of the walk face the target.
    EXPECT_NEAR(me.vTurnTarget.y, step == 0 ? 0.0f : kPi / 2.0f, 1e-5f);
  }
}

TEST_F(PhasesTest, FallingOutOfTheStage) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int kind;
    Float4 position;
    int action;
    bool fell;
    bool defeated;
  };
  // The height limit is strict, so -5000 itself is no fall, and an infinite coordinate counts as
  // one. An enemy is defeated by it; a party member keeps its health and is just put back.
  const Case cases[] = {
      {"a party member below -5000", 0, {10, -5000.1f, 20, 0}, 0, true, false},
      {"an enemy below -5000", 1, {10, -5000.1f, 20, 0}, 0, true, true},
      {"an enemy at an infinite x", 1, {inf, 0, 20, 0}, 0, true, true},
      {"an enemy already defeated", 1, {10, -inf, 20, 0}, 7, true, false},
      {"at -5000 itself", 1, {10, -5000.0f, 20, 0}, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingCharacter& ch = Live<RecordingCharacter>();
    ch.SetKind(c.kind);
    ch.iAction = c.action;
    // In the air the last ground position is not refreshed. On the ground the call would replace
    // it with the bad position before it could be used.
    ch.iMode = 2;
    ch.vLastGroundPos = {100, 50, -30, 0};
    ch.vVelocity = {1, -90, 2, 0};
    ch.SetPosition(c.position);
    ch.CheckFallOut();
    EXPECT_EQ(ch.bFellOut, c.fell ? 1 : 0);
    if (c.fell) {
      EXPECT_EQ(ch.PositionRef().x, 100.0f);
      // The character returns 300 above the last ground height: 50 + 300 = 350.
      EXPECT_EQ(ch.PositionRef().y, 350.0f);
      EXPECT_EQ(ch.PositionRef().z, -30.0f);
      EXPECT_EQ(ch.vVelocity.y, 0.0f);
      EXPECT_EQ(ch.vVelocity.x, 0.0f);
      // The enemy already in action 7 loses its health too, but the defeat action is not started a
      // second time.
      EXPECT_EQ(ch.fHp, c.kind == 1 ? 0.0f : 100.0f);
    }
    EXPECT_EQ(ch.CallsOf("StartAction"),
              c.defeated ? std::vector<std::string>{"StartAction(7,1,0,-1,0)"} : std::vector<std::string>{});
  }

  // On the ground the last ground position follows the character.
  RecordingCharacter& walker = Live<RecordingCharacter>();
  walker.SetPosition({5, 6, 7, 0});
  walker.CheckFallOut();
  EXPECT_EQ(walker.vLastGroundPos.x, 5.0f);
  EXPECT_EQ(walker.vLastGroundPos.y, 6.0f);
  // Once the walker is in the air the stored position must stay at 5 and not move on to 8.
  walker.iMode = 2;
  walker.SetPosition({8, 9, 10, 0});
  walker.CheckFallOut();
  EXPECT_EQ(walker.vLastGroundPos.x, 5.0f);
}

// The charge grows by the held step and fires when it passes the threshold, not when it reaches
// it: 1.0 does not fire, 1.5 does. Releasing zeroes the charge; the fired mark goes too outside an
// attack and stays within one.
TEST_F(PhasesTest, AChargeFiresOncePerHoldAndOnlyAnAttackAttacks) {
  struct Frame {
    int action;
    float hold;  // -1: released
    float charge;
    int fired;
    std::vector<int> attacks;  // asked so far
  };
  struct Case {
    const char* what;
    int input;
    std::vector<Frame> frames;
  };
  // Threshold 1.0, 0.5 a held step.
  const Case cases[] = {
      {"held outside an attack, released, held again",
       0,
       {{0, 0.5f, 0.5f, 0, {}},
        {0, 0.5f, 1.0f, 0, {}},
        {0, 0.5f, 1.5f, 1, {}},
        {0, 0.5f, 2.0f, 1, {}},
        {0, -1.0f, 0.0f, 0, {}},
        {0, 0.5f, 0.5f, 0, {}}}},
      {"held in an attack: input 1 asks for attack 13 once",
       1,
       {{3, 0.5f, 0.5f, 0, {}}, {3, 0.5f, 1.0f, 0, {}}, {3, 0.5f, 1.5f, 1, {13}}, {3, 0.5f, 2.0f, 1, {13}}}},
      {"released in an attack the mark stays",
       0,
       {{3, 0.75f, 0.75f, 0, {}}, {3, 0.75f, 1.5f, 1, {12}}, {3, -1.0f, 0.0f, 1, {12}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ActionCharacter& ch = Live();
    ch.fChargeThreshold = 1.0f;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE(i);
      const Frame& f = c.frames[i];
      ch.iAction = f.action;
      ch.fHoldStep[c.input] = f.hold;
      // The other input is kept released, so nothing it does can add to the attacks asked for.
      ch.fHoldStep[1 - c.input] = -1.0f;
      ch.UpdateLateEffects();
      EXPECT_EQ(ch.fChargeTime[c.input], f.charge);
      EXPECT_EQ(ch.bChargeFired[c.input], f.fired);
      // The list gathers requests over all frames. It still holds one 13 in the fourth frame, so
      // holding on does not ask again, and outside an attack it stays empty although the mark is
      // set.
      EXPECT_EQ(ch.attacks, f.attacks);
    }
  }
}

TEST_F(PhasesTest, CarryTimeRunsOutAtZero) {
  ActionCharacter& c = Live();
  // The first half unit leaves 0.25. The second would go to -0.25 and is held at 0.
  c.fCarryTime = 0.75f;
  c.UpdateLateEffects();
  EXPECT_EQ(c.fCarryTime, 0.25f);
  c.UpdateLateEffects();
  EXPECT_EQ(c.fCarryTime, 0.0f);
}

TEST_F(PhasesTest, TimersCountWithTheStepTime) {
  ActionCharacter& c = Live();
  c.fActionTime = 3.0f;
  c.fActionStepTime = 1.0f;
  c.fPoiseMax = 100.0f;
  c.fPoiseScale = 1.0f;
  c.fPoise = 20.0f;
  // Less than one step, so the refill ends in this call. It also ends the break at once: its time
  // goes from 5 to 0, not to 4.5.
  c.fPoiseRefillTime = 0.4f;
  c.fPoiseBreakTime = 5.0f;
  // One step takes this from 29.8 to 30.3, late enough after the last hit for the count of hits to
  // be cleared.
  c.fTimeSinceHit = 29.8f;
  c.iHitsTaken = 4;
  c.fPoiseRegenDelay = 0.2f;
  c.StartWobble({3.0f, 0.0f, 0.0f, 0.0f}, 15.0f);
  // Set after StartWobble, which gives the wobble its full time of 15. From 2.2 the step leads to
  // 1.7 and so crosses 2.
  c.fWobbleTime = 2.2f;
  // The step would give 99999.3, and the counter stops at 99999.
  c.fCountUpTime = 99998.8f;
  c.fUnscaledTime = 1.0f;
  c.fInvincibleTime = 0.3f;
  c.UpdateTimers();
  EXPECT_EQ(c.fPrevActionTime, 3.0f);
  EXPECT_EQ(c.fActionTime, 3.5f);
  EXPECT_EQ(c.fPrevActionStepTime, 1.0f);
  EXPECT_EQ(c.fActionStepTime, 1.5f);
  // The refill ran out: the poise is full, then the regeneration tick adds
  // to it and pauses for 1000.
  EXPECT_EQ(c.fPoise, 100.0f);
  EXPECT_EQ(c.fPoiseBreakTime, 0.0f);
  EXPECT_EQ(c.fPoiseRegenTimer, 1000.0f);
  EXPECT_EQ(c.iHitsTaken, 0);
  // The wobble crossed a whole unit: it flips and shrinks to 1.7 / 15.
  EXPECT_FLOAT_EQ(c.fWobbleTime, 1.7f);
  EXPECT_FLOAT_EQ(c.vWobble.x, -3.0f * 1.7f / 15.0f);
  EXPECT_EQ(c.fCountUpTime, 99999.0f);
  // This timer follows the real frame time, unlike its neighbours, which follow the character's
  // step time.
  EXPECT_EQ(c.fUnscaledTime, 1.0f + GetFrameTime());
  // The invincible time is not held at 0: 0.3 less 0.5 leaves -0.2.
  EXPECT_FLOAT_EQ(c.fInvincibleTime, -0.2f);

  // The poise break counts down only on the ground.
  c.fPoiseBreakTime = 5.0f;
  c.iMode = 2;
  c.UpdateTimers();
  EXPECT_EQ(c.fPoiseBreakTime, 5.0f);
  EXPECT_FLOAT_EQ(c.fWobbleTime, 1.2f);
  // From 1.7 to 1.2 no whole unit is crossed, so the offset keeps the size and sign of the call
  // before.
  EXPECT_FLOAT_EQ(c.vWobble.x, -3.0f * 1.7f / 15.0f);
}

// Stands in for a character with two forms: the test sets the form directly, and requests to
// switch are counted without changing it.
class GaugeCharacter : public ActionCharacter {
 public:
  bool second_form = false;
  int switches = 0;
  bool IsSecondForm() override { return second_form; }
  bool RequestSwitch1() override {
    ++switches;
    return true;
  }
};

TEST_F(PhasesTest, GaugeRulesOfTheAbilitiesAndTheSecondForm) {
  // Two units a second, spread over the frames and scaled by the step time of 0.5. At 60 frames a
  // second that would be 1/60 a call.
  const float drain = 2.0f / GetTargetFrameRateF() * 0.5f;
  struct Case {
    const char* what;
    bool second_form;
    int ability;  // -1 none
    bool slow_drain;
    bool switch_back;
    float form_after;
    int switches;
  };
  const Case cases[] = {
      {"a normal form keeps its gauge", false, -1, false, false, 50.0f, 0},
      {"a second form drains", true, -1, false, false, 50.0f - drain, 0},
      {"option flag 4 halves the drain", true, -1, true, false, 50.0f - drain / 2.0f, 0},
      {"a pending switch back asks once", true, -1, false, true, 50.0f - drain, 1},
      {"ability 4 fills the gauge", true, 4, false, false, 100.0f, 0},
      {"ability 0 switches a normal form", false, 0, false, false, 50.0f, 1},
      {"ability 0 stops a second form's drain", true, 0, false, false, 50.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GaugeCharacter& g = Live<GaugeCharacter>();
    g.second_form = c.second_form;
    g.fFormGauge = 50.0f;
    // Starts set in all cases. It is cleared where the second form drains, with no ability in
    // play, and otherwise stays.
    g.bFormExhausted = 1;
    g.bFormSwitchBack = c.switch_back ? 1 : 0;
    if (c.ability >= 0) g.AddAbility(c.ability);
    g.cEquipEffect[4] = c.slow_drain ? 1 : 0;
    g.UpdateGauges();
    EXPECT_FLOAT_EQ(g.fFormGauge, c.form_after);
    EXPECT_EQ(g.switches, c.switches);
    // The pending switch back is used up by the call that acts on it, so the next frame does not
    // ask again.
    EXPECT_EQ(g.bFormSwitchBack, 0);
    EXPECT_EQ(g.bFormExhausted, c.second_form && c.ability == -1 ? 0 : 1);
  }

  // Ability 5 refills the skill gauge; the camera's character copies the
  // attack counter.
  GaugeCharacter& g = Live<GaugeCharacter>();
  g.fMaxSkillGauge = 80.0f;
  g.AddAbility(5);
  g.atkCtrl.SetAttackSerial(12);
  g.UpdateGauges();
  EXPECT_EQ(g.fSkillGauge, 80.0f);
  // Without a camera the counter stays at 0. It takes over the serial of 12 once the camera
  // follows this character.
  EXPECT_EQ(g.iAttackCounter, 0);
  g.pCamera = FakeCameraManager();
  cameras->followed = &g;
  g.UpdateGauges();
  EXPECT_EQ(g.iAttackCounter, 12);
}

}  // namespace
