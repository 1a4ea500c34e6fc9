// The scene's screen zoom drawn on the GL device (headless) over a picture
// drawn here, and read back: the picture grows about the screen centre,
// shrinks into the central part with a black border, and nothing is drawn
// once a zoom back has run out.
#include <gtest/gtest.h>

#include <vector>

#include "adv/widgets/adv_zoom.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "support/headless_engine.h"
#include "system/frame_time.h"

namespace {

constexpr int kWidth = 960, kHeight = 544;

using qv::test::Channel;

class AdvZoomGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    zoom_.Init();
    ASSERT_EQ(zoom_.GetScreenCopy().GetCount(), 1);
    BeginFrameTarget();
    // As the display thread binds it: the screen copy returns to the main
    // target only when it is marked bound.
    MarkMainTargetUnbound();
    BindMainTargetForDrawing();
  }
  void TearDown() override {
    EndFrameTarget();
    zoom_.Release();
    GetPacingState().factor = 1.0f;
    engine_.Stop();
  }

  void Clear(uint32_t argb) {
    GetDevice()->Clear(qv::gfx::kClearTarget | qv::gfx::kClearDepth, argb, 1.0f, 0);
    ResetRenderStates();
    ResetAlphaTest();
  }
  // An opaque box in pixels.
  void Box(int x, int y, int w, int h, float r, float g, float b) {
    SetShaderKind(0);
    SetBlendMode(kSpriteColoured);
    const SpriteRect rect = {static_cast<float>(x) / kWidth,
                             static_cast<float>(y) / kHeight,
                             0.5f,
                             static_cast<float>(w) / kWidth,
                             static_cast<float>(h) / kHeight,
                             r,
                             g,
                             b,
                             1};
    DrawSprite(&rect, 0);
    SetShaderKind(3);
  }
  // Four coloured quarters: red, green on top; blue, white below.
  void Quarters() {
    Box(0, 0, kWidth / 2, kHeight / 2, 1, 0, 0);
    Box(kWidth / 2, 0, kWidth / 2, kHeight / 2, 0, 1, 0);
    Box(0, kHeight / 2, kWidth / 2, kHeight / 2, 0, 0, 1);
    Box(kWidth / 2, kHeight / 2, kWidth / 2, kHeight / 2, 1, 1, 1);
  }
  void ExpectColour(uint32_t argb, int r, int g, int b, const char* what) {
    EXPECT_NEAR(Channel(argb, 16), r, 2) << what;
    EXPECT_NEAR(Channel(argb, 8), g, 2) << what;
    EXPECT_NEAR(Channel(argb, 0), b, 2) << what;
  }
  static int Brightness(uint32_t argb) { return Channel(argb, 16) + Channel(argb, 8) + Channel(argb, 0); }

  AdvScreenZoom zoom_;
};

// A one-pixel marker at (dx, dy) from the centre lands at twice that
// offset under zoom 2.0, spread over the 2 x 2 pixels its texel covers.
TEST_F(AdvZoomGlTest, ZoomTwoDrawsAMarkerAtTwiceItsOffset) {
  const struct { int dx, dy; } markers[] = {{60, -40}, {-100, 70}};
  zoom_.ZoomTo(2.0f, 0.0f);
  zoom_.Update();
  for (const auto& m : markers) {
    SCOPED_TRACE(testing::Message() << m.dx << ", " << m.dy);
    Clear(0xFF000000u);
    Box(kWidth / 2 + m.dx, kHeight / 2 + m.dy, 1, 1, 1, 1, 1);
    zoom_.Draw();
    const std::vector<uint32_t> pixels = ReadTarget();
    int bright_x = -1, bright_y = -1, bright = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (Brightness(At(pixels, x, y)) > bright) {
          bright = Brightness(At(pixels, x, y));
          bright_x = x;
          bright_y = y;
        }
      }
    }
    const int x = kWidth / 2 + 2 * m.dx, y = kHeight / 2 + 2 * m.dy;
    EXPECT_GE(bright_x, x);
    EXPECT_LE(bright_x, x + 1);
    EXPECT_GE(bright_y, y);
    EXPECT_LE(bright_y, y + 1);
    for (int py : {y, y + 1})
      for (int px : {x, x + 1}) EXPECT_GT(Brightness(At(pixels, px, py)), 3 * 100) << px << ", " << py;
    EXPECT_EQ(Brightness(At(pixels, kWidth / 2 + m.dx, kHeight / 2 + m.dy)), 0) << "the marker moved";
  }
}

// Zoom 0.5: the whole picture in the central half, opaque black around
// it. After a zoom back has run out, the frame is left as drawn.
TEST_F(AdvZoomGlTest, ZoomHalfShrinksThePictureIntoABlackBorder) {
  zoom_.ZoomTo(0.5f, 0.0f);
  zoom_.Update();
  Clear(0xFF000000u);
  Quarters();
  zoom_.Draw();
  std::vector<uint32_t> pixels = ReadTarget();
  const struct {
    const char* what;
    int x, y;
    int r, g, b;
  } points[] = {
      {"border, top left", 100, 60, 0, 0, 0},     {"border, right", 900, 272, 0, 0, 0},
      {"border, bottom", 480, 500, 0, 0, 0},      {"red quarter", 300, 200, 255, 0, 0},
      {"green quarter", 660, 200, 0, 255, 0},     {"blue quarter", 300, 380, 0, 0, 255},
      {"white quarter", 660, 380, 255, 255, 255},
  };
  for (const auto& p : points) ExpectColour(At(pixels, p.x, p.y), p.r, p.g, p.b, p.what);
  // The edges of the central half: 240..719 by 136..407.
  ExpectColour(At(pixels, 236, 200), 0, 0, 0, "left of the picture");
  ExpectColour(At(pixels, 244, 200), 255, 0, 0, "inside its left edge");
  ExpectColour(At(pixels, 300, 132), 0, 0, 0, "above the picture");
  ExpectColour(At(pixels, 300, 140), 255, 0, 0, "inside its top edge");

  zoom_.ZoomBack(2.0f);
  zoom_.Update();
  Clear(0xFF000000u);
  Quarters();
  zoom_.Draw();
  pixels = ReadTarget();
  ExpectColour(At(pixels, 100, 60), 0, 0, 0, "returning: still a border");
  zoom_.Update();
  ASSERT_FALSE(zoom_.IsZoomActive());
  Clear(0xFF000000u);
  Quarters();
  zoom_.Draw();
  pixels = ReadTarget();
  ExpectColour(At(pixels, 100, 60), 255, 0, 0, "idle: the picture as drawn");
  ExpectColour(At(pixels, 900, 500), 255, 255, 255, "idle: the picture as drawn");
}

}  // namespace
