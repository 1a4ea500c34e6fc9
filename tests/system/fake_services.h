#pragma once
// Fakes of the services the engine core calls in higher subsystems, with
// knobs and counters for the tests.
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
  bool frame_ready = false;
  bool frame_open = false;
  bool frame_open_fails = false;
  std::string frame_text;
  // Stage, effects, face animation.
  std::atomic<bool> pause_allowed{false};
  int fx_lost = 0, fx_reset = 0, anim_shutdown = 0, anim_reinit = 0;
  // Renderer.
  std::atomic<int> begin_draw{0};
  std::atomic<int> end_draw{0};
  int blend_bank = 1;
  int shader_kind = 0;
  int screen_vertex_draws = 0;
  // Texts.
  const char* close_text = nullptr;

  void Reset();
};

FakeServices& Fakes();
