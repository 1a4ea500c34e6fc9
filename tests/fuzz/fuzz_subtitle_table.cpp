// A subtitle pack over arbitrary bytes, bound as the subtitle tables and
// searched for a few keys: every text handed out starts and ends inside the
// bytes, and no more than 48 tables are bound.
#include <cstdint>
#include <cstring>
#include <vector>

#include "assets/subtitle_table.h"

namespace {

// Cue ids by the names' first byte, so that any item can match a key.
int32_t FirstByte(const char* name) { return static_cast<unsigned char>(name[0]); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> pack(data, data + size);
  CTextPackTable* table = GetSubtitleTable();
  CTextPackTable::Load(table, pack.data(), static_cast<uint32_t>(pack.size()));
  if (table->count < 0 || table->count > CTextPackTable::kMaxTables) __builtin_trap();
  const int32_t list[] = {2, 0, 1, 47, 48, -1};
  for (int t = -1; t <= table->count; ++t) {
    for (int32_t key : {-1, 0, int32_t{'a'}, int32_t{'9'}, 255}) {
      int index = -1;
      const char* text = FindSubtitleText(t, key, &index, &FirstByte);
      if (text == nullptr) continue;
      const auto* p = reinterpret_cast<const uint8_t*>(text);
      if (p < pack.data() || p >= pack.data() + pack.size()) __builtin_trap();
      if (std::memchr(p, 0, static_cast<size_t>(pack.data() + pack.size() - p)) == nullptr) __builtin_trap();
      const SubtitleTableRecord* record = table->GetTable(t);
      if (record == nullptr || index < 0 || index >= record->count) __builtin_trap();
    }
  }
  int found_table = -1;
  (void)FindSubtitleTextIn(list, 6, 'a', &found_table, nullptr, &FirstByte);
  ClearTextPackTable();
  return 0;
}
