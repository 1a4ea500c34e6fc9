// The sequence's picture and the caption band drawn on the 960 x 544
// screen of the GL device (headless) and read back: a mirrored or turned
// picture, a misplaced or opaque band, or a caption text off the screen's
// middle, shows in the pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "assets/subtitle_table.h"
#include "graphics/device/frame.h"
#include "graphics/text/font.h"
#include "graphics/texture/texture.h"
#include "sound/sound_front_fixture.h"
#include "stage/sequence/caption_strip.h"
#include "stage/sequence/stage_event_sequence.h"
#include "support/headless_engine.h"
#include "support/test_data_folder.h"
#include "support/text_table_writer.h"
#include "system/name_hash.h"
#include "system/system_settings.h"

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

TEST_F(SequenceGlTest, CaptionTextIsCentredOnTheScreensMiddle) {
  // The caption's key is its voice's cue id in the action bank of the
  // voice language, so the sound front end runs with such a bank.
  qv::test::ScopedAudioDriver driver{"dummy"};
  qv::test::SoundFrontRig rig;
  std::vector<qv::test::FrontBankPlan> banks = qv::test::StandardBanks();
  for (qv::test::FrontBankPlan& bank : banks) {
    if (bank.name == "ACTSE" || bank.name == "ACTSEen") bank.cues = {"99_05780"};
  }
  rig.Publish(banks);
  rig.Boot();
  for (const char* bank : {"ACTSE", "ACTSEen"}) ASSERT_GE(qv::test::SoundFrontRig::LoadAndPrepare(bank), 0);
  SetVoiceLanguage(1);
  // Three glyphs of the test font, 12.8 pixels wide at scale 1: about 38
  // pixels of ink about the middle.
  const std::vector<uint8_t> pack =
      qv::test::BuildSubtitlePack({qv::test::BuildSubtitleEntry({{"99_05780", "AAA"}})});
  CTextPackTable::Load(GetSubtitleTable(), pack.data(), static_cast<uint32_t>(pack.size()));
  InitTextState();
  const std::vector<uint8_t> font = qv::test::TestFontTexture();
  ASSERT_TRUE(LoadFontTexture(font.data(), static_cast<uint32_t>(font.size()), 0));
  ASSERT_TRUE(BuildFontTable(reinterpret_cast<const uint8_t*>(qv::test::kTestFontChars), 6,
                             qv::test::kTestFontWidthTable.data(), 0, 11));

  CCaptionStrip* strip = GetCaptionStrip();
  ClearCaptionRequest(strip);
  CaptionRequest request;
  InitCaptionRequest(&request);
  request.key = CaptionCueIdOf("99_05780");
  request.y = 416.0f;
  ASSERT_TRUE(strip->Show(request));
  strip->Update();
  strip->Update();
  ASSERT_EQ(strip->GetState(), 3);
  BeginClearedFrame(0xFF000000u);
  EXPECT_EQ(strip->Draw(), 1);
  const std::vector<uint32_t> pixels = ReadTarget();
  int left = kWidth, right = -1, top = kHeight, bottom = -1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (Channel(At(pixels, x, y), 8) < 128) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  ASSERT_GE(right, 0) << "no caption ink";
  EXPECT_NEAR((left + right + 1) / 2.0, 480.0, 2.0) << "ink from " << left << " to " << right;
  EXPECT_NEAR(right - left + 1, 3 * 12.8, 5.0);
  EXPECT_GE(top, 380) << "near the bottom";
  EXPECT_LE(bottom, 460);

  ClearCaptionRequest(strip);
  ReleaseFonts();
  ClearTextPackTable();
  SetVoiceLanguage(0);
}

}  // namespace
