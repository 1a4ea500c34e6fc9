/*
 * Keeps a fixed pool of one-shot effect widgets and hands out idle copies. Load queues the
 * package, Bind builds its objects and gives each copy its model, clip and anchor, and
 * GetFreeInstance then searches the copies of one effect. A copy is not marked as taken; whether
 * its clip has ended is the only record of use. The effect index ties together the name built in
 * Bind, the row of instances and the row of anchors, so the three must stay in step.
 */
#include "adv/widgets/adv_effect_ui.h"

#include <cstdio>
#include <cstring>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "system/memory/game_mem.h"

namespace {

struct Anchor {
  float x, y;
};

// By effect index.
constexpr Anchor kAnchors[AdvEffectBank::kEffects] = {
    {160.0f, 170.0f}, {0.0f, 0.0f},     {0.0f, 0.0f},     {160.0f, 170.0f}, {0.0f, 0.0f},     {0.0f, 0.0f},
    {0.0f, 0.0f},     {160.0f, 170.0f}, {160.0f, 170.0f}, {120.0f, 160.0f}, {160.0f, 170.0f},
};

constexpr const char* kFastEffect = "K_EFF_02";
// Its mark is drawn by the motion alone.
constexpr const char* kNoMaterialClip = "K_EFF_06_ON";

bool InBank(int i, int j) {
  return i >= 0 && i < AdvEffectBank::kEffects && j >= 0 && j < AdvEffectBank::kCopies;
}

}  // namespace

// ------------------------------------------------------------ CAdvEffectUi

void CAdvEffectUi::LoadEffect(const CatAssetInfo* slot, const char* name, int i, int j) {
  if (slot == nullptr || name == nullptr) return;
  // A copy bound again must not keep a former package's clip.
  ClipTableEntry& clip = clips_[0];
  clip = {};
  SetLayoutPart(slot, name, j);
  if (!PartHasModel(0)) return;  // stays empty
  // Loop 0 and no follow-up let the clip come to an end, which GetFreeInstance relies on to hand
  // the copy out again.
  clip.start_frame = 0.0f;
  clip.end_frame = -1.0f;
  clip.loop = 0;
  clip.follow_up = -1;
  FindClipByName(&clip, slot, name, "ON");
  char clip_name[32];
  std::snprintf(clip_name, sizeof clip_name, "%s_ON", name);
  if (std::strcmp(clip_name, kNoMaterialClip) == 0) {
    // Has to follow FindClipByName, which would otherwise fill these two fields again.
    clip.material_animation = nullptr;
    clip.material_animation_size = 0;
  }
  full_speed_ = std::strcmp(name, kFastEffect) == 0;
  // The index comes from the bank; anything else keeps the anchor at 0.
  if (i >= 0 && i < AdvEffectBank::kEffects) {
    anchor_[0] = kAnchors[i].x;
    anchor_[1] = kAnchors[i].y;
  }
}

void CAdvEffectUi::GetAnchor(float* x, float* y) const {
  if (x != nullptr) *x = anchor_[0];
  if (y != nullptr) *y = anchor_[1];
}

// For a frame time of 1.0, most effects step 0.5 x kPlaySpeed 2.0 = 1.0 frame and the fast one
// 2.0.
void CAdvEffectUi::Update(float dt) { CMenuBaseUi::Update(full_speed_ ? dt : dt * 0.5f); }

// ------------------------------------------------------------ AdvEffectBank

void AdvEffectBank::Reset() {
  package_.Init();
  package_.MakeBuff(1);
  for (auto& effect : instances_)
    for (CAdvEffectUi& copy : effect) copy.Init();
}

bool AdvEffectBank::Load() {
  const FileNameEntry* file = FindFilePath("UI", "ADVEFF", nullptr, nullptr, 0);
  if (file == nullptr) return false;
  RequestCatLoad(file, GetCatSlot(), GetGameMem()->FindArea(kAreaName), nullptr);
  return true;
}

void AdvEffectBank::Bind() {
  CatAssetInfo* slot = GetCatSlot();
  // The objects are built before the loop, because LoadEffect looks up each model by name in this
  // slot.
  if (slot != nullptr && IsCatSlotLoaded(slot)) BuildCatObjects(slot);
  for (int i = 0; i < kEffects; ++i) {
    char name[16];
    // Index 7 becomes "K_EFF_07" and takes anchor 7, (160, 170).
    std::snprintf(name, sizeof name, "K_EFF_%02d", i);
    for (int j = 0; j < kCopies; ++j) instances_[i][j].LoadEffect(slot, name, i, j);
  }
}

void AdvEffectBank::Release() {
  // The copies let go of the package's models and textures before the package is released, and the
  // memory area that holds its data goes last.
  for (auto& effect : instances_)
    for (CAdvEffectUi& copy : effect) copy.Release();
  package_.Release();
  GetGameMem()->ReleaseArea(kAreaName);
}

CAdvEffectUi* AdvEffectBank::GetFreeInstance(int n) {
  // The effect number comes from a script's table cell.
  if (n < 0 || n >= kEffects) return nullptr;
  // The copy must be played before the next request for the same effect, or that request gets the
  // same copy again.
  for (CAdvEffectUi& copy : instances_[n])
    if (copy.IsAnimEnd()) return &copy;
  return nullptr;
}

CAdvEffectUi* AdvEffectBank::GetInstance(int i, int j) { return InBank(i, j) ? &instances_[i][j] : nullptr; }
