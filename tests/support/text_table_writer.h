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

// Subtitle entries: N, N records { name offset, text offset } from the
// entry's start, then the zero-terminated cue names and texts.
struct SubtitleItem {
  std::string cue;
  std::string text;
};
std::vector<uint8_t> BuildSubtitleEntry(const std::vector<SubtitleItem>& items);
// An entry with raw records and strings placed after them, for crafted
// counts and offsets (a record's words may point anywhere).
std::vector<uint8_t> BuildSubtitleEntryRaw(int32_t count,
                                           const std::vector<std::pair<int32_t, int32_t>>& records,
                                           const std::string& strings);
// The subtitle pack: a cat whose first group (type 0) holds the entries.
std::vector<uint8_t> BuildSubtitlePack(const std::vector<std::vector<uint8_t>>& entries);

}  // namespace qv::test
