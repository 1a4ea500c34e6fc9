#pragma once
// Content packs' ".ifo" files made from scratch: F, SF, P, SP (uint32 LE),
// then F flag records and P pack records, each a text padded with zeros to
// its record size (a text as long as the record has no terminator).
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct PackInfoPlan {
  std::vector<std::string> flags;
  uint32_t flag_size = 32;
  std::vector<std::string> notices;
  uint32_t pack_size = 256;
  // Written in place of the real counts when not negative (to make files
  // whose counts run past the end).
  int64_t flag_count = -1;
  int64_t pack_count = -1;
};

std::vector<uint8_t> BuildPackInfo(const PackInfoPlan& plan);

}  // namespace qv::test
