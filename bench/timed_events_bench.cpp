// One frame of the attack's timed-entry readers for 48 attacking
// characters, as the action step and the step phases ask them: the due
// slow-motion cues and impulses, the speed rate, the poise mode, the ground
// snap (no field) and a frame-checked finder query, over attacks of 4 cues,
// 8 impulses and 24 timed events of mixed kinds across a 60-frame motion.
// Built with -DQV_BUILD_BENCHMARKS=ON; not run by the tests.
#include <benchmark/benchmark.h>

#include <bit>
#include <memory>
#include <vector>

#include "cast/game_speed.h"
#include "chara/character/character.h"

namespace {

constexpr int kCharacters = 48;
constexpr int kCues = 4;
constexpr int kImpulses = 8;
constexpr int kEvents = 24;

void BM_TimedEventReaders(benchmark::State& state) {
  std::vector<int32_t> cues(static_cast<size_t>(kCues) * 6, 0);
  for (int i = 0; i < kCues; ++i) {
    int32_t* w = &cues[static_cast<size_t>(i) * 6];
    w[3] = 7 * i, w[4] = 7 * i + 5, w[5] = std::bit_cast<int32_t>(0.5f);
  }
  std::vector<int32_t> impulses(static_cast<size_t>(kImpulses) * 8, 0);
  for (int i = 0; i < kImpulses; ++i) {
    int32_t* w = &impulses[static_cast<size_t>(i) * 8];
    w[3] = 3 * i, w[6] = std::bit_cast<int32_t>(4.0f), w[7] = std::bit_cast<int32_t>(0.8f);
  }
  // Kinds 0, 4, 6, 7 and 10 in turn, each over a few stored frames.
  constexpr int32_t kKinds[] = {0, 4, 6, 7, 10};
  std::vector<int32_t> events(static_cast<size_t>(kEvents) * 16, 0);
  for (int i = 0; i < kEvents; ++i) {
    int32_t* w = &events[static_cast<size_t>(i) * 16];
    w[3] = kKinds[i % 5], w[4] = i, w[5] = i + 3, w[6] = std::bit_cast<int32_t>(1.0f);
    w[7] = std::bit_cast<int32_t>(1.0f);
  }
  AttackRecord record{};
  record.arrays[7] = {kImpulses, impulses.data()};
  record.arrays[9] = {kEvents, events.data()};
  record.arrays[13] = {kCues, cues.data()};

  std::vector<std::unique_ptr<CCharacter>> characters;
  for (int i = 0; i < kCharacters; ++i) {
    auto c = std::make_unique<CCharacter>();
    c->pActionData = &record;
    c->iAction = 3;
    c->fPoiseMax = 100.0f;
    c->fPoiseScale = 1.0f;
    characters.push_back(std::move(c));
  }

  int frame = 0;
  for (auto _ : state) {
    const float now = static_cast<float>(frame % 120) * 0.5f;
    for (auto& c : characters) {
      c->fPrevMotionFrame = now;
      c->fMotionFrame = now + 0.5f;
      c->StartDueSlowMotions();
      c->StartDueImpulses();
      benchmark::DoNotOptimize(c->GetTimedSpeedRate());
      int32_t mode = 0;
      float scale = 1.0f;
      c->GetTimedPoiseMode(&mode, &scale);
      Float4 position, offset;
      benchmark::DoNotOptimize(c->GetTimedGroundSnap(&position, &offset));
      c->SetPoiseMode(mode, scale);
      benchmark::DoNotOptimize(c->FindTimedEvent(10, nullptr, nullptr, true, 0, false, 0, false));
    }
    ++frame;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCharacters);
  ClearCastSlowMotion();
}
BENCHMARK(BM_TimedEventReaders);

}  // namespace
