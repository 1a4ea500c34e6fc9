// A story scene with one portrait, drawn by the player on the GL device
// (headless) at 960 x 544 and read back: the face at slot 9 fills the
// centre square 544 pixels wide and nothing of it lies outside; a loud
// line moves its mouth band down and the band is back after the lead-out;
// a slide out of the screen and the blank frame draw nothing of it.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "adv/adv_pictures_rig.h"
#include "adv/adv_player.h"
#include "adv_face/adv_face_bridge.h"
#include "face2d/anim2d.h"
#include "face2d/runtime/face_system.h"
#include "support/face_model_writer.h"
#include "support/headless_engine.h"
#include "support/portrait_package_writer.h"
#include "support/story_files.h"
#include "ui/ui_gl_fixture.h"

namespace {

using qv::test::Channel;
namespace argb = qv::test::argb;

constexpr uint32_t kSkin = 0xFFE6BEA0u;  // (230, 190, 160)
constexpr uint32_t kBand = 0xFF961E28u;  // (150, 30, 40)
constexpr int kSide = 544;               // slot 9's width at W = 960

uint32_t g_ticks = 0;
uint32_t TestTicks() { return g_ticks; }

// Where a model point of the face at slot 9 lands: x over the centre 544
// pixels, rows scaled to the runtime's 16:9 height.
float ScreenX(float x) { return 480.0f - kSide / 2.0f + kSide * x; }
float ScreenY(float y) { return 272.0f - (kSide * y - kSide / 2.0f) * (544.0f / 540.0f); }
int PixelX(float x) { return static_cast<int>(std::floor(ScreenX(x))); }
int PixelY(float y) { return static_cast<int>(std::floor(ScreenY(y))); }

bool Near(uint32_t p, uint32_t colour) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(Channel(p, shift) - Channel(colour, shift)) > 3) return false;
  }
  return true;
}

class AdvPortraitGlTest : public qv::test::UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();
    g_ticks = 5000;
    Anim2DSetTickSource(&TestTicks);
    Anim2DInit();
    SetAdvFaceHooks(&AdvFaceBridge());
    ASSERT_NO_FATAL_FAILURE(rig_.StartFiles(
        "ADV", {{qv::test::PortraitKey1(0), qv::test::PortraitKey2(0), qv::test::PortraitPath(0, 0),
                 qv::test::BuildPortraitPackage(qv::test::PortraitPackagePlan{})}}));
    player_ = std::make_unique<AdvPlayer>();
    AdvPlayer& p = *player_;
    p.Reset();
    p.background_shown = -1;  // a black colour background
    p.mode = 1;
    p.portrait_seeks[0] = {0, 0, 0, 0, true};
    ASSERT_EQ(p.CountPortraits(), 1);
    p.LoadPortrait(0);
    ASSERT_GE(qv::test::StepUntilIdle(), 0);
    p.FinishPortrait(0);
    ASSERT_TRUE(p.portraits[0].HasFace());
    p.portraits[0].Show(9, 0, 0);
    p.portraits[0].SetVisible(true);
  }
  void TearDown() override {
    if (player_ != nullptr) player_->Release();
    player_.reset();
    rig_.Stop();
    SetAdvFaceHooks(nullptr);
    Anim2DShutdown();
    FaceSetAllocator(nullptr, nullptr);
    Anim2DSetTickSource(nullptr);
    UiGlTest::TearDown();
  }
  // The scene clock at `ms` after the time base, the portrait's update.
  void At(uint32_t ms) {
    g_ticks = Anim2DTimeBase() + ms;
    Anim2DUpdateTime();
    player_->portraits[0].Update(&player_->zoom);
  }
  std::vector<uint32_t> Frame() {
    BeginModelFrame(argb::kBlack);
    player_->Draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }
  // The lowest row of the mouth band in the face's centre column.
  int LowestBandRow(const std::vector<uint32_t>& pixels) const {
    int row = -1;
    for (int y = PixelY(0.5f); y <= PixelY(0.05f); ++y) {
      if (Near(UiGlTest::At(pixels, PixelX(0.5f), y), kBand)) row = y;
    }
    return row;
  }
  // Face pixels (not the black clear) outside columns first..last.
  int StrayPixels(const std::vector<uint32_t>& pixels, int first, int last) const {
    int stray = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (x >= first && x <= last) continue;
        if ((UiGlTest::At(pixels, x, y) & 0xFFFFFFu) != 0) ++stray;
      }
    }
    return stray;
  }

  qv::test::AdvPicturesRig rig_;
  std::unique_ptr<AdvPlayer> player_;
};

TEST_F(AdvPortraitGlTest, TheFaceAtSlotNineFillsTheCentreSquareAndNothingOutside) {
  At(10);
  const std::vector<uint32_t> pixels = Frame();
  struct Point {
    const char* what;
    float x, y;
    uint32_t colour;
  };
  for (const Point& p :
       {Point{"skin, lower left", 0.15f, 0.12f, kSkin}, Point{"skin, upper left", 0.15f, 0.85f, kSkin},
        Point{"skin, right", 0.85f, 0.45f, kSkin}, Point{"mouth band", 0.5f, 0.3f, kBand},
        Point{"the picture's transparent corner", 0.95f, 0.95f, argb::kBlack}}) {
    SCOPED_TRACE(p.what);
    const uint32_t seen = UiGlTest::At(pixels, PixelX(p.x), PixelY(p.y));
    EXPECT_TRUE(Near(seen, p.colour)) << std::hex << seen;
  }
  // 544 pixels wide about the centre: columns 208..751, one either side
  // for the edge's rounding.
  EXPECT_TRUE(Near(UiGlTest::At(pixels, 210, 300), kSkin));
  EXPECT_TRUE(Near(UiGlTest::At(pixels, 749, 300), kSkin));
  EXPECT_EQ(StrayPixels(pixels, 207, 752), 0);
}

TEST_F(AdvPortraitGlTest, ALoudLineMovesTheMouthBandDownUntilItsLeadOut) {
  At(10);
  const int rest = LowestBandRow(Frame());
  ASSERT_GT(rest, 0);
  // 8000 samples per second, 16000 loud samples: spoken for two seconds
  // after the 100 ms lead-in, silent after the 300 ms lead-out.
  const auto line = qv::test::BuildLipSyncEntry(8000, std::vector<uint8_t>(16000, 0xF0));
  player_->portraits[0].StartLipSync({line.data(), static_cast<int32_t>(line.size())});
  uint32_t t = 10;
  auto run_to = [&](uint32_t end) {
    for (; t < end; t += 50) At(t);
    At(end);
  };
  run_to(1000);
  EXPECT_GT(LowestBandRow(Frame()), rest);
  run_to(3000);
  EXPECT_EQ(LowestBandRow(Frame()), rest);
}

TEST_F(AdvPortraitGlTest, ASlideOutOfTheScreenAndTheBlankFrameDrawNothing) {
  AdvPortrait& portrait = player_->portraits[0];
  At(10);
  player_->mode = 3;
  EXPECT_EQ(StrayPixels(Frame(), -1, -1), 0) << "the blank frame";
  player_->mode = 1;
  portrait.Hide(AdvPortrait::kFromRight, 0);
  At(20);
  ASSERT_TRUE(portrait.IsVisible());
  ASSERT_EQ(portrait.GetDrawnRect().x, 480 + 544);
  EXPECT_EQ(StrayPixels(Frame(), -1, -1), 0) << "outside the accepted area";
}

}  // namespace
