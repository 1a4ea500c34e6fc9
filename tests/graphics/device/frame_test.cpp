#include "graphics/device/frame.h"

#include <gtest/gtest.h>

#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "platform/gfx/null_device.h"

namespace {

// A clock that moves one microsecond per reading, so the pacing loop's
// busy wait ends exactly where its arithmetic says.
uint64_t g_now = 1000000;
uint64_t FakeClock() { return g_now++; }

// The device's end of a frame, as the program's frame loop runs it.
void EndFrame() {
  if (PresentFrame() == 0) PaceFrame();
}

class PacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000000;
    SetFrameClockForTesting(&FakeClock);
    SetPacingMode(0);
    InitPacingState();
    EndFrame();  // the first frame only takes the time
  }
  void TearDown() override { SetFrameClockForTesting(nullptr); }

  // Runs one frame whose work took `work` microseconds; answers how long the
  // frame lasted in all.
  uint64_t Frame(uint64_t work) {
    const uint64_t start = g_now;
    g_now = g_now - 1 + work;  // the first reading is the last one plus the work
    EndFrame();
    return g_now - start;
  }
};

}  // namespace

TEST_F(PacingTest, FirstFrameHasFactorOne) { EXPECT_FLOAT_EQ(GetFrameFactor(), 1.0f); }

TEST_F(PacingTest, FramesAtSixtyPerSecond) {
  // A 10 ms frame waits out the period.
  EXPECT_GE(Frame(10000), 16667u);
  EXPECT_NEAR(GetFrameFactor(), 1.00002f, 1e-5);
  EXPECT_EQ(GetCarriedLateness(), 1);

  // A 20 ms frame does not wait and carries its lateness...
  Frame(20000);
  EXPECT_NEAR(GetFrameFactor(), 1.2f, 1e-4);
  EXPECT_EQ(GetCarriedLateness(), 3335);
  // ...so the next frame ends early, its factor clamped to 1.
  EXPECT_LT(Frame(0), 13340u);
  EXPECT_FLOAT_EQ(GetFrameFactor(), 1.0f);
  EXPECT_EQ(GetCarriedLateness(), 1);
}

TEST_F(PacingTest, StallIsClampedAndItsLatenessCapped) {
  Frame(100000);
  EXPECT_FLOAT_EQ(GetFrameFactor(), 3.0f);
  EXPECT_EQ(GetCarriedLateness(), 49998);
  // The next frame does not wait; the lateness, over a period, restarts.
  EXPECT_LT(Frame(0), 10u);
  EXPECT_FLOAT_EQ(GetFrameFactor(), 1.0f);
  EXPECT_EQ(GetCarriedLateness(), 0);
}

TEST_F(PacingTest, ThirtyFramesPerSecond) {
  SetPacingMode(1);
  EXPECT_EQ(GetTargetFrameRate(), 30);
  Frame(20000);
  EXPECT_GE(g_now, 0u);
  EXPECT_NEAR(GetFrameFactor(), 33334.0f / 33333.333f, 1e-5);
}

TEST_F(PacingTest, PacingRunsWithPresentingOff) {
  SetPresentEnabled(false);
  EXPECT_GE(Frame(1000), 16667u);
  SetPresentEnabled(true);
}

TEST_F(PacingTest, FixedStepNeverWaitsNorCountsLateness) {
  SetFixedStep(true);
  // However long or short the frame's work, one period is what it advances.
  for (const uint64_t work : {0u, 10000u, 100000u}) {
    EXPECT_EQ(Frame(work), work) << "no reading of the clock in a wait";
    EXPECT_FLOAT_EQ(GetFrameFactor(), 1.0f) << work;
    EXPECT_EQ(GetCarriedLateness(), 0) << work;
  }
  SetFixedStep(false);
}

TEST(FixedStepTest, TheStepsClockMovesOnePeriodAFrame) {
  SetFrameClockForTesting(nullptr);
  SetPacingMode(0);
  SetFixedStep(true);
  InitPacingState();
  EXPECT_EQ(FrameTimeNow(), 0u);
  PaceFrame();
  PaceFrame();
  EXPECT_EQ(FrameTimeNow(), 2u * 16667u);
  SetPacingMode(1);
  PaceFrame();
  EXPECT_EQ(FrameTimeNow(), 2u * 16667u + 33334u);
  SetPacingMode(0);
  // Back on the wall clock, which reads far past the steps' one.
  SetFixedStep(false);
  EXPECT_GT(FrameTimeNow(), 1000000u);
}

TEST(FrameTest, Fit16x9ViewportFractions) {
  struct Case {
    float w, h;
    float left, right, top, bottom;
  };
  const Case cases[] = {
      {1024, 768, 0, 1, 0.125f, 0.875f}, {2560, 1080, 0.125f, 0.875f, 0, 1}, {1366, 768, 0, 1, 0, 1},
      {1920, 1080, 0, 1, 0, 1},          {1920, 1200, 0, 1, 0.05f, 0.95f},
  };
  for (const auto& c : cases) {
    float out[4];
    EXPECT_EQ(Fit16x9Viewport(out, c.w, c.h), 1);
    EXPECT_NEAR(out[0], c.left, 1e-6) << c.w << "x" << c.h;
    EXPECT_NEAR(out[1], c.right, 1e-6);
    EXPECT_NEAR(out[2], c.top, 1e-6);
    EXPECT_NEAR(out[3], c.bottom, 1e-6);
  }
}

TEST(FrameTest, AdapterFullScreenModeIsWidestThenFastest) {
  qv::gfx::NullAdapter adapter;
  const auto f = qv::gfx::PixelFormat::kX8R8G8B8;
  adapter.SetDesktopMode({1920, 1080, 60, f});
  adapter.SetModes({{1920, 1080, 60, f}, {1920, 1080, 75, f}, {1920, 1200, 60, f}, {1280, 720, 144, f}});
  SetGfxAdapter(&adapter);
  EXPECT_EQ(FindAdapterFullScreenMode(), 0);
  EXPECT_EQ(GetAdapterModeWidth(), 1920);
  EXPECT_EQ(GetAdapterModeHeight(), 1080);
  EXPECT_EQ(GetAdapterRefreshRate(), 75);
  adapter.SetModes({});
  EXPECT_EQ(FindAdapterFullScreenMode(), 0);
  EXPECT_EQ(GetAdapterModeWidth(), 640);
  EXPECT_EQ(GetAdapterModeHeight(), 480);
  EXPECT_EQ(GetAdapterRefreshRate(), 60);
  SetGfxAdapter(nullptr);
}
