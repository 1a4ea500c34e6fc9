// One update of a game camera following a character that walks 2 units a
// frame over flat ground on the tests' field, with a wall that moves along
// so that it crosses the line from the target to the eye every frame (the
// wall, ground and lifted-target path), and the same with no wall (the
// ceiling and floor probes). The test field's own queries are cheap, so this
// measures the camera's work. Built with -DQV_BUILD_BENCHMARKS=ON; not run
// by the tests.
//
// The camera manager's lock-on search over a full previous-frame list of 64
// characters on stage, and one whole manager frame (automatic switching,
// back camera update, an eye request and a running shake, the hand-off)
// over the same list.
//
// The back and lock-on cameras count the opponents of the previous frame's
// cast list in every update: one update of each over a full list of 64
// characters, half of them within reach, while the followed character walks.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "camera/back_camera.h"
#include "camera/camera_manager.h"
#include "camera/game_camera.h"
#include "camera/lock_on_camera.h"
#include "cast/cast_ctrl.h"
#include "chara/character/character.h"
#include "chara/stage_services.h"
#include "support/test_field.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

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

// The previous frame's list filled with `count` standing opponents on a
// ring, the inner half within reach of both cameras' counts; the memory
// the list takes is set up for the run and released after.
class ListedCrowd {
 public:
  explicit ListedCrowd(int count, bool appeared = false) {
    ok_ = InitMemoryArena() && SetupMemoryMap();
    if (!ok_) return;
    GetCastList(1)->Create(count, nullptr, 0);
    for (int i = 0; i < count; ++i) {
      crowd_.push_back(std::make_unique<CCharacter>());
      CCharacter& c = *crowd_.back();
      c.SetKind(1);
      c.fHp = 100.0f;
      c.bAppeared = appeared ? 1 : 0;
      const float angle = 0.1f * static_cast<float>(i);
      const float radius = i % 2 == 0 ? 500.0f : 2000.0f;
      Float4 at{radius * std::sin(angle), 0.0f, radius * std::cos(angle), 0.0f};
      c.SetPosition(at);
      c.StorePosition();
      GetCastList(1)->Append(&c);
    }
  }
  ~ListedCrowd() {
    if (!ok_) return;
    GetCastList(1)->Release();
    TermMemoryMap();
    FreeMemoryArena();
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
  std::vector<std::unique_ptr<CCharacter>> crowd_;
};

// The followed character walks 2 units a frame to and fro through the crowd.
template <typename Camera>
void RunStageCamera(benchmark::State& state, Camera& camera, CCharacter& hero) {
  Float4 at{0, 0, 0, 0};
  float step = 2.0f;
  for (auto _ : state) {
    hero.StorePosition();
    if (std::fabs(at.z + step) > 300.0f) step = -step;
    at.z += step;
    hero.SetPosition(at);
    camera.Update();
    Float4 eye;
    camera.GetEye(&eye);
    benchmark::DoNotOptimize(eye);
  }
}

void BM_BackCameraUpdate(benchmark::State& state) {
  ListedCrowd crowd(64);
  if (!crowd.ok()) {
    state.SkipWithError("no memory for the cast list");
    return;
  }
  qv::test::InstallTestField().floors = {qv::test::TestPlate{0.0f}};
  CCharacter hero;
  hero.SetHeight(160.0f);
  hero.SetScale({1, 1, 1, 0});
  CBackCamera camera;
  camera.Reset(1, 0);
  camera.SetTarget(&hero);
  camera.SetField(qv::test::TestFieldCtrl());
  camera.ResetParams();
  RunStageCamera(state, camera, hero);
  state.counters["zoom"] = camera.fSmoothedZoom;
  SetCharaStageServices(nullptr);
}
BENCHMARK(BM_BackCameraUpdate);

void BM_LockOnCameraUpdate(benchmark::State& state) {
  ListedCrowd crowd(64);
  if (!crowd.ok()) {
    state.SkipWithError("no memory for the cast list");
    return;
  }
  qv::test::InstallTestField().floors = {qv::test::TestPlate{0.0f}};
  CCharacter hero, foe;
  hero.SetHeight(160.0f);
  hero.SetScale({1, 1, 1, 0});
  foe.SetHeight(160.0f);
  foe.SetKind(1);
  Float4 at{300, 0, 300, 0};
  foe.SetPosition(at);
  foe.StorePosition();
  CLockOnCamera camera;
  camera.Reset(1, 0);
  camera.SetTarget(&hero);
  camera.SetLockTarget(&foe);
  camera.SetField(qv::test::TestFieldCtrl());
  camera.ResetParams();
  RunStageCamera(state, camera, hero);
  state.counters["zoom"] = camera.fSmoothedZoom;
  SetCharaStageServices(nullptr);
}
BENCHMARK(BM_LockOnCameraUpdate);

void BM_FindLockOnTarget(benchmark::State& state) {
  ListedCrowd crowd(64, true);
  if (!crowd.ok()) {
    state.SkipWithError("no memory for the cast list");
    return;
  }
  CCharacter hero;
  hero.SetHeight(160.0f);
  auto manager = std::make_unique<CameraManager>();
  manager->Create();
  manager->SetTarget(&hero);
  manager->Reset();
  int found = 0;
  for (auto _ : state) {
    CCharacter* c = manager->FindLockOnTarget();
    found += c != nullptr ? 1 : 0;
    benchmark::DoNotOptimize(c);
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  manager->Release();
}
BENCHMARK(BM_FindLockOnTarget);

void BM_CameraManagerUpdate(benchmark::State& state) {
  ListedCrowd crowd(64, true);
  if (!crowd.ok()) {
    state.SkipWithError("no memory for the cast list");
    return;
  }
  qv::test::InstallTestField().floors = {qv::test::TestPlate{0.0f}};
  CCharacter hero;
  hero.SetHeight(160.0f);
  hero.SetScale({1, 1, 1, 0});
  auto manager = std::make_unique<CameraManager>();
  manager->Create();
  manager->SetTarget(&hero);
  manager->SetField(qv::test::TestFieldCtrl());
  manager->Reset();
  Float4 at{0, 0, 0, 0};
  float step = 2.0f;
  for (auto _ : state) {
    hero.StorePosition();
    if (std::fabs(at.z + step) > 300.0f) step = -step;
    at.z += step;
    hero.SetPosition(at);
    if (manager->fShakeTimeLeft <= 0.0f) manager->Shake(5.0f, 8.0f, true, nullptr);
    manager->OverrideEye({0, 20, -50, 0}, 2, 3);
    benchmark::DoNotOptimize(manager->Update());
  }
  manager->Release();
  SetCharaStageServices(nullptr);
}
BENCHMARK(BM_CameraManagerUpdate);

}  // namespace
