#pragma once
// Builds the pointer's rectangle table from scratch: a packed asset file
// whose type-0 entries are the screens, each a count, 24-byte rectangle
// records and the records' zero-terminated names. Crafted tables, good and
// broken, serve the unit tests and the fuzz corpus.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/cat_writer.h"

namespace qv::test {

struct RectPlan {
  std::string name;
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  uint8_t anchorX = 0, anchorY = 0;  // 0 edge at x (y), 1 centre, 2 far edge
};
using RectScreen = std::vector<RectPlan>;

// One screen's entry; the names follow the records in order.
std::vector<uint8_t> BuildRectScreen(const RectScreen& rects);
// Offsets inside a screen's entry.
inline constexpr size_t kRectRecordBytes = 24;
inline size_t RectRecordOffset(size_t i) { return 4 + kRectRecordBytes * i; }

// The table: screen n is entry n of the type-0 group.
CatPlan RectTablePlan(const std::vector<std::vector<uint8_t>>& screens);
CatFile BuildRectTableFrom(const std::vector<std::vector<uint8_t>>& screens);
std::vector<uint8_t> BuildRectTable(const std::vector<RectScreen>& screens);

struct CraftedRectTable {
  std::string name;
  std::vector<uint8_t> bytes;
  std::vector<int32_t> counts;     // the count of screens 0, 1, ...; 0 after
  std::vector<std::string> found;  // names screen 0 must yield
  std::vector<std::string> lost;   // names screen 0 must not yield
};
std::vector<CraftedRectTable> CraftedRectTables();

}  // namespace qv::test
