/*
 * Checks that the scaled frame times follow the game time scale but not the stage scale, and that
 * the float target rate follows the pacing mode; both tests put the shared settings back.
 */
#include "system/frame_time.h"

#include <gtest/gtest.h>

TEST(FrameTimeTest, ScaledFrameTimesFollowTheGameTimeScaleOnly) {
  EXPECT_FLOAT_EQ(GetFrameTime(), 0.5f);
  EXPECT_FLOAT_EQ(GetFrameTime60(), 1.0f);
  EXPECT_FLOAT_EQ(GetScaledFrameTime(), 0.5f);  // scale 1.0 at start
  EXPECT_FLOAT_EQ(GetScaledFrameTime60(), 1.0f);
  EXPECT_FLOAT_EQ(GetStageTimeScale(), 1.0f);

  SetGameTimeScale(0.5f);
  SetStageTimeScale(0.25f);  // left for the callers to multiply in
  // 0.5 times the game scale of 0.5 gives 0.25; multiplying in the stage scale too would give
  // 0.0625.
  EXPECT_FLOAT_EQ(GetScaledFrameTime(), 0.25f);
  EXPECT_FLOAT_EQ(GetScaledFrameTime60(), 0.5f);
  EXPECT_FLOAT_EQ(GetFrameTime(), 0.5f);
  EXPECT_FLOAT_EQ(GetStageTimeScale(), 0.25f);
  SetGameTimeScale(1.0f);
  SetStageTimeScale(1.0f);
}

TEST(FrameTimeTest, TargetFrameRateAsAFloatFollowsThePacingMode) {
  const int saved = GetPacingMode();
  const float rates[] = {60.0f, 30.0f, 20.0f, 15.0f};
  for (int mode = 0; mode < 4; ++mode) {
    SetPacingMode(mode);
    EXPECT_FLOAT_EQ(GetTargetFrameRateF(), rates[mode]) << "mode " << mode;
  }
  SetPacingMode(saved);
}
