/*
 * Builds and runs trees of effect nodes whose behaviour comes from a table of registered types.
 * Building takes two passes over the same records: FxRootAccountMemory numbers the nodes and adds
 * up their bytes, then FxRootCreate carves them from the context's regions and calls their
 * creators. Both passes must meet the nodes in the same order, because creation looks up by number
 * what accounting noted. Afterwards the list functions call the operations copied into each entry,
 * and reference nodes pass those calls on to their own children. Nodes that could not be built
 * stay in the lists as inert entries.
 */
#include "effect/runtime/fx_nodes.h"

#include <cstring>
#include <new>

#include "effect/runtime/fx_data.h"

namespace {

// Type numbers index the table directly, so it reaches up to kFxNodeRef; slots of numbers that are
// no node type stay unregistered.
constexpr uint32_t kTypeSlots = kFxNodeRef + 1;
// An inert node keeps nothing, but a carve of 0 bytes fails.
constexpr uint32_t kInertNodeBytes = 8;

// A row may leave its functions null, so the flag, not the row's contents, tells whether a type is
// known.
struct TypeSlot {
  bool registered = false;
  FxNodeTypeRow row;
};

// Types must stay registered while trees use them: emit and simulate run from copied operations,
// but trigger, stop, the geometry counts and release look the row up again and skip the node when
// it is gone.
TypeSlot g_types[kTypeSlots];

const FxNodeTypeRow* RowOf(uint32_t type) {
  return type < kTypeSlots && g_types[type].registered ? &g_types[type].row : nullptr;
}

// Answers true so that an inert node does not keep its list from finishing. Its address is also
// the mark by which FxIsInertEntry knows such entries.
bool InertFinished(void*, const uint8_t*, void*) { return true; }

// The four sets combine two choices: S1 and S3 take copy b, S2 and S4 copy a, while S3 and S4 also
// mark the node as referenced (see FillBySet).
bool CopyB(FxOpSet set) { return set == kFxSetS1 || set == kFxSetS3; }

// Leaves ops untouched when the record is no node type. The steps run from general to special, so
// the later overrides win over the row's own functions.
void Fill(const uint8_t* record, FxNodeOps* ops, bool copy_b, bool referenced) {
  const uint32_t type = FxNodeTypeOf(record);
  if (!FxIsNodeType(type)) return;
  const FxNodeTypeRow* row = RowOf(type);
  if (row == nullptr) {
    *ops = FxNodeOps{};
    ops->is_finished = &InertFinished;
    return;
  }
  *ops = copy_b ? row->ops_b : row->ops_a;
  if (referenced) {
    // A referenced node swaps only its reset, and only if the type supplies a forwarder; otherwise
    // the copied reset stays.
    auto forwarder = copy_b ? row->ref_reset_b : row->ref_reset_a;
    if (forwarder != nullptr) ops->reset = forwarder;
  }
  // Meshes take no part in the emit and sorted gather walks, even when their row fills those
  // functions.
  if (type == kFxNodeMesh) {
    ops->emit = nullptr;
    ops->gather_sorted = nullptr;
  }
  // Comes last so that references use the shared functions below whatever the row or a forwarder
  // set; draw and gather_sorted remain the row's.
  if (type == kFxNodeRef) {
    ops->emit = &FxRefEmit;
    ops->simulate = &FxRefSimulate;
    ops->reset = &FxRefReset;
    ops->is_finished = &FxRefIsFinished;
  }
}

void FillBySet(const uint8_t* record, FxOpSet set, FxNodeOps* ops) {
  Fill(record, ops, CopyB(set), set == kFxSetS3 || set == kFxSetS4);
}

void MakeInert(FxNodeEntry* e) {
  e->ops = FxNodeOps{};
  e->ops.is_finished = &InertFinished;
}

// Creates the entry's node, numbering it as accounting did: a node that
// accounting did not build stays inert and its subtree's indices are
// skipped; a built one leaves the index where accounting left it, whatever
// its creator visited.
bool CreateNode(FxNodeEntry* e, FxOpSet set, FxBuildContext* context) {
  const uint32_t type = FxNodeTypeOf(e->record);
  // 0 stands for a node without a number, which works because both passes start numbering at 1.
  uint32_t index = 0;
  if (FxTakesNodeIndex(type)) {
    index = context->node_index;
    if (index >= kFxMaxNodes) return false;
    if (context->node_bytes[index] == 0) {
      // The span counts the node itself: a failed node 3 with span 4 covers 3 to 6, so its next
      // sibling takes 7. The fallback of 1 makes the index move on in any case.
      context->node_index = index + (context->node_span[index] > 0 ? context->node_span[index] : 1u);
      MakeInert(e);
      return true;
    }
    // The creator's children take their numbers from here, just as they did while accounting ran
    // the type's function.
    context->node_index = index + 1;
  }
  const FxNodeTypeRow* row = RowOf(type);
  bool made = true;
  if (row != nullptr) {
    bool (*create)(void*, const uint8_t*, FxBuildContext*) = CopyB(set) ? row->create_b : row->create_a;
    made = create == nullptr || create(e->node, e->record, context);
  } else {
    // An unregistered mesh ends up here, because without a number it bypasses the byte check
    // above.
    MakeInert(e);
  }
  if (index != 0) context->node_index = index + context->node_span[index];
  return made;
}

// Carves from the front of a region by moving its cursor. A refused request leaves the region as
// it was, and there is no way to give a single piece back.
void* Take(FxRegion* region, uint64_t bytes) {
  bytes = FxCarveBytes(bytes);
  if (bytes == 0 || bytes > region->left) return nullptr;
  void* at = region->cursor;
  region->cursor += bytes;
  region->left -= bytes;
  return at;
}

// Must filter exactly as the loop in CarveList does, since this count sizes the entry array which
// that loop fills.
uint32_t ValidChildren(const uint8_t* record) {
  uint32_t k = 0;
  for (uint32_t i = 0; i < FxNodeChildCount(record); ++i) {
    if (FxIsNodeType(FxNodeTypeOf(FxNodeChild(record, static_cast<int32_t>(i))))) ++k;
  }
  return k;
}

// Header and entries form one block. Accounting and carving both take the size from here, so that
// the two agree.
uint64_t ListBytes(uint32_t k) {
  return FxCarveBytes(sizeof(FxNodeList) + uint64_t{k} * sizeof(FxNodeEntry));
}

// The list header and an entry, with its node carved and its operations
// filled, for every valid child.
FxNodeList* CarveList(const uint8_t* record, FxOpSet set, FxBuildContext* context) {
  const uint32_t k = ValidChildren(record);
  void* memory = FxBuildTakeNode(context, ListBytes(k));
  if (memory == nullptr) return nullptr;
  FxNodeList* list = new (memory) FxNodeList{};
  list->entries = reinterpret_cast<FxNodeEntry*>(list + 1);
  for (uint32_t i = 0; i < FxNodeChildCount(record); ++i) {
    const uint8_t* child = FxNodeChild(record, static_cast<int32_t>(i));
    const uint32_t type = FxNodeTypeOf(child);
    if (!FxIsNodeType(type)) continue;
    // Every child's node is carved before any creator runs, so siblings precede whatever their
    // creators carve for themselves.
    void* node = FxBuildTakeNode(context, FxNodeSizeOf(type));
    if (node == nullptr) return nullptr;
    // Creators start from zeroed memory, cleared over the whole carved size rather than the node
    // size alone.
    std::memset(node, 0, FxCarveBytes(FxNodeSizeOf(type)));
    FxNodeEntry* e = new (&list->entries[list->count++]) FxNodeEntry{};
    e->record = child;
    e->node = node;
    FillBySet(child, set, &e->ops);
    ++context->node_count;
  }
  return list;
}

// Null for inert entries even when their type is registered: their creator did not run, so
// trigger, stop, geometry and release functions must not see the node.
const FxNodeTypeRow* EntryRow(const FxNodeEntry& e) {
  return FxIsInertEntry(e) ? nullptr : RowOf(FxNodeTypeOf(e.record));
}

}  // namespace

void* FxBuildTakeNode(FxBuildContext* context, uint64_t bytes) { return Take(&context->nodes, bytes); }
void* FxBuildTakeTable(FxBuildContext* context, uint64_t bytes) { return Take(&context->tables, bytes); }
void* FxBuildTakeNodeArray(FxBuildContext* context, uint64_t count, uint64_t size) {
  return Take(&context->nodes, FxCarveArray(count, size));
}
void* FxBuildTakeTableArray(FxBuildContext* context, uint64_t count, uint64_t size) {
  return Take(&context->tables, FxCarveArray(count, size));
}

// Accounting and creation both ask here, which keeps meshes from shifting the numbers in one pass
// and not the other.
bool FxTakesNodeIndex(uint32_t type) { return FxIsNodeType(type) && type != kFxNodeMesh; }

bool FxIsInertEntry(const FxNodeEntry& entry) { return entry.ops.is_finished == &InertFinished; }

void* FxGatherTakeVertices(FxGatherFrame* frame, uint32_t bytes) {
  // Comparing with the room left avoids an overflowing sum: with capacity 1000 and 960 used, 40
  // bytes fit and 41 do not. This relies on used not exceeding capacity.
  if (frame->vertices == nullptr || bytes > frame->capacity - frame->used) return nullptr;
  void* at = frame->vertices + frame->used;
  frame->used += bytes;
  return at;
}

FxDrawEntry* FxGatherAppendDraw(FxGatherFrame* frame) {
  if (frame->draw_cursor == nullptr || frame->draw_cursor >= frame->draw_end) return nullptr;
  FxDrawEntry* e = frame->draw_cursor++;
  *e = FxDrawEntry{};
  // Stamps the entry with the frame's current word, so the frame must hold the right one before a
  // node appends its draws.
  e->entry_word = frame->entry_word;
  return e;
}

FxSortEntry* FxGatherAppendSort(FxGatherFrame* frame) {
  if (frame->sort_cursor == nullptr || frame->sort_cursor >= frame->sort_end) return nullptr;
  FxSortEntry* e = frame->sort_cursor++;
  *e = FxSortEntry{};
  return e;
}

bool FxIsNodeType(uint32_t type) {
  return type == kFxNodeGroup || (type >= 2 && type <= 7) || type == kFxNodeRef;
}

// Registering a type again replaces its row; trees already built keep the operations they copied.
bool FxRegisterNodeType(uint32_t type, const FxNodeTypeRow& row) {
  if (!FxIsNodeType(type)) return false;
  g_types[type].registered = true;
  g_types[type].row = row;
  return true;
}

bool FxIsNodeTypeRegistered(uint32_t type) { return RowOf(type) != nullptr; }

void FxClearNodeTypes() {
  for (TypeSlot& s : g_types) s = TypeSlot{};
}

void FxFillNodeOpsS1(const uint8_t* record, FxNodeOps* ops) { FillBySet(record, kFxSetS1, ops); }
void FxFillNodeOpsS2(const uint8_t* record, FxNodeOps* ops) { FillBySet(record, kFxSetS2, ops); }
void FxFillNodeOpsS3(const uint8_t* record, FxNodeOps* ops) { FillBySet(record, kFxSetS3, ops); }
void FxFillNodeOpsS4(const uint8_t* record, FxNodeOps* ops) { FillBySet(record, kFxSetS4, ops); }

// Accounting and carving both use this size, so it must not change between them.
uint32_t FxNodeSizeOf(uint32_t type) {
  if (!FxIsNodeType(type)) return 0;
  const FxNodeTypeRow* row = RowOf(type);
  if (row == nullptr || row->node_size == 0) return kInertNodeBytes;
  // The shared reference functions cast the node to FxRefNode, so a smaller registered size is
  // raised to hold one.
  if (type == kFxNodeRef && row->node_size < sizeof(FxRefNode)) return sizeof(FxRefNode);
  return row->node_size;
}

// Answers the bytes the node needs beyond its own record, 0 for a record that is no node type, or
// -1 when the node cannot be built. It also notes the node's bytes and span under its number for
// CreateNode.
int32_t FxAccountNode(const uint8_t* record, FxBuildContext* context) {
  const uint32_t type = FxNodeTypeOf(record);
  if (!FxIsNodeType(type)) return 0;
  // The visit limit bounds nested or repeated subtrees. Once too_many is set it stays set, so the
  // rest of the walk fails at once.
  if (context->too_many || ++context->visits > kFxMaxEstimateVisits) {
    context->too_many = 1;
    return -1;
  }
  const bool numbered = FxTakesNodeIndex(type);
  const uint32_t index = context->node_index;
  if (numbered) {
    if (index >= kFxMaxNodes) {
      context->too_many = 1;
      return -1;
    }
    context->node_index = index + 1;
    // Starts as a failed node, so every path that ends without a result leaves the 0 that
    // CreateNode reads as not built.
    context->node_bytes[index] = 0;
    context->node_span[index] = 1;
  }
  // The sum is set aside and restored around the call, so that child_bytes holds just this node's
  // direct children while its type's function runs.
  const uint64_t outer = context->child_bytes;
  context->child_bytes = 0;
  const FxNodeTypeRow* row = RowOf(type);
  int32_t result = -1;
  // A registered type without an accounting function needs nothing extra and counts as built; an
  // unregistered one does not.
  if (row != nullptr) result = row->account_memory != nullptr ? row->account_memory(record, context) : 0;
  const uint64_t children = context->child_bytes;
  context->child_bytes = outer;
  if (context->too_many) return -1;
  if (numbered) {
    // Measured after the subtree took its numbers: index 3 with the next free index at 7 gives a
    // span of 4.
    context->node_span[index] = static_cast<uint16_t>(context->node_index - index);
    if (result >= 0) {
      // Its node record and what it counts beyond its children: never 0.
      const uint64_t beyond = FxCarveBytes(static_cast<uint64_t>(result));
      // The children's share is taken out because they note their own bytes. With carved sizes, a
      // 64-byte node answering 200, of which 120 belong to children, notes 64 + 80 = 144.
      const uint64_t own = FxCarveBytes(FxNodeSizeOf(type)) + (beyond > children ? beyond - children : 0);
      context->node_bytes[index] = own > INT32_MAX ? INT32_MAX : static_cast<int32_t>(own);
    }
  }
  // Passes the full result, children included, up to the parent's sum; a failed node adds nothing.
  if (result >= 0) context->child_bytes += FxCarveBytes(static_cast<uint64_t>(result));
  return result;
}

uint32_t FxDataDurationOf(const uint8_t* record, FxBuildContext* context) {
  const FxNodeTypeRow* row = RowOf(FxNodeTypeOf(record));
  return row != nullptr && row->data_duration != nullptr ? row->data_duration(record, context) : 0;
}

void FxTriggerNode(const FxNodeEntry& entry, const void* source) {
  const FxNodeTypeRow* row = EntryRow(entry);
  if (row != nullptr && row->trigger != nullptr) row->trigger(entry.node, source);
}

// A node with nothing to stop answers true: an inert one, a mesh, or a type without a stop
// function.
bool FxStopNode(const FxNodeEntry& entry) {
  const uint32_t type = FxNodeTypeOf(entry.record);
  const FxNodeTypeRow* row = EntryRow(entry);
  if (row == nullptr || type == kFxNodeMesh || row->stop == nullptr) return true;
  return row->stop(entry.node);
}

uint32_t FxMaxGeometryOf(const FxNodeEntry& entry) {
  const uint32_t type = FxNodeTypeOf(entry.record);
  const FxNodeTypeRow* row = EntryRow(entry);
  if (row == nullptr || type == kFxNodeMesh || row->max_geometry == nullptr) return 0;
  return row->max_geometry(entry.node);
}

uint32_t FxActiveGeometryOf(const FxNodeEntry& entry) {
  const uint32_t type = FxNodeTypeOf(entry.record);
  const FxNodeTypeRow* row = EntryRow(entry);
  if (row == nullptr || type == kFxNodeMesh || row->active_geometry == nullptr) return 0;
  return row->active_geometry(entry.node);
}

// Descends below children that are no node type as well, so it can count nodes that accounting and
// creation pass over.
uint32_t FxDataCountNodes(const uint8_t* record) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < FxNodeChildCount(record); ++i) {
    const uint8_t* child = FxNodeChild(record, static_cast<int32_t>(i));
    if (FxIsNodeType(FxNodeTypeOf(child))) ++n;
    n += FxDataCountNodes(child);
  }
  return n;
}

// Bytes for a node's child list: the list block, each valid child's record and what each child
// asks for. Failed children still pay for their record, because CarveList carves it for them too.
// Unlike FxChildListBytes, it does not fail when no child could be built.
int32_t FxAccountChildren(const uint8_t* record, FxBuildContext* context) {
  const uint32_t k = ValidChildren(record);
  int64_t total = static_cast<int64_t>(ListBytes(k));
  for (uint32_t i = 0; i < FxNodeChildCount(record); ++i) {
    const uint8_t* child = FxNodeChild(record, static_cast<int32_t>(i));
    const uint32_t type = FxNodeTypeOf(child);
    if (!FxIsNodeType(type)) continue;
    total += static_cast<int64_t>(FxCarveBytes(FxNodeSizeOf(type)));
    const int32_t bytes = FxAccountNode(child, context);
    if (context->too_many) return -1;
    if (bytes > 0) total += static_cast<int64_t>(FxCarveBytes(static_cast<uint64_t>(bytes)));
    if (total > INT32_MAX) return -1;
  }
  return static_cast<int32_t>(total);
}

// After a failure out may still hold a partly created list; its memory stays carved from the
// context's region.
bool FxCreateChildren(const uint8_t* record, FxOpSet set, FxBuildContext* context, FxNodeList** out) {
  *out = CarveList(record, set, context);
  if (*out == nullptr) return false;
  for (uint32_t i = 0; i < (*out)->count; ++i) {
    if (!CreateNode(&(*out)->entries[i], set, context)) return false;
  }
  return true;
}

void FxListEmit(FxNodeList* list, FxUpdateFrame* frame) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    FxNodeEntry& e = list->entries[i];
    if (e.ops.emit != nullptr) e.ops.emit(e.node, e.record, frame);
  }
}

void FxListSimulate(FxNodeList* list, FxUpdateFrame* frame) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    FxNodeEntry& e = list->entries[i];
    if (e.ops.simulate != nullptr) e.ops.simulate(e.node, e.record, frame);
  }
}

void FxListDraw(FxNodeList* list, FxGatherFrame* frame) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    FxNodeEntry& e = list->entries[i];
    if (e.ops.draw != nullptr) e.ops.draw(e.node, e.record, frame);
  }
}

void FxListGatherSorted(FxNodeList* list, FxGatherFrame* frame) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count; ++i) {
    FxNodeEntry& e = list->entries[i];
    if (e.ops.gather_sorted != nullptr) e.ops.gather_sorted(e.node, e.record, frame);
  }
}

void FxListReset(FxNodeList* list) {
  if (list == nullptr) return;
  // One word on the stack serves the whole walk, so a reset function must not keep the pointer.
  uint32_t zero = 0;
  for (uint32_t i = 0; i < list->count; ++i) {
    FxNodeEntry& e = list->entries[i];
    if (e.ops.reset != nullptr) e.ops.reset(e.node, e.record, &zero);
  }
}

// A null or empty list is finished, and an entry without the function does not hold it up; the
// first unfinished entry ends the walk.
bool FxListIsFinished(FxNodeList* list) {
  if (list == nullptr) return true;
  uint32_t zero = 0;
  for (uint32_t i = 0; i < list->count; ++i) {
    FxNodeEntry& e = list->entries[i];
    if (e.ops.is_finished != nullptr && !e.ops.is_finished(e.node, e.record, &zero)) return false;
  }
  return true;
}

void FxListTrigger(FxNodeList* list, const void* source) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count; ++i) FxTriggerNode(list->entries[i], source);
}

void FxListStop(FxNodeList* list) {
  if (list == nullptr) return;
  for (uint32_t i = 0; i < list->count; ++i) FxStopNode(list->entries[i]);
}

void FxRefReset(void* node, const uint8_t*, void*) {
  FxRefNode* ref = static_cast<FxRefNode*>(node);
  // Must be cleared along with the children, since a set flag would make emit and simulate skip
  // them after the reset.
  ref->finished = 0;
  FxListReset(ref->children);
}

void FxRefEmit(void* node, const uint8_t*, FxUpdateFrame* frame) {
  FxRefNode* ref = static_cast<FxRefNode*>(node);
  if (!ref->finished) FxListEmit(ref->children, frame);
}

void FxRefSimulate(void* node, const uint8_t*, FxUpdateFrame* frame) {
  FxRefNode* ref = static_cast<FxRefNode*>(node);
  if (ref->finished) return;
  FxListSimulate(ref->children, frame);
  // Latches the end: once every child is finished, the children get no further updates until
  // FxRefReset.
  ref->finished = FxListIsFinished(ref->children) ? 1 : 0;
}

bool FxRefIsFinished(void* node, const uint8_t*, void*) {
  FxRefNode* ref = static_cast<FxRefNode*>(node);
  // Asks the children too, because they may have finished since the last simulate set the flag.
  return ref->finished != 0 || FxListIsFinished(ref->children);
}

// Gathers the figures for FxChildListBytes separately, so a caller can look at them before turning
// them into a size. A null record gives an empty account.
FxChildAccount FxAccountChildNodes(const uint8_t* record, FxBuildContext* context) {
  FxChildAccount a;
  for (uint32_t i = 0; record != nullptr && i < FxNodeChildCount(record); ++i) {
    const uint8_t* child = FxNodeChild(record, static_cast<int32_t>(i));
    const uint32_t type = FxNodeTypeOf(child);
    if (!FxIsNodeType(type)) continue;
    ++a.nodes;
    a.sizes += FxCarveBytes(FxNodeSizeOf(type));
    const int32_t bytes = FxAccountNode(child, context);
    // The account is incomplete here, but FxChildListBytes answers -1 for it because too_many
    // stays set.
    if (context->too_many) break;
    if (bytes < 0) continue;
    a.built = true;
    a.children += FxCarveBytes(static_cast<uint64_t>(bytes));
  }
  return a;
}

// -1 when no child could be built, when the walk hit a limit, or when the total exceeds a signed
// 32-bit size.
int32_t FxChildListBytes(const FxChildAccount& a, const FxBuildContext* context) {
  if (!a.built || context->too_many) return -1;
  const uint64_t own = FxCarveBytes(sizeof(FxNodeList) + uint64_t{a.nodes} * sizeof(FxNodeEntry)) + a.sizes;
  const uint64_t total = own + a.children;
  return total > INT32_MAX ? -1 : static_cast<int32_t>(total);
}

// Sets up the context's scene-wide values and answers the bytes FxRootCreate will carve from the
// node region, or -1. The context must already point at the tree, whose data supplies the sorting,
// preroll and duration settings.
int32_t FxRootAccountMemory(const uint8_t* root_record, FxBuildContext* context) {
  const uint8_t* data = context->tree != nullptr ? context->tree->data : nullptr;
  context->sorted = FxDataSorted(data) ? 1 : 0;
  context->preroll_steps[0] = data != nullptr && data[0x4E] == 1 ? 1 : 0;
  context->preroll_steps[1] = data != nullptr && data[0x4F] == 1 ? 1 : 0;
  context->duration = FxDataDurationSeconds(data);
  context->life_limit = context->duration;
  context->cycle_capacity = 1;
  context->node_index = 1;
  context->child_bytes = 0;
  const uint32_t k = ValidChildren(root_record);
  int64_t children = 0;
  int64_t sizes = 0;
  uint32_t counted = 0;
  for (uint32_t i = 0; i < FxNodeChildCount(root_record); ++i) {
    const uint8_t* child = FxNodeChild(root_record, static_cast<int32_t>(i));
    const uint32_t type = FxNodeTypeOf(child);
    if (!FxIsNodeType(type)) continue;
    sizes += static_cast<int64_t>(FxCarveBytes(FxNodeSizeOf(type)));
    // Each top-level child starts from the same values, whatever the one before it left in the
    // context; FxRootCreate resets them likewise.
    context->cycle_capacity = 1;
    context->life_limit = context->duration;
    const int32_t bytes = FxAccountNode(child, context);
    if (bytes < 0) continue;
    children += static_cast<int64_t>(FxCarveBytes(static_cast<uint64_t>(bytes)));
    ++counted;
  }
  if (counted == 0 || context->too_many) {
    // With the counts at 0, FxRootCreate makes an empty root and returns before it carves
    // anything.
    context->a = context->b = context->c = 0;
    return -1;
  }
  const uint64_t n = uint64_t{context->a} + context->b + context->c;
  // The three arrays have n elements each: with n = 10, ten draw entries, ten indices and, if
  // sorted, ten sort entries. They must match what FxRootCreate carves.
  int64_t root = static_cast<int64_t>(ListBytes(k) + FxCarveArray(n, sizeof(FxDrawEntry)) +
                                      (context->sorted ? FxCarveArray(n, sizeof(FxSortEntry)) : 0) +
                                      FxCarveArray(n, sizeof(uint32_t)));
  if (context->vertex_bytes != 0) {
    // The two request records come from the table region, so they are counted apart from the
    // returned node bytes.
    context->extra_bytes += FxCarveBytes(sizeof(FxDeviceRequest)) + FxCarveBytes(sizeof(FxVertexRequest));
  }
  const int64_t total = children + sizes + root;
  return total > INT32_MAX ? -1 : static_cast<int32_t>(total);
}

// Needs a context that FxRootAccountMemory has filled, with its regions in place. On false the
// root may be partly filled.
bool FxRootCreate(FxRootNode* root, const uint8_t* root_record, FxBuildContext* context) {
  const uint8_t* data = context->tree->data;
  *root = FxRootNode{};
  root->data = data;
  const int64_t duration = int64_t{FxDataDurationSeconds(data)} * 10000;
  // Clamped to 32 bits: 30 becomes 300000, 214748 still fits, and 214749 would exceed the limit.
  root->duration = duration > INT32_MAX ? INT32_MAX : static_cast<int32_t>(duration);
  // Numbering starts over at 1, so that each node finds its own accounting entry.
  context->node_index = 1;
  const uint64_t n = uint64_t{context->a} + context->b + context->c;
  if (n == 0) return true;
  root->draw_entries = static_cast<FxDrawEntry*>(FxBuildTakeNodeArray(context, n, sizeof(FxDrawEntry)));
  if (root->draw_entries == nullptr) return false;
  if (context->sorted) {
    root->sort_entries = static_cast<FxSortEntry*>(FxBuildTakeNodeArray(context, n, sizeof(FxSortEntry)));
    if (root->sort_entries == nullptr) return false;
  }
  root->index_array = static_cast<uint32_t*>(FxBuildTakeNodeArray(context, n, sizeof(uint32_t)));
  if (root->index_array == nullptr) return false;

  if (context->vertex_bytes != 0) {
    if (context->vertex_bytes > UINT32_MAX) return false;
    void* node = FxBuildTakeTable(context, sizeof(FxDeviceRequest));
    void* request = node != nullptr ? FxBuildTakeTable(context, sizeof(FxVertexRequest)) : nullptr;
    // Both records are carved before either is filled or linked, so a failure leaves no half-made
    // request in the tree's list.
    if (request == nullptr) return false;
    FxVertexRequest* r = new (request) FxVertexRequest{};
    r->bytes = static_cast<uint32_t>(context->vertex_bytes);
    FxDeviceRequest* d = new (node) FxDeviceRequest{};
    d->kind = kFxRequestVertexBuffer;
    d->request = r;
    FxListAppend(&context->tree->device_requests, &d->link);
    context->tree->vertex_request = d;
  }

  if (ValidChildren(root_record) > 0) {
    FxNodeList* list = CarveList(root_record, kFxSetS1, context);
    if (list == nullptr) return false;
    root->root_nodes = list;
    for (uint32_t i = 0; i < list->count; ++i) {
      context->cycle_capacity = 1;
      context->life_limit = FxDataDurationSeconds(data);
      if (!CreateNode(&list->entries[i], kFxSetS1, context)) return false;
    }
    // Runs after every entry has been created, so no trigger reaches a node whose later siblings
    // are still unmade.
    FxListTrigger(list, root);
  }
  return true;
}

// Calls only the top-level entries, so a type with children has to walk them itself. No memory is
// returned here.
void FxRootRelease(FxRootNode* root) {
  if (root == nullptr || root->root_nodes == nullptr) return;
  for (uint32_t i = 0; i < root->root_nodes->count; ++i) {
    const FxNodeEntry& e = root->root_nodes->entries[i];
    const FxNodeTypeRow* row = EntryRow(e);
    if (row != nullptr && row->release_walk != nullptr) row->release_walk(e.node);
  }
}

uint32_t FxRootMaxGeometry(const FxRootNode* root) {
  if (root == nullptr || root->root_nodes == nullptr) return 0;
  uint32_t total = 0;
  for (uint32_t i = 0; i < root->root_nodes->count; ++i)
    total += FxMaxGeometryOf(root->root_nodes->entries[i]);
  return total;
}

uint32_t FxRootActiveGeometry(const FxRootNode* root, const FxInstanceTree* tree) {
  // A finished tree reports 0 without asking its nodes.
  if (root == nullptr || root->root_nodes == nullptr || FxTreeIsFinished(tree)) return 0;
  uint32_t total = 0;
  for (uint32_t i = 0; i < root->root_nodes->count; ++i)
    total += FxActiveGeometryOf(root->root_nodes->entries[i]);
  return total;
}

// Needs entries in ascending hash order and answers count when all are below. For hashes 10, 20,
// 30, 40 and 25 wanted: 30 is not below, leaving two; 20 is below, so the answer is index 2.
uint32_t FxNameTableLowerBound(const FxNameTable* table, uint32_t hash) {
  if (table == nullptr) return 0;
  uint32_t lo = 0;
  uint32_t n = table->count;
  while (n > 0) {
    const uint32_t half = n / 2;
    if (table->entries[lo + half].hash < hash) {
      lo += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return lo;
}

FxDeviceRequest* FxNameTableFind(const FxNameTable* table, uint32_t hash) {
  if (table == nullptr || table->count == 0) return nullptr;
  const uint32_t lo = FxNameTableLowerBound(table, hash);
  // The bound may be past the end or at a larger hash, so both are tested. Among equal hashes the
  // first entry is returned.
  return lo < table->count && table->entries[lo].hash == hash ? &table->entries[lo] : nullptr;
}

namespace {
// Searches depth first and compares data by address, not by content. An effect that is not loaded
// is skipped with everything nested in it.
FxNestedEffect* FindIn(FxNestedArray* nested, const uint8_t* data) {
  if (nested == nullptr) return nullptr;
  for (uint32_t i = 0; i < nested->count; ++i) {
    FxNestedEffect& e = nested->entries[i];
    if (!e.loaded) continue;
    if (e.data == data) return &e;
    if (FxNestedEffect* below = FindIn(e.nested, data)) return below;
  }
  return nullptr;
}
}  // namespace

FxNestedEffect* FxFindNestedEffect(const FxInstanceTree* tree, const uint8_t* data) {
  return tree == nullptr ? nullptr : FindIn(tree->nested, data);
}

const FxNestedEffect* FxScopeNestedEffect(const FxNameScope& scope, uint32_t hash) {
  const FxDeviceRequest* d = FxNameTableFind(scope.effects, hash);
  if (d == nullptr || scope.nested == nullptr) return nullptr;
  // The request's position in the name table is also its index in the nested array, so both must
  // keep the same order; sorting one alone would pair hashes with the wrong effects.
  const uint32_t i = static_cast<uint32_t>(d - scope.effects->entries);
  if (i >= scope.nested->count || !scope.nested->entries[i].loaded) return nullptr;
  return &scope.nested->entries[i];
}
