#include "system/frame_time.h"

namespace {
float g_game_time_scale = 1.0f;
}  // namespace

float GetFrameTime() { return 0.5f; }
float GetGameTimeScale() { return g_game_time_scale; }
void SetGameTimeScale(float scale) { g_game_time_scale = scale; }
float GetScaledFrameTime() { return GetFrameTime() * g_game_time_scale; }
