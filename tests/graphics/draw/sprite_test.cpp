// The sprite drawers' arithmetic and draws on the null device, and the
// interface quad's layout.
#include "graphics/draw/sprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "graphics/draw/interface_quad.h"
#include "graphics/null_renderer.h"
#include "system/vector_math.h"

namespace {

using qv::gfx::PrimitiveType;

// Ties go to the half whose last bit is 0. Near 1 the halves are 2^-10 apart, so 1 + 2^-11 lies
// midway between 0x3C00 and 0x3C01 and goes down, while 1 + 3 x 2^-11 lies between 0x3C01 and
// 0x3C02 and goes up.
TEST(FloatToHalfTest, RoundsToNearestEven) {
  const float tiny = std::ldexp(1.0f, -24);  // the smallest subnormal half
  const struct {
    float value;
    uint16_t half;
  } cases[] = {
      {0.0f, 0x0000},
      {-0.0f, 0x8000},
      {0.25f, 0x3400},
      {0.5f, 0x3800},
      {1.0f, 0x3C00},
      {-2.0f, 0xC000},
      {65504.0f, 0x7BFF},
      {65520.0f, 0x7C00},                          // rounds up to infinity
      {1.0f + std::ldexp(1.0f, -11), 0x3C00},      // halfway, down to even
      {1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02},  // halfway, up to even
      {tiny, 0x0001},
      {tiny / 2, 0x0000},                      // halfway to zero, even
      {tiny * 1.5f, 0x0002},                   // halfway, up to even
      {std::ldexp(1.0f, -14) - tiny, 0x03FF},  // largest subnormal
      {INFINITY, 0x7C00},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatToHalf(c.value), c.half) << c.value;
  }
  // A NaN needs all exponent bits set and a nonzero mantissa; a zero mantissa would be infinity.
  // Which mantissa bits are set is left open.
  EXPECT_EQ(FloatToHalf(NAN) & 0x7C00, 0x7C00);
  EXPECT_NE(FloatToHalf(NAN) & 0x03FF, 0);
}

// Corners come as top left, top right, bottom left, bottom right, with y pointing up in the output
// although the input counts from the top. Without a turn the matrix is the identity.
TEST(SpriteCornersTest, PlainRectangleCoversItsFractionOfTheTarget) {
  float xy[4][2];
  Matrix44 m;
  SpriteCorners(0, 0, 1, 1, 0, 1280, 720, xy, &m);
  const float expected[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(xy[k][0], expected[k][0]) << k;
    EXPECT_FLOAT_EQ(xy[k][1], expected[k][1]) << k;
  }
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.At(r, c), r == c ? 1.0f : 0.0f);
  }
}

// Half of 1920 x 1080 is 960 x 540 pixels, which a quarter turn must make 540 x 960 about the same
// centre. Turning directly in the -1 to 1 range would leave it 960 wide, because the rectangle is
// a square there.
TEST(SpriteCornersTest, QuarterTurnKeepsThePixelShape) {
  constexpr int kW = 1920, kH = 1080;
  float xy[4][2];
  Matrix44 m;
  SpriteCorners(0.25f, 0.25f, 0.5f, 0.5f, static_cast<float>(M_PI / 2), kW, kH, xy, &m);
  float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
  for (int k = 0; k < 4; ++k) {
    Float4 p = {xy[k][0], xy[k][1], 0, 1}, out;
    TransformPoint(&m, &out, &p);
    // Maps -1 to 1 onto pixels, flipping y so that it grows downwards.
    const float px = (out.x + 1) / 2 * kW, py = (1 - out.y) / 2 * kH;
    min_x = std::min(min_x, px), max_x = std::max(max_x, px);
    min_y = std::min(min_y, py), max_y = std::max(max_y, py);
  }
  EXPECT_NEAR(max_x - min_x, 540, 0.01);
  EXPECT_NEAR(max_y - min_y, 960, 0.01);
  EXPECT_NEAR((max_x + min_x) / 2, kW / 2, 0.01);
  EXPECT_NEAR((max_y + min_y) / 2, kH / 2, 0.01);
}

using SpriteDrawTest = NullRendererTest;

// Asking for quads is honoured only for a multiple of 4. Six vertices become a strip of 6 - 2 = 4
// triangles instead.
TEST_F(SpriteDrawTest, ScreenVertexListsBecomeQuadsOrStrips) {
  Vertex2D v[8] = {};
  const struct {
    int count;
    bool as_quads;
    PrimitiveType type;
    uint32_t primitives;
  } cases[] = {
      {8, true, PrimitiveType::kTriangleList, 4},   // 12 indices of the quad buffer
      {6, true, PrimitiveType::kTriangleStrip, 4},  // not whole quads
      {4, false, PrimitiveType::kTriangleStrip, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    DrawScreenVertices(v, c.count, c.as_quads);
    EXPECT_EQ(device_->LastDraw().type, c.type);
    EXPECT_EQ(device_->LastDraw().primitive_count, c.primitives);
    EXPECT_EQ(device_->BoundIndices(),
              c.type == PrimitiveType::kTriangleList ? GetQuadIndexBuffer() : GetSequentialIndexBuffer());
  }
}

TEST_F(SpriteDrawTest, ListsBeyondTheSharedIndexBuffersAreRefused) {
  std::vector<Vertex2D> v(4 * (kQuadCount + 1));
  // The offset must not move: a refused list takes no room in the frame's dynamic vertices.
  const uint32_t offset = GetDynamicVertexOffset();
  const uint64_t refused = GetRefusedDraws();
  device_->ResetCallCounts();
  DrawScreenVertices(v.data(), 4 * (kQuadCount + 1), true);
  DrawScreenVertices(v.data(), kSequentialIndexCount + 2, false);
  EXPECT_EQ(Calls(qv::gfx::DeviceOp::kDrawIndexedPrimitive), 0u);
  EXPECT_EQ(GetRefusedDraws(), refused + 2);
  EXPECT_EQ(GetDynamicVertexOffset(), offset);
  // Exactly kQuadCount quads is still accepted, so the limit is inclusive.
  DrawScreenVertices(v.data(), 4 * kQuadCount, true);
  EXPECT_EQ(device_->LastDraw().primitive_count, 2 * kQuadCount);
}

TEST_F(SpriteDrawTest, SpritesDrawFourCornersAsAStrip) {
  const SpriteRect rect = {0, 0, 0.5f, 1, 1, 1, 0, 0, 1};
  DrawSprite(&rect, 0);
  EXPECT_EQ(device_->LastDraw().type, PrimitiveType::kTriangleStrip);
  EXPECT_EQ(device_->LastDraw().vertex_count, 4u);
  EXPECT_EQ(device_->LastDraw().primitive_count, 2u);
  DrawSpriteEx(nullptr, 0);
  EXPECT_EQ(device_->LastDraw().primitive_count, 2u);
}

// The quad is one shared object holding fractions of the 960 x 544 layout, and needs no device.
// Its setters change only their own fields, so values stay until somebody sets or resets them.
TEST(InterfaceQuadTest, LayoutRectanglesMapToFractions) {
  Vertex2D* q = GetSharedQuad();
  const float whole[4] = {0, 0, 960, 544};
  // Centre and half size: 480 - 480 = 0 and 480 + 480 = 960, the same area as whole.
  const float centred[4] = {480, 272, 480, 272};
  const float expected[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const float* rect : {whole, centred}) {
    // Compares addresses, not contents, to pick the setter that fits the array.
    if (rect == whole)
      SetQuadRect(q, rect);
    else
      SetQuadCentered(q, rect);
    for (int k = 0; k < 4; ++k) {
      EXPECT_FLOAT_EQ(q[k].x, expected[k][0]);
      EXPECT_FLOAT_EQ(q[k].y, expected[k][1]);
    }
  }
  // Left and right swapped: the edges are not sorted, so the quad comes out mirrored.
  const float mirrored[4] = {960, 0, 0, 544};
  SetQuadRect(q, mirrored);
  EXPECT_FLOAT_EQ(q[0].x, 1);
  EXPECT_FLOAT_EQ(q[1].x, 0);

  const float uv[4] = {0.25f, 0.5f, 0.75f, 1};
  SetQuadUV(q, uv);
  EXPECT_FLOAT_EQ(q[1].u, 0.75f);
  EXPECT_FLOAT_EQ(q[2].v, 1);
  const float colour[4] = {0.5f, 0.25f, 1, 0.75f};
  SetQuadColor(q, colour);
  SetQuadDepth(q, 0.3f);
  // The next user sees what the last one set.
  Vertex2D* again = GetSharedQuad();
  EXPECT_FLOAT_EQ(again[3].a, 0.75f);
  EXPECT_FLOAT_EQ(again[3].z, 0.3f);
  EXPECT_FLOAT_EQ(again[3].u, 0.75f);
  // Colour returns to 1 and the coordinates to the whole texture, replacing the 0.5, 0.75 and 0.5
  // set above.
  ResetQuadColor(q);
  ResetQuadUV(q);
  EXPECT_FLOAT_EQ(q[0].r, 1);
  EXPECT_FLOAT_EQ(q[3].u, 1);
  EXPECT_FLOAT_EQ(q[0].v, 0);
}

}  // namespace
