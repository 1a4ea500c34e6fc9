#pragma once
// A ground grid: layered height maps of one model, read in place from its
// "RIT" chunk in the package memory (little-endian; offsets from the chunk's
// start):
//   0 "RIT" and a zero byte, 4 u16 0, 6 u16 version 2, 8 u32 offset of the
//   grid header, 12 u32 offset of the layer table.
// Grid header: height unit, minimum x, base height, minimum z, cell width
// x, layer height, cell width z (f32 each), layer count (u32). A layer (20
// bytes): origin x, origin z (f32), columns, rows, offset of its cells
// (u32). A cell (4 bytes, row-major): height in units (u16), attribute
// (255: no ground in this cell of this layer), one unused byte.
//
// The grid does not own the chunk. Const queries only: any thread may ask.
#include <cstddef>
#include <cstdint>

#include "system/vector_math.h"

// One layer of a loaded grid, as its table gives it.
struct GroundLayerInfo {
  float origin_x, origin_z;
  uint32_t columns, rows;
};

class GroundGrid {
 public:
  // Takes the chunk of `size` bytes after checking it whole; none empties
  // the grid (true). A chunk that fails (magic, zero word, version, header,
  // layers or cells outside the chunk, a height unit that is not finite, a
  // cell width or layer height not above 0) leaves the grid as it was and
  // gives false.
  bool Load(const void* chunk, size_t size);
  bool IsLoaded() const { return chunk_ != nullptr; }
  uint32_t GetLayerCount() const { return chunk_ != nullptr ? header_.layers : 0; }
  // Layer i of a loaded grid; false outside 0 .. GetLayerCount() - 1.
  bool GetLayerInfo(uint32_t i, GroundLayerInfo* out) const;

  // The height of the ground in the highest layer at or below y that has a
  // cell under x and z; kNoGround when there is none. The attribute output
  // (may be null) takes the cell's attribute byte.
  float SampleLayer(float x, float y, float z, int32_t* attribute) const;
  // The ground height under the point, bilinear between four cells of the
  // layer at y; with a model matrix the point is taken into the model's
  // space and the height scaled by the matrix's second row and lifted by
  // its translation. A corner without ground drags the height far below
  // -65536.
  float GetHeight(float x, float y, float z, int32_t* attribute, const Matrix44* model) const;
  float GetHeightAt(const Float4& point, int32_t* attribute, const Matrix44* model) const {
    return GetHeight(point.x, point.y, point.z, attribute, model);
  }

 private:
  struct Header {
    float unit, min_x, base, min_z, cell_x, layer_height, cell_z;
    uint32_t layers;
  };
  const uint8_t* chunk_ = nullptr;
  Header header_{};
  const uint8_t* layer_table_ = nullptr;
};
