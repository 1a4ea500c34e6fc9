// The rail camera and its camera paths on blocks and rail sets the tests
// write: the projection onto a path, the checks of a broken block, the zone
// and reach tests, the nearest zone, the unsmoothed goals, the smoothing
// rates, the cut to a new zone and the arrays of memory-map pool 2.
#include "camera/rail_camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "camera/camera_path.h"
#include "camera_views.h"
#include "chara/character/character.h"
#include "support/camera_path_writer.h"
#include "support/math_checks.h"
#include "support/rail_set_writer.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

using camera_test::Eye;
using camera_test::Target;
using camera_test::Up;
using qv::test::BuildCameraPath;
using qv::test::CameraPathFile;
using qv::test::CameraPathPlan;
using qv::test::ExpectVec;
using qv::test::PutPathWord32;
using qv::test::RailPlan;
using qv::test::RailSet;
using qv::test::V;
using qv::test::Zone;

constexpr float kPi = 3.14159265358979f;

// A straight path along x at height y and depth z, from x0 to x1 in steps.
std::vector<qv::test::PathPoint> Line(float x0, float x1, float step, float y, float z) {
  std::vector<qv::test::PathPoint> points;
  for (float x = x0; x <= x1 + 1e-3f; x += step) points.push_back({x, y, z});
  return points;
}

CameraPath PathOver(const CameraPathFile& file, const Float4& offset = V(0, 0, 0)) {
  CameraPath path;
  EXPECT_TRUE(path.SetBlock(file.bytes.data(), file.bytes.size()));
  Matrix44 to_world, to_local;
  SetTranslationMatrix(&to_world, offset.x, offset.y, offset.z);
  SetTranslationMatrix(&to_local, -offset.x, -offset.y, -offset.z);
  path.SetMatrices(to_world, to_local);
  return path;
}

// ------------------------------------------------------------ paths

TEST(CameraPathTest, LocateProjectsOntoTheNearerSegmentAndPointAtGoesBackToTheWorld) {
  CameraPathPlan plan;
  plan.paths = {{{0, 0, 0}, {100, 0, 0}, {200, 0, 0}}, {{40, 5, 60}}};
  const CameraPathFile file = BuildCameraPath(plan);
  const Float4 offset = V(1000, 10, -500);
  const CameraPath path = PathOver(file, offset);
  struct Case {
    const char* what;
    int path;
    Float4 local;  // the position in the path's frame
    int segment;
    float t;
    Float4 point;  // local
  };
  const Case cases[] = {
      {"before the first point", 0, V(-50, 0, 0), 0, 0.0f, V(0, 0, 0)},
      {"on the first segment", 0, V(50, 0, 30), 0, 0.5f, V(50, 0, 0)},
      {"on the second segment", 0, V(150, 0, -10), 1, 0.5f, V(150, 0, 0)},
      {"beyond the last point", 0, V(300, 0, 50), 1, 1.0f, V(200, 0, 0)},
      {"level with a vertex: the earlier side", 0, V(100, 0, 40), 0, 1.0f, V(100, 0, 0)},
      {"a path of one point", 1, V(-300, 80, 9), 0, 0.0f, V(40, 5, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CameraPathPosition at{};
    at.reserved[0] = 77;
    const Float4 world = V(c.local.x + offset.x, c.local.y + offset.y, c.local.z + offset.z);
    ASSERT_TRUE(path.Locate(&at, world, c.path));
    EXPECT_EQ(at.iPath, c.path);
    EXPECT_EQ(at.iSegment, c.segment);
    EXPECT_NEAR(at.fT, c.t, 1e-5f);
    EXPECT_EQ(at.reserved[0], 0u);
    ExpectVec(path.PointAt(at), V(c.point.x + offset.x, c.point.y + offset.y, c.point.z + offset.z), 1e-3f);
  }
  // The nearest vertex is the first of equal ones.
  EXPECT_EQ(path.NearestVertex(V(50, 0, 0), 0), 0);
  EXPECT_EQ(path.NearestVertex(V(51, 0, 0), 0), 1);
}

TEST(CameraPathTest, ABrokenBlockOrPathHasNoPointsAndIsNeverReadPastItsEnd) {
  CameraPathPlan plan;
  plan.paths = {{{0, 0, 0}, {100, 0, 0}}, {{0, 0, 500}, {100, 0, 500}}};
  const CameraPathFile good = BuildCameraPath(plan);
  const size_t size = good.bytes.size();
  struct Case {
    const char* what;
    size_t at;  // the word broken
    uint32_t value;
    bool block_taken;   // SetBlock accepts the header
    bool path1_intact;  // the other path still reads
  };
  const Case cases[] = {
      {"path table past the end", 4, uint32_t(size + 16), false, false},
      {"point array past the end", 12, uint32_t(size + 48), false, false},
      {"negative path table", 4, 0xFFFFFFF0u, false, false},
      {"negative point array", 12, 0x80000000u, false, false},
      {"negative first point", good.layout.Entry(0), 0xFFFFFFFFu, true, true},
      {"huge first point", good.layout.Entry(0), 0x7FFFFFFFu, true, true},
      {"negative count", good.layout.Entry(0) + 4, 0xFFFFFFFEu, true, true},
      {"huge count", good.layout.Entry(0) + 4, 0x7FFFFFFFu, true, true},
      {"count one past the points", good.layout.Entry(0) + 4, 5u, true, true},
      {"table so late that entry 1 is cut", 4, uint32_t(size - 12), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good.bytes;
    PutPathWord32(&bytes, c.at, c.value);
    CameraPath path;
    EXPECT_EQ(path.SetBlock(bytes.data(), bytes.size()), c.block_taken);
    CameraPathPosition at{7, 8, 0.25f, {}};
    EXPECT_EQ(path.PointCount(0), 0);
    EXPECT_EQ(path.NearestVertex(V(10, 0, 0), 0), -1);
    EXPECT_FALSE(path.ProjectNear(&at, V(10, 0, 0), 0, 0));
    EXPECT_FALSE(path.Locate(&at, V(10, 0, 0), 0));
    EXPECT_EQ(at.iPath, 7);  // untouched
    EXPECT_EQ(at.iSegment, 8);
    EXPECT_EQ(path.PointCount(1), c.path1_intact ? 2 : 0);
    if (c.path1_intact) {
      ASSERT_TRUE(path.Locate(&at, V(50, 0, 0), 1));
      ExpectVec(path.PointAt(at), V(50, 0, 500));
    }
  }
  // Short blocks, indices outside the table and a vertex outside the path.
  CameraPath path;
  EXPECT_FALSE(path.SetBlock(good.bytes.data(), 15));
  EXPECT_FALSE(path.SetBlock(nullptr, 64));
  ASSERT_TRUE(path.SetBlock(good.bytes.data(), size));
  CameraPathPosition at{};
  EXPECT_FALSE(path.Locate(&at, V(0, 0, 0), -1));
  EXPECT_FALSE(path.Locate(&at, V(0, 0, 0), 2));  // entry 2 lies on the points: its words fail
  EXPECT_FALSE(path.ProjectNear(&at, V(0, 0, 0), 0, 2));
  EXPECT_FALSE(path.ProjectNear(&at, V(0, 0, 0), 0, -1));
  ExpectVec(path.PointAt(CameraPathPosition{0, 5, 0.5f, {}}), V(0, 0, 0));
}

TEST(CameraPathTest, APointNotFiniteOrTooLargeToSquareRefusesTheBlock) {
  const float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int coordinate;  // of the second point
    float value;
    bool taken;
  };
  const Case cases[] = {
      {"z far beyond squaring", 2, 1.6e29f, false},
      {"x just past the limit", 0, 1.01e18f, false},
      {"y negative past the limit", 1, -2e18f, false},
      {"z infinite", 2, kInf, false},
      {"x minus infinity", 0, -kInf, false},
      {"y NaN", 1, std::numeric_limits<float>::quiet_NaN(), false},
      {"z at the limit", 2, kCameraPathMaxCoordinate, true},
      {"x at minus the limit", 0, -kCameraPathMaxCoordinate, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::PathPoint far{0, 0, 0};
    far[size_t(c.coordinate)] = c.value;
    CameraPathPlan plan;
    plan.paths = {{{0, 0, 0}, far}};
    const CameraPathFile file = BuildCameraPath(plan);
    CameraPath path;
    EXPECT_EQ(path.SetBlock(file.bytes.data(), file.bytes.size()), c.taken);
    EXPECT_EQ(path.PointCount(0), c.taken ? 2 : 0);
    CameraPathPosition at{7, 8, 0.25f, {}};
    EXPECT_EQ(path.Locate(&at, V(0, 0, 0), 0), c.taken);
    EXPECT_GE(at.fT, 0.0f);
    EXPECT_LE(at.fT, 1.0f);
    const Float4 point = path.PointAt(at);
    EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z));
  }
}

// ------------------------------------------------------------ the camera

class RailCameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    ASSERT_TRUE(SetupMemoryMap());
    SetGameTimeScale(1.0f);
    camera_.Reset(1, 0);
    camera_.SetTarget(&character_);
  }
  void TearDown() override {
    camera_.Release();
    TermMemoryMap();
    FreeMemoryArena();
  }

  void Install(RailSet& set) { ASSERT_TRUE(camera_.SetRails(set.descs(), set.count())); }

  void Place(const Float4& at, float heading = 0.0f) {
    Float4 p = at;
    character_.SetPosition(p);
    character_.SetRotation(V(0, heading, 0, 0));
  }

  CRailCamera camera_;
  CCharacter character_;
};

TEST_F(RailCameraTest, ResetLeavesNoRailsAndNothingIsOnTheRail) {
  EXPECT_FLOAT_EQ(camera_.GetFov(), 0.8975979f);
  EXPECT_EQ(camera_.GetRailCount(), 0);
  EXPECT_FALSE(camera_.IsOnRail(V(0, 0, 0)));
  int rail = 5, zone = 5;
  camera_.FindNearestPoint(V(0, 0, 0), &rail, &zone);
  EXPECT_EQ(rail, 0);
  EXPECT_EQ(zone, 0);
  // Without rails Update only rebuilds the matrices from the eye.
  const Float4 eye = V(1, 2, 3);
  camera_.SetEye(&eye);
  camera_.Update();
  ExpectVec(Eye(camera_), eye);
  Float4 out = V(9, 9, 9);
  EXPECT_FALSE(camera_.ComputeView(false, &out, nullptr, nullptr));
  ExpectVec(out, V(9, 9, 9));
}

TEST_F(RailCameraTest, OnTheRailNeedsAStrictlyInsideZoneAndAPathWithin1200Units) {
  struct Case {
    const char* what;
    float radius;
    float path_z;  // the path runs along x at this depth
    Float4 position;
    bool on;
  };
  const Case cases[] = {
      {"exactly on the radius", 500.0f, 100.0f, V(500, 0, 0), false},
      {"just inside the radius", 500.0f, 100.0f, V(499.9f, 0, 0), true},
      {"inside, the path 1200 away", 5000.0f, 1200.0f, V(0, 0, 0), false},
      {"inside, the path 1199 away", 5000.0f, 1199.0f, V(0, 0, 0), true},
      {"outside every zone", 100.0f, 0.0f, V(0, 0, 300), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RailPlan rail;
    rail.paths.paths = {Line(-2000, 2000, 500, 0, c.path_z)};
    rail.zones = {Zone(0, 0, 0, c.radius)};
    RailSet set({rail});
    Install(set);
    EXPECT_EQ(camera_.IsOnRail(c.position), c.on);
  }
  // A later zone still counts when an earlier one holds the position but
  // its path is out of reach.
  RailPlan rail;
  rail.paths.paths = {Line(-2000, 2000, 500, 0, 3000), Line(-2000, 2000, 500, 0, 200)};
  rail.zones = {Zone(0, 0, 0, 5000), Zone(0, 0, 0, 5000)};
  RailSet set({rail});
  Install(set);
  EXPECT_TRUE(camera_.IsOnRail(V(0, 0, 0)));
}

TEST_F(RailCameraTest, NearestPointPrefersZonesThatHoldThePositionThenTheNearestPathFirstInOrder) {
  struct Case {
    const char* what;
    std::vector<RailPlan> rails;
    Float4 position;
    int rail, zone;
  };
  RailPlan near_and_far;  // zone 0: small, path 50 away; zone 1: large, path 400 away
  near_and_far.paths.paths = {Line(-1000, 1000, 100, 0, 50), Line(-1000, 1000, 100, 0, 400)};
  near_and_far.zones = {Zone(0, 0, -3000, 10), Zone(0, 0, 0, 1000)};
  RailPlan nowhere = near_and_far;
  nowhere.zones = {Zone(0, 0, -3000, 10), Zone(0, 0, 3000, 10)};
  RailPlan twins;  // two paths 100 either side of the origin
  twins.paths.paths = {Line(-1000, 1000, 100, 0, 100), Line(-1000, 1000, 100, 0, -100)};
  twins.zones = {Zone(0, 0, 0, 1000), Zone(0, 0, 0, 1000)};
  RailPlan one_side = twins;
  one_side.paths.paths = {Line(-1000, 1000, 100, 0, 100)};
  one_side.zones = {Zone(0, 0, 0, 1000)};
  RailPlan other_side = one_side;
  other_side.paths.paths = {Line(-1000, 1000, 100, 0, -100)};
  RailPlan nearer_later = one_side;
  nearer_later.paths.paths = {Line(-1000, 1000, 100, 0, -99)};
  const Case cases[] = {
      {"inside one zone only, its path farther", {near_and_far}, V(0, 0, 0), 0, 1},
      {"outside every zone: the nearest path", {nowhere}, V(0, 0, 0), 0, 0},
      {"equal zones of one rail: the first", {twins}, V(0, 0, 0), 0, 0},
      {"equal zones of two rails: the first rail", {one_side, other_side}, V(0, 0, 0), 0, 0},
      {"a strictly nearer later rail", {one_side, nearer_later}, V(0, 0, 0), 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RailSet set(c.rails);
    Install(set);
    int rail = -1, zone = -1;
    camera_.FindNearestPoint(c.position, &rail, &zone);
    EXPECT_EQ(rail, c.rail);
    EXPECT_EQ(zone, c.zone);
  }
}

TEST_F(RailCameraTest, SnapToRailSetsTheUnsmoothedGoals) {
  struct Case {
    const char* what;
    float path_y;
    Float4 at;
    float heading;
    Float4 eye;
    Float4 target;  // x: only the side the look-ahead goes to
  };
  // The path runs along x at depth 300 and the character stands at depth 0:
  // the look-ahead point lies a third of the distance to the path point
  // along the heading, and the target moves along the path by as much.
  const Case cases[] = {
      {"facing along the path", 0.0f, V(0, 50, 0), kPi / 2, V(0, 50, 300), V(100, 150, 0)},
      {"facing the path", 0.0f, V(0, 50, 0), 0.0f, V(0, 50, 300), V(0, 150, 0)},
      {"high above: the eye 200 over the path", 30.0f, V(0, 500, 0), kPi / 2, V(0, 230, 300), V(100, 600, 0)},
      {"far below: the eye 200 under the path", 30.0f, V(0, -400, 0), -kPi / 2, V(0, -170, 300),
       V(-100, -300, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RailPlan rail;
    rail.paths.paths = {Line(-2000, 2000, 250, c.path_y, 300)};
    rail.zones = {Zone(0, 0, 0, 5000)};
    RailSet set({rail});
    Install(set);
    Place(c.at, c.heading);
    camera_.SnapToRail();
    // 300 units away horizontally; the height counts in the look-ahead too.
    const float d = std::sqrt(300.0f * 300.0f + (c.path_y - c.at.y) * (c.path_y - c.at.y));
    const float ahead = std::abs(c.target.x) > 0.0f ? d / 3.0f * (c.target.x > 0 ? 1.0f : -1.0f) : 0.0f;
    ExpectVec(Eye(camera_), c.eye, 1e-2f);
    const Float4 t = Target(camera_);
    EXPECT_NEAR(t.x, ahead, 1e-2f);
    EXPECT_NEAR(t.y, c.target.y, 1e-3f);
    EXPECT_NEAR(t.z, c.target.z, 1e-3f);
    ExpectVec(Up(camera_), V(0, 1, 0, 0));
  }
}

TEST_F(RailCameraTest, UpdateSmoothsByTheRatesOfTheViewAndCutsToANewZone) {
  RailPlan rail;
  rail.paths.paths = {Line(-3000, 3000, 250, 0, 300), Line(-3000, 3000, 250, 0, -300)};
  rail.zones = {Zone(0, 0, 1000, 1000), Zone(0, 0, -1000, 1000)};
  RailSet set({rail});
  Install(set);

  struct Case {
    const char* what;
    Float4 start_eye, start_target;
    float k;  // the character's direction from the eye against the view's
  };
  // The character stands at (0, 0, 600): in zone 0, whose path lies 300
  // beyond it.
  const Case cases[] = {
      {"character straight ahead", V(0, 0, 0), V(0, 0, 1000), 1.0f},
      {"character behind", V(0, 0, 0), V(0, 0, -1000), -1.0f},
      {"character to the side", V(0, 0, 0), V(1000, 0, 0), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(V(0, 0, 600), 0.0f);
    camera_.SnapToRail();
    ASSERT_EQ(camera_.GetCurrentZone(), 0);
    Float4 goal_eye, goal_target;
    ASSERT_TRUE(camera_.ComputeView(false, &goal_eye, &goal_target, nullptr));
    const Float4 start_up = V(1, 0, 0, 0);
    camera_.SetEye(&c.start_eye);
    camera_.CCamera::SetTarget(&c.start_target);
    camera_.SetUp(&start_up);
    camera_.Update();

    const float span = std::sqrt(DistanceSquared3(&goal_eye, &goal_target));
    const float base_target = std::max(0.2f - span / 600.0f * 0.1f, 0.1f);
    const float base_eye = std::max(0.3f - span / 600.0f * 0.1f, 0.2f);
    const float rate_target = 0.5f * (0.8f - (c.k + 1.0f) * 0.4f + base_target);
    const float rate_eye = 0.5f * (0.1f - (c.k + 1.0f) * 0.05f + base_eye);
    Float4 expect;
    LerpVectors(&expect, &c.start_eye, &goal_eye, rate_eye);
    ExpectVec(Eye(camera_), expect, 1e-3f);
    LerpVectors(&expect, &c.start_target, &goal_target, rate_target);
    ExpectVec(Target(camera_), expect, 1e-3f);
    ExpectVec(Up(camera_), V(0.9f, 0.1f, 0, 0), 1e-5f);
  }

  // Crossing into zone 1 cuts straight to its goals.
  Place(V(0, 0, 600), 0.0f);
  camera_.SnapToRail();
  Place(V(0, 0, -600), kPi);
  camera_.Update();
  EXPECT_EQ(camera_.GetCurrentZone(), 1);
  Float4 goal_eye, goal_target;
  ASSERT_TRUE(camera_.ComputeView(false, &goal_eye, &goal_target, nullptr));
  ExpectVec(Eye(camera_), goal_eye, 1e-3f);
  ExpectVec(Target(camera_), goal_target, 1e-3f);
  ExpectVec(goal_eye, V(0, 0, -300), 1e-3f);
  // A step inside the same zone only eases towards the new goal.
  Place(V(500, 0, -600), kPi);
  camera_.Update();
  EXPECT_EQ(camera_.GetCurrentZone(), 1);
  ASSERT_TRUE(camera_.ComputeView(false, &goal_eye, nullptr, nullptr));
  EXPECT_GT(Eye(camera_).x, 1.0f);
  EXPECT_LT(Eye(camera_).x, goal_eye.x - 1.0f);
}

TEST_F(RailCameraTest, ReleaseGivesTheFourArraysBackToPoolTwo) {
  MemoryMapPool* pool = GetMemoryMapPool(2);
  ASSERT_NE(pool, nullptr);
  const int32_t free_before = pool->FreeSpace();
  RailPlan rail;
  rail.paths.paths = {Line(-1000, 1000, 100, 0, 0)};
  rail.zones = {Zone(0, 0, 0, 500)};
  RailSet set({rail, rail, rail});
  Install(set);
  const int32_t free_with_rails = pool->FreeSpace();
  EXPECT_LT(free_with_rails, free_before);
  // New rails replace the old ones without keeping their arrays.
  Install(set);
  EXPECT_EQ(pool->FreeSpace(), free_with_rails);
  camera_.Release();
  EXPECT_EQ(pool->FreeSpace(), free_before);
  // Released rails are gone: nothing is read from the freed arrays and a
  // second Release frees nothing.
  EXPECT_FALSE(camera_.IsOnRail(V(0, 0, 0)));
  camera_.Release();
  EXPECT_EQ(pool->FreeSpace(), free_before);

  // Refused rail sets leave the camera without rails.
  RailDesc bad = set.descs()[0];
  bad.zoneCount = -1;
  EXPECT_FALSE(camera_.SetRails(&bad, 1));
  EXPECT_FALSE(camera_.SetRails(nullptr, 2));
  EXPECT_EQ(camera_.GetRailCount(), 0);
  EXPECT_EQ(pool->FreeSpace(), free_before);
}

}  // namespace
