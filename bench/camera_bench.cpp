// One update of a game camera following a character that walks 2 units a
// frame over flat ground on the tests' field, with a wall that moves along
// so that it crosses the line from the target to the eye every frame (the
// wall, ground and lifted-target path), and the same with no wall (the
// ceiling and floor probes). The test field's own queries are cheap, so this
// measures the camera's work. Built with -DQV_BUILD_BENCHMARKS=ON; not run
// by the tests.
#include <benchmark/benchmark.h>

#include "camera/game_camera.h"
#include "chara/character.h"
#include "chara/stage_services.h"
#include "support/test_field.h"

namespace {

void BM_GameCameraUpdate(benchmark::State& state) {
  const bool wall = state.range(0) != 0;
  qv::test::TestField& field = qv::test::InstallTestField();
  field.ground = [](float, float) { return 0.0f; };
  field.floors = {qv::test::TestPlate{0.0f}};
  if (wall) field.walls = {{2, -150.0f, 1.0f}};

  CCharacter character;
  character.SetHeight(160.0f);
  character.SetRadius(50.0f);
  Float4 at{0, 0, 0, 1};
  character.SetPosition(at);

  CGameCamera camera;
  camera.Reset(1, 0);
  camera.SetTarget(&character);
  camera.SetField(qv::test::TestFieldCtrl());
  camera.SetLookOffsetY(100.0f);
  camera.SetEyeOffsetY(50.0f);
  camera.SetEyeOffsetZ(-300.0f);
  camera.ResetParams();

  for (auto _ : state) {
    at.z += 2.0f;
    character.SetPosition(at);
    if (wall) field.walls[0].at = at.z - 150.0f;
    camera.Update();
    Float4 eye;
    camera.GetEye(&eye);
    benchmark::DoNotOptimize(eye);
  }
  Float4 eye;
  camera.GetEye(&eye);
  // How far in front of the character the eye ended: 150 minus the margin
  // with the wall, about 300 without.
  state.counters["eye_behind"] = at.z - eye.z;
  state.counters["wall_sweeps_per_update"] =
      static_cast<double>(field.counts.wall_sweeps) / static_cast<double>(state.iterations());
  SetCharaStageServices(nullptr);
}
BENCHMARK(BM_GameCameraUpdate)->Arg(1)->Arg(0)->ArgName("wall");

}  // namespace
