// A widget whose layout is the writer's textured quad, bound from the
// common UI holder's slot and drawn with the holder's camera on the GL
// device (headless), read back: the part a clip starts shows one draw
// late, the quad lands at the screen pixels its layout coordinates give,
// and the closing clip hides it when it ends.
#include <gtest/gtest.h>

#include <vector>

#include "support/headless_engine.h"
#include "support/ui_package_writer.h"
#include "ui/common_ui.h"
#include "ui/ui_gl_fixture.h"
#include "ui/widgets/menu_base_ui.h"

namespace {

constexpr const char* kLayout = "COMMON_WIN_C";
constexpr int16_t kClipFrames = 10;

class Widget : public CMenuClipUi<3> {};

class MenuBaseUiGlTest : public qv::test::UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    CCommonUi* holder = GetCommonUi();
    qv::test::UiPackagePlan plan;
    plan.layouts = {qv::test::QuadLayout(kLayout, kClipFrames)};
    ASSERT_NO_FATAL_FAILURE(LoadCommonUiPackage(qv::test::BuildUiPackage(plan).bytes));
    holder->Bind();
    holder->Move();
    holder->GetCamera().GetView(&view_);
    holder->GetCamera().GetProjection(&projection_);

    widget_.Init();
    widget_.SetLayoutDefaultClips(FindCommonUiAsset(holder), kLayout);
    ASSERT_EQ(widget_.GetEntryCount(), 1);
    ASSERT_TRUE(widget_.GetModel(0)->HasModel());
  }

  void TearDown() override {
    widget_.Release();
    UiGlTest::TearDown();
  }

  // One frame as an owner runs it: Update, Move, then the draw, read back.
  std::vector<uint32_t> Frame(float dt = 1.0f) {
    widget_.Update(dt);
    widget_.Move();
    BeginModelFrame(kBackground);
    widget_.Draw(view_, projection_);
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  static bool AllBackground(const std::vector<uint32_t>& pixels) {
    for (uint32_t p : pixels) {
      if (p != kBackground) return false;
    }
    return true;
  }

  // The quad spans layout x0..x1, y0..y1 (y up); each corner is probed
  // just inside, and just outside across either edge and across both.
  void ExpectQuadAt(const std::vector<uint32_t>& pixels, float x0, float y0, float x1, float y1) const {
    const uint32_t centre = AtScreen(pixels, (x0 + x1) / 2 + 480.0f, 272.0f - (y0 + y1) / 2);
    ASSERT_NE(centre, kBackground);
    for (const QuadCorner& c : QuadCorners(x0, y0, x1, y1)) {
      SCOPED_TRACE(c.what);
      // Where the holder's camera puts the corner agrees with the rule.
      Float4 screen{0, 0, 0, 0};
      ProjectToUiScreen(&screen, Float4{c.x, c.y, 0.0f, 1.0f}, view_, projection_);
      ASSERT_NEAR(screen.x, c.x + 480.0f, 1e-3);
      ASSERT_NEAR(screen.y, 272.0f - c.y, 1e-3);
      ExpectCorner(pixels, c, screen.x, screen.y, centre);
    }
  }

  Widget widget_;
  Matrix44 view_, projection_;
};

}  // namespace

TEST_F(MenuBaseUiGlTest, TheStartedPartShowsOneDrawLateWhereItsLayoutPutsIt) {
  // The quad is 2 x 2 about its origin: scaled by s and placed at (px, py)
  // it spans px - s..px + s, py - s..py + s of the layout.
  const struct {
    const char* what;
    float px, py, s;
  } cases[] = {
      {"centred", 0, 0, 100},
      {"up and right", 150, 60, 100},
      {"down and left, smaller", -300, -150, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    widget_.ResetAnim();
    widget_.SetScale({c.s, c.s, 1.0f, 1.0f});
    Float4 position{c.px, c.py, 0.0f, 0.0f};
    widget_.SetPosition(position);
    ASSERT_TRUE(widget_.PlayAnim(0, 0, 1.0f, -1));
    EXPECT_TRUE(AllBackground(Frame())) << "first draw";
    const std::vector<uint32_t> shown = Frame();
    ExpectQuadAt(shown, c.px - c.s, c.py - c.s, c.px + c.s, c.py + c.s);
  }
}

TEST_F(MenuBaseUiGlTest, TheQuadStaysThroughTheLoopAndTheEndedCloseClipHidesIt) {
  widget_.SetScale({100.0f, 100.0f, 1.0f, 1.0f});
  ASSERT_TRUE(widget_.PlayOpenClip());
  Frame();
  // Past the in clip: the loop follows and the quad stays.
  for (int i = 0; i < kClipFrames + 2; ++i) Frame();
  EXPECT_TRUE(widget_.IsInLoopClip());
  ExpectQuadAt(Frame(), -100, -100, 100, 100);

  ASSERT_TRUE(widget_.PlayCloseClip());
  ExpectQuadAt(Frame(), -100, -100, 100, 100);
  // The close clip has no follow-up: once it ends the part hides.
  for (int i = 0; i < kClipFrames + 2 && widget_.IsAnimPlaying(); ++i) Frame();
  EXPECT_FALSE(widget_.IsAnimPlaying());
  EXPECT_TRUE(AllBackground(Frame()));
}
