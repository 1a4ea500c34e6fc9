// The drawing port on the GL device (headless) at 960 x 544, whose port is
// 960 x 540, read back: where a face lands, its tint, the multiply mode,
// the alpha test, the stencil masking, and a sprite of the renderer drawn
// after the port's draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "face2d/anim2d_gl_fixture.h"
#include "face2d/anim2d_port.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "support/headless_engine.h"

namespace {

constexpr int kWidth = 960, kHeight = 544;
constexpr float kRowScale = 544.0f / 540.0f;  // the port's 16:9 height on the screen
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

using qv::test::Channel;
namespace argb = qv::test::argb;

class Anim2DPortGlTest : public qv::test::Anim2DGlFixture {
 protected:
  void SetUp() override {
    StartPort(kWidth, kHeight);
    ASSERT_EQ(port_.height, 540);
  }
  void TearDown() override {
    for (Anim2DMesh* mesh : meshes_) Anim2DFreeMesh(&port_, mesh);
    StopPort();
  }

  // A 1 x 1 grid over -half..half (a face spans -2..2).
  Anim2DMesh* Square(float half, bool coloured = false) {
    Anim2DMesh* mesh = Anim2DCreateGrid(&port_, 1, 1, coloured);
    meshes_.push_back(mesh);
    const float xyz[12] = {-half, half, 0, half, half, 0, -half, -half, 0, half, -half, 0};
    Anim2DSetPositions(&port_, mesh, xyz);
    return mesh;
  }
  // A frame on the main target, colour, depth and stencil cleared, the
  // face output prepared for the rectangle.
  void Begin(uint32_t background, int x, int y, int w, int h) {
    BeginModelFrame(background);
    Anim2DBeginOutput(&port_, x, y, w, h);
    Anim2DSetWorldMatrix(&port_, kIdentity);
    Anim2DSetBlend(&port_, -1, 0);
    Anim2DSetStencil(&port_, -1);
  }
  static bool Near(uint32_t a, uint32_t b, int tolerance = 2) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(Channel(a, shift) - Channel(b, shift)) > tolerance) return false;
    }
    return true;
  }

  std::vector<Anim2DMesh*> meshes_;
};

TEST_F(Anim2DPortGlTest, FaceCoversItsRectangleAboutTheOffset) {
  struct Case {
    const char* what;
    int x, y;
    float half;    // the square's half size
    float across;  // pixels it must cover
    float centre_x, centre_y;
  };
  const Case cases[] = {
      {"a face about the centre", 0, 0, 2, 200, 480, 272},
      {"moved right and up", 100, 50, 2, 200, 580, 272 - 50 * kRowScale},
      {"the unit grid: half the face", 0, 0, 1, 100, 480, 272},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Begin(argb::kBlack, c.x, c.y, 200, 200);
    PointSampling();
    Anim2DSetTexture(&port_, Image(1, 1, {argb::kRed}));
    Anim2DDrawGrid(&port_, Square(c.half));
    const std::vector<uint32_t> pixels = ReadTarget();
    const float half_w = c.across / 2, half_h = c.across * kRowScale / 2;
    const float left = c.centre_x - half_w, right = c.centre_x + half_w;
    const float top = c.centre_y - half_h, bottom = c.centre_y + half_h;
    auto at = [&](float px, float py) { return At(pixels, static_cast<int>(px), static_cast<int>(py)); };
    EXPECT_EQ(at(c.centre_x, c.centre_y), argb::kRed);
    EXPECT_EQ(at(left + 1.5f, top + 1.5f), argb::kRed);
    EXPECT_EQ(at(right - 1.5f, bottom - 1.5f), argb::kRed);
    EXPECT_EQ(at(left - 1.5f, c.centre_y), argb::kBlack);
    EXPECT_EQ(at(right + 1.5f, c.centre_y), argb::kBlack);
    EXPECT_EQ(at(c.centre_x, top - 1.5f), argb::kBlack);
    EXPECT_EQ(at(c.centre_x, bottom + 1.5f), argb::kBlack);
  }
}

TEST_F(Anim2DPortGlTest, TextureUprightAndTintedByTheMeshColourOnly) {
  Begin(argb::kBlack, 0, 0, 400, 400);
  PointSampling();
  // White on top, blue below. Coordinates go in as the runtime gives them,
  // y up (model space): the top of the square shows the top of the image.
  Anim2DSetTexture(&port_, Image(1, 2, {argb::kWhite, argb::kBlue}));
  Anim2DMesh* mesh = Square(2, true);
  const float model_uv[8] = {0, 1, 1, 1, 0, 0, 1, 0};
  Anim2DSetTexCoords(&port_, mesh, model_uv);
  const float green[4] = {0, 1, 0, 1};
  std::vector<float> red(4 * 4, 0.0f);
  for (int i = 0; i < 4; ++i) red[4 * i] = red[4 * i + 3] = 1;
  Anim2DSetVertexColours(&port_, mesh, red.data());
  Anim2DSetMeshColour(&port_, mesh, green);
  Anim2DDrawGrid(&port_, mesh);
  const std::vector<uint32_t> pixels = ReadTarget();
  EXPECT_EQ(At(pixels, 480, 272 - 100), argb::kGreen);  // white x green
  EXPECT_EQ(At(pixels, 480, 272 + 100), argb::kBlack);  // blue x green
}

TEST_F(Anim2DPortGlTest, MultiplyModeAndAlphaThreshold) {
  const uint32_t background = 0xFF804020u;
  Begin(background, 0, 0, 400, 400);
  PointSampling();
  // Mode 2: the colour behind times the texture.
  Anim2DSetBlend(&port_, 2, 0.0f);
  Anim2DSetTexture(&port_, Image(1, 1, {0xFF80FF40u}));
  Anim2DDrawGrid(&port_, Square(1));
  // Alpha blending over the threshold 0.5 (reference 127): the left texel
  // (alpha 128) is drawn, the right (127) is not.
  Anim2DBeginOutput(&port_, -300, 0, 200, 200);
  Anim2DSetBlend(&port_, 0, 0.5f);
  Anim2DSetTexture(&port_, Image(2, 1, {0x80FF0000u, 0x7FFF0000u}));
  Anim2DDrawGrid(&port_, Square(2));
  const std::vector<uint32_t> pixels = ReadTarget();
  EXPECT_TRUE(Near(At(pixels, 480, 272), 0xFF404008u)) << std::hex << At(pixels, 480, 272);
  EXPECT_EQ(At(pixels, 480, 20), background);
  const uint32_t drawn = At(pixels, 180 - 50, 272), skipped = At(pixels, 180 + 50, 272);
  EXPECT_TRUE(Near(drawn, 0xFFBF2010u)) << std::hex << drawn;  // half red over the background
  EXPECT_EQ(skipped, background);
}

TEST_F(Anim2DPortGlTest, StencilKeepsAMarkedSquareAndTheRendererDrawsAfter) {
  Begin(argb::kBlack, 0, 0, 200, 200);
  // The renderer draws first, so its caches hold its own states.
  SetShaderKind(0);
  SetBlendMode(kSpriteColoured);
  const SpriteRect corner = {0.9f, 0.1f, 0.5f, 0.05f, 0.05f, 0, 0, 1, 1};
  DrawSprite(&corner, 0);

  PointSampling();
  Anim2DSetTexture(&port_, Image(1, 1, {argb::kRed}));
  Anim2DSetStencil(&port_, 1);
  Anim2DDrawGrid(&port_, Square(1));  // 100 pixels about the centre, marked
  Anim2DSetStencil(&port_, 3);
  Anim2DSetTexture(&port_, Image(1, 1, {argb::kGreen}));
  Anim2DDrawGrid(&port_, Square(2));  // 200 pixels, only where unmarked
  // A mode left set that would darken anything drawn after it.
  Anim2DSetBlend(&port_, 2, 0.9f);

  // The renderer's sprite over the marked square and beyond: drawn whole,
  // with its own states.
  SetBlendMode(kSpriteColoured);
  const SpriteRect box = {
      470.0f / kWidth, 262.0f / kHeight, 0.5f, 200.0f / kWidth, 20.0f / kHeight, 1, 1, 0, 1};
  DrawSprite(&box, 0);

  const std::vector<uint32_t> pixels = ReadTarget();
  EXPECT_EQ(At(pixels, 480, 250), argb::kRed);    // the marked square
  EXPECT_EQ(At(pixels, 400, 250), argb::kGreen);  // the larger quad around it
  EXPECT_EQ(At(pixels, 480, 272), 0xFFFFFF00u);   // the sprite over the square
  EXPECT_EQ(At(pixels, 600, 272), 0xFFFFFF00u);   // and beyond everything
  EXPECT_EQ(At(pixels, 700, 272), argb::kBlack);
  EXPECT_EQ(At(pixels, 880, 70), argb::kBlue);  // the first sprite
}

}  // namespace
