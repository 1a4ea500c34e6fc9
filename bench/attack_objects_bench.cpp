// One frame of the attack-object workers for 48 attacking characters: each
// running attack has 16 windows of 4 hits spread over a looping 60-frame
// motion, so hits fall due every few frames, and every spawned object is
// placed at its character's middle each frame and ends by its life. Built
// with -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <vector>

#include "cast/cast_ctrl.h"
#include "cast/game_speed.h"
#include "chara/character/character.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

constexpr int kCharacters = 48;
constexpr int kWindows = 16;
constexpr int kWindowWords = 28;
constexpr int kAreaWords = 22;

void BM_AttackObjectWorkers(benchmark::State& state) {
  if (!InitMemoryArena() || !SetupMemoryMap()) {
    state.SkipWithError("no memory arena");
    return;
  }
  GetCastList(0)->Create(128, nullptr, 0);
  GetCastList(1)->Create(128, nullptr, 0);
  ResetGameSpeed();

  // Windows i over stored frames 2i..2i+6 with 4 hits a stored frame
  // apart; one sphere hit area at the middle with an offset.
  std::vector<int32_t> windows(static_cast<size_t>(kWindows) * kWindowWords, 0);
  for (int i = 0; i < kWindows; ++i) {
    int32_t* w = &windows[static_cast<size_t>(i) * kWindowWords];
    w[3] = (2 * i) % 24, w[4] = (2 * i) % 24 + 6, w[5] = 4, w[6] = 1, w[7] = 10;
    w[24] = 0, w[25] = 0;
  }
  std::vector<int32_t> area(kAreaWords, 0);
  area[4] = std::bit_cast<int32_t>(3.0f);
  area[7] = -1;
  area[10] = std::bit_cast<int32_t>(2.0f);
  AttackRecord record{};
  record.arrays[2] = {1, area.data()};
  record.arrays[5] = {kWindows, windows.data()};

  std::vector<std::unique_ptr<CCharacter>> characters;
  for (int i = 0; i < kCharacters; ++i) {
    auto c = std::make_unique<CCharacter>();
    c->Reset();
    c->SetHeight(6.0f);
    c->pActionData = &record;
    c->iAction = 3;
    c->iActionStep = 1;
    characters.push_back(std::move(c));
  }

  int frame = 0;
  for (auto _ : state) {
    const float now = static_cast<float>(frame % 120) * 0.5f;
    for (auto& c : characters) {
      c->fPrevMotionFrame = now;
      c->fMotionFrame = now + 0.5f;
      c->SpawnDueAttacks();
      c->PlaceAttackObjects();
      c->atkCtrl.UpdateAll(0.5f);
    }
    ++frame;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);

  for (auto& c : characters) c->Release();
  characters.clear();
  GetCastList(0)->Release();
  GetCastList(1)->Release();
  TermMemoryMap();
  FreeMemoryArena();
}
BENCHMARK(BM_AttackObjectWorkers);

}  // namespace
