// The back camera: its offsets and reset, the zoom from the crowd, the
// character's movement and size, the camera stick under the speed and
// inversion settings, the recentring, the yaw held after a stick turn,
// turned towards an attacker or held while the character backs away, the
// faster rates after a stick turn, and the free mode.
#include "camera/back_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "camera_rig.h"

namespace {

using namespace camera_test;

class BackCameraTest : public CameraRig {
 protected:
  void SetUp() override {
    CameraRig::SetUp();
    camera_.Reset(1, 0);
    camera_.SetTarget(&hero_);
  }

  // The yaw change of UpdateYaw from the given yaw and eye.
  float YawChange(float yaw, const Float4& eye) {
    const Float4 angles{0.2f, yaw, 0, 0};
    Float4 out{};
    float change = 0;
    camera_.UpdateYaw(&out, &change, &angles, &eye, &eye);
    return change;
  }

  CBackCamera camera_;
};

// ------------------------------------------------------------ lifecycle

TEST_F(BackCameraTest, ResetLoadsTheDefaultOffsetsAndResetParamsLeavesTheFreeModeAfterPlacingIt) {
  const float expected[] = {0, 130, 0, 0, 0, 15, 0, 75, -450};
  auto check_offsets = [&] {
    const float got[] = {camera_.GetLookOffsetX(), camera_.GetLookOffsetY(), camera_.GetLookOffsetZ(),
                         camera_.GetNearOffsetX(), camera_.GetNearOffsetY(), camera_.GetNearOffsetZ(),
                         camera_.GetEyeOffsetX(),  camera_.GetEyeOffsetY(),  camera_.GetEyeOffsetZ()};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], expected[i]) << i;
  };
  check_offsets();
  EXPECT_EQ(camera_.iCameraMode, 0);
  EXPECT_EQ(camera_.bFollowLookPoint, 1);

  // In free mode with the zoom at 2 and the look raised to 200, ResetParams
  // jumps onto that goal, then returns to the follow mode and the defaults.
  camera_.EnterFreeMode();
  camera_.fFreeZoom = 2.0f;
  camera_.SetLookOffsetY(200.0f);
  camera_.RequestRecenter();
  camera_.StartRecenter({0, 1, 0, 0});
  camera_.ResetParams();
  ExpectNear3(Eye(camera_), {0, 200 + 150, -900});
  ExpectNear3(Target(camera_), {0, 200, 0});
  EXPECT_EQ(camera_.iCameraMode, 0);
  EXPECT_EQ(camera_.fRecenterTime, 0.0f);
  EXPECT_EQ(camera_.bRecenterRequest, 0);
  check_offsets();

  // Entering the free mode starts at zoom 1 and no roll.
  camera_.fFreeRoll = 1.0f;
  camera_.EnterFreeMode();
  EXPECT_EQ(camera_.iCameraMode, 1);
  EXPECT_EQ(camera_.fFreeZoom, 1.0f);
  EXPECT_EQ(camera_.fFreeRoll, 0.0f);
}

// ------------------------------------------------------------ zoom

TEST_F(BackCameraTest, TheZoomFollowsTheCrowdTheMovementAndTheCharactersSize) {
  struct Opponent {
    Float4 at;
    int kind;
    int scale_class;
    float life;
  };
  struct Case {
    const char* what;
    std::vector<Opponent> opponents;
    Float4 moved;
    int action, step;
    bool free;
    float expected;  // before the size term
  };
  const Opponent near1{{300, 0, 0, 0}, kEnemyKind, 0, 100};
  const Opponent near2{{0, 0, -799, 0}, kEnemyKind, 0, 100};
  const Opponent near3{{400, 300, 400, 0}, kEnemyKind, 0, 100};
  const Case cases[] = {
      {"nobody near", {}, {}, 0, 0, false, 0.9f},
      {"three opponents within 800", {near1, near2, near3}, {}, 0, 0, false, 0.9315f},
      {"one class-2 opponent alone", {{{500, 0, 0, 0}, kEnemyKind, 2, 100}}, {}, 0, 0, false, 1.95f},
      {"a class-2 opponent and more", {{{500, 0, 0, 0}, kEnemyKind, 2, 100}, near1}, {}, 0, 0, false, 1.95f},
      {"beyond 800, dead or of the followed kind: none count",
       {{{801, 0, 0, 0}, kEnemyKind, 2, 100},
        {{100, 0, 0, 0}, kEnemyKind, 2, 0},
        {{100, 0, 0, 0}, kPartyKind, 2, 100}},
       {},
       0,
       0,
       false,
       0.9f},
      {"moving 100 x the frame time in a step", {}, {30, 0, 40, 0}, 0, 0, false, 1.2f},
      {"moving more", {}, {0, 0, 200, 0}, 0, 0, false, 1.2f},
      {"moving half as far", {}, {0, 0, 25, 0}, 0, 0, false, 1.05f},
      {"finisher step 4: the close-up", {near1, near2, near3}, {0, 0, 200, 0}, 3, 4, false, 0.9f},
      {"finisher step 5: the close-up", {}, {0, 0, 200, 0}, 3, 5, false, 0.9f},
      {"link special: the close-up", {{{500, 0, 0, 0}, kEnemyKind, 2, 100}}, {}, 8, 2, false, 0.9f},
      {"another attack step: no close-up", {{{500, 0, 0, 0}, kEnemyKind, 2, 100}}, {}, 3, 3, false, 1.95f},
  };
  for (const float scale_y : {1.0f, 1.4f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(scale_y);
      ClearListed();
      for (const Opponent& o : c.opponents) AddListed(o.kind, o.at, o.scale_class, o.life);
      Stand(hero_, {0, 0, 0, 0});
      Step(hero_, c.moved);
      hero_.iAction = c.action;
      hero_.iActionStep = c.step;
      hero_.SetScale({1, scale_y, 1, 0});
      EXPECT_NEAR(camera_.GetZoomScale(), c.expected + (scale_y - 1) / 2, 1e-5f);
    }
  }

  // The free mode answers the free zoom, whatever the crowd or the size.
  camera_.EnterFreeMode();
  camera_.fFreeZoom = 0.6f;
  EXPECT_EQ(camera_.GetZoomScale(), 0.6f);
  camera_.LeaveFreeMode();
  // Without a followed cast: 1.
  camera_.SetTarget(static_cast<CCast*>(nullptr));
  EXPECT_EQ(camera_.GetZoomScale(), 1.0f);
}

// ------------------------------------------------------------ the pad

TEST_F(BackCameraTest, TheStickTurnsPastTheDeadZonesOfTheSpeedSetting) {
  // Per update at 60 frames per second: GetFrameTime is 0.5.
  const float yaw_unit = 0.5f * 0.2513274f, pitch_unit = 0.5f * 0.2243995f;
  struct Case {
    const char* what;
    int speed;
    Float4 stick;
    float yaw_change, pitch_change;  // in units of the deflection past the dead zone
    bool read;                       // out of the stick's own dead zone
  };
  const Case cases[] = {
      {"slow: 0.55 across does nothing", 0, {0.55f, 0, 0, 0}, 0, 0, true},
      {"slow: 0.75 along does nothing", 0, {0, 0.75f, 0, 0}, 0, 0, true},
      {"slow: 0.7 across, 0.9 along", 0, {0.7f, 0.9f, 0, 0}, -0.1f, 0.1f, true},
      {"normal: 0.55 across, 0.75 along", 1, {0.55f, 0.75f, 0, 0}, -0.15f, 0.05f, true},
      {"normal: left and up", 1, {-0.55f, -0.75f, 0, 0}, 0.15f, -0.05f, true},
      {"fast: 0.55 across, 0.75 along", 2, {0.55f, 0.75f, 0, 0}, -0.35f, 0.15f, true},
      {"inside the stick's own dead zone", 2, {0.45f, 0.45f, 0, 0}, 0, 0, false},
  };
  for (const Case& c : cases) {
    for (const bool invert_x : {false, true}) {
      for (const bool invert_y : {false, true}) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(invert_x ? "inverted across" : "across");
        SCOPED_TRACE(invert_y ? "inverted along" : "along");
        SetCameraSpeed(c.speed);
        SetCameraInvertX(invert_x ? 1 : 0);
        SetCameraInvertY(invert_y ? 1 : 0);
        pad_->sticks[1] = c.stick;
        SetYawPitch(camera_, 1.0f, 0.2f);
        camera_.ControlByPad();
        const Float4 a = Angles(camera_);
        EXPECT_NEAR(a.y - 1.0f, c.yaw_change * yaw_unit * (invert_x ? -1 : 1), 1e-6f);
        EXPECT_NEAR(a.x - 0.2f, c.pitch_change * pitch_unit * (invert_y ? -1 : 1), 1e-6f);
        // Any stick input out of the stick's dead zone counts as a turn.
        EXPECT_EQ(camera_.bStickTurned, c.read ? 1 : 0);
        EXPECT_EQ(camera_.fStickTime, c.read ? 70.0f : 0.0f);
        camera_.bStickTurned = 0;
        camera_.fStickTime = 0;
      }
    }
  }
  EXPECT_EQ(pad_->dead_zones[1], 32);
}

TEST_F(BackCameraTest, TheStickKeepsThePitchInItsRangeAndTheYawInOneTurn) {
  struct Case {
    const char* what;
    bool free;
    float low, high;
  };
  const Case cases[] = {
      {"follow mode", false, -0.1f, 0.4833220f},
      {"free mode", true, -0.7853982f, 0.4833220f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera_.Reset(1, 0);
    if (c.free) camera_.EnterFreeMode();
    SetYawPitch(camera_, 0.0f, 0.0f);
    float low = 1, high = -1;
    for (const float along : {1.0f, -1.0f}) {
      pad_->sticks[1] = {0.0f, along, 0, 0};
      for (int i = 0; i < 100; ++i) {
        camera_.ControlByPad();
        const float pitch = Angles(camera_).x;
        ASSERT_GE(pitch, c.low);
        ASSERT_LE(pitch, c.high);
        low = std::min(low, pitch);
        high = std::max(high, pitch);
      }
    }
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }

  // The view step leaves the yaw in [-pi, pi); the stick brings it back
  // into [0, 2 pi] by one turn, either way.
  for (const float start : {-3.0f, 6.25f}) {
    SCOPED_TRACE(start);
    pad_->sticks[1] = {start < 0 ? 1.0f : -1.0f, 0, 0, 0};
    SetYawPitch(camera_, start, 0.0f);
    camera_.ControlByPad();
    const float turned = start + (start < 0 ? -1.0f : 1.0f) * 0.6f * 0.5f * 0.2513274f;
    EXPECT_NEAR(Angles(camera_).y, start < 0 ? turned + 2 * kPi : turned - 2 * kPi, 1e-5f);
  }
}

// ------------------------------------------------------------ recentring

TEST_F(BackCameraTest, ARecentringTurns75DegreesAnUpdateWithoutReadingThePad) {
  Stand(hero_, {0, 0, 0, 0});
  camera_.ResetParams();
  // A stick turn of one update: for the next 35 units the view step keeps
  // the yaw as it is given, so only the recentring turns it.
  pad_->sticks[1] = {0.8f, 0, 0, 0};
  camera_.Update();
  pad_->sticks[1] = {};
  const float start = Angles(camera_).y;
  hero_.SetRotation({0, start + Degrees(170), 0, 0});

  // A tilted up vector, to watch it straighten.
  const Float4 tilted{0.5f, 0.5f, 0.0f, 0.0f};
  camera_.SetUp(&tilted);
  camera_.RequestRecenter();
  camera_.Update();  // starts it, and turns nothing yet
  EXPECT_EQ(camera_.bRecenterRequest, 0);
  EXPECT_NEAR(Angles(camera_).y, start, 1e-5f);
  EXPECT_EQ(camera_.fRecenterTime, 14.0f);

  // The pad is not read meanwhile, however hard the stick is pushed.
  pad_->sticks[1] = {1.0f, 1.0f, 0, 0};
  const int reads = pad_->stick_reads;
  Float4 up = Up(camera_);
  float turned = 0;
  for (const float step : {75.0f, 75.0f, 20.0f, 0.0f}) {
    SCOPED_TRACE(step);
    const float before = Angles(camera_).y;
    camera_.Update();
    float change = Angles(camera_).y - before;
    if (change < -kPi) change += 2 * kPi;
    if (change > kPi) change -= 2 * kPi;
    EXPECT_NEAR(change, Degrees(step), 1e-4f);
    turned += change;
    // A tenth of the way to upright per update.
    const Float4 next = Up(camera_);
    ExpectNear3(next, {up.x * 0.9f, up.y + (1 - up.y) * 0.1f, 0}, 1e-5f);
    up = next;
  }
  EXPECT_NEAR(turned, Degrees(170), 1e-4f);
  EXPECT_EQ(pad_->stick_reads, reads);
  // The recentring runs out after 15 units; the pad is read again.
  for (int i = 0; i < 10; ++i) camera_.Update();
  EXPECT_LE(camera_.fRecenterTime, 0.0f);
  EXPECT_EQ(pad_->stick_reads, reads);
  camera_.Update();
  EXPECT_GT(pad_->stick_reads, reads);
}

TEST_F(BackCameraTest, ARecentringRequestWaitsForTheStickAndNeedsAFollowedCast) {
  camera_.ResetParams();
  camera_.RequestRecenter();
  pad_->sticks[1] = {0.8f, 0, 0, 0};
  camera_.ControlByPad();
  // Taken by the stick's frame: dropped, not started.
  EXPECT_EQ(camera_.bRecenterRequest, 0);
  EXPECT_EQ(camera_.fRecenterTime, 0.0f);

  pad_->sticks[1] = {};
  camera_.SetTarget(static_cast<CCast*>(nullptr));
  camera_.RequestRecenter();
  camera_.ControlByPad();
  EXPECT_EQ(camera_.bRecenterRequest, 0);
  EXPECT_EQ(camera_.fRecenterTime, 0.0f);
}

// ------------------------------------------------------------ the yaw

TEST_F(BackCameraTest, AfterAStickTurnTheCameraTurnsByItselfOnlyAfter35UnitsThenGrowsBack) {
  // The look point is 40 degrees to the right of the yaw of 0.
  Stand(hero_, {0, 0, 0, 0});
  const Float4 eye{-400 * std::sin(Degrees(40)), 100, -400 * std::cos(Degrees(40)), 0};
  struct Case {
    float stick_time;
    float share;
  };
  const Case cases[] = {{70, 0}, {36, 0}, {35, 0}, {28, 0.2f}, {17.5f, 0.5f}, {7, 0.8f}, {0, 1}, {-10, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stick_time);
    camera_.fStickTime = c.stick_time;
    EXPECT_NEAR(YawChange(0.0f, eye), Degrees(40) * c.share, 1e-5f);
  }

  // Through the updates: one stick frame, then the character walks off to
  // the side and the yaw does not follow until 35 units have passed.
  camera_.ResetParams();
  pad_->sticks[1] = {0.8f, 0, 0, 0};
  camera_.Update();
  pad_->sticks[1] = {};
  const float held = Angles(camera_).y;
  for (int i = 1; i <= 34; ++i) {
    Step(hero_, {4, 0, 0, 0});
    hero_.StorePosition();
    camera_.Update();
    ASSERT_NEAR(Angles(camera_).y, held, 1e-6f) << i;
  }
  float last = 0;
  for (int i = 0; i < 10; ++i) {
    Step(hero_, {4, 0, 0, 0});
    hero_.StorePosition();
    camera_.Update();
    last = Angles(camera_).y;
  }
  EXPECT_GT(std::fabs(last - held), 1e-3f);
}

TEST_F(BackCameraTest, ADamageReactionTurnsTowardsTheAttackerUntilTheStickTurns) {
  CCharacter attacker;
  MakeCharacter(attacker, kEnemyKind, {400, 0, 0, 0});
  attacker.bAppeared = 1;
  hero_.pLastAttacker = &attacker;
  Stand(hero_, {0, 0, 0, 0});
  const Float4 eye{0, 100, -400, 0};
  const float to_attacker = std::atan2(400.0f, 400.0f);  // 45 degrees
  camera_.fStickTime = 0;

  // Outside the reaction the look point decides (straight ahead: 0).
  EXPECT_NEAR(YawChange(0.0f, eye), 0.0f, 1e-5f);
  hero_.iAction = 6;
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(YawChange(0.0f, eye), to_attacker, 1e-5f) << i;

  // A stick turn during it: no more turning towards the attacker in this
  // reaction...
  camera_.bStickTurned = 1;
  EXPECT_NEAR(YawChange(0.0f, eye), 0.0f, 1e-5f);
  camera_.bStickTurned = 0;
  EXPECT_NEAR(YawChange(0.0f, eye), 0.0f, 1e-5f);
  // ...until the next one.
  hero_.iAction = 0;
  YawChange(0.0f, eye);
  hero_.iAction = 6;
  EXPECT_NEAR(YawChange(0.0f, eye), to_attacker, 1e-5f);

  // An attacker that has not appeared, or none: the look point.
  attacker.bAppeared = 0;
  EXPECT_NEAR(YawChange(0.0f, eye), 0.0f, 1e-5f);
  hero_.pLastAttacker = nullptr;
  EXPECT_NEAR(YawChange(0.0f, eye), 0.0f, 1e-5f);
}

TEST_F(BackCameraTest, TheYawHoldsWhileTheCharacterMovesBackTowardsTheCamera) {
  const Float4 eye{-400 * std::sin(Degrees(30)), 100, -400 * std::cos(Degrees(30)), 0};
  camera_.fStickTime = 0;
  hero_.SetRotation({0, 0, 0, 0});  // facing +z
  struct Case {
    const char* what;
    Float4 moved;
    bool stick;
    float share;  // of the turn to the look point
  };
  const Case cases[] = {
      {"walking forward", {0, 0, 10, 0}, false, 1},
      {"backing away: held", {0, 0, -10, 0}, false, 0},
      {"backing a little sideways: held", {6, 0, -8, 0}, false, 0},
      {"standing", {0, 0, 0, 0}, false, 1},
      {"backing again: held", {0, 0, -10, 0}, false, 0},
      {"backing with a stick turn: disarmed", {0, 0, -10, 0}, true, 1},
      {"still backing: not held", {0, 0, -10, 0}, false, 1},
      {"sideways re-arms it", {10, 0, 0, 0}, false, 1},
      {"backing once more: held", {0, 0, -10, 0}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stand(hero_, {0, 0, 0, 0});
    Step(hero_, c.moved);
    camera_.bStickTurned = c.stick ? 1 : 0;
    const Float4& p = hero_.PositionRef();
    const float to_look = std::atan2(p.x - eye.x, p.z - eye.z);
    EXPECT_NEAR(YawChange(0.0f, eye), to_look * c.share, 1e-5f);
  }
}

TEST_F(BackCameraTest, TheAcrossRatesQuickenAfterAStickTurn) {
  struct Case {
    const char* what;
    bool turned;
    float stick_time;
    Float4 target;
    float eye_across, target_across;
  };
  // Eye 400 behind the look point: 0.2 and 0.26; looking away: 0.1 and 1.01.
  const Case cases[] = {
      {"no stick", false, 0, {0, 100, 0, 0}, 0.2f, 0.26f},
      {"a stick turn this frame", true, 70, {0, 100, 0, 0}, 0.4f, 0.52f},
      {"within 35 units of it", false, 50, {0, 100, 0, 0}, 0.3f, 0.39f},
      {"35 units after", false, 35, {0, 100, 0, 0}, 0.2f, 0.26f},
      {"looking away, stick: capped", true, 70, {0, 100, -800, 0}, 0.2f, 1.0f},
  };
  const Float4 eye{0, 100, -400, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera_.bStickTurned = c.turned ? 1 : 0;
    camera_.bTurnedByPlayer = 0;
    camera_.fStickTime = c.stick_time;
    float ea = 0, eh = 0, ta = 0, th = 0;
    camera_.ComputeRates(&ea, &eh, &ta, &th, &eye, &c.target);
    EXPECT_NEAR(ea, c.eye_across, 1e-5f);
    EXPECT_NEAR(ta, c.target_across, 1e-5f);
    EXPECT_NEAR(eh, 0.04f, 1e-6f);
    EXPECT_NEAR(th, 0.35f, 1e-6f);
  }
}

// ------------------------------------------------------------ free mode

TEST_F(BackCameraTest, TheFreeModeZoomsRaisesAndRollsWithinItsLimits) {
  Stand(hero_, {100, 0, 200, 0});
  camera_.ResetParams();
  camera_.EnterFreeMode();
  struct Phase {
    const char* what;
    PadButtons held;
    float move_y;
  };
  const Phase phases[] = {
      {"zoom in and raise", 0x40 | 0x10 | 0x100, 0},
      {"zoom out and lower", 0x80 | 0x4 | 0x800, 0},
      {"the movement stick raises", 0, 1.0f},
      {"the down button wins over the stick", 0x10 | 0x4, -1.0f},
      {"zoom in, lower by the stick", 0x40, -1.0f},
  };
  for (const Phase& p : phases) {
    SCOPED_TRACE(p.what);
    pad_->held = p.held;
    pad_->sticks[0] = {0, p.move_y, 0, 0};
    for (int i = 0; i < 120; ++i) {
      const float zoom = camera_.fFreeZoom, height = camera_.fLookOffsetY, roll = camera_.fFreeRoll;
      camera_.Update();
      ASSERT_GE(camera_.fFreeZoom, 0.2f);
      ASSERT_LE(camera_.fFreeZoom, 2.0f);
      ASSERT_GE(camera_.fLookOffsetY, 30.0f);
      ASSERT_LE(camera_.fLookOffsetY, 200.0f);
      ASSERT_GE(camera_.fFreeRoll, -kPi);
      ASSERT_LE(camera_.fFreeRoll, kPi);
      // Each held input moves its value by its step per 60 Hz update.
      if (i == 0) {
        const float dz = (p.held & 0x40) ? -0.025f : (p.held & 0x80) ? 0.025f : 0.0f;
        const float dh = (p.held & 0x10) ? 5.0f : (p.held & 0x4) ? -5.0f : 5.0f * p.move_y;
        const float dr = (p.held & 0x100) ? 0.05f : (p.held & 0x800) ? -0.05f : 0.0f;
        EXPECT_NEAR(camera_.fFreeZoom, std::clamp(zoom + dz, 0.2f, 2.0f), 1e-5f);
        EXPECT_NEAR(camera_.fLookOffsetY, std::clamp(height + dh, 30.0f, 200.0f), 1e-4f);
        EXPECT_NEAR(camera_.fFreeRoll, std::clamp(roll + dr, -kPi, kPi), 1e-5f);
      }
      // The eye never comes closer than 130 to the target, and sits on its
      // goal: the eye offset scaled by the free zoom, moved out to 130.
      const Float4 eye = Eye(camera_), target = Target(camera_);
      const float distance = Distance3(&eye, &target);
      ASSERT_GE(distance, 130.0f - 1e-3f);
      const float goal = std::sqrt(75.0f * 75.0f + 450.0f * 450.0f) * camera_.fSmoothedZoom;
      ASSERT_NEAR(distance, std::max(goal, 130.0f), 1e-2f);
      // The up vector carries the roll.
      const Float4 up = Up(camera_);
      ASSERT_NEAR(up.x, -std::sin(camera_.fFreeRoll), 1e-5f);
      ASSERT_NEAR(up.y, std::cos(camera_.fFreeRoll), 1e-5f);
    }
  }
  EXPECT_EQ(camera_.fFreeZoom, 0.2f);
  EXPECT_EQ(camera_.fLookOffsetY, 30.0f);
  EXPECT_EQ(camera_.bTurnedByPlayer, 1);

  // Without a followed cast the free camera keeps its view.
  const Float4 eye = Eye(camera_);
  camera_.SetTarget(static_cast<CCast*>(nullptr));
  camera_.Update();
  ExpectNear3(Eye(camera_), {eye.x, eye.y, eye.z}, 0.0f);
}

TEST_F(BackCameraTest, TheFollowModeEasesOntoAWalkingCharacterAndStaysFinite) {
  camera_.ResetParams();
  for (int i = 0; i < 600; ++i) {
    Step(hero_, {0, 0, 2, 0});
    camera_.Update();
    hero_.StorePosition();
    const Float4 eye = Eye(camera_);
    ASSERT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z)) << i;
  }
  for (int i = 0; i < 1200; ++i) camera_.Update();
  // Behind the character: the eye offset (0, 75, -450) at the crowd-free
  // zoom of 0.9, over the look height of 130.
  const Float4 p = hero_.PositionRef();
  ExpectNear3(Eye(camera_), {0, 130 + 75 * 0.9f, p.z - 450 * 0.9f}, 0.5f);
  ExpectNear3(Target(camera_), {0, 130, p.z}, 0.5f);
}

}  // namespace
