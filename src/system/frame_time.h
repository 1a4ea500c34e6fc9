#pragma once
// The game runs on a fixed time step: durations are counted in units of a
// 30 Hz frame, and one 60 Hz frame is half of one. Nothing here is measured.

// 0.5: one frame in 30 Hz frame units.
float GetFrameTime();
// The game time scale, 1.0 at start; slow motion lowers it.
float GetGameTimeScale();
void SetGameTimeScale(float scale);
// GetFrameTime times the game time scale: the step of timers, animations
// and cameras.
float GetScaledFrameTime();
