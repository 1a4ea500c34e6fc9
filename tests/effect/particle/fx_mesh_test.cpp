// The model node: creation with its request on the device-request list,
// life and the finished rules, the transform and colour taken from the
// parent, the draw block and entry, and the texture binding.
#include "effect/particle/fx_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_group.h"
#include "effect/render/fx_batch.h"

namespace {

using fx_emitter_rig::Built;
using fx_emitter_rig::Options;
using fx_emitter_rig::Plan;
using qv::test::EffectRecordPlan;

// The default spans add up to a life of 10. At most five may be passed, since each one indexes the
// offset table below, and the visible byte is set because an invisible node appends no draw entry.
EffectRecordPlan Mesh(std::vector<uint32_t> spans = {1, 2, 3, 4, 0}) {
  EffectRecordPlan r;
  r.type = kFxNodeMesh;
  const uint32_t at[5] = {kFxMeshTime0, kFxMeshTime1, kFxMeshTime2, kFxMeshTime3, kFxMeshTime4};
  for (std::size_t i = 0; i < spans.size(); ++i) r.words.push_back({at[i], spans[i]});
  r.bytes.push_back({kFxMeshVisible, 1});
  return r;
}

template <typename R>
using Names = fx_emitter_rig::NameTable<R>;

// The cast is unchecked, so `i` must name an entry built from a Mesh plan. In the test that puts a
// quad emitter first, that is entry 1.
FxMeshNode* Node(Built& b, uint32_t i = 0) { return static_cast<FxMeshNode*>(b.Entry(i).node); }

// The list head's `prev` is its last element. The result is null both for an empty list and when
// the last request is of another kind, so the cast is only made after the kind matches.
FxMeshRequest* LastRequest(Built& b) {
  if (FxListEmpty(&b.tree.device_requests)) return nullptr;
  FxDeviceRequest* d = FxRequestOf(b.tree.device_requests.prev);
  return d->kind == kFxRequestGpuParticles ? static_cast<FxMeshRequest*>(d->request) : nullptr;
}

void Simulate(Built& b, float step, uint32_t i = 0) {
  FxUpdateFrame f = fx_emitter_rig::Frame(&b.tree, step);
  b.Entry(i).ops.simulate(b.Entry(i).node, b.Entry(i).record, &f);
}

bool IsFinished(Built& b, uint32_t i = 0) {
  return b.Entry(i).ops.is_finished(b.Entry(i).node, b.Entry(i).record, nullptr);
}

// A gather frame with room for `room` draw entries.
struct Gather {
  // Declared before the frame and sized once, because the frame's cursor and end point into this
  // storage. Growing the vector or copying a Gather would leave them pointing at the wrong memory.
  std::vector<FxDrawEntry> entries;
  FxGatherFrame frame;
  explicit Gather(Built& b, uint32_t room = 4) : entries(room) {
    frame.tree = &b.tree;
    frame.entry_word = 0x5A;
    frame.draw_cursor = entries.data();
    frame.draw_end = entries.data() + room;
  }
  // Drawing advances the cursor, so its distance from the start is the number of entries appended.
  uint32_t Count() const { return static_cast<uint32_t>(frame.draw_cursor - entries.data()); }
  void Draw(Built& b, uint32_t i = 0) { b.Entry(i).ops.draw(b.Entry(i).node, b.Entry(i).record, &frame); }
};

TEST(FxMeshNodeTest, LivesTheSumOfItsSpansAndFinishesTheFrameAfter) {
  Built b(Plan({Mesh()}));
  ASSERT_TRUE(b.created);
  FxMeshNode* n = Node(b);
  EXPECT_FLOAT_EQ(n->life_left, 10.0f);
  // Ten steps of 1 bring the life from 10 to 0 and the eleventh to -1, still with `finished` at 0.
  // The twelfth sets the flag and takes the life to -2.
  for (int i = 1; i <= 11; ++i) {
    Simulate(b, 1.0f);
    EXPECT_EQ(n->finished, 0) << "simulate " << i;
  }
  EXPECT_FLOAT_EQ(n->life_left, -1.0f);
  // The finished query already answers true here, one simulate before the flag is set, so the two
  // must not be treated as the same thing.
  EXPECT_TRUE(IsFinished(b)) << "its life is below 0";
  Simulate(b, 1.0f);
  EXPECT_EQ(n->finished, 1);
  EXPECT_FLOAT_EQ(n->life_left, -2.0f);
  // A finished node is not simulated again.
  Simulate(b, 1.0f);
  // The thirteenth call changes nothing: life stays at -2 and elapsed at 12.
  EXPECT_FLOAT_EQ(n->life_left, -2.0f);
  EXPECT_FLOAT_EQ(n->elapsed, 12.0f);

  // A reset starts it over, waiting for its first draw.
  b.Entry().ops.reset(n, b.Record(), nullptr);
  EXPECT_EQ(n->finished, 0);
  EXPECT_EQ(n->first_draw, 1);
  EXPECT_FLOAT_EQ(n->life_left, 10.0f);
  // Reset also drops the parent, so the node has to be triggered again before it can follow one.
  EXPECT_EQ(n->parent, nullptr);
  EXPECT_FALSE(IsFinished(b));
}

TEST(FxMeshNodeTest, SpansSumWithoutOverflowing) {
  // 2 * 0x7FFFFFFF + 1 is 4294967295, the largest unsigned 32-bit value. A signed 32-bit sum would
  // overflow, and the reset below has to get the same result as creation.
  Built b(Plan({Mesh({0x7FFFFFFF, 0x7FFFFFFF, 0, 0, 1})}));
  ASSERT_TRUE(b.created);
  EXPECT_FLOAT_EQ(Node(b)->life_left, 4294967295.0f);
  b.Entry().ops.reset(Node(b), b.Record(), nullptr);
  EXPECT_FLOAT_EQ(Node(b)->life_left, 4294967295.0f);
}

TEST(FxMeshNodeTest, HeldNodesNeverFinish) {
  EffectRecordPlan r = Mesh({1, 0, 0, 0, 0});
  r.bytes.push_back({kFxMeshHold, 1});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  // The life is only 1, so fifty steps run far past it. Life keeps counting down below 0, but the
  // hold byte stops both the flag and the finished query from reporting an end.
  for (int i = 0; i < 50; ++i) Simulate(b, 1.0f);
  EXPECT_EQ(Node(b)->finished, 0);
  EXPECT_LT(Node(b)->life_left, 0.0f);
  EXPECT_FALSE(IsFinished(b));
}

TEST(FxMeshNodeTest, DataDurationIsTheMiddleTwoSpans) {
  // Each span has its own decimal place, so the sum shows which were used: 430 can only be 30 +
  // 400, the third and fourth.
  Built b(Plan({Mesh({1, 2, 30, 400, 5000})}));
  EXPECT_EQ(FxMeshDataDuration(b.Record()), 430u);
  EXPECT_EQ(FxDataDurationOf(b.Record()), 430u);
}

TEST(FxMeshNodeTest, TheMatrixAndColourComeFromTheParent) {
  Built b(Plan({Mesh()}));
  ASSERT_TRUE(b.created);
  FxMeshNode* n = Node(b);
  const float q[4] = {0.0f, 0.0f, 0.7071068f, 0.7071068f};
  // A quarter turn about z scaled by 2 fills elements 0 to 10, and the translation 1, 2, 3 sits in
  // elements 12 to 14. Only `scale[0]` is written on the parents below, yet 2 is expected on each
  // axis.
  const float want[16] = {0, -2, 0, 0, 2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};

  // Copy B under the instance root: white.
  FxRootNode* root = b.tree.root;
  std::copy(q, q + 4, root->rotation);
  root->scale[0] = 2.0f;
  root->translation[0] = 1.0f;
  root->translation[1] = 2.0f;
  root->translation[2] = 3.0f;
  ASSERT_EQ(n->parent, root) << "the root triggered it";
  Simulate(b, 0.5f);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(n->block.matrix[i], want[i], 1e-6) << i;
  for (float c : n->block.colour) EXPECT_FLOAT_EQ(c, 1.0f);
  EXPECT_FLOAT_EQ(n->block.scale, 2.0f);

  // Copy A under a group particle: its colour too.
  FxGroupParticle particle;
  std::copy(q, q + 4, particle.rotation);
  particle.scale[0] = 2.0f;
  particle.position[0] = 1.0f;
  particle.position[1] = 2.0f;
  particle.position[2] = 3.0f;
  const float colour[4] = {0.25f, 0.5f, 0.75f, 0.125f};
  std::copy(colour, colour + 4, particle.colour);
  // The reset clears the root as parent before the trigger installs the particle in its place.
  b.Entry().ops.reset(n, b.Record(), nullptr);
  FxMeshNodeTrigger(n, &particle);
  FxUpdateFrame f = fx_emitter_rig::Frame(&b.tree, 0.5f);
  // Called by name, because the entry's own simulate is the other copy, which was used above and
  // gives white.
  FxMeshNodeSimulateA(n, b.Record(), &f);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(n->block.matrix[i], want[i], 1e-6) << i;
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(n->block.colour[i], colour[i]);

  // Triggered by nobody: the identity and white stay.
  b.Entry().ops.reset(n, b.Record(), nullptr);
  FxMeshNodeTrigger(n, nullptr);
  FxMeshNodeSimulateA(n, b.Record(), &f);
  Simulate(b, 0.5f);
  // Elements 0, 5, 10 and 15 are the diagonal. The block held the turned matrix and the particle's
  // colour before the reset, so this also shows that neither is carried over.
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(n->block.matrix[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
  for (float c : n->block.colour) EXPECT_FLOAT_EQ(c, 1.0f);
  // The flag records that a simulate ran, even with no parent to read from.
  EXPECT_EQ(n->updated, 1);
}

TEST(FxMeshNodeTest, UnderAGroupItFollowsTheLastGroupParticleThatTriggeredIt) {
  EffectRecordPlan group;
  group.type = kFxNodeGroup;
  qv::test::EffectEmissionPlan e;
  e.emit_count = 1;
  e.life_base = 5;
  ASSERT_TRUE(qv::test::AddEmission(&group, e));
  group.children = {Mesh()};
  Built b(Plan({group}));
  ASSERT_TRUE(b.created);
  Matrix44 placement;
  SetIdentityMatrix(&placement);
  placement.r[3] = {4.0f, 5.0f, 6.0f, 1.0f};
  // One update is enough for the group to emit its particle, trigger the child with it and
  // simulate the child, as the checks below rely on all three.
  b.Update(1.0f, &placement);
  const FxGroupNode* g = static_cast<const FxGroupNode*>(b.Entry().node);
  ASSERT_NE(g->children, nullptr);
  const FxMeshNode* n = static_cast<const FxMeshNode*>(g->children->entries[0].node);
  ASSERT_NE(n->parent, nullptr);
  // The parent may be the root or a group particle, and the cast below is only valid for a
  // particle, so the root is ruled out first.
  ASSERT_NE(n->parent, b.tree.root);
  const FxGroupParticle* particle = static_cast<const FxGroupParticle*>(n->parent);
  EXPECT_EQ(particle->owner, g);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(n->block.matrix[12 + i], particle->position[i]) << i;
  // Ties the position to the placement's x of 4. The loop above would also pass if the node and
  // the particle shared a wrong position.
  EXPECT_FLOAT_EQ(n->block.matrix[12], 4.0f);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(n->block.colour[i], particle->colour[i]) << i;
  EXPECT_EQ(n->updated, 1);
}

TEST(FxMeshNodeTest, ADrawHandsOverTheBlockAndStartsTheNextInterval) {
  EffectRecordPlan r = Mesh();
  r.words.push_back({kFxMeshLayer, 3});
  Built b(Plan({r}));
  ASSERT_TRUE(b.created);
  FxMeshNode* n = Node(b);
  FxMeshRequest* request = LastRequest(b);
  ASSERT_NE(request, nullptr);
  // Only the address of this variable is used, as a recognisable model handle put into the request
  // by hand.
  int model = 0;
  request->handle = &model;
  b.Entry().ops.reset(n, b.Record(), nullptr);
  Simulate(b, 0.25f);
  Simulate(b, 0.5f);

  Gather g(b);
  g.Draw(b);
  ASSERT_EQ(g.Count(), 1u);
  const FxDrawEntry& e = g.entries[0];
  EXPECT_EQ(e.kind, 5u);
  EXPECT_EQ(e.record, b.Record());
  // The payload is the address of the node's own block, not a snapshot. The node must outlive the
  // entry, and a later draw changes what an earlier entry shows.
  EXPECT_EQ(e.payload, &n->block);
  EXPECT_EQ(e.entry_word, 0x5Au);
  // The layer word's bits are stored unchanged in the key, so they are read back with bit_cast. A
  // numeric conversion would give another value.
  EXPECT_EQ(std::bit_cast<uint32_t>(e.order_key), 3u) << "the layer word";
  EXPECT_EQ(e.first_vertex, 0u);
  EXPECT_EQ(e.vertex_count, 1u);
  EXPECT_EQ(n->block.model, &model);
  // Both simulates since the reset are added up, 0.25 + 0.5. The draw copies that total into the
  // block and starts a new interval.
  EXPECT_FLOAT_EQ(n->block.elapsed, 0.75f);
  EXPECT_EQ(n->block.updated, 1);
  EXPECT_EQ(n->block.first_draw, 1);

  // A second draw without a Simulate between them.
  g.Draw(b);
  ASSERT_EQ(g.Count(), 2u);
  // The first draw used up the interval, the updated flag and the first-draw flag, so a second one
  // reports 0 for all three but still appends an entry.
  EXPECT_FLOAT_EQ(n->block.elapsed, 0.0f);
  EXPECT_EQ(n->block.updated, 0);
  EXPECT_EQ(n->block.first_draw, 0);

  // The pass's draw list hands the block to the renderer as a model set.
  FxDrawListEntry list_entries[2];
  FxDrawList list{list_entries, 2};
  FxPassOutput pass;
  pass.list = &list;
  FxBuildBatches(&pass, g.entries.data(), g.frame.draw_cursor);
  // The two entries point at the same block and still give two list entries, so they are not
  // merged. Draw kind 5 becomes list kind 2.
  ASSERT_EQ(pass.count, 2u);
  EXPECT_EQ(list_entries[0].kind, 2u);
  EXPECT_EQ(list_entries[0].address, &n->block);
}

TEST(FxMeshNodeTest, NodesThatMustNotDrawAppendNothing) {
  struct Case {
    const char* what;
    uint8_t visible;
    bool handle;
    int simulations;
  };
  const Case cases[] = {
      {"invisible", 0, true, 0},
      {"without a request", 1, false, 0},
      {"finished", 1, true, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectRecordPlan r = Mesh();
    // Assigning the list replaces the visible byte that Mesh() set, so the record holds just one
    // value for that offset.
    r.bytes = {{kFxMeshVisible, c.visible}};
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    if (!c.handle) Node(b)->handle_slot = nullptr;
    // Twelve steps of 1 are what the default life of 10 needs before `finished` is set; eleven
    // would leave the flag at 0.
    for (int i = 0; i < c.simulations; ++i) Simulate(b, 1.0f);
    Gather g(b);
    g.Draw(b);
    EXPECT_EQ(g.Count(), 0u);
  }
}

TEST(FxMeshNodeTest, TheRequestNamesItsModelsAndEndsTheRequestList) {
  struct Case {
    const char* what;
    // A name is looked up only when its source word is 4. The values 3 and 0 leave the model null
    // although the names are present in the table.
    uint32_t source, source2;
    std::string first, second;
    std::string want_first, want_second;
  };
  const Case cases[] = {
      {"both by name", 4, 4, "ring", "cone", "ring", "cone"},
      {"other sources name nothing", 3, 0, "ring", "cone", "", ""},
      {"an empty name finds nothing", 4, 4, "", "cone", "", "cone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Names<FxNameRequest> models({"ring", "cone"});
    int ring = 0;
    int cone = 0;
    models.Named("ring").data = &ring;
    models.Named("cone").data = &cone;
    // Turns an expected name into the address the request should hold. The empty string matches
    // neither name and gives null.
    auto model = [&](const std::string& name) -> const void* {
      return name == "ring" ? static_cast<const void*>(&ring) : name == "cone" ? &cone : nullptr;
    };
    EffectRecordPlan r = Mesh();
    r.words.push_back({kFxMeshModelSource, c.source});
    r.words.push_back({kFxMeshModelSource2, c.source2});
    r.strings = {{kFxMeshModelName, c.first}, {kFxMeshModelName2, c.second}};
    Options o;
    o.models = &models.table;
    // A quad emitter first, so the model node's request follows its draw
    // block.
    qv::test::EffectEmissionPlan e;
    Built b(Plan({fx_emitter_rig::QuadA(e), r}), o);
    ASSERT_TRUE(b.created);
    FxMeshRequest* request = LastRequest(b);
    ASSERT_NE(request, nullptr) << "the last of the list";
    EXPECT_EQ(request->record, b.Record(1));
    EXPECT_EQ(request->first_model, model(c.want_first));
    EXPECT_EQ(request->second_model, model(c.want_second));
    EXPECT_EQ(request->handle, nullptr);
    // The slot is the address of the handle inside the request. A handle stored there after
    // creation is thus visible to the node, but the request's memory must stay valid as long as
    // the node may draw.
    EXPECT_EQ(Node(b, 1)->handle_slot, &request->handle);
    // Accounting counted one draw entry, both model-node counts and the
    // request's bytes, and creation used them up.
    EXPECT_EQ(b.context.c, 1u);
    EXPECT_EQ(b.context.model_node_counts[0], 1u);
    EXPECT_EQ(b.context.model_node_counts[1], 1u);
    EXPECT_EQ(b.context.tables.left, 0u);
  }
}

TEST(FxMeshNodeTest, ADrawRegionTooShortLeavesTheNodeWithoutARequest) {
  // One missing byte is enough to lose the whole request; it is not partly written. Creation still
  // succeeds, and the node is left with a null handle slot, which makes its draw append nothing.
  for (int64_t short_by : {1, 40, 80}) {
    SCOPED_TRACE(short_by);
    Options o;
    o.table_room_change = -short_by;
    Built b(Plan({Mesh()}), o);
    EXPECT_TRUE(b.created);
    EXPECT_EQ(LastRequest(b), nullptr);
    EXPECT_EQ(Node(b)->handle_slot, nullptr);
    Simulate(b, 1.0f);
    Gather g(b);
    g.Draw(b);
    EXPECT_EQ(g.Count(), 0u) << "it never draws";
  }
}

TEST(FxMeshNodeTest, RenderWordsAndTheTextureComeFromTheRecord) {
  struct Case {
    const char* what;
    std::string name;
    uint8_t blend_set;
    // The record's blend word is 4 in each case, but it is used only when the blend-set byte is
    // nonzero. Otherwise the node gets 7.
    uint32_t blend;
    std::string bound;
    uint8_t at_flag;
    uint32_t present;
  };
  const Case cases[] = {
      {"an at sign names the rest and sets the flag", "@flash", 1, 4, "flash", 1, 1},
      {"a plain name", "flash", 0, 7, "flash", 0, 1},
      {"no name binds nothing", "", 0, 7, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Names<FxTextureRequest> textures({"flash", "smoke"});
    EffectRecordPlan r = Mesh();
    r.strings = {{kFxMeshTextureName, c.name}};
    r.words.push_back({kFxMeshRenderWordA, 11});
    r.words.push_back({kFxMeshRenderWordB, 12});
    r.words.push_back({kFxMeshBlend, 4});
    r.words.push_back({kFxMeshTextureWord, 13});
    r.floats.push_back({kFxMeshRenderFloat, 0.5f});
    r.bytes.push_back({kFxMeshBlendSet, c.blend_set});
    r.bytes.push_back({kFxMeshRenderByte, 9});
    Options o;
    o.textures = &textures.table;
    Built b(Plan({r}), o);
    ASSERT_TRUE(b.created);
    const FxMeshNode* n = Node(b);
    EXPECT_EQ(n->render.word_a, 11u);
    EXPECT_EQ(n->render.word_b, 12u);
    EXPECT_EQ(n->render.blend, c.blend);
    EXPECT_FLOAT_EQ(n->render.value, 0.5f);
    EXPECT_EQ(n->render.bytes[0], 0);
    EXPECT_EQ(n->render.bytes[1], 9);
    EXPECT_EQ(n->render.bytes[2], c.blend_set);
    EXPECT_EQ(n->texture.present, c.present);
    EXPECT_EQ(n->texture.at_flag, c.at_flag);
    // The texture word is 13 in each record, but it reaches the node only when a texture name is
    // present.
    EXPECT_EQ(n->texture.word, c.present != 0 ? 13u : 0u);
    if (c.bound.empty()) {
      EXPECT_EQ(n->texture.name, nullptr);
      EXPECT_EQ(n->texture.slot, nullptr);
    } else {
      EXPECT_EQ(std::string(static_cast<const char*>(n->texture.name)), c.bound);
      // The slot is the address of the table's own record, found under the name without its at
      // sign. "@flash" and "flash" therefore bind the same texture and differ only in the flag.
      EXPECT_EQ(n->texture.slot, &textures.Named(c.bound).record);
    }
    // The block refers to the node's own texture and render fields by address, so these pointers
    // would go stale if a node were moved or copied in memory.
    EXPECT_EQ(n->block.texture, &n->texture);
    EXPECT_EQ(n->block.render, &n->render);
    EXPECT_EQ(n->block.record, b.Record());
  }
}

}  // namespace
