// The settings-file reader over arbitrary text.
#include <cstdint>
#include <string>

#include "platform/core/profile.h"

// Looks up one fixed key in the input, NUL bytes included; a miss must hand back the default "."
// unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool found = false;
  std::string value = qv::platform::FindProfileValue(text, "database", "path", ".", &found);
  if (!found && value != ".") __builtin_trap();
  return 0;
}
