// The sequence's picture and the caption band drawn on the 960 x 544
// screen of the GL device (headless) and read back: a mirrored or turned
// picture, or a misplaced or opaque band, shows in the pixels.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/device/frame.h"
#include "graphics/texture.h"
#include "stage/caption_strip.h"
#include "stage/stage_event_sequence.h"
#include "support/headless_engine.h"
#include "system/name_hash.h"

namespace {

constexpr int kWidth = 960, kHeight = 544;
using qv::test::Channel;
using qv::test::argb::kBlue;
using qv::test::argb::kGreen;
using qv::test::argb::kRed;
using qv::test::argb::kWhite;

class SequenceGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override { StartEngine(kWidth, kHeight); }
  void TearDown() override {
    EndFrameTarget();
    ClearCaptionRequest(GetCaptionStrip());
    engine_.Stop();
  }
};

TEST_F(SequenceGlTest, PictureCoversTheFrameWithTextureZero) {
  // Red, green on the top row; blue, white below.
  const uint32_t texels[4] = {kRed, kGreen, kBlue, kWhite};
  qv::gfx::Texture* texture = qv::test::MakeArgbTexture(GetDevice(), 2, 2, texels);
  ASSERT_NE(texture, nullptr);
  TextureRecord record;
  record.texture = texture;
  record.mag_filter = record.min_filter = 1;
  CTexture picture;
  ASSERT_EQ(picture.AllocSlots("picture", 1), 1);
  picture.SetSlotData(&record, 0);

  StageEventSequence seq;
  seq.Init();
  seq.SetPicture(&picture);
  ASSERT_TRUE(seq.Select(HashName("demo_cosbreak00")));
  seq.Start();
  seq.DrawStep();
  EXPECT_FALSE(seq.IsPictureShown());
  seq.Step();  // its first command shows the picture
  ASSERT_TRUE(seq.IsPictureShown());

  BeginClearedFrame(0xFF000000u);
  ASSERT_TRUE(seq.DrawPicture());
  const std::vector<uint32_t> pixels = ReadTarget();
  const PixelPoint points[] = {{"top left", 2, 2, kRed},
                               {"top right", kWidth - 3, 2, kGreen},
                               {"bottom left", 2, kHeight - 3, kBlue},
                               {"bottom right", kWidth - 3, kHeight - 3, kWhite}};
  for (const PixelPoint& p : points)
    EXPECT_EQ(At(pixels, p.x, p.y) & 0xFFFFFFu, p.argb & 0xFFFFFFu) << p.what;
  seq.Release();
  picture.Release();
  texture->Release();
}

TEST_F(SequenceGlTest, CaptionBandDarkensItsStripToHalf) {
  CCaptionStrip* strip = GetCaptionStrip();
  ClearCaptionRequest(strip);
  strip->request_.y = 416.0f;
  strip->request_.band = 1;
  strip->SetState(3);
  BeginClearedFrame(0xFFFFFFFFu);
  EXPECT_EQ(strip->Draw(), 1);
  const std::vector<uint32_t> pixels = ReadTarget();
  for (int x : {1, 480, kWidth - 2}) {
    for (int y : {417, 431, 446}) {
      const uint32_t c = At(pixels, x, y);
      EXPECT_NEAR(Channel(c, 16), 128, 3) << x << "," << y;
      EXPECT_NEAR(Channel(c, 0), 128, 3) << x << "," << y;
    }
    EXPECT_EQ(At(pixels, x, 414) & 0xFFFFFFu, 0xFFFFFFu) << "above the band";
    EXPECT_EQ(At(pixels, x, 449) & 0xFFFFFFu, 0xFFFFFFu) << "below the band";
  }
  // Waiting for its cue, nothing is drawn.
  strip->SetState(1);
  EXPECT_EQ(strip->Draw(), 0);
}

}  // namespace
