/*
 * Draws textured triangle meshes for the face runtime with a small shader pair of its own, next to
 * a renderer that caches device state. Meshes live in ordinary memory and are copied into dynamic
 * buffers at each draw. The setters for texture, matrices, blend and stencil record their values
 * in one shared state block and, given a device, also pass them on at once. Draw applies the
 * recorded values again, because it hands the device back in the renderer's state when it
 * finishes. The runtime reaches these functions through the table from Anim2DPortOps. The shared
 * state has no lock, so calls must not overlap.
 */
#include "face2d/anim2d_port.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/device/device.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "system/vector_math.h"

namespace {

using qv::gfx::Device;
using qv::gfx::GfxResult;
using qv::gfx::RenderState;

// Where the port's program reads its values: the top registers, which the
// game's programs leave alone.
constexpr uint32_t kTransformRegister = 252;  // 4 registers: columns of world x view x projection
// Must match the pc[223] in the pixel program, as the transform register must match vc[252] to
// vc[255] in the vertex program.
constexpr uint32_t kColourRegister = 223;     // the mesh colour
// Room for 65536 indices of 16 bits, so one draw takes at most 21845 triangles; a larger mesh is
// refused.
constexpr uint32_t kIndexBufferBytes = 0x20000;

// Slot numbers for SetTransform. The port's own vertex program does not read these transforms; it
// gets their product through shader constants.
constexpr uint32_t kTransformView = 2;
constexpr uint32_t kTransformProjection = 3;
constexpr uint32_t kTransformWorld = 256;

// The source does not declare vc, nor the pixel program pc, s0 and qv_color, so the device has to
// supply them when it compiles the text. Each output component is the dot product of the position
// with one matrix column.
constexpr const char* kVertexProgram = R"(#version 330 core
layout(location = 0) in vec3 in_position;
layout(location = 6) in vec2 in_uv;
out vec2 v_uv;
void main() {
  vec4 p = vec4(in_position, 1.0);
  gl_Position = vec4(dot(p, vc[252]), dot(p, vc[253]), dot(p, vc[254]), dot(p, vc[255]));
  v_uv = in_uv;
}
)";

// The texture colour is scaled by the mesh colour, alpha included, before the alpha test and
// blending see it.
constexpr const char* kPixelProgram = R"(#version 330 core
in vec2 v_uv;
void main() { qv_color = texture(s0, v_uv) * pc[223]; }
)";

// Position at byte 0 and texture coordinates at byte 12. The offsets must agree with
// Anim2DVertexStride and TexCoordAt.
constexpr qv::gfx::VertexElement kPlainLayout[] = {
    {0, 0, qv::gfx::DeclType::kFloat3, 0, qv::gfx::DeclUsage::kPosition, 0},
    {0, 12, qv::gfx::DeclType::kFloat2, 0, qv::gfx::DeclUsage::kTexCoord, 0},
    qv::gfx::kDeclEnd,
};
// The packed colour at byte 12 moves the texture coordinates to byte 16.
constexpr qv::gfx::VertexElement kColouredLayout[] = {
    {0, 0, qv::gfx::DeclType::kFloat3, 0, qv::gfx::DeclUsage::kPosition, 0},
    {0, 12, qv::gfx::DeclType::kColor, 0, qv::gfx::DeclUsage::kColor, 0},
    {0, 16, qv::gfx::DeclType::kFloat2, 0, qv::gfx::DeclUsage::kTexCoord, 0},
    qv::gfx::kDeclEnd,
};

// The port's matrices are 16 floats, row by row: the vector maths' layout.
static_assert(sizeof(Matrix44) == 16 * sizeof(float));

void Identity(float* m) {
  Matrix44 identity;
  SetIdentityMatrix44(&identity);
  std::memcpy(m, &identity, sizeof identity);
}

// What the setters last asked for. It is kept apart from the device because the renderer changes
// device state between draws, and it is usable before any device exists.
struct PortState {
  // Borrowed: the holder belongs to whoever set it and must outlive its use here.
  FaceImage* texture = nullptr;
  float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float view[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // -1 turns blending and alpha test off, 2 multiplies, and any other value blends by alpha.
  int32_t blend_mode = -1;
  uint32_t alpha_ref = 0;
  // 0, 1 and 3 select a stencil operation; any other value, such as the initial -1, turns the
  // stencil off.
  int32_t stencil_mode = -1;
  uint64_t refused = 0;
};
PortState g_state;

// The port's device objects, made at the first draw on a device.
struct DeviceObjects {
  // Compared with the device of each draw, so a change of device rebuilds the objects.
  Device* device = nullptr;
  qv::gfx::VertexShader* vertex = nullptr;
  qv::gfx::PixelShader* pixel = nullptr;
  qv::gfx::VertexDeclaration* layouts[2] = {};  // plain, coloured
  qv::gfx::IndexBuffer* indices = nullptr;
  // Where the next draw's indices go; it grows with each draw and returns to 0 when the buffer is
  // full.
  uint32_t index_offset = 0;  // bytes
};
DeviceObjects g_objects;

// Nulling the pointer makes a second call harmless, which lets ReleaseObjects run on a half-built
// set.
template <class T>
void Drop(T*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

void ReleaseObjects() {
  Drop(g_objects.vertex);
  Drop(g_objects.pixel);
  Drop(g_objects.layouts[0]);
  Drop(g_objects.layouts[1]);
  Drop(g_objects.indices);
  g_objects.device = nullptr;
  g_objects.index_offset = 0;
}

// The index buffer is created last, so its presence proves that the shaders and layouts exist too.
// When a creation fails the whole set is released, and the next draw tries again from the start.
bool EnsureObjects(Device* device) {
  if (g_objects.device != device) ReleaseObjects();
  if (g_objects.indices != nullptr) return true;
  g_objects.device = device;
  const bool made =
      device->CreateVertexShader(kVertexProgram, std::strlen(kVertexProgram), &g_objects.vertex) ==
          GfxResult::kOk &&
      device->CreatePixelShader(kPixelProgram, std::strlen(kPixelProgram), &g_objects.pixel) ==
          GfxResult::kOk &&
      device->CreateVertexDeclaration(kPlainLayout, &g_objects.layouts[0]) == GfxResult::kOk &&
      device->CreateVertexDeclaration(kColouredLayout, &g_objects.layouts[1]) == GfxResult::kOk &&
      device->CreateIndexBuffer(kIndexBufferBytes, qv::gfx::kUsageDynamic | qv::gfx::kUsageWriteOnly,
                                qv::gfx::IndexFormat::kIndex16, qv::gfx::MemoryPool::kDefault,
                                &g_objects.indices) == GfxResult::kOk;
  if (!made) ReleaseObjects();
  return made;
}

void SetState(Device* device, RenderState state, uint32_t value) { device->SetRenderState(state, value); }

// Always writes the full set for the chosen mode, so it does not depend on what the device held
// before.
void ApplyBlend(Device* device) {
  if (g_state.blend_mode == -1) {
    SetState(device, RenderState::kAlphaBlendEnable, 0);
    SetState(device, RenderState::kAlphaTestEnable, 0);
    return;
  }
  SetState(device, RenderState::kAlphaBlendEnable, 1);
  SetState(device, RenderState::kSeparateAlphaBlendEnable, 0);
  SetState(device, RenderState::kBlendOp, qv::gfx::kBlendOpAdd);
  // Mode 2 yields destination x source colour: a source of 0.5 over 0.8 leaves 0.4. The other
  // modes mix by source alpha: at alpha 0.25 the result is a quarter source and three quarters
  // destination.
  if (g_state.blend_mode == 2) {
    SetState(device, RenderState::kSrcBlend, qv::gfx::kBlendZero);
    SetState(device, RenderState::kDestBlend, qv::gfx::kBlendSrcColor);
  } else {
    SetState(device, RenderState::kSrcBlend, qv::gfx::kBlendSrcAlpha);
    SetState(device, RenderState::kDestBlend, qv::gfx::kBlendInvSrcAlpha);
  }
  // Pixels pass when their alpha is strictly greater than the reference, so a reference of 0 still
  // drops fully transparent ones.
  SetState(device, RenderState::kAlphaTestEnable, 1);
  SetState(device, RenderState::kAlphaFunc, qv::gfx::kCmpGreater);
  SetState(device, RenderState::kAlphaRef, g_state.alpha_ref);
}

// Mode 0 writes 0 and mode 1 writes 1 wherever the mesh covers, while mode 3 draws just where the
// stencil is 0 and leaves it unchanged. A shape drawn in mode 1 therefore blocks later mode 3
// drawing at its pixels.
void ApplyStencil(Device* device) {
  switch (g_state.stencil_mode) {
    case 0:
      SetState(device, RenderState::kStencilEnable, 1);
      SetState(device, RenderState::kStencilFunc, qv::gfx::kCmpAlways);
      SetState(device, RenderState::kStencilPass, qv::gfx::kStencilZero);
      break;
    case 1:
      SetState(device, RenderState::kStencilEnable, 1);
      SetState(device, RenderState::kStencilFunc, qv::gfx::kCmpAlways);
      SetState(device, RenderState::kStencilPass, qv::gfx::kStencilReplace);
      SetState(device, RenderState::kStencilRef, 1);
      break;
    case 3:
      SetState(device, RenderState::kStencilEnable, 1);
      SetState(device, RenderState::kStencilFunc, qv::gfx::kCmpEqual);
      SetState(device, RenderState::kStencilRef, 0);
      SetState(device, RenderState::kStencilPass, qv::gfx::kStencilKeep);
      break;
    default:
      SetState(device, RenderState::kStencilEnable, 0);
      break;
  }
  // Reading and writing are limited to the lowest bit, so the other stencil bits neither affect
  // the test nor change.
  SetState(device, RenderState::kStencilMask, 1);
  SetState(device, RenderState::kStencilWriteMask, 1);
  SetState(device, RenderState::kStencilFail, qv::gfx::kStencilKeep);
  SetState(device, RenderState::kStencilZFail, qv::gfx::kStencilKeep);
}

// Depth is off, so draw order alone decides what lies on top; without culling, a mesh mirrored by
// its matrices still shows. The 15 enables all four colour channels.
void ApplyOutputStates(Device* device) {
  SetState(device, RenderState::kCullMode, qv::gfx::kCullNone);
  SetState(device, RenderState::kZEnable, 0);
  SetState(device, RenderState::kZWriteEnable, 0);
  SetState(device, RenderState::kLighting, 0);
  SetState(device, RenderState::kColorWriteEnable, 15);
}

// What the renderer takes as set without caching it goes back to its
// frame defaults; what it caches is marked unknown.
void RestoreRendererStates(Device* device) {
  SetState(device, RenderState::kZEnable, 1);
  SetState(device, RenderState::kAlphaBlendEnable, 1);
  SetState(device, RenderState::kStencilEnable, 0);
  // ApplyBlend may have put the port's reference on the device, so the renderer's own value is set
  // once more.
  SetAlphaTestRef(GetAlphaTestRef());
  ForgetDepthStencilCache();
  ForgetTextureBindings();
}

// Counts in the port's own total and in the renderer's. The failed vertex lock in Draw skips this
// and raises the port's total alone.
void Refuse() {
  ++g_state.refused;
  CountRefusedDraw();
}

// The largest of the indices (a face's base mesh draws with 13824): four
// independent vector maxima at a time where SSE2 is there.
uint16_t LargestIndex(const uint16_t* indices, int32_t count) {
  uint16_t largest = 0;
  int32_t i = 0;
#if defined(__SSE2__)
  // max(a, b) of unsigned 16-bit lanes is a + (b - a saturated at 0).
  auto max16 = [](__m128i a, __m128i b) { return _mm_add_epi16(a, _mm_subs_epu16(b, a)); };
  __m128i m[4] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128()};
  // Each pass takes 32 indices, 8 per register, so 13824 indices need 432 passes and leave no
  // tail.
  for (; i + 32 <= count; i += 32) {
    for (int k = 0; k < 4; ++k) {
      m[k] = max16(m[k], _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + i + 8 * k)));
    }
  }
  const __m128i all = max16(max16(m[0], m[1]), max16(m[2], m[3]));
  uint16_t lanes[8];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), all);
  for (uint16_t lane : lanes) largest = lane > largest ? lane : largest;
#endif
  // Handles the remaining indices, or all of them when there are fewer than 32 or no SSE2. A count
  // of 0 gives 0.
  for (; i < count; ++i) largest = indices[i] > largest ? indices[i] : largest;
  return largest;
}

// All checks come before the first buffer lock, so a mesh refused by them uses no buffer space. A
// missing texture, device or mesh, or one without a full triangle, returns quietly and is not
// counted as refused.
void Draw(Anim2DDrawPort* port, Anim2DMesh* mesh) {
  if (g_state.texture == nullptr || port == nullptr || port->device == nullptr || mesh == nullptr) return;
  if (mesh->vertices == nullptr || mesh->indices == nullptr || mesh->vertex_count <= 0) return;
  // Leftover indices are ignored: 8 indices make 2 triangles, and just 6 are checked and copied.
  const int32_t triangles = mesh->index_count / 3;
  if (triangles <= 0) return;
  Device* device = port->device;
  // Fits 32 bits even at the largest index count: 715827882 triangles x 6 bytes is 4294967292.
  const uint32_t index_bytes = static_cast<uint32_t>(triangles) * 3 * 2;
  const int32_t stride = Anim2DVertexStride(mesh->coloured);
  const uint64_t vertex_bytes = static_cast<uint64_t>(mesh->vertex_count) * static_cast<uint64_t>(stride);
  if (index_bytes > kIndexBufferBytes || vertex_bytes > kDynamicVertexBufferBytes) {
    Refuse();
    return;
  }
  // An index at or beyond the vertex count would make the device read past the vertices copied for
  // this mesh. With 4 vertices, the highest index allowed is 3.
  if (LargestIndex(mesh->indices, triangles * 3) >= mesh->vertex_count) {
    Refuse();
    return;
  }
  if (!EnsureObjects(device)) return;

  DynamicVertexLock lock;
  if (!LockDynamicVertices(static_cast<uint32_t>(vertex_bytes), &lock)) {
    ++g_state.refused;  // counted by the vertex buffer as well
    return;
  }
  std::memcpy(lock.data, mesh->vertices, static_cast<size_t>(vertex_bytes));
  lock.buffer->Unlock();

  // Appending under no-overwrite promises not to touch indices that earlier draws may still be
  // using. When the rest of the buffer is too small, discard starts over at 0 instead. For a
  // 13824-index mesh, 27648 bytes, four draws fit and the fifth wraps.
  uint32_t flags = qv::gfx::kLockNoOverwrite;
  if (g_objects.index_offset + index_bytes > kIndexBufferBytes) {
    g_objects.index_offset = 0;
    flags = qv::gfx::kLockDiscard;
  }
  void* data = nullptr;
  if (g_objects.indices->Lock(g_objects.index_offset, index_bytes, &data, flags) != GfxResult::kOk ||
      data == nullptr) {
    Refuse();
    return;
  }
  std::memcpy(data, mesh->indices, index_bytes);
  g_objects.indices->Unlock();
  // Bytes to 16-bit indices. The indices count from the mesh's own first vertex, which the stream
  // offset locates, so the base vertex in the draw call stays 0.
  const uint32_t start_index = g_objects.index_offset / 2;
  g_objects.index_offset += index_bytes;

  // world x view x projection, handed over as its columns.
  float wv[16], wvp[16], columns[16];
  // Positions are row vectors, so world is applied first and projection last.
  Anim2DMultiplyMatrix(wv, g_state.world, g_state.view);
  Anim2DMultiplyMatrix(wvp, wv, g_state.projection);
  // The program takes dot products with columns, so the matrix is transposed here. The x
  // translation, for example, moves from wvp[12] to columns[3], where it meets the position's w of
  // 1.
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) columns[c * 4 + r] = wvp[r * 4 + c];
  }
  // The mesh colour as the device's 8-bit constant colour would hold it.
  const uint32_t packed = Anim2DPackColour(mesh->mesh_colour);
  // The packed value is alpha, red, green, blue from the top byte down, while the constant wants
  // red, green, blue, alpha. Packing first rounds to 8 bits: 0.5 becomes 127, then 127 / 255,
  // about 0.498.
  const float colour[4] = {
      static_cast<float>((packed >> 16) & 0xFF) / 255.0f, static_cast<float>((packed >> 8) & 0xFF) / 255.0f,
      static_cast<float>(packed & 0xFF) / 255.0f, static_cast<float>(packed >> 24) / 255.0f};

  device->SetVertexShader(g_objects.vertex);
  device->SetPixelShader(g_objects.pixel);
  device->SetVertexDeclaration(g_objects.layouts[mesh->coloured ? 1 : 0]);
  device->SetVertexShaderConstantF(kTransformRegister, columns, 4);
  device->SetPixelShaderConstantF(kColourRegister, colour, 1);
  device->SetTexture(0, g_state.texture->texture);
  // The three calls repeat on every draw, because RestoreRendererStates undid part of them after
  // the last one.
  ApplyOutputStates(device);
  ApplyBlend(device);
  ApplyStencil(device);
  device->SetStreamSource(0, lock.buffer, lock.offset, static_cast<uint32_t>(stride));
  device->SetIndices(g_objects.indices);
  const GfxResult r = device->DrawIndexedPrimitive(qv::gfx::PrimitiveType::kTriangleList, 0, 0,
                                                   static_cast<uint32_t>(mesh->vertex_count), start_index,
                                                   static_cast<uint32_t>(triangles));
  if (r == GfxResult::kOutOfVideoMemory || r == GfxResult::kDriverInternalError) SetRenderErrorBit(0);
  // Runs after a failed draw too, as the states were changed either way.
  RestoreRendererStates(device);
}

// No range check: i must lie within the vertex count and the vertex block must exist.
float* VertexAt(Anim2DMesh* mesh, int32_t i) {
  return reinterpret_cast<float*>(mesh->vertices +
                                  static_cast<size_t>(i) * Anim2DVertexStride(mesh->coloured));
}
// The u, v pair of vertex i (after the packed colour when coloured).
float* TexCoordAt(Anim2DMesh* mesh, int32_t i) { return VertexAt(mesh, i) + (mesh->coloured ? 4 : 3); }
// For coloured meshes only: in a plain vertex the fourth float is the u coordinate. Copying bytes
// keeps the colour's bits from being converted as a float.
void SetPacked(Anim2DMesh* mesh, int32_t i, uint32_t colour) {
  std::memcpy(VertexAt(mesh, i) + 3, &colour, 4);
}

}  // namespace

// The height follows from a 16:9 shape, rounded down: 1280 gives 720, and 1366 gives 768 from
// 768.375.
Anim2DDrawPort Anim2DMakeDrawPort(int32_t screen_width, qv::gfx::Device* device) {
  Anim2DDrawPort port;
  port.width = screen_width;
  port.height = static_cast<int32_t>(screen_width / 16.0 * 9.0);
  port.device = device;
  return port;
}

// Three position floats and two texture floats take 20 bytes, and the packed colour adds 4. The
// vertex layouts and accessors depend on these values.
int32_t Anim2DVertexStride(bool coloured) { return coloured ? 24 : 20; }

// Each channel is scaled by 255, cut to an integer and reduced to its low byte, without clamping:
// 1.0 gives 255, 0.5 gives 127, and 2.0 gives 510, which keeps 254. The result has alpha in the
// top byte, then red, green and blue.
uint32_t Anim2DPackColour(const float* rgba) {
  auto channel = [](float v) { return static_cast<uint32_t>(static_cast<int64_t>(255.0f * v)) & 0xFFu; };
  return channel(rgba[3]) << 24 | channel(rgba[0]) << 16 | channel(rgba[1]) << 8 | channel(rgba[2]);
}

// A failed block allocation does not fail the call: the mesh comes back with that pointer null,
// and the functions that use the block test for it. The caller owns the mesh and returns it
// through Anim2DFreeMesh.
Anim2DMesh* Anim2DCreateMesh(Anim2DDrawPort*, int32_t columns, int32_t rows, int32_t vertex_count,
                             int32_t index_count, bool coloured) {
  if (vertex_count < 0 || index_count < 0) return nullptr;
  auto* mesh = new (std::nothrow) Anim2DMesh();
  if (mesh == nullptr) return nullptr;
  mesh->columns = columns;
  mesh->rows = rows;
  mesh->vertex_count = vertex_count;
  mesh->index_count = index_count;
  mesh->coloured = coloured;
  const size_t n = static_cast<size_t>(vertex_count);
  // At least one element is requested, so a null pointer means failure and not an empty mesh.
  mesh->vertices =
      static_cast<uint8_t*>(std::calloc(n > 0 ? n : 1, static_cast<size_t>(Anim2DVertexStride(coloured))));
  mesh->indices =
      static_cast<uint16_t*>(std::calloc(index_count > 0 ? static_cast<size_t>(index_count) : 1, 2));
  if (coloured) {
    mesh->vertex_colours = static_cast<float*>(std::calloc(n > 0 ? n * 4 : 1, sizeof(float)));
    // Colours start as opaque white in both forms, the floats and the packed copy in the vertices.
    for (size_t i = 0; mesh->vertex_colours != nullptr && i < n * 4; ++i) mesh->vertex_colours[i] = 1.0f;
    for (int32_t i = 0; mesh->vertices != nullptr && i < vertex_count; ++i) SetPacked(mesh, i, 0xFFFFFFFFu);
  }
  return mesh;
}

// Builds a sheet from -1 to 1 in x and y at depth 0. The check is done in 64 bits, so large
// arguments cannot overflow it, and 255 x 255 cells, exactly 65536 vertices, is the largest square
// grid accepted. A 48 x 48 grid has 2401 vertices and 13824 indices.
Anim2DMesh* Anim2DCreateGrid(Anim2DDrawPort* port, int32_t columns, int32_t rows, bool coloured) {
  // 16-bit indices: every vertex of the grid must be reachable.
  if (columns < 1 || rows < 1 || (int64_t{columns} + 1) * (int64_t{rows} + 1) > 65536) return nullptr;
  Anim2DMesh* mesh =
      Anim2DCreateMesh(port, columns, rows, (columns + 1) * (rows + 1), columns * rows * 6, coloured);
  if (mesh == nullptr) return nullptr;
  if (mesh->vertices != nullptr) {
    for (int32_t i = 0; i <= rows; ++i) {
      for (int32_t j = 0; j <= columns; ++j) {
        // Vertices run row by row from the top, with columns + 1 in each row.
        const int32_t v = i * (columns + 1) + j;
        float* p = VertexAt(mesh, v);
        p[0] = static_cast<float>(j) * 2.0f / static_cast<float>(columns) - 1.0f;
        p[1] = 1.0f - static_cast<float>(i) * 2.0f / static_cast<float>(rows);
        p[2] = 0.0f;
        float* uv = TexCoordAt(mesh, v);
        uv[0] = static_cast<float>(j) / static_cast<float>(columns);
        // The v coordinate runs from 1 in the top row to 0 in the bottom one, the same flip that
        // Anim2DSetTexCoords applies.
        uv[1] = 1.0f - static_cast<float>(i) / static_cast<float>(rows);
      }
    }
  }
  if (mesh->indices != nullptr) {
    uint16_t* out = mesh->indices;
    for (int32_t i = 0; i < rows; ++i) {
      for (int32_t j = 0; j < columns; ++j) {
        // a is the cell's top left corner and b the vertex below it. In a grid of 2 columns the
        // first cell has a = 0 and b = 3, giving triangles 0, 1, 3 and 1, 4, 3, which wind the
        // same way.
        const auto a = static_cast<uint16_t>(i * (columns + 1) + j);
        const auto b = static_cast<uint16_t>((i + 1) * (columns + 1) + j);
        *out++ = a;
        *out++ = static_cast<uint16_t>(a + 1);
        *out++ = b;
        *out++ = static_cast<uint16_t>(a + 1);
        *out++ = static_cast<uint16_t>(b + 1);
        *out++ = b;
      }
    }
  }
  return mesh;
}

// Copes with a mesh whose blocks were only partly allocated, since freeing a null pointer does
// nothing.
void Anim2DFreeMesh(Anim2DDrawPort*, Anim2DMesh* mesh) {
  if (mesh == nullptr) return;
  std::free(mesh->vertices);
  std::free(mesh->indices);
  std::free(mesh->vertex_colours);
  delete mesh;
}

// Needs three floats per vertex in xyz; colours and texture coordinates in between are left alone.
void Anim2DSetPositions(Anim2DDrawPort*, Anim2DMesh* mesh, const float* xyz) {
  if (mesh == nullptr || mesh->vertices == nullptr || xyz == nullptr) return;
  for (int32_t i = 0; i < mesh->vertex_count; ++i) std::memcpy(VertexAt(mesh, i), xyz + 3 * i, 12);
}

// Hands out the mesh's own memory, valid until the mesh is freed. Draw copies the vertices every
// time, so changes made through the pointer show at the next draw.
void* Anim2DGetMeshVertices(Anim2DDrawPort*, Anim2DMesh* mesh, int32_t* stride) {
  if (mesh == nullptr) return nullptr;
  if (stride != nullptr) *stride = Anim2DVertexStride(mesh->coloured);
  return mesh->vertices;
}

// Reads index_count values without checking their range; Draw does that before it uses them.
void Anim2DSetMeshIndices(Anim2DDrawPort*, Anim2DMesh* mesh, const uint16_t* indices) {
  if (mesh == nullptr || mesh->indices == nullptr || indices == nullptr) return;
  std::memcpy(mesh->indices, indices, static_cast<size_t>(mesh->index_count) * 2);
}

// Takes two floats per vertex and stores v upside down: 0.25 becomes 0.75.
void Anim2DSetTexCoords(Anim2DDrawPort*, Anim2DMesh* mesh, const float* uv) {
  if (mesh == nullptr || mesh->vertices == nullptr || uv == nullptr) return;
  for (int32_t i = 0; i < mesh->vertex_count; ++i) {
    float* out = TexCoordAt(mesh, i);
    out[0] = uv[2 * i];
    out[1] = 1.0f - uv[2 * i + 1];
  }
}

void Anim2DSetVertexColours(Anim2DDrawPort* port, Anim2DMesh* mesh, const float* rgba) {
  if (mesh == nullptr || mesh->vertex_colours == nullptr || rgba == nullptr) return;
  std::memcpy(mesh->vertex_colours, rgba, static_cast<size_t>(mesh->vertex_count) * 4 * sizeof(float));
  Anim2DPackMeshColours(port, mesh);
}

// A plain mesh stores the colour as well, because Draw passes it to the pixel program; the packing
// step then returns without doing anything.
void Anim2DSetMeshColour(Anim2DDrawPort* port, Anim2DMesh* mesh, const float* rgba) {
  if (mesh == nullptr || rgba == nullptr) return;
  std::memcpy(mesh->mesh_colour, rgba, sizeof(mesh->mesh_colour));
  Anim2DPackMeshColours(port, mesh);
}

// Multiplies from the stored float colours, never from the packed ones, so repeated changes of the
// mesh colour do not build up. A vertex value of 0.5 under a mesh value of 0.5 gives 0.25, packed
// as 63.
void Anim2DPackMeshColours(Anim2DDrawPort*, Anim2DMesh* mesh) {
  if (mesh == nullptr || !mesh->coloured || mesh->vertices == nullptr || mesh->vertex_colours == nullptr)
    return;
  for (int32_t i = 0; i < mesh->vertex_count; ++i) {
    const float* c = mesh->vertex_colours + 4 * i;
    const float product[4] = {c[0] * mesh->mesh_colour[0], c[1] * mesh->mesh_colour[1],
                              c[2] * mesh->mesh_colour[2], c[3] * mesh->mesh_colour[3]};
    SetPacked(mesh, i, Anim2DPackColour(product));
  }
}

void Anim2DDrawGrid(Anim2DDrawPort* port, Anim2DMesh* mesh) { Draw(port, mesh); }

// Draw makes the same texture test itself, so without a texture both entry points do nothing.
void Anim2DDrawIfTextured(Anim2DDrawPort* port, Anim2DMesh* mesh) {
  if (g_state.texture != nullptr) Draw(port, mesh);
}

// Keeps the pointer without taking ownership, and Draw follows it later. Set another image or null
// before the holder is released. The renderer must forget its bindings because stage 0 was changed
// without it.
void Anim2DSetTexture(Anim2DDrawPort* port, FaceImage* image) {
  g_state.texture = image;
  if (port == nullptr || port->device == nullptr) return;
  port->device->SetTexture(0, image != nullptr ? image->texture : nullptr);
  ForgetTextureBindings();
}

FaceImage* Anim2DCurrentTexture() { return g_state.texture; }

// The stored copy is what Draw multiplies, so it is kept even when there is no device.
void Anim2DSetWorldMatrix(Anim2DDrawPort* port, const float* matrix) {
  if (matrix == nullptr) return;
  std::memcpy(g_state.world, matrix, sizeof(g_state.world));
  if (port != nullptr && port->device != nullptr) port->device->SetTransform(kTransformWorld, matrix);
}

// Sets up view and projection for the draws that follow, with x and y as offsets from the port's
// centre in its pixels. A port without a positive size changes nothing, which also prevents a
// division by zero below.
void Anim2DBeginOutput(Anim2DDrawPort* port, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (port == nullptr || port->width <= 0 || port->height <= 0) return;
  // Orthographic, 4 x 4 units, depth -50..50 onto 0..1.
  float projection[16];
  Identity(projection);
  // Scaling by 0.5 takes -2..2 to -1..1. For depth, the factor 0.01 and offset 0.5 take -50 to 0
  // and 50 to 1.
  projection[0] = 2.0f / 4.0f;
  projection[5] = 2.0f / 4.0f;
  projection[10] = 1.0f / (50.0f - -50.0f);
  projection[14] = -50.0f / (-50.0f - 50.0f);
  // The 4-unit view spans the port's width and height.
  const auto pw = static_cast<float>(port->width), ph = static_cast<float>(port->height);
  float view[16], identity[16];
  Identity(view);
  // On a port 1280 wide, a width of 640 scales by 0.5, and an x of 320 shifts by 1 unit, a quarter
  // of the 4-unit view.
  view[0] = static_cast<float>(width) / pw;
  view[5] = static_cast<float>(height) / ph;
  view[12] = 4.0f * static_cast<float>(x) / pw;
  view[13] = 4.0f * static_cast<float>(y) / ph;
  Identity(identity);
  Anim2DMultiplyMatrix(g_state.view, view, identity);
  std::memcpy(g_state.projection, projection, sizeof(projection));
  if (port->device == nullptr) return;
  port->device->SetTransform(kTransformProjection, g_state.projection);
  port->device->SetTransform(kTransformView, g_state.view);
  ApplyOutputStates(port->device);
  // The states above went straight to the device, so the renderer's caches no longer describe it.
  ForgetDepthStencilCache();
  InvalidateRenderCache();
}

// The threshold becomes an 8-bit reference, cut down: 0.5 gives 127. It takes effect in every mode
// except -1, where the alpha test is off.
void Anim2DSetBlend(Anim2DDrawPort* port, int32_t mode, float threshold) {
  g_state.blend_mode = mode;
  g_state.alpha_ref = static_cast<uint32_t>(static_cast<int64_t>(255.0f * threshold));
  if (port == nullptr || port->device == nullptr) return;
  ApplyBlend(port->device);
  InvalidateRenderCache();
}

// The mode stays in force for later draws until it is set again, although Draw turns the stencil
// off on the device after each one.
void Anim2DSetStencil(Anim2DDrawPort* port, int32_t mode) {
  g_state.stencil_mode = mode;
  if (port == nullptr || port->device == nullptr) return;
  ApplyStencil(port->device);
  ForgetDepthStencilCache();
}

void Anim2DMaskRegion(Anim2DDrawPort*, int32_t, const void*) {}

// Both inputs are copied before out is written, so out may be the same array as a or b. With row
// vectors, a is applied first.
void Anim2DMultiplyMatrix(float* out, const float* a, const float* b) {
  Matrix44 left, right;
  std::memcpy(&left, a, sizeof left);
  std::memcpy(&right, b, sizeof right);
  MultiplyMatrices(&left, &left, &right);
  std::memcpy(out, &left, sizeof left);
}

// Points into the shared state, so the values change with the next Anim2DBeginOutput; copy them to
// keep them.
const float* Anim2DViewMatrix() { return g_state.view; }
const float* Anim2DProjectionMatrix() { return g_state.projection; }

// The table is built once and lasts for the rest of the program, so the reference can be kept.
const FacePortOps& Anim2DPortOps() {
  static const FacePortOps ops = {
      .create_grid = &Anim2DCreateGrid,
      .create_mesh = &Anim2DCreateMesh,
      .free_mesh = &Anim2DFreeMesh,
      .set_positions = &Anim2DSetPositions,
      .get_vertices = &Anim2DGetMeshVertices,
      .set_indices = &Anim2DSetMeshIndices,
      .set_tex_coords = &Anim2DSetTexCoords,
      .set_vertex_colours = &Anim2DSetVertexColours,
      .set_mesh_colour = &Anim2DSetMeshColour,
      .pack_colours = &Anim2DPackMeshColours,
      .draw_grid = &Anim2DDrawGrid,
      .draw_if_textured = &Anim2DDrawIfTextured,
      .set_texture = &Anim2DSetTexture,
      .set_world_matrix = &Anim2DSetWorldMatrix,
      .begin_output = &Anim2DBeginOutput,
      .set_blend = &Anim2DSetBlend,
      .set_stencil = &Anim2DSetStencil,
      .mask_region = &Anim2DMaskRegion,
  };
  return ops;
}

// Drops the texture pointer without releasing it, since the holder is not the port's. Matrices,
// blend and stencil settings survive, and the next draw with a texture set builds the objects
// again.
void Anim2DReleaseDeviceObjects() {
  ReleaseObjects();
  g_state.texture = nullptr;
}

// Counts meshes turned away for size or index range and failed buffer locks, but not draws skipped
// for lack of a texture or device objects.
uint64_t Anim2DRefusedDraws() { return g_state.refused; }
