/*
 * Resolves the effect named in a record and runs its top-level nodes as a subtree of the
 * referencing node. Memory accounting, duration and creation share one path: FxFindEffectByName
 * picks the effect, Enter swaps its tables into the build context, the children are processed, and
 * Leave restores the caller's scope. Creation keeps the child list and the resolved entry in the
 * node, and the later calls work from these without searching again. An unresolved reference has
 * no children and stays finished.
 */
#include "effect/particle/fx_ref.h"

#include <algorithm>
#include <new>

#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_group.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_tree.h"

namespace {

FxRefKindNode* Ref(void* node) { return static_cast<FxRefKindNode*>(node); }

// The effect being built is not in effect_chain until Enter pushes it, so the current scope is
// compared first. If A refers to B and B refers back to A, the chain holds A while B is the scope,
// and the second A is refused.
bool OnChain(const FxBuildContext* context, const uint8_t* data) {
  if (data == context->scope.data) return true;
  for (uint32_t i = 0; i < context->effect_depth; ++i) {
    if (context->effect_chain[i] == data) return true;
  }
  return false;
}

// Makes the referenced effect's tables the current scope, the previous
// effect joining the chain; Leave puts both back.
struct Entered {
  FxNameScope scope;
};

// The write has no bound check of its own: it relies on FxFindEffectByName having refused a depth
// of kFxMaxEffectChain or more. Pair each call with Leave.
Entered Enter(FxBuildContext* context, const FxNestedEffect* nested) {
  Entered e{context->scope};
  context->effect_chain[context->effect_depth++] = context->scope.data;
  context->scope = {nested->textures, nested->models, nested->effects, nested->nested, nested->data};
  return e;
}

// Drops only the newest chain entry, so nested Enter and Leave calls must unwind in reverse order.
void Leave(FxBuildContext* context, const Entered& e) {
  context->scope = e.scope;
  --context->effect_depth;
}

// A null list belongs to a reference that resolved to nothing, and counts as empty.
template <typename F>
void ForEntries(FxRefKindNode* node, F&& f) {
  FxNodeList* list = node->ref.children;
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count; ++i) f(list->entries[i]);
}

// Constructs the node in memory the caller supplies. A reference that finds no effect still
// returns true, leaving a childless node; false comes only from a failure to create the children.
bool Create(void* memory, const uint8_t* record, FxBuildContext* context, bool copy_a) {
  FxRefKindNode* node = new (memory) FxRefKindNode{};
  node->record = record;
  // Finished until children exist, so the early return below leaves a node that draws nothing and
  // counts no active geometry.
  node->ref.finished = 1;
  const FxNestedEffect* nested = FxFindEffectByName(record, context);
  if (nested == nullptr) return true;
  const Entered e = Enter(context, nested);
  const bool made =
      FxCreateChildren(FxDataRoot(nested->data), copy_a ? kFxSetS4 : kFxSetS3, context, &node->ref.children);
  // The scope is restored before the result is looked at, so a failed build also leaves the
  // context as it was.
  Leave(context, e);
  node->ref.nested = nested;
  node->ref.finished = 0;
  return made;
}

}  // namespace

// The index found in the hash table is used directly on scope.nested, so both tables must keep the
// same order. Both counts are checked because either may be the shorter.
const FxNestedEffect* FxFindEffectByName(const uint8_t* record, const FxBuildContext* context) {
  const FxNameScope& scope = context->scope;
  const FxNameTable* table = scope.effects;
  if (table == nullptr || table->count == 0 || scope.nested == nullptr) return nullptr;
  const int width = FxDataCharWidth(scope.data);
  const void* name = FxRecordName(record, kFxRefEffectNameAt, width);
  if (name == nullptr) return nullptr;
  const uint32_t hash = FxNameHash(name, width);
  const uint32_t lo = FxNameTableLowerBound(table, hash);
  if (lo >= table->count || lo >= scope.nested->count) return nullptr;
  const FxNestedEffect* nested = &scope.nested->entries[lo];
  if (!nested->loaded || nested->data == nullptr) return nullptr;
  // This test ends recursion through effects that refer to each other and also guards the array
  // write in Enter.
  if (context->effect_depth >= kFxMaxEffectChain || OnChain(context, nested->data)) return nullptr;
  return nested;
}

// Returns -1 when there is no effect to play, which keeps that case apart from a byte count. The
// children are accounted under the referenced effect's scope, as they are in Create.
int32_t FxRefAccountMemory(const uint8_t* record, FxBuildContext* context) {
  const FxNestedEffect* nested = FxFindEffectByName(record, context);
  if (nested == nullptr) return -1;
  const Entered e = Enter(context, nested);
  const FxChildAccount account = FxAccountChildNodes(FxDataRoot(nested->data), context);
  Leave(context, e);
  return FxChildListBytes(account, context);
}

// The children play side by side, so the longest one decides: durations of 30, 90 and 60 give 90.
// Children of an unknown node type are skipped, and an unresolved reference lasts 0.
uint32_t FxRefDataDuration(const uint8_t* record, FxBuildContext* context) {
  if (context == nullptr) return 0;
  const FxNestedEffect* nested = FxFindEffectByName(record, context);
  if (nested == nullptr) return 0;
  const Entered e = Enter(context, nested);
  const uint8_t* root = FxDataRoot(nested->data);
  uint32_t longest = 0;
  for (uint32_t i = 0; root != nullptr && i < FxNodeChildCount(root); ++i) {
    const uint8_t* child = FxNodeChild(root, static_cast<int32_t>(i));
    if (!FxIsNodeType(FxNodeTypeOf(child))) continue;
    longest = std::max(longest, FxDataDurationOf(child, context));
  }
  Leave(context, e);
  return longest;
}

bool FxRefCreateChildrenA(void* node, const uint8_t* record, FxBuildContext* context) {
  return Create(node, record, context, true);
}
bool FxRefCreateChildren(void* node, const uint8_t* record, FxBuildContext* context) {
  return Create(node, record, context, false);
}

// Without children the finished flag keeps the 1 that Create gave it.
void FxRefTrigger(void* memory, const void* parent) {
  FxRefKindNode* node = Ref(memory);
  if (node->ref.children == nullptr) return;
  node->ref.finished = 0;
  FxListTrigger(node->ref.children, parent);
}

// Serves as the stop entry of the type row: it stops the children and returns whether the subtree
// has already ended. With no children that is true at once.
bool FxRefResume(void* memory) {
  FxRefKindNode* node = Ref(memory);
  if (node->ref.children == nullptr) return true;
  FxListStop(node->ref.children);
  // Cleared before the question is asked, so an old 1 cannot influence the new answer.
  node->ref.finished = 0;
  node->ref.finished = FxRefIsFinished(node, node->record, nullptr) ? 1 : 0;
  return node->ref.finished != 0;
}

// Adds in 64 bits and saturates: two children of 3,000,000,000 give 4,294,967,295 instead of
// wrapping to a small number.
uint32_t FxRefMaxGeometry(void* memory) {
  uint64_t sum = 0;
  ForEntries(Ref(memory), [&](const FxNodeEntry& e) { sum += FxMaxGeometryOf(e); });
  return static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
}

uint32_t FxRefActiveGeometry(void* memory) {
  FxRefKindNode* node = Ref(memory);
  if (node->ref.finished) return 0;
  uint64_t sum = 0;
  ForEntries(node, [&](const FxNodeEntry& e) { sum += FxActiveGeometryOf(e); });
  return static_cast<uint32_t>(std::min<uint64_t>(sum, UINT32_MAX));
}

// Descends through groups and references only, and changes nothing itself. Inert entries are left
// out before their record is read.
void FxRefWalkNoop(void* memory) {
  ForEntries(Ref(memory), [](const FxNodeEntry& e) {
    if (FxIsInertEntry(e)) return;
    const uint32_t type = FxNodeTypeOf(e.record);
    if (type == kFxNodeGroup) FxGroupWalkNoop(e.node);
    if (type == kFxNodeRef) FxRefWalkNoop(e.node);
  });
}

namespace {

// Draw and GatherSorted reach the subtree only with drawReferenced set,
// under the referenced effect's own name scope.
void DrawReferenced(void* memory, FxGatherFrame* frame, void (*pass)(FxNodeList*, FxGatherFrame*)) {
  FxRefKindNode* node = Ref(memory);
  if (node->ref.finished || node->ref.nested == nullptr) return;
  if (FxRecordU8(node->record, kFxRefDrawReferencedAt) == 0) return;
  // Children look up names through the frame's scope, so it is replaced for the pass and put back
  // for the nodes that follow the reference.
  const FxNameScope saved = frame->scope;
  const FxNestedEffect* n = node->ref.nested;
  frame->scope = {n->textures, n->models, n->effects, n->nested, n->data};
  pass(node->ref.children, frame);
  frame->scope = saved;
}

}  // namespace

// The record argument is ignored; DrawReferenced reads the one stored in the node at creation.
void FxRefDraw(void* memory, const uint8_t*, FxGatherFrame* frame) {
  DrawReferenced(memory, frame, &FxListDraw);
}

void FxRefGatherSorted(void* memory, const uint8_t*, FxGatherFrame* frame) {
  DrawReferenced(memory, frame, &FxListGatherSorted);
}

FxNodeTypeRow FxRefNodeTypeRow() {
  FxNodeTypeRow row;
  row.node_size = sizeof(FxRefKindNode);
  row.account_memory = &FxRefAccountMemory;
  row.data_duration = &FxRefDataDuration;
  row.create_a = &FxRefCreateChildrenA;
  row.create_b = &FxRefCreateChildren;
  row.ops_a = {&FxRefEmit, &FxRefSimulate, &FxRefDraw, &FxRefGatherSorted, &FxRefReset, &FxRefIsFinished};
  // Both copies share their operations because the copy matters only at creation, where it selects
  // the set passed to FxCreateChildren.
  row.ops_b = row.ops_a;
  row.trigger = &FxRefTrigger;
  row.stop = &FxRefResume;
  row.max_geometry = &FxRefMaxGeometry;
  row.active_geometry = &FxRefActiveGeometry;
  row.release_walk = &FxRefWalkNoop;
  return row;
}
