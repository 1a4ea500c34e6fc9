// The field controller's queries and the character mover over a hand-built
// field: a floor grid with a ledge and a notch cut out of it, two walls at a
// right angle, a wall with a shallow bend, a low ceiling and two floors.
// Field objects come as collision records over chunks and grids of their
// own.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cast/cast.h"
#include "cast/sweep_query.h"
#include "stage/collision_fixture.h"
#include "stage/field/field_object_ctrl.h"
#include "stage/stage_services.h"

namespace {

using qv::test::AddCeiling;
using qv::test::AddFloor;
using qv::test::AddRect;
using qv::test::AddWallFacingMinusX;
using qv::test::AddWallFacingMinusZ;
using qv::test::At;
using qv::test::CollisionTest;
using qv::test::GroundGridPlan;
using qv::test::GroundLayerPlan;
using qv::test::TouchChunkPlan;

// This tag has to differ from 255, which marks a cell without ground below, and from the -1 the
// tests seed their output with, so that reading 7 back proves a floor cell was found and its
// attribute written.
constexpr uint8_t kFloorAttribute = 7;
// The bend's second wall starts at (300, -780) and turns 20 degrees inward.
constexpr float kBendSin = 0.34202f, kBendCos = 0.93969f;

// Every polygon chunk here is built on this one grid, those of field objects included, so a
// chunk's coordinates can be read directly as field coordinates as long as the world matrix is the
// identity.
TouchChunkPlan FieldGrid() {
  TouchChunkPlan plan;
  plan.origin_x = plan.origin_z = -1000.0f;
  plan.columns = plan.rows = 20;
  return plan;
}

// Level ground at 0 from -1000 over 22 x 22 cells of 100, without ground
// where x < -800 and z >= 0 (the ledge) or z < -800 (the notch).
GroundGridPlan FieldGround() {
  // Cells are stored row by row, with z choosing the row and x the column. Rows 10 and up start at
  // z = -1000 + 10 * 100 = 0, rows 0 and 1 end at z = -800, and columns 0 and 1 end at x = -800.
  // Attribute 255 is what takes the ground away; the height stays 0 there.
  GroundGridPlan plan;
  plan.min_x = plan.min_z = -1000.0f;
  GroundLayerPlan layer{-1000, -1000, 22, 22, {}, {}};
  layer.heights.assign(22 * 22, 0);
  layer.attributes.assign(22 * 22, kFloorAttribute);
  for (int row = 0; row < 22; ++row) {
    for (int col = 0; col < 2; ++col) {
      if (row >= 10 || row < 2) layer.attributes[row * 22 + col] = 255;
    }
  }
  plan.layers = {layer};
  return plan;
}

// Builds the query most tests use. The radius is 50, which is the r in the case names and the
// distance behind nearly every expected stop, such as 450 in front of the wall at 500. Clear runs
// before Set so that no field Set might leave alone starts out undefined.
SweepQuery Move(Float4 from, Float4 to, uint8_t single_ray = 0, CCast* cast = nullptr) {
  SweepQuery move;
  move.Clear();
  move.Set(from, to, cast, 50.0f, 1, single_ray, 0, 0.0f);
  return move;
}

// Builds one small field per test. Polygons and the height grid are separate sources that a query
// chooses between: at (-500, -500) the polygons have floors at 0 and 200, while the grid knows
// only 0. An answer of 200 there can therefore come only from the polygons.
class FieldQueriesTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    TouchChunkPlan walls = FieldGrid();
    AddWallFacingMinusX(&walls.polygons, 500, -1000, 500, -100, 1000);
    AddWallFacingMinusZ(&walls.polygons, 500, -1000, 500, -100, 1000);
    AddWallFacingMinusX(&walls.polygons, 300, -900, -780, -100, 1000);
    // The wall runs from (300, -780) along (-sin, cos) for 300 units, ending near (197.4, -498.1).
    // Its front faces (-cos, -sin), the normal the bend test expects.
    AddRect(&walls.polygons, At(300, -100, -780), At(-kBendSin * 300, 0, kBendCos * 300), At(0, 1100, 0),
            kHitWall);
    TouchChunkPlan ceilings = FieldGrid();
    AddCeiling(&ceilings.polygons, -400, -400, -200, -200, 300);
    TouchChunkPlan floors = FieldGrid();
    // The two floors overlap between -600 and -400 in x and z, which gives the probes a choice by
    // height there. Elsewhere only the floor at 0 exists.
    AddFloor(&floors.polygons, -1000, -1000, 1000, 1000, 0);
    AddFloor(&floors.polygons, -600, -600, -400, -400, 200);
    model_.SetTouchChunkIndex(kTouchWalls, AddChunk(walls));
    model_.SetTouchChunkIndex(kTouchCeilings, AddChunk(ceilings));
    model_.SetTouchChunkIndex(kTouchGround, AddChunk(floors));
    // Fatal failures in SetUp keep the test body from running, so no test works on a half-built
    // field. Chunks for field objects are added to the same store later, after this count.
    ASSERT_EQ(GetTouchPolyStore()->Count(), 3);
    ASSERT_TRUE(LoadGrid(&grid_, FieldGround()));
    field_.Init();
    field_.SetFieldModels(&model_, 1);
    field_.SetGroundGrid(&grid_);
  }
  void TearDown() override {
    // The field is released while the model, the grid and the chunks of the base fixture still
    // exist, since it was given pointers to the first two. Keep this ahead of the base TearDown.
    field_.Release();
    CollisionTest::TearDown();
  }

  // Members are destroyed in reverse order, so the field declared last goes before the model and
  // grid it points to.
  CField model_;
  GroundGrid grid_;
  CFieldCtrl field_;
};

TEST_F(FieldQueriesTest, TheMoverSnapsSlidesStopsAndPushes) {
  struct Case {
    const char* name;
    Float4 from, to;
    uint8_t single_ray;
    Float3 expected;
    uint32_t flags;
  };
  // The diagonal probe reaches 0.707 * 0.99 * 50 = 35.0 along each axis, and a fifth of that,
  // about 7.0, is the push. From (-770, -770) it lands at about (-805, -805), inside the notch,
  // while a straight probe of 49.5 along either axis still finds ground.
  const float push = 0.2f * 0.707f * 0.99f * 50.0f;
  // The ledge case in numbers: from x = -755 the probe at 0.99 * 50 = 49.5 reaches -804.5, past
  // the edge at -800, while the one at 0.8 * 50 = 40 reaches -795 and still has ground. The push
  // is a fifth of the outer probe, 9.9, so the centre ends at x = -745.1.
  const Case cases[] = {
      {"a target within 10 over the ground snaps to it",
       {0, 0, 0, 1},
       {100, 8, 0, 1},
       0,
       {100, 0, 0},
       kHitGround},
      {"nothing left to move after snapping", {0, 0, 0, 1}, {0, 5, 0, 1}, 0, {0, 0, 0}, kHitGround},
      {"head on into a wall stops the radius short",
       {400, 0, 0, 1},
       {600, 0, 0, 1},
       0,
       {450, 0, 0},
       kHitWall | kHitGround},
      {"closing in on the corner gives the move up",
       {400, 0, 400, 1},
       {600, 0, 600, 1},
       0,
       {400, 0, 400},
       kHitWall | kHitGround},
      {"off the ledge at 0.99 r but not at 0.8 r: pushed back",
       {-755, 0, 190, 1},
       {-755, 0, 200, 1},
       0,
       {-755 + 0.2f * 0.99f * 50.0f, 0, 200},
       kHitGround},
      {"a diagonal probe over the notch pushes",
       {-770, 0, -780, 1},
       {-770, 0, -770, 1},
       0,
       {-770 + push, 0, -770 + push},
       kHitGround},
      {"single ray leaves the diagonal probes out",
       {-770, 0, -780, 1},
       {-770, 0, -770, 1},
       1,
       {-770, 0, -770},
       kHitGround},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SweepQuery move = Move(c.from, c.to, c.single_ray);
    Float4 position{};
    int32_t ground_attribute = -1;
    const uint32_t flags = ResolveCharacterCollision(&field_, &move, &position, &ground_attribute, nullptr, 0,
                                                     nullptr, false, false);
    // The whole mask is compared, so an extra bit fails a case just as a missing one does. The
    // ground bit is expected even where the mover gives up and stays at its start.
    EXPECT_EQ(flags, c.flags);
    EXPECT_NEAR(position.x, c.expected.x, 1e-3f);
    EXPECT_NEAR(position.y, c.expected.y, 1e-3f);
    EXPECT_NEAR(position.z, c.expected.z, 1e-3f);
    EXPECT_EQ(ground_attribute, kFloorAttribute);
  }
}

TEST_F(FieldQueriesTest, AMoveAtAnAngleSlidesAlongTheWall) {
  // The path runs at 45 degrees and would reach the wall at (500, 100). Sliding keeps the z part
  // of the move, so the end lies near z = 200 with x held about a radius off the wall.
  const SweepQuery move = Move({400, 0, 0, 1}, {600, 0, 200, 1});
  Float4 position{};
  uint32_t wall_attribute = 0;
  Float4 wall_info[2] = {};
  const uint32_t flags = ResolveCharacterCollision(&field_, &move, &position, nullptr, &wall_attribute, 0,
                                                   wall_info, false, false);
  EXPECT_EQ(flags, kHitWall | kHitGround);
  EXPECT_EQ(wall_attribute, kHitWall);
  // The first entry of wall_info holds the normal of the wall that was hit, the second a point on
  // it, hence x = 500 and not the centre's x.
  EXPECT_NEAR(wall_info[0].x, -1.0f, 1e-5f);
  EXPECT_NEAR(wall_info[1].x, 500.0f, 1e-3f);
  // Kept off the wall by about the radius, carried along it to the target's z.
  EXPECT_GT(position.x, 440.0f);
  EXPECT_LT(position.x, 465.0f);
  EXPECT_NEAR(position.z, 200.0f, 1.0f);
  // Without slide the same move stops at the wall.
  SweepQuery stop = move;
  stop.bSlide = 0;
  ResolveCharacterCollision(&field_, &stop, &position, nullptr, nullptr, 0, nullptr, false, false);
  // The unobstructed path has z = x - 400 and meets the wall at z = 100. Stopping any distance
  // short of it must leave z below 100, which tells a stop from a slide.
  EXPECT_LT(position.z, 100.0f);
}

TEST_F(FieldQueriesTest, AShallowBendStopsTheSlideAtTheSecondWall) {
  const Float4 start{250, 0, -900, 1};
  // The path crosses x = 300 at z of about -813, so the first wall is the one hit first. A slide
  // at x = 250 to z = -640 would end about 0.9 behind the second wall, so a mover that checked
  // only the first wall would pass through the bend.
  const SweepQuery move = Move(start, {400, 0, -640, 1});
  Float4 position{};
  Float4 wall_info[2] = {};
  const uint32_t flags =
      ResolveCharacterCollision(&field_, &move, &position, nullptr, nullptr, 0, wall_info, false, false);
  EXPECT_EQ(flags, kHitWall | kHitGround);
  // The second wall's normal is reported, and the centre stands in front
  // of that wall: beyond the first wall's end, short of the slide's end.
  EXPECT_NEAR(wall_info[0].x, -kBendCos, 1e-3f);
  EXPECT_NEAR(wall_info[0].z, -kBendSin, 1e-3f);
  // Signed distance of the centre from the second wall: its offset from the wall's start (300,
  // -780), projected on the wall's normal. Positive means in front, and the accepted range lies
  // around the radius of 50.
  const float in_front = -kBendCos * (position.x - 300.0f) - kBendSin * (position.z + 780.0f);
  EXPECT_GT(in_front, 20.0f);
  EXPECT_LT(in_front, 55.0f);
  EXPECT_GT(position.z, -780.0f);
  EXPECT_LT(position.z, -640.0f);
}

TEST_F(FieldQueriesTest, ACharacterUnderALowCeilingEndsHalfAUnitBelowItsHeadroom) {
  CCast cast;
  // With height 150 and scale 1 the headroom comes to 180, so the feet stop at 300 - 180 - 0.5 =
  // 119.5. That is far more than 10 above the ground, so no snapping takes place and the ceiling
  // bit stands alone.
  cast.SetHeight(150.0f);
  cast.SetScale({1, 1, 1, 1});
  const SweepQuery move = Move({-300, 0, -300, 1}, {-300, 200, -290, 1}, 0, &cast);
  Float4 position{};
  const uint32_t flags =
      ResolveCharacterCollision(&field_, &move, &position, nullptr, nullptr, 0, nullptr, false, false);
  EXPECT_EQ(flags, kHitCeiling);
  EXPECT_NEAR(position.y, 300.0f - 180.0f - 0.5f, 1e-3f);
  // Without a cast the headroom is 0: the jump ends under the ceiling.
  const SweepQuery bare = Move({-300, 0, -300, 1}, {-300, 200, -290, 1});
  EXPECT_EQ(ResolveCharacterCollision(&field_, &bare, &position, nullptr, nullptr, 0, nullptr, false, false),
            0u);
  EXPECT_NEAR(position.y, 200.0f, 1e-3f);
}

TEST_F(FieldQueriesTest, ProbesFindTheFloorUnderAPoint) {
  struct Case {
    const char* name;
    Float4 point;
    float floor;
  };
  // The choice goes by distance in height, and the floor may lie above the point. From y = 150 the
  // floors are 50 and 150 away, so 200 wins; from y = 60 they are 140 and 60 away, so 0 wins.
  const Case cases[] = {
      {"the upper floor is nearer", {-500, 150, -500, 1}, 200.0f},
      {"the lower floor is nearer", {-500, 60, -500, 1}, 0.0f},
      {"over the upper floor", {-500, 260, -500, 1}, 200.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Float4 position{}, normal{};
    // Passing a normal makes the probe look at floor polygons. With a null normal, as further
    // down, it answers from the height grid instead.
    EXPECT_EQ(field_.FindGroundPoint(c.point, &position, &normal, false, false), kHitGround);
    EXPECT_FLOAT_EQ(position.y, c.floor);
    EXPECT_FLOAT_EQ(normal.y, 1.0f);
  }
  // Without a normal: the ground height, and the on-ground bit even over
  // no ground.
  Float4 position{};
  // This point is over the ledge. A caller has to compare the height with kNoGround, because the
  // returned bit is the same with and without ground.
  EXPECT_EQ(field_.FindGroundPoint({-950, 50, 500, 1}, &position, nullptr, false, false), kHitGround);
  EXPECT_EQ(position.y, kNoGround);
  EXPECT_EQ(field_.FindGroundPoint({0, 50, 0, 1}, &position, nullptr, false, false), kHitGround);
  EXPECT_FLOAT_EQ(position.y, 0.0f);
  // An unbuilt field answers nothing.
  CFieldCtrl empty;
  empty.Init();
  // Seeded with distinct values so that y still being 2 afterwards shows the output was left
  // untouched.
  position = {1, 2, 3, 4};
  EXPECT_EQ(empty.FindGroundPoint({0, 50, 0, 1}, &position, nullptr, false, false), 0u);
  EXPECT_FLOAT_EQ(position.y, 2.0f);
  EXPECT_EQ(empty.QueryGroundHeight({0, 50, 0, 1}, nullptr, true, false), kNoGround);
}

TEST_F(FieldQueriesTest, TheGroundProbeOfASegment) {
  // Polygons: the floor polygon under a falling segment, with its normal.
  const SweepQuery fall = Move({-500, 260, -500, 1}, {-500, 100, -500, 1});
  Float4 position{}, normal{};
  uint32_t attribute = 0;
  EXPECT_EQ(field_.MoveWithCollision(&fall, &position, &normal, &attribute, false, false), kHitGround);
  EXPECT_FLOAT_EQ(position.y, 200.0f);
  EXPECT_FLOAT_EQ(normal.y, 1.0f);
  EXPECT_EQ(attribute, kHitGround);
  // Heights: the ground under the higher end when the target is at or
  // under it.
  const SweepQuery down = Move({0, 30, 0, 1}, {20, -5, 0, 1});
  EXPECT_EQ(field_.MoveWithCollision(&down, &position, nullptr, nullptr, false, false), kHitGround);
  EXPECT_FLOAT_EQ(position.x, 20.0f);
  EXPECT_FLOAT_EQ(position.y, 0.0f);
  // A target 5 above the ground is no hit here. The snapping within 10 belongs to the mover and is
  // not part of this probe.
  const SweepQuery over = Move({0, 30, 0, 1}, {20, 5, 0, 1});
  EXPECT_EQ(field_.MoveWithCollision(&over, &position, nullptr, nullptr, false, false), 0u);
}

// Adds field objects to the same field. A test calls AddObject for each record, adjusts the
// records, then calls Attach. The controller gets raw pointers into the vectors, so adding a
// record after Attach can leave it with stale ones.
class FieldObjectsTest : public FieldQueriesTest {
 protected:
  // One object over x, z in [-100, 100) whose grid is level at `height`
  // (through its base height) and which carries the given chunks.
  void AddObject(float base, Float4 translation = {0, 0, 0, 1}) {
    GroundGridPlan plan;
    plan.min_x = plan.min_z = -200.0f;
    // Stored heights are unsigned 16-bit values, so a negative level such as -65536 can only be
    // reached through the base.
    plan.base = base;
    plan.layers = {{-200, -200, 5, 5, std::vector<uint16_t>(25, 0), {}}};
    object_grids_.emplace_back();
    ASSERT_TRUE(LoadGrid(&object_grids_.back(), plan));
    FieldObjectCollision object;
    object.exists = object.collision_on = true;
    // The bounds are centred on the translation and have no extent in y. The floor tests collect
    // floors at y = 120 through them, so there x and z alone decide whether a record takes part.
    object.bounds_min = {translation.x - 100, 0, translation.z - 100, 1};
    object.bounds_max = {translation.x + 100, 0, translation.z + 100, 1};
    SetTranslationMatrix(&object.world, translation.x, translation.y, translation.z);
    // Records name their grid by index. A pointer would break when the vector of grids grows and
    // moves its elements.
    object.grid = static_cast<int32_t>(object_grids_.size()) - 1;
    objects_.push_back(object);
  }
  void Attach() {
    objects_ctrl_.SetCollisionObjects(objects_.data(), static_cast<int>(objects_.size()),
                                      object_grids_.data(), static_cast<int>(object_grids_.size()));
    field_.SetFieldObjectCtrl(&objects_ctrl_);
  }

  std::vector<FieldObjectCollision> objects_;
  std::vector<GroundGrid> object_grids_;
  CFieldObjectCtrl objects_ctrl_;
};

TEST_F(FieldObjectsTest, ObjectGroundCountsDownToMinus65536AndInsideItsBounds) {
  struct Case {
    const char* name;
    float object_height;
    Float4 point;
    float height;
    uint32_t flags;
  };
  // The lower limit is inclusive: -65536 still counts, while half a unit less gives the field's
  // ground at 0 and no object bit. Bounds include their minimum and exclude their maximum, so
  // neighbouring objects would not both claim a shared edge.
  const Case cases[] = {
      {"exactly -65536 is the object's", -65536.0f, {0, 0, 0, 1}, -65536.0f, kHitObjectGround},
      {"-65536.5 falls back to the field", -65536.5f, {0, 0, 0, 1}, 0.0f, 0},
      {"a point at the minimum x is inside", 40.0f, {-100, 0, 0, 1}, 40.0f, kHitObjectGround},
      {"a point at the maximum x is outside", 40.0f, {100, 0, 0, 1}, 0.0f, 0},
      {"a point at the maximum z is outside", 40.0f, {0, 0, 100, 1}, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    objects_.clear();
    object_grids_.clear();
    AddObject(c.object_height);
    Attach();
    uint32_t flags = 0;
    EXPECT_FLOAT_EQ(field_.GetGroundHeightWithObjects(c.point, nullptr, nullptr, false, &flags), c.height);
    EXPECT_EQ(flags, c.flags);
  }
  // Restricted-only queries skip an object whose grid is not restricted.
  EXPECT_FLOAT_EQ(field_.QueryGroundHeight({0, 0, 0, 1}, nullptr, true, true), 0.0f);
  // Changing the record after Attach is enough for the next query to see it, because the
  // controller reads the test's own records and does not work on a copy.
  objects_[0].grid_restricted = true;
  EXPECT_FLOAT_EQ(field_.QueryGroundHeight({0, 0, 0, 1}, nullptr, true, true), 40.0f);
  objects_[0].collision_on = false;
  EXPECT_FLOAT_EQ(field_.QueryGroundHeight({0, 0, 0, 1}, nullptr, true, false), 0.0f);
}

TEST_F(FieldObjectsTest, AFieldHitReplacesAnObjectHit) {
  // The object's wall stands at x = 450 and its ceiling at y = 250 over the
  // field's ceiling area, in its own chunks.
  TouchChunkPlan walls = FieldGrid();
  AddWallFacingMinusX(&walls.polygons, 450, -100, 100, -100, 1000);
  TouchChunkPlan ceilings = FieldGrid();
  AddCeiling(&ceilings.polygons, -400, -400, -200, -200, 250);
  AddObject(0.0f, {400, 0, 0, 1});
  // AddObject has already placed the bounds around (400, 0). Resetting the matrix afterwards
  // leaves them there and lets the chunk's wall at x = 450 stand where its coordinates say.
  SetIdentityMatrix(&objects_[0].world);
  objects_[0].touch_chunk[kTouchWalls] = AddChunk(walls);
  AddObject(0.0f, {-300, 0, -300, 1});
  SetIdentityMatrix(&objects_[1].world);
  objects_[1].touch_chunk[kTouchCeilings] = AddChunk(ceilings);
  Attach();

  const SweepQuery wall_move = Move({340, 0, 0, 1}, {600, 0, 0, 1});
  Float4 position{}, normal{};
  uint32_t attribute = 0;
  // The object's wall would stop the centre at 450 - 50 = 400, nearer than the field's stop at 500
  // - 50 = 450. The field's hit still wins: the two are not compared by distance.
  EXPECT_EQ(field_.HitKind0(&wall_move, &position, &normal, &attribute, 0, true, false), kHitWall);
  EXPECT_NEAR(position.x, 450.0f, 1e-3f);  // the field's wall at 500
  CollisionHit hit;
  ASSERT_TRUE(field_.HitObjects(&hit, wall_move.vStart, wall_move.vEnd, wall_move.vStart, kTouchWalls,
                                &wall_move, 0, nullptr, false));
  EXPECT_NEAR(hit.vStop.x, 400.0f, 1e-3f);  // the object's alone

  const SweepQuery up = Move({-300, 0, -300, 1}, {-300, 400, -300, 1});
  EXPECT_EQ(field_.HitKind1(&up, &position, &normal, true, false), kHitCeiling);
  EXPECT_FLOAT_EQ(position.y, 300.0f);
  EXPECT_FLOAT_EQ(normal.y, -1.0f);
  EXPECT_EQ(field_.HitKind1(&up, &position, &normal, false, false), kHitCeiling);
  EXPECT_FLOAT_EQ(position.y, 300.0f);

  // The mover meets the object's wall only when objects are included.
  const SweepQuery walk = Move({340, 0, 0, 1}, {420, 0, 0, 1});
  EXPECT_EQ(ResolveCharacterCollision(&field_, &walk, &position, nullptr, nullptr, 0, nullptr, true, false),
            kHitWall | kHitGround);
  EXPECT_NEAR(position.x, 400.0f, 1e-3f);
  EXPECT_EQ(ResolveCharacterCollision(&field_, &walk, &position, nullptr, nullptr, 0, nullptr, false, false),
            kHitGround);
  EXPECT_NEAR(position.x, 420.0f, 1e-3f);
}

TEST_F(FieldObjectsTest, FloorsOfTheFieldReplaceThoseOfAnObject) {
  // An object's floor at 100 over the field's upper floor area.
  TouchChunkPlan floors = FieldGrid();
  AddFloor(&floors.polygons, -600, -600, -400, -400, 100);
  AddObject(0.0f, {-500, 0, -500, 1});
  SetIdentityMatrix(&objects_[0].world);
  objects_[0].touch_chunk[kTouchGround] = AddChunk(floors);
  Attach();

  const SweepQuery fall = Move({-500, 260, -520, 1}, {-500, -50, -520, 1});
  Float4 position{}, normal{};
  // The object bit remains set although the reported position is the field's. The flags tell which
  // sources were hit, not which one supplied the position.
  EXPECT_EQ(field_.MoveWithCollision(&fall, &position, &normal, nullptr, true, false),
            kHitGround | kHitObjectGround);
  EXPECT_FLOAT_EQ(position.y, 200.0f);  // the field's nearest floor, not the object's
  CollisionHit hit;
  ASSERT_TRUE(
      field_.HitObjects(&hit, fall.vStart, fall.vEnd, fall.vStart, kTouchGround, nullptr, 0, nullptr, false));
  EXPECT_FLOAT_EQ(hit.vStop.y, 100.0f);

  // Under a point between the object's floor and the field's upper floor.
  EXPECT_EQ(field_.FindGroundPoint({-500, 120, -520, 1}, &position, &normal, true, false), kHitGround);
  EXPECT_FLOAT_EQ(position.y, 200.0f);
  CollisionHit list[8];
  field_.CollectObjectFloors(list, 8, {-500, 120, -520, 1}, 1, false);
  ASSERT_EQ(list[0].bHit, 1);
  EXPECT_FLOAT_EQ(list[0].vContact.y, 100.0f);
}

TEST_F(FieldObjectsTest, TheWalksKeepTheBestOfTheRecordsTakingPart) {
  // Three objects over x, z in [-100, 100): ground, a wall facing the move
  // and a floor each. Record 1 holds the highest ground and the nearest
  // wall; record 0 comes first with a floor.
  struct Layout {
    float ground, wall_x, floor_y;
  };
  // Each query has its own idea of best: the highest ground, here 40, and the nearest wall, here x
  // = 20 with a stop at 20 - 50 = -30. The first floor in the list follows record order, so
  // without record 0 it is record 1's 60, although record 2's 80 is nearer to the point at y =
  // 120.
  const Layout layouts[] = {{20, 60, 100}, {40, 20, 60}, {30, 40, 80}};
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; one with a
    // capture would not convert.
    void (*change)(std::vector<FieldObjectCollision>* records);
    bool restricted_only;
    float ground, wall_stop_x, floor_y;
  };
  const Case cases[] = {
      {"all take part", [](std::vector<FieldObjectCollision>*) {}, false, 40, -30, 100},
      {"record 1 does not exist", [](std::vector<FieldObjectCollision>* r) { (*r)[1].exists = false; }, false,
       30, -10, 100},
      {"record 1's collision is off",
       [](std::vector<FieldObjectCollision>* r) { (*r)[1].collision_on = false; }, false, 30, -10, 100},
      {"record 0's bounds start past the points",
       [](std::vector<FieldObjectCollision>* r) { (*r)[0].bounds_min.x = 0.5f; }, false, 40, -30, 60},
      {"record 1's bounds end at the points' z",
       [](std::vector<FieldObjectCollision>* r) { (*r)[1].bounds_max.z = 0.0f; }, false, 30, -10, 100},
      {"record 0 has no grid nor chunks",
       [](std::vector<FieldObjectCollision>* r) {
         (*r)[0].grid = -1;
         // An index of -1 means the record has no such chunk, just as it means no grid. The record
         // itself still exists and must simply contribute nothing.
         for (int32_t& chunk : (*r)[0].touch_chunk) chunk = -1;
       },
       false, 40, -30, 60},
      {"restricted only: record 2's parts alone are restricted",
       [](std::vector<FieldObjectCollision>* r) {
         (*r)[2].grid_restricted = true;
         for (bool& restricted : (*r)[2].touch_restricted) restricted = true;
       },
       true, 30, -10, 80},
  };
  // The chunks are registered once and their indices reused by every case. Only the records and
  // their grids are rebuilt, which undoes the previous case's change.
  int walls[3], floors[3];
  for (int i = 0; i < 3; ++i) {
    TouchChunkPlan wall = FieldGrid(), floor = FieldGrid();
    AddWallFacingMinusX(&wall.polygons, layouts[i].wall_x, -100, 100, -100, 1000);
    AddFloor(&floor.polygons, -100, -100, 100, 100, layouts[i].floor_y);
    walls[i] = AddChunk(wall);
    floors[i] = AddChunk(floor);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    objects_.clear();
    object_grids_.clear();
    for (int i = 0; i < 3; ++i) {
      AddObject(layouts[i].ground);
      objects_.back().touch_chunk[kTouchWalls] = walls[i];
      objects_.back().touch_chunk[kTouchGround] = floors[i];
    }
    // Runs after the chunk indices are set, since one of the changes clears them again.
    c.change(&objects_);
    Attach();

    // These queries go to the object controller directly, so the field's own floors and walls
    // cannot replace the answers.
    EXPECT_FLOAT_EQ(objects_ctrl_.GetGroundHeight({0, 0, 0, 1}, nullptr, nullptr, c.restricted_only),
                    c.ground);
    const SweepQuery move = Move({-90, 0, 0, 1}, {90, 0, 0, 1});
    CollisionHit hit;
    objects_ctrl_.HitObjects(&hit, move.vStart, move.vEnd, move.vStart, kTouchWalls, &move, 0, nullptr,
                             c.restricted_only);
    ASSERT_EQ(hit.bHit, 1);
    EXPECT_NEAR(hit.vStop.x, c.wall_stop_x, 1e-3f);
    CollisionHit list[8];
    objects_ctrl_.CollectFloors(list, 8, {0, 120, 0, 1}, 1, c.restricted_only);
    ASSERT_EQ(list[0].bHit, 1);
    EXPECT_FLOAT_EQ(list[0].vContact.y, c.floor_y);
  }
}

TEST_F(FieldQueriesTest, TheCharactersReachTheFieldThroughTheRegisteredServices) {
  // The registration is global state. It is set back to null at the end so that later tests do not
  // inherit it.
  SetCharaStageServices(StageCharaServices());
  const CharaStageServices& stage = GetCharaStageServices();
  // A character double: where it stands and the field it stands on.
  struct {
    CFieldCtrl* field;
    Float4 position;
  } character{&field_, {120, 40, -60, 1}};
  int32_t tag = -1;
  EXPECT_TRUE(stage.has_ground(character.field));
  EXPECT_FLOAT_EQ(stage.ground_height(character.field, character.position, &tag, true), 0.0f);
  EXPECT_EQ(tag, kFloorAttribute);
  CollisionHit hit;
  ASSERT_TRUE(stage.hit_field(character.field, &hit, {{400, 0, 0, 1}, {600, 0, 0, 1}, 50.0f}, kSweepWall, 0));
  EXPECT_NEAR(hit.vStop.x, 450.0f, 1e-3f);
  // The last argument masks out attributes: with kHitWall in it the same sweep passes through the
  // wall that stopped it at 450 above.
  EXPECT_FALSE(
      stage.hit_field(character.field, &hit, {{400, 0, 0, 1}, {600, 0, 0, 1}, 50.0f}, kSweepWall, kHitWall));
  SetCharaStageServices(nullptr);
}

}  // namespace
