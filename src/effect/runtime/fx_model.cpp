/*
 * Reads a packed model resource in place, without copying or converting it. Header offsets locate
 * the areas from the start of the resource, and each part record holds further offsets into those
 * areas. The part accessors go through FxModelPartAt, which repeats the magic, version and index
 * tests but knows no size. FxModelCheckSize therefore has to accept a resource before its parts
 * are read.
 */
#include "effect/runtime/fx_model.h"

#include <cstring>

namespace {

constexpr uint32_t kHeaderBytes = 0x34;
constexpr uint32_t kStringAreaAt = 0x10;
constexpr uint32_t kPartTableAt = 0x14;
constexpr uint32_t kIndexAreaAt = 0x18;
constexpr uint32_t kVertexAreaAt = 0x1C;
constexpr uint32_t kSurfaceAreaAt = 0x20;
constexpr uint32_t kPartCountAt = 0x30;
// Part fields.
constexpr uint32_t kColorAt = 0x04;
constexpr uint32_t kNamesAt = 0x14;
constexpr uint32_t kStrideAt = 0x20;
constexpr uint32_t kVertexCountAt = 0x24;
constexpr uint32_t kVertexOffsetAt = 0x28;
constexpr uint32_t kIndexCountAt = 0x2C;
constexpr uint32_t kIndexOffsetAt = 0x30;
constexpr uint32_t kSurfaceTableAt = 0x38;

// Copied bytewise because a field may lie at an address not aligned for a 32-bit load.
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

const uint8_t* Bytes(const void* p) { return static_cast<const uint8_t*>(p); }

uint32_t PartU32(const void* model, int32_t i, uint32_t at) {
  const uint8_t* part = FxModelPartAt(model, i);
  return part == nullptr ? 0 : U32(part + at);
}

int IndexBytes(uint32_t vertices) { return vertices <= 65535 ? 2 : 4; }

}  // namespace

bool FxModelCheck(const void* model) {
  return model != nullptr && U32(Bytes(model)) == kFxModelMagic && U32(Bytes(model) + 4) == kFxModelVersion;
}

const char* FxModelCheckSize(const void* model, std::size_t size) {
  if (model == nullptr) return "no data";
  if (size < kHeaderBytes) return "shorter than the model header";
  if (!FxModelCheck(model)) return "not a model resource (magic or version)";
  const uint8_t* p = Bytes(model);
  // Walks the five consecutive area offsets. One equal to the size passes, which allows an empty
  // area at the very end.
  for (uint32_t at = kStringAreaAt; at <= kSurfaceAreaAt; at += 4) {
    if (U32(p + at) > size) return "an area lies outside the resource";
  }
  // The count is a single byte, so at most 255 parts; widening it makes the table's end a 64-bit
  // sum that cannot wrap.
  const uint64_t parts = p[kPartCountAt];
  if (U32(p + kPartTableAt) + parts * kFxModelPartBytes > size)
    return "the part table runs past the resource";
  const uint64_t strings = U32(p + kStringAreaAt);
  // FxModelPartAt may be used from here on, since the whole part table is now known to lie inside.
  for (int32_t i = 0; i < static_cast<int32_t>(parts); ++i) {
    const uint8_t* part = FxModelPartAt(model, i);
    for (uint32_t n = 0; n < 2; ++n) {
      const int32_t name = static_cast<int32_t>(U32(part + kNamesAt + 4 * n));
      if (name == -1) continue;
      const uint64_t at = strings + static_cast<uint32_t>(name);
      // The range tests come first so that memchr starts inside the resource; it then demands a
      // terminator before the end, which lets callers treat the name as a C string.
      if (name < 0 || at >= size || std::memchr(p + at, 0, size - at) == nullptr) {
        return "a part name lies outside the resource";
      }
    }
    const uint64_t vertices = U32(part + kVertexCountAt);
    const uint64_t indices = U32(part + kIndexCountAt);
    // Cannot wrap: the largest product of two 32-bit values plus two 32-bit offsets comes to
    // exactly 2^64 - 1.
    const uint64_t vertex_end =
        uint64_t{U32(p + kVertexAreaAt)} + U32(part + kVertexOffsetAt) + vertices * U32(part + kStrideAt);
    if (vertex_end > size) return "a part's vertices run past the resource";
    const uint64_t index_end = uint64_t{U32(p + kIndexAreaAt)} + U32(part + kIndexOffsetAt) +
                               indices * static_cast<uint64_t>(IndexBytes(static_cast<uint32_t>(vertices)));
    if (index_end > size) return "a part's indices run past the resource";
    // One cumulative surface per triangle.
    const uint64_t surface_end =
        uint64_t{U32(p + kSurfaceAreaAt)} + U32(part + kSurfaceTableAt) + indices / 3 * 4;
    if (surface_end > size) return "a part's surface table runs past the resource";
  }
  return nullptr;
}

// A null or foreign resource has 0 parts, and through this FxModelPartAt refuses every index into
// it.
int32_t FxModelPartCount(const void* model) { return FxModelCheck(model) ? Bytes(model)[kPartCountAt] : 0; }

const uint8_t* FxModelPartAt(const void* model, int32_t i) {
  if (i < 0 || i >= FxModelPartCount(model)) return nullptr;
  return Bytes(model) + U32(Bytes(model) + kPartTableAt) +
         uint64_t{kFxModelPartBytes} * static_cast<uint32_t>(i);
}

uint32_t FxModelPartVertexCount(const void* model, int32_t i) { return PartU32(model, i, kVertexCountAt); }
uint32_t FxModelPartStride(const void* model, int32_t i) { return PartU32(model, i, kStrideAt); }
uint32_t FxModelPartIndexCount(const void* model, int32_t i) { return PartU32(model, i, kIndexCountAt); }

const uint8_t* FxModelPartVertices(const void* model, int32_t i) {
  const uint8_t* part = FxModelPartAt(model, i);
  if (part == nullptr) return nullptr;
  return Bytes(model) + U32(Bytes(model) + kVertexAreaAt) + U32(part + kVertexOffsetAt);
}

const uint8_t* FxModelPartIndices(const void* model, int32_t i) {
  const uint8_t* part = FxModelPartAt(model, i);
  if (part == nullptr) return nullptr;
  return Bytes(model) + U32(Bytes(model) + kIndexAreaAt) + U32(part + kIndexOffsetAt);
}

int FxModelIndexSize(const void* model, int32_t i) {
  // The width is not stored in the part; it follows from the vertex count by the same rule
  // FxModelCheckSize used to bound the indices.
  const uint8_t* part = FxModelPartAt(model, i);
  return part == nullptr ? 0 : IndexBytes(U32(part + kVertexCountAt));
}

const char* FxModelPartName(const void* model, int32_t i, int which) {
  const uint8_t* part = FxModelPartAt(model, i);
  if (part == nullptr) return nullptr;
  const int32_t name = static_cast<int32_t>(U32(part + kNamesAt + (which == 0 ? 0 : 4)));
  if (name == -1) return nullptr;
  return reinterpret_cast<const char*>(Bytes(model) + U32(Bytes(model) + kStringAreaAt) +
                                       static_cast<uint32_t>(name));
}

void FxModelPartColor(float out[4], const void* model, int32_t i) {
  const uint8_t* part = FxModelPartAt(model, i);
  for (int c = 0; c < 4; ++c)
    out[c] = part == nullptr ? 1.0f : static_cast<float>(part[kColorAt + c]) / 255.0f;
}

const uint8_t* FxModelPartTable(const void* model) {
  return FxModelCheck(model) ? Bytes(model) + kStringAreaAt : nullptr;
}
