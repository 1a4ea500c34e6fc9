/*
 * Keeps two slow-down records and combines them into the factor for a cast's time step. The start
 * calls fill a record, and the update calls count its time down. UpdateSlowMotion also works out
 * the current global scale, which GetCastTimeScale multiplies by the per-cast factor unless the
 * cast is exempt.
 */
#include "cast/game_speed.h"

#include <algorithm>
#include <iterator>

#include "cast/cast.h"
#include "system/frame_time.h"

namespace {

SlowDownState g_slow_down{0.0f, 0.0f, 1.0f, false};
CastSlowMotionState g_cast_slow{};

}  // namespace

void ResetGameSpeed() { g_slow_down = {0.0f, 0.0f, 1.0f, false}; }

void StartSlowMotion(float duration, float scale) {
  if (g_slow_down.active && g_slow_down.remaining > duration) return;
  g_slow_down.remaining = duration;
  g_slow_down.target_scale = scale <= 0.01f ? 0.01f : scale;
  g_slow_down.active = true;
}

void UpdateSlowMotion() {
  const float t = GetFrameTime();
  SlowDownState& s = g_slow_down;
  if (!s.active) {
    s.current_scale = 1.0f;
    return;
  }
  // The call in which the time runs out still gives a mixed scale, so the flag drops one call
  // later.
  if (s.remaining <= 0.0f) {
    s.current_scale = 1.0f;
    s.active = false;
    return;
  }
  // With 0.25 left, a step of 1 and a target of 0.2, `remaining` becomes -0.75 and the scale 0.2 +
  // 0.8 * 0.75 = 0.8.
  s.remaining -= t;
  if (s.remaining >= 0.0f) {
    s.current_scale = s.target_scale;
  } else {
    // The share of the frame after the end runs at full speed.
    s.current_scale = s.target_scale + (1.0f - s.target_scale) * (-s.remaining / t);
  }
}

void CancelSlowMotion() {
  g_slow_down.remaining = 0.0f;
  g_slow_down.target_scale = 1.0f;
  if (g_slow_down.active) SetGameTimeScale(1.0f);
  g_slow_down.active = false;
}

float GetSlowMotionScale() { return g_slow_down.current_scale; }
const SlowDownState& GetSlowDownState() { return g_slow_down; }

void ClearCastSlowMotion() { g_cast_slow = CastSlowMotionState{}; }

void StartCastSlowMotion(const CCast* exempt, float factor, float duration) {
  AddSlowMotionExempt(exempt);
  g_cast_slow.factor = factor;
  g_cast_slow.remaining = duration;
  g_cast_slow.on = true;
}

void AddSlowMotionExempt(const CCast* cast) {
  if (cast == nullptr) return;
  // Places fill from the front and are cleared together, so the first null one proves that the
  // cast is not listed further on.
  for (const CCast*& place : g_cast_slow.exempt) {
    if (place == cast) return;
    if (place == nullptr) {
      place = cast;
      return;
    }
  }
}

void UpdateCastSlowMotion() {
  if (g_cast_slow.remaining <= 0.0f) return;
  g_cast_slow.remaining -= GetFrameTime();
  if (g_cast_slow.remaining <= 0.0f) ClearSlowMotionExempts();
}

void ClearSlowMotionExempts() {
  g_cast_slow.on = false;
  std::fill(std::begin(g_cast_slow.exempt), std::end(g_cast_slow.exempt), nullptr);
}

bool IsCastSlowMotionOn() { return g_cast_slow.on; }

bool IsSlowMotionExempt(const CCast* cast) {
  if (cast == nullptr) return false;
  return std::find(std::begin(g_cast_slow.exempt), std::end(g_cast_slow.exempt), cast) !=
         std::end(g_cast_slow.exempt);
}

const CastSlowMotionState& GetCastSlowMotionState() { return g_cast_slow; }

float GetCastTimeScale(const CCast* cast) {
  const float s = g_slow_down.current_scale;
  if (!g_cast_slow.on) return s;
  if (cast == nullptr) return g_cast_slow.factor * s;
  // Tested before the exempt list: such a cast escapes the global scale too, while an exempt one
  // still follows it.
  if (cast->IgnoresSlowMotion()) return 1.0f;
  if (IsSlowMotionExempt(cast)) return s;
  return g_cast_slow.factor * s;
}

float GetCastTimeScaleNoFlag(const CCast* cast) {
  const float s = g_slow_down.current_scale;
  if (!g_cast_slow.on) return s;
  if (cast == nullptr || !IsSlowMotionExempt(cast)) return g_cast_slow.factor * s;
  return s;
}
