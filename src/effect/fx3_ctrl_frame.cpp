// The effect controller's passes of the stage frame and its pack loads.
#include <cstdio>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "effect/eff_arena.h"
#include "effect/eff_mgr.h"
#include "effect/fx3_ctrl.h"
#include "graphics/camera.h"
#include "graphics/device/frame.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "system/memory/game_mem.h"
#include "system/name_hash.h"

namespace {

// The effect renderer sets device states behind the game renderer's cache:
// the game's scene is begun again with every cached state unknown.
void HandBackToRenderer() {
  BeginSceneDefault();
  InvalidateRenderCache();
  SetBlendPreset(0, 1);
  ResetRenderStates();
}

}  // namespace

// Copies the camera's values into the pack store, where PrepareFrame later reads them. Without a
// camera the store keeps its earlier values, and the fog range below follows those.
void CFx3Ctrl::Update(CCamera* camera) {
  if (!initialised_) return;
  EffectPackStore* store = GetEffectPackStore();
  if (camera != nullptr) {
    camera->GetView(&store->main_view);
    camera->GetProjection(&store->main_projection);
    camera->GetNearFar(&store->near_plane, &store->far_plane);
    store->field_of_view = camera->GetFov();
  }
  fog_[4] = store->near_plane;
  fog_[5] = store->far_plane;
  EffMgrSetFog(fog_);
  // The hold lasts for one update: PrepareFrame(false) makes the next Update step by 0, and the
  // line below clears it, so a further Update runs at time_step_ again.
  EffMgrUpdate(hold_ != 0 ? 0.0f : time_step_);
  hold_ = 0;
}

void CFx3Ctrl::PrepareFrame(bool advance) {
  if (!initialised_) return;
  hold_ = advance ? 0 : 1;
  const float one[3] = {1.0f, 1.0f, 1.0f};
  EffMgrSetLightDir(one);
  EffMgrSetLightColor(one);
  EffMgrSetAmbientColor(one);
  const EffectPackStore* store = GetEffectPackStore();
  EffMgrSetViewMain(store->main_view, store->main_projection, store->near_plane, store->far_plane,
                    store->field_of_view);
  // The second view has its own fixed depth range of 1 to 10000 but shares the main camera's field
  // of view.
  EffMgrSetViewSecond(store->screen_view, store->screen_projection, 1.0f, 10000.0f, store->field_of_view);
  EffMgrFlipFrame();
}

void CFx3Ctrl::DrawMain() {
  if (!initialised_) return;
  EffMgrDrawPassMain();
  HandBackToRenderer();
}

void CFx3Ctrl::DrawSecond() {
  if (!initialised_) return;
  EffMgrDrawPassSecond();
  HandBackToRenderer();
}

// An index out of range changes nothing. Past that check, a failure clears the whole record, key
// included, so a repeated call for the same index fails too.
bool CFx3Ctrl::LoadPack(CTask* task, int index) {
  if (!initialised_ || index < 0 || index >= kPackRecords) return false;
  PackRecord& r = GetEffectPackStore()->records[static_cast<std::size_t>(index)];
  if (r.key != 0) {
    const FileNameEntry* entry = FileDbFindPath(HashName("EFFECT"), r.key, 0, 0, 0);
    CatAssetInfo* slot = entry != nullptr ? GetPackSlot(index) : nullptr;
    GameMemArea* area = GetGameMem()->FindArea("MEM_EFFECT_FX_INFO");
    if (slot != nullptr && RequestCatLoadTask(task, entry, slot, area, nullptr)) {
      r.state = 2;
      return true;
    }
  }
  r = PackRecord{};
  return false;
}

bool CFx3Ctrl::LoadPackFromMemory(uint32_t key, const uint8_t* data, std::size_t size, const char** error) {
  // Cleared before the early returns, so a caller never reads a stale message after one of them.
  if (error != nullptr) *error = nullptr;
  if (!initialised_ || key == 0) return false;
  auto& records = GetEffectPackStore()->records;
  for (int i = 0; i < kPackRecords; ++i) {
    PackRecord& r = records[static_cast<std::size_t>(i)];
    // The first record with state 0 is taken. Keys are not compared, so loading the same key twice
    // fills two records.
    if (r.state != 0) continue;
    CatAssetInfo* slot = GetPackSlot(i);
    GameMemArea* area = GetGameMem()->FindArea("MEM_EFFECT_FX_INFO");
    if (slot == nullptr || !CatLoadFromMemory(slot, area, "pack.cat", data, size, error)) return false;
    // Written only once the load has succeeded, so a failed one leaves the record free for the
    // next call.
    r = PackRecord{key, key, 2, 0};
    return true;
  }
  return false;
}
