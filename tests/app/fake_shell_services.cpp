/*
 * Backs the shell's service table with lambdas that all read and write one global FakeServices, so
 * a test sets its knobs there before driving the shell and reads the counters there afterwards.
 * Reset is the way in: it restores the knobs, installs the table and the pause query, then clears
 * the display, window, close and error state. Until it has run, the shell does not see these
 * fakes.
 */
#include "app/fake_shell_services.h"

#include "app/app.h"
#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "system/frame_time.h"
#include "system/task.h"

namespace {
FakeServices g_fakes;

void NoUpdate(CTask*) {}

constexpr CloseQuestionFrame kFakeFrame{
    [] { return g_fakes.frame_bound; },
    [] { return g_fakes.frame_open; },
    [] {
      // A failed open leaves frame_open as it was, so the query above keeps giving its earlier
      // answer.
      if (g_fakes.frame_open_fails) return false;
      g_fakes.frame_open = true;
      return true;
    },
    [](const char* text) { g_fakes.frame_text = text; },
};

ShellServices FakeShellServices() {
  ShellServices s{};
  s.is_quit_requested = [] { return g_fakes.quit.load(); };
  s.set_quit_requested = [](bool on) { g_fakes.quit.store(on); };
  s.begin_startup_load = [] { g_fakes.startup_steps = 0; };
  s.run_save_load_step = [] {
    // The counter rises on every call, but the index stops at the last configured result: with
    // results {1, 2} and a count of 2, the calls answer 1, 2, 2, 2. The count must stay between 1
    // and 8, the size of the array.
    int i = g_fakes.startup_steps++;
    if (i >= g_fakes.startup_result_count) i = g_fakes.startup_result_count - 1;
    return g_fakes.startup_results[i];
  };
  s.end_save_load = [] {};
  s.reset_mode_request = [] {};
  s.start_root_task = [] {
    ++g_fakes.root_tasks_started;
    TaskCreateRoot(&NoUpdate);
  };
  s.get_resolution_index = [] { return g_fakes.resolution_index; };
  s.set_resolution_index = [](int index) { g_fakes.resolution_index = index; };
  s.get_display_mode = [] { return g_fakes.display_mode; };
  s.clamp_screen_size = [](bool read) {
    g_fakes.clamp_called_with_read = read;
    return 0;
  };
  s.poll_input_device_switch = [] { return false; };
  s.close_frame = kFakeFrame;
  // Key and index are ignored, so every lookup returns the same pointer, which is null after
  // Reset.
  s.game_text = [](const char*, int) { return g_fakes.close_text; };
  s.effects_device_lost = [] { ++g_fakes.fx_lost; };
  s.effects_device_reset = [] { ++g_fakes.fx_reset; };
  s.anim2d_init = [] {};
  s.anim2d_stamp_time = [] {};
  s.anim2d_shutdown = [] { ++g_fakes.anim_shutdown; };
  s.anim2d_reinit = [] { ++g_fakes.anim_reinit; };
  s.present_movie_frame = [] {};
  return s;
}
}  // namespace

void FakeServices::Reset() {
  quit = false;
  // Only the first entry is restored; the count of 1 keeps any older values behind it out of
  // reach.
  startup_results[0] = 2;
  startup_result_count = 1;
  startup_steps = 0;
  resolution_index = 5;
  display_mode = 0;
  clamp_called_with_read = false;
  root_tasks_started = 0;
  frame_bound = false;
  frame_open = false;
  frame_open_fails = false;
  frame_text.clear();
  pause_allowed = false;
  fx_lost = fx_reset = anim_shutdown = anim_reinit = 0;
  close_text = nullptr;
  // The table is replaced whole, so a service that a test swapped by hand goes back to its fake.
  GetShellServices() = FakeShellServices();
  SetPauseAllowedQuery([] { return g_fakes.pause_allowed.load(); });
  ResetDisplayState();
  // What a case's display-mode requests, close and error box leave behind
  // (the current mode, the close flag, full screen, a posted error) would
  // steer the next case's requests and questions.
  GetShellWindowState() = ShellWindowState{};
  ClearCloseRequested();
  SetFullScreenMode(false);
  ClearRenderErrorFlags();
  GetSystemErrorMessageBox().Clear();
  SetPresentEnabled(true);
  SetDrawEnabled(false);
}

FakeServices& Fakes() { return g_fakes; }
