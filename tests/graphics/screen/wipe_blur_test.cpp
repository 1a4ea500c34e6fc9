// The wipe's phases for every direction and the blur's copies, alpha and
// durations, on the null device. Their pictures are checked on the GL
// device (screen_fade_gl_test.cpp).
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/null_renderer.h"
#include "graphics/screen/blur.h"
#include "graphics/screen/wipe.h"
#include "graphics/shader/shader_bank.h"
#include "graphics/shader/shader_constants.h"

namespace {

using WipeTest = NullRendererTest;

uint64_t Draws(const qv::gfx::NullDevice* device) {
  return device->CallCount(qv::gfx::DeviceOp::kDrawIndexedPrimitive);
}

TEST_F(WipeTest, AResetWipeNeitherMovesNorDraws) {
  CWipe wipe;
  wipe.offset_x = -1.5f;
  wipe.speed = 0.5f;
  wipe.kind = 0;
  wipe.phase = kWipeCovering;
  wipe.colour = 0x12345678u;
  wipe.Reset();
  EXPECT_EQ(wipe.phase, kWipeIdle);
  EXPECT_EQ(wipe.kind, -1);
  EXPECT_EQ(wipe.colour, 0xFFFFFFFFu);
  wipe.Update(1.0f);
  EXPECT_EQ(wipe.offset_x, -1.5f);  // offsets are kept by a reset
  const uint64_t before = Draws(device_);
  wipe.Draw();
  EXPECT_EQ(Draws(device_), before);
}

TEST_F(WipeTest, CoveringFromTheLeftTurnsCoveredOnlyWhenItPassesTheCentre) {
  CWipe wipe;
  wipe.Reset();
  wipe.phase = kWipeCovering;
  wipe.kind = 0;
  wipe.offset_x = -2.0f;
  wipe.speed = 0.5f;
  for (int update = 1; update <= 4; ++update) wipe.Update(0.0f);  // the frame time is not used
  EXPECT_EQ(wipe.offset_x, 0.0f);
  EXPECT_EQ(wipe.phase, kWipeCovering);
  wipe.Update(0.0f);
  EXPECT_EQ(wipe.offset_x, 0.0f);  // set back from 0.5
  EXPECT_EQ(wipe.phase, kWipeCovered);
  EXPECT_EQ(wipe.kind, -1);
  const uint64_t before = Draws(device_);
  wipe.Draw();  // a covered wipe is drawn
  EXPECT_EQ(Draws(device_), before + 1);
}

TEST_F(WipeTest, EveryDirectionCoversAtTheCentreAndUncoversAtTheFarSide) {
  const struct {
    int kind;
    float dx, dy;  // direction of travel
  } cases[] = {
      {0, 1, 0}, {1, -1, 0}, {2, 0, -1}, {3, 0, 1}, {4, 1, -1}, {5, 1, 1}, {6, -1, -1}, {7, -1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    CWipe wipe;
    wipe.Reset();
    wipe.speed = 0.5f;
    wipe.phase = kWipeCovering;
    wipe.kind = c.kind;
    // The band starts off the screen on the near side; an unmoved axis
    // keeps an offset of its own.
    wipe.offset_x = c.dx != 0 ? -2 * c.dx : 0.25f;
    wipe.offset_y = c.dy != 0 ? -2 * c.dy : 0.25f;
    for (int update = 1; update <= 4; ++update) wipe.Update(1.0f);
    EXPECT_EQ(wipe.phase, kWipeCovering);
    wipe.Update(1.0f);
    EXPECT_EQ(wipe.phase, kWipeCovered);
    EXPECT_EQ(wipe.kind, -1);
    EXPECT_EQ(wipe.offset_x, c.dx != 0 ? 0.0f : 0.25f);
    EXPECT_EQ(wipe.offset_y, c.dy != 0 ? 0.0f : 0.25f);

    // Covered and without a kind, it holds.
    wipe.Update(1.0f);
    EXPECT_EQ(wipe.phase, kWipeCovered);
    EXPECT_EQ(wipe.offset_x, c.dx != 0 ? 0.0f : 0.25f);

    wipe.phase = kWipeUncovering;
    wipe.kind = c.kind;
    wipe.speed = 0.75f;
    for (int update = 1; update <= 2; ++update) wipe.Update(1.0f);
    EXPECT_EQ(wipe.phase, kWipeUncovering);
    wipe.Update(1.0f);  // 2.25 is past the far side
    EXPECT_EQ(wipe.phase, kWipeIdle);
    EXPECT_EQ(wipe.kind, -1);
    EXPECT_EQ(wipe.offset_x, c.dx != 0 ? 2 * c.dx : 0.25f);
    EXPECT_EQ(wipe.offset_y, c.dy != 0 ? 2 * c.dy : 0.25f);
  }
}

TEST_F(WipeTest, ACoveredBandWithAKindKeepsMoving) {
  CWipe wipe;
  wipe.Reset();
  wipe.phase = kWipeCovered;
  wipe.kind = 3;
  wipe.speed = 0.5f;
  wipe.offset_y = 0.0f;
  for (int update = 1; update <= 6; ++update) wipe.Update(1.0f);
  EXPECT_EQ(wipe.offset_y, 3.0f);
  EXPECT_EQ(wipe.phase, kWipeCovered);
  wipe.kind = 8;  // outside 0..7: nothing
  wipe.Update(1.0f);
  EXPECT_EQ(wipe.offset_y, 3.0f);
}

// ---------------------------------------------------------------- blur

class BlurTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    blur_.Init();
    ASSERT_EQ(blur_.GetTexture().GetCount(), 1);
  }
  void TearDown() override {
    blur_.Release();
    NullRendererTest::TearDown();
  }
  // The uniform scale of the last copy drawn.
  float LastScale() const { return GetSceneParams().world.r[0].x; }

  CBlur blur_;
};

TEST_F(BlurTest, TheCopyIsTakenOnceOrEveryFrameAndCopiesBelowOneDrawOne) {
  const struct {
    int copies;
    bool recapture;
    int drawn;
  } cases[] = {
      {3, false, 3},
      {6, true, 6},
      {0, false, 1},
      {-4, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.copies);
    blur_.Stop();
    blur_.SetColour(nullptr);
    ASSERT_TRUE(blur_.Start(15.0f, 0.2f, 0.45f, 1.0f, c.copies, c.recapture));
    EXPECT_EQ(blur_.GetCopies(), c.drawn);
    // The first frame takes the copy (one draw into the blur target), then
    // draws the copies.
    uint64_t before = Draws(device_);
    blur_.Draw();
    EXPECT_TRUE(blur_.IsCaptured());
    EXPECT_EQ(Draws(device_) - before, static_cast<uint64_t>(1 + c.drawn));
    before = Draws(device_);
    blur_.Update(1.0f);
    blur_.Draw();
    EXPECT_EQ(Draws(device_) - before, static_cast<uint64_t>((c.recapture ? 1 : 0) + c.drawn));
  }
}

TEST_F(BlurTest, CopiesSwellToTheAmplitudeAtHalfTheDurationAndBack) {
  ASSERT_TRUE(blur_.Start(10.0f, 0.4f, 1.0f, 1.0f, 4, false));
  blur_.Draw();
  EXPECT_FLOAT_EQ(LastScale(), 1.0f);  // nothing elapsed yet
  blur_.Update(5.0f);
  blur_.Draw();
  EXPECT_FLOAT_EQ(LastScale(), 1.0f + 0.4f * 3 / 4);
  EXPECT_FLOAT_EQ(GetSceneParams().world.r[1].y, LastScale());
  blur_.Update(5.0f);
  blur_.Draw();
  EXPECT_NEAR(LastScale(), 1.0f, 1e-5f);
  // Drawing leaves the shader kind as it found it.
  SetShaderKind(3);
  blur_.Draw();
  EXPECT_EQ(GetShaderKind(), 3);
}

TEST_F(BlurTest, AlphaFallsOneStepPerUpdateAndTheBlurEndsBelowZero) {
  ASSERT_TRUE(blur_.Start(4.0f, 0.2f, 1.0f, 1.0f, 2, false));
  EXPECT_FALSE(blur_.Start(30.0f, 0.5f, 0.5f, 2.0f, 5, true));  // refused while running
  EXPECT_FLOAT_EQ(blur_.GetDuration(), 4.0f);
  EXPECT_EQ(blur_.GetCopies(), 2);
  for (int update = 1; update <= 4; ++update) blur_.Update(update == 1 ? 3.0f : 0.1f);  // whatever the time
  EXPECT_FLOAT_EQ(blur_.GetElapsed(), 3.3f);
  EXPECT_NEAR(blur_.GetAlpha(), 0.0f, 1e-6f);
  EXPECT_TRUE(blur_.IsActive());
  blur_.Update(0.1f);
  EXPECT_FALSE(blur_.IsActive());
  const uint64_t before = Draws(device_);
  blur_.Draw();
  EXPECT_EQ(Draws(device_), before);
  EXPECT_TRUE(blur_.Start(30.0f, 0.5f, 0.5f, 2.0f, 5, true));
  blur_.Stop();
  EXPECT_FALSE(blur_.IsActive());
}

TEST_F(BlurTest, ADurationOfZeroOrLessBecomesOneBeforeTheStepIsTaken) {
  for (float duration : {0.0f, -5.0f, -0.001f}) {
    SCOPED_TRACE(duration);
    blur_.Stop();
    ASSERT_TRUE(blur_.Start(duration, 0.3f, 0.5f, 1.0f, 3, false));
    EXPECT_EQ(blur_.GetDuration(), 1.0f);
    EXPECT_FLOAT_EQ(blur_.GetAlphaStep(), 0.5f);
    blur_.Update(0.5f);
    EXPECT_FLOAT_EQ(blur_.GetAlpha(), 0.0f);
    blur_.Draw();
    EXPECT_TRUE(std::isfinite(LastScale()));
    EXPECT_FLOAT_EQ(LastScale(), 1.0f + 0.3f * 2 / 3);  // half of the fixed duration
    blur_.Update(0.5f);
    EXPECT_FALSE(blur_.IsActive());
  }
}

}  // namespace
