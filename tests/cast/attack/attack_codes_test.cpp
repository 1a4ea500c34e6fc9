// The conversions of an attack's rank and speed codes that the projectiles
// and their bursts use.
#include "cast/attack/attack_codes.h"

#include <gtest/gtest.h>

namespace {

TEST(AttackValuesTest, RankCodes) {
  struct Case {
    int32_t code;
    float value;
    float expected;
  };
  // Code 1 takes a quarter of the value and stops at 48: 100 gives 25, 192 gives exactly 48, and
  // 200 would give 50 but is cut. The rows for codes 2 to 6 expect fixed numbers, doubling from 3
  // to 48, and codes outside 1 to 6 expect 0.
  const Case cases[] = {
      {1, 200.0f, 48.0f}, {1, 100.0f, 25.0f}, {1, 192.0f, 48.0f}, {1, 10.0f, 2.5f}, {2, 200.0f, 3.0f},
      {3, 0.0f, 6.0f},    {4, 1.0f, 12.0f},   {5, 200.0f, 24.0f}, {6, 5.0f, 48.0f}, {0, 200.0f, 0.0f},
      {7, 200.0f, 0.0f},  {-1, 200.0f, 0.0f}, {1, 400.0f, 48.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << ", value " << c.value);
    EXPECT_FLOAT_EQ(ConvertRankCode(c.code, c.value), c.expected);
  }
}

TEST(AttackValuesTest, SpeedCodes) {
  struct Case {
    float code;
    float value;
    float expected;
  };
  // The rows for 65536 fit the value divided by 7.5 and capped at 7: 30 gives 4, 52.5 gives 7 and
  // 75 would give 10. Near zero, 0.0009 counts as 0 while 0.002 survives.
  const Case cases[] =
      {
          {65536.0f, 75.0f, 7.0f},     {65536.0f, 60.0f, 7.0f}, {65536.0f, 30.0f, 4.0f},
          {65536.0f, 52.5f, 7.0f},     {0.0f, 75.0f, 0.0f},     {0.0009f, 75.0f, 0.0f},
          {65537.0f, 75.0f, 0.5f},     {65538.0f, 75.0f, 1.0f}, {65539.0f, 75.0f, 2.0f},
          {65540.0f, 75.0f, 3.0f},     {65541.0f, 75.0f, 7.0f},  // an unknown code comes back as it is
          {65542.0f, 75.0f, 65542.0f}, {12.5f, 75.0f, 12.5f},   {1.5f, 30.0f, 1.5f},
          {0.002f, 75.0f, 0.002f},
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << c.code << ", value " << c.value);
    EXPECT_FLOAT_EQ(ConvertSpeedCode(c.code, c.value), c.expected);
  }
}

}  // namespace
