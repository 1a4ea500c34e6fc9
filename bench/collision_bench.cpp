// World collision over a field of about 20,000 touch polygons in a 64 x 64
// cell grid (ground, short walls, ceilings), a 4-layer ground grid and 20
// field objects of 200 wall polygons each: the field's ground height, one
// wall sweep, and the whole character move with objects, for walking moves
// of 30 units. Built with -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "cast/sweep_query.h"
#include "chara/stage_services.h"
#include "stage/field/field.h"
#include "stage/field/field_object_ctrl.h"
#include "stage/field/ground_grid.h"
#include "stage/field/stage_field.h"
#include "stage/field/touch_poly_store.h"
#include "support/touch_chunk_writer.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

using qv::test::BuildGroundGrid;
using qv::test::BuildTouchChunk;
using qv::test::GroundGridPlan;
using qv::test::GroundLayerPlan;
using qv::test::TouchChunkPlan;
using qv::test::TouchCorner;
using qv::test::TouchPolygonPlan;

constexpr int kCells = 64;
constexpr float kCell = 100.0f;
// Puts the field's centre at the world origin: 64 cells of 100 give a side of 6400, so x and z run
// from -3200 to 3200.
constexpr float kOrigin = -kCells * kCell / 2;
constexpr int kObjects = 20;
// Must stay a power of two, because the benchmarks wrap their move index with & (kMoves - 1).
constexpr int kMoves = 1024;

// A small linear congruential generator with a fixed seed, so a build lays out the same scene on
// each run. Adding or removing a draw shifts everything generated after it.
struct Random {
  uint32_t state = 12345;
  float Unit() {
    state = state * 1664525u + 1013904223u;
    // Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and stays
    // below 1.
    return static_cast<float>(state >> 8) / 16777216.0f;
  }
  float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }
};

// Splits a parallelogram into two triangles along the diagonal from o to c, both wound the same
// way. Swapping e1 and e2 turns the face over: the ground passes z then x and its cross product e1
// x e2 points up, the ceilings pass x then z and it points down.
void Quad(std::vector<TouchPolygonPlan>* out, TouchCorner o, TouchCorner e1, TouchCorner e2,
          uint32_t attribute) {
  const TouchCorner b{o.x + e1.x, o.y + e1.y, o.z + e1.z};
  const TouchCorner c{b.x + e2.x, b.y + e2.y, b.z + e2.z};
  const TouchCorner d{o.x + e2.x, o.y + e2.y, o.z + e2.z};
  out->push_back({{o, b, c}, attribute, {}});
  out->push_back({{o, c, d}, attribute, {}});
}

TouchChunkPlan Grid(float origin, int cells, float cell) {
  TouchChunkPlan plan;
  plan.origin_x = plan.origin_z = origin;
  plan.columns = plan.rows = cells;
  plan.cell_width_x = plan.cell_width_z = cell;
  return plan;
}

// A short wall inside a cell turned by an angle, facing either way.
void Wall(std::vector<TouchPolygonPlan>* out, float x, float z, float angle, float length) {
  const TouchCorner along{std::cos(angle) * length, 0, std::sin(angle) * length};
  // Spans y from -50 to 200, so the moves, made at y 20, meet the wall's face and not its edge.
  Quad(out, {x, -50, z}, along, {0, 250, 0}, kHitWall);
}

struct Scene {
  // Owns each serialized block. Growing the outer vector moves the inner ones without relocating
  // their buffers, so pointers handed to Load and AddChunk stay valid as long as the scene.
  std::vector<std::vector<uint8_t>> bytes;
  CField model;
  GroundGrid grid;
  std::vector<GroundGrid> object_grids;
  std::vector<FieldObjectCollision> objects;
  CFieldObjectCtrl object_ctrl;
  CFieldCtrl field;
  std::vector<SweepQuery> moves;
  int polygons = 0;

  bool Build() {
    if (!InitMemoryArena()) return false;
    GetGameMem()->Init();
    TouchPolyStore* store = GetTouchPolyStore();
    if (!store->Create(32)) return false;
    Random random;
    // Walls and ceilings are copied while the ground plan is still empty, so they share its cell
    // layout but none of its polygons.
    TouchChunkPlan ground = Grid(kOrigin, kCells, kCell), walls = ground, ceilings = ground;
    for (int row = 0; row < kCells; ++row) {
      for (int col = 0; col < kCells; ++col) {
        const float x = kOrigin + col * kCell, z = kOrigin + row * kCell;
        Quad(&ground.polygons, {x, 0, z}, {0, 0, kCell}, {kCell, 0, 0}, kHitGround);
        Wall(&walls.polygons, x + random.Range(10, 50), z + random.Range(10, 50), random.Range(0, 6.283f),
             random.Range(20, 45));
        // Covers four of every nine consecutive cells. As 64 % 9 is 1, the pattern shifts by one
        // cell from row to row instead of forming straight strips.
        if ((row * kCells + col) % 9 < 4) {
          Quad(&ceilings.polygons, {x, 400, z}, {kCell, 0, 0}, {0, 0, kCell}, kHitCeiling);
        }
      }
    }
    // 8192 ground, 8192 wall and 3642 ceiling triangles make 20,026; the objects add 4000 more
    // below.
    polygons = static_cast<int>(ground.polygons.size() + walls.polygons.size() + ceilings.polygons.size());
    model.SetTouchChunkIndex(kTouchWalls, Add(walls));
    model.SetTouchChunkIndex(kTouchCeilings, Add(ceilings));
    model.SetTouchChunkIndex(kTouchGround, Add(ground));

    GroundGridPlan plan;
    plan.min_x = plan.min_z = kOrigin;
    plan.layer_height = 500.0f;
    for (int layer = 0; layer < 4; ++layer) {
      // 64 cells have 65 corners a side, hence the + 1.
      GroundLayerPlan l{kOrigin, kOrigin, kCells + 1, kCells + 1, {}, {}};
      for (int i = 0; i < (kCells + 1) * (kCells + 1); ++i) {
        l.heights.push_back(static_cast<uint16_t>(random.Range(0, 40)));
        // The bottom layer has attribute 1 everywhere; in the upper ones about 30% of the points
        // do. The short circuit draws no random number for layer 0.
        l.attributes.push_back(layer == 0 || random.Unit() < 0.3f ? 1 : 255);
      }
      plan.layers.push_back(l);
    }
    bytes.push_back(BuildGroundGrid(plan));
    if (!grid.Load(bytes.back().data(), bytes.back().size())) return false;

    // Objects: 200 wall polygons each in a 400 x 400 square of their own
    // space, a level grid, placed around the field.
    object_grids.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) {
      TouchChunkPlan object_walls = Grid(-200, 8, 50);
      for (int w = 0; w < 100; ++w) {
        Wall(&object_walls.polygons, random.Range(-190, 150), random.Range(-190, 150),
             random.Range(0, 6.283f), random.Range(10, 40));
      }
      GroundGridPlan object_grid;
      object_grid.min_x = object_grid.min_z = -200;
      object_grid.layers = {{-200, -200, 5, 5, std::vector<uint16_t>(25, 60), {}}};
      bytes.push_back(BuildGroundGrid(object_grid));
      // Stays within the reserved capacity, so grids already loaded are not relocated.
      object_grids.emplace_back();
      if (!object_grids.back().Load(bytes.back().data(), bytes.back().size())) return false;
      FieldObjectCollision o;
      o.exists = o.collision_on = true;
      // The 300 margin exceeds the object's half width of 200, leaving its bounds at least 100
      // inside the field's edge.
      const float ox = random.Range(kOrigin + 300, -kOrigin - 300),
                  oz = random.Range(kOrigin + 300, -kOrigin - 300);
      o.bounds_min = {ox - 200, 0, oz - 200, 1};
      o.bounds_max = {ox + 200, 0, oz + 200, 1};
      SetTranslationMatrix(&o.world, ox, 0, oz);
      o.touch_chunk[kTouchWalls] = Add(object_walls);
      // Index into object_grids, which is filled in step with objects.
      o.grid = i;
      objects.push_back(o);
      polygons += static_cast<int>(object_walls.polygons.size());
    }
    // Waits until the loop is done, since objects may reallocate while it grows and data() would
    // change.
    object_ctrl.SetCollisionObjects(objects.data(), kObjects, object_grids.data(), kObjects);
    field.Init();
    field.SetFieldModels(&model, 1);
    field.SetGroundGrid(&grid);
    field.SetFieldObjectCtrl(&object_ctrl);

    for (int i = 0; i < kMoves; ++i) {
      // Starts lie within 3000 of the centre, so a 30-unit move cannot leave the field.
      const float x = random.Range(kOrigin + 200, -kOrigin - 200),
                  z = random.Range(kOrigin + 200, -kOrigin - 200);
      const float angle = random.Range(0, 6.283f);
      SweepQuery move;
      move.Clear();
      const Float4 from{x, 20, z, 1};
      move.Set(from, {x + 30 * std::cos(angle), 20, z + 30 * std::sin(angle), 1}, nullptr, 50.0f, 1, 0, 0,
               20.0f);
      moves.push_back(move);
    }
    return true;
  }

  // Stores the bytes before registering them, so the store is given the lasting buffer and not a
  // temporary. The store must have been created first.
  int Add(const TouchChunkPlan& plan) {
    bytes.push_back(BuildTouchChunk(plan));
    return GetTouchPolyStore()->AddChunk(bytes.back().data(), bytes.back().size());
  }
};

// Built on the first call and shared by all three benchmarks. They call it ahead of their timed
// loops, and repeated runs by the library do not build it again.
Scene& TheScene() {
  static Scene scene;
  static const bool built = scene.Build();
  (void)built;
  return scene;
}

void BM_GroundHeight(benchmark::State& state) {
  Scene& scene = TheScene();
  int i = 0;
  for (auto _ : state) {
    const SweepQuery& move = scene.moves[i++ & (kMoves - 1)];
    benchmark::DoNotOptimize(scene.field.GetGroundHeight(move.vEnd, nullptr, true));
  }
  state.counters["polygons"] = scene.polygons;
}
BENCHMARK(BM_GroundHeight);

void BM_WallSweep(benchmark::State& state) {
  Scene& scene = TheScene();
  TouchPolyStore* store = GetTouchPolyStore();
  // Sweeps the field's wall chunk directly in the store, so the objects' walls take no part.
  const int index = scene.model.GetTouchChunkIndex(kTouchWalls);
  int i = 0, hits = 0;
  CollisionHit hit;
  for (auto _ : state) {
    const SweepQuery& move = scene.moves[i++ & (kMoves - 1)];
    store->HitWall(&hit, move.vStart, move.vEnd, move.fRadius, index, 0, false);
    hits += hit.bHit;
    benchmark::DoNotOptimize(hit);
  }
  // Share of sweeps that touched a wall: 250 hits in 1000 iterations give 0.25.
  state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WallSweep);

void BM_CharacterMove(benchmark::State& state) {
  Scene& scene = TheScene();
  int i = 0;
  Float4 position;
  for (auto _ : state) {
    // Each move starts from its recorded position, not from the previous result, so the work
    // repeats every 1024 iterations.
    const SweepQuery& move = scene.moves[i++ & (kMoves - 1)];
    benchmark::DoNotOptimize(
        ResolveCharacterCollision(&scene.field, &move, &position, nullptr, nullptr, 0, nullptr, true, false));
  }
}
BENCHMARK(BM_CharacterMove);

}  // namespace
