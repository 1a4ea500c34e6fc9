#pragma once
// Keyboard and mouse: the devices, the calls the window procedure and the
// program's start-up and frame loop make, and the mouse as the game reads
// it. The pads, the key bindings and the button masks are in
// input/input_pad.h.
//
// All writers run on the window thread between task frames (message
// handlers and the frame poll); the frame threads read the getters during
// a frame. No lock is taken.
#include <cstdint>

// Start-up creates the keyboard and the pad records first, then the mouse;
// shutdown releases them in the other order.
void InitKeyboardAndPads();
void InitDirectInput();
void ReleaseDirectInput();
void ClearPadStates();

// Window procedure hooks. The activation code is the low word of the
// activation message (1 active, 2 click-active); the non-client message is
// one of the window layer's non-client button ids.
void OnWindowActivate(int activation);
void OnNonClientMouse(uint32_t message);
void OnMouseMove(int32_t x, int32_t y);

// The once-a-frame input poll of the frame loop, between the present and
// the pacing: cursor snapshot, mouse, block countdown, non-client
// countdown, pad.
void PollInputOnce();

// One mouse button's frame: the frame's relative motion, the cursor at the
// poll and the cursor in the frame the button went down (0 once it has been
// up for a whole frame).
struct MouseButtonRecord {
  int32_t dx = 0, dy = 0;
  int32_t x = 0, y = 0;
  int32_t press_x = 0, press_y = 0;
};

enum MouseButtonState : int32_t {
  kMouseUp = 0,
  kMousePressed = 1,   // the first four frames of a press
  kMouseHeld = 2,      // from the fifth frame of a press
  kMouseReleased = 3,  // the one frame after a press ends
};

enum MouseDragCode : int32_t {
  kDragNone = 0,
  kDragUp = 1,
  kDragDown = 2,
  kDragLeft = 3,
  kDragRight = 4,
  kDragUpLeft = 5,
  kDragUpRight = 6,
  kDragDownLeft = 7,
  kDragDownRight = 8,
  kDragEnded = 9,
};

enum MouseWheelCode : int32_t {
  kWheelNone = 0,
  kWheelAway = 4,    // turned away from the user
  kWheelToward = 5,  // turned toward the user
};

void PollMouse();
// Clears the wheel, the three button states and hold counters, the drags and
// the left drag amounts; the press positions stay.
void ResetMouseState();
void CountDownMouseBlocks();

// Keeps every mouse getter at 0 for the next n polls; 0 or less lifts the
// block at once. Returns 0.
int SetMouseBlockFrames(int32_t n);
int32_t GetMouseBlockFrames();
bool IsMouseBlocked();

// The getters answer 0 (false) while the mouse is blocked, and the button
// getters also while a non-client press of that button is being ignored.
// A release that ends a drag is no click: the state getters then answer 0.
int32_t GetMouseLeftState();
int32_t GetMouseRightState();
int32_t GetMouseMiddleState();
int32_t GetMouseWheel();
int32_t GetMouseLeftEvent();
// index 0 up, 1 down, 2 left, 3 right: the counts moved that way this frame
// while the left button was held (6 or more), else 0.
int32_t GetMouseLeftDragAmount(int index);
// button 0 left, 1 right: the record when the button has a state or a drag
// code to report.
bool GetMouseButtonPair(MouseButtonRecord* out, int button);
bool GetMouseButtonRecord(MouseButtonRecord* out, int button);
// The state code of button 0 left, 1 right, 2 middle as the poll left it,
// without the block, non-client and drag rules of the getters; 0 for any
// other button. The pointer's click counts a drag's release too.
int32_t GetMouseButtonStateCode(int button);

// Set once the mouse is up; the pointer reports no pointer before that.
bool IsInputReady();
// The cursor position taken at the start of the frame's poll.
void GetMouseSnapshot(int32_t* x, int32_t* y);

// Whether a key (key code 0..255) is down now, read from the keyboard
// itself rather than the frame's state; false when it cannot be read.
bool IsKeyboardKeyDown(int32_t code);
