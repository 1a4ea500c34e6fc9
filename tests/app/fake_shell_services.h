#pragma once
// Fakes of what the shell calls in the game above the engine, with knobs
// and counters for the shell's tests.
#include <atomic>
#include <string>

struct FakeServices {
  // Game flow.
  std::atomic<bool> quit{false};
  int startup_results[8] = {2};  // what RunSaveLoadStep answers, in turn
  int startup_result_count = 1;
  int startup_steps = 0;
  int resolution_index = 5;
  int display_mode = 0;
  bool clamp_called_with_read = false;
  int root_tasks_started = 0;
  // User interface.
  bool frame_bound = false;
  bool frame_open = false;
  bool frame_open_fails = false;
  std::string frame_text;
  // Stage, effects, face animation.
  std::atomic<bool> pause_allowed{false};
  int fx_lost = 0, fx_reset = 0, anim_shutdown = 0, anim_reinit = 0;
  // Texts.
  const char* close_text = nullptr;

  // Clears the knobs and puts the fakes in place of the shell's services
  // (and of the stage's pause query); the display, window, close and
  // error-box state starts afresh.
  void Reset();
};

FakeServices& Fakes();
