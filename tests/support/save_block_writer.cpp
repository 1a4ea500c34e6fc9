/*
 * Builds status tables as two counted runs of records, 20 bytes then 40 bytes each, in a zeroed
 * buffer sized up front from the real number of records.
 */
#include "support/save_block_writer.h"

namespace qv::test {

std::vector<uint8_t> BuildStatusTable(int count1, const std::vector<uint32_t>& keys, int64_t written_count1,
                                      int64_t written_count2) {
  // Two 20-byte records and three keys take 4 + 40 + 4 + 120 = 168 bytes, with the second count at
  // 44. Overridden counts change the written words, not this size.
  std::vector<uint8_t> bytes(4 + 20 * static_cast<size_t>(count1) + 4 + 40 * keys.size(), 0);
  Put(&bytes, 0, static_cast<int32_t>(written_count1 >= 0 ? written_count1 : count1));
  for (int i = 0; i < count1; ++i) std::memset(bytes.data() + 4 + 20 * i, i + 1, 20);
  const size_t second = 4 + 20 * static_cast<size_t>(count1);
  Put(&bytes, second,
      static_cast<int32_t>(written_count2 >= 0 ? written_count2 : static_cast<int64_t>(keys.size())));
  for (size_t i = 0; i < keys.size(); ++i) {
    Put(&bytes, second + 4 + 40 * i, keys[i]);
    std::memset(bytes.data() + second + 8 + 40 * i, static_cast<int>(i), 36);
  }
  return bytes;
}

std::vector<uint8_t> BuildModifierStatusTable(const std::vector<ModifierDefPlan>& defs) {
  // The first count stays 0, so the second follows it directly at offset 4.
  std::vector<uint8_t> bytes(8 + 40 * defs.size(), 0);
  Put(&bytes, 4, static_cast<int32_t>(defs.size()));
  for (size_t i = 0; i < defs.size(); ++i) {
    const ModifierDefPlan& d = defs[i];
    const size_t at = 8 + 40 * i;
    Put(&bytes, at + 0, d.key);
    Put(&bytes, at + 4, d.kind);
    Put(&bytes, at + 8, d.rate);
    Put(&bytes, at + 12, d.duration);
    Put(&bytes, at + 16, d.effect_id);
    Put(&bytes, at + 20, d.bone_hash);
    // The name field ends the record (24 + 16 = 40), so a longer copy would run into the next
    // record's key.
    std::memcpy(bytes.data() + at + 24, d.sound.data(), d.sound.size() < 16 ? d.sound.size() : 16);
  }
  return bytes;
}

}  // namespace qv::test
