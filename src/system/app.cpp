/*
 * Runs the program from command line to exit: settings, window, engine start-up, the frame loop
 * and shut-down. AppMain calls RunFrameLoopOnce repeatedly; each pass pumps window messages, runs
 * the tasks unless paused, composes the picture, then advances the display-mode change, the
 * delayed pause and the error box by at most one step each. Message handlers and tasks mostly
 * leave requests in g_app, g_shell or g_close_requested, which a fixed point of the pass picks up.
 * Settings must be read before callbacks are registered, and the window must exist before
 * InitSystems hands it to the device.
 */
#include "system/app.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/achievement_store.h"
#include "platform/clock.h"
#include "platform/gl_device.h"
#include "platform/image_loader.h"
#include "platform/options.h"
#include "platform/profile.h"
#include "system/device.h"
#include "system/effect_services.h"
#include "system/face2d_services.h"
#include "system/frame.h"
#include "system/game_services.h"
#include "system/graphics_services.h"
#include "system/input.h"
#include "system/input_pad.h"
#include "system/app_paths.h"
#include "system/assets_services.h"
#include "system/async_file.h"
#include "system/block_pool.h"
#include "system/memory.h"
#include "system/pointer.h"
#include "system/shader_package.h"
#include "system/movie_services.h"
#include "system/random.h"
#include "system/vector_math.h"
#include "system/stage_services.h"
#include "system/task.h"
#include "system/text_services.h"
#include "system/ui_services.h"

// Row kDefaultResolutionRow (5, 1280x720) is used when no save could be read. ApplyStoredSettings
// clamps to row 9 with a literal, so adding or removing rows means changing that clamp too.
const ResolutionRow kResolutionTable[kResolutionCount] = {
    {640, 360},   {720, 405},   {800, 450},   {1024, 576},  {1152, 648},
    {1280, 720},  {1360, 765},  {1366, 768},  {1600, 900},  {1920, 1080},
};

namespace {

constexpr const char* kCloseText =
    "End the game? If you did not save\nyour game progress will be lost.";

// The application state; ReadSettings clears it before anything reads it.
struct AppState {
  bool paused = false;
  bool previous_paused = false;
  // 0 means no pause is waiting, 1 that one was asked for in this pass, 2 that one more pass of
  // tasks runs before it takes effect.
  int deferred_pause = 0;
  // Set by a request and cleared when step 0 takes it up; until then a newer request simply
  // replaces the pending one.
  bool mode_change_requested = false;
  // 0 idle, 1 waiting until the request is ready, 2 switching window and device, 3 resuming. Any
  // value but 0 makes RequestDisplayModeChange refuse and the frame loop skip drawing.
  int mode_change_step = 0;
  DisplayModeRequest pending;
  bool present_pending = false;
  bool present_value = true;
  PauseCallback every_change = nullptr;
  PauseCallback real_change = nullptr;
  // A private copy handed to both pause callbacks, so the caller's own data need not outlive
  // SetPauseCallbacks.
  uint8_t pause_data[16] = {};
  DisplayModeChangedCallback mode_changed = nullptr;
  uint8_t mode_changed_data[16] = {};
  WindowMessageHook hook = nullptr;
};

AppState g_app;

// Set from the window thread or from task callbacks.
std::atomic<bool> g_close_requested{false};

struct ShellState {
  // The window that received the latest message; ConfirmClose prefers it as the owner of the
  // native question box.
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
  // A width above 0 makes QueryPrimaryScreenSize report the test size instead of the real desktop;
  // setting 0 turns that off again.
  int test_screen_width = 0;
  int test_screen_height = 0;
} g_shell;

CSystemErrorMessageBox g_error_box;

// Always reads 16 bytes, so a caller with a smaller object must pad it. Null gives the callback 16
// zero bytes.
void CopyCallbackData(uint8_t (&out)[16], const void* data) {
  if (data != nullptr) {
    std::memcpy(out, data, sizeof out);
  } else {
    std::memset(out, 0, sizeof out);
  }
}

}  // namespace

// ---------------------------------------------------------------- settings

SettingsResult ReadSettingsFrom(const char* settings_file, std::string* error) {
  // Drops the hook, the pause and mode callbacks and any waiting request, so all of these have to
  // be registered after the settings are read. g_shell and the close flag are not touched.
  g_app = AppState{};
  auto r = qv::platform::ReadProfileString(settings_file, "database", "path", ".");
  if (r.status == qv::platform::ProfileStatus::kUnreadable) {
    if (error) *error = r.error;
    // Even an unreadable file leaves a usable data folder, the current directory; the caller
    // decides from the result whether to go on.
    SetDataFolders(".");
  } else {
    SetDataFolders(r.value.c_str());
  }
  switch (r.status) {
    case qv::platform::ProfileStatus::kFound:
      return SettingsResult::kRead;
    case qv::platform::ProfileStatus::kUnreadable:
      return SettingsResult::kUnreadable;
    default:
      return SettingsResult::kDefaulted;
  }
}

SettingsResult ReadSettings(std::string* error) { return ReadSettingsFrom(kSettingsFileName, error); }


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

void QueryPrimaryScreenSize(int* width, int* height) {
  if (g_shell.test_screen_width > 0) {
    *width = g_shell.test_screen_width;
    *height = g_shell.test_screen_height;
    return;
  }
  // The fallback keeps the desktop width above 0, which WindowStyleForMode divides by.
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

// Besides returning the style it updates the letterbox flag, so calling it is not a pure query.
// TakeDesktopSize must have run first, because the ratio is taken from the recorded desktop size,
// which starts at 0x0.
uint32_t WindowStyleForMode(int mode) {
  switch (mode) {
    case kDisplayWindowed:
      g_shell.letterbox = false;
      return qv::platform::kStyleCaptionWindow;
    case kDisplayFullScreen:
    case kDisplayBorderless: {
      const float ratio =
          static_cast<float>(g_shell.desktop_height) / static_cast<float>(g_shell.desktop_width);
      // 0.5625 is 9/16 and exact in a float, so the plain comparison works: 1080/1920 gives
      // exactly 0.5625 and no letterbox, while 1200/1920 gives 0.625 and 768/1366 about 0.5622,
      // and both set it.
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
  // A window larger than the desktop would start off screen: 2000 wide on 1920 gives -40, which
  // becomes 0. A 1280x720 window on 1920x1080 lands at 320, 180.
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
}

void TakeDesktopSize() { QueryPrimaryScreenSize(&g_shell.desktop_width, &g_shell.desktop_height); }

bool CreateAppWindow(const WindowParams& params, std::string* error) {
  static bool store_started = false;
  // The store is started once per process, even if window creation is tried again after a failure.
  if (!store_started) {
    store_started = true;
    qv::platform::AchievementStoreInit();
  }
  TakeDesktopSize();
  const uint32_t style = WindowStyleForMode(params.mode());
  int w = params.width(), h = params.height();
  // The adjusted size, which allows for the frame of the style, serves only to centre the window
  // here; CreateNativeWindow is given the client size itself.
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

// Unlike creation, placement gets the adjusted outer size. The style is set before the window is
// placed, so the size computed for that style matches the window it is applied to. A mode outside
// the three known ones changes the style but not the position.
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
    // A quit message ends the pumping for this pass without being dispatched. The loop itself ends
    // through the quit flag, not through this message.
    if (msg.message == qv::platform::kMsgQuit) break;
    qv::platform::DispatchWindowMessage(msg);
  }
  // Runs after the messages on the same thread, so the store's callbacks never run in the middle
  // of a window message handled here.
  qv::platform::AchievementStoreRunCallbacks();
}

void RestoreCursor() { qv::platform::RestoreArrowCursor(); }
int GetDesktopWidth() { return g_shell.desktop_width; }
int GetDesktopHeight() { return g_shell.desktop_height; }
bool IsLetterboxed() { return g_shell.letterbox; }
WindowHandle* GetGameWindowHandle() { return &g_shell.window; }
void SetWindowMessageHook(WindowMessageHook hook) { g_app.hook = hook; }
void SetMouseMoveCallback(MouseMoveCallback callback) { g_shell.mouse_move = callback; }

intptr_t WndProc(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  using namespace qv::platform;
  // The hook sees every message first but returns nothing, so it can observe a message and cannot
  // swallow it.
  if (g_app.hook != nullptr) g_app.hook(window, message, wparam, lparam);
  g_shell.last_window = window;
  switch (message) {
    case kMsgClose:
    case kMsgDestroy:
      // Returning 0 without the default procedure keeps the window alive; AppMain destroys it
      // after the engine has shut down.
      ConfirmClose(true);
      return 0;
    case kMsgCreate:
    case kMsgSetCursor:
      return 0;
    case kMsgActivate:
      SetPaused(false, "app.cpp", __LINE__);
      OnWindowActivate(static_cast<int>(wparam & 0xFFFF));
      break;
    case kMsgKillFocus:
      SetPaused(true, "app.cpp", __LINE__);
      break;
    case kMsgMouseMove:
      if (g_shell.mouse_move != nullptr) {
        const auto bits = static_cast<uint32_t>(lparam);
        // The position is packed as x in the low and y in the high 16 bits, both signed. The casts
        // matter for positions left of or above the client area: 0xFFFF has to arrive as -1, not
        // 65535.
        g_shell.mouse_move(static_cast<int16_t>(bits & 0xFFFF), static_cast<int16_t>(bits >> 16));
      }
      break;
    default:
      if (message >= kMsgNcMouseFirst && message <= kMsgNcMouseLast) OnNonClientMouse(message);
      break;
  }
  return DefaultWindowProcedure(window, message, wparam, lparam);
}

// ------------------------------------------------------------------- pause

void ApplyPause(bool paused) {
  g_app.previous_paused = g_app.paused;
  g_app.paused = paused;
  if (g_app.every_change != nullptr) g_app.every_change(paused, g_app.pause_data);
  if (g_app.previous_paused != g_app.paused && g_app.real_change != nullptr) {
    g_app.real_change(paused, g_app.pause_data);
  }
}

// Pausing is either put off through deferred_pause, when the running scene reports true, or
// applied at once; resuming is always immediate. The file and line arguments are not used.
void SetPaused(bool pause, const char*, int) {
  if (pause) {
    if (!g_app.paused && ActionSceneIsPauseAllowed()) {
      g_app.deferred_pause = 1;
      return;
    }
    // A pause is already waiting; applying another here would cut short the extra pass that
    // ApplyDelayedPause grants.
    if (g_app.deferred_pause == 1 || g_app.deferred_pause == 2) return;
    ApplyPause(true);
  } else {
    // Only leaving an actual pause sets the 60 frames of mouse blocking; a resume while the game
    // is already running does not.
    if (g_app.paused) SetMouseBlockFrames(60);
    ApplyPause(false);
  }
}

bool IsPaused() { return g_app.paused; }

// Runs once at the end of each pass. A pause put off in pass 10 goes from 1 to 2 at the end of
// pass 10, the tasks still run in pass 11, the pause is applied at its end, and pass 12 is the
// first without tasks.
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
  if (g_app.mode_change_step != 0) return false;
  g_app.pending = request;
  g_app.mode_change_requested = true;
  if (request.mode == kDisplayFullScreen) {
    g_app.pending.width = GetAdapterModeWidth();
    g_app.pending.height = GetAdapterModeHeight();
    g_app.pending.refresh_rate = GetAdapterRefreshRate();
  } else if (request.mode == kDisplayBorderless) {
    g_app.pending.width = g_shell.desktop_width;
    g_app.pending.height = g_shell.desktop_height;
    g_app.pending.refresh_rate = 0;
  }
  // The new mode counts as current from the request on, not from the finished switch, so a repeat
  // request built by DetectDisplayModeChange asks for the new mode.
  g_shell.current_display_mode = request.mode;
  return true;
}

bool IsDisplayModeChangePending() { return g_app.mode_change_step != 0; }
int GetDisplayModeChangeStep() { return g_app.mode_change_step; }
const DisplayModeRequest& GetPendingDisplayModeRequest() { return g_app.pending; }

// Turns trouble seen during the pass into a mode-change request. The cases are ordered: a pacing
// result of -1 wins over a render error, and that over a waiting error box. It returns -1 while a
// change is running and 0 otherwise, whether or not it made a request.
int DetectDisplayModeChange(int pacing_result) {
  if (IsDisplayModeChangePending()) return -1;
  DisplayModeRequest request;
  if (pacing_result == -1) {
    request.Init();
    request.SetSize(GetScreenWidth(), GetScreenHeight());
    request.SetWaitForReset(true);
    request.mode = g_shell.current_display_mode;
    RequestDisplayModeChange(request);
  } else if (GetRenderErrorBit(0)) {
    request.Init();
    request.SetSize(GetScreenWidth(), GetScreenHeight());
    request.SetWaitForReset(false);
    request.mode = g_shell.current_display_mode;
    RequestDisplayModeChange(request);
    g_error_box.PostError(0);
  } else if (g_error_box.IsWaitingForWindow()) {
    // A message box has to wait while the game is full screen, so the game is moved to a
    // borderless window first; the box then sees full screen end and shows itself.
    request.Init();
    request.SetSize(g_shell.desktop_width, g_shell.desktop_height);
    request.SetWaitForReset(false);
    request.mode = kDisplayBorderless;
    RequestDisplayModeChange(request);
  }
  return 0;
}

// Advances by at most one step per call, so a change spans at least four passes: a request taken
// up in pass 5 is prepared in pass 6, switched in 7 and finished in 8, and pass 9 draws again.
void DisplayModeChangeStep() {
  switch (g_app.mode_change_step) {
    case 0:
      if (g_app.mode_change_requested) {
        g_app.mode_change_requested = false;
        SetDrawEnabled(false);
        g_app.mode_change_step = 1;
      }
      break;
    case 1:
      if (g_app.pending.IsReady()) {
        SetPaused(true, "app.cpp", __LINE__);
        g_app.mode_change_step = 2;
      }
      break;
    case 2:
      // The order matters: effects and 2D animation let go of the device before it is reset and
      // are set up again afterwards, and the window already has its new size when ResetDevice
      // runs. The registered callback comes last and so finds a working device.
      Fx3CtrlOnDeviceLost();
      Anim2DShutdown();
      ChangeWindowMode(g_app.pending.width, g_app.pending.height, g_app.pending.mode);
      ResetDevice(g_app.pending);
      Fx3CtrlOnDeviceReset();
      Anim2DReinit();
      if (g_app.mode_changed != nullptr) g_app.mode_changed(g_app.mode_changed_data);
      g_app.mode_change_step = 3;
      break;
    case 3:
      SetDrawEnabled(true);
      SetPaused(false, "app.cpp", __LINE__);
      g_app.mode_change_step = 0;
      break;
    default:
      break;
  }
}

void SetDisplayModeChangedCallback(DisplayModeChangedCallback callback, const void* data) {
  g_app.mode_changed = callback;
  CopyCallbackData(g_app.mode_changed_data, data);
}

// Only notes the wish; the switch happens at the end of the pass, so one pass never composes under
// one setting and presents under another. The last request in a pass wins.
void RequestPresentEnabled(bool on) {
  g_app.present_value = on;
  g_app.present_pending = true;
}

void ApplyPendingPresent() {
  if (!g_app.present_pending) return;
  g_app.present_pending = false;
  SetPresentEnabled(g_app.present_value);
}

// ----------------------------------------------------------------- closing

void SetCloseRequested() { g_close_requested.store(true); }
bool IsCloseRequested() { return g_close_requested.load(); }

bool IsMessageWinOpen() {
  MessageFrameService* frame = GetMessageWinFrame();
  return frame != nullptr && frame->IsOpen();
}

void SetModeFlag(int, bool) {}

// A close from the window sets the close flag without asking. Otherwise the player is asked, in
// the game's own message window when it is ready and in a native box when it is not. Nothing
// happens if closing is already requested or the message window is busy.
void ConfirmClose(bool from_window) {
  if (g_close_requested.load()) return;
  MessageFrameService* frame = GetMessageWinFrame();
  if (frame != nullptr && frame->IsReady() && !frame->IsClosed()) return;
  if (from_window) {
    g_close_requested.store(true);
    return;
  }
  const char* text = GetGameText("CLOSE_TEXT", 0);
  if (text == nullptr) text = kCloseText;
  if (frame != nullptr && frame->IsOpen()) return;
  if (frame == nullptr || !frame->IsReady()) {
    auto answer = qv::platform::ShowMessageBox(
        g_shell.last_window != nullptr ? g_shell.last_window : g_shell.window, kCloseText, kAppTitle,
        qv::platform::MessageBoxKind::kYesNo, false, qv::platform::MessageBoxAnswer::kYes);
    if (answer == qv::platform::MessageBoxAnswer::kYes) {
      SetQuitRequested(true);
      SetDrawEnabled(false);
    }
  } else if (frame->Open()) {
    frame->SetText(text);
  }
}

// --------------------------------------------------------------- error box

bool CSystemErrorMessageBox::PostError(int error) {
  if (error == 0) mask_ |= 1u;
  // An error posted while the box is already on its way adds its bit but does not restart the
  // sequence.
  if (state_ == 0) state_ = 1;
  return true;
}

bool CSystemErrorMessageBox::IsWaitingForWindow() const { return state_ == 2 && IsFullScreenMode(); }

// With the game in a window, the box appears on the third call after an error: 1 to 2, 2 to 3,
// then shown. In full screen it stays in state 2 until the display mode has changed.
void CSystemErrorMessageBox::Step() {
  switch (state_) {
    case 1:
      state_ = 2;
      break;
    case 2:
      if (!IsFullScreenMode()) state_ = 3;
      break;
    case 3: {
      char text[1024] = {};
      if (mask_ & 1u) {
        AppendBounded(text, sizeof text,
                      "[D3DERR_OUTOFVIDEOMEMORY] happens and game play is difficult.");
        AppendBounded(text, sizeof text, "\n");
      }
      qv::platform::ShowMessageBox(nullptr, text, "GameError", qv::platform::MessageBoxKind::kOk, true,
                                   qv::platform::MessageBoxAnswer::kOk);
      mask_ = 0;
      state_ = 0;
      break;
    }
    default:
      break;
  }
}

CSystemErrorMessageBox& GetSystemErrorMessageBox() { return g_error_box; }
void ShowGameError() { g_error_box.Step(); }

// ----------------------------------------------------- start-up, shut-down

bool InitSystems() {
  if (!InitMemoryArena()) {
    std::fprintf(stderr, "quorvale: cannot reserve the memory arena\n");
    return false;
  }
  SetFullScreenMode(g_shell.startup_screen_mode == kDisplayFullScreen);
  SetScreenSize(g_shell.client_width, g_shell.client_height);
  SetRenderMode(2);
  SetMainTargetFormat(0);
  SetDefaultShaderParams();
  SetDeviceWindow(g_shell.window);
  if (SystemInit() != 0) {
    std::fprintf(stderr, "quorvale: cannot create the graphics device\n");
    FreeMemoryArena();
    return false;
  }
  SetMipLodBias(-1.0f);
  AddFixedKeyBindings();
  SetPadThresholds();
  SetPacingMode(0);
  GetGameRandom()->SetSeed(static_cast<uint32_t>(qv::platform::WallClockSeconds()));
  AsyncFileInit();
  InitTextState();
  SetupMemoryMap();
  Anim2DInit();
  Anim2DStampTime();
  ResetChildLoads();
  ClearCatShareTable();
  GetAppRecoverResourceManager().Clear();
  ResetModeRequest();
  // Until this point WndProc finds no mouse callback and ignores moves, so no move reaches the
  // game before its systems exist.
  SetMouseMoveCallback(&OnMouseMove);
  return true;
}

bool StartupGame() {
  // Forgets a close request from an earlier run, which would otherwise end the loop on its first
  // pass.
  g_close_requested.store(false);
  if (!InitSystems()) return false;
  StartGameFlow();
  return true;
}

void StartGameFlow() {
  StartRootTask();
  GetPointerState().Clear();
}

void EndGameFlow() {
  GetPointerState().Clear();
  FreeShaderPackage();
}

void TermSystems() {
  ReleaseFonts();
  TermMemoryMap();
  SystemTerm();
  // The arena was reserved first and is released last, after the systems above have been shut
  // down.
  FreeMemoryArena();
}

void ShutdownGame() {
  EndGameFlow();
  TermSystems();
}

// -------------------------------------------------------------- frame loop

bool RunFrameLoopOnce() {
  // A close seen while pumping messages takes effect in the next pass, which still runs to its end
  // and then returns false.
  if (g_close_requested.load()) {
    SetQuitRequested(true);
    SetDrawEnabled(false);
  }
  PumpMessages();
  RestoreCursor();
  if (!g_app.paused && qv::platform::IsNativeWindowMinimised(g_shell.window)) {
    SetPaused(true, "app.cpp", __LINE__);
  }
  // Both states are read once for the whole pass. Tasks may pause the game or request a change
  // midway, and BeginFrameTarget must still be matched by EndFrameTarget.
  const bool paused = g_app.paused;
  const bool change_pending = IsDisplayModeChangePending();
  if (!change_pending) BeginFrameTarget();
  if (!paused) {
    // The display thread draws with the device's context during the task
    // frame; the window thread takes it back to compose and present.
    qv::gfx::Device* device = GetDevice();
    if (device != nullptr) device->ReleaseContext();
    TaskRunFrame();
    if (device != nullptr) device->AcquireContext();
  }
  int result = 0;
  // This part also runs while paused, so the window keeps being composed and presented although no
  // task runs.
  if (!change_pending) {
    ComposeFrame();
    EndFrameTarget();
    result = WaitFrame();
    PollInputDeviceSwitch();
    if (!IsPresentEnabled()) PresentMovieFrame();
  }
  // Detection comes directly before the step, so a request made here is taken up in the same pass.
  DetectDisplayModeChange(result);
  DisplayModeChangeStep();
  ApplyDelayedPause();
  ApplyPendingPresent();
  if (!change_pending) ShowGameError();
  return !IsQuitRequested();
}

namespace {

bool IsDirectory(const char* path) {
  struct stat st{};
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// VmHWM of /proc/self/status: the most memory the process held at once.
long PeakResidentKiB() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  }
  std::fclose(f);
  return kib;
}

// Saves what the last frame presented, for tests.
bool DumpBackBuffer(const std::string& path) {
  qv::gfx::Device* device = GetDevice();
  if (device == nullptr) return false;
  qv::gfx::Surface* back = nullptr;
  if (device->GetBackBuffer(&back) != qv::gfx::GfxResult::kOk) return false;
  std::vector<uint32_t> pixels;
  uint32_t width = 0, height = 0;
  const bool read = device->ReadPixels(back, &pixels, &width, &height) == qv::gfx::GfxResult::kOk;
  // The surface is released whether or not reading the pixels worked.
  back->Release();
  return read && qv::gfx::WritePngFile(path.c_str(), pixels, width, height);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "quorvale: %s\n", message.c_str());
  return 1;
}

}  // namespace

bool ApplyStoredSettings() {
  BeginStartupLoad();
  int result = 0;
  // Loads synchronously, as there is no frame loop yet. Results 1, 2 and 3 end the loop, and only
  // 1 counts as read.
  do {
    result = RunSaveLoadStep();
  } while (result != 1 && result != 2 && result != 3);
  EndSaveLoad();
  const bool read = result == 1;
  if (read) {
    int index = GetResolutionIndex();
    // A damaged or foreign index must not leave the table: -3 becomes 0 and 14 becomes 9.
    if (index < 0) index = 0;
    if (index >= 9) index = 9;
    SetResolutionIndex(index);
  } else {
    SetWindowClientSize(kResolutionTable[kDefaultResolutionRow].width,
                        kResolutionTable[kDefaultResolutionRow].height);
  }
  ClampScreenSize(read);
  return read;
}

int AppMain(int argc, char** argv) {
  qv::platform::LaunchOptions options;
  std::string error;
  if (!qv::platform::ParseLaunchOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "quorvale: %s\n%s", error.c_str(), qv::platform::LaunchUsage());
    return 1;
  }
  if (options.show_help) {
    std::fputs(qv::platform::LaunchUsage(), stdout);
    return 0;
  }

  if (ReadSettings(&error) == SettingsResult::kUnreadable) {
    return Fail(std::string("cannot read the settings file ") + kSettingsFileName + ": " + error);
  }
  if (!IsDirectory(GetDataFolder())) {
    return Fail(std::string("the data folder '") + GetDataFolder() +
                "' does not exist; set [database] path in " + kSettingsFileName);
  }
  if (!qv::platform::InitVideo(options.headless, &error)) {
    return Fail("cannot open a window (no video driver): " + error +
                "\n  run with --headless where no display is available");
  }
  // Static, so the adapter outlives every use through SetGfxAdapter, which is set back to null
  // before the program ends.
  static qv::gfx::GlAdapter gl_adapter(nullptr);
  SetGfxAdapter(&gl_adapter);
  FindAdapterFullScreenMode();
  ApplyStoredSettings();

  WindowParams params;
  params.SetWindowProc(&WndProc);
  params.SetClientSize(g_shell.client_width, g_shell.client_height);
  params.SetClassName(kAppTitle);
  params.SetDisplayMode(GetDisplayMode());
  params.SetIcon(nullptr, 101);
  if (!CreateAppWindow(params, &error)) {
    qv::platform::QuitVideo();
    return Fail("cannot create the window: " + error);
  }
  if (!StartupGame()) {
    qv::platform::QuitVideo();
    return Fail("the engine could not start");
  }
  SetDrawEnabled(true);

  long frames = 0;
  uint32_t traced_pressed = 0;
  bool dump_failed = false;
  for (;;) {
    // Frames count from 0, and a negative limit means no limit; a limit of 3 runs frames 0, 1 and
    // 2.
    if (options.frames >= 0 && frames >= options.frames) break;
    // Posted before the pass, so its message pump can already deliver the key in the frame it was
    // meant for.
    for (const auto& k : options.key_injections) {
      if (k.frame == frames) qv::platform::PostKeyEvent(k.scancode, k.down);
    }
    const bool go_on = RunFrameLoopOnce();
    if (frames == options.dump_frame && !DumpBackBuffer(options.dump_path)) {
      std::fprintf(stderr, "quorvale: cannot save frame %ld to %s\n", frames, options.dump_path.c_str());
      dump_failed = true;
    }
    // Prints only when the set of pressed buttons differs from the last one printed, so a held
    // button gives one line.
    if (options.trace_input && GetPadPressed() != traced_pressed) {
      traced_pressed = GetPadPressed();
      std::fprintf(stderr, "quorvale: frame %ld pressed 0x%x\n", frames, traced_pressed);
    }
    ++frames;
    if (!go_on) break;
  }
  // The engine goes first, while its window still exists; then the window, the adapter, the
  // achievements store and video follow.
  ShutdownGame();
  if (options.frames >= 0) {
    std::fprintf(stderr, "quorvale: ran %ld frames (MainThread %llu, DispThread %llu), peak resident %ld KiB\n",
                 frames, static_cast<unsigned long long>(MainThreadFrames()),
                 static_cast<unsigned long long>(DispThreadFrames()), PeakResidentKiB());
  }
  qv::platform::DestroyNativeWindow(g_shell.window);
  g_shell.window = nullptr;
  SetGfxAdapter(nullptr);
  qv::platform::AchievementStoreShutdown();
  qv::platform::QuitVideo();
  return dump_failed ? 1 : 0;
}
