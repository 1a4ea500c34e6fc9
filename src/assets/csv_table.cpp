/*
 * Splits comma-separated text into a row-major grid of cells that point into the caller's text, so
 * that text must outlive the table. Parse measures the grid, takes one block for it, then fills it
 * on a second pass. The searches scan one column and return matching row indices. Quotes get no
 * special treatment.
 */
#include "assets/csv_table.h"

#include <cstring>

namespace {

// End of the line that starts at pos: the LF's position or length.
int32_t LineEnd(const char* text, int32_t pos, int32_t length) {
  while (pos < length && text[pos] != '\n') ++pos;
  return pos;
}

}  // namespace

void CCsvTable::Parse(const char* text, int32_t length) {
  Release();
  if (text == nullptr || length <= 0) return;

  int32_t rows = 0;
  int32_t columns = 0;
  // An LF ends a row rather than starting one: "a,b\nc\n" gives 2 rows and 2 columns, while an
  // empty line still counts as a row.
  for (int32_t pos = 0; pos < length;) {
    const int32_t end = LineEnd(text, pos, length);
    int32_t cells = 1;
    for (int32_t i = pos; i < end; ++i) cells += text[i] == ',';
    if (cells > columns) columns = cells;
    ++rows;
    pos = end + 1;
  }

  // Multiplied in 64 bits so an oversized grid is caught before the narrowing cast; the table then
  // stays empty.
  const int64_t bytes = int64_t{rows} * columns * static_cast<int64_t>(sizeof(CsvCell));
  if (bytes > INT32_MAX) return;
  if (!CMemory::MemAlloc(&block_, static_cast<int32_t>(bytes), kMemKindGeneral, 4, 0, "CCsvTable") ||
      block_.block == nullptr) {
    block_.Clear();
    return;
  }
  cells_ = static_cast<CsvCell*>(block_.block);
  rows_ = rows;
  columns_ = columns;

  int32_t row = 0;
  for (int32_t pos = 0; pos < length; ++row) {
    const int32_t end = LineEnd(text, pos, length);
    // A CR belongs to the text unless a LF follows it.
    const int32_t cell_end = (end < length && end > pos && text[end - 1] == '\r') ? end - 1 : end;
    CsvCell* out = cells_ + row * columns_;
    int32_t start = pos;
    for (int32_t i = pos; i < cell_end; ++i) {
      if (text[i] != ',') continue;
      *out++ = CsvCell{text + start, i - start};
      start = i + 1;
    }
    // The CR before a LF can follow the last comma: that cell ends at the comma.
    *out = CsvCell{text + start, cell_end > start ? cell_end - start : 0};
    pos = end + 1;
  }
}

void CCsvTable::Release() {
  if (block_.position >= 0) CMemory::MemFree(&block_);
  block_.Clear();
  rows_ = 0;
  columns_ = 0;
  cells_ = nullptr;
}

// A null text searches for empty cells.
int CCsvTable::FindRows(int32_t* out, int max, int column, const char* text) const {
  return FindRowsByCell(out, 0, max, column, text,
                        text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0);
}

// The caller must keep column within the table's columns. Matches in rows 2, 5 and 7 with skip 1
// and max 2 write 5 and 7.
int CCsvTable::FindRowsByCell(int32_t* out, int skip, int max, int column, const char* bytes,
                              int32_t length) const {
  if (skip < 0 || max <= 0 || cells_ == nullptr) return 0;
  int written = 0;
  for (int32_t row = 0; row < rows_ && written < max; ++row) {
    const CsvCell& cell = cells_[row * columns_ + column];
    if (cell.length != length) continue;
    if (length > 0 && std::memcmp(cell.text, bytes, static_cast<size_t>(length)) != 0) continue;
    if (skip > 0) {
      --skip;
      continue;
    }
    out[written++] = row;
  }
  return written;
}
