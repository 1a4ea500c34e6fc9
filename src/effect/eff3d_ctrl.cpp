/*
 * Loads model-effect files into labelled asset slots, turns their models into casts and starts the
 * cast whose model answers an id. A caller runs Create, RequestSet and RequestLoad (or
 * LoadTableFromMemory), then BuildTables once the loads are done, and SpawnForFrame from then on;
 * Release clears it. Both BuildTables and SpawnForFrame number the models through ForEachModel,
 * and that number is the index into casts_ as well as the place in the cast table, so the two must
 * walk the same tables. Start and Kill mark an effect's life in its own flag word.
 */
#include "effect/eff3d_ctrl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "graphics/cat_objects.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"

namespace {

constexpr int kModelEffectKind = 11;
constexpr int kCastTablePool = 0;
// Motion names "<model>_<l>": a model name that does not fit with its
// variant number has no motions.
constexpr size_t kMotionNameBytes = 96;

// A shift of a 32-bit word by a negative count or by 32 and more is undefined, so the flag methods
// ask here first.
bool ValidBit(int bit) { return bit >= 0 && bit < 32; }

// The second text of model j of the slot, copied with a terminator.
size_t ReadSecondText(const CatAssetInfo* slot, int32_t j, char* out, size_t capacity) {
  out[0] = '\0';
  const int32_t first = CatTypeFirstIndex(slot, kCatModel);
  const uint8_t* extra = first < 0 ? nullptr : GetCatEntryAltPtr2(slot, first + j);
  const int32_t stride = GetCatEntryAltSize2(slot);
  if (extra == nullptr || stride <= 0) return 0;
  // One byte is kept for the terminator, and the stored text may fill its stride without one, so n
  // bounds the search.
  const size_t n = std::min(static_cast<size_t>(stride), capacity - 1);
  size_t length = 0;
  while (length < n && extra[length] != 0) ++length;
  std::memcpy(out, extra, length);
  out[length] = '\0';
  return length;
}

// The name of model j: the names group's, else the one its group carries.
const char* ModelName(const CatAssetInfo* slot, int32_t j) {
  const int32_t first = CatTypeFirstIndex(slot, kCatModel);
  if (first >= 0) {
    if (const char* name = GetCatEntryAltPtr1(slot, first + j)) return name;
  }
  const char* name = nullptr;
  GetCatEntry(slot, j, kCatModel, nullptr, &name);
  return name;
}

bool MotionName(char (&out)[kMotionNameBytes], const char* model, int l) {
  const int n = std::snprintf(out, sizeof out, "%s_%d", model, l);
  // snprintf answers the length it wanted to write, so 95 characters fit and 96 or more mean the
  // name was cut.
  return n > 0 && static_cast<size_t>(n) < sizeof out;
}

bool IsLoaded(const CatAssetInfo* slot) { return slot != nullptr && IsCatSlotLoaded(slot); }

}  // namespace

bool ParseModelEffectBaseId(const char* text, size_t length, int32_t* out) {
  if (text == nullptr || length < 6) return false;
  if (text[0] == '-') {
    *out = -1;
    return true;
  }
  int32_t value = 0;
  int digits = 0;
  for (int i = 0; i < 3; ++i) {
    const char c = text[i];
    // Blanks count only ahead of the digits: "  7" gives 7 and " 12" gives 12, while "1 2" fails
    // at its blank.
    if (c == ' ' && digits == 0) continue;
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    ++digits;
  }
  if (digits == 0) return false;
  *out = value;
  return true;
}

bool IsModelEffectWorldText(const char* text, size_t length) {
  return text != nullptr && length >= 6 && text[4] == '3' && text[5] == 'D';
}

// ------------------------------------------------------------ CEffect3D_New

CEffect3D_New::CEffect3D_New() = default;

CEffect3D_New::~CEffect3D_New() = default;

void CEffect3D_New::ClearOwnState() {
  owner_ = nullptr;
  offset_ = Float4{};
  two_d_ = 0;
  owner_entry_ = -1;
  owner_bone_ = -1;
  own_flags_ = 0;
}

void CEffect3D_New::Reset() {
  ClearOwnState();
  CCast::Reset();
  SetKind(kModelEffectKind);
  SetupModels(1, nullptr, 0, nullptr);
  ClearFlag(kActive);
}

void CEffect3D_New::SetFlag(int bit) {
  if (ValidBit(bit)) own_flags_ |= 1u << bit;
}

void CEffect3D_New::ClearFlag(int bit) {
  if (ValidBit(bit)) own_flags_ &= ~(1u << bit);
}

// Hides the cast's method of the same name, so DrawPass has to write CCast::TestFlag for the
// cast's own bits.
bool CEffect3D_New::TestFlag(int bit) const { return ValidBit(bit) && (own_flags_ & (1u << bit)) != 0; }

void CEffect3D_New::SetModel(const CastModelParams& description, int two_d) {
  two_d_ = two_d;
  // A cast built before gives its instance back rather than leaking it.
  if (ModelInstance* m = GetModel(0); m != nullptr && m->HasModel()) ReleaseModelInstances();
  CastModelParams params = description;
  params.entry = 0;
  LoadModel(params);
}

void CEffect3D_New::Place(const ModelEffectSpawn& spawn) {
  // Kill leaves this bit set, and UpdateAll would unregister the restarted cast on seeing it.
  ClearFlag(kFinished);
  Float4 position = spawn.position;
  SetPosition(position);
  SetRotation(spawn.rotation);
  SetScale(spawn.scale);
  offset_ = spawn.offset;
  owner_ = spawn.owner;
  owner_entry_ = spawn.model_entry;
  owner_bone_ = spawn.bone;
}

void CEffect3D_New::Start() {
  if (ModelInstance* m = GetModel(0)) {
    // Steps of 0 pose the model from the motion set before without moving it on, so SetMotion and
    // PlayMatAnim have to come before Start.
    m->UpdateMotion(0.0f);
    m->UpdateSkeleton(GetBoneFlags(0));
    m->SetFrame(0.0f, 0);
    m->EndFrame();
    m->AdvanceMatAnim(0.0f);
    m->ResetModelState(0);
  }
  SetFlag(kActive);
}

// Does not unregister: UpdateAll does so when it next sees kFinished, and until then the cleared
// kActive keeps the cast from being updated or drawn.
void CEffect3D_New::Kill() {
  SetFlag(kFinished);
  ClearFlag(kActive);
  // Neither Place nor Start clears this bit, and Create kills each cast once through RemoveAll, so
  // a spawned effect ends when its motion does.
  SetFlag(kEndsWithMotion);
  ClearFlag(kPaused);
}

void CEffect3D_New::UpdateMotion(float dt) {
  if (!TestFlag(kActive)) return;
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (ModelInstance* m = GetModel(i)) {
      m->UpdateMotion(dt);
      m->UpdateSkeleton(GetBoneFlags(i));
    }
  }
}

void CEffect3D_New::PostUpdate() {
  if (!TestFlag(kActive)) return;
  const float dt = GetScaledFrameTime();
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (ModelInstance* m = GetModel(i)) {
      m->EndFrame();
      m->AdvanceMatAnim(dt);
    }
  }
  // The pointer is not owned and is followed on each call, so the owner must outlive the effect or
  // the effect be killed first.
  if (owner_ != nullptr) {
    // A bone the owner's model lacks leaves the matrix as given: the
    // effect then follows the owner itself.
    Matrix44 w;
    owner_->GetWorldMatrix(&w);
    owner_->GetBoneWorldMatrix(&w, owner_entry_, owner_bone_);
    Float4 turned;
    // The offset is turned by the matrix and added to its translation row: with an unturned,
    // unscaled bone, an offset of (0, 10, 0) puts the effect 10 further along y. The spawn's
    // position, rotation and scale play no part here.
    TransformDirection(&turned, &w, &offset_);
    w.r[3].x += turned.x;
    w.r[3].y += turned.y;
    w.r[3].z += turned.z;
    SetWorldMatrix(w);
  } else {
    UpdateWorldMatrix();
  }
  // Kill clears kActive, so the effect is no longer drawn once this step finds its motion ended.
  if (TestFlag(kEndsWithMotion) && IsMotionFinishedOnTrack(0, 0)) Kill();
  UpdateFade(dt);
}

void CEffect3D_New::Draw(const Matrix44& view, const Matrix44& projection) {
  if (!TestFlag(kActive)) return;
  DrawInstances(view, projection, false);
}

// ----------------------------------------------------------- CEff3DCtrl_New

// Table numbers are never negative; as unsigned the longest label fills the 32 bytes exactly.
void CEff3DCtrl_New::TableLabel(int t, char out[32]) {
  std::snprintf(out, 32, "MODEL_EFFECT_3D_INFO_%u", static_cast<unsigned>(t));
}

void CEff3DCtrl_New::Create() {
  if (created_) Release();
  requests_.fill(Request{});
  request_count_ = 0;
  table_count_ = 0;
  model_count_ = 0;
  table_origin_.fill(-1);
  CGameMem* mem = GetGameMem();
  for (int t = 0; t < kTables; ++t) {
    char label[32];
    TableLabel(t, label);
    mem->AddArea(label);
    mem->ReserveMain(label, kGeneralBytes, 16);
    mem->ReserveKind2(label, kModelBytes, 16);
    mem->ReserveKind5(label, kTextureBytes, 16);
  }
  for (CEffect3D_New& cast : casts_) {
    new (&cast) CEffect3D_New();
    cast.Reset();
  }
  cast_table_ = static_cast<CCast**>(MemoryMapAlloc(kCastTablePool, CCasts::GetWorkSize(kCasts), 16));
  // When the allocation failed CCasts is given 0 places, so it is not told of places that have no
  // memory behind them.
  CCasts::Create(cast_table_ != nullptr ? kCasts : 0, cast_table_, 0);
  asset_.Init();
  asset_.MakeBuff(kTables);
  created_ = true;
  RemoveAll();
  screen_camera_.Reset(1, 1);
  // A space 960 wide and 544 high with the origin in its middle.
  screen_camera_.SetOrthoRect(-480.0f, 480.0f, 272.0f, -272.0f);
  const Float4 eye{0.0f, 0.0f, 200.0f, 1.0f};
  screen_camera_.SetEye(&eye);
}

void CEff3DCtrl_New::CountRequests() {
  request_count_ = 0;
  for (int i = 0; i < kRequests; ++i) {
    const Request& r = requests_[static_cast<size_t>(i)];
    // A gap still counts: entries 0 and 2 set give 3. An entry with just one key set does not
    // raise the count, though RequestSet treats it as taken.
    if (r.key != 0 && r.second_key != 0) request_count_ = i + 1;
  }
}

void CEff3DCtrl_New::RequestSet(uint32_t key, uint32_t second_key) {
  for (const Request& r : requests_) {
    if (r.key == key && r.second_key == second_key) return;
  }
  for (Request& r : requests_) {
    if (r.key == 0 && r.second_key == 0) {
      r = Request{key, second_key, 1, 0};
      CountRequests();
      return;
    }
  }
  // Taking entry 0 over would load a new file into a slot whose models
  // the casts still draw.
  std::fprintf(stderr, "model effects: all %d requests are in use; request %08x/%08x refused\n", kRequests,
               key, second_key);
}

int CEff3DCtrl_New::GetTableOrigin(int t) const {
  return t >= 0 && t < kTables ? table_origin_[static_cast<size_t>(t)] : -1;
}

CEffect3D_New* CEff3DCtrl_New::GetEffect(int i) {
  return i >= 0 && i < kCasts ? &casts_[static_cast<size_t>(i)] : nullptr;
}

CatAssetInfo* CEff3DCtrl_New::GetTableSlot(int t) {
  if (t < 0 || t >= kTables || asset_.GetSlotCount() == 0) return nullptr;
  char label[32];
  TableLabel(t, label);
  return asset_.FindSlot(label);
}

bool CEff3DCtrl_New::LoadRequest(CTask* task, int r) {
  Request& request = requests_[static_cast<size_t>(r)];
  const uint32_t table = HashName("EFFECT");
  const uint32_t kind = HashName("MODELEFFECT");
  const int n = FileDbCountEntries(table, request.key, kind, request.second_key);
  bool queued = false;
  // Files past the last table are left out: with two tables taken and two files found, only the
  // first is loaded.
  for (int k = 0; k < n && table_count_ < kTables; ++k) {
    const FileNameEntry* entry = FileDbFindPath(table, request.key, kind, request.second_key, k);
    char label[32];
    TableLabel(table_count_, label);
    CatAssetInfo* slot = GetTableSlot(table_count_);
    GameMemArea* area = GetGameMem()->FindArea(label);
    if (entry != nullptr && slot != nullptr && RequestCatLoadTask(task, entry, slot, area, nullptr))
      queued = true;
    table_origin_[static_cast<size_t>(table_count_)] = r;
    ++table_count_;
  }
  request.loaded = 1;
  return queued;
}

bool CEff3DCtrl_New::RequestLoad(CTask* task) {
  // Counted afresh on each call: if request 0 is loaded and holds two tables, the count is 2 when
  // request 1 is reached and its first file goes to table 2.
  table_count_ = 0;
  model_count_ = 0;
  if (!created_) return false;
  bool queued = false;
  for (int r = 0; r < request_count_; ++r) {
    if (requests_[static_cast<size_t>(r)].loaded == 0) {
      // The call stands first so that || cannot skip it once something was queued.
      queued = LoadRequest(task, r) || queued;
    } else {
      // Tables already loaded keep their slots; new ones follow them.
      table_count_ += static_cast<int32_t>(std::count(table_origin_.begin(), table_origin_.end(), r));
    }
  }
  return queued;
}

bool CEff3DCtrl_New::LoadTableFromMemory(uint32_t key, uint32_t second_key, const uint8_t* data, size_t size,
                                         const char** error) {
  if (error != nullptr) *error = nullptr;
  if (!created_) return false;
  RequestSet(key, second_key);
  int r = 0;
  while (r < kRequests && (requests_[static_cast<size_t>(r)].key != key ||
                           requests_[static_cast<size_t>(r)].second_key != second_key)) {
    ++r;
  }
  int t = 0;
  while (t < kTables && table_origin_[static_cast<size_t>(t)] >= 0) ++t;
  if (r == kRequests || t == kTables) return false;
  char label[32];
  TableLabel(t, label);
  CatAssetInfo* slot = GetTableSlot(t);
  if (slot == nullptr ||
      !CatLoadFromMemory(slot, GetGameMem()->FindArea(label), "model_effect.cat", data, size, error)) {
    return false;
  }
  // Marked as taken only after the load succeeded, so a refused file leaves the table free for the
  // next one.
  table_origin_[static_cast<size_t>(t)] = r;
  requests_[static_cast<size_t>(r)].loaded = 1;
  table_count_ = std::max(table_count_, t + 1);
  return true;
}

// Visits the tables request by request and numbers their models in one run across them, the fourth
// argument of visit. The label comes from table, the count of tables met so far: origins 0, 0, 1
// give 0, 1, 2.
template <typename Visit>
bool CEff3DCtrl_New::ForEachModel(Visit visit) {
  int table = 0;
  int running = 0;
  for (int r = 0; r < request_count_; ++r) {
    for (int t = 0; t < kTables; ++t) {
      if (table_origin_[static_cast<size_t>(t)] != r || table >= kTables) continue;
      char label[32];
      TableLabel(table, label);
      CatAssetInfo* slot = asset_.FindLabelledSlot(label);
      const int models = IsLoaded(slot) ? CountSlotModels(slot, nullptr) : 0;
      // Only the first three models get a cast. Two tables of two models give indexes 0, 1 and 2,
      // and the last model is passed over.
      for (int j = 0; j < models && running + j < kCasts; ++j) {
        if (visit(slot, label, j, running + j)) return true;
      }
      running += models;
      ++table;
    }
  }
  return false;
}

void CEff3DCtrl_New::BuildTables() {
  table_count_ = 0;
  model_count_ = 0;
  if (!created_) return;
  // Objects are built for every loaded slot before the walk below looks models and motions up.
  for (int t = 0; t < kTables; ++t) {
    char label[32];
    TableLabel(t, label);
    CatAssetInfo* slot = asset_.FindLabelledSlot(label);
    if (IsLoaded(slot)) BuildCatObjects(slot);
  }
  ForEachModel([this](CatAssetInfo* slot, const char* label, int j, int c) {
    char text[64];
    const size_t length = ReadSecondText(slot, j, text, sizeof text);
    const char* name = ModelName(slot, j);
    int longest = 0;
    const int motions = CountSlotMotions(slot, nullptr);
    for (int m = 0; m < motions; ++m) {
      if (const CRmo* motion = GetCatMotionObject(slot, m))
        longest = std::max(longest, motion->GetFrameCount());
    }
    CastModelParams description;
    description.Init();
    description.model = name != nullptr ? GetCatModel(slot, name, 0) : nullptr;
    description.texture_set = name != nullptr ? asset_.GetTextureByLabel(label, name, 0) : nullptr;
    description.material_animation = GetCatMatAnim(slot, nullptr, 0, nullptr);
    description.spare_ints[2] = longest;  // the longest motion, kept with the model
    casts_[static_cast<size_t>(c)].SetModel(description, IsModelEffectWorldText(text, length) ? 0 : 1);
    return false;
  });
  // The counts as building leaves them: every table and model of the
  // requests, beyond the casts too.
  for (int r = 0; r < request_count_; ++r) {
    for (int t = 0; t < kTables; ++t) {
      if (table_origin_[static_cast<size_t>(t)] != r || table_count_ >= kTables) continue;
      char label[32];
      TableLabel(table_count_, label);
      CatAssetInfo* slot = asset_.FindLabelledSlot(label);
      model_count_ += IsLoaded(slot) ? CountSlotModels(slot, nullptr) : 0;
      ++table_count_;
    }
  }
}

// A model with base id 10 and three motions answers ids 10 to 12; id 12 picks l = 2. The first
// match in build order wins, and later models with the same id are not reached.
bool CEff3DCtrl_New::SpawnForFrame(const ModelEffectSpawn& spawn, bool loop) {
  if (!created_) return false;
  return ForEachModel([&](CatAssetInfo* slot, const char*, int k, int c) {
    char text[64];
    const size_t length = ReadSecondText(slot, k, text, sizeof text);
    int32_t base = 0;
    const char* name = ModelName(slot, k);
    if (name == nullptr || !ParseModelEffectBaseId(text, length, &base)) return false;
    // The slot's motions may belong to several models, so this is just the upper limit for l;
    // numbers this model lacks are skipped below.
    const int motions = CountSlotMotions(slot, nullptr);
    for (int l = 0; l < motions; ++l) {
      char motion_name[kMotionNameBytes];
      if (!MotionName(motion_name, name, l) || CountSlotMotions(slot, motion_name) == 0) continue;
      if (static_cast<int64_t>(base) + l != spawn.id) continue;
      CEffect3D_New& cast = casts_[static_cast<size_t>(c)];
      cast.Place(spawn);
      cast.SetMotion(GetCatMotion(slot, motion_name, 0), loop, 0.0f, -1.0f, 1.0f, 0.0f, -1.0f, 0);
      int32_t size = 0;
      if (const uint8_t* anim = GetCatMatAnim(slot, motion_name, 0, &size)) {
        cast.PlayMatAnim(anim, static_cast<size_t>(size), 0.0f, -1.0f, 1.0f);
      }
      cast.Start();
      if (Get(c) != &cast) Register(&cast, c);
      return true;
    }
    return false;
  });
}

void CEff3DCtrl_New::RemoveAll() {
  for (int i = 0; i < kCasts; ++i) {
    CEffect3D_New& cast = casts_[static_cast<size_t>(i)];
    cast.Kill();
    if (Get(i) == &cast) Unregister(i);
  }
}

void CEff3DCtrl_New::PauseAll() {
  for (int i = 0; i < kCasts; ++i) {
    CEffect3D_New& cast = casts_[static_cast<size_t>(i)];
    // Pausing only hides: DrawPass passes the cast over, while its motion runs on, since
    // UpdateMotion and PostUpdate test kActive alone.
    if (Get(i) == &cast && cast.TestFlag(CEffect3D_New::kActive)) cast.SetFlag(CEffect3D_New::kPaused);
  }
}

void CEff3DCtrl_New::ResumeAll() {
  for (int i = 0; i < kCasts; ++i) {
    CEffect3D_New& cast = casts_[static_cast<size_t>(i)];
    if (Get(i) == &cast) cast.ClearFlag(CEffect3D_New::kPaused);
  }
}

void CEff3DCtrl_New::Release() {
  if (created_) {
    // The models go first, while the areas and slots they were built from still exist; the cast
    // table's memory goes last, after CCasts has let go of it.
    for (CEffect3D_New& cast : casts_) cast.CCast::Release();
    for (int t = 0; t < kTables; ++t) {
      char label[32];
      TableLabel(t, label);
      GetGameMem()->ReleaseArea(label);
    }
    asset_.Release();
    CCasts::Release();
    if (cast_table_ != nullptr) MemoryMapFree(kCastTablePool, cast_table_);
  }
  cast_table_ = nullptr;
  // From here on the steps also run for a controller that was not created, so Release ends in the
  // same state either way.
  CCasts::Create(0, nullptr, 0);
  for (CEffect3D_New& cast : casts_) new (&cast) CEffect3D_New();
  requests_.fill(Request{});
  request_count_ = 0;
  table_count_ = 0;
  model_count_ = 0;
  table_origin_.fill(-1);
  screen_view_ = screen_projection_ = Matrix44{};
  created_ = false;
}

void CEff3DCtrl_New::DrawPass(const Matrix44& view, const Matrix44& projection, int two_d) {
  // Effects leave the depth buffer as it was, so they do not hide each other or later drawing by
  // depth.
  SetZWrite(false);
  const int count = live_count_;
  // met ends the walk once the live casts were seen: with one cast live at place 0, places 1 and 2
  // are not read.
  for (int i = 0, met = 0; i < capacity_ && met < count; ++i) {
    if (table_[i] == nullptr) continue;
    ++met;
    CEffect3D_New& cast = casts_[static_cast<size_t>(i)];
    if (cast.TestFlag(CEffect3D_New::kPaused) || cast.GetTwoD() != two_d) continue;
    cast.Draw(view, projection);
    if (cast.CCast::TestFlag(kCastSecondPass)) cast.DrawSecondPass(view, projection);
  }
  SetZWrite(true);
}

void CEff3DCtrl_New::DrawAllSecond() {
  SetShaderKind(1);
  DrawPass(screen_view_, screen_projection_, 1);
  SetShaderKind(0);
}

CEff3DCtrl_New* GetEff3DCtrl() {
  static CEff3DCtrl_New controller;
  return &controller;
}
