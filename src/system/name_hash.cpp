#include "system/name_hash.h"

#include <array>
#include <cstring>

namespace {

// The reflected CRC-32 table of polynomial 0xEDB88320 (zlib, Ethernet).
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) {
      c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
    }
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u);
static_assert(kCrcTable[255] == 0x2D02EF8Du);

}  // namespace

uint32_t CrcStep(const void* bytes, int32_t length) {
  uint32_t h = static_cast<uint32_t>(length);
  // Bytes are read unsigned so that cp932 lead and trail bytes index the
  // table and never reach outside it.
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  for (int32_t i = 0; i < length; ++i) {
    h = (h >> 8) ^ kCrcTable[(p[i] ^ h) & 0xFFu];
  }
  return h;
}

uint32_t HashName(const char* name) {
  if (name == nullptr) return 0;
  return CrcStep(name, static_cast<int32_t>(std::strlen(name)));
}
