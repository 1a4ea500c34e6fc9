// The story scene's frame drawn by the player on the GL device (headless)
// at 960 x 544 and read back: the blank frame, the colour background, the
// hidden window's blinking hint and the end fade over the widgets.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "adv/adv_player.h"
#include "adv/widgets/adv_widgets.h"
#include "support/adv_ui_writer.h"
#include "support/headless_engine.h"
#include "system/frame_time.h"
#include "ui/ui_gl_fixture.h"

namespace {

using qv::test::AdvRgba;
using qv::test::Channel;

const AdvRgba kTalkColour = {40, 200, 90, 255};
// The talk window's quad spans 380..579 by 172..371.
constexpr int kTalkX = 480, kTalkY = 272;
// Inside the hint's band (704..959 by 480..511), clear of its text.
constexpr int kBandX = 900, kBandY = 505;

class AdvDrawGlTest : public qv::test::UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    player_ = std::make_unique<AdvPlayer>();
    AdvPlayer& p = *player_;
    p.Reset();
    qv::test::UiPackagePlan plan;
    plan.layouts.push_back(qv::test::AdvUiLayout("TALK", 100.0f, 100.0f, kTalkColour));
    qv::test::ReserveUiArea(AdvWidgetSet::kAreaName);
    bytes_ = qv::test::BuildUiPackage(plan).bytes;
    ASSERT_NO_FATAL_FAILURE(
        qv::test::LoadUiPackage(p.widgets.GetCatSlot(), AdvWidgetSet::kAreaName, "ui/adv.cat", bytes_));
    p.widgets.Bind();
    p.widgets.SetDrawEnabled(true);
    p.mode = 1;
  }
  void TearDown() override {
    if (player_ != nullptr) player_->Release();
    player_.reset();
    GetPacingState().factor = 1.0f;
    UiGlTest::TearDown();
  }

  void Colour(float r, float g, float b) {
    AdvPlayer& p = *player_;
    p.background_shown = -1;
    p.background_rgba[0] = r;
    p.background_rgba[1] = g;
    p.background_rgba[2] = b;
  }
  // The talk window opened and run into its loop.
  void OpenTalk() {
    player_->widgets.GetTalkWindow().SetPage("");
    for (int n = 0; n < 12; ++n) Frame();
    ASSERT_TRUE(player_->widgets.IsWindowOpen());
  }
  // One scene frame over a cleared target; what it drew.
  std::vector<uint32_t> Frame() {
    AdvPlayer& p = *player_;
    p.widgets.Tick(1.0f);
    p.widgets.Update(&p.zoom);
    BeginModelFrame(kBackground);
    p.Draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }
  static void ExpectRgb(uint32_t argb, int r, int g, int b, const char* what) {
    EXPECT_NEAR(Channel(argb, 16), r, 2) << what;
    EXPECT_NEAR(Channel(argb, 8), g, 2) << what;
    EXPECT_NEAR(Channel(argb, 0), b, 2) << what;
  }

  std::unique_ptr<AdvPlayer> player_;
  std::vector<uint8_t> bytes_;
};

// A colour background fills the screen with its colour, opaque; the
// widgets lie above it.
TEST_F(AdvDrawGlTest, AColourBackgroundFillsTheScreen) {
  const struct {
    float r, g, b;
    int er, eg, eb;
  } colours[] = {{1.0f, 0.0f, 0.0f, 255, 0, 0}, {0.25f, 0.5f, 0.75f, 64, 128, 191}};
  ASSERT_NO_FATAL_FAILURE(OpenTalk());
  for (const auto& c : colours) {
    Colour(c.r, c.g, c.b);
    const std::vector<uint32_t> pixels = Frame();
    for (const auto& [x, y] :
         std::vector<std::pair<int, int>>{{0, 0}, {959, 543}, {100, 400}, {kBandX, kBandY}})
      ExpectRgb(At(pixels, x, y), c.er, c.eg, c.eb, "background");
    ExpectRgb(At(pixels, kTalkX, kTalkY), kTalkColour[0], kTalkColour[1], kTalkColour[2], "the talk window");
  }
}

// The blank frame leaves the target as it was cleared: no background,
// widget, hint or fade.
TEST_F(AdvDrawGlTest, TheBlankFrameDrawsNothing) {
  ASSERT_NO_FATAL_FAILURE(OpenTalk());
  Colour(1.0f, 1.0f, 1.0f);
  player_->end_fade.FadeOut(0.0f, 0.5f);
  player_->mode = 3;
  const std::vector<uint32_t> pixels = Frame();
  for (int y = 0; y < kHeight; y += 17)
    for (int x = 0; x < kWidth; x += 13) ASSERT_EQ(At(pixels, x, y), kBackground) << x << ", " << y;
}

// With the window hidden, the hint's black band blinks with alpha
// sin(pi t) x 0.5 over 150 drawn frames; while the window shows, the
// count stands still and no band is drawn.
TEST_F(AdvDrawGlTest, TheHintBlinksOnlyWhileTheWindowIsHidden) {
  AdvPlayer& p = *player_;
  ASSERT_NO_FATAL_FAILURE(OpenTalk());
  Colour(1.0f, 1.0f, 1.0f);
  p.SetWindowHidden(true);
  ASSERT_TRUE(p.widgets.IsWindowHiddenByPlayer());
  // The count runs on across scenes: start from its wrap.
  std::vector<uint32_t> pixels;
  for (int n = 0; n < 150 && GetAdvHintBlinkCounter() != 0; ++n) Frame();
  ASSERT_EQ(GetAdvHintBlinkCounter(), 0);
  auto band = [](int count) {
    const float alpha = std::sin(3.14159265f * static_cast<float>(count) / 150.0f) * 0.5f;
    return static_cast<int>(std::lround(255.0f * (1.0f - alpha)));
  };
  const int checks[] = {1, 30, 75, 120, 149, 150, 225};
  int drawn = 0;
  for (const int at : checks) {
    SCOPED_TRACE(at);
    while (drawn < at) {
      pixels = Frame();
      ++drawn;
    }
    const int expected = band(at % 150);
    ExpectRgb(At(pixels, kBandX, kBandY), expected, expected, expected, "the band");
    ExpectRgb(At(pixels, 703, kBandY), 255, 255, 255, "left of the band");
    ExpectRgb(At(pixels, kBandX, 478), 255, 255, 255, "above the band");
  }
  ExpectRgb(At(pixels, kBandX, kBandY), 128, 128, 128, "the peak is half covered");
  p.SetWindowHidden(false);
  const int16_t count = GetAdvHintBlinkCounter();
  for (int n = 0; n < 20; ++n) pixels = Frame();
  EXPECT_EQ(GetAdvHintBlinkCounter(), count);
  ExpectRgb(At(pixels, kBandX, kBandY), 255, 255, 255, "no band");
}

// The end fade lies over the widgets and the hint.
TEST_F(AdvDrawGlTest, TheEndFadeCoversTheWidgets) {
  AdvPlayer& p = *player_;
  ASSERT_NO_FATAL_FAILURE(OpenTalk());
  Colour(1.0f, 1.0f, 1.0f);
  std::vector<uint32_t> pixels = Frame();
  ExpectRgb(At(pixels, kTalkX, kTalkY), kTalkColour[0], kTalkColour[1], kTalkColour[2], "before");
  p.end_fade.FadeOut(0.0f, 1.0f);
  pixels = Frame();
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{kTalkX, kTalkY}, {0, 0}, {kBandX, kBandY}})
    ExpectRgb(At(pixels, x, y), 0, 0, 0, "covered");
}

}  // namespace
