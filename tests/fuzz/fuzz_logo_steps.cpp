// The logo's step list over arbitrary bytes as its "STEP" entry: a list
// is taken only when all its records lie inside the entry, and every
// record taken is read from the copy.
#include <cstdint>
#include <cstring>
#include <vector>

#include "front/logo_scene.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = InitMemoryArena() && GetGameMem()->Init();
  if (!ready || size > 0x100000) return 0;
  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> entry(data, data + size);
  const char* why = nullptr;
  const bool taken = LogoReadStepList(size == 0 ? nullptr : entry.data(), size, &why);
  uint32_t n = 0;
  const bool fits = CheckLogoSteps(size == 0 ? nullptr : entry.data(), size, &n, nullptr);
  // A list that fits is taken unless the area cannot hold it.
  if (taken && !fits) __builtin_trap();
  if (fits && !taken && (why == nullptr || std::strcmp(why, "there is no memory for its step list") != 0)) {
    __builtin_trap();
  }
  if (taken) {
    if (why != nullptr || GetLogoStepCount() != n || n == 0 || 4 + 16 * static_cast<uint64_t>(n) > size) {
      __builtin_trap();
    }
    const uint8_t* table = GetLogoStepTable();
    for (uint32_t i = 0; i < n; ++i) {
      const LogoStep step = ReadLogoStep(entry.data(), i);
      if (std::memcmp(table + 16 * static_cast<size_t>(i), entry.data() + 4 + 16 * static_cast<size_t>(i),
                      16) != 0) {
        __builtin_trap();
      }
      (void)LogoSecondsToFrames(step.seconds);
    }
  } else if (why == nullptr) {
    __builtin_trap();
  }
  LogoSceneRelease(nullptr);
  return 0;
}
