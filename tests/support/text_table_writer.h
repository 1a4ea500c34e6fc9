#pragma once
// Builds text-table data: N, N records { text offset, label hash }, then
// the zero-terminated texts; an addition block is the same with one entry.
// Also the whole text file, a cat with one raw-data entry per table.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

struct TextEntry {
  uint32_t labelHash;  // the game's name hash of the label
  std::string text;
};

std::vector<uint8_t> BuildTextTable(const std::vector<TextEntry>& entries);
// Table data with raw records, for offsets that point anywhere.
std::vector<uint8_t> BuildTextTableRaw(uint32_t count,
                                       const std::vector<std::pair<uint32_t, uint32_t>>& records,
                                       const std::string& texts);
// A cat file whose raw-data group (type 9) has one entry per named table.
std::vector<uint8_t> BuildTextFile(const std::vector<std::pair<std::string, std::vector<TextEntry>>>& tables);

}  // namespace qv::test
