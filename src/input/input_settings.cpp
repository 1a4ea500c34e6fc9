/*
 * Copies the stored key and button assignments into the tables that the input system polls, and
 * swaps which device fills them. The apply functions read the settings record row by row through
 * kActionOfRow, while the lookups search the table that is live now. The switch keeps its own two
 * flags: InitInputDeviceSwitch must run first, then PollInputDeviceSwitch compares the pad's
 * presence with the last device chosen and reapplies the bindings on a change.
 */
#include "input/input_settings.h"

#include "input/input_pad.h"
#include "platform/window/key_codes.h"

namespace {

using namespace qv::platform;

constexpr int kActions = kInputActionCount;
constexpr int kSets = 2;

// The input-system row each settings action feeds is the inverse of this:
// row r is fed by action kActionOfRow[r].
constexpr int kActionOfRow[kActions] = {19, 18, 8, 10, 9, 11, 16, 17, 13, 14, 15, 12, 0, 1, 3, 2, 4, 5, 7, 6};

// Outside the record: the switch runs only after InitInputDeviceSwitch.
bool g_switch_started = false;
// Means something only once g_switch_started is set; it holds the last device chosen, so a change
// shows up as a mismatch with IsPadConnected.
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

}  // namespace

bool IsKeyBound(int key) {
  KeyTable table;
  GetKeyBindings(table);
  for (const auto& row : table) {
    for (int32_t slot : row) {
      if (slot == key) return true;
    }
  }
  return false;
}

// A key bound in a different slot passes the first test but still ends as -1, because the loop
// looks at one column.
int FindKeyAction(int key, int slot) {
  if (!IsKeyBound(key) || slot < 0 || slot >= kKeySlotCount) return -1;
  KeyTable table;
  GetKeyBindings(table);
  for (int row = 0; row < kActions; ++row) {
    if (table[row][slot] == key) return row;
  }
  return -1;
}

// Searches the table backwards: action 19 gives row 0, action 0 gives row 12.
int InputRowOfAction(int action) {
  for (int row = 0; row < kActions; ++row) {
    if (kActionOfRow[row] == action) return row;
  }
  return -1;
}

void ApplyKeyboardBindings() {
  KeyTable table;
  // The loops below write slots 0 and 1, so the other two would go out uninitialised without this.
  ClearKeyTable(table);
  for (int set = 0; set < kSets; ++set) {
    for (int row = 0; row < kActions; ++row)
      table[row][set] = GetKeyBinding(kActionOfRow[row], set, kInputDeviceKeyboard);
  }
  SetKeyBindings(table);
}

void ApplyPadBindings() {
  ClearPadBindings();
  for (int set = 0; set < kSets; ++set) {
    for (int row = 0; row < kActions; ++row) {
      SetPadSourceBinding(GetKeyBinding(kActionOfRow[row], set, kInputDevicePad), row, set);
    }
  }
}

// A device value other than the two known ones leaves both tables as they were.
void ApplyInputBindings() {
  const int device = GetInputDevice();
  if (device == kInputDevicePad) {
    KeyTable table;
    ClearKeyTable(table);
    SetKeyBindings(table);
    ApplyPadBindings();
  } else if (device == kInputDeviceKeyboard) {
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
    // The device is stored before the bindings are applied, since ApplyInputBindings reads it back
    // to choose the table to fill.
    SetInputDevice(kInputDevicePad);
  }
  ApplyInputBindings();
  return true;
}
