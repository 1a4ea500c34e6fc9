#pragma once
// The application window over SDL2, shaped after the Win32 calls the shell
// makes: one window with a window procedure, a non-blocking message pump
// that turns SDL events into window messages, styles for the three display
// modes, and modal message boxes.
#include <cstdint>
#include <string>

namespace qv::platform {

struct NativeWindow;
using WindowHandle = NativeWindow*;

// Window messages the shell handles. The non-client button codes are a
// contiguous range the input layer tests against.
enum WindowMessageId : uint32_t {
  kMsgNull = 0x0000,
  kMsgCreate = 0x0001,
  kMsgDestroy = 0x0002,
  kMsgActivate = 0x0006,  // wparam low word: 0 inactive, 1 active, 2 click-active
  kMsgKillFocus = 0x0008,
  kMsgClose = 0x0010,
  kMsgQuit = 0x0012,
  kMsgSetCursor = 0x0020,
  kMsgNcMouseFirst = 0x00A1,  // 161: left button down
  kMsgNcLButtonDown = 0x00A1,
  kMsgNcLButtonUp = 0x00A2,
  kMsgNcLButtonDblClk = 0x00A3,
  kMsgNcRButtonDown = 0x00A4,
  kMsgNcRButtonUp = 0x00A5,
  kMsgNcRButtonDblClk = 0x00A6,
  kMsgNcMButtonDown = 0x00A7,
  kMsgNcMButtonUp = 0x00A8,
  kMsgNcMButtonDblClk = 0x00A9,
  kMsgNcMouseLast = 0x00A9,  // 169
  kMsgMouseMove = 0x0200,    // lparam: x in the low 16 bits, y in the high 16 bits (signed)
};

// Window styles of the display modes.
enum WindowStyleBits : uint32_t {
  kStyleCaptionWindow = 0x00CA0000u,  // caption, system menu, minimise box
  kStylePopupVisible = 0x90000000u,   // no border, visible
};

using WindowProcedure = intptr_t (*)(WindowHandle window, uint32_t message, uintptr_t wparam,
                                     intptr_t lparam);

struct WindowMessage {
  WindowHandle window = nullptr;
  uint32_t message = kMsgNull;
  uintptr_t wparam = 0;
  intptr_t lparam = 0;
};

// Starts SDL's video (and events). Headless selects the offscreen video
// driver and the dummy audio driver, whatever SDL_VIDEODRIVER and
// SDL_AUDIODRIVER say. Otherwise only a driver that shows a window on a
// display is accepted. False with a reason when no such driver can be
// started.
bool InitVideo(bool headless, std::string* error);
// Before InitVideo: a headless run records its sound mix into this file
// through SDL's disk audio driver, at the driver's real-time pace, in
// place of the dummy driver. Empty: the dummy driver.
void SetHeadlessAudioFile(const std::string& path);
void QuitVideo();
bool IsHeadless();

// The primary display's current size.
bool GetDesktopSize(int* width, int* height);

// Window size (with borders) for a client size in a style.
void AdjustWindowSizeForStyle(uint32_t style, int* width, int* height);

WindowHandle CreateNativeWindow(const char* title, int x, int y, int width, int height, uint32_t style,
                                WindowProcedure procedure, std::string* error);
void DestroyNativeWindow(WindowHandle window);
void SetNativeWindowStyle(WindowHandle window, uint32_t style);
// Places the window rectangle (borders included); topmost keeps it above
// other windows.
void PlaceNativeWindow(WindowHandle window, int x, int y, int width, int height, bool topmost);
void ShowNativeWindow(WindowHandle window);
bool IsNativeWindowMinimised(WindowHandle window);
void GetNativeClientSize(WindowHandle window, int* width, int* height);
bool IsNativeWindowTopmost(WindowHandle window);
uint32_t GetNativeWindowStyle(WindowHandle window);
// The SDL window behind a handle, for the device and input layers.
void* GetSdlWindow(WindowHandle window);

// Takes the next waiting message without blocking; false when none waits.
bool PeekWindowMessage(WindowMessage* out);
intptr_t DispatchWindowMessage(const WindowMessage& message);
intptr_t DefaultWindowProcedure(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Queues the quit message the pump stops on.
void PostQuitMessage(int exit_code);
// Queues a message for the window, as the system would (tests and the
// display layer use it).
void PostWindowMessage(WindowHandle window, uint32_t message, uintptr_t wparam, intptr_t lparam);
// Queues a key press or release as the keyboard would (tests).
void PostKeyEvent(int sdl_scancode, bool down);
// Arrow cursor, shown.
void RestoreArrowCursor();

enum class MessageBoxAnswer { kOk, kYes, kNo };
enum class MessageBoxKind { kOk, kYesNo };

// Modal message box. The text is also written to stderr. When no window
// system is available (headless, or SDL cannot show one), answers
// default_answer at once instead of blocking. While the box is open,
// `abandon` (when given) is asked a few times a second; once it answers
// true the box is closed and counts as answered with default_answer.
MessageBoxAnswer ShowMessageBox(WindowHandle owner, const char* text, const char* title, MessageBoxKind kind,
                                bool topmost, MessageBoxAnswer default_answer, bool (*abandon)() = nullptr);

}  // namespace qv::platform
