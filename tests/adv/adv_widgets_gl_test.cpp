// The story scene's widgets drawn on the GL device (headless) with the
// common UI camera and read back: the set's draw order, the talk window's
// page revealed at its projected "font_00" joint with a font made here,
// its colour markup included, and the background layers showing a scene
// picture's images.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "adv/adv_pictures_rig.h"
#include "adv/adv_widgets.h"
#include "game/progress.h"
#include "graphics/font.h"
#include "support/adv_ui_writer.h"
#include "support/headless_engine.h"
#include "support/image_files.h"
#include "support/test_data_folder.h"
#include "system/frame_time.h"
#include "system/system_settings.h"
#include "ui/ui_gl_fixture.h"

namespace {

using qv::test::AdvRgba;

// The boot's blend mode for font 0.
constexpr int kFontBlendMode = 11;

uint32_t Argb(const AdvRgba& c) {
  return 0xFF000000u | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

class AdvWidgetsGlTest : public qv::test::UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    speed_ = GetMessageSpeed();
    InitTextState();
    font_ = qv::test::TestFontTexture();
    ASSERT_TRUE(LoadFontTexture(font_.data(), static_cast<uint32_t>(font_.size()), 0));
    ASSERT_TRUE(BuildFontTable(reinterpret_cast<const uint8_t*>(qv::test::kTestFontChars), 6,
                               qv::test::kTestFontWidthTable.data(), 0, kFontBlendMode));
  }
  void TearDown() override {
    ReleaseFonts();
    set_.Release();
    SetMessageSpeed(speed_);
    GetPacingState().factor = 1.0f;
    UiGlTest::TearDown();
  }

  void Bind(const qv::test::UiPackagePlan& plan, int speed) {
    set_.Reset();
    qv::test::ReserveUiArea(AdvWidgetSet::kAreaName);
    bytes_ = qv::test::BuildUiPackage(plan).bytes;
    ASSERT_NO_FATAL_FAILURE(
        qv::test::LoadUiPackage(set_.GetCatSlot(), AdvWidgetSet::kAreaName, "ui/adv.cat", bytes_));
    SetMessageSpeed(speed);
    set_.Bind();
    set_.SetDrawEnabled(true);
  }

  // One scene frame; what it drew.
  std::vector<uint32_t> Frame() {
    set_.Tick(1.0f);
    set_.Update(nullptr);
    BeginModelFrame(kBackground);
    set_.Draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  AdvWidgetSet set_;
  std::vector<uint8_t> bytes_;
  std::vector<uint8_t> font_;
  int speed_ = 1;
};

TEST_F(AdvWidgetsGlTest, TheWidgetsDrawInTheSetsOrder) {
  // Concentric quads, the first drawn the largest: each ring shows its own
  // colour only when every later widget is drawn over it.
  const char* const order[] = {"MOB",  "LIVE", "LIVE_BAR", "NEWS", "NEWS_BAR",
                               "TALK", "AUTO", "BG_WIN",   "START"};
  qv::test::UiPackagePlan plan;
  std::vector<AdvRgba> colours;
  for (int i = 0; i < 9; ++i) {
    const float half = 200.0f - 20.0f * static_cast<float>(i);
    colours.push_back({static_cast<uint8_t>(40 + 20 * i), static_cast<uint8_t>(200 - 15 * i), 90, 255});
    plan.layouts.push_back(qv::test::AdvUiLayout(order[i], half, half, colours.back()));
  }
  ASSERT_NO_FATAL_FAILURE(Bind(plan, 3));
  // Slot 4 stands at x 0 (47 up), so the crowd's ring stays centred.
  set_.ShowCrowd(4);
  set_.ShowLive(0);
  set_.GetNewsWindow().Open();
  set_.OpenNewsBar();
  set_.GetTalkWindow().SetPage("");
  set_.ShowAutoIndicator();
  set_.ShowPlaceName("A", 0);
  set_.ShowChapterCard(0);
  std::vector<uint32_t> pixels;
  for (int n = 0; n < 12; ++n) pixels = Frame();
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(order[i]);
    const int x = 480 + 200 - 20 * i - 10;
    EXPECT_EQ(At(pixels, x, 272), Argb(colours[i]));
    EXPECT_EQ(At(pixels, 960 - x, 272), Argb(colours[i]));
  }
  EXPECT_EQ(At(pixels, 480 + 210, 272), kBackground);
}

TEST_F(AdvWidgetsGlTest, ThePageIsRevealedAtTheTextJointInItsColours) {
  ASSERT_NO_FATAL_FAILURE(Bind(qv::test::AdvUiPlan({"NAME", "CUR"}), 0));
  CAdvTalkUi& talk = set_.GetTalkWindow();
  const float white[4] = {1, 1, 1, 0};
  talk.SetPage(
      "AB\x07"
      "cFF0000FFCD");
  talk.SetNextColour(white);
  // The text's box: from the joint's screen point, four glyphs of 32.
  const int left = static_cast<int>(480 + qv::test::kAdvTalkFont[0]);
  const int top = static_cast<int>(272 - qv::test::kAdvTalkFont[1]);
  struct Count {
    int white = 0, red = 0;
  };
  auto count = [&](const std::vector<uint32_t>& pixels) {
    Count c;
    for (int y = top - 4; y < top + 40; ++y) {
      for (int x = left - 4; x < left + 4 * 32 + 8; ++x) {
        const uint32_t p = At(pixels, x, y);
        const int r = qv::test::Channel(p, 16), g = qv::test::Channel(p, 8), b = qv::test::Channel(p, 0);
        if (r > 200 && g > 200 && b > 200) ++c.white;
        if (r > 200 && g < 60 && b < 60) ++c.red;
      }
    }
    return c;
  };
  std::vector<uint32_t> pixels = Frame();
  for (int n = 0; n < 20 && !talk.IsClipCurrent(1); ++n) pixels = Frame();
  ASSERT_TRUE(talk.IsClipCurrent(1));
  ASSERT_EQ(talk.GetCharsShown(), 0);
  Count last = count(pixels);
  EXPECT_EQ(last.white, 0) << "nothing before the first step";
  EXPECT_EQ(last.red, 0);
  EXPECT_EQ(At(pixels, left + 200, top + 16), Argb(qv::test::kAdvTalkColour)) << "the window around the text";
  for (int shown = 1; shown <= 4; ++shown) {
    SCOPED_TRACE(shown);
    for (int n = 0; n < 20 && talk.GetCharsShown() < shown; ++n) pixels = Frame();
    ASSERT_EQ(talk.GetCharsShown(), shown);
    const Count now = count(pixels);
    if (shown <= 2) {
      EXPECT_GT(now.white, last.white) << "one more white glyph";
      EXPECT_EQ(now.red, 0);
    } else {
      EXPECT_EQ(now.white, last.white) << "the glyphs after the markup are red";
      EXPECT_GT(now.red, last.red);
    }
    last = now;
  }
}

// The backlog's rows drawn with the common UI camera: each entry's text
// at its row's "font_01" joint in the row's colour (the selected row's
// pink, the others white), its colour markup skipped; rows only for the
// entries there are; the scroll bar only with more entries than rows.
TEST_F(AdvWidgetsGlTest, BacklogRowsDrawTheirEntriesInTheRowColour) {
  qv::test::UiPackagePlan plan = qv::test::AdvUiPlan();
  const AdvRgba scroll_colour = {200, 200, 0, 255};
  qv::test::UiLayoutPlan scroll = qv::test::AdvUiLayout("SCROLL", 10, 100, scroll_colour);
  scroll.clip_names.clear();  // the scroll bar finds its clips by index
  plan.layouts.push_back(scroll);
  CAdvBackLogUi& log = *set_.GetBackLog();

  struct Count {
    int white = 0, pink = 0, red = 0;
  };
  // The text box of a row: from its joint's screen point, four glyphs of
  // 32 pixels.
  auto count = [&](const std::vector<uint32_t>& pixels, int row) {
    const int left = static_cast<int>(480 + qv::test::kAdvLogRows[row][0] + qv::test::kAdvLogRowText[0]);
    const int top = static_cast<int>(272 - qv::test::kAdvLogRows[row][1] - qv::test::kAdvLogRowText[1]);
    Count c;
    for (int y = top - 4; y < top + 40; ++y) {
      for (int x = left - 4; x < left + 4 * 32 + 8; ++x) {
        const uint32_t p = At(pixels, x, y);
        const int r = qv::test::Channel(p, 16), g = qv::test::Channel(p, 8), b = qv::test::Channel(p, 0);
        if (r > 200 && g > 200 && b > 200) ++c.white;
        if (r > 200 && g > 100 && g < 180 && b > 200) ++c.pink;
        if (r > 200 && g < 60 && b < 60) ++c.red;
      }
    }
    return c;
  };
  struct Case {
    int entries;
    int selected_row;
    int rows_drawn;
    bool scroll_bar;
  };
  for (const Case& c : {Case{2, 1, 2, false}, Case{4, 2, 3, true}}) {
    SCOPED_TRACE(c.entries);
    set_.Release();
    ASSERT_NO_FATAL_FAILURE(Bind(plan, 1));
    log.BindCommonParts(set_.GetCatSlot());
    for (int i = 0; i < c.entries; ++i) {
      SetBacklogText(i,
                     "AB\x07"
                     "cFF0000FFCD");
      SetBacklogName(i, "");
    }
    SetBacklogCount(c.entries);
    ASSERT_TRUE(log.Open());
    std::vector<uint32_t> pixels;
    for (int n = 0; n < 30; ++n) {
      log.Update(1.0f);
      log.Move();
      BeginModelFrame(kBackground);
      log.DrawWithUiCamera();
      pixels = ReadTarget();
      EndFrameTarget();
    }
    ASSERT_TRUE(log.GetLine(c.selected_row).IsClipCurrent(2));
    for (int row = 0; row < CAdvBackLogUi::kRows; ++row) {
      SCOPED_TRACE(row);
      const Count n = count(pixels, row);
      EXPECT_EQ(n.red, 0) << "the markup is skipped";
      if (row >= c.rows_drawn) {
        EXPECT_EQ(n.white + n.pink, 0);
        const int x = static_cast<int>(480 + qv::test::kAdvLogRows[row][0] + 200);
        const int y = static_cast<int>(272 - qv::test::kAdvLogRows[row][1]);
        EXPECT_EQ(At(pixels, x, y), Argb(qv::test::kAdvLogColour)) << "no row window";
      } else if (row == c.selected_row) {
        EXPECT_GT(n.pink, 100);
        EXPECT_EQ(n.white, 0);
      } else {
        EXPECT_GT(n.white, 100);
        EXPECT_EQ(n.pink, 0);
      }
    }
    const int sx = static_cast<int>(480 + qv::test::kAdvLogScroll[0]);
    const int sy = static_cast<int>(272 - qv::test::kAdvLogScroll[1] + 50);
    EXPECT_EQ(At(pixels, sx, sy), Argb(c.scroll_bar ? scroll_colour : qv::test::kAdvLogColour));
  }
  SetBacklogCount(0);
}

// The background shows image 0 of the picture; the still background image
// 1, on its mesh group 1 only (the right half of the writer's quad), and
// not at all for a picture of one image.
TEST_F(AdvWidgetsGlTest, TheBackgroundLayersShowThePicturesImages) {
  qv::test::UiPackagePlan plan;
  plan.layouts.push_back(qv::test::AdvUiLayout("BG", 200, 100, {90, 90, 90, 255}));
  plan.layouts.push_back(qv::test::AdvUiLayout("BG_STA", 200, 100, {90, 90, 90, 255}));
  ASSERT_NO_FATAL_FAILURE(Bind(plan, 1));
  qv::test::AdvPicturesRig rig;
  const AdvRgba red = {255, 0, 0, 255}, blue = {0, 0, 255, 255};
  ASSERT_NO_FATAL_FAILURE(rig.Start({{"ADVBG", "0001", qv::test::AdvPictureFile({red})},
                                     {"ADVBG", "0002", qv::test::AdvPictureFile({red, blue})}}));
  AdvPicture one, two;
  ASSERT_TRUE(qv::test::AdvPicturesRig::Load(&one, true, 1));
  ASSERT_TRUE(qv::test::AdvPicturesRig::Load(&two, true, 2));
  auto frame = [&] {
    set_.Tick(1.0f);
    set_.Update(nullptr);
    BeginModelFrame(kBackground);
    set_.DrawBackground();
    set_.DrawStillBackground();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  };
  const struct {
    const char* what;
    AdvPicture* picture;
    AdvRgba left, right;
  } cases[] = {
      {"two images", &two, red, blue},
      {"one image", &one, red, red},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_.ShowBackground(c.picture);
    std::vector<uint32_t> pixels = frame();  // shown after this draw
    pixels = frame();
    EXPECT_EQ(At(pixels, 480 - 100, 272), Argb(c.left));
    EXPECT_EQ(At(pixels, 480 + 100, 272), Argb(c.right));
    EXPECT_EQ(At(pixels, 480 + 230, 272), kBackground);
  }
  set_.SetBackgroundsVisible(false);
  const std::vector<uint32_t> pixels = frame();
  EXPECT_EQ(At(pixels, 480 - 100, 272), kBackground) << "hidden";
  one.Release();
  two.Release();
  rig.Stop();
}

}  // namespace
