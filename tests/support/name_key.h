#pragma once
// The game's name hash for the fixture writers, which may not use the
// engine's: start value the length, one reflected CRC-32 table step per
// byte, no final inversion.
#include <array>
#include <cstdint>
#include <string>

namespace qv::test {

inline uint32_t NameKey(const std::string& name) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t h = static_cast<uint32_t>(name.size());
  for (unsigned char b : name) h = (h >> 8) ^ table[(b ^ h) & 0xFF];
  return h;
}

}  // namespace qv::test
