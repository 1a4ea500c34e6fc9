// The FxTrail kind: its estimates, vertex sizes and draw description
// through the creation of trail emitters, the width-direction selector,
// the trail head and the point history through emission and update, the
// width and colour steps over hand-set step contexts, and the bend
// subdivision over hand-built windows of vertex pairs.
#include "effect/kinds/fx_trail.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/fx_step_rig.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_group.h"
#include "effect/runtime/fx_tree.h"
#include "system/vector_math.h"

namespace {

using fx_emitter_rig::Built;
using fx_emitter_rig::Options;
using fx_emitter_rig::Plan;
using qv::test::EffectEmissionPlan;
using qv::test::EffectRecordPlan;

// Wraps an emission plan in a trail record and leaves the kind's own words unset, so a test
// switches on just the fields it pushes afterwards.
EffectRecordPlan Trail(const EffectEmissionPlan& e) { return fx_emitter_rig::Emitter(kFxNodeTrail, e); }

// One point a time unit for ten units, each living five.
EffectEmissionPlan Points(int32_t life = 5) {
  // Life is in whole time units, and the fixed seed makes two emitters built from equal plans draw
  // the same random values, which the tests that compare records of separate builds rely on.
  EffectEmissionPlan e;
  e.emit_duration = 10;
  e.emit_count = 1;
  e.emit_interval = 1.0f;
  e.life_base = life;
  e.fixed_seed = 1;
  e.seed = 3;
  return e;
}

// The two flags are build inputs that do not come from the record; the width-direction selector is
// the one here that is tried with them set, so they default to clear.
FxStepBuildContext StepContext(const uint8_t* record, uint8_t flag_b = 0, uint8_t flag_c = 0) {
  FxStepBuildContext c = fx_emitter_rig::StepBuildContext(record);
  c.flag_b = flag_b;
  c.flag_c = flag_c;
  return c;
}

// The block hangs off the draw description through an untyped pointer, so this cast holds just for
// nodes of the trail kind. It gives access to the per-trail heads and the trail value lists.
FxTrailBlock* BlockOf(FxEmitterNode* n) { return static_cast<FxTrailBlock*>(n->draw_desc.kind_block); }

// The arguments are trails, points and whether to subdivide. Plain: 30 points give 60 vertices and
// the 2 joins between 3 trails give 4, so 64. Subdivided: 30 points in 3 trails have 27 segments,
// each with at most 99 inserted pairs, so 64 + 27 * 99 * 2 = 5410.
TEST(FxTrailBuildersTest, VertexEstimatesCountPairsJoinsAndTheWorstSubdivision) {
  EXPECT_EQ(FxTrailVertexEstimate(3, 30, false), 64u);
  EXPECT_EQ(FxTrailVertexEstimate(3, 30, true), 5410u);
  // A zero count on either side must give zero outright; the join term alone would otherwise leave
  // 4 vertices for three trails without points.
  for (bool sub : {false, true}) {
    EXPECT_EQ(FxTrailVertexEstimate(0, 30, sub), 0u);
    EXPECT_EQ(FxTrailVertexEstimate(3, 0, sub), 0u);
  }
  EXPECT_EQ(FxTrailVertexEstimate(1, 1, true), 2u) << "a single point has no segment";
}

// Checks that the memory counted before creation matches what the node then needs. A positive
// subdivision angle chooses the larger estimate; zero and negative angles both mean a plain trail.
TEST(FxTrailBuildersTest, AccountingCountsOneDrawItemPerNodeAlsoUnderTheWriterFlag) {
  for (float angle : {0.0f, -1.0f, 10.0f}) {
    SCOPED_TRACE(angle);
    EffectRecordPlan r = Trail(Points());
    r.floats.push_back({kFxTrailSubdivisionAngle, angle});
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    // Accounting covered the heads, the trail-list block and the lists.
    EXPECT_EQ(b.context.nodes.left, 0u);
    EXPECT_EQ(b.Node()->writer_choice, angle > 0 ? FxWriterChoice::kSubdivided : FxWriterChoice::kPlain);
    // The accounting is repeated on a new context for both flag values, because its totals add up
    // in the context. The trail draws as one item in either case, so the flag must not turn the 30
    // points into 30 draw items.
    for (uint8_t sorted : {0, 1}) {
      FxBuildContext fresh;
      fresh.scope.data = b.tree.data;
      fresh.sorted = sorted;
      FxTrailAccountMemory(&fresh, b.Record(), 3, 30);
      EXPECT_EQ(fresh.a, 1u);
      EXPECT_EQ(fresh.particles, 30u);
      EXPECT_EQ(fresh.emitters, 1u);
      // An untextured vertex takes 16 bytes, so three trails of 30 points need 16 * 64 = 1024
      // bytes plain and 16 * 5410 = 86560 subdivided.
      EXPECT_EQ(fresh.vertex_bytes, 16u * (angle > 0 ? 5410u : 64u));
    }
    // The size asked of the finished node must equal the accounted one for the same counts, or the
    // vertex memory set aside would not fit what is drawn.
    const FxDrawDesc& d = b.Node()->draw_desc;
    EXPECT_EQ(FxTrailGeometrySize(b.Record(), &d, 3, 30), 16u * (angle > 0 ? 5410u : 64u));
  }
}

// A layer's name decides whether it is bound, while the second-layer word also shapes the vertex.
// The sizes add up from 16 base bytes, 24 for each counted layer and 36 for the wide form: two
// wide layers give 16 + 48 + 36 = 100.
TEST(FxTrailBuildersTest, TextureNamesAndTheSecondLayerWordSetTheVertexSizeAndBindings) {
  using Names = std::array<std::string, 2>;
  // The count n and the bound names can disagree: a second layer that is switched on but has no
  // name brings the count down to 0, while the first name stays bound.
  struct Case {
    const char* what;
    Names names;
    uint32_t second_word;
    uint32_t n;
    uint32_t vertex_size;
    Names bound;
  };
  const Case cases[] = {
      {"a switched-on second layer without a name", {"smoke", ""}, 3, 0, 16, {"smoke", "(null)"}},
      {"the wide vertex, second name empty", {"smoke", ""}, 5, 0, 52, {"smoke", "(null)"}},
      {"one layer", {"smoke", "glow"}, 0, 1, 40, {"smoke", "glow"}},
      {"two layers", {"smoke", "glow"}, 1, 2, 64, {"smoke", "glow"}},
      {"two wide layers", {"smoke", "glow"}, 5, 2, 100, {"smoke", "glow"}},
      {"no first name: the second is not looked at", {"", "glow"}, 1, 0, 16, {"(null)", "(null)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectRecordPlan r = Trail(Points());
    r.strings = {{kFxTrailTextureName1, c.names[0]}, {kFxTrailTextureName2, c.names[1]}};
    r.words.push_back({kFxTrailSecondLayerMode, c.second_word});
    const uint32_t settings[2][2] = {{kFxTrailTexSetting1A, kFxTrailTexSetting1B},
                                     {kFxTrailTexSetting2A, kFxTrailTexSetting2B}};
    // The settings are 11 and 12 for the first layer and 21 and 22 for the second, so a word taken
    // from the wrong layer or the wrong slot shows up.
    for (uint32_t layer = 0; layer < 2; ++layer) {
      for (uint32_t w = 0; w < 2; ++w) r.words.push_back({settings[layer][w], 10 * (layer + 1) + w + 1});
    }
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    EXPECT_EQ(FxTrailTextureCount(&b.context, b.Record()), c.n);
    const FxDrawDesc& d = b.Node()->draw_desc;
    EXPECT_EQ(d.vertex_size, c.vertex_size);
    EXPECT_EQ(d.vertices_per_particle, 2u);
    EXPECT_EQ(d.primitive, 2u);
    for (uint32_t layer = 0; layer < 2; ++layer) {
      const FxTextureBinding& t = d.textures[layer];
      EXPECT_EQ(fx_emitter_rig::NameText(t.name), c.bound[layer]) << layer;
      // The record holds setting words for both layers in every case, so zeros here show that an
      // unbound layer's settings are left out of the description.
      const bool bound = c.bound[layer] != "(null)";
      EXPECT_EQ(t.word_a, bound ? 10 * (layer + 1) + 1 : 0u) << layer;
      EXPECT_EQ(t.word_b, bound ? 10 * (layer + 1) + 2 : 0u) << layer;
    }
  }
}

// Builds the same record with the alpha test off and on, so that a description which ignores the
// switch fails in one of the two passes.
TEST(FxTrailBuildersTest, RenderStatesParametersAndTheTwoBlocksComeFromTheRecord) {
  for (uint8_t alpha_test : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(alpha_test));
    EffectRecordPlan r = Trail(Points());
    fx_emitter_rig::AddDrawFields(
        &r, {1688, 1696, 1700, 508, 258, 259, 260, 263, {512, 168, 172, 176, 516, 544, 876, 880, 884}},
        alpha_test);
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    fx_emitter_rig::ExpectDrawDescription(b, alpha_test, 5);
    EXPECT_NE(b.Node()->draw_desc.kind_block, nullptr);
  }
}

// Takes 1 from the table room and then 16 from the node room, one at a time, so each region is
// shown to refuse creation on its own. Other tests here find no node memory left over, so the
// measured size has no slack to absorb the cut.
TEST(FxTrailBuildersTest, ShortRegionsFailCreation) {
  Options tables;
  tables.table_room_change = -1;
  EXPECT_FALSE(Built(Plan({Trail(Points())}), tables).created);
  Options nodes;
  nodes.node_room_change = -16;
  EXPECT_FALSE(Built(Plan({Trail(Points())}), nodes).created);
}

// The selector returns a code from two record words and the two build flags. Width modes 0 and 1
// ignore the facing mode. From mode 2 on, facing mode 1 gives the pair 5 and 6, and other facing
// modes give 7 and 8.
TEST(FxTrailSelectorsTest, WidthDirectionByModeFacingAndBuildFlags) {
  struct Case {
    uint32_t width_mode, facing_mode;
    uint32_t flag_b_set, flag_c_only, both_clear;
  };
  // Flag C alone picks the same code as flag B except in width mode 1. With mode 1, flag B gives 2
  // while flag C alone gives 1, the same as no flag; with mode 0 both give 4 and no flag gives 3.
  const Case cases[] = {
      {0, 0, 4, 4, 3}, {0, 1, 4, 4, 3}, {1, 0, 2, 1, 1}, {1, 1, 2, 1, 1},
      {2, 1, 6, 6, 5}, {7, 1, 6, 6, 5}, {2, 0, 8, 8, 7}, {3, 2, 8, 8, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "widthMode " << c.width_mode << " facingMode " << c.facing_mode);
    std::vector<uint8_t> record(kFxTrailRecordBytes, 0);
    std::memcpy(record.data() + kFxTrailWidthMode, &c.width_mode, 4);
    std::memcpy(record.data() + kFxTrailFacingMode, &c.facing_mode, 4);
    // This context has both flags set, so the first expected column covers flag B together with
    // flag C, not flag B by itself.
    FxStepBuildContext b = StepContext(record.data(), 1, 1);
    FxStepBuildContext only_c = StepContext(record.data(), 0, 1);
    FxStepBuildContext none = StepContext(record.data());
    EXPECT_EQ(FxTrailWidthDirectionSelect(&b, record.data()), c.flag_b_set);
    EXPECT_EQ(FxTrailWidthDirectionSelect(&only_c, record.data()), c.flag_c_only);
    EXPECT_EQ(FxTrailWidthDirectionSelect(&none, record.data()), c.both_clear);
  }
}

// The code counts down from 8: offset takes 2, rotation 1 and scale 4. Offset with scale is bit
// pattern 5, so 8 - 2 - 4 = 2.
TEST(FxTrailSelectorsTest, UvTransformFromTheLayersThreeWords) {
  // Offset, rotation, scale on: 1 .. 8 as the quads number them.
  const uint32_t want[8] = {8, 6, 7, 5, 4, 2, 3, 1};
  for (uint32_t bits = 0; bits < 8; ++bits) {
    std::vector<uint8_t> record(kFxTrailRecordBytes, 0);
    const uint32_t words[2][3] = {{kFxTrailTexOffsetMode1, kFxTrailTexRotateMode1, kFxTrailTexScaleMode1},
                                  {kFxTrailTexOffsetMode2, kFxTrailTexRotateMode2, kFxTrailTexScaleMode2}};
    for (uint32_t k = 0; k < 3; ++k) {
      const uint32_t on = (bits >> k) & 1;
      // The words of the second layer alone are written. The first layer's selector must therefore
      // stay at 8, the identity, whatever the second layer does.
      std::memcpy(record.data() + words[1][k], &on, 4);
    }
    EXPECT_EQ(FxTrailUvTransformSelect1(nullptr, record.data()), 8u) << bits;
    EXPECT_EQ(FxTrailUvTransformSelect2(nullptr, record.data()), want[bits]) << bits;
  }
}

// Point values are stored once per point and trail values once per trail, so the two sizes are
// measured apart. Width, rotation and position take 12 + 24 + 24 = 60 bytes in the point record
// and nothing in the trail's.
TEST(FxTrailListsTest, PointRowsAndTrailValueRowsOwnTheirBytes) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> words;
    uint32_t point_bytes, value_bytes;
  };
  const Case cases[] = {
      {"nothing on", {}, 0, 0},
      {"width, rotation and position",
       {{kFxTrailScaleMode, 4}, {kFxTrailRotationMode, 2}, {kFxTrailPositionMode, 3}},
       12 + 24 + 24,
       0},
      {"one colour, then two", {{kFxTrailColourMode, 3}}, 12, 0},
      {"two colours", {{kFxTrailColourMode, 12}}, 24, 0},
      {"alpha phase", {{kFxTrailAlphaMode, 6}}, 8, 0},
      {"a colour mode past the table", {{kFxTrailColourMode, 13}}, 0, 0},
      {"cell animations of both layers", {{kFxTrailTexAnimMode1, 1}, {kFxTrailTexAnimMode2, 12}}, 0, 16},
      {"flips own bytes from 4", {{kFxTrailTexFlipMode1, 3}, {kFxTrailTexFlipMode2, 4}}, 0, 4},
      {"offset, rotation and scale",
       {{kFxTrailTexOffsetMode1, 2}, {kFxTrailTexRotateMode2, 3}, {kFxTrailTexScaleMode1, 1}},
       0,
       24 + 36 + 12},
      {"colour scale and its alpha", {{kFxTrailTexColourMode2, 1}, {kFxTrailTexAlphaMode1, 3}}, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectRecordPlan r = Trail(Points());
    r.words.insert(r.words.end(), c.words.begin(), c.words.end());
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    // A new context is made for each measurement, so that nothing the first sizing leaves in it
    // can enter the second.
    FxStepBuildContext s = StepContext(b.Record());
    EXPECT_EQ(FxTrailRecordSize(&s, b.Record()), c.point_bytes);
    s = StepContext(b.Record());
    EXPECT_EQ(FxTrailValueRecordSize(&s, b.Record()), c.value_bytes);
    // Every trail value list ends in the two UV-transform builders.
    const FxTrailBlock* block = BlockOf(b.Node());
    // The draw list is there even when the trail owns no value bytes, so code that walks it must
    // not take it as a sign that a value record exists.
    ASSERT_NE(block->lists.draw, nullptr);
    // A head gets a value record exactly when the trail values need bytes; a reader must accept
    // null otherwise.
    EXPECT_EQ(block->heads[0].value_record != nullptr, c.value_bytes != 0);
    // Creation has used up the node memory to the last byte, so the sizing above and the layout
    // agree for this set of modes.
    EXPECT_EQ(b.context.nodes.left, 0u);
  }
}

// With every texture word 0 the trail values own no bytes: no value
// record, no birth or update list; the draw list keeps the two layers'
// identity UV transforms.
TEST(FxTrailHeadTest, WithoutTrailValuesTheHeadStillRunsItsClock) {
  // A life of two units, so that two updates are enough to carry the head past its end.
  Built b(Plan({Trail(Points(2))}));
  ASSERT_TRUE(b.created);
  FxEmitterNode* n = b.Node();
  FxTrailBlock* block = BlockOf(n);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->lists.birth, nullptr);
  EXPECT_EQ(block->lists.update, nullptr);
  ASSERT_NE(block->lists.draw, nullptr);
  // One UV-transform step for each of the two layers, although neither layer is switched on.
  EXPECT_EQ(block->lists.draw->count, 2u);
  FxStepBuildContext s = StepContext(b.Record());
  EXPECT_EQ(FxTrailValueRecordSize(&s, b.Record()), 0u);
  EXPECT_EQ(block->heads[0].value_record, nullptr);
  b.Update(0.5f);
  // This is a reference into the block, so the checks after the second update see the new age
  // without fetching the head again.
  const FxTrailHead& head = block->heads[0];
  // Head times are integers at 10000 ticks a unit: two units are 20000 and a half-unit step is
  // 5000.
  EXPECT_EQ(head.life, 20000);
  EXPECT_EQ(head.loop, 1);
  EXPECT_EQ(head.age, 5000);
  // The age wraps at the life: 0.5 + 2.0 units is 0.5 units into the next
  // pass.
  b.Update(2.0f);
  // 5000 + 20000 = 25000 ticks, less one life of 20000, leaves 5000.
  EXPECT_EQ(head.age, 5000);
}

// Repeats the life calculation beside the real one from the same random state. With base 4 and
// range 2 the span is 4, so the life is 2, 3, 4 or 5 units; the upper end of 6 is not reached.
TEST(FxTrailHeadTest, LifeComesFromOneDrawAndAZeroLifeLastsOneUnit) {
  struct Case {
    int32_t base, range;
  };
  for (const Case c : {Case{0, 0}, Case{3, 0}, Case{4, 2}}) {
    SCOPED_TRACE(testing::Message() << c.base << " +- " << c.range);
    EffectEmissionPlan e = Points();
    // The emission plan gets a life of 1 when the case asks for 0; the zero itself goes straight
    // into the record word below, so the trail's handling of it is what gets tested.
    e.life_base = c.base == 0 ? 1 : c.base;
    e.life_range = c.range;
    EffectRecordPlan r = Trail(e);
    r.words.push_back({kFxTrailLifeBase, static_cast<uint32_t>(c.base)});
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    FxEmitterNode* n = b.Node();
    // The state is copied before the reset, so the test can take the same next number that the
    // reset will take.
    FxRandom before = n->random;
    FxTrailResetPoints(&n->cycles[0], n);
    const uint32_t span = 2u * static_cast<uint32_t>(c.range);
    // A number is drawn even when the range is zero. Skipping it there would shift the random
    // values of everything that follows, which the comparison of the next numbers would catch.
    const uint32_t w = FxRandomNext(&before);
    int64_t life = int64_t{c.base} - c.range + (span == 0 ? 0 : w % span);
    // A life of zero would leave the age nothing to wrap at, so it becomes one unit, or 10000
    // ticks.
    if (life <= 0) life = 1;
    EXPECT_EQ(BlockOf(n)->heads[0].life, life * 10000);
    EXPECT_EQ(FxRandomNext(&n->random), FxRandomNext(&before)) << "exactly one draw";
  }
}

// In 32-bit arithmetic the base less the range is 0x7FFFFFFF units. At 10000 ticks a unit that is
// far beyond a 32-bit integer, so the life has to stop at the largest value instead of
// overflowing.
TEST(FxTrailHeadTest, AHugeLifeAndStepStayInTheTickRange) {
  EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{2.0f, 0.0f}};
  EffectRecordPlan r = Trail(e);
  r.words.push_back({kFxTrailLifeBase, 0xFFFFFFFFu});
  r.words.push_back({kFxTrailLifeRange, 0x80000000u});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  b.Update(0.5f);
  const FxTrailHead& head = BlockOf(b.Node())->heads[0];
  EXPECT_EQ(head.life, INT32_MAX);
  // A step of a billion units is 10^13 ticks, which does not fit in 32 bits either. The age must
  // still come out positive and no greater than the life.
  b.Update(1.0e9f);
  EXPECT_GT(head.age, 0);
  EXPECT_LE(head.age, head.life);
}

// The birth list stores the starting offset of 0.25 and the update list adds the velocity of 1 per
// unit. Both have run by the end of the first frame, so half a unit gives 0.75.
TEST(FxTrailHeadTest, TheBirthListWritesTheValueRecordAndUpdatesRunPerTrail) {
  EffectRecordPlan r = Trail(Points());
  r.words.push_back({kFxTrailTexOffsetMode1, 2});  // offset with velocity
  r.floats.push_back({kFxTrailTexPivot1 + 12, 0.25f});
  r.floats.push_back({kFxTrailTexPivot1 + 36, 1.0f});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  const FxTrailHead& head = BlockOf(b.Node())->heads[0];
  // The record exists because the offset mode owns bytes; the copy below depends on it.
  ASSERT_NE(head.value_record, nullptr);
  b.Update(0.5f);
  float offset[3];
  std::memcpy(offset, head.value_record, 12);
  EXPECT_NEAR(offset[0], 0.25f + 0.5f, 1e-5f);
}

// The points live in a ring of slots: once it is full, a new point takes the oldest one's slot.
// The list handed to drawing must still run from oldest to newest, since neighbours in it are
// joined by segments.
TEST(FxTrailPointsTest, ATrailListsItsLastPointsOldestFirstAndReArmingDropsThem) {
  Options o;
  o.particle_scale = 0.4f;  // four slots for ten points
  Built b(Plan({Trail(Points())}), o);
  ASSERT_TRUE(b.created);
  FxEmitterNode* n = b.Node();
  ASSERT_EQ(n->particle_capacity, 4u);
  for (int i = 0; i < 7; ++i) b.Update(1.0f);
  // More births than slots, so the ring has gone round at least once and slot order no longer
  // equals age order.
  EXPECT_GT(n->cycles[0].spawn_serial, 4u);
  const std::vector<uint32_t> listed = fx_emitter_rig::Listed(n);
  ASSERT_EQ(listed.size(), 4u);
  for (std::size_t k = 1; k < listed.size(); ++k) {
    EXPECT_GT(n->particles[listed[k - 1]].age, n->particles[listed[k]].age) << "oldest first";
  }
  // The write index is where the next point goes, so the newest point sits in the slot just before
  // it.
  EXPECT_EQ(listed.back() + 1, n->cycles[0].write_index) << "the newest point last";

  // Points living two units: the older of the last four have died.
  Built short_lived(Plan({Trail(Points(2))}), o);
  ASSERT_TRUE(short_lived.created);
  for (int i = 0; i < 7; ++i) short_lived.Update(1.0f);
  const std::vector<uint32_t> alive = fx_emitter_rig::Listed(short_lived.Node());
  // With a birth every unit and a life of two, fewer points are alive than there are slots, so
  // listing stops at the living ones and does not simply take the last four.
  EXPECT_LT(alive.size(), 4u);
  EXPECT_GE(alive.size(), 1u);

  // Re-arming the cycle: the next update lists none of the old points.
  FxTrailNodeTrigger(n, n->cycles[0].parent);
  // The serial counts the births since arming. Setting it back to zero disowns the old points,
  // whose data may still lie in the slots.
  EXPECT_EQ(n->cycles[0].spawn_serial, 0u);
  FxUpdateFrame frame = fx_emitter_rig::Frame(&b.tree, 0.1f);
  // Runs the update step by itself, so an old point left in the list would show. The head has
  // moved on by 0.1 units, which is 1000 ticks counted from zero.
  FxEmitterSimulate(n, &frame, false);
  EXPECT_EQ(n->live_particles, 0u);
  EXPECT_EQ(BlockOf(n)->heads[0].age, 1000) << "the head starts again";
}

// The points of a trail are drawn as one strip and cannot be sorted among other particles one by
// one, so the whole node enters the sort list once.
TEST(FxTrailPointsTest, TheNodeSortsAsOneEntry) {
  EffectRecordPlan r = Trail(Points());
  r.floats.push_back({kFxTrailSortBias, 2.5f});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  b.Update(3.0f);
  ASSERT_GT(b.Node()->live_particles, 1u);
  FxSortEntry entries[4];
  // There is room for four entries, so a node that added one for each point would move the cursor
  // further than expected.
  FxGatherFrame frame;
  frame.sort_cursor = entries;
  frame.sort_end = entries + 4;
  FxEmitterGatherSorted(b.Node(), &frame);
  ASSERT_EQ(frame.sort_cursor, entries + 1);
  EXPECT_EQ(entries[0].callback, b.Node()->writer);
  // The entry carries the node's own writer and the node as its argument, so whoever walks the
  // sorted list can write the trail without knowing its kind.
  EXPECT_EQ(entries[0].argument, b.Node());
  EXPECT_EQ(entries[0].depth, 0.0f);
  EXPECT_EQ(entries[0].second_key, 2.5f);
  EXPECT_EQ(entries[0].value, 0u);
}

// A draw context by hand: the point at `position` of width `s`, the scale
// reference S, the quaternion q, the angles in radians and the record's
// widthFactor f.
struct WidthRig {
  std::vector<uint8_t> record = std::vector<uint8_t>(kFxTrailRecordBytes, 0);
  // The three scales differ, so a result scaled by the wrong axis gives a different number.
  float scale[3] = {2.0f, 3.0f, 5.0f};
  // The identity rotation, with the scalar part last.
  float quaternion[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  FxGatherFrame frame;
  FxStepContext c;
  // The context keeps pointers to this rig's record, scale, quaternion and frame. A copied rig
  // would still point into the first one, so tests build each rig in place.
  explicit WidthRig(float f, float s = 0.5f) {
    std::memcpy(record.data() + kFxTrailWidthFactor, &f, 4);
    c.emitter_record = record.data();
    c.scale_ref = scale;
    c.rotation_ref = quaternion;
    c.particle_scale[0] = s;
    SetIdentityMatrix(&frame.camera);
    c.draw_args = &frame;
  }
  std::array<float, 3> H() const { return {c.half_width[0], c.half_width[1], c.half_width[2]}; }
};

void ExpectNear3(const std::array<float, 3>& got, const std::array<float, 3>& want) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << i;
}

// The half-width starts along the x axis with the length scale x * point width * factor, here 2 *
// 0.5 * 4 = 4. The cursor stays at 0 because these steps own no bytes in the point record.
TEST(FxTrailWidthTest, RotationFormsWithoutAnglesOrRotationLieAlongX) {
  for (FxStepFn step : {&FxStepTrailWidthRotZXY, &FxStepTrailWidthRotXYZ}) {
    WidthRig rig(4.0f);
    step(&rig.c);
    ExpectNear3(rig.H(), {2.0f * 0.5f * 4.0f, 0.0f, 0.0f});
    EXPECT_EQ(rig.c.cursor, 0u);
  }
}

// The half-width starts out along x, and a turn about x leaves a vector on that axis where it is.
// When that turn comes first, its angle therefore has no effect.
TEST(FxTrailWidthTest, TheXyzFormIgnoresTheXAngle) {
  WidthRig base(1.5f);
  base.c.angles[1] = 0.3f;
  base.c.angles[2] = -0.7f;
  // A turn of 0.4 radians about y, written with half the angle. It makes sure the emitter's
  // rotation takes part in the comparison.
  base.quaternion[1] = std::sin(0.2f);
  base.quaternion[3] = std::cos(0.2f);
  FxStepTrailWidthRotXYZ(&base.c);
  for (float ax : {0.5f, 1.0f, -2.0f, 3.0f}) {
    WidthRig rig(1.5f);
    std::memcpy(rig.c.angles, base.c.angles, sizeof rig.c.angles);
    std::memcpy(rig.quaternion, base.quaternion, sizeof rig.quaternion);
    // Set after the copy, which would otherwise put the base's zero angle back.
    rig.c.angles[0] = ax;
    FxStepTrailWidthRotXYZ(&rig.c);
    ExpectNear3(rig.H(), base.H());
  }
  // The z-x-y form does turn with it.
  WidthRig zxy(1.5f);
  zxy.c.angles[0] = 1.0f;
  zxy.c.angles[2] = 0.5f;
  FxStepTrailWidthRotZXY(&zxy.c);
  // The amount subtracted is the y that the z turn alone would give: 3 * 0.5 * 1.5 * sin(0.5),
  // about 1.08. The result must differ from it because of the x angle.
  EXPECT_GT(std::fabs(zxy.H()[1] - 3.0f * 0.5f * 1.5f * std::sin(0.5f)), 0.01f);
}

// Forms that take the record's factor collapse to zero length with it; the others keep scale x *
// width = 2 * 0.5 = 1. A trail in one of those forms cannot be hidden by a zero factor.
TEST(FxTrailWidthTest, AZeroFactorZeroesTheScaledAndRotationFormsOnly) {
  struct Case {
    const char* what;
    FxStepFn step;
    bool uses_factor;
  };
  const Case cases[] = {
      {"rotation z-x-y", &FxStepTrailWidthRotZXY, true},
      {"rotation x-y-z", &FxStepTrailWidthRotXYZ, true},
      {"camera right scaled", &FxStepTrailWidthCameraRightScaled, true},
      {"camera right", &FxStepTrailWidthCameraRight, false},
      {"facing the eye scaled", &FxStepTrailWidthFacingEyeScaled, true},
      {"facing the eye", &FxStepTrailWidthFacingEye, false},
      {"facing the view scaled", &FxStepTrailWidthFacingViewScaled, true},
      {"facing the view", &FxStepTrailWidthFacingView, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WidthRig rig(0.0f);
    rig.c.world_position[2] = 4.0f;  // in front of the eye and the view
    c.step(&rig.c);
    // Lengths are compared because the eight forms point in different directions.
    const float length =
        std::sqrt(rig.H()[0] * rig.H()[0] + rig.H()[1] * rig.H()[1] + rig.H()[2] * rig.H()[2]);
    EXPECT_NEAR(length, c.uses_factor ? 0.0f : 2.0f * 0.5f, 1e-5f);
  }
}

// With scale 2 and width 0.5 the unscaled forms have length 1, so the results below are plain
// directions. The scaled forms multiply them by the factor 3.
TEST(FxTrailWidthTest, CameraAndFacingDirections) {
  WidthRig rig(3.0f);
  // A camera turned a quarter about y: right axis (0, 0, -1), up (0, 1, 0),
  // standing at (1, 0, 0).
  Matrix44& m = rig.frame.camera;
  SetIdentityMatrix(&m);
  const float rows[4][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}};
  // Row 0 is the right axis, row 1 the up axis and row 3 the camera's position; the fourth column
  // keeps its identity values.
  for (int r = 0; r < 4; ++r) {
    for (int j = 0; j < 3; ++j) m.At(r, j) = rows[r][j];
  }
  FxStepTrailWidthCameraRight(&rig.c);
  ExpectNear3(rig.H(), {0.0f, 0.0f, -1.0f});
  FxStepTrailWidthCameraRightScaled(&rig.c);
  ExpectNear3(rig.H(), {0.0f, 0.0f, -3.0f});
  // From the eye at (1, 0, 0) to the point at (1, 0, 5): across it in the
  // up-plane, d x up = (0, 0, 1) x (0, 1, 0) = (-1, 0, 0).
  rig.c.world_position[0] = 1.0f;
  rig.c.world_position[2] = 5.0f;
  FxStepTrailWidthFacingEye(&rig.c);
  ExpectNear3(rig.H(), {-1.0f, 0.0f, 0.0f});
  // From the draw position at (1, 0, 9): the other way.
  rig.c.draw_position[0] = 1.0f;
  rig.c.draw_position[2] = 9.0f;
  // The direction is now (0, 0, 5 - 9), or (0, 0, -1) at unit length, and its cross product with
  // up is (1, 0, 0). Times the factor this is (3, 0, 0).
  FxStepTrailWidthFacingViewScaled(&rig.c);
  ExpectNear3(rig.H(), {3.0f, 0.0f, 0.0f});
}

// The direction from the eye to the point has no length here, so it cannot be normalised. The
// steps must write zeros, not a division by zero.
TEST(FxTrailWidthTest, APointAtTheEyeGetsAZeroHalfWidth) {
  WidthRig rig(2.0f);
  rig.frame.camera.At(3, 0) = 1.0f;
  rig.frame.camera.At(3, 1) = 2.0f;
  rig.c.world_position[0] = 1.0f;
  rig.c.world_position[1] = 2.0f;
  for (FxStepFn step : {&FxStepTrailWidthFacingEye, &FxStepTrailWidthFacingEyeScaled}) {
    // A stale value is put in first, so a step that returned early without writing the half-width
    // would fail.
    rig.c.half_width[0] = 9.0f;
    step(&rig.c);
    ExpectNear3(rig.H(), {0.0f, 0.0f, 0.0f});
  }
  rig.c.draw_position[0] = 1.0f;
  rig.c.draw_position[1] = 2.0f;
  for (FxStepFn step : {&FxStepTrailWidthFacingView, &FxStepTrailWidthFacingViewScaled}) {
    rig.c.half_width[0] = 9.0f;
    step(&rig.c);
    ExpectNear3(rig.H(), {0.0f, 0.0f, 0.0f});
  }
}

// The record is seen as floats, so colour k starts at float 3 * k, or byte 12 * k: the plus edge's
// colour is 0 and the minus edge's is 1.
struct ColourRig : FxStepRig {
  ColourRig() : FxStepRig(kFxTrailRecordBytes, 11) {}
  std::array<float, 3> At(int k) const { return {record[3 * k], record[3 * k + 1], record[3 * k + 2]}; }
};

// With the ranges at zero the random draws add nothing, so the stored colours are the bases
// clamped to 0 to 1: (0.2, 1.5, -0.3) is stored as (0.2, 1, 0).
TEST(FxTrailColourTest, RangesOfZeroGiveTheClampedBasesToTheTwoEdges) {
  ColourRig rig;
  rig.Triple(kFxTrailColourBase1, 0.2f, 1.5f, -0.3f);
  rig.Triple(kFxTrailColourBase2, 0.9f, 0.0f, 1.0f);
  const auto field = [&](uint32_t at) { return reinterpret_cast<const float*>(rig.data.base() + at); };
  FxStepTrailColour2RangeInitLinked(&rig.c, field(kFxTrailColourBase1), field(kFxTrailColourRange1),
                                    field(kFxTrailColourBase2), field(kFxTrailColourRange2));
  // Two colours of three floats. The cursor tells the next step where its own bytes begin, so a
  // step must advance by exactly what it stores.
  EXPECT_EQ(rig.c.cursor, 24u);
  EXPECT_EQ(rig.At(0), (std::array<float, 3>{0.2f, 1.0f, 0.0f}));
  EXPECT_EQ(rig.At(1), (std::array<float, 3>{0.9f, 0.0f, 1.0f}));
  // Back to the start of the record, so the output step reads the bytes the init step has just
  // written.
  rig.Begin();
  FxOutTrailColour2(&rig.c);
  EXPECT_EQ(rig.c.cursor, 24u);
  EXPECT_EQ(rig.c.corner_colours[0][1], 1.0f) << "plus edge";
  EXPECT_EQ(rig.c.corner_colours[1][0], 0.9f) << "minus edge";
  rig.Begin();
  FxOutTrailColour(&rig.c);
  // The single-colour output reads the first 12 bytes and stops; a trail in that mode owns no
  // second colour.
  EXPECT_EQ(rig.c.cursor, 12u);
  EXPECT_EQ(rig.c.corner_colours[1][0], 0.2f) << "one colour for both edges";
}

// A node's first point record after a few updates, for colour mode
// `mode`, and the node's step lists.
struct ColourNode {
  std::vector<uint8_t> record;
  std::vector<FxStepFn> steps;
};
// The emitter is destroyed on return, so the record bytes and the step pointers are copied out.
ColourNode PointColours(uint32_t mode) {
  EffectRecordPlan r = Trail(Points());
  r.words.push_back({kFxTrailColourMode, mode});
  r.floats.push_back({kFxTrailColourBase1, 0.5f});
  r.floats.push_back({kFxTrailColourRange1, 0.4f});
  // The two colours get their bases and ranges in different components, so mixing up the colours
  // or their fields changes the bytes.
  r.floats.push_back({kFxTrailColourBase2 + 4, 0.5f});
  r.floats.push_back({kFxTrailColourRange2 + 8, 0.3f});
  Built b(Plan({r}));
  EXPECT_TRUE(b.created);
  b.Update(2.5f);
  const FxEmitterNode* n = b.Node();
  EXPECT_GT(n->live_particles, 1u);
  ColourNode out;
  const uint8_t* first = n->particles[0].record;
  // Two colours fill 24 bytes; the modes compared through this helper own both.
  out.record.assign(first, first + 24);
  // The lists are joined in the order birth, update, draw. A list without steps can be null, so
  // each is checked first.
  for (const FxStepList* list : {n->lists.birth, n->lists.update, n->lists.draw}) {
    if (list != nullptr) out.steps.insert(out.steps.end(), list->steps, list->steps + list->count);
  }
  return out;
}

// Modes 7, 8, 11 and 12 repeat 5, 6, 9 and 10. Equal seeds mean the bytes match just when the same
// draws are made in the same order, and the step comparison shows that the very same functions are
// used.
TEST(FxTrailColourTest, RepeatedModesGiveTheSameValuesFromTheSameRandomState) {
  for (auto [mode, same_as] : {std::pair{7u, 5u}, {8u, 6u}, {11u, 9u}, {12u, 10u}}) {
    SCOPED_TRACE(mode);
    const ColourNode got = PointColours(mode);
    const ColourNode want = PointColours(same_as);
    EXPECT_EQ(got.record, want.record);
    EXPECT_EQ(got.steps, want.steps);
  }
  const ColourNode linked = PointColours(5);
  // Guards the comparisons above: two records of zeros would be equal too.
  EXPECT_NE(linked.record, std::vector<uint8_t>(24, 0));
  EXPECT_NE(linked.record, PointColours(6).record) << "linked and independent draws differ";
}

// The first track rises from 0.25 to 0.75 in red with green held at 2. The second holds red at -1
// and rises from 0.125 to 0.375 in green. The values outside 0 to 1 show that clamping applies to
// both edges.
TEST(FxTrailColourTest, CurveFormsReadEachEdgesTrackAndClamp) {
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked);
    ColourRig rig;
    rig.data.Add3(kFxTrailColourTrack1, {qv::test::SameKey3({1, 0, 0, 0, 0}, 0.25f, 2.0f, 0.5f),
                                         qv::test::SameKey3({1, 0, 0, 0, 1}, 0.75f, 2.0f, 0.5f)});
    rig.data.Add3(kFxTrailColourTrack2, {qv::test::SameKey3({1, 0, 0, 0, 0}, -1.0f, 0.125f, 1.0f),
                                         qv::test::SameKey3({1, 0, 0, 0, 1}, -1.0f, 0.375f, 1.0f)});
    const void* t1 = rig.data.track(kFxTrailColourTrack1);
    const void* t2 = rig.data.track(kFxTrailColourTrack2);
    // The range fields are zero, so the random part adds nothing and the results are the curve
    // values alone.
    const float* no_range = reinterpret_cast<const float*>(rig.data.base() + kFxTrailColourRange1);
    (linked ? &FxStepTrailColour2CurveRandInitB : &FxStepTrailColour2CurveRandInit)(&rig.c, t1, no_range, t2,
                                                                                    no_range);
    EXPECT_EQ(rig.c.cursor, 24u);
    EXPECT_EQ(rig.At(0), (std::array<float, 3>{0.25f, 1.0f, 0.5f}));
    EXPECT_EQ(rig.At(1), (std::array<float, 3>{0.0f, 0.125f, 1.0f}));
    rig.Begin();
    // Halfway through the life the first track's red is (0.25 + 0.75) / 2 = 0.5 and the second's
    // green is (0.125 + 0.375) / 2 = 0.25.
    rig.c.normalized_age = 0.5f;
    (linked ? &FxStepTrailColour2CurveRandB : &FxStepTrailColour2CurveRand)(&rig.c, t1, no_range, t2,
                                                                            no_range);
    EXPECT_EQ(rig.c.cursor, 24u);
    EXPECT_NEAR(rig.At(0)[0], 0.5f, 1e-6f);
    EXPECT_NEAR(rig.At(1)[1], 0.25f, 1e-6f);
    rig.Begin();
    (linked ? &FxStepTrailColourCurveRandB : &FxStepTrailColourCurveRand)(&rig.c, t2, no_range);
    // The single-colour form stores one colour at the front of the record. It is given the second
    // track, so its red of -1 comes out as 0.
    EXPECT_EQ(rig.c.cursor, 12u);
    EXPECT_EQ(rig.At(0)[0], 0.0f);
  }
}

// Mode 0 has no colour step, so the reset white must survive the draw list. Mode 1 takes the base
// colour, whose red is 0.25, for both edges.
TEST(FxTrailColourTest, WithoutAColourModeTheEdgesStayWhite) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    EffectRecordPlan r = Trail(Points());
    r.words.push_back({kFxTrailColourMode, mode});
    r.floats.push_back({kFxTrailColourBase1, 0.25f});
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    b.Update(1.5f);
    FxEmitterNode* n = b.Node();
    ASSERT_GT(n->live_particles, 0u);
    FxGatherFrame frame;
    const float eye[3] = {0.0f, 0.0f, 0.0f};
    FxStepContext c;
    // The pass setup comes first, then the per-particle reset that puts the white in place, then
    // the steps. Running the steps before the reset would lose their colours.
    FxBeginDrawPass(&c, n->record, &frame, eye);
    FxBeginDrawParticle(&c, n->particles[n->live_index[0]].record, n->particles[0].world_position);
    for (uint32_t i = 0; i < n->lists.draw->count; ++i) n->lists.draw->steps[i](&c);
    const float want = mode == 0 ? 1.0f : 0.25f;
    EXPECT_EQ(c.corner_colours[0][0], want);
    EXPECT_EQ(c.corner_colours[1][0], want);
  }
}

// Windows of vertex pairs (position, colour word, one layer's u, v and
// colour scale) along points with a zero half-width.
struct Window {
  // Position 12 bytes, colour word 4, u and v 8, colour scale 16.
  static constexpr uint32_t kSize = 40;
  // Eight vertices are four pairs, the number of points a spline segment needs: its two ends and
  // one neighbour on either side.
  std::vector<uint8_t> bytes = std::vector<uint8_t>(8 * kSize, 0);
  void Point(uint32_t slot, std::array<float, 3> p) {
    // Both edges get the same position, so the inserted positions can be checked against the
    // points themselves.
    for (uint32_t edge = 0; edge < 2; ++edge) std::memcpy(Vertex(slot, edge), p.data(), 12);
  }
  uint8_t* Vertex(uint32_t slot, uint32_t edge) { return bytes.data() + (2 * slot + edge) * kSize; }
  const uint8_t* Pair(uint32_t slot) const { return bytes.data() + 2 * slot * kSize; }
};

// A point one unit from (1, 0, 0), so the segment leading to it makes the given angle with a first
// segment that runs along x.
std::array<float, 3> Turned(float degrees) {
  const float r = degrees * 0.017453292f;
  return {1.0f + std::cos(r), std::sin(r), 0.0f};
}

// The pairs FxTrailSubdivide writes for the last segment of (0, 0, 0),
// (1, 0, 0) and a third point turned `bend` degrees, less the last pair.
uint32_t InsertedAtBend(float bend, float threshold) {
  Window w;
  w.Point(0, {0.0f, 0.0f, 0.0f});
  w.Point(1, {1.0f, 0.0f, 0.0f});
  w.Point(2, Turned(bend));
  // At most 99 inserted pairs and the closing pair are written, which is 200 vertices, so 202
  // leave one pair to spare.
  std::vector<uint8_t> out(202 * Window::kSize);
  const uint8_t* end =
      FxTrailSubdivide(threshold * 0.017453292f, 2, out.data(), w.bytes.data(), 1, Window::kSize);
  return static_cast<uint32_t>((end - out.data()) / (2 * Window::kSize)) - 1;
}

// The count is how many whole thresholds fit into the bend, up to 99: 25 at 10 gives 2, 45 at 50
// gives 0 and 179.9 at 1 is cut to 99. No non-zero bend in the table is an exact multiple of its
// threshold, where rounding in radians could tip the count.
TEST(FxTrailSubdivisionTest, InsertedPairsFollowTheBendAndTheThreshold) {
  struct Case {
    float bend, threshold;
    uint32_t inserted;
  };
  const Case cases[] = {
      {25, 10, 2}, {5, 10, 0}, {89, 10, 8},     {90, 50, 1},
      {91, 10, 9}, {0, 10, 0}, {179.9f, 1, 99}, {45, 50, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InsertedAtBend(c.bend, c.threshold), c.inserted) << c.bend << " at " << c.threshold;
  }
  // A full turn back: 180 degrees.
  const float a[3] = {1, 0, 0};
  const float b[3] = {-1, 0, 0};
  EXPECT_EQ(FxTrailInsertCount(FxTrailBendAngle(a, b), 0.017453292f), 99u);
  // A segment without length has no direction.
  const float none[3] = {0.0005f, 0, 0};
  // A length of 0.0005 is too short to give a direction, so the bend counts as zero and nothing is
  // inserted. This keeps points that lie on top of each other from causing spurious curves.
  EXPECT_EQ(FxTrailBendAngle(a, none), 0.0f);
  const float perpendicular[3] = {0, 1, 0};
  EXPECT_NEAR(FxTrailBendAngle(a, perpendicular), 1.5707963f, 1e-6f) << "a right angle bends";
}

// One segment has no neighbour to bend against, so nothing is inserted. The first pair is left out
// because the walk over the points has already put it into the output.
TEST(FxTrailSubdivisionTest, ATrailOfTwoPointsOutputsOnlyItsLastPair) {
  Window w;
  w.Point(0, {0.0f, 0.0f, 0.0f});
  w.Point(1, {1.0f, 0.0f, 0.0f});
  // Marks the first colour byte, so the comparison shows that the closing pair is copied whole and
  // not just its position.
  w.Vertex(1, 0)[12] = 77;
  std::vector<uint8_t> out(4 * Window::kSize);
  const uint8_t* end = FxTrailSubdivide(0.01f, 1, out.data(), w.bytes.data(), 1, Window::kSize);
  ASSERT_EQ(end - out.data(), 2 * Window::kSize);
  EXPECT_EQ(std::memcmp(out.data(), w.Pair(1), 2 * Window::kSize), 0);
}

float F(const uint8_t* at) {
  float v;
  std::memcpy(&v, at, 4);
  return v;
}

TEST(FxTrailSubdivisionTest, TheFirstSegmentAtARightAngleInsertsOnTheSpline) {
  // Points 0 to 2 arrive in slots 0 to 2 as the writer fills them.
  Window w;
  std::vector<uint8_t> out(16 * Window::kSize);
  uint8_t* cursor = out.data();
  uint32_t slot = 0;
  const std::array<float, 3> points[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  // The bend of 90 degrees holds one threshold of 50, so the segment gets one pair, at its middle.
  const float theta = 50 * 0.017453292f;
  for (uint32_t i = 0; i < 3; ++i) {
    w.Point(slot, points[i]);
    // Skip
    FxTrailSubdivideSegment(&FxTrailSplineInsert1, nullptr, theta, &slot, &cursor, w.bytes.data(), i,
                            Window::kSize, true);
  }
  EXPECT_EQ(slot, 3u);
  // Point 0's pair, one inserted pair, point 1's pair.
  ASSERT_EQ(cursor - out.data(), 6 * Window::kSize);
  // Halfway along a Catmull-Rom segment the four points weigh -1/16, 9/16, 9/16 and -1/16. With
  // the missing point before the trail replaced by point 0, x is 9/16 - 1/16 = 0.5 and y is -1/16
  // = -0.0625.
  for (uint32_t edge = 0; edge < 2; ++edge) {
    const uint8_t* v = out.data() + (2 + edge) * Window::kSize;
    EXPECT_NEAR(F(v), 0.5f, 1e-6f);
    EXPECT_NEAR(F(v + 4), -0.0625f, 1e-6f);
    EXPECT_NEAR(F(v + 8), 0.0f, 1e-6f);
  }
  EXPECT_EQ(F(out.data() + 4 * Window::kSize), 1.0f);
}

// The points lie on a line at x = 0 to 3, so the inserted pair falls at x = 1.5, halfway between
// the second and third points.
TEST(FxTrailSubdivisionTest, InsertedVerticesInterpolateColourAndFirstLayerAndCopyTheRest) {
  Window w;
  for (uint32_t slot = 0; slot < 4; ++slot) w.Point(slot, {static_cast<float>(slot), 0, 0});
  for (uint32_t edge = 0; edge < 2; ++edge) {
    uint8_t* p1 = w.Vertex(1, edge);
    uint8_t* p2 = w.Vertex(2, edge);
    const uint8_t c1[4] = {0, 255, 10, 200};
    const uint8_t c2[4] = {255, 0, 20, 200};
    std::memcpy(p1 + 12, c1, 4);
    std::memcpy(p2 + 12, c2, 4);
    const float uv1[2] = {0.0f, 1.0f};
    const float uv2[2] = {1.0f, 3.0f};
    std::memcpy(p1 + 16, uv1, 8);
    std::memcpy(p2 + 16, uv2, 8);
    const float scale1[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float scale2[4] = {0.9f, 0.9f, 0.9f, 0.9f};
    std::memcpy(p1 + 24, scale1, 16);
    std::memcpy(p2 + 24, scale2, 16);
  }
  // The spline gets its four points as pointers to pairs, and the middle two are the ends of the
  // segment being filled.
  const uint8_t* pairs[4] = {w.Pair(0), w.Pair(1), w.Pair(2), w.Pair(3)};
  std::vector<uint8_t> out(2 * Window::kSize);
  ASSERT_EQ(FxTrailSplineInsert1(out.data(), pairs, 1, Window::kSize), out.data() + out.size());
  for (uint32_t edge = 0; edge < 2; ++edge) {
    const uint8_t* v = out.data() + edge * Window::kSize;
    EXPECT_NEAR(F(v), 1.5f, 1e-6f);
    // The middle of 0 and 255 is 127.5, and the fraction is dropped when the byte is stored, in
    // either direction of change.
    EXPECT_EQ(v[12], 127);
    EXPECT_EQ(v[13], 127);
    EXPECT_EQ(v[14], 15);
    EXPECT_EQ(v[15], 200);
    EXPECT_EQ(F(v + 16), 0.5f);
    // Halfway from 1 to 3; texture coordinates are interpolated in a straight line, not along the
    // spline.
    EXPECT_EQ(F(v + 20), 2.0f);
    EXPECT_EQ(F(v + 24), 0.1f) << "the colour scale is P1's";
    EXPECT_EQ(F(v + 36), 0.4f);
  }
}

// A trail walked point by point as the subdividing writer does: the
// pairs written into the window, the segments as their points arrive, the
// last segment at the end.
std::vector<std::array<float, 3>> Walked(const std::vector<std::array<float, 3>>& points, float threshold,
                                         bool first_trail) {
  Window w;
  std::vector<uint8_t> out(512 * Window::kSize);
  uint8_t* cursor = out.data();
  uint32_t slot = 0;
  const float theta = threshold * 0.017453292f;
  // The call moves the slot on and keeps the window from growing past its four pairs, so the next
  // point must be written wherever the slot then stands.
  for (uint32_t i = 0; i < points.size(); ++i) {
    w.Point(slot, points[i]);
    FxTrailSubdivideSegment(&FxTrailSplineInsert1, nullptr, theta, &slot, &cursor, w.bytes.data(), i,
                            Window::kSize, first_trail);
  }
  // The closing call needs the window index of the last point: 1 in a trail of two points, 2 in a
  // longer one, whose window has moved down as points came in.
  const uint32_t last = points.size() == 2 ? 1 : 2;
  cursor = FxTrailSubdivide(theta, last, cursor, w.bytes.data(), 1, Window::kSize);
  std::vector<std::array<float, 3>> positions;
  for (const uint8_t* v = out.data(); v < cursor; v += Window::kSize)
    positions.push_back({F(v), F(v + 4), F(v + 8)});
  return positions;
}

TEST(FxTrailSubdivisionTest, AWalkOutputsEveryPairOnceInOrderWithTheInsertsBeforeTheirEnd) {
  // Straight on: the strip is the points' pairs alone.
  const std::vector<std::array<float, 3>> line = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}};
  std::vector<std::array<float, 3>> got = Walked(line, 10, true);
  // Five points with two edges each, and no inserts on a straight line.
  ASSERT_EQ(got.size(), 10u);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], line[i / 2]) << i;
  // A trail after the first starts with a copy of its first plus vertex.
  got = Walked(line, 10, false);
  // Ten vertices and the repeated one. Repeating vertices in a strip makes triangles without area,
  // which lets one strip run on from trail to trail without a visible face between them.
  ASSERT_EQ(got.size(), 11u);
  EXPECT_EQ(got[0], line[0]);
  // Two points: their pairs, nothing between.
  EXPECT_EQ(Walked({{0, 0, 0}, {1, 0, 0}}, 1, true).size(), 4u);
  // A zig-zag of right angles. The first and the last segment bend at a
  // right angle and get one pair each; an inner segment compares the
  // segments on either side of it, which run parallel here, so it gets
  // none. Every point still ends its run.
  const std::vector<std::array<float, 3>> zig = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 2, 0}};
  got = Walked(zig, 50, true);
  // Five points and two inserts are seven pairs, or 14 vertices. The inserts start at vertices 2
  // and 10, which moves point 1 to vertex 4 and point 4 to vertex 12.
  ASSERT_EQ(got.size(), 2u * (5 + 2));
  const std::size_t plus_at[5] = {0, 4, 6, 8, 12};
  for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(got[plus_at[k]], zig[k]) << "point " << k;
  EXPECT_NEAR(got[2][1], -0.0625f, 1e-6f) << "the first segment's insert";
  // The mirror of the first segment, with the end point doubled instead: -1/16 * 1 + 9/16 * 2 +
  // 9/16 * 2 - 1/16 * 2 = 2.0625.
  EXPECT_NEAR(got[10][0], 2.0625f, 1e-6f) << "the last segment's insert";
}

// The group's burst of three particles arms three cycles of one trail node. They share the node's
// slots and lists, so what keeps them apart is a head, a value record and a point history for
// each.
TEST(FxTrailPointsTest, EachGroupParticleArmsATrailWithItsOwnHeadAndValueRecord) {
  EffectRecordPlan group = qv::test::EffectRecord(0, "group");
  EffectEmissionPlan burst;
  burst.burst_mode = 1;
  burst.bursts = {{3.0f, 0.0f}};
  burst.life_base = 10;
  EXPECT_TRUE(qv::test::AddEmission(&group, burst));
  EffectRecordPlan trail = Trail(Points());
  // A random colour scale gives each trail 12 bytes of its own, drawn at its birth with a range of
  // 0.5.
  trail.words.push_back({kFxTrailTexColourMode1, 1});
  trail.floats.push_back({kFxTrailTexColourRange1, 0.5f});
  group.children.push_back(trail);
  Built b(Plan({group}));
  ASSERT_TRUE(b.created);
  b.Update(1.5f);
  // The casts follow the plan built above: the root's entry is the group and the group's first
  // child is the trail node.
  const auto* g = static_cast<const FxGroupNode*>(b.Entry().node);
  ASSERT_NE(g->children, nullptr);
  FxEmitterNode* n = static_cast<FxEmitterNode*>(g->children->entries[0].node);
  ASSERT_EQ(n->cycle_capacity, 3u);
  EXPECT_EQ(n->active_cycles, 3u);
  const FxTrailBlock* block = BlockOf(n);
  std::vector<std::array<float, 3>> scales;
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const FxTrailHead& head = block->heads[i];
    EXPECT_EQ(head.loop, 1);
    EXPECT_EQ(head.life, 50000);
    EXPECT_GT(head.age, 0);
    // The value records lie back to back, 12 bytes apart in head order, so a wrong record size
    // would make neighbouring trails overwrite each other.
    EXPECT_EQ(head.value_record, block->heads[0].value_record + 12 * i);
    std::array<float, 3> scale;
    std::memcpy(scale.data(), head.value_record, 12);
    scales.push_back(scale);
    EXPECT_GT(n->cycles[i].live_count, 0u) << "each trail has points of its own";
  }
  EXPECT_NE(scales[0], scales[1]) << "every trail draws its own values";
  EXPECT_NE(scales[1], scales[2]);
}

}  // namespace
