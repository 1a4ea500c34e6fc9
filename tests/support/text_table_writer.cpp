/*
 * Lays out text tables and subtitle entries as little-endian bytes and wraps them in cat files.
 * The two Raw builders write the count, records and strings exactly as given, so callers can make
 * them disagree. The plain builders work out the offsets from the items, then pass them to their
 * Raw counterpart, so both paths share one layout. The file and pack builders put finished blocks
 * into a single cat group and return the bytes from BuildCat.
 */
#include "support/text_table_writer.h"

#include "support/cat_writer.h"

namespace qv::test {
namespace {

// Shifting fixes the byte order on any host: 0x01020304 is stored as 04 03 02 01. The vector must
// already reach at + 4, since nothing grows here.
void PutU32(std::vector<uint8_t>* out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*out)[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::vector<uint8_t> BuildTextTableRaw(uint32_t count,
                                       const std::vector<std::pair<uint32_t, uint32_t>>& records,
                                       const std::string& texts) {
  // The buffer is sized from the records, not from count, so a false count changes only the first
  // word.
  std::vector<uint8_t> out(4 + 8 * records.size());
  PutU32(&out, 0, count);
  for (size_t i = 0; i < records.size(); ++i) {
    PutU32(&out, 4 + 8 * i, records[i].first);
    PutU32(&out, 8 + 8 * i, records[i].second);
  }
  out.insert(out.end(), texts.begin(), texts.end());
  return out;
}

std::vector<uint8_t> BuildTextTable(const std::vector<TextEntry>& entries) {
  std::vector<std::pair<uint32_t, uint32_t>> records;
  std::string texts;
  // Offsets are from the table's start, so the texts begin after the count and records. With two
  // entries that is 4 + 16 = 20, and a first text "ab" puts the second at 23.
  const uint32_t start = static_cast<uint32_t>(4 + 8 * entries.size());
  for (const TextEntry& entry : entries) {
    records.emplace_back(start + static_cast<uint32_t>(texts.size()), entry.labelHash);
    texts += entry.text;
    texts += '\0';
  }
  return BuildTextTableRaw(static_cast<uint32_t>(entries.size()), records, texts);
}

std::vector<uint8_t> BuildTextFile(
    const std::vector<std::pair<std::string, std::vector<TextEntry>>>& tables) {
  CatGroup group;
  group.type = 9;
  group.entryNames = true;
  for (const auto& [name, entries] : tables)
    group.entries.push_back(CatEntry::Bytes(name, BuildTextTable(entries)));
  CatPlan plan;
  plan.groups.push_back(group);
  plan.names.present = true;  // tables are found by entry name
  return BuildCat(plan).bytes;
}

std::vector<uint8_t> BuildSubtitleEntryRaw(int32_t count,
                                           const std::vector<std::pair<int32_t, int32_t>>& records,
                                           const std::string& strings) {
  std::vector<uint8_t> out;
  auto put = [&out](int32_t v) {
    // The unsigned copy gives negative values a defined byte pattern: -1 is written as FF FF FF
    // FF.
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
  };
  put(count);
  for (const auto& [name, text] : records) {
    put(name);
    put(text);
  }
  out.insert(out.end(), strings.begin(), strings.end());
  return out;
}

std::vector<uint8_t> BuildSubtitleEntry(const std::vector<SubtitleItem>& items) {
  std::vector<std::pair<int32_t, int32_t>> records;
  std::string strings;
  const auto start = static_cast<int32_t>(4 + 8 * items.size());
  for (const SubtitleItem& item : items) {
    const auto name = start + static_cast<int32_t>(strings.size());
    strings += item.cue;
    strings += '\0';
    // Must be taken after the cue and its zero are appended. For a single item with cue "a", the
    // name offset is 12 and the text offset 14.
    const auto text = start + static_cast<int32_t>(strings.size());
    strings += item.text;
    strings += '\0';
    records.emplace_back(name, text);
  }
  return BuildSubtitleEntryRaw(static_cast<int32_t>(items.size()), records, strings);
}

std::vector<uint8_t> BuildSubtitlePack(const std::vector<std::vector<uint8_t>>& entries) {
  CatGroup group;
  group.type = 0;
  // Entries get an empty name, so their order in the argument is what tells them apart.
  for (const std::vector<uint8_t>& entry : entries) group.entries.push_back(CatEntry::Bytes("", entry));
  CatPlan plan;
  plan.groups.push_back(group);
  return BuildCat(plan).bytes;
}

}  // namespace qv::test
