// Story portraits drawn through the game-side face wrapper on the GL device
// (headless), read back at 960 x 544: a face from a package's model and
// "TEX" entries inside the draw bracket with a sprite after it, the same
// face across a runtime restart, the mouth band moving while a line is
// spoken, and a grey base image drawn as white coverage.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "face2d/anim2d.h"
#include "face2d/runtime/face_system.h"
#include "face_screen.h"
#include "graphics/draw/sprite.h"
#include "graphics/renderer.h"
#include "support/face_model_writer.h"
#include "support/headless_engine.h"
#include "support/image_files.h"
#include "support/portrait_package_writer.h"
#include "support/story_files.h"
#include "system/memory/block_pool.h"

namespace {

using qv::test::Channel;
using qv::test::face_screen::kFace;
using qv::test::face_screen::kHeight;
using qv::test::face_screen::kWidth;
using qv::test::face_screen::Near;
using qv::test::face_screen::PixelX;
using qv::test::face_screen::PixelY;
namespace argb = qv::test::argb;

constexpr uint32_t kSkin = 0xFFE6BEA0u;  // (230, 190, 160)
constexpr uint32_t kBand = 0xFF961E28u;  // (150, 30, 40)

uint32_t g_ticks = 0;
uint32_t TestTicks() { return g_ticks; }

class Anim2DGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    ASSERT_TRUE(SetupMemoryMap());
    g_ticks = 5000;
    Anim2DSetTickSource(&TestTicks);
    Anim2DInit();
    // The sample face drawn whole from the base image; mouth layer 5
    // pushes the whole band down by 0.05 at full value.
    const qv::test::FaceModelPlan plan = qv::test::PortraitPackagePlan::PortraitFacePlan();
    model_ = qv::test::BuildFaceModel(plan);
    const int n = qv::test::kSampleFacePictureSize;
    tex_ = qv::test::MakeTexturePack({qv::test::MakePng(n, n, qv::test::SampleFacePicture())});
  }
  void TearDown() override {
    Anim2DShutdown();
    FaceSetAllocator(nullptr, nullptr);
    Anim2DSetTickSource(nullptr);
    TermMemoryMap();
    engine_.Stop();
  }
  void Load(Anim2DPortrait* portrait) {
    Anim2DPortraitInit(portrait);
    ASSERT_GT(Anim2DPortraitLoad(portrait, model_.data(), model_.size(), tex_.data(),
                                 static_cast<uint32_t>(tex_.size())),
              0);
  }
  void AtTime(uint32_t ms) {
    g_ticks = Anim2DTimeBase() + ms;
    Anim2DUpdateTime();
  }
  // One frame: the portrait's step and draw in the bracket over the centre
  // square, then whatever `after` draws.
  template <class After>
  std::vector<uint32_t> Frame(Anim2DPortrait* portrait, uint32_t clear, After after) {
    BeginModelFrame(clear);
    int32_t x = 0, y = 0, w = kFace, h = kFace;
    Anim2DPortraitFrame(portrait, &x, &y, &w, &h);
    Anim2DBeginDraw();
    Anim2DPortraitDraw(portrait, x, y, w, h);
    Anim2DEndDraw();
    after();
    return ReadTarget();
  }
  std::vector<uint32_t> Frame(Anim2DPortrait* portrait, uint32_t clear = argb::kBlack) {
    return Frame(portrait, clear, [] {});
  }
  // The lowest row of the mouth band in the face's centre column.
  int LowestBandRow(const std::vector<uint32_t>& pixels) const {
    int row = -1;
    for (int y = PixelY(0.5f); y <= PixelY(0.05f); ++y) {
      if (Near(At(pixels, PixelX(0.5f), y), kBand)) row = y;
    }
    return row;
  }

  std::vector<uint8_t> model_, tex_;
};

TEST_F(Anim2DGlTest, ThePortraitShowsItsBaseImageInsideItsRectangleAndASpriteAfterComesOutRight) {
  Anim2DPortrait portrait;
  Load(&portrait);
  const std::vector<uint32_t> pixels = Frame(&portrait, argb::kBlue, [] {
    // A half-transparent yellow box over the layout's (0, 0)-(480, 136):
    // it blends only when the sprite's own states reach the device.
    SetShaderKind(0);
    SetBlendMode(kSpriteColoured);
    const SpriteRect box = {0, 0, 0.5f, 0.5f, 0.25f, 1, 1, 0, 0.5f};
    DrawSprite(&box, 0);
  });
  struct Point {
    const char* what;
    float x, y;
    uint32_t colour;
  };
  for (const Point& p :
       {Point{"skin, lower left", 0.15f, 0.12f, kSkin}, Point{"skin, upper left", 0.15f, 0.85f, kSkin},
        Point{"skin, right", 0.85f, 0.45f, kSkin}, Point{"mouth band", 0.5f, 0.3f, kBand},
        Point{"mouth band, left", 0.2f, 0.3f, kBand},
        Point{"the picture's transparent corner", 0.95f, 0.95f, argb::kBlue}}) {
    SCOPED_TRACE(p.what);
    EXPECT_TRUE(Near(At(pixels, PixelX(p.x), PixelY(p.y)), p.colour))
        << std::hex << At(pixels, PixelX(p.x), PixelY(p.y));
  }
  // Outside the face's square: the clear colour, but for the sprite:
  // yellow at half over blue.
  const uint32_t kHalfYellow = 0xFF808080u;
  int stray = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool face =
          x >= PixelX(0.0f) - 1 && x <= PixelX(1.0f) + 1 && y >= PixelY(1.0f) - 1 && y <= PixelY(0.0f) + 1;
      const bool sprite = x < 480 && y < 136;
      if (face) continue;
      if (sprite ? !Near(At(pixels, x, y), kHalfYellow) : At(pixels, x, y) != argb::kBlue) ++stray;
    }
  }
  EXPECT_EQ(stray, 0);
  Anim2DPortraitRelease(&portrait);
}

TEST_F(Anim2DGlTest, AFaceDrawsTheSamePixelsAfterTheRuntimeRestarts) {
  Anim2DPortrait portrait;
  Load(&portrait);
  AtTime(10);
  const std::vector<uint32_t> before = Frame(&portrait);
  ASSERT_TRUE(Near(At(before, PixelX(0.5f), PixelY(0.3f)), kBand));
  Anim2DShutdown();
  Anim2DReinit();
  const std::vector<uint32_t> after = Frame(&portrait);
  int differing = 0;
  for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i] ? 1 : 0;
  EXPECT_EQ(differing, 0);
  Anim2DPortraitRelease(&portrait);
}

TEST_F(Anim2DGlTest, TheMouthBandMovesDownWhileALineIsSpoken) {
  Anim2DPortrait portrait;
  Load(&portrait);
  ASSERT_EQ(Anim2DPortraitSetMouthLayers(&portrait, 5, 6, 7), 1);
  AtTime(10);
  const int rest = LowestBandRow(Frame(&portrait));
  ASSERT_GT(rest, 0);
  // 8000 samples per second, 16000 loud samples: spoken from 120 to 2120
  // after the 100 ms lead-in, silent again after the 300 ms lead-out.
  const auto entry = qv::test::BuildLipSyncEntry(8000, std::vector<uint8_t>(16000, 0xF0));
  Anim2DPortraitLipSync(&portrait, entry.data(), static_cast<int32_t>(entry.size()), 100, 300);
  // Frames every 50 ms, as the story scene steps its portraits.
  auto run_to = [&](uint32_t end) {
    for (uint32_t t = Anim2DSceneTime() + 50; t < end; t += 50) {
      AtTime(t);
      int32_t x = 0, y = 0, w = kFace, h = kFace;
      Anim2DPortraitFrame(&portrait, &x, &y, &w, &h);
    }
    AtTime(end);
  };
  run_to(1000);
  const int speaking = LowestBandRow(Frame(&portrait));
  EXPECT_GT(speaking, rest);
  run_to(3000);
  EXPECT_EQ(LowestBandRow(Frame(&portrait)), rest);
  Anim2DPortraitRelease(&portrait);
}

TEST_F(Anim2DGlTest, AGreyBaseImageIsWhiteCoverage) {
  const int n = qv::test::kSampleFacePictureSize;
  tex_ = qv::test::MakeTexturePack({qv::test::MakeGreyPng(n, n, std::vector<uint8_t>(n * n, 128))});
  Anim2DPortrait portrait;
  Load(&portrait);
  const std::vector<uint32_t> pixels = Frame(&portrait, argb::kBlue);
  // White at half coverage over blue: (128, 128, 255).
  // Away from the eyes, whose parts are drawn from the same image over it.
  for (const auto& [x, y] : {std::pair{0.15f, 0.15f}, std::pair{0.15f, 0.85f}, std::pair{0.85f, 0.5f}}) {
    SCOPED_TRACE(testing::Message() << x << "," << y);
    const uint32_t p = At(pixels, PixelX(x), PixelY(y));
    EXPECT_NEAR(Channel(p, 16), 128, 3) << std::hex << p;
    EXPECT_NEAR(Channel(p, 8), 128, 3) << std::hex << p;
    EXPECT_EQ(Channel(p, 0), 255) << std::hex << p;
  }
  Anim2DPortraitRelease(&portrait);
}

}  // namespace
