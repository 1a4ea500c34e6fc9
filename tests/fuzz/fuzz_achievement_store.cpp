// The achievements store file: any bytes give one flag per achievement,
// all clear unless the file is a store file, and a store file read back
// from its own text gives the same flags.
#include <cstdint>
#include <vector>

#include "platform/achievement_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> flags;
  const bool read = qv::platform::ParseAchievementStoreFile(reinterpret_cast<const char*>(data), size, &flags);
  if (flags.size() != qv::platform::kStoreAchievementCount) __builtin_trap();
  for (uint8_t f : flags) {
    if (f > 1 || (!read && f != 0)) __builtin_trap();
  }
  const std::string text = qv::platform::FormatAchievementStoreFile(flags);
  std::vector<uint8_t> again;
  if (!qv::platform::ParseAchievementStoreFile(text.data(), text.size(), &again) || again != flags) {
    __builtin_trap();
  }
  return 0;
}
