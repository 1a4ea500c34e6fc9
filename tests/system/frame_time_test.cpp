#include "system/frame_time.h"

#include <gtest/gtest.h>

TEST(FrameTimeTest, ScaledFrameTimeFollowsTheGameTimeScale) {
  EXPECT_FLOAT_EQ(GetFrameTime(), 0.5f);
  EXPECT_FLOAT_EQ(GetScaledFrameTime(), 0.5f);  // scale 1.0 at start
  SetGameTimeScale(0.5f);
  EXPECT_FLOAT_EQ(GetScaledFrameTime(), 0.25f);
  EXPECT_FLOAT_EQ(GetFrameTime(), 0.5f);
  SetGameTimeScale(1.0f);
}
