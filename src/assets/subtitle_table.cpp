/*
 * Finds subtitle text by turning each item's cue name into an id through the caller's callback and
 * comparing that id with the key. Load keeps only pointers into the pack's buffer, so the buffer
 * must outlive both the table and the texts returned from it. The free functions share one static
 * table, which has to be loaded before they can find anything.
 */
#include "assets/subtitle_table.h"

#include <algorithm>
#include <cstring>

#include "assets/cat_asset.h"

namespace {
int32_t ReadI32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The string at the offset when it starts and ends inside the entry.
const char* StringAt(const SubtitleTableRecord& t, int32_t offset) {
  if (offset < 0 || static_cast<uint32_t>(offset) >= t.size) return nullptr;
  const uint8_t* s = t.entry + offset;
  if (std::memchr(s, 0, t.size - static_cast<uint32_t>(offset)) == nullptr) return nullptr;
  return reinterpret_cast<const char*>(s);
}
}  // namespace

bool CTextPackTable::Load(CTextPackTable* table, const uint8_t* buffer, uint32_t size) {
  *table = CTextPackTable{};
  table->buffer = buffer;
  table->size = size;
  if (buffer == nullptr || size == 0) return true;
  const int32_t n = std::min(GetPackageEntryCount(buffer, size), kMaxTables);
  for (int32_t i = 0; i < n; ++i) {
    int32_t entry_size = 0;
    const uint8_t* entry = GetPackageEntry(buffer, size, i, &entry_size);
    SubtitleTableRecord& t = table->tables[i];
    // A skipped entry keeps its index, so table numbers still match pack entries; the minimum of 4
    // also keeps size - 4 below from wrapping.
    if (entry == nullptr || entry_size < 4) continue;
    t.entry = entry;
    t.size = static_cast<uint32_t>(entry_size);
    // In a 20-byte entry, 16 bytes follow the count: 2 items fit, while a count of 3 needs 24 and
    // is refused.
    const int32_t items = ReadI32(entry);
    // A count whose items do not fit leaves the table without items.
    if (items > 0 && static_cast<uint64_t>(items) * 8u <= t.size - 4u) {
      t.count = items;
      t.items = entry + 4;
    }
  }
  table->count = std::max(n, 0);
  return true;
}

const SubtitleTableRecord* CTextPackTable::GetTable(int i) const {
  if (i < 0 || i >= count || tables[i].entry == nullptr) return nullptr;
  return &tables[i];
}

const char* CTextPackTable::FindText(int table, int32_t key, int* out_index,
                                     SubtitleCueIdOf cue_id_of) const {
  const SubtitleTableRecord* t = GetTable(table);
  // A negative key is refused because the callback answers -1 for unknown names, which would
  // otherwise match.
  if (t == nullptr || key < 0 || cue_id_of == nullptr) return nullptr;
  for (int32_t i = 0; i < t->count; ++i) {
    const uint8_t* item = t->items + 8 * i;
    const int32_t name_offset = ReadI32(item);
    if (name_offset < 0) continue;
    const char* name = StringAt(*t, name_offset);
    if (name == nullptr || cue_id_of(name) != key) continue;
    const char* text = StringAt(*t, ReadI32(item + 4));
    // A match with unusable text does not end the search; a later item with the same cue may still
    // supply it.
    if (text == nullptr) continue;
    if (out_index != nullptr) *out_index = i;
    return text;
  }
  return nullptr;
}

CTextPackTable* GetSubtitleTable() {
  static CTextPackTable table;
  return &table;
}

void ClearTextPackTable() { *GetSubtitleTable() = CTextPackTable{}; }

const char* FindSubtitleText(int table, int32_t key, int* out_index, SubtitleCueIdOf cue_id_of) {
  return GetSubtitleTable()->FindText(table, key, out_index, cue_id_of);
}

const char* FindSubtitleTextIn(const int32_t* list, int list_count, int32_t key, int* out_table,
                               int* out_index, SubtitleCueIdOf cue_id_of) {
  if (list == nullptr) return nullptr;
  for (int i = 0; i < list_count; ++i) {
    // The index written belongs to list[i], so it is meaningful only together with out_table.
    const char* text = FindSubtitleText(list[i], key, out_index, cue_id_of);
    if (text != nullptr) {
      if (out_table != nullptr) *out_table = list[i];
      return text;
    }
  }
  return nullptr;
}
