// One frame of target searches: four party characters without a held
// target each search the previous frame's cast list of 48 characters (44
// enemies spread around them, a few dead), the worst case of
// UpdateTarget. Built with -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "cast/cast_ctrl.h"
#include "chara/character/character.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

constexpr int kParty = 4;
constexpr int kEnemies = 44;

void BM_UpdateTarget(benchmark::State& state) {
  if (!InitMemoryArena() || !SetupMemoryMap()) {
    state.SkipWithError("no memory map");
    return;
  }
  CCastCtrl& list = *GetCastList(1);
  list.Create(kParty + kEnemies, nullptr, 0);
  std::vector<std::unique_ptr<CCharacter>> characters;
  for (int i = 0; i < kParty + kEnemies; ++i) {
    auto c = std::make_unique<CCharacter>();
    const bool enemy = i >= kParty;
    c->SetKind(enemy ? 1 : 0);
    c->fMaxHp = 100.0f;
    c->fHp = enemy && i % 7 == 0 ? 0.0f : 100.0f;
    const float angle = static_cast<float>(i) * 0.7f;
    const float radius = enemy ? 200.0f + 40.0f * static_cast<float>(i % 11) : 20.0f;
    c->PositionRef() = Float4{radius * std::sin(angle), 0, radius * std::cos(angle), 1};
    list.Append(c.get());
    characters.push_back(std::move(c));
  }
  for (auto _ : state) {
    for (int p = 0; p < kParty; ++p)
      benchmark::DoNotOptimize(characters[p]->UpdateTarget(2000.0f, 120.0f, false));
  }
  state.SetItemsProcessed(state.iterations() * kParty);
  list.ClearList();
  list.Release();
  characters.clear();
  TermMemoryMap();
  FreeMemoryArena();
}
BENCHMARK(BM_UpdateTarget);

}  // namespace
