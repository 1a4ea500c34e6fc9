/*
 * Turns plans of collision data into binary touch chunks and ground grids. Both builders first
 * compute where each block will lie, allocate a zeroed buffer of that size, and then fill it in by
 * offset. Overrides for malformed data are applied to the header as it is written, or patched over
 * the finished cells and layers, so the real layout stays intact around the altered field.
 * Truncation comes last. LevelGroundGrid only prepares a plan, to be passed to BuildGroundGrid.
 */
#include "support/touch_chunk_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::test {

namespace {

// These helpers copy the value in the host's byte order and do not check bounds; the caller must
// have sized the buffer to cover the write.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }
void PutI32(std::vector<uint8_t>& out, size_t at, int32_t v) { std::memcpy(out.data() + at, &v, 4); }
void PutF32(std::vector<uint8_t>& out, size_t at, float v) { std::memcpy(out.data() + at, &v, 4); }
void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) { std::memcpy(out.data() + at, &v, 2); }

TouchCorner NormalOf(const TouchPolygonPlan& p) {
  // A supplied normal is written unchanged, without scaling to unit length.
  if (p.normal) return *p.normal;
  const TouchCorner& a = p.corner[0];
  const TouchCorner& b = p.corner[1];
  const TouchCorner& c = p.corner[2];
  const float ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
  const float vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
  // Corner order decides the direction: (0,0,0), (0,0,1), (1,0,0) gives (0,1,0), and swapping the
  // last two flips it. A polygon with no area keeps the zero vector, since the length test avoids
  // dividing by zero.
  TouchCorner n{uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  if (length > 0.0f) n = {n.x / length, n.y / length, n.z / length};
  return n;
}

// Positions outside the grid land in the nearest edge cell: 250 with origin 0, width 100 and 2
// cells gives 2, clamped to 1. The inner max keeps the upper bound from falling below 0, as
// std::clamp requires.
int CellOf(float v, float origin, float width, int count) {
  const int cell = static_cast<int>(std::floor((v - origin) / width));
  return std::clamp(cell, 0, std::max(count - 1, 0));
}

}  // namespace

std::vector<uint8_t> BuildTouchChunk(const TouchChunkPlan& plan) {
  const int columns = std::max(plan.columns, 0), rows = std::max(plan.rows, 0);
  const size_t cells = static_cast<size_t>(columns) * rows;
  // Holds pointers into plan.polygons, which stays unchanged for the whole call.
  std::vector<std::vector<const TouchPolygonPlan*>> stored(cells);
  // Reaches start at 0 and are only lowered, so they are zero or negative.
  std::vector<int32_t> reach_col(cells, 0), reach_row(cells, 0);
  for (const TouchPolygonPlan& p : plan.polygons) {
    if (cells == 0) break;
    float lo_x = p.corner[0].x, hi_x = lo_x, lo_z = p.corner[0].z, hi_z = lo_z;
    for (const TouchCorner& c : p.corner) {
      lo_x = std::min(lo_x, c.x), hi_x = std::max(hi_x, c.x);
      lo_z = std::min(lo_z, c.z), hi_z = std::max(hi_z, c.z);
    }
    const int c0 = CellOf(lo_x, plan.origin_x, plan.cell_width_x, columns);
    const int r0 = CellOf(lo_z, plan.origin_z, plan.cell_width_z, rows);
    const int c1 = CellOf(hi_x, plan.origin_x, plan.cell_width_x, columns);
    const int r1 = CellOf(hi_z, plan.origin_z, plan.cell_width_z, rows);
    // The polygon is stored once, in its lowest cell; the other cells it touches find it through
    // their reach.
    stored[static_cast<size_t>(r0) * columns + c0].push_back(&p);
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) {
        const size_t cell = static_cast<size_t>(r) * columns + c;
        // For a polygon over columns 1 to 3, column 3 gets 1 - 3 = -2. The smallest value wins, so
        // the reach covers the farthest polygon. Columns and rows are tracked separately and may
        // come from different polygons.
        reach_col[cell] = std::min(reach_col[cell], c0 - c);
        reach_row[cell] = std::min(reach_row[cell], r0 - r);
      }
    }
  }
  const size_t table = 64;
  size_t size = table + 4 * cells;
  std::vector<size_t> cell_at(cells);
  for (size_t i = 0; i < cells; ++i) {
    cell_at[i] = size;
    // A cell is a 16-byte head plus 80 bytes a polygon. In a 2 x 1 grid with one polygon in the
    // first cell, the cells start at 72 and 168 and the chunk ends at 184.
    size += 16 + 80 * stored[i].size();
  }
  // Zero filling matters: header words, the second word of each cell head and the padding in
  // polygons are never written below and so read 0.
  std::vector<uint8_t> out(size, 0);
  PutI32(out, 8, plan.written_columns.value_or(columns));
  PutI32(out, 12, plan.written_rows.value_or(rows));
  PutF32(out, 16, plan.origin_x);
  PutF32(out, 20, plan.origin_z);
  // The header stores cells per unit, not the width: a width of 100 becomes 0.01.
  PutF32(out, 32, 1.0f / plan.cell_width_x);
  PutF32(out, 36, 1.0f / plan.cell_width_z);
  PutI32(out, 40, plan.table_offset.value_or(static_cast<int32_t>(table)));
  PutI32(out, 48, plan.offset_48.value_or(static_cast<int32_t>(table)));
  for (size_t i = 0; i < cells; ++i) {
    Put32(out, table + 4 * i, static_cast<uint32_t>(cell_at[i]));
    const size_t at = cell_at[i];
    PutI32(out, at, static_cast<int32_t>(stored[i].size()));
    PutI32(out, at + 8, reach_col[i]);
    PutI32(out, at + 12, reach_row[i]);
    size_t p_at = at + 16;
    for (const TouchPolygonPlan* p : stored[i]) {
      const TouchCorner n = NormalOf(*p);
      PutF32(out, p_at, n.x);
      PutF32(out, p_at + 4, n.y);
      PutF32(out, p_at + 8, n.z);
      Put32(out, p_at + 12, p->attribute);
      // Corners are 16 bytes apart with 12 used. They end at byte 64 of the polygon, and the
      // remaining 16 bytes stay zero.
      for (int k = 0; k < 3; ++k) {
        PutF32(out, p_at + 16 + 16 * k, p->corner[k].x);
        PutF32(out, p_at + 20 + 16 * k, p->corner[k].y);
        PutF32(out, p_at + 24 + 16 * k, p->corner[k].z);
      }
      p_at += 80;
    }
  }
  // Patches one field of one cell after the normal values are in place. An index outside the grid
  // is ignored, so the write cannot miss the buffer.
  auto cell_field = [&](const std::optional<std::pair<int, int32_t>>& knob, size_t field) {
    if (knob && knob->first >= 0 && static_cast<size_t>(knob->first) < cells) {
      PutI32(out, cell_at[knob->first] + field, knob->second);
    }
  };
  cell_field(plan.cell_polygon_count, 0);
  cell_field(plan.cell_reach_columns, 8);
  cell_field(plan.cell_reach_rows, 12);
  if (plan.cell_offset && plan.cell_offset->first >= 0 &&
      static_cast<size_t>(plan.cell_offset->first) < cells) {
    Put32(out, table + 4 * plan.cell_offset->first, plan.cell_offset->second);
  }
  // Can only shorten the chunk; a length at or beyond the real size has no effect.
  if (plan.truncate_to != 0 && plan.truncate_to < out.size()) out.resize(plan.truncate_to);
  return out;
}

std::vector<uint8_t> BuildGroundGrid(const GroundGridPlan& plan) {
  const size_t header = 16, table = header + 32;
  size_t size = table + 20 * plan.layers.size();
  std::vector<size_t> cells_at;
  for (const GroundLayerPlan& layer : plan.layers) {
    cells_at.push_back(size);
    // Widening before the multiplication keeps large 32-bit dimensions from wrapping where size_t
    // is 64 bits.
    size += 4 * static_cast<size_t>(layer.columns) * layer.rows;
  }
  std::vector<uint8_t> out(size, 0);
  std::memcpy(out.data(), plan.magic, 4);
  Put16(out, 4, plan.zero_word);
  Put16(out, 6, plan.version);
  Put32(out, 8, plan.header_offset.value_or(static_cast<uint32_t>(header)));
  Put32(out, 12, plan.table_offset.value_or(static_cast<uint32_t>(table)));
  // The array order is the file order: seven floats from byte 16 to 43, followed by the layer
  // count at 44.
  const float fields[7] = {plan.unit,   plan.min_x,        plan.base,  plan.min_z,
                           plan.cell_x, plan.layer_height, plan.cell_z};
  for (int i = 0; i < 7; ++i) PutF32(out, header + 4 * i, fields[i]);
  Put32(out, header + 28, plan.written_layer_count.value_or(static_cast<uint32_t>(plan.layers.size())));
  for (size_t i = 0; i < plan.layers.size(); ++i) {
    const GroundLayerPlan& layer = plan.layers[i];
    const size_t at = table + 20 * i;
    PutF32(out, at, layer.origin_x);
    PutF32(out, at + 4, layer.origin_z);
    Put32(out, at + 8, layer.columns);
    Put32(out, at + 12, layer.rows);
    Put32(out, at + 16, static_cast<uint32_t>(cells_at[i]));
    const size_t count = static_cast<size_t>(layer.columns) * layer.rows;
    // Each cell takes 4 bytes: a 16-bit height, an attribute byte and a zero byte. Surplus heights
    // or attributes in the plan are ignored.
    for (size_t c = 0; c < count; ++c) {
      Put16(out, cells_at[i] + 4 * c, c < layer.heights.size() ? layer.heights[c] : 0);
      out[cells_at[i] + 4 * c + 2] = c < layer.attributes.size() ? layer.attributes[c] : 0;
    }
  }
  // The field is a byte offset inside the 20-byte layer record. Changing the columns here leaves
  // the cell data laid out for the plan's real count.
  const auto layer_knob = [&](const std::optional<std::pair<int, uint32_t>>& knob, size_t field) {
    if (knob && knob->first >= 0 && static_cast<size_t>(knob->first) < plan.layers.size()) {
      Put32(out, table + 20 * knob->first + field, knob->second);
    }
  };
  layer_knob(plan.layer_cells_offset, 16);
  layer_knob(plan.layer_columns, 8);
  if (plan.truncate_to != 0 && plan.truncate_to < out.size()) out.resize(plan.truncate_to);
  return out;
}

GroundGridPlan LevelGroundGrid(uint16_t height, float from, uint32_t cells) {
  GroundGridPlan plan;
  // The grid's minimum and the layer's origin are set to the same corner. With from -200 and 4
  // cells, the default cell size of 100 covers -200 to 200 on both axes.
  plan.min_x = plan.min_z = from;
  GroundLayerPlan layer{from, from, cells, cells, {}, {}};
  layer.heights.assign(size_t{cells} * cells, height);
  layer.attributes.assign(size_t{cells} * cells, 1);
  plan.layers = {layer};
  return plan;
}

}  // namespace qv::test
