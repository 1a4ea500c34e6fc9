#pragma once
// The settings record's input fields (the device in use and the key and
// button assignments), pushing them into the input system, the automatic
// switch between keyboard and pad when a pad comes or goes, and the menu
// input snapshot.
//
// Each of the 20 settings actions has two keyboard keys and two pad
// sources (sets 0 and 1) and feeds one row of the input system's binding
// tables; see ApplyKeyboardBindings.
#include <cstdint>

constexpr int kInputDeviceKeyboard = 0;
constexpr int kInputDevicePad = 1;

// 0 keyboard, 1 pad; other values store 0.
void SetInputDevice(int device);
int GetInputDevice();

// device 0 keyboard (key codes, 0 none), 1 pad (pad sources, 24 none). An
// action outside 0..19 stores nothing; a set or device out of range is
// taken as 0. The value is stored as given.
void SetKeyBinding(int action, int set, int value, int device);
// 0 when any argument is out of range.
int GetKeyBinding(int action, int set, int device);
// The default bindings of both sets.
void ResetKeyboardBindings();
void ResetPadBindings();

// Into the input system: the key table gets the keyboard bindings in slots
// 0 and 1 (2 and 3 empty); the pad table gets the pad sources.
void ApplyKeyboardBindings();
void ApplyPadBindings();
// Only the device in use drives the buttons: the other's table is emptied.
void ApplyInputBindings();

// Once, when the boot ends: pad when one is connected, else keyboard.
void InitInputDeviceSwitch();
// Once a frame after frame pacing: in keyboard mode, a pad that comes
// switches to the pad; in pad mode, a pad that goes switches back; each
// switch applies the bindings. Answers whether it switched.
bool PollInputDeviceSwitch();

// Once a frame: copies the button masks and both sticks for the menus.
void UpdateMenuInput();
// The buttons that went down this frame, from the snapshot.
uint32_t GetMenuButtonsPressed();
void SetMenuStickLock(bool on);
bool GetMenuStickLock();
