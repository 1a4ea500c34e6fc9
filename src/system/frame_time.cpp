/*
 * Holds the game's time scales, the pacing state and the frame clock. Frame times are constants
 * multiplied by a scale, so game speed does not depend on measured time. The clock has three
 * sources, asked in order: a replacement function, the fixed step's counter, then the platform's
 * clock. Only the fixed step's two values are atomic; the rest is plain shared state.
 */
#include "system/frame_time.h"

#include <atomic>

#include "platform/core/clock.h"

namespace {
constexpr int kPacingTable[5] = {60, 30, 20, 15, 60};
uint64_t (*g_clock)() = nullptr;
PacingState g_pacing;
float g_game_time_scale = 1.0f;
float g_stage_time_scale = 1.0f;
std::atomic<bool> g_fixed_step{false};
std::atomic<uint64_t> g_fixed_now{0};
}  // namespace

float GetFrameTime() { return 0.5f; }
float GetFrameTime60() { return 1.0f; }
float GetGameTimeScale() { return g_game_time_scale; }
void SetGameTimeScale(float scale) { g_game_time_scale = scale; }
float GetScaledFrameTime() { return GetFrameTime() * g_game_time_scale; }
float GetScaledFrameTime60() { return GetFrameTime60() * g_game_time_scale; }
float GetStageTimeScale() { return g_stage_time_scale; }
void SetStageTimeScale(float scale) { g_stage_time_scale = scale; }
float GetTargetFrameRateF() { return static_cast<float>(GetTargetFrameRate()); }

PacingState& GetPacingState() { return g_pacing; }
uint64_t FrameTimeNow() {
  if (g_clock != nullptr) return g_clock();
  if (g_fixed_step.load(std::memory_order_acquire)) return g_fixed_now.load(std::memory_order_acquire);
  return qv::platform::NowMicros();
}
void SetFrameClockForTesting(uint64_t (*clock)()) { g_clock = clock; }
bool IsFrameClockReplaced() { return g_clock != nullptr; }

void SetFixedStep(bool on) {
  // The counter is reset before the flag is published, so a thread that sees the step switched on
  // does not read a count from an earlier run.
  g_fixed_now.store(0, std::memory_order_release);
  g_fixed_step.store(on, std::memory_order_release);
}
bool IsFixedStep() { return g_fixed_step.load(std::memory_order_acquire); }
void StepFixedClock() {
  // Whole microseconds, rounded up as a test's stepped clock does, so that
  // a step never falls short of a period.
  const uint64_t period = (1000000u + static_cast<uint64_t>(GetTargetFrameRate()) - 1) /
                          static_cast<uint64_t>(GetTargetFrameRate());
  // The period follows the current mode: 16667 at 60 Hz, 33334 at 30 Hz, 50000 at 20 Hz.
  g_fixed_now.fetch_add(period, std::memory_order_acq_rel);
}

void SetPacingMode(int mode) {
  // The mode indexes kPacingTable unchecked, so a value outside 0..4 must not be stored here.
  if (mode >= 0 && mode < 5) g_pacing.mode = mode;
}
int GetPacingMode() { return g_pacing.mode; }
int GetTargetFrameRate() { return kPacingTable[g_pacing.mode]; }
float GetFrameFactor() { return g_pacing.factor; }
int32_t GetCarriedLateness() { return g_pacing.lateness; }
void SetPresentEnabled(bool on) { g_pacing.present_enabled = on; }
bool IsPresentEnabled() { return g_pacing.present_enabled; }
