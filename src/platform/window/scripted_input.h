#pragma once
// An input source that plays states set by its owner instead of reading
// devices: tests and replays install it with SetInputSourceForTesting.
// Keys and buttons stay as set; motion and wheel turns are handed to the
// next successful mouse read and then cleared, like a real device's counts.
#include <cstdint>

#include "platform/window/input_devices.h"

namespace qv::platform {

class ScriptedInputSource final : public InputSource {
 public:
  // Device behaviour.
  bool keyboard_present = true;   // OpenKeyboard succeeds
  bool keyboard_readable = true;  // AcquireKeyboard and ReadKeyboard succeed
  bool mouse_present = true;      // OpenMouse succeeds
  bool mouse_acquirable = true;   // AcquireMouse succeeds
  MouseRead mouse_result = MouseRead::kOk;
  bool pad_connected = false;  // user 0 only
  PadSample pad;

  // What the engine did.
  int mouse_acquires = 0;
  int pad_reads = 0;

  void PressKey(int32_t code) { SetKey(code, true); }
  void ReleaseKey(int32_t code) { SetKey(code, false); }
  void SetKey(int32_t code, bool down);
  void ReleaseAllKeys();
  // Adds to the counts of the next read.
  void MoveMouse(int32_t dx, int32_t dy);
  void TurnWheel(int32_t amount);
  // 0 left, 1 right, 2 middle.
  void SetMouseButton(int button, bool down);

  bool OpenKeyboard() override { return keyboard_present; }
  void CloseKeyboard() override {}
  bool AcquireKeyboard() override { return keyboard_readable; }
  bool ReadKeyboard(uint8_t* keys) override;
  // Keys stay as set, so there are no taps to leave out.
  bool PeekKeyboard(uint8_t* keys) override { return ReadKeyboard(keys); }
  bool OpenMouse() override { return mouse_present; }
  void CloseMouse() override {}
  bool AcquireMouse() override;
  MouseRead ReadMouse(MouseSample* out) override;
  void OpenPads() override {}
  void ClosePads() override {}
  bool ReadPad(uint32_t user, PadSample* out) override;

 private:
  uint8_t keys_[kKeyStateSize] = {};
  MouseSample mouse_;
};

}  // namespace qv::platform
