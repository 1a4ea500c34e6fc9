/*
 * Lays a cast's model entries, their per-variant instances and table pointers out in one work
 * buffer, passes motion, drawing and bone calls on to those instances, and keeps the transform,
 * collision shape and colour fade beside them. SetupModels makes the entries and LoadModelEx then
 * fills them; Release must run before the cast is reset or destroyed, because neither of those
 * frees anything. Pushes move collision_position_ alone, and RestorePosition carries it into
 * position_. Drawing uses world_, which PostUpdate rebuilds from the transform, so a move shows
 * once that step has run.
 */
#include "cast/cast.h"

#include <cmath>
#include <cstring>

#include "cast/cast_ctrl.h"
#include "cast/collision.h"
#include "graphics/camera.h"
#include "graphics/model/rmd.h"
#include "graphics/scene_setters.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/name_hash.h"

namespace {

// Casts take their work buffers and owned tables from this pool.
constexpr int kCastPool = 2;

size_t Align16(size_t x) { return (x + 15) & ~size_t{15}; }

// The bytes of one entry with c variants: the instances and the five
// per-variant pointer arrays.
size_t EntryBytes(int c) {
  // Must equal the distance SetupModels advances for the same c, or the last entry would run past
  // the measured size.
  return static_cast<size_t>(c) * kModelInstanceBytes + 5 * Align16(sizeof(void*) * c);
}

// Without a table each entry has one variant. Otherwise the low 16 bits count, read as signed:
// 0x00020003 gives 3, while 0xFFFF reads as -1 and gives 0.
int VariantsOf(const int* counts, int i) {
  if (counts == nullptr) return 1;
  const int c = static_cast<int16_t>(counts[i] & 0xFFFF);
  return c > 0 ? c : 0;
}

const Float4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

// The option flag starts at 1 because LoadModelEx and GetModelWorkBytes take override_capacity as
// 0 when it is clear.
void CastModelParams::Init() {
  std::memset(this, 0, sizeof *this);
  spare_ints[0] = spare_ints[1] = -1;
  option_flag = 1;
}

// ------------------------------------------------------------------ lifetime

CCast::CCast() { ZeroFields(); }

// Gives no memory back: Release has to come first, or the buffer and tables the cast took from the
// pool stay allocated.
CCast::~CCast() { ZeroFields(); }

// Leaves the cast inert: with no flag set, Draw and UpdateFade return at once, and with no entries
// the model lookups answer null.
void CCast::ZeroFields() {
  kind_ = shape_kind_ = 0;
  ZeroMatrix(&world_);
  for (Float4* v : {&position_, &rotation_, &scale_, &stored_position_, &stored_rotation_,
                    &collision_position_, &segment_bottom_, &segment_top_, &box_size_, &fade_step_,
                    &fade_target_, &colour_, &bounds_[0], &bounds_[1]}) {
    *v = {0.0f, 0.0f, 0.0f, 0.0f};
  }
  fade_time_ = fade_elapsed_ = height_ = radius_ = third_size_ = second_size_ = 0.0f;
  push_weight_a_ = push_weight_b_ = depth_ = 0.0f;
  draw_order_ = index_ = entry_count_ = move_bone_ = 0;
  flags_ = 0;
  model_flag_ = 0;
  entries_ = nullptr;
  owns_work_buffer_ = 0;
  hide_counter_ = 0;
}

// Puts the cast into its usable start state: active, solid, pushable, white, with an upright
// capsule. It drops entries_ without freeing them, so a cast that holds models must be released
// first.
void CCast::Reset() {
  kind_ = 0;
  shape_kind_ = kShapeCapsule;
  position_ = {0.0f, 0.0f, 0.0f, 0.0f};
  rotation_ = {0.0f, 0.0f, 0.0f, 1.0f};
  scale_ = kWhite;
  stored_position_ = {0.0f, 0.0f, 0.0f, 0.0f};
  stored_rotation_ = {0.0f, 0.0f, 0.0f, 1.0f};
  collision_position_ = position_;
  segment_bottom_ = segment_top_ = box_size_ = {0.0f, 0.0f, 0.0f, 0.0f};
  fade_step_ = {0.0f, 0.0f, 0.0f, 1.0f};
  fade_target_ = colour_ = kWhite;
  bounds_[0] = bounds_[1] = {0.0f, 0.0f, 0.0f, 0.0f};
  fade_time_ = fade_elapsed_ = 0.0f;
  height_ = 160.0f;
  radius_ = 50.0f;
  third_size_ = second_size_ = 0.0f;
  push_weight_a_ = 50.0f;
  push_weight_b_ = 55.0f;
  depth_ = 0.0f;
  draw_order_ = 0;
  index_ = -1;
  entry_count_ = 0;
  move_bone_ = 0;
  flags_ = (1u << kCastActive) | (1u << kCastSolid) | (1u << kCastPushable) |
           (1u << kCastWorldFromTransform) | (1u << kCastSecondPass);
  model_flag_ = 1;
  entries_ = nullptr;
  owns_work_buffer_ = 0;
  hide_counter_ = 0;
}

// The entries go first because they live inside the work buffer freed after them. A buffer
// supplied by the caller stays the caller's. Clearing the fields at the end turns a second call
// into a no-op.
void CCast::Release() {
  for (int i = 0; i < entry_count_; ++i) ReleaseModelEntry(i);
  if (owns_work_buffer_ != 0) MemoryMapFree(kCastPool, entries_);
  ZeroFields();
}

// ---------------------------------------------------------------- per frame

void CCast::Update(float) {
  if (CCastCtrl* list = GetCastList(0)) list->Append(this);
}

void CCast::UpdateMotion(float dt) {
  for (int i = 0; i < entry_count_; ++i) {
    if (ModelInstance* m = GetModel(i)) {
      m->UpdateMotion(dt);
      OnModelAnimated(i, dt);
    }
  }
}

// Passes variant 0's bone flags, whichever variant the model lookup picks; null when that variant
// has no tables.
void CCast::UpdateSkeleton() {
  for (int i = 0; i < entry_count_; ++i) {
    if (ModelInstance* m = GetModel(i)) m->UpdateSkeleton(GetBoneFlags(i));
  }
}

// Reads the scaled frame time itself instead of taking a dt. The world matrix and the fade come
// last, so both are current for the draws that follow.
void CCast::PostUpdate() {
  const float dt = GetScaledFrameTime();
  for (int i = 0; i < entry_count_; ++i) {
    if (ModelInstance* m = GetModel(i)) {
      m->EndFrame();
      m->AdvanceMatAnim(dt);
    }
  }
  UpdateWorldMatrix();
  UpdateFade(dt);
}

// Call before the frame's movement: UpdateBounds stretches the bounds from this position to the
// collision position. Stored after the move, the two would coincide and the swept path would be
// lost.
void CCast::StoreTransform() {
  stored_position_ = position_;
  stored_rotation_ = rotation_;
}

// With either flag clear the matrix keeps its last value, which leaves room for one set by other
// means.
void CCast::UpdateWorldMatrix() {
  if (TestFlag(kCastActive) && TestFlag(kCastWorldFromTransform)) {
    MakeWorldMatrix(&world_, &scale_, &rotation_, &position_);
  }
}

// --------------------------------------------------------------------- draws

void CCast::DrawInstances(const Matrix44& view, const Matrix44& projection, bool second_pass) {
  const Matrix44 world = world_;
  // The colour applies as long as a fade flag is set, and UpdateFade doesn't clear the flags, so a
  // finished fade keeps its tint until ResetColour. White is set again after the loop, or the next
  // models drawn would inherit the tint.
  if (TestFlag(kCastFadingDown) || TestFlag(kCastFadingUp)) SetModelColour(&colour_);
  for (int i = 0; i < entry_count_; ++i) {
    ModelInstance* m = GetModel(i);
    if (m == nullptr) continue;
    if (second_pass) {
      m->DrawSecondPass(view, projection, world, GetMeshGroupMap(i), GetGroupVisibility(i), 0, true);
    } else {
      m->Draw(view, projection, world, GetMeshGroupMap(i), GetGroupVisibility(i), 0, true);
    }
  }
  SetModelColour(&kWhite);
}

void CCast::Draw(const Matrix44& view, const Matrix44& projection) {
  // DrawSecondPass tests no flag, so code that calls it directly has to check kCastActive itself.
  if (!TestFlag(kCastActive)) return;
  DrawInstances(view, projection, false);
  if (TestFlag(kCastSecondPass)) DrawSecondPass(view, projection);
}

void CCast::DrawSecondPass(const Matrix44& view, const Matrix44& projection) {
  DrawInstances(view, projection, true);
}

// ------------------------------------------------------------- work buffer

int CCast::GetWorkSize(int n, const int* counts) {
  // An entry with no variants still costs its CastModelEntry. The sum is kept in size_t and
  // clamped to INT32_MAX, a result SetupModels takes as too large to allocate.
  if (n <= 0) return 0;
  size_t total = Align16(sizeof(CastModelEntry) * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    const int c = VariantsOf(counts, i);
    if (c > 0) total += EntryBytes(c);
  }
  return total > INT32_MAX ? INT32_MAX : static_cast<int>(total);
}

// Earlier entries are overwritten, not released. The buffer is used from its first byte with no
// rounding, so it should be 16-aligned, and it must stay valid until Release because the entries
// live in it.
void CCast::SetupModels(int n, void* buffer, int size, const int* counts) {
  entry_count_ = n > 0 ? n : 0;
  entries_ = nullptr;
  owns_work_buffer_ = 0;
  if (entry_count_ == 0) return;
  const int need = GetWorkSize(entry_count_, counts);
  // A buffer too small for the entries is not used: the cast takes its
  // own rather than writing past the caller's.
  if (buffer == nullptr || size < need) {
    buffer = need < INT32_MAX ? MemoryMapAlloc(kCastPool, need, 16) : nullptr;
    // Failure leaves a cast with no entries, so the per-entry loops do nothing and the lookups
    // answer null.
    if (buffer == nullptr) {
      entry_count_ = 0;
      return;
    }
    owns_work_buffer_ = 1;
  }
  auto* base = static_cast<uint8_t*>(buffer);
  entries_ = reinterpret_cast<CastModelEntry*>(base);
  uint8_t* p = base + Align16(sizeof(CastModelEntry) * static_cast<size_t>(entry_count_));
  for (int i = 0; i < entry_count_; ++i) {
    // The buffer is raw memory, so entries and instances are constructed in place; assigning to
    // them would use objects that don't exist yet.
    CastModelEntry* e = new (&entries_[i]) CastModelEntry{};
    const int c = VariantsOf(counts, i);
    e->variant_count = static_cast<int16_t>(c);
    e->current_variant = 0;
    if (c == 0) continue;
    e->instances = reinterpret_cast<ModelInstance*>(p);
    for (int v = 0; v < c; ++v) {
      ModelInstance* m = new (&e->instances[v]) ModelInstance();
      m->SetModelFlag(model_flag_);
    }
    p += static_cast<size_t>(c) * kModelInstanceBytes;
    // Each of the five arrays is rounded up separately. With 8-byte pointers and c = 3, 24 bytes
    // become 32, so the arrays start at 0, 32, 64, 96 and 128 past the instances and p moves on by
    // 160.
    const size_t array = Align16(sizeof(void*) * c);
    e->bone_maps = reinterpret_cast<int32_t**>(p);
    e->bone_flags_a = reinterpret_cast<uint8_t**>(p + array);
    e->bone_flags_b = reinterpret_cast<uint8_t**>(p + 2 * array);
    e->mesh_group_maps = reinterpret_cast<int8_t**>(p + 3 * array);
    e->group_visibility = reinterpret_cast<uint8_t**>(p + 4 * array);
    for (int v = 0; v < c; ++v) {
      // Null marks a slot as unfilled: AttachMeshGroupTables and AllocMeshGroupTables supply
      // tables just for null slots, so leftover bytes here would pass for tables.
      e->bone_maps[v] = nullptr;
      e->bone_flags_a[v] = e->bone_flags_b[v] = nullptr;
      e->mesh_group_maps[v] = nullptr;
      e->group_visibility[v] = nullptr;
    }
    p += 5 * array;
  }
}

// ------------------------------------------------------------ model entries

CastModelEntry* CCast::Entry(int entry) const {
  // The range check the per-entry methods rely on. A negative or too large index, or a cast
  // without a buffer, gives null.
  return entries_ != nullptr && entry >= 0 && entry < entry_count_ ? &entries_[entry] : nullptr;
}

CastModelEntry* CCast::GetEntry(int entry) const { return Entry(entry); }

ModelInstance* CCast::GetModel(int entry, int variant) const {
  const CastModelEntry* e = Entry(entry);
  if (e == nullptr || e->instances == nullptr) return nullptr;
  // A negative variant selects the current one, which then goes through the same range test.
  if (variant < 0) variant = e->current_variant;
  return variant >= 0 && variant < e->variant_count ? &e->instances[variant] : nullptr;
}

int CCast::GetVariantCount(int entry) const {
  const CastModelEntry* e = Entry(entry);
  return e != nullptr ? e->variant_count : 0;
}

namespace {

// The variant-0 table of an entry, or null.
template <class T>
T* VariantZero(const CastModelEntry* e, T** CastModelEntry::*tables) {
  // The count test comes first because a zero-variant entry has no pointer arrays laid out. The
  // current variant plays no part, so drawing another variant still uses variant 0's tables.
  return e != nullptr && e->variant_count > 0 ? (e->*tables)[0] : nullptr;
}

}  // namespace

int8_t* CCast::GetMeshGroupMap(int entry) const {
  return VariantZero(Entry(entry), &CastModelEntry::mesh_group_maps);
}

uint8_t* CCast::GetGroupVisibility(int entry) const {
  return VariantZero(Entry(entry), &CastModelEntry::group_visibility);
}

uint8_t* CCast::GetBoneFlags(int entry) const {
  return VariantZero(Entry(entry), &CastModelEntry::bone_flags_a);
}

int32_t* CCast::GetBoneMap(int entry) const { return VariantZero(Entry(entry), &CastModelEntry::bone_maps); }

void CCast::LoadModel(const CastModelParams& params) { LoadModelEx(params, nullptr, 0, nullptr); }

// The same bytes LoadModelEx places after the instance's own: a 4-byte map entry per bone and two
// one-byte flags, each table rounded up to 16. For 20 bones that is 80 + 2 x 32 = 144 bytes on top
// of WorkBytes.
int CCast::GetModelWorkBytes(const CastModelParams& params) {
  if (params.model == nullptr) return 0;
  const int bones = params.model->GetBoneCount();
  const int samples = params.option_flag != 0 ? params.override_capacity : 0;
  int bytes = ModelInstance::WorkBytes(bones, samples);
  if (bones > 0) bytes += static_cast<int>(Align16(4 * static_cast<size_t>(bones)) + 2 * Align16(bones));
  return bytes;
}

// Creates the instance at the start of the work buffer and puts the bone map and two flag tables
// behind it, or in the pool when they don't fit. A null model returns before anything is changed,
// leaving *used unwritten as well.
void CCast::LoadModelEx(const CastModelParams& params, int* used, int variant, ModelInstance* share_with) {
  uint8_t* const start = params.work_buffer;
  // A negative work size counts as 0, which puts the limit at the start and sends the tables to
  // the pool.
  uint8_t* const limit = start != nullptr ? start + (params.work_size > 0 ? params.work_size : 0) : nullptr;
  uint8_t* end = limit;
  ModelInstance* instance = GetModel(params.entry, variant);
  if (instance != nullptr) {
    if (params.model == nullptr) return;
    const int bytes = instance->Create(params.model, params.texture_set,
                                       params.option_flag != 0 ? params.override_capacity : 0,
                                       params.toon != 0, share_with, start, params.work_size);
    instance->AttachMatAnim();
    instance->ResetModelState(0);
    const int bones = instance->GetBoneCount();
    CastModelEntry* e = Entry(params.entry);
    // An instance that shares another's data gets no tables here, and its slots keep what they
    // held.
    if (bones > 0 && share_with == nullptr) {
      const size_t map_bytes = Align16(4 * static_cast<size_t>(bones));
      const size_t flag_bytes = Align16(static_cast<size_t>(bones));
      int32_t* map = nullptr;
      uint8_t* flags_a = nullptr;
      uint8_t* flags_b = nullptr;
      bool owned = false;
      if (start != nullptr) {
        auto at = reinterpret_cast<uintptr_t>(start + bytes);
        // Rounds the address up to 16: with an aligned start and bytes = 100, the map begins at
        // offset 112.
        auto* q = reinterpret_cast<uint8_t*>((at + 15) & ~uintptr_t{15});
        // Tables that do not fit before the buffer's end come from the
        // pool instead of being written past it.
        if (q + map_bytes + 2 * flag_bytes <= limit) {
          map = reinterpret_cast<int32_t*>(q);
          flags_a = q + map_bytes;
          flags_b = q + map_bytes + flag_bytes;
          end = q + map_bytes + 2 * flag_bytes;
        }
      }
      if (map == nullptr) {
        map = static_cast<int32_t*>(MemoryMapAlloc(kCastPool, static_cast<int32_t>(4 * bones), 16));
        flags_a = static_cast<uint8_t*>(MemoryMapAlloc(kCastPool, bones, 16));
        flags_b = static_cast<uint8_t*>(MemoryMapAlloc(kCastPool, bones, 16));
        owned = true;
        // All three tables or none: the fill below tests just the map before writing the flags, so
        // a partial set would write through null.
        if (map == nullptr || flags_a == nullptr || flags_b == nullptr) {
          MemoryMapFree(kCastPool, map);
          MemoryMapFree(kCastPool, flags_a);
          MemoryMapFree(kCastPool, flags_b);
          map = nullptr;
          flags_a = flags_b = nullptr;
        }
      }
      // Found from the pointer because the variant argument may be negative, meaning the current
      // one, and can't serve as an index.
      const int v = static_cast<int>(instance - e->instances);
      // Tables of an earlier load of this variant that the cast took
      // itself go back first, or they would be lost.
      if (e->owns_bone_tables != 0) {
        MemoryMapFree(kCastPool, e->bone_maps[v]);
        MemoryMapFree(kCastPool, e->bone_flags_a[v]);
        MemoryMapFree(kCastPool, e->bone_flags_b[v]);
      }
      e->bone_maps[v] = map;
      e->bone_flags_a[v] = flags_a;
      e->bone_flags_b[v] = flags_b;
      e->owns_bone_tables = owned ? 1 : 0;
      if (map != nullptr) {
        // Starts with each bone mapped to itself and both of its flags on.
        for (int i = 0; i < bones; ++i) {
          map[i] = i;
          flags_a[i] = flags_b[i] = 1;
        }
      }
    }
  }
  // When the tables went to the pool, or none were made, end is still the limit and the whole
  // buffer is reported as used. Without a buffer *used is left as it was.
  if (start != nullptr && used != nullptr) *used = static_cast<int>(end - start);
}

// Covers all variants, not just the current one. Only tables the cast took from the pool are
// freed; those inside a work buffer are just forgotten, since they go with that buffer.
void CCast::ReleaseModelEntry(int entry) {
  CastModelEntry* e = Entry(entry);
  if (e == nullptr) return;
  for (int v = 0; v < e->variant_count; ++v) {
    if (e->owns_bone_tables != 0) {
      MemoryMapFree(kCastPool, e->bone_maps[v]);
      MemoryMapFree(kCastPool, e->bone_flags_a[v]);
      MemoryMapFree(kCastPool, e->bone_flags_b[v]);
    }
    e->bone_maps[v] = nullptr;
    e->bone_flags_a[v] = e->bone_flags_b[v] = nullptr;
  }
  FreeMeshGroupTables(entry);
  for (int v = 0; v < e->variant_count; ++v) e->instances[v].Release();
}

// Cuts the tables for all variants from the buffer, or takes them from the pool when it is null.
// The size argument is ignored, so the buffer must hold them all: a map of 10 and a visibility
// table of 20 bytes take 16 + 32 per variant, 96 for two. Filled slots are kept and use no space.
// *used is added to, not set, so the caller initialises it.
void CCast::AttachMeshGroupTables(int entry, int map_size, int visibility_size, uint8_t* buffer, int,
                                  int* used) {
  CastModelEntry* e = Entry(entry);
  if (e == nullptr || e->variant_count <= 0) return;
  if (buffer == nullptr) {
    AllocMeshGroupTables(entry, map_size, visibility_size, kCastPool);
    return;
  }
  const size_t map_bytes = Align16(map_size > 0 ? static_cast<size_t>(map_size) : 0);
  const size_t visibility_bytes = Align16(visibility_size > 0 ? static_cast<size_t>(visibility_size) : 0);
  for (int v = 0; v < e->variant_count; ++v) {
    if (e->mesh_group_maps[v] == nullptr) {
      e->mesh_group_maps[v] = reinterpret_cast<int8_t*>(buffer);
      buffer += map_bytes;
      if (used != nullptr) *used += static_cast<int>(map_bytes);
    }
    if (e->group_visibility[v] == nullptr) {
      e->group_visibility[v] = buffer;
      buffer += visibility_bytes;
      if (used != nullptr) *used += static_cast<int>(visibility_bytes);
    }
  }
}

// True says that the entry and the heap were valid, not that each table was obtained: a failed
// allocation leaves its slot null, which the getters pass on.
bool CCast::AllocMeshGroupTables(int entry, int map_size, int visibility_size, int heap) {
  CastModelEntry* e = Entry(entry);
  if (heap < 0 || heap >= kMemoryMapPoolCount || e == nullptr || e->variant_count <= 0) return false;
  for (int v = 0; v < e->variant_count; ++v) {
    if (e->mesh_group_maps[v] == nullptr) {
      e->mesh_group_maps[v] = static_cast<int8_t*>(MemoryMapAlloc(heap, map_size, 16));
    }
    if (e->group_visibility[v] == nullptr) {
      e->group_visibility[v] = static_cast<uint8_t*>(MemoryMapAlloc(heap, visibility_size, 16));
    }
  }
  e->owns_maps = e->owns_visibility = 1;
  // Remembered because the pool is the caller's choice, and FreeMeshGroupTables must give the
  // tables back to the same one.
  e->mesh_group_map_heap = e->visibility_heap = heap;
  return true;
}

// Tables cut from a caller's buffer have no owner flag, so their slots are cleared without a free.
// False means there is no such entry.
bool CCast::FreeMeshGroupTables(int entry) {
  CastModelEntry* e = Entry(entry);
  if (e == nullptr) return false;
  for (int v = 0; v < e->variant_count; ++v) {
    if (e->owns_maps != 0) MemoryMapFree(e->mesh_group_map_heap, e->mesh_group_maps[v]);
    if (e->owns_visibility != 0) MemoryMapFree(e->visibility_heap, e->group_visibility[v]);
    e->mesh_group_maps[v] = nullptr;
    e->group_visibility[v] = nullptr;
  }
  e->owns_maps = e->owns_visibility = 0;
  return true;
}

// Fills variant 0's tables. The lengths are not compared with the table sizes, so they must not
// exceed the sizes the tables were made with. Without a map table the visibility bytes are not
// copied either.
void CCast::CopyMeshGroupTables(int entry, const uint8_t* map, const uint8_t* visibility, int map_length,
                                int visibility_length) {
  int8_t* target_map = GetMeshGroupMap(entry);
  if (target_map == nullptr) return;
  if (map != nullptr && map_length > 0) std::memcpy(target_map, map, static_cast<size_t>(map_length));
  uint8_t* target_visibility = GetGroupVisibility(entry);
  if (target_visibility != nullptr && visibility != nullptr && visibility_length > 0) {
    std::memcpy(target_visibility, visibility, static_cast<size_t>(visibility_length));
  }
}

// The caller supplies the group count that bounds the write, so it must not exceed the visibility
// table's size. A valid group answers true even when there is no table to write to.
bool CCast::SetGroupVisible(int entry, int group, int group_count, bool shown) {
  if (Entry(entry) == nullptr || group < 0 || group >= group_count) return false;
  if (uint8_t* visibility = GetGroupVisibility(entry)) visibility[group] = shown ? 1 : 0;
  return true;
}

void CCast::SetBoneFlag(int entry, int bone, uint8_t value) {
  const CastModelEntry* e = Entry(entry);
  if (e == nullptr || e->variant_count <= 0 || bone < 0) return;
  // The tables hold one byte per bone of the variant-0 model.
  const ModelInstance* m = &e->instances[0];
  if (bone >= m->GetBoneCount()) return;
  // Both tables or neither, so the two copies of a bone's flag stay equal.
  if (e->bone_flags_a[0] != nullptr && e->bone_flags_b[0] != nullptr) {
    e->bone_flags_a[0][bone] = value;
    e->bone_flags_b[0][bone] = value;
  }
}

bool CCast::SetModelVisible(int entry, bool visible) {
  ModelInstance* m = GetModel(entry);
  if (m == nullptr) return false;
  m->SetVisible(visible ? 1 : 0);
  return true;
}

void CCast::SetVariantFlag(int entry, uint8_t on) {
  const CastModelEntry* e = Entry(entry);
  if (e == nullptr || e->instances == nullptr) return;
  // Reaches all variants, so the setting holds when current_variant changes.
  for (int v = 0; v < e->variant_count; ++v) e->instances[v].SetMeshCulling(on);
}

void CCast::SetModelFlag(uint8_t flag) {
  // Kept as well as passed on, because SetupModels gives it to the instances it constructs later.
  model_flag_ = flag;
  for (int i = 0; i < entry_count_; ++i) {
    if (ModelInstance* m = GetModel(i)) m->SetModelFlag(flag);
  }
}

void CCast::SetModelsCamera(CCamera* camera) {
  for (int i = 0; i < entry_count_; ++i) {
    // Needs no null test: SetupModels leaves a count above 0 only together with a valid entries_.
    const CastModelEntry* e = Entry(i);
    if (e->instances == nullptr) continue;
    for (int v = 0; v < e->variant_count; ++v) e->instances[v].SetCamera(camera);
  }
}

// A missing instance gives the identity, but an instance without a model leaves out untouched, so
// the caller should initialise it.
void CCast::GetModelMatrix(Matrix44* out, int entry) const {
  if (out == nullptr) return;
  const ModelInstance* m = GetModel(entry);
  if (m == nullptr) {
    SetIdentityMatrix(out);
  } else if (m->HasModel()) {
    m->GetModelMatrix(out);
  }
}

// ------------------------------------------------------------------ motions

bool CCast::IsMotionFinishedOnTrack(int entry, int track) {
  const ModelInstance* m = GetModel(entry);
  // A missing model counts as finished, so code waiting for a motion's end doesn't wait on it
  // forever. IsMatAnimFinished answers the opposite, false, in that case.
  return m == nullptr || m->IsMotionFinished(track);
}

bool CCast::IsMotionFinished(int entry) { return IsMotionFinishedOnTrack(entry, 0); }

// Binds the motion first, since the settings after it belong to the track it is bound to. A
// negative frame starts at loop_start: frame -1 with loop_start 12 begins at 12, while frame 0
// begins at 0. A negative end_frame leaves the track's end as SetMotion left it.
void CCast::SetMotionOnTrack(int entry, CRmo* motion, bool loop, float loop_start, float end_frame,
                             float speed, float blend_frames, float frame, int track) {
  ModelInstance* m = GetModel(entry);
  if (m == nullptr) return;
  m->SetMotion(motion, loop, track);
  m->SetFrame(frame < 0.0f ? loop_start : frame, track);
  m->SetTrackLoopStart(loop_start, track);
  m->SetSpeed(speed, track);
  m->SetBlendFrames(blend_frames, track);
  if (end_frame >= 0.0f) m->SetTrackEndFrame(end_frame, track);
  // A step of zero time evaluates the new motion at its start frame, and the skeleton update then
  // poses the bones, so they are not left in the old pose until the next frame's update.
  m->UpdateMotion(0.0f);
  OnMotionUpdated(0.0f);
  m->UpdateSkeleton(GetBoneFlags(entry));
  m->EndFrame();
}

void CCast::SetMotionOnEntry(int entry, CRmo* motion, bool loop, float loop_start, float end_frame,
                             float speed, float blend_frames, float frame, int track) {
  SetMotionOnTrack(entry, motion, loop, loop_start, end_frame, speed, blend_frames, frame, track);
}

void CCast::SetMotion(CRmo* motion, bool loop, float loop_start, float end_frame, float speed,
                      float blend_frames, float frame, int track) {
  SetMotionOnTrack(0, motion, loop, loop_start, end_frame, speed, blend_frames, frame, track);
}

void CCast::ResetMotions(int entry) {
  if (ModelInstance* m = GetModel(entry)) m->ResetMotions();
}

void CCast::SetMotionFrame(float frame, int entry) {
  if (ModelInstance* m = GetModel(entry)) m->SetFrame(frame, 0);
}

float CCast::GetMotionFrame(int entry) const {
  const ModelInstance* m = GetModel(entry);
  return m != nullptr ? m->GetFrame(0) : 0.0f;
}

float CCast::GetMotionEnd(int entry) const {
  const ModelInstance* m = GetModel(entry);
  return m != nullptr ? m->GetEndFrame(0) : 0.0f;
}

void CCast::SetMotionSpeed(float speed, int entry) {
  if (ModelInstance* m = GetModel(entry)) m->SetSpeed(speed, 0);
}

float CCast::GetMotionSpeed(int entry) const {
  const ModelInstance* m = GetModel(entry);
  return m != nullptr ? m->GetSpeed(0) : 0.0f;
}

void CCast::PlayMatAnimOn(int entry, const void* anim, size_t size, float start_frame, float end_frame,
                          float speed) {
  if (ModelInstance* m = GetModel(entry)) m->PlayMatAnim(anim, size, speed, start_frame, end_frame);
}

void CCast::PlayMatAnim(const void* anim, size_t size, float start_frame, float end_frame, float speed) {
  PlayMatAnimOn(0, anim, size, start_frame, end_frame, speed);
}

bool CCast::IsMatAnimFinished(int entry) const {
  const ModelInstance* m = GetModel(entry);
  return m != nullptr && m->IsMatAnimFinished();
}

// -------------------------------------------------------------------- bones

int CCast::FindBone(int entry, const char* name) const {
  return name != nullptr ? FindBoneByHash(entry, HashName(name)) : -1;
}

int CCast::FindBoneByHash(int entry, uint32_t hash) const {
  const ModelInstance* m = GetModel(entry);
  return m != nullptr ? m->FindBoneByHash(hash) : -1;
}

int CCast::GetBoneCount(int entry) const {
  const ModelInstance* m = GetModel(entry);
  return m != nullptr ? m->GetBoneCount() : 0;
}

void CCast::SetMoveBone(int entry, int bone) {
  ModelInstance* m = GetModel(entry);
  if (m == nullptr) return;
  m->SetModelIndexValue(bone);
  // One value for the whole cast: with several entries, the last call decides it.
  move_bone_ = bone;
}

void CCast::SetMoveBoneByName(int entry, const char* name) {
  const ModelInstance* m = GetModel(entry);
  if (m == nullptr) return;
  SetMoveBone(entry, m->FindBone(name));
}

// Multiplies the bone's matrix by world_ as last built, so after a move UpdateWorldMatrix has to
// run first or the bone lags behind. No instance gives the identity; a missing model or bone
// leaves out unchanged.
void CCast::GetBoneWorldMatrix(Matrix44* out, int entry, int bone) {
  if (out == nullptr) return;
  const ModelInstance* m = GetModel(entry);
  if (m == nullptr) {
    SetIdentityMatrix(out);
    return;
  }
  if (!m->HasModel()) return;
  const Matrix44* b = m->GetBoneMatrix(bone);
  if (b == nullptr) return;
  MultiplyMatrices(out, b, &world_);
}

void CCast::ReleaseModelInstances() {
  for (int i = 0; i < entry_count_; ++i) {
    if (ModelInstance* m = GetModel(i)) m->Release();
  }
}

void CCast::SetToonParams(int a, int b) {
  for (int i = 0; i < entry_count_; ++i) {
    if (ModelInstance* m = GetModel(i)) m->SetToonParams(a, b);
  }
}

// Answers from the first entry that has a model. With none, *a and *b keep their values.
void CCast::GetToonParams(int* a, int* b) {
  for (int i = 0; i < entry_count_; ++i) {
    if (ModelInstance* m = GetModel(i)) {
      m->GetToonParams(a, b);
      return;
    }
  }
}

// -------------------------------------------------------------------- flags

void CCast::SetFlag(int bit) {
  // Shifting by a negative count or by 32 and more is undefined, so such bits are ignored.
  if (bit >= 0 && bit < 32) flags_ |= 1u << bit;
}

void CCast::ClearFlag(int bit) {
  if (bit >= 0 && bit < 32) flags_ &= ~(1u << bit);
}

// ------------------------------------------------------ transform, collision

void CCast::SetPosition(Float4& p) {
  p.w = 0.0f;
  position_ = collision_position_ = p;
  segment_bottom_ = {p.x, p.y + radius_, p.z, 0.0f};
  segment_top_ = {p.x, p.y + height_ * scale_.y - radius_, p.z, 0.0f};
}

// Computes the horizontal reach of the shape around the collision position, then a box that covers
// the path from the stored position. It has to follow each change of collision_position_, as it
// does in Translate and MoveTo.
void CCast::UpdateBounds() {
  float reach = radius_;
  if (shape_kind_ == kShapeCapsule) {
    const Float4 bottom = GetCapsuleBottom();
    const Float4 top = GetCapsuleTop();
    Float4 s{bottom.x - top.x, 0.0f, bottom.z - top.z, 0.0f};
    const float length_squared = LengthSquared3(&s);
    // Only the horizontal lean adds to the radius. Ends 30 apart in x and 40 in z give 50 + radius
    // 50 = 100, a margin of 150 below; an upright capsule keeps 50 and gets 75.
    if (length_squared >= 1e-7f) reach = std::sqrt(length_squared) + radius_;
  } else if (shape_kind_ == kShapeBox || shape_kind_ == kShapeOrientedBox) {
    reach = box_size_.x > box_size_.z ? box_size_.x : box_size_.z;
  }
  const float margin = 1.5f * reach;
  const Float4& c = collision_position_;
  const Float4 move{stored_position_.x - c.x, stored_position_.y - c.y, stored_position_.z - c.z, 0.0f};
  if (LengthSquared3(&move) <= 1e-7f) {
    bounds_[0] = {c.x - margin, c.y, c.z - margin, c.w};
    bounds_[1] = {c.x + margin, c.y, c.z + margin, c.w};
    return;
  }
  // Sorted per axis, so the direction of the move doesn't matter: from x = 100 back to 0 with
  // margin 75 gives -75 to 175.
  const float x0 = std::fmin(stored_position_.x, c.x), x1 = std::fmax(stored_position_.x, c.x);
  const float z0 = std::fmin(stored_position_.z, c.z), z1 = std::fmax(stored_position_.z, c.z);
  bounds_[0].x = x0 - margin;
  bounds_[0].z = z0 - margin;
  bounds_[1].x = x1 + margin;
  bounds_[1].z = z1 + margin;
}

// Pushes the cast horizontally away from the point by the amount. True means the two coincided in
// x and z and a direction had to be picked, which also happens when one is straight above the
// other.
bool CCast::PushBack(const Float4& point, float amount, bool side) {
  Float4 d{collision_position_.x - point.x, 0.0f, collision_position_.z - point.z, 0.0f};
  bool picked = false;
  if (LengthSquared3(&d) <= 0.0f) {
    // Opposite diagonals for the two values of side, so a coinciding pair given different values
    // separates. The length 0.1 has no effect after normalising: an amount of 10 moves x and z by
    // about 7.07 each.
    d.x = d.z = side ? -0.1f : 0.1f;
    picked = true;
  }
  d.w = 0.0f;
  NormalizeVector3(&d, &d);
  ScaleVector3(&d, &d, amount);
  Translate(d);
  return picked;
}

bool CCast::PushAwayFrom(const CCast& other, float amount, bool side) {
  return PushBack(other.collision_position_, amount, side);
}

// Shifts the collision position and both segment ends together, which keeps the capsule's shape.
// position_ stays behind until RestorePosition.
void CCast::Translate(Float4& v) {
  v.w = 0.0f;
  AddVectors(&collision_position_, &collision_position_, &v);
  AddVectors(&segment_bottom_, &segment_bottom_, &v);
  AddVectors(&segment_top_, &segment_top_, &v);
  UpdateBounds();
}

void CCast::MoveTo(Float4& p) {
  SetPosition(p);
  UpdateBounds();
}

void CCast::MoveToAlt(Float4& p) { MoveTo(p); }

// Takes the collision position, with the pushes gathered in it, over into position_. SetPosition
// also rebuilds the segment, so a leaning capsule comes out upright.
void CCast::RestorePosition() {
  Float4 p = collision_position_;
  MoveTo(p);
}

// This cast's part of the separation, from its own weight a and the other's weight b. Two casts
// with the Reset weights each get 50 / (50 + 55), about 0.476. Full push on either side gives 1
// for both.
float CCast::GetPushShare(const CCast& other) const {
  if (TestFlag(kCastFullPush) || other.TestFlag(kCastFullPush)) return 1.0f;
  const float a = push_weight_a_;
  const float b = other.push_weight_b_;
  // Avoids dividing by a sum of about zero.
  if (std::fabs(a + b) <= 1e-7f) return a / 100.0f;
  return a / (a + b);
}

int CCast::CheckOverlapWith(CCast* other) {
  Float4 contact{0.0f, 0.0f, 0.0f, 0.0f};
  return TestCastCollision(this, other, &contact);
}

// Depth is the distance along the view direction, not the straight distance. Behind needs a depth
// under 0.15, which also makes the cast near. From 0.5 on, the straight distance decides: with
// near_distance 100, a cast 80 straight ahead is near, since 10000 > 6400.
void CCast::TestCameraDistance(CCamera* camera, float near_distance, bool* near, bool* behind,
                               float* distance) {
  *near = *behind = false;
  Float4 eye{0.0f, 0.0f, 0.0f, 0.0f}, target{0.0f, 0.0f, 0.0f, 0.0f};
  if (camera != nullptr) {
    camera->GetEye(&eye);
    camera->GetTarget(&target);
  }
  Float4 dir{target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0f};
  NormalizeVector3(&dir, &dir);
  const Float4 rel{position_.x - eye.x, position_.y - eye.y, position_.z - eye.z, 0.0f};
  const float length_squared = LengthSquared3(&rel);
  *distance = std::sqrt(length_squared);
  const float depth = DotVectors3(&dir, &rel);
  if (depth < 0.15f) *behind = true;
  if (depth < 0.5f) {
    *near = true;
  } else if (near_distance * near_distance > length_squared) {
    *near = true;
  }
}

// -------------------------------------------------------------------- fades

namespace {

// The fade's step per unit of time from `from` to the target; a fade of no
// length shows its target at once (false: the caller sets the colour).
bool FadeStep(Float4* step, const Float4& from, const Float4& target, float time) {
  *step = {from.x - target.x, from.y - target.y, from.z - target.z, from.w - target.w};
  // The step is from minus target, so UpdateFade subtracts it: 1 to 0.25 over 3 time units gives
  // 0.25 per unit. The negated test also turns away a time that is not a number.
  if (!(std::fabs(time) > 0.0f)) return false;
  const float inverse = 1.0f / time;
  step->x *= inverse;
  step->y *= inverse;
  step->z *= inverse;
  return true;
}

}  // namespace

void CCast::StartFade(const Float4& from, const Float4& colour, float time, int flag_on, int flag_off) {
  fade_target_ = colour;
  // A fade up of no length shows its target at once too, as a fade down
  // does; otherwise the colour would never move.
  colour_ = FadeStep(&fade_step_, from, colour, time) ? from : colour;
  fade_time_ = time;
  fade_elapsed_ = 0.0f;
  // Set even for a fade of no length, because DrawInstances applies colour_ only under a fade
  // flag. Clearing the other flag keeps one direction at a time, which the clamping in UpdateFade
  // depends on.
  SetFlag(flag_on);
  ClearFlag(flag_off);
}

// Down restarts from white; up starts from where the colour is.
void CCast::FadeColourDown(const Float4& colour, float time) {
  StartFade(kWhite, colour, time, kCastFadingDown, kCastFadingUp);
}

void CCast::FadeColourUp(const Float4& colour, float time) {
  StartFade(colour_, colour, time, kCastFadingUp, kCastFadingDown);
}

void CCast::ResetColour() {
  colour_ = kWhite;
  ClearFlag(kCastFadingDown);
  ClearFlag(kCastFadingUp);
}

// Compares the last request, so it stays true after that fade has ended. The comparison is of
// bytes: w counts, and 0.0 differs from -0.0.
bool CCast::IsFadingTo(const Float4& colour, float time) {
  return std::memcmp(&fade_target_, &colour, sizeof colour) == 0 && fade_time_ == time;
}

// Runs until the elapsed time reaches the fade time, then leaves the colour where it is.
void CCast::UpdateFade(float dt) {
  const bool down = TestFlag(kCastFadingDown), up = TestFlag(kCastFadingUp);
  if (!TestFlag(kCastActive) || !(down || up) || !(fade_time_ > fade_elapsed_)) return;
  colour_.x -= fade_step_.x * dt;
  colour_.y -= fade_step_.y * dt;
  colour_.z -= fade_step_.z * dt;
  // Alpha takes no part in the fade, whatever w the target has.
  colour_.w = 1.0f;
  fade_elapsed_ += dt;
  float* channel[3] = {&colour_.x, &colour_.y, &colour_.z};
  const float target[3] = {fade_target_.x, fade_target_.y, fade_target_.z};
  for (int i = 0; i < 3; ++i) {
    // The last step can overshoot, so each channel stops at its target. Going down from 1 to 0.25
    // over 3 units with dt = 2, the first step gives 0.5, the second 0 and so 0.25; elapsed is
    // then 4 and the fade ends. A channel already past its target in the fade's direction lands on
    // it in the first step.
    if (down && *channel[i] < target[i]) *channel[i] = target[i];
    if (!down && up && *channel[i] > target[i]) *channel[i] = target[i];
  }
}
