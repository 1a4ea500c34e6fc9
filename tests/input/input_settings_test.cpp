// The settings' key and button assignments as the input system gets them,
// and the switch between keyboard and pad.
#include "input/input_settings.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "input/input.h"
#include "input/input_pad.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"

using namespace qv::platform;

namespace {

class InputSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetInputSourceForTesting(&source_);
    // The engine's start-up.
    InitKeyboardAndPads();
    AddFixedKeyBindings();
    SetPadThresholds();
    ResetSystemSettings();
    // Mouse state left by other suites would add wheel and click buttons.
    ResetMouseState();
    SetStickLock(0);
    Frame();
    Frame();
  }
  void TearDown() override {
    ClearPadStates();
    SetInputSourceForTesting(nullptr);
    ResetSystemSettings();
  }
  void Frame() { PollInputOnce(); }

  std::vector<int32_t> KeyRow(int row) {
    int32_t table[kInputActionCount][kKeySlotCount];
    GetKeyBindings(table);
    return std::vector<int32_t>(table[row], table[row] + kKeySlotCount);
  }
  std::vector<int32_t> KeyTable() {
    int32_t table[kInputActionCount][kKeySlotCount];
    GetKeyBindings(table);
    return std::vector<int32_t>(&table[0][0], &table[0][0] + kInputActionCount * kKeySlotCount);
  }
  // The buttons and both sticks that one pad state drives, keys all up.
  struct Driven {
    PadButtons held;
    Float4 left, right;
  };
  Driven DriveThePad(const PadSample& state) {
    source_.ReleaseAllKeys();
    source_.pad_connected = true;
    source_.pad = state;
    Frame();
    Driven d{GetPadHeld(), {}, {}};
    GetPadStick(&d.left, 0, 0);
    GetPadStick(&d.right, 1, 0);
    source_.pad = PadSample{};
    Frame();
    return d;
  }
  // What pressing every key and every pad button at once gives.
  PadButtons EverythingHeld() {
    for (int32_t code = 1; code < kKeyStateSize; ++code) source_.PressKey(code);
    source_.pad_connected = true;
    source_.pad = PadSample{};
    source_.pad.buttons = 0xFFFF;
    source_.pad.left_trigger = source_.pad.right_trigger = 255;
    Frame();
    const PadButtons held = GetPadHeld();
    source_.ReleaseAllKeys();
    source_.pad = PadSample{};
    Frame();
    return held;
  }

  ScriptedInputSource source_;
};

using RecordBytes = std::array<uint8_t, sizeof(SystemSettings)>;

RecordBytes RecordNow() {
  RecordBytes bytes;
  CopySystemSettingsOut(bytes.data());
  return bytes;
}

// "" when only the device field (bytes 60..63) differs and it holds
// `device`; else what else changed.
std::string ChangedBeyondDevice(const RecordBytes& before, const RecordBytes& after, int device) {
  constexpr size_t kDeviceOffset = offsetof(SystemSettings, input_device);
  for (size_t i = 0; i < before.size(); ++i) {
    if (i >= kDeviceOffset && i < kDeviceOffset + 4) continue;
    if (before[i] != after[i]) return "record byte " + std::to_string(i) + " changed";
  }
  SystemSettings record;
  std::memcpy(&record, after.data(), sizeof record);
  if (record.input_device != device) return "device field is " + std::to_string(record.input_device);
  return "";
}

// Every file under the user data folder: a switch must not save anything.
std::set<std::string> UserDataFiles() {
  std::set<std::string> files;
  const char* home = std::getenv("XDG_DATA_HOME");
  std::error_code error;
  if (home == nullptr || !std::filesystem::is_directory(home, error)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home, error)) {
    files.insert(entry.path().string() + ":" +
                 std::to_string(entry.is_regular_file(error) ? entry.file_size(error) : 0));
  }
  return files;
}

// Row r of the key table after the default keyboard bindings apply.
const int32_t kDefaultRows[kInputActionCount] = {
    kKeyH, kKeyTab, kKeyUp, kKeyRight, kKeyDown, kKeyLeft, kKeyQ,       kKeyR,       kKeyO,       kKeyL,
    kKeyK, kKeyI,   kKeyW,  kKeyS,     kKeyA,    kKeyD,    kKeyNumpad8, kKeyNumpad5, kKeyNumpad4, kKeyNumpad6,
};

}  // namespace

TEST_F(InputSettingsTest, DeviceSwitchStartsWithTheDeviceAtHandAndFollowsThePad) {
  // The switch starts once per process and has no way back: this test
  // alone starts it, and only on its first run.
  static bool started_here = false;
  if (started_here) GTEST_SKIP() << "the device switch was started by an earlier run in this process";
  started_here = true;
  const std::set<std::string> files_before = UserDataFiles();

  // Nothing switches before the start: neither the record nor the bindings.
  source_.pad_connected = true;
  Frame();
  RecordBytes record = RecordNow();
  const std::vector<int32_t> keys_before = KeyTable();
  EXPECT_FALSE(PollInputDeviceSwitch());
  EXPECT_EQ(RecordNow(), record);
  EXPECT_EQ(KeyTable(), keys_before);
  source_.pad_connected = false;
  Frame();

  InitInputDeviceSwitch();
  EXPECT_EQ(GetInputDevice(), kInputDeviceKeyboard);
  EXPECT_EQ(ChangedBeyondDevice(record, RecordNow(), kInputDeviceKeyboard), "");
  EXPECT_EQ(KeyRow(10), (std::vector<int32_t>{kKeyK, 0, 0, 0}));  // the fixed keys are gone
  EXPECT_FALSE(PollInputDeviceSwitch());

  // A pad comes: pad play in the same frame, and no key acts.
  source_.pad_connected = true;
  Frame();
  record = RecordNow();
  EXPECT_TRUE(PollInputDeviceSwitch());
  EXPECT_EQ(GetInputDevice(), kInputDevicePad);
  EXPECT_EQ(ChangedBeyondDevice(record, RecordNow(), kInputDevicePad), "");
  EXPECT_EQ(KeyTable(), std::vector<int32_t>(kInputActionCount * kKeySlotCount, 0));
  EXPECT_FALSE(PollInputDeviceSwitch());
  source_.pad.buttons = kPadA;
  source_.PressKey(kKeyL);
  Frame();
  EXPECT_EQ(GetPadHeld(), kButtonDecide);

  // The pad goes while in use: the keyboard bindings are back before the
  // next poll reads the keys.
  source_.pad_connected = false;
  Frame();
  record = RecordNow();
  EXPECT_TRUE(PollInputDeviceSwitch());
  EXPECT_EQ(GetInputDevice(), kInputDeviceKeyboard);
  EXPECT_EQ(ChangedBeyondDevice(record, RecordNow(), kInputDeviceKeyboard), "");
  for (int row = 0; row < kInputActionCount; ++row) {
    EXPECT_EQ(KeyRow(row), (std::vector<int32_t>{kDefaultRows[row], 0, 0, 0})) << "row " << row;
  }
  Frame();
  EXPECT_EQ(GetPadHeld(), kButtonCancel);
  EXPECT_FALSE(PollInputDeviceSwitch());

  // The start runs once.
  source_.pad_connected = true;
  Frame();
  record = RecordNow();
  InitInputDeviceSwitch();
  EXPECT_EQ(GetInputDevice(), kInputDeviceKeyboard);
  EXPECT_EQ(RecordNow(), record);
  EXPECT_EQ(UserDataFiles(), files_before);
}

TEST_F(InputSettingsTest, DefaultBindingsOfEachDevice) {
  ApplyInputBindings();
  for (int row = 0; row < kInputActionCount; ++row) {
    EXPECT_EQ(KeyRow(row), (std::vector<int32_t>{kDefaultRows[row], 0, 0, 0})) << "row " << row;
  }
  EXPECT_EQ(EverythingHeld() & 0xFFFu, 0xFFFu);
  // With the keyboard in use every pad source of every row is none: no
  // button, trigger or stick of the pad drives anything.
  for (int16_t extreme : {int16_t{32767}, int16_t{-32768}}) {
    SCOPED_TRACE(extreme);
    PadSample all;
    all.buttons = 0xFFFF;
    all.left_trigger = all.right_trigger = 255;
    all.lx = all.ly = all.rx = all.ry = extreme;
    const Driven d = DriveThePad(all);
    EXPECT_EQ(d.held, 0u);
    EXPECT_EQ(d.left.x, 0.0f);
    EXPECT_EQ(d.left.y, 0.0f);
    EXPECT_EQ(d.right.x, 0.0f);
    EXPECT_EQ(d.right.y, 0.0f);
  }

  SetInputDevice(kInputDevicePad);
  ApplyInputBindings();
  for (int row = 0; row < kInputActionCount; ++row) {
    EXPECT_EQ(KeyRow(row), (std::vector<int32_t>{0, 0, 0, 0})) << "row " << row;
  }
  struct Case {
    uint16_t button;
    PadButtons bit;
  };
  // Row r's first source is the set-0 source of the action feeding it; row
  // 10 (decide) gets source 12, the A button. The stick presses are unbound.
  const Case cases[] = {{kPadBack, 0x1},
                        {kPadStart, 0x2},
                        {kPadDpadUp, kButtonUp},
                        {kPadDpadRight, kButtonRight},
                        {kPadDpadDown, kButtonDown},
                        {kPadDpadLeft, kButtonLeft},
                        {kPadLeftShoulder, 0x40},
                        {kPadRightShoulder, 0x80},
                        {kPadY, 0x100},
                        {kPadB, kButtonCancel},
                        {kPadA, kButtonDecide},
                        {kPadX, 0x800},
                        {kPadLeftThumb, 0},
                        {kPadRightThumb, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    source_.pad.buttons = c.button;
    source_.PressKey(kDefaultRows[10]);
    Frame();
    EXPECT_EQ(GetPadHeld(), c.bit);
  }
  source_.ReleaseAllKeys();

  // Rows 12..19 take the stick directions: up and left read negative.
  struct StickCase {
    const char* name;
    int16_t PadSample::*axis;
    int16_t value;
    float left_x, left_y, right_x, right_y;  // signs
  };
  const StickCase sticks[] = {
      {"left up", &PadSample::ly, 32767, 0, -1, 0, 0},     {"left down", &PadSample::ly, -32767, 0, 1, 0, 0},
      {"left left", &PadSample::lx, -32767, -1, 0, 0, 0},  {"left right", &PadSample::lx, 32767, 1, 0, 0, 0},
      {"right up", &PadSample::ry, 32767, 0, 0, 0, -1},    {"right down", &PadSample::ry, -32767, 0, 0, 0, 1},
      {"right left", &PadSample::rx, -32767, 0, 0, -1, 0}, {"right right", &PadSample::rx, 32767, 0, 0, 1, 0},
  };
  auto sign = [](float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); };
  for (const StickCase& c : sticks) {
    SCOPED_TRACE(c.name);
    PadSample state;
    state.*c.axis = c.value;
    const Driven d = DriveThePad(state);
    EXPECT_EQ(sign(d.left.x), c.left_x);
    EXPECT_EQ(sign(d.left.y), c.left_y);
    EXPECT_EQ(sign(d.right.x), c.right_x);
    EXPECT_EQ(sign(d.right.y), c.right_y);
  }
}

TEST_F(InputSettingsTest, KeyQueriesReadTheInputSystemsTable) {
  ApplyInputBindings();
  struct Case {
    int key, slot, row;
  };
  // Rows, not actions: key K is action 15's and sits in row 10.
  const Case cases[] = {
      {kKeyK, 0, 10},
      {kKeyW, 0, 12},
      {kDefaultRows[0], 0, 0},
      {kDefaultRows[19], 0, 19},
      {kKeyK, 1, -1},      // bound, but not in that slot
      {kKeyEnter, 0, -1},  // a fixed binding the settings replaced
      {kKeyK, 4, -1},
      {kKeyK, -1, -1},
      {0, 0, -1},  // slot 0 of every row holds a key
      {0, 1, 0},   // an empty slot matches key 0
      {0, 2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindKeyAction(c.key, c.slot), c.row) << "key " << c.key << " slot " << c.slot;
  }
  EXPECT_TRUE(IsKeyBound(kKeyK));
  EXPECT_TRUE(IsKeyBound(0));  // an empty slot
  EXPECT_FALSE(IsKeyBound(kKeyEnter));
  EXPECT_FALSE(IsKeyBound(-1));

  // Set 1 fills slot 1.
  SetKeyBinding(15, 1, kKeyEnter, kInputDeviceKeyboard);
  ApplyInputBindings();
  EXPECT_TRUE(IsKeyBound(kKeyEnter));
  EXPECT_EQ(FindKeyAction(kKeyEnter, 1), 10);
  EXPECT_EQ(FindKeyAction(kKeyEnter, 0), -1);

  // Pad play empties the key table: only the empty key is bound.
  SetInputDevice(kInputDevicePad);
  ApplyInputBindings();
  EXPECT_FALSE(IsKeyBound(kKeyK));
  EXPECT_EQ(FindKeyAction(kKeyK, 0), -1);
  EXPECT_TRUE(IsKeyBound(0));
  EXPECT_EQ(FindKeyAction(0, 0), 0);
}

TEST_F(InputSettingsTest, PadSourceQueriesReadTheRecordsBothSets) {
  // Set 1 holds 24 in every action, yet 24 is "none" and never bound.
  ASSERT_EQ(GetKeyBinding(0, 1, kInputDevicePad), kNoPadSource);
  EXPECT_FALSE(IsPadButtonBound(kNoPadSource));
  EXPECT_EQ(FindPadButtonAction(kNoPadSource, 1), -1);

  struct Case {
    int source;
    bool bound;
    int action_set0, action_set1;
  };
  // Actions, not rows: source 12 (A) is action 15's.
  const Case defaults[] = {
      {kPadSourceA, true, 15, -1},
      {kPadSourceBack, true, 19, -1},
      {kPadSourceLeftStickUp, true, 0, -1},
      {kPadSourceLeftTrigger, false, -1, -1},
      {8, false, -1, -1},
      {-1, false, -1, -1},
      {25, false, -1, -1},
  };
  for (const Case& c : defaults) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(IsPadButtonBound(c.source), c.bound);
    EXPECT_EQ(FindPadButtonAction(c.source, 0), c.action_set0);
    EXPECT_EQ(FindPadButtonAction(c.source, 1), c.action_set1);
  }

  // A source of set 1 only; the first action wins; sets outside 0..1 find
  // nothing.
  SetKeyBinding(7, 1, kPadSourceLeftTrigger, kInputDevicePad);
  SetKeyBinding(3, 1, kPadSourceLeftTrigger, kInputDevicePad);
  EXPECT_TRUE(IsPadButtonBound(kPadSourceLeftTrigger));
  EXPECT_EQ(FindPadButtonAction(kPadSourceLeftTrigger, 1), 3);
  EXPECT_EQ(FindPadButtonAction(kPadSourceLeftTrigger, 0), -1);
  EXPECT_EQ(FindPadButtonAction(kPadSourceA, 2), -1);
  EXPECT_EQ(FindPadButtonAction(kPadSourceA, -1), -1);

  // They read the record, not the input system's table.
  SetKeyBinding(15, 0, kNoPadSource, kInputDevicePad);
  EXPECT_FALSE(IsPadButtonBound(kPadSourceA));
}

TEST_F(InputSettingsTest, SecondSetFillsTheSecondSlot) {
  SetKeyBinding(15, 1, kKeyEnter, kInputDeviceKeyboard);  // action 15 feeds row 10
  SetKeyBinding(15, 1, kPadSourceLeftTrigger, kInputDevicePad);
  ApplyInputBindings();
  EXPECT_EQ(KeyRow(10), (std::vector<int32_t>{kKeyK, kKeyEnter, 0, 0}));
  source_.PressKey(kKeyEnter);
  Frame();
  EXPECT_EQ(GetPadHeld(), kButtonDecide);
  source_.ReleaseAllKeys();

  SetInputDevice(kInputDevicePad);
  ApplyInputBindings();
  source_.pad_connected = true;
  source_.pad.left_trigger = 101;  // the start-up trigger threshold is 100
  Frame();
  EXPECT_EQ(GetPadHeld(), kButtonDecide);

  // Back to the keyboard with the trigger and A held: both pad slots of
  // every row are emptied.
  SetInputDevice(kInputDeviceKeyboard);
  ApplyInputBindings();
  source_.pad.buttons = kPadA;
  Frame();
  EXPECT_EQ(GetPadHeld(), 0u);
}

TEST_F(InputSettingsTest, StoredValuesOutOfRangeBindNothing) {
  // A settings file can hold anything; the setter stores it as given.
  SetKeyBinding(15, 0, 300, kInputDeviceKeyboard);
  SetKeyBinding(15, 1, -7, kInputDeviceKeyboard);
  SetKeyBinding(0, 0, 256, kInputDeviceKeyboard);  // feeds row 12, the left stick up
  SetKeyBinding(15, 0, 99, kInputDevicePad);
  SetKeyBinding(15, 1, -1, kInputDevicePad);
  SetKeyBinding(0, 0, 25, kInputDevicePad);
  EXPECT_EQ(GetKeyBinding(15, 0, kInputDeviceKeyboard), 300);

  ApplyInputBindings();
  EXPECT_EQ(EverythingHeld() & kButtonDecide, 0u);
  SetInputDevice(kInputDevicePad);
  ApplyInputBindings();
  source_.pad_connected = true;
  source_.pad.buttons = 0xFFFF;
  source_.pad.ly = 32767;
  Frame();
  EXPECT_EQ(GetPadHeld() & kButtonDecide, 0u);
  Float4 left{};
  EXPECT_FALSE(GetPadStick(&left, 0, 0));  // row 12 has no usable source
}

TEST_F(InputSettingsTest, BindingFieldsTakeOnlyTheirRanges) {
  struct Case {
    int action, set, value, device;
    int read_action, read_set, read_device, expected;
  };
  const Case cases[] = {
      {20, 0, 17, 0, 19, 0, 0, kKeyH},  // no action 20: nothing stored
      {3, 7, 17, 0, 3, 0, 0, 17},       // a bad set writes set 0
      {3, 1, 5, 9, 3, 1, 0, 5},         // a bad device writes the keyboard
      {4, 0, 13, 1, 4, 0, 1, 13},
  };
  for (const Case& c : cases) {
    SetKeyBinding(c.action, c.set, c.value, c.device);
    EXPECT_EQ(GetKeyBinding(c.read_action, c.read_set, c.read_device), c.expected);
  }
  EXPECT_EQ(GetKeyBinding(0, 2, kInputDevicePad), 0);  // not 24
  EXPECT_EQ(GetKeyBinding(20, 0, kInputDeviceKeyboard), 0);
  SetInputDevice(2);
  EXPECT_EQ(GetInputDevice(), kInputDeviceKeyboard);
}
