// Ground grids the writer builds: layer look-ups, the bilinear height, the
// model matrix, and the chunks Load refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "stage/collision_fixture.h"

namespace {

using qv::test::BuildGroundGrid;
using qv::test::GroundGridPlan;
using qv::test::GroundLayerPlan;

// Two layers of 1000 over 2 x 2 cells of 100 from the origin; layer 0 has
// heights 0, 100, 200, 300 (row-major), layer 1 is level at 50 with its
// first cell empty.
GroundGridPlan TwoLayers() {
  GroundGridPlan plan;
  // An attribute of 255 marks a cell without ground. The other attributes differ from cell to
  // cell, so the tests can tell which cell and which layer answered.
  plan.layers = {{0, 0, 2, 2, {0, 100, 200, 300}, {1, 2, 3, 4}},
                 {0, 0, 2, 2, {50, 50, 50, 50}, {255, 6, 7, 8}}};
  return plan;
}

// The search starts at the layer that holds the point's y and goes down until a cell has ground.
// At (150, 1500, 50) that is layer 1, column 1, row 0: 1 * 1000 + 50 = 1050 with attribute 6.
TEST(GroundGridTest, HeightsComeFromTheLayerAtOrBelowThePoint) {
  const std::vector<uint8_t> bytes = BuildGroundGrid(TwoLayers());
  GroundGrid grid;
  ASSERT_TRUE(grid.Load(bytes.data(), bytes.size()));
  ASSERT_TRUE(grid.IsLoaded());
  struct Case {
    const char* name;
    float x, y, z;
    float height;
    int32_t attribute;
  };
  const float none = kNoGround;
  // In the fifth row the first cell of layer 1 is empty, so the search goes on to layer 0 and
  // finds height 0 with attribute 1. A height of 0 is real ground and differs from kNoGround.
  const Case cases[] = {
      {"below the base height", 150, -1, 50, none, -1},
      {"layer 0", 150, 500, 50, 100, 2},
      {"layer 1", 150, 1500, 50, 1050, 6},
      {"above the top layer: from the top down", 150, 90000, 50, 1050, 6},
      {"an empty cell falls through to layer 0", 50, 1500, 50, 0, 1},
      {"outside the columns", 250, 500, 50, none, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t attribute = -1;
    EXPECT_FLOAT_EQ(grid.SampleLayer(c.x, c.y, c.z, &attribute), c.height);
    EXPECT_EQ(attribute, c.attribute);
  }
  // An empty cell in layer 0 has no ground.
  GroundGridPlan holed = TwoLayers();
  // Now the first cell is empty in both layers, so nothing is left to fall through to.
  holed.layers[0].attributes[0] = 255;
  const std::vector<uint8_t> holed_bytes = BuildGroundGrid(holed);
  ASSERT_TRUE(grid.Load(holed_bytes.data(), holed_bytes.size()));
  EXPECT_EQ(grid.SampleLayer(50, 1500, 50, nullptr), kNoGround);
  // Loading null is a valid way to unload: it returns true and drops the grid, unlike a refused
  // chunk, which keeps it.
  EXPECT_TRUE(grid.Load(nullptr, 0));
  EXPECT_FALSE(grid.IsLoaded());
  EXPECT_EQ(grid.GetHeight(50, 500, 50, nullptr, nullptr), kNoGround);
}

TEST(GroundGridTest, TheHeightBlendsFourCellsAndFollowsTheModelMatrix) {
  GroundGridPlan plan;
  // The attribute list is left empty, and the cells then read back attribute 0.
  plan.layers = {{0, 0, 3, 3, {0, 100, 0, 200, 300, 0, 0, 0, 0}, {}}};
  const std::vector<uint8_t> bytes = BuildGroundGrid(plan);
  GroundGrid grid;
  ASSERT_TRUE(grid.Load(bytes.data(), bytes.size()));
  int32_t attribute = -1;
  // fx = fz = 0.25 between 0, 100 (x) and 200, 300 (z): 25 and 225, then 75.
  EXPECT_FLOAT_EQ(grid.GetHeight(25, 0, 25, &attribute, nullptr), 75.0f);
  EXPECT_EQ(attribute, 0);
  EXPECT_EQ(grid.GetHeight(-1, 0, 25, nullptr, nullptr), kNoGround);
  EXPECT_EQ(grid.GetHeight(25, 0, -1, nullptr, nullptr), kNoGround);
  // A corner without ground drags the height below -65536.
  EXPECT_LT(grid.GetHeight(250, 0, 25, nullptr, nullptr), -65536.0f);

  // Translation y 10 and a second row of length 2: doubled and lifted.
  Matrix44 m;
  SetIdentityMatrix(&m);
  // The local height of 75 becomes 75 * 2 + 10 = 160.
  m.r[1] = {0, 2, 0, 0};
  m.r[3] = {0, 10, 0, 1};
  EXPECT_FLOAT_EQ(grid.GetHeight(25, 10, 25, nullptr, &m), 160.0f);
  // A moved-only matrix takes the point back by its translation.
  SetTranslationMatrix(&m, 1000, 10, 0);
  // 1025 - 1000 gives the local x of 25, and the height 75 is lifted by 10.
  EXPECT_FLOAT_EQ(grid.GetHeight(1025, 10, 25, nullptr, &m), 85.0f);
}

// These sizes are positive and Load accepts them, so the queries themselves have to cope with the
// arithmetic.
TEST(GroundGridTest, ExtremeSizesGiveNoGroundRatherThanNoNumber) {
  struct Case {
    const char* name;
    float cell_width, layer_height, unit;
  };
  // With the tiny cell width, 150 / 1.8e-38 overflows to infinity and 0.5 / 1.8e-38 is about
  // 2.8e37, far beyond an integer cell number. An infinite layer height times layer 0 would be
  // NaN, and a height of 100 times 1e38 is past the float range.
  const Case cases[] = {
      {"a cell width near the smallest float", 1.8e-38f, 1000.0f, 1.0f},
      {"an infinite layer height", 100.0f, std::numeric_limits<float>::infinity(), 1.0f},
      {"heights past the largest float", 100.0f, 1000.0f, 1e38f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GroundGridPlan plan = TwoLayers();
    plan.cell_x = plan.cell_z = c.cell_width;
    plan.layer_height = c.layer_height;
    plan.unit = c.unit;
    const std::vector<uint8_t> bytes = BuildGroundGrid(plan);
    GroundGrid grid;
    ASSERT_TRUE(grid.Load(bytes.data(), bytes.size()));
    for (const float x : {0.5f, 150.0f}) {
      const float h = grid.GetHeight(x, 500, 150, nullptr, nullptr);
      EXPECT_FALSE(std::isnan(h));
      EXPECT_FALSE(std::isnan(grid.SampleLayer(x, 500, 150, nullptr)));
    }
  }
}

TEST(GroundGridTest, BadGridsLeaveTheLoadedGridAsItWas) {
  const std::vector<uint8_t> good = BuildGroundGrid(TwoLayers());
  struct Case {
    const char* name;
    GroundGridPlan plan;
  };
  // Each row changes one thing in a plan that loads, so a refusal can only come from that change.
  auto with = [](auto change) {
    GroundGridPlan p = TwoLayers();
    change(p);
    return p;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {"wrong magic", with([](GroundGridPlan& p) { p.magic[2] = 'X'; })},
      {"no zero byte after the magic", with([](GroundGridPlan& p) { p.magic[3] = '!'; })},
      {"a non-zero u16", with([](GroundGridPlan& p) { p.zero_word = 1; })},
      {"version 1", with([](GroundGridPlan& p) { p.version = 1; })},
      {"shorter than its header", with([](GroundGridPlan& p) { p.truncate_to = 12; })},
      {"grid header outside", with([](GroundGridPlan& p) { p.header_offset = 0xfffffff0u; })},
      {"layer table outside", with([](GroundGridPlan& p) { p.table_offset = 0x10000; })},
      {"layer count past the table", with([](GroundGridPlan& p) { p.written_layer_count = 0x40000000; })},
      {"layer cells outside", with([](GroundGridPlan& p) {
         // So close to 2^32 that adding a size in 32 bits would wrap: 0xffffff00 + 0x100 is 0.
         p.layer_cells_offset = {{1, 0xffffff00u}};
       })},
      {"more columns than cells", with([](GroundGridPlan& p) {
         p.layer_columns = {{0, 0x10000}};
       })},
      {"cells cut off", with([](GroundGridPlan& p) { p.truncate_to = 100; })},
      {"height unit not a number", with([&](GroundGridPlan& p) { p.unit = nan; })},
      {"height unit infinite", with([&](GroundGridPlan& p) { p.unit = inf; })},
      {"zero cell width x", with([](GroundGridPlan& p) { p.cell_x = 0; })},
      {"negative cell width z", with([](GroundGridPlan& p) { p.cell_z = -100; })},
      {"zero layer height", with([](GroundGridPlan& p) { p.layer_height = 0; })},
  };
  GroundGrid grid;
  // Loaded once, before the loop: each refused chunk has to leave this same grid working for the
  // next row.
  ASSERT_TRUE(grid.Load(good.data(), good.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = BuildGroundGrid(c.plan);
    EXPECT_FALSE(grid.Load(bytes.data(), bytes.size()));
    EXPECT_TRUE(grid.IsLoaded());
    // Column 1, row 0 of the good grid, which shows that its data is still in use and not just its
    // loaded flag.
    EXPECT_FLOAT_EQ(grid.SampleLayer(150, 500, 50, nullptr), 100.0f);
    // A grid that never held anything must not end up half loaded either.
    GroundGrid fresh;
    EXPECT_FALSE(fresh.Load(bytes.data(), bytes.size()));
    EXPECT_FALSE(fresh.IsLoaded());
  }
}

}  // namespace
