#include "system/frame_time.h"

#include "system/frame.h"

namespace {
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
