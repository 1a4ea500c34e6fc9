// The result screen drawn on the GL device (headless) over the writer's
// result package and read back: the background shows the screen texture
// handed over (its colour behind the windows, not the package's own), and
// the final statistics are drawn at their nodes of window A and nowhere
// else; then, for a stage whose medal counters rose, the changed counters'
// names (squeezed to 150 pixels) and rises at their nodes. The test font's
// glyphs stand in for the digits 1..5.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "assets/text_table.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/text/font.h"
#include "stage/hud/result_screen.h"
#include "support/image_files.h"
#include "support/name_key.h"
#include "support/result_screen_writer.h"
#include "support/test_data_folder.h"
#include "support/text_table_writer.h"
#include "ui/common_ui.h"
#include "ui/ui_gl_fixture.h"

namespace {

using namespace qv::test;

constexpr int kFontBlendMode = 11;
constexpr std::array<uint8_t, 4> kScreenColour = {10, 200, 220, 255};

uint32_t Argb(const std::array<uint8_t, 4>& c) {
  return 0xFF000000u | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

bool IsInk(uint32_t argb) {
  return Channel(argb, 16) > 200 && Channel(argb, 8) > 200 && Channel(argb, 0) > 200;
}

// Layout to screen: (X + 480, 272 - Y).
constexpr int ScreenX(float x) { return static_cast<int>(x + 480.0f); }
constexpr int ScreenY(float y) { return static_cast<int>(272.0f - y); }

class ResultGlTest : public UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    ResetStageRequest();
    for (int i = 0; i < ResultScreen::kMedals; ++i) SetMedalCount(i, 0);
    SetPartySize(1);
    SetPartyMember(0, 0, false);

    // The font's cells " ABCDE" stand for " 12345".
    InitTextState();
    font_ = TestFontTexture();
    ASSERT_TRUE(LoadFontTexture(font_.data(), static_cast<uint32_t>(font_.size()), 0));
    ASSERT_TRUE(BuildFontTable(reinterpret_cast<const uint8_t*>(" 12345"), 6, kTestFontWidthTable.data(), 0,
                               kFontBlendMode));

    std::vector<uint8_t> rgba;
    for (int i = 0; i < 4; ++i) rgba.insert(rgba.end(), kScreenColour.begin(), kScreenColour.end());
    screen_file_ = MakeTexturePack({MakePng(2, 2, rgba)});
    ASSERT_EQ(
        screen_texture_.LoadInMemory(screen_file_.data(), static_cast<uint32_t>(screen_file_.size()), "scr"),
        1);

    package_ = BuildResultPackage();
    digits_ = ResultDigitFile();
    banner_ = ResultBannerFile(0);
    ResultScreen& s = ResultScreen::Get();
    s.Init();
    GetGameMem()->ReserveMain(ResultScreen::kArea, ResultScreen::kAreaBytes, 16);
    CCatAsset* cat = s.GetPackage();
    cat->Init();
    ASSERT_TRUE(cat->MakeBuff(1));
    ASSERT_NO_FATAL_FAILURE(LoadUiPackage(cat->FindSlot(ResultScreen::kLabel), ResultScreen::kArea,
                                          "ui/act_result.cat", package_));
    s.UseFile(ResultScreen::kFileDigits, digits_.data(), static_cast<int32_t>(digits_.size()));
    s.UseFile(ResultScreen::kFileBanner0, banner_.data(), static_cast<int32_t>(banner_.size()));
    s.Setup();
  }

  void TearDown() override {
    ReleaseTextTables();
    ResultScreen::Get().Release();
    ResultScreen::SetScreenTexture(nullptr);
    screen_texture_.Release();
    ReleaseFonts();
    UiGlTest::TearDown();
  }

  std::vector<uint32_t> Frame() {
    BeginModelFrame(kBackground);
    ResultScreen::Get().Update();
    ResultScreen::Get().Draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  int InkIn(const std::vector<uint32_t>& pixels, int x0, int y0, int x1, int y1) const {
    int ink = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) ink += IsInk(At(pixels, x, y)) ? 1 : 0;
    }
    return ink;
  }

  std::vector<uint8_t> font_, screen_file_, package_, digits_, banner_;
  CTexture screen_texture_;
};

TEST_F(ResultGlTest, TheScreenPictureShowsBehindTheWindowsAndTheFinalTextsAtTheirNodes) {
  ResultScreen& s = ResultScreen::Get();
  // Statistics of the digits the font has: "    12345", " 23", " 14", "  5"
  // and " 31"; rank 3.
  SetStageStatistics(12345.0f, 23, 14, 5, 31);
  ResultScreen::SetScreenTexture(&screen_texture_);
  s.Start();
  std::vector<uint32_t> pixels;
  for (int n = 0; n < 300 && !(s.GetStep() == 5 && s.GetTextKind() == ResultScreen::kTextFinal); ++n) {
    pixels = Frame();
  }
  ASSERT_EQ(s.GetStep(), 5);
  ASSERT_EQ(s.GetTextKind(), ResultScreen::kTextFinal);
  pixels = Frame();

  const uint32_t screen = Argb(kScreenColour);
  EXPECT_EQ(At(pixels, 20, 20), screen) << "the picture, top left, clear of the windows";
  EXPECT_EQ(At(pixels, 940, 520), screen) << "the picture, bottom right";
  EXPECT_EQ(At(pixels, ScreenX(-390), ScreenY(-190)), Argb(kResultWindowColour)) << "window A over it";
  EXPECT_EQ(At(pixels, ScreenX(200), ScreenY(70)), Argb(ResultRankColour(3 + 2))) << "the rank's frame";

  // Each statistic's ink starts at its node and stays on its row; there is
  // no ink anywhere else.
  int in_bands = 0;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const int x = ScreenX(kResultFontNodes[i][0]), y = ScreenY(kResultFontNodes[i][1]);
    const int ink = InkIn(pixels, x, y - 19, x + 360, y + 19);
    EXPECT_GT(ink, 20);
    EXPECT_EQ(InkIn(pixels, x - 30, y - 19, x - 1, y + 19), 0) << "nothing left of the node";
    in_bands += ink;
  }
  EXPECT_EQ(InkIn(pixels, 0, 0, kWidth - 1, kHeight - 1), in_bands) << "ink away from the nodes";

  // A second stage whose counters 3 and 7 rose: their names (15 glyphs,
  // wider than 150 pixels unsqueezed) at "font_05" and "font_07", their
  // rises with the word after them at "font_06" and "font_08".
  std::vector<TextEntry> names, help;
  for (int i = 0; i < ResultScreen::kMedals; ++i)
    names.push_back({NameKey("MEDAL_ENEMY_NAME"), "123451234512345"});
  help.push_back({NameKey("RESULT"), "5"});
  const std::vector<uint8_t> name_table = BuildTextTable(names), help_table = BuildTextTable(help);
  InitTextTables();
  ASSERT_TRUE(BindTextTable(kTextMedal, name_table.data(), static_cast<int32_t>(name_table.size())));
  ASSERT_TRUE(BindTextTable(kTextHelp, help_table.data(), static_cast<int32_t>(help_table.size())));
  s.SnapshotCounters();
  SetMedalCount(3, 2);
  SetMedalCount(7, 1);
  SetStageStatistics(0.0f, 0, 0, 0, 0);
  s.Start();
  for (int n = 0; n < 300 && !(s.GetStep() == 5 && s.GetTextKind() == ResultScreen::kTextFinal); ++n) {
    pixels = Frame();
  }
  ASSERT_EQ(s.GetTextKind(), ResultScreen::kTextFinal);
  pixels = Frame();
  for (int k = 5; k <= 8; ++k) {
    SCOPED_TRACE(k);
    const int x = ScreenX(kResultFontNodes[k][0]), y = ScreenY(kResultFontNodes[k][1]);
    EXPECT_GT(InkIn(pixels, x, y - 15, x + 200, y + 15), 20);
  }
  // The names stop within 150 pixels of their nodes.
  for (int k : {5, 7}) {
    const int x = ScreenX(kResultFontNodes[k][0]), y = ScreenY(kResultFontNodes[k][1]);
    int right = -1;
    for (int px = x; px < ScreenX(kResultFontNodes[k + 1][0]); ++px) {
      if (InkIn(pixels, px, y - 15, px, y + 15) > 0) right = px;
    }
    EXPECT_GT(right, x + 100) << k;
    EXPECT_LE(right, x + 152) << k;
  }
}

}  // namespace
