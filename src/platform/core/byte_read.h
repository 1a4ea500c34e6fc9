#pragma once
// Little-endian reads of packed file data, whatever the host's byte order
// and the data's alignment.
#include <cstdint>

inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
