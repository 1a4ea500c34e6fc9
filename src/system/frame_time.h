#pragma once
// The game runs on a fixed time step: durations are counted in units of a
// 30 Hz frame, and one 60 Hz frame is half of one. Nothing here is measured.

// 0.5: one frame in 30 Hz frame units.
float GetFrameTime();
// 1.0: one frame in 60 Hz frame units.
float GetFrameTime60();
// The game time scale, 1.0 at start; slow motion lowers it.
float GetGameTimeScale();
void SetGameTimeScale(float scale);
// The frame times times the game time scale: the step of timers,
// animations and cameras.
float GetScaledFrameTime();
float GetScaledFrameTime60();
// The action stage's own scale, 1.0 at start. The getters above leave it
// out; callers that want it multiply it in.
float GetStageTimeScale();
void SetStageTimeScale(float scale);
// The pacing mode's target frame rate (60, 30, 20 or 15).
float GetTargetFrameRateF();
