/*
 * Writes each field at a fixed offset into a zero-filled buffer, so bytes no field covers, such as
 * row bytes 24 to 29, stay zero.
 */
#include "support/flag_table_writer.h"

#include <cstring>

namespace qv::test {

namespace {

template <class T>
void Put(std::vector<uint8_t>* bytes, size_t at, T value) {
  std::memcpy(bytes->data() + at, &value, sizeof value);
}

}  // namespace

std::vector<uint8_t> BuildFlagTable(const std::vector<FlagRowPlan>& rows, int64_t count) {
  std::vector<uint8_t> bytes(4 + 40 * rows.size(), 0);
  // Only the header follows `count`: 5 with two rows still gives 84 bytes.
  Put(&bytes, 0, static_cast<uint32_t>(count >= 0 ? count : static_cast<int64_t>(rows.size())));
  for (size_t i = 0; i < rows.size(); ++i) {
    const size_t at = FlagRowOffset(i);
    const FlagRowPlan& row = rows[i];
    Put(&bytes, at, row.kind);
    Put(&bytes, at + 2, row.bank);
    std::memcpy(bytes.data() + at + 4, row.name.data(), row.name.size() < 20 ? row.name.size() : 20);
    Put(&bytes, at + 30, row.keep);
    Put(&bytes, at + 32, row.default_value);
  }
  return bytes;
}

}  // namespace qv::test
