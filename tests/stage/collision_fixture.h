#pragma once
// Hand-built collision scenes for the world-collision tests: rectangles made
// of two triangles, chunks and grids written by the support writers and
// added to the program's touch-polygon store, and a field controller with
// one field model over them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "chara/stage_services.h"
#include "stage/field/field.h"
#include "stage/field/ground_grid.h"
#include "stage/field/stage_field.h"
#include "stage/field/touch_poly_store.h"
#include "support/touch_chunk_writer.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace qv::test {

inline TouchCorner At(float x, float y, float z) { return {x, y, z}; }

// Two triangles over origin, origin + e1 + e2; they face along e1 x e2.
inline void AddRect(std::vector<TouchPolygonPlan>* out, TouchCorner o, TouchCorner e1, TouchCorner e2,
                    uint32_t attribute) {
  const TouchCorner a = o, b = {o.x + e1.x, o.y + e1.y, o.z + e1.z};
  const TouchCorner c = {b.x + e2.x, b.y + e2.y, b.z + e2.z}, d = {o.x + e2.x, o.y + e2.y, o.z + e2.z};
  out->push_back({{a, b, c}, attribute, {}});
  out->push_back({{a, c, d}, attribute, {}});
}

// A floor facing up over [x0, x1] x [z0, z1] at height y.
inline void AddFloor(std::vector<TouchPolygonPlan>* out, float x0, float z0, float x1, float z1, float y,
                     uint32_t attribute = kHitGround) {
  AddRect(out, At(x0, y, z0), At(0, 0, z1 - z0), At(x1 - x0, 0, 0), attribute);
}

// A ceiling facing down over [x0, x1] x [z0, z1] at height y.
inline void AddCeiling(std::vector<TouchPolygonPlan>* out, float x0, float z0, float x1, float z1, float y) {
  AddRect(out, At(x0, y, z0), At(x1 - x0, 0, 0), At(0, 0, z1 - z0), kHitCeiling);
}

// A wall on the plane x = x facing -x over z0..z1 and y0..y1.
inline void AddWallFacingMinusX(std::vector<TouchPolygonPlan>* out, float x, float z0, float z1, float y0,
                                float y1, uint32_t attribute = kHitWall) {
  AddRect(out, At(x, y0, z0), At(0, 0, z1 - z0), At(0, y1 - y0, 0), attribute);
}

// A wall on the plane z = z facing -z over x0..x1 and y0..y1.
inline void AddWallFacingMinusZ(std::vector<TouchPolygonPlan>* out, float z, float x0, float x1, float y0,
                                float y1, uint32_t attribute = kHitWall) {
  AddRect(out, At(x0, y0, z), At(0, y1 - y0, 0), At(x1 - x0, 0, 0), attribute);
}

// The arena, the named areas and a store of 32 slots for each test.
class CollisionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    GetGameMem()->Init();
    ASSERT_TRUE(GetTouchPolyStore()->Create(32));
  }
  void TearDown() override {
    GetTouchPolyStore()->Release();
    GetGameMem()->Release();
    FreeMemoryArena();
  }

  // Writes the chunk, keeps its bytes and adds it to the store.
  int AddChunk(const TouchChunkPlan& plan) {
    chunks_.push_back(BuildTouchChunk(plan));
    return GetTouchPolyStore()->AddChunk(chunks_.back().data(), chunks_.back().size());
  }
  // Loads a grid from its plan into `grid`, keeping the bytes.
  bool LoadGrid(GroundGrid* grid, const GroundGridPlan& plan) {
    chunks_.push_back(BuildGroundGrid(plan));
    return grid->Load(chunks_.back().data(), chunks_.back().size());
  }

  // Chunk bytes live until the test ends (growing the list moves the
  // vectors, not their buffers).
  std::vector<std::vector<uint8_t>> chunks_;
};

}  // namespace qv::test
