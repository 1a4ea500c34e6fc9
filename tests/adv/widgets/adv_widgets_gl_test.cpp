// The story scene's widgets drawn on the GL device (headless) with the
// common UI camera and read back: the set's draw order, the talk window's
// page revealed at its projected "font_00" joint with a font made here,
// its colour markup included; the news window's headline and body and the
// place name's text and icon, each only while its loop clip runs; the
// backlog's rows; the background layers showing a scene picture's images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adv/adv_pictures_rig.h"
#include "adv/widgets/adv_widgets.h"
#include "game/progress.h"
#include "graphics/text/font.h"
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

  // The lit (white or red) pixels of a box of the screen and their bounds;
  // the pink ones (the backlog's selected row) only counted.
  struct Ink {
    int white = 0, red = 0, pink = 0;
    int white_right = -1, red_left = 100000;
    int left = 100000, right = -1, top = 100000, bottom = -1;
  };
  Ink InkIn(const std::vector<uint32_t>& pixels, int x0, int y0, int x1, int y1) const {
    Ink ink;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const uint32_t p = At(pixels, x, y);
        const int r = qv::test::Channel(p, 16), g = qv::test::Channel(p, 8), b = qv::test::Channel(p, 0);
        const bool white = r > 200 && g > 200 && b > 200, red = r > 200 && g < 60 && b < 60;
        if (r > 200 && g > 100 && g < 180 && b > 200) ++ink.pink;
        if (!white && !red) continue;
        if (white) {
          ++ink.white;
          ink.white_right = std::max(ink.white_right, x);
        } else {
          ++ink.red;
          ink.red_left = std::min(ink.red_left, x);
        }
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
        ink.top = std::min(ink.top, y);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
    return ink;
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
  using Count = Ink;
  auto count = [&](const std::vector<uint32_t>& pixels) {
    return InkIn(pixels, left - 4, top - 4, left + 4 * 32 + 8, top + 40);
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

  using Count = Ink;
  // The text box of a row: from its joint's screen point, four glyphs of
  // 32 pixels.
  auto count = [&](const std::vector<uint32_t>& pixels, int row) {
    const int left = static_cast<int>(480 + qv::test::kAdvLogRows[row][0] + qv::test::kAdvLogRowText[0]);
    const int top = static_cast<int>(272 - qv::test::kAdvLogRows[row][1] - qv::test::kAdvLogRowText[1]);
    return InkIn(pixels, left - 4, top - 4, left + 4 * 32 + 8, top + 40);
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

// The headline centred on its joint and the body in its colours, both
// only while the loop clip runs: nothing while the window slides in or
// out.
TEST_F(AdvWidgetsGlTest, TheNewsHeadlineAndBodyShowOnlyInTheLoopClip) {
  ASSERT_NO_FATAL_FAILURE(Bind(qv::test::AdvUiPlan(), 3));
  set_.SetNewsMode(true);
  CAdvNewsUi& news = set_.GetNewsWindow();
  const float white[4] = {1, 1, 1, 0};
  set_.SetHeadline("AA");
  news.SetPage(
      "AB\x07"
      "cFF0000FFCD");
  news.SetNextColour(white);
  const int head_x = static_cast<int>(480 + qv::test::kAdvNewsHeadline[0]);
  const int head_y = static_cast<int>(272 - qv::test::kAdvNewsHeadline[1]);
  const int body_x = static_cast<int>(480 + qv::test::kAdvNewsBody[0]);
  const int body_y = static_cast<int>(272 - qv::test::kAdvNewsBody[1]);
  auto headline = [&](const std::vector<uint32_t>& p) {
    return InkIn(p, head_x - 150, head_y - 40, head_x + 150, head_y + 40);
  };
  auto body = [&](const std::vector<uint32_t>& p) {
    return InkIn(p, body_x - 4, body_y - 4, body_x + 4 * 32 + 8, body_y + 40);
  };
  int loop_frames = 0, other_frames = 0;
  for (int n = 0; n < 12; ++n) {
    const std::vector<uint32_t> pixels = Frame();
    const Ink head = headline(pixels), text = body(pixels);
    if (!news.IsClipCurrent(1) || news.GetCharsShown() == 0) {
      ++other_frames;
      EXPECT_EQ(head.white + text.white + text.red, 0) << "frame " << n << " before the loop";
      continue;
    }
    ++loop_frames;
    EXPECT_GT(head.white, 0);
    EXPECT_EQ(head.red, 0);
    // Lit columns l..r centred on the joint: l + r + 1 = 2 x joint.
    EXPECT_LE(std::abs(head.left + head.right + 1 - 2 * head_x), 2) << head.left << ".." << head.right;
    ASSERT_GT(text.white, 0);
    ASSERT_GT(text.red, 0);
    EXPECT_GT(text.red_left, text.white_right) << "the glyphs after the markup are red";
  }
  EXPECT_GT(other_frames, 0);
  EXPECT_GT(loop_frames, 0);
  set_.CloseWindow();
  ASSERT_TRUE(news.IsClipCurrent(2));
  for (int n = 0; n < 6; ++n) {
    const std::vector<uint32_t> pixels = Frame();
    EXPECT_EQ(headline(pixels).white + body(pixels).white + body(pixels).red, 0) << "out clip, frame " << n;
  }
}

// The place text left-aligned and vertically centred at its joint while
// the loop clip runs; the icon material shows the chosen image of
// "BG_WIN_DATA", or the window's own for a number outside the set.
TEST_F(AdvWidgetsGlTest, ThePlaceNameShowsItsTextInTheLoopClipAndItsIcon) {
  const qv::test::UiPackagePlan plan = qv::test::AdvUiPlan();
  AdvRgba own = {};
  for (const qv::test::UiLayoutPlan& layout : plan.layouts) {
    if (layout.name == "BG_WIN") own = layout.colour;
  }
  ASSERT_NO_FATAL_FAILURE(Bind(plan, 3));
  const int x = static_cast<int>(480 + qv::test::kAdvPlaceFont[0]);
  const int y = static_cast<int>(272 - qv::test::kAdvPlaceFont[1]);
  auto text = [&](const std::vector<uint32_t>& p) { return InkIn(p, x - 100, y - 40, x + 200, y + 40); };
  const struct {
    int icon;
    AdvRgba colour;
  } cases[] = {{1, qv::test::AdvUiImageColour("BG_WIN_DATA", 1)},
               {0, qv::test::AdvUiImageColour("BG_WIN_DATA", 0)},
               {qv::test::kAdvPlaceIcons, own},
               {-1, own}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.icon);
    set_.ShowPlaceName("AA", c.icon);
    int loop_frames = 0, other_frames = 0;
    std::vector<uint32_t> pixels;
    for (int n = 0; n < 8; ++n) {
      pixels = Frame();
      const Ink ink = text(pixels);
      if (!set_.GetPlaceName().IsClipCurrent(1)) {
        ++other_frames;
        EXPECT_EQ(ink.white, 0) << "frame " << n << " before the loop";
        continue;
      }
      ++loop_frames;
      ASSERT_GT(ink.white, 0);
      // The glyph's blank margin lies between the joint and its ink.
      EXPECT_GE(ink.left, x);
      EXPECT_LE(ink.left, x + 6);
      EXPECT_LE(std::abs(ink.top + ink.bottom + 1 - 2 * y), 2) << ink.top << ".." << ink.bottom;
    }
    EXPECT_GT(other_frames, 0);
    EXPECT_GT(loop_frames, 0);
    EXPECT_EQ(At(pixels, 480, 272), Argb(c.colour));
    set_.ClosePlaceName();
    for (int n = 0; n < 6; ++n) EXPECT_EQ(text(Frame()).white, 0) << "out clip, frame " << n;
  }
}

}  // namespace
