#include "platform/window/window.h"

#include <SDL.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/window/loaded_libraries.h"

namespace qv::platform {

struct NativeWindow {
  SDL_Window* sdl = nullptr;
  WindowProcedure procedure = nullptr;
  uint32_t style = 0;
  bool topmost = false;
};

namespace {

bool g_video_started = false;
bool g_headless = false;
Uint32 g_quit_event = 0;
Uint32 g_post_event = 0;
// A single SDL event can become several messages (focus loss is an
// inactive activation followed by a focus loss).
std::deque<WindowMessage> g_pending;
NativeWindow* g_window = nullptr;

intptr_t PackPoint(int x, int y) {
  uint32_t lo = static_cast<uint16_t>(static_cast<int16_t>(x));
  uint32_t hi = static_cast<uint16_t>(static_cast<int16_t>(y));
  return static_cast<intptr_t>(static_cast<uint32_t>(lo | (hi << 16)));
}

void Queue(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  g_pending.push_back(WindowMessage{g_window, message, wparam, lparam});
}

void Translate(const SDL_Event& e) {
  if (e.type == g_quit_event && g_quit_event != 0) {
    Queue(kMsgQuit, static_cast<uintptr_t>(e.user.code), 0);
    return;
  }
  if (e.type == g_post_event && g_post_event != 0) {
    g_pending.push_back(WindowMessage{static_cast<WindowHandle>(e.user.data1),
                                      static_cast<uint32_t>(e.user.code),
                                      reinterpret_cast<uintptr_t>(e.user.data2), 0});
    return;
  }
  switch (e.type) {
    case SDL_QUIT:  // also what SIGINT and SIGTERM become
      Queue(kMsgClose, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          Queue(kMsgClose, 0, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          Queue(kMsgActivate, 1, 0);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          Queue(kMsgActivate, 0, 0);
          Queue(kMsgKillFocus, 0, 0);
          break;
        case SDL_WINDOWEVENT_MOVED:
          // Moving the window means its title bar was held: the nearest
          // thing to a non-client button press that SDL reports.
          Queue(kMsgNcLButtonDown, 0, 0);
          break;
        default:
          break;
      }
      break;
    case SDL_MOUSEMOTION:
      Queue(kMsgMouseMove, 0, PackPoint(e.motion.x, e.motion.y));
      break;
    default:
      break;
  }
}

// libwayland finds the compositor's socket through XDG_RUNTIME_DIR, unless
// WAYLAND_DISPLAY is the socket's absolute path.
bool IsWaylandReachable() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  return (runtime != nullptr && runtime[0] != '\0') || (display != nullptr && display[0] == '/');
}

// SDL tries Wayland when X11 does not open. With no way to reach a
// compositor all the Wayland library does is print its own complaint about
// XDG_RUNTIME_DIR before anything of ours, so the driver is left out (unless
// the player chose the drivers) and our message says what was missing.
void LeaveOutUnreachableWayland() {
  if (IsWaylandReachable() || std::getenv("SDL_VIDEODRIVER") != nullptr) return;
  std::string drivers;
  for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (name == nullptr || std::strcmp(name, "wayland") == 0) continue;
    if (!drivers.empty()) drivers += ',';
    drivers += name;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
}

// What was looked for, when no driver that shows anything opened.
std::string DescribeMissingDisplay() {
  const char* x = std::getenv("DISPLAY");
  std::string text = x == nullptr || x[0] == '\0' ? std::string("DISPLAY is not set")
                                                  : std::string("the X display '") + x + "' did not open";
  text += IsWaylandReachable() ? "; no Wayland display answered"
                               : "; XDG_RUNTIME_DIR is not set, so no Wayland display can be reached";
  return text;
}

std::string& HeadlessAudioFile() {
  static std::string path;
  return path;
}

bool IsDisplayVideoDriver(const char* name) {
  // SDL's drivers that draw nowhere: offscreen, and dummy with its evdev
  // variant.
  return name != nullptr && std::strcmp(name, "offscreen") != 0 && std::strcmp(name, "dummy") != 0 &&
         std::strcmp(name, "evdev") != 0;
}

}  // namespace

void SetHeadlessAudioFile(const std::string& path) { HeadlessAudioFile() = path; }

bool InitVideo(bool headless, std::string* error) {
  if (g_video_started) return true;
  g_headless = headless;
  if (headless) {
    // Override priority: SDL_VIDEODRIVER and SDL_AUDIODRIVER in the
    // environment would otherwise win over a plain hint.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    if (HeadlessAudioFile().empty()) {
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    } else {
      // The driver's own pace (one buffer's time per write) is real time;
      // a delay in the environment would change it.
      SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "disk", SDL_HINT_OVERRIDE);
      setenv("SDL_DISKAUDIOFILE", HeadlessAudioFile().c_str(), 1);
      unsetenv("SDL_DISKAUDIODELAY");
    }
  } else {
    LeaveOutUnreachableWayland();
  }
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    if (error) *error = SDL_GetError();
    return false;
  }
  // Without a display SDL falls back to a driver that shows nothing, and
  // the program would run unseen until killed.
  if (!headless && !IsDisplayVideoDriver(SDL_GetCurrentVideoDriver())) {
    if (error) {
      const char* driver = SDL_GetCurrentVideoDriver();
      const char* chosen = std::getenv("SDL_VIDEODRIVER");
      *error = chosen != nullptr ? std::string("SDL_VIDEODRIVER=") + chosen + " chose SDL's '"
                                 : DescribeMissingDisplay() + "; SDL fell back to its '";
      *error += std::string(driver ? driver : "?") + "' video driver, which shows nothing";
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return false;
  }
  g_quit_event = SDL_RegisterEvents(2);
  if (g_quit_event != static_cast<Uint32>(-1)) {
    g_post_event = g_quit_event + 1;
  } else {
    g_quit_event = 0;
  }
  g_video_started = true;
  return true;
}

void QuitVideo() {
  if (!g_video_started) return;
  g_pending.clear();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  g_video_started = false;
}

bool IsHeadless() { return g_headless; }

bool GetDesktopSize(int* width, int* height) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return false;
  *width = mode.w;
  *height = mode.h;
  return true;
}

void AdjustWindowSizeForStyle(uint32_t style, int* width, int* height) {
  // SDL places and sizes the client area itself; the border is the window
  // manager's and unknown before the window exists, so the window size is
  // the client size. With a live captioned window we add its real borders.
  if (style == kStyleCaptionWindow && g_window != nullptr && g_window->sdl != nullptr &&
      g_window->style == kStyleCaptionWindow) {
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(g_window->sdl, &top, &left, &bottom, &right) == 0) {
      *width += left + right;
      *height += top + bottom;
    }
  }
}

WindowHandle CreateNativeWindow(const char* title, int x, int y, int width, int height, uint32_t style,
                                WindowProcedure procedure, std::string* error) {
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;  // the GL device draws into it
  if (style != kStyleCaptionWindow) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* sdl = SDL_CreateWindow(title, x, y, width, height, flags);
  if (sdl == nullptr) {
    if (error) *error = SDL_GetError();
    return nullptr;
  }
  KeepLoadedLibrariesForLeakCheck();  // a GL window loads the GL driver
  auto* window = new NativeWindow{sdl, procedure, style, false};
  g_window = window;
  WindowMessage create{window, kMsgCreate, 0, 0};
  DispatchWindowMessage(create);
  return window;
}

void DestroyNativeWindow(WindowHandle window) {
  if (window == nullptr) return;
  if (g_window == window) g_window = nullptr;
  SDL_DestroyWindow(window->sdl);
  delete window;
}

void SetNativeWindowStyle(WindowHandle window, uint32_t style) {
  if (window == nullptr) return;
  window->style = style;
  SDL_SetWindowBordered(window->sdl, style == kStyleCaptionWindow ? SDL_TRUE : SDL_FALSE);
}

void PlaceNativeWindow(WindowHandle window, int x, int y, int width, int height, bool topmost) {
  if (window == nullptr) return;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (window->style == kStyleCaptionWindow) {
    SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right);
  }
  SDL_SetWindowSize(window->sdl, width - left - right, height - top - bottom);
  SDL_SetWindowPosition(window->sdl, x + left, y + top);
  SDL_SetWindowAlwaysOnTop(window->sdl, topmost ? SDL_TRUE : SDL_FALSE);
  window->topmost = topmost;
}

void ShowNativeWindow(WindowHandle window) {
  if (window != nullptr) SDL_ShowWindow(window->sdl);
}

bool IsNativeWindowMinimised(WindowHandle window) {
  return window != nullptr && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_MINIMIZED) != 0;
}

void GetNativeClientSize(WindowHandle window, int* width, int* height) {
  *width = *height = 0;
  if (window != nullptr) SDL_GetWindowSize(window->sdl, width, height);
}

bool IsNativeWindowTopmost(WindowHandle window) { return window != nullptr && window->topmost; }

uint32_t GetNativeWindowStyle(WindowHandle window) { return window ? window->style : 0; }

void* GetSdlWindow(WindowHandle window) { return window ? window->sdl : nullptr; }

bool PeekWindowMessage(WindowMessage* out) {
  if (g_pending.empty()) {
    SDL_Event e;
    while (g_pending.empty() && SDL_PollEvent(&e)) Translate(e);
  }
  if (g_pending.empty()) return false;
  *out = g_pending.front();
  g_pending.pop_front();
  return true;
}

intptr_t DispatchWindowMessage(const WindowMessage& message) {
  WindowHandle window = message.window;
  if (window != nullptr && window->procedure != nullptr) {
    return window->procedure(window, message.message, message.wparam, message.lparam);
  }
  return DefaultWindowProcedure(window, message.message, message.wparam, message.lparam);
}

intptr_t DefaultWindowProcedure(WindowHandle, uint32_t, uintptr_t, intptr_t) { return 0; }

void PostQuitMessage(int exit_code) {
  if (g_quit_event == 0) return;
  SDL_Event e{};
  e.type = g_quit_event;
  e.user.code = exit_code;
  SDL_PushEvent(&e);
}

void PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t) {
  if (g_post_event == 0) return;
  SDL_Event e{};
  e.type = g_post_event;
  e.user.code = static_cast<Sint32>(message);
  e.user.data1 = window;
  e.user.data2 = reinterpret_cast<void*>(wparam);
  SDL_PushEvent(&e);
}

void PostKeyEvent(int sdl_scancode, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = static_cast<SDL_Scancode>(sdl_scancode);
  e.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sdl_scancode));
  if (g_window != nullptr) e.key.windowID = SDL_GetWindowID(g_window->sdl);
  SDL_PushEvent(&e);
}

void RestoreArrowCursor() {
  if (g_headless) return;
  static SDL_Cursor* arrow = nullptr;
  if (arrow == nullptr) arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (arrow != nullptr && SDL_GetCursor() != arrow) SDL_SetCursor(arrow);
}

namespace {

// One box, shown on a thread of its own so that its caller can stop
// waiting for it. The strings and buttons live here while the thread runs.
struct BoxCall {
  std::string title;
  std::string text;
  SDL_MessageBoxButtonData buttons[2] = {};
  SDL_MessageBoxData data{};
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int status = -1;
  int pressed = -1;
  long thread_id = 0;
};

// SDL shows a box from a child process of the calling thread (or through
// a helper program it starts): ending those children closes the box. Not
// SIGTERM: a forked child still has the program's handler for it.
void CloseBoxChildren(long thread_id) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%ld/children", thread_id);
  FILE* f = std::fopen(path, "r");
  if (f == nullptr) return;
  int pid = 0;
  while (std::fscanf(f, "%d", &pid) == 1) {
    if (pid > 0) ::kill(pid, SIGKILL);
  }
  std::fclose(f);
}

}  // namespace

MessageBoxAnswer ShowMessageBox(WindowHandle owner, const char* text, const char* title, MessageBoxKind kind,
                                bool topmost, MessageBoxAnswer default_answer, bool (*abandon)()) {
  std::fprintf(stderr, "%s: %s\n", title, text);
  if (g_headless || !g_video_started) return default_answer;
  if (abandon != nullptr && abandon()) return default_answer;
  auto call = std::make_shared<BoxCall>();
  call->title = title != nullptr ? title : "";
  call->text = text != nullptr ? text : "";
  if (kind == MessageBoxKind::kYesNo) {
    call->buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 1, "Yes"};
    call->buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "No"};
  } else {
    call->buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 1,
                        "OK"};
  }
  SDL_MessageBoxData& data = call->data;
  data.flags = kind == MessageBoxKind::kYesNo ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_ERROR;
  data.window = owner ? owner->sdl : nullptr;
  data.title = call->title.c_str();
  data.message = call->text.c_str();
  data.numbuttons = kind == MessageBoxKind::kYesNo ? 2 : 1;
  data.buttons = call->buttons;
  (void)topmost;  // SDL's message boxes are modal dialogs above their owner
  std::thread shower([call] {
    {
      std::lock_guard<std::mutex> lock(call->mutex);
      call->thread_id = static_cast<long>(::syscall(SYS_gettid));
    }
    int pressed = -1;
    const int status = SDL_ShowMessageBox(&call->data, &pressed);
    std::lock_guard<std::mutex> lock(call->mutex);
    call->status = status;
    call->pressed = pressed;
    call->done = true;
    call->finished.notify_all();
  });
  std::unique_lock<std::mutex> lock(call->mutex);
  bool abandoned = false;
  while (!call->done) {
    call->finished.wait_for(lock, std::chrono::milliseconds(50));
    if (call->done || abandon == nullptr || !abandon()) continue;
    abandoned = true;
    CloseBoxChildren(call->thread_id);
    call->finished.wait_for(lock, std::chrono::milliseconds(250), [&call] { return call->done; });
    break;
  }
  const bool done = call->done;
  const int status = call->status;
  const int pressed = call->pressed;
  lock.unlock();
  // A box that would not close keeps its thread; the call's record is
  // shared, so the thread may finish after this returns.
  if (done) {
    shower.join();
  } else {
    shower.detach();
  }
  if (abandoned || status != 0 || pressed < 0) return default_answer;
  if (kind == MessageBoxKind::kOk) return MessageBoxAnswer::kOk;
  return pressed == 1 ? MessageBoxAnswer::kYes : MessageBoxAnswer::kNo;
}

}  // namespace qv::platform
