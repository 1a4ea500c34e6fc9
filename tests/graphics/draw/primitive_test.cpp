// The immediate primitive drawer on the null device: vertex conversion,
// the modes' draws and the scene matrices it leaves behind.
#include "graphics/draw/primitive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/null_renderer.h"
#include "graphics/shader/shader_constants.h"

namespace {

using qv::gfx::PrimitiveType;

// Converts one vertex of three types and reads the packed bytes back at their offsets.
TEST(PrimitiveConvertTest, NormalsBecomeBytesAndCoordinatesHalves) {
  // Type 3: position, normal, colour as Float4 groups.
  const float lit[12] = {1, 2, 3, 0, 0, -1, 1, 0.5f, 0.1f, 0.2f, 0.3f, 0.4f};
  // Sized for the largest vertex converted here: 12 bytes of position, 8 of coordinates and 16 of
  // colour.
  uint8_t out[36] = {};
  ConvertPrimitiveVertices(kPrimitiveLit, lit, 1, out);
  EXPECT_EQ(PrimitiveOutputStride(kPrimitiveLit), 32u);
  // The normal is (0, -1, 1). The bytes fit (n + 1) x 127, giving 127, 0 and 254. The group's
  // fourth float, 0.5, is dropped and its byte is 0.
  EXPECT_EQ(out[12], 127);
  EXPECT_EQ(out[13], 0);
  EXPECT_EQ(out[14], 254);
  EXPECT_EQ(out[15], 0);
  float colour[4];
  std::memcpy(colour, out + 16, 16);
  EXPECT_FLOAT_EQ(colour[3], 0.4f);

  // Type 0: x, y, z, u, v, colour.
  const float textured[9] = {0, 0, 0, 0.25f, 1, 1, 1, 1, 1};
  ConvertPrimitiveVertices(kPrimitiveTextured, textured, 1, out);
  uint16_t uv[2];
  std::memcpy(uv, out + 12, 4);
  // 0x3400 and 0x3C00 are the half floats for 0.25 and 1.
  EXPECT_EQ(uv[0], 0x3400);
  EXPECT_EQ(uv[1], 0x3C00);

  // Type 5: two coordinate pairs, then the colour at byte 20.
  const float two_uv[11] = {0, 0, 0, 0.5f, 0.25f, 1, 0, 0.1f, 0.2f, 0.3f, 0.4f};
  ConvertPrimitiveVertices(kPrimitiveTwoUv, two_uv, 1, out);
  uint16_t both[4];
  std::memcpy(both, out + 12, 8);
  EXPECT_EQ(both[0], 0x3800);
  EXPECT_EQ(both[1], 0x3400);
  EXPECT_EQ(both[2], 0x3C00);
  EXPECT_EQ(both[3], 0x0000);
  std::memcpy(colour, out + 20, 16);
  EXPECT_FLOAT_EQ(colour[0], 0.1f);
}

using PrimitiveDrawTest = NullRendererTest;

// Quads take the shared quad indices only when the count is a multiple of 4: 8 vertices give 2
// quads, or 4 triangles. With 6 the same mode falls back to a plain list of 2 triangles. Strips
// and fans give count - 2, so 5 vertices make 3.
TEST_F(PrimitiveDrawTest, ModesDrawAsListsStripsFansAndQuads) {
  // Eight vertices, the largest count below, of 7 floats each.
  std::vector<float> v(7 * 8, 0.0f);
  const struct {
    int mode, count;
    PrimitiveType type;
    uint32_t primitives;
    bool quad_indices;
  } cases[] = {
      {kPrimitiveQuads, 8, PrimitiveType::kTriangleList, 4, true},  // 12 quad indices
      {kPrimitiveQuads, 6, PrimitiveType::kTriangleList, 2, false},
      {kPrimitiveList, 6, PrimitiveType::kTriangleList, 2, false},
      {kPrimitiveStrip, 5, PrimitiveType::kTriangleStrip, 3, false},
      {kPrimitiveFan, 5, PrimitiveType::kTriangleFan, 3, false},
  };
  SetPrimitiveVertexType(kPrimitiveColoured);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    SetPrimitiveMode(c.mode);
    DrawPrimitives(v.data(), c.count);
    EXPECT_EQ(device_->LastDraw().type, c.type);
    EXPECT_EQ(device_->LastDraw().primitive_count, c.primitives);
    EXPECT_EQ(device_->BoundIndices(), c.quad_indices ? GetQuadIndexBuffer() : GetSequentialIndexBuffer());
  }
}

// Each list goes one whole primitive past what its index buffer covers: one quad more, then one
// triangle more. Both must be dropped without reaching the device.
TEST_F(PrimitiveDrawTest, ListsBeyondTheSharedIndexBuffersAreRefused) {
  std::vector<float> v(7 * 4 * (kQuadCount + 1), 0.0f);
  SetPrimitiveVertexType(kPrimitiveColoured);
  // Taken beforehand so that only the difference counts, whatever earlier draws were refused.
  const uint64_t refused = GetRefusedDraws();
  device_->ResetCallCounts();
  SetPrimitiveMode(kPrimitiveQuads);
  DrawPrimitives(v.data(), 4 * (kQuadCount + 1));
  SetPrimitiveMode(kPrimitiveList);
  std::vector<float> more(7 * (kSequentialIndexCount + 3), 0.0f);
  DrawPrimitives(more.data(), kSequentialIndexCount + 3);
  EXPECT_EQ(Calls(qv::gfx::DeviceOp::kDrawIndexedPrimitive), 0u);
  EXPECT_EQ(GetRefusedDraws(), refused + 2);
}

TEST_F(PrimitiveDrawTest, DrawLeavesTheDrawersMatricesInTheScene) {
  Matrix44 identity, view;
  SetIdentityMatrix(&identity);
  SetTranslationMatrix(&view, 1, 2, 3);
  // Spoils the scene's world matrix first, so the identity found afterwards must have been written
  // by the draw.
  GetSceneParams().world.At(0, 1) = 5;
  SetPrimitiveWorldMatrix(&identity);
  SetPrimitiveViewMatrix(&view);
  SetPrimitiveProjMatrix(&identity);
  SetPrimitiveVertexType(kPrimitiveColoured);
  SetPrimitiveMode(kPrimitiveStrip);
  const float v[3 * 7] = {};
  DrawPrimitives(v, 3);
  const SceneParams& scene = GetSceneParams();
  // The comparison is bytewise, so the matrices must arrive unchanged. A transposed view would
  // fail, as a translation is not symmetric.
  EXPECT_EQ(std::memcmp(&scene.world, &identity, sizeof identity), 0);
  EXPECT_EQ(std::memcmp(&scene.view, &view, sizeof view), 0);
  EXPECT_FLOAT_EQ(scene.param.x, 0.1f);
}

}  // namespace
