#pragma once
// The "rmd0" model data as it lies in memory (little-endian), and the
// checks every block passes before a model is built on it.
//
// Offsets in the data count from the first byte of the block. A model
// keeps the pointers they resolve to beside the block (the 32-bit fields
// cannot hold them), so the header is never rewritten; the vertex data, the
// bone palettes and the material records are rewritten in place.
#include <cstddef>
#include <cstdint>

#include "graphics/model/rmd_material.h"

// Header flags (0x06).
enum RmdFlags : uint32_t {
  kRmdPosition = 0x0001,
  kRmdNormal = 0x0002,
  kRmdTexCoord0 = 0x0004,
  kRmdTexCoord1 = 0x0008,
  kRmdTexCoord2 = 0x0010,
  kRmdColour = 0x0020,
  kRmdCompact = 0x0040,        // vertices interleaved already (else planar)
  kRmdCompactNormal = 0x0080,  // normal in 4 bytes instead of 3 floats
  kRmdIndex32 = 0x0200,        // 32-bit indices (else 16-bit)
  kRmdSkinned = 0x0800,        // blend weights and indices, palettes, bones
};

constexpr int kRmdMaxPaletteSize = 32;
constexpr int kRmdMaxBindings = 5;
constexpr int kRmdMaxBindingStage = 8;  // bindings name sampler stages below this
constexpr int kRmdTextureSlots = 128;
constexpr uint32_t kRmdMagic = 0x30646D72u;  // "rmd0"

struct RmdSection {
  uint32_t offset;
  uint32_t count;
};

struct RmdHeader {
  char magic[4];  // "rmd0"
  uint16_t unused0;
  uint16_t flags;
  uint16_t palette_size;  // bone slots per palette, at most 32
  uint8_t unused1[6];
  float box_min[3];
  float box_max[3];
  RmdSection meshes;         // 0x28, RmdMesh records
  RmdSection command_words;  // 0x30, 16-bit shape command words
  RmdSection reserved;       // 0x38, not read
  RmdSection palettes;       // 0x40, RmdBonePalette records
  RmdSection materials;      // 0x48, RmdMaterial records
  RmdSection draw_ranges;    // 0x50, RmdDrawRange records
  RmdSection indices;        // 0x58, 16- or 32-bit indices
  uint32_t vertex_count;     // 0x60, never 0
  uint32_t vertices;         // 0x64, offset of the vertex data
  uint8_t unused2[0x84 - 0x68];
  RmdSection inverse_bind;  // 0x84, 64-byte matrices; offset 0 = none
  RmdSection bones;         // 0x8C, RmdBone records; offset 0 = none
  uint32_t texture_table;   // 0x94, 16-byte records; 0 = none
};
static_assert(sizeof(RmdHeader) == 0x98);

struct RmdMesh {
  float box_min[3];
  float box_max[3];
  uint32_t first_word;    // index of the mesh's first command word
  int16_t command_count;  // shape command records reserved for the mesh
  uint16_t mesh_flags;    // bit 0: culled clockwise, else two-sided
};
static_assert(sizeof(RmdMesh) == 32);

struct RmdBonePalette {
  int32_t count;
  int32_t bones[kRmdMaxPaletteSize];  // -1 past count after the build
};
static_assert(sizeof(RmdBonePalette) == 132);

struct RmdDrawRange {
  uint32_t count;  // triangles; only the low 16 bits with 16-bit indices
  uint32_t first;  // first triangle
};
static_assert(sizeof(RmdDrawRange) == 8);

struct RmdBone {
  uint32_t name_hash;
  float offset[3];  // from the parent bone
  int32_t parent;   // -1 root; +1000 while marked
  uint32_t pose;    // 0 in the data; the model keeps pose pointers itself
};
static_assert(sizeof(RmdBone) == 24);

// Shape command word kinds (top four bits).
enum RmdCommandKind : int {
  kRmdCmdEnd = 1,
  kRmdCmdMaterial = 2,
  kRmdCmdDraw = 3,
  kRmdCmdPalette = 4,
  kRmdCmdNumber = 5,
};

// The attributes of one vertex, in the order they follow each other in an
// interleaved vertex. Planar data stores them as streams in another order.
enum RmdAttribute : int {
  kRmdAttrPosition,
  kRmdAttrBlendWeights,
  kRmdAttrBlendIndices,
  kRmdAttrNormal,
  kRmdAttrColour,
  kRmdAttrTexCoord0,
  kRmdAttrTexCoord1,
  kRmdAttrTexCoord2,
  kRmdAttrCount,
};
// Bytes of the attribute in a vertex of these flags; 0 when absent.
uint32_t RmdAttributeSize(uint32_t flags, int attribute);
uint32_t RmdVertexStride(uint32_t flags);
// The planar stream order.
extern const int kRmdPlanarOrder[kRmdAttrCount];

// Null when a model can be built on the block of size bytes, else why not.
// Every offset, count and index the build or the drawing follows is
// checked: sections inside the block and aligned for their records, the
// vertex data for the layout, palette size at most 32, binding counts at
// most 5 and binding stages below 8, every mesh's command words inside the
// command-word section and filling no more records than the mesh reserves,
// material, draw-range and palette numbers below their counts, palette
// counts not negative, draw ranges inside the index data with every index
// below the vertex count, no section the model rewrites (vertices,
// palettes, materials, bones) sharing bytes with another section or the
// header, and (in skinned models) an inverse bind matrix for every bone
// and bone parents below their own index.
const char* CheckRmdData(const void* data, size_t size);

// The float-to-half conversion of model vertex data (it saturates to
// 0x7FFF where the sprite drawers' conversion gives infinity).
uint16_t RmdFloatToHalf(float f);
