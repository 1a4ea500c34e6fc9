// The action machine's transitions: the defeat guard, the entry effects of
// idle, jump, attack and special, EndAction's caps and ChangeMode's
// landings, on characters with short motions from the package writer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "action_rig.h"

namespace {

// Motion ids of the action table.
constexpr int kIdle0 = 0;
constexpr int kIdle2 = 2;
constexpr int kJumpIds[] = {10, 11, 12, 13, 14, 15, 16, 17};
constexpr int kDefeatDown = 81;
constexpr int kStun = 2;  // the motion of (6, 41)

// ------------------------------------------------------------ the guard

TEST_F(ActionTest, TheDefeatGuardRedirectsOrRefusesTheRequestsOfTheDead) {
  // Each row puts the character straight into its starting step with no hit points left, then
  // makes one request through StartAction. The guard can send it to (7, 0), drop it, or let it
  // through, and the resulting action and step tell which happened.
  struct Case {
    const char* what;
    bool defeat_motion;  // the set has (7, 0)
    bool ignores_slow;
    int from_action, from_step;
    int action, step;
    // The action and step the character must be in after the request. They equal the starting pair
    // where the request is refused.
    int want_action, want_step;
  };
  const Case cases[] = {
      {"idle becomes the defeat", true, false, 0, 0, 0, 0, 7, 0},
      {"a jump becomes the defeat", true, false, 0, 0, 4, 1, 7, 0},
      {"a damage step becomes the defeat", true, false, 0, 0, 6, 10, 7, 0},
      {"(7, 0) again without its motion changes nothing", false, false, 7, 1, 7, 0, 7, 1},
      {"(7, 0) again with its motion restarts", true, false, 7, 1, 7, 0, 7, 0},
      {"nothing is taken in (7, 2)", true, false, 7, 2, 7, 1, 7, 2},
      {"one that ignores slow motion is never defeated", true, true, 0, 0, 4, 1, 4, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The two sets differ only in motion 80, the one (7, 0) needs. Motion 81 is in both, so the
    // refusal in the row without 80 can't come from a set that lacks 81.
    ActionCharacter& c = k.defeat_motion ? Ready({{kIdle0}, {11}, {53}, {80}, {kDefeatDown}})
                                         : Ready({{kIdle0}, {11}, {53}, {kDefeatDown}});
    c.bIgnoreSlowMotion = k.ignores_slow ? 1 : 0;
    // Writing the fields directly skips the entry effects and the guard, so the StartAction below
    // is the only transition under test.
    c.iAction = k.from_action;
    c.iActionStep = k.from_step;
    c.fHp = 0.0f;
    c.StartAction(k.action, k.step, nullptr, -1, false);
    ExpectIn(c, k.want_action, k.want_step);
  }
}

// Here nothing asks for an action: one Frame with zero hit points must find the defeat by itself.
// Motion 80 is loaded in both passes, so only the slow motion switch can explain the different
// result.
TEST_F(ActionTest, TheRulesNeverSendOneThatIgnoresSlowMotionToTheDefeat) {
  for (const bool ignores : {false, true}) {
    SCOPED_TRACE(ignores ? "ignores slow motion" : "plays slow motion");
    ActionCharacter& c = Ready({{kIdle0}, {80}});
    c.bIgnoreSlowMotion = ignores ? 1 : 0;
    c.fHp = 0.0f;
    Frame(c);
    ExpectIn(c, ignores ? 0 : 7, 0);
  }
}

TEST_F(ActionTest, WithoutItsOwnMotionSetACharacterKeepsItsAction) {
  ActionCharacter& c = Ready({{kIdle0}, {11}});
  c.pMotionSet = nullptr;
  // The y of 2 serves as a marker. A (4, 1) entry would overwrite it with the take-off speed of
  // 28, while ending the old action copies it to vLastVelocity. The test can thus see that the
  // first half of StartAction ran and the second did not.
  c.vVelocity = {1.0f, 2.0f, 3.0f, 0.0f};
  c.StartAction(4, 1, nullptr, -1, false);
  ExpectIn(c, 0, 0);
  EXPECT_EQ(c.vVelocity.y, 2.0f) << "no entry effect ran";
  EXPECT_EQ(c.vLastVelocity.y, 2.0f) << "the old action was still ended";
}

// ------------------------------------------------------------ idle

TEST_F(ActionTest, IdleTakesTheStunAndTheVariantByTheSlowMotionSwitch) {
  {
    SCOPED_TRACE("status bit 4");
    ActionCharacter& c = Ready({{kIdle0}, {kStun}});
    c.uStatusBits = 1u << 4;
    // Drops whatever was recorded during setup, so the comparison below sees only the voice of
    // this one call.
    c.voices.clear();
    c.StartIdle();
    ExpectIn(c, 6, 41);
    EXPECT_EQ(c.voices, (std::vector<std::pair<int, int>>{{4, -1}}));
    EXPECT_NE(c.pCurMotion, nullptr);
  }
  struct Case {
    const char* what;
    bool ignores_slow;
    int step;
  };
  const Case cases[] = {{"plays slow motion", false, 0}, {"ignores slow motion", true, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Both idle motions are loaded, so the step is chosen by the switch and not by which motion
    // happens to exist.
    ActionCharacter& c = Ready({{kIdle0}, {kIdle2}});
    c.bIgnoreSlowMotion = k.ignores_slow ? 1 : 0;
    // The stun is not for one that ignores slow motion.
    if (k.ignores_slow) c.uStatusBits = 1u << 4;
    c.StartIdleVariant();
    ExpectIn(c, 0, k.step);
  }
}

// ------------------------------------------------------- jumps, landings

TEST_F(ActionTest, JumpEntriesSetTheirTakeOffSpeeds) {
  struct Case {
    int action, step;
    float y;
    int dashes_left;
    bool voice;
  };
  const Case cases[] = {
      {4, 1, 28.0f, 1, true},
      {4, 5, 30.0f, 0, true},
      {5, 0, 25.0f, 1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.action) + ", " + std::to_string(k.step));
    ActionCharacter& c = Ready({{kIdle0}, {11}, {15}});
    c.voices.clear();
    // Both velocities start non-zero so that a zero afterwards proves the entry cleared it.
    c.vKnockVelocity = {0.0f, 5.0f, 0.0f, 0.0f};
    c.vPushVelocity = {0.0f, 6.0f, 0.0f, 0.0f};
    c.StartAction(k.action, k.step, nullptr, -1, false);
    ExpectIn(c, k.action, k.step);
    EXPECT_EQ(c.vVelocity.y, k.y);
    EXPECT_EQ(c.iAirDashLeft, k.dashes_left);
    EXPECT_EQ(c.voices.size(), k.voice ? 1u : 0u);
    if (k.voice) {
      EXPECT_EQ(c.voices[0], std::make_pair(3, 10));
    }
    // The cleared velocity depends on the action: (5, 0) clears the knock-back, the two steps of
    // action 4 clear the push. The other velocity is not checked.
    EXPECT_EQ(k.action == 5 ? c.vKnockVelocity.y : c.vPushVelocity.y, 0.0f);
  }
}

// A landing is the change from mode 2 to mode 1. For most jump steps the vertical speed decides:
// (4, 0) at y -1 goes to (4, 4), but at y 3 it is still rising and stays. Steps 5 and 6 land in 7
// instead of 4, (5, 0) lands even at y 3, and idle keeps its step.
TEST_F(ActionTest, LandingTurnsTheAirborneStepsIntoTheirLandings) {
  struct Case {
    int action, step;
    float y;
    int want_action, want_step;
  };
  const Case cases[] = {
      {4, 0, -1.0f, 4, 4}, {4, 1, -1.0f, 4, 4}, {4, 2, -1.0f, 4, 4}, {4, 3, -1.0f, 4, 4},
      {4, 0, 3.0f, 4, 0},  {4, 3, 3.0f, 4, 3},  {4, 5, -1.0f, 4, 7}, {4, 6, -1.0f, 4, 7},
      {4, 5, 3.0f, 4, 5},  {5, 0, 3.0f, 4, 4},  {0, 0, -1.0f, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.action) + ", " + std::to_string(k.step) + " at y " + std::to_string(k.y));
    ActionCharacter& c = Ready({{kIdle0}});
    // The character has to be in another mode first, because ChangeMode does nothing when asked
    // for the mode it is already in. The action is written after this call so that only the
    // landing can alter it.
    c.ChangeMode(2);
    c.iAction = k.action;
    c.iActionStep = k.step;
    // Emptied so that the refill is visible. The refill is expected in the rows that keep their
    // step too.
    c.iAirDashLeft = 0;
    c.vVelocity = {0.0f, k.y, 0.0f, 0.0f};
    c.fModeTime = 3.0f;
    c.ChangeMode(1);
    ExpectIn(c, k.want_action, k.want_step);
    EXPECT_EQ(c.iAirDashLeft, c.iAirDashMax) << "every landing gives the air jumps back";
    EXPECT_EQ(c.iMode, 1);
    EXPECT_EQ(c.fModeTime, 0.0f);
    EXPECT_FLOAT_EQ(c.fAccelRate, 0.325f);
    EXPECT_FLOAT_EQ(c.fDecelRate, 0.15f);
  }
}

TEST_F(ActionTest, ModeRatesAndAnUnchangedModeDoNothingElse) {
  ActionCharacter& c = Ready({{kIdle0}});
  c.ChangeMode(2);
  EXPECT_FLOAT_EQ(c.fAccelRate, 0.325f);
  EXPECT_FLOAT_EQ(c.fDecelRate, 0.0375f);
  // A marker value: if the repeated ChangeMode(2) ran its body, the mode time would be back at 0.
  c.fModeTime = 7.0f;
  c.ChangeMode(2);
  EXPECT_EQ(c.fModeTime, 7.0f);
  // Mode 5 is entered but brings no rates of its own, so the slow deceleration of mode 2 stays in
  // force.
  c.ChangeMode(5);
  EXPECT_FLOAT_EQ(c.fDecelRate, 0.0375f) << "no rates for other modes";
  EXPECT_EQ(c.iMode, 5);
}

// Steps that land move to the landing step of their group, which can be one or two ahead: 15 and
// 16 both end in 17, 20 and 21 both in 22. Steps 10 and 19 are left alone by a landing.
TEST_F(ActionTest, DamageStepsMoveOnWhenTheyLand) {
  struct Case {
    int step;
    int want;
  };
  const Case cases[] = {{11, 12}, {16, 17}, {21, 22}, {25, 26}, {30, 31}, {33, 34},
                        {15, 17}, {20, 22}, {24, 26}, {29, 31}, {10, 10}, {19, 19}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.step);
    ActionCharacter& c = Ready({{kIdle0}});
    c.ChangeMode(2);
    c.iAction = 6;
    c.iActionStep = k.step;
    c.ChangeMode(1);
    ExpectIn(c, 6, k.want);
  }
}

// -------------------------------------------------------------- attacks

TEST_F(ActionTest, TheFormSpecialCostsItsGaugeOnce) {
  ActionCharacter& c = Ready({{kIdle0}});
  c.fFormGauge = 100.0f;
  c.StartAction(3, 5, nullptr, -1, false);
  ExpectIn(c, 3, 5);
  EXPECT_EQ(c.fFormGauge, 0.0f);
  EXPECT_TRUE(c.IsFieldDimmed());
  EXPECT_EQ(c.bFormExhausted, 1);

  // Refilled so that a second charge would show. The cost belongs to entering (3, 5) from a
  // different step, not to each StartAction.
  c.fFormGauge = 100.0f;
  c.StartAction(3, 5, nullptr, -1, false);
  EXPECT_EQ(c.fFormGauge, 100.0f) << "re-entering (3, 5) from (3, 5) costs nothing";
  EXPECT_TRUE(c.IsFieldDimmed()) << "the attack goes on: the field stays dimmed";

  c.StartIdle();
  EXPECT_FALSE(c.IsFieldDimmed());
  EXPECT_EQ(stage->normal_colour_fades.size(), 0u) << "no field controller is bound";
}

// Separates what happens once per chain from what happens per step. The first step takes 10
// durability (100 to 90) and raises the serial; the second changes neither, and only the chain
// count goes on from 1 to 2.
TEST_F(ActionTest, AttackStepsCountTheChainAndTakeDurability) {
  ActionCharacter& c = Ready({{kIdle0}});
  c.fMaxDurability = c.fDurability = 100.0f;
  c.vKnockVelocity = {1.0f, 2.0f, 3.0f, 0.0f};
  c.fChargeTime[0] = 5.0f;
  c.bChargeFired[1] = 1;
  const int serial = c.iAttackSerial;

  c.StartAction(3, 1, nullptr, 0, false);
  EXPECT_EQ(c.fDurability, 90.0f);
  EXPECT_EQ(c.bDurabilityTaken, 1);
  EXPECT_EQ(c.iAttackChain, 1);
  EXPECT_EQ(c.iAttackSerial, serial + 1);
  // The roll is only checked for its range, 0 to 99, since its value is not fixed.
  EXPECT_GE(c.iAttackRoll, 0);
  EXPECT_LT(c.iAttackRoll, 100);
  EXPECT_EQ(c.vKnockVelocity.x, 0.0f);
  EXPECT_EQ(c.fChargeTime[0], 0.0f);
  EXPECT_EQ(c.bChargeFired[1], 0);
  EXPECT_EQ(c.fChargeThreshold, 99999.0f) << "no attack data: no charge window";

  // The next step of the chain: a charge kind keeps the hold times.
  c.fChargeTime[0] = 5.0f;
  c.StartAction(3, 2, nullptr, 2, false);
  EXPECT_EQ(c.fDurability, 90.0f);
  EXPECT_EQ(c.iAttackChain, 2);
  EXPECT_EQ(c.iAttackSerial, serial + 1);
  EXPECT_EQ(c.fChargeTime[0], 5.0f);

  // Going idle ends the chain: the count returns to 0 and the charge threshold leaves 99999 for
  // 40.
  c.StartIdle();
  EXPECT_EQ(c.iAttackChain, 0);
  EXPECT_EQ(c.fChargeThreshold, 40.0f);
}

// ------------------------------------------------------------ EndAction

TEST_F(ActionTest, EndActionCapsTheDampingsEvenWhenTheActionGoesOn) {
  struct Case {
    const char* what;
    int ending, next;
    float push, knock;
  };
  const Case cases[] = {
      {"the action goes on", 1, 1, 0.9f, 0.9f},
      {"another action", 1, 0, 0.9f, 0.9f},
      {"damage going on keeps the knock-back", 6, 6, 0.9f, 0.95f},
      {"damage ending keeps it too", 6, 0, 0.9f, 0.95f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ActionCharacter& c = Ready({{kIdle0}});
    c.iAction = k.ending;
    c.fPushDamping = c.fKnockDamping = 0.95f;
    c.EndAction(k.ending, k.next, false);
    EXPECT_FLOAT_EQ(c.fPushDamping, k.push);
    EXPECT_FLOAT_EQ(c.fKnockDamping, k.knock);
  }
  ActionCharacter& c = Ready({{kIdle0}});
  c.fPushDamping = c.fKnockDamping = 0.5f;
  c.EndAction(0, 1, false);
  EXPECT_EQ(c.fPushDamping, 0.5f) << "lower dampings are kept";
}

TEST_F(ActionTest, EndingAnActionUndoesItsFieldEffectsAndFadesBack) {
  ActionCharacter& c = Ready({{kIdle0}});
  // With a controller bound, the return to normal colours reaches the stage, where the test can
  // count it.
  c.pFieldCtrl = FakeFieldCtrl();
  c.DimField(Float4{0.5f, 0.5f, 0.5f, 1.0f}, 30.0f);
  c.StartFieldBlur();
  c.StartFadeFromZero(10.0f, 0.0f);
  // Stands for a fade caught halfway. The fade back must start from this 0.6 and not from an end
  // point, or the colour would jump.
  c.colourFade.fValue = 0.6f;

  c.EndAction(0, 0, false);
  EXPECT_TRUE(c.IsFieldDimmed()) << "nothing changes while the action goes on";
  EXPECT_TRUE(c.IsFieldBlur());
  EXPECT_EQ(c.colourFade.fTo, 1.0f);

  // A different next action triggers the clean-up: dimming and blur end, the stage gets one fade
  // of 10, and the character's own fade runs from 0.6 to 0 with an end time of 15.
  c.EndAction(0, 1, false);
  EXPECT_FALSE(c.IsFieldDimmed());
  EXPECT_FALSE(c.IsFieldBlur());
  EXPECT_FALSE(stage->blur_on);
  EXPECT_EQ(stage->normal_colour_fades, std::vector<float>{10.0f});
  EXPECT_EQ(c.colourFade.fFrom, 0.6f);
  EXPECT_EQ(c.colourFade.fTo, 0.0f);
  EXPECT_EQ(c.colourFade.fEndTime, 15.0f);
  EXPECT_EQ(c.colourFade.fTimer, 0.0f);
}

// Runs EndAction twice on one character: first from attack to attack, which keeps the chain and
// carrier, then from attack to idle, which drops them. The second call relies on the state the
// first one left.
TEST_F(ActionTest, EndingAnAttackDropsItsStateAndItsCarrier) {
  ActionCharacter& c = Ready({{kIdle0}});
  ActionCharacter& carrier = Ready({{kIdle0}});
  c.iAction = 3;
  c.pCarrier = &carrier;
  c.bAttackHit = 1;
  c.iAttackChain = 3;
  c.bAirAttackVelocity = 1;
  c.vVelocity = {4.0f, 5.0f, 6.0f, 0.0f};
  c.ClearFlag(kCastSolid);

  c.EndAction(3, 3, false);
  EXPECT_EQ(c.bPrevAttackHit, 1) << "the chain goes on: the hit is remembered";
  EXPECT_EQ(c.pCarrier, &carrier);
  EXPECT_EQ(c.iAttackChain, 3);
  EXPECT_EQ(c.vVelocity.y, 0.0f) << "an air attack's own velocity ends";
  EXPECT_EQ(c.vLastVelocity.y, 5.0f);
  EXPECT_TRUE(c.TestFlag(kCastSolid));

  // Set again so that the cleared bPrevAttackHit below comes from leaving the attack, not from
  // there being no hit to remember.
  c.bAttackHit = 1;
  c.EndAction(3, 0, false);
  EXPECT_EQ(c.bPrevAttackHit, 0);
  EXPECT_EQ(c.pCarrier, nullptr);
  EXPECT_EQ(c.iAttackChain, 0);
  EXPECT_EQ(c.bAttackHit, 0);
}

TEST_F(ActionTest, LeavingAJumpZeroesTheVelocity) {
  const struct {
    const char* what;
    int next;
    bool cleared;
  } cases[] = {{"into idle", 0, true}, {"into an attack", 3, true}, {"the jump goes on", 4, false}};
  const Float4 moving{4.0f, 5.0f, 6.0f, 0.0f};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    ActionCharacter& c = Ready({{kIdle0}});
    c.iAction = 4;
    c.vVelocity = moving;
    // EndAction must copy the velocity to vLastVelocity before zeroing it; in the other order the
    // check for 5 would read 0.
    c.EndAction(4, k.next, false);
    const Float4 want = k.cleared ? Float4{} : moving;
    EXPECT_EQ(c.vVelocity.x, want.x);
    EXPECT_EQ(c.vVelocity.y, want.y);
    EXPECT_EQ(c.vVelocity.z, want.z);
    EXPECT_EQ(c.vLastVelocity.y, 5.0f) << "the last velocity is kept first";
  }
}

// ------------------------------------------------------------- defeat motion

TEST_F(ActionTest, AMissingDefeatMotionFallsBackToTheKnockDown) {
  struct Case {
    const char* what;
    int prev_action;
    int step;
    int want_motion;  // -1: the old motion stays
  };
  const Case cases[] = {
      {"from idle", 0, 0, 57},
      {"from a hit reaction the reaction plays on", 6, 0, -1},
      {"the vanish step starts nothing", 0, 2, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ActionCharacter& c = Ready({{kIdle0}, {57}, {53}});
    // Entered through StartAction rather than by writing the fields, so that the entry can choose
    // its motion before the id is noted below.
    if (k.prev_action == 6) c.StartAction(6, 10, nullptr, -1, false);
    const int before = c.iCurMotionId;
    c.StartAction(7, k.step, nullptr, -1, false);
    ExpectIn(c, 7, k.step);
    EXPECT_EQ(c.iCurMotionId, k.want_motion >= 0 ? k.want_motion : before);
  }
}

}  // namespace
