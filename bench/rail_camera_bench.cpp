// One update of the rail camera following a character that walks 2 units a
// frame through a rail set of the tests' writer: every frame walks every
// zone of every rail and every point of each zone's path. Arguments: rails,
// zones per rail, points per path. Built with -DQV_BUILD_BENCHMARKS=ON; not
// run by the tests.
#include <benchmark/benchmark.h>

#include <vector>

#include "camera/rail_camera.h"
#include "chara/character/character.h"
#include "support/rail_set_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

void BM_RailCameraUpdate(benchmark::State& state) {
  const int rails = static_cast<int>(state.range(0));
  const int zones = static_cast<int>(state.range(1));
  const int points = static_cast<int>(state.range(2));
  if (!InitMemoryArena() || !SetupMemoryMap()) {
    state.SkipWithError("no memory map");
    return;
  }
  std::vector<qv::test::RailPlan> plans(rails);
  for (int r = 0; r < rails; ++r) {
    for (int z = 0; z < zones; ++z) {
      std::vector<qv::test::PathPoint> path;
      for (int k = 0; k < points; ++k)
        path.push_back({-4000.0f + 8000.0f * k / points, 0.0f, 300.0f * (z + 1)});
      plans[r].paths.paths.push_back(path);
      plans[r].zones.push_back(qv::test::Zone(0.0f, 0.0f, 0.0f, 6000.0f));
    }
    plans[r].offset = {0.0f, 0.0f, 50.0f * r, 1.0f};
  }
  qv::test::RailSet set(plans);

  CCharacter character;
  Float4 at{-3000, 0, 0, 1};
  character.SetPosition(at);
  CRailCamera camera;
  camera.Reset(1, 0);
  camera.SetRails(set.descs(), set.count());
  camera.SetTarget(&character);
  camera.SnapToRail();

  for (auto _ : state) {
    at.x += 2.0f;
    if (at.x > 3000.0f) at.x = -3000.0f;
    character.SetPosition(at);
    camera.Update();
    benchmark::ClobberMemory();
  }
  camera.Release();
  TermMemoryMap();
  FreeMemoryArena();
}
BENCHMARK(BM_RailCameraUpdate)->Args({1, 4, 32})->Args({4, 8, 64});

}  // namespace
