// One frame of receiving hits for 48 struck characters: each is asked by
// the 16 attack objects of 4 attackers whether they connect (every hit
// taken, with two hit effects each), then runs its damage step with the
// hit reaction, and its damage records are dropped for the next frame.
// Built with -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "cast/attack/atk_ctrl.h"
#include "cast/attack/attack.h"
#include "cast/game_speed.h"
#include "chara/character/character.h"
#include "system/memory/block_pool.h"
#include "system/memory/memory.h"

namespace {

constexpr int kTargets = 48;
constexpr int kAttackers = 4;
constexpr int kObjectsEach = 4;

void BM_ReceiveHits(benchmark::State& state) {
  if (!InitMemoryArena() || !SetupMemoryMap()) {
    state.SkipWithError("no memory arena");
    return;
  }
  ResetGameSpeed();

  std::vector<std::unique_ptr<CCharacter>> attackers;
  std::vector<CAtkObj*> objects;
  for (int a = 0; a < kAttackers; ++a) {
    auto c = std::make_unique<CCharacter>();
    c->Reset();
    c->SetIndex(a);
    for (int i = 0; i < kObjectsEach; ++i) {
      AttackDesc d;
      d.Clear();
      d.position = {static_cast<float>(i * 10), 50.0f, -100.0f, 0.0f};
      d.attack_word2 = i % 2 == 0 ? 2 : 5;
      d.power = 30.0f;
      d.power_b = 5.0f;
      d.power_d = 0.2f;
      d.attack_vector = {0.0f, 5.0f, 40.0f, 0.0f};
      d.attack_word5 = 11;
      d.attack_word6 = 12;
      d.lifetime = 1.0e9f;
      d.hit_count = 1;
      CAtkObj* out = nullptr;
      if (c->atkCtrl.Spawn(d, &out)) objects.push_back(out);
    }
    attackers.push_back(std::move(c));
  }

  std::vector<std::unique_ptr<CCharacter>> targets;
  for (int i = 0; i < kTargets; ++i) {
    auto c = std::make_unique<CCharacter>();
    c->Reset();
    c->SetKind(1);
    c->SetRadius(50.0f);
    c->SetHeight(100.0f);
    c->iMode = 1;
    c->fPoiseScale = 1.0f;
    c->fPoiseMax = 100.0f;
    targets.push_back(std::move(c));
  }

  for (auto _ : state) {
    for (auto& t : targets) {
      t->fMaxHp = t->fHp = 1.0e6f;
      t->fPoise = 100.0f;
      for (CAtkObj* o : objects) benchmark::DoNotOptimize(t->OnAttackHit(o));
      t->ApplyDamage();
      t->damageCtrl.PostUpdateAll();
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTargets * static_cast<int64_t>(objects.size()));

  for (auto& c : targets) c->Release();
  for (auto& c : attackers) c->Release();
  targets.clear();
  attackers.clear();
  TermMemoryMap();
  FreeMemoryArena();
}
BENCHMARK(BM_ReceiveHits);

}  // namespace
