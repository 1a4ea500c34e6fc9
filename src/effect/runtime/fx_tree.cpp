#include "effect/runtime/fx_tree.h"

#include <new>

#include "effect/runtime/fx_data.h"

namespace {

void* (*g_allocate)(uint32_t) = nullptr;
void (*g_release)(void*) = nullptr;

void* TreeAlloc(uint64_t size) {
  if (g_allocate == nullptr || size == 0 || size > UINT32_MAX) return nullptr;
  return g_allocate(static_cast<uint32_t>(size));
}

void TreeFree(void* block) {
  if (block != nullptr && g_release != nullptr) g_release(block);
}

uint64_t TableBytes(uint32_t n, uint64_t request_bytes) {
  return sizeof(FxNameTable) + uint64_t{n} * (sizeof(FxDeviceRequest) + request_bytes);
}

// Lays a table out in memory: header, nodes, requests; nodes point at their
// requests and carry their keys, then are sorted by key.
template <typename Request, typename Fill>
FxNameTable* LayTable(void* memory, uint32_t n, uint32_t kind, Fill&& fill) {
  FxNameTable* table = new (memory) FxNameTable{};
  FxDeviceRequest* nodes = reinterpret_cast<FxDeviceRequest*>(table + 1);
  Request* requests = reinterpret_cast<Request*>(nodes + n);
  for (uint32_t i = 0; i < n; ++i) {
    Request* r = new (&requests[i]) Request{};
    FxDeviceRequest* node = new (&nodes[i]) FxDeviceRequest{};
    node->kind = kind;
    node->request = r;
    node->hash = fill(i, r);
  }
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
  if (n == 0) return 0;
  if (n > kFxMaxNames) return -1;
  void* memory = TreeAlloc(TableBytes(n, sizeof(FxNameRequest)));
  if (memory == nullptr) return -1;
  if (nested != nullptr) {
    void* array = TreeAlloc(sizeof(FxNestedArray) + uint64_t{n} * sizeof(FxNestedEffect));
    if (array == nullptr) {
      TreeFree(memory);
      return -1;
    }
    FxNestedArray* a = new (array) FxNestedArray{};
    a->entries = reinterpret_cast<FxNestedEffect*>(a + 1);
    a->count = n;
    for (uint32_t i = 0; i < n; ++i) new (&a->entries[i]) FxNestedEffect{};
    *nested = a;
  }
  const int width = FxDataCharWidth(data);
  *out = LayTable<FxNameRequest>(memory, n, kind, [&](uint32_t i, FxNameRequest* r) {
    const void* name = kind == kFxRequestModel ? FxDataModelName(data, static_cast<int32_t>(i))
                                               : FxDataEffectName(data, static_cast<int32_t>(i));
    r->name = static_cast<const char*>(name);
    r->width = static_cast<uint8_t>(width);
    return FxNameHash(name, width);
  });
  AppendTable(&tree->name_requests, *out);
  return static_cast<int32_t>(n);
}

struct Collected {
  int32_t added = 0;
  bool stop = false;
  bool fail = false;
};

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
    const FxNameRequest* r = static_cast<const FxNameRequest*>(effects->entries[i].request);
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
    if (n < 0 || m < 0) {
      c.fail = true;
      return c;
    }
    c.added += n + m;
  }
  return c;
}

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
    if (!visit(e.data, &e.textures) || !EachLoaded(e.nested, visit)) return false;
  }
  return true;
}

template <typename Visit>
bool EachData(FxInstanceTree* tree, Visit&& visit) {
  return visit(tree->data, &tree->textures) && EachLoaded(tree->nested, visit);
}

}  // namespace

void FxSetTreeAllocator(void* (*allocate)(uint32_t size), void (*release)(void* block)) {
  g_allocate = allocate;
  g_release = release;
}

FxDeviceRequest* FxRequestOf(FxLink* link) { return reinterpret_cast<FxDeviceRequest*>(link); }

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

int32_t FxCollectNames(FxInstanceTree* tree) {
  if (tree->root == nullptr) return 0;
  if (!tree->names_collected) {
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

bool FxBuildInstanceTree(bool double_buffered, FxInstanceTree* tree) {
  (void)double_buffered;
  if (tree->root == nullptr) return false;
  uint64_t room = 0;
  bool fits = EachData(tree, [&room](const uint8_t* data, FxNameTable**) {
    const uint32_t n = FxDataTextureCount(data);
    if (n > kFxMaxNames) return false;
    if (n > 0) room += TableBytes(n, sizeof(FxTextureRequest));
    return true;
  });
  if (!fits) return false;
  if (room == 0) return true;
  uint8_t* block = static_cast<uint8_t*>(TreeAlloc(room));
  if (block == nullptr) return false;
  tree->block = block;
  uint8_t* cursor = block;
  EachData(tree, [&cursor, tree](const uint8_t* data, FxNameTable** out) {
    const uint32_t n = FxDataTextureCount(data);
    if (n == 0) return true;
    const int width = FxDataCharWidth(data);
    *out = LayTable<FxTextureRequest>(cursor, n, kFxRequestTexture, [&](uint32_t i, FxTextureRequest* r) {
      const uint8_t* name = static_cast<const uint8_t*>(FxDataTextureName(data, static_cast<int32_t>(i)));
      const bool at = width == 2 ? (name[0] == '@' && name[1] == 0) : name[0] == '@';
      r->name = reinterpret_cast<const char*>(at ? name + width : name);
      r->at_sign = at ? 1 : 0;
      return FxTextureNameHash(name, width);
    });
    AppendTable(&tree->device_requests, *out);
    cursor += TableBytes(n, sizeof(FxTextureRequest));
    return true;
  });
  return true;
}

void FxReleaseTree(FxInstanceTree* tree) {
  FreeNested(tree->nested);
  TreeFree(tree->models);
  TreeFree(tree->effects);
  TreeFree(tree->root);
  TreeFree(tree->block);
  *tree = FxInstanceTree{};
  FxListInit(&tree->name_requests);
  FxListInit(&tree->device_requests);
}

bool FxTreeIsFinished(const FxInstanceTree* tree) {
  const FxRootNode* root = tree->root;
  if (root == nullptr || root->root_nodes == nullptr) return true;
  return root->duration != 0 && root->elapsed > root->duration;
}
