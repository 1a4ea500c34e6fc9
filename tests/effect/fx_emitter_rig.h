#pragma once
// Emitters and model nodes built from the effect-data writer's records and driven
// through the effect runtime's tree functions, outside its instance block
// so that the build context stays open to the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/kinds/fx_kind_builders.h"
#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/emitter/fx_emitter_kinds.h"
#include "effect/particle/fx_particle_types.h"
#include "effect/render/fx_batch.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"
#include "effect/runtime/fx_tree.h"
#include "support/effect_data_writer.h"

namespace fx_emitter_rig {

using qv::test::AddEmission;
using qv::test::BuildEffectData;
using qv::test::EffectDataPlan;
using qv::test::EffectEmissionPlan;
using qv::test::EffectRecordPlan;

inline EffectRecordPlan Emitter(uint32_t type, const EffectEmissionPlan& e) {
  EffectRecordPlan r;
  r.type = type;
  EXPECT_TRUE(AddEmission(&r, e));
  return r;
}
inline EffectRecordPlan QuadA(const EffectEmissionPlan& e) { return Emitter(kFxNodeQuadA, e); }
inline EffectRecordPlan QuadB(const EffectEmissionPlan& e) { return Emitter(kFxNodeQuadB, e); }

// A small continuous emission: two particles a batch for four time units,
// each living three.
inline EffectEmissionPlan SmallEmission(uint8_t depth_sort = 0) {
  EffectEmissionPlan e;
  e.emit_duration = 4;
  e.emit_count = 2;
  e.life_base = 3;
  e.depth_sort = depth_sort;
  return e;
}

// A binding's name as text; "(null)" for none.
inline std::string NameText(const void* name) {
  return name == nullptr ? "(null)" : static_cast<const char*>(name);
}

// One particle at time 0, living ten time units, from a fixed seed.
inline EffectEmissionPlan OneBurst() {
  EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{1.0f, 0.0f}};
  e.burst_loops = 1;
  e.life_base = 10;
  e.fixed_seed = 1;
  e.seed = 7;
  return e;
}

// What counting, sizing and building read of a record without field
// children.
inline FxStepBuildContext StepBuildContext(const uint8_t* record) {
  FxStepBuildContext c;
  c.child_list = record;
  c.field_cursor = FxNextFieldChild(record, 0);
  return c;
}

// A kind's record size and list counts for a record.
inline void ExpectSizeAndCounts(const FxKindBuilders& kind, const uint8_t* record, uint32_t bytes,
                                FxStepCounts want) {
  FxStepBuildContext c = StepBuildContext(record);
  EXPECT_EQ(kind.record_size(&c, record), bytes);
  FxStepCounts counts;
  c = StepBuildContext(record);
  kind.count_steps(&counts, &c, record);
  EXPECT_EQ(counts.birth, want.birth);
  EXPECT_EQ(counts.update, want.update);
  EXPECT_EQ(counts.draw, want.draw);
}

inline EffectDataPlan Plan(std::vector<EffectRecordPlan> children, uint32_t duration = 0) {
  EffectDataPlan plan;
  plan.root.name = "root";
  plan.root.children = std::move(children);
  plan.duration = duration;
  return plan;
}

inline void* TreeAllocate(uint32_t size) { return std::malloc(size); }

struct Options {
  float particle_scale = 1.0f;
  int64_t node_room_change = 0;   // added to the estimate
  int64_t table_room_change = 0;  // added to what the draw blocks take
  const FxNameTable* textures = nullptr;
  const FxNameTable* models = nullptr;
  uint32_t draw_buffers = 1;
};

// Accounting, then creation in regions of exactly the accounted sizes
// (changed by the options).
struct Built {
  std::vector<uint8_t> data;
  FxInstanceTree tree;
  FxBuildContext context;
  std::vector<uint8_t> block;
  int32_t estimate = -1;
  uint64_t table_bytes = 0;
  bool created = false;

  explicit Built(const EffectDataPlan& plan, const Options& o = {}) : data(BuildEffectData(plan)) {
    FxClearNodeTypes();
    FxRegisterParticleNodeTypes();
    FxSetTreeAllocator(&TreeAllocate, &std::free);
    EXPECT_TRUE(FxOpenData(&tree, data.data(), static_cast<uint32_t>(data.size())));
    context.tree = &tree;
    context.particle_scale = o.particle_scale;
    context.draw_buffers = o.draw_buffers;
    context.scope.data = tree.data;
    context.scope.textures = const_cast<FxNameTable*>(o.textures);
    context.scope.models = const_cast<FxNameTable*>(o.models);
    const uint8_t* root = FxDataRoot(tree.data);
    estimate = FxRootAccountMemory(root, &context);
    if (estimate < 0) return;
    const int64_t nodes = estimate + o.node_room_change;
    table_bytes = FxCarveBytes(context.draw_block_bytes) + FxCarveBytes(context.extra_bytes);
    const int64_t tables = static_cast<int64_t>(table_bytes) + o.table_room_change;
    const uint64_t tables_at = FxCarveBytes(static_cast<uint64_t>(nodes));
    block.assign(static_cast<std::size_t>(tables_at + tables) + 16, 0);
    uint8_t* base = block.data() + (16 - reinterpret_cast<uintptr_t>(block.data()) % 16) % 16;
    context.nodes = {base, static_cast<uint64_t>(nodes)};
    context.tables = {base + tables_at, static_cast<uint64_t>(tables)};
    created = FxRootCreate(tree.root, root, &context);
  }
  ~Built() {
    FxReleaseTree(&tree);
    FxClearNodeTypes();
  }

  FxNodeEntry& Entry(uint32_t i = 0) { return tree.root->root_nodes->entries[i]; }
  FxEmitterNode* Node(uint32_t i = 0) { return static_cast<FxEmitterNode*>(Entry(i).node); }
  uint8_t* Record(uint32_t i = 0) { return const_cast<uint8_t*>(Entry(i).record); }

  // One update of the tree (Emit, then Simulate); the seven counters.
  std::vector<uint32_t> Update(float step, const Matrix44* placement = nullptr) {
    uint32_t counters[7];
    FxUpdateArgs args;
    args.time_step = step;
    args.placement = placement;
    FxUpdateInstanceTree(counters, args, &tree);
    return std::vector<uint32_t>(counters, counters + 7);
  }
};

// Where a quad kind keeps its draw states and parameters.
struct DrawFieldsAt {
  uint32_t blend, alpha_func, depth_func, alpha_ref;       // words and a float
  uint32_t alpha_test, cull_back, depth_write, draw_byte;  // bytes
  std::array<uint32_t, 9> params;                          // floats
};

// Blend mode 4, alpha function 3, depth function 5, reference 0.5, the
// alpha-test byte given, culling and depth writes on, draw byte 9 and the
// draw parameters 1 to 9.
inline void AddDrawFields(EffectRecordPlan* r, const DrawFieldsAt& at, uint8_t alpha_test) {
  r->words.push_back({at.blend, 4});
  r->words.push_back({at.alpha_func, 3});
  r->words.push_back({at.depth_func, 5});
  for (int i = 0; i < 9; ++i) r->floats.push_back({at.params[i], static_cast<float>(i + 1)});
  r->floats.push_back({at.alpha_ref, 0.5f});
  r->bytes.push_back({at.alpha_test, alpha_test});
  r->bytes.push_back({at.cull_back, 1});
  r->bytes.push_back({at.depth_write, 1});
  r->bytes.push_back({at.draw_byte, 9});
}

// The description of what AddDrawFields wrote (the alpha function 7 when
// the alpha test is off), and its draw block of kind code `kind` waiting
// last in the tree's request list for the renderer.
inline void ExpectDrawDescription(Built& b, uint8_t alpha_test, uint32_t kind) {
  const FxDrawDesc& d = b.Node()->draw_desc;
  EXPECT_EQ(d.blend_mode, 4u);
  EXPECT_EQ(d.depth_func, 5u);
  EXPECT_EQ(d.alpha_func, alpha_test != 0 ? 3u : 7u);
  EXPECT_FLOAT_EQ(d.alpha_ref, 0.5f);
  EXPECT_EQ(d.alpha_test, alpha_test);
  EXPECT_EQ(d.cull_back, 1);
  EXPECT_EQ(d.depth_write, 1);
  EXPECT_EQ(d.draw_param_byte, 9);
  EXPECT_EQ(d.draw_param_word, 0u);
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(d.draw_params[i], static_cast<float>(i + 1)) << i;
  FxDeviceRequest* last = FxRequestOf(b.tree.device_requests.prev);
  ASSERT_EQ(last->kind, static_cast<uint32_t>(kFxRequestProgram));
  const FxDrawBlock* block = static_cast<const FxDrawBlock*>(last->request);
  EXPECT_EQ(block->kind, kind);
  EXPECT_EQ(block->record, b.Record());
  EXPECT_EQ(block->byte_arg, 0u);
  EXPECT_EQ(block->result, 0u);
  EXPECT_EQ(d.draw_block_result, &block->result);
}

// An update frame of the root's own shape, for calling the list walkers.
inline FxUpdateFrame Frame(FxInstanceTree* tree, float step) {
  FxUpdateFrame f;
  f.tree = tree;
  f.time_step = step;
  return f;
}

inline std::vector<int32_t> Ages(const FxEmitterNode* n, uint32_t count) {
  std::vector<int32_t> ages;
  for (uint32_t i = 0; i < count; ++i) ages.push_back(n->particles[i].age);
  return ages;
}

inline std::vector<uint32_t> Listed(const FxEmitterNode* n) {
  return std::vector<uint32_t>(n->live_index, n->live_index + n->live_particles);
}

// Room for the draw lists and batches of both passes.
struct PassRoom {
  FxDrawListEntry entries[8];
  FxDrawList list{entries, 8};
  FxParticleBatch batches[8];
  explicit PassRoom(Built* b) {
    for (FxPassOutput& pass : b->tree.passes) {
      pass.list = &list;
      pass.batches = batches;
      pass.batch_capacity = 8;
    }
  }
};

// The draw list of both passes, with room for the one draw entry the
// tree's single node appends and its batch.
struct OneEntryList {
  FxDrawListEntry entries[1];
  FxDrawList list{entries, 1};
  FxParticleBatch batch;
  explicit OneEntryList(Built* b) {
    for (FxPassOutput& pass : b->tree.passes) {
      pass.list = &list;
      pass.batches = &batch;
      pass.batch_capacity = 1;
    }
  }
};

// Gathers a tree into `vertices` under the view (identity when null) and
// an identity projection.
inline void WalkTree(FxInstanceTree* tree, std::vector<uint8_t>* vertices, const Matrix44* view = nullptr) {
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  FxGatherArgs args;
  args.vertices = vertices->data();
  args.capacity = static_cast<uint32_t>(vertices->size());
  args.view = view != nullptr ? view : &identity;
  args.projection = &identity;
  FxWalkInstanceTree(args, tree);
}

inline void Walk(Built* b, std::vector<uint8_t>* vertices, const Matrix44* view = nullptr) {
  WalkTree(&b->tree, vertices, view);
}

// Draws the tree into `vertices`; the draw entries written.
inline std::vector<FxDrawEntry> Draw(Built* b, std::vector<uint8_t>* vertices) {
  OneEntryList list(b);
  Walk(b, vertices);
  const FxDrawEntry* e = b->tree.root->draw_entries;
  return std::vector<FxDrawEntry>(e, e + b->tree.passes[0].count);
}

// One frame of a tree: an update of `step`, then its draw passes into
// `vertices` under an identity view and projection.
inline void UpdateAndDraw(FxInstanceTree* tree, float step, std::vector<uint8_t>* vertices) {
  uint32_t counters[7];
  FxUpdateArgs args;
  args.time_step = step;
  FxUpdateInstanceTree(counters, args, tree);
  WalkTree(tree, vertices);
}

// A name table of the given names in rising hash order, whose entries hold
// requests of type R (texture or name requests).
template <typename R>
struct NameTable {
  std::vector<std::string> names;
  std::vector<R> requests;
  std::vector<FxDeviceRequest> entries;
  FxNameTable table;
  explicit NameTable(std::vector<std::string> sorted) : names(std::move(sorted)) {
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      return FxNameHash(a.c_str(), 1) < FxNameHash(b.c_str(), 1);
    });
    requests.resize(names.size());
    entries.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      requests[i].name = names[i].c_str();
      entries[i].request = &requests[i];
      entries[i].hash = FxNameHash(names[i].c_str(), 1);
    }
    table.entries = entries.data();
    table.count = static_cast<uint32_t>(entries.size());
  }
  R& Named(const std::string& name) {
    return requests[static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin())];
  }
};

// Group particles of a fake copy-A parent: a frame and a colour each.
// InstallFakeGroups makes them the emitters' parents until
// FxSetCycleParentAccess({}) (or a group kind's registration) replaces it.
struct FakeGroup {
  float position[3] = {0, 0, 0};
  float rotation[4] = {0, 0, 0, 1};
  float scale[3] = {1, 1, 1};
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float colour[4] = {1, 1, 1, 1};
};
inline void InstallFakeGroups() {
  FxCycleParentAccess a;
  a.alive = [](const void*) { return true; };
  a.activation_offset = [](const void*) { return 0.0f; };
  a.frame = [](const void* p, const float** position, const float** rotation, const float** scale,
               const float** matrix) {
    const FakeGroup* g = static_cast<const FakeGroup*>(p);
    *position = g->position;
    *rotation = g->rotation;
    *scale = g->scale;
    *matrix = g->matrix;
  };
  a.colour = [](const void* p, float* rgba) {
    std::memcpy(rgba, static_cast<const FakeGroup*>(p)->colour, 16);
  };
  FxSetCycleParentAccess(a);
}

}  // namespace fx_emitter_rig
