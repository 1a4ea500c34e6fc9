/*
 * Lays a plan out as one flat byte buffer: four little-endian words, then all the flag texts and
 * after them all the notice texts, each in a slot of its group's fixed size.
 */
#include "support/pack_info_writer.h"

#include <algorithm>
#include <cstring>

namespace qv::test {

namespace {

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The resize supplies the zero padding; a longer text is cut, so "abcdef" in a slot of 4 leaves
// "abcd".
void PutRecord(std::vector<uint8_t>* out, const std::string& text, uint32_t size) {
  const size_t at = out->size();
  out->resize(at + size, 0);
  std::memcpy(out->data() + at, text.data(), std::min<size_t>(text.size(), size));
}

}  // namespace

std::vector<uint8_t> BuildPackInfo(const PackInfoPlan& plan) {
  std::vector<uint8_t> out;
  // An override changes only this word: the records written below still follow the list.
  PutU32(&out, plan.flag_count >= 0 ? static_cast<uint32_t>(plan.flag_count)
                                    : static_cast<uint32_t>(plan.flags.size()));
  PutU32(&out, plan.flag_size);
  PutU32(&out, plan.pack_count >= 0 ? static_cast<uint32_t>(plan.pack_count)
                                    : static_cast<uint32_t>(plan.notices.size()));
  PutU32(&out, plan.pack_size);
  for (const std::string& f : plan.flags) PutRecord(&out, f, plan.flag_size);
  for (const std::string& n : plan.notices) PutRecord(&out, n, plan.pack_size);
  return out;
}

}  // namespace qv::test
