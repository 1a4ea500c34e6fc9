/*
 * Holds the window, pause and display-mode state in two structs and turns calls into native window
 * operations or recorded requests. On the window side the desktop size is taken first, the mode
 * then picks a style, and the style decides the position the window is created at or moved to.
 * Pauses may be deferred, and mode changes and present switches are only noted in g_app for the
 * frame loop to carry out. The desktop size has to be recorded before a style is chosen or a
 * borderless mode is requested, since both read it.
 */
#include "graphics/device/display.h"

#include <cstring>

#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "input/input.h"
#include "platform/core/achievement_store.h"

// Every row is exactly 16:9 except 1366 x 768. kDefaultResolutionRow (5) means 1280 x 720, so a
// row inserted above it would change the default.
const ResolutionRow kResolutionTable[kResolutionCount] = {
    {640, 360},  {720, 405},  {800, 450},  {1024, 576}, {1152, 648},
    {1280, 720}, {1360, 765}, {1366, 768}, {1600, 900}, {1920, 1080},
};

namespace {

// ResetDisplayState puts this whole struct back to its defaults, callbacks and message hook
// included; g_shell keeps its window and sizes.
DisplayState g_app;
ShellWindowState g_shell;

bool NoPauseWanted() { return false; }
bool (*g_pause_allowed)() = &NoPauseWanted;

// Copies a fixed 16 bytes whatever the caller's type is, so data must point to at least 16
// readable bytes; null gives zeros.
void CopyCallbackData(uint8_t (&out)[16], const void* data) {
  if (data != nullptr) {
    std::memcpy(out, data, sizeof out);
  } else {
    std::memset(out, 0, sizeof out);
  }
}

}  // namespace

void ResetDisplayState() { g_app = DisplayState{}; }
DisplayState& GetDisplayState() { return g_app; }
ShellWindowState& GetShellWindowState() { return g_shell; }
void SetPauseAllowedQuery(bool (*query)()) { g_pause_allowed = query != nullptr ? query : &NoPauseWanted; }

void SetWindowClientSize(int width, int height) {
  g_shell.client_width = width;
  g_shell.client_height = height;
}
int GetWindowClientWidth() { return g_shell.client_width; }
int GetWindowClientHeight() { return g_shell.client_height; }
void SetStartupScreenMode(int mode) { g_shell.startup_screen_mode = mode; }
int GetStartupScreenMode() { return g_shell.startup_screen_mode; }
void SetCurrentDisplayMode(int mode) { g_shell.current_display_mode = mode; }
int GetCurrentDisplayMode() { return g_shell.current_display_mode; }

// A test width above 0 wins over the real desktop; 1920 x 1080 is used when the platform cannot
// tell the size.
void QueryPrimaryScreenSize(int* width, int* height) {
  if (g_shell.test_screen_width > 0) {
    *width = g_shell.test_screen_width;
    *height = g_shell.test_screen_height;
    return;
  }
  if (!qv::platform::GetDesktopSize(width, height)) {
    *width = 1920;
    *height = 1080;
  }
}

void SetPrimaryScreenSizeForTesting(int width, int height) {
  g_shell.test_screen_width = width;
  g_shell.test_screen_height = height;
}

// ------------------------------------------------------------------ window

WindowParams::WindowParams()
    : proc_(&qv::platform::DefaultWindowProcedure),
      width_(1280),
      height_(720),
      class_name_("AppName"),
      mode_(0),
      icon_id_(0),
      module_(nullptr) {}

// Also updates the letterbox flag, so it is more than a lookup. An unknown mode returns 0 and
// leaves the flag alone.
uint32_t WindowStyleForMode(int mode) {
  switch (mode) {
    case kDisplayWindowed:
      g_shell.letterbox = false;
      return qv::platform::kStyleCaptionWindow;
    case kDisplayFullScreen:
    case kDisplayBorderless: {
      const float ratio =
          static_cast<float>(g_shell.desktop_height) / static_cast<float>(g_shell.desktop_width);
      // 0.5625 is 9/16 and exact in a float, so the plain comparison works: 1080 / 1920 gives
      // 0.5625 and no letterbox, 1200 / 1920 gives 0.625 and sets it.
      g_shell.letterbox = ratio != 0.5625f;
      return qv::platform::kStylePopupVisible;
    }
    default:
      return 0;
  }
}

void CentreOnDesktop(int width, int height, int* x, int* y) {
  *x = (g_shell.desktop_width - width) / 2;
  *y = (g_shell.desktop_height - height) / 2;
  // A window larger than the desktop would get a negative position: 2000 wide on 1920 gives -40,
  // which becomes 0.
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
}

void TakeDesktopSize() { QueryPrimaryScreenSize(&g_shell.desktop_width, &g_shell.desktop_height); }

bool CreateAppWindow(const WindowParams& params, std::string* error) {
  static bool store_started = false;
  if (!store_started) {
    store_started = true;
    qv::platform::AchievementStoreInit();
  }
  TakeDesktopSize();
  const uint32_t style = WindowStyleForMode(params.mode());
  int w = params.width(), h = params.height();
  // The adjusted size serves only to centre the window; the native call below gets the size from
  // params unchanged.
  qv::platform::AdjustWindowSizeForStyle(style, &w, &h);
  int x = 0, y = 0;
  CentreOnDesktop(w, h, &x, &y);
  g_shell.window = qv::platform::CreateNativeWindow(params.class_name(), x, y, params.width(),
                                                    params.height(), style, params.proc(), error);
  if (g_shell.window == nullptr) return false;
  RestoreCursor();
  qv::platform::ShowNativeWindow(g_shell.window);
  return true;
}

// Centres on the desktop size already recorded, without querying it again. Unlike creation, the
// adjusted size itself is handed to the placement call.
void ChangeWindowMode(int width, int height, int mode) {
  const uint32_t style = WindowStyleForMode(mode);
  int w = width, h = height;
  qv::platform::AdjustWindowSizeForStyle(style, &w, &h);
  int x = 0, y = 0;
  CentreOnDesktop(w, h, &x, &y);
  qv::platform::SetNativeWindowStyle(g_shell.window, style);
  if (mode == kDisplayWindowed) {
    qv::platform::PlaceNativeWindow(g_shell.window, x, y, w, h, false);
  } else if (mode == kDisplayFullScreen || mode == kDisplayBorderless) {
    qv::platform::PlaceNativeWindow(g_shell.window, x, y, w, h, true);
  }
  qv::platform::ShowNativeWindow(g_shell.window);
}

void PumpMessages() {
  qv::platform::WindowMessage msg;
  while (qv::platform::PeekWindowMessage(&msg)) {
    // A quit message is taken off the queue but not dispatched, and it ends this round; the store
    // callbacks below still run.
    if (msg.message == qv::platform::kMsgQuit) break;
    qv::platform::DispatchWindowMessage(msg);
  }
  qv::platform::AchievementStoreRunCallbacks();
}

void RestoreCursor() { qv::platform::RestoreArrowCursor(); }
int GetDesktopWidth() { return g_shell.desktop_width; }
int GetDesktopHeight() { return g_shell.desktop_height; }
bool IsLetterboxed() { return g_shell.letterbox; }
WindowHandle* GetGameWindowHandle() { return &g_shell.window; }
void SetWindowMessageHook(WindowMessageHook hook) { g_app.hook = hook; }
void SetMouseMoveCallback(MouseMoveCallback callback) { g_shell.mouse_move = callback; }

// ------------------------------------------------------------------- pause

void ApplyPause(bool paused) {
  // The old value must be saved before the new one is stored, because the test for a real change
  // compares the two. every_change runs even when the state stays the same.
  g_app.previous_paused = g_app.paused;
  g_app.paused = paused;
  if (g_app.every_change != nullptr) g_app.every_change(paused, g_app.pause_data);
  if (g_app.previous_paused != g_app.paused && g_app.real_change != nullptr) {
    g_app.real_change(paused, g_app.pause_data);
  }
}

void SetPaused(bool pause, const char*, int) {
  if (pause) {
    // The query is asked only when the game is not paused yet. If it says true, nothing pauses now
    // and ApplyDelayedPause finishes the job.
    if (!g_app.paused && g_pause_allowed()) {
      g_app.deferred_pause = 1;
      return;
    }
    // With a deferred pause under way, a further request must not pause ahead of it.
    if (g_app.deferred_pause == 1 || g_app.deferred_pause == 2) return;
    ApplyPause(true);
  } else {
    // Mouse blocking starts only on a real resume, so this has to be tested before ApplyPause
    // clears the flag.
    if (g_app.paused) SetMouseBlockFrames(60);
    ApplyPause(false);
  }
}

bool IsPaused() { return g_app.paused; }

// Counts a deferred pause down: the first call moves 1 to 2, the second moves 2 to 0 and pauses.
// It calls ApplyPause directly because SetPaused would ask the query again and could defer once
// more.
void ApplyDelayedPause() {
  if (g_app.deferred_pause == 1) {
    g_app.deferred_pause = 2;
  } else if (g_app.deferred_pause == 2) {
    g_app.deferred_pause = 0;
    ApplyPause(true);
  }
}

int GetDeferredPauseState() { return g_app.deferred_pause; }

void SetPauseCallbacks(PauseCallback every_change, PauseCallback real_change, const void* data) {
  g_app.every_change = every_change;
  g_app.real_change = real_change;
  CopyCallbackData(g_app.pause_data, data);
}

// ------------------------------------------------------------ display mode

bool RequestDisplayModeChange(const DisplayModeRequest& request) {
  // Refused once a change is in progress. Until the step leaves 0, a newer request simply replaces
  // the older one.
  if (g_app.mode_change_step != 0) return false;
  g_app.pending = request;
  g_app.mode_change_requested = true;
  // Full screen and borderless override the caller's size: a borderless request for 1280 x 720 on
  // a 2560 x 1440 desktop is stored as 2560 x 1440 with refresh rate 0. Windowed requests stay as
  // given.
  if (request.mode == kDisplayFullScreen) {
    g_app.pending.width = GetAdapterModeWidth();
    g_app.pending.height = GetAdapterModeHeight();
    g_app.pending.refresh_rate = GetAdapterRefreshRate();
  } else if (request.mode == kDisplayBorderless) {
    g_app.pending.width = g_shell.desktop_width;
    g_app.pending.height = g_shell.desktop_height;
    g_app.pending.refresh_rate = 0;
  }
  // Reports the requested mode from now on, before the window or device has changed.
  g_shell.current_display_mode = request.mode;
  return true;
}

bool IsDisplayModeChangePending() { return g_app.mode_change_step != 0; }
int GetDisplayModeChangeStep() { return g_app.mode_change_step; }
const DisplayModeRequest& GetPendingDisplayModeRequest() { return g_app.pending; }

void SetDisplayModeChangedCallback(DisplayModeChangedCallback callback, const void* data) {
  g_app.mode_changed = callback;
  CopyCallbackData(g_app.mode_changed_data, data);
}

// Only the last value set before ApplyPendingPresent takes effect.
void RequestPresentEnabled(bool on) {
  g_app.present_value = on;
  g_app.present_pending = true;
}

void ApplyPendingPresent() {
  if (!g_app.present_pending) return;
  g_app.present_pending = false;
  SetPresentEnabled(g_app.present_value);
}
