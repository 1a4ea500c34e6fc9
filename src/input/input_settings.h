#pragma once
// Pushing the settings record's input fields (system/system_settings.h:
// the device in use and the key and button assignments) into the input
// system and the automatic switch between keyboard and pad when a pad comes
// or goes.
//
// Each of the 20 settings actions has two keyboard keys and two pad
// sources (sets 0 and 1) and feeds one row of the input system's binding
// tables; see ApplyKeyboardBindings.
#include <cstdint>

#include "system/system_settings.h"

constexpr int kInputDeviceKeyboard = 0;
constexpr int kInputDevicePad = 1;

// Whether a key is in any slot of any row of the input system's current
// key table (a key of 0 matches an empty slot).
bool IsKeyBound(int key);
// The first input row (not action) whose slot `slot` holds the key; -1 when
// the key is not bound there.
int FindKeyAction(int key, int slot);

// The input-system row (0..19) a settings action feeds; -1 for an action
// outside 0..19.
int InputRowOfAction(int action);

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
