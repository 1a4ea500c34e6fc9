/*
 * Turns one raw mouse sample a frame into button states, drag codes and a wheel code, and gives
 * them out through getters that hide them while the mouse is blocked. The window hooks write the
 * cursor and the non-client counters into g_mouse between polls; PollInputOnce then copies the
 * cursor, steps the buttons, derives the drags from them and counts the blocks down. The pad poll
 * comes last because it reads the mouse results of the same frame. The keyboard device is opened
 * and read here too, but the pad half turns the frame's keys into actions.
 */
#include "input/input.h"

#include "input/input_internal.h"
#include "input/input_pad.h"
#include "platform/window/input_devices.h"
#include "platform/window/window.h"

namespace {

using qv::platform::GetInputSource;
using qv::platform::MouseRead;
using qv::platform::MouseSample;

constexpr int kLeft = 0, kRight = 1, kMiddle = 2;
// A drag needs a motion of at least this many counts plus one in a frame.
constexpr int32_t kDragThreshold = 5;
// Frames a non-client press keeps its button deaf.
constexpr int32_t kNonClientFrames = 3;

enum NonClientCounter {
  kNcLeftDown,
  kNcLeftDouble,
  kNcRightDown,
  kNcRightDouble,
  kNcMiddleDown,
  kNcMiddleDouble,
  kNcCount,
};

struct ButtonMachine {
  int32_t state = kMouseUp;
  // Polls in a row with the button down; the fifth turns a press into a hold.
  int32_t hold = 0;
};

struct MouseState {
  bool device = false;
  bool keyboard = false;
  bool input_ready = false;
  int32_t x = 0, y = 0;  // written by the window procedure
  int32_t snapshot_x = 0, snapshot_y = 0;
  MouseButtonRecord records[2];  // left, right
  ButtonMachine buttons[3];      // left, right, middle
  bool drag_flag[2] = {false, false};
  int32_t drag_code[2] = {kDragNone, kDragNone};
  int32_t drag_amount[4] = {0, 0, 0, 0};  // up, down, left, right
  int32_t wheel = kWheelNone;
  // The two block fields move together: blocked is true exactly while block_frames is above 0.
  int32_t block_frames = 0;
  bool blocked = false;
  int32_t non_client[kNcCount] = {};
} g_mouse;

// The button's two counters sit side by side, in button order.
bool NonClient(int button) {
  return g_mouse.non_client[2 * button] > 0 || g_mouse.non_client[2 * button + 1] > 0;
}

// The left or right button's state; the release that ends a drag is no
// click.
int32_t DragButtonState(int button) {
  if (g_mouse.blocked || NonClient(button)) return kMouseUp;
  const int32_t state = g_mouse.buttons[button].state;
  if (state == kMouseReleased && g_mouse.drag_code[button] == kDragEnded) return kMouseUp;
  return state;
}

// A button held down for six polls and then let go reads pressed four times, held twice, released
// once and then up. The middle button passes no record, as no press position is kept for it.
void StepButton(ButtonMachine& b, bool down, MouseButtonRecord* record) {
  if (down) {
    ++b.hold;
    if (b.state == kMouseUp) {
      b.state = kMousePressed;
      if (record != nullptr) {
        record->press_x = g_mouse.x;
        record->press_y = g_mouse.y;
      }
    } else if (b.hold >= 5) {
      b.state = kMouseHeld;
    }
    return;
  }
  b.hold = 0;
  if (b.state == kMousePressed || b.state == kMouseHeld) {
    b.state = kMouseReleased;
  } else {
    b.state = kMouseUp;
    // Cleared a poll after the release, so the released frame still tells where the press began.
    if (record != nullptr) {
      record->press_x = 0;
      record->press_y = 0;
    }
  }
}

// Needs the button's state from this same poll, so StepButton has to run first. Motion before the
// fifth poll of a press starts no drag.
void StepDrag(int button, const MouseSample& s) {
  bool& flag = g_mouse.drag_flag[button];
  int32_t& code = g_mouse.drag_code[button];
  if (g_mouse.buttons[button].state != kMouseHeld) {
    code = flag ? kDragEnded : kDragNone;
    flag = false;
    return;
  }
  const bool up = s.dy < -kDragThreshold;
  const bool down = !up && s.dy > kDragThreshold;
  const bool left = s.dx < -kDragThreshold;
  const bool right = !left && s.dx > kDragThreshold;
  if (button == kLeft) {
    if (up) g_mouse.drag_amount[0] = -s.dy;
    if (down) g_mouse.drag_amount[1] = s.dy;
    if (left) g_mouse.drag_amount[2] = -s.dx;
    if (right) g_mouse.drag_amount[3] = s.dx;
  }
  // A held button at rest has no direction, but the flag stays set, so the release still counts as
  // the end of a drag.
  if (!(up || down || left || right)) {
    code = kDragNone;
    return;
  }
  flag = true;
  // Diagonals go first, since the single directions below would match them too. With the left
  // button, a motion of dx -8 and dy -7 is up-left, with 7 stored as the up amount and 8 as the
  // left one.
  if (up && left) {
    code = kDragUpLeft;
  } else if (up && right) {
    code = kDragUpRight;
  } else if (down && left) {
    code = kDragDownLeft;
  } else if (down && right) {
    code = kDragDownRight;
  } else if (up) {
    code = kDragUp;
  } else if (down) {
    code = kDragDown;
  } else if (left) {
    code = kDragLeft;
  } else {
    code = kDragRight;
  }
}

void ClearButtonRecords() {
  g_mouse.records[kLeft] = MouseButtonRecord{};
  g_mouse.records[kRight] = MouseButtonRecord{};
}

}  // namespace

// ------------------------------------------------------------ devices

bool CreateKeyboardDevice() {
  g_mouse.keyboard = GetInputSource().OpenKeyboard();
  return g_mouse.keyboard;
}

void ReleaseKeyboardDevice() {
  if (g_mouse.keyboard) GetInputSource().CloseKeyboard();
  g_mouse.keyboard = false;
}

bool ReadKeyboardForPoll(uint8_t* keys) {
  if (!g_mouse.keyboard) return false;
  qv::platform::InputSource& source = GetInputSource();
  return source.AcquireKeyboard() && source.ReadKeyboard(keys);
}

bool IsKeyboardKeyDown(int32_t code) {
  if (code < 0 || code >= qv::platform::kKeyStateSize || !g_mouse.keyboard) return false;
  uint8_t keys[qv::platform::kKeyStateSize];
  // A peek, so that the taps stay for the frame's poll.
  qv::platform::InputSource& source = GetInputSource();
  if (!source.AcquireKeyboard() || !source.PeekKeyboard(keys)) return false;
  return (keys[code] & 0x80) != 0;
}

void InitDirectInput() {
  g_mouse.device = GetInputSource().OpenMouse();
  if (!g_mouse.device) return;
  GetInputSource().AcquireMouse();
  ResetMouseState();
  SetMouseBlockFrames(0);
  ClearButtonRecords();
  g_mouse.x = g_mouse.y = 0;
  g_mouse.snapshot_x = g_mouse.snapshot_y = 0;
  g_mouse.input_ready = true;
}

void ReleaseDirectInput() {
  if (g_mouse.device) GetInputSource().CloseMouse();
  g_mouse.device = false;
}

bool IsInputReady() { return g_mouse.input_ready; }

// ------------------------------------------------------------ window hooks

void OnWindowActivate(int activation) {
  if (activation != 1 && activation != 2) return;
  // States from before the focus came back are dropped, or a button let go meanwhile would come
  // out as a fresh release.
  if (g_mouse.device && GetInputSource().AcquireMouse()) ResetMouseState();
}

void OnNonClientMouse(uint32_t message) {
  using namespace qv::platform;
  int counter = -1;
  switch (message) {
    case kMsgNcLButtonDown:
      counter = kNcLeftDown;
      break;
    case kMsgNcLButtonDblClk:
      counter = kNcLeftDouble;
      break;
    case kMsgNcRButtonDown:
      counter = kNcRightDown;
      break;
    case kMsgNcRButtonDblClk:
      counter = kNcRightDouble;
      break;
    case kMsgNcMButtonDown:
      counter = kNcMiddleDown;
      break;
    case kMsgNcMButtonDblClk:
      counter = kNcMiddleDouble;
      break;
    default:
      break;
  }
  // Each new press starts the count again at 3; CountDownMouseBlocks takes it to 0 over the next
  // three polls.
  if (counter >= 0) g_mouse.non_client[counter] = kNonClientFrames;
}

void OnMouseMove(int32_t x, int32_t y) {
  g_mouse.x = x;
  g_mouse.y = y;
}

void GetMouseSnapshot(int32_t* x, int32_t* y) {
  *x = g_mouse.snapshot_x;
  *y = g_mouse.snapshot_y;
}

// ------------------------------------------------------------ the poll

void PollMouse() {
  if (!g_mouse.device) return;
  MouseSample s;
  switch (GetInputSource().ReadMouse(&s)) {
    case MouseRead::kOk:
      break;
    // Lost access is asked for again and the states are reset, so that no press or drag spans the
    // gap.
    case MouseRead::kInputLost:
      GetInputSource().AcquireMouse();
      ResetMouseState();
      return;
    case MouseRead::kFailed:
      return;
  }
  for (MouseButtonRecord& r : g_mouse.records) {
    r.dx = s.dx;
    r.dy = s.dy;
    r.x = g_mouse.x;
    r.y = g_mouse.y;
  }
  StepButton(g_mouse.buttons[kMiddle], (s.buttons[2] & 0x80) != 0, nullptr);
  // The direction of the turn is kept, not its size.
  g_mouse.wheel = s.wheel > 0 ? kWheelAway : s.wheel < 0 ? kWheelToward : kWheelNone;
  StepButton(g_mouse.buttons[kLeft], (s.buttons[0] & 0x80) != 0, &g_mouse.records[kLeft]);
  StepButton(g_mouse.buttons[kRight], (s.buttons[1] & 0x80) != 0, &g_mouse.records[kRight]);
  // StepDrag writes just the directions past the threshold, so old amounts must go first.
  for (int32_t& a : g_mouse.drag_amount) a = 0;
  StepDrag(kLeft, s);
  StepDrag(kRight, s);
}

// Clearing the drag flags as well keeps the next poll from reporting the end of a drag that was
// cut off.
void ResetMouseState() {
  g_mouse.wheel = kWheelNone;
  for (ButtonMachine& b : g_mouse.buttons) b = ButtonMachine{};
  for (int i = 0; i < 2; ++i) {
    g_mouse.drag_flag[i] = false;
    g_mouse.drag_code[i] = kDragNone;
  }
  for (int32_t& a : g_mouse.drag_amount) a = 0;
}

void CountDownMouseBlocks() {
  for (int32_t& c : g_mouse.non_client) {
    if (c > 0) --c;
  }
}

int SetMouseBlockFrames(int32_t n) {
  g_mouse.block_frames = n > 0 ? n : 0;
  g_mouse.blocked = n > 0;
  return 0;
}

int32_t GetMouseBlockFrames() { return g_mouse.block_frames; }
bool IsMouseBlocked() { return g_mouse.blocked; }

void PollInputOnce() {
  g_mouse.snapshot_x = g_mouse.x;
  g_mouse.snapshot_y = g_mouse.y;
  PollMouse();
  // The block is counted down before PollPad, so the poll that brings it to 0 already lets clicks
  // and the wheel into the button mask. A block of 3 set between polls ends within the third.
  if (g_mouse.block_frames > 0 && --g_mouse.block_frames == 0) g_mouse.blocked = false;
  CountDownMouseBlocks();
  PollPad(0);
}

// ------------------------------------------------------------ getters

int32_t GetMouseLeftState() { return DragButtonState(kLeft); }
int32_t GetMouseRightState() { return DragButtonState(kRight); }

int32_t GetMouseMiddleState() {
  if (g_mouse.blocked || NonClient(kMiddle)) return kMouseUp;
  return g_mouse.buttons[kMiddle].state;
}

// The wheel belongs to no button, so non-client presses do not silence it.
int32_t GetMouseWheel() { return g_mouse.blocked ? kWheelNone : g_mouse.wheel; }

int32_t GetMouseLeftEvent() {
  if (g_mouse.blocked || NonClient(kLeft)) return kDragNone;
  return g_mouse.drag_code[kLeft];
}

int32_t GetMouseLeftDragAmount(int index) {
  if (g_mouse.blocked || NonClient(kLeft)) return 0;
  return LeftDragAmount(index);
}

bool GetMouseButtonPair(MouseButtonRecord* out, int button) {
  if (g_mouse.blocked) return false;
  if (button == kLeft) {
    // At the end of a drag the state getter answers up, but the drag code is still kDragEnded, so
    // the record is handed out for that frame too.
    if (GetMouseLeftEvent() == kDragNone && GetMouseLeftState() == kMouseUp) return false;
  } else if (button == kRight) {
    const int32_t code = NonClient(kRight) ? kDragNone : g_mouse.drag_code[kRight];
    if (code == kDragNone && GetMouseRightState() == kMouseUp) return false;
  } else {
    return false;
  }
  *out = g_mouse.records[button];
  return true;
}

bool GetMouseButtonRecord(MouseButtonRecord* out, int button) {
  // Unlike GetMouseButtonPair, this hands out the record of an idle button too, and non-client
  // presses do not hold it back.
  if (g_mouse.blocked || (button != kLeft && button != kRight)) return false;
  *out = g_mouse.records[button];
  return true;
}

int32_t GetMouseButtonStateCode(int button) {
  if (button < kLeft || button > kMiddle) return kMouseUp;
  return g_mouse.buttons[button].state;
}

int32_t LeftDragCode() { return g_mouse.drag_code[kLeft]; }

int32_t LeftDragAmount(int index) {
  if (index < 0 || index > 3) return 0;
  return g_mouse.drag_amount[index];
}
