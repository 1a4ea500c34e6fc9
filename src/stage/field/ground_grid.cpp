/*
 * Checks a layered height-map chunk once, then answers height queries straight from its bytes.
 * Load tests the header, the layer table and the cell range of each layer before it changes a
 * member, so SampleLayer can index cells without knowing the chunk's size. GetHeight takes a point
 * into the model's space, raises it by half a layer and blends four SampleLayer results. The grid
 * keeps pointers into the chunk, so that memory must stay in place and unchanged while the grid is
 * loaded.
 */
#include "stage/field/ground_grid.h"

#include <cmath>
#include <cstring>

#include "chara/stage_services.h"
#include "stage/field/collision_math.h"

using namespace collision_math;

namespace {

constexpr size_t kChunkHeaderBytes = 16;
constexpr size_t kGridHeaderBytes = 32;
constexpr size_t kLayerBytes = 20;
constexpr size_t kCellBytes = 4;
constexpr uint8_t kNoGroundCell = 255;

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

bool GroundGrid::Load(const void* chunk, size_t size) {
  if (chunk == nullptr) {
    chunk_ = layer_table_ = nullptr;
    header_ = {};
    return true;
  }
  const auto* data = static_cast<const uint8_t*>(chunk);
  // The size test comes first so that the fixed reads up to byte 15 stay inside the chunk; the
  // four compared bytes include the zero after "RIT".
  if (size < kChunkHeaderBytes || std::memcmp(data, "RIT", 4) != 0) return false;
  if (ReadU16(data + 4) != 0 || ReadU16(data + 6) != 2) return false;
  const uint64_t header_at = ReadU32(data + 8), table_at = ReadU32(data + 12);
  // The offset is compared before it is subtracted, because size - header_at would wrap for an
  // offset past the end.
  if (header_at > size || size - header_at < kGridHeaderBytes) return false;
  const uint8_t* h = data + header_at;
  Header header{ReadF32(h),      ReadF32(h + 4),  ReadF32(h + 8),  ReadF32(h + 12),
                ReadF32(h + 16), ReadF32(h + 20), ReadF32(h + 24), ReadU32(h + 28)};
  // The negated comparisons also refuse a NaN, which a plain "<= 0" test would let through.
  if (!std::isfinite(header.unit) || !(header.cell_x > 0.0f) || !(header.cell_z > 0.0f) ||
      !(header.layer_height > 0.0f)) {
    return false;
  }
  // Dividing the bytes left avoids a product that could overflow: 50 bytes hold 2 layer records of
  // 20, so a count of 3 fails.
  if (table_at > size || (size - table_at) / kLayerBytes < header.layers) return false;
  for (uint32_t i = 0; i < header.layers; ++i) {
    const uint8_t* layer = data + table_at + kLayerBytes * i;
    const uint64_t cells = uint64_t{ReadU32(layer + 8)} * ReadU32(layer + 12);
    const uint64_t at = ReadU32(layer + 16);
    if (at > size || (size - at) / kCellBytes < cells) return false;
  }
  // The members change together only after the last check, which is what keeps the old grid intact
  // on failure.
  chunk_ = data;
  header_ = header;
  layer_table_ = data + table_at;
  return true;
}

bool GroundGrid::GetLayerInfo(uint32_t i, GroundLayerInfo* out) const {
  if (i >= GetLayerCount()) return false;
  const uint8_t* layer = layer_table_ + kLayerBytes * i;
  *out = {ReadF32(layer), ReadF32(layer + 4), ReadU32(layer + 8), ReadU32(layer + 12)};
  return true;
}

float GroundGrid::SampleLayer(float x, float y, float z, int32_t* attribute) const {
  if (chunk_ == nullptr || header_.layers == 0) return kNoGround;
  const float dy = y - header_.base;
  // Written negated so that a NaN height also ends here.
  if (!(dy >= 0.0f)) return kNoGround;
  // Above the top layer the search starts at the top layer; a cell-less
  // layer falls through to the one below.
  const float level = dy / header_.layer_height;
  const uint32_t top = header_.layers - 1;
  // The comparison is made as floats before the cast, so a huge level never reaches the integer
  // conversion. With base 0, layer height 10 and five layers, y = 25 gives level 2.5 and the
  // search runs through layers 2, 1 and 0. The index is signed so that the loop can step below 0
  // and end.
  int64_t layer = level < static_cast<float>(top) ? static_cast<int64_t>(level) : top;
  for (; layer >= 0; --layer) {
    const uint8_t* record = layer_table_ + kLayerBytes * static_cast<size_t>(layer);
    const float origin_x = ReadF32(record), origin_z = ReadF32(record + 4);
    const uint32_t columns = ReadU32(record + 8), rows = ReadU32(record + 12);
    if (columns == 0 || !(x >= origin_x) || !(z >= origin_z)) continue;
    const float col = (x - origin_x) / header_.cell_x, row = (z - origin_z) / header_.cell_z;
    if (!(col < static_cast<float>(columns)) || !(row < static_cast<float>(rows))) continue;
    const uint64_t c = static_cast<uint64_t>(col), r = static_cast<uint64_t>(row);
    // A count above 2^24 can round up as a float, so the integers are tested again before they
    // index the cells.
    if (c >= columns || r >= rows) continue;
    const uint8_t* cell = chunk_ + ReadU32(record + 16) + kCellBytes * (r * columns + c);
    if (cell[2] == kNoGroundCell) continue;
    if (attribute != nullptr) *attribute = cell[2];
    // With unit 0.5, layer height 10 and base 0, a cell of 8 in layer 2 gives 4 + 20 + 0 = 24.
    const float height = static_cast<float>(ReadU16(cell)) * header_.unit +
                         static_cast<float>(layer) * header_.layer_height + header_.base;
    // Extreme sizes in a grid can make the sum no number; that is no ground.
    return std::isnan(height) ? kNoGround : height;
  }
  return kNoGround;
}

float GroundGrid::GetHeight(float x, float y, float z, int32_t* attribute, const Matrix44* model) const {
  if (chunk_ == nullptr) return kNoGround;
  float ty = 0.0f, sy = 1.0f;
  if (model != nullptr) {
    ty = model->r[3].y;
    sy = Length(model->r[1]);
    const Float4* r = model->r;
    // A matrix that only translates needs a subtraction instead of an inversion.
    const bool moved_only = r[0].x == 1.0f && r[0].y == 0.0f && r[0].z == 0.0f && r[1].x == 0.0f &&
                            r[1].y == 1.0f && r[1].z == 0.0f && r[2].x == 0.0f && r[2].y == 0.0f &&
                            r[2].z == 1.0f && r[0].w == 0.0f && r[1].w == 0.0f && r[2].w == 0.0f &&
                            r[3].w == 1.0f;
    Float4 p{x, y, z, 1.0f};
    if (moved_only) {
      p = {x - r[3].x, y - r[3].y, z - r[3].z, 1.0f};
    } else {
      Matrix44 inverse;
      InvertMatrix(&inverse, model);
      p = PointTimes(p, inverse);
    }
    x = p.x, y = p.y, z = p.z;
  }
  if (x < header_.min_x || z < header_.min_z) return kNoGround;
  // Half a layer up makes the search start at the nearest layer: with base 0 and layer height 10,
  // y = 16 becomes 21 and starts in layer 2, not 1.
  const float ly = y + header_.layer_height * 0.5f;
  // Each corner that has ground overwrites the attribute, so the last such corner in this order
  // decides it.
  const float h00 = SampleLayer(x, ly, z, attribute);
  const float h10 = SampleLayer(x + header_.cell_x, ly, z, attribute);
  const float h01 = SampleLayer(x, ly, z + header_.cell_z, attribute);
  const float h11 = SampleLayer(x + header_.cell_x, ly, z + header_.cell_z, attribute);
  const float dx = x - header_.min_x, dz = z - header_.min_z;
  // The fraction within the cell: dx = 25 with cells of 10 leaves 25 - 20 = 5, so fx = 0.5.
  const float fx = (dx - std::trunc(dx / header_.cell_x) * header_.cell_x) / header_.cell_x;
  const float fz = (dz - std::trunc(dz / header_.cell_z) * header_.cell_z) / header_.cell_z;
  const float height = Lerp(Lerp(h00, h10, fx), Lerp(h01, h11, fx), fz) * sy + ty;
  return std::isnan(height) ? kNoGround : height;
}
