// One frame of walking for 16 characters against the tests' field (four
// walls, a ceiling and a rolling ground height function): each character
// calls MoveAgainstField once from a fixed start, so every iteration does
// the same sweeps. Full sweeps and the coarse sweeps of a character far
// from the camera are measured separately. The field's own queries are
// cheap here, so this measures the solver's work. Built with
// -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "chara/camera_services.h"
#include "chara/character.h"
#include "graphics/camera.h"
#include "support/test_field.h"

namespace {

constexpr int kCharacters = 16;

CCamera* g_camera = nullptr;

// Each character's camera manager pointer is the character itself, so
// every character is the one its camera follows.
CCharacter* FollowedBy(const CameraManager* manager) {
  return reinterpret_cast<CCharacter*>(const_cast<CameraManager*>(manager));
}
CCamera* Current(const CameraManager*, int*, bool*) { return g_camera; }

void BM_MoveAgainstField(benchmark::State& state) {
  const bool coarse = state.range(0) != 0;
  qv::test::TestField& field = qv::test::InstallTestField();
  field.walls = {{0, 1000.0f, -1.0f}, {0, -1000.0f, 1.0f}, {2, 1000.0f, -1.0f}, {2, -1000.0f, 1.0f}};
  field.ceilings = {qv::test::TestPlate{400.0f}};
  field.ground = [](float x, float z) { return 10.0f * std::sin(x * 0.01f) * std::cos(z * 0.01f); };

  CCamera camera;
  const Float4 eye{0, 200, coarse ? -5000.0f : -300.0f, 0};
  camera.SetEye(&eye);
  g_camera = &camera;
  CharaCameraServices cameras{};
  cameras.followed_character = &FollowedBy;
  cameras.current_camera = &Current;
  SetCharaCameraServices(&cameras);

  std::vector<std::unique_ptr<CCharacter>> characters;
  std::vector<Float4> starts, targets;
  for (int i = 0; i < kCharacters; ++i) {
    auto c = std::make_unique<CCharacter>();
    c->SetRadius(50.0f);
    c->SetHeight(160.0f);
    c->SetScale({1, 1, 1, 1});
    c->iMode = 1;
    c->bVisible = 1;
    c->fStepTime = 1.0f;
    c->pFieldCtrl = qv::test::TestFieldCtrl();
    c->pCamera = reinterpret_cast<CameraManager*>(c.get());
    // Half of them walk diagonally into a wall and slide.
    const float a = 6.2831853f * i / kCharacters;
    const float r = i % 2 == 0 ? 930.0f : 400.0f;
    const Float4 start{r * std::sin(a), 0, r * std::cos(a), 0};
    starts.push_back({start.x, field.ground(start.x, start.z), start.z, 0});
    targets.push_back({start.x + 12.0f * std::sin(a + 0.7f), starts.back().y - 1.0f,
                       start.z + 12.0f * std::cos(a + 0.7f), 0});
    characters.push_back(std::move(c));
  }
  for (auto _ : state) {
    for (int i = 0; i < kCharacters; ++i) {
      Float4 start = starts[i];
      characters[i]->SetPosition(start);
      Float4 target = targets[i];
      characters[i]->MoveAgainstField(target);
    }
    benchmark::ClobberMemory();
  }
  SetCharaCameraServices(nullptr);
  SetCharaStageServices(nullptr);
}
BENCHMARK(BM_MoveAgainstField)->Arg(0)->Arg(1)->ArgName("coarse");

}  // namespace
