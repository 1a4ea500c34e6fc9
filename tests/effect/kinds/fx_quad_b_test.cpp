// The FxQuadB builder set through the creation of FxQuadB emitters (vertex
// sizes, draw description, texture bindings, draw block, accounting), its
// selectors and record sizes, the bindings of its step tables to its own
// record fields, and its colour steps over hand-set step contexts.
#include "effect/kinds/fx_quad_b.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/fx_step_rig.h"
#include "effect/kinds/fx_quad_writers.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/steps/fx_colour_steps.h"
#include "effect/particle/steps/fx_transform_steps.h"
#include "support/fx_track_writer.h"

namespace {

using fx_emitter_rig::Built;
using fx_emitter_rig::Options;
using fx_emitter_rig::Plan;
using fx_emitter_rig::QuadB;
using qv::test::EffectEmissionPlan;
using qv::test::EffectRecordPlan;
using qv::test::SameKey3;

// Only the sorting test passes a 1 here; all the other tests build unsorted emitters.
EffectEmissionPlan Emission(uint8_t depth_sort = 0) { return fx_emitter_rig::SmallEmission(depth_sort); }
using fx_emitter_rig::NameText;

// In these cases the texture count comes from the second-layer word and the names together, and
// the vertex size follows from both. The plain vertex takes 16 bytes and each counted layer adds
// 24, giving 40 and 64. Word 5 adds 36 more, so 52 without textures and 100 with two. The count
// and the bindings are separate results: word 3 with one name counts no textures yet still binds
// "smoke", and word 0 with two names counts one but binds both.
TEST(FxQuadBBuildersTest, TextureNamesAndTheSecondLayerWordSetTheVertexSizeAndBindings) {
  using Names = std::array<std::string, 2>;
  struct Case {
    const char* what;
    Names names;  // of layers 1 and 2
    uint32_t second_word;
    uint32_t n;
    uint32_t vertex_size;
    // A second name is not enough for a binding: in the last case the first name is empty, and
    // both layers end up clear although the second says "glow".
    Names bound;  // "(null)": a clear binding
  };
  const Case cases[] = {
      {"a switched-on second layer without a name", {"smoke", ""}, 3, 0, 16, {"smoke", "(null)"}},
      {"the wide vertex with both layers", {"smoke", "glow"}, 5, 2, 100, {"smoke", "glow"}},
      {"one layer", {"smoke", ""}, 0, 1, 40, {"smoke", "(null)"}},
      {"the second layer is bound whatever its word", {"smoke", "glow"}, 0, 1, 40, {"smoke", "glow"}},
      {"two layers", {"smoke", "glow"}, 1, 2, 64, {"smoke", "glow"}},
      {"the wide vertex without textures", {"", "glow"}, 5, 0, 52, {"(null)", "(null)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectRecordPlan r = QuadB(Emission());
    r.strings = {{64, c.names[0]}, {80, c.names[1]}};
    r.words.push_back({1840, c.second_word});
    // wordA and wordB of each layer.
    const uint32_t settings[2][2] = {{1844, 1852}, {1848, 1856}};
    for (uint32_t layer = 0; layer < 2; ++layer) {
      // Gives each setting its own value, 11 and 12 for layer 1 and 21 and 22 for layer 2, so a
      // swapped layer or a swapped word shows up in the binding checks. The fields interleave by
      // layer in the record: 1844 and 1848 are the first words, 1852 and 1856 the second.
      for (uint32_t w = 0; w < 2; ++w) r.words.push_back({settings[layer][w], 10 * (layer + 1) + w + 1});
    }
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    EXPECT_EQ(FxQuadBTextureCount(&b.context, b.Record()), c.n);
    EXPECT_EQ(FxQuadBVertexSize(&b.context, b.Record()), c.vertex_size);
    const FxDrawDesc& d = b.Node()->draw_desc;
    EXPECT_EQ(d.vertex_size, c.vertex_size);
    EXPECT_EQ(d.vertices_per_particle, 6u);
    EXPECT_EQ(d.primitive, 1u);
    for (uint32_t layer = 0; layer < 2; ++layer) {
      const FxTextureBinding& t = d.textures[layer];
      EXPECT_EQ(NameText(t.name), c.bound[layer]) << layer;
      const bool bound = c.bound[layer] != "(null)";
      // A clear binding must carry zero words even though the record still holds 11, 12, 21 and 22
      // for the layers.
      EXPECT_EQ(t.word_a, bound ? 10 * (layer + 1) + 1 : 0u) << layer;
      EXPECT_EQ(t.word_b, bound ? 10 * (layer + 1) + 2 : 0u) << layer;
    }
    const uint32_t capacity = b.Node()->particle_capacity;
    // Creation must have counted the same bytes that the geometry size function returns for this
    // emitter: six vertices a particle at full capacity, not at the live count. For 10 particles
    // of 40 bytes a vertex that would be 2400.
    EXPECT_EQ(b.context.vertex_bytes, uint64_t{c.vertex_size} * 6 * capacity);
    EXPECT_EQ(FxQuadBGeometrySize(b.Record(), &d, 1, capacity), c.vertex_size * 6 * capacity);
    // The vertex function writes the layers the vertex holds.
    const FxVertexFn functions[3] = {&FxQuadBShapeQuad0, &FxQuadBShapeQuad1, &FxQuadBShapeQuad2};
    // The index is the texture count, not the vertex size, so the wide vertex without textures
    // still takes the function for no layers.
    EXPECT_EQ(b.Node()->vertex_function, functions[c.n]);
  }
}

// Runs with the alpha test off and on. The record offsets are handed to the shared rig, which
// fills the fields and later compares the draw description of the created node with them.
TEST(FxQuadBBuildersTest, RenderStatesAndParametersComeFromTheRecordInOrder) {
  for (uint8_t alpha_test : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(alpha_test));
    EffectRecordPlan r = QuadB(Emission());
    // drawFloatB, drawVector, drawFloatC, drawFloatD, drawVectorB.
    fx_emitter_rig::AddDrawFields(
        &r, {1824, 1832, 1836, 552, 325, 326, 327, 330, {556, 232, 236, 240, 560, 580, 948, 952, 956}},
        alpha_test);
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    fx_emitter_rig::ExpectDrawDescription(b, alpha_test, 0);
  }
}

TEST(FxQuadBBuildersTest, SortingTakesTwoArraysAndEightBytesAParticle) {
  for (uint8_t depth_sort : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(depth_sort));
    Built b(Plan({QuadB(Emission(depth_sort))}));
    ASSERT_TRUE(b.created);
    FxEmitterNode* n = b.Node();
    EXPECT_EQ(n->sort_buffers[0] != nullptr, depth_sort != 0);
    EXPECT_EQ(n->sort_buffers[1] != nullptr, depth_sort != 0);
    EXPECT_EQ(n->writer_choice, depth_sort != 0 ? FxWriterChoice::kSorted : FxWriterChoice::kPlain);
    // Accounting counted the arrays: creation used the region to its end.
    EXPECT_EQ(b.context.nodes.left, 0u);
    // A new context starts its counters afresh, so the checks below see one accounting call alone
    // and not what creation already added to its own context.
    FxBuildContext fresh;
    fresh.scope.data = b.tree.data;
    // For 8 particles the two sort arrays together take 8 * 8 = 64 bytes; an unsorted emitter asks
    // for none. The particle and emitter counts grow in both cases.
    EXPECT_EQ(FxQuadBAccountMemory(&fresh, b.Record(), 0, 8), depth_sort != 0 ? 64u : 0u);
    EXPECT_EQ(fresh.particles, 8u);
    EXPECT_EQ(fresh.emitters, 1u);
    EXPECT_EQ(fresh.a, 1u);
  }
}

TEST(FxQuadBBuildersTest, ADrawRegionTooShortForTheBlockFailsCreation) {
  Options o;
  // Makes the room smaller by one. The default options create this same emitter in the other
  // tests, so this checks the limit just below a size that fits.
  o.table_room_change = -1;
  Built b(Plan({QuadB(Emission())}), o);
  EXPECT_FALSE(b.created);
}

TEST(FxQuadBSelectorsTest, SizeOrientationAndUvTransformValues) {
  struct SizeCase {
    uint32_t mode;
    float x, y;
    uint32_t want;
    uint32_t bytes;
  };
  // Mode 0 looks at the size itself: within a small tolerance of 1 by 1 it takes selector 1, which
  // stores nothing, so 1.0000005 still counts as 1 while 1.01 does not. One side off is enough, as
  // 1 by 0.5 shows. Mode 77 gives the same selector as mode 2, the 32-byte row.
  const SizeCase sizes[] = {{0, 1.0000005f, 1.0f, 1, 0}, {0, 1.01f, 1.0f, 2, 8}, {0, 1.0f, 0.5f, 2, 8},
                            {1, 1.0f, 1.0f, 3, 8},       {2, 1.0f, 1.0f, 4, 32}, {77, 0.0f, 0.0f, 4, 32}};
  for (const SizeCase& c : sizes) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.x << " " << c.y);
    std::vector<uint8_t> record(kFxQuadBRecordBytes, 0);
    std::memcpy(&record[1976], &c.mode, 4);
    std::memcpy(&record[1992], &c.x, 4);
    std::memcpy(&record[1996], &c.y, 4);
    EXPECT_EQ(FxQuadBSelectSize(record.data()), c.want);
    // Selectors count from 1, so a selector's row stands at its value minus one.
    EXPECT_EQ(kFxQuadBSizeRows[c.want - 1].bytes, c.bytes);
  }

  // Flag b decides first: with it set, flag c and the inherit word change nothing in these cases.
  // With only flag c set, the inherit word picks between two selectors for modes 1, 2 and 3, such
  // as 3 or 4 for mode 1. With neither flag set the inherit word has no effect.
  struct OrientCase {
    uint8_t flag_b, flag_c;
    uint32_t inherit2;
    uint32_t want[6];    // orientMode 0..5, orientSubMode 1
    uint32_t want_view;  // orientMode 2 facing the draw position
  };
  const OrientCase orients[] = {
      {0, 0, 0, {5, 1, 8, 16, 20, 23}, 12},  {0, 0, 1, {5, 1, 8, 16, 20, 23}, 12},
      {1, 0, 0, {6, 2, 9, 17, 21, 24}, 13},  {1, 1, 1, {6, 2, 9, 17, 21, 24}, 13},
      {0, 1, 1, {7, 3, 10, 18, 22, 25}, 14}, {0, 1, 0, {7, 4, 11, 19, 22, 25}, 15},
  };
  for (const OrientCase& c : orients) {
    std::vector<uint8_t> record(kFxQuadBRecordBytes, 0);
    std::memcpy(&record[608], &c.inherit2, 4);
    FxStepBuildContext context;
    context.flag_b = c.flag_b;
    context.flag_c = c.flag_c;
    // Goes one past the last mode, so that 6 exercises the fallback to the mode 0 entry.
    for (uint32_t mode = 0; mode <= 6; ++mode) {
      SCOPED_TRACE(testing::Message() << "flags " << int{c.flag_b} << int{c.flag_c} << " inherit "
                                      << c.inherit2 << " mode " << mode);
      std::memcpy(&record[2120], &mode, 4);
      const uint32_t sub = 1;
      std::memcpy(&record[2124], &sub, 4);
      // A mode past the table counts as 0.
      const uint32_t want = c.want[mode <= 5 ? mode : 0];
      EXPECT_EQ(FxQuadBSelectOrientation(&context, record.data()), want);
      const uint32_t other = 2;
      std::memcpy(&record[2124], &other, 4);
      // The sub-mode matters for mode 2 alone; changing it from 1 to 2 must leave the selector of
      // every other mode as it was.
      EXPECT_EQ(FxQuadBSelectOrientation(&context, record.data()), mode == 2 ? c.want_view : want);
      // Selectors 20 and up belong to modes 4 and 5, and those rows are the ones that keep 24
      // bytes in the particle record.
      EXPECT_EQ(kFxQuadBOrientationRows[want - 1].bytes, want >= 20 ? 24u : 0u);
    }
  }

  // The UV transforms read each layer's own words.
  std::vector<uint8_t> record(kFxQuadBRecordBytes, 0);
  // Layer 1 gets only a rotation word, and layer 2 only offset and scale words. The expected
  // selectors therefore differ, and a selector that read the other layer's fields would return the
  // wrong one.
  const uint32_t rotate1 = 3, offset2 = 1, scale2 = 2;
  std::memcpy(&record[452], &rotate1, 4);
  std::memcpy(&record[492], &offset2, 4);
  std::memcpy(&record[500], &scale2, 4);
  EXPECT_EQ(FxQuadBSelectUvTransform1(nullptr, record.data()), 7u);
  EXPECT_EQ(FxQuadBSelectUvTransform2(nullptr, record.data()), 2u);
}

// Each case sets words in an otherwise plain record and checks the bytes a particle needs and the
// number of steps in each list. The draw list starts at 4 and grows by one for a colour. A word
// past its table adds neither bytes nor steps, as 404 at 37 shows next to 36, which keeps 48
// bytes. The last case sums to 224 bytes.
TEST(FxQuadBStepsTest, RecordSizesAndCountsFollowTheWords) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> words;
    float inherit_weights;  // colour and alpha
    uint32_t bytes;
    FxStepCounts counts;
  };
  // Every list but the draw list's two layer transforms is empty when the
  // words are 0.
  const Case cases[] = {
      {"every word 0, size selector 1", {}, 0.0f, 0, {0, 0, 4}},
      {"four random corners and a travel direction", {{1976, 2}, {2120, 4}}, 0.0f, 32 + 24, {2, 2, 4}},
      {"a size track and a free orientation", {{1976, 1}, {2120, 1}}, 0.0f, 8, {1, 1, 4}},
      {"one colour", {{404, 1}}, 0.0f, 12, {1, 1, 5}},
      {"four corner colours by track", {{404, 36}}, 0.0f, 48, {1, 1, 5}},
      {"a colour word past its table", {{404, 37}}, 0.0f, 0, {0, 0, 4}},
      {"an alpha word past its table", {{408, 7}}, 0.0f, 0, {0, 0, 4}},
      {"colour and alpha inheritance add draw steps and no bytes", {}, 0.5f, 0, {0, 0, 6}},
      {"transform, layers, alpha and corners",
       {{356, 1},
        {400, 16},
        {396, 2},
        {392, 3},
        {416, 1},
        {464, 5},
        {448, 2},
        {500, 7},
        {440, 1},
        {488, 3},
        {408, 6},
        {404, 20}},
       0.0f,
       52 + 4 + 24 + 24 + 8 + 4 + 24 + 12 + 12 + 4 + 8 + 48,
       {12, 12, 16}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    EffectRecordPlan r = QuadB(Emission());
    // A unit size with size word 0 takes the row without bytes, so a case pays only for the fields
    // it sets itself.
    r.floats.push_back({1992, 1.0f});
    r.floats.push_back({1996, 1.0f});
    for (const auto& w : tc.words) r.words.push_back(w);
    // The two weights at 0.5 raise the draw count from 4 to 6 and leave the record size at 0,
    // because inheritance is applied while drawing and stores nothing.
    r.floats.push_back({516, tc.inherit_weights});
    r.floats.push_back({512, tc.inherit_weights});
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    fx_emitter_rig::ExpectSizeAndCounts(kFxQuadBBuilders, b.Record(), tc.bytes, tc.counts);
    if (tc.bytes != 0) {
      const FxEmitterNode* n = b.Node();
      // The records of neighbouring particles lie exactly one record size apart, with no padding.
      // Steps find their data by moving a cursor through the record, so the stride and the summed
      // bytes have to agree.
      EXPECT_EQ(n->particles[1].record - n->particles[0].record, static_cast<std::ptrdiff_t>(tc.bytes));
    }
  }
}

// A record whose fields hold values no other field holds: each step that
// copies a field into the particle record shows which field it read.
TEST(FxQuadBStepsTest, BoundStepsReadTheirOwnFields) {
  EffectEmissionPlan e = Emission();
  e.emit_count = 1;
  EffectRecordPlan r = QuadB(e);
  // Writes three floats at consecutive 4-byte offsets, the layout of the three-component fields
  // read here.
  auto triple = [&r](uint32_t at, float x, float y, float z) {
    r.floats.push_back({at, x});
    r.floats.push_back({at + 4, y});
    r.floats.push_back({at + 8, z});
  };
  // Every base this test reads, and the fields next to each of them.
  for (uint32_t at = 104; at < 232; at += 4) r.floats.push_back({at, 0.001f * static_cast<float>(at)});
  // Zero ranges make the random part vanish, so each corner must show its base exactly, such as
  // 0.104, 0.108 and 0.112 at corner 0. These entries have to come after the fill above, whose
  // values they replace.
  for (uint32_t at = 120; at < 232; at += 32) triple(at, 0, 0, 0);  // colour ranges
  triple(248, 0.11f, 0.12f, 0.13f);
  triple(280, 0.21f, 0.22f, 0.23f);
  r.floats.push_back({544, 0.31f});
  r.floats.push_back({564, 0.41f});
  r.floats.push_back({572, 0.42f});
  triple(732, 1.5f, 2.5f, 3.5f);
  triple(804, 10.0f, 20.0f, 30.0f);
  triple(876, 0.25f, 0.5f, 0.75f);
  triple(960, 9.0f, 9.0f, 9.0f);  // pivots, not read by the range births
  triple(972, 0.51f, 0.52f, 0.53f);
  triple(1044, 40.0f, 50.0f, 60.0f);
  triple(1116, 0.61f, 0.62f, 0.63f);
  triple(1200, 0.71f, 0.72f, 0.73f);
  triple(1272, 70.0f, 80.0f, 90.0f);
  triple(1344, 0.81f, 0.82f, 0.83f);
  // No size word is set in this test: the size of 0.91 by 0.92 is not a unit size, and that alone
  // gives the particle its two-float size block.
  r.floats.push_back({1992, 0.91f});
  r.floats.push_back({1996, 0.92f});
  // Range births of every attribute, in visiting order.
  const std::vector<std::pair<uint32_t, uint32_t>> words = {{400, 2}, {396, 1}, {392, 2}, {448, 1}, {492, 1},
                                                            {452, 1}, {496, 1}, {456, 1}, {500, 1}, {440, 1},
                                                            {484, 1}, {444, 1}, {488, 1}, {408, 2}, {404, 5}};
  for (const auto& w : words) r.words.push_back(w);
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  b.Update(1.0f);
  FxEmitterNode* n = b.Node();
  ASSERT_GE(n->live_particles, 1u);
  // Goes through the live index rather than taking slot 0, since the live list says which slot
  // holds the particle.
  const FxParticle& p = n->particles[n->live_index[0]];
  const float* s = reinterpret_cast<const float*>(p.record);
  // Rotations are set in degrees in the emitter record and kept in radians in the particle record,
  // so 10 becomes about 0.1745.
  const float d = kFxDegreesToRadians;
  struct Block {
    const char* what;
    uint32_t at;  // float index in the particle record
    std::vector<float> want;
  };
  // The blocks lie back to back in the order the steps are visited, so each start is the sum of
  // the sizes before it: scale, rotation and position fill floats 0 to 8, size takes 9 and 10, and
  // layer 1's offset begins at 11. A new or resized block moves every later index. The last corner
  // ends at float 49, for 200 bytes in all.
  const Block blocks[] = {
      {"scale from 876", 0, {0.25f, 0.5f, 0.75f}},
      {"rotation from 804", 3, {10 * d, 20 * d, 30 * d}},
      {"position from 732", 6, {1.5f, 2.5f, 3.5f}},
      {"size from 1992 and 1996", 9, {0.91f, 0.92f}},
      {"layer 1 offset from 972", 11, {0.51f, 0.52f, 0.53f}},
      {"layer 2 offset from 1200", 14, {0.71f, 0.72f, 0.73f}},
      {"layer 1 rotation from 1044", 17, {40 * d, 50 * d, 60 * d}},
      {"layer 2 rotation from 1272", 20, {70 * d, 80 * d, 90 * d}},
      {"layer 1 scale from 1116", 23, {0.61f, 0.62f, 0.63f}},
      {"layer 2 scale from 1344", 26, {0.81f, 0.82f, 0.83f}},
      {"layer 1 colour scale from 248", 29, {0.11f, 0.12f, 0.13f}},
      {"layer 2 colour scale from 280", 32, {0.21f, 0.22f, 0.23f}},
      {"layer 1 colour-scale alpha from 564", 35, {0.41f}},
      {"layer 2 colour-scale alpha from 572", 36, {0.42f}},
      {"alpha from 544", 37, {0.31f}},
      {"corner 0 from colour 1 at 104", 38, {0.104f, 0.108f, 0.112f}},
      {"corner 1 from colour 3 at 168", 41, {0.168f, 0.172f, 0.176f}},
      {"corner 2 from colour 4 at 200", 44, {0.2f, 0.204f, 0.208f}},
      {"corner 3 from colour 2 at 136", 47, {0.136f, 0.14f, 0.144f}},
  };
  for (const Block& blk : blocks) {
    SCOPED_TRACE(blk.what);
    for (std::size_t i = 0; i < blk.want.size(); ++i) EXPECT_NEAR(s[blk.at + i], blk.want[i], 1e-6f) << i;
  }
  // The position step put the particle at the base.
  EXPECT_NEAR(p.world_position[0], 1.5f, 1e-6f);
  EXPECT_NEAR(p.world_position[1], 2.5f, 1e-6f);
  EXPECT_NEAR(p.world_position[2], 3.5f, 1e-6f);
}

TEST(FxQuadBStepsTest, ShapeStepsReadTheShapeFields) {
  EffectEmissionPlan e = Emission();
  // A fixed seed makes the random directions the same on each run.
  e.fixed_seed = 1;
  e.seed = 5;
  EffectRecordPlan r = QuadB(e);
  r.words.push_back({388, 1});  // sphere surface
  r.words.push_back({392, 7});  // keeps the spawn point
  r.floats.push_back({524, 1.0f});
  for (uint32_t i = 0; i < 3; ++i) r.floats.push_back({696 + 4 * i, 2.0f});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  b.Update(1.0f);
  FxEmitterNode* n = b.Node();
  ASSERT_GE(n->live_particles, 2u);
  // Reads slots directly, which relies on the first particles filling the lowest slots. The
  // position comes first in the record because no scale or rotation word is set.
  for (uint32_t k = 0; k < n->live_particles; ++k) {
    const float* slot = reinterpret_cast<const float*>(n->particles[k].record);
    // The direction varies from particle to particle, but each point must lie at distance 2, the
    // value put in all three fields from 696 on.
    EXPECT_NEAR(std::hypot(slot[0], slot[1], slot[2]), 2.0f, 1e-5f) << k;
  }
}

// Follows an emitter from creation through updates to its writer, to show that the colours stored
// at birth survive and that the writer's output matches the live count.
TEST(FxQuadBEmitterTest, ParticlesLiveCarryTheirCornerColoursAndDraw) {
  EffectRecordPlan r = QuadB(Emission());
  r.words.push_back({404, 5});
  // The unit size keeps no size block.
  r.floats.push_back({1992, 1.0f});
  r.floats.push_back({1996, 1.0f});
  // The last triple starts at 1.5, above the colour limit, so corner 3 must hold 1.0 there while
  // its other components pass unchanged.
  const float bases[4][3] = {
      {0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}, {1.5f, 0.25f, 0.75f}};
  // Corners 0 to 3 take colours 1, 3, 4 and 2.
  const uint32_t at[4] = {104, 168, 200, 136};
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 3; ++i) r.floats.push_back({at[k] + 4 * i, bases[k][i]});
  }
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  b.Update(1.0f);
  // A second update runs over particles already born, whose corner colours must still be the ones
  // stored at birth.
  b.Update(1.0f);
  FxEmitterNode* n = b.Node();
  ASSERT_GE(n->live_particles, 2u);
  for (uint32_t j = 0; j < n->live_particles; ++j) {
    const float* s = reinterpret_cast<const float*>(n->particles[n->live_index[j]].record);
    for (int k = 0; k < 4; ++k) {
      for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s[3 * k + i], std::min(bases[k][i], 1.0f)) << k << " " << i;
    }
  }
  // Its writer writes six vertices a live particle and one draw entry.
  std::vector<uint8_t> vertices(1 << 14, 0);
  // There is room for two entries although one is expected, so the cursor check below can tell a
  // single entry from a surplus one.
  FxDrawEntry entries[2];
  FxGatherFrame frame;
  frame.vertices = vertices.data();
  frame.capacity = static_cast<uint32_t>(vertices.size());
  frame.draw_cursor = entries;
  frame.draw_end = entries + 2;
  ASSERT_NE(n->writer, nullptr);
  n->writer(&frame, n);
  // The used count is in bytes: with no texture names set a vertex takes 16, so two live particles
  // give 2 * 6 * 16 = 192. The buffer of 16384 bytes holds 170 such particles.
  EXPECT_EQ(frame.used, n->live_particles * 6 * 16);
  ASSERT_EQ(frame.draw_cursor, entries + 1);
  EXPECT_EQ(entries[0].kind, 0u);
  EXPECT_EQ(entries[0].vertex_count, n->live_particles * 6);
}

// Colour steps over a hand-set record of FxQuadB colour fields.
struct ColourRig : FxStepRig {
  ColourRig() : FxStepRig(kFxQuadBRecordBytes, 7) {}
};

// Corner k's colour fields: base, range, track.
constexpr uint32_t kCornerFields[4][3] = {
    {104, 120, 1728}, {168, 184, 1760}, {200, 216, 1776}, {136, 152, 1744}};

using F3 = std::array<float, 3>;
// Corner k takes three floats from index 3 * k, so corner 3 reads floats 9 to 11. The index is not
// checked; k must stay within the corners 0 to 3.
F3 At(const std::array<float, 16>& r, int k) { return {r[3 * k], r[3 * k + 1], r[3 * k + 2]}; }

// The stored colour is clamped to 0 to 1, and a component that is not a number becomes 0. No range
// is set, so the random draws add nothing and the values compare exactly.
TEST(FxQuadBColourTest, CornerRangesGiveTheClampedBasesInCornerOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ColourRig rig;
  rig.Triple(104, 0.1f, 0.2f, 0.3f);
  rig.Triple(168, 1.5f, 1.0f, 0.999f);
  rig.Triple(200, -0.5f, 0.0f, nan);
  rig.Triple(136, 0.7f, 0.8f, 0.9f);
  FxQuadBCornerColoursRangeInit(&rig.c, 0);
  // Four corners of three floats each take 4 * 3 * 4 = 48 bytes.
  EXPECT_EQ(rig.c.cursor, 48u);
  EXPECT_EQ(At(rig.record, 0), (F3{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(At(rig.record, 1), (F3{1.0f, 1.0f, 0.999f}));
  EXPECT_EQ(At(rig.record, 2), (F3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(At(rig.record, 3), (F3{0.7f, 0.8f, 0.9f}));
}

TEST(FxQuadBColourTest, IndependentCornersDrawPerComponentAndLinkedOnesOnce) {
  // The corners each mode makes independent.
  const std::vector<std::vector<int>> independent = {
      {},  {2},    {3},    {2, 3},    {1},    {1, 2},    {1, 3},    {1, 2, 3},
      {0}, {0, 2}, {0, 3}, {0, 2, 3}, {0, 1}, {0, 1, 2}, {0, 1, 3}, {0, 1, 2, 3}};
  // The corners do not follow the bits in order: corner 0 is bit 8, corner 1 bit 4, corner 2 bit 1
  // and corner 3 bit 2. Mask 5 is 4 + 1 and so frees corners 1 and 2.
  for (uint32_t mask = 0; mask < 16; ++mask) {
    SCOPED_TRACE(mask);
    for (uint32_t k = 0; k < 4; ++k) {
      const bool want = std::find(independent[mask].begin(), independent[mask].end(), static_cast<int>(k)) !=
                        independent[mask].end();
      EXPECT_EQ(FxQuadBCornerIndependent(mask, k), want) << "corner " << k;
    }
    ColourRig rig;
    for (const auto& f : kCornerFields) {
      // Equal bases and equal ranges in all three components mean that only the random draws can
      // make the components differ.
      rig.Triple(f[0], 0.5f, 0.5f, 0.5f);
      rig.Triple(f[1], 0.5f, 0.5f, 0.5f);
    }
    // Copied before the step runs, so that both generators start from the same state and the copy
    // can be moved on by hand.
    FxRandom expected = rig.random;
    FxQuadBCornerColoursRangeInit(&rig.c, mask);
    // Three draws per independent corner, one per linked corner, in corner
    // order: the generator stands where that many draws leave it.
    const uint32_t draws = 4 + 2 * static_cast<uint32_t>(independent[mask].size());
    for (uint32_t i = 0; i < draws; ++i) FxRandomNext(&expected);
    EXPECT_EQ(FxRandomNext(&rig.random), FxRandomNext(&expected));
    for (uint32_t k = 0; k < 4; ++k) {
      const F3 v = At(rig.record, static_cast<int>(k));
      const bool same = v[0] == v[1] && v[1] == v[2];
      // A linked corner uses its one draw for red, green and blue alike, so they come out equal;
      // an independent corner must show at least one difference.
      EXPECT_EQ(same, !FxQuadBCornerIndependent(mask, k)) << "corner " << k;
    }
  }
}

TEST(FxQuadBColourTest, CornerCurvesReadEachCornersTrackAndDifferOnlyInTheirRandomForm) {
  // Each corner's track holds its own colour; all ranges 0.5.
  const F3 colours[4] = {{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}, {0.15f, 0.25f, 0.35f}};
  // A negative second argument gives each corner its own colour; otherwise its value fills all
  // three components of every corner, which is needed to see whether they move together.
  auto rig_for = [&](float range, float same) {
    auto rig = std::make_unique<ColourRig>();
    for (int k = 0; k < 4; ++k) {
      const F3& v = same >= 0 ? F3{same, same, same} : colours[k];
      // Both keys carry the same triple, so the track is constant and the colour expected at age
      // 0.5 is the one expected at birth.
      rig->data.Add3(kCornerFields[k][2], {SameKey3({1, 0, 0, 0, 0}, v[0], v[1], v[2]),
                                           SameKey3({1, 0, 0, 0, 1}, v[0], v[1], v[2])});
      rig->Triple(kCornerFields[k][1], range, range, range);
    }
    return rig;
  };
  // Without ranges both forms give the tracks, at birth and at any age.
  for (uint32_t mask : {0u, 15u}) {
    SCOPED_TRACE(mask);
    auto rig = rig_for(0.0f, -1.0f);
    FxQuadBCornerColoursCurveInit(&rig->c, mask);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(At(rig->record, k), colours[k]) << k;
    // Starts a new pass at the front of the record, which is why the cursor stands at 48 after the
    // update and not at 96.
    rig->Begin();
    rig->c.normalized_age = 0.5f;
    FxQuadBCornerColoursCurve(&rig->c, mask);
    EXPECT_EQ(rig->c.cursor, 48u);
    for (int k = 0; k < 4; ++k) {
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(At(rig->record, k)[i], colours[k][i], 1e-6f) << k;
    }
  }
  // With ranges, a linked corner moves its three components together.
  for (uint32_t mask : {0u, 15u}) {
    SCOPED_TRACE(mask);
    // A grey of 0.5 with a range of 0.3 stays clear of the limits 0 and 1, so clamping cannot make
    // independent components equal by accident.
    auto rig = rig_for(0.3f, 0.5f);
    FxQuadBCornerColoursCurveInit(&rig->c, mask);
    for (int k = 0; k < 4; ++k) {
      const F3 v = At(rig->record, k);
      EXPECT_EQ(v[0] == v[1] && v[1] == v[2], mask == 0) << k;
    }
    // Curve steps draw nothing from the node's generator.
    FxRandom before = rig->random;
    rig->Begin();
    FxQuadBCornerColoursCurve(&rig->c, mask);
    // The copy was taken after the birth step, so this covers the update alone. Equal next values
    // mean that the update left the generator where it was.
    EXPECT_EQ(FxRandomNext(&rig->random), FxRandomNext(&before));
  }
}

TEST(FxQuadBColourTest, OneColourUpdatesStoreClampedAndDrawsFillEveryCorner) {
  ColourRig rig;
  rig.data.Add3(1728, {SameKey3({1, 0, 0, 0, 0}, 2.0f, 0.5f, -1.0f)});
  // The step is handed the track and the range directly. The range at 120 is left unset, so the
  // result is the key's colour clamped: 2.0 to 1.0 and -1.0 to 0.0.
  FxQuadBColourCurveRand(&rig.c, rig.data.track(1728), reinterpret_cast<const float*>(rig.data.base() + 120));
  EXPECT_EQ(rig.c.cursor, 12u);
  EXPECT_EQ(At(rig.record, 0), (F3{1.0f, 0.5f, 0.0f}));
  // The update only stores into the particle record; the context's own colour stays at zero.
  EXPECT_EQ((F3{rig.c.colour[0], rig.c.colour[1], rig.c.colour[2]}), (F3{0, 0, 0})) << "not published";

  // Draw: red, green and blue of all corners; each corner's alpha that of
  // corner 3.
  rig.Begin();
  // The four alphas start as 0.1, 0.2, 0.3 and 0.4, all different, so the checks show which
  // corner's alpha was spread to the others.
  for (int k = 0; k < 4; ++k) rig.c.corner_colours[k][3] = 0.1f * static_cast<float>(k + 1);
  FxQuadBOutColour(&rig.c);
  EXPECT_EQ(rig.c.cursor, 12u);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ((std::array<float, 4>{rig.c.corner_colours[k][0], rig.c.corner_colours[k][1],
                                    rig.c.corner_colours[k][2], rig.c.corner_colours[k][3]}),
              (std::array<float, 4>{1.0f, 0.5f, 0.0f, 0.4f}))
        << k;
  }

  // Corner colours: each corner its own triple, alphas untouched.
  for (int i = 0; i < 12; ++i) rig.record[i] = 0.05f * static_cast<float>(i);
  rig.Begin();
  FxQuadBOutCornerColours(&rig.c);
  EXPECT_EQ(rig.c.cursor, 48u);
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.c.corner_colours[k][i], rig.record[3 * k + i]) << k;
    // Still 0.4 from the one-colour draw above, since the corner-colour draw writes red, green and
    // blue only.
    EXPECT_FLOAT_EQ(rig.c.corner_colours[k][3], 0.4f);
  }
}

TEST(FxQuadBColourTest, EveryColourRowsStepsMoveTheCursorByItsBytes) {
  // Colour words count from 1, and 0 means no colour step. Words 1 to 4 keep a single colour of 12
  // bytes, the later ones a colour for each corner.
  for (uint32_t mode = 1; mode <= kFxQuadBColourRows.size(); ++mode) {
    SCOPED_TRACE(mode);
    const FxStepRow& row = kFxQuadBColourRows[mode - 1];
    EXPECT_EQ(row.bytes, mode <= 4 ? 12u : 48u);
    for (FxStepFn step : {row.birth, row.update, row.draw}) {
      ASSERT_NE(step, nullptr);
      // A new rig for each step starts the cursor at 0. No track or field is set, so the steps
      // must also advance correctly over an empty record.
      ColourRig rig;
      step(&rig.c);
      // Birth, update and draw steps walk the same particle record with a shared cursor. If one of
      // them moved by another amount than its row states, each step after it would read or write
      // the wrong block.
      EXPECT_EQ(rig.c.cursor, row.bytes);
    }
  }
}

}  // namespace
