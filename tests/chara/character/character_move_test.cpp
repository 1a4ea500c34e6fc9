// Characters moving against the field: the fixed arena without a field,
// walls, corners, ledges, slopes, ceilings and rim probes on the test field,
// the coarse sweeps of the followed character, and the ground state turned
// into the mode.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "chara/character/character.h"
#include "chara/fake_camera_services.h"
#include "graphics/camera.h"
#include "support/test_field.h"

namespace {

using qv::test::InstallTestField;
using qv::test::TestField;
using qv::test::TestFieldCtrl;
using qv::test::TestPlate;
using qv::test::TestWall;

class ModeCharacter : public CCharacter {
 public:
  std::vector<int> modes;
  void ChangeMode(int mode) override {
    modes.push_back(mode);
    iMode = mode;
  }
};

// A walking character of radius 50 and height 160 at the point.
void Place(CCharacter& c, const Float4& at, float radius = 50.0f) {
  c.SetRadius(radius);
  c.SetHeight(160.0f);
  c.SetScale({1, 1, 1, 1});
  c.iMode = 1;
  c.bVisible = 1;
  c.fStepTime = 1.0f;
  c.SetPosition(at);
}

Float4 Move(CCharacter& c, const Float4& target) {
  Float4 t = target;
  c.MoveAgainstField(t);
  Float4 out;
  c.GetPosition(&out);
  return out;
}

float Length(const Float4& a, const Float4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// ------------------------------------------------------------ no field

class ArenaTest : public ::testing::Test {
 protected:
  void SetUp() override { SetCharaStageServices(nullptr); }
};

TEST_F(ArenaTest, KeepsInsideTheArenaAndLandsOnTheFloor) {
  struct Case {
    const char* what;
    Float4 from, to, expected;
    int ground_state;
  };
  const Case cases[] = {
      {"past +x and -z", {3000, 0, -3000, 0}, {3300, 0, -3400, 0}, {3100, 0, -3100, 0}, 1},
      {"past -x and +z", {-3050, 50, 3050, 0}, {-3200, 40, 3200, 0}, {-3100, 40, 3100, 0}, 2},
      {"a fall from 10 by -20 lands at 0", {0, 10, 0, 0}, {0, -10, 0, 0}, {0, 0, 0, 0}, 1},
      {"rising through 0 is not grounded", {0, -5, 0, 0}, {0, 5, 0, 0}, {0, 5, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCharacter character;
    Place(character, c.from);
    const Float4 end = Move(character, c.to);
    EXPECT_FLOAT_EQ(end.x, c.expected.x);
    EXPECT_FLOAT_EQ(end.y, c.expected.y);
    EXPECT_FLOAT_EQ(end.z, c.expected.z);
    EXPECT_EQ(character.iGroundState, c.ground_state);
  }
}

TEST_F(ArenaTest, AStepTimeOfAtMostOneTenThousandthMovesNothing) {
  for (const float step : {0.0001f, 0.0f}) {
    SCOPED_TRACE(step);
    CCharacter character;
    Place(character, {0, 10, 0, 0});
    character.iGroundState = 0;
    character.fStepTime = step;
    const Float4 end = Move(character, {100, -50, 0, 0});
    EXPECT_EQ(end.x, 0.0f);
    EXPECT_EQ(end.y, 10.0f);
    EXPECT_EQ(character.iGroundState, 0);
  }
}

// ------------------------------------------------------------ test field

class FieldMoveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    field_ = &InstallTestField();
    field_->ground = [](float, float) { return 0.0f; };
    character_.pFieldCtrl = TestFieldCtrl();
    Place(character_, {0, 0, 0, 0});
  }
  void TearDown() override {
    SetCharaStageServices(nullptr);
    SetCharaCameraServices(nullptr);
  }

  TestField* field_ = nullptr;
  ModeCharacter character_;
};

// A wall on x = 200 facing the walker coming from x = 0.
TestWall WallAtX200() { return {0, 200.0f, -1.0f}; }

TEST_F(FieldMoveTest, SlidesAlongAWallByTheRemainingLengthTimesTheCosine) {
  field_->walls.push_back(WallAtX200());
  const Float4 start{0, 0, 0, 0}, target{200, 0, 200, 0};
  // Where the same sweep stops at the wall.
  SweepQuery walls;
  walls.Set({0, 5, 0, 0}, {200, 5, 200, 0}, nullptr, 50.0f, 1, 0, 0, 0.0f);
  Float4 stop{}, normal{};
  ASSERT_EQ(character_.SweepWalls(walls, &stop, &normal, true), kHitWall);
  EXPECT_EQ(normal.x, -1.0f);

  const Float4 end = Move(character_, target);
  const float remaining = Length(target, start) - Length({stop.x, 0, stop.z, 0}, start);
  const float cosine = std::sqrt(0.5f);  // between the move and the wall's tangent (0, 0, 1)
  EXPECT_NEAR(end.x, stop.x, 1e-3f);
  EXPECT_NEAR(end.z, stop.z + remaining * cosine, 1e-3f);
  EXPECT_LT(end.x + 50.0f, 200.0f + 1e-3f);  // still in front of the wall
  EXPECT_EQ(end.y, 0.0f);
  EXPECT_EQ(character_.iGroundState, 1);
}

TEST_F(FieldMoveTest, HeadOnOrWithAFaultyNormalItStopsAtTheWall) {
  struct Case {
    const char* what;
    Float4 target;
    float normal_length;
  };
  const Case cases[] = {
      {"straight on", {300, 0, 0, 0}, 1.0f},
      {"dot -0.995", {300, 0, 300 * 0.1f, 0}, 1.0f},
      // Every component of the normal below 0.1: no slide direction.
      {"normal too short to slide", {300, 0, 300, 0}, 0.05f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallTestField().ground = [](float, float) { return 0.0f; };
    TestWall wall = WallAtX200();
    wall.normal_length = c.normal_length;
    field_->walls.push_back(wall);
    Place(character_, {0, 0, 0, 0});
    SweepQuery walls;
    walls.Set({0, 5, 0, 0}, {c.target.x, 5, c.target.z, 0}, nullptr, 50.0f, 1, 0, 0, 0.0f);
    Float4 stop{};
    ASSERT_EQ(character_.SweepWalls(walls, &stop, nullptr, true), kHitWall);
    const Float4 end = Move(character_, c.target);
    ASSERT_TRUE(std::isfinite(end.x) && std::isfinite(end.z));
    EXPECT_NEAR(end.x, stop.x, 1e-4f);
    EXPECT_NEAR(end.z, stop.z, 1e-4f);
    // Straight on, the centre stops the radius short of the wall.
    if (c.target.z == 0.0f) {
      EXPECT_NEAR(end.x, 150.0f, 1e-4f);
    }
  }
}

TEST_F(FieldMoveTest, AnInnerCornerFacingBackCancelsTheHorizontalMove) {
  field_->walls.push_back(WallAtX200());
  field_->walls.push_back({2, 200.0f, -1.0f});  // z = 200, facing the walker
  const Float4 end = Move(character_, {300, 0, 250, 0});
  EXPECT_EQ(end.x, 0.0f);
  EXPECT_EQ(end.z, 0.0f);
}

TEST_F(FieldMoveTest, APushShorterThanRootFiveIntoAWallIsDropped) {
  struct Case {
    float push;
    float expected_x;
  };
  // From 149 the wall stops the centre at 150.
  const Case cases[] = {{2.0f, 149.0f}, {3.0f, 150.0f}};
  field_->walls.push_back(WallAtX200());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.push);
    Place(character_, {149, 0, 0, 0});
    const Float4 end = Move(character_, {149 + c.push, 0, 0, 0});
    EXPECT_NEAR(end.x, c.expected_x, 1e-4f);
  }
}

TEST_F(FieldMoveTest, AWalkOffALedgeSnapsToASlopeWithinSixtyDegrees) {
  struct Case {
    const char* what;
    float walk;
    float slope;  // drop per unit of x past the ledge at x = 100
    bool grounded;
  };
  const Case cases[] = {
      {"30 units onto a 45 degree slope", 30.0f, 1.0f, true},
      {"20 units is too short to snap", 20.0f, 1.0f, false},
      {"30 units over a 72 degree slope", 30.0f, 3.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float slope = c.slope;
    field_->ground = [slope](float x, float) { return x < 100.0f ? 0.0f : -(x - 100.0f) * slope; };
    // A small body, so the rim does not reach back to the ledge; 20 above
    // it, so the move does not start on the ground.
    Place(character_, {95, 20, 0, 0}, 10.0f);
    const Float4 end = Move(character_, {95 + c.walk, 20, 0, 0});
    const float ground = -(95 + c.walk - 100.0f) * slope;
    EXPECT_EQ(character_.iGroundState, c.grounded ? 1 : 2);
    EXPECT_FLOAT_EQ(end.y, c.grounded ? ground : 20.0f);
    EXPECT_FLOAT_EQ(end.x, 95 + c.walk);
  }
}

// The solver places an end less than 10 above the ground on it; a rising
// move is still not grounded.
TEST_F(FieldMoveTest, AMoveRisingByLessThanTenIsNotGrounded) {
  const struct {
    const char* what;
    float rise;
    int state;
  } cases[] = {{"rising 5", 5.0f, 2}, {"rising 9.9", 9.9f, 2}, {"level", 0.0f, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Place(character_, {0, 0, 0, 0});
    character_.iGroundState = 0;
    Move(character_, {30, c.rise, 0, 0});
    EXPECT_EQ(character_.iGroundState, c.state);
  }
}

TEST_F(FieldMoveTest, TheHeadStaysHalfAUnitUnderACeiling) {
  struct Case {
    float scale_y;
    float expected_y;
  };
  // Ceiling at 300; the head is the scaled height + 30 above the feet.
  const Case cases[] = {{1.0f, 300.0f - 190.0f - 0.5f}, {1.5f, 300.0f - 270.0f - 0.5f}, {0.5f, 150.0f}};
  field_->ceilings.push_back(TestPlate{300.0f});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale_y);
    Place(character_, {0, 0, 0, 0});
    character_.SetScale({1, c.scale_y, 1, 1});
    const Float4 end = Move(character_, {0, 150, 0, 0});
    EXPECT_FLOAT_EQ(end.y, c.expected_y);
    EXPECT_EQ(character_.iGroundState, 2);
  }
}

TEST_F(FieldMoveTest, ARimProbeWithoutGroundPullsTheEndBack) {
  struct Case {
    const char* what;
    float beyond;  // the ground past x = 140
  };
  // Moving to x = 100, only the probe at (+r, 0) (r = 49.5) is past the
  // edge; every height below -65536 is no ground.
  const Case cases[] = {{"no ground", kNoGround}, {"far below the lowest ground", -70000.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float beyond = c.beyond;
    field_->ground = [beyond](float x, float) { return x < 140.0f ? 0.0f : beyond; };
    Place(character_, {0, 0, 0, 0});
    const Float4 end = Move(character_, {100, 0, 0, 0});
    EXPECT_NEAR(end.x, 100.0f - 0.2f * 49.5f, 1e-4f);
    EXPECT_EQ(end.z, 0.0f);
    EXPECT_EQ(end.y, 0.0f);
    EXPECT_EQ(character_.iGroundState, 1);
  }
}

TEST_F(FieldMoveTest, TheFollowedCharacterFarFromTheEyeSweepsCoarsely) {
  struct Case {
    const char* what;
    bool followed;
    bool visible;
    float eye_distance;
    int ground_probes;
    int rays_per_sweep;
  };
  const Case cases[] = {
      {"followed, 1300 from the eye", true, true, 1300.0f, 4, 1},
      {"followed, 1000 from the eye", true, true, 1000.0f, 8, 3},
      {"followed and invisible", true, false, 1000.0f, 4, 1},
      {"not followed, 1300 from the eye", false, true, 1300.0f, 8, 3},
  };
  CCamera camera;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCameras& cameras = InstallFakeCameras();
    cameras.current = &camera;
    cameras.followed = c.followed ? &character_ : nullptr;
    const Float4 eye{0, 0, -c.eye_distance, 0};
    camera.SetEye(&eye);
    character_.pCamera = FakeCameraManager();
    Place(character_, {0, 0, 0, 0});
    character_.bVisible = c.visible ? 1 : 0;
    field_->counts = {};
    Move(character_, {10, 0, 0, 0});
    // Besides the probes: start and end in the early out, column and end
    // in the ground stage.
    EXPECT_EQ(field_->counts.ground_queries, 4 + c.ground_probes);
    ASSERT_GT(field_->counts.wall_sweeps, 0);
    EXPECT_EQ(field_->counts.wall_rays, field_->counts.wall_sweeps * c.rays_per_sweep);
  }
}

TEST_F(FieldMoveTest, FindGroundBetweenByHeightOrByFloorRays) {
  struct Case {
    const char* what;
    Float4 from, to;
    bool floor_rays;
    uint32_t flags;
    float y;  // of the output when grounded
  };
  // Ground grid: 20 for x < 0, none beyond. Floor piece: y 5 over x 0..100.
  const Case cases[] = {
      {"grid under the higher end", {-10, 50, 0, 0}, {-10, 0, 0, 0}, false, kHitGround, 20.0f},
      {"grid below the end", {-10, 50, 0, 0}, {-10, 30, 0, 0}, false, 0, 0.0f},
      {"no grid under either end", {10, 50, 0, 0}, {10, 0, 0, 0}, false, 0, 0.0f},
      {"floor ray crosses the piece", {50, 50, 0, 0}, {50, -50, 0, 0}, true, kHitGround, 5.0f + 50.0f},
      {"floor ray beside the piece", {150, 50, 0, 0}, {150, -50, 0, 0}, true, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    field_->ground = [](float x, float) { return x < 0.0f ? 20.0f : kNoGround; };
    field_->floors = {TestPlate{5.0f, 0.0f, 100.0f}};
    SweepQuery query;
    query.Set(c.from, c.to, nullptr, 50.0f, 1, 0, 0, 0.0f);
    Float4 out{9, 9, 9, 9}, normal{};
    const uint32_t flags = c.floor_rays ? character_.FindGroundBetween(query, &out, &normal, true)
                                        : character_.FindGroundBetween(query, &out, true);
    EXPECT_EQ(flags, c.flags);
    if (c.flags == 0) {
      EXPECT_EQ(out.y, 9.0f);  // untouched
      continue;
    }
    // The stop point of a floor ray lies the query's radius short of it.
    EXPECT_FLOAT_EQ(out.y, c.y);
    EXPECT_FLOAT_EQ(out.x, c.to.x);
    if (c.floor_rays) {
      EXPECT_EQ(normal.y, 1.0f);
    }
  }
}

TEST_F(FieldMoveTest, TheGroundStateBecomesTheModeOncePerFrame) {
  struct Case {
    int state;
    std::vector<int> modes;
  };
  const Case cases[] = {{1, {1}}, {2, {2}}, {0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ModeCharacter character;
    character.iGroundState = c.state;
    character.OnPositionRestored();
    EXPECT_EQ(character.modes, c.modes);
    EXPECT_EQ(character.iGroundState, 0);
  }
}

TEST_F(FieldMoveTest, StandingStillDecidesTheGroundOnlyWhileUndecided) {
  struct Case {
    const char* what;
    int state_before;
    float ground_under_rim;  // the ground at the rim; 0 at the centre... none
    int state_after;
  };
  // Standing at y 10 over a hole, with ground at 10 only under the rim.
  const Case cases[] = {
      {"undecided, ground at the rim", 0, 10.0f, 1},
      {"undecided, ground below the feet", 0, 5.0f, 2},
      {"already decided", 1, 10.0f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float rim = c.ground_under_rim;
    field_->ground = [rim](float x, float z) { return x * x + z * z > 40.0f * 40.0f ? rim : kNoGround; };
    Place(character_, {0, 10, 0, 0});
    character_.iGroundState = c.state_before;
    const Float4 end = Move(character_, {0, 10, 0, 0});
    EXPECT_EQ(end.y, 10.0f);
    EXPECT_EQ(character_.iGroundState, c.state_after);
  }
}

}  // namespace
