/*
 * Pins down two separate sources of random numbers. CGameRandom keeps its own state and builds
 * wider results from a sequence of bytes, so a fixed seed gives exact expected values;
 * RandomFloat01 and RandomRangeFloat draw from one shared instance of it. RandomBelow,
 * RandomPercent and their kin use the C library's generator, so they are checked by bounds or by
 * reseeding with std::srand and replaying the draw. SeedRandom ties that second source to the
 * clock.
 */
#include "system/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <set>

namespace {

// Length of the byte sequence's cycle. Loops that run this long see every byte the generator can
// give from their starting state.
constexpr int kPeriod = 32768;

TEST(GameRandom, ByteSequenceFromStateZero) {
  CGameRandom r;
  const int expected[] = {0, 0, 0, 1, 6, 30, 152, 250};
  for (int e : expected) EXPECT_EQ(r.NextByte(), e);

  r.SetSeed(0);
  // The first four bytes are 0, 0, 0, 1 and the first is the lowest, so the 1 lands in the top
  // byte.
  EXPECT_EQ(r.Next32(), 0x01000000u);
  r.SetSeed(0);
  EXPECT_EQ(r.Next16(), 0x0000u);
  EXPECT_EQ(r.Next16(), 0x0100u);  // bytes 0, 1: the first is the low byte
}

TEST(GameRandom, TheProgramWideGeneratorStartsAtStateZero) {
  // Nothing in this binary draws from it before this point.
  CGameRandom* g = GetGameRandom();
  ASSERT_EQ(g, GetGameRandom());
  EXPECT_EQ(RandomFloat01(), 0.0f);
  EXPECT_EQ(RandomFloat01(), 0.0f);
  EXPECT_EQ(RandomFloat01(), 0.0f);
  // A unit float is one byte divided by 255, so the fourth byte of the sequence, 1, gives 1/255.
  EXPECT_EQ(RandomFloat01(), 1.0f / 255.0f);
  g->SetSeed(0);
  EXPECT_EQ(RandomRangeFloat(10.0f, 20.0f), 10.0f);
}

TEST(GameRandom, ByteSequenceRepeatsEvery32768Draws) {
  for (uint32_t seed : {0u, 1u, 0x12345678u, 0xFFFFFFFFu}) {
    CGameRandom r;
    r.SetSeed(seed);
    uint8_t first[kPeriod];
    for (uint8_t& b : first) b = r.NextByte();
    bool same = true;
    for (int i = 0; i < kPeriod && same; ++i) same = r.NextByte() == first[i];
    EXPECT_TRUE(same) << "seed " << seed;
  }
}

TEST(GameRandom, NextPositiveClearsTheSignBitOfNext32) {
  // Two generators given the same seed, so each pair of calls works on the same draw.
  CGameRandom a, b;
  int high_bit_seen = 0;
  for (uint32_t seed = 0; seed < 64; ++seed) {
    a.SetSeed(seed);
    b.SetSeed(seed);
    const uint32_t full = a.Next32();
    const int32_t positive = b.NextPositive();
    EXPECT_GE(positive, 0);
    EXPECT_EQ(static_cast<uint32_t>(positive), full & 0x7FFFFFFFu);
    high_bit_seen += (full >> 31) != 0;
  }
  // Without a seed that sets the top bit, the masked comparison above would hold even if nothing
  // were cleared.
  EXPECT_GT(high_bit_seen, 0);
}

TEST(GameRandom, NextFloatCoversZeroToOneInSteps) {
  CGameRandom r;
  std::set<float> seen;
  for (int i = 0; i < kPeriod; ++i) {
    const float f = r.NextFloat();
    const float steps = f * 255.0f;
    ASSERT_NEAR(steps, std::round(steps), 1e-3f) << f;
    seen.insert(f);
  }
  // 256 distinct values mean that each byte value occurs somewhere in the cycle.
  EXPECT_EQ(seen.size(), 256u);
  EXPECT_EQ(*seen.begin(), 0.0f);
  EXPECT_EQ(*seen.rbegin(), 1.0f);
}

TEST(GameRandom, RangeHelpersStayInTheirBounds) {
  const struct { int32_t a, b; } int_cases[] = {{3, 3}, {0, 9}, {-5, -1}, {-3, 4}, {1000, 1010}};
  for (const auto& c : int_cases) {
    CGameRandom r;
    std::set<int32_t> seen;
    for (int i = 0; i < kPeriod; ++i) {
      const int32_t v = r.RangeInt(c.a, c.b);
      ASSERT_GE(v, c.a);
      ASSERT_LE(v, c.b);
      seen.insert(v);
    }
    EXPECT_EQ(*seen.begin(), c.a) << c.a << ".." << c.b;
    EXPECT_EQ(*seen.rbegin(), c.b) << c.a << ".." << c.b;
  }

  // RangeInt(0, 9) gives 9 only for the top tenth of the unit float.
  CGameRandom ints, floats;
  // Both generators start in the same state and advance together. Byte 229 gives 0.898 and stays
  // below 9, byte 230 gives 0.902 and yields 9; the threshold sits between the two.
  for (int i = 0; i < 4096; ++i) {
    const int32_t v = ints.RangeInt(0, 9);
    const float t = floats.NextFloat();
    EXPECT_EQ(v == 9, t > 0.9001f) << t;
  }

  CGameRandom r;
  for (int i = 0; i < 1024; ++i) {
    const float v = r.RangeFloat(-2.5f, 4.0f);
    ASSERT_GE(v, -2.5f);
    ASSERT_LE(v, 4.0f);
    EXPECT_EQ(r.RangeFloat(2.0f, 1.0f), 1.0f);  // reversed bounds: b wins
  }
}

TEST(CRandom, BelowUpToAndBetweenStayInTheirBounds) {
  std::srand(7);
  for (int i = 0; i < 2000; ++i) {
    const int32_t below = RandomBelow(6);
    EXPECT_TRUE(below >= 0 && below < 6) << below;
    const int32_t up_to = RandomUpTo(6);
    EXPECT_TRUE(up_to >= 0 && up_to <= 6) << up_to;
    const int32_t between = RandomBetween(-3, 3);
    EXPECT_TRUE(between >= -3 && between <= 3) << between;
    EXPECT_EQ(RandomBelow(1), 0);
    EXPECT_EQ(RandomUpTo(0), 0);
    EXPECT_EQ(RandomBetween(5, 5), 5);
  }
  // Arguments outside the stated ranges answer the lower bound rather than
  // dividing by zero or overflowing.
  EXPECT_EQ(RandomBelow(0), 0);
  EXPECT_EQ(RandomBelow(-4), 0);
  EXPECT_EQ(RandomUpTo(-1), 0);
  EXPECT_EQ(RandomBetween(5, 2), 5);
  EXPECT_GE(RandomUpTo(INT32_MAX), 0);
  // This span holds 2^32 values, one more than 32 bits can count.
  const int32_t wide = RandomBetween(INT32_MIN, INT32_MAX);
  EXPECT_TRUE(wide >= INT32_MIN && wide <= INT32_MAX);
}

TEST(CRandom, PercentSucceedsForResiduesUpToP) {
  EXPECT_TRUE(RandomPercent(100));
  EXPECT_TRUE(RandomPercent(250));
  EXPECT_FALSE(RandomPercent(0));
  EXPECT_FALSE(RandomPercent(-5));

  // Replay rand() to see which residue each draw had: 50 succeeds for the
  // 51 residues 0..50.
  std::set<int> succeeded, failed;
  // Reseeding with the same value makes std::rand repeat the number that RandomPercent just used,
  // so its residue can be filed under the outcome.
  for (unsigned seed = 1; seed < 3000; ++seed) {
    std::srand(seed);
    const bool ok = RandomPercent(50);
    std::srand(seed);
    const int residue = std::rand() % 100;
    (ok ? succeeded : failed).insert(residue);
  }
  ASSERT_FALSE(succeeded.empty());
  ASSERT_FALSE(failed.empty());
  EXPECT_LE(*succeeded.rbegin(), 50);
  EXPECT_GE(*failed.begin(), 51);
}

TEST(CRandom, SeedRandomUsesTheCalendarTime) {
  int64_t stored = 0;
  const int64_t now = GetCurrentTime64(&stored);
  EXPECT_EQ(stored, now);
  EXPECT_LE(std::abs(now - static_cast<int64_t>(std::time(nullptr))), 1);
  EXPECT_GE(GetCurrentTime64(nullptr), now);

  // Retry across a second boundary.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int64_t before = GetCurrentTime64(nullptr);
    SeedRandom();
    const int first = std::rand();
    // If the second changed, the seed may come from either value, so the attempt proves nothing
    // and is repeated.
    if (GetCurrentTime64(nullptr) != before) continue;
    // The seed is the low 32 bits of the time; the same seed must give the same first number.
    std::srand(static_cast<unsigned>(static_cast<uint64_t>(before) & 0xFFFFFFFFu));
    EXPECT_EQ(std::rand(), first);
    return;
  }
  ADD_FAILURE() << "the clock kept changing second";
}

}  // namespace
