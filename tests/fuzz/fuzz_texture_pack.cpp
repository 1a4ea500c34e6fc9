// Texture entries of packed assets, as the texture objects read them: every
// file span handed out must lie inside the entry.
#include <cstdint>
#include <cstdlib>

#include "graphics/texture/texture_pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  const uint32_t pack_size = static_cast<uint32_t>(size);
  const int count = GetTexturePackCount(data, pack_size);
  for (int i = 0; i < count; ++i) {
    const uint8_t* file = nullptr;
    uint32_t file_size = 0;
    if (!GetTexturePackFile(data, pack_size, i, &file, &file_size)) continue;
    if (file < data || file + file_size > data + size) std::abort();
    // Touch the span's ends so the sanitizer sees a read outside the entry;
    // the volatile store keeps the compiler from dropping the reads.
    if (file_size != 0) {
      volatile uint8_t ends = static_cast<uint8_t>(file[0] ^ file[file_size - 1]);
      (void)ends;
    }
  }
  return 0;
}
