// Arbitrary bytes as a content pack's ".ifo": a file that fails its checks
// sets and registers nothing; a sound one has every record inside the
// file, and every text read from it ends inside its record.
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/progress.h"
#include "game/save/content_packs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x50000) return 0;
  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> file(data, data + size);
  const uint8_t* bytes = file.empty() ? nullptr : file.data();
  ClearContentPackRegistry();
  ContentPackInfo info{};
  const char* why = ReadContentPackInfo(bytes, size, &info);
  if (why == nullptr) {
    const uint64_t end =
        16 + uint64_t{info.flag_count} * info.flag_size + uint64_t{info.pack_count} * info.pack_size;
    if (end > size || info.flag_size == 0 || info.pack_size == 0) __builtin_trap();
    char text[kContentPackTextBytes];
    for (uint32_t i = 0; i < info.flag_count && i < 64; ++i) {
      ContentPackFlagName(info, i, text, sizeof text);
      if (std::strlen(text) >= sizeof text) __builtin_trap();
    }
  }
  const char* applied = ApplyContentPackInfo("ACTIONQUORVALE0A", bytes, size);
  if ((applied == nullptr) != (why == nullptr)) __builtin_trap();
  if (applied != nullptr && ContentPackCount() != 0) __builtin_trap();
  for (int i = 0; i < ContentPackCount(); ++i) {
    const ContentPackEntry* e = ContentPackAt(i);
    if (e == nullptr || std::strlen(e->text) > 255 || std::strlen(e->id) > 19) __builtin_trap();
  }
  ClearContentPackRegistry();
  return 0;
}
