#pragma once
// Node kinds of our own for driving the effect runtime's trees in tests and
// fuzz targets, registered into its by-type table with RegisterFxTestNodes:
//   - a counting particle node for types 2, 3, 4, 6 and 7 (and 5, whose
//     operations the runtime masks): it counts every operation, asks for one
//     draw entry and `vertices` x `stride` bytes of vertices, lives for
//     `life` simulations (or for ever), and fails its creation on request;
//     its draw description asks for no program, so its entries are never
//     merged with another's;
//   - a group (type 0) that creates and drives its children with set S2;
//   - a reference (type 17) to the effect named by its string at 0x28, whose
//     children it creates with set S3 (copy B) or S4 (copy A).
// Record words the kinds read, clear of every slot and table of types 0
// and 2 to 7:
constexpr uint32_t kFxTestFlagsAt = 0x70;     // bit 0 fail creation, bit 1 never finish
constexpr uint32_t kFxTestLifeAt = 0x74;      // simulations until finished
constexpr uint32_t kFxTestKeyAt = 0x78;       // f32 order key and depth
constexpr uint32_t kFxTestVerticesAt = 0x7C;  // vertices per draw
constexpr uint32_t kFxTestStrideAt = 0x80;    // bytes per vertex
constexpr uint32_t kFxTestLiveAt = 0x84;      // live particles each simulation adds to its counter
constexpr uint32_t kFxTestRefNameAt = 0x28;   // the reference's effect name (base A)

#include <cstdint>
#include <cstring>
#include <vector>

#include "effect/kinds/fx_kind_builders.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"

namespace qv::test {

struct FxTestParticle {
  char copy = 0;  // 'A' or 'B', by the creator that made it
  uint32_t emits = 0;
  uint32_t emits_while_stopping = 0;
  uint32_t emits_while_paused = 0;
  uint32_t simulates = 0;
  uint32_t draws = 0;
  uint32_t gathers = 0;
  uint32_t resets = 0;
  uint32_t triggers = 0;
  uint32_t stops = 0;
  const uint8_t* record = nullptr;
  FxDrawDesc desc;  // what entries of kinds 0 to 3 point at
};

struct FxTestGroup {
  FxNodeList* children = nullptr;
  char copy = 0;
  uint32_t emits = 0;
  uint32_t stops = 0;
};

struct FxTestRef {
  FxRefNode ref;
  char copy = 0;
};

// What the kinds did, in order.
struct FxTestLog {
  std::vector<float> emit_steps;     // time step of every particle Emit
  std::vector<const void*> written;  // nodes whose sorted writer ran, in order
  uint32_t creations = 0;
};

inline FxTestLog& FxTestNodeLog() {
  static FxTestLog log;
  return log;
}

namespace fx_test_detail {

inline uint32_t Word(const uint8_t* record, uint32_t at) {
  uint32_t v;
  std::memcpy(&v, record + at, 4);
  return v;
}
inline float Float(const uint8_t* record, uint32_t at) {
  float v;
  std::memcpy(&v, record + at, 4);
  return v;
}

inline uint32_t DrawKind(uint32_t type) {
  switch (type) {
    case 2:
      return 0;
    case 3:
      return 1;
    case 4:
      return 2;
    case 6:
      return 4;
    case 5:
      return 5;
    default:
      return 3;
  }
}

inline int32_t ParticleAccount(const uint8_t* record, FxBuildContext* c) {
  const uint32_t type = FxNodeTypeOf(record);
  if (type == kFxNodeModel) {
    ++c->b;
  } else if (type == kFxNodeMesh) {
    ++c->c;
  } else {
    ++c->a;
  }
  c->vertex_bytes += uint64_t{Word(record, kFxTestVerticesAt)} * Word(record, kFxTestStrideAt);
  return 0;
}

inline bool ParticleCreate(void* node, const uint8_t* record, char copy) {
  FxTestParticle* p = new (node) FxTestParticle{};
  p->copy = copy;
  p->record = record;
  p->desc.primitive = 1;
  p->desc.vertex_size = Word(record, kFxTestStrideAt);
  ++FxTestNodeLog().creations;
  return (Word(record, kFxTestFlagsAt) & 1) == 0;
}
inline bool ParticleCreateA(void* node, const uint8_t* record, FxBuildContext*) {
  return ParticleCreate(node, record, 'A');
}
inline bool ParticleCreateB(void* node, const uint8_t* record, FxBuildContext*) {
  return ParticleCreate(node, record, 'B');
}

inline void ParticleEmit(void* node, const uint8_t*, FxUpdateFrame* frame) {
  FxTestParticle* p = static_cast<FxTestParticle*>(node);
  ++p->emits;
  if (frame->stopping) ++p->emits_while_stopping;
  if (frame->paused) ++p->emits_while_paused;
  FxTestNodeLog().emit_steps.push_back(frame->time_step);
}
inline void ParticleEmitA(void* node, const uint8_t* record, FxUpdateFrame* frame) {
  ParticleEmit(node, record, frame);
}
inline void ParticleEmitB(void* node, const uint8_t* record, FxUpdateFrame* frame) {
  ParticleEmit(node, record, frame);
}

inline void ParticleSimulate(void* node, const uint8_t* record, FxUpdateFrame* frame) {
  FxTestParticle* p = static_cast<FxTestParticle*>(node);
  ++p->simulates;
  frame->counters[FxNodeTypeOf(record) - 2] += Word(record, kFxTestLiveAt);
}

// Vertices (each byte the node's draw count) and one draw entry; nothing
// when either finds no room.
inline void WriteParticle(FxGatherFrame* frame, const FxTestParticle* p) {
  const uint8_t* record = p->record;
  const uint32_t count = Word(record, kFxTestVerticesAt);
  const uint32_t bytes = count * Word(record, kFxTestStrideAt);
  const uint32_t first = frame->used;
  void* at = FxGatherTakeVertices(frame, bytes);
  if (at == nullptr) return;
  FxDrawEntry* e = FxGatherAppendDraw(frame);
  if (e == nullptr) {
    frame->used = first;
    return;
  }
  std::memset(at, 0xAB, bytes);
  e->kind = DrawKind(FxNodeTypeOf(record));
  e->payload = e->kind <= 3 ? static_cast<const void*>(&p->desc) : record;
  e->order_key = Float(record, kFxTestKeyAt);
  e->first_vertex = first;
  e->vertex_count = count;
}

inline void ParticleDraw(void* node, const uint8_t* record, FxGatherFrame* frame) {
  ++static_cast<FxTestParticle*>(node)->draws;
  WriteParticle(frame, static_cast<FxTestParticle*>(node));
}

inline void SortedWriter(FxGatherFrame* frame, void* argument) {
  FxTestParticle* p = static_cast<FxTestParticle*>(argument);
  FxTestNodeLog().written.push_back(p);
  WriteParticle(frame, p);
}

inline void ParticleGather(void* node, const uint8_t* record, FxGatherFrame* frame) {
  FxTestParticle* p = static_cast<FxTestParticle*>(node);
  ++p->gathers;
  FxSortEntry* e = FxGatherAppendSort(frame);
  if (e == nullptr) return;
  e->callback = &SortedWriter;
  e->argument = node;
  e->depth = Float(record, kFxTestKeyAt);
}

inline void ParticleReset(void* node, const uint8_t*, void*) {
  FxTestParticle* p = static_cast<FxTestParticle*>(node);
  ++p->resets;
  p->simulates = 0;
}

inline bool ParticleFinished(void* node, const uint8_t* record, void*) {
  const FxTestParticle* p = static_cast<const FxTestParticle*>(node);
  if (Word(record, kFxTestFlagsAt) & 2) return false;
  return p->simulates >= Word(record, kFxTestLifeAt);
}

inline void ParticleTrigger(void* node, const void*) { ++static_cast<FxTestParticle*>(node)->triggers; }
inline bool ParticleStop(void* node) {
  ++static_cast<FxTestParticle*>(node)->stops;
  return true;
}
inline uint32_t ParticleGeometry(void*) { return 96; }

inline bool GroupCreate(void* node, const uint8_t* record, FxBuildContext* c, char copy) {
  FxTestGroup* g = new (node) FxTestGroup{};
  g->copy = copy;
  return FxCreateChildren(record, kFxSetS2, c, &g->children);
}
inline bool GroupCreateA(void* node, const uint8_t* record, FxBuildContext* c) {
  return GroupCreate(node, record, c, 'A');
}
inline bool GroupCreateB(void* node, const uint8_t* record, FxBuildContext* c) {
  return GroupCreate(node, record, c, 'B');
}
inline void GroupEmit(void* node, const uint8_t*, FxUpdateFrame* frame) {
  FxTestGroup* g = static_cast<FxTestGroup*>(node);
  ++g->emits;
  ++frame->counters[6];
  FxListEmit(g->children, frame);
}
inline void GroupSimulate(void* node, const uint8_t*, FxUpdateFrame* frame) {
  FxListSimulate(static_cast<FxTestGroup*>(node)->children, frame);
}
inline void GroupDraw(void* node, const uint8_t*, FxGatherFrame* frame) {
  FxListDraw(static_cast<FxTestGroup*>(node)->children, frame);
}
inline void GroupGather(void* node, const uint8_t*, FxGatherFrame* frame) {
  FxListGatherSorted(static_cast<FxTestGroup*>(node)->children, frame);
}
inline void GroupReset(void* node, const uint8_t*, void*) {
  FxListReset(static_cast<FxTestGroup*>(node)->children);
}
inline bool GroupFinished(void* node, const uint8_t*, void*) {
  return FxListIsFinished(static_cast<FxTestGroup*>(node)->children);
}
inline void GroupTrigger(void* node, const void* source) {
  FxListTrigger(static_cast<FxTestGroup*>(node)->children, source);
}
inline bool GroupStop(void* node) {
  FxTestGroup* g = static_cast<FxTestGroup*>(node);
  ++g->stops;
  FxListStop(g->children);
  return true;
}
inline uint32_t GroupMaxGeometry(void* node) {
  FxNodeList* list = static_cast<FxTestGroup*>(node)->children;
  uint32_t total = 0;
  for (uint32_t i = 0; list != nullptr && i < list->count; ++i) total += FxMaxGeometryOf(list->entries[i]);
  return total;
}

// The referenced effect's root record, with the scope switched to its
// tables while `work` runs; null when the name does not resolve to a
// loaded effect.
template <typename Work>
auto InReferenced(const uint8_t* record, FxBuildContext* c, Work&& work) -> decltype(work(nullptr, nullptr)) {
  const void* name = FxDataSlot(record, kFxTestRefNameAt);
  const FxNestedEffect* nested =
      name == nullptr ? nullptr
                      : FxScopeNestedEffect(c->scope, FxNameHash(name, FxDataCharWidth(c->scope.data)));
  if (nested == nullptr) return work(nullptr, nullptr);
  const FxNameScope saved = c->scope;
  c->scope = {nested->textures, nested->models, nested->effects, nested->nested, nested->data};
  auto result = work(FxDataRoot(nested->data), nested);
  c->scope = saved;
  return result;
}

inline int32_t RefAccount(const uint8_t* record, FxBuildContext* c) {
  return InReferenced(record, c, [c](const uint8_t* root, const FxNestedEffect*) {
    return root == nullptr ? 0 : FxAccountChildren(root, c);
  });
}
inline bool RefCreate(void* node, const uint8_t* record, FxBuildContext* c, char copy) {
  FxTestRef* r = new (node) FxTestRef{};
  r->copy = copy;
  return InReferenced(record, c, [&](const uint8_t* root, const FxNestedEffect* nested) {
    r->ref.nested = nested;
    return root == nullptr || FxCreateChildren(root, copy == 'B' ? kFxSetS3 : kFxSetS4, c, &r->ref.children);
  });
}
inline bool RefCreateA(void* node, const uint8_t* record, FxBuildContext* c) {
  return RefCreate(node, record, c, 'A');
}
inline bool RefCreateB(void* node, const uint8_t* record, FxBuildContext* c) {
  return RefCreate(node, record, c, 'B');
}
inline void RefDraw(void* node, const uint8_t*, FxGatherFrame* frame) {
  FxListDraw(static_cast<FxTestRef*>(node)->ref.children, frame);
}
inline void RefGather(void* node, const uint8_t*, FxGatherFrame* frame) {
  FxListGatherSorted(static_cast<FxTestRef*>(node)->ref.children, frame);
}
inline void RefTrigger(void* node, const void* source) {
  FxListTrigger(static_cast<FxTestRef*>(node)->ref.children, source);
}
inline bool RefStop(void* node) {
  FxListStop(static_cast<FxTestRef*>(node)->ref.children);
  return true;
}

}  // namespace fx_test_detail

// The six operations of each copy of the particle kind (their Emit bodies
// differ), for comparing with what the operation sets filled in.
inline FxNodeOps FxTestParticleOps(char copy) {
  using namespace fx_test_detail;
  FxNodeOps ops;
  ops.emit = copy == 'A' ? &ParticleEmitA : &ParticleEmitB;
  ops.simulate = &ParticleSimulate;
  ops.draw = &ParticleDraw;
  ops.gather_sorted = &ParticleGather;
  ops.reset = &ParticleReset;
  ops.is_finished = &ParticleFinished;
  return ops;
}

// Copies A and B of the test kinds share their bodies; what tells them
// apart is the creator (the node's `copy`) and, for the group, these two
// Emit bodies.
inline void FxTestGroupEmitA(void* node, const uint8_t* record, FxUpdateFrame* frame) {
  fx_test_detail::GroupEmit(node, record, frame);
}
inline void FxTestGroupEmitB(void* node, const uint8_t* record, FxUpdateFrame* frame) {
  fx_test_detail::GroupEmit(node, record, frame);
}

// Registers every test kind (skipping the types in `leave_out`).
inline void RegisterFxTestNodes(std::vector<uint32_t> leave_out = {}) {
  using namespace fx_test_detail;
  FxClearNodeTypes();
  auto skip = [&leave_out](uint32_t t) {
    for (uint32_t l : leave_out) {
      if (l == t) return true;
    }
    return false;
  };
  FxNodeTypeRow particle;
  particle.node_size = sizeof(FxTestParticle);
  particle.account_memory = &ParticleAccount;
  particle.create_a = &ParticleCreateA;
  particle.create_b = &ParticleCreateB;
  particle.ops_a = FxTestParticleOps('A');
  particle.ops_b = FxTestParticleOps('B');
  particle.trigger = &ParticleTrigger;
  particle.stop = &ParticleStop;
  particle.max_geometry = &ParticleGeometry;
  particle.active_geometry = &ParticleGeometry;
  for (uint32_t t : {2u, 3u, 4u, 5u, 6u, 7u}) {
    if (!skip(t)) FxRegisterNodeType(t, particle);
  }
  FxNodeTypeRow group;
  group.node_size = sizeof(FxTestGroup);
  group.account_memory = &FxAccountChildren;
  group.create_a = &GroupCreateA;
  group.create_b = &GroupCreateB;
  group.ops_a = {&FxTestGroupEmitA, &GroupSimulate, &GroupDraw, &GroupGather, &GroupReset, &GroupFinished};
  group.ops_b = {&FxTestGroupEmitB, &GroupSimulate, &GroupDraw, &GroupGather, &GroupReset, &GroupFinished};
  group.trigger = &GroupTrigger;
  group.stop = &GroupStop;
  group.max_geometry = &GroupMaxGeometry;
  group.active_geometry = &GroupMaxGeometry;
  if (!skip(0)) FxRegisterNodeType(0, group);
  FxNodeTypeRow ref;
  ref.node_size = sizeof(FxTestRef);
  ref.account_memory = &RefAccount;
  ref.create_a = &RefCreateA;
  ref.create_b = &RefCreateB;
  ref.ops_a.draw = ref.ops_b.draw = &RefDraw;
  ref.ops_a.gather_sorted = ref.ops_b.gather_sorted = &RefGather;
  ref.trigger = &RefTrigger;
  ref.stop = &RefStop;
  if (!skip(17)) FxRegisterNodeType(17, ref);
  FxTestNodeLog() = FxTestLog{};
}

}  // namespace qv::test
