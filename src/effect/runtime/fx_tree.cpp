/*
 * Opens effect data and turns it into a node tree that can be updated each frame and walked to
 * fill a draw list. FxOpenData comes first; FxCollectNames is then called repeatedly, each call
 * building name requests from the data that earlier requests brought in. FxBuildInstanceTree
 * measures the nodes and tables, takes one block for both and carves them from it. Updates advance
 * the root node's clock and placement and simulate the nodes, and the gather walk reads that state
 * into one of two passes. The name tables and the root node are separate allocations, so a failed
 * build can drop its block and leave them standing.
 */
#include "effect/runtime/fx_tree.h"

#include <cmath>
#include <cstring>
#include <new>

#include "effect/render/fx_batch.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"

namespace {

// Shared by all trees. While unset, allocations fail and frees do nothing; a live block goes back
// through whichever release hook is set at that moment.
void* (*g_allocate)(uint32_t) = nullptr;
void (*g_release)(void*) = nullptr;

// Takes 64-bit sizes so that a sum of counts times record sizes is checked against the 32-bit
// limit instead of wrapping. Size 0 is refused like a failure.
void* TreeAlloc(uint64_t size) {
  if (g_allocate == nullptr || size == 0 || size > UINT32_MAX) return nullptr;
  return g_allocate(static_cast<uint32_t>(size));
}

void TreeFree(void* block) {
  if (block != nullptr && g_release != nullptr) g_release(block);
}

// Must match what LayTable writes: one header, n nodes, then n requests of the given size.
uint64_t TableBytes(uint32_t n, uint64_t request_bytes) {
  return sizeof(FxNameTable) + uint64_t{n} * (sizeof(FxDeviceRequest) + request_bytes);
}

// Lays a table out in memory: header, nodes, requests; nodes point at their
// requests and carry their keys, then are sorted by key.
template <typename Request, typename Fill>
FxNameTable* LayTable(void* memory, uint32_t n, uint32_t kind, Fill&& fill) {
  FxNameTable* table = new (memory) FxNameTable{};
  FxDeviceRequest* nodes = reinterpret_cast<FxDeviceRequest*>(table + 1);
  // The requests lie behind the last node and stay put when the nodes are sorted, so the pointers
  // held by the nodes remain good.
  Request* requests = reinterpret_cast<Request*>(nodes + n);
  for (uint32_t i = 0; i < n; ++i) {
    Request* r = new (&requests[i]) Request{};
    FxDeviceRequest* node = new (&nodes[i]) FxDeviceRequest{};
    node->kind = kind;
    node->request = r;
    node->hash = fill(i, r);
  }
  // Sorting has to precede AppendTable, which links the nodes by address. Afterwards entries[i] is
  // the i-th by hash, no longer the i-th name in the data.
  FxCombSortArray(nodes, n, [](const FxDeviceRequest& d) { return d.hash; });
  table->entries = nodes;
  table->count = n;
  return table;
}

void AppendTable(FxLink* list, FxNameTable* table) {
  for (uint32_t i = 0; i < table->count; ++i) FxListAppend(list, &table->entries[i].link);
}

// A model (kind 3) or effect (kind 4) table of a data block, with the nested
// array of an effect table when `nested` is given. -1: refused or no memory.
int32_t BuildNameTable(FxInstanceTree* tree, const uint8_t* data, uint32_t kind, FxNameTable** out,
                       FxNestedArray** nested) {
  const uint32_t n = kind == kFxRequestModel ? FxDataModelCount(data) : FxDataEffectCount(data);
  // No names is a success: the output pointers stay null, which the later walks accept as an empty
  // level.
  if (n == 0) return 0;
  if (n > kFxMaxNames) return -1;
  void* memory = TreeAlloc(TableBytes(n, sizeof(FxNameRequest)));
  if (memory == nullptr) return -1;
  // Allocated before anything is linked, so that running out of memory here only has to give the
  // table memory back.
  if (nested != nullptr) {
    void* array = TreeAlloc(sizeof(FxNestedArray) + uint64_t{n} * sizeof(FxNestedEffect));
    if (array == nullptr) {
      TreeFree(memory);
      return -1;
    }
    FxNestedArray* a = new (array) FxNestedArray{};
    // The entries follow their header in the same allocation and are freed with it.
    a->entries = reinterpret_cast<FxNestedEffect*>(a + 1);
    a->count = n;
    for (uint32_t i = 0; i < n; ++i) new (&a->entries[i]) FxNestedEffect{};
    *nested = a;
  }
  const int width = FxDataCharWidth(data);
  *out = LayTable<FxNameRequest>(memory, n, kind, [&](uint32_t i, FxNameRequest* r) {
    const void* name = kind == kFxRequestModel ? FxDataModelName(data, static_cast<int32_t>(i))
                                               : FxDataEffectName(data, static_cast<int32_t>(i));
    // The request keeps a pointer and makes no copy, so the effect data has to outlive the request
    // tables.
    r->name = static_cast<const char*>(name);
    r->width = static_cast<uint8_t>(width);
    return FxNameHash(name, width);
  });
  AppendTable(&tree->name_requests, *out);
  return static_cast<int32_t>(n);
}

// Outcome of walking one level: requests added so far, stop when a named effect has no usable data
// yet, fail when a table was refused or memory ran out.
struct Collected {
  int32_t added = 0;
  bool stop = false;
  bool fail = false;
};

// Goes down through effects already loaded and attaches those whose data has arrived. A newly
// attached effect is not entered in the same call: if the tree names A and A names B, one call
// loads A and requests B, and the next one loads B.
Collected CollectLevel(FxInstanceTree* tree, const FxNameTable* effects, FxNestedArray* nested, int depth) {
  Collected c;
  if (effects == nullptr || nested == nullptr) return c;
  for (uint32_t i = 0; i < nested->count; ++i) {
    FxNestedEffect& e = nested->entries[i];
    if (e.loaded) {
      const Collected below = CollectLevel(tree, e.effects, e.nested, depth + 1);
      c.added += below.added;
      if (below.stop || below.fail) {
        c.stop = below.stop;
        c.fail = below.fail;
        return c;
      }
      continue;
    }
    // Nested entry i belongs to position i of the sorted table, so both arrays must keep their
    // order once built.
    const FxNameRequest* r = static_cast<const FxNameRequest*>(effects->entries[i].request);
    // Data that is present but not yet relocated counts as not arrived, because its tables cannot
    // be read before that.
    if (r->data == nullptr || !FxDataIsRelocated(r->data)) {
      c.stop = true;
      return c;
    }
    e.data = static_cast<const uint8_t*>(r->data);
    e.loaded = 1;
    int32_t n = BuildNameTable(tree, e.data, kFxRequestModel, &e.models, nullptr);
    // The deepest level keeps its references unresolved, so that an effect
    // naming itself ends here.
    int32_t m = 0;
    if (n >= 0 && depth < kFxMaxNesting)
      m = BuildNameTable(tree, e.data, kFxRequestEffect, &e.effects, &e.nested);
    // Tables attached before the failure stay with the entry, and FreeNested gives them back
    // later.
    if (n < 0 || m < 0) {
      c.fail = true;
      return c;
    }
    c.added += n + m;
  }
  return c;
}

// Goes depth first, since the array being freed holds the only pointers to the levels below. The
// texture tables are left alone because they live in the tree's block.
void FreeNested(FxNestedArray* nested) {
  if (nested == nullptr) return;
  for (uint32_t i = 0; i < nested->count; ++i) {
    FxNestedEffect& e = nested->entries[i];
    FreeNested(e.nested);
    TreeFree(e.models);
    TreeFree(e.effects);
  }
  TreeFree(nested);
}

// Calls visit(data, &texture table) for the tree's data and every loaded
// nested effect, the tree first, then depth first in table order.
template <typename Visit>
bool EachLoaded(FxNestedArray* nested, Visit&& visit) {
  if (nested == nullptr) return true;
  for (uint32_t i = 0; i < nested->count; ++i) {
    FxNestedEffect& e = nested->entries[i];
    if (!e.loaded) continue;
    // A false from the visitor ends the whole walk at once, and the false is passed up through the
    // levels.
    if (!visit(e.data, &e.textures) || !EachLoaded(e.nested, visit)) return false;
  }
  return true;
}

// The build uses this walk twice, to measure the texture tables and to carve them, so both steps
// see the same effects.
template <typename Visit>
bool EachData(FxInstanceTree* tree, Visit&& visit) {
  return visit(tree->data, &tree->textures) && EachLoaded(tree->nested, visit);
}

}  // namespace

void FxSetTreeAllocator(void* (*allocate)(uint32_t size), void (*release)(void* block)) {
  g_allocate = allocate;
  g_release = release;
}

// Valid only for links embedded in an FxDeviceRequest, and relies on the link being its first
// member.
FxDeviceRequest* FxRequestOf(FxLink* link) { return reinterpret_cast<FxDeviceRequest*>(link); }

// Overwrites the tree without freeing what it held, so an earlier tree has to be released first.
// The data is borrowed and relocated in place. On failure the root stays null, which the other
// steps take as nothing to do.
bool FxOpenData(FxInstanceTree* tree, void* data, uint32_t size) {
  *tree = FxInstanceTree{};
  FxListInit(&tree->name_requests);
  FxListInit(&tree->device_requests);
  if (!FxDataIsValid(data) || !FxRelocateData(data, size)) return false;
  void* memory = TreeAlloc(sizeof(FxRootNode));
  if (memory == nullptr) return false;
  tree->root = new (memory) FxRootNode{};
  tree->data = static_cast<uint8_t*>(data);
  tree->root->data = tree->data;
  return true;
}

// Answers the number of requests added, -1 on failure, and 0 when nothing was added or the walk
// stopped at an effect whose data has not arrived.
int32_t FxCollectNames(FxInstanceTree* tree) {
  if (tree->root == nullptr) return 0;
  if (!tree->names_collected) {
    // Set before building, so that a call after a failure does not build the tree's own tables a
    // second time over the first ones.
    tree->names_collected = 1;
    const int32_t m = BuildNameTable(tree, tree->data, kFxRequestModel, &tree->models, nullptr);
    if (m < 0) return -1;
    const int32_t e = BuildNameTable(tree, tree->data, kFxRequestEffect, &tree->effects, &tree->nested);
    if (e < 0) return -1;
    return m + e;
  }
  const Collected c = CollectLevel(tree, tree->effects, tree->nested, 1);
  if (c.fail) return -1;
  return c.stop ? 0 : c.added;
}

namespace {

// Drops what a failed build carved: the block, and the texture tables and
// vertex request that lived in it.
bool FailBuild(FxInstanceTree* tree) {
  TreeFree(tree->block);
  tree->block = nullptr;
  tree->vertex_request = nullptr;
  tree->textures = nullptr;
  // Nested texture tables were carved from the freed block as well, so their pointers must go too.
  EachLoaded(tree->nested, [](const uint8_t*, FxNameTable** t) {
    *t = nullptr;
    return true;
  });
  // The listed device requests were nodes inside the block. The name requests are kept, as their
  // tables have their own allocations.
  FxListInit(&tree->device_requests);
  for (FxPassOutput& p : tree->passes) p = FxPassOutput{};
  const uint8_t* data = tree->root->data;
  *tree->root = FxRootNode{};
  // The root node is reused rather than freed, and the data pointer is the one thing it had before
  // the build.
  tree->root->data = data;
  return false;
}

}  // namespace

// Works in two phases: FxRootAccountMemory returns the node bytes and leaves its counts in the
// context, then everything is carved from one block of exactly the measured size. Nothing in the
// tree changes until that block is obtained.
bool FxBuildInstanceTree(bool double_buffered, FxInstanceTree* tree) {
  if (tree->root == nullptr) return false;
  const uint8_t* root_record = FxDataRoot(tree->data);
  if (root_record == nullptr) return false;
  FxBuildContext context;
  context.tree = tree;
  context.scope = {tree->textures, tree->models, tree->effects, tree->nested, tree->data};
  // Model particles keep their instance records per pass.
  context.draw_buffers = double_buffered ? 2 : 1;
  const int32_t estimate = FxRootAccountMemory(root_record, &context);
  if (estimate < 0) return false;

  // Each table is rounded with FxCarveBytes on its own, because each is later taken by its own
  // FxBuildTakeTable call.
  uint64_t texture_room = 0;
  const bool fits = EachData(tree, [&texture_room](const uint8_t* data, FxNameTable**) {
    const uint32_t n = FxDataTextureCount(data);
    if (n > kFxMaxNames) return false;
    if (n > 0) texture_room += FxCarveBytes(TableBytes(n, sizeof(FxTextureRequest)));
    return true;
  });
  if (!fits) return false;
  // Capacity of one pass's draw list. With a = 10, b = 4 and c = 2 a pass gets 16 entries and 10
  // batches, and double buffering reserves that twice.
  const uint64_t entries = uint64_t{context.a} + context.b + context.c;
  const uint32_t passes = double_buffered ? 2 : 1;
  const uint64_t pass_room = FxCarveBytes(sizeof(FxDrawList)) +
                             FxCarveBytes(entries * sizeof(FxDrawListEntry)) +
                             FxCarveBytes(uint64_t{context.a} * sizeof(FxParticleBatch));
  const uint64_t table_room = FxCarveBytes(context.extra_bytes) + FxCarveBytes(context.draw_block_bytes) +
                              texture_room + passes * pass_room;
  const uint64_t total = static_cast<uint64_t>(estimate) + table_room;
  // This limit also bounds the entry count, which makes the later narrowing of the capacity to 32
  // bits lossless.
  if (total == 0 || total > UINT32_MAX) return false;
  uint8_t* block = static_cast<uint8_t*>(TreeAlloc(total));
  if (block == nullptr) return false;
  tree->block = block;
  // Nodes take the front of the block and tables the rest, each with its own carving range, so
  // neither can use up the other's room.
  context.nodes = {block, static_cast<uint64_t>(estimate)};
  context.tables = {block + estimate, table_room};

  const bool tables = EachData(tree, [&context, tree](const uint8_t* data, FxNameTable** out) {
    const uint32_t n = FxDataTextureCount(data);
    if (n == 0) return true;
    void* memory = FxBuildTakeTable(&context, TableBytes(n, sizeof(FxTextureRequest)));
    if (memory == nullptr) return false;
    const int width = FxDataCharWidth(data);
    *out = LayTable<FxTextureRequest>(memory, n, kFxRequestTexture, [&](uint32_t i, FxTextureRequest* r) {
      const uint8_t* name = static_cast<const uint8_t*>(FxDataTextureName(data, static_cast<int32_t>(i)));
      // In two-byte names the at sign is the byte '@' followed by a zero byte.
      const bool at = width == 2 ? (name[0] == '@' && name[1] == 0) : name[0] == '@';
      // The marker is cut from the stored name but stays in the hash: "@backbuffer0" is kept as
      // "backbuffer0" with at_sign 1, and hashed with its '@'.
      r->name = reinterpret_cast<const char*>(at ? name + width : name);
      r->at_sign = at ? 1 : 0;
      return FxTextureNameHash(name, width);
    });
    AppendTable(&tree->device_requests, *out);
    return true;
  });
  if (!tables) return FailBuild(tree);
  // The scope was copied before the tree's texture table existed, so it has to be refreshed before
  // nodes are created from it.
  context.scope.textures = tree->textures;

  for (uint32_t p = 0; p < passes; ++p) {
    FxPassOutput& pass = tree->passes[p];
    void* header = FxBuildTakeTable(&context, sizeof(FxDrawList));
    if (header == nullptr) return FailBuild(tree);
    pass.list = new (header) FxDrawList{};
    // Without entries the list stays empty with a null array and capacity 0, and no zero-byte
    // carve is made.
    if (entries > 0) {
      pass.list->entries =
          static_cast<FxDrawListEntry*>(FxBuildTakeTable(&context, entries * sizeof(FxDrawListEntry)));
      if (pass.list->entries == nullptr) return FailBuild(tree);
      pass.list->capacity = static_cast<uint32_t>(entries);
    }
    if (context.a > 0) {
      pass.batches = static_cast<FxParticleBatch*>(
          FxBuildTakeTable(&context, uint64_t{context.a} * sizeof(FxParticleBatch)));
      if (pass.batches == nullptr) return FailBuild(tree);
      pass.batch_capacity = context.a;
    }
  }
  // Comes last, so that the texture tables and pass lists are already in place when the nodes are
  // made.
  if (!FxRootCreate(tree->root, root_record, &context)) return FailBuild(tree);
  return true;
}

// The root is released first, while the block and the name tables it may refer to still exist. The
// effect data is not freed here. The tree ends up empty with usable lists, ready for FxOpenData.
void FxReleaseTree(FxInstanceTree* tree) {
  FxRootRelease(tree->root);
  FreeNested(tree->nested);
  TreeFree(tree->models);
  TreeFree(tree->effects);
  TreeFree(tree->root);
  TreeFree(tree->block);
  *tree = FxInstanceTree{};
  FxListInit(&tree->name_requests);
  FxListInit(&tree->device_requests);
}

namespace {

// A duration of 0 means no time limit. Otherwise the end lies strictly beyond it: with 30000 ticks
// the effect still runs at 30000 and is finished at 30001.
bool WalkIsFinished(const FxRootNode* root) {
  if (root->duration != 0 && root->elapsed > root->duration) return true;
  return FxListIsFinished(root->root_nodes);
}

// Kept for every check until the nodes next change.
void KeepFinished(FxRootNode* root) {
  root->finished = WalkIsFinished(root) ? 1 : 0;
  root->finished_known = 1;
}

}  // namespace

// A tree that was never built counts as finished, so updates and gathers skip it. An unknown state
// is worked out afresh and not stored, as the tree is const here.
bool FxTreeIsFinished(const FxInstanceTree* tree) {
  const FxRootNode* root = tree->root;
  if (root == nullptr || root->root_nodes == nullptr) return true;
  if (root->finished_known) return root->finished != 0;
  return WalkIsFinished(root);
}

void FxRestartTree(FxInstanceTree* tree) {
  FxRootNode* root = tree->root;
  if (root == nullptr) return;
  // Time is counted in ticks of 1/10000 second, so 5 seconds give 50000. The 64-bit product is
  // clamped, which takes effect from 214749 seconds on.
  const int64_t duration = int64_t{FxDataDurationSeconds(tree->data)} * 10000;
  root->duration = duration > INT32_MAX ? INT32_MAX : static_cast<int32_t>(duration);
  // An elapsed time of 0 also marks the next update as the first, so the preroll runs again after
  // a restart.
  root->elapsed = 0;
  root->stop_latched = 0;
  root->finished_known = 0;
  FxListReset(root->root_nodes);
  FxListTrigger(root->root_nodes, root);
}

// Unlike FxRestartTree this keeps the elapsed time and duration. The stored finished state must be
// dropped because the nodes are about to change.
void FxResumeInstanceTree(FxInstanceTree* tree) {
  FxRootNode* root = tree->root;
  if (root == nullptr) return;
  root->stop_latched = 0;
  root->finished_known = 0;
  FxListStop(root->root_nodes);
}

// Answers the identity for a null or nearly singular matrix. The threshold is on the determinant,
// so a uniform scale of 0.005 (determinant 1.25e-7) already falls below it.
void FxInverseMatrix(Matrix44* out, const Matrix44* m) {
  SetIdentityMatrix(out);
  if (m == nullptr || std::fabs(MatrixDeterminant(m)) < 1e-6) return;
  InvertMatrix(out, m);
}

namespace {

// The camera matrix of a view. Every instance of a frame walks its tree
// with the same view, so the last inverse is kept for the next one.
void CameraOf(Matrix44* out, const Matrix44* view) {
  struct Last {
    bool valid = false;
    Matrix44 view;
    Matrix44 inverse;
  };
  // One copy per thread, so threads do not overwrite each other's inverse.
  thread_local Last last;
  if (view == nullptr) {
    FxInverseMatrix(out, view);
    return;
  }
  // Compares bytes, so a view that is equal in value but differs in bits, such as -0 against 0,
  // merely costs another inversion.
  if (!last.valid || std::memcmp(&last.view, view, sizeof *view) != 0) {
    FxInverseMatrix(&last.inverse, view);
    last.view = *view;
    last.valid = true;
  }
  *out = last.inverse;
}

}  // namespace

// Writes x, y, z, w and expects the upper 3x3 part to be a rotation. The branch is chosen by the
// trace or the largest diagonal element, which keeps the divisor away from zero. The identity has
// trace 3, so s is 0.25 and w is 1.
void FxQuaternionFromMatrix(float out[4], const Matrix44& m) {
  auto e = [&m](int r, int c) { return m.At(r, c); };
  const float trace = e(0, 0) + e(1, 1) + e(2, 2);
  if (trace > 1e-6f) {
    const float s = 0.5f / std::sqrt(trace + 1.0f);
    out[0] = (e(2, 1) - e(1, 2)) * s;
    out[1] = (e(0, 2) - e(2, 0)) * s;
    out[2] = (e(1, 0) - e(0, 1)) * s;
    out[3] = 0.25f / s;
  } else if (e(0, 0) > e(1, 1) && e(0, 0) > e(2, 2)) {
    // A half turn about x has the diagonal 1, -1, -1 and trace -1: t is 4, which gives x = 1 and
    // the rest 0.
    const float t = 2.0f * std::sqrt(1.0f + e(0, 0) - e(1, 1) - e(2, 2));
    out[0] = t / 4.0f;
    out[1] = (e(1, 0) + e(0, 1)) / t;
    out[2] = (e(2, 0) + e(0, 2)) / t;
    out[3] = (e(2, 1) - e(1, 2)) / t;
  } else if (e(1, 1) > e(2, 2)) {
    const float t = 2.0f * std::sqrt(1.0f - e(0, 0) + e(1, 1) - e(2, 2));
    out[0] = (e(1, 0) + e(0, 1)) / t;
    out[1] = t / 4.0f;
    out[2] = (e(2, 1) + e(1, 2)) / t;
    out[3] = (e(0, 2) - e(2, 0)) / t;
  } else {
    const float t = 2.0f * std::sqrt(1.0f - e(0, 0) - e(1, 1) + e(2, 2));
    out[0] = (e(2, 0) + e(0, 2)) / t;
    out[1] = (e(2, 1) + e(1, 2)) / t;
    out[2] = t / 4.0f;
    out[3] = (e(1, 0) - e(0, 1)) / t;
  }
}

namespace {

// Derives rotation, translation, scale and axes from the placement, and skips the work when its
// inputs are unchanged.
void Place(FxRootNode* root, const FxUpdateArgs& args, float u) {
  Matrix44 identity;
  if (args.placement == nullptr) SetIdentityMatrix(&identity);
  const Matrix44& m = args.placement != nullptr ? *args.placement : identity;
  float by[20];
  static_assert(sizeof m == 16 * sizeof(float) && sizeof by == sizeof root->placed_by);
  // The key is the 16 matrix floats, three scale factors and the uniform scale; anything else that
  // comes to influence the result must be added to it.
  std::memcpy(by, &m, sizeof m);
  for (int i = 0; i < 3; ++i) by[16 + i] = args.scale != nullptr ? args.scale[i] : 1.0f;
  by[19] = u;
  // The placed flag keeps the first call from matching a key that was never written.
  if (root->placed != 0 && std::memcmp(by, root->placed_by, sizeof by) == 0) return;
  root->placed = 1;
  std::memcpy(root->placed_by, by, sizeof by);
  float* q = root->rotation;
  FxQuaternionFromMatrix(q, m);
  root->translation[0] = m.At(3, 0);
  root->translation[1] = m.At(3, 1);
  root->translation[2] = m.At(3, 2);
  // Both scales are folded together: a scale of 2 with a uniform scale of 0.5 gives 1.
  for (int i = 0; i < 3; ++i) root->scale[i] = by[16 + i] * u;
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // Expands the quaternion in the element order of the source matrix, so a pure rotation comes out
  // as its own upper 3x3 part.
  const float rows[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - w * z),     2 * (x * z + w * y),
                         2 * (x * y + w * z),     1 - 2 * (x * x + z * z), 2 * (y * z - w * x),
                         2 * (x * z - w * y),     2 * (y * z + w * x),     1 - 2 * (x * x + y * y)};
  for (int r = 0; r < 3; ++r) {
    // Column c takes scale[c]; without rotation, scales 2, 3 and 4 end up on the diagonal.
    for (int c = 0; c < 3; ++c) root->axes[r * 3 + c] = rows[r * 3 + c] * root->scale[c];
  }
}

// Emission covers the whole list before simulation starts.
void Pass(FxNodeList* nodes, FxUpdateFrame* frame) {
  FxListEmit(nodes, frame);
  FxListSimulate(nodes, frame);
}

}  // namespace

void FxUpdateInstanceTree(uint32_t counters[7], const FxUpdateArgs& args, FxInstanceTree* tree) {
  // Cleared before the early returns, so a finished effect reports zeros and not the previous
  // update's counts.
  for (int i = 0; i < 7; ++i) counters[i] = 0;
  if (FxTreeIsFinished(tree)) return;
  FxRootNode* root = tree->root;
  const float u = FxDataUnitScale(tree->data) * args.global_scale;
  FxUpdateFrame frame;
  frame.tree = tree;
  frame.time_step = args.time_step;
  frame.uniform_scale = u;
  // Declared at function level because the frame keeps a pointer to it through the passes below.
  Matrix44 identity;
  if (args.view == nullptr) SetIdentityMatrix(&identity);
  frame.view = args.view != nullptr ? args.view : &identity;
  if (args.camera != nullptr) {
    frame.camera = *args.camera;
  } else {
    CameraOf(&frame.camera, frame.view);
  }
  if (args.extra != nullptr) {
    for (int i = 0; i < 3; ++i) frame.extra[i] = args.extra[i];
  }
  Place(root, args, u);

  // Read before the clock advances. A step too short to make one tick leaves the clock at 0, so
  // the following update counts as the first again.
  const bool first = root->elapsed == 0;
  // Fractions of a tick are dropped: a step of 1/60 second adds 166 ticks.
  const double ticks = std::trunc(static_cast<double>(args.time_step) * 10000.0);
  const double elapsed = static_cast<double>(root->elapsed) + ticks;
  // Clamped while still a double, since converting an out-of-range value to int32_t is undefined.
  root->elapsed = elapsed > INT32_MAX   ? INT32_MAX
                  : elapsed < INT32_MIN ? INT32_MIN
                                        : static_cast<int32_t>(elapsed);
  // The update that passes the end simulates nothing and leaves the counters at zero.
  if (root->duration != 0 && root->elapsed > root->duration) {
    KeepFinished(root);
    return;
  }
  root->uniform_scale = u;
  frame.stopping = root->stop_latched;

  const int32_t preroll = FxDataPrerollCount(tree->data);
  // With a preroll of 3 and a step of 0.02, stepping makes three passes of one second and one of
  // 0.02, while the other mode makes a single pass of 3.02. The elapsed time does not include the
  // preroll.
  if (first && preroll > 0) {
    frame.paused = 0;
    if (FxDataPrerollBySteps(tree->data)) {
      frame.time_step = 1.0f;
      for (int32_t i = 0; i < preroll; ++i) Pass(root->root_nodes, &frame);
      frame.time_step = args.time_step;
      Pass(root->root_nodes, &frame);
    } else {
      frame.time_step = args.time_step + static_cast<float>(preroll);
      Pass(root->root_nodes, &frame);
    }
  } else {
    // A step of practically zero pauses the nodes, except in the first update, which runs
    // unpaused.
    frame.paused = !first && std::fabs(args.time_step) < 1e-6f ? 1 : 0;
    Pass(root->root_nodes, &frame);
  }
  // Has to follow the passes, because they can change whether the nodes are finished.
  KeepFinished(root);
  for (int i = 0; i < 7; ++i) counters[i] = frame.counters[i];
}

void FxWalkInstanceTree(const FxGatherArgs& args, FxInstanceTree* tree) {
  FxPassOutput& pass = tree->passes[args.buffer_index & 1];
  // Reset before the finished check, so that an effect which has ended leaves an empty pass and
  // not its last one.
  pass.count = 0;
  pass.batch_count = 0;
  pass.vertex_bytes = 0;
  pass.vertex_buffer = FxInstanceVertexBuffer(tree);
  if (FxTreeIsFinished(tree)) return;
  FxRootNode* root = tree->root;
  const uint32_t room = pass.list != nullptr ? pass.list->capacity : 0;
  FxGatherFrame frame;
  frame.tree = tree;
  frame.scope = {tree->textures, tree->models, tree->effects, tree->nested, tree->data};
  frame.vertices = args.vertices;
  // Without a vertex pointer the capacity is forced to 0, whatever the caller passed.
  frame.capacity = args.vertices != nullptr ? args.capacity : 0;
  frame.view = args.view;
  frame.projection = args.projection;
  frame.buffer_index = args.buffer_index;
  CameraOf(&frame.camera, args.view);
  for (float& s : frame.scale) s = root->uniform_scale;
  frame.draw_cursor = root->draw_entries;
  frame.draw_end = root->draw_entries != nullptr ? root->draw_entries + room : nullptr;

  // Unsorted effects write their draw entries directly in tree order. The index array starts as 0,
  // 1, 2 and so on, and a depth sort reorders those indices, not the entries.
  if (!FxDataSorted(tree->data)) {
    FxListDraw(root->root_nodes, &frame);
    const uint32_t n = static_cast<uint32_t>(frame.draw_cursor - root->draw_entries);
    for (uint32_t i = 0; i < n; ++i) root->index_array[i] = i;
    if (FxDataAltOrder(tree->data)) FxSortDrawRecordsByDepth(root->index_array, n, root->draw_entries);
    pass.vertex_bytes = frame.used;
    FxBuildBatchesIndexed(&pass, root->draw_entries, root->index_array, n);
    return;
  }
  frame.sort_cursor = root->sort_entries;
  frame.sort_end = root->sort_entries != nullptr ? root->sort_entries + room : nullptr;
  // Sorted effects first collect sort entries only; their draw entries are written by the
  // callbacks further down, once the order is known.
  FxListGatherSorted(root->root_nodes, &frame);
  const uint32_t n = static_cast<uint32_t>(frame.sort_cursor - root->sort_entries);
  for (uint32_t i = 0; i < n; ++i) root->index_array[i] = i;
  if (FxDataAltOrder(tree->data)) {
    FxSortEntriesByTwoKeys(root->index_array, n, root->sort_entries);
  } else {
    FxSortEntriesByKey(root->index_array, n, root->sort_entries);
  }
  for (uint32_t i = 0; i < n; ++i) {
    const FxSortEntry& e = root->sort_entries[root->index_array[i]];
    // The callback gets its value through the frame, so this must be set before each call.
    frame.value = e.value;
    if (e.callback != nullptr) e.callback(&frame, e.argument);
  }
  pass.vertex_bytes = frame.used;
  // The callbacks ran in sorted order, so the draw entries already lie in drawing order and need
  // no index array.
  FxBuildBatches(&pass, root->draw_entries, frame.draw_cursor);
}

// Null when the tree has no vertex request, as before a build or after a failed one.
FxVertexBuffer* FxInstanceVertexBuffer(const FxInstanceTree* tree) {
  if (tree->vertex_request == nullptr) return nullptr;
  return static_cast<FxVertexRequest*>(tree->vertex_request->request)->record;
}
