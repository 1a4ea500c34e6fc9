/*
 * Turns one named layout of a package into an animated widget and steps it from clip to clip.
 * Binding sets up the parts, loads a model into part 0 and hides everything; PlayAnim then starts
 * a clip and files a show request, which DrawParts turns into visibility after the part's next
 * draw. Each frame Update advances the animations and builds the skeletons, and PostUpdate starts
 * the follow-up once part 0 has finished. The current and follow-up clip numbers are one pair for
 * the whole widget, whichever part a clip is played on.
 */
#include "ui/widgets/menu_base_ui.h"

#include <cstdio>
#include <cstring>

#include "assets/cat_asset.h"
#include "assets/text_table.h"
#include "graphics/cat_objects.h"
#include "graphics/model/rmd.h"
#include "system/memory/block_pool.h"

namespace {

// Resident widgets take their bone work buffers from this pool.
constexpr int kBoneWorkPool = 0;
// The clip lookup by name formats "<layout>_<clip>" into this many bytes.
constexpr size_t kClipNameBytes = 32;

int Align16(int x) { return (x + 15) & ~15; }

}  // namespace

// Example: 5 nodes take 384 * 5 = 1920 bytes of matrices, and each word array rounds 20 bytes up
// to 32, so the total is 1920 + 4 * 32 = 2048. Zero or fewer nodes need no buffer.
int ModelWorkBytes(int nodes) {
  if (nodes <= 0) return 0;
  return 384 * nodes + 4 * Align16(4 * nodes);
}

// Touches only the motion and material animation fields; start, end, loop and follow-up stay as
// the caller set them. The size is kept at 0 without a material animation, so pointer and size
// always agree.
void FindClipByIndex(ClipTableEntry* clip, const CatAssetInfo* package, const char* layout, int n) {
  if (clip == nullptr) return;
  int32_t size = 0;
  clip->motion = GetCatMotion(package, layout, n);
  clip->material_animation = GetCatMatAnim(package, layout, n, &size);
  clip->material_animation_size = clip->material_animation != nullptr ? size : 0;
}

void FindClipByName(ClipTableEntry* clip, const CatAssetInfo* package, const char* layout,
                    const char* clip_name) {
  if (clip == nullptr) return;
  clip->motion = nullptr;
  clip->material_animation = nullptr;
  clip->material_animation_size = 0;
  if (layout == nullptr || clip_name == nullptr) return;
  char name[kClipNameBytes];
  // snprintf returns the length the full name would have had, so a result of 32 or more means it
  // was cut. Searching with a cut name could match some other clip.
  const int length = std::snprintf(name, sizeof name, "%s_%s", layout, clip_name);
  if (length < 0 || static_cast<size_t>(length) >= sizeof name) return;  // would not fit: no such clip
  FindClipByIndex(clip, package, name, 0);
}

void SetDefaultClips(ClipTableEntry* table, const CatAssetInfo* package, const char* layout) {
  if (table == nullptr) return;
  // Clip 0 hands over to the looping clip 1. Clip 2 has no follow-up, so when it ends PostUpdate
  // plays clip -1, which leaves the widget with no clip.
  const int follow_ups[3] = {1, -1, -1};
  for (int n = 0; n < 3; ++n) {
    ClipTableEntry& clip = table[n];
    clip.start_frame = 0.0f;
    clip.end_frame = -1.0f;
    clip.loop = n == 1 ? 1 : 0;
    clip.follow_up = follow_ups[n];
    FindClipByIndex(&clip, package, layout, n);
  }
}

// ------------------------------------------------------------ CMenuBaseUi

CMenuBaseUi::CMenuBaseUi() : current_clip_(-1), follow_up_clip_(-1), memory_pool_(kDefaultPool) {
  std::memset(show_requests_, 0, sizeof show_requests_);
}

CMenuBaseUi::~CMenuBaseUi() = default;

// The pool chosen with SetMemArea and the record of buffers held are left alone, so Release can
// still give those buffers back.
void CMenuBaseUi::Reset() {
  CCast::Reset();
  current_clip_ = follow_up_clip_ = -1;
  chosen_clip_ = 0;
  std::memset(show_requests_, 0, sizeof show_requests_);
}

void CMenuBaseUi::Release() {
  // The block's address is part 0's entry, so it must be read before the cast is released. A
  // buffer the cast owns is left to the cast.
  void* block = GetEntryCount() > 0 && !OwnsWorkBuffer() ? static_cast<void*>(GetEntry(0)) : nullptr;
  CCast::Release();
  // Freed only after CCast::Release, because the parts live inside this block.
  if (entry_pool_ != kDefaultPool && block != nullptr) MemoryMapFree(entry_pool_, block);
  entry_pool_ = kDefaultPool;
  MemoryMapFree(kBoneWorkPool, bone_work_buffer_);
  bone_work_buffer_ = nullptr;
  bone_work_bytes_ = 0;
}

bool CMenuBaseUi::PartHasModel(int part) const {
  const ModelInstance* m = GetModel(part);
  return m != nullptr && m->HasModel();
}

void CMenuBaseUi::BindLayout(const CatAssetInfo* package, const char* name, int parts, int n) {
  BindLayoutFrom(package, name, parts, n, memory_pool_, 0);
}

void CMenuBaseUi::BindLayoutFrom(const CatAssetInfo* package, const char* name, int parts, int n, int pool,
                                 int bone_bytes) {
  void* block = nullptr;
  int size = 0;
  if (pool != kDefaultPool && parts > 0) {
    size = GetWorkSize(parts, nullptr);
    block = MemoryMapAlloc(pool, size, 16);
    if (block == nullptr) size = 0;  // the cast takes its own from pool 2
  }
  SetupModels(parts, block, size, nullptr);
  // Records where the block really came from: after a failed allocation this is the default pool,
  // and Release then frees no entry block.
  entry_pool_ = block != nullptr ? pool : kDefaultPool;
  CastModelParams params;
  params.Init();
  params.entry = 0;
  params.model = GetCatModel(package, name, n);
  params.texture_set = GetCatTexture(package, name, n);
  params.option_flag = 0;
  if (pool != kDefaultPool && params.model != nullptr) {
    MemoryMapFree(kBoneWorkPool, bone_work_buffer_);
    // A fixed size is a floor: a model of more nodes gets what it needs.
    const int needed = ModelWorkBytes(params.model->GetBoneCount());
    // Example: a model of 5 nodes needs 2048 bytes, so a floor of 0 gives 2048 and a floor of 4096
    // gives 4096.
    const int bytes = needed > bone_bytes ? needed : bone_bytes;
    bone_work_buffer_ = bytes > 0 ? MemoryMapAlloc(kBoneWorkPool, bytes, 16) : nullptr;
    bone_work_bytes_ = bone_work_buffer_ != nullptr ? bytes : 0;
    if (bone_work_buffer_ != nullptr) {
      params.work_buffer = static_cast<uint8_t*>(bone_work_buffer_);
      params.work_size = bytes;
    }
  }
  LoadModel(params);
  // Parts start hidden; one becomes visible through the show request that PlayAnim sets.
  for (int i = 0; i < GetEntryCount(); ++i) SetModelVisible(i, false);
}

void CMenuBaseUi::SetLayout(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;
  BindLayout(package, name, CountSlotModels(package, name), 0);
}

void CMenuBaseUi::SetLayoutPart(const CatAssetInfo* package, const char* name, int n) {
  if (package == nullptr || name == nullptr) return;
  BindLayout(package, name, 1, n);
}

void CMenuBaseUi::SetLayoutDefaultClips(const CatAssetInfo* package, const char* name) {
  if (package == nullptr || name == nullptr) return;  // the widget stays as it was, its clips too
  SetLayout(package, name);
  // All three entries are checked before any is written. With a shorter table the layout stays
  // bound and the clips are left untouched.
  for (int n = 0; n < 3; ++n) {
    if (GetAnimInfo(n) == nullptr) return;
  }
  // The table's first three entries lie one after another.
  SetDefaultClips(GetAnimInfo(0), package, name);
}

void CMenuBaseUi::ResetAnim() {
  current_clip_ = follow_up_clip_ = -1;
  std::memset(show_requests_, 0, sizeof show_requests_);
  for (int i = 0; i < GetEntryCount(); ++i) SetModelVisible(i, false);
}

// ------------------------------------------------------------------ clips

bool CMenuBaseUi::PlayAnim(int part, int clip, float speed, int mode) {
  const ClipTableEntry* entry = GetAnimInfo(clip);
  // Stored before the lookup result is tested, so playing clip -1 is what puts the widget back to
  // having no clip.
  current_clip_ = clip;
  follow_up_clip_ = -1;
  if (entry == nullptr) {
    SetModelVisible(part, false);
    SetShowRequest(part, 0);
    return false;
  }
  follow_up_clip_ = entry->follow_up;
  if (mode == -1 || mode == 0) {
    SetMotionOnEntry(part, entry->motion, entry->loop != 0, entry->start_frame, entry->end_frame, speed, 0.0f,
                     -1.0f, 0);
  }
  if ((mode == -1 || mode == 1) && entry->material_animation != nullptr) {
    PlayMatAnimOn(part, entry->material_animation, static_cast<size_t>(entry->material_animation_size), 0.0f,
                  -1.0f, speed);
  }
  SetShowRequest(part, 1);
  return true;
}

// A widget with no clip, or without a model in part 0, counts as ended, so a caller waiting on it
// does not hang. Otherwise both the motion and the material animation must be finished.
bool CMenuBaseUi::IsAnimEnd() {
  if (current_clip_ < 0 || !PartHasModel(0)) return true;
  const ModelInstance* m = GetModel(0);
  return m->IsMotionFinished(0) && m->IsMatAnimFinished();
}

void CMenuBaseUi::SetShowRequest(int part, uint8_t value) {
  if (part >= 0 && part < kShowRequests) show_requests_[part] = value;
}

uint8_t CMenuBaseUi::GetShowRequest(int part) const {
  return part >= 0 && part < kShowRequests ? show_requests_[part] : 0;
}

// Refused while clip 0 or 1 is current, so repeated calls do not restart the opening. From clip 2
// it starts clip 0 at once, without waiting for the close to end.
bool CMenuBaseUi::PlayOpenClip() {
  if (current_clip_ == 0 || current_clip_ == 1) return false;
  return PlayAnim(0, 0, 1.0f, -1);
}

bool CMenuBaseUi::PlayActive() {
  if (current_clip_ == 5 || current_clip_ == 6) return false;
  return PlayAnim(0, 5, 1.0f, -1);
}

bool CMenuBaseUi::PlayInactive() {
  if (current_clip_ != 5 && current_clip_ != 6) return false;
  return PlayAnim(0, 7, 1.0f, -1);
}

bool CMenuBaseUi::PlayCloseClip() {
  if (current_clip_ != 0 && current_clip_ != 1) return false;
  return PlayAnim(0, 2, 1.0f, -1);
}

// -------------------------------------------------------------- per frame

void CMenuBaseUi::Update(float dt) {
  if (GetEntryCount() == 0) return;
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (!PartHasModel(i)) continue;
    ModelInstance* m = GetModel(i);
    m->UpdateMotion(dt);
    m->AdvanceMatAnim(dt);
  }
  // The hook runs between the two loops: every part's motion has already advanced, and pose
  // changes made here still reach the skeletons built below.
  OnMotionUpdated(dt);
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (PartHasModel(i)) GetModel(i)->UpdateSkeleton(nullptr);
  }
}

void CMenuBaseUi::PostUpdate() {
  if (GetEntryCount() == 0) return;
  if (PartHasModel(0) && current_clip_ >= 0) {
    // The follow-up is passed by value, since PlayAnim overwrites follow_up_clip_. With the
    // default clips, the end of clip 0 makes 1 current and -1 the follow-up.
    const ModelInstance* m = GetModel(0);
    // A follow-up of -1 finds no clip: the clip ends and part 0 hides.
    if (m->IsMotionFinished(0) && m->IsMatAnimFinished()) PlayAnim(0, follow_up_clip_, 1.0f, -1);
  }
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (PartHasModel(i)) GetModel(i)->EndFrame();
  }
  UpdateWorldMatrix();
}

void CMenuBaseUi::DrawParts(const Matrix44& view, const Matrix44& projection, const int8_t* mesh_groups,
                            const uint8_t* group_visible, bool own_tables) {
  Matrix44 world;
  GetWorldMatrix(&world);
  for (int i = 0; i < GetEntryCount(); ++i) {
    if (!PartHasModel(i)) continue;
    const int8_t* map = own_tables ? GetMeshGroupMap(i) : mesh_groups;
    const uint8_t* visible = own_tables ? GetGroupVisibility(i) : group_visible;
    GetModel(i)->DrawAllMeshes(view, projection, world, map, visible, 0, true);
    // Tested after the draw, so the part's first visible draw is the next one. Parts without a
    // model were skipped above and keep their request.
    if (GetShowRequest(i) != 0) {
      SetModelVisible(i, true);
      SetShowRequest(i, 0);
    }
  }
}

void CMenuBaseUi::Draw(const Matrix44& view, const Matrix44& projection) {
  DrawParts(view, projection, nullptr, nullptr, true);
}

void CMenuBaseUi::DrawWithGroupTables(const Matrix44& view, const Matrix44& projection,
                                      const int8_t* mesh_groups, const uint8_t* group_visible) {
  DrawParts(view, projection, mesh_groups, group_visible, false);
}

// ------------------------------------------------------------ free helpers

void ProjectToUiScreen(Float4* out, const Float4& point, const Matrix44& view, const Matrix44& projection) {
  if (out == nullptr) return;
  Matrix44 m;
  MultiplyMatrices(&m, &view, &projection);
  // The point as a row vector, its own w included.
  const float p[4] = {point.x, point.y, point.z, point.w};
  float c[4];
  for (int j = 0; j < 4; ++j)
    c[j] = p[0] * m.At(0, j) + p[1] * m.At(1, j) + p[2] * m.At(2, j) + p[3] * m.At(3, j);
  // Example: c = (0.5, 0.5, z, 1) gives u = 720 / 960 = 0.75 and v = 1 - 408 / 544 = 0.25, so the
  // point lands at x = 720, y = 136. The subtraction from 1 turns y downwards.
  const float u = ((c[0] / c[3]) * 480.0f + 480.0f) / 960.0f;
  const float v = 1.0f - ((c[1] / c[3]) * 272.0f + 272.0f) / 544.0f;
  out->x = u * 960.0f;
  out->y = v * 544.0f;
}

const char* GetAccessoryName(uint32_t label_hash, int n) { return GetText(7, label_hash, n); }

const char* GetTableText17(uint32_t label_hash, int n) { return GetText(17, label_hash, n); }
