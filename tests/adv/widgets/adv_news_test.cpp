// The news window over the ADV writer's package on the null device: its
// advance test answering only in the loop clip, and the headline and place
// texts cut to their 40 bytes at a character boundary.
#include <gtest/gtest.h>

#include <string>

#include "adv/adv_widgets_rig.h"
#include "adv/widgets/adv_news_ui.h"

namespace {

using qv::test::AdvWidgetsTest;

constexpr uint32_t kDecide = 0x400;

class AdvNewsTest : public AdvWidgetsTest {
 protected:
  CAdvNewsUi& News() { return set_.GetNewsWindow(); }
};

// A cursor opened and decide pressed while the window slides in, or the
// reveal still running in skip mode while it slides out: neither advances
// nor ends the reveal; only the loop clip answers.
TEST_F(AdvNewsTest, TheAdvanceTestAnswersOnlyWhileTheLoopClipRuns) {
  qv::test::UiPackagePlan plan = qv::test::AdvUiPlan();
  // An in clip long enough for the whole page and its cursor to show.
  for (qv::test::UiLayoutPlan& layout : plan.layouts) {
    if (layout.name == "NEWS") layout.clips[0].motion_frames = 40;
  }
  ASSERT_NO_FATAL_FAILURE(Bind(plan, 3));
  set_.SetNewsMode(true);
  News().SetPage("A");
  for (int n = 0; n < 10 && !News().GetCursor().IsOpen(); ++n) Frame();
  ASSERT_TRUE(News().GetCursor().IsOpen());
  ASSERT_TRUE(News().IsClipCurrent(0));
  EXPECT_EQ(set_.CheckAdvance(0, kDecide, 0), -1) << "in clip";
  EXPECT_TRUE(News().GetCursor().IsOpen());
  for (int n = 0; n < 60 && !News().IsClipCurrent(1); ++n) Frame();
  ASSERT_TRUE(News().IsClipCurrent(1));
  EXPECT_EQ(set_.CheckAdvance(0, kDecide, 0), 0) << "loop clip";

  News().SetPage("AB");
  Frame();
  ASSERT_GE(News().GetRevealTimer(), 0.0f);
  set_.CloseWindow();
  ASSERT_TRUE(News().IsClipCurrent(2));
  set_.SetSkipMode(true);
  EXPECT_EQ(set_.CheckAdvance(0, kDecide, 0), -1) << "out clip";
  EXPECT_GE(News().GetRevealTimer(), 0.0f) << "the reveal runs on";
  EXPECT_FALSE(News().GetCursor().IsOpen());
}

// The headline and the place text share a 41-byte buffer's rule: a text
// over 40 bytes keeps its whole characters that fit, terminated.
TEST_F(AdvNewsTest, HeadlineAndPlaceTextsAreCutAtACharacterBoundary) {
  ASSERT_NO_FATAL_FAILURE(Bind(2));
  const struct {
    const char* what;
    std::string text;
    size_t kept;
  } cases[] = {
      {"fits", std::string(40, 'A'), 40},
      {"one byte over", std::string(40, 'A') + "B", 40},
      {"a two-byte character across the end", std::string(39, 'A') + "\x83\x65", 39},
      {"a two-byte character at the end", std::string(38, 'A') + "\x83\x65", 40},
      {"far over", std::string(500, 'C'), 40},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    set_.SetHeadline(c.text.c_str());
    set_.ShowPlaceName(c.text.c_str(), 0);
    EXPECT_EQ(std::string(News().GetHeadline()), c.text.substr(0, c.kept));
    EXPECT_EQ(std::string(set_.GetPlaceName().GetText()), c.text.substr(0, c.kept));
  }
  set_.SetHeadline(nullptr);
  set_.ShowPlaceName(nullptr, 0);
  EXPECT_STREQ(News().GetHeadline(), "");
  EXPECT_STREQ(set_.GetPlaceName().GetText(), "");
}

}  // namespace
