#include <gtest/gtest.h>

#include <vector>

#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/device/frame.h"
#include "support/headless_engine.h"
#include "system/task.h"

// The frame composite on the GL device: the main colour target, drawn into
// during the frame, lands on the back buffer the right way up, letterboxed
// to 16:9 on a desktop of another shape.
namespace {

using namespace qv::test::argb;

constexpr int kWidth = 160, kHeight = 90;

class CompositeTest : public qv::test::GlReadBackTest {
 protected:
  // The composite draws with the package's sprite program.
  void SetUp() override { StartEngine(kWidth, kHeight); }

  // Fills rows [top, bottom) of the bound target.
  void Fill(uint32_t top, uint32_t bottom, uint32_t argb) {
    device_->SetViewport(qv::gfx::Viewport{0, top, kWidth, bottom - top, 0, 1});
    device_->Clear(qv::gfx::kClearTarget, argb, 1.0f, 0);
    device_->SetViewport(qv::gfx::Viewport{0, 0, kWidth, kHeight, 0, 1});
  }

  // One frame as the loop runs it, with the frame's drawing replaced by
  // fills of the main target: top half red, bottom half green.
  void ComposeOneFrame() {
    BeginFrameTarget();
    Fill(0, kHeight / 2, kRed);
    Fill(kHeight / 2, kHeight, kGreen);
    ComposeFrame();
    EndFrameTarget();
  }
};

}  // namespace

TEST_F(CompositeTest, MainTargetFillsTheBackBufferUpright) {
  WindowStyleForMode(0);  // a window: no letterbox
  ComposeOneFrame();
  const auto p = ReadBackBuffer();
  for (int x : {0, kWidth / 2, kWidth - 1}) {
    EXPECT_EQ(At(p, x, 0), kRed) << x;
    EXPECT_EQ(At(p, x, kHeight / 2 - 1), kRed) << x;
    EXPECT_EQ(At(p, x, kHeight / 2), kGreen) << x;
    EXPECT_EQ(At(p, x, kHeight - 1), kGreen) << x;
  }
}

TEST_F(CompositeTest, DesktopThatIsNotSixteenByNineIsLetterboxed) {
  // A 1920 x 1200 desktop in a borderless window: the frame keeps the full
  // width and the height fraction 0.05 to 0.95; outside, the back buffer
  // keeps what it held.
  SetPrimaryScreenSizeForTesting(1920, 1200);
  TakeDesktopSize();
  WindowStyleForMode(2);
  ASSERT_TRUE(IsLetterboxed());
  qv::gfx::Surface* back = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(&back), qv::gfx::GfxResult::kOk);
  device_->SetRenderTarget(0, back);
  back->Release();
  Fill(0, kHeight, kBlue);
  ComposeOneFrame();
  const auto p = ReadBackBuffer();
  EXPECT_EQ(At(p, 80, 2), kBlue);  // above 0.05 x 90 = 4.5
  EXPECT_EQ(At(p, 80, 6), kRed);
  EXPECT_EQ(At(p, 0, 44), kRed);
  EXPECT_EQ(At(p, kWidth - 1, 46), kGreen);
  EXPECT_EQ(At(p, 80, 84), kGreen);
  EXPECT_EQ(At(p, 80, 87), kBlue);  // below 0.95 x 90 = 85.5
}

TEST_F(CompositeTest, PresentedFrameIsWhatWasComposed) {
  WindowStyleForMode(0);
  ComposeOneFrame();
  ASSERT_EQ(PresentFrame(), 0);
  const auto p = ReadBackBuffer();
  EXPECT_EQ(At(p, 10, 10), kRed);
  EXPECT_EQ(At(p, 10, 80), kGreen);
}
