// Fades, the cross-fade, the wipe and the blur drawn on the 960 x 544
// screen of the GL device (headless) and read back: a wrong blend, a
// mirrored copy or a misplaced band shows in the pixels.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/screen/blur.h"
#include "graphics/screen/screen_fade.h"
#include "graphics/screen/wipe.h"
#include "graphics/shader/shader_bank.h"
#include "support/headless_engine.h"

namespace {

constexpr int kWidth = 960, kHeight = 544;

using qv::test::Channel;

class ScreenEffectGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    ASSERT_EQ(InitScreenFade(), 1);
    BeginFrameTarget();
    // As the display thread binds it: the screen copies return to the main
    // target only when it is marked bound.
    MarkMainTargetUnbound();
    BindMainTargetForDrawing();
  }
  void TearDown() override {
    EndFrameTarget();
    StopScreenFade();
    ReleaseCrossFadeTexture();
    GetBlur()->Release();
    engine_.Stop();
  }

  // The frame's start: the whole target one colour (0xAARRGGBB), depth 1,
  // and the frame's default states.
  void Clear(uint32_t argb) {
    GetDevice()->Clear(qv::gfx::kClearTarget | qv::gfx::kClearDepth, argb, 1.0f, 0);
    ResetRenderStates();
    ResetAlphaTest();
  }
  // An opaque box in fractions of the screen.
  void Box(float x, float y, float w, float h, float r, float g, float b) {
    SetShaderKind(0);
    SetBlendMode(kSpriteColoured);
    const SpriteRect rect = {x, y, 0.5f, w, h, r, g, b, 1};
    DrawSprite(&rect, 0);
    SetShaderKind(3);
  }
  // Four coloured quarters: red, green on top; blue, white below.
  void Quarters() {
    Box(0, 0, 0.5f, 0.5f, 1, 0, 0);
    Box(0.5f, 0, 0.5f, 0.5f, 0, 1, 0);
    Box(0, 0.5f, 0.5f, 0.5f, 0, 0, 1);
    Box(0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1);
  }
  void ExpectColour(uint32_t argb, int r, int g, int b, const char* what) {
    EXPECT_NEAR(Channel(argb, 16), r, 2) << what;
    EXPECT_NEAR(Channel(argb, 8), g, 2) << what;
    EXPECT_NEAR(Channel(argb, 0), b, 2) << what;
  }
};

TEST_F(ScreenEffectGlTest, HalfFadedFramesShowTheBlendedColour) {
  CFadeInst layer;
  const struct {
    const char* what;
    uint32_t background;
    void (*start)(CFadeInst*);
    float step;
    int updates;
    bool instance;
    int r, g, b;
  } cases[] = {
      {"black fade out, half way, over white", 0xFFFFFFFFu,
       [](CFadeInst*) { StartScreenFadeOut(1.0f, 1.0f); }, 0.5f, 1, false, 128, 128, 128},
      {"white fade out, a quarter, over black", 0xFF000000u,
       [](CFadeInst*) { StartScreenFadeOutWhite(1.0f, 1.0f); }, 0.25f, 1, false, 64, 64, 64},
      {"black fade in, three quarters in, over white", 0xFFFFFFFFu,
       [](CFadeInst*) { StartScreenFadeIn(1.0f, 1.0f); }, 0.25f, 3, false, 191, 191, 191},
      {"red at maximum alpha 0.5, finished, over white", 0xFFFFFFFFu,
       [](CFadeInst*) { StartScreenFadeOutColor(1.0f, 0xFF000042u, 0.5f); }, 1.0f, 2, false, 255, 128, 128},
      {"a layer's white fade out, half way, over black", 0xFF000000u,
       [](CFadeInst* f) {
         f->Reset();
         f->FadeOutWhite(2.0f, 1.0f);
       },
       1.0f, 1, true, 128, 128, 128},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StopScreenFade();
    Clear(c.background);
    c.start(&layer);
    for (int i = 0; i < c.updates; ++i) {
      if (c.instance) {
        layer.Update(c.step);
      } else {
        UpdateScreenFade(c.step);
      }
    }
    if (c.instance) {
      layer.Draw();
    } else {
      DrawScreenFade();
    }
    const std::vector<uint32_t> pixels = ReadTarget();
    for (const auto& p : {std::pair{3, 3}, std::pair{480, 272}, std::pair{956, 540}}) {
      ExpectColour(At(pixels, p.first, p.second), c.r, c.g, c.b, c.what);
    }
  }
}

TEST_F(ScreenEffectGlTest, TheCrossFadeKeepsTheFirstFrameThenLaysTheOldScreenOverTheNew) {
  Clear(0xFF000000u);
  Quarters();  // the old screen
  ASSERT_TRUE(StartCrossFade(1.0f, 1.0f));
  DrawCrossFade();
  const struct {
    int x, y;
    int r, g, b;
  } quarters[] = {
      {200, 100, 255, 0, 0}, {760, 100, 0, 255, 0}, {200, 440, 0, 0, 255}, {760, 440, 255, 255, 255}};
  // First frame: the copy is taken and nothing drawn; the target is the
  // screen again.
  std::vector<uint32_t> pixels = ReadTarget();
  for (const auto& q : quarters) ExpectColour(At(pixels, q.x, q.y), q.r, q.g, q.b, "first frame");

  // The new scene is black; the old screen lies over it at alpha 1, then 0.5.
  Clear(0xFF000000u);
  DrawCrossFade();
  pixels = ReadTarget();
  for (const auto& q : quarters) ExpectColour(At(pixels, q.x, q.y), q.r, q.g, q.b, "alpha 1");

  UpdateScreenFade(0.5f);
  Clear(0xFF000000u);
  DrawCrossFade();
  pixels = ReadTarget();
  for (const auto& q : quarters) ExpectColour(At(pixels, q.x, q.y), q.r / 2, q.g / 2, q.b / 2, "alpha 0.5");

  UpdateScreenFade(0.5f);
  UpdateScreenFade(0.5f);
  EXPECT_TRUE(IsScreenFadeIdle());
  Clear(0xFF000000u);
  DrawCrossFade();
  pixels = ReadTarget();
  for (const auto& q : quarters) ExpectColour(At(pixels, q.x, q.y), 0, 0, 0, "finished");
}

TEST_F(ScreenEffectGlTest, TheWipeBandEndsWhereItsOffsetPutsIt) {
  const struct {
    const char* what;
    int kind;
    float x, y;
    bool vertical;        // the edge runs across the rows
    int inside, outside;  // a column (or row) on each side of the edge
  } cases[] = {
      // From the left, three steps of 0.25: x = -1.25, right edge at clip
      // x -0.25, column 360.
      {"from the left", 0, -2.0f, 0.0f, false, 356, 364},
      // From the top, y = 1.25: lower edge at clip y 0.25, row 204.
      {"from the top", 2, 0.0f, 2.0f, true, 200, 208},
      // From the bottom right corner (kind 7 moves left and up): x = 1.25,
      // y = -1.25: left edge at column 600, upper edge at row 340.
      {"from the lower right", 7, 2.0f, -2.0f, false, 604, 596},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear(0xFF000000u);
    CWipe wipe;
    wipe.Reset();
    wipe.colour = 0xFF0000FFu;  // opaque red
    wipe.phase = kWipeCovering;
    wipe.kind = c.kind;
    wipe.offset_x = c.x;
    wipe.offset_y = c.y;
    wipe.speed = 0.25f;
    for (int i = 0; i < 3; ++i) wipe.Update(0.5f);
    ASSERT_EQ(wipe.phase, kWipeCovering);
    wipe.Draw();
    const std::vector<uint32_t> pixels = ReadTarget();
    if (c.kind == 7) {
      ExpectColour(At(pixels, 604, 344), 255, 0, 0, "inside the corner");
      ExpectColour(At(pixels, 596, 344), 0, 0, 0, "left of the band");
      ExpectColour(At(pixels, 604, 336), 0, 0, 0, "above the band");
      ExpectColour(At(pixels, 956, 540), 255, 0, 0, "the far corner");
      continue;
    }
    for (int across : {4, 272, 536}) {
      const int in_x = c.vertical ? across : c.inside, in_y = c.vertical ? c.inside : across;
      const int out_x = c.vertical ? across : c.outside, out_y = c.vertical ? c.outside : across;
      ExpectColour(At(pixels, in_x, in_y), 255, 0, 0, "band");
      ExpectColour(At(pixels, out_x, out_y), 0, 0, 0, "screen");
    }
  }
}

TEST_F(ScreenEffectGlTest, TheBlurDrawsItsCopyScaledAboutTheCentreInItsColour) {
  CBlur* blur = GetBlur();
  blur->Init();
  const struct {
    const char* what;
    const Float4* colour;
    float base_scale;
    int top_left_r;  // red at (100, 50)
    // Red inside the box, blue once it is scaled out past them.
    uint32_t at_300_50;
    uint32_t at_100_170;
  } cases[] = {
      {"white copy at scale 1", nullptr, 1.0f, 255, 0xFFFF0000u, 0xFFFF0000u},
      {"white copy at scale 2", nullptr, 2.0f, 255, 0xFF0000FFu, 0xFF0000FFu},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear(0xFF0000FFu);
    Box(0, 0, 0.375f, 0.375f, 1, 0, 0);  // red over columns 0..359, rows 0..203
    blur->Stop();
    blur->SetColour(c.colour);
    ASSERT_TRUE(blur->Start(10.0f, 0.0f, 1.0f, c.base_scale, 1, false));
    blur->Draw();
    const std::vector<uint32_t> pixels = ReadTarget();
    ExpectColour(At(pixels, 100, 50), c.top_left_r, 0, 0, "top left");
    EXPECT_EQ(At(pixels, 300, 50), c.at_300_50);
    EXPECT_EQ(At(pixels, 100, 170), c.at_100_170);
    EXPECT_EQ(At(pixels, 800, 500), 0xFF0000FFu);
  }

  // A grey tint at half alpha over a frozen copy: the copy is the first
  // frame's, not the screen the later frame shows.
  const Float4 grey = {0.5f, 0.5f, 0.5f, 1.0f};
  blur->Stop();
  blur->SetColour(&grey);
  Clear(0xFF0000FFu);
  Box(0, 0, 0.375f, 0.375f, 1, 0, 0);
  ASSERT_TRUE(blur->Start(2.0f, 0.0f, 1.0f, 1.0f, 1, false));
  blur->Draw();
  blur->Update(0.5f);  // alpha 0.5
  Clear(0xFF000000u);
  blur->Draw();
  const std::vector<uint32_t> pixels = ReadTarget();
  ExpectColour(At(pixels, 100, 50), 64, 0, 0, "tinted red at half alpha over black");
  ExpectColour(At(pixels, 800, 500), 0, 0, 64, "tinted blue at half alpha over black");
}

}  // namespace
