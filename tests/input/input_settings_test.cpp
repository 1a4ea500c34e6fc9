// The settings' key and button assignments as the input system gets them,
// and the switch between keyboard and pad.
#include "input/input_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "input/input.h"
#include "input/input_pad.h"
#include "platform/key_codes.h"
#include "platform/scripted_input.h"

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
    ResetKeyboardBindings();
    ResetPadBindings();
    SetInputDevice(kInputDeviceKeyboard);
    Frame();
    Frame();
  }
  void TearDown() override {
    ClearPadStates();
    SetInputSourceForTesting(nullptr);
  }
  void Frame() { PollInputOnce(); }

  std::vector<int32_t> KeyRow(int row) {
    int32_t table[kInputActionCount][kKeySlotCount];
    GetKeyBindings(table);
    return std::vector<int32_t>(table[row], table[row] + kKeySlotCount);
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

// Row r of the key table after the default keyboard bindings apply.
const int32_t kDefaultRows[kInputActionCount] = {
    kKeyH, kKeyTab, kKeyUp, kKeyRight, kKeyDown, kKeyLeft, kKeyQ,       kKeyR,       kKeyO,       kKeyL,
    kKeyK, kKeyI,   kKeyW,  kKeyS,     kKeyA,    kKeyD,    kKeyNumpad8, kKeyNumpad5, kKeyNumpad4, kKeyNumpad6,
};

}  // namespace

TEST_F(InputSettingsTest, DeviceSwitchStartsWithTheDeviceAtHandAndFollowsThePad) {
  // Nothing switches before the start.
  source_.pad_connected = true;
  Frame();
  EXPECT_FALSE(PollInputDeviceSwitch());
  source_.pad_connected = false;
  Frame();

  InitInputDeviceSwitch();
  EXPECT_EQ(GetInputDevice(), kInputDeviceKeyboard);
  EXPECT_EQ(KeyRow(10), (std::vector<int32_t>{kKeyK, 0, 0, 0}));  // the fixed keys are gone
  EXPECT_FALSE(PollInputDeviceSwitch());

  // A pad comes: pad play in the same frame, and no key acts.
  source_.pad_connected = true;
  Frame();
  EXPECT_TRUE(PollInputDeviceSwitch());
  EXPECT_EQ(GetInputDevice(), kInputDevicePad);
  EXPECT_FALSE(PollInputDeviceSwitch());
  EXPECT_EQ(KeyRow(10), (std::vector<int32_t>{0, 0, 0, 0}));
  source_.pad.buttons = kPadA;
  source_.PressKey(kKeyL);
  Frame();
  EXPECT_EQ(GetPadHeld(), kButtonDecide);

  // The pad goes: keyboard play again.
  source_.pad_connected = false;
  Frame();
  EXPECT_TRUE(PollInputDeviceSwitch());
  EXPECT_EQ(GetInputDevice(), kInputDeviceKeyboard);
  Frame();
  EXPECT_EQ(GetPadHeld(), kButtonCancel);

  // The start runs once.
  source_.pad_connected = true;
  Frame();
  InitInputDeviceSwitch();
  EXPECT_EQ(GetInputDevice(), kInputDeviceKeyboard);
}

TEST_F(InputSettingsTest, DefaultBindingsOfEachDevice) {
  ApplyInputBindings();
  for (int row = 0; row < kInputActionCount; ++row) {
    EXPECT_EQ(KeyRow(row), (std::vector<int32_t>{kDefaultRows[row], 0, 0, 0})) << "row " << row;
  }
  EXPECT_EQ(EverythingHeld() & 0xFFFu, 0xFFFu);
  // With the keyboard in use the pad binds nothing.
  source_.pad_connected = true;
  source_.pad.buttons = 0xFFFF;
  Frame();
  EXPECT_EQ(GetPadHeld(), 0u);

  SetInputDevice(kInputDevicePad);
  ApplyInputBindings();
  for (int row = 0; row < kInputActionCount; ++row) {
    EXPECT_EQ(KeyRow(row), (std::vector<int32_t>{0, 0, 0, 0})) << "row " << row;
  }
  struct Case {
    uint16_t button;
    PadButtons bit;
  };
  const Case cases[] = {{kPadBack, 0x1},        {kPadStart, 0x2},         {kPadDpadUp, kButtonUp},
                        {kPadA, kButtonDecide}, {kPadB, kButtonCancel},   {kPadY, 0x100},
                        {kPadX, 0x800},         {kPadRightShoulder, 0x80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    source_.pad.buttons = c.button;
    source_.PressKey(kDefaultRows[10]);
    Frame();
    EXPECT_EQ(GetPadHeld(), c.bit);
  }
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

TEST_F(InputSettingsTest, MenuInputSnapshotAndStickLock) {
  ApplyInputBindings();
  source_.PressKey(kKeyK);
  Frame();
  UpdateMenuInput();
  EXPECT_EQ(GetMenuButtonsPressed(), kButtonDecide);
  Frame();
  UpdateMenuInput();
  EXPECT_EQ(GetMenuButtonsPressed(), 0u);

  SetMenuStickLock(true);
  EXPECT_TRUE(GetMenuStickLock());
  EXPECT_EQ(GetStickLock(), 1);
  source_.PressKey(kKeyW);
  Frame();
  UpdateMenuInput();
  EXPECT_EQ(GetMenuButtonsPressed(), kButtonUp);
  SetMenuStickLock(false);
  EXPECT_EQ(GetStickLock(), 0);
}
