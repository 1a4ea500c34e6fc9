// A widget whose layout is the writer's textured quad, bound from the
// common UI holder's slot and drawn with the holder's camera on the GL
// device (headless), read back: the part a clip starts shows one draw
// late, the quad lands at the screen pixels its layout coordinates give,
// and the closing clip hides it when it ends.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "assets/cat_asset.h"
#include "graphics/cat_objects.h"
#include "support/headless_engine.h"
#include "support/ui_package_writer.h"
#include "system/block_pool.h"
#include "system/game_mem.h"
#include "ui/common_ui.h"
#include "ui/menu_base_ui.h"

namespace {

using namespace qv::test::argb;

// The screen itself: one layout unit is one pixel.
constexpr int kWidth = 960, kHeight = 544;
constexpr uint32_t kBackground = kBlack;
constexpr const char* kLayout = "COMMON_WIN_C";
constexpr int16_t kClipFrames = 10;
// Probes sit this many pixels inside or outside an edge.
constexpr float kMargin = 3.0f;

class Widget : public CMenuClipUi<3> {};

class MenuBaseUiGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    // The widget's cast work comes from memory-map pool 2.
    ASSERT_TRUE(SetupMemoryMap());
    SetCatObjectHooks(RendererCatObjectHooks());
    GetGameMem()->Init();
    ClearCatShareTable();
    CCommonUi* holder = GetCommonUi();
    holder->Init();
    qv::test::UiPackagePlan plan;
    plan.layouts = {qv::test::QuadLayout(kLayout, kClipFrames)};
    package_ = qv::test::BuildUiPackage(plan).bytes;
    const char* error = nullptr;
    ASSERT_TRUE(CatLoadFromMemory(FindCommonUiAsset(holder), GetGameMem()->FindArea(CCommonUi::kAreaName),
                                  "ui/common.cat", package_.data(), package_.size(), &error))
        << (error != nullptr ? error : "");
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
    GetCommonUi()->Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    TermMemoryMap();
    GlReadBackTest::TearDown();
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

  // The pixel under the screen point (x, y) of the 960 x 544 screen.
  uint32_t AtScreen(const std::vector<uint32_t>& pixels, float x, float y) const {
    return At(pixels, static_cast<int>(std::floor(x * kWidth / 960.0f)),
              static_cast<int>(std::floor(y * kHeight / 544.0f)));
  }

  // The quad spans layout x0..x1, y0..y1 (y up); each corner is probed
  // just inside, and just outside across either edge and across both.
  void ExpectQuadAt(const std::vector<uint32_t>& pixels, float x0, float y0, float x1, float y1) const {
    const uint32_t centre = AtScreen(pixels, (x0 + x1) / 2 + 480.0f, 272.0f - (y0 + y1) / 2);
    ASSERT_NE(centre, kBackground);
    const struct {
      const char* what;
      float x, y;
      float in_x, in_y;  // towards the inside, on the screen (y down)
    } corners[] = {
        {"top left", x0, y1, 1, 1},
        {"top right", x1, y1, -1, 1},
        {"bottom left", x0, y0, 1, -1},
        {"bottom right", x1, y0, -1, -1},
    };
    for (const auto& c : corners) {
      SCOPED_TRACE(c.what);
      // Where the holder's camera puts the corner agrees with the rule.
      Float4 screen{0, 0, 0, 0};
      ProjectToUiScreen(&screen, Float4{c.x, c.y, 0.0f, 1.0f}, view_, projection_);
      ASSERT_NEAR(screen.x, c.x + 480.0f, 1e-3);
      ASSERT_NEAR(screen.y, 272.0f - c.y, 1e-3);
      const float sx = screen.x, sy = screen.y, dx = kMargin * c.in_x, dy = kMargin * c.in_y;
      EXPECT_EQ(AtScreen(pixels, sx + dx, sy + dy), centre) << "inside";
      EXPECT_EQ(AtScreen(pixels, sx - dx, sy + dy), kBackground) << "outside across the side";
      EXPECT_EQ(AtScreen(pixels, sx + dx, sy - dy), kBackground) << "outside across the top or bottom";
      EXPECT_EQ(AtScreen(pixels, sx - dx, sy - dy), kBackground) << "outside diagonally";
    }
  }

  std::vector<uint8_t> package_;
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
