/*
 * Serialises a plan front to back into one growing vector: four header words, then each table's
 * name, entry count and entries. Texts and extra bytes are forced to their set widths, so all
 * entries of a file are the same size and FnmTableCountOffset can work out a position without
 * building it.
 */
#include "support/fnm_writer.h"

#include <algorithm>

namespace qv::test {

namespace {

void AppendU32(std::vector<uint8_t>* out, uint32_t v) {
  // Lowest byte first on any host: 0x0102 becomes 02 01 00 00.
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void AppendField(std::vector<uint8_t>* out, const std::string& text, size_t width) {
  std::vector<uint8_t> field(width, 0);
  std::copy_n(text.begin(), std::min(text.size(), width), field.begin());
  out->insert(out->end(), field.begin(), field.end());
}

void AppendBytes(std::vector<uint8_t>* out, const std::vector<uint8_t>& bytes, size_t width) {
  std::vector<uint8_t> field(width, 0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), width), field.begin());
  out->insert(out->end(), field.begin(), field.end());
}

}  // namespace

std::vector<uint8_t> BuildFnm(const FnmPlan& plan) {
  std::vector<uint8_t> out;
  AppendU32(&out, static_cast<uint32_t>(plan.tables.size()));
  AppendU32(&out, plan.reserved);
  AppendU32(&out, plan.width);
  AppendU32(&out, plan.extraBytes);
  for (const FnmTable& t : plan.tables) {
    AppendField(&out, t.name, plan.width);
    AppendU32(&out, static_cast<uint32_t>(t.entries.size()));
    for (const FnmEntry& e : t.entries) {
      AppendField(&out, e.key1, plan.width);
      AppendField(&out, e.key2, plan.width);
      AppendField(&out, e.key3, plan.width);
      AppendField(&out, e.name, plan.width);
      AppendField(&out, e.path, kFnmWriterPathBytes);
      AppendBytes(&out, e.extra, plan.extraBytes);
      AppendU32(&out, e.flags);
    }
  }
  return out;
}

size_t FnmTableCountOffset(const FnmPlan& plan, size_t t) {
  size_t at = 16;
  // With width 32 and no extra bytes an entry takes 260 bytes, so one entry in table 0 puts table
  // 1's count at 16 + 36 + 260 + 32 = 344.
  for (size_t i = 0; i < t; ++i) {
    at += plan.width + 4 + plan.tables[i].entries.size() * FnmEntryBytes(plan.width, plan.extraBytes);
  }
  return at + plan.width;
}

}  // namespace qv::test
