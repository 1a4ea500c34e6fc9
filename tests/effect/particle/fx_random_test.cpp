/*
 * Pins the particle random generator to known values and checks the counters that hand out seeds.
 * Draws are compared in sequence because each one advances the state, and the bounded and ranged
 * forms are checked against the same raw draws. The counters are reached by kind and copy alone,
 * with no object, so their values carry over from test to test; the counter tests therefore read
 * them first and compare differences. The last test joins both halves by comparing node seeding
 * with a direct seed.
 */
#include "effect/particle/fx_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>
#include <utility>
#include <vector>

namespace {

TEST(FxRandomTest, SeedsAndDrawsFollowTheMixerAndTheShifts) {
  struct Case {
    uint32_t seed;
    std::vector<uint32_t> draws;
  };
  const Case cases[] = {
      {0, {0xB12B9B37u, 0xB12B851Bu}},
      {7, {0x62869566u, 0xD85EA6ADu, 0x37DBB131u}},
      {kFxSeedStart + 1, {0xC898AFD9u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    FxRandom r;
    FxRandomSeed(&r, c.seed);
    for (uint32_t want : c.draws) EXPECT_EQ(FxRandomNext(&r), want);
  }
  FxRandom zero;
  FxRandomSeed(&zero, 0);
  EXPECT_EQ(zero.x, 0u);
  EXPECT_EQ(zero.y, 1u) << "a zero seed still gives a state that is not all zero";
  EXPECT_EQ(zero.z, 0x15430925u);
  EXPECT_EQ(zero.w, 0xB12B8D12u);
  // The unit form takes the first draw, 0xB12B9B37, keeps its top 23 bits and divides them by
  // 2^23, which gives about 0.69207. It comes after the state checks because it advances the
  // state.
  EXPECT_FLOAT_EQ(FxRandomUnit(&zero), 0.69207156f);
}

TEST(FxRandomTest, FormsStayInTheirRangesAndNeverDivideByZero) {
  struct Case {
    const char* what;
    uint32_t w;
    float unit;
  };
  // The low nine bits are dropped, and the 23 that remain fit a float exactly, so these results
  // compare without tolerance. All bits set gives 8388607 / 8388608, just under 1.
  const Case units[] = {
      {"all bits clear", 0u, 0.0f},
      {"only the low nine bits", 0x1FFu, 0.0f},
      {"all bits set", 0xFFFFFFFFu, 1.0f - 1.0f / 8388608.0f},
      {"the top bit", 0x80000000u, 0.5f},
  };
  for (const Case& c : units) EXPECT_EQ(FxRandomUnitOf(c.w), c.unit) << c.what;

  FxRandom r;
  FxRandomSeed(&r, 0);
  FxRandom same = r;
  EXPECT_EQ(FxRandomBelow(&r, 0), 0u) << "n = 0 gives 0";
  // This is the second draw of seed 0, so the call with n = 0 above used up the first.
  EXPECT_EQ(FxRandomBelow(&r, 1000), 0xB12B851Bu % 1000u);
  FxRandomNext(&same);
  FxRandomNext(&same);
  EXPECT_EQ(r.w, same.w) << "the form with n = 0 still draws";

  FxRandomSeed(&r, 7);
  EXPECT_EQ(FxRandomIntRange(&r, 42, 0), 42) << "a range of 0 gives its base";
  // The second draw of seed 7 leaves 1 modulo 6, so the result is 7 + 1 = 8. The span is twice the
  // range, so 13 is never reached.
  EXPECT_EQ(FxRandomIntRange(&r, 10, 3), 10 - 3 + static_cast<int32_t>(0xD85EA6ADu % 6u));
  for (int i = 0; i < 200; ++i) {
    const int32_t v = FxRandomIntRange(&r, -5, 4);
    EXPECT_GE(v, -9);
    EXPECT_LE(v, -2);
    const float f = FxRandomFloatRange(&r, 2.0f, 0.5f);
    EXPECT_GE(f, 1.5f);
    EXPECT_LE(f, 2.5f);
  }
}

using SeedPair = std::pair<FxSeedKind, FxSeedCopy>;

// The order, kinds outside and copies inside, gives each counter a fixed index that Snapshot and
// the tests below share.
std::vector<SeedPair> AllCounters() {
  std::vector<SeedPair> all;
  for (FxSeedKind k : {FxSeedKind::kGroup, FxSeedKind::kQuadB, FxSeedKind::kQuadA, FxSeedKind::kModel,
                       FxSeedKind::kTrail, FxSeedKind::kPoint}) {
    for (FxSeedCopy c : {FxSeedCopy::kA, FxSeedCopy::kB}) all.push_back({k, c});
  }
  return all;
}

std::vector<uint32_t> Snapshot() {
  std::vector<uint32_t> values;
  for (const SeedPair& p : AllCounters()) values.push_back(FxSeedCounter(p.first, p.second));
  return values;
}

TEST(FxSeedCounterTest, EachCounterHandsOutItsNextValueAndMovesNoOther) {
  const std::vector<SeedPair> all = AllCounters();
  ASSERT_EQ(all.size(), 12u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint32_t> before = Snapshot();
    EXPECT_EQ(FxTakeSeed(all[i].first, all[i].second), before[i] + 1);
    std::vector<uint32_t> want = before;
    ++want[i];
    EXPECT_EQ(Snapshot(), want);
  }
}

TEST(FxSeedCounterTest, InterleavedTakesOverKindsAndCopiesAreIndependent) {
  struct Take {
    FxSeedKind kind;
    FxSeedCopy copy;
    uint32_t after;  // takes of this counter so far, this one included
  };
  const Take takes[] = {
      {FxSeedKind::kGroup, FxSeedCopy::kA, 1}, {FxSeedKind::kPoint, FxSeedCopy::kB, 1},
      {FxSeedKind::kGroup, FxSeedCopy::kB, 1}, {FxSeedKind::kGroup, FxSeedCopy::kA, 2},
      {FxSeedKind::kQuadA, FxSeedCopy::kA, 1}, {FxSeedKind::kPoint, FxSeedCopy::kB, 2},
      {FxSeedKind::kQuadB, FxSeedCopy::kA, 1}, {FxSeedKind::kQuadA, FxSeedCopy::kA, 2},
      {FxSeedKind::kGroup, FxSeedCopy::kA, 3}, {FxSeedKind::kTrail, FxSeedCopy::kB, 1},
      {FxSeedKind::kModel, FxSeedCopy::kA, 1}, {FxSeedKind::kTrail, FxSeedCopy::kB, 2},
  };
  const std::vector<SeedPair> all = AllCounters();
  const std::vector<uint32_t> start = Snapshot();
  // Finds a counter's index by linear search. A pair not in the list yields the list's size, which
  // is no valid index into start, so takes may use only pairs from AllCounters.
  auto slot = [&all](FxSeedKind k, FxSeedCopy c) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].first == k && all[i].second == c) return i;
    }
    return all.size();
  };
  for (const Take& t : takes) {
    EXPECT_EQ(FxTakeSeed(t.kind, t.copy), start[slot(t.kind, t.copy)] + t.after);
  }
}

TEST(FxSeedCounterTest, TakesOnTwoThreadsEachGetAValueOfTheirOwn) {
  constexpr int kTakes = 2000;
  const uint32_t before = FxSeedCounter(FxSeedKind::kQuadB, FxSeedCopy::kB);
  std::vector<uint32_t> first(kTakes);
  std::vector<uint32_t> second(kTakes);
  auto take = [](std::vector<uint32_t>* out) {
    for (uint32_t& v : *out) v = FxTakeSeed(FxSeedKind::kQuadB, FxSeedCopy::kB);
  };
  std::thread other(take, &second);
  take(&first);
  other.join();
  std::vector<uint32_t> all = first;
  all.insert(all.end(), second.begin(), second.end());
  // Sorting puts equal values side by side. With 4000 distinct values between before + 1 and
  // before + 4000, none can be missing either.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "no value handed out twice";
  EXPECT_EQ(all.front(), before + 1);
  EXPECT_EQ(all.back(), before + 2 * kTakes);
  EXPECT_EQ(FxSeedCounter(FxSeedKind::kQuadB, FxSeedCopy::kB), before + 2 * kTakes);
}

TEST(FxSeedCounterTest, AFixedSeedRepeatsAndTakesNothingFromTheCounter) {
  const uint32_t before = FxSeedCounter(FxSeedKind::kTrail, FxSeedCopy::kA);
  FxRandom first;
  FxRandom second;
  FxSeedNodeRandom(&first, 1, 99, FxSeedKind::kTrail, FxSeedCopy::kA);
  FxSeedNodeRandom(&second, 1, 99, FxSeedKind::kTrail, FxSeedCopy::kA);
  EXPECT_EQ(FxSeedCounter(FxSeedKind::kTrail, FxSeedCopy::kA), before);
  EXPECT_EQ(FxRandomNext(&first), FxRandomNext(&second));

  FxRandom fresh;
  // With the flag at 0 the seed 99 is ignored and one value is taken. The two calls above took
  // none, so that value is still before + 1.
  FxSeedNodeRandom(&fresh, 0, 99, FxSeedKind::kTrail, FxSeedCopy::kA);
  FxRandom expected;
  FxRandomSeed(&expected, before + 1);
  EXPECT_EQ(FxSeedCounter(FxSeedKind::kTrail, FxSeedCopy::kA), before + 1);
  EXPECT_EQ(FxRandomNext(&fresh), FxRandomNext(&expected)) << "seeded from the counter's next value";
}

}  // namespace
