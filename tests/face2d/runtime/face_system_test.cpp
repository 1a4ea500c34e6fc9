// The runtime's memory hooks, last error, shared grid tables, lid curves
// and easing.
#include "face2d/runtime/face_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "face2d/runtime/counting_hooks.h"

namespace {

using qv::test::CountingHooks;

// Fixture for the runtime's process-wide state. TearDown runs while the hooks member still exists,
// so whatever a test leaves built is released through the same counters, and the discarded error
// read keeps one test's failure from showing up in the next.
class FaceSystemTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FaceShutdownSystem();
    FaceGetLastError();
  }
  CountingHooks hooks;
};

TEST_F(FaceSystemTest, AllocationsAreRoundedUpToFourAndZeroedWhenAsked) {
  void* five = FaceAlloc(5);
  void* eight = FaceAlloc(8);
  auto* zeroed = static_cast<uint8_t*>(FaceAllocZeroed(3, 3));
  ASSERT_NE(five, nullptr);
  ASSERT_NE(eight, nullptr);
  ASSERT_NE(zeroed, nullptr);
  // Sizes as the hook saw them: 5 becomes 8, 8 is already a multiple of four, and 3 x 3 = 9
  // becomes 12. The padding must be zeroed too, so the loop below checks all 12 bytes.
  EXPECT_EQ(hooks.sizes, (std::vector<size_t>{8, 8, 12}));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(zeroed[i], 0) << i;
  FaceFree(five);
  FaceFree(eight);
  FaceFree(zeroed);
  FaceFree(nullptr);
  // Four calls but three frees: the null pointer never reaches the hook.
  EXPECT_EQ(hooks.frees, 3);
  EXPECT_TRUE(hooks.live.empty());
}

TEST_F(FaceSystemTest, SizesThatOverflowAreRefusedBeforeTheHook) {
  // Rounding this up to a multiple of four would wrap to 0 and ask the hook for an empty block.
  EXPECT_EQ(FaceAlloc(SIZE_MAX - 1), nullptr);
  // The product wraps to SIZE_MAX - 3, already a multiple of four, so the multiplication itself
  // has to be checked; the rounding would not notice.
  EXPECT_EQ(FaceAllocZeroed(SIZE_MAX / 2, 4), nullptr);
  EXPECT_EQ(hooks.allocations(), 0);
}

TEST_F(FaceSystemTest, UsageReportsReturnTheHooksAnswer) {
  hooks.usage_answer = -1;
  EXPECT_EQ(FaceReportUsage(100), -1);
  FaceSetUsageHook(nullptr);
  EXPECT_EQ(FaceReportUsage(100), 0);
  EXPECT_EQ(hooks.reports, (std::vector<int32_t>{100}));
}

TEST_F(FaceSystemTest, TheLastErrorIsReadOnce) {
  FaceSetLastError(kFaceErrorOutOfMemory);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorNone);
}

TEST_F(FaceSystemTest, GridSizesOutsideTenToEightyAreBadArguments) {
  const struct {
    int32_t columns, rows;
    int result;
  } cases[] = {{9, 48, 0}, {81, 48, 0}, {48, 9, 0}, {48, 81, 0}, {10, 10, 1}, {80, 80, 1}, {10, 80, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
    // The counter runs on across cases, so a refused size is judged by the difference, not by
    // zero.
    const int before = hooks.allocations();
    FaceGridSettings settings{c.columns, c.rows, 0};
    EXPECT_EQ(FaceInitSystem(nullptr, &settings), c.result);
    if (c.result == 0) {
      // This read also clears the error, which the later cases that expect none depend on.
      EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
      EXPECT_EQ(hooks.allocations(), before);
    } else {
      EXPECT_EQ(FaceGetLastError(), kFaceErrorNone);
      EXPECT_EQ(FaceGetSystem().columns, c.columns);
      EXPECT_EQ(FaceGetSystem().rows, c.rows);
    }
    FaceShutdownSystem();
  }
  EXPECT_TRUE(hooks.live.empty());
}

TEST_F(FaceSystemTest, DefaultsAndUsageReportsOfTheGameGrid) {
  int host = 0;
  ASSERT_EQ(FaceInitSystem(&host, nullptr), 1);
  const FaceSystemState& s = FaceGetSystem();
  EXPECT_EQ(s.columns, 48);
  EXPECT_EQ(s.rows, 48);
  EXPECT_EQ(s.lid_samples, 1);
  EXPECT_EQ(s.host, &host);
  EXPECT_EQ(hooks.reports, (std::vector<int32_t>{1200}));
  FaceShutdownSystem();
  // Shutdown reports the same amount negated, so the host's running total returns to zero. `s`
  // refers to the live state, so the checks below see it after the shutdown.
  EXPECT_EQ(hooks.reports, (std::vector<int32_t>{1200, -1200}));
  EXPECT_EQ(s.columns, 0);
  EXPECT_EQ(s.column_stops, nullptr);
  EXPECT_EQ(s.row_lookup, nullptr);
  EXPECT_EQ(s.lid_samples, 1);  // kept
  EXPECT_EQ(s.host, &host);     // kept
  EXPECT_TRUE(hooks.live.empty());
}

TEST_F(FaceSystemTest, StopsRunFromEdgeToEdgeAndLookupsNeverPassTheirCell) {
  for (int32_t n : {10, 17, 48, 80}) {
    SCOPED_TRACE(n);
    FaceGridSettings settings{n, n, 0};
    ASSERT_EQ(FaceInitSystem(nullptr, &settings), 1);
    const FaceSystemState& s = FaceGetSystem();
    EXPECT_EQ(s.column_stops[0], 0.0f);
    EXPECT_EQ(s.column_stops[n], 1.0f);
    EXPECT_EQ(s.row_stops[0], 1.0f);
    EXPECT_EQ(s.row_stops[n], 0.0f);
    for (int i = 0; i < n; ++i) {
      EXPECT_LT(s.column_stops[i], s.column_stops[i + 1]);
      EXPECT_GT(s.row_stops[i], s.row_stops[i + 1]);
    }
    // Lines lie closer in the middle than at the edges.
    EXPECT_LT(s.column_stops[n / 2 + 1] - s.column_stops[n / 2], s.column_stops[1] - s.column_stops[0]);
    // The lookups have 101 entries, one per hundredth from 0 to 1. An entry may name an earlier
    // cell than the true one but not a later one, so a search walking forward from it still meets
    // the right cell.
    for (int k = 0; k <= 100; ++k) {
      const float t = static_cast<float>(k) / 100.0f;
      // The true cell, found by a plain scan. The bound on n keeps t = 1 in the last column, as it
      // keeps t = 0 in the last row, since rows run downwards from 1.
      int column_cell = 0;  // the last cell whose left line is at or before t
      while (column_cell + 1 < n && s.column_stops[column_cell + 1] <= t) ++column_cell;
      int row_cell = 0;  // the last cell whose top line is at or above t
      while (row_cell + 1 < n && s.row_stops[row_cell + 1] >= t) ++row_cell;
      EXPECT_GE(s.column_lookup[k], 0);
      EXPECT_LE(s.column_lookup[k], column_cell) << k;
      EXPECT_GE(s.row_lookup[k], 0);
      EXPECT_LE(s.row_lookup[k], row_cell) << k;
    }
    FaceShutdownSystem();
  }
}

TEST_F(FaceSystemTest, TenColumnsPutLineTwoAtOneThird) {
  FaceGridSettings settings{10, 10, 0};
  ASSERT_EQ(FaceInitSystem(nullptr, &settings), 1);
  EXPECT_FLOAT_EQ(FaceGetSystem().column_stops[2], 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(FaceGetSystem().column_stops[8], 2.0f / 3.0f);
}

TEST_F(FaceSystemTest, AFailedTableLeavesWhatWasBuiltForShutdown) {
  for (int fail = 0; fail < 4; ++fail) {
    SCOPED_TRACE(fail);
    // `fail_at` counts from the first allocation ever made, so the current count is added to hit
    // the first to fourth request of this particular init.
    hooks.fail_at = hooks.allocations() + fail;
    EXPECT_EQ(FaceInitSystem(nullptr, nullptr), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
    FaceShutdownSystem();
    EXPECT_TRUE(hooks.live.empty());
  }
  // Shutdown after a partial build must not hand back tables that were never allocated.
  EXPECT_EQ(hooks.bad_frees, 0);
}

TEST_F(FaceSystemTest, LidCurvesHoldTheirPlateausAndEnds) {
  ASSERT_EQ(FaceInitSystem(nullptr, nullptr), 1);
  const auto& curves = FaceGetSystem().lid_curves;
  for (int t = 80; t <= 89; ++t) EXPECT_EQ(curves[0][t], 1.0f) << t;
  EXPECT_LT(curves[0][79], 1.0f);
  // Index 90 starts the fall, where the Gaussian is still exp(0) = 1, so the first drop shows at
  // 91.
  EXPECT_LT(curves[0][90 + 1], 1.0f);
  EXPECT_GT(curves[0][489], 0.0f);
  // The Gaussian alone would still be slightly above zero here; the curve is cut to exactly 0
  // after its 400 steps.
  for (int t = 490; t < 1024; ++t) EXPECT_EQ(curves[0][t], 0.0f) << t;

  float peak = 0;
  for (float v : curves[1]) peak = std::max(peak, v);
  EXPECT_FLOAT_EQ(peak, 0.4f);
  for (int t = 100; t < 400; ++t) EXPECT_FLOAT_EQ(curves[1][t], 0.4f) << t;
  for (int t = 500; t < 1024; ++t) EXPECT_EQ(curves[1][t], 0.0f) << t;

  for (int t = 240; t <= 249; ++t) EXPECT_FLOAT_EQ(curves[2][t], 0.8f) << t;
  // The first blink's rise is still one step short of its 0.7 peak at index 79: 79/80 eases to
  // about 0.9996.
  EXPECT_FLOAT_EQ(curves[2][79], 0.7f * FaceEase(79.0f / 80.0f));
  EXPECT_LT(curves[2][159], 0.01f);  // between the two blinks the lid opens
  for (int t = 650; t < 1024; ++t) EXPECT_EQ(curves[2][t], 0.0f) << t;
  // The fall after the plateau is a Gaussian of width 0.3 x 400 ms.
  EXPECT_NEAR(curves[0][90 + 120], std::exp(-1.0), 1e-6);
}

TEST(FaceEaseTest, EndsMiddleAndSteeperTwice) {
  EXPECT_EQ(FaceEase(-0.5f), 0.0f);
  EXPECT_EQ(FaceEase(0.0f), 0.0f);
  EXPECT_EQ(FaceEase(0.5f), 0.5f);
  EXPECT_EQ(FaceEase(1.0f), 1.0f);
  EXPECT_EQ(FaceEase(7.0f), 1.0f);
  // A half cosine, 0.5 - 0.5 cos(pi t): a quarter of the way in gives about 0.146. Inputs outside
  // 0 to 1 are clamped to the ends.
  EXPECT_NEAR(FaceEase(0.25f), 0.5 - 0.5 * std::sqrt(0.5), 1e-6);
  EXPECT_EQ(FaceEase2(0.5f), 0.5f);
  EXPECT_LT(FaceEase2(0.25f), FaceEase(0.25f));
  EXPECT_GT(FaceEase2(0.75f), FaceEase(0.75f));
}

TEST(FaceSwapValueTest, ReversesTheFourBytes) {
  EXPECT_EQ(FaceSwapValue32(0x11223344u), 0x44332211u);
  const float f = 1.5f;
  uint32_t bits, swapped_bits;
  std::memcpy(&bits, &f, 4);
  const float swapped = FaceSwapFloat(f);
  std::memcpy(&swapped_bits, &swapped, 4);
  // Compared as bits because the swapped pattern is no ordinary number: 1.5f is 0x3FC00000, which
  // reverses to 0x0000C03F, a subnormal float. Swapping again must bring back exactly 1.5.
  EXPECT_EQ(swapped_bits, FaceSwapValue32(bits));
  EXPECT_EQ(FaceSwapFloat(swapped), f);
}

}  // namespace
