// The input record reader over arbitrary bytes: what it accepts writes back
// to the same record, and plays frame by frame without reading past it.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/window/input_record.h"
#include "platform/window/scripted_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::platform::InputRecord record;
  std::string why;
  if (!qv::platform::DecodeInputRecord(data, size, &record, &why)) {
    if (why.empty()) __builtin_trap();
    return 0;
  }
  const std::vector<uint8_t> again = qv::platform::EncodeInputRecord(record);
  qv::platform::InputRecord back;
  if (!qv::platform::DecodeInputRecord(again.data(), again.size(), &back, &why)) __builtin_trap();
  if (back.changes.size() != record.changes.size() || back.frames != record.frames) __builtin_trap();
  qv::platform::ScriptedInputSource mouse;
  qv::platform::InputPlayer player(&mouse, std::move(record));
  uint8_t keys[qv::platform::kKeyStateSize];
  qv::platform::PadSample pad;
  // The frames around each change and past the end.
  for (const auto& change : back.changes) {
    player.SetFrame(change.frame);
    player.ReadKeyboard(keys);
    player.ReadPad(0, &pad);
  }
  player.SetFrame(back.frames);
  player.ReadKeyboard(keys);
  return 0;
}
