// The drawing port on the null device: the meshes it makes and fills, the
// states its modes set, which draws reach the device and which are refused,
// and the renderer's caches it leaves unknown.
#include "face2d/anim2d_port.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "face2d/anim2d.h"
#include "graphics/device/device.h"
#include "graphics/null_renderer.h"
#include "graphics/render_state.h"

namespace {

using qv::gfx::DeviceOp;
using qv::gfx::RenderState;

// Drives the port's mesh, texture, state and draw calls against a recording device, then checks
// three things: the bytes in the mesh, the render states the device holds and the count of indexed
// draws that reached it. The helpers read the interleaved vertices directly: three position
// floats, then a packed colour if the mesh is coloured, then u and v, giving a stride of 20 or 24
// bytes. The fixture owns one small texture, bound through the port only by tests that need a draw
// to go through. State tests often seed the device with marker values first, so that a state left
// untouched can be told from one that was written.
const float* Vertex(Anim2DMesh* mesh, int i) {
  return reinterpret_cast<const float*>(mesh->vertices + i * Anim2DVertexStride(mesh->coloured));
}
// The colour sits at byte 12, behind the three position floats. The stride is fixed at 24, so this
// is valid for coloured meshes only; in a plain mesh the same bytes hold u.
uint32_t Packed(Anim2DMesh* mesh, int i) {
  uint32_t v;
  std::memcpy(&v, mesh->vertices + i * 24 + 12, 4);
  return v;
}

class Anim2DPortTest : public NullRendererTest {
 protected:
  // The base SetUp comes first because both GetDevice() and device_ are used straight after it.
  void SetUp() override {
    NullRendererTest::SetUp();
    port_ = Anim2DMakeDrawPort(kScreenWidth, GetDevice());
    ASSERT_EQ(device_->CreateTexture(2, 2, 1, 0, qv::gfx::PixelFormat::kA8R8G8B8,
                                     qv::gfx::MemoryPool::kManaged, &image_.texture),
              qv::gfx::GfxResult::kOk);
  }
  // The texture is unbound and the port's device objects are released before the fixture drops its
  // own reference. The base TearDown goes last, as the steps above it still work on the device.
  void TearDown() override {
    Anim2DSetTexture(&port_, nullptr);
    Anim2DReleaseDeviceObjects();
    image_.texture->Release();
    NullRendererTest::TearDown();
  }
  // Counts only draws the device received, so a skipped or refused draw leaves it unchanged.
  uint64_t Draws() const { return Calls(DeviceOp::kDrawIndexedPrimitive); }

  Anim2DDrawPort port_;
  FaceImage image_;
};

// The height comes from the width alone: 1280 x 9 / 16 = 720. Filling the record needs no device,
// so null will do for the other widths.
TEST_F(Anim2DPortTest, PortRecordTakesTheSixteenByNineHeight) {
  EXPECT_EQ(port_.width, 1280);
  EXPECT_EQ(port_.height, 720);
  EXPECT_EQ(Anim2DMakeDrawPort(960, nullptr).height, 540);
  EXPECT_EQ(Anim2DMakeDrawPort(1366, nullptr).height, 768);  // 768.375
}

TEST_F(Anim2DPortTest, GridCoversTheSquareYUp) {
  // 48 x 48 cells need 49 x 49 = 2401 vertices, and six indices per cell make 13824.
  Anim2DMesh* grid = Anim2DCreateGrid(&port_, 48, 48, false);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->vertex_count, 2401);
  EXPECT_EQ(grid->index_count, 13824);
  int32_t stride = 0;
  EXPECT_EQ(Anim2DGetMeshVertices(&port_, grid, &stride), grid->vertices);
  EXPECT_EQ(stride, 20);
  // Vertices run row by row from the top left (-1, 1) to the bottom right (1, -1). The stored v is
  // 1 on the top row and 0 on the bottom one.
  const float first[5] = {-1, 1, 0, 0, 1};
  const float last[5] = {1, -1, 0, 1, 0};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(Vertex(grid, 0)[k], first[k]) << k;
    EXPECT_EQ(Vertex(grid, 2400)[k], last[k]) << k;
  }
  EXPECT_EQ(grid->mesh_colour[3], 1.0f);
  Anim2DFreeMesh(&port_, grid);

  Anim2DMesh* small = Anim2DCreateGrid(&port_, 2, 1, true);
  ASSERT_NE(small, nullptr);
  // Two cells side by side: vertices 0 to 2 are the top row, 3 to 5 the bottom. The first cell is
  // triangles (0, 1, 3) and (1, 4, 3), the second the same shape one column on.
  const uint16_t pattern[12] = {0, 1, 3, 1, 4, 3, 1, 2, 4, 2, 5, 4};
  ASSERT_EQ(small->index_count, 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(small->indices[i], pattern[i]) << i;
  EXPECT_EQ(Anim2DGetMeshVertices(&port_, small, &stride), small->vertices);
  EXPECT_EQ(stride, 24);
  EXPECT_EQ(Packed(small, 5), 0xFFFFFFFFu);
  // Vertex 4 is the middle of the bottom row, hence u 0.5 and v 0. The colour takes float slot 3,
  // which moves u and v to slots 4 and 5.
  EXPECT_EQ(Vertex(small, 4)[4], 0.5f);  // u after the packed colour
  EXPECT_EQ(Vertex(small, 4)[5], 0.0f);
  Anim2DFreeMesh(&port_, small);
  Anim2DFreeMesh(&port_, nullptr);
}

TEST_F(Anim2DPortTest, SettersFillTheInterleavedVertices) {
  Anim2DMesh* mesh = Anim2DCreateMesh(&port_, 0, 0, 3, 3, true);
  ASSERT_NE(mesh, nullptr);
  const float xyz[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The first pair becomes (0.25, 1 - 0.75), so both stored values are 0.25. The setter does the
  // flip; callers pass y up.
  const float uv[6] = {0.25f, 0.75f, 0, 0, 1, 1};
  const uint16_t indices[3] = {2, 1, 0};
  Anim2DSetPositions(&port_, mesh, xyz);
  Anim2DSetTexCoords(&port_, mesh, uv);
  Anim2DSetMeshIndices(&port_, mesh, indices);
  EXPECT_EQ(Vertex(mesh, 1)[0], 4.0f);
  EXPECT_EQ(Vertex(mesh, 1)[2], 6.0f);
  EXPECT_EQ(Vertex(mesh, 0)[4], 0.25f);
  EXPECT_EQ(Vertex(mesh, 0)[5], 0.25f);  // v = 1 - y
  EXPECT_EQ(mesh->indices[0], 2);
  EXPECT_EQ(Packed(mesh, 2), 0xFFFFFFFFu);

  // Packed colour = vertex colour x mesh colour, trunc(255 x value), low
  // 8 bits, no clamping.
  const float half_alpha[4] = {1, 1, 1, 0.5f};
  // Setting the mesh colour repacks the vertices at once, with no draw needed. Alpha 0.5 x 255 =
  // 127.5 is cut to 127, which is 0x7F.
  Anim2DSetMeshColour(&port_, mesh, half_alpha);
  EXPECT_EQ(Packed(mesh, 0), 0x7FFFFFFFu);
  // The first red overflows: 1.5 x 255 = 382.5, cut to 382 = 0x17E, whose low 8 bits are 0x7E. The
  // third colour gives 51, 102 and 153, or 0x33, 0x66 and 0x99.
  const float colours[12] = {1.5f, 0, 0, 1, 0, 1, 0, 1, 0.2f, 0.4f, 0.6f, 1};
  const float white[4] = {1, 1, 1, 1};
  // Back to white first, since the mesh colour is kept and would otherwise halve the alpha of the
  // vertex colours set next.
  Anim2DSetMeshColour(&port_, mesh, white);
  Anim2DSetVertexColours(&port_, mesh, colours);
  EXPECT_EQ(Packed(mesh, 0), 0xFF7E0000u);
  EXPECT_EQ(Packed(mesh, 1), 0xFF00FF00u);
  EXPECT_EQ(Packed(mesh, 2), 0xFF336699u);
  EXPECT_EQ(Anim2DPackColour(half_alpha), 0x7FFFFFFFu);
  Anim2DFreeMesh(&port_, mesh);
}

TEST_F(Anim2DPortTest, DrawsOnlyWithATextureAndWholeTriangles) {
  Anim2DMesh* grid = Anim2DCreateGrid(&port_, 4, 4, false);
  ASSERT_NE(grid, nullptr);
  Anim2DBeginOutput(&port_, 0, 0, 100, 100);
  // No texture has been set yet, so both draw calls must return without reaching the device.
  Anim2DDrawGrid(&port_, grid);
  Anim2DDrawIfTextured(&port_, grid);
  EXPECT_EQ(Draws(), 0u);

  Anim2DSetTexture(&port_, &image_);
  EXPECT_EQ(device_->BoundTexture(0), image_.texture);
  Anim2DDrawGrid(&port_, grid);
  ASSERT_EQ(Draws(), 1u);
  // 4 x 4 cells of two triangles are 32 primitives over 5 x 5 = 25 vertices.
  EXPECT_EQ(device_->LastDraw().primitive_count, 32u);
  EXPECT_EQ(device_->LastDraw().vertex_count, 25u);
  Anim2DDrawIfTextured(&port_, grid);
  EXPECT_EQ(Draws(), 2u);

  // A null image clears the device's binding and also puts the port back in the state where it
  // skips draws.
  Anim2DSetTexture(&port_, nullptr);
  EXPECT_EQ(device_->BoundTexture(0), nullptr);
  Anim2DDrawGrid(&port_, grid);
  EXPECT_EQ(Draws(), 2u);

  // Seven indices: two whole triangles.
  Anim2DSetTexture(&port_, &image_);
  Anim2DMesh* loose = Anim2DCreateMesh(&port_, 0, 0, 4, 7, false);
  const uint16_t indices[7] = {0, 1, 2, 1, 3, 2, 3};
  Anim2DSetMeshIndices(&port_, loose, indices);
  Anim2DDrawGrid(&port_, loose);
  ASSERT_EQ(Draws(), 3u);
  EXPECT_EQ(device_->LastDraw().primitive_count, 2u);
  Anim2DFreeMesh(&port_, loose);
  Anim2DFreeMesh(&port_, grid);
}

TEST_F(Anim2DPortTest, DrawsBeyondTheBuffersOrTheVerticesAreRefusedAndCounted) {
  Anim2DSetTexture(&port_, &image_);
  Anim2DBeginOutput(&port_, 0, 0, 100, 100);
  struct Case {
    const char* what;
    int32_t vertices, indices;
    uint16_t bad_index;  // written at index 0 when non-zero
  };
  // With three vertices the highest valid index is 2, so 3 is the first bad one. 0x10002 is 65538,
  // a multiple of three, so that case is not about a partial triangle. The last case needs 104858
  // vertices x 20 bytes = 2097160, just over the 2097152 in 0x200000.
  const Case cases[] = {
      {"an index past the vertices", 3, 3, 3},
      {"an index past the vertices among 66", 3, 66, 3},
      {"more indices than the index buffer holds", 3, 0x10002, 0},
      {"more vertices than the vertex buffer holds", 0x200000 / 20 + 1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Anim2DMesh* mesh = Anim2DCreateMesh(&port_, 0, 0, c.vertices, c.indices, false);
    ASSERT_NE(mesh, nullptr);
    // The cases that test sizes write 0 here, a valid index, so the size is what gets them
    // refused.
    mesh->indices[0] = c.bad_index;
    // These are running totals that carry over from case to case, so each one is compared with its
    // value just before the draw. A refusal adds one to the port's count and one to the
    // renderer's.
    const uint64_t draws = Draws(), refused = Anim2DRefusedDraws(), counted = GetRefusedDraws();
    Anim2DDrawGrid(&port_, mesh);
    EXPECT_EQ(Draws(), draws);
    EXPECT_EQ(Anim2DRefusedDraws(), refused + 1);
    EXPECT_EQ(GetRefusedDraws(), counted + 1);
    Anim2DFreeMesh(&port_, mesh);
  }
  // Within the buffers the draw goes through, many times over: the index
  // buffer starts again when it is full.
  Anim2DMesh* grid = Anim2DCreateGrid(&port_, 48, 48, false);
  // Twelve draws use 12 x 13824 = 165888 indices, well past the 65538 that were too many above, so
  // the buffer must wrap on the way.
  for (int i = 0; i < 12; ++i) Anim2DDrawGrid(&port_, grid);
  EXPECT_EQ(device_->LastDraw().primitive_count, 48u * 48u * 2u);
  SwitchDynamicVertexBuffer();
  Anim2DFreeMesh(&port_, grid);
}

TEST_F(Anim2DPortTest, BlendModes) {
  struct Case {
    int32_t mode;
    float threshold;
    uint32_t blend, test, src, dest, ref;
  };
  // Mode -1 switches blending and the alpha test off and leaves the factors and reference at their
  // seeded 0. The reference is the threshold x 255 cut to an integer: 0.5 gives 127 and 0.25 gives
  // 63. Modes 0 and 1 share the same factors.
  const Case cases[] = {
      {-1, 0.5f, 0, 0, 0, 0, 0},
      {2, 0.5f, 1, 1, qv::gfx::kBlendZero, qv::gfx::kBlendSrcColor, 127},
      {0, 0.25f, 1, 1, qv::gfx::kBlendSrcAlpha, qv::gfx::kBlendInvSrcAlpha, 63},
      {1, 0.0f, 1, 1, qv::gfx::kBlendSrcAlpha, qv::gfx::kBlendInvSrcAlpha, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    device_->SetRenderState(RenderState::kSrcBlend, 0);
    device_->SetRenderState(RenderState::kDestBlend, 0);
    device_->SetRenderState(RenderState::kAlphaRef, 0);
    Anim2DSetBlend(&port_, c.mode, c.threshold);
    EXPECT_EQ(State(RenderState::kAlphaBlendEnable), c.blend);
    EXPECT_EQ(State(RenderState::kAlphaTestEnable), c.test);
    EXPECT_EQ(State(RenderState::kSrcBlend), c.src);
    EXPECT_EQ(State(RenderState::kDestBlend), c.dest);
    EXPECT_EQ(State(RenderState::kAlphaRef), c.ref);
    if (c.test != 0) {
      EXPECT_EQ(State(RenderState::kAlphaFunc), qv::gfx::kCmpGreater);
    }
  }
}

TEST_F(Anim2DPortTest, StencilModes) {
  struct Case {
    int32_t mode;
    uint32_t enable, func, pass, ref;
  };
  // A 9 in the table means the port did not touch that state. Mode 0 writes zero and needs no
  // reference, mode 1 marks with 1, and mode 3 draws where the stencil equals 0. The remaining
  // modes just turn the stencil off.
  const Case cases[] = {
      {0, 1, qv::gfx::kCmpAlways, qv::gfx::kStencilZero, 9},
      {1, 1, qv::gfx::kCmpAlways, qv::gfx::kStencilReplace, 1},
      {3, 1, qv::gfx::kCmpEqual, qv::gfx::kStencilKeep, 0},
      {2, 0, 9, 9, 9},
      {-1, 0, 9, 9, 9},
      {7, 0, 9, 9, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    for (RenderState s : {RenderState::kStencilFunc, RenderState::kStencilPass, RenderState::kStencilRef,
                          RenderState::kStencilMask, RenderState::kStencilWriteMask,
                          RenderState::kStencilFail, RenderState::kStencilZFail}) {
      // 9 is the marker for an unwritten state in the table above.
      device_->SetRenderState(s, 9);
    }
    Anim2DSetStencil(&port_, c.mode);
    EXPECT_EQ(State(RenderState::kStencilEnable), c.enable);
    EXPECT_EQ(State(RenderState::kStencilFunc), c.func);
    EXPECT_EQ(State(RenderState::kStencilPass), c.pass);
    EXPECT_EQ(State(RenderState::kStencilRef), c.ref);
    // The masks and the two fail operations are set in every mode, even those that leave the
    // stencil disabled.
    EXPECT_EQ(State(RenderState::kStencilMask), 1u);
    EXPECT_EQ(State(RenderState::kStencilWriteMask), 1u);
    EXPECT_EQ(State(RenderState::kStencilFail), qv::gfx::kStencilKeep);
    EXPECT_EQ(State(RenderState::kStencilZFail), qv::gfx::kStencilKeep);
  }
}

TEST_F(Anim2DPortTest, OutputTransformAndStates) {
  Anim2DBeginOutput(&port_, 64, -36, 320, 180);
  const float* view = Anim2DViewMatrix();
  // The scale is 320 / 1280 = 180 / 720 = 0.25 and the shift 4 x 64 / 1280 = 0.2. With the
  // projection's 0.5, a face edge at 2 lands at 2 x 0.25 x 0.5 = 0.25 of the half width 640, or
  // 160 pixels, making the face 320 wide. The translation sits in elements 12 to 14.
  const float expected_view[16] = {0.25f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 0.2f, -0.2f, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(view[i], expected_view[i]) << i;
  const float* projection = Anim2DProjectionMatrix();
  // Depth becomes 0.01 z + 0.5, so a flat face at z = 0 lies in the middle of the 0 to 1 range.
  const float expected_projection[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.01f, 0, 0, 0, 0.5f, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(projection[i], expected_projection[i]) << i;
  EXPECT_EQ(State(RenderState::kZEnable), 0u);
  EXPECT_EQ(State(RenderState::kZWriteEnable), 0u);
  EXPECT_EQ(State(RenderState::kCullMode), qv::gfx::kCullNone);
  EXPECT_EQ(State(RenderState::kLighting), 0u);

  float a[16], b[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = static_cast<float>(i);
    b[i] = static_cast<float>(16 - i);
  }
  // Worked out before the call, because the call overwrites a. The inputs are small whole numbers,
  // so the floats are exact and can be compared for equality.
  float product[16] = {};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) product[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
  // The output is also the left operand, so the function must not store results into it while its
  // elements are still being read.
  Anim2DMultiplyMatrix(a, a, b);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(a[i], product[i]) << i;
}

TEST_F(Anim2DPortTest, DrawLeavesTheRendererCachesUnknown) {
  Anim2DMesh* grid = Anim2DCreateGrid(&port_, 2, 2, false);
  Anim2DSetTexture(&port_, &image_);
  Anim2DBeginOutput(&port_, 0, 0, 100, 100);
  Anim2DSetStencil(&port_, 3);
  Anim2DSetBlend(&port_, 2, 0.5f);
  // The renderer believes its cull mode, depth write and stencil are set.
  SetCullMode(1);
  SetZWrite(true);
  ApplyStencil();
  Anim2DDrawGrid(&port_, grid);
  ASSERT_EQ(Draws(), 1u);
  // What the renderer takes as set without caching is back at its frame
  // defaults; its cached setters reach the device again.
  EXPECT_EQ(State(RenderState::kZEnable), 1u);
  EXPECT_EQ(State(RenderState::kAlphaBlendEnable), 1u);
  EXPECT_EQ(State(RenderState::kStencilEnable), 0u);
  // Sampled after the port's draw, so that sets made by the draw itself are not counted.
  const uint64_t cull = Sets(RenderState::kCullMode), zwrite = Sets(RenderState::kZWriteEnable),
                 stencil = Sets(RenderState::kStencilFunc);
  // The same values as before the draw: a cache still trusted would drop these calls, and the
  // counts below would not move.
  SetCullMode(1);
  SetZWrite(true);
  ApplyStencil();
  EXPECT_EQ(Sets(RenderState::kCullMode), cull + 1);
  EXPECT_EQ(Sets(RenderState::kZWriteEnable), zwrite + 1);
  EXPECT_EQ(Sets(RenderState::kStencilFunc), stencil + 1);
  // The port had narrowed the stencil mask to 1; the renderer's own call must widen it again.
  EXPECT_EQ(State(RenderState::kStencilMask), 0xFFFFFFFFu);
  Anim2DFreeMesh(&port_, grid);
}

TEST_F(Anim2DPortTest, StartUpHandsThePortToTheRuntime) {
  Anim2DInit();
  // Goes through the function table the runtime uses, not the port's functions directly. A 3 x 2
  // grid has 4 x 3 = 12 vertices.
  Anim2DMesh* mesh = FacePort().create_grid(&port_, 3, 2, true);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->vertex_count, 12);
  EXPECT_TRUE(mesh->coloured);
  Anim2DSetTexture(&port_, &image_);
  Anim2DBeginOutput(&port_, 0, 0, 100, 100);
  FacePort().draw_grid(&port_, mesh);
  EXPECT_EQ(Draws(), 1u);
  FacePort().free_mesh(&port_, mesh);
  Anim2DShutdown();
  // With no port set the table's entries can still be called, and creating a grid yields null.
  FaceSetPort(nullptr);
  EXPECT_EQ(FacePort().create_grid(&port_, 3, 2, true), nullptr);
}

}  // namespace
