#pragma once
// Game speed: the factor by which every game object scales its frame time.
// Two program-wide mechanisms: the global slow-down (everything runs at a
// reduced speed for a time, returning to 1 within the last frame) and the
// per-cast slow motion (everything runs at a factor, except up to eight
// exempt casts and characters that ignore slow motion). Times are in frame
// units, measured with the unscaled GetFrameTime.
//
// Both records are plain globals of the update thread: no locks.
class CCast;

struct SlowDownState {
  float remaining;
  float target_scale;  // at least 0.01 while running
  float current_scale;
  bool active;
};

struct CastSlowMotionState {
  const CCast* exempt[8];  // compared by pointer
  float factor;
  float remaining;
  bool on;
};

// The global slow-down: idle, current scale 1.
void ResetGameSpeed();
// Ignored while a slow-down with more time left runs; the scale applies
// from the next UpdateSlowMotion.
void StartSlowMotion(float duration, float scale);
// Once per stage frame.
void UpdateSlowMotion();
void CancelSlowMotion();
float GetSlowMotionScale();
const SlowDownState& GetSlowDownState();

// The per-cast slow motion: all zero.
void ClearCastSlowMotion();
void StartCastSlowMotion(const CCast* exempt, float factor, float duration);
// Eight places, by pointer; a cast already listed, a null cast or a full
// list changes nothing.
void AddSlowMotionExempt(const CCast* cast);
// Once per stage frame, after UpdateSlowMotion. A duration of 0 or less
// stays on until cleared.
void UpdateCastSlowMotion();
void ClearSlowMotionExempts();
bool IsCastSlowMotionOn();
bool IsSlowMotionExempt(const CCast* cast);
const CastSlowMotionState& GetCastSlowMotionState();

// The time scale of a cast (null: any cast that is not exempt): the global
// scale, times the per-cast factor unless the cast is exempt; 1 for a
// character that ignores slow motion while the per-cast slow motion runs.
float GetCastTimeScale(const CCast* cast);
// The same without the characters' switch (effects).
float GetCastTimeScaleNoFlag(const CCast* cast);
