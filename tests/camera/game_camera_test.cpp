// The game camera: its lens after a reset, the look point, the goal around
// it, the easing rates and their smoothing, the yaw turned the short way,
// the bank in fast turns, the zoom pulse, the widening for nearby enemies,
// the whole view step, and both forms of the field collision on the test
// field.
#include "camera/game_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camera_views.h"
#include "chara/character/character.h"
#include "chara/stage_services.h"
#include "fake_enemy_count.h"
#include "support/test_field.h"
#include "system/frame_time.h"

namespace {

using camera_test::Angles;
using camera_test::ExpectNear3;
using camera_test::Eye;
using camera_test::Target;
using camera_test::Up;
using camera_test::Xyz;
using qv::test::InstallTestField;
using qv::test::TestField;
using qv::test::TestFieldCtrl;
using qv::test::TestPlate;
using qv::test::TestWall;

constexpr float kPi = 3.14159265358979f;

class FormCharacter : public CCharacter {
 public:
  bool second = false;
  bool IsSecondForm() override { return second; }
};

// A camera whose zoom scale the test sets, and whose collision slot is the
// follow form or, as the lock-on camera binds it, the cast's form.
class TestCamera : public CGameCamera {
 public:
  float zoom = 1.0f;
  bool lock_on = false;
  float GetZoomScale() override { return zoom; }
  void CollideWithField(const Float4* eye, const Float4* target, Float4* out_eye,
                        Float4* out_target) override {
    if (lock_on) {
      CollideWithFieldFromCast(eye, target, out_eye, out_target);
    } else {
      // The qualified name calls the follow form itself; without it the call would come back to
      // this override.
      CGameCamera::CollideWithField(eye, target, out_eye, out_target);
    }
  }
};

class GameCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stage services are global, so they are cleared before and after each test, and a fake
    // left by one cannot answer in the next.
    SetCharaStageServices(nullptr);
    // At a scale of 1 one update lasts 0.5 frame units, which the expected numbers below build on.
    SetGameTimeScale(1.0f);
    camera_.Reset(1, 0);
    character_.SetHeight(160.0f);
    character_.SetRadius(50.0f);
    Place(character_, {0, 0, 0, 1});
  }
  void TearDown() override { SetCharaStageServices(nullptr); }

  static void Place(CCast& cast, const Float4& at) {
    Float4 p = at;
    cast.SetPosition(p);
  }

  void SetOffsets(const Float3& look, const Float3& eye) {
    camera_.SetLookOffsetX(look.x);
    camera_.SetLookOffsetY(look.y);
    camera_.SetLookOffsetZ(look.z);
    camera_.SetEyeOffsetX(eye.x);
    camera_.SetEyeOffsetY(eye.y);
    camera_.SetEyeOffsetZ(eye.z);
  }

  Float4 GoalEye(const Float4& angles, float zoom = 1.0f) {
    Float4 eye{}, target{};
    camera_.ComputeGoal(&angles, &eye, &target, zoom);
    return eye;
  }

  TestCamera camera_;
  FormCharacter character_;
};

// ------------------------------------------------------------ lifecycle

TEST_F(GameCameraTest, ResetGivesTheLensAndClearsWhatCameBefore) {
  // Each of these calls leaves a value other than the one checked below, so a field that Reset
  // skips would show; following goes to 0 because its reset value is 1.
  camera_.SetTarget(&character_);
  camera_.SetLookOffsetY(100.0f);
  camera_.SetNearOffsetZ(7.0f);
  camera_.StartZoomPulse(2.0f, 40.0f, 25.0f);
  camera_.SetFollowLookPoint(0);
  camera_.Reset(1, 0);

  EXPECT_FLOAT_EQ(camera_.GetFov(), 0.6981317f);
  float near_z = 0.0f, far_z = 0.0f;
  camera_.GetNearFar(&near_z, &far_z);
  EXPECT_EQ(near_z, 10.0f);
  EXPECT_EQ(far_z, 100000.0f);
  EXPECT_EQ(camera_.bFollowLookPoint, 1);
  EXPECT_EQ(camera_.fZoomPulseScale, 1.0f);
  EXPECT_EQ(camera_.fZoomPulseTime, 0.0f);
  EXPECT_EQ(camera_.GetTarget(), nullptr);
  EXPECT_EQ(camera_.GetLookOffsetY(), 0.0f);
  EXPECT_EQ(camera_.GetNearOffsetZ(), 0.0f);
}

TEST_F(GameCameraTest, TheOffsetAccessorsReachTheirOwnFields) {
  camera_.SetLookOffsetX(1);
  camera_.SetLookOffsetY(2);
  camera_.SetLookOffsetZ(3);
  camera_.SetNearOffsetX(4);
  camera_.SetNearOffsetY(5);
  camera_.SetNearOffsetZ(6);
  camera_.SetEyeOffsetX(7);
  camera_.SetEyeOffsetY(8);
  camera_.SetEyeOffsetZ(9);
  const float got[] = {camera_.fLookOffsetX,     camera_.fLookOffsetY,     camera_.fLookOffsetZ,
                       camera_.fNearOffsetX,     camera_.fNearOffsetY,     camera_.fNearOffsetZ,
                       camera_.fEyeOffsetX,      camera_.fEyeOffsetY,      camera_.fEyeOffsetZ,
                       camera_.GetLookOffsetX(), camera_.GetLookOffsetY(), camera_.GetLookOffsetZ(),
                       camera_.GetNearOffsetX(), camera_.GetNearOffsetY(), camera_.GetNearOffsetZ(),
                       camera_.GetEyeOffsetX(),  camera_.GetEyeOffsetY(),  camera_.GetEyeOffsetZ()};
  // The first nine entries are the fields and the last nine the getters, and both have to read 1
  // to 9 in order. As the nine values differ, a setter wired to a neighbour's field would show.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(got[i], static_cast<float>(i % 9 + 1)) << i;
}

// ------------------------------------------------------------ look point

TEST_F(GameCameraTest, TheLookPointFollowsTheCastsOrStaysOnTheTarget) {
  FormCharacter other;
  Place(character_, {100, 0, 200, 1});
  Place(other, {300, 40, -200, 1});
  const Float4 held{5, 6, 7, 1};
  // The overload for a point sets the target of the view, the one for a cast sets who is followed.
  // Neither disturbs the other, so the last case still reads 5, 6, 7.
  camera_.SetTarget(&held);
  struct Case {
    const char* what;
    CCast* target;
    CCast* sub_target;
    uint8_t follow;
    Float4 expected;
  };
  // The midpoint is (100 + 300) / 2 = 200, (0 + 40) / 2 = 20 and (200 - 200) / 2 = 0. Without a
  // followed cast the second one does not stand in for it.
  const Case cases[] = {
      {"the followed cast", &character_, nullptr, 1, {100, 0, 200, 1}},
      {"the midpoint with the second cast", &character_, &other, 1, {200, 20, 0, 1}},
      {"no followed cast", nullptr, &other, 1, {0, 0, 0, 1}},
      {"not following: the current target", &character_, &other, 0, held},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera_.SetTarget(c.target);
    camera_.SetSubTarget(c.sub_target);
    camera_.SetFollowLookPoint(c.follow);
    Float4 p;
    camera_.GetLookPoint(&p);
    ExpectNear3(p, Xyz(c.expected), 1e-6f);
    if (c.target == nullptr || c.follow == 0) {
      EXPECT_EQ(p.w, c.expected.w);
    }
  }
}

// ------------------------------------------------------------ the goal

TEST_F(GameCameraTest, TheGoalTiltsTheEyeOffsetAndOnlyTheLookHeight) {
  camera_.SetTarget(&character_);
  Place(character_, {100, 10, 200, 1});
  SetOffsets({0, 100, 0}, {0, 0, -300});
  const float pitch = 0.3f;
  Float4 eye{}, target{};
  const Float4 angles{pitch, 0, 0, 0};
  camera_.ComputeGoal(&angles, &eye, &target, 1.0f);
  // A positive pitch lifts the eye behind the look point; the look height
  // shrinks with the tilt.
  const float lift = 100.0f * std::cos(pitch);
  // With a pitch of 0.3 the lift is 95.53, and the offset of -300 becomes 88.66 up and 286.60
  // back: the eye lands at (100, 194.19, -86.60) and the target at (100, 105.53, 200).
  ExpectNear3(eye, {100, 10 + lift + 300 * std::sin(pitch), 200 - 300 * std::cos(pitch)});
  ExpectNear3(target, {100, 10 + lift, 200});

  // A quarter turn of yaw swings the eye to the side; the look offset's x
  // and z go to the eye unturned and not to the target.
  SetOffsets({20, 100, 30}, {0, 0, -300});
  const Float4 turned{0, kPi / 2, 0, 0};
  camera_.ComputeGoal(&turned, &eye, &target, 1.0f);
  // The turn takes (0, 0, -300) to (-300, 0, 0), so the eye is at (-180, 110, 230). Turned along
  // with it, the look offset of 20 and 30 would land elsewhere.
  ExpectNear3(eye, {100 + 20 - 300, 10 + 100, 200 + 30});
  ExpectNear3(target, {100, 10 + 100, 200});
}

TEST_F(GameCameraTest, ASecondFormIsFramedTenHigher) {
  camera_.SetTarget(&character_);
  SetOffsets({0, 100, 0}, {0, 50, -300});
  const Float4 angles{0, 0, 0, 0};
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second);
    character_.second = second;
    Float4 eye{}, target{};
    camera_.ComputeGoal(&angles, &eye, &target, 1.0f);
    const float lift = second ? 110.0f : 100.0f;
    ExpectNear3(target, {0, lift, 0});
    ExpectNear3(eye, {0, lift + 50, -300});
  }
}

TEST_F(GameCameraTest, WideningForEnemiesScalesTheOffsetByTheirCountAroundTheLookPoint) {
  InstallTestField();
  FakeEnemyCount& enemies = InstallFakeEnemyCount();
  Place(character_, {100, 0, 200, 1});
  struct Case {
    const char* what;
    bool followed;
    bool manager;
    int count;
    bool boss;
    float factor;
  };
  // Three enemies add 0.09 to the factor, and a boss among them takes 0.2 off: 1.09 - 0.2 = 0.89.
  // In the last two cases the count stays at 3, so a factor of 1 can come from the missing manager
  // or cast alone.
  const Case cases[] = {
      {"three enemies", true, true, 3, false, 1.09f},    {"three with a boss", true, true, 3, true, 0.89f},
      {"none near", true, true, 0, false, 1.0f},         {"no enemy manager", true, false, 3, false, 1.0f},
      {"no followed cast", false, true, 3, false, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    enemies.has_manager = c.manager;
    enemies.count = c.count;
    enemies.boss = c.boss;
    enemies.calls = 0;
    camera_.SetTarget(c.followed ? &character_ : nullptr);
    Float4 offset{10, -20, 30, 7};
    camera_.WidenForEnemies(&offset);
    EXPECT_NEAR(offset.x, 10 * c.factor, 1e-5f);
    EXPECT_NEAR(offset.y, -20 * c.factor, 1e-5f);
    EXPECT_NEAR(offset.z, 30 * c.factor, 1e-5f);
    EXPECT_EQ(offset.w, 7.0f);
    if (c.followed && c.manager) {
      EXPECT_EQ(enemies.calls, 1);
      ExpectNear3(enemies.point, {100, 0, 200}, 1e-6f);
      EXPECT_EQ(enemies.radius, 400.0f);
    }
  }
}

// ------------------------------------------------------------ zoom pulse

TEST_F(GameCameraTest, AZoomPulseGivesWayOnlyToALargerOne) {
  struct Case {
    const char* what;
    float running;  // 0: none
    float expected;
  };
  const Case cases[] = {
      {"a pulse at 2.5 runs: ignored", 2.5f, 2.5f},
      {"a pulse at 1.5 runs: replaced", 1.5f, 2.0f},
      {"none runs", 0.0f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera_.Reset(1, 0);
    if (c.running > 0.0f) camera_.StartZoomPulse(c.running, 40.0f, 25.0f);
    camera_.Update();
    camera_.StartZoomPulse(2.0f, 40.0f, 25.0f);
    EXPECT_EQ(camera_.fZoomPulseScale, c.expected);
    EXPECT_EQ(camera_.fZoomPulseValue, c.expected);
  }
  // An ended pulse stops nothing, however large it was.
  camera_.Reset(1, 0);
  // The pulse lasts 1 unit, and three updates of 0.5 carry the clock past it, so its 2.5 no longer
  // outranks 1.2.
  camera_.StartZoomPulse(2.5f, 1.0f, 1.0f);
  for (int i = 0; i < 3; ++i) camera_.Update();
  camera_.StartZoomPulse(1.2f, 40.0f, 25.0f);
  EXPECT_EQ(camera_.fZoomPulseValue, 1.2f);
}

TEST_F(GameCameraTest, AZoomPulseHoldsThenFadesToExactlyOne) {
  // The pulse lasts 40 units and fades over the last 25, so it holds for 15 units or 30 updates.
  // At update 31 there are 24.5 units left: 1 + (2 - 1) * 24.5 / 25 = 1.98. At 55 there are 12.5
  // left, giving 1.5, and at 80 none.
  camera_.StartZoomPulse(2.0f, 40.0f, 25.0f);
  // 0.5 units per update: (updates so far, scale).
  const std::vector<std::pair<int, float>> checks = {{1, 2.0f},  {29, 2.0f},  {30, 2.0f}, {31, 1.98f},
                                                     {55, 1.5f}, {79, 1.02f}, {80, 1.0f}, {90, 1.0f}};
  int done = 0;
  for (const auto& [updates, scale] : checks) {
    while (done < updates) {
      camera_.Update();
      ++done;
    }
    SCOPED_TRACE(updates);
    EXPECT_NEAR(camera_.fZoomPulseScale, scale, 1e-5f);
  }
  EXPECT_EQ(camera_.fZoomPulseScale, 1.0f);
}

TEST_F(GameCameraTest, ARunningPulseScalesTheEyeInsteadOfTheEnemies) {
  InstallTestField();
  FakeEnemyCount& enemies = InstallFakeEnemyCount();
  enemies.count = 3;
  camera_.SetTarget(&character_);
  // With the cast at the origin and no look offset, the goal eye's z is the scaled offset itself:
  // 100 * 1.09 = 109 with three enemies. While a pulse runs, its scale of 2 takes the place of the
  // 1.09; the two are not multiplied.
  SetOffsets({0, 0, 0}, {0, 0, -100});
  const Float4 angles{0, 0, 0, 0};
  EXPECT_NEAR(GoalEye(angles).z, -109.0f, 1e-3f);

  camera_.StartZoomPulse(2.0f, 40.0f, 25.0f);
  EXPECT_NEAR(GoalEye(angles).z, -200.0f, 1e-3f);
  // The zoom adds to the pulse: 1.5 - 1 + 2.
  EXPECT_NEAR(GoalEye(angles, 1.5f).z, -250.0f, 1e-3f);
  while (camera_.fZoomPulseTime > 0.0f) camera_.Update();
  EXPECT_NEAR(GoalEye(angles).z, -109.0f, 1e-3f);
}

// ------------------------------------------------------------ rates

TEST_F(GameCameraTest, RatesFollowHowTheViewIsAligned) {
  camera_.SetTarget(&character_);
  struct Case {
    const char* what;
    Float4 eye, target;
    bool turned;
    float eye_across, eye_height, target_across, target_height;
  };
  // The eye's rate across is 0.2 when the view points at the cast, 0.1 when it points away and
  // 0.15 in between; nearer than 300 units up to 0.6 comes on top, so right above the cast it is
  // 0.75. The target's rate runs the other way, from 0.26 to 1.01. The eye's height rate goes from
  // 0.04 to 0.12 on a steep downward view or a turn by the player: 300 down over 400 across gives
  // a unit direction with y = -0.6, and 50 down about -0.12.
  const Case cases[] = {
      {"straight at the look point, 400 away",
       {0, 100, -400, 0},
       {0, 100, 0, 0},
       false,
       0.2f,
       0.04f,
       0.26f,
       0.35f},
      {"exactly 300 away", {0, 100, -300, 0}, {0, 100, 0, 0}, false, 0.2f, 0.04f, 0.26f, 0.35f},
      {"looking away", {0, 100, -400, 0}, {0, 100, -800, 0}, false, 0.1f, 0.04f, 1.01f, 0.35f},
      {"150 away gains half of 0.6", {0, 100, -150, 0}, {0, 100, 0, 0}, false, 0.5f, 0.04f, 0.26f, 0.35f},
      {"straight above the look point", {0, 500, 0, 0}, {0, 0, 0, 0}, false, 0.75f, 0.12f, 0.635f, 0.35f},
      {"pointing down more than 0.2", {0, 300, -400, 0}, {0, 0, 0, 0}, false, 0.2f, 0.12f, 0.26f, 0.35f},
      {"pointing down less than 0.2", {0, 50, -400, 0}, {0, 0, 0, 0}, false, 0.2f, 0.04f, 0.26f, 0.35f},
      {"turned by the player", {0, 100, -400, 0}, {0, 100, 0, 0}, true, 0.2f, 0.12f, 0.26f, 0.35f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    camera_.bTurnedByPlayer = c.turned ? 1 : 0;
    float ea = 0, eh = 0, ta = 0, th = 0;
    camera_.ComputeRates(&ea, &eh, &ta, &th, &c.eye, &c.target);
    EXPECT_NEAR(ea, c.eye_across, 1e-5f);
    EXPECT_NEAR(eh, c.eye_height, 1e-6f);
    EXPECT_NEAR(ta, c.target_across, 1e-5f);
    EXPECT_NEAR(th, c.target_height, 1e-6f);

    // At 60 frames per second each rate moves half as far per update.
    const Float4 goal_eye{100, 100, 100, 0}, goal_target{200, 200, 200, 0}, zero{0, 0, 0, 0};
    // The current values passed in are 0, so what Smooth returns is the step itself: in the first
    // case 100 * 0.2 * 0.5 = 10 across and 100 * 0.04 * 0.5 = 2 in height. The w of 9 marks a
    // component it must not write.
    Float4 eye{0, 0, 0, 9}, target{0, 0, 0, 9};
    camera_.Smooth(&eye, &target, &goal_eye, &goal_target, &zero, &zero, ea, eh, ta, th);
    ExpectNear3(eye, {100 * ea * 0.5f, 100 * eh * 0.5f, 100 * ea * 0.5f}, 1e-4f);
    ExpectNear3(target, {200 * ta * 0.5f, 200 * th * 0.5f, 200 * ta * 0.5f}, 1e-4f);
    EXPECT_EQ(eye.w, 9.0f);
    EXPECT_EQ(target.w, 9.0f);
  }
}

TEST_F(GameCameraTest, SmoothingNeverOvershootsTheGoal) {
  // A step is the rate times 0.5: a rate of 2 gives exactly 1, while 5 and 40 give 2.5 and 20 and
  // have to be cut to 1.
  const Float4 goal{100, -50, 30, 0}, current{0, 0, 0, 0};
  Float4 eye{}, target{};
  // Rates of 2 and more reach the goal in one update, and no further.
  camera_.Smooth(&eye, &target, &goal, &goal, &current, &current, 2.0f, 5.0f, 2.0f, 40.0f);
  ExpectNear3(eye, Xyz(goal), 0.0f);
  ExpectNear3(target, Xyz(goal), 0.0f);
}

// ------------------------------------------------------------ yaw

float Degrees(float d) { return d * kPi / 180.0f; }

TEST_F(GameCameraTest, TheYawTurnsTheShortWayAndStaysInRange) {
  camera_.SetTarget(&character_);
  struct Case {
    const char* what;
    float from_deg, to_deg;
    float expected_yaw, expected_change;
  };
  // The change is the signed turn after wrapping. From 170 to 190 the stored angles are 170 and
  // -170, a raw difference of -340, which wraps to +20. Exactly half a turn lands on the included
  // end of the range, so both the yaw and the change are -pi.
  const Case cases[] = {
      {"350 to 10", 350, 10, Degrees(10), Degrees(20)},
      {"10 to 350", 10, 350, Degrees(-10), Degrees(-20)},
      {"170 to 190", 170, 190, Degrees(-170), Degrees(20)},
      {"190 to 170", 190, 170, Degrees(170), Degrees(-20)},
      {"0 to 180 ends at -pi", 0, 180, -kPi, -kPi},
      {"90 to 90", 90, 90, Degrees(90), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Angles are kept in [-pi, pi); the eye stands 400 behind the look
    // point along the new heading.
    const float from = c.from_deg < 180 ? Degrees(c.from_deg) : Degrees(c.from_deg - 360);
    const Float4 angles{0.25f, from, 0.1f, 1};
    // Floats give sin(pi) a tiny remainder, whose sign would decide whether the 180 degree case
    // comes out as pi or -pi; it is rounded to 0.
    auto snap = [](float v) { return std::fabs(v) < 1e-3f ? 0.0f : v; };
    const Float4 eye{snap(-400 * std::sin(Degrees(c.to_deg))), 50, snap(-400 * std::cos(Degrees(c.to_deg))),
                     0};
    Float4 out{};
    float change = 0;
    // The same point goes in for both eye arguments, so the heading does not depend on how the two
    // are combined.
    camera_.UpdateYaw(&out, &change, &angles, &eye, &eye);
    EXPECT_NEAR(out.y, c.expected_yaw, 1e-4f);
    EXPECT_NEAR(change, c.expected_change, 1e-4f);
    EXPECT_GE(out.y, -kPi);
    EXPECT_LT(out.y, kPi);
    EXPECT_EQ(out.x, 0.25f);
    EXPECT_EQ(out.z, 0.1f);
    EXPECT_EQ(out.w, 1.0f);
  }
}

// ------------------------------------------------------------ bank

float TiltFromUpright(const Float4& v) {
  // The arc cosine of the normalised height gives an angle without a sign, which is why a bank to
  // either side is expected as a positive tilt.
  return std::acos(v.y / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
}

TEST_F(GameCameraTest, FastTurnsBankTheUpAboutTheViewUpToALimit) {
  const float dead = (kPi / 16) / 4.5f;  // yaw change per frame unit that banks nothing
  const float frame = GetFrameTime();
  struct Case {
    const char* what;
    float change_per_unit;
    bool turned;
    float tilt;
  };
  // The bank is 4.5 times the yaw change per frame unit, less pi / 16. So a change of 0.1 / 4.5
  // past the dead zone tilts by 0.1, and a change of 1 would tilt by about 4.3 but stops at pi /
  // 6, 30 degrees.
  const Case cases[] = {
      {"at the dead zone", dead, false, 0.0f},
      {"just past it", dead + 0.1f / 4.5f, false, 0.1f},
      {"against it", -(dead + 0.1f / 4.5f), false, 0.1f},
      {"far past it: the limit", 1.0f, false, kPi / 6},
      {"turned by the player", 1.0f, true, 0.0f},
  };
  for (const float yaw : {0.0f, 1.2f}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      SCOPED_TRACE(yaw);
      camera_.bTurnedByPlayer = c.turned ? 1 : 0;
      Float4 goal{0, 1, 0, 0};
      const Float4 current{0, 1, 0, 0};
      Float4 up{};
      // The goal goes in upright and comes back banked, while up receives the eased value. The yaw
      // change is passed for a whole update, so the change per unit is multiplied by the frame
      // time here.
      camera_.ComputeUp(&up, &goal, &current, yaw, c.change_per_unit * frame);
      EXPECT_NEAR(TiltFromUpright(goal), c.tilt, 1e-4f);
      // The bank turns about the view direction.
      EXPECT_NEAR(goal.x * std::sin(yaw) + goal.z * std::cos(yaw), 0.0f, 1e-6f);
      EXPECT_EQ(goal.w, 0.0f);
    }
  }
  // About +z it is the roll of the camera's own angles.
  camera_.bTurnedByPlayer = 0;
  Float4 goal{0, 1, 0, 0};
  const Float4 current{0, 1, 0, 0};
  Float4 up{};
  camera_.ComputeUp(&up, &goal, &current, 0.0f, 1.0f);
  ExpectNear3(goal, {-std::sin(kPi / 6), std::cos(kPi / 6), 0}, 1e-6f);
}

TEST_F(GameCameraTest, TheUpEasesTowardsItsGoalByOneFortiethPerUpdate) {
  const Float4 tilted{std::sin(0.4f), std::cos(0.4f), 0, 0};
  Float4 goal{0, 1, 0, 0};
  Float4 up{};
  camera_.ComputeUp(&up, &goal, &tilted, 0.0f, 0.0f);
  // The step is 0.05 per frame unit times 0.5 units, 0.025. From x = 0.3894 and y = 0.9211 it
  // gives 0.3797 and 0.9230; the result is a plain blend, not brought back to unit length.
  const float t = 0.05f * 0.5f;
  ExpectNear3(up, {tilted.x * (1 - t), tilted.y + (1 - tilted.y) * t, 0}, 1e-6f);
}

// ------------------------------------------------------------ view steps

TEST_F(GameCameraTest, WithoutAFollowedCastAnUpdateOnlyBuildsTheMatricesAndRunsThePulse) {
  const Float4 eye{10, 20, 30, 1}, target{1, 2, 3, 1};
  camera_.SetEye(&eye);
  camera_.CCamera::SetTarget(&target);
  camera_.StartZoomPulse(2.0f, 40.0f, 25.0f);
  // Raised by hand to show that the flag lasts for a single update: it is lowered again even when
  // no cast is followed.
  camera_.bTurnedByPlayer = 1;
  camera_.Update();
  ExpectNear3(Eye(camera_), Xyz(eye), 0.0f);
  ExpectNear3(Target(camera_), Xyz(target), 0.0f);
  EXPECT_EQ(camera_.fZoomPulseTime, 39.5f);
  EXPECT_EQ(camera_.bTurnedByPlayer, 0);
  Matrix44 view, expected;
  camera_.GetView(&view);
  const Float4 up{0, 1, 0, 1};
  SetLookAtMatrix(&expected, &eye, &target, &up);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(view.At(i / 4, i % 4), expected.At(i / 4, i % 4), 1e-5f) << i;

  camera_.ResetParams();
  ExpectNear3(Eye(camera_), Xyz(eye), 0.0f);
  ExpectNear3(Target(camera_), Xyz(target), 0.0f);
}

TEST_F(GameCameraTest, ResetParamsPlacesTheCameraOnItsGoalAtOnce) {
  camera_.SetTarget(&character_);
  Place(character_, {100, 0, 200, 1});
  SetOffsets({0, 100, 0}, {0, 0, -300});
  camera_.zoom = 1.5f;
  const Float4 old_eye{700, 0, 200, 1};
  camera_.SetEye(&old_eye);
  camera_.SetFollowLookPoint(0);

  camera_.ResetParams();
  EXPECT_EQ(camera_.bFollowLookPoint, 1);
  EXPECT_EQ(camera_.fSmoothedZoom, 1.5f);
  const Float4 eye = Eye(camera_);
  ExpectNear3(eye, {100, 100, 200 - 450});
  EXPECT_EQ(eye.w, 0.0f);
  ExpectNear3(Target(camera_), {100, 100, 200});
  ExpectNear3(Up(camera_), {0, 1, 0}, 0.0f);
  // The yaw faces the look point from halfway between the old eye and the
  // goal, not from the goal.
  const float expected_yaw = std::atan2(100.0f - 400.0f, 200.0f + 25.0f);
  // The halfway point between (700, 0, 200) and (100, 100, -250) is (400, 50, -25); from there the
  // look point is 300 to the side and 225 ahead, a yaw of about -0.927. Seen from the goal it
  // would be 0.
  EXPECT_NEAR(Angles(camera_).y, expected_yaw, 1e-4f);

  // The next update starts from the smoothed zoom of 1.5.
  camera_.Update();
  EXPECT_FLOAT_EQ(camera_.fSmoothedZoom, 1.5f);
}

TEST_F(GameCameraTest, UpdatesEaseTheViewOntoAWalkingCharacter) {
  camera_.SetTarget(&character_);
  SetOffsets({0, 100, 0}, {0, 50, -300});
  camera_.ResetParams();
  for (int i = 0; i < 600; ++i) {
    // The cast walks 2 units an update and stops at 2 * 599 = 1198, which the settled positions
    // below are measured from.
    Place(character_, {0, 0, 2.0f * static_cast<float>(i), 1});
    camera_.Update();
    const Float4 eye = Eye(camera_);
    ASSERT_EQ(eye.w, 0.0f);
    ASSERT_EQ(Target(camera_).w, 0.0f);
    ASSERT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z));
  }
  // Once the character stops, the view settles on the goal behind it.
  for (int i = 0; i < 1200; ++i) camera_.Update();
  ExpectNear3(Eye(camera_), {0, 150, 1198 - 300}, 0.5f);
  ExpectNear3(Target(camera_), {0, 100, 1198}, 0.5f);
  EXPECT_NEAR(Angles(camera_).y, 0.0f, 1e-3f);
  ExpectNear3(Up(camera_), {0, 1, 0}, 1e-3f);
}

// ------------------------------------------------------------ field

// The cast of the lock-on form stands so that its middle is the target.
struct FieldCase {
  const char* what;
  std::vector<TestWall> walls;
  std::vector<TestPlate> ceilings, floors;
  float ground;  // under every point; kNoGround for none
  Float4 eye, target;
  // Two sets of results, because the follow form stops 3 units off a wall and the lock-on form 5,
  // and they treat the ground under the eye differently.
  Float4 follow_eye, follow_target, lock_eye, lock_target;
};

// The point `margin` units from the wall on the plane z = wall, towards the
// target, on the line from the target to the eye.
Float4 OffWall(const Float4& eye, const Float4& from, float wall, float margin) {
  Float4 dir{from.x - eye.x, from.y - eye.y, from.z - eye.z, 0};
  NormalizeVector3(&dir, &dir);
  // For the eye at (0, 200, -400), the target at (0, 100, 0) and a wall at -300, dir is (0,
  // -0.2425, 0.9701), t is 309.23 and the hit is (0, 175, -300); a margin of 3 then gives (0,
  // 174.27, -297.09). The line must cross the plane, as dir.z is a divisor.
  const float t = (wall - from.z) / -dir.z;  // along -dir from the target
  const Float4 hit{from.x - dir.x * t, from.y - dir.y * t, wall, 0};
  return {hit.x + dir.x * margin, hit.y + dir.y * margin, hit.z + dir.z * margin, 0};
}

// The target's height after the wall put the eye at p and then at new_y.
float Blend(const Float4& p, float new_y, const Float4& eye, const Float4& target) {
  // The further the wall moved the eye towards the target, the closer the target's height comes to
  // the eye's. For p at a height of 174.27 the ratio is 106.08 / 412.31 = 0.2573, and the target's
  // height becomes 174.27 * 0.2573 + 100 * 0.7427 = 119.11.
  const float ratio = Distance3(&p, &eye) / Distance3(&target, &eye);
  return new_y * ratio + target.y * (1 - ratio);
}

Float4 WithY(Float4 v, float y) {
  v.y = y;
  return v;
}

std::vector<FieldCase> FieldCases() {
  const Float4 eye{0, 200, -400, 0}, target{0, 100, 0, 0};
  std::vector<FieldCase> cases;

  // A wall 100 in front of the eye, facing the target.
  const TestWall wall{2, -300.0f, 1.0f};
  {
    const Float4 f = OffWall(eye, target, -300, 3), l = OffWall(eye, target, -300, 5);
    cases.push_back({"a wall 100 in front of the eye",
                     {wall},
                     {},
                     {},
                     kNoGround,
                     eye,
                     target,
                     f,
                     WithY(target, Blend(f, f.y, eye, target)),
                     l,
                     WithY(target, Blend(l, l.y, eye, target))});
  }
  {
    // Ground 20 below where the wall puts the eye lifts it to ground + 50.
    const Float4 f = OffWall(eye, target, -300, 3), l = OffWall(eye, target, -300, 5);
    // Measured from the follow form's eye: 174.27 - 20 = 154.27. The lock-on eye is about 0.49
    // lower and also within 50, so both end at 204.27.
    const float floor_y = f.y - 20;
    const Float4 fl = WithY(f, floor_y + 50), ll = WithY(l, floor_y + 50);
    cases.push_back({"the same over ground within 50",
                     {wall},
                     {},
                     {TestPlate{floor_y}},
                     kNoGround,
                     eye,
                     target,
                     fl,
                     WithY(target, Blend(f, fl.y, eye, target)),
                     ll,
                     WithY(target, Blend(l, ll.y, eye, target))});
  }
  {
    // Ground 70 below is too far to lift onto.
    const Float4 f = OffWall(eye, target, -300, 3), l = OffWall(eye, target, -300, 5);
    cases.push_back({"ground more than 50 below stays",
                     {wall},
                     {},
                     {TestPlate{f.y - 70}},
                     kNoGround,
                     eye,
                     target,
                     f,
                     WithY(target, Blend(f, f.y, eye, target)),
                     l,
                     WithY(target, Blend(l, l.y, eye, target))});
  }
  {
    // A wall 1 in front of the target: the eye ends past it, and the
    // target is put ahead of the eye again, the height difference kept.
    const TestWall close{2, -1.0f, 1.0f};
    auto passed = [&](float margin, Float4* new_eye, Float4* new_target) {
      *new_eye = OffWall(eye, target, -1, margin);
      // For a margin of 3 the eye lands at z = -1 + 2.91 = 1.91, beyond the target at 0, so the
      // target is mirrored to 3.82. The blend ratio is then slightly above 1, and the target's
      // height comes out at the eye's 99.52.
      const float y = Blend(*new_eye, new_eye->y, eye, target);
      *new_target = {new_eye->x + (new_eye->x - target.x), y, new_eye->z + (new_eye->z - target.z), 0};
    };
    FieldCase c{
        "a wall so close the eye passes the target", {close}, {}, {}, kNoGround, eye, target, {}, {}, {}, {}};
    passed(3, &c.follow_eye, &c.follow_target);
    passed(5, &c.lock_eye, &c.lock_target);
    cases.push_back(c);
  }
  cases.push_back({"a see-through wall",
                   {{2, -300.0f, 1.0f, -1e9f, 1e9f, -1e9f, 1e9f, kHitWall | 0x00800000}},
                   {},
                   {},
                   kNoGround,
                   eye,
                   target,
                   eye,
                   target,
                   eye,
                   target});
  {
    // The ray from the target to 50 above the eye meets a ceiling 30 above
    // the eye 130/150 of the way; ground right under the eye is not probed.
    const Float4 end{eye.x, eye.y + 50, eye.z, 0};
    const float k = 130.0f / 150.0f;
    const Float4 hit{target.x + (end.x - target.x) * k, 230, target.z + (end.z - target.z) * k, 0};
    // The eye takes the x and z of the hit, z = -346.67, and a height 50 under the ceiling, 180.
    // That is the height of the ground as well, so a ground probe would have lifted it to 230.
    const Float4 down = WithY(hit, 180);
    cases.push_back({"a ceiling 30 above the eye",
                     {},
                     {TestPlate{230}},
                     {},
                     180.0f,
                     eye,
                     target,
                     down,
                     target,
                     down,
                     target});
  }
  {
    // Eye 60 above the target, the ground 30 below it: the follow form
    // looks down past it, the lock-on form lifts.
    const Float4 high{0, 160, -400, 0};
    cases.push_back({"eye 60 above the target over ground 30 below",
                     {},
                     {},
                     {},
                     130.0f,
                     high,
                     target,
                     high,
                     target,
                     WithY(high, 180),
                     target});
  }
  {
    // Here the eye is 40 above the target, and both forms lift it to 110 + 50 = 160. With the case
    // before, this brackets the height above the target at which the follow form stops lifting:
    // between 40 and 60.
    const Float4 low{0, 140, -400, 0};
    cases.push_back({"eye 40 above the target over ground 30 below",
                     {},
                     {},
                     {},
                     110.0f,
                     low,
                     target,
                     WithY(low, 160),
                     target,
                     WithY(low, 160),
                     target});
  }
  {
    // The wall puts the eye below the ground the cast stands on, with no
    // floor under it: the lock-on form puts it 50 over that ground.
    const Float4 under{0, -200, -400, 0};
    // The line to the target climbs here: dir is (0, 0.6, 0.8), and the wall is hit at y = -125.
    // The lock-on eye at -122 is lifted to 70, and with a ratio of 130 / 500 = 0.26 the target's
    // height becomes 70 * 0.26 + 100 * 0.74 = 92.2. The follow form is expected to stay under the
    // ground, at -123.2.
    const Float4 f = OffWall(under, target, -300, 3), l = OffWall(under, target, -300, 5);
    const Float4 lifted = WithY(l, 20 + 50);
    cases.push_back({"a wall puts the eye under the ground",
                     {wall},
                     {},
                     {},
                     20.0f,
                     under,
                     target,
                     f,
                     WithY(target, Blend(f, f.y, under, target)),
                     lifted,
                     WithY(target, Blend(l, lifted.y, under, target))});
  }
  return cases;
}

class CameraFieldTest : public GameCameraTest {
 protected:
  void SetUp() override {
    GameCameraTest::SetUp();
    // Goes in after the base SetUp, which clears the services the field is installed in.
    field_ = &InstallTestField();
    camera_.SetField(TestFieldCtrl());
    camera_.SetTarget(&character_);
  }

  TestField* field_ = nullptr;
};

TEST_F(CameraFieldTest, BothFormsKeepTheEyeOutOfWallsCeilingsAndFloors) {
  for (const FieldCase& c : FieldCases()) {
    SCOPED_TRACE(c.what);
    for (const bool lock_on : {false, true}) {
      SCOPED_TRACE(lock_on ? "lock-on form" : "follow form");
      // Installed anew for each form, so the query counts checked below belong to one call.
      TestField& field = InstallTestField();
      field.walls = c.walls;
      field.ceilings = c.ceilings;
      field.floors = c.floors;
      const float ground = c.ground;
      if (ground != kNoGround) field.ground = [ground](float, float) { return ground; };
      // The cast is 160 high, so standing 80 below the target puts its middle on the target, where
      // the lock-on form starts its probes.
      Place(character_, {c.target.x, c.target.y - 80, c.target.z, 1});
      camera_.lock_on = lock_on;
      Float4 eye{}, target{};
      camera_.CollideWithField(&c.eye, &c.target, &eye, &target);
      ExpectNear3(eye, Xyz(lock_on ? c.lock_eye : c.follow_eye));
      ExpectNear3(target, Xyz(lock_on ? c.lock_target : c.follow_target));
      // Only the follow form's wall probe asks the field objects.
      if (!c.walls.empty()) {
        EXPECT_EQ(field.counts.object_queries > 0, !lock_on);
      }
    }
  }
}

// A ceiling the field reports at a height of the test's choosing, wherever
// the probe ends: the stage's sweeps need not stop on the probe's ray.
float g_ceiling_y = 0.0f;
// A plain function pointer cannot carry the height, so it comes from the global. The hit is
// cleared first, so other kinds of sweep report a miss.
bool CeilingAtChosenHeight(CFieldCtrl*, CollisionHit* hit, const FieldSweep& sweep, int kind, uint32_t) {
  hit->Clear();
  if (kind != kSweepCeiling) return false;
  hit->bHit = 1;
  hit->vContact = hit->vStop = {sweep.to.x, g_ceiling_y, sweep.to.z, 0.0f};
  hit->vNormal = {0.0f, -1.0f, 0.0f, 0.0f};
  hit->fDistance = 1.0f;
  return true;
}

TEST_F(CameraFieldTest, TheFollowFormPushesTheEyeDownOnlyFromACeilingWithin50AboveIt) {
  CharaStageServices services = GetCharaStageServices();
  services.hit_field = &CeilingAtChosenHeight;
  SetCharaStageServices(&services);
  camera_.lock_on = false;
  const Float4 eye{0, 200, -400, 0}, target{0, 100, 0, 0};
  // A ceiling at 240 pushes the eye to 240 - 50 = 190. At 250 the pushed height equals the eye's
  // own, and at 260 it would be 210, above the eye: a ceiling further off must not lift it.
  const struct {
    float ceiling;
    float eye_y;
  } cases[] = {{260.0f, 200.0f}, {250.0f, 200.0f}, {240.0f, 190.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ceiling);
    g_ceiling_y = c.ceiling;
    Float4 out_eye{}, out_target{};
    camera_.CollideWithField(&eye, &target, &out_eye, &out_target);
    ExpectNear3(out_eye, Xyz(WithY(eye, c.eye_y)));
    ExpectNear3(out_target, Xyz(target));
  }
  SetCharaStageServices(nullptr);
}

TEST_F(CameraFieldTest, WithoutAFieldEyeAndTargetPassUnchanged) {
  field_->walls = {{2, -300.0f, 1.0f}};
  field_->ground = [](float, float) { return 1000.0f; };
  camera_.SetField(nullptr);
  const Float4 eye{0, 200, -400, 0}, target{0, 100, 0, 0};
  for (const bool lock_on : {false, true}) {
    SCOPED_TRACE(lock_on);
    camera_.lock_on = lock_on;
    Float4 out_eye{}, out_target{};
    camera_.CollideWithField(&eye, &target, &out_eye, &out_target);
    ExpectNear3(out_eye, Xyz(eye), 0.0f);
    ExpectNear3(out_target, Xyz(target), 0.0f);
  }
  // The lock-on form probes from the cast: without one it moves nothing.
  camera_.SetField(TestFieldCtrl());
  // SetTarget takes a point or a cast, so the null pointer needs a type. The lock-on form is still
  // chosen from the last pass of the loop.
  camera_.SetTarget(static_cast<CCast*>(nullptr));
  Float4 out_eye{}, out_target{};
  camera_.CollideWithField(&eye, &target, &out_eye, &out_target);
  ExpectNear3(out_eye, Xyz(eye), 0.0f);
  EXPECT_EQ(field_->counts.wall_sweeps, 0);
}

TEST_F(CameraFieldTest, AnUpdateKeepsTheEyeInFrontOfAWallBehindIt) {
  SetOffsets({0, 100, 0}, {0, 50, -300});
  // The camera is placed before the wall is put up, so it starts at z = -300, on the far side of
  // it, and the updates have to bring it through to the near side.
  camera_.ResetParams();
  field_->walls = {{2, -200.0f, 1.0f}};
  for (int i = 0; i < 200; ++i) camera_.Update();
  const Float4 eye = Eye(camera_);
  // The eye stops 3 units off the wall along the view line, whose z share is about 0.99, for 50
  // down over 300 across.
  EXPECT_NEAR(eye.z, -200.0f + 3.0f * 0.99f, 0.5f);
  EXPECT_GT(eye.z, -200.0f);
}

}  // namespace
