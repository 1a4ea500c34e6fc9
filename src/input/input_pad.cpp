/*
 * Merges keys, mouse clicks, the wheel and the pad into one button mask and four stick bytes for
 * each poll, then derives the pressed, released and repeat masks by comparing with the poll
 * before. Actions 0 to 11 are the mask bits of the same number, and actions 12 to 19 drive the two
 * sticks. PollPad must run after the frame's mouse poll; the mask and stick getters then read the
 * record at g_polled_record and answer nothing while its input is blocked. The key table is shared
 * by the records, while each record has its own pad sources.
 */
#include "input/input_pad.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "input/input.h"
#include "input/input_internal.h"
#include "platform/window/input_devices.h"
#include "platform/window/key_codes.h"
#include "system/frame_time.h"

namespace {

using namespace qv::platform;

constexpr int kPadSourceCount = 25;
constexpr int kRecordCount = 4;
constexpr int kStickActionFirst = 12;
constexpr int kButtonActionCount = 12;

// The row is the action number. Slots left out are 0, which KeyDown takes as unbound.
constexpr int32_t kDefaultKeys[kInputActionCount][kKeySlotCount] = {
    {kKeyEscape, kKeyF1},
    {kKeySpace, kKeyF2},
    {kKeyUp},
    {kKeyRight},
    {kKeyDown},
    {kKeyLeft},
    {kKeyF11, kKeyQ},
    {kKeyF12, kKeyE},
    {kKeyO, kKeyNumpad2},
    {kKeyL, kKeyNumpad0, kKeyEnter},
    {kKeyK, kKeyNumpadDecimal, kKeyBackspace},
    {kKeyI, kKeyNumpad1},
    {kKeyW},
    {kKeyS},
    {kKeyA},
    {kKeyD},
    {kKeyNumpad8},
    {kKeyNumpad5},
    {kKeyNumpad4},
    {kKeyNumpad6},
};

// First source of each action; every second source is none.
constexpr int32_t kDefaultPadSources[kInputActionCount] = {0,  1,  2,  3,  4,  5,  6,  7,  10, 11,
                                                           12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

// The stick byte each stick action writes when driven fully; the right
// stick reaches only 64..191 from keys and pads.
struct StickTarget {
  bool right;
  bool vertical;
  // 128 is the middle of a stick byte; smaller is up or left, larger is down or right.
  uint8_t value;
};
// In the order of actions 12 to 19: up, down, left and right of the left stick, then the same for
// the right one.
constexpr StickTarget kStickTargets[8] = {
    {false, true, 0}, {false, true, 255}, {false, false, 0}, {false, false, 255},
    {true, true, 64}, {true, true, 191},  {true, false, 64}, {true, false, 191},
};

// The bits that auto-repeat, in the order the counters are kept.
constexpr PadButtons kRepeatBits[] = {0x4,   0x8,   0x10,  0x20,    0x40,    0x80,    0x100,
                                      0x200, 0x400, 0x800, 0x20000, 0x40000, 0x80000, 0x100000};
constexpr int kRepeatCount = sizeof(kRepeatBits) / sizeof(kRepeatBits[0]);

// The order in which the key-assignment screen looks for a held source.
constexpr int32_t kConfigSourceOrder[] = {2,  4,  5,  3,  1,  0,  8,  9,  6,  7,  12, 11,
                                          13, 10, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

class CInputKeybord {
 public:
  CInputKeybord() { std::memcpy(keys, kDefaultKeys, sizeof(keys)); }
  virtual ~CInputKeybord() = default;

  int32_t keys[kInputActionCount][kKeySlotCount];
};

class CXInputPad {
 public:
  virtual ~CXInputPad() = default;

  // Source 0 is a real pad input, not an empty slot, so InitKeyboardAndPads writes the default
  // sources after this call.
  void Clear() {
    state = PadSample{};
    user_index = 0;
    connected = 0;
    for (auto& row : sources) row[0] = row[1] = 0;
  }

  PadSample state;
  uint32_t user_index = 0;
  uint8_t connected = 0;
  int32_t sources[kInputActionCount][kPadSlotCount] = {};
};

struct PadRecord {
  PadButtons held = 0, pressed = 0, repeat = 0, fast_repeat = 0, released = 0;
  uint8_t left_x = 0, left_y = 0;
  // Nonzero makes PollPad turn the left stick into direction bits as well.
  uint8_t left_directions = 0;
  uint8_t right_x = 0, right_y = 0;
  uint8_t right_directions = 0;
  CXInputPad pad;
  uint8_t input_blocked = 0;
};

// slow and fast count up to a limit; each time it is passed, the counter is set back by its step
// and the step shrinks, so a held button repeats faster and faster until the step reaches its
// floor.
struct RepeatCounter {
  int32_t hold_frames = 0;
  int32_t slow = 0, slow_step = 6;
  int32_t fast = 0, fast_step = 3;
};

struct PadThresholdSet {
  int32_t stick;      // a stick direction is a source beyond it
  int32_t direction;  // an analogue stick direction counts beyond it
  int32_t dead_zone;  // analogue amounts start here
  int32_t trigger;
};

CInputKeybord g_keyboard;
PadRecord g_pads[kRecordCount];
int g_polled_record = 0;
// One set of counters serves whichever record is polled, so polling a second record would mix the
// two records' repeats.
RepeatCounter g_repeat[kRepeatCount];
// Set 0 is for play, set 1 for catching a source on the key-assignment screen, where just the
// stick and trigger values are used.
PadThresholdSet g_thresholds[2] = {{16383, 9830, 0, 102}, {16383, 0, 0, 102}};
uint8_t g_left_click_masked = 0;
uint8_t g_right_click_masked = 0;
uint8_t g_wheel_masked = 0;
uint8_t g_key_state[kKeyStateSize];

PadRecord& Polled() { return g_pads[g_polled_record]; }

// Stored bindings come from the settings file, so a code or source out of
// range binds nothing rather than indexing past a table.
bool KeyDown(int32_t code) { return code > 0 && code < kKeyStateSize && (g_key_state[code] & 0x80) != 0; }
bool IsPadSource(int32_t source) { return source >= 0 && source < kPadSourceNone; }
bool IsStickDirection(int32_t source) { return source >= 14 && source <= 21; }

void ActivePadSources(const PadSample& s, int32_t t, int32_t d, bool active[kPadSourceCount]) {
  // The button of each of sources 0..13.
  static constexpr uint16_t kButtonOf[14] = {
      kPadBack,
      kPadStart,
      kPadDpadUp,
      kPadDpadRight,
      kPadDpadDown,
      kPadDpadLeft,
      kPadLeftShoulder,
      kPadRightShoulder,
      kPadLeftThumb,
      kPadRightThumb,
      kPadY,
      kPadB,
      kPadA,
      kPadX,
  };
  for (int i = 0; i < 14; ++i) active[i] = (s.buttons & kButtonOf[i]) != 0;
  active[14] = s.ly > t;
  active[15] = s.ly < -t;
  active[16] = s.lx < -t;
  active[17] = s.lx > t;
  active[18] = s.ry > t;
  active[19] = s.ry < -t;
  active[20] = s.rx < -t;
  active[21] = s.rx > t;
  active[22] = s.left_trigger > d;
  active[23] = s.right_trigger > d;
  active[24] = false;
}

void SetStickByte(PadRecord& r, const StickTarget& t, uint8_t value) {
  if (t.right) {
    (t.vertical ? r.right_y : r.right_x) = value;
  } else {
    (t.vertical ? r.left_y : r.left_x) = value;
  }
}

void KeyboardToButtons(PadButtons& mask) {
  for (int action = 0; action < kButtonActionCount; ++action) {
    for (int32_t code : g_keyboard.keys[action]) {
      if (KeyDown(code)) mask |= PadButtons{1} << action;
    }
  }
  // The state getters already leave out blocked frames, non-client presses
  // and releases that end a drag.
  if (g_left_click_masked == 0 && GetMouseLeftState() == kMouseReleased) mask |= kButtonDecide;
  // A click acts when the button is let go, not when it goes down. The two buttons and the wheel
  // can each be masked while the keys go on working.
  if (g_right_click_masked == 0 && GetMouseRightState() == kMouseReleased) mask |= kButtonCancel;
  if (g_wheel_masked == 0) {
    const int32_t wheel = GetMouseWheel();
    if (wheel == kWheelAway) mask |= kButtonUp;
    if (wheel == kWheelToward) mask |= kButtonDown;
  }
}

// Buttons are matched first, then the stick actions in two passes: sources that are on or off,
// then analogue ones. The record's stick bytes must already be centred, because directions that
// nothing drives are not written.
void PadToButtons(PadRecord& r, PadButtons& mask) {
  if (r.pad.connected == 0) return;
  const PadThresholdSet& th = g_thresholds[0];
  const PadSample& s = r.pad.state;
  bool active[kPadSourceCount];
  ActivePadSources(s, th.stick, th.trigger, active);

  // Analogue amounts of sources 14..21.
  const int32_t axes[8] = {s.ly, s.ly, s.lx, s.lx, s.ry, s.ry, s.rx, s.rx};
  float amount[8];
  for (int i = 0; i < 8; ++i) {
    const int32_t axis = axes[i];
    const bool positive = i == 0 || i == 3 || i == 4 || i == 7;  // up and right
    const bool passes = positive ? axis > th.direction : axis < -th.direction;
    // The amount runs from 0 at the dead zone to 1 at full deflection. With direction and dead
    // zone at 10000, an axis at 21000 gives 11000 / 22767, about 0.48. The dead zone must stay
    // below 32767, or the divisor is no longer positive.
    amount[i] =
        passes ? static_cast<float>(std::abs(axis) - th.dead_zone) / static_cast<float>(32767 - th.dead_zone)
               : 0.0f;
  }

  for (int action = 0; action < kButtonActionCount; ++action) {
    for (int32_t source : r.pad.sources[action]) {
      if (IsPadSource(source) && active[source]) mask |= PadButtons{1} << action;
    }
  }

  bool done[8] = {};
  // A digital source drives its direction fully, and done keeps the analogue pass from weakening
  // that direction. Up and down share a byte, as do left and right, so of two active opposites in
  // this pass the later one stands.
  for (int i = 0; i < 8; ++i) {
    for (int32_t source : r.pad.sources[kStickActionFirst + i]) {
      if (IsPadSource(source) && !IsStickDirection(source) && active[source]) {
        SetStickByte(r, kStickTargets[i], kStickTargets[i].value);
        done[i] = true;
        break;
      }
    }
  }
  for (int i = 0; i < 8; ++i) {
    if (done[i]) continue;
    for (int32_t source : r.pad.sources[kStickActionFirst + i]) {
      if (!IsStickDirection(source)) continue;
      const float x = amount[source - 14];
      if (x <= 0.0f) continue;
      float value = 0.0f;
      // The left stick spans 0 to 255 and the right one 64 to 191. An amount of 0.48 upward
      // becomes 66 on the left stick and 97 on the right.
      switch (i) {
        case 0:
        case 2:
          value = 128.0f - 128.0f * x;
          break;
        case 1:
        case 3:
          value = 127.0f * x + 128.0f;
          break;
        case 4:
        case 6:
          value = 128.0f - 64.0f * x;
          break;
        default:
          value = 63.0f * x + 128.0f;
          break;
      }
      SetStickByte(r, kStickTargets[i], static_cast<uint8_t>(static_cast<int32_t>(value)));
      break;
    }
  }
}

// Runs after the pad so that a key overrides the stick in its direction, and a drag then overrides
// both on the right stick.
void KeyboardToSticks(PadRecord& r) {
  // Caps the drag at 128 counts and halves it, so 64 - 64 and 191 + 64 just stay within a byte. A
  // drag of 20 counts up gives 64 - 10 = 54.
  auto half = [](int32_t amount) { return (amount < 128 ? amount : 128) / 2; };
  for (int i = 0; i < 8; ++i) {
    for (int32_t code : g_keyboard.keys[kStickActionFirst + i]) {
      if (KeyDown(code)) {
        SetStickByte(r, kStickTargets[i], kStickTargets[i].value);
        break;
      }
    }
    // A left-button drag pushes the right stick, up to twice a pad's reach.
    const int32_t code = LeftDragCode();
    switch (kStickActionFirst + i) {
      case 16:
        if (code == kDragUp || code == kDragUpLeft || code == kDragUpRight) {
          r.right_y = static_cast<uint8_t>(64 - half(LeftDragAmount(0)));
        }
        break;
      case 17:
        if (code == kDragDown || code == kDragDownLeft || code == kDragDownRight) {
          r.right_y = static_cast<uint8_t>(191 + half(LeftDragAmount(1)));
        }
        break;
      case 18:
        if (code == kDragLeft || code == kDragUpLeft || code == kDragDownLeft) {
          r.right_x = static_cast<uint8_t>(64 - half(LeftDragAmount(2)));
        }
        break;
      case 19:
        if (code == kDragRight || code == kDragUpRight || code == kDragDownRight) {
          r.right_x = static_cast<uint8_t>(191 + half(LeftDragAmount(3)));
        }
        break;
      default:
        break;
    }
  }
}

// With a step of 1, a held bit repeats in poll 13, then 20, 26, 31, 35, 38 and 40, and every
// second poll from there. The fast repeat comes in polls 9, 13, 16, 18 and 19, then in each poll.
// The first poll of a press is added by PollPad.
void UpdateAutoRepeat(PadRecord& r, PadButtons mask, int32_t step) {
  for (int i = 0; i < kRepeatCount; ++i) {
    const PadButtons b = kRepeatBits[i];
    RepeatCounter& c = g_repeat[i];
    // released is still the last poll's here, so the hold count can be read in the frame of the
    // release and is cleared one poll later.
    if ((r.released & b) != 0) c.hold_frames = 0;
    if ((mask & b) != 0) {
      c.slow += step;
      c.hold_frames += step;
      if (c.slow > 12) {
        r.repeat |= b;
        c.slow = 12 - c.slow_step;
        c.slow_step = c.slow_step - 1 > 1 ? c.slow_step - 1 : 1;
      }
      c.fast += step;
      if (c.fast > 8) {
        r.fast_repeat |= b;
        c.fast = 8 - c.fast_step;
        c.fast_step = c.fast_step - 1 > 0 ? c.fast_step - 1 : 0;
      }
    } else {
      c.slow = 0;
      c.slow_step = 6;
      c.fast = 0;
      c.fast_step = 3;
    }
  }
}

float StickComponent(uint8_t byte, bool right, int32_t dead_zone) {
  const int32_t s = static_cast<int32_t>(byte) - 128;
  const int32_t magnitude = s < 0 ? -s : s;
  // The dead zone is in byte steps and is not subtracted from what passes it: with 20, byte 148
  // gives 0 and byte 149 on the left stick gives 21 / 128, about 0.16.
  if (magnitude - dead_zone <= 0) return 0.0f;
  // The right stick is at full deflection halfway out.
  const float v = std::min(static_cast<float>(magnitude) / (right ? 64.0f : 128.0f), 1.0f);
  return s < 0 ? -v : v;
}

bool GetStickVector(const PadRecord& r, Float4* out, int stick, int32_t dead_zone) {
  if (out == nullptr) return false;
  out->x = 0.0f;
  out->y = 0.0f;
  if (stick != 0 && stick != 1) return false;
  const bool right = stick == 1;
  const float x = StickComponent(right ? r.right_x : r.left_x, right, dead_zone);
  const float y = StickComponent(right ? r.right_y : r.left_y, right, dead_zone);
  if (x == 0.0f && y == 0.0f) return false;
  out->x = x;
  out->y = y;
  return true;
}

int32_t FirstActivePadSource(const PadSample& s, int32_t t, int32_t d) {
  bool active[kPadSourceCount];
  ActivePadSources(s, t, d, active);
  for (int32_t source : kConfigSourceOrder) {
    if (active[source]) return source;
  }
  return kPadSourceNone;
}

}  // namespace

// ------------------------------------------------------------ lifecycle

void InitKeyboardAndPads() {
  g_polled_record = 0;
  for (int i = 0; i < kRecordCount; ++i) {
    PadRecord& r = g_pads[i];
    r.left_directions = 0;
    r.pad.Clear();
    r.pad.user_index = static_cast<uint32_t>(i);
    for (int action = 0; action < kInputActionCount; ++action) {
      r.pad.sources[action][0] = kDefaultPadSources[action];
      r.pad.sources[action][1] = kPadSourceNone;
    }
    r.input_blocked = 0;
  }
  for (RepeatCounter& c : g_repeat) c.hold_frames = 0;
  std::memcpy(g_keyboard.keys, kDefaultKeys, sizeof(kDefaultKeys));
  CreateKeyboardDevice();
  GetInputSource().OpenPads();
}

void ClearPadStates() {
  for (PadRecord& r : g_pads) r.pad.Clear();
  GetInputSource().ClosePads();
  ReleaseKeyboardDevice();
}

void AddFixedKeyBindings() {
  int32_t keys[kKeySlotCount];
  GetActionKeys(10, keys);
  keys[1] = kKeyNumpad0;
  keys[2] = kKeyEnter;
  SetActionKeys(10, keys);
  GetActionKeys(9, keys);
  keys[1] = kKeyNumpadDecimal;
  keys[2] = kKeyBackspace;
  SetActionKeys(9, keys);
}

void SetPadThresholds() {
  // With the direction threshold equal to the dead zone, an analogue amount starts near 0 as soon
  // as it counts; at 9830 and 0 it would start at about 0.3.
  SetPadThresholdA(0, 10000);
  SetPadThresholdB(0, 10000);
  SetPadThresholdC(0, 10000);
  SetPadTriggerThreshold(0, 100);
  SetPadThresholdA(1, 20000);
  SetPadTriggerThreshold(1, 100);
}

// ------------------------------------------------------------ the poll

void PollPad(int record) {
  PadRecord& r = g_pads[record];
  float factor = GetFrameFactor();
  if (factor < 1.0f) factor = 1.0f;
  // The fraction is dropped: a factor of 1.9 counts as one frame, 2.0 as two. The floor of 1 above
  // keeps the counters moving when the factor is smaller.
  const auto step = static_cast<int32_t>(factor);

  if (!ReadKeyboardForPoll(g_key_state)) {
    // Nothing was read this frame: held keys and sticks stand, but the
    // one-frame masks must not act again. The hold counts of bits released
    // last frame are cleared here, as the next poll would have done.
    for (int i = 0; i < kRepeatCount; ++i) {
      if ((r.released & kRepeatBits[i]) != 0) g_repeat[i].hold_frames = 0;
    }
    r.pressed = r.released = r.repeat = r.fast_repeat = 0;
    return;
  }
  r.pad.connected = GetInputSource().ReadPad(r.pad.user_index, &r.pad.state) ? 1 : 0;

  PadButtons mask = 0;
  r.left_x = r.left_y = r.right_x = r.right_y = 128;
  KeyboardToButtons(mask);
  PadToButtons(r, mask);
  KeyboardToSticks(r);

  if (r.left_directions != 0) {
    if (r.left_y < 64) mask |= kButtonUp;
    if (r.left_y > 192) mask |= kButtonDown;
    if (r.left_x < 64) mask |= kButtonLeft;
    if (r.left_x > 192) mask |= kButtonRight;
  }
  if (r.right_directions != 0) {
    // These tests include 64 and 191 because keys and pads take the right stick no further; the
    // left stick reaches 0 and 255.
    if (r.right_y <= 64) mask |= kButtonRightStickUp;
    if (r.right_y >= 191) mask |= kButtonRightStickDown;
    if (r.right_x <= 64) mask |= kButtonRightStickLeft;
    if (r.right_x >= 191) mask |= kButtonRightStickRight;
  }

  // UpdateAutoRepeat adds bits without clearing, and must run before released is replaced below.
  r.repeat = 0;
  r.fast_repeat = 0;
  UpdateAutoRepeat(r, mask, step);

  // With held 0x6 and a new mask of 0x3, pressed is 0x1 and released is 0x4. held is replaced
  // last, as both need the old one.
  r.pressed = mask & ~r.held;
  r.released = r.held & ~mask;
  r.repeat |= r.pressed;
  r.fast_repeat |= r.pressed;
  r.held = mask;
}

// ------------------------------------------------------------ getters

PadButtons GetPadHeld() { return Polled().input_blocked == 1 ? 0 : Polled().held; }
// A block hides the masks but the poll goes on, so a button held throughout is not reported as
// newly pressed when the block ends.
PadButtons GetPadPressed() { return Polled().input_blocked == 1 ? 0 : Polled().pressed; }
PadButtons GetPadRepeat() { return Polled().input_blocked == 1 ? 0 : Polled().repeat; }
PadButtons GetPadRepeatFast() { return Polled().input_blocked == 1 ? 0 : Polled().fast_repeat; }
PadButtons GetPadReleased() { return Polled().input_blocked == 1 ? 0 : Polled().released; }

// For several bits the shortest hold counts: 30 and 4 give 4. Bits without a repeat counter are
// skipped, and a mask of nothing else gives 0.
int32_t GetPadHoldFrames(PadButtons mask) {
  if (Polled().input_blocked == 1) return 0;
  bool found = false;
  int32_t least = 0;
  for (int i = 0; i < kRepeatCount; ++i) {
    if ((mask & kRepeatBits[i]) == 0) continue;
    if (!found || g_repeat[i].hold_frames < least) least = g_repeat[i].hold_frames;
    found = true;
  }
  return least;
}

bool GetPadStick(Float4* out, int stick, int32_t dead_zone) {
  // The vector is cleared too, so a caller that ignores the result does not steer with an old
  // value.
  if (Polled().input_blocked == 1) {
    if (out != nullptr) *out = Float4{0.0f, 0.0f, 0.0f, 0.0f};
    return false;
  }
  return GetStickVector(Polled(), out, stick, dead_zone);
}

bool IsPadConnected() { return Polled().pad.connected != 0; }

// ------------------------------------------------------------ setters and tables

void SetInputBlocked(uint8_t flag) { Polled().input_blocked = flag; }
void SetStickLock(uint8_t flag) { Polled().left_directions = flag; }
uint8_t GetStickLock() { return Polled().left_directions; }

int SetKeyBindings(const int32_t table[kInputActionCount][kKeySlotCount]) {
  std::memcpy(g_keyboard.keys, table, sizeof(g_keyboard.keys));
  return 1;
}

int GetKeyBindings(int32_t table[kInputActionCount][kKeySlotCount]) {
  std::memcpy(table, g_keyboard.keys, sizeof(g_keyboard.keys));
  return 1;
}

bool SetActionKeys(int action, const int32_t keys[kKeySlotCount]) {
  if (action < 0 || action >= kInputActionCount) return false;
  std::memcpy(g_keyboard.keys[action], keys, sizeof(g_keyboard.keys[action]));
  return true;
}

bool GetActionKeys(int action, int32_t keys[kKeySlotCount]) {
  if (action < 0 || action >= kInputActionCount) return false;
  std::memcpy(keys, g_keyboard.keys[action], sizeof(g_keyboard.keys[action]));
  return true;
}

bool SetArray4Value(int32_t* row, int slot, int32_t code) {
  if (slot < 0 || slot >= kKeySlotCount) return false;
  row[slot] = code;
  return true;
}

int32_t GetArray4Value(const int32_t* row, int slot) {
  if (slot < 0 || slot >= kKeySlotCount) return 0;
  return row[slot];
}

// Points into the live table: what is written through it takes effect at the next poll that reads
// the keyboard.
int32_t* GetActionKeyRow(int action) {
  if (action < 0 || action >= kInputActionCount) return nullptr;
  return g_keyboard.keys[action];
}

// Writes to the table directly, so action and slot must be in range; a source out of range is
// ignored by the poll.
void SetPadSourceBinding(int32_t source, int action, int slot) {
  Polled().pad.sources[action][slot] = source;
}

void SetPadThresholdA(int set, int32_t value) {
  if (set == 0 || set == 1) g_thresholds[set].stick = value;
}
void SetPadThresholdB(int set, int32_t value) {
  if (set == 0 || set == 1) g_thresholds[set].direction = value;
}
void SetPadThresholdC(int set, int32_t value) {
  if (set == 0 || set == 1) g_thresholds[set].dead_zone = value;
}
void SetPadTriggerThreshold(int set, int32_t value) {
  if (set == 0 || set == 1) g_thresholds[set].trigger = value;
}

void SetPointerClickMasked(uint8_t flag) { g_left_click_masked = flag; }
uint8_t IsPointerClickMasked() { return g_left_click_masked; }
void SetWheelMasked(uint8_t flag) { g_wheel_masked = flag; }
uint8_t IsWheelMasked() { return g_wheel_masked; }
void SetPointerInputMasked(uint8_t flag) {
  g_left_click_masked = flag;
  g_right_click_masked = flag;
  g_wheel_masked = flag;
}

// Reads the pad afresh instead of waiting for the next poll, but does not look for one that the
// last poll found missing.
int32_t ReadPadSourceForConfig() {
  PadRecord& r = Polled();
  if (r.pad.connected == 0) return kPadSourceNone;
  r.pad.connected = GetInputSource().ReadPad(r.pad.user_index, &r.pad.state) ? 1 : 0;
  return FirstActivePadSource(r.pad.state, g_thresholds[1].stick, g_thresholds[1].trigger);
}
