/*
 * Draws vertices supplied by the caller in one of seven input layouts. Setters store the type,
 * mode and matrices in g_prim; DrawPrimitives then converts the vertices straight into a locked
 * piece of the dynamic vertex buffer, applies the type's shader variant, uploads the constants and
 * draws through a shared index buffer. kTypes ties each layout to its strides, declaration and
 * shader, and has to agree with the conversion switch. LoadPrimitiveShaderBank fills the variant
 * pointers, so it comes before the first draw.
 */
#include "graphics/draw/primitive.h"

#include <cstring>

#include "graphics/device/device.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/shader/shader_bank.h"
#include "graphics/shader/shader_constants.h"

namespace {

struct PrimitiveState {
  int type = 0;
  int mode = 1;
  Matrix44 world{}, view{}, projection{};
  ShaderVariantEntry* entries[kPrimitiveVertexTypeCount] = {};
} g_prim;

// Strides are in bytes: input_stride for the caller's vertex, output_stride for the converted one.
// The elements describe the converted vertex and serve to look up the shader variant.
struct TypeInfo {
  uint32_t input_stride;
  uint32_t output_stride;
  int declaration;
  int shader_id;
  VertexElementDesc elements[4];
  int element_count;
};

constexpr VertexElementDesc kPos = {0, 0, kVertexFloat, 3, kUsagePosition, 0};

// Rows follow the order of PrimitiveVertexType. Type 0 goes from 36 to 32 bytes because its two UV
// floats shrink to halves; type 2 goes from 64 to 36 because the padding of its Float4 groups goes
// too.
const TypeInfo kTypes[kPrimitiveVertexTypeCount] = {
    {36,
     32,
     2,
     5,
     {kPos, {0, 12, kVertexHalf, 2, kUsageTexCoord, 0}, {0, 16, kVertexFloat, 4, kUsageColour, 0}},
     3},
    {28, 28, 0, 4, {kPos, {0, 12, kVertexFloat, 4, kUsageColour, 0}}, 2},
    {64,
     36,
     5,
     23,
     {kPos,
      {0, 12, kVertexHalf, 2, kUsageTexCoord, 0},
      {0, 16, kVertexUByte, 4, kUsageNormal, 0},
      {0, 20, kVertexFloat, 4, kUsageColour, 0}},
     4},
    {48,
     32,
     6,
     22,
     {kPos, {0, 12, kVertexUByte, 4, kUsageNormal, 0}, {0, 16, kVertexFloat, 4, kUsageColour, 0}},
     3},
    {64,
     36,
     5,
     24,
     {kPos,
      {0, 12, kVertexHalf, 2, kUsageTexCoord, 0},
      {0, 16, kVertexUByte, 4, kUsageNormal, 0},
      {0, 20, kVertexFloat, 4, kUsageColour, 0}},
     4},
    {44,
     36,
     4,
     35,
     {kPos,
      {0, 12, kVertexHalf, 2, kUsageTexCoord, 0},
      {0, 16, kVertexHalf, 2, kUsageTexCoord, 1},
      {0, 20, kVertexFloat, 4, kUsageColour, 0}},
     4},
    {28, 28, 0, 83, {kPos, {0, 12, kVertexFloat, 4, kUsageColour, 0}}, 2},
};

void PutHalves(uint8_t* out, const float* uv) {
  const uint16_t h[2] = {FloatToHalf(uv[0]), FloatToHalf(uv[1])};
  std::memcpy(out, h, 4);
}

void PutNormal(uint8_t* out, const float* n) {
  out[0] = PackNormalComponent(n[0]);
  out[1] = PackNormalComponent(n[1]);
  out[2] = PackNormalComponent(n[2]);
  out[3] = 0;
}

// The draw kinds are numbered differently from PrimitiveMode, where 0 is the list and 1 the strip;
// kKinds in DrawPrimitives translates.
constexpr int kDrawStrip = 0, kDrawList = 1, kDrawFan = 2;

// The parameter vector's x every primitive draw sends.
constexpr float kPrimitiveParam = 0.1f;

}  // namespace

// -1 gives 0, 0 gives 127 and 1 gives 254. Components have to stay within -1 to 1: 1.1 would give
// 266, which wraps to 10 in a byte.
uint8_t PackNormalComponent(float n) { return static_cast<uint8_t>(static_cast<int>((n + 1.0f) * 127.0f)); }

uint32_t PrimitiveOutputStride(int type) { return kTypes[type].output_stride; }

void ConvertPrimitiveVertices(int type, const void* in, int count, void* out) {
  const TypeInfo& t = kTypes[type];
  for (int i = 0; i < count; ++i) {
    // Sixteen floats hold the largest input vertex, 64 bytes; a wider layout needs a larger array.
    float f[16];
    std::memcpy(f, static_cast<const uint8_t*>(in) + static_cast<size_t>(i) * t.input_stride, t.input_stride);
    uint8_t* o = static_cast<uint8_t*>(out) + static_cast<size_t>(i) * t.output_stride;
    switch (type) {
      case 0:  // x y z | u v | r g b a
        std::memcpy(o, f, 12);
        PutHalves(o + 12, f + 3);
        std::memcpy(o + 16, f + 5, 16);
        break;
      case 1:
      case 6:
        std::memcpy(o, f, 28);
        break;
      case 2:
      // Each group starts four floats after the last, so the unused position w, uv z and w, and
      // normal w are skipped.
      case 4:  // position, uv, normal, colour as Float4 groups
        std::memcpy(o, f, 12);
        PutHalves(o + 12, f + 4);
        PutNormal(o + 16, f + 8);
        std::memcpy(o + 20, f + 12, 16);
        break;
      case 3:  // position, normal, colour
        std::memcpy(o, f, 12);
        PutNormal(o + 12, f + 4);
        std::memcpy(o + 16, f + 8, 16);
        break;
      case 5:  // x y z | u0 v0 | u1 v1 | r g b a
        std::memcpy(o, f, 12);
        PutHalves(o + 12, f + 3);
        PutHalves(o + 16, f + 5);
        std::memcpy(o + 20, f + 7, 16);
        break;
      default:
        break;
    }
  }
}

// The type indexes kTypes and the variant table directly, so it must be 0 to 6.
void SetPrimitiveVertexType(int type) { g_prim.type = type; }
void SetPrimitiveMode(int mode) { g_prim.mode = mode; }
void SetPrimitiveWorldMatrix(const Matrix44* m) { g_prim.world = *m; }
void SetPrimitiveViewMatrix(const Matrix44* m) { g_prim.view = *m; }
void SetPrimitiveProjMatrix(const Matrix44* m) { g_prim.projection = *m; }

// Also puts type, mode and world matrix back to their defaults; the view and projection matrices
// keep their values.
void LoadPrimitiveShaderBank() {
  g_prim.type = 0;
  g_prim.mode = 1;
  SetIdentityMatrix(&g_prim.world);
  for (int t = 0; t < kPrimitiveVertexTypeCount; ++t) {
    g_prim.entries[t] =
        FindShaderVariant(kTypes[t].shader_id, kTypes[t].elements, kTypes[t].element_count, 1);
  }
}

void DrawPrimitives(const void* vertices, int count) {
  if (vertices == nullptr || count <= 0) return;
  const TypeInfo& t = kTypes[g_prim.type];
  // A quad draw whose count is no multiple of 4 falls through to kKinds[3] and is drawn as a
  // triangle list.
  const bool quads = g_prim.mode == kPrimitiveQuads && count % 4 == 0;
  // The shared index buffers hold 5461 quads and 32768 sequential indices:
  // a longer list is refused rather than read past their end.
  if (quads ? count / 4 > static_cast<int>(kQuadCount) : count > static_cast<int>(kSequentialIndexCount)) {
    CountRefusedDraw();
    return;
  }
  DynamicVertexLock lock;
  if (!LockDynamicVertices(static_cast<uint32_t>(count) * t.output_stride, &lock)) return;
  ConvertPrimitiveVertices(g_prim.type, vertices, count, lock.data);
  lock.buffer->Unlock();

  ShaderVariantEntry* entry = g_prim.entries[g_prim.type];
  ApplyShaderVariant(entry, t.declaration);
  SceneParams& scene = GetSceneParams();
  // The upload below comes after these writes so that it can use them. The previous scene values
  // are not put back.
  scene.world = g_prim.world;
  scene.view = g_prim.view;
  scene.projection = g_prim.projection;
  scene.param = Float4{kPrimitiveParam, 0, 0, 0};
  if (CShaderInCtrl* control = GetCurrentShaderControl()) control->UploadConstants(entry, 0);

  // The stream starts at the locked piece's offset, so the shared indices can count from 0 for
  // each draw.
  GetDevice()->SetStreamSource(0, lock.buffer, lock.offset, t.output_stride);
  static constexpr int kKinds[4] = {kDrawList, kDrawStrip, kDrawFan, kDrawList};
  if (quads) {
    // Every four vertices take six indices, two triangles: 8 vertices give 12.
    DrawBufferPrimitives(kDrawList, GetQuadIndexBuffer(), count + count / 2, nullptr, 0, 0);
  } else {
    DrawBufferPrimitives(kKinds[g_prim.mode], GetSequentialIndexBuffer(), count, nullptr, 0, 0);
  }
}
