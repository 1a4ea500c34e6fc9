// One frame of the timed phases for 48 characters whose timelines are full:
// 96 attached and 96 placed effects, 32 sounds, 16 voices by kind and 16
// random voices, each entry behind a list of 8 gates that all cover it and
// hold, and no start frame passed, so every entry is tested every frame
// and nothing plays. Built with -DQV_BUILD_BENCHMARKS=ON; not run by the
// tests.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "chara/character/character.h"

namespace {

constexpr int kCharacters = 48;
constexpr int kGates = 8;

// Count records of `words` words each, filled by fill(record, words).
template <typename Fill>
CountedRef Array(std::vector<std::vector<int32_t>>& store, int count, int words, Fill fill) {
  store.emplace_back(static_cast<size_t>(count) * words, 0);
  std::vector<int32_t>& v = store.back();
  for (int i = 0; i < count; ++i) fill(&v[static_cast<size_t>(i) * words]);
  return CountedRef{count, v.data()};
}

void BM_TimedPhases(benchmark::State& state) {
  std::vector<std::vector<int32_t>> store;
  store.reserve(8);
  TimelineRecord timeline{};
  timeline.iPresent = 1;
  // Start frames far past the motion; gate 0, condition 0.
  timeline.arrays[2] = Array(store, 96, 5, [](int32_t* r) { r[1] = 1000, r[2] = 1001, r[3] = 5; });
  timeline.arrays[3] =
      Array(store, 96, 18, [](int32_t* r) { r[1] = 1000, r[2] = 1001, r[3] = 5, r[4] = -1; });
  timeline.arrays[4] = Array(store, 32, 20, [](int32_t* r) { r[1] = 1000, r[2] = 0, r[11] = 1001; });
  timeline.arrays[5] = Array(store, 16, 12, [](int32_t* r) { r[1] = 1000, r[4] = 0; });
  timeline.arrays[6] = Array(store, 16, 5, [](int32_t* r) { r[1] = 2000, r[4] = 1; });
  // Gates from id 0 on, of kind 1 (always passing).
  timeline.arrays[18] = Array(store, kGates, 7, [](int32_t* r) { r[2] = 1; });

  std::vector<std::unique_ptr<CCharacter>> characters;
  for (int i = 0; i < kCharacters; ++i) {
    auto c = std::make_unique<CCharacter>();
    c->Reset();
    c->pCurTimeline = &timeline;
    c->iCurMotionId = 0;
    c->fPrevMotionFrame = 10.0f;
    c->fMotionFrame = 10.5f;
    characters.push_back(std::move(c));
  }
  for (auto _ : state) {
    for (auto& c : characters) {
      c->UpdateTimedEffects();
      c->UpdateTimedVoices();
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
  for (auto& c : characters) c->Release();
}
BENCHMARK(BM_TimedPhases);

}  // namespace
