#pragma once
// "FLAG" tables made from scratch: a row count, then 40-byte rows (kind,
// bank, 20-byte name, hash and slot left for the load, keep, default).
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct FlagRowPlan {
  int16_t kind = 0;  // 0 bit, 1 two-bit, 2 int32, 3 int16, 4 byte
  int16_t bank = 0;
  std::string name;  // cut to 20 bytes; a name of 20 has no terminator
  int16_t keep = 0;
  int32_t default_value = 0;
};

// The table's bytes; `count` overrides the written row count (to make
// tables whose count runs past the end).
std::vector<uint8_t> BuildFlagTable(const std::vector<FlagRowPlan>& rows, int64_t count = -1);

// Byte offsets of a row's fields in a built table.
constexpr size_t FlagRowOffset(size_t row) { return 4 + 40 * row; }

}  // namespace qv::test
