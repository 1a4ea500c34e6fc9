// The lock-on camera: its offsets, the goal between the two characters,
// near and far framing with their hysteresis and the lock's first units,
// the yaw aimed while far and coasting while near, the bank, the camera
// stick, the zoom from the crowd and the movement, no view without both
// casts, and its field collision probing from the followed character.
#include "camera/lock_on_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera_rig.h"
#include "support/test_field.h"

namespace {

using namespace camera_test;

// Shared setup for the tests here: a followed hero_ from the rig and an enemy 1000 units ahead
// along z. Tests that need other distances move foe_ with Stand before they measure.
class LockOnCameraTest : public CameraRig {
 protected:
  void SetUp() override {
    CameraRig::SetUp();
    MakeCharacter(foe_, kEnemyKind, {0, 0, 1000, 0});
    // Reset comes before the two targets because it clears the lock; called after SetLockTarget it
    // would leave the camera with nothing to frame.
    camera_.Reset(1, 0);
    camera_.SetTarget(&hero_);
    camera_.SetLockTarget(&foe_);
  }

  CLockOnCamera camera_;
  CCharacter foe_;
};

TEST_F(LockOnCameraTest, ResetLoadsItsOffsetsAndForgetsTheLock) {
  // Dirty the state first, so that the zeros checked below can come from Reset and not from a
  // freshly built camera. The lock itself was already set by SetUp.
  camera_.bNear = 1;
  camera_.fYawSpeed = 0.3f;
  camera_.Reset(1, 0);
  const float got[] = {camera_.GetLookOffsetX(), camera_.GetLookOffsetY(), camera_.GetLookOffsetZ(),
                       camera_.GetEyeOffsetX(),  camera_.GetEyeOffsetY(),  camera_.GetEyeOffsetZ(),
                       camera_.GetNearOffsetX(), camera_.GetNearOffsetY(), camera_.GetNearOffsetZ()};
  const float expected[] = {0, 117, -10, 0, 120, -350, 0, 0, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], expected[i]) << i;
  EXPECT_EQ(camera_.pLockTarget, nullptr);
  EXPECT_EQ(camera_.bNear, 0);
  EXPECT_EQ(camera_.fYawSpeed, 0.0f);
}

// ------------------------------------------------------------ the goal

TEST_F(LockOnCameraTest, TheGoalLooks40PercentTowardsTheLockedCharacterFromBehind) {
  // The target lies 0.4 of the way from the followed character's middle to the locked one's, so
  // (600, 80, 800) gives (240, 80, 320). The eye then backs off along the yaw, by 700 at 1000
  // apart but by 400 at 400 apart, and rises 120 times the zoom.
  struct Case {
    const char* what;
    Float4 foe;
    float yaw, zoom;
    Float3 target, eye;
  };
  // Both 160 tall: their middles are 80 up. 1000 apart: the eye 700 behind.
  const Case cases[] = {
      {"1000 ahead", {0, 0, 1000, 0}, 0, 1, {0, 80, 400}, {0, 80 + 120, 400 - 700}},
      {"1000 away diagonally", {600, 0, 800, 0}, 0, 1, {240, 80, 320}, {240, 200, 320 - 700}},
      {"turned a quarter", {0, 0, 1000, 0}, kPi / 2, 1, {0, 80, 400}, {-700, 200, 400}},
      {"zoomed: only the height scales", {0, 0, 1000, 0}, 0, 1.5f, {0, 80, 400}, {0, 80 + 180, 400 - 700}},
      {"400 apart", {0, 0, 400, 0}, 0, 1, {0, 80, 160}, {0, 200, 160 - 400}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stand(foe_, c.foe);
    const Float4 angles{0, c.yaw, 0, 0};
    Float4 eye{}, target{};
    camera_.ComputeGoal(&angles, &eye, &target, c.zoom);
    ExpectNear3(target, c.target);
    ExpectNear3(eye, c.eye);
  }
  // The middles follow each character's own height.
  MakeCharacter(foe_, kEnemyKind, {0, 0, 1000, 0}, 360.0f);
  const Float4 angles{0, 0, 0, 0};
  Float4 eye{}, target{};
  camera_.ComputeGoal(&angles, &eye, &target, 1.0f);
  // At 360 tall the locked character's middle is at 180, which is 100 above the other's 80, so 0.4
  // of that difference lifts the target to 120.
  ExpectNear3(target, {0, 80 + 0.4f * 100, 400});
}

// ------------------------------------------------------------ framing

TEST_F(LockOnCameraTest, NearAndFarFramingSwitchWithTheDistanceAfterTheLocksFirstUnits) {
  CCharacter other;
  MakeCharacter(other, kEnemyKind, {0, 0, 300, 0});
  // The steps share one camera and must run in this order: between 400 and 600 the framing depends
  // on what it was before. That is why 500 is far while 600, reached from near, is still near.
  struct Step {
    const char* what;
    CCharacter* lock;
    float distance;
    int updates;  // at 0.5 units each
    int near;
  };
  // The new lock at 300 is well inside the near range, yet 19 updates of 0.5 make 9.5 units and it
  // stays far. Two more updates bring 10.5 units and let it turn near.
  const Step steps[] = {
      {"a lock at 500 from far", &foe_, 500, 1, 0},
      {"stays far through the first 10 units", &foe_, 500, 19, 0},
      {"and after them", &foe_, 500, 5, 0},
      {"below 400: near", &foe_, 399, 1, 1},
      {"at 600: still near", &foe_, 600, 5, 1},
      {"above 600: far", &foe_, 601, 1, 0},
      {"back at 500: far", &foe_, 500, 3, 0},
      {"below 400 again: near", &foe_, 399, 1, 1},
      {"a new lock target close by: far again", &other, 300, 19, 0},
      {"until 10 units have passed", &other, 300, 2, 1},
      {"the same target again keeps the clock", &other, 300, 1, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    Stand(*s.lock, {0, 0, s.distance, 0});
    for (int i = 0; i < s.updates; ++i) {
      // The lock is set again before each update, as a caller may do every frame. If setting the
      // same target restarted its clock, the 10 units would never pass and the camera could not
      // turn near.
      camera_.SetLockTarget(s.lock);
      camera_.Update();
    }
    EXPECT_EQ(camera_.bNear, s.near);
  }
}

TEST_F(LockOnCameraTest, FarTheYawAimsAtTheLockedCharacterNearItsLastTurnCoasts) {
  Stand(foe_, {400, 0, 0, 0});
  // From this eye the locked character is 400 along x and 400 along z, hence the 45 degrees. The
  // height difference has no part in the yaw.
  const Float4 eye{0, 100, -400, 0};
  camera_.bNear = 0;
  Float4 angles{0.1f, 0.0f, 0.0f, 0.0f};
  Float4 out{};
  float change = 0;
  // 45 degrees away: 0.4 of it per update, whatever the frame time.
  camera_.UpdateYaw(&out, &change, &angles, &eye, &eye);
  EXPECT_NEAR(change, Degrees(18), 1e-5f);
  EXPECT_NEAR(out.y, Degrees(18), 1e-5f);
  EXPECT_NEAR(camera_.fYawSpeed, Degrees(18), 1e-5f);
  EXPECT_EQ(out.x, 0.1f);
  // The result is passed back in as the input, so UpdateYaw must work with both pointers on the
  // same vector. 27 degrees are left after the first 18, and 0.4 of them is 10.8.
  camera_.UpdateYaw(&out, &change, &out, &eye, &eye);
  EXPECT_NEAR(change, Degrees(27 * 0.4f), 1e-5f);

  // Near: the last turn carries on, a tenth less every update.
  camera_.bNear = 1;
  // Save the speed left by the last far update, since the near calls overwrite the field as they
  // let it decay.
  const float speed = camera_.fYawSpeed;
  angles = {0.1f, 1.0f, 0.0f, 0.0f};
  camera_.UpdateYaw(&out, &change, &angles, &eye, &eye);
  EXPECT_NEAR(out.y, 1.0f + speed, 1e-6f);
  EXPECT_NEAR(camera_.fYawSpeed, speed * 0.9f, 1e-7f);
  camera_.UpdateYaw(&out, &change, &out, &eye, &eye);
  // The turn is applied before it decays: the first call adds the full speed and the second adds
  // 0.9 of it, 1.9 in total.
  EXPECT_NEAR(out.y, 1.0f + speed * 1.9f, 1e-6f);
}

TEST_F(LockOnCameraTest, FarTheViewBanksLessNearItDoesNotBank) {
  struct Case {
    int near;
    float tilt;
  };
  for (const Case c : {Case{0, 0.3490659f}, Case{1, 0.0f}}) {
    SCOPED_TRACE(c.near);
    camera_.bNear = static_cast<uint8_t>(c.near);
    Float4 goal{0, 1, 0, 0};
    // A unit up vector leaning 0.4 radians from vertical. In the far case the goal comes back
    // leaning about 0.349, or 20 degrees; in the near case it stays upright.
    const Float4 tilted{std::sin(0.4f), std::cos(0.4f), 0, 0};
    Float4 up{};
    camera_.ComputeUp(&up, &goal, &tilted, 0.0f, 1.0f);
    EXPECT_NEAR(std::acos(goal.y), c.tilt, 1e-5f);
    // Eased by 0.05 x the frame time towards the goal.
    EXPECT_NEAR(up.x, tilted.x + (goal.x - tilted.x) * 0.025f, 1e-6f);
    // The factor 0.025 is 0.05 times a frame time of 0.5. The expected result is the plain blend
    // of the two vectors, not scaled back to unit length.
    EXPECT_NEAR(up.y, tilted.y + (goal.y - tilted.y) * 0.025f, 1e-6f);
  }
}

// ------------------------------------------------------------ the pad

TEST_F(LockOnCameraTest, TheStickTiltsAlwaysTurnsOnlyNearAndThePitchStaysInRange) {
  struct Case {
    const char* what;
    int near;
    float distance;
    Float4 stick;
    float yaw, pitch;
    float expected_yaw, expected_pitch;
  };
  // The yaw turn is k times the stick's travel beyond 0.4: 0.7 gives 0.3 k and 1.0 gives 0.6 k. It
  // is halved at 600 apart and reaches its full size at 300, with no further gain at 200.
  const float k = kPi / 16;
  // Tilt starts beyond 0.8, so 0.9 moves the pitch by 0.1 of 0.2094395, or 12 degrees. The pitch
  // is held between -45 and 15 degrees even with the stick at rest: 0.25 plus 0.2 of the 12
  // degrees would be 0.292 and stops at 0.2617994.
  const Case cases[] = {
      {"near, 600 apart, 0.7 across", 1, 600, {0.7f, 0, 0, 0}, 1, 0, 1 - 0.3f * k / 2, 0},
      {"near, 600 apart, 0.7 to the left", 1, 600, {-0.7f, 0, 0, 0}, 1, 0, 1 + 0.3f * k / 2, 0},
      {"near, 0.35 across", 1, 600, {0.35f, 0, 0, 0}, 1, 0, 1, 0},
      {"near, 200 apart: the full turn", 1, 200, {0.7f, 0, 0, 0}, 1, 0, 1 - 0.3f * k, 0},
      {"near, 300 apart: the full turn", 1, 300, {0.7f, 0, 0, 0}, 1, 0, 1 - 0.3f * k, 0},
      {"far: no turn", 0, 600, {1.0f, 0, 0, 0}, 1, 0, 1, 0},
      {"0.8 along: no tilt", 1, 600, {0, 0.8f, 0, 0}, 1, 0, 1, 0},
      {"0.9 along", 0, 600, {0, 0.9f, 0, 0}, 1, 0, 1, 0.1f * 0.2094395f},
      {"0.9 up", 0, 600, {0, -0.9f, 0, 0}, 1, 0, 1, -0.1f * 0.2094395f},
      {"tilted past the top", 0, 600, {0, 1.0f, 0, 0}, 1, 0.25f, 1, 0.2617994f},
      {"no stick: too high", 0, 600, {}, 1, 0.5f, 1, 0.2617994f},
      {"no stick: too low", 1, 600, {}, 1, -1.0f, 1, -0.7853982f},
      {"no stick: a yaw below 0 wraps", 0, 600, {}, -0.01f, 0, 2 * kPi - 0.01f, 0},
      {"near: a turn past 2 pi wraps", 1, 200, {-1.0f, 0, 0, 0}, 6.2f, 0, 6.2f + 0.6f * k - 2 * kPi, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Stand(foe_, {0, 0, c.distance, 0});
    camera_.bNear = static_cast<uint8_t>(c.near);
    // Cleared for each case, so that a flag raised by the previous one cannot pass for this one's.
    camera_.bTurnedByPlayer = 0;
    pad_->sticks[1] = c.stick;
    SetYawPitch(camera_, c.yaw, c.pitch);
    camera_.ControlByPad();
    const Float4 a = Angles(camera_);
    EXPECT_NEAR(a.y, c.expected_yaw, 1e-5f);
    EXPECT_NEAR(a.x, c.expected_pitch, 1e-6f);
    // Being read and moving the view have different thresholds. A stick at 0.8 along is 51.2 of
    // 64, over the dead zone of 32, so the flag is set although the pitch does not change; 0.35
    // across is 22.4 and counts as no input.
    const bool read = std::fabs(c.stick.x) * 64 > 32 || std::fabs(c.stick.y) * 64 > 32;
    EXPECT_EQ(camera_.bTurnedByPlayer, read ? 1 : 0);
  }
  EXPECT_EQ(pad_->dead_zones[1], 32);

  // Through the updates, near and with no turn left to coast: the stick's
  // turn per update is all there is.
  Stand(foe_, {0, 0, 300, 0});
  // 30 updates of 0.5 are 15 units, enough to pass the lock's first 10, and 300 is below the near
  // limit of 400.
  for (int i = 0; i < 30; ++i) camera_.Update();
  ASSERT_EQ(camera_.bNear, 1);
  // 600 is still inside the band, so the camera stays near while the stick's turn drops to half.
  Stand(foe_, {0, 0, 600, 0});
  camera_.fYawSpeed = 0;
  pad_->sticks[1] = {0.7f, 0, 0, 0};
  // The last case's stick was still held during the updates above and turned the camera, so the
  // yaw needs a known start.
  SetYawPitch(camera_, 1.0f, 0.0f);
  for (int i = 1; i <= 3; ++i) {
    camera_.Update();
    // The yaw falls by the same amount each time. If the stick's turn fed the coasting speed, the
    // later updates would turn further.
    EXPECT_NEAR(Angles(camera_).y, 1.0f - i * 0.3f * k / 2, 1e-5f) << i;
  }
}

// ------------------------------------------------------------ zoom

TEST_F(LockOnCameraTest, TheZoomFollowsTheCrowdAroundTheFollowedCharacterAndBothMovements) {
  struct Case {
    const char* what;
    int within;   // opponents 1299 away
    int beyond;   // opponents 1301 away
    int friends;  // of the followed character's kind, near
    int dead;
    float hero_moved, foe_moved;
    float expected;
  };
  // Each counted opponent adds 0.0075, up to 0.15 at twenty. Each of the two characters adds up to
  // 0.15 more for its own movement, in full at 50 and with no gain at 80. Two moves of 25 give
  // 0.075 each, so with four opponents the sum is 1 + 0.03 + 0.15 = 1.18.
  const Case cases[] = {
      {"nobody", 0, 0, 0, 0, 0, 0, 1.0f},
      {"four within 1300", 4, 0, 0, 0, 0, 0, 1.03f},
      {"twenty", 20, 0, 0, 0, 0, 0, 1.15f},
      {"twenty-five", 25, 0, 0, 0, 0, 0, 1.15f},
      {"beyond 1300, friends and the dead do not count", 0, 6, 6, 6, 0, 0, 1.0f},
      {"the followed character moved 50 in its step", 4, 0, 0, 0, 50, 0, 1.18f},
      {"the locked one moved more", 4, 0, 0, 0, 0, 80, 1.18f},
      {"both moved half as far", 4, 0, 0, 0, 25, 25, 1.18f},
      {"both moved far", 0, 0, 0, 0, 100, 100, 1.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearListed();
    for (int i = 0; i < c.within; ++i) {
      // Spread around a circle at 0.2 radians apart; even 25 of them span only 4.8 radians, so no
      // two share a place.
      const float a = 0.2f * static_cast<float>(i);
      AddListed(kEnemyKind, {1299 * std::sin(a), 0, 1299 * std::cos(a), 0});
    }
    for (int i = 0; i < c.beyond; ++i) AddListed(kEnemyKind, {1301, 0, 0, 0});
    for (int i = 0; i < c.friends; ++i) AddListed(kPartyKind, {100, 0, 0, 0});
    for (int i = 0; i < c.dead; ++i) AddListed(kEnemyKind, {100, 0, 0, 0}, 0, 0.0f);
    Stand(hero_, {0, 0, 0, 0});
    Step(hero_, {c.hero_moved, 0, 0, 0});
    Stand(foe_, {0, 0, 1000, 0});
    Step(foe_, {0, 0, c.foe_moved, 0});
    EXPECT_NEAR(camera_.GetZoomScale(), c.expected, 1e-5f);
  }

  // With the time scale at 0 a step moves nothing: no movement term, and
  // no division by the zero limit.
  ClearListed();
  SetGameTimeScale(0.0f);
  Stand(hero_, {0, 0, 0, 0});
  Stand(foe_, {0, 0, 1000, 0});
  EXPECT_EQ(camera_.GetZoomScale(), 1.0f);
  // With the limit at zero the smallest move is already past it, so this one character adds its
  // full 0.15.
  Step(foe_, {0, 0, 1, 0});
  EXPECT_NEAR(camera_.GetZoomScale(), 1.15f, 1e-6f);
  SetGameTimeScale(1.0f);

  // Without either cast: 1.
  camera_.SetLockTarget(nullptr);
  EXPECT_EQ(camera_.GetZoomScale(), 1.0f);
  camera_.SetLockTarget(&foe_);
  camera_.SetTarget(static_cast<CCast*>(nullptr));
  EXPECT_EQ(camera_.GetZoomScale(), 1.0f);
}

// ------------------------------------------------------------ no view

TEST_F(LockOnCameraTest, WithoutAFollowedOrALockedCastNoViewIsProduced) {
  camera_.ResetParams();
  const Float4 eye = Eye(camera_), target = Target(camera_);
  // Make sure a real view was built first: the target at z = 400 and the eye 700 behind it.
  // Otherwise the unchanged values below would prove little.
  ASSERT_NEAR(eye.z, 400 - 700, 1e-3f);
  // Move the followed character away, so that a view computed by mistake would differ from the
  // saved one.
  Stand(hero_, {500, 0, 0, 0});
  // The first pass keeps the followed character and drops the lock; the second does the reverse.
  for (const bool lock : {false, true}) {
    SCOPED_TRACE(lock);
    camera_.SetTarget(lock ? static_cast<CCast*>(nullptr) : &hero_);
    camera_.SetLockTarget(lock ? &foe_ : nullptr);
    Float4 e{1, 2, 3, 4}, t{}, u{}, a{};
    EXPECT_FALSE(camera_.ComputeView(true, &e, &t, &u, &a));
    // The eye starts with a marker value, which shows that a refused view leaves the caller's eye
    // alone.
    EXPECT_EQ(e.x, 1.0f);
    for (int i = 0; i < 5; ++i) camera_.Update();
    camera_.ResetParams();
    // The tolerance is zero because the view must be kept as it was, not eased or rebuilt, through
    // both Update and ResetParams.
    ExpectNear3(Eye(camera_), {eye.x, eye.y, eye.z}, 0.0f);
    ExpectNear3(Target(camera_), {target.x, target.y, target.z}, 0.0f);
  }
}

// ------------------------------------------------------------ field

TEST_F(LockOnCameraTest, TheFieldCollisionProbesFromTheFollowedCharactersMiddle) {
  qv::test::TestField& field = qv::test::InstallTestField();
  field.walls = {{2, -300.0f, 1.0f}};
  camera_.SetField(qv::test::TestFieldCtrl());
  Stand(hero_, {0, 20, 0, 0});  // middle (0, 100, 0)
  // The target is set apart from the middle on purpose: a probe from its height of 60 would cross
  // the wall at y = 165 instead of 175 and fail the check.
  const Float4 eye{0, 200, -400, 0}, target{0, 60, 0, 0};
  Float4 out_eye{}, out_target{};
  camera_.CollideWithField(&eye, &target, &out_eye, &out_target);
  // The wall at z = -300 cuts the line from the middle to the eye at
  // (0, 175, -300); the eye stops 5 units in front of it.
  const float length = std::sqrt(100.0f * 100.0f + 400.0f * 400.0f);
  // The 5 units are measured back along the probe line, whose length is about 412.3. That lowers
  // the eye by about 1.21 and brings it forward by about 4.85, to roughly (0, 173.8, -295.1).
  ExpectNear3(out_eye, {0, 175 - 5 * 100 / length, -300 + 5 * 400 / length});
  EXPECT_EQ(field.counts.object_queries, 0);
}

}  // namespace
