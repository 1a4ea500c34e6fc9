#pragma once
// The game's name hash for the fixture writers, which may not use the
// engine's: start value the length, one reflected CRC-32 table step per
// byte, no final inversion.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace qv::test {

inline const std::array<uint32_t, 256>& NameKeyTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

inline uint32_t NameKey(const std::string& name) {
  const std::array<uint32_t, 256>& table = NameKeyTable();
  uint32_t h = static_cast<uint32_t>(name.size());
  for (unsigned char b : name) h = (h >> 8) ^ table[(b ^ h) & 0xFF];
  return h;
}

// A name of letters and digits whose key is `key`, for entries the game
// looks up by a number in place of a name's key: the prefix, a counter,
// then four characters that steer the hash onto the key (the last four
// table steps alone decide the result, whatever came before).
inline std::string NameWithKey(uint32_t key, const std::string& prefix) {
  const std::array<uint32_t, 256>& table = NameKeyTable();
  uint8_t index[4];
  uint32_t f = key;
  for (int k = 3; k >= 0; --k) {
    uint32_t i = 0;
    while ((table[i] >> 24) != (f >> 24)) ++i;
    index[k] = static_cast<uint8_t>(i);
    f = (f ^ table[i]) << 8;
  }
  const auto plain = [](unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  };
  for (uint32_t n = 0;; ++n) {
    std::string name = prefix + std::to_string(n);
    const size_t length = name.size() + 4;
    uint32_t h = static_cast<uint32_t>(length);
    for (unsigned char b : name) h = (h >> 8) ^ table[(b ^ h) & 0xFF];
    std::string tail;
    for (uint8_t i : index) {
      const auto b = static_cast<unsigned char>((i ^ h) & 0xFF);
      tail.push_back(static_cast<char>(b));
      h = (h >> 8) ^ table[i];
    }
    if (std::all_of(tail.begin(), tail.end(), plain)) return name + tail;
  }
}

}  // namespace qv::test
