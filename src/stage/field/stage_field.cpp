/*
 * Builds the field's models, collision chunks and ground grid from the "FIELD" package slot, then
 * answers height, wall, ceiling and floor queries against them, adding the field objects' answers
 * on request. Init must come before LoadPackage, and Build needs the loaded slot. Build places its
 * objects in named memory areas that ReleaseField later empties. The locks made by Init guard the
 * queries by kind. ResolveCharacterCollision combines these queries into one corrected character
 * move, which projectile sweeps reuse. Colour fades and the vanish steps act beside this on the
 * same controller.
 */
#include "stage/field/stage_field.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "cast/cast.h"
#include "cast/effect_request.h"
#include "cast/sweep_query.h"
#include "chara/character/character.h"
#include "chara/stage_services.h"
#include "effect/fx3_ctrl.h"
#include "graphics/cat_objects.h"
#include "graphics/screen/blur.h"
#include "stage/field/collision_math.h"
#include "stage/field/field.h"
#include "stage/field/field_object_ctrl.h"
#include "stage/field/ground_grid.h"
#include "stage/field/touch_poly_store.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"
#include "system/task.h"

using namespace collision_math;

namespace {

// The same text serves twice: here as the table hashed for the file lookup, below as the label of
// the package slot.
constexpr const char* kFieldTable = "FIELD";
constexpr const char* kFieldLabel = "FIELD";
constexpr const char* kCommonLabel = "COMMON";
// ReleaseField frees the areas by these names, so a new area has to join its list as well.
constexpr const char* kFieldArea = "FIELD_MEM";
constexpr const char* kCommonArea = "FIELD_COM_MEM";
constexpr const char* kMatrixArea = "FLD_MTX_MEM";
constexpr const char* kObjectArea = "FLD_OBJ_MEM";
constexpr const char* kModelArea = "FLD_MDL_MEM";
constexpr const char* kGridArea = "FLD_IMG_MEM";
// Two matrices per field model.
constexpr size_t kMatrixBytesPerModel = 128;

// Adds 15 and clears the low four bits, so 32 stays 32 and 33 becomes 48.
size_t Align16(size_t n) { return (n + 15) & ~static_cast<size_t>(15); }

// Heights below this count as no ground where field and object heights meet.
constexpr float kGroundFloor = -65536.0f;
constexpr float kHalfPi = 1.57079632679f;
constexpr int kFloorListSize = 8;

// The three projectile functions share this query, so they sweep with the same switches and differ
// only in what they ask of the field.
SweepQuery SweepShot(const Float4* start, const Float4* end, float radius) {
  SweepQuery shot;
  shot.Clear();
  shot.Set(*start, *end, nullptr, radius, 1, 0, 0, 0.0f);
  return shot;
}

Float4 Raised(const Float4& p, float h) { return {p.x, p.y + h, p.z, p.w}; }

// Components below the floor set to 0, then the whole made unit length.
Float4 CleanedUnit(const Float4& v, const Float4& gauge, float floor) {
  // The floor is tested on the gauge while the value comes from v. With v as its own gauge and a
  // floor of 0.1, (0.99, 0.05, 0.08) becomes (1, 0, 0).
  return Unit({std::fabs(gauge.x) < floor ? 0.0f : v.x, std::fabs(gauge.y) < floor ? 0.0f : v.y,
               std::fabs(gauge.z) < floor ? 0.0f : v.z, 0.0f});
}

}  // namespace

// With take false the pointer stays null and the destructor unlocks nothing. GetGroundHeight
// relies on this when its caller already holds another lock.
CFieldCtrl::Hold::Hold(CFieldCtrl* field, int lock, bool take)
    : lock_(take ? &field->locks_[lock] : nullptr) {
  if (lock_ != nullptr) lock_->Lock();
}

CFieldCtrl::Hold::~Hold() {
  if (lock_ != nullptr) lock_->Unlock();
}

CFieldCtrl::CFieldCtrl() { ClearField(); }

// A controller dropped without its Release still gives its package
// holder's work area back.
CFieldCtrl::~CFieldCtrl() {
  if (package_.GetSlotCount() > 0) package_.Release();
}

// Forgets pointers and frees nothing. ReleaseField has to destroy the models first, because
// pool_count_ is lost here. The package, the effect handle and the objects pointer are left alone.
void CFieldCtrl::ClearField() {
  models_ = nullptr;
  model_count_ = pool_count_ = 0;
  field_data_ = nullptr;
  field_data_size_ = 0;
  matrices_ = model_work_ = nullptr;
  vanish_state_ = kVanishOff;
  vanish_character_ = nullptr;
  hidden_.store(0);
  ground_grid_ = nullptr;
}

void CFieldCtrl::Init() {
  ClearField();
  // Init may run again on a controller that still has slots; the old holder gives them up before
  // it is set up anew.
  if (package_.GetSlotCount() > 0) package_.Release();
  package_.Init();
  package_.MakeBuff(2);
  package_.FindSlot(kFieldLabel);
  package_.FindSlot(kCommonLabel);
  package_entry_ = nullptr;
  vanish_effect_ = -1;
  // ReleaseField closes these locks, so Init has to run again before the field is rebuilt and
  // queried.
  for (CMutex& lock : locks_) lock.Create();
}

// Looks the package up by table, field hash and a number of at least two digits, so 7 is hashed as
// "07". True means that the load was requested, not that the data is there.
bool CFieldCtrl::LoadPackage(uint32_t field_hash, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%02d", number);
  const FileNameEntry* entry = FileDbFindPath(HashName(kFieldTable), field_hash, HashName(digits), 0, 0);
  CatAssetInfo* slot = package_.FindSlot(kFieldLabel);
  // Cleared before the checks, so after a failed call GetPackagePath gives null and not the path
  // of the previous package.
  package_entry_ = nullptr;
  if (entry == nullptr || slot == nullptr) return false;
  package_entry_ = entry;
  RequestCatLoad(entry, slot, GetGameMem()->FindArea(kFieldArea), nullptr);
  return true;
}

const char* CFieldCtrl::GetPackagePath() const {
  return package_entry_ != nullptr ? package_entry_->path : nullptr;
}

CatAssetInfo* CFieldCtrl::GetFieldChunk() { return package_.FindLabelledSlot(kFieldLabel); }
CatAssetInfo* CFieldCtrl::GetCommonChunk() { return package_.FindLabelledSlot(kCommonLabel); }

// Here k is the package entry, while the model is whichever one the caller has free. Every failure
// returns before the model is touched, so Build can offer the same model to the next entry.
bool CFieldCtrl::BuildFieldModel(CField* model, uint8_t* matrix_buffer, int k, char* name_out,
                                 int name_size) {
  CatAssetInfo* slot = GetFieldChunk();
  const char* name = nullptr;
  GetCatEntry(slot, k, kCatModel, nullptr, &name);
  if (name == nullptr) return false;
  // A name that does not fit its buffer is outside the package format.
  const size_t length = strnlen(name, static_cast<size_t>(name_size));
  // strnlen stops at name_size, so a name with no terminator within that many bytes fails here
  // too. Past this test, length + 1 bytes fit the buffer with the terminator.
  if (length >= static_cast<size_t>(name_size)) return false;
  std::memcpy(name_out, name, length + 1);
  CRmd_Toon* rmd = GetCatModel(slot, name_out, 0);
  // An entry whose data built no model has none to draw.
  if (rmd == nullptr || !rmd->IsLoaded()) return false;
  rmd->SetMode(2);
  int32_t anim_size = 0;
  const uint8_t* anim = GetCatMatAnim(slot, name_out, 0, &anim_size);
  CRmo* motion = GetCatMotion(slot, name_out, 0);
  CastModelParams params;
  params.Init();
  params.entry = 0;
  params.model = rmd;
  params.texture_set = GetCatTexture(slot, name_out, 0);
  params.material_animation = anim;
  params.work_buffer = matrix_buffer;
  params.work_size = kMatrixBytesPerModel;
  model->LoadModel(params);
  Float4 position{0.0f, 0.0f, 0.0f, 0.0f};
  model->SetPosition(position);
  model->SetScale({1.0f, 1.0f, 1.0f, 1.0f});
  model->SetRotation({0.0f, 0.0f, 0.0f, 0.0f});
  model->SetModelOption(0);
  model->SetDrawGroup(FieldDrawGroupOfName(name_out));
  if (ModelInstance* m = model->GetModel(0)) m->ResetModelState(0);
  model->SetModelFlag(model->GetModelOption());
  if (motion != nullptr) model->SetMotion(motion, true, 0.0f, -1.0f, 1.0f, 0.0f, -1.0f, 0);
  if (anim != nullptr && anim_size > 0) {
    model->PlayMatAnim(anim, static_cast<size_t>(anim_size), 0.0f, -1.0f, 1.0f);
  }
  return true;
}

// Looks up the entries "<base>_W", "_R", "_G" and "_I" that belong to a model name. The chunk
// indexes go to models_[0] whichever model named them, because HitField and CollectFieldFloors ask
// only the first model.
void CFieldCtrl::AddModelChunks(const char* name) {
  CatAssetInfo* slot = GetFieldChunk();
  char base[kModelNameBytes];
  if (!FieldChunkBase(name, base, sizeof base)) return;
  // The eight extra bytes take the two-character suffix, so the longest base is not cut short.
  char entry[kModelNameBytes + 8];
  // The order is the touch kind used as the index: 0 walls, 1 ceilings, 2 ground. Reordering the
  // letters would send queries to the wrong chunks.
  const char* const kinds[] = {"W", "R", "G"};
  TouchPolyStore* store = GetTouchPolyStore();
  for (int kind = 0; kind < 3; ++kind) {
    std::snprintf(entry, sizeof entry, "%s_%s", base, kinds[kind]);
    int32_t size = 0;
    const uint8_t* chunk = GetCatData(slot, entry, 0, &size);
    if (chunk == nullptr || size < 0) continue;
    models_[0].SetTouchChunkIndex(kind, store->AddChunk(chunk, static_cast<size_t>(size)));
  }
  // The grid answers GetGroundHeight, while the "_G" polygons answer ground hits with a contact
  // and a normal. The two are separate data for the same ground.
  std::snprintf(entry, sizeof entry, "%s_I", base);
  int32_t size = 0;
  const uint8_t* grid = GetCatData(slot, entry, 0, &size);
  if (grid != nullptr && size >= 0) ground_grid_->Load(grid, static_cast<size_t>(size));
}

void CFieldCtrl::Build(const uint8_t* data, size_t size) {
  CatAssetInfo* slot = GetFieldChunk();
  BuildCatObjects(slot);
  field_data_ = data;
  field_data_size_ = size;
  const int count = CountSlotModels(slot, nullptr);
  if (count <= 0) return;
  CGameMem* mem = GetGameMem();
  const auto n = static_cast<size_t>(count);
  // Sizes that do not fit the areas' 32-bit sizes build nothing.
  if (n > static_cast<size_t>(INT32_MAX) / (sizeof(CField) + kMatrixBytesPerModel)) return;
  const auto matrix_bytes = static_cast<int32_t>(n * kMatrixBytesPerModel);
  const auto object_bytes = static_cast<int32_t>(n * sizeof(CField));
  mem->ReserveMain(kMatrixArea, matrix_bytes, 16);
  mem->ReserveMain(kObjectArea, object_bytes, 16);
  auto* matrices = static_cast<uint8_t*>(mem->AllocInArea(kMatrixArea, matrix_bytes, 1));
  auto* objects = static_cast<uint8_t*>(mem->AllocInArea(kObjectArea, object_bytes, 1));
  // Nothing has been constructed yet, so returning is enough: an area already reserved is freed by
  // name in ReleaseField.
  if (matrices == nullptr || objects == nullptr) return;
  CCasts::Create(count, nullptr, 0);
  // Drops the chunks of the previous field before AddModelChunks adds new ones; indexes handed out
  // earlier mean nothing after this.
  GetTouchPolyStore()->Clear();
  matrices_ = matrices;
  models_ = reinterpret_cast<CField*>(objects);
  for (int k = 0; k < count; ++k) {
    CField* model = new (objects + sizeof(CField) * static_cast<size_t>(k)) CField();
    model->Reset();
  }
  // pool_count_ counts constructed objects, model_count_ those that received a model. It is set
  // before the returns below so that ReleaseField still destroys the pool when a later allocation
  // fails.
  pool_count_ = count;

  // Rounding one model's work size up keeps each block in the shared area 16-byte aligned: 1000
  // bytes become 1008, and three models take 3024.
  const int work = static_cast<int>(Align16(static_cast<size_t>(models_[0].GetWorkSize(1, nullptr))));
  // Tested by division because the product itself could exceed the area's 32-bit size.
  if (static_cast<size_t>(work) > static_cast<size_t>(INT32_MAX) / n) return;
  const auto work_bytes = static_cast<int32_t>(static_cast<size_t>(work) * n);
  mem->ReserveMain(kModelArea, work_bytes, 16);
  model_work_ = static_cast<uint8_t*>(mem->AllocInArea(kModelArea, work_bytes, 1));
  const auto grid_bytes = static_cast<int32_t>(Align16(sizeof(GroundGrid)));
  mem->ReserveMain(kGridArea, grid_bytes, 16);
  void* grid = mem->AllocInArea(kGridArea, grid_bytes, 1);
  if (model_work_ == nullptr || grid == nullptr) return;
  ground_grid_ = new (grid) GroundGrid();

  // Each entry is tried once; one that does not build is skipped and the
  // next entry takes its field model.
  int built = 0;
  // With three entries of which the second fails, entries 0 and 2 fill models 0 and 1,
  // model_count_ ends at 2 and pool_count_ stays 3. Since built never passes k, the index stays
  // inside the pool.
  for (int k = 0; k < count; ++k) {
    CField* model = &models_[built];
    const size_t at = static_cast<size_t>(built);
    model->SetupModels(1, model_work_ + at * static_cast<size_t>(work), work, nullptr);
    char name[kModelNameBytes];
    if (!BuildFieldModel(model, matrices_ + at * kMatrixBytesPerModel, k, name, kModelNameBytes)) continue;
    Register(model, built);
    // HitField and GetGroundHeight transform by the first model's world matrix, so it is fixed
    // from the transform set above before queries can use it.
    model->FixWorldMatrix();
    ++built;
    model_count_ = built;
    AddModelChunks(name);
  }
  // The common slot adds no field models; field objects look there for a model that their own
  // package lacks.
  BuildCatObjects(GetCommonChunk());
}

// Order matters. The models go before the package slots whose data they use, and the areas go last
// because the models and the grid live in them. No query may be running, since the locks are
// closed here.
void CFieldCtrl::ReleaseField() {
  for (int i = 0; i < pool_count_; ++i) {
    models_[i].Release();
    models_[i].~CField();
  }
  package_.ReleaseSlots();
  CCasts::Release();
  // The grid was built by placement in its area, so its destructor has to be called by hand. A
  // pool above zero shows that Build ran.
  if (ground_grid_ != nullptr && pool_count_ > 0) ground_grid_->~GroundGrid();
  ClearField();
  for (CMutex& lock : locks_) lock.Close();
  CGameMem* mem = GetGameMem();
  for (const char* area : {kFieldArea, kCommonArea, kMatrixArea, kObjectArea, kModelArea, kGridArea}) {
    mem->ReleaseArea(area);
  }
}

void CFieldCtrl::Release() {
  StopVanishEffect();
  ReleaseField();
  package_.Release();
  // The object controller is not owned here, only forgotten.
  objects_ = nullptr;
}

// Takes models owned by the caller. pool_count_ is not changed, so when Build has made no pool,
// ReleaseField leaves them alone. A null array or a count below 1 gives no models.
void CFieldCtrl::SetFieldModels(CField* models, int count) {
  models_ = models;
  model_count_ = models != nullptr && count > 0 ? count : 0;
}

// Reads the grid only, never the polygons. On the early return the attribute is left as the caller
// had it.
float CFieldCtrl::GetGroundHeight(const Float4& point, int32_t* attribute, bool lock) {
  Hold hold(this, kLockGround, lock);
  const CField* model = GetFirstModel();
  if (model == nullptr || ground_grid_ == nullptr || !ground_grid_->IsLoaded()) return kNoGround;
  Matrix44 world;
  model->GetWorldMatrix(&world);
  return ground_grid_->GetHeightAt(point, attribute, &world);
}

float CFieldCtrl::GetObjectGroundHeight(const Float4& point, int32_t* attribute, const Float4* spare,
                                        bool restricted_only) {
  if (objects_ == nullptr) return kNoGround;
  return objects_->GetGroundHeight(point, attribute, spare, restricted_only);
}

// Object ground wins whenever there is any, even if the field is higher: an object at 120 over a
// field at 150 gives 120. The flag is added to *flags, so the caller has to initialise it.
float CFieldCtrl::GetGroundHeightWithObjects(const Float4& point, int32_t* attribute, const Float4* spare,
                                             bool restricted_only, uint32_t* flags) {
  Hold hold(this, kLockGroundWithObjects);
  const float objects = GetObjectGroundHeight(point, attribute, spare, restricted_only);
  if (objects < kGroundFloor) return GetGroundHeight(point, attribute, false);
  if (flags != nullptr) *flags |= kHitObjectGround;
  return objects;
}

// Without field ground the objects are not asked either, and the attribute is set to 0, which
// GetGroundHeight does not do by itself.
float CFieldCtrl::QueryGroundHeight(const Float4& point, int32_t* attribute, bool include_objects,
                                    bool restricted_only) {
  if (!HasGround()) {
    if (attribute != nullptr) *attribute = 0;
    return kNoGround;
  }
  if (include_objects) return GetGroundHeightWithObjects(point, attribute, nullptr, restricted_only, nullptr);
  return GetGroundHeight(point, attribute, true);
}

// The unnamed reference point keeps the parameters in step with HitObjects. Only bHit is cleared
// at the start, so the other fields of the hit may be old unless the result is true. The exclude
// mask affects walls alone.
bool CFieldCtrl::HitField(CollisionHit* hit, const Float4& from, const Float4& to, const Float4&, int kind,
                          const SweepQuery* move, uint32_t exclude_mask) {
  Hold hold(this, kLockHitField);
  hit->bHit = 0;
  const CField* model = GetFirstModel();
  if (model == nullptr || kind < 0 || kind > 2) return false;
  const int index = model->GetTouchChunkIndex(kind);
  Matrix44 world;
  model->GetWorldMatrix(&world);
  TouchPolyStore* store = GetTouchPolyStore();
  ChunkSpace space;
  if (!store->SetChunkMatrix(world, index, &space)) return false;
  if (kind == kTouchWalls) {
    // A wall query without a move falls back to a radius of 50 and the fine test.
    const float radius = move != nullptr ? move->fRadius : 50.0f;
    store->HitWall(hit, from, to, radius, index, exclude_mask, move != nullptr && move->bCoarse != 0, &space);
  } else if (kind == kTouchCeilings) {
    store->HitCeiling(hit, from, to, index, &space);
  } else {
    store->HitGround(hit, from, to, index, &space);
  }
  return hit->bHit != 0;
}

bool CFieldCtrl::HitObjects(CollisionHit* hit, const Float4& from, const Float4& to, const Float4& reference,
                            int kind, const SweepQuery* move, uint32_t exclude_mask, const Float4* spare,
                            bool restricted_only) {
  Hold hold(this, kLockHitObjects);
  if (objects_ == nullptr) {
    hit->bHit = 0;
    return false;
  }
  objects_->HitObjects(hit, from, to, reference, kind, move, exclude_mask, spare, restricted_only);
  return hit->bHit != 0;
}

void CFieldCtrl::CollectFieldFloors(CollisionHit* list, int capacity, const Float4& point, int mode) {
  Hold hold(this, kLockFieldFloors);
  if (list == nullptr || capacity <= 0) return;
  // Callers look at the first entry to learn whether there was a floor, so it has to read as empty
  // on every return below. Entries beyond the collected ones are not touched.
  list[0].bHit = 0;
  const CField* model = GetFirstModel();
  if (model == nullptr) return;
  const int index = model->GetTouchChunkIndex(kTouchGround);
  Matrix44 world;
  model->GetWorldMatrix(&world);
  TouchPolyStore* store = GetTouchPolyStore();
  ChunkSpace space;
  if (!store->SetChunkMatrix(world, index, &space)) return;
  const int count = mode == 0 ? store->CollectBelow(list, capacity, point, index, &space)
                              : store->CollectBelowAndAbove(list, capacity, point, index, &space);
  TouchPolyStore::SortHits(list, count);
}

void CFieldCtrl::CollectObjectFloors(CollisionHit* list, int capacity, const Float4& point, int mode,
                                     bool restricted_only) {
  Hold hold(this, kLockObjectFloors);
  if (objects_ != nullptr) objects_->CollectFloors(list, capacity, point, mode, restricted_only);
}

// The normal pointer chooses the method. With it, polygons are swept and give a stop and a unit
// normal, but a null position then suppresses every hit. Without it, only heights are compared and
// the end is lifted straight up. The position starts as the move's end, so it is valid without a
// hit.
uint32_t CFieldCtrl::MoveWithCollision(const SweepQuery* move, Float4* position, Float4* normal,
                                       uint32_t* attribute, bool include_objects, bool restricted_only) {
  uint32_t flags = 0;
  if (position != nullptr) *position = move->vEnd;
  if (normal != nullptr) {
    CollisionHit hit;
    hit.Clear();
    auto take = [&](uint32_t bits) {
      if (hit.bHit == 0 || position == nullptr) return;
      *position = hit.vStop;
      *normal = Unit(hit.vNormal);
      if (attribute != nullptr) *attribute = hit.uAttribute;
      flags |= bits;
    };
    if (include_objects) {
      // The sweep is the same in both calls; only the reference point changes from start to end,
      // and the second is tried only when the first misses.
      if (!HitObjects(&hit, move->vStart, move->vEnd, move->vStart, kTouchGround, nullptr, 0, nullptr,
                      restricted_only)) {
        HitObjects(&hit, move->vStart, move->vEnd, move->vEnd, kTouchGround, nullptr, 0, nullptr,
                   restricted_only);
      }
      take(kHitGround | kHitObjectGround);
    }
    // HitField clears bHit first, so an object hit is not taken twice. A field hit replaces the
    // object's position and normal, while the object's flag stays set.
    HitField(&hit, move->vStart, move->vEnd, move->vStart, kTouchGround, nullptr, 0);
    take(kHitGround);
    return flags;
  }
  if (!HasGround()) return 0;
  const Float4& start = move->vStart;
  const Float4& end = move->vEnd;
  const bool start_higher = start.y > end.y;
  auto probe = [&](const Float4& at) {
    return include_objects ? GetGroundHeightWithObjects(at, nullptr, nullptr, restricted_only, &flags)
                           : GetGroundHeight(at, nullptr, true);
  };
  // The higher end is probed first, the other only if no ground is found. The height is then
  // applied at the end's x and z. Falling from 100 to 20 over ground at 30 gives 30, while ground
  // at 10 leaves the end unchanged.
  float height = probe(start_higher ? start : end);
  if (height < -99999.0f) height = probe(start_higher ? end : start);
  if (height >= end.y) {
    if (position != nullptr) *position = {end.x, height, end.z, end.w};
    flags |= kHitGround;
  }
  return flags;
}

// With a normal, the nearest entry of a floor list is used and the position stays untouched when
// there is none. Without one, the height query alone supplies y.
uint32_t CFieldCtrl::FindGroundPoint(const Float4& point, Float4* position, Float4* normal,
                                     bool include_objects, bool restricted_only) {
  uint32_t flags = 0;
  if (normal != nullptr) {
    CollisionHit list[kFloorListSize];
    // CollectObjectFloors leaves the list alone when there is no object controller, so the entries
    // have to be cleared before the first take.
    for (CollisionHit& hit : list) hit.Clear();
    *normal = {0.0f, 1.0f, 0.0f, 0.0f};
    auto take = [&]() {
      if (list[0].bHit == 0) return;
      if (position != nullptr) *position = list[0].vContact;
      *normal = list[0].vNormal;
      flags |= kHitGround;
    };
    if (include_objects) {
      CollectObjectFloors(list, kFloorListSize, point, 1, restricted_only);
      take();
    }
    // Resets the first entry before collecting, so an object floor cannot be taken again. A field
    // floor replaces the object's.
    CollectFieldFloors(list, kFloorListSize, point, 1);
    take();
    return flags;
  }
  if (!HasGround()) return 0;
  const float height = include_objects
                           ? GetGroundHeightWithObjects(point, nullptr, nullptr, restricted_only, nullptr)
                           : GetGroundHeight(point, nullptr, true);
  if (position != nullptr) *position = {point.x, height, point.z, point.w};
  return flags | kHitGround;
}

// Outputs are written only on a hit, so callers preset them. The field is asked last and its hit
// replaces an object's. The move is passed on because wall sweeps need its radius and coarse
// switch.
uint32_t CFieldCtrl::HitKind0(const SweepQuery* move, Float4* position, Float4* normal, uint32_t* attribute,
                              uint32_t exclude_mask, bool include_objects, bool restricted_only) {
  uint32_t flags = 0;
  CollisionHit hit;
  hit.Clear();
  auto take = [&]() {
    if (hit.bHit == 0) return;
    if (position != nullptr) *position = hit.vStop;
    if (normal != nullptr) *normal = hit.vNormal;
    if (attribute != nullptr) *attribute = hit.uAttribute;
    flags |= kHitWall;
  };
  if (include_objects) {
    if (!HitObjects(&hit, move->vStart, move->vEnd, move->vStart, kTouchWalls, move, exclude_mask, nullptr,
                    restricted_only)) {
      HitObjects(&hit, move->vStart, move->vEnd, move->vEnd, kTouchWalls, move, exclude_mask, nullptr,
                 restricted_only);
    }
    take();
  }
  HitField(&hit, move->vStart, move->vEnd, move->vStart, kTouchWalls, move, exclude_mask);
  take();
  return flags;
}

// Works like HitKind0 but passes neither the move nor a mask, so radius and exclusions have no
// effect on ceilings.
uint32_t CFieldCtrl::HitKind1(const SweepQuery* move, Float4* position, Float4* normal, bool include_objects,
                              bool restricted_only) {
  uint32_t flags = 0;
  CollisionHit hit;
  hit.Clear();
  auto take = [&]() {
    if (hit.bHit == 0) return;
    if (position != nullptr) *position = hit.vStop;
    if (normal != nullptr) *normal = hit.vNormal;
    flags |= kHitCeiling;
  };
  if (include_objects) {
    if (!HitObjects(&hit, move->vStart, move->vEnd, move->vStart, kTouchCeilings, nullptr, 0, nullptr,
                    restricted_only)) {
      HitObjects(&hit, move->vStart, move->vEnd, move->vEnd, kTouchCeilings, nullptr, 0, nullptr,
                 restricted_only);
    }
    take();
  }
  HitField(&hit, move->vStart, move->vEnd, move->vStart, kTouchCeilings, nullptr, 0);
  take();
  return flags;
}

// The models only: the draw pass calls this on the drawing thread.
void CFieldCtrl::SetCamera(CCamera* camera) {
  for (int i = 0; i < model_count_; ++i) models_[i].SetCamera(camera);
}

CField* CFieldCtrl::GetFieldModel(int i) const { return i >= 0 && i < model_count_ ? &models_[i] : nullptr; }

void CFieldCtrl::FadeColourTo(const Float4& colour, float time) {
  // Held over the whole loop so that a frame is not drawn with only some of the models changed.
  RenderLockGuard lock;
  for (int i = 0; i < model_count_; ++i) models_[i].FadeColourDown(colour, time);
}

void CFieldCtrl::FadeColourUp(const Float4& colour, float time) {
  RenderLockGuard lock;
  for (int i = 0; i < model_count_; ++i) models_[i].FadeColourUp(colour, time);
}

void CFieldCtrl::ResetColour() {
  RenderLockGuard lock;
  for (int i = 0; i < model_count_; ++i) models_[i].ResetColour();
}

void CFieldCtrl::FadeToNormalColour(float time) { FadeColourUp({1.0f, 1.0f, 1.0f, 1.0f}, time); }

void CFieldCtrl::RestoreColourAfterFade(const Float4& colour, float time, float back_time) {
  // Model 0 can speak for the rest because the fades above are applied to all models alike. If
  // another fade has replaced this one, nothing happens.
  if (model_count_ > 0 && models_[0].IsFadingTo(colour, time)) FadeToNormalColour(back_time);
}

// Only arms the sequence; StepVanish carries it on. The character pointer is kept and used in the
// third step, so it has to stay valid until then.
void CFieldCtrl::StartFocusBlur(CCharacter* character) {
  vanish_state_ = kVanishStarted;
  vanish_character_ = character;
  CBlur* blur = GetBlur();
  const Float4 white{1.0f, 1.0f, 1.0f, 1.0f};
  RenderLockGuard lock;
  blur->Start(15.0f, 0.2f, 0.45f, 1.0f, 3, false);
  blur->SetColour(&white);
}

void CFieldCtrl::StopVanishEffect() {
  if (vanish_effect_ >= 0) GetFx3Ctrl()->StopNow(vanish_effect_, 1);
  // Forgetting the handle makes a second stop harmless.
  vanish_effect_ = -1;
}

// Leaves the models' colours as they are, unlike ResetVanish.
void CFieldCtrl::EndFocusBlur() {
  vanish_state_ = kVanishOff;
  hidden_.store(0);
  StopVanishEffect();
}

void CFieldCtrl::ResetVanish() {
  hidden_.store(0);
  vanish_state_ = kVanishOff;
  ResetColour();
  StopVanishEffect();
}

// One state per call: the first sets the hidden flag, the second only waits, the third plays the
// effect at the character. The last state then holds, with the flag still set, until EndFocusBlur
// or ResetVanish.
void CFieldCtrl::StepVanish() {
  switch (vanish_state_) {
    case kVanishStarted:
      vanish_state_ = kVanishHidden;
      hidden_.store(1);
      break;
    case kVanishHidden:
      vanish_state_ = kVanishWaiting;
      break;
    case kVanishWaiting: {
      vanish_state_ = kVanishShown;
      CCharacter* c = vanish_character_;
      // The state has already advanced, so a missing character skips the effect for good and it is
      // not retried.
      if (c == nullptr) break;
      EffectPlayRequest request;
      InitCastEffectRequest(&request, c);
      request.effect_id = kVanishEffect;
      request.model_entry = c->GetBodyModelIndex();
      request.position = c->PositionRef();
      request.rotation = c->RotationRef();
      vanish_effect_ = GetFx3Ctrl()->Play(request);
      break;
    }
    default:
      break;
  }
}

namespace {

// The character mover's view of the field: its ground and wall questions
// with the move's switches applied.
struct Mover {
  CFieldCtrl* field;
  // Held by reference, so a Mover must not outlive the query it was built from.
  const SweepQuery& move;
  uint32_t exclude_mask;
  bool include_objects;
  bool restricted_only;

  // Any height below -65536 reads as no ground, so that a partly grounded
  // blend never passes for a height.
  float Ground(const Float4& p, int32_t* attribute) const {
    const float h = include_objects
                        ? field->GetGroundHeightWithObjects(p, attribute, nullptr, restricted_only, nullptr)
                        : field->GetGroundHeight(p, attribute, true);
    return h < kGroundFloor ? kNoGround : h;
  }
  // A wall sweep against the objects (reference a, then b) or the field.
  bool Wall(bool objects, CollisionHit* hit, const Float4& a, const Float4& b) const {
    // Field sweeps need one call since HitField ignores the reference; objects are tried with a,
    // then with b.
    if (!objects) return field->HitField(hit, a, b, a, kTouchWalls, &move, exclude_mask);
    if (field->HitObjects(hit, a, b, a, kTouchWalls, &move, exclude_mask, nullptr, restricted_only))
      return true;
    return field->HitObjects(hit, a, b, b, kTouchWalls, &move, exclude_mask, nullptr, restricted_only);
  }
  bool Ceiling(bool objects, CollisionHit* hit, const Float4& a, const Float4& b) const {
    if (!objects) return field->HitField(hit, a, b, a, kTouchCeilings, nullptr, 0);
    if (field->HitObjects(hit, a, b, a, kTouchCeilings, nullptr, 0, nullptr, restricted_only)) return true;
    return field->HitObjects(hit, a, b, b, kTouchCeilings, nullptr, 0, nullptr, restricted_only);
  }
};

// The array needs room for two entries, normal then contact. Later hits overwrite earlier ones.
void SetWallInfo(Float4* wall_info, const CollisionHit& hit) {
  if (wall_info == nullptr) return;
  wall_info[0] = hit.vNormal;
  wall_info[1] = hit.vContact;
}

}  // namespace

// Splits the move from s to t into a horizontal and a vertical part, with q as the position
// corrected so far. *position is always written, but wall outputs only on a horizontal wall hit.
// With objects included each wall and ceiling step runs twice, objects then field.
uint32_t ResolveCharacterCollision(CFieldCtrl* field, const SweepQuery* move, Float4* position,
                                   int32_t* ground_attribute, uint32_t* wall_attribute, uint32_t exclude_mask,
                                   Float4* wall_info, bool include_objects, bool restricted_only) {
  const Mover mover{field, *move, exclude_mask, include_objects, restricted_only};
  const Float4 s = move->vStart;
  const Float4 t = move->vEnd;
  const float r = move->fRadius;
  const float h = move->fProbeHeight;
  const bool built = field->HasGround();
  uint32_t flags = 0;

  // 1. A target within reach of the ground that ends where it started.
  if (built) {
    const float gs = mover.Ground(s, nullptr);
    const float gt = mover.Ground(t, ground_attribute);
    // Snaps the target to ground no more than 10 below it, preferring the start's ground. With
    // target y 12 and ground 5, y becomes 5. If that equals the start, the character is standing
    // still and the sweeps are skipped. The ground flag set here survives when the move goes on.
    Float4 snapped = t;
    if (gs >= t.y - 10.0f) {
      snapped.y = gs;
      flags |= kHitGround;
    } else if (gt >= t.y - 10.0f) {
      snapped.y = gt;
      flags |= kHitGround;
    }
    if (DistanceSquared(snapped, s) < 1e-9f) {
      *position = s;
      return flags;
    }
  }

  Float4 q = t;
  const int rounds = include_objects ? 2 : 1;
  // 3. Horizontal walls, the objects' round first.
  if (!(std::fabs(s.x - t.x) <= 0.00001f && std::fabs(s.z - t.z) <= 0.00001f)) {
    // The height stays at the start's, which leaves the height change to step 4.
    q = {t.x, s.y, t.z, t.w};
    for (int round = 0; round < rounds; ++round) {
      const bool objects = include_objects && round == 0;
      // Taken anew each round, because the objects' round may have changed q.
      const Float4 d = Unit(Sub(q, s));
      CollisionHit a, b;
      a.Clear();
      b.Clear();
      if (move->pCast != nullptr && move->bCastHeight != 0) {
        const float e = move->pCast->GetHeight();
        // Each sweep runs at its own height, and its stop is lowered again so that both compare at
        // foot level. The one nearer the start wins.
        if (mover.Wall(objects, &a, Raised(s, e), Raised(q, e))) a.vStop.y -= e;
      }
      if (mover.Wall(objects, &b, Raised(s, h), Raised(q, h))) {
        b.vStop.y -= h;
        if (a.bHit == 0 || DistanceSquared(b.vStop, s) < DistanceSquared(a.vStop, s)) a = b;
      }
      if (a.bHit == 0) continue;
      flags |= kHitWall;
      Float4 g = a.vStop;
      if (wall_attribute != nullptr) *wall_attribute = a.uAttribute;
      SetWallInfo(wall_info, a);
      const float travel = Length(Sub(q, s));
      if (move->bSlide != 0) {
        // Dropping normal components under 0.1 keeps the slide level on a wall that leans
        // slightly.
        const Float4 n = CleanedUnit(a.vNormal, a.vNormal, 0.1f);
        const float facing = Dot(d, n);
        // Slides only when the move meets the wall at an angle: -0.99 or less is nearly head-on, 0
        // or more runs along it or away.
        if (-0.99f < facing && facing < 0.0f && travel != 0.0f) {
          const float remaining = travel - Length(Sub(g, s));
          Float4 along;
          RotateYaw(&along, &n, kHalfPi);
          if (Dot(d, along) < 0.0f) RotateYaw(&along, &n, -kHalfPi);
          const float k = std::fabs(Dot(d, along));
          // The rest of the move is shortened by its share along the wall. Travelling 10 and
          // stopped after 4 with d at 0.8 to the wall direction, the slide is 6 * 0.8 = 4.8.
          g = Add(g, Scale(along, remaining * k));
          g.y += h;
          if (mover.Wall(objects, &b, Raised(a.vStop, h), g)) {
            const Float4 m = CleanedUnit(b.vNormal, d, 0.0001f);
            // Maps a dot product from -1..1 to 0..180. Wall normals at right angles give a1 = 90;
            // with d against m at -0.5, a2 is 45, and the sum of 135 sends the character back to
            // s. Dots of 0.5 and -0.3 give 135 + 63 = 198, and the second stop is kept.
            const float a1 = 90.0f + 90.0f * Dot(a.vNormal, b.vNormal);
            const float a2 = 90.0f + 90.0f * Dot(d, m);
            // Walls that close in on the move give it up.
            g = (a1 >= 180.0f || a1 + a2 > 180.0f) ? Raised(b.vStop, -h) : s;
            SetWallInfo(wall_info, b);
          }
        }
      }
      q = g;
    }
  }

  // 4. Vertical walls along the height change.
  q.y = t.y;
  // g is the goal and top_h the same column at the start's height, so the next sweep covers only
  // the height change.
  Float4 g = q;
  Float4 top_h = {q.x, s.y, q.z, q.w};
  for (int round = 0; round < rounds; ++round) {
    const bool objects = include_objects && round == 0;
    CollisionHit a;
    a.Clear();
    if (!mover.Wall(objects, &a, top_h, g)) continue;
    // Moves the stop on by the radius along the sweep and out by the radius from the wall.
    // Falling, stopped at y 40 with radius 20 and normal (1, 0, 0), it gives y 20 and x + 20. This
    // step reports no wall flag.
    q = Add(Add(a.vStop, Scale(Unit(Sub(g, top_h)), r)), Scale(a.vNormal, r));
    g = q;
    top_h = {q.x, s.y, q.z, q.w};
  }

  // 5. Ground under the probes around the foot.
  if (built) {
    // The ring probes start from the higher end, raised by the probe height, so that they look
    // from above the foot.
    const Float4 top = top_h.y < g.y ? g : top_h;
    int32_t attribute_s = 0, attribute_t = 0, attribute_p = 0;
    const float gs = mover.Ground(top_h, &attribute_s);
    float gt = mover.Ground(g, &attribute_t);
    const float rr = 0.99f * r;
    const float offsets[8][2] = {
        {0.0f, -rr}, {0.707f * rr, -0.707f * rr}, {rr, 0.0f},  {0.707f * rr, 0.707f * rr},
        {0.0f, rr},  {-0.707f * rr, 0.707f * rr}, {-rr, 0.0f}, {-0.707f * rr, -0.707f * rr}};
    // The coarse ring uses every second offset, which are the four axis directions.
    const int step = move->bCoarse != 0 ? 2 : 1;
    for (int i = 0; i < 8; i += step) {
      const float dx = offsets[i][0], dz = offsets[i][1];
      auto at = [&](float scale) { return Float4{top.x + dx * scale, top.y + h, top.z + dz * scale, top.w}; };
      float ha = mover.Ground(at(1.0f), &attribute_p);
      if (ha < kGroundFloor) {
        ha = mover.Ground(at(0.8f), &attribute_p);
        // A probe without ground is retried closer in, and the foot moves away from that side by a
        // fifth of the offset: radius 50 gives 9.9 units. Opposite gaps cancel out. The ring keeps
        // its centre because only q moves.
        q.x -= 0.2f * dx;
        q.z -= 0.2f * dz;
      }
      if (ha > gt) {
        int32_t attribute_b = 0;
        const float hb = mover.Ground(at(1.01f), &attribute_b);
        // Higher ground at the ring counts only if it is level a little further out: 12.00 against
        // 12.03 is accepted, 12.20 is not.
        if (std::fabs(ha - hb) <= 0.05f) {
          gt = ha;
          attribute_t = attribute_b;
        }
      }
    }
    // On a level or falling move the ground seen from the start's height decides. With a goal of
    // 20, ground at 28 or 12 is snapped to, while ground at 5 lets the character fall on.
    if (g.y <= top_h.y && gs >= g.y - 10.0f) {
      q.y = gs;
      flags |= kHitGround;
      if (ground_attribute != nullptr) *ground_attribute = attribute_s;
    } else if (gt >= g.y - 10.0f) {
      q.y = gt;
      flags |= kHitGround;
      if (ground_attribute != nullptr) *ground_attribute = attribute_t;
    } else if (gt <= kNoGround) {
      // Nothing was found at the goal, so the search starts again higher by the length of the
      // move, which reaches ground the goal has sunk beneath.
      gt = mover.Ground(Raised(g, Length(Sub(q, s))), &attribute_t);
      if (gt >= g.y - 10.0f) {
        q.y = gt;
        flags |= kHitGround;
        if (ground_attribute != nullptr) *ground_attribute = attribute_t;
      }
    }
  }

  // 6. The ceiling over the head.
  const float headroom = move->pCast != nullptr ? move->pCast->GetScaledHeight() + 30.0f : 0.0f;
  // The sweep goal rises to above the head, so the ceiling is tested over the whole body. Without
  // a cast nothing is added.
  g.y += headroom;
  for (int round = 0; round < rounds; ++round) {
    const bool objects = include_objects && round == 0;
    CollisionHit c;
    c.Clear();
    if (!mover.Ceiling(objects, &c, top_h, g)) continue;
    // Puts the foot so that the headroom ends 0.5 below the ceiling: contact 300 and headroom 200
    // give 99.5. This overrides the ground height chosen above, and the field's hit replaces an
    // object's.
    q.y = c.vContact.y - headroom - 0.5f;
    flags |= kHitCeiling;
  }

  *position = q;
  return flags;
}

// Tests the field only, not the objects. With a field, contact receives the resolved end even
// without a hit, so the returned flags tell whether something was struck; without a field it is
// not written.
uint32_t ResolveProjectileSweep(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                                uint32_t mask, Float4* contact) {
  if (field == nullptr) return 0;
  const SweepQuery shot = SweepShot(start, end, radius);
  return ResolveCharacterCollision(field, &shot, contact, nullptr, nullptr, mask, nullptr, false, false);
}

// A zero normal means no wall. The contact is then left as it was.
void ProjectileWallNormal(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                          Float4* contact, Float4* normal) {
  *normal = {0.0f, 0.0f, 0.0f, 0.0f};
  if (field == nullptr) return;
  const SweepQuery shot = SweepShot(start, end, radius);
  field->HitKind0(&shot, contact, normal, nullptr, 0, false, false);
}

void ProjectileFloorNormal(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                           Float4* contact, Float4* normal) {
  *normal = {0.0f, 0.0f, 0.0f, 0.0f};
  if (field == nullptr) return;
  const SweepQuery shot = SweepShot(start, end, radius);
  // Passing a normal selects the polygon sweep in MoveWithCollision. Without a hit the normal
  // stays zero but contact still receives the end, unlike in the wall version.
  field->MoveWithCollision(&shot, contact, normal, nullptr, false, false);
}
