// One frame of link-rule tests for 44 enemy-side characters (the enemy
// manager's slots), each with four filled link slots and 64 rules whose
// last condition (the lead's hit points) fails, so every rule of every
// slot is tested every frame: the worst case of UpdateLinkRules. Built with
// -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "chara/character/character.h"
#include "chara/stage_services.h"

namespace {

constexpr int kCharacters = 44;
constexpr int kRules = 64;

CCharacter* g_lead = nullptr;
CCharacter* Lead() { return g_lead; }

std::vector<uint8_t> RuleEntry() {
  std::vector<uint8_t> entry(16 + kRules * 60, 0);
  const int32_t count = kRules;
  std::memcpy(entry.data(), &count, sizeof count);
  for (int r = 0; r < kRules; ++r) {
    // Slot r % 4, value 1 + r % 4, near the lead, the lead's hit points at
    // most 10 (they are 100).
    const std::array<int32_t, 15> words = {r % 4, 1 + r % 4, 0, r, 0, 0, 500, 2, 0, -1, 0, -1, 0, 10, -1};
    std::memcpy(entry.data() + 16 + r * 60, words.data(), 60);
  }
  return entry;
}

void BM_UpdateLinkRules(benchmark::State& state) {
  auto lead = std::make_unique<CCharacter>();
  lead->fMaxHp = lead->fHp = 100.0f;
  g_lead = lead.get();
  CharaStageServices services{};
  services.lead_character = &Lead;
  SetCharaStageServices(&services);

  const std::vector<uint8_t> entry = RuleEntry();
  std::vector<std::unique_ptr<CCharacter>> characters;
  for (int i = 0; i < kCharacters; ++i) {
    auto c = std::make_unique<CCharacter>();
    c->SetKind(1);
    c->fMaxHp = c->fHp = 100.0f;
    c->iMode = 1;
    c->PositionRef() = Float4{static_cast<float>(i), 0, 100, 1};
    c->SetLinkRules(entry.data(), static_cast<int32_t>(entry.size()));
    characters.push_back(std::move(c));
  }
  for (auto _ : state) {
    for (auto& c : characters) c->UpdateLinkRules();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
  SetCharaStageServices(nullptr);
}
BENCHMARK(BM_UpdateLinkRules);

}  // namespace
