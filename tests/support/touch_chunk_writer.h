#pragma once
// Touch chunks and "RIT" ground grids built from small descriptions, for
// the world-collision tests, the fuzz corpus and the benchmark. Offsets are
// the formats' literal byte offsets, written here independently of the
// engine's readers.
//
// A touch chunk is laid out as header (64 bytes), cell table (columns x
// rows offsets, row-major), then the cells in table order. Each polygon is
// stored in the cell of its smallest x and z corner (clamped into the grid)
// and every cell its bounding box reaches gets the reach back to that cell.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qv::test {

struct TouchCorner {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct TouchPolygonPlan {
  TouchCorner corner[3];
  uint32_t attribute = 0;
  // Unset: the unit normal of (corner 1 - corner 0) x (corner 2 - corner 0).
  std::optional<TouchCorner> normal;
};

struct TouchChunkPlan {
  float origin_x = 0.0f, origin_z = 0.0f;
  int32_t columns = 1, rows = 1;
  float cell_width_x = 100.0f, cell_width_z = 100.0f;
  std::vector<TouchPolygonPlan> polygons;

  // Knobs for crafted bad chunks: the counts written in the header (the
  // table is laid out with the real ones), the table's offset, the offset
  // at 48, one cell's table entry, one cell's polygon count (more than it
  // holds) and its reach back.
  std::optional<int32_t> written_columns, written_rows;
  std::optional<int32_t> table_offset;
  std::optional<int32_t> offset_48;
  std::optional<std::pair<int, uint32_t>> cell_offset;        // cell, offset
  std::optional<std::pair<int, int32_t>> cell_polygon_count;  // cell, count
  std::optional<std::pair<int, int32_t>> cell_reach_columns;  // cell, reach
  std::optional<std::pair<int, int32_t>> cell_reach_rows;     // cell, reach
  size_t truncate_to = 0;                                     // 0: whole
};

std::vector<uint8_t> BuildTouchChunk(const TouchChunkPlan& plan);

struct GroundLayerPlan {
  float origin_x = 0.0f, origin_z = 0.0f;
  uint32_t columns = 0, rows = 0;
  std::vector<uint16_t> heights;    // row-major; missing cells read 0
  std::vector<uint8_t> attributes;  // row-major; missing cells read 0
};

struct GroundGridPlan {
  float unit = 1.0f;
  float min_x = 0.0f, base = 0.0f, min_z = 0.0f;
  float cell_x = 100.0f, layer_height = 1000.0f, cell_z = 100.0f;
  std::vector<GroundLayerPlan> layers;

  // Knobs for crafted bad grids.
  char magic[4] = {'R', 'I', 'T', '\0'};
  uint16_t zero_word = 0;
  uint16_t version = 2;
  std::optional<uint32_t> written_layer_count;
  std::optional<uint32_t> header_offset, table_offset;
  std::optional<std::pair<int, uint32_t>> layer_cells_offset;  // layer, offset
  std::optional<std::pair<int, uint32_t>> layer_columns;       // layer, columns
  size_t truncate_to = 0;                                      // 0: whole
};

std::vector<uint8_t> BuildGroundGrid(const GroundGridPlan& plan);

// Level ground `height` units up over `cells` x `cells` cells of 100 from
// (`from`, `from`), every cell of attribute 1.
GroundGridPlan LevelGroundGrid(uint16_t height, float from, uint32_t cells);

}  // namespace qv::test
