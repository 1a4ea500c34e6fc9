// The FxPoint kind through the creation of point emitters: record bytes of
// its step tables, the draw description and bindings, its draw block and
// the refused short draw region, and point vertices written end to end by
// the plain, sorted and single-particle writers.
#include "effect/kinds/fx_point.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/kinds/fx_quad_writers.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/fx_mesh.h"
#include "effect/render/fx_batch.h"
#include "support/alloc_counter.h"

namespace {

using fx_emitter_rig::Built;
using fx_emitter_rig::Options;
using fx_emitter_rig::Plan;
using qv::test::AddEmission;
using qv::test::EffectEmissionPlan;
using qv::test::EffectRecordPlan;

// Records and vertices are raw bytes, so the float is copied out instead of read through a cast
// pointer, which would break aliasing rules and could be misaligned. Four bytes must be readable
// at `at`; offsets passed by the tests are in bytes, not floats.
float F(const uint8_t* at) {
  float v;
  std::memcpy(&v, at, 4);
  return v;
}

// A burst of `count` particles living 10 time units, with a fixed seed.
EffectRecordPlan Point(uint8_t depth_sort = 0, float count = 3.0f) {
  EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{count, 0.0f}};
  e.burst_loops = 1;
  e.life_base = 10;
  e.fixed_seed = 1;
  e.seed = 7;
  e.depth_sort = depth_sort;
  EffectRecordPlan r;
  r.type = kFxNodePoint;
  // EXPECT, not ASSERT: a fatal assertion needs a function returning void, and this one returns
  // the plan. A failure here is reported but the test carries on with the plan as it stands.
  EXPECT_TRUE(AddEmission(&r, e));
  return r;
}

// Asks the kind for its size directly, the way a build step would: a fresh context gets the record
// as its child list and a cursor on the record's first field child. The context is rebuilt on
// every call, so one measurement can't disturb the next.
uint32_t RecordBytes(const uint8_t* record) {
  FxStepBuildContext s;
  s.child_list = record;
  s.field_cursor = FxNextFieldChild(record, 0);
  return FxPointRecordSize(&s, record);
}

TEST(FxPointBuildersTest, RecordBytesFollowTheModeWords) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> words;
    uint32_t bytes;
  };
  // Sizes add up per enabled mode. Scale mode 2 takes one float and position mode 1 takes three,
  // so together 4 + 12 = 16. Modes that store nothing per particle, and mode numbers beyond the
  // kind's table, add 0.
  const Case cases[] = {
      {"nothing on", {}, 0},
      {"scale 2 then position 1", {{kFxPointPositionMode, 1}, {kFxPointScaleMode, 2}}, 16},
      {"a unit scale owns no bytes", {{kFxPointScaleMode, 1}}, 0},
      {"scale with rate and acceleration", {{kFxPointScaleMode, 4}}, 12},
      {"position with velocity", {{kFxPointPositionMode, 3}}, 24},
      {"transform inheritance 1", {{kFxPointMatrixMode, 1}}, 52},
      {"alpha phase and colour", {{kFxPointAlphaMode, 5}, {kFxPointColourMode, 3}}, 20},
      {"a shape owns no bytes", {{kFxPointShapeMode, 1}}, 0},
      {"a mode past its table counts as off", {{kFxPointScaleMode, 15}, {kFxPointColourMode, 5}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectRecordPlan r = Point();
    // Appended rather than assigned, so that words AddEmission may have put in the plan are kept.
    r.words.insert(r.words.end(), c.words.begin(), c.words.end());
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    EXPECT_EQ(RecordBytes(b.Record()), c.bytes);
  }
}

TEST(FxPointBuildersTest, TheScaleComesBeforeThePositionInTheRecord) {
  // A single particle, so live_index[0] below can only mean the one under test.
  EffectRecordPlan r = Point(0, 1.0f);
  r.words.push_back({kFxPointPositionMode, 1});
  r.words.push_back({kFxPointScaleMode, 2});
  r.floats.push_back({kFxPointScaleBase, 2.5f});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  Matrix44 placement;
  SetIdentityMatrix(&placement);
  placement.r[3] = {4.0f, 5.0f, 6.0f, 1.0f};
  // The update has to run first: it spawns the burst and fills the record bytes read below.
  b.Update(1.0f, &placement);
  FxEmitterNode* n = b.Node();
  ASSERT_EQ(n->live_particles, 1u);
  // Live particles are reached through live_index, which holds slots in the particle array; the
  // slot need not equal the position in the live list.
  const uint8_t* record = n->particles[n->live_index[0]].record;
  EXPECT_FLOAT_EQ(F(record), 2.5f);
  // The instance stands at 4, 5, 6, so a position stored in world space would read 4 here. The
  // placement is only added when the vertex is written.
  EXPECT_FLOAT_EQ(F(record + 4), 0.0f) << "the spawn point, relative to the instance";
}

TEST(FxPointBuildersTest, TheDescriptionComesFromTheRecord) {
  struct Case {
    uint8_t alpha_test;
    uint32_t alpha_func;
  };
  // The plan asks for function 3 in both cases. With the alpha test off the description carries 7
  // instead, so the plan's word counts only while the test is on.
  for (const Case& c : {Case{0, 7}, Case{1, 3}}) {
    SCOPED_TRACE(c.alpha_test);
    EffectRecordPlan r = Point();
    r.words.push_back({kFxPointBlendModeWord, 4});
    r.words.push_back({kFxPointAlphaFuncWord, 3});
    r.words.push_back({kFxPointDepthFuncWord, 5});
    r.words.push_back({kFxPointTexSetting1B, 12});
    r.floats.push_back({kFxPointAlphaRefValue, 0.5f});
    r.bytes.push_back({kFxPointAlphaTestOn, c.alpha_test});
    r.bytes.push_back({kFxPointDepthWriteOn, 1});
    // A name at 80 is no second layer of a point.
    r.strings = {{kFxPointTextureName1, "@glow"}, {80, "spark"}};
    // The table knows both names, so the empty second layer checked below can't be blamed on a
    // failed lookup. It is declared before the emitter and therefore outlives it, as the options
    // hold a pointer to it.
    fx_emitter_rig::NameTable<FxTextureRequest> textures({"glow", "spark"});
    Options o;
    o.textures = &textures.table;
    Built b(Plan({r}), o);
    ASSERT_TRUE(b.created);
    const FxDrawDesc& d = b.Node()->draw_desc;
    EXPECT_EQ(d.blend_mode, 4u);
    EXPECT_EQ(d.depth_func, 5u);
    EXPECT_EQ(d.alpha_test, c.alpha_test);
    EXPECT_EQ(d.alpha_func, c.alpha_func);
    EXPECT_FLOAT_EQ(d.alpha_ref, 0.5f);
    EXPECT_EQ(d.cull_back, 0);
    EXPECT_EQ(d.depth_write, 1);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(d.draw_params[i], i == 5 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(d.draw_param_word, 0u);
    EXPECT_EQ(d.draw_param_byte, 0);
    EXPECT_EQ(d.primitive, 0u);
    EXPECT_EQ(d.vertex_size, 24u);
    EXPECT_EQ(d.vertices_per_particle, 1u);
    EXPECT_EQ(d.kind_block, nullptr);
    EXPECT_EQ(b.Node()->vertex_function, &FxPointVertex);
    // Compared as strings because the name is a plain pointer. The plan said "@glow": the marker
    // is stripped from the name and survives as at_flag.
    EXPECT_EQ(std::string(static_cast<const char*>(d.textures[0].name)), "glow");
    EXPECT_EQ(d.textures[0].at_flag, 1);
    EXPECT_EQ(d.textures[0].word_a, 0u);
    EXPECT_EQ(d.textures[0].word_b, 12u);
    EXPECT_EQ(d.textures[0].slot, &textures.Named("glow").record);
    EXPECT_EQ(d.textures[1].name, nullptr);
    EXPECT_EQ(d.textures[1].slot, nullptr);
    EXPECT_EQ(d.textures[1].word_a, 0u);
    EXPECT_EQ(d.textures[1].word_b, 0u);
    EXPECT_EQ(d.textures[1].at_flag, 0);
    // The draw block waits at the end of the request list.
    FxDeviceRequest* last = FxRequestOf(b.tree.device_requests.prev);
    // Fatal on purpose: the cast below is only valid for a request of this kind.
    ASSERT_EQ(last->kind, static_cast<uint32_t>(kFxRequestProgram));
    const FxDrawBlock* block = static_cast<const FxDrawBlock*>(last->request);
    EXPECT_EQ(block->kind, 2u);
    EXPECT_EQ(block->byte_arg, 1u);
    EXPECT_EQ(block->record, b.Record());
    // The description points into the block itself, so a result stored there later is visible
    // without touching the description.
    EXPECT_EQ(d.draw_block_result, &block->result);
    // 24 bytes a particle at full capacity.
    EXPECT_EQ(b.context.vertex_bytes, 24u * b.Node()->particle_capacity);
    // The total gathered in the build context and the kind's own maximum must agree: vertex size
    // 24 times one vertex per particle times the capacity.
    EXPECT_EQ(FxPointNodeMaxGeometry(b.Node()), 24u * b.Node()->particle_capacity);
  }
}

TEST(FxPointBuildersTest, SortArraysAndCountsFollowDepthSortAndTheWriterFlag) {
  struct Case {
    uint8_t depth_sort;
    uint8_t writer_flag;
    FxWriterFn writer;
    bool arrays;
  };
  const Case cases[] = {
      {0, 0, &FxPointWriteB, false},
      {1, 0, &FxPointWriteSortedB, true},
      {0, 1, &FxPointWriteOneB, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.depth_sort * 2 + c.writer_flag));
    // Two separate switches: depth_sort travels in the emission and brings the sort arrays, while
    // plan.sorted, despite its name, selects the writer that emits one particle at a time and
    // allocates no arrays.
    auto plan = Plan({Point(c.depth_sort)});
    plan.sorted = c.writer_flag;
    Built b(plan);
    ASSERT_TRUE(b.created);
    FxEmitterNode* n = b.Node();
    EXPECT_EQ(n->writer, c.writer);
    EXPECT_EQ(n->sort_buffers[0] != nullptr, c.arrays);
    EXPECT_EQ(n->sort_buffers[1] != nullptr, c.arrays);
    EXPECT_EQ(b.context.a, c.writer_flag ? n->particle_capacity : 1u);
    EXPECT_EQ(b.context.nodes.left, 0u) << "accounting covered the arrays";
  }
}

TEST(FxPointBuildersTest, ADrawRegionTooShortForTheBlockFailsCreation) {
  Options o;
  o.table_room_change = -1;
  Built b(Plan({Point()}), o);
  EXPECT_FALSE(b.created);
  // The empty check must come first, since an empty list has no last request for FxRequestOf to
  // convert.
  EXPECT_TRUE(FxListEmpty(&b.tree.device_requests) ||
              FxRequestOf(b.tree.device_requests.prev)->kind != kFxRequestProgram);
}

// Draws the tree into `vertices`; the first `count` draw entries.
std::vector<FxDrawEntry> Draw(Built* b, std::vector<uint8_t>* vertices, uint32_t count) {
  // The walk writes both the vertices and the tree's draw entries, so the entries are read only
  // afterwards. `count` must not exceed what the writer produced; nothing here checks it.
  fx_emitter_rig::Walk(b, vertices);
  const FxDrawEntry* first = b->tree.root->draw_entries;
  return std::vector<FxDrawEntry>(first, first + count);
}

EffectRecordPlan ColouredPoint(uint8_t depth_sort) {
  EffectRecordPlan r = Point(depth_sort);
  r.words.push_back({kFxPointPositionMode, 1});
  r.words.push_back({kFxPointColourMode, 1});
  r.words.push_back({kFxPointScaleMode, 2});
  r.floats.push_back({kFxPointColourBase, 1.0f});
  // Offsets from the colour base are in bytes, so + 4 is the second component. The third is left
  // unset and comes out as 0 in the vertex.
  r.floats.push_back({kFxPointColourBase + 4, 0.5f});
  r.floats.push_back({kFxPointScaleBase, 2.0f});
  return r;
}

TEST(FxPointWritersTest, EveryParticleIsOneVertexOfItsPlaceColourAndSize) {
  struct Case {
    const char* what;
    uint8_t depth_sort;
    uint8_t writer_flag;
    std::vector<uint32_t> entry_vertices;
  };
  const Case cases[] = {
      {"plain", 0, 0, {3}},
      {"sorted by depth", 1, 0, {3}},
      {"one particle at a time", 0, 1, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto plan = Plan({ColouredPoint(c.depth_sort)});
    plan.sorted = c.writer_flag;
    Built b(plan);
    ASSERT_TRUE(b.created);
    Matrix44 placement;
    SetIdentityMatrix(&placement);
    placement.r[3] = {4.0f, 5.0f, 6.0f, 1.0f};
    b.Update(1.0f, &placement);
    ASSERT_EQ(b.Node()->live_particles, 3u);
    // Room for three vertices plus one more filled with 0xEE, so a write past byte 72 shows.
    std::vector<uint8_t> vertices(24 * 3 + 24, 0xEE);
    fx_emitter_rig::PassRoom list(&b);
    const std::vector<FxDrawEntry> entries =
        Draw(&b, &vertices, static_cast<uint32_t>(c.entry_vertices.size()));
    uint32_t first = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].kind, 2u);
      EXPECT_EQ(entries[i].vertex_count, c.entry_vertices[i]);
      // Despite its name first_vertex is a byte offset: the one-at-a-time case expects 0, 24 and
      // 48.
      EXPECT_EQ(entries[i].first_vertex, first);
      EXPECT_EQ(entries[i].record, b.Record());
      first += 24 * entries[i].vertex_count;
    }
    for (uint32_t p = 0; p < 3; ++p) {
      SCOPED_TRACE(p);
      // Vertex layout: position at 0, four colour bytes at 12, two sizes at 16 and 20. All three
      // points are identical, so the checks hold in whatever order the sorted writer visits them.
      const uint8_t* v = vertices.data() + 24 * p;
      EXPECT_FLOAT_EQ(F(v), 4.0f);
      EXPECT_FLOAT_EQ(F(v + 4), 5.0f);
      EXPECT_FLOAT_EQ(F(v + 8), 6.0f);
      EXPECT_EQ(v[12], 255);
      // 0.5 * 255 is 127.5, and the conversion drops the fraction instead of rounding to 128.
      EXPECT_EQ(v[13], 127);
      EXPECT_EQ(v[14], 0);
      EXPECT_EQ(v[15], 255);
      EXPECT_FLOAT_EQ(F(v + 16), 2.0f);
      EXPECT_FLOAT_EQ(F(v + 20), 2.0f);
    }
    EXPECT_EQ(vertices[72], 0xEE) << "nothing past the three points";
    // Back to back with one description, the points are one batch.
    ASSERT_EQ(b.tree.passes[0].count, 1u);
    // Even the three entries of one vertex each are merged, because each starts where the previous
    // one ends and they share a description.
    EXPECT_EQ(list.batches[0].vertex_count, 3u);
    EXPECT_EQ(list.batches[0].first_vertex, 0u);
    EXPECT_EQ(list.batches[0].description, &b.Node()->draw_desc);
  }
}

TEST(FxPointWritersTest, AUnitScaleDrawsTheSourcesXScale) {
  EffectRecordPlan r = Point(0, 1.0f);
  r.words.push_back({kFxPointScaleMode, 1});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  EXPECT_EQ(RecordBytes(b.Record()), 0u);
  // The x scale differs from y and z, so reading 3 in both size fields shows that x feeds both.
  const float scale[3] = {3.0f, 1.0f, 1.0f};
  uint32_t counters[7];
  FxUpdateArgs args;
  args.time_step = 1.0f;
  args.scale = scale;
  // Called directly instead of through b.Update, since the scale has to be passed in the update
  // arguments.
  FxUpdateInstanceTree(counters, args, &b.tree);
  ASSERT_EQ(b.Node()->live_particles, 1u);
  std::vector<uint8_t> vertices(48, 0);
  fx_emitter_rig::PassRoom list(&b);
  EXPECT_EQ(Draw(&b, &vertices, 1)[0].vertex_count, 1u);
  EXPECT_FLOAT_EQ(F(vertices.data() + 16), 3.0f);
  EXPECT_FLOAT_EQ(F(vertices.data() + 20), 3.0f);
}

TEST(FxPointWritersTest, PointsAndAModelNodeRunAHundredFramesWithoutTheHeap) {
  EffectRecordPlan mesh;
  mesh.type = kFxNodeMesh;
  mesh.words = {{kFxMeshTime0, 1000}};
  mesh.bytes = {{kFxMeshVisible, 1}};
  EffectRecordPlan point = ColouredPoint(1);
  point.words.push_back({kFxPointAlphaMode, 2});
  point.floats.push_back({kFxPointAlphaBase, 0.5f});
  EffectEmissionPlan e;
  e.emit_loop = 1;
  e.emit_count = 4;
  e.emit_duration = 2;
  e.emit_interval = 0.5f;
  e.life_base = 3;
  e.depth_sort = 1;
  // The plan already has the burst from Point, whose particles live 10 time units, or 40 frames of
  // 0.25. The looping emission supplies points for the frames after that.
  ASSERT_TRUE(AddEmission(&point, e));
  Built b(Plan({point, mesh}));
  ASSERT_TRUE(b.created);
  // The mesh is second in the plan, so its request is last in the list. Its handle is filled in by
  // hand before the first frame.
  static_cast<FxMeshRequest*>(FxRequestOf(b.tree.device_requests.prev)->request)->handle = &b;
  fx_emitter_rig::PassRoom list(&b);
  std::vector<uint8_t> vertices(64 * 1024, 0);
  uint32_t drawn = 0;
  // Started after the emitter, pass room and vertex buffer exist, so only allocations made from
  // the frame loop onwards are counted.
  HeapCounter heap;
  for (int frame = 0; frame < 100; ++frame) {
    uint32_t counters[7];
    FxUpdateArgs args;
    args.time_step = 0.25f;
    FxUpdateInstanceTree(counters, args, &b.tree);
    fx_emitter_rig::Walk(&b, &vertices);
    drawn += b.tree.passes[0].count;
  }
  EXPECT_EQ(heap.Allocations(), 0u);
  // One batch for the points and one for the mesh over 100 frames gives 200. Without this check an
  // emitter that drew nothing would also pass the heap test.
  EXPECT_GE(drawn, 200u) << "both nodes drew every frame";
}

}  // namespace
