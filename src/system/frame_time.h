#pragma once
#include <cstdint>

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

// Frame pacing's state. The frame loop's pacing writes it once a frame;
// timers and input read the factor and the target rate.
struct PacingState {
  uint64_t last_time = 0;
  int32_t lateness = 0;
  float factor = 1.0f;
  bool first_frame = true;
  int mode = 0;
  bool present_enabled = true;
};
PacingState& GetPacingState();

// Microseconds of the monotonic frame clock. Under the fixed step it is
// the steps' own clock: one period of the target rate a frame, from 0.
uint64_t FrameTimeNow();
// Tests replace the clock to drive pacing; null restores the real one.
void SetFrameClockForTesting(uint64_t (*clock)());
// True while a test's clock stands in: pacing then only reads the clock
// and never sleeps.
bool IsFrameClockReplaced();

// The fixed step, a test option: every frame advances the game by exactly
// one period of the target rate, nothing waits for the wall clock, and a
// pool job a frame polls is waited for at that poll, so that the same
// input gives the same frames on any machine and under any load. Set
// before the frame threads start; read from any thread.
void SetFixedStep(bool on);
bool IsFixedStep();
// Under the fixed step: moves the steps' clock on by one period. The
// pacing calls it once a frame.
void StepFixedClock();

// 0 60 Hz, 1 30 Hz, 2 20 Hz, 3 15 Hz, 4 60 Hz; other values are ignored.
void SetPacingMode(int mode);
int GetPacingMode();
int GetTargetFrameRate();
// How many 60 Hz frames the last frame took, 1.0 to 3.0.
float GetFrameFactor();
int32_t GetCarriedLateness();
void SetPresentEnabled(bool on);
bool IsPresentEnabled();
