// One frame of modifier upkeep for 44 characters, each with all 32
// modifier records active (regeneration and rate kinds, long timers so
// none ends), then the four modified values the attack, damage and
// movement code read: the worst case of UpdateModifiers and the rate
// sums. Built with -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "chara/character/character.h"

namespace {

constexpr int kCharacters = 44;

void BM_UpdateModifiers(benchmark::State& state) {
  std::vector<std::unique_ptr<CCharacter>> characters;
  for (int i = 0; i < kCharacters; ++i) {
    auto c = std::make_unique<CCharacter>();
    c->fMaxHp = c->fHp = 1000.0f;
    c->fMaxSkillGauge = c->fSkillGauge = 100.0f;
    c->fAttackPower = c->fDefence = 50.0f;
    for (int m = 0; m < kModifierCount; ++m) {
      // Kinds 2 to 6 in turn; every record has an effect id but no handle.
      c->modifiers[m] = {100 + m, 2 + m % 5, 1.0e9f, 1.01f, m % 3, -1};
    }
    characters.push_back(std::move(c));
  }
  float sum = 0.0f;
  for (auto _ : state) {
    for (auto& c : characters) {
      c->UpdateModifiers(0.5f);
      sum += c->GetAttackPower(0) + c->GetDefence() + c->GetSpeedRate() + c->GetDamageTakenPercent();
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
}
BENCHMARK(BM_UpdateModifiers);

}  // namespace
