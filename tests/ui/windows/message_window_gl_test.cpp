// The system message window bound by the common UI holder and drawn on the
// GL device (headless), read back: window C's frame at its base size for
// a question and grown by 12 pixels up and down for a two-line wait
// message, a line too wide for the window squeezed to 520 pixels, the
// buttons of a question and of a notice on their bones in their labels'
// colours, the current choice the taller button, and the next-page arrow
// on its bone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/text/font.h"
#include "support/headless_engine.h"
#include "support/image_files.h"
#include "support/message_win_writer.h"
#include "support/test_data_folder.h"
#include "support/ui_rig_writer.h"
#include "ui/common_ui.h"
#include "ui/ui_gl_fixture.h"
#include "ui/widgets/general_ui.h"
#include "ui/windows/message_window.h"

namespace {

// The boot's blend mode for font 0.
constexpr int kFontBlendMode = 11;

uint32_t Argb(const qv::test::Rgba& c) {
  return 0xFF000000u | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

// Layout to screen: (X + 480, 272 - Y).
int ScreenX(float x) { return static_cast<int>(x + 480.0f); }
int ScreenY(float y) { return static_cast<int>(272.0f - y); }

bool IsInk(uint32_t argb) {
  return qv::test::Channel(argb, 16) > 200 && qv::test::Channel(argb, 8) > 200 &&
         qv::test::Channel(argb, 0) > 200;
}

class MessageWinGlTest : public qv::test::UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    CCommonUi* holder = GetCommonUi();
    ASSERT_NO_FATAL_FAILURE(LoadCommonUiPackage(qv::test::BuildUiRigPackage(qv::test::MessageWinLayouts())));
    // The holder binds the message window with its other widgets.
    holder->Bind();
    holder->Move();
    ASSERT_TRUE(GetMessageWinWidget(kMessageWinFrameC)->GetModel(0)->HasModel());

    InitTextState();
    font_ = qv::test::TestFontTexture();
    ASSERT_TRUE(LoadFontTexture(font_.data(), static_cast<uint32_t>(font_.size()), 0));
    ASSERT_TRUE(BuildFontTable(reinterpret_cast<const uint8_t*>(qv::test::kTestFontChars), 6,
                               qv::test::kTestFontWidthTable.data(), 0, kFontBlendMode));
  }

  void TearDown() override {
    ReleaseFonts();
    GetCommonUi()->Release();
    EXPECT_FALSE(GetMessageWinWidget(kMessageWinFrameC)->GetModel(0)->HasModel())
        << "the holder releases the message window";
    StopUi();
  }

  // Opens the kind with the text (a question on yes or on no first) and
  // steps it until its frame loops, then a few frames more for the
  // buttons' clips; what the next frame draws.
  std::vector<uint32_t> Open(int kind, const char* text, bool yes_first = true) {
    // Binding anew closes whatever the previous case left open.
    ReleaseMessageWin();
    BindMessageWin(FindCommonUiAsset(GetCommonUi()));
    SetMessageWinDefault(yes_first);
    SetMessageWinText(text);
    OpenMessageWin(kind);
    GeneralUIBase* window = GetMessageWinWidget(kind <= kMessageWinPagedB ? kind : kMessageWinFrameC);
    for (int n = 0; n < 100 && window->GetCurrentClip(0) != 1; ++n) MoveMessageWin();
    EXPECT_EQ(window->GetCurrentClip(0), 1) << "kind " << kind << " reaches its loop";
    for (int n = 0; n < 4; ++n) MoveMessageWin();
    return Frame();
  }

  std::vector<uint32_t> Frame() {
    MoveMessageWin();
    BeginModelFrame(kBackground);
    DrawMessageWin();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // The first and last ink pixels of a row, or -1, -1.
  std::pair<int, int> InkSpan(const std::vector<uint32_t>& pixels, int y) const {
    int first = -1, last = -1;
    for (int x = 0; x < kWidth; ++x) {
      if (!IsInk(At(pixels, x, y))) continue;
      if (first < 0) first = x;
      last = x;
    }
    return {first, last};
  }

  std::vector<uint8_t> font_;
};

}  // namespace

TEST_F(MessageWinGlTest, WindowCKeepsItsBaseSizeForQuestionsAndGrowsFromTheSecondLineOfAWaitMessage) {
  const uint32_t frame = Argb(qv::test::kMessageWinColourC);
  const float half_w = qv::test::kMessageWinFrameCHalf.x, half_h = qv::test::kMessageWinFrameCHalf.y;
  const struct {
    int kind;
    const char* text;
    float grow;
  } cases[] = {
      {kMessageWinYesNo, "A\nB", 0},
      {kMessageWinWait, "A", 0},
      {kMessageWinWait, "A\nB", 12},
      {kMessageWinWait, "A\nB\nC", 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.text);
    const std::vector<uint32_t> pixels = Open(c.kind, c.text);
    // Probed near the left side, clear of the text and the buttons.
    const int x = ScreenX(-half_w + 20), top = ScreenY(half_h + c.grow), bottom = ScreenY(-half_h - c.grow);
    EXPECT_EQ(At(pixels, x, top + kMargin), frame) << "below the top edge";
    EXPECT_EQ(At(pixels, x, top - kMargin), kBackground) << "above the top edge";
    EXPECT_EQ(At(pixels, x, bottom - kMargin), frame) << "above the bottom edge";
    EXPECT_EQ(At(pixels, x, bottom + kMargin), kBackground) << "below the bottom edge";
    EXPECT_EQ(At(pixels, ScreenX(-half_w) + kMargin, 272), frame) << "inside the left side";
    EXPECT_EQ(At(pixels, ScreenX(-half_w) - kMargin, 272), kBackground) << "outside the left side";
  }
}

TEST_F(MessageWinGlTest, ALineTooWideForWindowCIsSqueezedTo520PixelsAroundItsAnchor) {
  const int row = ScreenY(qv::test::kMessageWinFont01.y);
  const struct {
    const char* what;
    std::string text;
    int left, right;  // the ink's outermost columns, within 3 pixels
  } cases[] = {
      // Sixteen glyphs of 32 pixels: 224..736, ink from 4 pixels in.
      {"fits", std::string(16, 'A'), 228, 731},
      // Thirty would be 960 pixels: 220..740, ink from about 2 pixels in.
      {"squeezed", std::string(30, 'A'), 222, 737},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> pixels = Open(kMessageWinWait, c.text.c_str());
    const auto [left, right] = InkSpan(pixels, row);
    EXPECT_NEAR(left, c.left, 3);
    EXPECT_NEAR(right, c.right, 3);
    EXPECT_EQ(At(pixels, 480, row - 20), Argb(qv::test::kMessageWinColourC)) << "the frame above the text";
  }
}

TEST_F(MessageWinGlTest, AQuestionsButtonsAndANoticesButtonStandOnTheirBonesInTheirLabels) {
  const uint32_t frame = Argb(qv::test::kMessageWinColourC);
  const uint32_t yes = Argb(qv::test::kMessageWinYesSlots[2]);
  const uint32_t notice = Argb(qv::test::kMessageWinYesSlots[4]);
  const uint32_t no_swapped = Argb(qv::test::kMessageWinNoSlots[3]);
  auto at_cursor = [&](const std::vector<uint32_t>& pixels, int i) {
    return At(pixels, ScreenX(qv::test::kMessageWinCursors[i].x), ScreenY(qv::test::kMessageWinCursors[i].y));
  };
  const struct {
    int kind;
    uint32_t cursors[3];  // what shows at "j_cur_00", "j_cur_01", "j_cur_02"
  } cases[] = {
      {kMessageWinYesNo, {yes, frame, no_swapped}},
      {kMessageWinNotice, {frame, notice, frame}},
      // The notice's label went back into its slot after each draw.
      {kMessageWinYesNo, {yes, frame, no_swapped}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::vector<uint32_t> pixels = Open(c.kind, "A");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(at_cursor(pixels, i), c.cursors[i]) << "j_cur_0" << i;
    // A button is 100 x 40: its edge 3 pixels out shows the frame.
    const int i = c.kind == kMessageWinNotice ? 1 : 0;
    const int x = ScreenX(qv::test::kMessageWinCursors[i].x + qv::test::kMessageWinButtonHalf.x);
    EXPECT_NE(At(pixels, x - kMargin, ScreenY(qv::test::kMessageWinCursors[i].y)), frame);
    EXPECT_EQ(At(pixels, x + kMargin, ScreenY(qv::test::kMessageWinCursors[i].y)), frame);
  }
}

// The current choice is drawn taller than the other, whichever answer the
// question starts on: a player sees where the cursor is.
TEST_F(MessageWinGlTest, AQuestionsCurrentChoiceIsTheTallerButton) {
  const uint32_t frame = Argb(qv::test::kMessageWinColourC);
  // Rows 4 units inside a current button's top and bottom edges: outside a
  // button of its own height.
  const float reach = qv::test::kMessageWinButtonHalf.y * qv::test::kMessageWinCurrentScaleY - 4;
  ASSERT_GT(reach, qv::test::kMessageWinButtonHalf.y + 2);
  for (const bool yes_first : {true, false}) {
    SCOPED_TRACE(yes_first ? "yes first" : "no first");
    const std::vector<uint32_t> pixels = Open(kMessageWinYesNo, "A", yes_first);
    const struct {
      const char* what;
      qv::test::MessageWinPoint at;
      bool current;
    } buttons[] = {{"yes", qv::test::kMessageWinCursors[0], yes_first},
                   {"no", qv::test::kMessageWinCursors[2], !yes_first}};
    for (const auto& b : buttons) {
      SCOPED_TRACE(b.what);
      const int x = ScreenX(b.at.x);
      const uint32_t label = At(pixels, x, ScreenY(b.at.y));
      ASSERT_NE(label, frame) << "the button's centre";
      const uint32_t beyond = b.current ? label : frame;
      EXPECT_EQ(At(pixels, x, ScreenY(b.at.y + reach)), beyond) << "above";
      EXPECT_EQ(At(pixels, x, ScreenY(b.at.y - reach)), beyond) << "below";
      // Only taller: the sides stay where they are.
      const int side = ScreenX(b.at.x + qv::test::kMessageWinButtonHalf.x);
      EXPECT_EQ(At(pixels, side + kMargin, ScreenY(b.at.y)), frame) << "right of it";
    }
  }
}

TEST_F(MessageWinGlTest, TheNextPageArrowStandsOnItsBoneWhileAPageFollows) {
  const uint32_t frame = Argb(qv::test::kMessageWinColourA);
  const uint32_t arrow = Argb(qv::test::kMessageWinColourRight);
  const int rx = ScreenX(qv::test::kMessageWinRightAnchor.x),
            ry = ScreenY(qv::test::kMessageWinRightAnchor.y);
  const int lx = ScreenX(qv::test::kMessageWinLeftAnchor.x), ly = ScreenY(qv::test::kMessageWinLeftAnchor.y);
  const int half = static_cast<int>(qv::test::kMessageWinArrowHalf.x);

  std::vector<uint32_t> pixels = Open(kMessageWinPaged, "A");
  EXPECT_EQ(At(pixels, rx, ry), frame) << "one page: no arrow";

  ReleaseMessageWin();
  BindMessageWin(FindCommonUiAsset(GetCommonUi()));
  const char* pages[] = {"A", "B"};
  SetMessageWinPages(pages, 2);
  OpenMessageWin(kMessageWinPaged);
  for (int n = 0; n < 60; ++n) MoveMessageWin();
  pixels = Frame();
  EXPECT_EQ(At(pixels, rx, ry), arrow);
  EXPECT_EQ(At(pixels, rx + half - kMargin, ry), arrow);
  EXPECT_EQ(At(pixels, rx + half + kMargin, ry), frame);
  EXPECT_EQ(At(pixels, lx, ly), frame) << "no page before the first";
}
