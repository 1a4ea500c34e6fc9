// Text-table data over arbitrary bytes, bound as a table and added as a
// content pack's block: every text handed out starts and ends inside the
// bytes it came from, and counts never pass what the data holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "assets/text_table.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

void CheckInside(const char* text, const uint8_t* a, size_t a_size, const uint8_t* b, size_t b_size) {
  if (text == nullptr) return;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  const bool in_a = p >= a && p < a + a_size;
  const bool in_b = b != nullptr && p >= b && p < b + b_size;
  if (!in_a && !in_b) return;  // an addition's copy in the area
  const uint8_t* end = in_a ? a + a_size : b + b_size;
  if (std::memchr(p, 0, static_cast<size_t>(end - p)) == nullptr) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = InitMemoryArena() && GetGameMem()->Init();
  if (!ready || size > 0x10000) return 0;
  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> table(data, data + size);
  InitTextTables();
  GetGameMem()->ReserveMain("GAME_TEXT", kGameTextAreaBytes, 16);
  AttachTextAdditionBlocks();
  const auto bytes = static_cast<int32_t>(size);
  const bool bound = BindTextTable(kTextBuki, table.data(), bytes);
  AddTextEntries(kTextBuki, table.data(), bytes);
  AddTextEntries(kTextBuki, table.data(), bytes / 2);
  const int count = GetTextCount(kTextBuki);
  if (!bound && count != 0) __builtin_trap();
  if (bound && (count < 0 || static_cast<size_t>(count) > size / 8 + 2)) __builtin_trap();
  for (int i = -1; i <= count; ++i) {
    const char* text = GetTextAt(kTextBuki, i);
    if ((i < 0 || i == count) && text != nullptr) __builtin_trap();
    CheckInside(text, table.data(), table.size(), nullptr, 0);
    if (text != nullptr) (void)std::strlen(text);
    const uint32_t hash = GetTextLabelHashAt(kTextBuki, i);
    if (i >= 0 && i < count && FindTextIndex(kTextBuki, hash, 0) < 0) __builtin_trap();
  }
  (void)GetWeaponName(0);
  ReleaseTextTables();
  return 0;
}
