// The loading screen drawn on the GL device (headless) and read back, over
// the loading-screen writer's layouts: mode 0 draws the indicator alone;
// mode 1, once its opening clip has ended and the text has faded in, the
// panel with the tip at the projected "font_03" point (left-aligned,
// vertically centred, 0.95 of the bone's width) and no ink elsewhere on
// it; mode 2 the party member's picture in the panel's texture 0, the
// second-form picture for a member in that form, and the panel's own
// texture for a member that has no picture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/text_table.h"
#include "game/session_state.h"
#include "graphics/text/font.h"
#include "input/input_pad.h"
#include "support/headless_engine.h"
#include "support/image_files.h"
#include "support/loading_screen_writer.h"
#include "support/name_key.h"
#include "support/test_data_folder.h"
#include "support/text_table_writer.h"
#include "support/ui_rig_writer.h"
#include "ui/common_ui.h"
#include "ui/ui_gl_fixture.h"
#include "ui/windows/loading_pictures_rig.h"
#include "ui/windows/loading_screen.h"

namespace {

using namespace qv::test;

// The boot's blend mode for font 0.
constexpr int kFontBlendMode = 11;

uint32_t Argb(const std::array<uint8_t, 4>& c) {
  return 0xFF000000u | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

bool IsInk(uint32_t argb) {
  return Channel(argb, 16) > 200 && Channel(argb, 8) > 200 && Channel(argb, 0) > 200;
}

// Layout to screen: (X + 480, 272 - Y).
constexpr int ScreenX(float x) { return static_cast<int>(x + 480.0f); }
constexpr int ScreenY(float y) { return static_cast<int>(272.0f - y); }

// The panel spans layout -200..200 by -100..100; a point of it clear of
// the texts, the indicator and the arrows.
constexpr int kClearX = ScreenX(100), kClearY = ScreenY(50);

class LoadingScreenGlTest : public UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    ReserveUiArea("LOADING_GL");
    cat_.Init();
    ASSERT_TRUE(cat_.MakeBuff(1));
    package_file_ = BuildUiRigPackage(LoadingScreenLayouts());
    package_ = cat_.FindSlot("LOADING_GL");
    ASSERT_NO_FATAL_FAILURE(LoadUiPackage(package_, "LOADING_GL", "loading.cat", package_file_));

    // Every tip is "AAAA", so that its ink is known whichever is drawn.
    std::vector<TextEntry> help;
    for (int n = 0; n < 5; ++n) help.push_back({NameKey("LOADING_GENERAL"), "AAAA"});
    for (int n = 0; n < 20; ++n) help.push_back({NameKey("LOADING_CHARA"), "AB"});
    help_ = BuildTextTable(help);
    InitTextTables();
    ASSERT_TRUE(BindTextTable(kTextHelp, help_.data(), static_cast<int32_t>(help_.size())));

    InitTextState();
    font_ = qv::test::TestFontTexture();
    ASSERT_TRUE(LoadFontTexture(font_.data(), static_cast<uint32_t>(font_.size()), 0));
    ASSERT_TRUE(BuildFontTable(reinterpret_cast<const uint8_t*>(kTestFontChars), 6,
                               kTestFontWidthTable.data(), 0, kFontBlendMode));

    screen_ = GetLoadingScreen();
    screen_->Reset();
    screen_->Build(package_);
    ClearParty();
  }

  void TearDown() override {
    screen_->Destroy();
    screen_->Reset();
    pictures_.Stop();
    ReleaseFonts();
    ReleaseTextTables();
    cat_.Release();
    ClearParty();
    SetPointerClickMasked(0);
    UiGlTest::TearDown();
  }

  // One post-draw pass: Update then Draw, read back.
  std::vector<uint32_t> Frame() {
    BeginModelFrame(kBackground);
    // What the loader task tells the screen once a frame.
    screen_->SetLoaderIdle(IsLoaderIdle());
    screen_->Update();
    screen_->Draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // Frames until the text has faded in and the opening clips rest.
  std::vector<uint32_t> Settle() {
    for (int n = 0; n < 60; ++n) Frame();
    EXPECT_EQ(screen_->frame()->GetCurrentClip(LoadingScreen::kPanel), 1) << "the panel rests";
    return Frame();
  }

  int InkIn(const std::vector<uint32_t>& pixels, int x0, int y0, int x1, int y1) const {
    int ink = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) ink += IsInk(At(pixels, x, y)) ? 1 : 0;
    }
    return ink;
  }

  CCatAsset cat_;
  CatAssetInfo* package_ = nullptr;
  std::vector<uint8_t> package_file_, help_, font_;
  LoadingPicturesRig pictures_;
  LoadingScreen* screen_ = nullptr;
};

TEST_F(LoadingScreenGlTest, ModeZeroDrawsTheIndicatorAloneAndModeOneThePanelWithItsTipAtFont03) {
  const uint32_t panel = Argb(kLoadingPanelColour), indicator = Argb(kLoadingIndicatorColour);
  // The tip's anchor: "font_03" projected.
  const int ax = ScreenX(kLoadingFont03[0]), ay = ScreenY(kLoadingFont03[1]);
  // Four glyphs of 32 x 32 pixels squeezed to 0.95 of their width (30.4):
  // the ink of "A" lies from 4/32 to 28/32 of its cell, across 24 of its
  // 32 rows, centred on the anchor.
  const int ink_left = ax + 4, ink_right = ax + static_cast<int>(3 * 30.4f + 28 * 0.95f) - 1;
  const struct {
    int mode;
    bool panel, text;
  } cases[] = {{0, false, false}, {1, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    screen_->Start(c.mode);
    const std::vector<uint32_t> pixels = Settle();
    EXPECT_EQ(At(pixels, 480, 272), indicator) << "the indicator at the centre";
    EXPECT_EQ(At(pixels, kClearX, kClearY), c.panel ? panel : kBackground);
    // Nothing but the tip is ink on the panel's whole rectangle.
    const int tip_ink = InkIn(pixels, ax - 4, ay - 20, ax + 130, ay + 20);
    EXPECT_EQ(InkIn(pixels, 0, 0, kWidth - 1, kHeight - 1), tip_ink) << "ink away from the tip";
    if (!c.text) {
      EXPECT_EQ(tip_ink, 0);
    } else {
      EXPECT_GT(tip_ink, 200);
      int first = -1, last = -1;
      for (int x = ax - 4; x <= ax + 130; ++x) {
        if (!IsInk(At(pixels, x, ay))) continue;
        if (first < 0) first = x;
        last = x;
      }
      EXPECT_NEAR(first, ink_left, 2) << "left-aligned on the anchor";
      EXPECT_NEAR(last, ink_right, 2) << "0.95 of the bone's width";
      EXPECT_TRUE(IsInk(At(pixels, ax + 8, ay - 10)) && IsInk(At(pixels, ax + 8, ay + 10)))
          << "centred on the anchor's row";
      EXPECT_FALSE(IsInk(At(pixels, ax + 8, ay - 14)) || IsInk(At(pixels, ax + 8, ay + 14)));
    }
    screen_->Finish();
    for (int n = 0; n < 40 && !screen_->IsFinished(); ++n) Frame();
    EXPECT_EQ(InkIn(Frame(), 0, 0, kWidth - 1, kHeight - 1), 0) << "nothing once closed";
  }
}

TEST_F(LoadingScreenGlTest, ModeTwoShowsTheMembersPictureInThePanelsTextureZero) {
  ASSERT_NO_FATAL_FAILURE(pictures_.Start({3, 5}));
  const struct {
    const char* what;
    int first;
    bool second_form;
    uint32_t shows;
  } cases[] = {
      {"normal form", 3, false, Argb(LoadingPictureColour(3, 0))},
      {"second form", 3, true, Argb(LoadingPictureColour(3, 1))},
      {"another member", 5, false, Argb(LoadingPictureColour(5, 0))},
      {"a member without a picture file", 4, false, Argb(kLoadingPanelColour)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearParty();
    SetPartySize(1);
    SetPartyMember(0, c.first, c.second_form);
    screen_->Start(2);
    ASSERT_GE(StepUntilIdle(), 0);
    const std::vector<uint32_t> pixels = Settle();
    ASSERT_TRUE(screen_->IsReady());
    EXPECT_EQ(At(pixels, kClearX, kClearY), c.shows);
    EXPECT_EQ(At(pixels, ScreenX(-200) + kMargin, ScreenY(-100) - kMargin), c.shows) << "the panel's corner";
    EXPECT_EQ(At(pixels, ScreenX(-200) - kMargin, ScreenY(-100) + kMargin), kBackground) << "outside it";
    // The next case starts from a record bound anew, its pictures freed.
    screen_->Destroy();
    screen_->Reset();
    screen_->Build(package_);
  }
}

}  // namespace
