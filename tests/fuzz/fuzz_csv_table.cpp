// The CSV indexer over arbitrary text: every cell lies inside the text, no
// cell holds a line feed, and every cell of a column finds its own row.
#include <cstdint>
#include <vector>

#include "assets/csv_table.h"
#include "system/memory/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = InitMemoryArena();
  if (!ready || size > 0x10000) return 0;
  const std::vector<char> text(data, data + size);
  CCsvTable table;
  table.Parse(text.data(), static_cast<int32_t>(size));
  const int rows = table.GetRowCount();
  const int columns = table.GetColumnCount();
  if ((rows == 0) != (columns == 0) || (size > 0 && rows == 0)) __builtin_trap();
  std::vector<int32_t> found(static_cast<size_t>(rows) + 1);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const CsvCell cell = table.GetCell(c, r);
      if (cell.text == nullptr) {
        if (cell.length != 0) __builtin_trap();
        continue;
      }
      if (cell.length < 0 || cell.text < text.data() || cell.text + cell.length > text.data() + text.size())
        __builtin_trap();
      for (int i = 0; i < cell.length; ++i)
        if (cell.text[i] == '\n' || cell.text[i] == ',') __builtin_trap();
    }
    const CsvCell first = table.GetCell(0, r);
    const int n = table.FindRowsByCell(found.data(), 0, rows, 0, first.text, first.length);
    bool mine = false;
    for (int i = 0; i < n; ++i) mine |= found[i] == r;
    if (!mine) __builtin_trap();
  }
  table.Release();
  return 0;
}
