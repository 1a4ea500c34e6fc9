#pragma once
// The button state the game reads: once a frame the keyboard, the pad, the
// mouse buttons, the wheel and a left-button drag are folded into one
// PadButtons mask and two virtual sticks. Twenty actions connect devices to
// the mask: the keyboard binds up to four key codes to each, the pad up to
// two pad sources. Actions 0 to 11 are mask bits 0 to 11; actions 12 to 19
// push the sticks (12 left up, 13 left down, 14 left left, 15 left right,
// 16 to 19 the same for the right stick).
#include <cstdint>

#include "system/vector_math.h"

using PadButtons = uint32_t;

enum PadButtonMask : PadButtons {
  kButtonUp = 0x4,
  kButtonRight = 0x8,
  kButtonDown = 0x10,
  kButtonLeft = 0x20,
  kButtonCancel = 0x200,
  kButtonDecide = 0x400,
  kButtonRightStickUp = 0x20000,
  kButtonRightStickRight = 0x40000,
  kButtonRightStickDown = 0x80000,
  kButtonRightStickLeft = 0x100000,
};

constexpr int kInputActionCount = 20;
constexpr int kKeySlotCount = 4;
constexpr int kPadSlotCount = 2;

// Pad sources: 0 Back, 1 Start, 2 to 5 the d-pad up, right, down, left,
// 6 and 7 the shoulders, 8 and 9 the stick presses, 10 Y, 11 B, 12 A, 13 X,
// 14 to 17 the left stick up, down, left, right, 18 to 21 the same for the
// right stick, 22 and 23 the triggers, 24 none.
enum PadSource : int32_t {
  kPadSourceBack = 0,
  kPadSourceStart = 1,
  kPadSourceDpadUp = 2,
  kPadSourceDpadRight = 3,
  kPadSourceDpadDown = 4,
  kPadSourceDpadLeft = 5,
  kPadSourceA = 12,
  kPadSourceLeftStickUp = 14,
  kPadSourceRightStickRight = 21,
  kPadSourceLeftTrigger = 22,
  kPadSourceRightTrigger = 23,
  kPadSourceNone = 24,
};

// The frame poll of a pad record (the frame pacing polls record 0).
void PollPad(int record);

// The masks of record 0; 0 while input is blocked.
PadButtons GetPadHeld();
PadButtons GetPadPressed();
PadButtons GetPadRepeat();
PadButtons GetPadRepeatFast();
PadButtons GetPadReleased();
// The fewest frames any repeated bit of mask has been held; 0 when mask has
// none of them.
int32_t GetPadHoldFrames(PadButtons mask);
// x and y of a stick (0 left, 1 right) in -1..1, up and left negative; the
// dead zone (0..255 stick steps) cuts small values to 0 without rescaling.
// False when both are 0; z and w are left alone unless input is blocked.
bool GetPadStick(Float4* out, int stick, int32_t dead_zone);
bool IsPadConnected();

void SetInputBlocked(uint8_t flag);
// While on, the left stick also sets the direction bits. Menus turn it on,
// the action stage off.
void SetStickLock(uint8_t flag);
uint8_t GetStickLock();

// The key table: kInputActionCount rows of kKeySlotCount key codes, 0 an
// empty slot. Both return 1.
int SetKeyBindings(const int32_t table[kInputActionCount][kKeySlotCount]);
int GetKeyBindings(int32_t table[kInputActionCount][kKeySlotCount]);
// False for an action outside 0..19.
bool SetActionKeys(int action, const int32_t keys[kKeySlotCount]);
bool GetActionKeys(int action, int32_t keys[kKeySlotCount]);
// One row of the key table: slot 0..3 or false / 0.
bool SetArray4Value(int32_t* row, int slot, int32_t code);
int32_t GetArray4Value(const int32_t* row, int slot);
// The row of an action inside the key table; null outside 0..19.
int32_t* GetActionKeyRow(int action);
// The caller keeps action within 0..19 and slot within 0..1.
void SetPadSourceBinding(int32_t source, int action, int slot);

// Threshold set 0 serves the frame poll, set 1 the source query of the
// key-assignment screen. A: a stick direction counts as a source beyond it;
// B: an analogue stick direction counts beyond it; C: the analogue dead
// zone; trigger: a trigger counts beyond it. Other set numbers are ignored.
void SetPadThresholdA(int set, int32_t value);
void SetPadThresholdB(int set, int32_t value);
void SetPadThresholdC(int set, int32_t value);
void SetPadTriggerThreshold(int set, int32_t value);

// The mouse as buttons: left click as decide, right click as cancel, the
// wheel as up and down. 1 masks, 0 allows.
void SetPointerClickMasked(uint8_t flag);
uint8_t IsPointerClickMasked();
void SetWheelMasked(uint8_t flag);
uint8_t IsWheelMasked();
void SetPointerInputMasked(uint8_t flag);

// The pad source held now, for the key-assignment screen; kPadSourceNone
// when no pad is connected or nothing is held.
int32_t ReadPadSourceForConfig();

// Start-up steps after the devices are up: numpad 0 and Enter also decide,
// numpad decimal and Backspace also cancel; the pad thresholds of play.
void AddFixedKeyBindings();
void SetPadThresholds();
