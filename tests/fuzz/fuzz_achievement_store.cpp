// The achievements store file: any bytes give one flag per achievement,
// all clear unless the file is a store file, and a store file read back
// from its own text gives the same flags with every line known. Only the
// parser runs: nothing here touches a file, so replaying the corpus leaves
// its folder as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/achievement_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> flags;
  bool known = true;
  const bool read =
      qv::platform::ParseAchievementStoreFile(reinterpret_cast<const char*>(data), size, &flags, &known);
  if (flags.size() != qv::platform::kStoreAchievementCount) __builtin_trap();
  if (!read && known) __builtin_trap();
  for (uint8_t f : flags) {
    if (f > 1 || (!read && f != 0)) __builtin_trap();
  }
  const std::string text = qv::platform::FormatAchievementStoreFile(flags);
  std::vector<uint8_t> again;
  bool again_known = false;
  if (!qv::platform::ParseAchievementStoreFile(text.data(), text.size(), &again, &again_known) ||
      again != flags || !again_known) {
    __builtin_trap();
  }
  return 0;
}
