#pragma once
// The drive of an instance's node tree: the six node operations, the node
// lists through which parents hold their children, the four operation sets,
// and the by-type table into which the node kinds register their bodies
// (one call per type). The runtime includes nothing of the node kinds.
//
// A valid type (0, 2 to 7, 17) without a registered row is inert: it
// accounts -1 without visiting its subtree, and its node is created
// finished with operations that do nothing. Any other code is a field
// record: no entry, no node, 0 bytes.
//
// Memory is carved from the tree's one block through the build context:
// nodes from the front region, tables from the back one; every take is
// rounded up to FxCarveBytes and fails when it does not fit (or is empty).
// Estimates round the same way, so what accounting counts covers what
// creation takes.
//
// Both passes number the nodes alike: every record of types 0, 2 to 4, 6, 7
// and 17 takes the next index (from 1) as the passes reach it, the model
// node (5) none. Accounting stores at the index the bytes the node takes
// itself, or 0 when it will not be built, and how many indices its subtree
// took; creation makes a node whose entry is 0 inert (finished, no
// children, no capacities) and skips exactly the indices accounting gave
// its subtree, so the nodes after it keep their numbers.
#include <cstdint>

#include "effect/runtime/fx_tree.h"
#include "system/vector_math.h"

struct FxUpdateFrame;
struct FxGatherFrame;

struct FxNodeOps {
  void (*emit)(void* node, const uint8_t* record, FxUpdateFrame* frame) = nullptr;
  void (*simulate)(void* node, const uint8_t* record, FxUpdateFrame* frame) = nullptr;
  void (*draw)(void* node, const uint8_t* record, FxGatherFrame* frame) = nullptr;
  void (*gather_sorted)(void* node, const uint8_t* record, FxGatherFrame* frame) = nullptr;
  void (*reset)(void* node, const uint8_t* record, void* zero) = nullptr;
  bool (*is_finished)(void* node, const uint8_t* record, void* zero) = nullptr;
};

struct FxNodeEntry {
  const uint8_t* record = nullptr;
  void* node = nullptr;
  FxNodeOps ops;
};

// A header followed by its entries, in the order of the record's children.
struct FxNodeList {
  FxNodeEntry* entries = nullptr;
  uint32_t count = 0;
};
// The node kinds call a node's children its child list.
using FxChildList = FxNodeList;

// One draw entry, appended by Draw operations and sort callbacks. Kinds:
// 0 FxQuadB, 1 FxQuadA, 2 FxPoint, 3 FxTrail (payload: the emitter's draw
// description), 4 a model-particle batch, 5 a model node's draw block. The
// particle kinds put their sort bias in the order key, the model node its
// layer word.
struct FxDrawEntry {
  uint32_t kind = 0;
  uint32_t entry_word = 0;
  const void* payload = nullptr;
  uint32_t reserved = 0;
  float order_key = 0.0f;
  uint32_t first_vertex = 0;  // byte offset in the vertex-buffer half
  uint32_t vertex_count = 0;
  const uint8_t* record = nullptr;  // kinds 0 to 3: the emitter record
};

// One particle of a sorted gathering: the callback writes its vertices and
// one draw entry, reading `value` from the frame.
struct FxSortEntry {
  void (*callback)(FxGatherFrame* frame, void* argument) = nullptr;
  void* argument = nullptr;
  float depth = 0.0f;
  float second_key = 0.0f;
  uint32_t value = 0;
};

// The tables a subtree resolves its names in: the instance's own, or those
// of a referenced effect while a reference node builds its children.
struct FxNameScope {
  FxNameTable* textures = nullptr;
  FxNameTable* models = nullptr;
  FxNameTable* effects = nullptr;
  FxNestedArray* nested = nullptr;
  const uint8_t* data = nullptr;
};

struct FxRegion {
  uint8_t* cursor = nullptr;
  uint64_t left = 0;
};

// Entries of the node byte table: index 0 is never taken, so an effect
// builds at most 1023 nodes that take an index.
constexpr uint32_t kFxMaxNodes = 1024;
// Levels of nested references a build follows.
constexpr uint32_t kFxMaxEffectChain = 16;

struct FxBuildContext {
  FxRegion nodes;
  FxRegion tables;
  uint8_t sorted = 0;
  uint8_t preroll_steps[2] = {0, 0};
  uint32_t duration = 0;  // seconds, from the header
  // Draw entries: A batches of the quad, point and trail kinds, B model
  // batches, C model nodes (type 5).
  uint32_t a = 0;
  uint32_t b = 0;
  uint32_t c = 0;
  uint64_t vertex_bytes = 0;  // the dynamic vertex buffer at the maximum counts
  uint64_t extra_bytes = 0;   // per-draw records, from the table region
  // Estimate counters the node kinds add to: emission cycles, particles,
  // emitter nodes, draw-block bytes and the model nodes' two counts.
  uint64_t cycles = 0;
  uint64_t particles = 0;
  uint32_t emitters = 0;
  uint64_t draw_block_bytes = 0;
  uint32_t model_node_counts[2] = {0, 0};
  uint32_t node_count = 0;
  uint32_t cycle_capacity = 1;  // emission cycles of the next node
  uint32_t life_limit = 0;      // time units of the next node, 0 none
  float particle_scale = 1.0f;
  uint32_t draw_buffers = 1;
  FxInstanceTree* tree = nullptr;
  FxNameScope scope;
  // Records visited by the estimate; past kFxMaxEstimateVisits the estimate
  // fails (references multiply their subtrees at every level).
  // Also set when a node would take an index past the node byte table.
  uint32_t visits = 0;
  uint8_t too_many = 0;
  // The node byte table and the running index (1 at the start of each
  // pass); node_bytes[i] is the bytes node i takes itself (its node record
  // and what its accounting counts beyond its children's results), 0 when
  // it will not be built; node_span[i] is how many indices node i and its
  // subtree took in accounting.
  uint32_t node_index = 1;
  int32_t node_bytes[kFxMaxNodes] = {};
  uint16_t node_span[kFxMaxNodes] = {};
  // What the children of the node being accounted returned, so that its own
  // bytes can be told from its subtree's.
  uint64_t child_bytes = 0;
  // The effects whose subtrees are being worked on, outermost first, below
  // the current scope's: a reference to one of them, or one past the
  // deepest level, resolves to nothing.
  const uint8_t* effect_chain[kFxMaxEffectChain] = {};
  uint32_t effect_depth = 0;
};

constexpr uint32_t kFxMaxEstimateVisits = 1u << 16;

// Every take is a multiple of this, so each starts as aligned as the block.
constexpr uint64_t kFxCarveAlign = 16;
// Bytes rounded up to kFxCarveAlign; UINT64_MAX (which no region holds)
// when the rounding would overflow.
constexpr uint64_t FxCarveBytes(uint64_t bytes) {
  return bytes > UINT64_MAX - (kFxCarveAlign - 1) ? UINT64_MAX
                                                  : (bytes + kFxCarveAlign - 1) & ~(kFxCarveAlign - 1);
}
// Count x size, rounded; UINT64_MAX when the product overflows.
constexpr uint64_t FxCarveArray(uint64_t count, uint64_t size) {
  return size != 0 && count > UINT64_MAX / size ? UINT64_MAX : FxCarveBytes(count * size);
}

// Takes from a region, rounded by FxCarveBytes; null when bytes is 0 or
// more than remains (the region is then unchanged).
void* FxBuildTakeNode(FxBuildContext* context, uint64_t bytes);
void* FxBuildTakeTable(FxBuildContext* context, uint64_t bytes);
// The same for count elements of size bytes.
void* FxBuildTakeNodeArray(FxBuildContext* context, uint64_t count, uint64_t size);
void* FxBuildTakeTableArray(FxBuildContext* context, uint64_t count, uint64_t size);

struct FxUpdateFrame {
  FxInstanceTree* tree = nullptr;
  float one = 1.0f;
  float time_step = 0.0f;
  float uniform_scale = 1.0f;
  const Matrix44* view = nullptr;
  Matrix44 camera{};
  float extra[3] = {0.0f, 0.0f, 0.0f};
  uint8_t stopping = 0;
  uint8_t paused = 0;
  // Live particles of types 2 to 7 (type - 2), then group emission events.
  uint32_t counters[7] = {};
};

struct FxGatherFrame {
  FxInstanceTree* tree = nullptr;
  FxNameScope scope;
  uint32_t entry_word = 0;
  FxDrawEntry* draw_cursor = nullptr;
  FxDrawEntry* draw_end = nullptr;
  FxSortEntry* sort_cursor = nullptr;
  FxSortEntry* sort_end = nullptr;
  uint8_t* vertices = nullptr;  // the half being written
  uint32_t capacity = 0;        // its bytes
  uint32_t used = 0;
  Matrix44 camera{};
  const Matrix44* view = nullptr;
  const Matrix44* projection = nullptr;
  float scale[3] = {1.0f, 1.0f, 1.0f};
  uint32_t buffer_index = 0;
  uint32_t value = 0;  // the sorted entry being written
};

// Room in the half, or null (the node then draws nothing this frame).
void* FxGatherTakeVertices(FxGatherFrame* frame, uint32_t bytes);
// The next draw or sort entry, or null when the buffer is full.
FxDrawEntry* FxGatherAppendDraw(FxGatherFrame* frame);
FxSortEntry* FxGatherAppendSort(FxGatherFrame* frame);

// What a node type registers. Emit, Simulate and Reset have an A and a B
// body; the rest are shared. Null bodies do nothing (geometry 0, finished
// true for a null IsFinished).
struct FxNodeTypeRow {
  uint32_t node_size = 0;
  int32_t (*account_memory)(const uint8_t* record, FxBuildContext* context) = nullptr;
  // The context gives the name scope a reference resolves its effect in.
  uint32_t (*data_duration)(const uint8_t* record, FxBuildContext* context) = nullptr;
  bool (*create_a)(void* node, const uint8_t* record, FxBuildContext* context) = nullptr;
  bool (*create_b)(void* node, const uint8_t* record, FxBuildContext* context) = nullptr;
  FxNodeOps ops_a;
  FxNodeOps ops_b;
  // The Reset that sets S4 (copy A) and S3 (copy B), the top-level nodes
  // of a referenced effect, install: one-jump forwarders to the copy's
  // Reset. Null: the copy's own Reset.
  void (*ref_reset_a)(void* node, const uint8_t* record, void* zero) = nullptr;
  void (*ref_reset_b)(void* node, const uint8_t* record, void* zero) = nullptr;
  void (*trigger)(void* node, const void* source) = nullptr;
  // The type's Resume: called when the instance's stop request is lifted.
  bool (*stop)(void* node) = nullptr;
  uint32_t (*max_geometry)(void* node) = nullptr;
  uint32_t (*active_geometry)(void* node) = nullptr;
  void (*release_walk)(void* node) = nullptr;
};

// False for a code outside the valid types. The reference type keeps the
// runtime's own Emit, Simulate, Reset and IsFinished; the GPU particle type
// never emits, gathers sorted, stops or counts geometry.
bool FxRegisterNodeType(uint32_t type, const FxNodeTypeRow& row);
void FxClearNodeTypes();
bool FxIsNodeType(uint32_t type);
// Whether a row is registered for the type.
bool FxIsNodeTypeRegistered(uint32_t type);

enum FxOpSet : int { kFxSetS1 = 1, kFxSetS2 = 2, kFxSetS3 = 3, kFxSetS4 = 4 };

void FxFillNodeOpsS1(const uint8_t* record, FxNodeOps* ops);
void FxFillNodeOpsS2(const uint8_t* record, FxNodeOps* ops);
void FxFillNodeOpsS3(const uint8_t* record, FxNodeOps* ops);
void FxFillNodeOpsS4(const uint8_t* record, FxNodeOps* ops);

// By-type dispatchers. Those over an entry do nothing for a node created
// inert (an unregistered type, or a node accounting did not build).
uint32_t FxNodeSizeOf(uint32_t type);
// Bytes the record's node needs beyond its own size; -1 for an inert type
// or when it takes an index past the node byte table. Takes the node's
// index and fills its entry of the node byte table.
int32_t FxAccountNode(const uint8_t* record, FxBuildContext* context);
// The child node records of a group or of a referenced effect's root,
// accounted in child order with the context's cycle capacity and life
// limit: their count, their nodes' carved sizes, the carved bytes of the
// built ones and whether any was built. Stops when the node table is full.
struct FxChildAccount {
  uint32_t nodes = 0;
  uint64_t sizes = 0;
  uint64_t children = 0;
  bool built = false;
};
FxChildAccount FxAccountChildNodes(const uint8_t* record, FxBuildContext* context);
// Own bytes of a node holding a list of those children (list, entries and
// nodes, carved) plus the children's bytes; -1 when none was built, the
// table filled or the sum leaves the int32 range.
int32_t FxChildListBytes(const FxChildAccount& account, const FxBuildContext* context);
// Whether records of the type take a node index.
bool FxTakesNodeIndex(uint32_t type);
// True for an entry whose node was created inert.
bool FxIsInertEntry(const FxNodeEntry& entry);
uint32_t FxDataDurationOf(const uint8_t* record, FxBuildContext* context = nullptr);
void FxTriggerNode(const FxNodeEntry& entry, const void* source);
bool FxStopNode(const FxNodeEntry& entry);
uint32_t FxMaxGeometryOf(const FxNodeEntry& entry);
uint32_t FxActiveGeometryOf(const FxNodeEntry& entry);
// Records of types 0, 2 to 7 and 17 below the record.
uint32_t FxDataCountNodes(const uint8_t* record);

// For group and reference creators: the children's list (header and
// entries carved from the node region, then each child's node), with the
// set's operations and creators. The estimate counterpart sums the
// children's node sizes, estimates and list; -1 when no child counts.
int32_t FxAccountChildren(const uint8_t* record, FxBuildContext* context);
bool FxCreateChildren(const uint8_t* record, FxOpSet set, FxBuildContext* context, FxNodeList** out);

// List walkers, in list order; null lists do nothing.
void FxListEmit(FxNodeList* list, FxUpdateFrame* frame);
void FxListSimulate(FxNodeList* list, FxUpdateFrame* frame);
void FxListDraw(FxNodeList* list, FxGatherFrame* frame);
void FxListGatherSorted(FxNodeList* list, FxGatherFrame* frame);
void FxListReset(FxNodeList* list);
// True when every node's IsFinished answers true; stops at the first false.
bool FxListIsFinished(FxNodeList* list);
void FxListTrigger(FxNodeList* list, const void* source);
void FxListStop(FxNodeList* list);

// The reference node's part the runtime drives: its children and a
// finished byte. A registered reference row's node begins with it.
struct FxRefNode {
  FxNodeList* children = nullptr;
  uint8_t finished = 0;
  const FxNestedEffect* nested = nullptr;
};
void FxRefReset(void* node, const uint8_t* record, void* zero);
void FxRefEmit(void* node, const uint8_t* record, FxUpdateFrame* frame);
void FxRefSimulate(void* node, const uint8_t* record, FxUpdateFrame* frame);
bool FxRefIsFinished(void* node, const uint8_t* record, void* zero);

// Root level of a tree.
int32_t FxRootAccountMemory(const uint8_t* root_record, FxBuildContext* context);
bool FxRootCreate(FxRootNode* root, const uint8_t* root_record, FxBuildContext* context);
void FxRootRelease(FxRootNode* root);
uint32_t FxRootMaxGeometry(const FxRootNode* root);
// 0 for a finished tree.
uint32_t FxRootActiveGeometry(const FxRootNode* root, const FxInstanceTree* tree);

// A name table's node of that hash (equal hashes only), or null.
FxDeviceRequest* FxNameTableFind(const FxNameTable* table, uint32_t hash);
// The index of the first entry whose hash is not below `hash`, by a
// lower-bound binary search; the table's count (0 for none) when the search
// runs past the last entry.
uint32_t FxNameTableLowerBound(const FxNameTable* table, uint32_t hash);
// The loaded nested effect whose data is the block, or null. An effect that
// references itself has the same block at every level, and this finds the
// first; reference nodes find theirs through FxScopeNestedEffect.
FxNestedEffect* FxFindNestedEffect(const FxInstanceTree* tree, const uint8_t* data);
// The loaded nested effect that the scope's effect table names by that hash,
// one level below the scope, or null. The deepest level has no effect
// table, so a chain of references ends there.
const FxNestedEffect* FxScopeNestedEffect(const FxNameScope& scope, uint32_t hash);
