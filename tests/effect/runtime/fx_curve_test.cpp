/*
 * Samples keyed tracks through FxCurveSample and compares the results with values worked out by
 * hand or by a local Hermite formula. CurveRig turns a key list into a relocated block and hands
 * out the address of the track header inside it; the keys are reached through the header's slot,
 * so relocation has to come first. A table pairs key lists with sample times, and the last test
 * reads three neighbouring headers of one record.
 */
#include "effect/runtime/fx_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "effect/runtime/fx_data.h"
#include "support/effect_data_writer.h"

namespace {

using qv::test::EffectKey;

// A relocated block whose root carries the keys as a track at 0x108 (count)
// and 0x110 (its slot, base B).
class CurveRig {
 public:
  explicit CurveRig(const std::vector<EffectKey>& keys) {
    qv::test::EffectDataPlan plan;
    plan.root.tracks = {{0x108, keys}};
    bytes_ = qv::test::BuildEffectData(plan);
    EXPECT_TRUE(FxRelocateData(bytes_.data(), bytes_.size()));
  }
  const void* curve() const { return FxDataRoot(bytes_.data()) + 0x108; }

 private:
  std::vector<uint8_t> bytes_;
};

// The tangents go in as stored, not scaled by the time between the keys. At e = 0.5 the weights
// are 0.5, 0.5, 0.125 and -0.125, so the kind 2 case at time 1 gives 0.5 + 1.5 + 0.0625 + 0.25 =
// 2.3125.
float Hermite(float e, float p0, float p1, float out_t, float in_t) {
  const float e2 = e * e;
  const float e3 = e2 * e;
  return (2 * e3 - 3 * e2 + 1) * p0 + (3 * e2 - 2 * e3) * p1 + (e3 - 2 * e2 + e) * out_t + (e3 - e2) * in_t;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct CurveCase {
  const char* what;
  std::vector<EffectKey> keys;
  std::vector<std::pair<float, float>> samples;  // time, value
};

TEST(FxCurveTest, SamplesFollowEachKeysInterpolation) {
  // Key fields: kind, outgoing tangent, incoming tangent, value, time.
  const std::vector<CurveCase> cases = {
      {"no keys", {}, {{-1, 0}, {0, 0}, {5, 0}}},
      // A NaN time (from a NaN phase or time scale) reads the first key.
      {"one key", {{1, 0, 0, 4, 2}}, {{-10, 4}, {2, 4}, {3, 4}, {1e9f, 4}, {kNaN, 4}}},
      {"one key at a NaN time", {{1, 0, 0, 4, kNaN}}, {{0, 4}, {kNaN, 4}}},
      {"linear",
       {{1, 0, 0, 1, 0}, {1, 0, 0, 3, 1}},
       {{-1, 1}, {0.5f, 2}, {0.25f, 1.5f}, {1, 3}, {2, 3}, {kNaN, 1}}},
      {"step", {{0, 0, 0, 5, 0}, {0, 0, 0, 7, 1}}, {{0.5f, 5}, {0.9999f, 5}, {1, 7}}},
      {"keys under 1e-6 apart",
       {{1, 0, 0, 1, 0}, {1, 0, 0, 2, 1}, {1, 0, 0, 9, 1.0000005f}},
       {{1.0000002f, 2}}},
      {"Hermite kind 2",
       {{2, 0.5f, 0, 1, 0}, {1, 0, -2, 3, 2}},
       {{1, Hermite(0.5f, 1, 3, 0.5f, -2)}, {0.5f, Hermite(0.25f, 1, 3, 0.5f, -2)}}},
      {"Hermite kind 3 with unscaled tangents",
       {{3, 4, 0, 0, 10}, {1, 0, 1, 1, 20}},
       {{15, Hermite(0.5f, 0, 1, 4, 1)}, {12, Hermite(0.2f, 0, 1, 4, 1)}}},
      {"an unknown kind", {{4, 0, 0, 1, 0}, {1, 0, 0, 3, 1}}, {{0.5f, 0}, {0, 1}, {1, 3}}},
      {"the search finds the segment",
       {{1, 0, 0, 0, 0}, {1, 0, 0, 10, 1}, {0, 0, 0, 20, 2}, {1, 0, 0, 30, 3}, {1, 0, 0, 40, 4}},
       {{0.5f, 5}, {1.5f, 15}, {2.5f, 20}, {3.5f, 35}, {3, 30}}},
  };
  for (const CurveCase& c : cases) {
    SCOPED_TRACE(c.what);
    CurveRig rig(c.keys);
    for (const auto& [time, value] : c.samples) {
      EXPECT_NEAR(FxCurveSample(rig.curve(), time), value, 1e-5f) << "at " << time;
    }
  }
  EXPECT_EQ(FxCurveSample(nullptr, 1.0f), 0.0f);
}

TEST(FxCurveTest, AThreeComponentTrackIsThreeCurves) {
  // The three one-component tracks of a quad record, 16 bytes apart.
  qv::test::EffectDataPlan plan;
  qv::test::EffectRecordPlan quad = qv::test::EffectRecord(3, "quad");
  // The middle component has no keys and must read 0 without disturbing its neighbours at 544 and
  // 576. The first runs from 0 to 2 over one second, which makes 1 at time 0.5.
  quad.tracks3 = {{544, {{{{1, 0, 0, 0, 0}, {1, 0, 0, 2, 1}}, {}, {{1, 0, 0, 5, 0}}}}}};
  plan.root.children = {quad};
  std::vector<uint8_t> bytes = qv::test::BuildEffectData(plan);
  ASSERT_TRUE(FxRelocateData(bytes.data(), bytes.size()));
  const uint8_t* track = FxNodeChild(FxDataRoot(bytes.data()), 0) + 544;
  EXPECT_FLOAT_EQ(FxCurveSample(track, 0.5f), 1.0f);
  EXPECT_FLOAT_EQ(FxCurveSample(track + 16, 0.5f), 0.0f) << "no keys";
  EXPECT_FLOAT_EQ(FxCurveSample(track + 32, 0.5f), 5.0f);
}

}  // namespace
