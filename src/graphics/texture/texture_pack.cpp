#include "graphics/texture/texture_pack.h"

#include "platform/core/byte_read.h"

namespace {

constexpr uint32_t kPackHeaderSize = 12;

}  // namespace

int GetTexturePackCount(const void* pack, uint32_t pack_size) {
  if (pack == nullptr || pack_size < kPackHeaderSize) return 0;
  const uint32_t count = ReadLe32(static_cast<const uint8_t*>(pack) + 4);
  // The start of every file must be inside the entry, so the start table
  // must be too.
  if (count == 0 || kPackHeaderSize + 4ull * count > pack_size) return 0;
  return static_cast<int>(count);
}

bool GetTexturePackFile(const void* pack, uint32_t pack_size, int i, const uint8_t** data, uint32_t* size) {
  const int count = GetTexturePackCount(pack, pack_size);
  if (i < 0 || i >= count) return false;
  const auto* bytes = static_cast<const uint8_t*>(pack);
  // The starts and the end come from the file: each file must lie inside
  // the entry.
  const uint64_t data_offset = ReadLe32(bytes);
  const uint64_t data_end = data_offset + ReadLe32(bytes + 8);
  const uint64_t start = data_offset + ReadLe32(bytes + kPackHeaderSize + 4 * static_cast<uint64_t>(i));
  uint64_t end = data_end;
  if (i + 1 < count) {
    end = data_offset + ReadLe32(bytes + kPackHeaderSize + 4 * (static_cast<uint64_t>(i) + 1));
  }
  if (start > end || end > pack_size) return false;
  *data = bytes + start;
  *size = static_cast<uint32_t>(end - start);
  return true;
}
