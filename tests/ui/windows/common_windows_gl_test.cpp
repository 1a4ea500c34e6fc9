// The common windows bound by the common UI holder and drawn with its
// camera on the GL device (headless), read back: the yes/no frame draws
// nothing for two draws after opening, then its buttons in their labels'
// colours at their nodes, then its frame; the menu title's picture
// changes at once when a shown title is opened again.
#include <gtest/gtest.h>

#include <vector>

#include "support/common_win_writer.h"
#include "support/message_win_writer.h"
#include "support/ui_rig_writer.h"
#include "ui/common_ui.h"
#include "ui/ui_gl_fixture.h"
#include "ui/widgets/common_widgets.h"
#include "ui/windows/common_windows.h"

namespace {

using qv::test::CommonRgba;

uint32_t Argb(const CommonRgba& c) {
  return 0xFF000000u | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

// Layout to screen: (X + 480, 272 - Y).
int ScreenX(float x) { return static_cast<int>(x + 480.0f); }
int ScreenY(float y) { return static_cast<int>(272.0f - y); }

class CommonWindowsGlTest : public qv::test::UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    std::vector<qv::test::UiRigLayout> layouts = qv::test::CommonWinLayouts();
    for (qv::test::UiRigLayout& l : qv::test::MessageWinLayouts()) layouts.push_back(std::move(l));
    ASSERT_NO_FATAL_FAILURE(LoadCommonUiPackage(qv::test::BuildUiRigPackage(layouts)));
    GetCommonUi()->Bind();
    GetCommonUi()->Move();
    ASSERT_TRUE(GetYesNoFrame()->IsBound());
  }

  template <class Draw>
  std::vector<uint32_t> Frame(Draw draw) {
    BeginModelFrame(kBackground);
    draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }
};

}  // namespace

TEST_F(CommonWindowsGlTest, TheYesNoFrameSkipsTwoDrawsThenShowsItsButtonsAndThenItsFrame) {
  CCommonWinTypeC* frame = GetYesNoFrame();
  const uint32_t body = Argb(qv::test::kCommonFrameCColour);
  const uint32_t yes = Argb(qv::test::kCommonYesLabel), no = Argb(qv::test::kCommonNoLabel);
  const int body_x = ScreenX(-qv::test::kCommonFrameHalf.x + 20), body_y = ScreenY(40);
  const qv::test::CommonPoint yes_at = qv::test::kCommonCursors[0], no_at = qv::test::kCommonCursors[2];
  // Nothing of the frame before it opens.
  std::vector<uint32_t> pixels = Frame([&] { frame->DrawCommon(); });
  EXPECT_EQ(At(pixels, body_x, body_y), kBackground);

  ASSERT_TRUE(frame->Open());
  const struct {
    uint32_t body, yes, no;
  } draws[] = {
      {kBackground, kBackground, kBackground},
      {kBackground, kBackground, kBackground},
      {kBackground, yes, no},  // the frame's part shows from its first draw on
      {body, yes, no},
  };
  for (size_t d = 0; d < std::size(draws); ++d) {
    SCOPED_TRACE(testing::Message() << "draw " << d + 1);
    // Stepped as the system dialog task steps it, then drawn.
    frame->Move();
    frame->Update(0.5f);
    pixels = Frame([&] { frame->DrawCommon(); });
    EXPECT_EQ(At(pixels, body_x, body_y), draws[d].body) << "frame";
    EXPECT_EQ(At(pixels, ScreenX(yes_at.x), ScreenY(yes_at.y)), draws[d].yes) << "first button";
    EXPECT_EQ(At(pixels, ScreenX(no_at.x), ScreenY(no_at.y)), draws[d].no) << "second button";
  }
  // Outside the buttons' quads, the frame.
  const float half = qv::test::kCommonButtonHalf.x;
  EXPECT_EQ(At(pixels, ScreenX(yes_at.x - half - qv::test::UiGlTest::kMargin), ScreenY(yes_at.y)), body);
}

TEST_F(CommonWindowsGlTest, OpeningAShownTitleAgainChangesItsPictureAtOnce) {
  CMenuTitleUi* title = GetMenuTitleUi();
  ASSERT_TRUE(title->GetModel(0) != nullptr && title->GetModel(0)->HasModel());
  auto draw = [&] { DrawWithCommonCamera(title); };
  const uint32_t red = Argb(qv::test::kCommonTitleSwap[0]), blue = Argb(qv::test::kCommonTitleSwap[2]);
  ASSERT_TRUE(title->OpenTitle(0));
  Frame(draw);  // the part shows after its first draw
  EXPECT_EQ(At(Frame(draw), 480, 272), red);
  for (int i = 0; i < 100 && !title->IsInLoopClip(); ++i) {
    GetCommonUi()->Update(0.5f);
    GetCommonUi()->Move();
  }
  ASSERT_TRUE(title->IsInLoopClip());
  EXPECT_FALSE(title->OpenTitle(2));
  EXPECT_EQ(At(Frame(draw), 480, 272), blue);
  EXPECT_EQ(At(Frame(draw), 480 + static_cast<int>(qv::test::kCommonTitleHalf.x) + kMargin, 272),
            kBackground);
}
