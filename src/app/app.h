#pragma once
// The program: start-up and shut-down order, the frame loop, the window
// procedure, the display-mode change machine, the quit question, the
// "GameError" box, the command line, and the registration of every hook
// that a lower subsystem declares for a higher one to fill.
#include <cstdint>

#include "graphics/device/display.h"
#include "system/files/app_paths.h"

// The yes/no frame the quit question opens (the game's own frame, stepped
// by the system dialog task).
struct CloseQuestionFrame {
  // False until the boot has bound the frame: the question then uses a
  // system message box.
  bool (*is_bound)();
  bool (*is_open)();
  // False while the frame still plays its in or loop clip.
  bool (*open)();
  void (*set_text)(const char* text);
};

// What the shell calls in the game above the engine. ResetShellServices
// puts the game's own in place; the shell's tests put fakes there.
struct ShellServices {
  bool (*is_quit_requested)();
  void (*set_quit_requested)(bool on);
  // The start-up read of the system save file (see flow/game_flow.h).
  void (*begin_startup_load)();
  int (*run_save_load_step)();
  void (*end_save_load)();
  void (*reset_mode_request)();
  void (*start_root_task)();
  int (*get_resolution_index)();
  void (*set_resolution_index)(int index);
  int (*get_display_mode)();
  int (*clamp_screen_size)(bool settings_read);
  bool (*poll_input_device_switch)();
  // The quit question's yes/no frame.
  CloseQuestionFrame close_frame;
  // Game texts by label; null when missing.
  const char* (*game_text)(const char* label, int occurrence);
  // Around a device reset.
  void (*effects_device_lost)();
  void (*effects_device_reset)();
  void (*anim2d_init)();
  void (*anim2d_stamp_time)();
  void (*anim2d_shutdown)();
  void (*anim2d_reinit)();
  void (*present_movie_frame)();
  // Why the boot stopped (a file the game cannot run without), or null.
  const char* (*boot_failure)();
};
ShellServices& GetShellServices();
void ResetShellServices();

// Registers what every lower subsystem declares for a higher one: the
// renderer's draw passes and object builders, the loading screen, the
// effects' placement, the stage's pause query. Start-up calls it first.
void RegisterGameHooks();
// The part of it that hands the flows their scenes, menus, stages, movies,
// front-end scenes and effect controller (flow/flow_scenes.h).
void RegisterFlowTasks();

// The window procedure of the game window.
intptr_t WndProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);

// The display-mode change machine, once a frame: a lost device or a
// reported video-memory shortage asks for a change; the steps pause,
// release, resize, reset and resume.
int DetectDisplayModeChange(int pacing_result);
void DisplayModeChangeStep();

// Closing.
void ConfirmClose(bool from_window);
bool IsMessageWinOpen();
void SetModeFlag(int mode, bool enable);

// The "GameError" box. Error 0 is the video-memory shortage.
class CSystemErrorMessageBox {
 public:
  virtual ~CSystemErrorMessageBox() = default;
  bool PostError(int error);
  // A failed start: the text names the file and why.
  void PostText(const char* text);
  bool IsWaitingForWindow() const;
  int state() const { return state_; }
  uint64_t mask() const { return mask_; }
  void Step();
  // Shows what is posted at once, without waiting for the window.
  void ShowNow() {
    if (state_ == 0) return;
    state_ = 3;
    Step();
  }
  void Clear() {
    state_ = 0;
    mask_ = 0;
    text_[0] = '\0';
  }

 private:
  int state_ = 0;  // 0 idle, 1 posted, 2 waiting, 3 show
  uint64_t mask_ = 0;
  // Room for a failure with its advice: three paths of up to 250 bytes and
  // a few lines of text.
  char text_[2048] = {};
};
CSystemErrorMessageBox& GetSystemErrorMessageBox();
void ShowGameError();
// After a failed start: the box shows the boot's reason, as the frame loop
// would show it, before the program ends with 1.
void ShowBootFailure(const char* text);

// Start-up and shut-down.
// The engine, then the run's menu objects (app/menu_objects.h), then the
// game flow; false when the engine cannot start (no device).
bool StartupGame();
bool InitSystems();
void StartGameFlow();
// The game flow's end, the menu objects destroyed, then the engine.
void ShutdownGame();
void EndGameFlow();
void TermSystems();

// Reads the system save file before any window exists and sizes the window
// from it (clamping a stored resolution row to 0..9); true when it was read.
bool ApplyStoredSettings();
// The end of a drawn frame: presents, polls keyboard, mouse and pad once
// and holds the loop to the target rate. 0, or -1 when the device was lost
// at present, and then nothing is polled nor paced.
int WaitFrame();
// One pass of the frame loop; false once the quit flag is set.
bool RunFrameLoopOnce();
// Everything before the frame loop: the settings file and the data
// folder, video, the window at the stored size, the engine and the game
// flow. 0 once started, else the exit code with the reason on stderr.
namespace qv::platform {
struct LaunchOptions;
}
int StartApplication(const qv::platform::LaunchOptions& options);
// Everything after it: the game flow and the engine end, the window and
// video close. 1 when the boot stopped (its error box shown first), else 0.
int StopApplication();
// The entry: 0 after shut-down, 1 when the program cannot start.
int AppMain(int argc, char** argv);
