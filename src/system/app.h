#pragma once
// The application shell: settings file and paths, the one window and its
// display modes, the message pump and window procedure, pause, display-mode
// changes, the "GameError" box, the quit question, start-up and shut-down
// order, and the frame loop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window.h"
#include "system/display_mode.h"

inline constexpr const char* kAppTitle = "Omnifoldrealms Action Quorvale U";
inline constexpr const char* kSettingsFileName = "./ApplicationConfig.ini";
inline constexpr size_t kFolderSize = 256;

// Settings and paths.
enum class SettingsResult { kRead, kDefaulted, kUnreadable };
// Clears the application state, reads the data folder ("database" / "path",
// default ".") and derives the downloadable-content folder (path + "/dlc/").
SettingsResult ReadSettings(std::string* error = nullptr);
SettingsResult ReadSettingsFrom(const char* settings_file, std::string* error);
const char* GetDataFolder();
const char* GetDlcFolder();
char* JoinPath(char* buffer, size_t size, const char* a, const char* b);
// data folder + "/" + name in one static buffer that every call overwrites.
const char* GetDataFilePath(const char* name);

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
intptr_t WndProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
using WindowMessageHook = void (*)(WindowHandle window, uint32_t message, uintptr_t wparam,
                                   intptr_t lparam);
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

// Display mode.
bool RequestDisplayModeChange(const DisplayModeRequest& request);
bool IsDisplayModeChangePending();
int DetectDisplayModeChange(int pacing_result);
void DisplayModeChangeStep();
int GetDisplayModeChangeStep();
const DisplayModeRequest& GetPendingDisplayModeRequest();
using DisplayModeChangedCallback = void (*)(void* data);
void SetDisplayModeChangedCallback(DisplayModeChangedCallback callback, const void* data);

// Present switch.
void RequestPresentEnabled(bool on);
void ApplyPendingPresent();

// Closing.
void ConfirmClose(bool from_window);
void SetCloseRequested();
bool IsCloseRequested();
bool IsMessageWinOpen();
void SetModeFlag(int mode, bool enable);

// The "GameError" box. Error 0 is the video-memory shortage.
class CSystemErrorMessageBox {
 public:
  virtual ~CSystemErrorMessageBox() = default;
  bool PostError(int error);
  bool IsWaitingForWindow() const;
  int state() const { return state_; }
  uint64_t mask() const { return mask_; }
  void Step();
  void Clear() {
    state_ = 0;
    mask_ = 0;
  }

 private:
  int state_ = 0;  // 0 idle, 1 posted, 2 waiting, 3 show
  uint64_t mask_ = 0;
};
CSystemErrorMessageBox& GetSystemErrorMessageBox();
void ShowGameError();

// Start-up and shut-down.
bool StartupGame();  // false when the engine cannot start (no device)
bool InitSystems();
void StartGameFlow();
void ShutdownGame();
void EndGameFlow();
void TermSystems();

// Reads the system save file before any window exists and sizes the window
// from it (clamping a stored resolution row to 0..9); true when it was read.
bool ApplyStoredSettings();
// One pass of the frame loop; false once the quit flag is set.
bool RunFrameLoopOnce();
// The entry: 0 after shut-down, 1 when the program cannot start.
int AppMain(int argc, char** argv);
