#pragma once
// An instance's node tree: the opened effect data, the name tables of it and
// of every effect it references (nested to at most kFxMaxNesting levels),
// the list of name requests that the caches resolve, the list of device
// requests, and the root record. All its memory comes from the tree
// allocator that the runtime's start installs.
#include <cstdint>

#include "effect/runtime/fx_list.h"
#include "system/vector_math.h"

struct FxCacheEntry;
struct FxVertexBuffer;
struct FxIndexBuffer;
struct FxTextureRef;

enum FxRequestKind : uint32_t {
  kFxRequestVertexBuffer = 0,
  kFxRequestIndexBuffer = 1,
  kFxRequestTexture = 2,
  kFxRequestModel = 3,
  kFxRequestEffect = 4,
  kFxRequestProgram = 5,
  kFxRequestGpuParticles = 6,
};

// One node of the name-request or device-request list; texture, model and
// effect nodes carry the FNV-1a hash of their name.
struct FxDeviceRequest {
  FxLink link;
  uint32_t kind = 0;
  void* request = nullptr;
  uint32_t hash = 0;
};

struct FxVertexRequest {
  uint32_t bytes = 0;
  const void* data = nullptr;  // null: a dynamic buffer
  FxVertexBuffer* record = nullptr;
};

struct FxIndexRequest {
  uint32_t count = 0;
  uint32_t index_size = 0;
  const void* data = nullptr;
  FxIndexBuffer* record = nullptr;
};

struct FxTextureRequest {
  const char* name = nullptr;  // after the at-sign
  FxTextureRef* record = nullptr;
  uint8_t at_sign = 0;    // the name began with one: the host is never asked
  uint8_t host_flag = 0;  // passed to the host
};

// A model node's request (kind kFxRequestGpuParticles): its record and the
// models its record names; the handle is what the effects core gives the
// node to draw, filled when the instance's device objects are made.
struct FxMeshRequest {
  const uint8_t* record = nullptr;
  const void* first_model = nullptr;
  const void* second_model = nullptr;
  const void* handle = nullptr;
};

// A model (kind 3) or referenced effect (kind 4).
struct FxNameRequest {
  const char* name = nullptr;
  void* data = nullptr;
  FxCacheEntry* entry = nullptr;
  uint8_t width = 1;  // bytes per character of the name
};

// One allocation: the header, then count list nodes in ascending hash order,
// then count requests.
struct FxNameTable {
  FxDeviceRequest* entries = nullptr;
  uint32_t count = 0;
};

constexpr uint32_t kFxMaxNames = 64;
constexpr int kFxMaxNesting = 16;

struct FxNestedArray;

struct FxNestedEffect {
  FxNameTable* textures = nullptr;
  FxNameTable* models = nullptr;
  FxNameTable* effects = nullptr;
  FxNestedArray* nested = nullptr;
  const uint8_t* data = nullptr;
  uint8_t loaded = 0;
};

// One per entry of an effect table, in its order.
struct FxNestedArray {
  FxNestedEffect* entries = nullptr;
  uint32_t count = 0;
};

struct FxNodeList;
struct FxDrawEntry;
struct FxSortEntry;

struct FxRootNode {
  float scale[3] = {1.0f, 1.0f, 1.0f};
  float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float translation[3] = {0.0f, 0.0f, 0.0f};
  float axes[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  FxDrawEntry* draw_entries = nullptr;  // room for A + B + C
  FxSortEntry* sort_entries = nullptr;  // as many, sorted data only
  const uint8_t* data = nullptr;
  uint32_t* index_array = nullptr;  // A + B + C, sorted instead of the entries
  int32_t duration = 0;
  int32_t elapsed = 0;
  float second_scale = 1.0f;
  float uniform_scale = 1.0f;
  uint8_t stop_latched = 0;
  // The answer of the last update's finished walk, kept while only an
  // update can change it: the manager's check and the gathering after the
  // update, and the next update's own check, read it instead of walking
  // the nodes again. Creation, a restart and a resume clear it.
  uint8_t finished_known = 0;
  uint8_t finished = 0;
  FxNodeList* root_nodes = nullptr;
  // What the frame above was last made from (the placement matrix, the
  // scale and the unit scale): a standing effect keeps its frame.
  uint8_t placed = 0;
  float placed_by[20] = {};
};

struct FxParticleBatch;

// Kinds: 0 particle entries (a batch), 1 a model batch, 2 a model node's
// draw block.
struct FxDrawListEntry {
  uint32_t kind = 0;
  const void* address = nullptr;
};

struct FxDrawList {
  FxDrawListEntry* entries = nullptr;
  uint32_t capacity = 0;
};

// One pass of an instance: its draw list and how many entries it holds, the
// batch records and how many are taken, the bytes of the vertex half its
// last gathering wrote, and the vertex buffer its batches draw from.
struct FxPassOutput {
  FxDrawList* list = nullptr;
  uint32_t count = 0;
  FxParticleBatch* batches = nullptr;
  uint32_t batch_capacity = 0;
  uint32_t batch_count = 0;
  uint32_t vertex_bytes = 0;
  FxVertexBuffer* vertex_buffer = nullptr;
};

struct FxInstanceTree {
  FxRootNode* root = nullptr;
  FxNameTable* textures = nullptr;
  FxNameTable* models = nullptr;
  FxNameTable* effects = nullptr;
  FxNestedArray* nested = nullptr;
  uint8_t* data = nullptr;
  uint8_t names_collected = 0;
  void* block = nullptr;
  FxDeviceRequest* vertex_request = nullptr;
  FxLink name_requests;
  FxLink device_requests;
  FxPassOutput passes[2];  // the second in double-buffered mode only
};

// The tree's memory: blocks of at least the size, or null.
void FxSetTreeAllocator(void* (*allocate)(uint32_t size), void (*release)(void* block));

// Zeroes the tree; valid data of `size` bytes is relocated if needed and
// gets a root record and two empty request lists. Invalid data, or no room
// for the root, leaves the tree empty (false).
bool FxOpenData(FxInstanceTree* tree, void* data, uint32_t size);
// The next level of model and effect names: the tree's own on the first
// call, then those of every referenced effect whose data was resolved since.
// Answers how many requests it added, 0 when collection is over (a
// referenced effect without valid data ends it), -1 when the data is
// refused (a table of more than kFxMaxNames names) or memory runs out.
int32_t FxCollectNames(FxInstanceTree* tree);
// Sizes the tree by the estimate of its root level, takes one block of the
// estimate plus the table region (texture tables, the draw lists of one or
// two passes, per-draw records) and creates the root nodes. False, with no
// block kept, when the estimate fails or overflows, memory runs out, a table
// holds more than kFxMaxNames names or a carve or a node creator fails.
bool FxBuildInstanceTree(bool double_buffered, FxInstanceTree* tree);
// Frees the tables, the nested arrays, the root and the block; the tree is
// empty afterwards.
void FxReleaseTree(FxInstanceTree* tree);
// True without a root node list, once the duration has run out, or when
// every root node is finished; the last update's answer while it holds.
bool FxTreeIsFinished(const FxInstanceTree* tree);
// Duration and elapsed time back to the start, the stop latch cleared, every
// root node reset and triggered again.
void FxRestartTree(FxInstanceTree* tree);
// Lifts a stop request: the stop latch cleared and every root node resumed
// by its type.
void FxResumeInstanceTree(FxInstanceTree* tree);

struct FxUpdateArgs {
  float time_step = 0.0f;  // seconds
  float global_scale = 1.0f;
  const Matrix44* placement = nullptr;  // unit-length rotation rows, translation in row 3
  const float* scale = nullptr;
  const Matrix44* view = nullptr;    // null: identity
  const Matrix44* camera = nullptr;  // null: the inverse of the view
  const float* extra = nullptr;
};

// Places, ticks and runs the root nodes (with the pre-roll on the first
// update); the seven counters come back for the statistics.
void FxUpdateInstanceTree(uint32_t counters[7], const FxUpdateArgs& args, FxInstanceTree* tree);

struct FxGatherArgs {
  uint8_t* vertices = nullptr;  // the half to write
  uint32_t capacity = 0;
  uint32_t buffer_index = 0;  // the pass
  const Matrix44* view = nullptr;
  const Matrix44* projection = nullptr;
};

// Fills the draw list of the pass from the root nodes' draws.
void FxWalkInstanceTree(const FxGatherArgs& args, FxInstanceTree* tree);
FxVertexBuffer* FxInstanceVertexBuffer(const FxInstanceTree* tree);

// The general 4 x 4 inverse by cofactors; identity when the determinant's
// magnitude is below 1e-6 or the matrix is null.
void FxInverseMatrix(Matrix44* out, const Matrix44* m);
// The unit quaternion (x, y, z, w) of the rotation rows of m.
void FxQuaternionFromMatrix(float out[4], const Matrix44& m);

// The request of a list node.
FxDeviceRequest* FxRequestOf(FxLink* link);
