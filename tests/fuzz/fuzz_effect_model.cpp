// Arbitrary bytes as an effect model resource: the size check on an
// exact-size copy, then, when it passes, every part read whole through the
// accessors (vertices, indices, names, colour and the surface table), and
// the three model emission shapes from a fixed generator.
#include <cstdint>
#include <cstring>
#include <vector>

#include "effect/particle/emitter/fx_shapes.h"
#include "effect/runtime/fx_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x400000) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  const uint8_t* model = bytes.empty() ? nullptr : bytes.data();
  if (FxModelCheckSize(model, size) != nullptr) return 0;
  if (!FxModelCheck(model)) __builtin_trap();
  const int32_t parts = FxModelPartCount(model);
  uint32_t sum = 0;
  for (int32_t i = 0; i < parts; ++i) {
    const uint64_t vertex_bytes = uint64_t{FxModelPartVertexCount(model, i)} * FxModelPartStride(model, i);
    const uint8_t* v = FxModelPartVertices(model, i);
    for (uint64_t b = 0; b < vertex_bytes; b += 4) sum += v[b];
    if (vertex_bytes > 0) sum += v[vertex_bytes - 1];
    const uint64_t index_bytes = uint64_t{FxModelPartIndexCount(model, i)} * FxModelIndexSize(model, i);
    const uint8_t* ix = FxModelPartIndices(model, i);
    for (uint64_t b = 0; b < index_bytes; ++b) sum += ix[b];
    for (int which = 0; which < 2; ++which) {
      if (const char* name = FxModelPartName(model, i, which))
        sum += static_cast<uint32_t>(std::strlen(name));
    }
    float colour[4];
    FxModelPartColor(colour, model, i);
    if (colour[0] < 0.0f || colour[0] > 1.0f) __builtin_trap();
    // The part's cumulative surface table, one float per triangle.
    uint32_t surfaces;
    uint32_t offset;
    std::memcpy(&surfaces, FxModelPartTable(model) + 0x10, 4);
    std::memcpy(&offset, FxModelPartAt(model, i) + 0x38, 4);
    const uint64_t triangles = FxModelPartIndexCount(model, i) / 3;
    for (uint64_t t = 0; t < triangles; ++t) sum += model[uint64_t{surfaces} + offset + 4 * t + 3];
  }
  if (FxModelPartAt(model, parts) != nullptr) __builtin_trap();
  FxRandom random;
  FxRandomSeed(&random, 7);
  const float scale[3] = {1.0f, 2.0f, 3.0f};
  for (uint32_t k = 0; k < 16; ++k) {
    float point[3] = {0.0f, 0.0f, 0.0f};
    float normal[3] = {1.0f, 1.0f, 1.0f};
    FxShapeModelSurface(point, normal, model, scale, &random);
    FxShapeModelVertex(point, normal, model, scale, &random);
    FxShapeModelVertexOrdered(point, normal, model, scale, k * 977u);
    sum += static_cast<uint32_t>(point[0] == point[0] && normal[0] == normal[0]);
  }
  return static_cast<int>(sum & 0);
}
