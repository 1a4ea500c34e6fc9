// The FxQuadA step tables: which steps each mode word puts in the three
// lists, the record bytes they take and in which order, the UV-transform
// selectors, and the particle seed the runners hand the steps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/kinds/fx_quad_a.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_shapes.h"
#include "effect/particle/fx_motion.h"
#include "effect/particle/steps/fx_colour_steps.h"
#include "effect/particle/steps/fx_texture_steps.h"
#include "effect/particle/steps/fx_transform_steps.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_tree.h"
#include "support/fx_track_writer.h"

namespace {

using fx_emitter_rig::Built;
using fx_emitter_rig::Plan;
using fx_emitter_rig::QuadA;
using qv::test::EffectEmissionPlan;
using qv::test::EffectRecordPlan;

// The template arguments are record offsets of the fields a table's steps read: the random-curve
// test below puts its key count at 1328. A mode word of m picks row m - 1, so scale word 24 is
// kScale[23]; word 0 has no row.
constexpr auto kPosition = FxPositionRows<636, 1328>();
constexpr auto kScale = FxScaleRows<636, 1328>();
// The last argument of the texture tables is the layer, counted from 0, so this one belongs to the
// second layer, as kUv2 does.
constexpr auto kAnim2 = FxTexAnimRows<368, 1776, 1>();
constexpr auto kAlpha = FxAlphaRows<444, 448, 544, 312, 248>();
constexpr auto kUv1 = FxTexUvTransformRows<864, 1424, 0>();
constexpr auto kUv2 = FxTexUvTransformRows<1092, 1520, 1>();

EffectEmissionPlan Emission() { return fx_emitter_rig::SmallEmission(); }

// Copies the step pointers in list order, so comparing two vectors checks membership, count and
// order at once. A null list gives an empty vector.
std::vector<FxStepFn> Steps(const FxStepList* list) {
  if (list == nullptr) return {};
  return std::vector<FxStepFn>(list->steps, list->steps + list->count);
}

FxStepBuildContext BuildContext(const uint8_t* record) { return fx_emitter_rig::StepBuildContext(record); }

// The words are pushed in a different order than the lists come out in: position is pushed first,
// yet scale leads each list. The order therefore belongs to the kind's own visiting sequence and
// not to the record plan.
TEST(FxQuadAStepsTest, ModeWordsChooseRowsAndRecordBytesInVisitingOrder) {
  EffectRecordPlan r = QuadA(Emission());
  r.words.push_back({kFxQuadAPositionMode, 10});
  r.words.push_back({kFxQuadAScaleMode, 24});
  r.words.push_back({kFxQuadATexAnimMode2, 5});
  r.words.push_back({kFxQuadAAlphaMode, 6});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  FxStepBuildContext c = BuildContext(b.Record());
  EXPECT_EQ(FxQuadARecordSize(&c, b.Record()), 64u);
  FxEmitterNode* n = b.Node();
  // The distance between neighbouring particles is the record size worked out above, 12 + 36 + 8 +
  // 8 = 64, so sizing and creation have to agree.
  EXPECT_EQ(n->particles[1].record - n->particles[0].record, 64);
  // Scale (12 bytes), position (36), the second layer's animation (8),
  // alpha with its phase (8); both layers' transforms in the draw list.
  EXPECT_EQ(Steps(n->lists.birth),
            (std::vector<FxStepFn>{kScale[23].birth, kPosition[9].birth, kAnim2[4].birth, kAlpha[5].birth}));
  EXPECT_EQ(Steps(n->lists.update), (std::vector<FxStepFn>{kScale[23].update, kPosition[9].update,
                                                           kAnim2[4].update, kAlpha[5].update}));
  // Row 7 of both transform tables is selector 8, which goes with no offset, rotation or scale
  // word. The second layer's animation word does not change that. The transforms sit before the
  // alpha step.
  EXPECT_EQ(Steps(n->lists.draw), (std::vector<FxStepFn>{kScale[23].draw, kPosition[9].draw, kAnim2[4].draw,
                                                         kUv1[7].draw, kUv2[7].draw, kAlpha[5].draw}));
}

TEST(FxQuadAStepsTest, RecordSizesAndCountsFollowTheWords) {
  struct Case {
    const char* what;
    // Each pair is a record offset and the value stored there.
    std::vector<std::pair<uint32_t, uint32_t>> words;
    std::vector<std::pair<uint32_t, float>> floats;
    uint32_t bytes;
    FxStepCounts counts;
  };
  // The counts stand in the order birth, update, draw. In each case the draw count is the number
  // of entries set plus the two layer transforms: the last case sets eleven words and has 13 draw
  // steps. Ten of those eleven own record bytes, 120 in all, and there are ten birth steps to
  // match.
  const Case cases[] = {
      // Every list but the draw list's two layer transforms is empty.
      {"all off", {}, {}, 0, {0, 0, 2}},
      {"unit scale", {{kFxQuadAScaleMode, 1}}, {}, 0, {0, 1, 3}},
      {"uniform unit scale", {{kFxQuadAScaleMode, 15}}, {}, 0, {0, 1, 3}},
      {"matrix, rotation and position",
       {{kFxQuadAMatrixMode, 1}, {kFxQuadARotationMode, 3}, {kFxQuadAPositionMode, 4}},
       {},
       52 + 36 + 36,
       {3, 3, 5}},
      {"colour and alpha inheritance add draw steps and no bytes",
       {},
       {{kFxQuadAColourInheritWeight, 0.5f}, {kFxQuadAAlphaInheritWeight, 0.5f}},
       0,
       {0, 0, 4}},
      {"a layer offset and the alpha phase",
       {{kFxQuadATexOffsetMode1, 2}, {kFxQuadAAlphaMode, 6}},
       {},
       24 + 8,
       {2, 2, 4}},
      {"fixed flips own no bytes, random ones four",
       {{kFxQuadATexFlipMode1, 3}, {kFxQuadATexFlipMode2, 6}},
       {},
       4,
       {1, 1, 4}},
      {"every texture word of both layers",
       {{kFxQuadATexAnimMode1, 1},
        {kFxQuadATexAnimMode2, 12},
        {kFxQuadATexOffsetMode1, 3},
        {kFxQuadATexRotateMode2, 7},
        {kFxQuadATexScaleMode1, 4},
        {kFxQuadATexColourMode1, 2},
        {kFxQuadATexColourMode2, 3},
        {kFxQuadATexAlphaMode1, 1},
        {kFxQuadATexAlphaMode2, 2},
        {kFxQuadAColourMode, 4},
        {kFxQuadAAlphaMode, 1}},
       {},
       8 + 8 + 36 + 12 + 12 + 12 + 12 + 4 + 4 + 12,
       {10, 11, 13}},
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
    // The context is built afresh, so nothing the size call may have left in it reaches the count.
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
    // The draw steps are run by hand on a bare context, without a writer. The pass has to begin
    // first, then the node's frame is set, then the particle, because the steps read what these
    // three calls put in the context.
    FxStepContext c;
    const float unit[3] = {1.0f, 1.0f, 1.0f};
    // Read as a quaternion, the closing 1 makes this the identity rotation; as a position only its
    // zeros count.
    const float zero[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    FxBeginDrawPass(&c, b.Record(), nullptr, nullptr);
    FxSetCycleFrame(&c, zero, zero, unit, axes);
    const float at[3] = {0.0f, 0.0f, 0.0f};
    FxBeginDrawParticle(&c, n->particles[0].record, at);
    if (n->lists.draw != nullptr) {
      for (uint32_t i = 0; i < n->lists.draw->count; ++i) n->lists.draw->steps[i](&c);
    }
    // The frame was given a scale of 1 on each axis, so the product shows the particle's own
    // scale: 0 for word 0, and 1 for words 1 and 15.
    EXPECT_FLOAT_EQ(c.particle_scale[0] * c.node_scale[0], tc.want);
    EXPECT_FLOAT_EQ(c.particle_scale[1] * c.node_scale[1], tc.want);
  }
}

TEST(FxQuadAStepsTest, UvTransformSelectorsCountTheLayersOffWords) {
  struct Case {
    uint32_t offset, rotate, scale;
    uint32_t want;
  };
  // The selector starts at 1 and adds 1 for a rotate word of 0, 2 for an offset word of 0 and 4
  // for a scale word of 0. So {0, 1, 1} gives 1 + 2 = 3, {7, 0, 0} gives 1 + 1 + 4 = 6, and all
  // off gives 8. Only zero or not matters here: an offset of 1, 2 or 7 counts the same.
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
    // The transforms come after the layers' motion steps, one per layer,
    // the second layer's (every word 0, no texture) the identity.
    const std::vector<FxStepFn> draw = Steps(b.Node()->lists.draw);
    // The size is unsigned, so a shorter list would make draw.size() - 2 below wrap round; the
    // assertion stops the test first.
    ASSERT_GE(draw.size(), 2u);
    EXPECT_EQ(draw[draw.size() - 2], kUv1[tc.want - 1].draw);
    EXPECT_EQ(draw.back(), kUv2[7].draw);
  }
  // The other way round, only the second layer has a word: its selector becomes 1 + 2 + 4 = 7
  // while the first layer's stays 8. Together with the loop this shows that each selector reads
  // its own layer.
  EffectRecordPlan r = QuadA(Emission());
  r.words.push_back({kFxQuadATexRotateMode2, 3});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  FxStepBuildContext c = BuildContext(b.Record());
  EXPECT_EQ(FxQuadASelectUvTransform1(&c, b.Record()), 8u);
  EXPECT_EQ(FxQuadASelectUvTransform2(&c, b.Record()), 7u);
}

// Linear three-component keys of value 0 at the given times, as a track's
// key block holds them.
std::vector<uint8_t> Key3Bytes(const std::vector<float>& times) {
  std::vector<qv::test::EffectKey3> keys;
  for (float t : times) keys.push_back(qv::test::SameKey3({1, 0, 0, 0, t}, 0, 0, 0));
  return qv::test::Key3Bytes(keys);
}

TEST(FxQuadAStepsTest, TwoParticlesOfOneNodeDrawDifferentRandomCurves) {
  EffectEmissionPlan e = Emission();
  // A fixed seed makes the run repeatable, so the comparison below gives the same answer each
  // time.
  e.fixed_seed = 1;
  e.seed = 3;
  EffectRecordPlan r = QuadA(e);
  // Random-key position curve: every key 0 with a range of 1 per axis, so
  // each particle's curve is its own draw of the keys.
  r.words.push_back({kFxQuadAPositionMode, 6});
  // The word at 1328 is the number of keys and has to match the two keys stored at 1336.
  r.words.push_back({1328, 2});
  r.blobs.push_back({1336, Key3Bytes({0.0f, 1.0f})});
  for (int i = 0; i < 3; ++i) r.floats.push_back({648u + 4 * i, 1.0f});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  b.Update(1.0f);
  FxEmitterNode* n = b.Node();
  ASSERT_GE(n->live_particles, 2u);
  // live_index turns a place among the live particles into a slot of the particle array.
  const float* p0 = n->particles[n->live_index[0]].world_position;
  const float* p1 = n->particles[n->live_index[1]].world_position;
  // One differing axis is enough, as two separate draws may happen to agree on another.
  EXPECT_TRUE(p0[0] != p1[0] || p0[1] != p1[1] || p0[2] != p1[2])
      << p0[0] << " " << p0[1] << " " << p0[2] << " / " << p1[0] << " " << p1[1] << " " << p1[2];
  // NaN compares unequal to everything, itself included, so the check above would also pass on a
  // NaN; this one rules that out for x.
  EXPECT_TRUE(std::isfinite(p0[0]) && std::isfinite(p1[0]));
}

// A model of one part: three unit-axis vertices whose normals are their
// positions times 2, and one triangle.
std::vector<uint8_t> AxisModel() {
  using qv::test::EffectModelVertex;
  // Normals of length 2 let the shape test tell a normalised direction from one copied straight
  // out of the model.
  qv::test::EffectModelPlan plan;
  plan.parts.push_back(qv::test::MeshModelPart(
      {EffectModelVertex{{1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {0, 2, 0}}, {{0, 0, 1}, {0, 0, 2}}},
      {{0, 1, 2}}));
  return qv::test::BuildEffectModel(plan);
}

TEST(FxQuadAStepsTest, ShapeWordsBearParticlesInTheirShapes) {
  // As the cases use them, 600 to 608 hold the size per axis, 428 and up the sector angles, 612 to
  // 620 the turning about x, y and z, and 624 to 632 the model's scale. Angles are in degrees.
  constexpr auto kShapes = FxShapeRows<424, 600, 428, 612, 624, 222>();
  const std::vector<uint8_t> model = AxisModel();
  FxNameRequest request;
  request.name = "axes";
  // The node keeps this very pointer, as the shape_model check shows, so the model bytes have to
  // outlive the emitter built from them.
  request.data = const_cast<uint8_t*>(model.data());
  FxDeviceRequest entry;
  entry.kind = kFxRequestModel;
  entry.request = &request;
  entry.hash = FxNameHash("axes", 1);
  FxNameTable models{&entry, 1};

  using Vec = std::array<float, 3>;
  struct Case {
    const char* what;
    uint32_t shape;
    std::vector<std::pair<uint32_t, float>> floats;
    // With 1 the particle takes its direction from the shape; with 0 it gets (1, 1, 1). A model
    // shape that has no model gives (1, 1, 1) even with 1.
    uint8_t flag;
    bool model;
    // Checks one particle's spawn point and direction; k is its serial.
    std::function<void(const Vec& point, const Vec& direction, uint32_t k)> check;
  };
  auto near = [](const Vec& a, const Vec& b) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
  };
  const std::vector<Case> cases = {
      {"a sphere surface of radius 2",
       1,
       {{424, 1}, {600, 2}, {604, 2}, {608, 2}},
       1,
       false,
       [&](const Vec& p, const Vec& d, uint32_t) {
         EXPECT_NEAR(std::hypot(p[0], p[1], p[2]), 2.0f, 1e-5f);
         // Dividing a point on the surface by the radius 2 gives the unit vector pointing
         // outwards.
         near(d, {p[0] / 2, p[1] / 2, p[2] / 2});
       }},
      {"the top of a sector on one meridian",
       2,
       {{424, 1}, {600, 2}, {604, 2}, {608, 2}, {428, 90}, {432, 90}, {436, 0}, {440, 0}},
       0,
       false,
       [&](const Vec& p, const Vec& d, uint32_t) {
         // The point is not quite on the axis: x keeps a thousandth of the radius, 0.001 * 2.
         near(p, {0.002f, 2.0f, 0.0f});
         near(d, {1, 1, 1});
       }},
      {"a cylinder turned by its orientation",
       3,
       {{424, 1}, {600, 1}, {604, 0}, {608, 1}, {612, 90}},
       1,
       false,
       [&](const Vec& p, const Vec& d, uint32_t) {
         // Rx(90) takes the x-z circle into the x-y plane.
         EXPECT_NEAR(p[2], 0.0f, 1e-5f);
         EXPECT_NEAR(std::hypot(p[0], p[1]), 1.0f, 1e-5f);
         // The height at 604 is 0 and the radius 1, so the point on the circle is itself the unit
         // outward direction.
         near(d, p);
       }},
      {"a cylinder sector",
       4,
       {{424, 0.5f}, {600, 1}, {604, 1}, {608, 1}, {428, 0}, {432, 90}},
       0,
       false,
       [&](const Vec& p, const Vec&, uint32_t) {
         // Angles from 0 to 90 degrees cover just the quarter where x and z are both non-negative.
         EXPECT_GE(p[0], 0.0f);
         EXPECT_GE(p[2], 0.0f);
       }},
      {"a flat box turned a quarter about z",
       5,
       {{600, 1}, {620, 90}},
       1,
       false,
       [&](const Vec& p, const Vec& d, uint32_t) {
         EXPECT_NEAR(p[0], 0.0f, 1e-5f);
         EXPECT_EQ(p[2], 0.0f);
         // The box has an extent along x alone, and the quarter turn about z lays it along y. The
         // direction is the normal of the end face the point came from, so it takes the sign of y.
         near(d, {0.0f, p[1] > 0 ? 1.0f : -1.0f, 0.0f});
       }},
      {"the model surface",
       6,
       {{624, 3}, {628, 3}, {632, 3}},
       1,
       true,
       [&](const Vec& p, const Vec& d, uint32_t) {
         // Scaled by 3, the vertices are (3, 0, 0), (0, 3, 0) and (0, 0, 3), so each point of the
         // triangle has coordinates that sum to 3.
         EXPECT_NEAR(p[0] + p[1] + p[2], 3.0f, 1e-4f);
         EXPECT_NEAR(std::hypot(d[0], d[1], d[2]), 1.0f, 1e-5f);
       }},
      {"a model vertex",
       7,
       {{624, 3}, {628, 3}, {632, 3}},
       0,
       true,
       [&](const Vec& p, const Vec& d, uint32_t) {
         // A vertex has one coordinate of 3 and two of 0, which sum without rounding, so no
         // tolerance is needed.
         EXPECT_NEAR(p[0] + p[1] + p[2], 3.0f, 0.0f);
         near(d, {1, 1, 1});
       }},
      {"the model vertices in order",
       8,
       {{624, 1}, {628, 2}, {632, 3}},
       1,
       true,
       [&](const Vec& p, const Vec& d, uint32_t k) {
         Vec want = {0, 0, 0};
         // Serial k takes vertex k % 3, and the scale differs per axis to tell the vertices apart:
         // k = 4 gives vertex 1 at (0, 2, 0).
         want[k % 3] = static_cast<float>(k % 3 + 1);
         near(p, want);
         Vec axis = {0, 0, 0};
         axis[k % 3] = 1;
         near(d, axis);
       }},
      {"a model shape without a model",
       6,
       {},
       1,
       false,
       [&](const Vec& p, const Vec& d, uint32_t) {
         near(p, {0, 0, 0});
         near(d, {1, 1, 1});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectEmissionPlan e = Emission();
    e.fixed_seed = 1;
    e.seed = 11;
    if (c.model) {
      e.shape_model_source = 4;
      e.shape_model_name = "axes";
    }
    EffectRecordPlan r = QuadA(e);
    r.words.push_back({kFxQuadAShapeMode, c.shape});
    // Position value 7 keeps the spawn point and the spawn direction.
    r.words.push_back({kFxQuadAPositionMode, 7});
    r.floats.insert(r.floats.end(), c.floats.begin(), c.floats.end());
    r.bytes.push_back({kFxQuadAShapeFlag, c.flag});
    fx_emitter_rig::Options o;
    // The table goes to the cases without a model too, so their null shape_model shows that the
    // record decides and not the table.
    o.models = &models;
    Built b(Plan({r}), o);
    ASSERT_TRUE(b.created);
    FxEmitterNode* n = b.Node();
    EXPECT_EQ(n->shape_model, c.model ? model.data() : nullptr);
    // The shape's birth step has to come before the position's, which stores the spawn point and
    // direction the shape has set.
    EXPECT_EQ(Steps(n->lists.birth), (std::vector<FxStepFn>{kShapes[c.shape - 1].birth, kPosition[6].birth}));
    FxStepBuildContext bc = BuildContext(b.Record());
    EXPECT_EQ(FxQuadARecordSize(&bc, b.Record()), 24u) << "shapes own no record bytes";
    b.Update(1.0f);
    ASSERT_GE(n->live_particles, 2u);
    for (uint32_t k = 0; k < n->live_particles; ++k) {
      // Slots are read directly and not through live_index, so k is the serial only while the
      // particles fill the first slots in birth order. The six floats are the position step's 24
      // bytes: point, then direction.
      const float* slot = reinterpret_cast<const float*>(n->particles[k].record);
      c.check({slot[0], slot[1], slot[2]}, {slot[3], slot[4], slot[5]}, k);
    }
  }
}

}  // namespace
