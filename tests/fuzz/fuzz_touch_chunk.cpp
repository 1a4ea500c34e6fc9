// Touch chunks and ground grids over arbitrary bytes. The input is a
// little-endian u32 length, that many bytes of touch chunk, and the rest as
// a ground grid. The chunk is added to the store (as walls, ceilings and
// ground of one field model) and the grid loaded as the field's; then a
// fixed set of queries runs over both. A polygon a hit names lies inside the
// chunk, and every height is a number.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cast/sweep_query.h"
#include "stage/field/field.h"
#include "stage/field/ground_grid.h"
#include "stage/field/stage_field.h"
#include "stage/field/touch_poly_store.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

bool Ready() {
  static const bool ready = InitMemoryArena() && GetGameMem()->Init() && GetTouchPolyStore()->Create(32);
  return ready;
}

void CheckHit(const CollisionHit& hit, const std::vector<uint8_t>& chunk) {
  if (hit.bHit == 0) return;
  const auto* p = static_cast<const uint8_t*>(hit.pPolygon);
  if (p < chunk.data() || p + 80 > chunk.data() + chunk.size()) __builtin_trap();
}

void CheckHeight(float h) {
  if (std::isnan(h)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Ready() || size < 4) return 0;
  uint32_t length;
  std::memcpy(&length, data, 4);
  const size_t chunk_size = std::min<size_t>(length, size - 4);
  // Exact-size copies, so any read past either end is caught.
  const std::vector<uint8_t> chunk(data + 4, data + 4 + chunk_size);
  const std::vector<uint8_t> grid_bytes(data + 4 + chunk_size, data + size);

  TouchPolyStore* store = GetTouchPolyStore();
  store->Clear();
  const int index = store->AddChunk(chunk.data(), chunk.size());
  GroundGrid grid;
  grid.Load(grid_bytes.data(), grid_bytes.size());

  const Float4 points[] = {
      {0, 0, 0, 1}, {50, 100, 50, 1}, {-30, 5, 470, 1}, {1e6f, -1e6f, 3, 1}, {250, 1e9f, -250, 1}};
  CollisionHit hit;
  for (const Float4& a : points) {
    for (const Float4& b : points) {
      store->HitWall(&hit, a, b, 50.0f, index, 0x20800000, false);
      CheckHit(hit, chunk);
      store->HitGround(&hit, a, b, index);
      CheckHit(hit, chunk);
      store->HitCeiling(&hit, a, b, index);
      CheckHit(hit, chunk);
    }
    CollisionHit list[8];
    const int count = store->CollectBelowAndAbove(list, 8, a, index);
    if (count < 0 || count > 8) __builtin_trap();
    for (int i = 0; i < count; ++i) CheckHit(list[i], chunk);
    CheckHeight(grid.GetHeightAt(a, nullptr, nullptr));
    CheckHeight(grid.SampleLayer(a.x, a.y, a.z, nullptr));
  }

  CField model;
  for (int kind = 0; kind < 3; ++kind) model.SetTouchChunkIndex(kind, index);
  CFieldCtrl field;
  field.Init();
  field.SetFieldModels(&model, 1);
  field.SetGroundGrid(&grid);
  SweepQuery move;
  move.Clear();
  move.Set(points[1], points[2], nullptr, 30.0f, 1, 0, 0, 0.0f);
  Float4 position, normal;
  ResolveCharacterCollision(&field, &move, &position, nullptr, nullptr, 0, nullptr, false, false);
  field.FindGroundPoint(points[1], &position, &normal, false, false);
  field.MoveWithCollision(&move, &position, &normal, nullptr, false, false);
  field.Release();
  return 0;
}
