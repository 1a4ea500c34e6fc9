// Sprites, textured sprites and the interface quad laid out on the
// 960 x 544 screen of the GL device (headless), read back at known points:
// a misplaced, mirrored or upside-down drawer shows in the pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/draw/interface_quad.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/shader/shader_bank.h"
#include "graphics/texture/texture.h"
#include "support/headless_engine.h"
#include "support/image_files.h"

namespace {

constexpr int kWidth = 960, kHeight = 544;

using qv::test::Channel;

class SpriteGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override { StartEngine(kWidth, kHeight); }
  void TearDown() override {
    texture_.Release();
    engine_.Stop();
  }

  // A 2 x 2 image: red, green on top; white, black below. Point filtered.
  void LoadQuadrantTexture() {
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255};
    image_ = qv::test::MakePng(2, 2, rgba);
    pack_ = qv::test::MakeTexturePack({image_});
    ASSERT_EQ(texture_.LoadInMemory(pack_.data(), static_cast<uint32_t>(pack_.size()), "quadrants"), 1);
    texture_.SetMinFilter(0, 1);
    texture_.SetMagFilter(0, 1);
    texture_.SetAddressU(0, 2);
    texture_.SetAddressV(0, 2);
  }

  std::vector<uint8_t> image_, pack_;
  CTexture texture_;
};

TEST_F(SpriteGlTest, SpritesAndQuadsLandWhereTheLayoutPutsThem) {
  LoadQuadrantTexture();
  BeginClearedFrame(0xFF0000FFu);  // opaque blue
  SetShaderKind(0);

  // An opaque yellow box over the layout's (0, 0)-(480, 136).
  SetBlendMode(kSpriteColoured);
  const SpriteRect box = {0, 0, 0.5f, 0.5f, 0.25f, 1, 1, 0, 1};
  DrawSprite(&box, 0);

  // The whole texture over (480, 0)-(960, 272): its four texels as quadrants.
  SetBlendMode(kSpriteTextured);
  BindTexture(&texture_, 0, 0);
  const SpriteParams picture = {0.5f, 0, 0.5f, 0.5f, 0.5f, 0, 1, 0, 1, 1, 1, 1, 1};
  DrawSpriteEx(&picture, 0);

  // The shared quad over (0, 272)-(480, 544) with the white texel, tinted
  // half-transparent green.
  Vertex2D* quad = GetSharedQuad();
  const float rect[4] = {0, 272, 480, 544};
  const float white_texel[4] = {0.1f, 0.6f, 0.4f, 0.9f};
  const float green[4] = {0, 1, 0, 0.5f};
  SetQuadRect(quad, rect);
  SetQuadUV(quad, white_texel);
  SetQuadColor(quad, green);
  SetQuadDepth(quad, 0.5f);
  BindQuadTexture(&texture_, 0, 0);
  DrawSharedQuad();

  // The texture mirrored through its coordinates over (480, 272)-(960, 544):
  // u runs right to left. Centred, and the depth kept from the last user.
  const float right[4] = {720, 408, 240, 136};
  const float mirrored_uv[4] = {1, 0, 0, 1};
  SetQuadCentered(quad, right);
  SetQuadUV(quad, mirrored_uv);
  ResetQuadColor(quad);
  DrawSharedQuad();

  const std::vector<uint32_t> pixels = ReadTarget();
  const PixelPoint points[] = {
      {"box", 100, 60, 0xFFFFFF00u},
      {"below the box", 100, 200, 0xFF0000FFu},
      {"texture top-left", 600, 60, 0xFFFF0000u},
      {"texture top-right", 840, 60, 0xFF00FF00u},
      {"texture bottom-left", 600, 200, 0xFFFFFFFFu},
      {"texture bottom-right", 840, 200, 0xFF000000u},
      {"mirrored bottom-left", 600, 340, 0xFF00FF00u},
      {"mirrored bottom-right", 840, 340, 0xFFFF0000u},
      {"mirrored lower right", 840, 500, 0xFFFFFFFFu},
  };
  for (const auto& p : points) {
    EXPECT_EQ(At(pixels, p.x, p.y), p.argb) << p.what;
  }
  // Half-transparent green over blue.
  const uint32_t tinted = At(pixels, 240, 400);
  EXPECT_EQ(Channel(tinted, 16), 0);
  EXPECT_NEAR(Channel(tinted, 8), 128, 2);
  EXPECT_NEAR(Channel(tinted, 0), 127, 2);
  EndFrameTarget();
}

TEST_F(SpriteGlTest, QuarterTurnedBoxCoversATallRectangle) {
  BeginClearedFrame(0xFF000000u);
  SetShaderKind(0);
  SetBlendMode(kSpriteColoured);
  // 240 x 136 pixels centred on (480, 272), turned a quarter: 136 x 240.
  const SpriteRect box = {0.375f, 0.375f, 0.5f, 0.25f, 0.25f, 1, 1, 1, 1};
  DrawSprite(&box, 1.5707964f);
  const std::vector<uint32_t> pixels = ReadTarget();
  EXPECT_EQ(At(pixels, 480, 272 - 110), 0xFFFFFFFFu);  // inside vertically
  EXPECT_EQ(At(pixels, 480, 272 + 110), 0xFFFFFFFFu);
  EXPECT_EQ(At(pixels, 480 - 100, 272), 0xFF000000u);  // outside horizontally
  EXPECT_EQ(At(pixels, 480 + 60, 272), 0xFFFFFFFFu);
  EXPECT_EQ(At(pixels, 480 + 80, 272), 0xFF000000u);
  EndFrameTarget();
}

}  // namespace
