#pragma once
// Comma-separated tables of the story scenes, indexed in place: every cell
// is a pointer into the caller's text and a length, so the text must stay
// in memory, unchanged, while the table is used. There is no quoting: a
// comma always separates, and a CR counts only before a LF.
#include <cstdint>

#include "system/memory/memory.h"

struct CsvCell {
  const char* text;  // null for a filler cell of a short row
  int32_t length;
};

class CCsvTable {
 public:
  CCsvTable() = default;
  CCsvTable(const CCsvTable&) = delete;
  CCsvTable& operator=(const CCsvTable&) = delete;
  ~CCsvTable() { Release(); }

  // Replaces any previous index; a length <= 0 leaves the table empty.
  void Parse(const char* text, int32_t length);
  void Release();

  // Row numbers, in order, of rows whose cell in that column equals text.
  int FindRows(int32_t* out, int max, int column, const char* text) const;
  // The same over an explicit byte length, passing over the first skip
  // matches. skip < 0 or max <= 0 gives 0. The column must be below the
  // column count.
  int FindRowsByCell(int32_t* out, int skip, int max, int column, const char* bytes, int32_t length) const;

  // No range check: callers keep column < columns and row < rows.
  CsvCell GetCell(int column, int row) const { return cells_[row * columns_ + column]; }
  int GetRowCount() const { return rows_; }
  int GetColumnCount() const { return columns_; }

 private:
  MemAllocInfo block_;
  int32_t rows_ = 0;
  int32_t columns_ = 0;
  CsvCell* cells_ = nullptr;
};
