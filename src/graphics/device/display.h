#pragma once
// The one window and its display state: window size and display mode, the
// desktop around it, pause, and the requests for a display-mode change or
// a present switch that the shell's frame loop carries out. Movies and the
// settings ask for changes here; the shell (src/app) runs them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/device/display_mode.h"
#include "platform/window/window.h"

inline constexpr const char* kAppTitle = "Omnifoldrealms Action Quorvale U";

struct ResolutionRow {
  int width;
  int height;
};
inline constexpr int kResolutionCount = 10;
inline constexpr int kDefaultResolutionRow = 5;
extern const ResolutionRow kResolutionTable[kResolutionCount];

// Shell state the settings fill in before the window exists.
void SetWindowClientSize(int width, int height);
int GetWindowClientWidth();
int GetWindowClientHeight();
void SetStartupScreenMode(int mode);
int GetStartupScreenMode();
void SetCurrentDisplayMode(int mode);
int GetCurrentDisplayMode();
// The primary screen's size; tests may replace it.
void QueryPrimaryScreenSize(int* width, int* height);
void SetPrimaryScreenSizeForTesting(int width, int height);
// Records the primary screen's size as the desktop size (window creation
// does this once).
void TakeDesktopSize();

// Window.
using qv::platform::WindowHandle;
using qv::platform::WindowProcedure;

class WindowParams {
 public:
  WindowParams();
  void SetWindowProc(WindowProcedure proc) { proc_ = proc; }
  void SetClientSize(int width, int height) {
    width_ = width;
    height_ = height;
  }
  void SetClassName(const char* name) { class_name_ = name; }
  void SetDisplayMode(int mode) { mode_ = mode; }
  void SetIcon(void* module, int resource_id) {
    module_ = module;
    icon_id_ = resource_id;
  }

  WindowProcedure proc() const { return proc_; }
  int width() const { return width_; }
  int height() const { return height_; }
  const char* class_name() const { return class_name_; }
  int mode() const { return mode_; }
  int icon_id() const { return icon_id_; }

 private:
  WindowProcedure proc_;
  int width_;
  int height_;
  const char* class_name_;
  int mode_;
  int icon_id_;
  void* module_;
};

bool CreateAppWindow(const WindowParams& params, std::string* error);
uint32_t WindowStyleForMode(int mode);
void ChangeWindowMode(int width, int height, int mode);
// Where a window of that size goes: centred on the desktop, never at a
// negative position.
void CentreOnDesktop(int width, int height, int* x, int* y);
void PumpMessages();
void RestoreCursor();
int GetDesktopWidth();
int GetDesktopHeight();
// Set when a full-screen or borderless display is not exactly 16:9.
bool IsLetterboxed();
WindowHandle* GetGameWindowHandle();
using WindowMessageHook = void (*)(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
void SetWindowMessageHook(WindowMessageHook hook);
using MouseMoveCallback = void (*)(int32_t x, int32_t y);
void SetMouseMoveCallback(MouseMoveCallback callback);

// Pause.
using PauseCallback = void (*)(uint8_t paused, void* data);
void SetPaused(bool pause, const char* file, int line);
bool IsPaused();
void ApplyPause(bool paused);
void ApplyDelayedPause();
int GetDeferredPauseState();
void SetPauseCallbacks(PauseCallback every_change, PauseCallback real_change, const void* data);

// Asked before a pause from losing the focus: true defers it by two frames
// (the action stage opens its own pause menu then). Null restores the
// default, which never defers.
void SetPauseAllowedQuery(bool (*query)());

// Display mode.
bool RequestDisplayModeChange(const DisplayModeRequest& request);
bool IsDisplayModeChangePending();
int GetDisplayModeChangeStep();
const DisplayModeRequest& GetPendingDisplayModeRequest();
using DisplayModeChangedCallback = void (*)(void* data);
void SetDisplayModeChangedCallback(DisplayModeChangedCallback callback, const void* data);

// Present switch.
void RequestPresentEnabled(bool on);
void ApplyPendingPresent();

// Pause, display-mode and present requests; ResetDisplayState clears them.
struct DisplayState {
  bool paused = false;
  bool previous_paused = false;
  int deferred_pause = 0;
  bool mode_change_requested = false;
  int mode_change_step = 0;
  DisplayModeRequest pending;
  bool present_pending = false;
  bool present_value = true;
  PauseCallback every_change = nullptr;
  PauseCallback real_change = nullptr;
  uint8_t pause_data[16] = {};
  DisplayModeChangedCallback mode_changed = nullptr;
  uint8_t mode_changed_data[16] = {};
  WindowMessageHook hook = nullptr;
};

// The window and the sizes around it.
struct ShellWindowState {
  WindowHandle last_window = nullptr;
  int startup_screen_mode = 0;
  int client_width = 960;
  int client_height = 544;
  int current_display_mode = 0;
  WindowHandle window = nullptr;
  int desktop_width = 0;
  int desktop_height = 0;
  bool letterbox = false;
  MouseMoveCallback mouse_move = nullptr;
  int test_screen_width = 0;
  int test_screen_height = 0;
};
// Clears the requests and the pause state (start-up, and tests).
void ResetDisplayState();
DisplayState& GetDisplayState();
ShellWindowState& GetShellWindowState();
