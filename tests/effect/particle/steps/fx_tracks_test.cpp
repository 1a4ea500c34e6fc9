/*
 * Checks the curve evaluators, which turn a keyed track and a time into one or three floats. A
 * shared table of key lists and expected samples is written into a TrackBlock, once as a
 * one-component and once as a three-component track, and the plain and random evaluators read it
 * back. The random ones add an offset seeded by the particle's number plus the key's byte place in
 * the block, so the block's layout is part of the expected numbers. A second writing of the
 * generator's rule supplies those offsets for comparison.
 */
#include "effect/particle/steps/fx_tracks.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "effect/runtime/fx_curve.h"
#include "support/fx_track_writer.h"

namespace {

using qv::test::EffectKey;
using qv::test::EffectKey3;
using qv::test::SameKey3;
using qv::test::TrackBlock;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Key fields: kind, out tangent, in tangent, value, time. A NaN time (from
// a NaN phase or time scale) reads the first key.
struct TrackCase {
  const char* what;
  std::vector<EffectKey> keys;
  std::vector<std::pair<float, float>> samples;  // time, value
};

// The table is built on the first call and then shared by reference. A new row is picked up by the
// evaluator test without other changes, but its values must hold for the one- and three-component
// forms alike.
const std::vector<TrackCase>& Cases() {
  static const std::vector<TrackCase> cases = {
      {"no keys", {}, {{-1, 0}, {0.5f, 0}, {2, 0}}},
      {"one key", {{1, 0, 0, 4, 0.5f}}, {{-10, 4}, {0.5f, 4}, {0.7f, 4}, {1e9f, 4}, {kNaN, 4}}},
      {"one key at a NaN time", {{1, 0, 0, 4, kNaN}}, {{0, 4}, {kNaN, 4}}},
      {"an inner key's time, step", {{0, 0, 0, 1, 0}, {0, 0, 0, 5, 1}, {0, 0, 0, 9, 2}}, {{1, 5}}},
      {"an inner key's time, linear",
       {{1, 0, 0, 1, 0}, {1, 0, 0, 5, 1}, {1, 0, 0, 9, 2}},
       {{1, 5}, {1.5f, 7}, {kNaN, 1}}},
      {"an inner key's time, Hermite", {{2, 3, 3, 1, 0}, {3, 3, 3, 5, 1}, {2, 3, 3, 9, 2}}, {{1, 5}}},
      {"a step segment",
       {{0, 0, 0, 5, 0}, {0, 0, 0, 7, 1}, {1, 0, 0, 9, 2}},
       {{0.5f, 5}, {0.999f, 5}, {1, 7}}},
      {"Hermite, flat tangents", {{2, 0, 0, 0, 0}, {1, 0, 0, 1, 1}}, {{0.5f, 0.5f}}},
      {"Hermite, tangents 1", {{2, 1, 0, 0, 0}, {1, 0, 1, 1, 1}}, {{0.5f, 0.5f}}},
      {"an unknown type", {{7, 0, 0, 1, 0}, {1, 0, 0, 3, 1}}, {{0.5f, 0}, {0, 1}, {1, 3}}},
      {"keys under 0.000001 apart",
       {{1, 0, 0, 1, 0}, {1, 0, 0, 2, 1}, {1, 0, 0, 9, 1.0000005f}},
       {{1.0000002f, 2}}},
  };
  return cases;
}

// Offsets expected for particle 96 at time 0.25 between two zero-valued keys. They depend on the
// generator and on where the keys lie in the block, so a change to either alters them.
constexpr float kFixed[3] = {0.1810804f, -0.53644252f, -0.34971136f};
constexpr float kZero3[3] = {0.0f, 0.0f, 0.0f};

TEST(FxTracksTest, EveryEvaluatorFollowsTheKeysOfEachCase) {
  for (const TrackCase& tc : Cases()) {
    SCOPED_TRACE(tc.what);
    TrackBlock block;
    block.Add1(0, tc.keys);
    std::vector<EffectKey3> keys3;
    // All three components get the same kind, tangents and value, so a single expected number
    // serves for each of them.
    for (const EffectKey& k : tc.keys) keys3.push_back(SameKey3(k, k.value, k.value, k.value));
    block.Add3(16, keys3);
    // The particle number has no effect on the results here, because a range of 0 cancels whatever
    // offset it seeds.
    const FxCurveSeed seed{40, block.base()};
    const float zero = 0.0f;
    for (const auto& [t, want] : tc.samples) {
      SCOPED_TRACE(t);
      EXPECT_FLOAT_EQ(FxCurveSample(block.track(0), t), want);
      // Outputs start at -1 because several cases expect 0; an evaluator that left its output
      // unwritten would otherwise go unnoticed.
      float one = -1.0f;
      FxEvalCurveRandom1(block.track(0), &one, t, seed, &zero);
      EXPECT_EQ(one, FxCurveSample(block.track(0), t)) << "range 0 is the plain result";

      float v[3] = {-1, -1, -1};
      FxEvalCurve3(block.track(16), v, t);
      for (float c : v) EXPECT_FLOAT_EQ(c, want);
      float x = -1.0f;
      FxEvalCurve3X(block.track(16), &x, t);
      EXPECT_EQ(x, v[0]);

      float r[3];
      FxEvalCurveRandom3(block.track(16), r, t, seed, kZero3);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(r[c], v[c]);
      FxEvalCurveRandom3Linked(block.track(16), r, t, seed, kZero3);
      for (int c = 0; c < 3; ++c) EXPECT_EQ(r[c], v[c]);
      FxEvalCurveRandom3X(block.track(16), &x, t, seed, kZero3);
      EXPECT_EQ(x, v[0]);
    }
  }
}

TEST(FxTracksTest, EachComponentKeepsItsOwnTypeAndTangents) {
  EffectKey3 k0;
  k0.kind[0] = 0;  // step
  k0.kind[1] = 1;  // linear
  k0.kind[2] = 2;  // Hermite
  k0.out_tangent[2] = 4.0f;
  k0.value[0] = 1.0f;
  k0.value[1] = 1.0f;
  k0.value[2] = 0.0f;
  EffectKey3 k1;
  k1.in_tangent[2] = -2.0f;
  k1.out_tangent[0] = 100.0f;  // an end key's out tangent plays no part
  k1.value[0] = 3.0f;
  k1.value[1] = 3.0f;
  k1.value[2] = 1.0f;
  k1.time = 1.0f;
  TrackBlock block;
  block.Add3(0, {k0, k1});
  float v[3];
  // At 0.5 the step component holds its first value 1, the linear one is halfway from 1 to 3, and
  // the Hermite one overshoots its end value 1. Reading one component's kind for all three would
  // break two of the checks.
  FxEvalCurve3(block.track(0), v, 0.5f);
  EXPECT_FLOAT_EQ(v[0], 1.0f);
  EXPECT_FLOAT_EQ(v[1], 2.0f);
  // 0.5 + 4 x (0.125 - 0.5 + 0.5) - 2 x (0.125 - 0.25)
  EXPECT_FLOAT_EQ(v[2], 1.25f);
}

TEST(FxTracksTest, ANullKeySlotReadsAsAnEmptyTrack) {
  TrackBlock block;
  block.AddNullKeys(0, 5);
  float v[3] = {-1, -1, -1};
  FxEvalCurve3(block.track(0), v, 0.5f);
  for (float c : v) EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(FxCurveSample(block.track(0), 0.5f), 0.0f);
  // The random forms give the empty track's offset, as for no keys.
  block.Add3(16, {});
  const float range[3] = {1.0f, 1.0f, 1.0f};
  // The empty track at 16 serves as the reference: same particle, same range, no keys. Offsets
  // that matched only because both were 0 are ruled out by the last check.
  float empty[3];
  FxEvalCurveRandom3(block.track(16), empty, 0.5f, {77, block.base()}, range);
  FxEvalCurveRandom3(block.track(0), v, 0.5f, {77, block.base()}, range);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(v[c], empty[c]);
  EXPECT_NE(v[0], 0.0f);
}

// The offset a key gets, from the generator's rule written out here: four
// words seeded by f(v) = (v ^ (v >> 30)) x 356714787 (+ i), xorshift128
// draws, the unit float of a draw's top 23 bits.
std::vector<float> UnitDraws(uint32_t s, int n) {
  auto f = [](uint32_t v) { return (v ^ (v >> 30)) * 356714787u; };
  // Each word is hashed from the finished word before it, including that word's added index, so
  // the four lines can't be reordered or computed from s separately. Unsigned arithmetic wraps, as
  // the rule needs.
  uint32_t x = f(s);
  uint32_t y = f(x) + 1u;
  uint32_t z = f(y) + 2u;
  uint32_t w = f(z) + 3u;
  std::vector<float> out;
  for (int i = 0; i < n; ++i) {
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    // Dropping 9 bits leaves 23, which a float holds exactly. The largest result is 8388607 /
    // 8388608, so a draw is at least 0 and stays below 1.
    out.push_back(static_cast<float>(w >> 9) / 8388608.0f);
  }
  return out;
}

TEST(FxTracksTest, AKeysOffsetIsSeededByTheParticleAndTheKeysPlace) {
  TrackBlock block(64);
  block.Add3(0, {SameKey3({1, 0, 0, 0, 0}, 10, 20, 30)});  // keys at 64
  block.Add1(16, {{1, 0, 0, 10, 0}});                      // keys at 120
  const float range[3] = {1.0f, 2.0f, 4.0f};
  const FxCurveSeed seed{1000, block.base()};

  // The seed is particle 1000 plus key place 64, that is 1064. A draw r in 0 to 1 becomes range x
  // (2r - 1), so r = 0.75 with range 4 gives an offset of 2.
  const std::vector<float> r = UnitDraws(1000 + 64, 3);
  float v[3];
  FxEvalCurveRandom3(block.track(0), v, 0.3f, seed, range);
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(v[c], 10.0f * (c + 1) + range[c] * (2 * r[c] - 1)) << c;
  // The linked form spends one draw on all three components, yet each still scales it by its own
  // range.
  FxEvalCurveRandom3Linked(block.track(0), v, 0.3f, seed, range);
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(v[c], 10.0f * (c + 1) + range[c] * (2 * r[0] - 1)) << c;
  float x;
  FxEvalCurveRandom3X(block.track(0), &x, 0.3f, seed, range);
  EXPECT_FLOAT_EQ(x, 10.0f + (2 * r[0] - 1));
  FxEvalCurveRandom1(block.track(16), &x, 0.3f, seed, range);
  EXPECT_FLOAT_EQ(x, 10.0f + (2 * UnitDraws(1000 + 120, 1)[0] - 1));

  // An empty track is the particle's own offset.
  block.Add3(32, {});
  FxEvalCurveRandom3(block.track(32), v, 0.3f, seed, range);
  const std::vector<float> e = UnitDraws(1000, 3);
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(v[c], range[c] * (2 * e[c] - 1)) << c;
}

TEST(FxTracksTest, OffsetsAreFixedPerParticleAndDifferBetweenParticles) {
  TrackBlock block(64);
  const EffectKey flat0{1, 0, 0, 0, 0};
  const EffectKey flat1{1, 0, 0, 0, 1};
  block.Add3(0, {SameKey3(flat0, 0, 0, 0), SameKey3(flat1, 0, 0, 0)});
  const float ones[3] = {1.0f, 1.0f, 1.0f};
  // The keys' values are all 0, so what comes back is the interpolated offset alone. The evaluator
  // is a parameter so that the linked and independent forms run on the same track and ranges.
  auto eval = [&](auto fn, uint32_t particle, float t) {
    std::array<float, 3> v{};
    fn(block.track(0), v.data(), t, FxCurveSeed{particle, block.base()}, ones);
    return v;
  };

  // Linked: one offset for all three; independent: three.
  const auto linked = eval(FxEvalCurveRandom3Linked, 96, 0.25f);
  EXPECT_EQ(linked[0], linked[1]);
  EXPECT_EQ(linked[0], linked[2]);
  EXPECT_NE(linked[0], 0.0f);
  const auto apart = eval(FxEvalCurveRandom3, 96, 0.25f);
  EXPECT_NE(apart[0], apart[1]);
  EXPECT_NE(apart[1], apart[2]);

  // The same particle (or one reborn into the slot: the same seed) gets the
  // same curve every time; the particle of another slot another one.
  for (float t : {0.0f, 0.25f, 0.6f, 1.0f}) {
    EXPECT_EQ(eval(FxEvalCurveRandom3, 96, t), eval(FxEvalCurveRandom3, 96, t));
    // Numbers 96 and 192 are added to the same key places, 64 and up, so the two particles start
    // the generator from different seeds.
    EXPECT_NE(eval(FxEvalCurveRandom3, 96, t), eval(FxEvalCurveRandom3, 192, t));
  }

  // The values this fixture gives on every run.
  const auto fixed = eval(FxEvalCurveRandom3, 96, 0.25f);
  const std::array<float, 3> want = {kFixed[0], kFixed[1], kFixed[2]};
  for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(fixed[c], want[c]) << c;
}

}  // namespace
