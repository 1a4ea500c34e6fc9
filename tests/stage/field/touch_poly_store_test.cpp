// The touch-polygon store over chunks the writer builds: which polygons a
// segment hits, the cells it visits, wall sweeps, floor lists, the store's
// slots and the chunks it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "stage/collision_fixture.h"

namespace {

using qv::test::AddFloor;
using qv::test::AddWallFacingMinusX;
using qv::test::At;
using qv::test::CollisionTest;
using qv::test::TouchChunkPlan;
using qv::test::TouchPolygonPlan;

using TouchPolyStoreTest = CollisionTest;

constexpr Float4 kDown{0.0f, -1.0f, 0.0f, 0.0f};

// One triangle in the plane y = 0 facing up, corners (0,0), (0,100), (100,0)
// in x and z: its long edge runs from (0, 100) to (100, 0).
TouchPolygonPlan FloorTriangle(uint32_t attribute) {
  // The corner order decides the front: the cross product of the edges (0, 0, 100) and (100, 0, 0)
  // has a y of 100 * 100, so the triangle faces up. Swapping the last two corners turns it over.
  return {{At(0, 0, 0), At(0, 0, 100), At(100, 0, 0)}, attribute, {}};
}

// One triangle per row, tested with a single segment. To hit, the segment must cross the plane
// from the front, inside the edges, and the attribute must pass both masks.
TEST_F(TouchPolyStoreTest, SegmentsHitPolygonsByPlaceFacingAndAttribute) {
  struct Case {
    const char* name;
    uint32_t attribute;
    Float4 from, to;
    uint32_t include, exclude;
    bool hit;
  };
  // The long edge is x + z = 100. The point (50, 50) lies on it and counts as a hit, while 50.01 +
  // 50.01 = 100.02 is outside, which limits the slack the edge test may give. In the last two rows
  // a polygon is excluded only if it carries every bit of the exclude mask.
  const Case cases[] = {
      {"through the inside", kHitGround, {20, 10, 20, 1}, {20, -10, 20, 1}, kHitGround, 0, true},
      {"exactly on the long edge", kHitGround, {50, 10, 50, 1}, {50, -10, 50, 1}, kHitGround, 0, true},
      {"0.02 outside the long edge",
       kHitGround,
       {50.01f, 10, 50.01f, 1},
       {50.01f, -10, 50.01f, 1},
       kHitGround,
       0,
       false},
      {"from behind", kHitGround, {20, -10, 20, 1}, {20, 10, 20, 1}, kHitGround, 0, false},
      {"zero length", kHitGround, {20, 0, 20, 1}, {20, 0, 20, 1}, kHitGround, 0, false},
      {"short of the plane", kHitGround, {20, 10, 20, 1}, {20, 1, 20, 1}, kHitGround, 0, false},
      {"another kind", kHitGround, {20, 10, 20, 1}, {20, -10, 20, 1}, kHitCeiling, 0, false},
      {"never-hit bits",
       kHitGround | kTouchNeverHit | 0x4,
       {20, 10, 20, 1},
       {20, -10, 20, 1},
       kHitGround,
       0,
       false},
      {"excluded: carries the whole mask",
       0x20800000,
       {20, 10, 20, 1},
       {20, -10, 20, 1},
       kHitWall,
       0x20800000,
       false},
      {"not excluded: part of the mask",
       kHitWall,
       {20, 10, 20, 1},
       {20, -10, 20, 1},
       kHitWall,
       0x20800000,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TouchPolyStore* store = GetTouchPolyStore();
    // An emptied store hands out slot 0 again, which the assertion below relies on.
    store->Clear();
    TouchChunkPlan plan;
    plan.polygons = {FloorTriangle(c.attribute)};
    const int index = AddChunk(plan);
    ASSERT_EQ(index, 0);
    CollisionHit hit;
    store->HitSegment(&hit, c.from, c.to, index, c.include, c.exclude);
    EXPECT_EQ(hit.bHit != 0, c.hit);
    if (c.hit) {
      EXPECT_FLOAT_EQ(hit.vStop.y, 0.0f);
      // Measured along the segment, from y 10 down to the plane at 0.
      EXPECT_FLOAT_EQ(hit.fDistance, 10.0f);
      EXPECT_EQ(hit.uAttribute, c.attribute);
    } else {
      // A miss still fills in the result: the stop is the end of the segment and the normal points
      // up, so vStop can be read without a hit.
      EXPECT_FLOAT_EQ(hit.fDistance, kNoHitDistance);
      EXPECT_FLOAT_EQ(hit.vStop.y, c.to.y);
      EXPECT_FLOAT_EQ(hit.vNormal.y, 1.0f);
    }
  }
}

// The polygons carry the ground, wall and ceiling bits, so each query would take them by kind. The
// never-hit bits have to win over that.
TEST_F(TouchPolyStoreTest, NeverHitPolygonsEscapeEveryQuery) {
  // Facing up for the ground and wall queries, and a copy facing down for
  // the ceiling query.
  const uint32_t all = kHitGround | kHitWall | kHitCeiling | 0x08000000 | 0x100;
  TouchChunkPlan plan;
  // The second triangle lists its corners the other way round, which makes it face down at y 50.
  plan.polygons = {FloorTriangle(all), {{At(0, 50, 0), At(100, 50, 0), At(0, 50, 100)}, all, {}}};
  const int index = AddChunk(plan);
  TouchPolyStore* store = GetTouchPolyStore();
  CollisionHit hit;
  store->HitGround(&hit, {20, 10, 20, 1}, {20, -10, 20, 1}, index);
  EXPECT_EQ(hit.bHit, 0);
  // Going up from 40 to 60 the segment meets the front of the downward triangle, so only the
  // attribute can prevent a hit.
  store->HitCeiling(&hit, {20, 40, 20, 1}, {20, 60, 20, 1}, index);
  EXPECT_EQ(hit.bHit, 0);
  store->HitWall(&hit, {20, 10, 20, 1}, {20, -10, 20, 1}, 5.0f, index, 0, false);
  EXPECT_EQ(hit.bHit, 0);
  CollisionHit list[4];
  // The floor lists have to apply the same rule as the segment and sweep queries.
  EXPECT_EQ(store->CollectBelowAndAbove(list, 4, {20, 10, 20, 1}, index), 0);
}

// Both triangles lie in the same place and differ only in their low attribute bits. A later hit
// must be strictly nearer to replace an earlier one, so the order of storage decides a tie.
TEST_F(TouchPolyStoreTest, OfTwoHitsAtOneDistanceTheFirstStoredStays) {
  TouchChunkPlan plan;
  plan.polygons = {FloorTriangle(kHitGround | 1), FloorTriangle(kHitGround | 2)};
  const int index = AddChunk(plan);
  CollisionHit hit;
  GetTouchPolyStore()->HitGround(&hit, {20, 10, 20, 1}, {20, -10, 20, 1}, index);
  ASSERT_EQ(hit.bHit, 1);
  EXPECT_EQ(hit.uAttribute, kHitGround | 1);
}

TEST_F(TouchPolyStoreTest, HitsComeBackInTheWorldThroughTheChunkMatrix) {
  TouchChunkPlan plan;
  plan.polygons = {FloorTriangle(kHitGround)};
  const int index = AddChunk(plan);
  TouchPolyStore* store = GetTouchPolyStore();
  Matrix44 m;
  SetTranslationMatrix(&m, 1000.0f, 50.0f, 0.0f);
  store->SetChunkMatrix(m, index);
  CollisionHit hit;
  // The query goes into the chunk's space first: (1020, 60, 20) less the translation is (20, 10,
  // 20), right above the triangle.
  store->HitGround(&hit, {1020, 60, 20, 1}, {1020, 40, 20, 1}, index);
  ASSERT_EQ(hit.bHit, 1);
  EXPECT_FLOAT_EQ(hit.vStop.x, 1020.0f);
  EXPECT_FLOAT_EQ(hit.vStop.y, 50.0f);
  EXPECT_FLOAT_EQ(hit.vContact.x, 20.0f);  // the contact stays in the chunk's space
  EXPECT_FLOAT_EQ(hit.vContact.y, 0.0f);
  // This segment would hit if the matrix were ignored. With it, the local x is 20 - 1000 = -980,
  // far from the triangle.
  store->HitGround(&hit, {20, 10, 20, 1}, {20, -10, 20, 1}, index);
  EXPECT_EQ(hit.bHit, 0);
}

// A polygon is stored in one cell only, so a cell also records how far back a query has to look
// for polygons that reach into it. GetCellRange widens the range by that amount.
TEST_F(TouchPolyStoreTest, CellRangesMissOrReachBack) {
  // Ten columns and rows of 100 from the origin; one floor triangle spans
  // cells 0..2 in x and is stored in column 0.
  TouchChunkPlan plan;
  plan.columns = plan.rows = 10;
  plan.polygons = {{{At(10, 0, 10), At(10, 0, 60), At(290, 0, 10)}, kHitGround, {}}};
  const int index = AddChunk(plan);
  TouchPolyStore* store = GetTouchPolyStore();
  TouchCellRange range;
  struct Miss {
    const char* name;
    Float4 from, to;
  };
  // Column and row numbers run from 0 to 9, so 1000 / 100 = 10 is the first one outside. A range
  // is refused only when both ends lie beyond the same side.
  const Miss misses[] = {
      {"both columns below 0", {-150, 0, 50, 1}, {-120, 0, 50, 1}},
      {"both rows below 0", {50, 0, -150, 1}, {50, 0, -120, 1}},
      {"both columns beyond the count", {1000, 0, 50, 1}, {1500, 0, 50, 1}},
      {"both rows beyond the count", {50, 0, 1000, 1}, {50, 0, 1200, 1}},
  };
  for (const Miss& m : misses) {
    SCOPED_TRACE(m.name);
    EXPECT_FALSE(store->GetCellRange(m.from, m.to, &range, index));
  }
  // A segment from outside into the grid is clamped.
  ASSERT_TRUE(store->GetCellRange({-500, 0, 450, 1}, {450, 0, 2000, 1}, &range, index));
  EXPECT_EQ(range.min_col, 0);
  EXPECT_EQ(range.max_col, 4);
  EXPECT_EQ(range.min_row, 4);
  EXPECT_EQ(range.max_row, 9);
  // Only slot 0 and its chunk exist so far, so index 5 finds no range.
  EXPECT_FALSE(store->GetCellRange({0, 0, 0, 1}, {1, 0, 1, 1}, &range, 5));

  // Visiting column 2 alone reaches back to column 0.
  ASSERT_TRUE(store->GetCellRange({250, 10, 12, 1}, {250, -10, 12, 1}, &range, index));
  EXPECT_EQ(range.min_col, 0);
  EXPECT_EQ(range.max_col, 2);
  CollisionHit hit;
  store->HitGround(&hit, {250, 10, 12, 1}, {250, -10, 12, 1}, index);
  EXPECT_EQ(hit.bHit, 1);

  // Without the reach back the polygon is not found from column 2.
  TouchChunkPlan flat = plan;
  // Sets the reach of cell 2, which is column 2 of row 0, to zero. The polygon itself is
  // unchanged.
  flat.cell_reach_columns = {2, 0};
  const int no_reach = AddChunk(flat);
  store->HitGround(&hit, {250, 10, 12, 1}, {250, -10, 12, 1}, no_reach);
  EXPECT_EQ(hit.bHit, 0);
}

// HitWall moves a sphere by casting rays and pulling the stop back from the contact, so vStop is
// where the centre may go and not a point on the wall.
TEST_F(TouchPolyStoreTest, WallSweepsStopTheSphereInFrontOfTheWall) {
  TouchPolyStore* store = GetTouchPolyStore();
  // Head on: a wall at x = 500; the centre stops the radius short of it.
  {
    TouchChunkPlan plan;
    plan.origin_x = plan.origin_z = -1000.0f;
    plan.columns = plan.rows = 20;
    AddWallFacingMinusX(&plan.polygons, 500, -100, 100, -100, 100);
    const int index = AddChunk(plan);
    CollisionHit hit;
    // The stop is the wall at 500 less the radius of 50, so 450.
    store->HitWall(&hit, {400, 0, 0, 1}, {600, 0, 0, 1}, 50.0f, index, 0, false);
    ASSERT_EQ(hit.bHit, 1);
    EXPECT_NEAR(hit.vStop.x, 450.0f, 1e-3f);
    EXPECT_NEAR(hit.vStop.z, 0.0f, 1e-3f);
    EXPECT_NEAR(hit.vNormal.x, -1.0f, 1e-6f);
    // A sweep that does not move finds nothing and stays at its start.
    store->HitWall(&hit, {480, 0, 0, 1}, {480, 0, 0, 1}, 50.0f, index, 0, false);
    EXPECT_EQ(hit.bHit, 0);
    EXPECT_FLOAT_EQ(hit.vStop.x, 480.0f);
    EXPECT_TRUE(std::isfinite(hit.vStop.y));
  }
  // Straight down onto an upward wall polygon: the centre ray alone, pulled
  // back the whole radius.
  {
    TouchChunkPlan plan;
    plan.polygons = {FloorTriangle(kHitWall)};
    const int index = AddChunk(plan);
    for (const bool single : {false, true}) {
      CollisionHit hit;
      // The sweep ends at y 10, above the plane at 0, so a hit needs the ray to run on past the
      // end. The stop is then 0 + 50, and asking for a single ray makes no difference.
      store->HitWall(&hit, {20, 100, 20, 1}, {20, 10, 20, 1}, 50.0f, index, 0, single);
      ASSERT_EQ(hit.bHit, 1);
      EXPECT_NEAR(hit.vStop.y, 50.0f, 1e-3f);
      EXPECT_NEAR(hit.vStop.x, 20.0f, 1e-4f);
    }
  }
}

TEST_F(TouchPolyStoreTest, ASideRayReplacesTheCentreRayOnlyWhenClearlyNearer) {
  // The centre ray meets a narrow wall at x = 500; the +z side ray (z = 25)
  // meets another, `step` nearer, that the centre ray passes.
  struct Case {
    float step;
    float stop_x;
  };
  // With a step of 20 the side ray wins and is pulled back by 0.707 of the radius: 480 - 35.35 =
  // 444.65. With a step of 10 the side wall is nearer too, but not by enough, so the centre ray
  // keeps its 500 - 50 = 450.
  const Case cases[] = {{20.0f, 480.0f - 50.0f * 0.707f}, {10.0f, 450.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    GetTouchPolyStore()->Clear();
    TouchChunkPlan plan;
    plan.origin_x = plan.origin_z = -1000.0f;
    plan.columns = plan.rows = 20;
    AddWallFacingMinusX(&plan.polygons, 500, -10, 10, -100, 100);
    // Covering z from 15 to 40, this wall is out of the way of the centre ray at z 0, and only the
    // ray at 25 meets it.
    AddWallFacingMinusX(&plan.polygons, 500 - c.step, 15, 40, -100, 100);
    const int index = AddChunk(plan);
    CollisionHit hit;
    GetTouchPolyStore()->HitWall(&hit, {400, 0, 0, 1}, {600, 0, 0, 1}, 50.0f, index, 0, false);
    ASSERT_EQ(hit.bHit, 1);
    EXPECT_NEAR(hit.vStop.x, c.stop_x, 1e-2f);
    // Even when the side ray decides, the stop stays on the path of the centre.
    EXPECT_NEAR(hit.vStop.z, 0.0f, 1e-3f);
    // A single ray never sees the side wall.
    GetTouchPolyStore()->HitWall(&hit, {400, 0, 0, 1}, {600, 0, 0, 1}, 50.0f, index, 0, true);
    EXPECT_NEAR(hit.vStop.x, 450.0f, 1e-3f);
  }
}

// The collect calls take a point and list floors on the vertical through it: CollectBelow those
// beneath, CollectBelowAndAbove those on both sides.
TEST_F(TouchPolyStoreTest, FloorListsHoldTheFloorsAlongTheVerticalNearestFirst) {
  TouchChunkPlan plan;
  plan.origin_x = plan.origin_z = -1000.0f;
  plan.columns = plan.rows = 20;
  for (const float y : {0.0f, 100.0f, 200.0f, 300.0f}) AddFloor(&plan.polygons, -50, -50, 50, 50, y);
  // A wall-steep polygon (normal y below 0.001) never matches.
  plan.polygons.push_back(
      {{At(-50, 0, 0), At(-50, 100, 0), At(50, 0, 0)}, kHitGround, {{0.0f, 0.0005f, 1.0f}}});
  const int index = AddChunk(plan);
  TouchPolyStore* store = GetTouchPolyStore();

  CollisionHit list[8];
  // From y 150 the floors at 100 and 0 are beneath, at distances 50 and 150, while 200 and 300 are
  // left out.
  const int below = store->CollectBelow(list, 8, {10, 150, -20, 1}, index);
  EXPECT_EQ(below, 2);
  // Collecting does not promise an order, so the list is sorted over the returned count before it
  // is read.
  TouchPolyStore::SortHits(list, below);
  EXPECT_FLOAT_EQ(list[0].vContact.y, 100.0f);
  EXPECT_FLOAT_EQ(list[0].fDistance, 50.0f);
  EXPECT_FLOAT_EQ(list[1].vContact.y, 0.0f);

  // From 180 the distances are 20 to 200, 80 to 100, 120 to 300 and 180 to 0. Floors above and
  // beneath are ranked together by distance.
  const int both = store->CollectBelowAndAbove(list, 8, {10, 180, -20, 1}, index);
  EXPECT_EQ(both, 4);
  TouchPolyStore::SortHits(list, both);
  EXPECT_FLOAT_EQ(list[0].vContact.y, 200.0f);
  EXPECT_FLOAT_EQ(list[1].vContact.y, 100.0f);
  EXPECT_FLOAT_EQ(list[0].vNormal.y, 1.0f);

  // A full list takes a nearer floor in place of its first farther entry:
  // 0 and 100 fill it, 200 replaces 0, 300 replaces 200.
  CollisionHit two[2];
  // The return value is the number of entries in the list and not the number of floors met, which
  // is four here.
  EXPECT_EQ(store->CollectBelow(two, 2, {10, 350, -20, 1}, index), 2);
  TouchPolyStore::SortHits(two, 2);
  EXPECT_FLOAT_EQ(two[0].vContact.y, 300.0f);
  EXPECT_FLOAT_EQ(two[1].vContact.y, 100.0f);
}

TEST_F(TouchPolyStoreTest, TheStoreCountsItsSlotsAndClears) {
  TouchPolyStore* store = GetTouchPolyStore();
  TouchChunkPlan plan;
  plan.polygons = {FloorTriangle(kHitGround)};
  const std::vector<uint8_t> chunk = qv::test::BuildTouchChunk(plan);
  // Clear reports whether there was anything to remove, so an empty store answers false.
  EXPECT_FALSE(store->Clear());
  EXPECT_EQ(store->AddChunk(nullptr, 0), -1);
  // The store has 32 slots and gives them out in order. The next chunk is refused with -1 although
  // its bytes are good.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(store->AddChunk(chunk.data(), chunk.size()), i);
  EXPECT_EQ(store->AddChunk(chunk.data(), chunk.size()), -1);
  // The same bytes added many times answer alike from every slot.
  CollisionHit hit;
  store->HitGround(&hit, {20, 10, 20, 1}, {20, -10, 20, 1}, 31);
  EXPECT_EQ(hit.bHit, 1);
  EXPECT_TRUE(store->Clear());
  EXPECT_EQ(store->Count(), 0);
  // An index that was valid before Clear is now a plain miss.
  store->HitGround(&hit, {20, 10, 20, 1}, {20, -10, 20, 1}, 0);
  EXPECT_EQ(hit.bHit, 0);
  EXPECT_EQ(store->AddChunk(chunk.data(), chunk.size()), 0);
  // Clear keeps the slots for reuse, as the chunk added just before shows. Release gives them up,
  // and the store then takes nothing.
  store->Release();
  EXPECT_EQ(store->Capacity(), 0);
  EXPECT_EQ(store->AddChunk(chunk.data(), chunk.size()), -1);
}

// A chunk is checked as a whole before it takes a slot, so a bad value in any one cell refuses all
// of it.
TEST_F(TouchPolyStoreTest, BadChunksAreRefusedWhole) {
  TouchChunkPlan good;
  // Two by two gives cells 0 to 3, row by row: cell 1 is column 1 of row 0, cell 2 is column 0 of
  // row 1, and cell 3 is the last.
  good.columns = good.rows = 2;
  good.polygons = {FloorTriangle(kHitGround)};
  // The size of the intact chunk, which lets rows below aim an offset or a cut at its very end.
  const size_t good_size = qv::test::BuildTouchChunk(good).size();
  struct Case {
    const char* name;
    TouchChunkPlan plan;
  };
  auto with = [&](auto change) {
    TouchChunkPlan p = good;
    change(p);
    return p;
  };
  const Case cases[] = {
      {"shorter than its header", with([](TouchChunkPlan& p) { p.truncate_to = 40; })},
      {"columns past the table", with([](TouchChunkPlan& p) { p.written_columns = 1000; })},
      {"negative rows", with([](TouchChunkPlan& p) { p.written_rows = -2; })},
      {"no rows", with([](TouchChunkPlan& p) { p.written_rows = 0; })},
      {"no columns", with([](TouchChunkPlan& p) { p.written_columns = 0; })},
      {"no rows and half a billion columns", with([](TouchChunkPlan& p) {
         // With no rows the cell count is 0 whatever the columns say, so a bound on the product
         // alone would let this through.
         p.written_rows = 0;
         p.written_columns = 536870916;
       })},
      {"a huge table", with([](TouchChunkPlan& p) { p.written_columns = p.written_rows = 0x10000; })},
      {"table outside", with([](TouchChunkPlan& p) { p.table_offset = 0x7fff0000; })},
      {"negative table offset", with([](TouchChunkPlan& p) { p.table_offset = -4; })},
      {"offset at 48 outside", with([](TouchChunkPlan& p) { p.offset_48 = 0x100000; })},
      {"a cell outside", with([](TouchChunkPlan& p) {
         p.cell_offset = {{3, 0xfffffff0u}};
       })},
      {"a cell header past the end", with([&](TouchChunkPlan& p) {
         // The offset itself is inside the chunk, but only 8 bytes are left behind it.
         p.cell_offset = {{3, uint32_t(good_size - 8)}};
       })},
      {"more polygons than the cell holds", with([](TouchChunkPlan& p) {
         // Cell 0 holds the one triangle and claims two, so reading the second would run past its
         // data.
         p.cell_polygon_count = {{0, 2}};
       })},
      {"a negative polygon count", with([](TouchChunkPlan& p) {
         p.cell_polygon_count = {{1, -1}};
       })},
      {"reach back beyond the columns", with([](TouchChunkPlan& p) {
         // From column 1 a reach of -3 would lead to column -2.
         p.cell_reach_columns = {{1, -3}};
       })},
      {"reach back forward", with([](TouchChunkPlan& p) {
         // A reach may only be zero or negative. A positive one would point ahead of the cell.
         p.cell_reach_rows = {{2, 1}};
       })},
      {"the last cell cut off", with([&](TouchChunkPlan& p) { p.truncate_to = good_size - 1; })},
  };
  TouchPolyStore* store = GetTouchPolyStore();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = qv::test::BuildTouchChunk(c.plan);
    // Kept to show that a refused chunk's bytes are left as they were, with nothing converted in
    // place before the check failed.
    const std::vector<uint8_t> before = bytes;
    EXPECT_EQ(store->AddChunk(bytes.data(), bytes.size()), -1);
    EXPECT_EQ(store->Count(), 0);
    EXPECT_EQ(bytes, before);
  }
  const std::vector<uint8_t> bytes = qv::test::BuildTouchChunk(good);
  // The good chunk still gets slot 0, so none of the refusals used one up.
  EXPECT_EQ(store->AddChunk(bytes.data(), bytes.size()), 0);
}

}  // namespace
