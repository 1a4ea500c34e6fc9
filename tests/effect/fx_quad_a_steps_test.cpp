// The FxQuadA step tables: which steps each mode word puts in the three
// lists, the record bytes they take and in which order, the UV-transform
// selectors, and the particle seed the runners hand the steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effect/kinds/fx_quad_a.h"
#include "effect/particle/fx_emitter_records.h"
#include "effect/particle/fx_motion.h"
#include "effect/particle/fx_transform_steps.h"
#include "fx_emitter_rig.h"

namespace {

using fx_emitter_rig::Built;
using fx_emitter_rig::Plan;
using fx_emitter_rig::QuadA;
using qv::test::EffectEmissionPlan;
using qv::test::EffectRecordPlan;

// Rows are indexed by mode word minus one, so mode 10 is kPosition[9] and mode 24 is kScale[23].
// The template arguments are byte offsets in the emitter record: the random-curve test below
// writes its key count at 1328 and its ranges at 648, which is 636 + 12.
constexpr auto kPosition = FxPositionRows<636, 1328>();
constexpr auto kScale = FxScaleRows<636, 1328>();

EffectEmissionPlan Emission() {
  EffectEmissionPlan e;
  e.emit_duration = 4;
  e.emit_count = 2;
  e.life_base = 3;
  return e;
}

// Copies a node's step list so that order and length are compared in one EXPECT. A null list reads
// as an empty one.
std::vector<FxStepFn> Steps(const FxStepList* list) {
  if (list == nullptr) return {};
  return std::vector<FxStepFn>(list->steps, list->steps + list->count);
}

// Points a new context at the record's first field child. Each size or count call gets a context
// built here, so its walk over the fields does not depend on where an earlier walk left the
// cursor.
FxStepBuildContext BuildContext(const uint8_t* record) {
  FxStepBuildContext c;
  c.child_list = record;
  c.field_cursor = FxNextFieldChild(record, 0);
  return c;
}

TEST(FxQuadAStepsTest, ModeWordsChooseRowsAndRecordBytesInVisitingOrder) {
  EffectRecordPlan r = QuadA(Emission());
  r.words.push_back({kFxQuadAPositionMode, 10});
  r.words.push_back({kFxQuadAScaleMode, 24});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  FxStepBuildContext c = BuildContext(b.Record());
  EXPECT_EQ(FxQuadARecordSize(&c, b.Record()), 48u);
  FxEmitterNode* n = b.Node();
  // The records of neighbouring particles lie back to back, so their distance is the size the
  // accounting gave: 12 scale bytes + 36 position bytes = 48.
  EXPECT_EQ(n->particles[1].record - n->particles[0].record, 48);
  // The 12-byte scale block comes before the 36-byte position block.
  EXPECT_EQ(Steps(n->lists.birth), (std::vector<FxStepFn>{kScale[23].birth, kPosition[9].birth}));
  EXPECT_EQ(Steps(n->lists.update), (std::vector<FxStepFn>{kScale[23].update, kPosition[9].update}));
  EXPECT_EQ(Steps(n->lists.draw), (std::vector<FxStepFn>{kScale[23].draw, kPosition[9].draw}));
}

TEST(FxQuadAStepsTest, RecordSizesAndCountsFollowTheWords) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> words;
    std::vector<std::pair<uint32_t, float>> floats;
    uint32_t bytes;
    FxStepCounts counts;
  };
  // The byte column is the sum over the chosen rows, for example 52 + 36 + 36 = 124. Scale modes 1
  // and 15 need an update and a draw step but keep nothing per particle, so bytes and counts have
  // to be checked apart.
  const Case cases[] = {
      {"all off", {}, {}, 0, {0, 0, 0}},
      {"unit scale", {{kFxQuadAScaleMode, 1}}, {}, 0, {0, 1, 1}},
      {"uniform unit scale", {{kFxQuadAScaleMode, 15}}, {}, 0, {0, 1, 1}},
      {"matrix, rotation and position",
       {{kFxQuadAMatrixMode, 1}, {kFxQuadARotationMode, 3}, {kFxQuadAPositionMode, 4}},
       {},
       52 + 36 + 36,
       {3, 3, 3}},
      {"colour inheritance adds a draw step and no bytes",
       {},
       {{kFxQuadAColourInheritWeight, 0.5f}},
       0,
       {0, 0, 1}},
      {"texture words have no steps yet",
       {{kFxQuadATexOffsetMode1, 2}, {kFxQuadAAlphaMode, 6}},
       {},
       0,
       {0, 0, 0}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    EffectRecordPlan r = QuadA(Emission());
    for (const auto& w : tc.words) r.words.push_back(w);
    for (const auto& f : tc.floats) r.floats.push_back(f);
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    FxStepBuildContext c = BuildContext(b.Record());
    EXPECT_EQ(FxQuadARecordSize(&c, b.Record()), tc.bytes);
    FxStepCounts counts;
    // Counting walks the fields again from the first one, so the context that the size call used
    // is replaced.
    c = BuildContext(b.Record());
    FxQuadACountSteps(&counts, &c, b.Record());
    EXPECT_EQ(counts.birth, tc.counts.birth);
    EXPECT_EQ(counts.update, tc.counts.update);
    EXPECT_EQ(counts.draw, tc.counts.draw);
  }
}

TEST(FxQuadAStepsTest, DrawScalesComeFromTheScaleWord) {
  struct Case {
    uint32_t mode;
    float want;
  };
  // Mode 0: no step, the scales stay 0 and the quad has no area.
  for (const Case& tc : {Case{0, 0.0f}, Case{1, 1.0f}, Case{15, 1.0f}}) {
    SCOPED_TRACE(tc.mode);
    EffectRecordPlan r = QuadA(Emission());
    r.words.push_back({kFxQuadAScaleMode, tc.mode});
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    FxEmitterNode* n = b.Node();
    FxStepContext c;
    // Unit scale, zero offset and identity axes for the cycle frame, so that the products checked
    // below come from the scale word alone.
    const float unit[3] = {1.0f, 1.0f, 1.0f};
    const float zero[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    FxBeginDrawPass(&c, b.Record(), nullptr, nullptr);
    FxSetCycleFrame(&c, zero, zero, unit, axes);
    const float at[3] = {0.0f, 0.0f, 0.0f};
    FxBeginDrawParticle(&c, n->particles[0].record, at);
    // The draw list may be null when no step was chosen, as with mode 0. The steps run in list
    // order over one context, as each may build on what the one before it left there.
    if (n->lists.draw != nullptr) {
      for (uint32_t i = 0; i < n->lists.draw->count; ++i) n->lists.draw->steps[i](&c);
    }
    EXPECT_FLOAT_EQ(c.particle_scale[0] * c.node_scale[0], tc.want);
    EXPECT_FLOAT_EQ(c.particle_scale[1] * c.node_scale[1], tc.want);
  }
}

// The selector is 1, plus 4 if the scale word is 0, plus 2 if the offset word is 0, plus 1 if the
// rotation word is 0. For {0, 3, 0} that is 1 + 4 + 2 = 7, and with the three words at 0 it is 8.
// A word counts as on for any nonzero value, hence the 2, 3, 5 and 7 in the table.
TEST(FxQuadAStepsTest, UvTransformSelectorsCountTheLayersOffWords) {
  struct Case {
    uint32_t offset, rotate, scale;
    uint32_t want;
  };
  const Case cases[] = {{0, 3, 0, 7}, {0, 0, 0, 8}, {1, 1, 1, 1}, {2, 0, 1, 2},
                        {0, 1, 1, 3}, {0, 0, 5, 4}, {1, 2, 0, 5}, {7, 0, 0, 6}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(testing::Message() << tc.offset << " " << tc.rotate << " " << tc.scale);
    EffectRecordPlan r = QuadA(Emission());
    r.words.push_back({kFxQuadATexOffsetMode1, tc.offset});
    r.words.push_back({kFxQuadATexRotateMode1, tc.rotate});
    r.words.push_back({kFxQuadATexScaleMode1, tc.scale});
    // The second layer reads its own words: all off here.
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    FxStepBuildContext c = BuildContext(b.Record());
    EXPECT_EQ(FxQuadASelectUvTransform1(&c, b.Record()), tc.want);
    EXPECT_EQ(FxQuadASelectUvTransform2(&c, b.Record()), 8u);
  }
  // The mirror case: only the second layer's rotation is on, so the first selector falls to 8 and
  // the second gives 1 + 4 + 2 = 7.
  EffectRecordPlan r = QuadA(Emission());
  r.words.push_back({kFxQuadATexRotateMode2, 3});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  FxStepBuildContext c = BuildContext(b.Record());
  EXPECT_EQ(FxQuadASelectUvTransform1(&c, b.Record()), 8u);
  EXPECT_EQ(FxQuadASelectUvTransform2(&c, b.Record()), 7u);
}

// Linear three-component keys of value 0 at the given times, as a track's
// key block holds them (52 bytes each).
std::vector<uint8_t> Key3Bytes(const std::vector<float>& times) {
  // Each 52-byte key has one interpolation word per component at bytes 0, 4 and 8 and its time at
  // byte 48. The rest stays 0, which makes the key values 0.
  std::vector<uint8_t> bytes(52 * times.size(), 0);
  for (std::size_t i = 0; i < times.size(); ++i) {
    const uint32_t linear = 1;
    for (int c = 0; c < 3; ++c) std::memcpy(&bytes[52 * i + 4 * c], &linear, 4);
    std::memcpy(&bytes[52 * i + 48], &times[i], 4);
  }
  return bytes;
}

TEST(FxQuadAStepsTest, TwoParticlesOfOneNodeDrawDifferentRandomCurves) {
  EffectEmissionPlan e = Emission();
  e.fixed_seed = 1;
  e.seed = 3;
  EffectRecordPlan r = QuadA(e);
  // Random-key position curve: every key 0 with a range of 1 per axis, so
  // each particle's curve is its own draw of the keys.
  r.words.push_back({kFxQuadAPositionMode, 6});
  // The track starts with its key count at 1328, and the keys follow 8 bytes later at 1336. The
  // count must match the number of keys in the blob.
  r.words.push_back({1328, 2});
  r.blobs.push_back({1336, Key3Bytes({0.0f, 1.0f})});
  for (int i = 0; i < 3; ++i) r.floats.push_back({648u + 4 * i, 1.0f});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  b.Update(1.0f);
  FxEmitterNode* n = b.Node();
  // An ASSERT, because live_index[1] is read next and means nothing with fewer than two live
  // particles.
  ASSERT_GE(n->live_particles, 2u);
  const float* p0 = n->particles[n->live_index[0]].world_position;
  const float* p1 = n->particles[n->live_index[1]].world_position;
  EXPECT_TRUE(p0[0] != p1[0] || p0[1] != p1[1] || p0[2] != p1[2])
      << p0[0] << " " << p0[1] << " " << p0[2] << " / " << p1[0] << " " << p1[1] << " " << p1[2];
  // NaN compares unequal to itself, so the check above would also pass on broken positions. This
  // one rules that out for the x components.
  EXPECT_TRUE(std::isfinite(p0[0]) && std::isfinite(p1[0]));
}

}  // namespace
