#pragma once
// The subtitle text tables: up to 48 entries of the subtitle pack, each
// mapping voice cue names to their subtitle texts. An entry is read in
// place: an item count, then per item a name offset and a text offset from
// the entry's start (a negative name offset: no name), then the strings.
// Entries, items and strings that do not fit inside their entry count as
// absent.
#include <cstdint>

struct SubtitleTableRecord {
  const uint8_t* entry = nullptr;
  uint32_t size = 0;
  // The items' count, 0 when they do not fit in the entry.
  int32_t count = 0;
  const uint8_t* items = nullptr;
};

// The cue id a voice cue name has in the bank the caller searches (-1:
// none). The assets sit below the sound library, so the caller hands it.
using SubtitleCueIdOf = int32_t (*)(const char* name);

class CTextPackTable {
 public:
  static constexpr int kMaxTables = 48;
  // Binds the loaded pack's first 48 entries as tables 0..n-1; answers
  // true.
  static bool Load(CTextPackTable* table, const uint8_t* buffer, uint32_t size);
  // Table i, or null outside 0..count-1 or without data.
  const SubtitleTableRecord* GetTable(int i) const;
  // The text of the first item of the table whose name has the cue id
  // key; null when none (out_index, when given, gets the item's index).
  const char* FindText(int table, int32_t key, int* out_index, SubtitleCueIdOf cue_id_of) const;

  const uint8_t* buffer = nullptr;
  uint32_t size = 0;
  SubtitleTableRecord tables[kMaxTables] = {};
  int32_t count = 0;
};

CTextPackTable* GetSubtitleTable();
// Forgets the bound pack (the boot clears it before it loads the texts).
void ClearTextPackTable();

// FindText on the one table object; FindSubtitleTextIn tries the tables of
// the list in order (out_table gets the table that had the key).
const char* FindSubtitleText(int table, int32_t key, int* out_index, SubtitleCueIdOf cue_id_of);
const char* FindSubtitleTextIn(const int32_t* list, int list_count, int32_t key, int* out_table,
                               int* out_index, SubtitleCueIdOf cue_id_of);
