/*
 * Holds keyboard, mouse and pad states set by its owner and copies them out when the engine reads,
 * counting mouse acquires and pad reads for the owner to check.
 */
#include "platform/window/scripted_input.h"

namespace qv::platform {

void ScriptedInputSource::SetKey(int32_t code, bool down) {
  if (code >= 0 && code < kKeyStateSize) keys_[code] = down ? 0x80 : 0;
}

void ScriptedInputSource::ReleaseAllKeys() {
  for (uint8_t& k : keys_) k = 0;
}

void ScriptedInputSource::MoveMouse(int32_t dx, int32_t dy) {
  // Adds up between reads: moves of 3 and 4 reach the next read as 7.
  mouse_.dx += dx;
  mouse_.dy += dy;
}

void ScriptedInputSource::TurnWheel(int32_t amount) { mouse_.wheel += amount; }

void ScriptedInputSource::SetMouseButton(int button, bool down) {
  if (button >= 0 && button < 8) mouse_.buttons[button] = down ? 0x80 : 0;
}

bool ScriptedInputSource::ReadKeyboard(uint8_t* keys) {
  if (!keyboard_readable) return false;
  for (int i = 0; i < kKeyStateSize; ++i) keys[i] = keys_[i];
  return true;
}

bool ScriptedInputSource::AcquireMouse() {
  ++mouse_acquires;
  return mouse_acquirable;
}

MouseRead ScriptedInputSource::ReadMouse(MouseSample* out) {
  // Returning before the copy keeps the gathered motion for a later read.
  if (mouse_result != MouseRead::kOk) return mouse_result;
  *out = mouse_;
  mouse_.dx = mouse_.dy = mouse_.wheel = 0;
  return MouseRead::kOk;
}

bool ScriptedInputSource::ReadPad(uint32_t user, PadSample* out) {
  // Counted before the checks, so refused reads count too.
  ++pad_reads;
  if (user != 0 || !pad_connected) return false;
  *out = pad;
  return true;
}

}  // namespace qv::platform
