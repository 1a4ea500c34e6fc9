/*
 * Keeps a fixed pool of effect slots and turns the playing ones into a sorted draw list.
 * Initialisation carves the tables from arena 0, installs the host hooks and starts the runtime.
 * Registration takes a parked slot and files it by effect and sub-index, a play puts a filed,
 * inactive slot at the head of the active list, and each update walks that list, advances the
 * instances and rebuilds the draw list that both passes read. The state lives in g and g_runs,
 * whose run records must follow the registry entry by entry. The hooks at the end serve the
 * runtime's memory, texture, effect, model and archive requests.
 */
#include "effect/eff_mgr.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "effect/eff_arena.h"
#include "effect/render/fx_renderer.h"
#include "effect/render/fx_shader.h"
#include "effect/runtime/fx_host.h"
#include "effect/runtime/fx_instance_draw.h"
#include "effect/runtime/fx_runtime.h"

namespace {

// A slot has at most one entry in the instance table, either parked as free or filed under its
// sub-instance, so as many entries as slots are enough.
constexpr int32_t kInstanceEntries = kEffMgrSlotCount;
constexpr int32_t kEffectEntries = 1024;
constexpr int32_t kTextureEntries = 1024;
constexpr int32_t kModelEntries = 256;
// Each texture record occupies one entry of the texture table, parked or named, so this must not
// exceed kTextureEntries.
constexpr int32_t kTextureRecords = 1024;
constexpr std::size_t kFrameMemoryBytes = 0x200000;
constexpr uint32_t kTableAlignment = 16;
// Free slots and texture records are parked in their own tables under this key.
constexpr uint32_t kFreeHash = 0;
constexpr char kFreeName[] = "Empty";

// Stands in when the user sets no callback, so that the update can call through the pointer
// without a test.
void NoCallback(int32_t, EffectPlacement*) {}

// The manager's whole state. EffMgrInit assigns a fresh one, so lights, fog, views and the
// callback set before it fall back to these defaults.
struct Manager {
  bool ready = false;
  EffectInstanceSlot* slots = nullptr;
  // Room for one entry per slot. Entries 0 to draw_count - 1 are the last update's list, less any
  // pruned since.
  EffDrawEntry* draw = nullptr;
  int32_t draw_count = 0;
  // Start of the doubly linked active list, the latest play first. A slot stopped at once stays
  // linked, with active 0, until the next update.
  EffectInstanceSlot* head = nullptr;
  // Holds registered slots under InstanceKey and free ones under kFreeHash, so the free pool needs
  // no list of its own.
  EffNameTable instances;
  EffNameTable effects;
  EffNameTable textures;
  EffNameTable models;
  EffTextureRecord* texture_records = nullptr;
  EffMgrUserCallback callback = &NoCallback;
  // Indexed by pass: 0 main, 1 second.
  EffViewRecord views[2];
  float light_direction[3] = {-1.0f, -1.0f, 0.2f};
  float light_colour[3] = {0.6f, 0.6f, 0.2f};
  float ambient[3] = {0.2f, 0.2f, 0.2f};
  // Elements 6 and 7 are the start and end distances handed to the scene.
  float fog[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 10000.0f, 0.0f, 1.0f};
  int32_t screen_width = 0;
  int32_t screen_height = 0;
};

Manager g;

// Which sub-indices of an effect may have no playing slot, 64 to a run: a
// set bit for every sub-index whose registry entry is missing or whose slot
// is inactive, and for some whose slot plays again (a play checks the slot
// and clears those). A run is kept only while sub-indices of it are filed,
// so a missing run means its first sub-index is not filed; sub-indices
// outside 0..2047, which no play reaches, have none. Plays skip whole runs
// of playing slots instead of looking every sub-index up.
constexpr int32_t kRunBits = 64;
constexpr int32_t kRunsPerEffect = kEffMgrSlotCount / kRunBits;
// Twice as many buckets as there are run records, to keep the chains short.
constexpr int32_t kRunBuckets = 2 * kEffMgrSlotCount;

// One run of an effect's sub-indices. While in use it hangs in a bucket's chain, otherwise in the
// free chain, so the one next field serves both.
struct FreeRun {
  uint64_t maybe_free = 0;
  int32_t effect_id = 0;
  int16_t run = 0;    // sub-indices run * 64 .. run * 64 + 63
  int16_t filed = 0;  // registry entries in it, a sub-index filed twice counting twice
  int16_t next = -1;  // the bucket's chain or the free chain
};

// Every run holds a filed entry of 0..2047, so the pool's size in runs is
// enough.
struct FreeRuns {
  FreeRun runs[kEffMgrSlotCount];
  int16_t buckets[kRunBuckets];
  int16_t free_head = -1;

  // Empties the buckets and strings all records into the free chain, 0 first. It has to run before
  // any other member, since buckets and the chain links have no usable values until then.
  void Reset() {
    for (int16_t& b : buckets) b = -1;
    for (int32_t i = 0; i < kEffMgrSlotCount; ++i) {
      runs[i] = FreeRun{};
      runs[i].next = static_cast<int16_t>(i + 1 < kEffMgrSlotCount ? i + 1 : -1);
    }
    free_head = 0;
  }

  // Picks the chain for an effect and run pair. Different pairs can share a bucket, which is why
  // Find and Unfile compare both fields.
  static uint32_t Bucket(int32_t effect_id, int32_t run) {
    const uint32_t h = static_cast<uint32_t>(effect_id) * 0x9e3779b1u + static_cast<uint32_t>(run);
    return (h ^ (h >> 15)) % static_cast<uint32_t>(kRunBuckets);
  }

  FreeRun* Find(int32_t effect_id, int32_t run) {
    for (int16_t i = buckets[Bucket(effect_id, run)]; i >= 0; i = runs[i].next) {
      if (runs[i].effect_id == effect_id && runs[i].run == run) return &runs[i];
    }
    return nullptr;
  }

  static bool Covered(int32_t sub_index) { return sub_index >= 0 && sub_index < kEffMgrSlotCount; }
  // The bit within the run: sub-index 70 lies in run 70 / 64 = 1 at bit 70 % 64 = 6. Sub-indices
  // must be non-negative here, which Covered ensures for the callers.
  static uint64_t Bit(int32_t sub_index) { return uint64_t{1} << (sub_index % kRunBits); }

  // The sub-index may have no playing slot now.
  void Mark(int32_t effect_id, int32_t sub_index) {
    if (!Covered(sub_index)) return;
    if (FreeRun* r = Find(effect_id, sub_index / kRunBits)) r->maybe_free |= Bit(sub_index);
  }

  // Counts a new registry entry in its run, taking a run record from the free chain for the first
  // one. Call it once per entry actually inserted, so that Unfile brings the count back to zero.
  void File(int32_t effect_id, int32_t sub_index) {
    if (!Covered(sub_index)) return;
    const int32_t run = sub_index / kRunBits;
    FreeRun* r = Find(effect_id, run);
    if (r == nullptr) {
      if (free_head < 0) return;
      const int16_t i = free_head;
      r = &runs[i];
      // The free chain must move on before the record is overwritten, because its next field then
      // becomes the link to the bucket's old head.
      free_head = r->next;
      int16_t& bucket = buckets[Bucket(effect_id, run)];
      *r = FreeRun{~uint64_t{0}, effect_id, static_cast<int16_t>(run), 0, bucket};
      bucket = i;
    }
    ++r->filed;
    r->maybe_free |= Bit(sub_index);
  }

  // Undoes one File. It walks with a pointer to the link itself, so the first record of a chain
  // and a later one are taken out the same way.
  void Unfile(int32_t effect_id, int32_t sub_index) {
    if (!Covered(sub_index)) return;
    const int32_t run = sub_index / kRunBits;
    for (int16_t* link = &buckets[Bucket(effect_id, run)]; *link >= 0; link = &runs[*link].next) {
      FreeRun& r = runs[*link];
      if (r.effect_id != effect_id || r.run != run) continue;
      // Set even when another entry for the same sub-index remains. A bit too many costs one
      // lookup in a later play, while a missing one would hide a free slot.
      r.maybe_free |= Bit(sub_index);
      if (--r.filed > 0) return;
      const int16_t i = *link;
      *link = r.next;
      r.next = free_head;
      free_head = i;
      return;
    }
  }
};

FreeRuns g_runs;

// The decimal text of a sub-index, the name half of an instance key.
void DecimalName(int32_t value, char out[12]) {
  char digits[12];
  int n = 0;
  // Negating in unsigned arithmetic also covers the lowest int32_t, whose positive value a signed
  // one cannot hold.
  uint32_t v = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  int at = 0;
  if (value < 0) out[at++] = '-';
  while (n > 0) out[at++] = digits[--n];
  out[at] = 0;
}

// True when the name and its terminator fit an entry's name field. Testing within kNameBytes first
// means NameKey's strlen later runs on a terminated string.
bool NameFits(const char* name) {
  return name != nullptr && std::memchr(name, 0, EffNameEntry::kNameBytes) != nullptr;
}

uint32_t NameKey(const char* name) { return NameCrc32(name, static_cast<int32_t>(std::strlen(name))); }

// A sub-instance's registry key: the id and the sub-index mixed, so that
// one effect's sub-instances spread over the buckets, and never in the
// free slots' bucket.
uint32_t InstanceKey(int32_t effect_id, int32_t sub_index) {
  uint32_t h = static_cast<uint32_t>(effect_id) * 0x9e3779b1u + static_cast<uint32_t>(sub_index);
  h = (h ^ (h >> 16)) * 0x85ebca6bu;
  h = (h ^ (h >> 13)) * 0xc2b2ae35u;
  h ^= h >> 16;
  constexpr uint32_t kBuckets = static_cast<uint32_t>(kInstanceEntries);
  // A key that would land in bucket 0 moves to the next one: 4096 % 2048 is 0, so 4097 is returned
  // and goes to bucket 1. The addition cannot wrap, as a multiple of 2048 is never the largest
  // uint32_t. This relies on the table being made with kInstanceEntries buckets.
  return h % kBuckets == kFreeHash % kBuckets ? h + 1 : h;
}

// The registry entry of the sub-instance filed last, or null. The slot
// itself tells the ids and sub-indices of equal keys apart.
EffNameEntry* InstanceEntry(int32_t effect_id, int32_t sub_index) {
  const uint32_t key = InstanceKey(effect_id, sub_index);
  for (EffNameEntry* e = g.instances.buckets[key % static_cast<uint32_t>(g.instances.size)]; e != nullptr;
       e = e->next) {
    if (e->hash != key) continue;
    const EffectInstanceSlot* s = static_cast<const EffectInstanceSlot*>(e->value);
    if (s->effect_id == effect_id && s->sub_index == sub_index) return e;
  }
  return nullptr;
}

// The handle's slot, or null outside 0..2047 or without a manager.
EffectInstanceSlot* SlotOf(int32_t handle) {
  if (!g.ready || handle < 0 || handle >= kEffMgrSlotCount) return nullptr;
  return &g.slots[handle];
}

EffectPlacement ZeroPlacement() {
  EffectPlacement p;
  p.effect_id = 0;
  for (int i = 0; i < 3; ++i) p.scale[i] = p.colour[i] = 0.0f;
  p.speed = 0.0f;
  return p;
}

// Wipes the slot, links included, so a slot on the active list must be detached first or its
// neighbours would go on pointing at it. The index comes by value because the assignment erases
// the stored one.
void ResetSlot(EffectInstanceSlot* s, int32_t index) {
  *s = EffectInstanceSlot{};
  s->index = index;
  SetIdentityMatrix(&s->matrix);
  s->placement = ZeroPlacement();
}

void Park(EffectInstanceSlot* s) { g.instances.Insert(s, kFreeHash, kFreeName); }

// Null once no slot is parked. The entry is removed with the take, which frees its place in the
// table for the key the slot is registered under next.
EffectInstanceSlot* TakeFreeSlot() {
  EffNameEntry* e = g.instances.FindEntry(kFreeHash, kFreeName);
  if (e == nullptr) return nullptr;
  EffectInstanceSlot* s = static_cast<EffectInstanceSlot*>(e->value);
  g.instances.RemoveEntry(e);
  return s;
}

// Removes the registry entry of this very slot: a sub-instance registered
// twice files the same key twice.
void RemoveKey(EffectInstanceSlot* s) {
  const uint32_t key = InstanceKey(s->effect_id, s->sub_index);
  EffNameTable& t = g.instances;
  for (EffNameEntry* e = t.buckets[key % static_cast<uint32_t>(t.size)]; e != nullptr; e = e->next) {
    if (e->value == s && e->hash == key) {
      t.RemoveEntry(e);
      g_runs.Unfile(s->effect_id, s->sub_index);
      return;
    }
  }
}

// Off the active list; the slot's state stays as it is.
void Detach(EffectInstanceSlot* s) {
  // A slot alone on the list has null links just like one that is off it, so the flag decides.
  // Without this test, detaching an unlinked slot would set the head to null and lose the whole
  // list.
  if (!s->linked) return;
  if (s->previous != nullptr) {
    s->previous->next = s->next;
  } else {
    g.head = s->next;
  }
  if (s->next != nullptr) s->next->previous = s->previous;
  s->next = nullptr;
  s->previous = nullptr;
  s->linked = 0;
}

void Unlink(EffectInstanceSlot* s) {
  // Marked only while active: a slot that StopSlot already ended was marked there. The test has to
  // come before the flag is cleared.
  if (s->active) g_runs.Mark(s->effect_id, s->sub_index);
  s->active = 0;
  s->restart_pending = 0;
  Detach(s);
}

// Draw-list entries whose slot no longer holds their instance go: the
// passes draw the last update's list, which a release must not leave
// pointing at released instances.
void PruneDrawList() {
  int32_t kept = 0;
  for (int32_t i = 0; i < g.draw_count; ++i) {
    const EffDrawEntry& e = g.draw[i];
    if (g.slots[e.handle].instance == e.instance) g.draw[kept++] = e;
  }
  g.draw_count = kept;
}

// Returns a registered slot to the pool. The order matters: the key needs the ids, the unlinking
// needs the links and the release needs the instance, all of which ResetSlot erases. The
// registered test keeps a parked slot from being parked a second time when every slot is swept.
void ReleaseOne(EffectInstanceSlot* s) {
  if (!s->registered) return;
  RemoveKey(s);
  Unlink(s);
  FxReleaseResource(s->instance);
  ResetSlot(s, s->index);
  Park(s);
}

// Releases the instance and parks the slot in either case, but unlinks and resets the slot only
// when its instance was told to stop.
void ReleaseOneIfStopping(EffectInstanceSlot* s) {
  if (!s->registered) return;
  RemoveKey(s);
  // Copied out first, since ResetSlot may wipe the slot's pointer before the instance is released.
  FxInstanceParams* instance = s->instance;
  if (instance != nullptr && instance->stop) {
    Unlink(s);
    ResetSlot(s, s->index);
  }
  FxReleaseResource(instance);
  s->instance = nullptr;
  s->registered = 0;
  Park(s);
}

// The stop of one slot, as EffMgrStop applies it. A mode-1 stop ends the
// play at once; the slot leaves the active list at the next update, so the
// list keeps its shape while the update walks it.
void StopSlot(EffectInstanceSlot* s, int32_t mode, int32_t force) {
  if (!s->registered || (s->placement.kind == 1 && force == 0)) return;
  if (mode == 1) {
    if (s->active) g_runs.Mark(s->effect_id, s->sub_index);
    s->active = 0;
    s->restart_pending = 0;
  } else if (s->instance != nullptr) {
    s->instance->stop = 1;
  }
}

template <typename Visit>
void EachActive(Visit&& visit) {
  if (!g.ready) return;
  for (EffectInstanceSlot* s = g.head; s != nullptr; s = s->next) {
    if (s->active) visit(s);
  }
}

// The entry carries the colour captured by the update, and it is written to the instance just
// before the draw.
void DrawEntry(const EffDrawEntry& e) {
  for (int i = 0; i < 3; ++i) e.instance->colour[i] = e.colour[i];
  FxInstanceDraw(e.instance);
}

void UploadScene(const EffViewRecord& view) {
  float* d = g.light_direction;
  const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // A direction of almost no length would divide by zero, so the x axis replaces it. Otherwise the
  // stored vector is normalised in place: the default (-1, -1, 0.2) has length about 1.43 and
  // becomes about (-0.70, -0.70, 0.14).
  if (length < 1e-6f) {
    d[0] = 1.0f;
    d[1] = 0.0f;
    d[2] = 0.0f;
  } else {
    for (int i = 0; i < 3; ++i) d[i] /= length;
  }
  FxSceneParams* scene = FxGetContext();
  for (int i = 0; i < 3; ++i) {
    scene->light_direction[i] = d[i];
    scene->ambient_colour[i] = g.ambient[i];
    scene->light_colour[i] = g.light_colour[i];
  }
  scene->fog_colour[0] = 0.0f;
  scene->fog_colour[1] = 0.5f;
  scene->fog_colour[2] = 1.0f;
  scene->fog_start = g.fog[6];
  scene->fog_end = g.fog[7];
  scene->view = view.view;
  scene->projection = view.projection;
  scene->near_plane = view.near_plane;
  scene->far_plane = view.far_plane;
  // Radians become degrees with 3.14 for pi, so 0.785 gives 45.
  scene->field_of_view = view.field_of_view * 180.0f / 3.14f;
}

// The pass number selects both the view and the entries to draw. The two passes share one sorted
// list, each skipping the other's entries and the hidden ones.
void DrawPass(int32_t pass) {
  if (!g.ready) return;
  UploadScene(g.views[pass]);
  FxBeginScene();
  // Alike draws of instances listed one after the other go out as one.
  FxBeginJoinedDraws();
  for (int32_t i = 0; i < g.draw_count; ++i) {
    const EffDrawEntry& e = g.draw[i];
    if (e.pass == pass && !e.hidden) DrawEntry(e);
  }
  FxEndJoinedDraws();
  FxRenderer* renderer = FxContext()->renderer;
  FxEndScene(renderer);
  FxRendererReset(renderer);
}

void SetView(EffViewRecord* v, const Matrix44& view, const Matrix44& projection, float near_plane,
             float far_plane, float field_of_view) {
  v->view = view;
  v->projection = projection;
  v->near_plane = near_plane;
  v->far_plane = far_plane;
  v->field_of_view = field_of_view;
}

template <typename T>
T* TakeTable(std::size_t bytes) {
  return static_cast<T*>(EffMgrAlloc(bytes, 0, kTableAlignment, -1));
}

bool MakeTable(EffNameTable* table, int32_t entries) {
  void* memory = EffMgrAlloc(EffNameTable::WorkSize(entries), 0, kTableAlignment, -1);
  if (memory == nullptr) return false;
  table->Init(entries, memory);
  return true;
}

// Every record emptied and parked, the lowest taken first.
void ParkTextureRecords() {
  // The table must hold no entry for these records beforehand: it is either newly made or has just
  // been reset.
  for (int32_t i = kTextureRecords - 1; i >= 0; --i) {
    g.texture_records[i] = EffTextureRecord{};
    g.textures.Insert(&g.texture_records[i], kFreeHash, kFreeName);
  }
}

// Refuses a name already in the table instead of replacing its data, so a caller has to remove the
// old entry first.
bool AddNamed(EffNameTable* table, const char* name, uint32_t size, void* data) {
  if (!g.ready || !NameFits(name)) return false;
  const uint32_t key = NameKey(name);
  if (table->FindEntry(key, name) != nullptr) return false;
  return table->InsertSized(data, static_cast<int32_t>(size), key, name);
}

void RemoveNamed(EffNameTable* table, const char* name) {
  if (g.ready && NameFits(name)) table->Remove(NameKey(name), name);
}

EffTextureRecord* TextureRecordOf(const char* name) {
  if (!g.ready || !NameFits(name)) return nullptr;
  return static_cast<EffTextureRecord*>(g.textures.LookupValue(NameKey(name), name));
}

void FindNamed(const EffNameTable& table, FxHookResource* r) {
  // Cleared first, so a name that is missing or too long reports null data of size 0.
  r->data = nullptr;
  r->size = 0;
  // Tests the table and not g.ready, which is still false while FxInit runs, so lookups already
  // work during start-up.
  if (table.size <= 0 || !NameFits(r->name)) return;
  const EffNameEntry* e = table.FindEntry(NameKey(r->name), r->name);
  if (e == nullptr) return;
  r->data = e->value;
  r->size = static_cast<uint32_t>(e->extra);
}

}  // namespace

// ------------------------------------------------------------ start and end

bool EffMgrInit(const EffMgrInitInfo& info) {
  g = Manager{};
  g_runs.Reset();
  EffMgrResetArenas();
  g.screen_height = info.screen_height;
  g.screen_width = info.screen_width;
  // Without a block arena 0 stays unused, and the first table request below then fails the
  // initialisation.
  if (info.arena.block != nullptr) {
    EffMgrAddArena(0, 0, info.arena.block, info.arena.size, info.arena.descriptor_count);
  }

  g.slots = TakeTable<EffectInstanceSlot>(sizeof(EffectInstanceSlot) * kEffMgrSlotCount);
  g.draw = TakeTable<EffDrawEntry>(sizeof(EffDrawEntry) * kEffMgrSlotCount);
  if (g.slots == nullptr || g.draw == nullptr) return false;
  for (int32_t i = 0; i < kEffMgrSlotCount; ++i) {
    // The arena hands out raw memory, so each slot is constructed in place before ResetSlot
    // assigns to it.
    new (&g.slots[i]) EffectInstanceSlot{};
    ResetSlot(&g.slots[i], i);
  }

  if (!MakeTable(&g.instances, kInstanceEntries) || !MakeTable(&g.effects, kEffectEntries) ||
      !MakeTable(&g.textures, kTextureEntries) || !MakeTable(&g.models, kModelEntries)) {
    return false;
  }
  g.texture_records = TakeTable<EffTextureRecord>(sizeof(EffTextureRecord) * kTextureRecords);
  if (g.texture_records == nullptr) return false;
  // Parked from the top, so that registration takes slot 0 first.
  for (int32_t i = kEffMgrSlotCount - 1; i >= 0; --i) Park(&g.slots[i]);
  ParkTextureRecords();

  void* frame = EffMgrAlloc(kFrameMemoryBytes, 0, kTableAlignment, -1);
  if (frame == nullptr) return false;
  EffMgrInitFrameMemory(frame, kFrameMemoryBytes);

  // The hooks are installed ahead of FxInit, so the runtime already has them while it starts.
  FxSetHostCallbackMemoryAcquire(&EffHostAlloc);
  FxSetHostCallbackMemoryRelease(&EffHostFree);
  FxSetHostCallbackMemory1Acquire(nullptr);
  FxSetHostCallbackMemory1Release(nullptr);
  FxSetHostCallbackMemory2Acquire(nullptr);
  FxSetHostCallbackMemory2Release(nullptr);
  FxSetHostCallbackTextureAcquire(&EffHostFindTexture);
  FxSetHostCallbackTextureRelease(&EffHostReleaseTexture);
  FxSetHostCallbackEffectAcquire(&EffHostFindEffect);
  FxSetHostCallbackEffectRelease(&EffHostReleaseEffect);
  FxSetHostCallbackModelAcquire(&EffHostFindModel);
  FxSetHostCallbackModelRelease(&EffHostReleaseModel);
  FxSetHostCallbackArchiveAcquire(&EffHostGetShaderArchive);
  FxSetHostCallbackArchiveRelease(&EffHostReleaseShaderArchive);
  FxSetHostCallbackOverrideAcquire(&EffHostBindTexture);
  FxSetHostCallbackOverrideRelease(nullptr);
  FxInitSettings settings;
  settings.instance_capacity = kEffMgrSlotCount;
  settings.double_buffered = 0;
  settings.adapter = info.adapter;
  settings.device = info.device;
  if (!FxInit(settings)) return false;
  // The draw passes take no memory of their own once started.
  FxPrepareJoinedDraws();

  // Starting values for the scene. Each draw pass replaces the lights, fog, planes and field of
  // view through UploadScene, while the viewport size and the two default textures are set here.
  FxSceneParams* scene = FxGetContext();
  scene->viewport_width = g.screen_width;
  scene->viewport_height = g.screen_height;
  scene->near_plane = 0.1f;
  scene->far_plane = 100.0f;
  scene->field_of_view = 45.0f;
  const float light[3] = {1.0f, 1.0f, 0.0f};
  const float triple[3] = {0.0f, 0.5f, 1.0f};
  for (int i = 0; i < 3; ++i) {
    scene->light_direction[i] = light[i];
    scene->light_colour[i] = g.light_colour[i];
    scene->ambient_colour[i] = g.ambient[i];
    scene->fog_colour[i] = triple[i];
  }
  scene->fog_start = 0.0f;
  scene->fog_end = 1.0f;
  scene->scene_texture = info.default_textures[0];
  scene->soft_edge_texture = info.default_textures[1];
  g.ready = true;
  return true;
}

// The instances go before the runtime that made them. ready must stay set until then, or
// EffMgrReleaseData would return without releasing anything.
void EffMgrReleaseAll() {
  if (!g.ready) return;
  EffMgrReleaseData();
  FxTerminate();
  g.ready = false;
}

bool EffMgrIsReady() { return g.ready; }

void EffMgrSetUserCallback(EffMgrUserCallback callback) {
  g.callback = callback != nullptr ? callback : &NoCallback;
}

// ------------------------------------------------------------- registration

int32_t EffMgrRegisterData(const EffMgrRegisterInfo& info) {
  int32_t registered = 0;
  for (int32_t i = 0; i < info.count; ++i) {
    EffectInstanceSlot* s = EffMgrRegisterSlot(info, i);
    if (s == nullptr) break;
    s->instance = FxCreateResourceByName(info.effect_name, nullptr, 0);
    if (s->instance == nullptr) {
      // A slot without an instance would play for ever.
      ReleaseOne(s);
      break;
    }
    ++registered;
  }
  return registered;
}

bool EffMgrAddNamedEffect(const char* name, uint32_t size, void* data) {
  return AddNamed(&g.effects, name, size, data);
}
bool EffMgrAddModel(const char* name, uint32_t size, void* data) {
  return AddNamed(&g.models, name, size, data);
}
void EffMgrRemoveNamedEffect(const char* name) { RemoveNamed(&g.effects, name); }
void EffMgrRemoveModel(const char* name) { RemoveNamed(&g.models, name); }
void EffMgrClearNamedEffects() {
  if (g.ready) g.effects.Reset();
}
void EffMgrClearModels() {
  if (g.ready) g.models.Reset();
}

bool EffMgrAddTexture(const char* name, void* texture) {
  if (!g.ready || !NameFits(name)) return false;
  const uint32_t key = NameKey(name);
  if (g.textures.FindEntry(key, name) != nullptr) return false;
  // A named texture takes over a parked record, and removing the parking entry makes room for the
  // named one. With all 1024 records named, this finds none and the call fails.
  EffNameEntry* free_record = g.textures.FindEntry(kFreeHash, kFreeName);
  if (free_record == nullptr) return false;
  EffTextureRecord* record = static_cast<EffTextureRecord*>(free_record->value);
  g.textures.RemoveEntry(free_record);
  *record = EffTextureRecord{texture, texture};
  return g.textures.Insert(record, key, name);
}

// The emptied record goes straight back under the free key, so the next added texture can use it.
bool EffMgrRemoveTexture(const char* name) {
  EffTextureRecord* record = TextureRecordOf(name);
  if (record == nullptr) return false;
  g.textures.Remove(NameKey(name), name);
  *record = EffTextureRecord{};
  g.textures.Insert(record, kFreeHash, kFreeName);
  return true;
}

void EffMgrClearTextures() {
  if (!g.ready) return;
  // The reset also drops the entries of the parked records, so all of them have to be parked again
  // or no texture could be added afterwards.
  g.textures.Reset();
  ParkTextureRecords();
}

// Changes what the name draws with and leaves the record's own texture alone, so
// EffMgrUnbindTexture can restore it. Handles given out earlier point at the record and see the
// change too.
bool EffMgrBindTexture(const char* name, void* texture) {
  EffTextureRecord* record = TextureRecordOf(name);
  if (record == nullptr) return false;
  record->current = texture;
  return true;
}

void EffMgrUnbindTexture(const char* name) {
  if (EffTextureRecord* record = TextureRecordOf(name)) record->current = record->own;
}

void EffMgrReleaseData() {
  if (!g.ready) return;
  // From the top, so that the free chain hands the lowest slots out first.
  for (int32_t i = kEffMgrSlotCount - 1; i >= 0; --i) ReleaseOne(&g.slots[i]);
  PruneDrawList();
}

// Goes by the arena that was current when each slot was registered, not by the one current now.
void EffMgrReleaseArenaData(int32_t arena) {
  if (!g.ready) return;
  for (int32_t i = kEffMgrSlotCount - 1; i >= 0; --i) {
    if (g.slots[i].registered && g.slots[i].arena == arena) ReleaseOne(&g.slots[i]);
  }
  PruneDrawList();
}

void EffMgrReleaseResources() {
  if (!g.ready) return;
  for (int32_t i = kEffMgrSlotCount - 1; i >= 0; --i) ReleaseOneIfStopping(&g.slots[i]);
  PruneDrawList();
}

// Hands out a registered slot, or null when none is parked. The caller supplies the instance, as
// EffMgrRegisterData does directly afterwards.
EffectInstanceSlot* EffMgrRegisterSlot(const EffMgrRegisterInfo& info, int32_t sub_index) {
  if (!g.ready) return nullptr;
  EffectInstanceSlot* s = TakeFreeSlot();
  if (s == nullptr) return nullptr;
  char name[12];
  DecimalName(sub_index, name);
  s->arena = EffMgrCurrentArenaIndex();
  s->effect_id = info.effect_id;
  s->sub_index = sub_index;
  s->registered = 1;
  // The run record counts an entry only if the insert succeeded, matching RemoveKey, which
  // uncounts only an entry it finds.
  if (g.instances.Insert(s, InstanceKey(info.effect_id, sub_index), name)) {
    g_runs.File(info.effect_id, sub_index);
  }
  s->pass = info.pass;
  return s;
}

void EffMgrReleaseSlot(EffectInstanceSlot* slot) {
  if (!g.ready || slot == nullptr) return;
  ReleaseOne(slot);
  PruneDrawList();
}

void EffMgrReleaseSlotIfStopping(EffectInstanceSlot* slot) {
  if (!g.ready || slot == nullptr) return;
  ReleaseOneIfStopping(slot);
  PruneDrawList();
}

EffectInstanceSlot* EffMgrFindSlot(int32_t effect_id, int32_t sub_index) {
  if (!g.ready) return nullptr;
  EffNameEntry* e = InstanceEntry(effect_id, sub_index);
  return e == nullptr ? nullptr : static_cast<EffectInstanceSlot*>(e->value);
}

void EffMgrLinkActive(EffectInstanceSlot* slot) {
  if (!g.ready || slot == nullptr) return;
  // A slot stopped at once may still be linked when it is played again. Linking it twice would
  // break the chain, so it is taken out before it moves to the head.
  Detach(slot);
  slot->active = 1;
  slot->previous = nullptr;
  slot->next = g.head;
  if (g.head != nullptr) g.head->previous = slot;
  g.head = slot;
  slot->linked = 1;
}

// ---------------------------------------------------------------- instances

namespace {

// The slot filed last under the lowest sub-index whose slot is inactive;
// null when a lower sub-index is not filed or all of 0..2047 play.
EffectInstanceSlot* LowestFreeSlot(int32_t effect_id) {
  for (int32_t run = 0; run < kRunsPerEffect; ++run) {
    FreeRun* r = g_runs.Find(effect_id, run);
    if (r == nullptr) return nullptr;
    while (r->maybe_free != 0) {
      const int bit = std::countr_zero(r->maybe_free);
      const EffNameEntry* e = InstanceEntry(effect_id, run * kRunBits + bit);
      // The bits of sub-indices never filed stay set, so this ends the search just past the last
      // filed one. With 0 to 69 all playing, bit 6 of run 1 leads to 70, which has no entry.
      if (e == nullptr) return nullptr;
      // A playing slot's bit was stale; a free one plays once this returns.
      r->maybe_free &= ~(uint64_t{1} << bit);
      EffectInstanceSlot* s = static_cast<EffectInstanceSlot*>(e->value);
      if (!s->active) return s;
    }
  }
  return nullptr;
}

}  // namespace

// Returns the slot's index as the handle, or -1 when no slot is free. A handle therefore refers to
// whatever play its slot currently holds.
int32_t EffMgrPlay(const EffectPlacement& placement) {
  if (!g.ready) return -1;
  EffectInstanceSlot* s = LowestFreeSlot(placement.effect_id);
  if (s == nullptr) return -1;

  // The restart itself waits for the next update: the drawing thread may be
  // gathering this instance's tree from the last update's list right now.
  s->restart_pending = 1;
  // Cleared now and not at the restart, so that a stop arriving before the next update is kept.
  if (s->instance != nullptr) s->instance->stop = 0;
  s->placement = placement;
  // Hidden, paused and own-matrix settings of the slot's previous play end here.
  s->flags = 0;
  s->speed = placement.speed;
  std::memset(s->attachment_block, 0, sizeof(s->attachment_block));
  // The bytes are copied into the slot, so the caller's buffer need not outlive the call. A null
  // pointer, a negative length or one above kEffMgrAttachmentBytes plays without an attachment.
  // This has to follow the placement assignment, which would otherwise put the caller's pointer
  // back.
  if (placement.attachment != nullptr && placement.attachment_length >= 0 &&
      placement.attachment_length <= kEffMgrAttachmentBytes) {
    std::memcpy(s->attachment_block, placement.attachment,
                static_cast<std::size_t>(placement.attachment_length));
    s->placement.attachment = s->attachment_block;
  } else {
    s->placement.attachment = nullptr;
    s->placement.attachment_length = 0;
  }
  EffMgrLinkActive(s);
  return s->index;
}

void EffMgrStop(int32_t handle, int32_t mode, int32_t force) {
  if (EffectInstanceSlot* s = SlotOf(handle)) StopSlot(s, mode, force);
}

void EffMgrStopAll(int32_t mode, int32_t force) {
  EachActive([&](EffectInstanceSlot* s) { StopSlot(s, mode, force); });
}

void EffMgrStopGroup(int32_t group_key, int32_t mode, int32_t force) {
  EachActive([&](EffectInstanceSlot* s) {
    if (s->placement.group_key == group_key) StopSlot(s, mode, force);
  });
}

void EffMgrStopByData(int32_t effect_id, int32_t mode, int32_t force) {
  EachActive([&](EffectInstanceSlot* s) {
    if (s->effect_id == effect_id) StopSlot(s, mode, force);
  });
}

void EffMgrHide(int32_t handle) {
  EffectInstanceSlot* s = SlotOf(handle);
  if (s != nullptr && s->active) s->flags |= kEffSlotHidden;
}

void EffMgrShow(int32_t handle) {
  EffectInstanceSlot* s = SlotOf(handle);
  if (s != nullptr && s->active) s->flags &= ~kEffSlotHidden;
}

void EffMgrHideAll() {
  EachActive([](EffectInstanceSlot* s) { s->flags |= kEffSlotHidden; });
}
void EffMgrShowAll() {
  EachActive([](EffectInstanceSlot* s) { s->flags &= ~kEffSlotHidden; });
}
void EffMgrPauseAll() {
  EachActive([](EffectInstanceSlot* s) { s->flags |= kEffSlotPaused; });
}
void EffMgrResumeAll() {
  EachActive([](EffectInstanceSlot* s) { s->flags &= ~kEffSlotPaused; });
}
void EffMgrHideTypeOne() {
  EachActive([](EffectInstanceSlot* s) {
    if (s->placement.kind == 1) s->flags |= kEffSlotHidden;
  });
}
void EffMgrShowTypeOne() {
  EachActive([](EffectInstanceSlot* s) {
    if (s->placement.kind == 1) s->flags &= ~kEffSlotHidden;
  });
}

// Lasts until the slot's next play, which sets the speed from its placement again.
void EffMgrSetSpeed(int32_t handle, float speed) {
  if (EffectInstanceSlot* s = SlotOf(handle)) s->speed = speed;
}

void EffMgrResetSpeed(int32_t handle) {
  if (EffectInstanceSlot* s = SlotOf(handle)) s->speed = s->placement.speed;
}

// The matrix replaces the placement's position, rotation and scale. With one_shot 1 it serves a
// single update; otherwise it stays until the slot is played again.
void EffMgrSetMatrix(int32_t handle, const Matrix44& matrix, int32_t one_shot) {
  EffectInstanceSlot* s = SlotOf(handle);
  if (s == nullptr) return;
  s->matrix = matrix;
  s->flags |= kEffSlotOwnMatrix;
  s->one_shot = static_cast<uint8_t>(one_shot);
}

bool EffMgrHasMatrix(int32_t handle) {
  const EffectInstanceSlot* s = SlotOf(handle);
  return s != nullptr && (s->flags & kEffSlotOwnMatrix) != 0;
}

// True as well for a handle outside the pool, such as the -1 of a failed play.
bool EffMgrIsFinished(int32_t handle) {
  const EffectInstanceSlot* s = SlotOf(handle);
  return s == nullptr || !s->registered || !s->active;
}

int32_t EffMgrGetData(int32_t handle) {
  const EffectInstanceSlot* s = SlotOf(handle);
  return s != nullptr && s->registered ? s->effect_id : -1;
}

bool EffMgrIsDataInUse(int32_t effect_id) {
  bool used = false;
  EachActive([&](EffectInstanceSlot* s) { used = used || s->effect_id == effect_id; });
  return used;
}

const EffectInstanceSlot* EffMgrSlotAt(int32_t handle) { return SlotOf(handle); }

// -------------------------------------------------------------------- frame

void EffMgrUpdate(float time_step) {
  if (!g.ready) return;
  int32_t count = 0;
  for (EffectInstanceSlot* s = g.head; s != nullptr;) {
    EffectInstanceSlot* next = s->next;
    // Stopped at once since the last update, or left without an instance.
    if (!s->active || s->instance == nullptr) {
      Unlink(s);
      s = next;
      continue;
    }
    FxInstanceParams* p = s->instance;
    if (s->restart_pending) {
      const uint8_t stop = p->stop;  // a stop after the play still holds
      FxStartInstance(p);
      p->stop = stop;
      s->restart_pending = 0;
    }
    g.callback(s->index, &s->placement);
    // Read again because the callback may have stopped, played or released effects and so changed
    // the links. An effect it plays goes to the head, behind this walk, and gets its first update
    // next time.
    next = s->next;
    if (!s->active) {
      Unlink(s);
      s = next;
      continue;
    }
    // A paused instance is still updated, with a step of zero. Otherwise speed scales the step:
    // 0.5 with 0.02 gives 0.01.
    p->time_step = s->speed * ((s->flags & kEffSlotPaused) != 0 ? 0.0f : time_step);
    if ((s->flags & kEffSlotOwnMatrix) != 0) {
      // The instance keeps a pointer into the slot, so the matrix remains valid after a one-shot
      // flag is cleared on the next line.
      p->matrix = &s->matrix;
      if (s->one_shot == 1) s->flags &= ~kEffSlotOwnMatrix;
    } else {
      for (int i = 0; i < 3; ++i) {
        p->position[i] = s->placement.position[i];
        p->rotation[i] = s->placement.rotation[i];
        p->scale[i] = s->placement.scale[i];
      }
      p->matrix = nullptr;
    }
    FxInstanceUpdate(p);
    if (FxInstanceIsFinished(p)) {
      Unlink(s);
    } else {
      // A slot is linked at most once, so count cannot pass the room for one entry per slot. The
      // colour, pass and hidden flag are copied, so changes made after the update show from the
      // next one on.
      EffDrawEntry& e = g.draw[count++];
      e.instance = p;
      for (int i = 0; i < 3; ++i) e.colour[i] = s->placement.colour[i];
      e.sort_key = s->placement.sort_key;
      e.pass = static_cast<uint8_t>(s->pass);
      e.hidden = (s->flags & kEffSlotHidden) != 0 ? 1 : 0;
      e.handle = static_cast<int16_t>(s->index);
    }
    s = next;
  }
  g.draw_count = count;
  // Lower keys draw first. std::sort is not stable, so entries with equal keys may come in either
  // order.
  std::sort(g.draw, g.draw + count,
            [](const EffDrawEntry& a, const EffDrawEntry& b) { return a.sort_key < b.sort_key; });
}

// The passes then draw nothing until the next update fills the list again; the slots themselves
// play on.
void EffMgrClearDrawList() { g.draw_count = 0; }

int32_t EffMgrDrawCount() { return g.ready ? g.draw_count : 0; }

const EffDrawEntry* EffMgrDrawEntryAt(int32_t i) {
  return g.ready && i >= 0 && i < g.draw_count ? &g.draw[i] : nullptr;
}

void EffMgrSetViewMain(const Matrix44& view, const Matrix44& projection, float near_plane, float far_plane,
                       float field_of_view) {
  SetView(&g.views[0], view, projection, near_plane, far_plane, field_of_view);
}

void EffMgrSetViewSecond(const Matrix44& view, const Matrix44& projection, float near_plane, float far_plane,
                         float field_of_view) {
  SetView(&g.views[1], view, projection, near_plane, far_plane, field_of_view);
}

void EffMgrSetLightDir(const float v[3]) { std::memcpy(g.light_direction, v, sizeof(g.light_direction)); }
void EffMgrSetLightColor(const float c[3]) { std::memcpy(g.light_colour, c, sizeof(g.light_colour)); }
void EffMgrSetAmbientColor(const float c[3]) { std::memcpy(g.ambient, c, sizeof(g.ambient)); }
void EffMgrSetFog(const float record[8]) { std::memcpy(g.fog, record, sizeof(g.fog)); }

void EffMgrDrawPassMain() { DrawPass(0); }
void EffMgrDrawPassSecond() { DrawPass(1); }

// Draws the slot's entry from the last update's list unless it is hidden. It neither uploads the
// scene nor begins one, unlike the passes.
void EffMgrDrawOne(const EffectInstanceSlot* slot) {
  if (!g.ready || slot == nullptr) return;
  for (int32_t i = 0; i < g.draw_count; ++i) {
    const EffDrawEntry& e = g.draw[i];
    if (e.handle != slot->index) continue;
    if (!e.hidden) DrawEntry(e);
    return;
  }
}

// ---------------------------------------------------------------- host hooks

void EffHostAlloc(FxHookMemory* r) {
  const uint64_t alignment = r->alignment;
  // Rounds the size up to a multiple of the alignment: 20 bytes at 16 become 32. The 64-bit sum
  // cannot wrap for sizes near the 32-bit limit, and an alignment of 0 or 1 leaves the size as it
  // is.
  const uint64_t size = alignment > 1 ? (uint64_t{r->size} + alignment - 1) / alignment * alignment : r->size;
  // Index -1 takes the current arena, so the arena selected at the time decides where the
  // runtime's memory comes from.
  r->block = EffMgrAlloc(static_cast<std::size_t>(size), 0, r->alignment, -1);
}

// EffMgrFree searches the arenas for the address, so the block may be returned after another arena
// was selected.
void EffHostFree(FxHookMemoryRelease* r) { EffMgrFree(r->block); }

void EffHostFindTexture(FxHookTexture* r) {
  r->host_handle = nullptr;
  if (g.textures.size <= 0 || !NameFits(r->name)) return;
  EffTextureRecord* record =
      static_cast<EffTextureRecord*>(g.textures.LookupValue(NameKey(r->name), r->name));
  if (record == nullptr) return;
  // The handle is the record and not the texture, which lets EffHostBindTexture pick up later
  // bindings without a name lookup.
  r->host_handle = record;
  r->texture = record->current;
}

// Looking a texture up takes no reference, so there is nothing to give back; the record stays
// until its name is removed or the table is cleared.
void EffHostReleaseTexture(FxHookTextureRelease*) {}

void EffHostFindEffect(FxHookResource* r) { FindNamed(g.effects, r); }
void EffHostReleaseEffect(FxHookResourceRelease*) {}
void EffHostFindModel(FxHookResource* r) { FindNamed(g.models, r); }
void EffHostReleaseModel(FxHookResourceRelease*) {}

void EffHostGetShaderArchive(FxHookArchive* r) {
  uint32_t size = 0;
  // The runtime only reads it.
  r->archive = const_cast<uint8_t*>(FxBuiltInShaderArchive(&size));
  r->size = size;
}

void EffHostReleaseShaderArchive(FxHookArchiveRelease*) {}

// Supplies the texture bound at this moment. Without a record or a current texture, the
// replacement field keeps the value it came with.
void EffHostBindTexture(FxHookTextureOverride* r) {
  const EffTextureRecord* record = static_cast<const EffTextureRecord*>(r->host_handle);
  if (record != nullptr && record->current != nullptr) r->replacement = record->current;
}
