// The FxModel kind through the creation of model-particle emitters on
// fixture models: the model lookup and the inert node without a model, the
// draw-block list with its buffer and texture requests, the accounting
// that sizes creation, the selectors, the orientation steps over hand-set
// draw contexts and the bindings of its step tables to its record.
#include "effect/kinds/fx_model_particles.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/steps/fx_transform_steps.h"
#include "effect/runtime/fx_model.h"
#include "support/alloc_counter.h"
#include "support/fx_track_writer.h"

namespace {

using fx_emitter_rig::Built;
using fx_emitter_rig::NameTable;
using fx_emitter_rig::NameText;
using fx_emitter_rig::Options;
using fx_emitter_rig::Plan;
using qv::test::AddEmission;
using qv::test::BuildEffectModel;
using qv::test::EffectEmissionPlan;
using qv::test::EffectModelPartPlan;
using qv::test::EffectModelPlan;
using qv::test::EffectRecordPlan;
using qv::test::TriangleModelPart;

// The fixture models by name: two parts (the first with both texture
// names, the second with only a second one), one part of 65536 vertices,
// no parts, and a resource that fails the model check.
struct Models {
  // Owns the model bytes that the table entries point into, so it must live as long as the table
  // and must not change once the constructor has taken the pointers.
  std::vector<std::vector<uint8_t>> bytes;
  // The constructor gives data to the first four names only. "nothing" stays registered without a
  // model, which is a different case from a name the table does not hold.
  NameTable<FxNameRequest> table{{"two", "big", "empty", "broken", "nothing"}};

  Models() {
    EffectModelPlan two;
    EffectModelPartPlan body = TriangleModelPart(3, 1, "body");
    body.second_name = "body2";
    EffectModelPartPlan sheen = TriangleModelPart(4, 2, "");
    sheen.second_name = "sheen";
    two.parts = {body, sheen};
    EffectModelPlan big;
    big.parts = {TriangleModelPart(65536, 1, "big")};
    // Copied from the valid two-part plan, so the version is the one thing that can make this
    // resource fail its check.
    EffectModelPlan broken = two;
    broken.version = 0x22;
    const EffectModelPlan empty;
    // The order of this list fixes which index of bytes each name takes below. The pointers are
    // taken after the loop, when the outer vector has stopped growing.
    for (const EffectModelPlan* plan :
         std::initializer_list<const EffectModelPlan*>{&two, &big, &empty, &broken}) {
      bytes.push_back(BuildEffectModel(*plan));
    }
    table.Named("two").data = bytes[0].data();
    table.Named("big").data = bytes[1].data();
    table.Named("empty").data = bytes[2].data();
    table.Named("broken").data = bytes[3].data();
  }
  const void* Model(const std::string& name) { return table.Named(name).data; }
  // A name that the lower-bound search runs past: its hash is above every
  // registered one.
  std::string Unknown() const {
    // Finds the highest hash among the registered names, then tries "missing0", "missing1" and so
    // on until one hashes above it. The loop has no other end. Such a name makes a lower-bound
    // search return the end position, which the lookup must not read as an entry.
    uint32_t top = 0;
    for (const std::string& n : table.names) top = std::max(top, FxNameHash(n.c_str(), 1));
    for (int i = 0;; ++i) {
      std::string name = "missing" + std::to_string(i);
      if (FxNameHash(name.c_str(), 1) > top) return name;
    }
  }
};

// Built once and shared by the tests, so a model's address stays the same and can be compared with
// the pointers stored in draw blocks and requests.
Models& Fixtures() {
  static Models m;
  return m;
}

// `count` particles at time 0, living ten time units, from a fixed seed.
EffectEmissionPlan Burst(float count = 3.0f) {
  // Replaces the burst list of the shared plan, so the particle count depends on this argument
  // alone.
  EffectEmissionPlan e = fx_emitter_rig::OneBurst();
  e.bursts = {{count, 0.0f}};
  return e;
}

EffectRecordPlan ModelEmitter(const std::string& model, const EffectEmissionPlan& e = Burst()) {
  EffectRecordPlan r;
  r.type = kFxNodeModel;
  // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
  // void.
  EXPECT_TRUE(AddEmission(&r, e));
  // An empty name adds no string at all, which is how the tests get a record that names no model.
  if (!model.empty()) r.strings.push_back({kFxModelModelName, model});
  // Distinct binding words for both layers.
  r.words.push_back({kFxModelTexSetting1A, 11});
  r.words.push_back({kFxModelTexSetting1B, 12});
  r.words.push_back({kFxModelTexSetting2A, 21});
  r.words.push_back({kFxModelTexSetting2B, 22});
  return r;
}

Options WithModels(uint32_t buffers = 1) {
  Options o;
  o.models = &Fixtures().table.table;
  o.draw_buffers = buffers;
  return o;
}

// A build context of its own over a built tree's names and request list,
// with plenty of room.
struct Direct {
  // 4 MiB, split below into one half for nodes and one for tables.
  std::vector<uint8_t> memory = std::vector<uint8_t>(1u << 22);
  std::unique_ptr<FxBuildContext> c = std::make_unique<FxBuildContext>();
  // Keeps pointers into the built tree, so the Built must outlive this object. The counters start
  // fresh, which lets a test read what a single call accounted.
  explicit Direct(Built& b) {
    c->tree = &b.tree;
    c->scope = b.context.scope;
    // Rounds the start up to a multiple of 16: an address ending in 8 moves by 8, an aligned one
    // by 0. The shift is at most 15, and each half gives up 16 bytes, so the second half still
    // ends inside the vector.
    uint8_t* base = memory.data() + (16 - reinterpret_cast<uintptr_t>(memory.data()) % 16) % 16;
    c->nodes = {base, memory.size() / 2 - 16};
    c->tables = {base + memory.size() / 2, memory.size() / 2 - 16};
  }
};

std::vector<FxDeviceRequest*> Requests(FxInstanceTree* tree) {
  std::vector<FxDeviceRequest*> out;
  // The request list is circular with its head inside the tree, so the walk ends on coming back to
  // the head and an empty list gives no requests.
  for (FxLink* p = tree->device_requests.next; p != &tree->device_requests; p = p->next) {
    out.push_back(FxRequestOf(p));
  }
  return out;
}

// The root's first child record, built or not.
const uint8_t* FirstRecord(const Built& b) { return FxNodeChild(FxDataRoot(b.tree.data), 0); }

const FxModelDrawBlock* BlockOf(const FxEmitterNode* n) {
  return static_cast<const FxModelDrawBlock*>(n->draw_desc.kind_block);
}

TEST(FxModelBuildersTest, AnEmitterWithoutItsModelIsInertAndTheRestOfTheEffectPlays) {
  Models& m = Fixtures();
  EffectRecordPlan quad;
  quad.type = kFxNodeQuadA;
  ASSERT_TRUE(AddEmission(&quad, Burst(2.0f)));
  Built b(Plan({ModelEmitter(m.Unknown()), quad}), WithModels());
  ASSERT_TRUE(b.created);
  EXPECT_TRUE(FxIsInertEntry(b.Entry(0)));
  EXPECT_EQ(b.context.emitters, 1u) << "only the quad emitter counts";
  EXPECT_EQ(b.context.b, 0u);
  const std::vector<uint32_t> counters = b.Update(1.0f);
  // The counters are indexed by node type minus 2. The quad's two particles show that the inert
  // model entry before it does not stop the update.
  EXPECT_EQ(counters[kFxNodeModel - 2], 0u);
  EXPECT_EQ(counters[kFxNodeQuadA - 2], 2u);
  for (FxDeviceRequest* r : Requests(&b.tree)) {
    if (r->kind == kFxRequestProgram) {
      // A program request carries a draw block whose kind tells who made it. The quad's own
      // request may be in the list, but none of the model kind.
      EXPECT_NE(static_cast<FxDrawBlock*>(r->request)->kind, kFxModelKindCode);
    }
  }

  // Every way to have no model accounts nothing and leaves the description
  // without a model draw block.
  struct Case {
    const char* what;
    std::string name;
    bool table;
  };
  const Case cases[] = {
      {"a name past every entry", m.Unknown(), true},
      {"no model table", "two", false},
      {"no name", "", true},
      {"an entry without a model", "nothing", true},
      {"a model that fails its check", "broken", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the "no model table" case drops the table; there the name is a good one and the lookup
    // has nothing to search.
    Built one(Plan({ModelEmitter(c.name)}), c.table ? WithModels() : Options{});
    Direct d(one);
    const uint8_t* record = FirstRecord(one);
    EXPECT_EQ(FxModelFindModel(d.c.get(), record), nullptr);
    EXPECT_EQ(FxModelAccountMemory(d.c.get(), record, 1, 10), 0u);
    EXPECT_EQ(d.c->emitters, 0u);
    EXPECT_EQ(d.c->particles, 0u);
    EXPECT_EQ(d.c->draw_block_bytes, 0u);
    FxDrawDesc desc;
    // A missing model is a success with a null kind block, not a failure. Returning false here
    // would fail the creation of the whole effect instead of leaving one emitter out.
    EXPECT_TRUE(FxModelDescribeDraw(d.c.get(), record, &desc, 10));
    EXPECT_EQ(desc.kind_block, nullptr);
  }
}

// Here the model is found but cannot be drawn, and that fails the creation, unlike the missing
// model in the test above.
TEST(FxModelBuildersTest, NoPartsNoBuffersOrNoCapacityFailTheDescription) {
  Built none(Plan({ModelEmitter("empty")}), WithModels());
  EXPECT_FALSE(none.created) << "a model of no parts";

  Built b(Plan({ModelEmitter("two")}), WithModels());
  ASSERT_TRUE(b.created);
  struct Case {
    const char* what;
    uint32_t buffers, capacity;
  };
  for (const Case& c : {Case{"no draw buffers", 0, 4}, Case{"a capacity of 0", 1, 0}}) {
    SCOPED_TRACE(c.what);
    Direct d(b);
    // Overrides the buffer count after the emitter was built normally with one, so only the direct
    // call sees the bad value.
    d.c->draw_buffers = c.buffers;
    FxDrawDesc desc;
    EXPECT_FALSE(FxModelDescribeDraw(d.c.get(), b.Record(), &desc, c.capacity));
  }
}

TEST(FxModelBuildersTest, EachPartListsItsDrawBlockAndBufferRequestsInOrder) {
  Models& m = Fixtures();
  Built b(Plan({ModelEmitter("two")}), WithModels());
  ASSERT_TRUE(b.created);
  const void* model = m.Model("two");
  const FxModelDrawBlock* block = BlockOf(b.Node());
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->model, model);
  // The shared description has a single result slot, which cannot serve several parts. It stays
  // null, and the kind block holds one result pointer per part.
  EXPECT_EQ(b.Node()->draw_desc.draw_block_result, nullptr);
  // Part 0: draw block, vertices, indices and its two texture requests;
  // part 1 (no first name): no texture at all.
  const std::vector<FxDeviceRequest*> list = Requests(&b.tree);
  const std::vector<uint32_t> kinds = {kFxRequestProgram,      kFxRequestVertexBuffer, kFxRequestIndexBuffer,
                                       kFxRequestTexture,      kFxRequestTexture,      kFxRequestProgram,
                                       kFxRequestVertexBuffer, kFxRequestIndexBuffer};
  ASSERT_EQ(list.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(list[i]->kind, kinds[i]) << i;
  for (int32_t j = 0; j < 2; ++j) {
    SCOPED_TRACE(j);
    // Part 0 takes five requests (draw block, vertices, indices, two textures), so part 1 starts
    // at index 5.
    const std::size_t at = j == 0 ? 0 : 5;
    FxDrawBlock* draw = static_cast<FxDrawBlock*>(list[at]->request);
    EXPECT_EQ(draw->kind, 4u);
    EXPECT_EQ(draw->record, b.Record());
    EXPECT_EQ(draw->model, model);
    EXPECT_EQ(draw->part, static_cast<uint32_t>(j));
    EXPECT_EQ(draw->byte_arg, 0u);
    EXPECT_EQ(draw->result, 0u);
    // The block stores the address of the request's result field, not its value. The result is
    // still 0 here, and once it is filled in the block sees it without being touched again.
    EXPECT_EQ(block->draw_block_results[j], &draw->result);
    FxVertexRequest* v = static_cast<FxVertexRequest*>(list[at + 1]->request);
    EXPECT_EQ(v->bytes, FxModelPartVertexCount(model, j) * FxModelPartStride(model, j));
    // Three vertices of 12 bytes make 36 bytes for part 0, and four make 48 for part 1.
    EXPECT_EQ(v->bytes, (j == 0 ? 3u : 4u) * 12u);
    EXPECT_EQ(v->data, FxModelPartVertices(model, j));
    EXPECT_EQ(v->record, nullptr);
    EXPECT_EQ(block->vertex_buffer_results[j], &v->record);
    FxIndexRequest* x = static_cast<FxIndexRequest*>(list[at + 2]->request);
    // One triangle gives 3 indices and two give 6. The count is in indices, and the width is given
    // separately.
    EXPECT_EQ(x->count, j == 0 ? 3u : 6u);
    EXPECT_EQ(x->index_size, 2u);
    EXPECT_EQ(x->data, FxModelPartIndices(model, j));
    EXPECT_EQ(block->index_buffer_results[j], &x->record);
  }

  Built big(Plan({ModelEmitter("big")}), WithModels());
  ASSERT_TRUE(big.created);
  const std::vector<FxDeviceRequest*> big_list = Requests(&big.tree);
  ASSERT_GE(big_list.size(), 3u);
  // Same order as above: draw block at 0, vertices at 1, indices at 2.
  const FxIndexRequest* x = static_cast<FxIndexRequest*>(big_list[2]->request);
  EXPECT_EQ(x->index_size, 4u) << "a part of 65536 vertices";
  EXPECT_EQ(static_cast<FxVertexRequest*>(big_list[1]->request)->bytes, 65536u * 12u);
}

TEST(FxModelBuildersTest, PartTexturesAreRequestedByNameUnlessTheRecordNamesOne) {
  // Holds neither "body" nor "body2", so a part's own names cannot be resolved from this table and
  // have to be requested.
  NameTable<FxTextureRequest> textures({"glow", "smoke"});
  Options o = WithModels();
  o.textures = &textures.table;

  // No record names: each part with a first name requests its own.
  Built own(Plan({ModelEmitter("two")}), o);
  ASSERT_TRUE(own.created);
  const FxModelDrawBlock* block = BlockOf(own.Node());
  const std::vector<FxDeviceRequest*> list = Requests(&own.tree);
  // Five requests for part 0 and three for part 1, whose missing first name leaves both layers
  // without a texture.
  ASSERT_EQ(list.size(), 8u);
  struct Want {
    const FxTextureBinding& binding;
    const FxDeviceRequest* request;
    const char* name;
    uint32_t a, b;
  };
  for (const Want& w : {Want{block->textures1[0], list[3], "body", 11, 12},
                        Want{block->textures2[0], list[4], "body2", 21, 22}}) {
    SCOPED_TRACE(w.name);
    const FxTextureRequest* r = static_cast<const FxTextureRequest*>(w.request->request);
    EXPECT_EQ(std::string(r->name), w.name);
    EXPECT_EQ(w.request->hash, FxNameHash(w.name, 1));
    EXPECT_EQ(r->at_sign, 0);
    EXPECT_EQ(r->host_flag, 1);
    EXPECT_EQ(NameText(w.binding.name), w.name);
    // For a requested texture the slot points into the request itself. For one found in the table
    // it points at the table entry's record, as the "@glow" case below checks.
    EXPECT_EQ(w.binding.slot, &r->record);
    EXPECT_EQ(w.binding.requested, 1);
    EXPECT_EQ(w.binding.at_flag, 0);
    EXPECT_EQ(w.binding.word_a, w.a);
    EXPECT_EQ(w.binding.word_b, w.b);
  }
  for (const FxTextureBinding* t : {&block->textures1[1], &block->textures2[1]}) {
    EXPECT_EQ(t->name, nullptr) << "a part without a first name has no texture, even with a second one";
    EXPECT_EQ(t->slot, nullptr);
    EXPECT_EQ(t->requested, 0);
  }

  // "@glow" for every part's first layer: the at flag and "glow" looked
  // up; the second layer still requests the part's own name.
  EffectRecordPlan r = ModelEmitter("two");
  r.strings.push_back({kFxModelTextureName1, "@glow"});
  Built shared(Plan({r}), o);
  ASSERT_TRUE(shared.created);
  block = BlockOf(shared.Node());
  const FxTextureBinding& t = block->textures1[0];
  EXPECT_EQ(t.at_flag, 1);
  EXPECT_EQ(NameText(t.name), "glow");
  EXPECT_EQ(t.slot, &textures.Named("glow").record);
  // The slot already points at a table entry, so the binding does not ask for a texture of its
  // own.
  EXPECT_EQ(t.requested, 0);
  EXPECT_EQ(t.word_a, 11u);
  EXPECT_EQ(t.word_b, 12u);
  EXPECT_EQ(NameText(block->textures2[0].name), "body2");
  EXPECT_EQ(block->textures2[0].requested, 1);
  // The record's name does not replace a part's missing first name: part 1 stays unbound even
  // though the record names a texture for this layer.
  EXPECT_EQ(block->textures1[1].name, nullptr);
  uint32_t texture_requests = 0;
  // Only "body2" is left to request: layer 1 of part 0 uses the table's "glow", and part 1 binds
  // nothing.
  for (FxDeviceRequest* q : Requests(&shared.tree)) texture_requests += q->kind == kFxRequestTexture ? 1 : 0;
  EXPECT_EQ(texture_requests, 1u);
}

// Accounting sizes the two memory blocks before creation takes from them, so both must agree to
// the byte. Too little makes the creation fail, as the two short builds at the end show, and too
// much leaves a rest in the left counters.
TEST(FxModelBuildersTest, AccountingCoversCreationForEveryFixture) {
  struct Case {
    const char* what;
    std::string model;
    std::string texture1, texture2;
    uint8_t writer_flag, depth_sort;
    uint32_t buffers;
  };
  const Case cases[] = {
      {"two parts", "two", "", "", 0, 0, 1},
      {"two parts, writer flag", "two", "", "", 1, 0, 1},
      {"two parts, shared textures, sorted, two buffers", "two", "glow", "smoke", 0, 1, 2},
      {"one shared texture, writer flag, two buffers", "two", "", "smoke", 1, 1, 2},
      {"a big part", "big", "", "", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectEmissionPlan e = Burst(5.0f);
    e.depth_sort = c.depth_sort;
    EffectRecordPlan r = ModelEmitter(c.model, e);
    if (!c.texture1.empty()) r.strings.push_back({kFxModelTextureName1, c.texture1});
    if (!c.texture2.empty()) r.strings.push_back({kFxModelTextureName2, c.texture2});
    // The writer flag is the effect data's sorted flag.
    qv::test::EffectDataPlan plan = Plan({r});
    plan.sorted = c.writer_flag;
    Built b(plan, WithModels(c.buffers));
    ASSERT_TRUE(b.created);
    // Nothing left in either block means that the accounted size is exactly what creation took,
    // alignment included.
    EXPECT_EQ(b.context.nodes.left, 0u);
    EXPECT_EQ(b.context.tables.left, 0u);
    const FxEmitterNode* n = b.Node();
    // With the writer flag each particle gets its own draw item, so the count follows the particle
    // capacity. Without it the node needs one item however many particles it holds.
    const uint32_t items = c.writer_flag != 0 ? n->particle_capacity : 1u;
    EXPECT_EQ(b.context.b, items) << "one model draw entry, or one per particle";
    const FxModelDrawBlock* block = BlockOf(n);
    ASSERT_NE(block, nullptr);
    EXPECT_NE(block->draw_items, nullptr);
    for (uint32_t k = 0; k < c.buffers; ++k) {
      EXPECT_NE(block->instance_arrays[k], nullptr);
      // The order lists of the buffers lie one after the other, each as long as the particle
      // capacity, so list k starts k * capacity entries after the first.
      EXPECT_EQ(block->order_lists[k], block->order_lists[0] + k * n->particle_capacity);
    }
    // Particles are drawn as instances of the model's own buffers, so the emitter asks for no
    // vertex space and its vertex function returns null.
    EXPECT_EQ(FxModelGeometrySize(b.Record(), &n->draw_desc, 1, 5), 0u);
    EXPECT_EQ(FxEmitterMaxGeometry(n), 0u);
    EXPECT_EQ(n->vertex_function, &FxModelNoVertices);
    EXPECT_EQ(n->vertex_function(nullptr, nullptr), nullptr);
    // With 16 bytes less table room the creation must fail cleanly. This is the counterpart of the
    // zero rest above: the accounted size is needed in full.
    Built short_tables(plan, [&] {
      Options o = WithModels(c.buffers);
      o.table_room_change = -16;
      return o;
    }());
    EXPECT_FALSE(short_tables.created);
    Built short_nodes(plan, [&] {
      Options o = WithModels(c.buffers);
      o.node_room_change = -16;
      return o;
    }());
    EXPECT_FALSE(short_nodes.created);
  }
}

TEST(FxModelBuildersTest, TheDescriptionAndTheModelParametersComeFromTheRecord) {
  EffectRecordPlan r = ModelEmitter("two");
  r.words.push_back({kFxModelBlendModeWord, 4});
  r.words.push_back({kFxModelAlphaFuncWord, 3});
  r.words.push_back({kFxModelDepthFuncWord, 5});
  r.floats.push_back({kFxModelAlphaRefValue, 0.5f});
  // The nine draw parameters come from scattered record offsets. The values 1 to 9 give their
  // order away: draw_params[0] is read from 508, draw_params[1] from 152, and draw_params[8] from
  // 924.
  const uint32_t params[9] = {508, 152, 156, 160, 512, 532, 916, 920, 924};
  for (int i = 0; i < 9; ++i) r.floats.push_back({params[i], static_cast<float>(i + 1)});
  r.bytes.push_back({kFxModelAlphaTestOn, 1});
  r.bytes.push_back({kFxModelCullBackOn, 1});
  r.bytes.push_back({kFxModelDrawByte, 9});
  r.words.push_back({kFxModelParamWord, 77});
  for (uint32_t i = 0; i < 3; ++i) {
    // The two parameter triples get 30 to 32 and 40 to 42, so a[2] is 32 and b[0] is 40. A swapped
    // triple or a wrong stride would show.
    r.words.push_back({kFxModelParamsA + 4 * i, 30 + i});
    r.words.push_back({kFxModelParamsB + 4 * i, 40 + i});
  }
  r.floats.push_back({kFxModelParamFloatA, 1.5f});
  r.floats.push_back({kFxModelParamFloatB, 2.5f});
  Built b(Plan({r}), WithModels());
  ASSERT_TRUE(b.created);
  const FxDrawDesc& d = b.Node()->draw_desc;
  EXPECT_EQ(d.primitive, 1u);
  EXPECT_EQ(d.vertex_size, 0u);
  EXPECT_EQ(d.blend_mode, 4u);
  EXPECT_EQ(d.depth_func, 5u);
  EXPECT_EQ(d.alpha_func, 3u);
  EXPECT_FLOAT_EQ(d.alpha_ref, 0.5f);
  EXPECT_EQ(d.alpha_test, 1);
  EXPECT_EQ(d.cull_back, 1);
  EXPECT_EQ(d.depth_write, 0);
  EXPECT_EQ(d.draw_param_byte, 9);
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(d.draw_params[i], static_cast<float>(i + 1)) << i;
  // The model's textures are bound per part in the kind block, so the description's own texture
  // slots stay empty.
  EXPECT_EQ(d.textures[0].name, nullptr);
  const FxModelParams& p = BlockOf(b.Node())->params;
  EXPECT_EQ(p.word, 77u);
  EXPECT_EQ(p.a[2], 32u);
  EXPECT_EQ(p.b[0], 40u);
  EXPECT_FLOAT_EQ(p.float_a, 1.5f);
  EXPECT_FLOAT_EQ(p.float_b, 2.5f);

  // Without the alpha test the function is 7.
  r.bytes.push_back({kFxModelAlphaTestOn, 0});
  Built off(Plan({r}), WithModels());
  ASSERT_TRUE(off.created);
  EXPECT_EQ(off.Node()->draw_desc.alpha_func, 7u);
}

// A zeroed record with single words set, for functions that read the record alone and need no
// effect tree. Offsets must leave room for 4 bytes inside kFxModelRecordBytes.
std::vector<uint8_t> RawRecord(std::vector<std::pair<uint32_t, uint32_t>> words) {
  std::vector<uint8_t> r(kFxModelRecordBytes, 0);
  for (const auto& w : words) std::memcpy(r.data() + w.first, &w.second, 4);
  return r;
}

TEST(FxModelSelectorsTest, OrientationByModeSubModeAndFlags) {
  struct Case {
    uint32_t mode, sub;
    uint8_t flag_b, flag_c;
    uint32_t want;
  };
  // Modes 0, 1 and 3 ignore the flags. Mode 2 splits on the sub mode, where 1 gives 5 or 6 and the
  // other values tried give 7 or 8, and either flag picks the higher one. In modes 4 and 5 flag_b
  // wins over flag_c: 10, 11, 12 and 13, 14, 15 stand for no flag, flag_b, and flag_c alone.
  const Case cases[] = {
      {0, 0, 0, 0, 3},  {0, 1, 1, 1, 3},  {1, 0, 0, 0, 1},  {1, 0, 1, 1, 1},  {2, 1, 0, 0, 5},
      {2, 1, 1, 0, 6},  {2, 1, 0, 1, 6},  {2, 0, 0, 0, 7},  {2, 3, 1, 0, 8},  {2, 0, 0, 1, 8},
      {3, 0, 0, 0, 9},  {3, 0, 1, 1, 9},  {4, 0, 0, 0, 10}, {4, 0, 1, 0, 11}, {4, 0, 1, 1, 11},
      {4, 0, 0, 1, 12}, {5, 0, 0, 0, 13}, {5, 0, 1, 0, 14}, {5, 0, 1, 1, 14}, {5, 0, 0, 1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " sub " << c.sub << " flags " << int{c.flag_b}
                                    << int{c.flag_c});
    const std::vector<uint8_t> r = RawRecord({{kFxModelOrientMode, c.mode}, {kFxModelOrientSubMode, c.sub}});
    FxStepBuildContext s;
    s.flag_b = c.flag_b;
    s.flag_c = c.flag_c;
    EXPECT_EQ(FxModelSelectOrientation(&s, r.data()), c.want);
    // Values 10 to 15 own the 24-byte direction block, the others none.
    s.child_list = r.data();
    // The other mode words are 0 and take no bytes, so the size is that of the orientation row
    // alone.
    EXPECT_EQ(FxModelRecordSize(&s, r.data()), c.want >= 10 ? 24u : 0u);
  }
}

TEST(FxModelSelectorsTest, TextureMatrixFromEachLayersThreeWords) {
  struct Case {
    bool scale, rotate, offset;
    uint32_t want;
  };
  // The same numbering as the quad's selectors: 1, plus 4 without scale, plus 2 without offset,
  // plus 1 without rotation. Rotation alone gives 1 + 4 + 2 = 7.
  const Case cases[] = {{true, true, true, 1},   {true, false, true, 2},  {true, true, false, 3},
                        {true, false, false, 4}, {false, true, true, 5},  {false, false, true, 6},
                        {false, true, false, 7}, {false, false, false, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    const std::vector<uint8_t> one = RawRecord({{408, c.scale ? 3u : 0u}, {404, c.rotate}, {400, c.offset}});
    // Layer 2 has its words 44 bytes after those of layer 1. The 3 above and the 7 here check that
    // a word is tested for nonzero and not for 1.
    const std::vector<uint8_t> two = RawRecord({{452, c.scale}, {448, c.rotate ? 7u : 0u}, {444, c.offset}});
    EXPECT_EQ(FxModelSelectTexMatrix1(nullptr, one.data()), c.want);
    EXPECT_EQ(FxModelSelectTexMatrix2(nullptr, two.data()), c.want);
    EXPECT_EQ(FxModelSelectTexMatrix2(nullptr, one.data()), 8u) << "layer 2 reads its own words";
  }
}

TEST(FxModelSelectorsTest, OrientationRowsOwnTheirSteps) {
  for (uint32_t v = 1; v <= 15; ++v) {
    SCOPED_TRACE(v);
    // Selector values start at 1, so value v is row v - 1.
    const FxStepRow& row = kFxModelOrientationRows[v - 1];
    EXPECT_EQ(row.bytes, v >= 10 ? 24u : 0u);
    EXPECT_EQ(row.birth, v >= 10 ? &FxModelDirectionInit : nullptr);
    EXPECT_EQ(row.update, v >= 10 ? &FxModelDirectionUpdate : nullptr);
    // Value 4 is the one row without a draw step, and the selector table above never yields it.
    EXPECT_EQ(row.draw == nullptr, v == 4);
  }
}

// A draw context of unit scale and zero angles, the identity frame and a
// camera at `eye` with the identity axes.
struct OrientRig {
  // The context points into this object's own members, so a rig must be used where it was built
  // and not copied.
  FxGatherFrame frame;
  float record[6] = {};
  float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float ones[3] = {1, 1, 1};
  FxStepContext c;
  explicit OrientRig(std::array<float, 3> eye = {0, 0, 0}) {
    SetIdentityMatrix(&frame.camera);
    // The eye goes into row 3, the translation row, after the identity was set, which would
    // otherwise overwrite it.
    frame.camera.r[3] = {eye[0], eye[1], eye[2], 1.0f};
    c.draw_args = &frame;
    c.record_base = reinterpret_cast<FxParticleRecord*>(record);
    c.matrix_ref = identity;
    c.scale_ref = ones;
    for (float& s : c.particle_scale) s = 1.0f;
  }
  // Fills the second half of the 24-byte direction block: floats 0 to 2 hold the last position and
  // floats 3 to 5 the unit travel direction.
  void Direction(float x, float y, float z) {
    record[3] = x;
    record[4] = y;
    record[5] = z;
  }
};

void ExpectMatrix(const float* m, std::array<float, 9> want) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], want[i], 1e-5f) << "element " << i;
}

TEST(FxModelOrientTest, EmitterFrameScalesItsRows) {
  OrientRig r;
  // Scaling x by 2 doubles the first row only, so the particle scale acts on the model's axes
  // before the frame does.
  r.c.particle_scale[0] = 2.0f;
  FxModelOrientEmitter(&r.c);
  ExpectMatrix(r.c.model_matrix, {2, 0, 0, 0, 1, 0, 0, 0, 1});
  // A quarter turn about z and a turned frame compose on their sides.
  r.c.angles[2] = 1.5707963f;
  // The frame multiplies from the right: row 0 of the scaled turn, (0, 2, 0), picks twice the
  // frame's row 1 and stays (0, 2, 0), and row 1, (-1, 0, 0), becomes (0, 0, -1). The reversed
  // order would start with (0, 0, 1), so the test tells the two apart.
  const float frame[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
  r.c.matrix_ref = frame;
  FxModelOrientEmitter(&r.c);
  // (S Rzxy) = rows (0, 2, 0), (-1, 0, 0), (0, 0, 1); times the frame.
  ExpectMatrix(r.c.model_matrix, {0, 2, 0, 0, 0, -1, -1, 0, 0});
}

TEST(FxModelOrientTest, TravelStepsOfAStillParticleCollapseIt) {
  using Step = void (*)(FxStepContext*);
  const Step steps[] = {FxModelOrientTravelEmitter,   FxModelOrientTravelXyz,
                        FxModelOrientTravelZxy,       FxModelOrientTravelEmitterFacing,
                        FxModelOrientTravelXyzFacing, FxModelOrientTravelZxyFacing};
  for (Step step : steps) {
    OrientRig r({0, 0, 5});
    // Not exactly zero, but short enough to count as standing still. Normalizing such a vector
    // would give a direction made of rounding noise.
    r.Direction(0.0f, 0.0000005f, 0.0f);
    step(&r.c);
    ExpectMatrix(r.c.model_matrix, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The cursor must pass the 24-byte block even when the step has nothing to orient. Otherwise
    // the next step in the list would read this block as its own.
    EXPECT_EQ(r.c.cursor, 24u);
  }
}

TEST(FxModelOrientTest, TravelStraightDownTurnsHalfwayAboutZ) {
  OrientRig r;
  // Turning y onto -y has no unique axis, as the cross product of the two is zero. The step
  // settles on z, which negates the x and y rows and keeps z.
  r.Direction(0, -1, 0);
  FxModelOrientTravelXyz(&r.c);
  ExpectMatrix(r.c.model_matrix, {-1, 0, 0, 0, -1, 0, 0, 0, 1});
  // Any other travel puts the model's y axis along it.
  OrientRig side;
  side.Direction(1, 0, 0);
  FxModelOrientTravelZxy(&side.c);
  // Elements 3 to 5 are the model's y row. Only this row is fixed by the travel direction, so the
  // other two are left unchecked.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(side.c.model_matrix[3 + k], k == 0 ? 1.0f : 0.0f, 1e-5f) << k;
  // The emitter form turns the frame's y row onto the travel.
  OrientRig emitter;
  emitter.Direction(0, 0, 1);
  FxModelOrientTravelEmitter(&emitter.c);
  // Element 5 is the z component of the y row, which reaches 1 when that row lies along the travel
  // (0, 0, 1).
  EXPECT_NEAR(emitter.c.model_matrix[5], 1.0f, 1e-5f);
}

TEST(FxModelOrientTest, AwayFromTheCameraStraightAboveOrBelowUsesTheIdentity) {
  for (float y : {5.0f, -5.0f}) {
    SCOPED_TRACE(y);
    OrientRig r;
    // The camera is at the origin, so the view direction is parallel to the y axis and gives no
    // side vector. The step must fall back to the identity, and the particle's scales 2 and 3
    // still apply.
    r.c.world_position[1] = y;
    r.c.particle_scale[1] = 2.0f;
    r.c.particle_scale[2] = 3.0f;
    FxModelOrientAwayCamera(&r.c);
    ExpectMatrix(r.c.model_matrix, {1, 0, 0, 0, 2, 0, 0, 0, 3});
  }
  // Off the axis the z row points away from the camera.
  OrientRig r;
  r.c.world_position[2] = 4.0f;
  FxModelOrientAwayCamera(&r.c);
  ExpectMatrix(r.c.model_matrix, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  // On the other side the z row flips to -z and the x row flips with it, which keeps y up and the
  // matrix a rotation without mirroring.
  r.c.world_position[2] = -4.0f;
  FxModelOrientAwayCamera(&r.c);
  ExpectMatrix(r.c.model_matrix, {-1, 0, 0, 0, 1, 0, 0, 0, -1});
}

TEST(FxModelOrientTest, AxisBillboardWithAZeroYScaleIsItsScaledRoll) {
  OrientRig r({5, 0, 0});
  // The particle scale multiplies rows and the reference scale multiplies columns. Row 0 is 2 *
  // (cos, sin, 0), and the column factor 2 on y makes it (2 cos, 4 sin, 0). The particle's zero y
  // scale clears row 1 whole.
  const float q[3] = {1, 2, 1};
  r.c.scale_ref = q;
  r.c.particle_scale[0] = 2.0f;
  r.c.particle_scale[1] = 0.0f;
  r.c.particle_scale[2] = 3.0f;
  r.c.angles[2] = 0.5f;
  FxModelOrientAxisBillboard(&r.c);
  const float co = std::cos(0.5f), si = std::sin(0.5f);
  ExpectMatrix(r.c.model_matrix, {2 * co, 2 * 2 * si, 0, 0, 0, 0, 0, 0, 3});
}

TEST(FxModelOrientTest, TravelFacingTurnsAboutTheTravelWithTheGivenSign) {
  // Travel along y; the model's z row turns to the camera on either side,
  // which takes the negated angle when d . (Wp x Zp) > 0.
  for (float x : {1.0f, -1.0f}) {
    SCOPED_TRACE(x);
    OrientRig r({x, 0, 0});
    r.Direction(0, 1, 0);
    FxModelOrientTravelXyzFacing(&r.c);
    // The y row stays on the travel and the z row becomes (x, 0, 0), towards the camera. An angle
    // of the wrong sign would pass on one side and point away on the other, so both sides are
    // tried.
    ExpectMatrix(r.c.model_matrix, {0, 0, -x, 0, 1, 0, x, 0, 0});
  }
}

TEST(FxModelOrientTest, TheDirectionFollowsTheParticle) {
  OrientRig r;
  const float position[3] = {1, 2, 3};
  const float rotation[4] = {0, 0, 0, 1};
  const float scale[3] = {2, 2, 2};
  r.c.source_position = position;
  r.c.source_rotation = rotation;
  r.c.source_scale = scale;
  r.c.birth_position[0] = 1.0f;
  // Stale values from an earlier use of the slot; the birth step has to clear them.
  r.Direction(5, 5, 5);
  FxModelDirectionInit(&r.c);
  EXPECT_EQ(r.c.cursor, 24u);
  // The birth position is scaled by 2 and moved by the source position: 1 * 2 + 1 = 3 in x and 0 *
  // 2 + 2 = 2 in y.
  EXPECT_FLOAT_EQ(r.record[0], 3.0f);
  EXPECT_FLOAT_EQ(r.record[1], 2.0f);
  EXPECT_FLOAT_EQ(r.record[3] + r.record[4] + r.record[5], 0.0f);
  // Steps advance the cursor past their block, so it is set back by hand before each further call
  // on the same block.
  r.c.cursor = 0;
  r.c.world_position[0] = 3.0f;
  r.c.world_position[1] = 2.0f;
  // The particle moves from (3, 2, 3) to (3, 2, 7). The travel (0, 0, 4) is stored with length 1,
  // and the new position replaces the old one for the next update.
  r.c.world_position[2] = 7.0f;
  FxModelDirectionUpdate(&r.c);
  EXPECT_FLOAT_EQ(r.record[5], 1.0f);
  EXPECT_FLOAT_EQ(r.record[2], 7.0f);
  r.c.cursor = 0;
  FxModelDirectionUpdate(&r.c);
  // The position has not changed since the last update, so the direction falls to zero. The travel
  // steps above collapse such a particle.
  EXPECT_FLOAT_EQ(r.record[5], 0.0f) << "a particle that did not move";
}

TEST(FxModelStepsTest, BoundStepsReadTheirOwnFields) {
  EffectRecordPlan r = ModelEmitter("two", Burst(1.0f));
  // Writes three floats in a row. Each field gets values of its own, so a step bound to a wrong
  // offset yields numbers that belong to another block.
  auto triple = [&r](uint32_t at, float x, float y, float z) {
    r.floats.push_back({at, x});
    r.floats.push_back({at + 4, y});
    r.floats.push_back({at + 8, z});
  };
  triple(120, 0.12f, 0.13f, 0.14f);
  triple(168, 0.11f, 0.12f, 0.13f);
  triple(200, 0.21f, 0.22f, 0.23f);
  r.floats.push_back({496, 0.31f});
  r.floats.push_back({516, 0.41f});
  r.floats.push_back({524, 0.42f});
  triple(700, 1.5f, 2.5f, 3.5f);
  triple(772, 10.0f, 20.0f, 30.0f);
  triple(844, 0.25f, 0.5f, 0.75f);
  triple(928, 9.0f, 9.0f, 9.0f);  // pivots, not read by the range births
  triple(940, 0.51f, 0.52f, 0.53f);
  triple(1012, 40.0f, 50.0f, 60.0f);
  triple(1084, 0.61f, 0.62f, 0.63f);
  triple(1168, 0.71f, 0.72f, 0.73f);
  triple(1240, 70.0f, 80.0f, 90.0f);
  triple(1312, 0.81f, 0.82f, 0.83f);
  // Range births of every attribute, the orientation of the emitter frame.
  const std::vector<std::pair<uint32_t, uint32_t>> words = {
      {352, 2}, {348, 1}, {344, 2}, {400, 1}, {444, 1}, {404, 1}, {448, 1}, {408, 1},
      {452, 1}, {392, 1}, {436, 1}, {396, 1}, {440, 1}, {360, 2}, {356, 1}, {kFxModelOrientMode, 1}};
  for (const auto& w : words) r.words.push_back(w);
  Built b(Plan({r}), WithModels());
  ASSERT_TRUE(b.created);
  b.Update(1.0f);
  FxEmitterNode* n = b.Node();
  ASSERT_EQ(n->live_particles, 1u);
  const FxParticle& p = n->particles[n->live_index[0]];
  const float* s = reinterpret_cast<const float*>(p.record);
  const float d = kFxDegreesToRadians;
  struct Block {
    const char* what;
    uint32_t at;  // float index in the particle record
    std::vector<float> want;
  };
  // Each start index is the sum of the sizes before it: eleven blocks of three floats lead to 33,
  // the two layer alphas and the alpha take one float each, and the colour starts at 36. Rotations
  // are degrees in the emitter record and radians here.
  const Block blocks[] = {
      {"scale from 844", 0, {0.25f, 0.5f, 0.75f}},
      {"rotation from 772", 3, {10 * d, 20 * d, 30 * d}},
      {"position from 700", 6, {1.5f, 2.5f, 3.5f}},
      {"layer 1 offset from 940", 9, {0.51f, 0.52f, 0.53f}},
      {"layer 2 offset from 1168", 12, {0.71f, 0.72f, 0.73f}},
      {"layer 1 rotation from 1012", 15, {40 * d, 50 * d, 60 * d}},
      {"layer 2 rotation from 1240", 18, {70 * d, 80 * d, 90 * d}},
      {"layer 1 scale from 1084", 21, {0.61f, 0.62f, 0.63f}},
      {"layer 2 scale from 1312", 24, {0.81f, 0.82f, 0.83f}},
      {"layer 1 colour scale from 168", 27, {0.11f, 0.12f, 0.13f}},
      {"layer 2 colour scale from 200", 30, {0.21f, 0.22f, 0.23f}},
      {"layer 1 colour-scale alpha from 516", 33, {0.41f}},
      {"layer 2 colour-scale alpha from 524", 34, {0.42f}},
      {"alpha from 496", 35, {0.31f}},
      {"colour from 120", 36, {0.12f, 0.13f, 0.14f}},
  };
  for (const Block& blk : blocks) {
    SCOPED_TRACE(blk.what);
    for (std::size_t i = 0; i < blk.want.size(); ++i) EXPECT_NEAR(s[blk.at + i], blk.want[i], 1e-6f) << i;
  }
  // The position block alone would not show that the particle was placed, so its world position is
  // checked as well.
  EXPECT_NEAR(p.world_position[0], 1.5f, 1e-6f);
  EXPECT_NEAR(p.world_position[2], 3.5f, 1e-6f);
}

TEST(FxModelStepsTest, PositionValue8BindsTheRangeBirthAndTheRandomAddCurve) {
  EffectRecordPlan r = ModelEmitter("two", Burst(1.0f));
  r.words.push_back({kFxModelOrientMode, 1});
  r.words.push_back({344, 8});
  for (uint32_t i = 0; i < 3; ++i) {
    r.floats.push_back({700 + 4 * i, 1.0f + static_cast<float>(i)});
    r.floats.push_back({712 + 4 * i, 0.5f});
    r.floats.push_back({736 + 4 * i, 0.25f});
  }
  const qv::test::EffectKey linear = {1, 0, 0, 0, 0};
  // Two linear keys at times 0 and 1. The update below runs at a normalized age of 0.5, between
  // the two, so it depends on both.
  qv::test::EffectKey end = linear;
  end.time = 1.0f;
  r.words.push_back({kFxModelPositionAddTrack, 2});
  r.blobs.push_back({kFxModelPositionAddTrack + 8, qv::test::Key3Bytes({qv::test::SameKey3(linear, 2, 3, 4),
                                                                        qv::test::SameKey3(end, 4, 5, 6)})});
  Built b(Plan({r}), WithModels());
  ASSERT_TRUE(b.created);
  const FxEmitterNode* n = b.Node();
  ASSERT_NE(n->lists.birth, nullptr);
  ASSERT_NE(n->lists.update, nullptr);
  ASSERT_EQ(n->lists.birth->count, 1u);
  ASSERT_EQ(n->lists.update->count, 1u);
  const uint8_t* record = b.Record();
  const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float zero[3] = {0, 0, 0};
  // The list's step and the shared step with the record's own fields give
  // the same block from the same random state.
  auto run = [&](bool list, bool birth) {
    std::array<float, 8> block{};
    // The second triple starts at 1 and not at 0, so a step that reads or changes it leaves a
    // visible trace.
    block[3] = 1.0f;
    block[4] = 1.0f;
    block[5] = 1.0f;
    FxRandom random;
    FxRandomSeed(&random, 3);
    FxStepContext c;
    c.emitter_record = record;
    c.random = &random;
    c.record_base = reinterpret_cast<FxParticleRecord*>(block.data());
    c.record_block = c.record_base;
    c.matrix_ref = identity;
    c.position_ref = zero;
    c.time_step = 1.0f;
    c.normalized_age = 0.5f;
    if (birth) {
      if (list) {
        n->lists.birth->steps[0](&c);
      } else {
        FxStepPositionRangeInitWithVel(&c, reinterpret_cast<const float*>(record + 700),
                                       reinterpret_cast<const float*>(record + 712));
      }
    } else if (list) {
      n->lists.update->steps[0](&c);
    } else {
      FxStepPositionAddCurveRand(&c, record + 1408, reinterpret_cast<const float*>(record + 736));
    }
    EXPECT_EQ(c.cursor, 24u);
    return block;
  };
  for (bool birth : {true, false}) {
    SCOPED_TRACE(birth ? "birth" : "update");
    const std::array<float, 8> from_list = run(true, birth);
    EXPECT_EQ(from_list, run(false, birth));
    // Two steps that did nothing would also agree, so the result must have moved off its initial
    // 0.
    EXPECT_NE(from_list[0], 0.0f);
  }
}

TEST(FxModelEmitterTest, ParticlesOfAModelEmitterLiveAndRunTheirLists) {
  EffectRecordPlan r = ModelEmitter("two", Burst(3.0f));
  // Orientation mode 4 brings the direction block, and the velocity written at 724 below makes the
  // particles move. Without travel the direction would stay zero.
  r.words.push_back({kFxModelOrientMode, 4});
  r.words.push_back({344, 3});  // position with velocity
  r.floats.push_back({724, 1.0f});
  Built b(Plan({r}), WithModels());
  ASSERT_TRUE(b.created);
  const std::vector<uint32_t> counters = b.Update(1.0f);
  EXPECT_EQ(counters[kFxNodeModel - 2], 3u);
  b.Update(1.0f);
  const FxEmitterNode* n = b.Node();
  ASSERT_EQ(n->live_particles, 3u);
  // The direction block after the 24 position bytes points along the
  // travel.
  const float* s = reinterpret_cast<const float*>(n->particles[n->live_index[0]].record);
  // Six position floats come first, and the direction is floats 3 to 5 of the block after them.
  // Its squared length is 1 once the particle has travelled.
  EXPECT_NEAR(s[6 + 3] * s[6 + 3] + s[6 + 4] * s[6 + 4] + s[6 + 5] * s[6 + 5], 1.0f, 1e-4f);
  // One draw entry of kind 4 carries the three, and no vertex is written.
  std::vector<uint8_t> vertices(64, 0);
  const std::vector<FxDrawEntry> entries = fx_emitter_rig::Draw(&b, &vertices);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, 4u);
  EXPECT_EQ(entries[0].vertex_count, 3u);
  // The buffer was zeroed before drawing, so any byte written to it would show.
  EXPECT_EQ(vertices, std::vector<uint8_t>(64, 0));
}

// A model emitter created by hand in a context of its own: `cycles`
// emission cycles, the writer flag and the draw buffers given.
struct HandNode {
  // The order of the members matters: direct borrows the tree of built, and the node takes its
  // arrays from the memory of direct.
  Built built;
  Direct direct;
  FxEmitterNode node;
  bool created = false;
  FxGatherFrame frame;
  FxDrawEntry entries[4];

  HandNode(const EffectRecordPlan& r, uint32_t cycles, uint8_t writer_flag = 0, uint32_t buffers = 1)
      : built(Plan({r}), WithModels()), direct(built) {
    // These three must be set before the creation, which sizes the node's arrays from them.
    direct.c->cycle_capacity = cycles;
    direct.c->sorted = writer_flag;
    direct.c->draw_buffers = buffers;
    created = FxEmitterCreate(&kFxModelKind, &node, FirstRecord(built), direct.c.get(), false);
    SetIdentityMatrix(&frame.camera);
    frame.entry_word = 9;
    Rewind();
  }
  void Rewind() {
    // Gives the frame room for four draw entries in this object's own array, so that Appended can
    // count what a writer added.
    frame.draw_cursor = entries;
    frame.draw_end = entries + 4;
  }
  uint32_t Appended() const { return static_cast<uint32_t>(frame.draw_cursor - entries); }
  FxModelDrawBlock* Block() { return static_cast<FxModelDrawBlock*>(node.draw_desc.kind_block); }
  // Slots 5 and 1 live in cycle 0, slot 6 in cycle 1, at x = slot and the
  // z given.
  void ThreeLive(const std::array<float, 3>& z = {0, 0, 0}) {
    // Replaces emission: the live slots of the cycles follow each other in live_index, two for
    // cycle 0 and then one for cycle 1. Slot 6 is the highest, so the node needs a capacity of at
    // least 7, which the burst of 8 gives.
    node.active_cycles = 2;
    node.cycles[0].live_count = 2;
    node.cycles[1].live_count = 1;
    const uint32_t slots[3] = {5, 1, 6};
    for (uint32_t k = 0; k < 3; ++k) {
      node.live_index[k] = slots[k];
      float* p = node.particles[slots[k]].world_position;
      p[0] = static_cast<float>(slots[k]);
      p[1] = 0.0f;
      p[2] = z[k];
    }
    node.live_particles = 3;
  }
};

EffectRecordPlan WriterRecord(uint8_t depth_sort = 0) {
  EffectEmissionPlan e = Burst(8.0f);
  e.depth_sort = depth_sort;
  // Shows up as the order key of the entry in the plain and sorted forms.
  e.sort_bias = 0.5f;
  EffectRecordPlan r = ModelEmitter("two", e);
  r.words.push_back({kFxModelOrientMode, 1});
  return r;
}

TEST(FxModelWritersTest, TheInstanceRecordHoldsItsFortyWordsInOrder) {
  FxStepContext c;
  for (int i = 0; i < 9; ++i) c.model_matrix[i] = static_cast<float>(i + 1);
  const float colour[3] = {0.5f, 0.25f, 1.0f};
  std::memcpy(c.corner_colours[0], colour, sizeof colour);
  c.alpha = 0.75f;
  for (int l = 0; l < 2; ++l) {
    // Each layer gets a base of its own, 10 or 20, so a value in the record tells both its layer
    // and its place.
    float* t = c.tex_layers[l].matrix;
    const float base = 10.0f * static_cast<float>(l + 1);
    // Rows (ux, vx, 0, 0), (uy, vy, 0, 0), (0, 0, 1, 0), (t0, t1, 0, 1).
    t[0] = base + 1;   // ux
    t[1] = base + 2;   // vx
    t[4] = base + 3;   // uy
    t[5] = base + 4;   // vy
    t[12] = base + 5;  // t0
    t[13] = base + 6;  // t1
    for (int k = 0; k < 4; ++k) c.texture_colour_scales[l][k] = base + 7 + static_cast<float>(k);
  }
  const float position[3] = {1, 2, 3};
  std::array<float, 41> words;
  words.fill(-1.0f);
  // A guard behind the 40 words: it must survive, and a word the writer skips stays at -1.
  words[40] = 123.0f;
  FxModelWriteInstance(reinterpret_cast<FxModelInstance*>(words.data()), &c, position);
  // Words 0 to 15 are the matrix rows with the position as the last row, 16 to 19 the colour with
  // alpha. Then come the offsets of both layers (15, 16, 25, 26), their 2 x 2 parts with the
  // columns read first (11, 13, 12, 14 for ux, uy, vx, vy), and the two colour scales.
  const std::array<float, 41> want = {1,  2,  3,    0,     4,  5,     6,  0,  7,  8,  9,  0,  1,  2,
                                      3,  1,  0.5f, 0.25f, 1,  0.75f, 15, 16, 25, 26, 11, 13, 12, 14,
                                      21, 23, 22,   24,    17, 18,    19, 20, 27, 28, 29, 30, 123};
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_FLOAT_EQ(words[i], want[i]) << "word " << i;
}

TEST(FxModelWritersTest, ThePlainFormWritesEachSlotAndListsTheCyclesInOrder) {
  HandNode h(WriterRecord(), 2);
  ASSERT_TRUE(h.created);
  EXPECT_EQ(h.node.writer, &FxModelWriteB);
  h.ThreeLive();
  FxModelWriteB(&h.frame, &h.node);
  ASSERT_EQ(h.Appended(), 1u);
  const FxModelDrawBlock* block = h.Block();
  const FxDrawEntry& e = h.entries[0];
  EXPECT_EQ(e.kind, 4u);
  EXPECT_EQ(e.record, h.node.record);
  EXPECT_EQ(e.entry_word, 9u);
  EXPECT_FLOAT_EQ(e.order_key, 0.5f);
  EXPECT_EQ(e.first_vertex, 0u);
  EXPECT_EQ(e.vertex_count, 3u);
  const FxModelDrawItem* item = static_cast<const FxModelDrawItem*>(e.payload);
  ASSERT_EQ(item, &block->draw_items[0]);
  EXPECT_EQ(item->model, block->model);
  EXPECT_EQ(item->description, &h.node.draw_desc);
  EXPECT_EQ(item->instances, block->instance_arrays[0]);
  EXPECT_EQ(item->order, block->order_lists[0]);
  EXPECT_EQ(item->count, 3u);
  EXPECT_EQ(item->vertex_buffer_results, block->vertex_buffer_results);
  EXPECT_EQ(item->index_buffer_results, block->index_buffer_results);
  EXPECT_EQ(item->draw_block_results, block->draw_block_results);
  EXPECT_EQ(item->parameters, h.node.draw_desc.draw_params);
  EXPECT_EQ(item->model_parameters, &block->params);
  EXPECT_EQ(item->textures1, block->textures1);
  EXPECT_EQ(item->textures2, block->textures2);
  // The list keeps the order of live_index across both cycles, not the order of the slot numbers.
  EXPECT_EQ(std::vector<uint32_t>(item->order, item->order + 3), (std::vector<uint32_t>{5, 1, 6}));
  for (uint32_t u : {5u, 1u, 6u}) {
    SCOPED_TRACE(u);
    // Instances are stored by particle slot and not by their place in the order list. The list
    // holds slot numbers, so both must stay in step.
    EXPECT_FLOAT_EQ(block->instance_arrays[0][u].world[12], static_cast<float>(u));
    EXPECT_FLOAT_EQ(block->instance_arrays[0][u].world[15], 1.0f);
  }
}

TEST(FxModelWritersTest, TheSingleParticleFormFillsTheParticlesOwnItem) {
  HandNode h(WriterRecord(), 1, 1);
  ASSERT_TRUE(h.created);
  EXPECT_EQ(h.node.writer, &FxModelWriteOneB);
  ASSERT_EQ(h.node.particle_capacity, 8u);
  h.node.particles[7].world_position[1] = 4.0f;
  // In the single-particle form the frame's value carries the particle slot, here the last one of
  // eight.
  h.frame.value = 7;
  FxModelWriteOneB(&h.frame, &h.node);
  ASSERT_EQ(h.Appended(), 1u);
  const FxModelDrawBlock* block = h.Block();
  const FxModelDrawItem* item = static_cast<const FxModelDrawItem*>(h.entries[0].payload);
  EXPECT_EQ(item, &block->draw_items[7]);
  EXPECT_EQ(item->count, 1u);
  // The item's list is the one entry at the particle's own place, so several single draws of a
  // node do not overwrite each other.
  EXPECT_EQ(item->order, &block->order_lists[0][7]);
  EXPECT_EQ(*item->order, 7u);
  EXPECT_EQ(h.entries[0].vertex_count, 1u);
  EXPECT_FLOAT_EQ(h.entries[0].order_key, 0.0f);
  EXPECT_FLOAT_EQ(block->instance_arrays[0][7].world[13], 4.0f);
  // A particle index past the capacity writes nothing.
  h.Rewind();
  h.frame.value = 8;
  FxModelWriteOneB(&h.frame, &h.node);
  EXPECT_EQ(h.Appended(), 0u);
  // Without the writer flag the node has one item only.
  HandNode plain(WriterRecord(), 1);
  ASSERT_TRUE(plain.created);
  // Slot 3 is below the capacity but past the single item of this node, so the writer has to check
  // the item count as well.
  plain.frame.value = 3;
  FxModelWriteOneB(&plain.frame, &plain.node);
  EXPECT_EQ(plain.Appended(), 0u);
}

TEST(FxModelWritersTest, TheSortedFormListsTheSmallestKeyFirst) {
  HandNode h(WriterRecord(1), 2);
  ASSERT_TRUE(h.created);
  EXPECT_EQ(h.node.writer, &FxModelWriteSortedB);
  // Depths 3, -2 and 1 belong to slots 5, 1 and 6, so rising order gives slots 1, 6, 5.
  h.ThreeLive({3.0f, -2.0f, 1.0f});
  FxModelWriteSortedB(&h.frame, &h.node);
  ASSERT_EQ(h.Appended(), 1u);
  const FxModelDrawItem* item = static_cast<const FxModelDrawItem*>(h.entries[0].payload);
  EXPECT_EQ(std::vector<uint32_t>(item->order, item->order + 3), (std::vector<uint32_t>{1, 6, 5}));
  EXPECT_EQ(item->count, 3u);
  EXPECT_FLOAT_EQ(h.entries[0].order_key, 0.5f);
  // Sorting changes the order list alone; the instance of slot 6 is still found at index 6.
  EXPECT_FLOAT_EQ(h.Block()->instance_arrays[0][6].world[14], 1.0f);
}

// A draw list that halves what it finds: every particle's record must show
// the reset values halved once, not what the particle before it left.
TEST(FxModelWritersTest, EachParticleStartsFromTheResetDrawValues) {
  // A lambda without captures converts to the plain function pointer that the step list needs.
  FxStepFn step = [](FxStepContext* c) {
    c->alpha *= 0.5f;
    c->corner_colours[0][0] *= 0.5f;
  };
  FxStepList list{&step, 1};
  for (const uint8_t depth_sort : {0, 1}) {
    HandNode h(WriterRecord(depth_sort), 2);
    ASSERT_TRUE(h.created);
    h.ThreeLive({3.0f, -2.0f, 1.0f});
    // The node's own list is put back after the draw, because the replacement lives only in this
    // test.
    FxStepList* own = h.node.lists.draw;
    h.node.lists.draw = &list;
    h.node.writer(&h.frame, &h.node);
    h.node.lists.draw = own;
    ASSERT_EQ(h.Appended(), 1u);
    for (uint32_t u : {5u, 1u, 6u}) {
      const FxModelInstance& one = h.Block()->instance_arrays[0][u];
      // If values carried over from one particle to the next, the three would show 0.5, 0.25 and
      // 0.125. The sorted and the plain writer each have their own loop over the particles, hence
      // both depth_sort values.
      EXPECT_FLOAT_EQ(one.colour[0], 0.5f) << "slot " << u << (depth_sort ? " sorted" : " plain");
      EXPECT_FLOAT_EQ(one.colour[3], 0.5f) << "slot " << u << (depth_sort ? " sorted" : " plain");
    }
  }
}

TEST(FxModelWritersTest, CopyBInheritsFromAWhiteParent) {
  EffectRecordPlan r = WriterRecord();
  r.words.push_back({356, 1});  // a colour of its own, black by its record
  r.floats.push_back({kFxModelColourInheritWeight, 0.25f});
  HandNode h(r, 2);
  ASSERT_TRUE(h.created);
  h.ThreeLive();
  FxModelWriteB(&h.frame, &h.node);
  ASSERT_EQ(h.Appended(), 1u);
  // The particle's own colour is 0 and the parent's is 1, so a weight of 0.25 gives 0.25 in each
  // channel.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(h.Block()->instance_arrays[0][5].colour[i], 0.25f) << i;
}

TEST(FxModelWritersTest, EachPassFillsOnlyItsOwnBuffer) {
  HandNode h(WriterRecord(), 2, 0, 2);
  ASSERT_TRUE(h.created);
  h.ThreeLive();
  FxModelWriteB(&h.frame, &h.node);
  const FxModelDrawBlock* block = h.Block();
  const uint32_t n = h.node.particle_capacity;
  // Copies of the first buffer, taken before the second pass, so a write through the wrong buffer
  // index shows as a difference.
  const std::vector<uint8_t> instances0(reinterpret_cast<const uint8_t*>(block->instance_arrays[0]),
                                        reinterpret_cast<const uint8_t*>(block->instance_arrays[0] + n));
  const std::vector<uint32_t> order0(block->order_lists[0], block->order_lists[0] + n);
  h.node.live_index[0] = 2;
  h.node.particles[2].world_position[0] = 42.0f;
  h.frame.buffer_index = 1;
  h.Rewind();
  FxModelWriteB(&h.frame, &h.node);
  ASSERT_EQ(h.Appended(), 1u);
  const FxModelDrawItem* item = static_cast<const FxModelDrawItem*>(h.entries[0].payload);
  EXPECT_EQ(item->instances, block->instance_arrays[1]);
  EXPECT_EQ(item->order, block->order_lists[1]);
  EXPECT_EQ(block->order_lists[1][0], 2u);
  EXPECT_FLOAT_EQ(block->instance_arrays[1][2].world[12], 42.0f);
  EXPECT_EQ(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(block->instance_arrays[0]),
                                 reinterpret_cast<const uint8_t*>(block->instance_arrays[0] + n)),
            instances0);
  EXPECT_EQ(std::vector<uint32_t>(block->order_lists[0], block->order_lists[0] + n), order0);

  // A buffer index past the node's buffers, or no room for the entry:
  // nothing is written.
  h.frame.buffer_index = 2;
  h.Rewind();
  // A marker: if either refused pass below wrote into buffer 0, slot 5 would read 99 there instead
  // of 5.
  h.node.particles[5].world_position[0] = 99.0f;
  FxModelWriteB(&h.frame, &h.node);
  EXPECT_EQ(h.Appended(), 0u);
  h.frame.buffer_index = 0;
  // An empty range for entries. The writer has to test for room before filling instances, not only
  // before appending the entry.
  h.frame.draw_end = h.frame.draw_cursor;
  FxModelWriteB(&h.frame, &h.node);
  EXPECT_EQ(h.Appended(), 0u);
  EXPECT_FLOAT_EQ(block->instance_arrays[0][5].world[12], 5.0f);
}

TEST(FxModelWritersTest, WithoutAModelDrawBlockNothingIsWritten) {
  HandNode h(WriterRecord(), 2);
  ASSERT_TRUE(h.created);
  h.ThreeLive();
  // The state that FxModelDescribeDraw leaves when no model is found. Each writer has to test for
  // it before reading the block, even with live particles present.
  h.node.draw_desc.kind_block = nullptr;
  for (FxWriterFn write : {&FxModelWriteA, &FxModelWriteB, &FxModelWriteSortedB, &FxModelWriteOneB}) {
    write(&h.frame, &h.node);
    EXPECT_EQ(h.Appended(), 0u);
  }
}

TEST(FxModelWritersTest, AnEmitterUnderTheInstanceWritesItsHandComputedRecords) {
  EffectRecordPlan r = ModelEmitter("two", Burst(1.0f));
  r.words.push_back({kFxModelOrientMode, 1});
  r.words.push_back({352, 2});  // scale from its base
  r.words.push_back({344, 2});  // position from its base
  const float scale[3] = {2, 3, 4};
  const float position[3] = {1, 2, 3};
  for (uint32_t i = 0; i < 3; ++i) {
    r.floats.push_back({844 + 4 * i, scale[i]});
    r.floats.push_back({700 + 4 * i, position[i]});
  }
  Built b(Plan({r}), WithModels());
  ASSERT_TRUE(b.created);
  b.Update(1.0f);
  ASSERT_EQ(b.Node()->live_particles, 1u);
  std::vector<uint8_t> vertices(64, 0);
  const std::vector<FxDrawEntry> entries = fx_emitter_rig::Draw(&b, &vertices);
  ASSERT_EQ(entries.size(), 1u);
  const FxModelDrawItem* item = static_cast<const FxModelDrawItem*>(entries[0].payload);
  ASSERT_EQ(item->count, 1u);
  // The order list holds slot numbers, so the instance is reached through its first entry and not
  // at index 0.
  const FxModelInstance& instance = item->instances[item->order[0]];
  // The scale 2, 3, 4 stands on the diagonal and the position 1, 2, 3 in the last row. The
  // instance adds no transform of its own here.
  const std::array<float, 16> want = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(instance.world[i], want[i], 1e-5f) << i;
  EXPECT_FLOAT_EQ(instance.colour[3], 1.0f);
}

TEST(FxModelWritersTest, AHundredFramesTouchNoHeap) {
  for (uint8_t depth_sort : {0, 1}) {
    SCOPED_TRACE(int{depth_sort});
    EffectEmissionPlan e = fx_emitter_rig::SmallEmission(depth_sort);
    e.emit_loop = 1;
    EffectRecordPlan r = ModelEmitter("two", e);
    r.words.push_back({kFxModelOrientMode, 5});
    r.words.push_back({344, 3});
    r.floats.push_back({724, 1.0f});
    r.words.push_back({368, 4});  // an animated first layer
    r.words.push_back({400, 2});
    Built b(Plan({r}), WithModels());
    ASSERT_TRUE(b.created);
    std::vector<uint8_t> vertices(64, 0);
    fx_emitter_rig::OneEntryList list(&b);
    // Created after the tree, the vertex buffer and the entry list, so the setup's allocations are
    // not counted and only the hundred frames are.
    HeapCounter heap;
    for (int frame = 0; frame < 100; ++frame) fx_emitter_rig::UpdateAndDraw(&b.tree, 0.25f, &vertices);
    EXPECT_EQ(heap.Allocations(), 0u);
    // Without a drawn entry the heap count would be 0 for a node that did no work.
    EXPECT_EQ(b.tree.passes[0].count, 1u) << "the node drew";
  }
}

}  // namespace
