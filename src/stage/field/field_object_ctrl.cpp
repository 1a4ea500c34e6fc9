/*
 * Builds the stage's field objects from a layout block and answers collision queries over them.
 * Build takes the memory areas, parses the records in order into a pool, and looks up touch chunks
 * and ground grids once per model name, so objects with the same name share them by index. The
 * queries go through VisitParts, which walks either the pool or a list set by SetCollisionObjects,
 * while the update passes work on the pool. Release destroys the objects and grids before it frees
 * the areas they live in.
 */
#include "stage/field/field_object_ctrl.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "assets/cat_asset.h"
#include "chara/stage_services.h"
#include "stage/field/collision_math.h"
#include "stage/field/stage_field.h"
#include "system/memory/game_mem.h"

using namespace collision_math;

namespace {

// Heights below this are not taken as ground by GetGroundHeight.
constexpr float kGroundFloor = -65536.0f;
constexpr const char* kObjectArea = "FLDOBJ_OBJ_MEM";
constexpr const char* kMatrixArea = "FLDOBJ_MTX_MEM";
constexpr const char* kModelArea = "FLDOBJ_MDL_MEM";
constexpr const char* kDamageArea = "FLDOBJ_DMG_MEM";
constexpr const char* kGridArea = "FLDOBJ_IMG_MEM";
// Indexed by touch kind: walls, ceilings, ground. The letter ends the entry name of a model's
// chunk.
constexpr const char* kKindLetters[3] = {"w", "r", "g"};
// A name length byte and the transform: the least a record takes.
constexpr size_t kSmallestRecord = 1 + 36;
constexpr int kTagMax = kLayoutObjectNameMax;

// Rounds up to a multiple of 16: 20 becomes 32, and 32 stays 32.
size_t Align16(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }

// A block of bytes of the area, reserved and taken at once; null when the
// size does not fit the area's 32-bit sizes or the memory cannot be had.
uint8_t* TakeArea(const char* area, size_t bytes) {
  if (bytes == 0 || bytes > static_cast<size_t>(INT32_MAX)) return nullptr;
  CGameMem* mem = GetGameMem();
  mem->ReserveMain(area, static_cast<int32_t>(bytes), 16);
  return static_cast<uint8_t*>(mem->AllocInArea(area, static_cast<int32_t>(bytes), 1));
}

// Stops at the first value that cannot be read; the values before it are already in out, so
// callers must not use the array after false.
bool Floats(LayoutCursor* in, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    if (!in->F32(&out[i])) return false;
  }
  return true;
}

// The tag in front of the cursor when it is `tag`: the cursor moves past
// it. Anything else leaves the cursor: the bytes may be the next record's
// head, whose name may be longer than a tag may be; a tag outside the
// format then fails as the next record's name.
bool Tag(const uint8_t** p, const uint8_t* end, const char* tag, bool* matched) {
  const uint8_t* after = MatchLayoutLabel(*p, end, tag, kTagMax, matched);
  if (after == nullptr) {
    *matched = false;
    return true;
  }
  *p = after;
  return true;
}

// The family has no kinds and no sections: it lends ReadLayoutHeader the name limit, and
// ParseObject reads the sections itself.
const StageLayoutFamily& ObjectFamily() {
  static const StageLayoutFamily family{nullptr, 0, kLayoutObjectNameMax, nullptr, 0};
  return family;
}

}  // namespace

void FieldObjectNameTable::Clear() {
  std::memset(names, 0, sizeof names);
  // Index 0 is a real chunk, so "none" has to be -1 and cannot come from a memset to zero.
  for (auto& kinds : chunks) kinds[0] = kinds[1] = kinds[2] = -1;
  std::memset(chunk_restricted, 0, sizeof chunk_restricted);
  std::memset(grid_restricted, 0, sizeof grid_restricted);
  count = 0;
}

// The index found here is also the index of the name's grid in grids_.
int FieldObjectNameTable::Find(const char* name) const {
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(names[i], name) == 0) return i;
  }
  return -1;
}

CFieldObjectCtrl::CFieldObjectCtrl() = default;

// The objects live in the controller's areas, which Release frees with
// them; the destructor leaves both alone.
CFieldObjectCtrl::~CFieldObjectCtrl() = default;

// Forgets the pointers and counts without freeing anything, so Release must destroy and free what
// they refer to around this call. A list set through SetCollisionObjects is dropped as well.
void CFieldObjectCtrl::ClearFields() {
  objects_ = nullptr;
  pool_count_ = built_count_ = 0;
  record_ = {};
  matrices_ = model_work_ = damage_work_ = nullptr;
  grids_ = nullptr;
  name_count_ = 0;
  given_ = nullptr;
  given_count_ = 0;
  given_grids_ = nullptr;
  given_grid_count_ = 0;
}

void CFieldObjectCtrl::Init() { ClearFields(); }

// ------------------------------------------------------------- the records

const uint8_t* CFieldObjectCtrl::ParseObject(const uint8_t* data, const uint8_t* end,
                                             FieldObjectLayout* layout, FieldObjectParams* params,
                                             char* name) {
  // Sections are optional but come in one fixed order, from Box to CameraOut, because each label
  // is tested once. A section out of order stays unread and is then taken for the head of the next
  // record.
  StageLayoutRecord head;
  const uint8_t* p = ReadLayoutHeader(data, end, ObjectFamily(), &head);
  if (p == nullptr) return nullptr;
  // Copies the whole name field, so the caller's buffer must be at least that large.
  std::memcpy(name, head.name, sizeof head.name);
  layout->position = head.position;
  layout->rotation = head.rotation;
  layout->scale = head.scale;
  const Float4& s = head.scale;
  bool on = false;

  // The shapes: a later one replaces an earlier one. Offsets are not used.
  if (!Tag(&p, end, "Box", &on)) return nullptr;
  if (on) {
    LayoutCursor in(p, end);
    float v[6];
    if (!Floats(&in, v, 6)) return nullptr;
    p = in.Position();
    params->shape_kind = kShapeOrientedBox;
    // v[0] to v[2] are the offsets. x and z are scaled by 0.75 in all, y is not: a size of 4 on
    // both x and y with scale 2 gives half sizes of 6 and 8.
    params->box_half = {v[3] * 1.5f * 0.5f * s.x, v[4] * s.y, v[5] * 1.5f * 0.5f * s.z, 0.0f};
    params->push_weight = 50.0f;
  }
  if (!Tag(&p, end, "Sphere", &on)) return nullptr;
  if (on) {
    LayoutCursor in(p, end);
    float v[4];
    if (!Floats(&in, v, 4)) return nullptr;
    p = in.Position();
    params->shape_kind = kShapeSphere;
    // The radius follows the x scale alone: 2 with an x scale of 1 gives 3.
    params->radius = v[3] * 1.5f * s.x;
    params->push_weight = 50.0f;
  }
  if (!Tag(&p, end, "Capsule", &on)) return nullptr;
  if (on) {
    LayoutCursor in(p, end);
    float v[5];
    if (!Floats(&in, v, 5)) return nullptr;
    p = in.Position();
    params->shape_kind = kShapeCapsule;
    // The height follows the y scale without the factor 1.5; the radius follows the x scale with
    // it.
    params->height = v[3] * s.y;
    params->radius = v[4] * 1.5f * s.x;
    params->push_weight = 50.0f;
  }
  if (!Tag(&p, end, "ObjectOut", &on)) return nullptr;
  if (on) {
    LayoutCursor in(p, end);
    uint8_t flag = 0;
    if (!in.U8(&flag)) return nullptr;
    layout->has_object = 1;
    // With flag 0 the section is this single byte: the four numbers are missing from the data and
    // must not be read.
    if (flag != 0) {
      int32_t hp = 0, event = 0, kind = 0, spare = 0;
      if (!in.I32(&hp) || !in.I32(&event) || !in.I32(&kind) || !in.I32(&spare)) return nullptr;
      // Break kinds without an entry in the effect table are outside the
      // format; -1 is none.
      if (kind < -1 || kind > 3) return nullptr;
      params->attackable = 1;
      params->hit_points = static_cast<float>(hp);
      layout->event_number = event;
      params->break_kind = static_cast<int16_t>(kind);
      params->spare = static_cast<int16_t>(spare);
    }
    p = in.Position();
  }
  if (!Tag(&p, end, "EffectOut", &on)) return nullptr;
  if (on) {
    LayoutCursor in(p, end);
    int32_t index = 0;
    uint8_t unused = 0;
    if (!in.I32(&index) || !in.U8(&unused)) return nullptr;
    if (index < -1 || index > 1) return nullptr;
    layout->has_effect = 1;
    params->effect_index = static_cast<int16_t>(index);
    p = in.Position();
  }
  if (!Tag(&p, end, "AppearOut", &on)) return nullptr;
  // p is replaced only when the label matched; otherwise the short circuit keeps the current
  // position for the next section.
  if (on && (p = ParseEventLink(p, end, &layout->appear[0])) == nullptr) return nullptr;
  if (!Tag(&p, end, "AppearOut2", &on)) return nullptr;
  if (on) {
    LayoutCursor in(p, end);
    int32_t combine = 0;
    if (!in.I32(&combine) || (p = ParseEventLink(in.Position(), end, &layout->appear[1])) == nullptr)
      return nullptr;
    // The combine mode stands before the link in the data but is stored after the link has been
    // parsed.
    layout->appear[1].combine_mode = combine;
  }
  if (!Tag(&p, end, "EndOut", &on)) return nullptr;
  if (on && (p = ParseEventEndLink(p, end, &layout->end)) == nullptr) return nullptr;
  if (!Tag(&p, end, "CameraOut", &on)) return nullptr;
  if (on) {
    LayoutCursor in(p, end);
    uint8_t unused = 0;
    if (!in.U8(&unused)) return nullptr;
    // Build hands this to ShareName, where it keeps the name's chunks and grid from being marked
    // restricted.
    layout->has_camera = 1;
    p = in.Position();
  }
  return p;
}

// ------------------------------------------------------------------- build

void CFieldObjectCtrl::ShareName(FieldObjectNameTable* table, int n, const CatAssetInfo* slot,
                                 bool camera_section) {
  // Runs once for a new name, and the results serve later objects of that name too. The slot and
  // the camera section of the first object therefore decide for all of them.
  const char* name = table->names[n];
  char entry[FieldObjectNameTable::kNameBytes + 8];
  int32_t size = 0;
  std::snprintf(entry, sizeof entry, "%s_i", name);
  const bool plain_grid = GetCatData(slot, entry, 0, &size) != nullptr;
  std::snprintf(entry, sizeof entry, "%s_ic", name);
  // The grid is restricted when just the "_ic" entry exists; a plain "_i" entry takes precedence.
  if (!plain_grid && GetCatData(slot, entry, 0, &size) != nullptr && !camera_section)
    table->grid_restricted[n] = 1;
  TouchPolyStore* store = GetTouchPolyStore();
  for (int kind = 0; kind < 3; ++kind) {
    std::snprintf(entry, sizeof entry, "%s_%s", name, kKindLetters[kind]);
    size = 0;
    const uint8_t* chunk = GetCatData(slot, entry, 0, &size);
    if (chunk == nullptr) {
      // The restricted form is tried when the plain one is missing: for "door" and walls, "door_w"
      // first, then "door_wc".
      std::snprintf(entry, sizeof entry, "%s_%sc", name, kKindLetters[kind]);
      chunk = GetCatData(slot, entry, 0, &size);
      if (chunk != nullptr && !camera_section) table->chunk_restricted[n][kind] = 1;
    }
    table->chunks[n][kind] =
        chunk != nullptr && size >= 0 ? store->AddChunk(chunk, static_cast<size_t>(size)) : -1;
  }
}

void CFieldObjectCtrl::BuildGrids(const FieldObjectNameTable& table) {
  if (table.count <= 0) return;
  const size_t bytes = Align16(sizeof(GroundGrid)) * static_cast<size_t>(table.count);
  uint8_t* memory = TakeArea(kGridArea, bytes);
  if (memory == nullptr) return;
  grids_ = reinterpret_cast<GroundGrid*>(memory);
  // Grid n belongs to name n of the table, the same number the objects hold as their grid index.
  name_count_ = table.count;
  CFieldCtrl* field = record_.field;
  CatAssetInfo* const slots[2] = {field != nullptr ? field->GetFieldChunk() : nullptr,
                                  field != nullptr ? field->GetCommonChunk() : nullptr};
  for (int n = 0; n < table.count; ++n) {
    // A grid is constructed even when no data is found for it, since Release destroys name_count_
    // grids. One that stays unloaded is passed over by GetGroundHeight.
    GroundGrid* grid = new (memory + Align16(sizeof(GroundGrid)) * static_cast<size_t>(n)) GroundGrid();
    bool loaded = false;
    // The field's own chunk comes before the common one, and within a chunk "i" before "ic"; the
    // first grid that loads ends the search.
    for (int s = 0; s < 2 && !loaded; ++s) {
      for (const char* suffix : {"i", "ic"}) {
        if (loaded || slots[s] == nullptr) continue;
        char entry[FieldObjectNameTable::kNameBytes + 8];
        std::snprintf(entry, sizeof entry, "%s_%s", table.names[n], suffix);
        int32_t size = 0;
        const uint8_t* data = GetCatData(slots[s], entry, 0, &size);
        if (data != nullptr && size >= 0)
          loaded = grid->Load(data, static_cast<size_t>(size)) && grid->IsLoaded();
      }
    }
  }
}

void CFieldObjectCtrl::Build(const FieldObjectBuildRecord& record) {
  FieldObjectLayout layout;
  // These three are set once for the whole build, although ClearRecord runs again for each record.
  layout.camera_manager = record.camera_manager;
  layout.items = record.items;
  layout.field = record.field;
  layout.ClearRecord();
  record_ = record;
  // The block starts with a 4-byte count. Without one the controller stays empty but keeps the
  // build record.
  if (record.layout == nullptr || record.layout_size < 4) return;
  int32_t count = 0;
  std::memcpy(&count, record.layout, 4);
  if (count <= 0) return;
  // The areas are sized by the count: never more records than the data
  // can hold.
  const size_t room = (record.layout_size - 4) / kSmallestRecord;
  // Example: a block of 78 bytes leaves 74 after the count, room for two records of 37 bytes, so a
  // count of 5 is cut to 2.
  if (static_cast<size_t>(count) > room) {
    std::fprintf(stderr, "quorvale: the field-object data counts %d records but holds room for at most %zu\n",
                 count, room);
    count = static_cast<int32_t>(room);
    if (count <= 0) return;
  }
  const auto n = static_cast<size_t>(count);

  uint8_t* matrices = TakeArea(kMatrixArea, n * FieldObjectLayout::kMatrixBytes);
  uint8_t* pool = TakeArea(kObjectArea, n * sizeof(CObjectBase));
  // Nothing has been constructed yet and pool_count_ is still 0, so a later Release destroys no
  // object but still frees the areas by name.
  if (matrices == nullptr || pool == nullptr) return;
  CCasts::Create(count, nullptr, 0);
  matrices_ = matrices;
  objects_ = reinterpret_cast<CObjectBase*>(pool);
  for (size_t k = 0; k < n; ++k) {
    CObjectBase* object = new (pool + sizeof(CObjectBase) * k) CObjectBase();
    object->Reset();
  }
  // Set once the whole pool is constructed and before the next early returns, so Release destroys
  // exactly the objects that exist.
  pool_count_ = count;

  const size_t model_bytes = Align16(static_cast<size_t>(objects_[0].GetWorkSize(1, nullptr)));
  const size_t damage_bytes = Align16(static_cast<size_t>(CCasts::GetWorkSize(kDamageEntries)));
  // Dividing the limit by n tests the products below without overflowing them.
  if (model_bytes > static_cast<size_t>(INT32_MAX) / n || damage_bytes > static_cast<size_t>(INT32_MAX) / n)
    return;
  model_work_ = TakeArea(kModelArea, model_bytes * n);
  damage_work_ = TakeArea(kDamageArea, damage_bytes * n);
  if (model_work_ == nullptr || damage_work_ == nullptr) return;

  // Lives only while building.
  auto table = std::make_unique<FieldObjectNameTable>();
  table->Clear();
  const uint8_t* p = record.layout + 4;
  const uint8_t* end = record.layout + record.layout_size;
  int k = 0;
  for (int32_t r = 0; r < count; ++r) {
    // r counts records and k counts finished objects. k moves on at the end of the loop body, so
    // finished objects stand without gaps at the front of the pool.
    CObjectBase* object = &objects_[k];
    const size_t at = static_cast<size_t>(k);
    object->SetupModels(1, model_work_ + at * model_bytes, static_cast<int>(model_bytes), nullptr);
    object->CreateDamageRecord(kDamageEntries, reinterpret_cast<CCast**>(damage_work_ + at * damage_bytes));
    FieldObjectParams params;
    params.Clear();
    layout.ClearRecord();
    char name[FieldObjectNameTable::kNameBytes] = {};
    p = ParseObject(p, end, &layout, &params, name);
    // Records vary in length, so after a failed one the start of the next is unknown and the loop
    // has to end.
    if (p == nullptr) {
      std::fprintf(stderr, "quorvale: field-object record %d is outside the format; the block stops there\n",
                   r);
      object->Release();
      object->Reset();
      break;
    }
    layout.matrix_buffer = matrices_ + at * FieldObjectLayout::kMatrixBytes;
    layout.matrix_size = FieldObjectLayout::kMatrixBytes;
    int index = table->Find(name);
    // A full table matters for a new name only; records that repeat a known name still pass.
    if (index < 0 && table->count >= FieldObjectNameTable::kMaxNames) {
      std::fprintf(stderr, "quorvale: field-object record %d names a model past the %d the stage allows\n", r,
                   FieldObjectNameTable::kMaxNames);
      object->Release();
      object->Reset();
      break;
    }
    const CatAssetInfo* slot = object->SetupByName(layout, &params, name);
    // The place is not used up: if the second of three records finds no model, the third is built
    // in place 1.
    if (slot == nullptr) continue;
    // The update passes and the pool queries compare Get(i) with the pool object, so a place that
    // was not registered is skipped there.
    Register(object, k);
    object->SetMaxHp(params.hit_points);
    object->SetHp(params.hit_points);
    object->SetLinkedObject(nullptr);
    if (index < 0) {
      index = table->count++;
      // The name must be in the table before ShareName, which reads it from there.
      std::memcpy(table->names[index], name, sizeof name);
      ShareName(table.get(), index, slot, layout.has_camera != 0);
    }
    object->SetGridIndex(index);
    object->SetGridRestricted(table->grid_restricted[index] != 0);
    for (int kind = 0; kind < 3; ++kind) {
      object->SetTouchChunkIndex(kind, table->chunks[index][kind]);
      object->SetChunkRestricted(kind, table->chunk_restricted[index][kind] != 0);
    }
    built_count_ = ++k;
  }
  // Waits for the final number of names. It also runs after the loop stopped early, so the objects
  // built until then get their grids.
  BuildGrids(*table);
}

// ------------------------------------------------------ the events' passes

void CFieldObjectCtrl::UpdateEnd(const Float4* point, CEventCtrl* events) {
  for (int i = 0; i < pool_count_; ++i) {
    // No state is tested first, so Open is called in each pass in which the end link holds.
    if (Get(i) == &objects_[i] && objects_[i].CheckEndLink(point, events)) objects_[i].Open();
  }
}

void CFieldObjectCtrl::UpdateAppear(const Float4* point, CEventCtrl* events) {
  for (int i = 0; i < pool_count_; ++i) {
    CObjectBase& object = objects_[i];
    // Objects already shown are skipped before their links are checked.
    if (Get(i) == &object && !object.IsShown() && object.CheckAppearLinks(point, events)) object.Appear();
  }
}

// ---------------------------------------------------------------- restart

void CFieldObjectCtrl::Restart() { RestoreAll(); }

void CFieldObjectCtrl::RestoreAll() {
  for (int i = 0; i < pool_count_; ++i) objects_[i].RestoreInitialState();
}

void CFieldObjectCtrl::Release() {
  // The destructors are called by hand because the objects were constructed inside an area. They
  // must run before the areas are released below.
  for (int i = 0; i < pool_count_; ++i) {
    objects_[i].Release();
    objects_[i].~CObjectBase();
  }
  for (int i = 0; i < name_count_; ++i) grids_[i].~GroundGrid();
  CCasts::Release();
  // The counts are 0 from here on, so a second Release destroys nothing.
  ClearFields();
  CGameMem* mem = GetGameMem();
  for (const char* area : {kMatrixArea, kObjectArea, kModelArea, kDamageArea, kGridArea})
    mem->ReleaseArea(area);
}

// ---------------------------------------------------------------- queries

CObjectBase* CFieldObjectCtrl::GetPoolObject(int i) const {
  // Unlike GetCollision, this also returns places that were not registered.
  return i >= 0 && i < pool_count_ ? &objects_[i] : nullptr;
}

const GroundGrid* CFieldObjectCtrl::GetGrid(int i) const {
  return i >= 0 && i < name_count_ ? &grids_[i] : nullptr;
}

// ------------------------------------------------------- world collision

void CFieldObjectCtrl::SetCollisionObjects(const FieldObjectCollision* objects, int count,
                                           const GroundGrid* grids, int grid_count) {
  // The arrays are kept by pointer, so the caller must keep them alive while they are set. A null
  // list switches the queries back to the pool; a non-null list with count 0 stays in force and
  // makes them find nothing.
  given_ = objects;
  given_count_ = objects != nullptr && count > 0 ? count : 0;
  given_grids_ = grids;
  given_grid_count_ = grids != nullptr && grid_count > 0 ? grid_count : 0;
}

int CFieldObjectCtrl::GetObjectCount() const { return given_ != nullptr ? given_count_ : pool_count_; }

bool CFieldObjectCtrl::GetCollision(int i, FieldObjectCollision* out) const {
  *out = FieldObjectCollision{};
  if (given_ != nullptr) {
    if (i < 0 || i >= given_count_) return false;
    *out = given_[i];
    return true;
  }
  // Unregistered places fail like an index out of range, with *out left at its defaults.
  const CObjectBase* object = i >= 0 && i < pool_count_ && Get(i) == &objects_[i] ? &objects_[i] : nullptr;
  if (object == nullptr) return false;
  out->exists = true;
  out->collision_on = object->IsActive();
  out->bounds_min = object->GetBoundsCorner(0);
  out->bounds_max = object->GetBoundsCorner(1);
  object->GetWorldMatrix(&out->world);
  for (int kind = 0; kind < 3; ++kind) {
    out->touch_chunk[kind] = object->GetTouchChunkIndex(kind);
    out->touch_restricted[kind] = object->IsChunkRestricted(kind);
  }
  out->grid = object->GetGridIndex();
  out->grid_restricted = object->IsGridRestricted();
  return true;
}

const GroundGrid* CFieldObjectCtrl::GridOf(int i) const {
  // Grid indices belong to their source: those of a given list refer to the given grids, those of
  // the pool to the grids built here.
  if (given_ != nullptr) return i >= 0 && i < given_grid_count_ ? &given_grids_[i] : nullptr;
  return GetGrid(i);
}

// Calls visit with the index and world matrix of the matching part of objects whose bounds hold
// the point, until visit returns false. part is kGridPart or a touch kind from 0 to 2, which
// indexes the chunk arrays directly and so must be checked by the caller.
template <typename Visit>
void CFieldObjectCtrl::VisitParts(int part, bool restricted_only, const Float4& point, Visit visit) const {
  auto within = [&point](const Float4& lo, const Float4& hi) {
    // Height is ignored and the upper edge is left out: with bounds from 0 to 10, 0 is inside and
    // 10 is not, so of two boxes that touch just one holds the border.
    return lo.x <= point.x && point.x < hi.x && lo.z <= point.z && point.z < hi.z;
  };
  if (given_ != nullptr) {
    for (int i = 0; i < given_count_; ++i) {
      const FieldObjectCollision& object = given_[i];
      if (!within(object.bounds_min, object.bounds_max)) continue;
      const int index = part == kGridPart ? object.grid : object.touch_chunk[part];
      const bool restricted = part == kGridPart ? object.grid_restricted : object.touch_restricted[part];
      if (!object.exists || !object.collision_on || index < 0 || (restricted_only && !restricted)) continue;
      if (!visit(index, object.world)) return;
    }
    return;
  }
  Matrix44 world;
  for (int i = 0; i < pool_count_; ++i) {
    const CObjectBase* object = &objects_[i];
    if (Get(i) != object || !within(object->GetBoundsCorner(0), object->GetBoundsCorner(1))) continue;
    const int index = part == kGridPart ? object->GetGridIndex() : object->GetTouchChunkIndex(part);
    const bool restricted = part == kGridPart ? object->IsGridRestricted() : object->IsChunkRestricted(part);
    if (!object->IsActive() || index < 0 || (restricted_only && !restricted)) continue;
    // Fetched after the tests, so objects that are skipped cost no matrix copy.
    object->GetWorldMatrix(&world);
    if (!visit(index, world)) return;
  }
}

float CFieldObjectCtrl::GetGroundHeight(const Float4& point, int32_t* attribute, const Float4*,
                                        bool restricted_only) const {
  float best = kNoGround;
  VisitParts(kGridPart, restricted_only, point, [&](int index, const Matrix44& world) {
    const GroundGrid* grid = GridOf(index);
    if (grid == nullptr || !grid->IsLoaded()) return true;
    const float h = grid->GetHeightAt(point, attribute, &world);
    // The highest ground wins: of -70000, 3 and 8 the first is ignored and 8 is returned. With
    // nothing accepted the result is kNoGround.
    if (h >= kGroundFloor && h > best) best = h;
    return true;
  });
  return best;
}

void CFieldObjectCtrl::HitObjects(CollisionHit* hit, const Float4& from, const Float4& to,
                                  const Float4& reference, int kind, const SweepQuery* move,
                                  uint32_t exclude_mask, const Float4*, bool restricted_only) const {
  hit->bHit = 0;
  if (kind < 0 || kind > 2) return;
  // Without a move the wall test uses a radius of 50 and is not limited to a single ray.
  const float radius = move != nullptr ? move->fRadius : 50.0f;
  const bool single_ray = move != nullptr && move->bCoarse != 0;
  TouchPolyStore* store = GetTouchPolyStore();
  CollisionHit candidate;
  VisitParts(kind, restricted_only, reference, [&](int index, const Matrix44& world) {
    ChunkSpace space;
    if (!store->SetChunkMatrix(world, index, &space)) return true;
    if (kind == kTouchWalls) {
      store->HitWall(&candidate, from, to, radius, index, exclude_mask, single_ray, &space);
    } else if (kind == kTouchCeilings) {
      store->HitCeiling(&candidate, from, to, index, &space);
    } else {
      store->HitGround(&candidate, from, to, index, &space);
    }
    if (candidate.bHit == 0) return true;
    // Keeps the hit whose stop point is nearest to the reference. Squared distances order the same
    // way as distances, and on a tie the earlier object stays.
    if (hit->bHit == 0 ||
        DistanceSquared(candidate.vStop, reference) < DistanceSquared(hit->vStop, reference)) {
      *hit = candidate;
    }
    return true;
  });
}

void CFieldObjectCtrl::CollectFloors(CollisionHit* list, int capacity, const Float4& point, int mode,
                                     bool restricted_only) const {
  if (list == nullptr || capacity <= 0) return;
  // Marks the list as empty first, so the caller can read it even when no object is visited.
  list[0].bHit = 0;
  TouchPolyStore* store = GetTouchPolyStore();
  VisitParts(kTouchGround, restricted_only, point, [&](int index, const Matrix44& world) {
    ChunkSpace space;
    if (!store->SetChunkMatrix(world, index, &space)) return true;
    const int found = mode == 0 ? store->CollectBelow(list, capacity, point, index, &space)
                                : store->CollectBelowAndAbove(list, capacity, point, index, &space);
    TouchPolyStore::SortHits(list, found);
    // Ends the walk at the first object that gives a floor. The next one would write to the same
    // list from its start, so floors of several objects are not merged.
    return list[0].bHit == 0;
  });
}
