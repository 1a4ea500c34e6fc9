// The action machine's per-frame rules: steps ending on the frame after
// their motion, the run, the jump, the damage steps, the defeat, the link
// special with and without its partner, and the special's guard, on
// characters with short motions from the package writer.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "action_rig.h"
#include "attack_table_fixture.h"

namespace {

// Runs the action machine frame by frame and checks which action and step a character stands in
// afterwards. Ready builds an appeared, idle character whose motions last a chosen number of
// frames, StartAction puts it into the step under test, and the test then writes the mode,
// velocity or hit points the rule reads. Frame first moves the motion on and then runs the
// machine, so a rule sees the motion after its advance. Timers such as fActionStepTime are not
// moved by Frame and are written by hand. Motion 0 is in every set because Ready expects the idle
// to have one.
constexpr int kIdle0 = 0;
constexpr float kPi = std::numbers::pi_v<float>;

// -------------------------------------------------------- motion endings

TEST_F(ActionTest, AStepEndsOneFrameAfterItsMotionFinished) {
  // The take-off (4, 0) lasts 4 frames; the rise (4, 1) follows.
  ActionCharacter& c = Ready({{kIdle0}, {10, 4}, {11, 40}});
  c.StartAction(4, 0, nullptr, -1, false);
  // Keeps the upward speed above 10, below which step 1 would give way to step 2.
  c.vVelocity.y = 28.0f;
  int frames = 0;
  // The cap of 20 turns a motion that never finishes into a failed check instead of an endless
  // loop.
  while (!c.IsCurrentMotionFinished() && frames < 20) {
    Frame(c);
    ++frames;
    ASSERT_EQ(c.iActionStep, 0) << "frame " << frames;
  }
  ASSERT_TRUE(c.IsCurrentMotionFinished());
  ExpectIn(c, 4, 0);
  EXPECT_EQ(c.bMotionEnded, 1) << "this update stored the end";
  // The step change reads the bMotionEnded that the previous update stored, which is why the step
  // lasts one update longer than its motion.
  Frame(c);
  ExpectIn(c, 4, 1);
  EXPECT_EQ(c.bMotionEnded, 0) << "the new motion clears the flag";
}

// ------------------------------------------------------------------ run

TEST_F(ActionTest, TheRunStartEndsByItsRampOrByItsMotion) {
  struct Case {
    const char* what;
    // Becomes the start frame of the motion's row; any value above 0 makes this motion loop, as
    // the check after StartAction confirms.
    float start;  // a later start makes the run start loop
    int frames;   // of the start motion
    // A value of -1 means the count is not fixed and is compared with the frame on which the
    // motion finished.
    int want_frames;
  };
  const Case cases[] = {
      {"looping: the ramp reaches 1.0", 1.0f, 40, 10},
      {"not looping: the motion ends", 0.0f, 4, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ActionCharacter& c = Ready({{kIdle0}, {7, k.frames, k.start}, {8, 40}});
    c.StartAction(2, 0, nullptr, -1, false);
    ASSERT_EQ(c.bCurMotionLoop != 0, k.start > 0.0f);
    int frames = 0;
    int finished_at = -1;
    while (c.IsInAction(2, 0) && frames < 40) {
      // The move input is held throughout, because a run without it goes over to its stopping
      // step.
      Frame(c, 1.0f, true);
      ++frames;
      if (finished_at < 0 && c.IsCurrentMotionFinished()) finished_at = frames;
    }
    ExpectIn(c, 2, 1);
    if (k.want_frames > 0) {
      // The ramp needs ten updates to reach 1.0, long before the 40-frame motion could end, so the
      // ramp alone decides this row.
      EXPECT_EQ(frames, k.want_frames);
    } else {
      EXPECT_EQ(frames, finished_at + 1) << "one frame after the start motion finished";
    }
    EXPECT_LE(c.fRunRamp, 1.0f);
  }
}

TEST_F(ActionTest, RunningSpeedFollowsTheTurnTarget) {
  struct Case {
    float degrees;
    float scale;
  };
  // The scales fit the squared cosine of the angle to the target: at 60 degrees 0.5 * 0.5 = 0.25.
  // From 90 degrees on the scale is 0, so the 0.5 that squaring would give at 135 degrees must not
  // appear. The side of the turn makes no difference.
  const Case cases[] = {{0.0f, 1.0f},  {60.0f, 0.25f}, {-60.0f, 0.25f},
                        {90.0f, 0.0f}, {135.0f, 0.0f}, {180.0f, 0.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.degrees);
    ActionCharacter& c = Ready({{kIdle0}, {8, 40}});
    c.StartAction(2, 1, nullptr, -1, false);
    c.SetHeading(0.3f);
    // Built on top of the heading of 0.3, so the rule has to use the difference between the two
    // and not the target angle alone.
    c.vTurnTarget = {0.0f, 0.3f + k.degrees * kPi / 180.0f, 0.0f, 0.0f};
    c.fStepMoveScale = 1.0f;
    Frame(c, 0.5f, true);
    ExpectIn(c, 2, 1);
    EXPECT_NEAR(c.fStepMoveScale, k.scale, 1e-5f);
  }
  ActionCharacter& c = Ready({{kIdle0}, {8, 40}, {9, 4}});
  // Without the move input the run leaves step 1 for its stopping step on the first update.
  c.StartAction(2, 1, nullptr, -1, false);
  Frame(c, 0.5f, false);
  ExpectIn(c, 2, 2);
}

// ----------------------------------------------------------------- jump

TEST_F(ActionTest, LandingStepsSlowTheCharacterDown) {
  // Steps 4 and 7 are the landings after the jump and after the air jump. Each update multiplies x
  // and z by 0.8, so 10 becomes 8 and then 6.4, while y is left alone.
  for (const int step : {4, 7}) {
    SCOPED_TRACE(step);
    ActionCharacter& c = Ready({{kIdle0}, {14, 40}, {17, 40}});
    c.StartAction(4, step, nullptr, -1, false);
    c.vVelocity = {10.0f, 3.0f, -5.0f, 0.0f};
    Frame(c, 0.5f);
    EXPECT_FLOAT_EQ(c.vVelocity.x, 8.0f);
    EXPECT_FLOAT_EQ(c.vVelocity.z, -4.0f);
    EXPECT_EQ(c.vVelocity.y, 3.0f);
    Frame(c, 0.5f);
    EXPECT_FLOAT_EQ(c.vVelocity.x, 6.4f);
  }
}

TEST_F(ActionTest, TheAirborneStepsFollowTheirConditions) {
  struct Case {
    const char* what;
    int step;
    float y;
    int mode;
    int want;
  };
  // Motions long enough that none ends.
  const Case cases[] = {
      {"rising fast", 1, 20.0f, 2, 1},
      {"rising slower than 10", 1, 9.0f, 2, 2},
      {"the turn-over on the ground", 2, 0.0f, 1, 4},
      {"falling in the air", 3, -5.0f, 2, 3},
      {"falling onto the ground", 3, -5.0f, 1, 4},
      {"the air jump on the ground", 5, 5.0f, 1, 7},
      {"its fall on the ground", 6, -5.0f, 1, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ActionCharacter& c =
        Ready({{kIdle0}, {11, 40}, {12, 40}, {13, 40}, {14, 40}, {15, 40}, {16, 40}, {17, 40}});
    // The step is started first and the mode and velocity are written after it, so the rule reads
    // exactly the row's values. Mode 1 is the ground and mode 2 the air; step n of action 4 plays
    // motion 10 + n.
    c.StartAction(4, k.step, nullptr, -1, false);
    c.iMode = k.mode;
    c.vVelocity = {0.0f, k.y, 0.0f, 0.0f};
    Frame(c, 0.5f);
    ExpectIn(c, 4, k.want);
  }
}

TEST_F(ActionTest, IdleFallsAfterFiveUnitsInTheAirWithoutKnockBack) {
  struct Case {
    float mode_time;
    float knock;
    int want_action;
  };
  // The time must be more than 5, so exactly 5.0 still idles, and a knock-back velocity of 3 holds
  // the fall back even at 5.5.
  const Case cases[] = {{5.5f, 0.0f, 4}, {5.0f, 0.0f, 0}, {5.5f, 3.0f, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.mode_time) + " knock " + std::to_string(k.knock));
    ActionCharacter& c = Ready({{kIdle0}, {13, 40}});
    c.ChangeMode(2);
    // Written after ChangeMode, so the row's time stands whatever the mode change did to it.
    c.fModeTime = k.mode_time;
    c.vKnockVelocity = {k.knock, 0.0f, 0.0f, 0.0f};
    Frame(c, 0.5f);
    EXPECT_EQ(c.iAction, k.want_action);
    if (k.want_action == 4) {
      EXPECT_EQ(c.iActionStep, 3);
    }
  }
}

// --------------------------------------------------------------- attack

TEST_F(ActionTest, TheAttackRuleEndsTheAttackOrFollowsItsTimedEvents) {
  constexpr int kAttackMotion = 20;
  // As the last word of an event record it leaves the end open, so the event lasts as long as the
  // attack motion.
  constexpr int32_t kOpen = -1;
  // The record holds 32-bit words, so the float -2.0 goes in by its bit pattern; a plain cast
  // would store the integer -2, which reads back as another float.
  const int32_t unset = std::bit_cast<int32_t>(-2.0f);
  struct Case {
    const char* what;
    int mode;
    int32_t event_kind;  // a timed event over the whole motion; -1 none
    bool fired;
    int want_action, want_step;
    bool appeared;
    bool solid;
  };
  const Case cases[] = {
      {"ends into idle on the ground", 1, -1, false, 0, 0, true, true},
      {"ends into the fall in the air", 2, -1, false, 4, 3, true, true},
      {"a vanish event", 1, 5, false, 3, 1, false, true},
      {"a not-solid event", 1, 1, false, 0, 0, true, false},
      {"a fired charge asks for its attack", 1, -1, true, 0, 0, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    qv::test::AttackEntryPlan plan = PlanWithAttacks(1);
    // The fourth word is the motion to play, as the check of iCurMotionId after the start
    // confirms.
    plan.attacks[0][0].records = {{0, 0, 0, kAttackMotion, 0, unset, unset, unset, unset, unset}};
    if (k.event_kind >= 0) plan.attacks[0][9].records = {{0, 0, 0, k.event_kind, 0, kOpen}};
    AttackBook book(plan);
    ActionCharacter& c = Ready({{kIdle0}, {kAttackMotion, 3}, {13, 40}});
    // The table, the data and the running attack must be in place before StartAction, because the
    // attack step takes its motion from the attack record.
    c.pAttackTable = book.table.get();
    c.pAttackData = book.data.get();
    c.pActionData = &book.data->records[0];
    c.StartAction(3, 1, nullptr, 0, false);
    ASSERT_EQ(c.iCurMotionId, kAttackMotion);
    c.iMode = k.mode;
    c.bChargeFired[0] = k.fired ? 1 : 0;
    bool solid_seen = true;
    // Stops as soon as the attack is left or the character vanishes, so the result is the state
    // right after the change and not that of a later step.
    for (int i = 0; i < 10 && c.iAction == 3 && c.IsAppeared(); ++i) {
      Frame(c);
      // Looks at the solid flag only while action 3 still runs; the frame on which the attack ends
      // already belongs to the next action.
      if (c.iAction == 3 && !c.TestFlag(kCastSolid)) solid_seen = false;
    }
    ExpectIn(c, k.want_action, k.want_step);
    EXPECT_EQ(c.IsAppeared(), k.appeared);
    EXPECT_EQ(solid_seen, k.solid);
    if (k.fired) {
      ASSERT_FALSE(c.attacks.empty());
      // The charge in slot 0 asks for attack 12. The test character answers false to Attack, so no
      // new attack takes over and the row still ends in idle.
      EXPECT_EQ(c.attacks[0], 12);
    } else {
      EXPECT_TRUE(c.attacks.empty());
    }
    // The book is destroyed at the end of this row, but the character lives until TearDown, so it
    // must not keep pointers into the book.
    c.pAttackTable = nullptr;
    c.pAttackData = nullptr;
    c.pActionData = nullptr;
  }
}

// --------------------------------------------------------------- damage

TEST_F(ActionTest, DamageStepsEndInIdleWithoutTheNextMotion) {
  struct Case {
    const char* what;
    int step;
    bool next_motion;
    int want_action, want_step;
  };
  // (6, 10) plays motion 53, (6, 11) motion 54.
  const Case cases[] = {
      {"the next step has a motion", 10, true, 6, 11},
      {"the next step has none", 10, false, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Leaving out motion 54 is the whole difference: step 10 then has no next step to play and
    // falls back to idle, even in the air.
    ActionCharacter& c = k.next_motion ? Ready({{kIdle0}, {53, 2}, {54, 40}}) : Ready({{kIdle0}, {53, 2}});
    c.StartAction(6, k.step, nullptr, -1, false);
    // Puts the character in the air, since step 11 on the ground would move straight on to step
    // 12.
    c.ChangeMode(2);
    for (int i = 0; i < 10 && c.IsInAction(6, k.step); ++i) Frame(c);
    ExpectIn(c, k.want_action, k.want_step);
  }
}

TEST_F(ActionTest, DamageStepsFollowTheirRules) {
  struct Case {
    const char* what;
    int step;
    int mode;
    float y;
    // An upper limit, since the loop stops earlier when the step is left. Rows that expect to stay
    // use it to show that nothing happens for that many updates.
    int frames;  // updates run
    int want_action, want_step;
    size_t voices;
  };
  const Case cases[] = {
      {"a light hit ends in idle", 2, 1, 0.0f, 10, 0, 0, 0},
      {"getting up ends in idle with a voice", 17, 1, 0.0f, 10, 0, 0, 1},
      {"airborne until the ground", 11, 2, 0.0f, 3, 6, 11, 0},
      {"on the ground the next step", 11, 1, 0.0f, 1, 6, 12, 0},
      {"the launch rises fast", 19, 2, 20.0f, 1, 6, 19, 0},
      {"the launch tops out", 19, 2, 5.0f, 1, 6, 20, 0},
      {"a pass-through step moves on at once", 36, 1, 0.0f, 1, 6, 37, 0},
      {"the stun stays", 41, 1, 0.0f, 10, 6, 41, 0},
      {"a wall hit ends on the ground with a voice", 43, 1, 0.0f, 1, 0, 0, 1},
      {"a wall hit in the air waits", 43, 2, 0.0f, 1, 6, 43, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Short motions for every damage step the cases reach.
    ActionCharacter& c = Ready({{kIdle0},
                                {39, 2},
                                {54, 40},
                                {55, 40},
                                {60, 2},
                                {66, 40},
                                {67, 40},
                                {51, 2},
                                {52, 40},
                                {2, 40},
                                {77, 40}});
    c.StartAction(6, k.step, nullptr, -1, false);
    c.iMode = k.mode;
    // Drops any voice the start of the step played, so the count covers only what the rules play.
    c.voices.clear();
    for (int i = 0; i < k.frames; ++i) {
      // Written again before each update so that the speed the rule reads is the row's: at 20 the
      // launch keeps rising, at 5 it moves on to step 20.
      c.vVelocity.y = k.y;
      Frame(c);
      // Breaks before the next step gets an update of its own, which might move it on again.
      if (!c.IsInAction(6, k.step)) break;
    }
    ExpectIn(c, k.want_action, k.want_step);
    EXPECT_EQ(c.voices.size(), k.voices);
    if (k.voices > 0) {
      EXPECT_EQ(c.voices.back(), std::make_pair(5, 21));
    }
  }
}

TEST_F(ActionTest, AFlightOnTheGroundPlaysFasterThanItsEntry) {
  struct Case {
    const char* what;
    int mode;
    float speed;
  };
  const Case cases[] = {{"on the ground", 1, 3.0f}, {"in the air", 2, 1.2f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The last two numbers are the start frame and the speed of the motion's row. The 40 frames
    // keep the motion from ending during the check.
    ActionCharacter& c = Ready({{kIdle0}, {53, 40, 0.0f, 1.2f}});
    c.StartAction(6, 10, nullptr, -1, false);
    ASSERT_FLOAT_EQ(c.fMotionSpeed, 1.2f);
    c.iMode = k.mode;
    Frame(c, 0.5f);
    ExpectIn(c, 6, 10);
    // On the ground the rule raises the speed from the row's 1.2 to 3.0; in the air the row's
    // speed stays.
    EXPECT_FLOAT_EQ(c.fMotionSpeed, k.speed);
  }
}

TEST_F(ActionTest, DeadCharactersLeaveTheDamageStepsByTheirDeadColumn) {
  struct Case {
    const char* what;
    int step;
    int mode;
    float knock;
    int want_action;
  };
  // Step 12 needs both the ground and no knock-back before it goes to the defeat, action 7. Step
  // 36 waits for neither and leaves even in the air with a knock-back of 1.
  const Case cases[] = {
      {"laid down on the ground", 12, 1, 0.0f, 7},
      {"still sliding", 12, 1, 1.0f, 6},
      {"still in the air", 12, 2, 0.0f, 6},
      {"a pass-through step at once", 36, 2, 1.0f, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ActionCharacter& c = Ready({{kIdle0}, {55, 40}, {51, 40}, {52, 40}, {80, 40}});
    c.StartAction(6, k.step, nullptr, -1, false);
    // Taken away only after the damage step has started, so it is that step's own rule that finds
    // the character dead.
    c.fHp = 0.0f;
    c.iMode = k.mode;
    c.vKnockVelocity = {k.knock, 0.0f, 0.0f, 0.0f};
    Frame(c, 0.5f);
    EXPECT_EQ(c.iAction, k.want_action);
  }
}

// --------------------------------------------------------------- defeat

TEST_F(ActionTest, TheDefeatEndsByTheCastKind) {
  struct Case {
    const char* what;
    int kind;
  };
  const Case cases[] = {{"a party member", 0}, {"an enemy", 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The collapse lasts 2 frames; there is no motion for (7, 1).
    ActionCharacter& c = Ready({{kIdle0}, {80, 2}});
    c.SetKind(k.kind);
    c.fHp = 0.0f;
    // With no hit points left, a single update takes the idle into the collapse.
    Frame(c);
    ExpectIn(c, 7, 0);
    for (int i = 0; i < 6 && c.iActionStep == 0; ++i) Frame(c);
    ExpectIn(c, 7, 1);
    Frame(c);
    // A party member passes step 1 on the next update and disappears on the one after. An enemy
    // stays down in step 1 until something else starts step 2.
    if (k.kind != 1) {
      ExpectIn(c, 7, 2);
      Frame(c);
      EXPECT_FALSE(c.IsAppeared()) << "gone at once";
      continue;
    }
    for (int i = 0; i < 5; ++i) Frame(c);
    ExpectIn(c, 7, 1);
    EXPECT_TRUE(c.IsAppeared());

    // The enemy manager asks for the vanish; the fade decides.
    c.StartFadeFromZero(10.0f, 0.0f);
    c.StartAction(7, 2, nullptr, -1, false);
    ExpectIn(c, 7, 2);
    Frame(c);
    EXPECT_TRUE(c.IsAppeared()) << "the fade still runs";
    // Frame does not move the fade on, so its timer is put at the full length of 10 by hand.
    c.colourFade.fTimer = 10.0f;
    Frame(c);
    EXPECT_FALSE(c.IsAppeared());
  }
}

TEST_F(ActionTest, HitPointsGivenBackWhileDownBringTheCharacterUp) {
  ActionCharacter& c = Ready({{kIdle0}, {80, 2}, {81, 40}});
  c.fHp = 0.0f;
  // Asking for the idle with no hit points leads into the collapse instead.
  c.StartIdle();
  ExpectIn(c, 7, 0);
  for (int i = 0; i < 6 && c.iActionStep == 0; ++i) Frame(c);
  ExpectIn(c, 7, 1);
  // The running fade must not stop the recovery, and the recovery has to switch it off.
  c.StartFadeFromZero(10.0f, 0.0f);
  Frame(c);
  ExpectIn(c, 7, 1);
  // Any update in step 1 that finds hit points again returns the character to idle; no call to
  // start an action is needed.
  c.fHp = 50.0f;
  Frame(c);
  ExpectIn(c, 0, 0);
  EXPECT_FALSE(c.IsColourFadeActive());
}

// --------------------------------------------------------- link special

class LinkSpecialTest : public ActionTest {
 protected:
  // The focus and its partner (the other form), both with the special's
  // motions; the camera follows the focus.
  void MakePair(bool with_partner = true) {
    focus = &Ready({{kIdle0}, {116, 4}, {117, 4}, {118, 4}});
    focus->pCamera = FakeCameraManager();
    cameras->followed = focus;
    focus->SetPosition(Float4{100.0f, 0.0f, 50.0f, 0.0f});
    // A heading of a faces (sin a, 0, cos a), so a quarter turn faces +x. The partner's expected
    // place follows from this.
    focus->SetHeading(kPi / 2.0f);
    // Twice the 50 the special costs, so what is left shows that it was paid once.
    focus->fFormGauge = 100.0f;
    // Leaves both the fixture's partner and the focus's own link null, which the helpers below
    // allow for.
    if (!with_partner) return;
    partner = &Ready({{kIdle0}, {116, 4}, {117, 4}, {118, 4}});
    partner->pCamera = FakeCameraManager();
    // The link goes both ways, because each of the two looks up the other through GetOtherForm.
    focus->partner = partner;
    partner->partner = focus;
  }

  // Step 0 sets the partner up afresh, off the stage; the party then
  // brings it on, in the step the special gave it.
  void BringPartnerOn() {
    // Valid only after step 0 has run: MakePair leaves the partner appeared, and it is the special
    // that takes it off again.
    ASSERT_FALSE(partner->IsAppeared());
    // Set again before Appear, because the fresh set-up does not keep the value from Ready and the
    // partner would come on without hit points.
    partner->fMaxHp = 100.0f;
    partner->Appear();
  }

  // Frames of both characters until the focus leaves the step (at most n).
  void RunStep(int step, int n = 20) {
    for (int i = 0; i < n && focus->IsInAction(8, step); ++i) {
      // Only the focus's step time is moved on, by half a unit a frame; the partner is led through
      // the steps by the focus.
      focus->fActionStepTime += 0.5f;
      Frame(*focus);
      if (partner != nullptr) Frame(*partner);
    }
  }

  ActionCharacter* focus = nullptr;
  ActionCharacter* partner = nullptr;
};

TEST_F(LinkSpecialTest, StepZeroBringsThePartnerAndStopsTheWorld) {
  MakePair();
  focus->StartAction(8, 0, nullptr, -1, false);
  // The gauge is paid when the action starts, before the first update.
  EXPECT_EQ(focus->fFormGauge, 50.0f);
  Frame(*focus);

  EXPECT_TRUE(focus->IsFieldBlur());
  const CastSlowMotionState& slow = GetCastSlowMotionState();
  EXPECT_TRUE(IsCastSlowMotionOn());
  // A factor of 0 stops the world altogether; the two characters are exempt and go on moving
  // during the 150 units.
  EXPECT_EQ(slow.factor, 0.0f);
  EXPECT_EQ(slow.remaining, 150.0f);
  EXPECT_TRUE(IsSlowMotionExempt(focus));
  EXPECT_TRUE(IsSlowMotionExempt(partner));
  EXPECT_EQ(focus->voices, (std::vector<std::pair<int, int>>{{11, 25}}));

  ExpectIn(*partner, 8, 1);
  BringPartnerOn();
  ExpectIn(*partner, 8, 1);
  // 200 units to the left of a focus facing +x: toward +z.
  Float4 p;
  partner->GetPosition(&p);
  EXPECT_NEAR(p.x, 100.0f, 1e-3f);
  // The focus stands at z = 50, so 50 + 200 = 250, while x keeps the focus's 100.
  EXPECT_NEAR(p.z, 250.0f, 1e-3f);
  EXPECT_EQ(partner->fBrainPauseTime, 9000.0f);
  EXPECT_EQ(partner->fHideTime, 30.0f);
  EXPECT_FALSE(partner->TestFlag(kCastPushable));
  EXPECT_FALSE(focus->TestFlag(kCastPushable));
  EXPECT_EQ(cameras->sub_target, partner);

  // Both move on together once 45 units have passed.
  focus->fActionStepTime = 44.0f;
  Frame(*focus);
  ExpectIn(*focus, 8, 0);
  focus->fActionStepTime = 45.5f;
  Frame(*focus);
  ExpectIn(*focus, 8, 2);
  ExpectIn(*partner, 8, 2);
  EXPECT_EQ(partner->voices.back(), std::make_pair(11, 25));
}

TEST_F(LinkSpecialTest, StepFourEndsWhenEveryAttackWindowHasEnded) {
  MakePair();
  // Two windows ending at stored frames 5 and 10: step time 20.
  qv::test::AttackEntryPlan plan = PlanWithAttacks(1);
  // The fifth word is the window's end. The later window decides, and the stored 10 counts as 20
  // in step time, so passing the first end at 10 is not enough.
  plan.attacks[0][5].records = {{0, 0, 0, 0, 5}, {0, 0, 0, 0, 10}};
  AttackBook book(plan);
  // The special takes its attack from here; step 4 makes this record the running attack.
  focus->common_attack = &book.data->records[0];

  focus->StartAction(8, 0, nullptr, -1, false);
  Frame(*focus);
  BringPartnerOn();
  focus->fActionStepTime = 46.0f;
  Frame(*focus);
  ExpectIn(*focus, 8, 2);
  RunStep(2);
  ExpectIn(*focus, 8, 3);
  ExpectIn(*partner, 8, 3);
  RunStep(3);
  ExpectIn(*focus, 8, 4);
  ExpectIn(*partner, 8, 4);
  EXPECT_EQ(focus->pActionData, &book.data->records[0]);
  // A time long enough to hide both characters for the whole attack; step 5 sets it back to 0.
  EXPECT_EQ(focus->fHideTime, 99999.0f);
  EXPECT_EQ(partner->fHideTime, 99999.0f);
  EXPECT_FALSE(IsSlowMotionExempt(partner));
  // The world's stop has run its 150 units by the time the attack plays.
  ClearCastSlowMotion();

  // A character that deflected the special's attack loses its guard as
  // the special ends.
  ActionCharacter& guard = Ready({{kIdle0}});
  // Turns on the equip effect that stands for the guard, so its loss can be seen afterwards.
  guard.cEquipEffect[0] = 1;
  focus->pDeflectedBy = &guard;
  // Empties the record so that the last effect found below belongs to the guard's end.
  fx->plays.clear();

  // Half a unit before the windows end: the step must hold and the guard must still be whole.
  focus->fActionStepTime = 19.5f;
  Frame(*focus);
  ExpectIn(*focus, 8, 4);
  EXPECT_GT(cameras->eye_overrides, 0);
  EXPECT_EQ(stage->guard_broken, 0);
  focus->fActionStepTime = 20.0f;
  Frame(*focus);
  ExpectIn(*focus, 8, 5);
  ExpectIn(*partner, 8, 5);
  EXPECT_EQ(focus->fHideTime, 0.0f);
  EXPECT_FALSE(guard.HasEquipEffect(0));
  EXPECT_EQ(stage->guard_broken, 1);
  EXPECT_EQ(guard.voices.back(), std::make_pair(8, -1));
  ASSERT_FALSE(fx->plays.empty());
  EXPECT_EQ(fx->plays.back().effect_id, 90);
  EXPECT_EQ(fx->plays.back().owner, nullptr);

  // Both leave once their last motion has ended.
  RunStep(5);
  ExpectIn(*focus, 0, 0);
  // RunStep stopped when the focus left the special, so the partner gets its own few frames to
  // finish its last motion.
  for (int i = 0; i < 10 && partner->iAction == 8; ++i) Frame(*partner);
  ExpectIn(*partner, 0, 0);
  EXPECT_TRUE(focus->TestFlag(kCastPushable));
  EXPECT_TRUE(partner->TestFlag(kCastPushable));
  EXPECT_EQ(cameras->sub_target, nullptr);
  // The book is a local and is gone before TearDown releases the character, so the pointer into it
  // is dropped here.
  focus->pActionData = nullptr;
}

TEST_F(LinkSpecialTest, AScriptedSpecialWithoutAPartnerRunsAlone) {
  // Starts the action directly, which does not ask CanStartSpecial; through that check a missing
  // partner would refuse the special.
  MakePair(false);
  focus->StartAction(8, 0, nullptr, -1, false);
  Frame(*focus);
  EXPECT_TRUE(focus->IsFieldBlur());
  focus->fActionStepTime = 46.0f;
  Frame(*focus);
  ExpectIn(*focus, 8, 2);
  RunStep(2);
  RunStep(3);
  ExpectIn(*focus, 8, 4);
  ClearCastSlowMotion();
  RunStep(4);
  // No attack data: no window holds the step.
  ExpectIn(*focus, 8, 5);
  RunStep(5);
  ExpectIn(*focus, 0, 0);
}

TEST_F(LinkSpecialTest, TheSpecialNeedsAReadyPartnerAndTheGauge) {
  struct Case {
    const char* what;
    // Spoils one condition of a pair that is otherwise ready, so a refusal can be laid to that
    // condition alone.
    std::function<void(ActionCharacter& focus, ActionCharacter& partner)> set;
    bool can;
  };
  const std::vector<Case> cases = {
      {"ready", [](ActionCharacter&, ActionCharacter&) {}, true},
      {"in the air", [](ActionCharacter& f, ActionCharacter&) { f.iMode = 2; }, false},
      {"a brain pause", [](ActionCharacter& f, ActionCharacter&) { f.fBrainPauseTime = 1.0f; }, false},
      {"in (3, 4)", [](ActionCharacter& f, ActionCharacter&) { f.iAction = 3, f.iActionStep = 4; }, false},
      {"in (3, 5)", [](ActionCharacter& f, ActionCharacter&) { f.iAction = 3, f.iActionStep = 5; }, false},
      {"in another attack step",
       [](ActionCharacter& f, ActionCharacter&) { f.iAction = 3, f.iActionStep = 2; }, true},
      {"in the special", [](ActionCharacter& f, ActionCharacter&) { f.iAction = 8; }, false},
      {"jumping", [](ActionCharacter& f, ActionCharacter&) { f.iAction = 4; }, false},
      {"no partner", [](ActionCharacter& f, ActionCharacter&) { f.partner = nullptr; }, false},
      {"the partner lacks (8, 2)", [](ActionCharacter&, ActionCharacter& p) { p.pMotionSet = nullptr; },
       false},
      {"a defeated partner", [](ActionCharacter&, ActionCharacter& p) { p.fHp = 0.0f; }, false},
      {"the partner's form byte", [](ActionCharacter&, ActionCharacter& p) { p.form_byte_c = false; }, false},
      {"below 50", [](ActionCharacter& f, ActionCharacter&) { f.fFormGauge = 49.5f; }, false},
      {"at 50", [](ActionCharacter& f, ActionCharacter&) { f.fFormGauge = 50.0f; }, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Makes a new pair for every row, so a change made by one row does not reach the next. The
    // older pairs stay with the rig until TearDown.
    MakePair();
    k.set(*focus, *partner);
    // The gauge must hold at least the cost: 50 is enough and 49.5 is not. Attack steps 4 and 5
    // refuse the special, while step 2 allows it.
    EXPECT_EQ(focus->CanStartSpecial(), k.can);
  }
}

// ----------------------------------------------------------- bad requests

TEST_F(ActionTest, StepsBeyondTheTablesHaveNoMotionAndNoRule) {
  struct Case {
    int action, step;
  };
  // Steps past the end of an action's table, a negative step and actions outside the known ones.
  // The request is kept as it was given, without a motion.
  const Case cases[] = {{6, 47}, {6, 48}, {6, 1000}, {6, -5}, {7, 9},
                        {8, 6},  {4, 12}, {2, 7},    {9, 99}, {12, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.action) + ", " + std::to_string(k.step));
    ActionCharacter& c = Ready({{kIdle0}});
    c.StartAction(k.action, k.step, nullptr, -1, false);
    ExpectIn(c, k.action, k.step);
    EXPECT_EQ(c.pCurMotion, nullptr);
    // The move input is held so that a rule picked up by mistake would have a reason to change the
    // step.
    for (int i = 0; i < 3; ++i) Frame(c, 0.5f, true);
    ExpectIn(c, k.action, k.step);
  }
}

}  // namespace
