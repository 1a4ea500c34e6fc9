#include "input/input_settings.h"

#include "input/input_pad.h"
#include "platform/key_codes.h"

namespace {

using namespace qv::platform;

constexpr int kActions = kInputActionCount;
constexpr int kSets = 2;

// The input-system row each settings action feeds is the inverse of this:
// row r is fed by action kActionOfRow[r].
constexpr int kActionOfRow[kActions] = {19, 18, 8, 10, 9, 11, 16, 17, 13, 14, 15, 12, 0, 1, 3, 2, 4, 5, 7, 6};

constexpr int32_t kDefaultKeys[kActions] = {
    kKeyW,     kKeyS,    kKeyD, kKeyA, kKeyNumpad8, kKeyNumpad5, kKeyNumpad6, kKeyNumpad4, kKeyUp,  kKeyDown,
    kKeyRight, kKeyLeft, kKeyI, kKeyO, kKeyL,       kKeyK,       kKeyQ,       kKeyR,       kKeyTab, kKeyH,
};
constexpr int32_t kDefaultPadSources[kActions] = {14, 15, 17, 16, 18, 19, 21, 20, 2, 4,
                                                  3,  5,  13, 10, 11, 12, 6,  7,  1, 0};

struct InputSettings {
  int device = kInputDeviceKeyboard;
  int32_t keys[kSets][kActions];
  int32_t pad_sources[kSets][kActions];
  InputSettings() {
    for (int a = 0; a < kActions; ++a) {
      keys[0][a] = kDefaultKeys[a];
      keys[1][a] = kKeyNone;
      pad_sources[0][a] = kDefaultPadSources[a];
      pad_sources[1][a] = kPadSourceNone;
    }
  }
} g_input;

// Outside the record: the switch runs only after InitInputDeviceSwitch.
bool g_switch_started = false;
bool g_pad_in_use = false;

using KeyTable = int32_t[kInputActionCount][kKeySlotCount];

// Every slot empty; the whole table is written, so nothing is read first.
void ClearKeyTable(KeyTable& table) {
  for (auto& row : table) {
    for (int32_t& slot : row) slot = kKeyNone;
  }
}

void ClearPadBindings() {
  for (int row = 0; row < kActions; ++row) {
    for (int set = 0; set < kSets; ++set) SetPadSourceBinding(kPadSourceNone, row, set);
  }
}

struct MenuInput {
  PadButtons held = 0, pressed = 0, repeat = 0, fast_repeat = 0;
  Float4 left = {0, 0, 0, 0};
  Float4 right = {0, 0, 0, 0};
} g_menu;

}  // namespace

void SetInputDevice(int device) {
  g_input.device = (device < 0 || device > 1) ? kInputDeviceKeyboard : device;
}

int GetInputDevice() { return g_input.device; }

void SetKeyBinding(int action, int set, int value, int device) {
  if (action < 0 || action >= kActions) return;
  if (set < 0 || set >= kSets) set = 0;
  if (device == kInputDevicePad) {
    g_input.pad_sources[set][action] = value;
  } else {
    g_input.keys[set][action] = value;
  }
}

int GetKeyBinding(int action, int set, int device) {
  if (action < 0 || action >= kActions || set < 0 || set >= kSets) return 0;
  if (device == kInputDeviceKeyboard) return g_input.keys[set][action];
  if (device == kInputDevicePad) return g_input.pad_sources[set][action];
  return 0;
}

void ResetKeyboardBindings() {
  for (int a = 0; a < kActions; ++a) {
    SetKeyBinding(a, 0, kDefaultKeys[a], kInputDeviceKeyboard);
    SetKeyBinding(a, 1, kKeyNone, kInputDeviceKeyboard);
  }
}

void ResetPadBindings() {
  for (int a = 0; a < kActions; ++a) {
    SetKeyBinding(a, 0, kDefaultPadSources[a], kInputDevicePad);
    SetKeyBinding(a, 1, kPadSourceNone, kInputDevicePad);
  }
}

void ApplyKeyboardBindings() {
  KeyTable table;
  ClearKeyTable(table);
  for (int set = 0; set < kSets; ++set) {
    for (int row = 0; row < kActions; ++row) table[row][set] = g_input.keys[set][kActionOfRow[row]];
  }
  SetKeyBindings(table);
}

void ApplyPadBindings() {
  ClearPadBindings();
  for (int set = 0; set < kSets; ++set) {
    for (int row = 0; row < kActions; ++row) {
      SetPadSourceBinding(g_input.pad_sources[set][kActionOfRow[row]], row, set);
    }
  }
}

void ApplyInputBindings() {
  if (g_input.device == kInputDevicePad) {
    KeyTable table;
    ClearKeyTable(table);
    SetKeyBindings(table);
    ApplyPadBindings();
  } else if (g_input.device == kInputDeviceKeyboard) {
    ApplyKeyboardBindings();
    ClearPadBindings();
  }
}

void InitInputDeviceSwitch() {
  if (g_switch_started) return;
  g_switch_started = true;
  g_pad_in_use = IsPadConnected();
  SetInputDevice(g_pad_in_use ? kInputDevicePad : kInputDeviceKeyboard);
  ApplyInputBindings();
}

bool PollInputDeviceSwitch() {
  if (!g_switch_started) return false;
  if (g_pad_in_use) {
    if (IsPadConnected()) return false;
    g_pad_in_use = false;
    SetInputDevice(kInputDeviceKeyboard);
  } else {
    if (!IsPadConnected()) return false;
    g_pad_in_use = true;
    SetInputDevice(kInputDevicePad);
  }
  ApplyInputBindings();
  return true;
}

void UpdateMenuInput() {
  g_menu.held = GetPadHeld();
  g_menu.pressed = GetPadPressed();
  g_menu.repeat = GetPadRepeat();
  g_menu.fast_repeat = GetPadRepeatFast();
  GetPadStick(&g_menu.left, 0, 0);
  GetPadStick(&g_menu.right, 1, 0);
}

uint32_t GetMenuButtonsPressed() { return g_menu.pressed; }

void SetMenuStickLock(bool on) { SetStickLock(on ? 1 : 0); }
bool GetMenuStickLock() { return GetStickLock() != 0; }
