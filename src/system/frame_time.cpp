#include "system/frame_time.h"

#include "platform/core/clock.h"

namespace {
constexpr int kPacingTable[5] = {60, 30, 20, 15, 60};
uint64_t (*g_clock)() = nullptr;
PacingState g_pacing;
float g_game_time_scale = 1.0f;
float g_stage_time_scale = 1.0f;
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
uint64_t FrameTimeNow() { return g_clock != nullptr ? g_clock() : qv::platform::NowMicros(); }
void SetFrameClockForTesting(uint64_t (*clock)()) { g_clock = clock; }
bool IsFrameClockReplaced() { return g_clock != nullptr; }

void SetPacingMode(int mode) {
  if (mode >= 0 && mode < 5) g_pacing.mode = mode;
}
int GetPacingMode() { return g_pacing.mode; }
int GetTargetFrameRate() { return kPacingTable[g_pacing.mode]; }
float GetFrameFactor() { return g_pacing.factor; }
int32_t GetCarriedLateness() { return g_pacing.lateness; }
void SetPresentEnabled(bool on) { g_pacing.present_enabled = on; }
bool IsPresentEnabled() { return g_pacing.present_enabled; }
