/*
 * Runs effect instances for a host that supplies memory, textures, effects, models and the shader
 * archive through hooks. One shared context holds the hooks, the renderer, the scene parameters
 * and two caches of counted effect and model data. Creating an instance opens its data, resolves
 * the names in it round by round, builds the node tree and then makes the device objects the tree
 * asked for. An update simulates the tree; its draw entries are gathered in that same update when
 * double-buffered, and at the start of the draw otherwise. The memory and archive hooks must be
 * set before FxInit, and a double-buffered host calls FxCaptureSceneParams between updating and
 * drawing.
 */
#include "effect/runtime/fx_runtime.h"

#include <cmath>
#include <cstring>
#include <new>

#include "effect/kinds/fx_kind_builders.h"
#include "effect/particle/fx_mesh.h"
#include "effect/render/fx_gpu_particles.h"
#include "effect/render/fx_renderer.h"
#include "effect/render/fx_shader.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_instance_draw.h"
#include "effect/runtime/fx_model.h"
#include "effect/runtime/fx_nodes.h"

namespace {

FxRenderContext& Ctx() { return *FxContext(); }

// The kind selects one of three acquire hooks; another kind, or a hook that was not set, gives
// null, so callers have to check the result.
void* HostAllocate(uint32_t kind, uint32_t size, uint32_t alignment) {
  const FxHostCallbacks& h = Ctx().hooks;
  void (*acquire)(FxHookMemory*) = kind == 0   ? h.memory_acquire
                                   : kind == 1 ? h.memory1_acquire
                                   : kind == 2 ? h.memory2_acquire
                                               : nullptr;
  if (acquire == nullptr) return nullptr;
  FxHookMemory r;
  r.size = size;
  r.alignment = alignment;
  acquire(&r);
  return r.block;
}

// The kind must be the one the block was allocated with, since each kind goes back through its own
// hook. A null block never reaches the host.
void HostFree(uint32_t kind, void* block) {
  const FxHostCallbacks& h = Ctx().hooks;
  void (*release)(FxHookMemoryRelease*) = kind == 0   ? h.memory_release
                                          : kind == 1 ? h.memory1_release
                                          : kind == 2 ? h.memory2_release
                                                      : nullptr;
  if (release == nullptr || block == nullptr) return;
  FxHookMemoryRelease r;
  r.block = block;
  release(&r);
}

class HostAllocator final : public FxAllocator {
 public:
  void* Allocate(uint32_t kind, uint32_t size, uint32_t alignment) override {
    return HostAllocate(kind, size, alignment);
  }
  void Free(uint32_t kind, void* block) override { HostFree(kind, block); }
};

// Trees take kind 0 memory, the same kind as instances and cache entries. FxInit installs this
// pair as the tree allocator.
void* TreeAllocate(uint32_t size) { return HostAllocate(0, size, kFxRecordAlignment); }
void TreeRelease(void* block) { HostFree(0, block); }

// The cast works only while the link is the first member of FxCacheEntry; moving it would make
// every list walk here read the wrong address.
FxCacheEntry* EntryOf(FxLink* link) { return reinterpret_cast<FxCacheEntry*>(link); }

// The index of one of the context's two caches.
FxCacheIndex* IndexOf(const FxLink* cache) {
  // The list is recognised by its address, so callers must pass the context's own list head.
  // Whatever is not the model cache is taken for the effect cache.
  FxRenderContext& c = Ctx();
  return cache == &c.model_cache ? &c.model_index : &c.effect_index;
}

// Name hashes differ mostly in their low bits' mix; the multiply spreads
// every bit into the bucket number.
FxCacheEntry** BucketOf(FxCacheIndex* index, uint32_t hash) {
  // The product wraps at 32 bits and its top 8 bits become the bucket, 0 to 255. Hash 1 gives
  // 0x9E3779B1 and bucket 0x9E (158); hash 2 wraps to 0x3C6EF362 and bucket 0x3C (60).
  return &index->buckets[(hash * 0x9E3779B1u) >> 24];
}

// The context cache's entry of that hash, or null.
FxCacheEntry* FindCached(const FxLink* cache, uint32_t hash) {
  for (FxCacheEntry* e = *BucketOf(IndexOf(cache), hash); e != nullptr; e = e->bucket_next) {
    if (e->hash == hash) return e;
  }
  return nullptr;
}

// Takes the entry out of its cache's list and index.
void UnlinkEntry(const FxLink* cache, FxCacheEntry* entry) {
  // The walk holds the address of the pointer that leads to each entry, so removing the first of a
  // bucket and one further down is the same store. The entry's hash must still be the one it was
  // added with, or the wrong bucket is searched.
  for (FxCacheEntry** at = BucketOf(IndexOf(cache), entry->hash); *at != nullptr; at = &(*at)->bucket_next) {
    if (*at == entry) {
      *at = entry->bucket_next;
      break;
    }
  }
  FxListUnlink(&entry->link);
}

void ClearIndex(FxCacheIndex* index) { *index = FxCacheIndex{}; }

// Hands a block back through the hook matching its type, with the user word the host gave on
// acquiring it. The name must still be readable at this point.
void ReleaseResource(bool model, const char* name, void* data, uint32_t user) {
  const FxHostCallbacks& h = Ctx().hooks;
  void (*release)(FxHookResourceRelease*) = model ? h.model_release : h.effect_release;
  if (release == nullptr) return;
  FxHookResourceRelease r;
  r.name = name;
  r.data = data;
  r.user = user;
  release(&r);
}

// Asks pair 4 or 5; a block the checks refuse goes straight back and counts
// as not found.
bool AcquireResource(bool model, const char* name, FxHookResource* out) {
  const FxHostCallbacks& h = Ctx().hooks;
  void (*acquire)(FxHookResource*) = model ? h.model_acquire : h.effect_acquire;
  *out = FxHookResource{};
  out->name = name;
  if (acquire == nullptr) return false;
  acquire(out);
  if (out->data == nullptr) return false;
  // The two checks answer in opposite senses: the model check returns null when the block is good,
  // the effect check returns true.
  const bool accepted =
      model ? FxModelCheckSize(out->data, out->size) == nullptr : FxRelocateData(out->data, out->size);
  if (accepted) return true;
  ReleaseResource(model, name, out->data, out->user);
  out->data = nullptr;
  return false;
}

// Length of the name in bytes with its terminator. At width 2 the end is a pair of zero bytes at
// an even offset, so a single zero byte inside a character does not stop the scan: two characters
// take 4 + 2 = 6 bytes, against 2 + 1 = 3 at width 1.
uint32_t NameBytes(const char* name, int width) {
  uint32_t n = 0;
  if (width == 2) {
    while (name[n] != 0 || name[n + 1] != 0) n += 2;
    return n + 2;
  }
  while (name[n] != 0) ++n;
  return n + 1;
}

// A new entry of count 1 at the end of the cache, holding a copy of the
// name; null when no memory.
FxCacheEntry* AddEntry(FxLink* cache, uint32_t hash, const char* name, int width, const FxHookResource& r) {
  const uint32_t name_bytes = NameBytes(name, width);
  // Entry and name share one block, the name right behind the entry, so freeing the entry frees
  // its name too.
  void* block = HostAllocate(0, sizeof(FxCacheEntry) + name_bytes, kFxRecordAlignment);
  if (block == nullptr) return nullptr;
  FxCacheEntry* e = new (block) FxCacheEntry{};
  char* copy = reinterpret_cast<char*>(e + 1);
  std::memcpy(copy, name, name_bytes);
  e->hash = hash;
  // The first count belongs to the caller; a caller that does not keep the entry has to drop it.
  e->count = 1;
  e->name = copy;
  e->data = r.data;
  e->size = r.size;
  e->user = r.user;
  // The entry goes into both the list, which Sweep walks, and the hash bucket, which FindCached
  // walks. UnlinkEntry undoes both, and doing only one would leave a pointer to freed memory.
  FxListAppend(cache, &e->link);
  FxCacheEntry** bucket = BucketOf(IndexOf(cache), hash);
  e->bucket_next = *bucket;
  *bucket = e;
  return e;
}

// Every entry whose count is 0 goes back to the host and is freed.
void Sweep(FxLink* cache, bool model) {
  for (FxLink* p = cache->next; p != cache;) {
    // The next link is read first because the entry holding it may be freed below.
    FxLink* next = p->next;
    FxCacheEntry* e = EntryOf(p);
    if (e->count <= 0) {
      UnlinkEntry(cache, e);
      // The host gets the name before the entry is freed, since the name lives in the entry's
      // block.
      ReleaseResource(model, e->name, e->data, e->user);
      HostFree(0, e);
    }
    p = next;
  }
}

// Gives each unresolved name its data, from the cache or else from the host, and takes one count
// per request. Requests that already have data are skipped, so FxCreateResource can call this
// after every round of collecting without counting twice. A name the host cannot supply stays
// without data, does not fail the creation here, and is asked for again in the next round.
void ResolveNames(FxInstanceTree* tree) {
  FxRenderContext& c = Ctx();
  for (FxLink* p = tree->name_requests.next; p != &tree->name_requests; p = p->next) {
    FxDeviceRequest* node = FxRequestOf(p);
    FxNameRequest* r = static_cast<FxNameRequest*>(node->request);
    if (r->data != nullptr || r->name == nullptr) continue;
    const bool model = node->kind == kFxRequestModel;
    FxLink* cache = model ? &c.model_cache : &c.effect_cache;
    if (FxCacheEntry* hit = FindCached(cache, node->hash)) {
      ++hit->count;
      r->data = hit->data;
      r->entry = hit;
      continue;
    }
    FxHookResource answer;
    if (!AcquireResource(model, r->name, &answer)) continue;
    FxCacheEntry* e = AddEntry(cache, node->hash, r->name, r->width, answer);
    if (e == nullptr) {
      // Without an entry nothing would remember this block, so it goes back to the host at once
      // and the request stays unresolved.
      ReleaseResource(model, r->name, answer.data, answer.user);
      continue;
    }
    r->data = e->data;
    r->entry = e;
  }
}

// Gives back the counts ResolveNames took. Clearing the entry makes a second call harmless; the
// cached data itself stays until SweepCaches runs.
void DropNameReferences(FxInstanceTree* tree) {
  for (FxLink* p = tree->name_requests.next; p != &tree->name_requests; p = p->next) {
    FxNameRequest* r = static_cast<FxNameRequest*>(FxRequestOf(p)->request);
    if (r->entry != nullptr) --r->entry->count;
    r->entry = nullptr;
  }
}

void SweepCaches() {
  Sweep(&Ctx().effect_cache, false);
  Sweep(&Ctx().model_cache, true);
}

// Makes the device object behind one request, unless it already exists. That test lets
// FxRestoreDeviceObjects run over a tree whose objects are partly or wholly present without making
// duplicates.
void CreateDeviceObject(FxDeviceRequest* node) {
  FxRenderContext& c = Ctx();
  switch (node->kind) {
    case kFxRequestVertexBuffer: {
      FxVertexRequest* r = static_cast<FxVertexRequest*>(node->request);
      if (r->record != nullptr) return;
      // A request that brings data gets a static buffer filled with it; one without data gets a
      // dynamic buffer, to be written later.
      r->record = r->data != nullptr ? FxCreateStaticVertexBuffer(c.renderer, 0, r->data, r->bytes)
                                     : FxCreateDynamicVertexBuffer(c.renderer, 0, r->bytes);
      return;
    }
    case kFxRequestIndexBuffer: {
      FxIndexRequest* r = static_cast<FxIndexRequest*>(node->request);
      if (r->record != nullptr) return;
      r->record = FxCreateIndexBuffer(c.renderer, 0, r->count, r->index_size, r->data);
      return;
    }
    case kFxRequestTexture: {
      FxTextureRequest* r = static_cast<FxTextureRequest*>(node->request);
      if (r->record != nullptr || r->at_sign) return;
      // A texture the renderer already holds under this hash is shared by raising its count, and
      // the host is not asked again. ReleaseDeviceObject relies on that count to tell the last
      // user.
      if (FxTextureRef* found = FxFindTexture(c.renderer, node->hash)) {
        ++found->header.count;
        r->record = found;
        return;
      }
      if (c.hooks.texture_acquire == nullptr) return;
      FxHookTexture ask;
      ask.name = r->name;
      ask.flag = r->host_flag;
      c.hooks.texture_acquire(&ask);
      if (ask.texture == nullptr) return;
      r->record = FxCreateTextureRef(c.renderer, node->hash, static_cast<qv::gfx::Texture*>(ask.texture),
                                     ask.host_handle);
      // When no reference could be made for the acquired texture, it goes straight back, because
      // no later release would find it.
      if (r->record == nullptr && c.hooks.texture_release != nullptr) {
        FxHookTextureRelease back;
        back.texture = ask.texture;
        back.host_handle = ask.host_handle;
        c.hooks.texture_release(&back);
      }
      return;
    }
    case kFxRequestGpuParticles: {
      // The node's particle set; its models are the emission shapes.
      FxMeshRequest* r = static_cast<FxMeshRequest*>(node->request);
      if (r->handle == nullptr) FxGpuParticlesCreate(c.renderer, r);
      return;
    }
    case kFxRequestProgram: {
      FxDrawBlock* block = static_cast<FxDrawBlock*>(node->request);
      if (block->program != nullptr) return;
      FxShaderRequest ask;
      // Draw blocks carry the kind's code, which is its node type - 2.
      ask.draw_kind = block->kind;
      ask.record = block->record;
      ask.model = block->model;
      ask.part = static_cast<int32_t>(block->part);
      ask.point_flag = block->byte_arg;
      block->program = FxShaderProgram(c.archive, c.archive_size, c.renderer, &ask);
      return;
    }
    default:
      return;
  }
}

// The counterpart of CreateDeviceObject. The requests themselves survive with their object
// pointers cleared, which is what lets the objects be made again from the same tree.
void ReleaseDeviceObject(FxDeviceRequest* node) {
  FxRenderContext& c = Ctx();
  switch (node->kind) {
    case kFxRequestVertexBuffer: {
      FxVertexRequest* r = static_cast<FxVertexRequest*>(node->request);
      FxReleaseVertexBuffer(r->record);
      r->record = nullptr;
      return;
    }
    case kFxRequestIndexBuffer: {
      FxIndexRequest* r = static_cast<FxIndexRequest*>(node->request);
      FxReleaseIndexBuffer(r->record);
      r->record = nullptr;
      return;
    }
    case kFxRequestTexture: {
      FxTextureRequest* r = static_cast<FxTextureRequest*>(node->request);
      if (r->record == nullptr) return;
      // Only the last user returns the texture to the host: with two users the count is 2, so the
      // first release merely lowers it and the second calls the hook. The hook runs before
      // FxReleaseTextureRef because it needs the fields of the reference.
      if (r->record->header.count <= 1 && c.hooks.texture_release != nullptr) {
        FxHookTextureRelease back;
        back.texture = r->record->texture;
        back.host_handle = r->record->header.extra;
        c.hooks.texture_release(&back);
      }
      FxReleaseTextureRef(r->record);
      r->record = nullptr;
      return;
    }
    case kFxRequestGpuParticles:
      FxGpuParticlesRelease(static_cast<FxMeshRequest*>(node->request));
      return;
    case kFxRequestProgram: {
      FxDrawBlock* block = static_cast<FxDrawBlock*>(node->request);
      FxProgramRelease(block->program);
      block->program = nullptr;
      return;
    }
    default:
      return;
  }
}

template <typename Visit>
void EachDeviceRequest(FxInstanceTree* tree, Visit&& visit) {
  // The next link is read after the visit, so a visitor may change a request's object but must not
  // unlink or free the request.
  for (FxLink* p = tree->device_requests.next; p != &tree->device_requests; p = p->next)
    visit(FxRequestOf(p));
}

// Drops one reference; at zero the entry goes back to the host at once.
void DropByName(FxCacheEntry* e) {
  // Serves the effect cache only; a model entry passed here would be looked for in the wrong index
  // and released through the wrong hook.
  if (e == nullptr || --e->count > 0) return;
  UnlinkEntry(&Ctx().effect_cache, e);
  ReleaseResource(false, e->name, e->data, e->user);
  HostFree(0, e);
}

}  // namespace

// The context is built on the first call, so hooks can be set before FxInit. The list heads need
// initialising because an empty list is a head that points to itself, which the walks use as their
// end test.
FxRenderContext* FxContext() {
  static FxRenderContext* context = [] {
    static FxRenderContext c;
    FxListInit(&c.instances);
    FxListInit(&c.effect_cache);
    FxListInit(&c.model_cache);
    ClearIndex(&c.effect_index);
    ClearIndex(&c.model_index);
    return &c;
  }();
  return context;
}

// The allocator keeps no state and looks the hooks up on each call, so one shared object serves
// everyone.
FxAllocator* FxHostAllocator() {
  static HostAllocator allocator;
  return &allocator;
}

// Like the other setters, this only stores the pointer and always answers true; the hook is
// consulted at the next use. Blocks already handed out will be released through whichever release
// hook is set by then, so a pair should not be exchanged while its blocks are alive.
bool FxSetHostCallbackMemoryAcquire(void (*hook)(FxHookMemory*)) {
  return Ctx().hooks.memory_acquire = hook, true;
}
bool FxSetHostCallbackMemoryRelease(void (*hook)(FxHookMemoryRelease*)) {
  return Ctx().hooks.memory_release = hook, true;
}
bool FxSetHostCallbackMemory1Acquire(void (*hook)(FxHookMemory*)) {
  return Ctx().hooks.memory1_acquire = hook, true;
}
bool FxSetHostCallbackMemory1Release(void (*hook)(FxHookMemoryRelease*)) {
  return Ctx().hooks.memory1_release = hook, true;
}
bool FxSetHostCallbackMemory2Acquire(void (*hook)(FxHookMemory*)) {
  return Ctx().hooks.memory2_acquire = hook, true;
}
bool FxSetHostCallbackMemory2Release(void (*hook)(FxHookMemoryRelease*)) {
  return Ctx().hooks.memory2_release = hook, true;
}
bool FxSetHostCallbackTextureAcquire(void (*hook)(FxHookTexture*)) {
  return Ctx().hooks.texture_acquire = hook, true;
}
bool FxSetHostCallbackTextureRelease(void (*hook)(FxHookTextureRelease*)) {
  return Ctx().hooks.texture_release = hook, true;
}
bool FxSetHostCallbackEffectAcquire(void (*hook)(FxHookResource*)) {
  return Ctx().hooks.effect_acquire = hook, true;
}
bool FxSetHostCallbackEffectRelease(void (*hook)(FxHookResourceRelease*)) {
  return Ctx().hooks.effect_release = hook, true;
}
bool FxSetHostCallbackModelAcquire(void (*hook)(FxHookResource*)) {
  return Ctx().hooks.model_acquire = hook, true;
}
bool FxSetHostCallbackModelRelease(void (*hook)(FxHookResourceRelease*)) {
  return Ctx().hooks.model_release = hook, true;
}
bool FxSetHostCallbackArchiveAcquire(void (*hook)(FxHookArchive*)) {
  return Ctx().hooks.archive_acquire = hook, true;
}
bool FxSetHostCallbackArchiveRelease(void (*hook)(FxHookArchiveRelease*)) {
  return Ctx().hooks.archive_release = hook, true;
}
bool FxSetHostCallbackOverrideAcquire(void (*hook)(FxHookTextureOverride*)) {
  return Ctx().hooks.override_acquire = hook, true;
}
bool FxSetHostCallbackOverrideRelease(void (*hook)(FxHookTextureOverride*)) {
  return Ctx().hooks.override_release = hook, true;
}

bool FxInit(const FxInitSettings& settings) {
  FxRenderContext& c = Ctx();
  // A small trial allocation makes the start fail early when the host's kind 0 memory does not
  // work, before the renderer is created.
  void* probe = HostAllocate(0, 8, 4);
  if (probe == nullptr) return false;
  HostFree(0, probe);
  FxSetTreeAllocator(TreeAllocate, TreeRelease);
  c.double_buffered = settings.double_buffered;
  c.capture_index = 0;
  c.renderer = FxRendererCreate(FxHostAllocator());
  if (c.renderer == nullptr || !FxRendererInit(c.renderer, settings.adapter, settings.device)) return false;
  FxHookArchive archive;
  if (c.hooks.archive_acquire != nullptr) c.hooks.archive_acquire(&archive);
  // A damaged archive fails the start rather than be read past its end.
  if (archive.archive == nullptr || !FxCheckShaderArchive(archive.archive, archive.size)) {
    // A refused archive was still acquired, so it is returned here; FxTerminate would not know of
    // it, as the context has not stored it yet.
    if (archive.archive != nullptr && c.hooks.archive_release != nullptr) {
      FxHookArchiveRelease back;
      back.archive = archive.archive;
      back.user = archive.user;
      c.hooks.archive_release(&back);
    }
    return false;
  }
  c.archive = archive.archive;
  c.archive_size = archive.size;
  c.archive_user = archive.user;
  FxListInit(&c.effect_cache);
  FxListInit(&c.model_cache);
  ClearIndex(&c.effect_index);
  ClearIndex(&c.model_index);
  c.stats = FxRenderStats{};
  return true;
}

// Everything that draws through the renderer goes before the renderer itself. The context and its
// hooks stay.
void FxTerminate() {
  FxRenderContext& c = Ctx();
  if (c.archive != nullptr && c.hooks.archive_release != nullptr) {
    FxHookArchiveRelease r;
    r.archive = c.archive;
    r.user = c.archive_user;
    c.hooks.archive_release(&r);
  }
  c.archive = nullptr;
  c.archive_size = 0;
  c.archive_user = 0;
  FxGpuParticlesReleaseAll();
  FxReleaseJoinedDraws();
  FxRendererDestroy(c.renderer);
  c.renderer = nullptr;
}

FxSceneParams* FxGetContext() { return &Ctx().scene; }

void FxBeginScene() { FxRendererBeginScene(Ctx().renderer); }

// Stores the scene for drawing and turns to the other slot. With index 0 the scene lands in
// captured[0] and the index becomes 1; FxInstanceDraw then reads slot 1 - 1 = 0, while new updates
// gather into pass 1. Single-buffered, nothing is copied and the index stays at the 0 FxInit gave
// it.
uint32_t FxCaptureSceneParams() {
  FxRenderContext& c = Ctx();
  if (!c.double_buffered) return c.capture_index;
  c.captured[c.capture_index] = c.scene;
  c.capture_index ^= 1;
  return c.capture_index;
}

const FxRenderStats* FxGetStats() {
  FxRenderContext& c = Ctx();
  // The byte totals are read from the renderer when asked for, so resetting the statistics does
  // not lose them.
  c.stats.vertex_bytes = FxRendererVertexBytes(c.renderer);
  c.stats.index_bytes = FxRendererIndexBytes(c.renderer);
  return &c.stats;
}

void FxResetStats() { Ctx().stats = FxRenderStats{}; }

void FxResetFrameStats() {
  FxRenderStats& s = Ctx().stats;
  // This live count alone is cleared per frame because FxInstanceDraw adds to it for every
  // particle set it draws.
  s.live[3] = 0;
  s.elements_drawn = 0;
  s.textures_bound = 0;
  s.programs_bound = 0;
  s.draw_calls = 0;
}

// Sorts the list by hash, then searches it. The reordering does not disturb the hash index, whose
// buckets link entries directly. The lower bound may land on a larger hash, hence the comparison
// before answering.
FxCacheEntry* FxCacheFind(FxLink* cache, uint32_t hash) {
  auto key = [](FxLink* l) { return EntryOf(l)->hash; };
  FxCombSortList(cache, key);
  FxLink* found = FxListLowerBound(cache, hash, key);
  return found != nullptr && key(found) == hash ? EntryOf(found) : nullptr;
}

// With data given, the cache is left alone and the caller's block is used. With null data, the
// effect is looked up by name and acquired when missing; if that fails the data stays null and
// FxCreateResource refuses it.
FxInstanceParams* FxCreateResourceByName(const char* name, void* data, uint32_t size) {
  if (name == nullptr) return nullptr;
  FxRenderContext& c = Ctx();
  const uint32_t hash = FxNameHash(name, 1);
  FxCacheEntry* taken = nullptr;
  if (data == nullptr) {
    if (FxCacheEntry* hit = FindCached(&c.effect_cache, hash)) {
      // The count is taken before the instance is created, so that the cache sweep of a failing
      // creation cannot free the data still in use here. DropByName gives it back afterwards.
      ++hit->count;
      taken = hit;
    } else {
      FxHookResource answer;
      if (AcquireResource(false, name, &answer)) {
        taken = AddEntry(&c.effect_cache, hash, name, 1, answer);
        if (taken == nullptr) ReleaseResource(false, name, answer.data, answer.user);
      }
    }
    if (taken != nullptr) {
      data = taken->data;
      size = taken->size;
    }
  }
  FxInstanceParams* params = FxCreateResource(name, data, size);
  if (params == nullptr) {
    DropByName(taken);
    return nullptr;
  }
  // From here the instance owns the count, and FxReleaseResource drops it.
  params->runtime->own_entry = taken;
  return params;
}

FxInstanceParams* FxCreateResource(const char* name, void* data, uint32_t size) {
  if (data == nullptr) return nullptr;
  FxRenderContext& c = Ctx();
  FxInstanceTree opened;
  if (!FxOpenData(&opened, data, size)) return nullptr;
  void* block = HostAllocate(0, sizeof(FxInstance), kFxRecordAlignment);
  if (block == nullptr) {
    FxReleaseTree(&opened);
    return nullptr;
  }
  FxInstance* instance = new (block) FxInstance{};
  // The copied list heads still point into the local tree, which ends with this function, so they
  // are initialised again at their new address.
  instance->tree = opened;
  // The request lists are still empty; their heads now live in the instance.
  FxListInit(&instance->tree.name_requests);
  FxListInit(&instance->tree.device_requests);
  instance->params.runtime = instance;
  FxListAppend(&c.instances, &instance->link);
  if (name != nullptr) {
    std::strncpy(instance->name, name, kFxInstanceNameBytes - 1);
    // strncpy writes no terminator when the name fills the space, so the last byte is set by hand
    // and longer names are cut.
    instance->name[kFxInstanceNameBytes - 1] = 0;
  }

  FxInstanceTree* tree = &instance->tree;
  // Resolving an effect can bring in further names, so collecting and resolving alternate until a
  // round adds none. A negative answer ends the loop and fails the creation.
  int32_t added = 0;
  while ((added = FxCollectNames(tree)) > 0) ResolveNames(tree);
  if (added < 0 || !FxBuildInstanceTree(c.double_buffered != 0, tree)) {
    // A failed creation gives back the references its names took.
    DropNameReferences(tree);
    SweepCaches();
    FxReleaseTree(tree);
    FxListUnlink(&instance->link);
    HostFree(0, instance);
    return nullptr;
  }
  // Device objects come last, when the built tree has made all its requests. One that cannot be
  // made does not fail the creation; its request just stays without an object.
  EachDeviceRequest(tree, CreateDeviceObject);
  return &instance->params;
}

// The requests are reached through the tree, so their counts and device objects are given up
// before the tree is released. Both the name counts and the instance's own count must be dropped
// before the sweep, or data this instance was the last to use would stay cached.
void FxReleaseResource(FxInstanceParams* params) {
  if (params == nullptr || params->runtime == nullptr) return;
  FxInstance* instance = params->runtime;
  FxInstanceTree* tree = &instance->tree;
  DropNameReferences(tree);
  EachDeviceRequest(tree, ReleaseDeviceObject);
  FxReleaseTree(tree);
  FxListUnlink(&instance->link);
  if (instance->own_entry != nullptr) --instance->own_entry->count;
  SweepCaches();
  HostFree(0, instance);
}

// Keeps the tree and its simulation state; FxRestoreDeviceObjects makes the objects again from the
// same requests.
void FxReleaseDeviceObjects(FxInstanceParams* params) {
  if (params == nullptr || params->runtime == nullptr) return;
  EachDeviceRequest(&params->runtime->tree, ReleaseDeviceObject);
  // The joined draws' stream goes with the device objects; the next joined
  // run makes it again.
  FxReleaseJoinedDraws();
}

void FxRestoreDeviceObjects(FxInstanceParams* params) {
  if (params == nullptr || params->runtime == nullptr) return;
  EachDeviceRequest(&params->runtime->tree, CreateDeviceObject);
}

const char* FxInstanceName(const FxInstanceParams* params) {
  return params == nullptr || params->runtime == nullptr ? nullptr : params->runtime->name;
}

// Depth of the instance's origin after view and projection, z divided by w, for instance to order
// instances. Points are row vectors, so a matrix keeps its translation in row 3, and that row
// replaces the position when a matrix is set. With both scene matrices identity, position (0, 0,
// 5) gives 5 / 1 = 5.
float FxInstanceViewDepth(const FxInstanceParams* params) {
  if (params == nullptr) return 0.0f;
  const FxSceneParams& s = Ctx().scene;
  float p[4] = {params->position[0], params->position[1], params->position[2], 1.0f};
  if (params->matrix != nullptr) {
    const Float4& t = params->matrix->r[3];
    p[0] = t.x;
    p[1] = t.y;
    p[2] = t.z;
  }
  auto apply = [](const float in[4], const Matrix44& m, float out[4]) {
    for (int col = 0; col < 4; ++col) {
      out[col] = in[0] * m.At(0, col) + in[1] * m.At(1, col) + in[2] * m.At(2, col) + in[3] * m.At(3, col);
    }
  };
  float v[4];
  float q[4];
  apply(p, s.view, v);
  apply(v, s.projection, q);
  // A w this close to zero has no usable quotient, so the depth is 0, the same answer as for null
  // parameters.
  if (std::fabs(q[3]) < 1e-6f) return 0.0f;
  return q[2] / q[3];
}

const uint8_t* FxInstanceResourceTable(const FxInstanceParams* params) {
  if (params == nullptr || params->runtime == nullptr) return nullptr;
  return FxDataResourceTable(params->runtime->tree.data);
}

void FxCopyInstanceParams(FxInstanceParams* destination, const FxInstanceParams* source) {
  if (destination != nullptr && source != nullptr) *destination = *source;
}

bool FxInstanceIsFinished(const FxInstanceParams* params) {
  // A missing instance answers false, so waiting for true on null parameters never ends.
  if (params == nullptr || params->runtime == nullptr) return false;
  return FxTreeIsFinished(&params->runtime->tree);
}

// Walks the tree into the instance's own vertex buffer. The half written is draw_buffer_index,
// while the pass that receives the entries is capture_index. If there is no buffer or the lock
// fails, the walk still runs with capacity 0, and nodes that need vertex room draw nothing.
void FxGatherInstance(FxInstance* instance, const Matrix44* view, const Matrix44* projection) {
  FxGatherArgs args;
  args.buffer_index = Ctx().capture_index;
  args.view = view;
  args.projection = projection;
  FxVertexBuffer* buffer = FxInstanceVertexBuffer(&instance->tree);
  const uint32_t half = instance->draw_buffer_index;
  if (buffer != nullptr) {
    args.vertices = static_cast<uint8_t*>(FxLockVertexBuffer(buffer, half));
    args.capacity = args.vertices != nullptr ? buffer->bytes : 0;
  }
  FxWalkInstanceTree(args, &instance->tree);
  if (args.vertices != nullptr) FxUnlockVertexBuffer(buffer, half);
}

namespace {

// The single-buffered gathering in a joined run: into the shared stream,
// as much room as the instance's own buffer gives. Answers false, having
// gathered nothing, when the stream takes no gathering.
bool GatherJoined(FxInstance* instance, const Matrix44* view, const Matrix44* projection,
                  uint32_t* stream_first) {
  const FxVertexBuffer* own = FxInstanceVertexBuffer(&instance->tree);
  if (own == nullptr) return false;
  FxGatherArgs args;
  args.vertices = FxJoinedVertices(own->bytes, stream_first);
  if (args.vertices == nullptr) return false;
  args.capacity = own->bytes;
  args.buffer_index = Ctx().capture_index;
  args.view = view;
  args.projection = projection;
  FxWalkInstanceTree(args, &instance->tree);
  // The room reserved was the whole size of the instance's buffer; only after the walk is it known
  // how much was used, and the stream is told that amount.
  FxJoinedVerticesWritten(instance->tree.passes[args.buffer_index & 1].vertex_bytes);
  return true;
}

}  // namespace

void FxInstanceUpdate(FxInstanceParams* params) {
  if (params == nullptr || params->runtime == nullptr) return;
  FxRenderContext& c = Ctx();
  FxInstance* instance = params->runtime;
  FxRootNode* root = instance->tree.root;
  if (root == nullptr) return;
  // The latch remembers a stop request across updates, so that lifting it leads to a resume, while
  // an instance that was never stopped skips that call.
  if (params->stop) {
    root->stop_latched = 1;
  } else if (root->stop_latched) {
    FxResumeInstanceTree(&instance->tree);
  }
  FxUpdateArgs args;
  args.time_step = params->time_step;
  args.global_scale = c.scene.global_scale;
  args.view = &c.scene.view;
  Matrix44 placement;
  float scale[3];
  if (params->matrix == nullptr) {
    // Angles are in radians. For row vectors the matrix turns about z first, then x, then y;
    // rotation (0, pi/2, 0) gives the rows (0, 0, -1), (0, 1, 0) and (1, 0, 0), so the x axis ends
    // on -z. The scale is passed separately and not multiplied in.
    const float sx = std::sin(params->rotation[0]), cx = std::cos(params->rotation[0]);
    const float sy = std::sin(params->rotation[1]), cy = std::cos(params->rotation[1]);
    const float sz = std::sin(params->rotation[2]), cz = std::cos(params->rotation[2]);
    placement.r[0] = {cz * cy + sz * sx * sy, sz * cx, sz * sx * cy - cz * sy, 0.0f};
    placement.r[1] = {cz * sx * sy - sz * cy, cz * cx, sz * sy + cz * sx * cy, 0.0f};
    placement.r[2] = {cx * sy, -sx, cx * cy, 0.0f};
    placement.r[3] = {params->position[0], params->position[1], params->position[2], 1.0f};
    for (int i = 0; i < 3; ++i) scale[i] = params->scale[i];
  } else {
    placement = *params->matrix;
    for (int r = 0; r < 3; ++r) {
      Float4& row = placement.r[r];
      const float length = std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z);
      // Splits the matrix into scale and unit rows, to match what the other branch produces: a row
      // (0, 2, 0) gives scale 2 and row (0, 1, 0). Rows already of unit length are left untouched,
      // and a row of nearly zero length is not divided by it.
      scale[r] = length;
      if (std::fabs(length - 1.0f) >= 1e-6f && std::fabs(length) >= 1e-6f) {
        row.x /= length;
        row.y /= length;
        row.z /= length;
      }
    }
    // The instance keeps the matrix with its scale still in it, and the parameters then point at
    // this copy, so the caller's matrix need not outlive the call. An update without a new pointer
    // copies the matrix onto itself and so keeps the last placement.
    instance->own_matrix = *params->matrix;
    params->matrix = &instance->own_matrix;
  }
  args.placement = &placement;
  args.scale = scale;
  uint32_t counters[7];
  FxUpdateInstanceTree(counters, args, &instance->tree);
  for (int i = 0; i < 6; ++i) c.stats.live[i] = counters[i];
  c.stats.group_emissions = counters[6];
  // The double-buffered gathering happens here, so that drawing only reads a finished pass.
  // Otherwise FxInstanceDraw gathers just before it draws.
  if (c.double_buffered) {
    instance->draw_buffer_index = c.capture_index;
    FxGatherInstance(instance, &c.scene.view, &c.scene.projection);
  }
}

void FxStartInstance(FxInstanceParams* params) {
  if (params == nullptr || params->runtime == nullptr) return;
  FxRestartTree(&params->runtime->tree);
  // Clearing the request keeps the next update from stopping the restarted tree again.
  params->stop = 0;
}

void FxInstanceDraw(FxInstanceParams* params) {
  if (params == nullptr || params->runtime == nullptr) return;
  FxRenderContext& c = Ctx();
  FxInstance* instance = params->runtime;
  uint32_t pass = 0;
  const FxSceneParams* scene = &c.scene;
  bool joined = false;
  uint32_t stream_first = 0;
  if (c.double_buffered) {
    // The capture has turned the index since the update, so the finished pass and its scene are at
    // the other one: gathered at 0, index now 1, read from 1 - 1 = 0.
    instance->draw_buffer_index = c.capture_index;
    pass = 1 - c.capture_index;
    scene = &c.captured[1 - c.capture_index];
  } else {
    joined = GatherJoined(instance, &c.scene.view, &c.scene.projection, &stream_first);
    if (!joined) FxGatherInstance(instance, &c.scene.view, &c.scene.projection);
    // After this turn the vertices just written to the instance's buffer are in the half opposite
    // draw_buffer_index, as they are when double-buffered, and the next gathering writes the other
    // half.
    instance->draw_buffer_index ^= 1;
  }
  const FxPassOutput& out = instance->tree.passes[pass];
  if (out.list == nullptr || out.count == 0) return;
  // Registers a batch does not write keep what an earlier batch of this
  // draw wrote.
  FxConstantBlocks& blocks = *FxInstanceConstantBlocks(*scene, *params);
  // The loop also stops at the list's capacity, so a count above it never reads past the entries.
  for (uint32_t i = 0; i < out.count && i < out.list->capacity; ++i) {
    const FxDrawListEntry& e = out.list->entries[i];
    // This cast holds only for kind 0, so the pointer is used in no other case; the other kinds
    // cast the address to their own type.
    const auto* batch = static_cast<const FxParticleBatch*>(e.address);
    // Joined batches find their vertices in the shared stream, from stream_first, and not in the
    // instance's buffer. Entries are taken in list order, so an entry of another kind first forces
    // out what is held and the drawing order is kept.
    if (e.kind == 0 && joined) {
      FxDrawJoinedParticleBatch(batch, instance, &blocks, *scene, stream_first);
      continue;
    }
    // What a joined run holds is drawn before anything else.
    FxDrawJoinedHeld();
    switch (e.kind) {
      case 0:
        FxDrawParticleBatch(batch, instance, &blocks, *scene);
        break;
      case 2: {
        // The node keeps its frame data for the draw to take its flags from.
        auto* block = static_cast<FxMeshDrawBlock*>(const_cast<void*>(e.address));
        FxGpuParticlesDraw(c.renderer, block, scene->view, scene->projection);
        c.stats.live[3] += FxGpuParticlesCount(block);
        // The set's own draw changes device states behind the renderer.
        FxRendererReset(c.renderer);
        break;
      }
      case 1:
        FxDrawModelBatch(static_cast<const FxModelDrawItem*>(e.address), instance, &blocks, *scene);
        break;
      default:
        break;
    }
  }
}
