// The enemy manager's passes of the stage frame.
#include <algorithm>
#include <cstdio>

#include "game/session_state.h"
#include "graphics/camera.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/shader/shader_bank.h"
#include "sound/stage_sound.h"
#include "stage/ai/enemy_manager.h"
#include "stage/events/event_ctrl.h"
#include "stage/party/player_manager.h"
#include "stage/stage_hooks.h"
#include "system/achievements.h"
#include "system/frame_time.h"

namespace {

// Counts one defeat of the enemy; false when it is not counted (retired or
// already settled).
bool CountDefeat(CEnemy& e, int32_t* defeats, int32_t* total) {
  // A dead enemy comes through here on each Update while it stays active; the settled mark set
  // below makes it count once.
  if (e.IsRetired() || e.IsSettled()) return false;
  const int before = *defeats;
  ++*defeats;
  ++*total;
  if (CEventCtrl* events = e.GetEventCtrl(); events != nullptr) {
    events->AddDefeat(static_cast<uint32_t>(e.Chara().GetName()));
  }
  e.SetSettled();
  if (e.Chara().GetCharacterClass() == kEnemyBossClass) StagePlayDefeatLines();
  char line[64];
  std::snprintf(line, sizeof line, "enemy defeated %08x", e.Chara().GetName());
  StageTraceLine(line);
  // Fires only on the step from 998 to 999; going from 999 to 1000 does nothing.
  if (before < kEnemyDefeatMilestone && *defeats == kEnemyDefeatMilestone) {
    GrantAchievement(kEnemyDefeatAchievement);
  }
  return true;
}

}  // namespace

void EnemyManager::AnimateSlot(int slot, float) {
  if (slot < 0 || slot >= kSlots) return;
  CEnemy& e = slots_[static_cast<size_t>(slot)];
  if (!e.IsActive()) return;
  // The step comes from the scaled frame time and the stage's time scale, not from the argument.
  e.Chara().UpdateMotion(GetScaledFrameTime60() * GetStageTimeScale());
}

void EnemyManager::UpdateSkeletons() {
  for (CEnemy& e : slots_) {
    if (e.IsActive()) e.Chara().UpdateSkeleton();
  }
}

void EnemyManager::FinishSkeletons() {
  for (CEnemy& e : slots_) {
    if (e.IsActive()) e.Chara().OnSkeletonUpdated();
  }
}

void EnemyManager::Update(float) {
  targeted_ = nullptr;
  // The camera's world matrix: the inverse of the current view.
  Matrix44 camera_world;
  // Stays the identity when there is no current camera.
  SetIdentityMatrix(&camera_world);
  CCamera* camera = CurrentCamera();
  if (camera != nullptr) {
    Matrix44 view;
    camera->GetView(&view);
    InvertMatrix(&camera_world, &view);
  }
  const CCharacter* lead = PlayerManager::GetLeadCharacterBase();
  int found = 0;
  for (CEnemy& e : slots_) {
    if (found >= live_count_) break;
    if (e.GetCharacter() == nullptr || !e.IsActive()) continue;
    ++found;
    CPlayableCharacter& c = e.Chara();
    // Tested before death, so an enemy whose leave timer ran out is settled without counting as a
    // defeat.
    if (e.HasLeft()) {
      e.Finish();
      e.SetSettled();
    } else if (IsCharacterDead(&c)) {
      // The result is ignored on purpose of the flow below: a retired enemy is not counted, yet
      // can still start its defeat and report to its group.
      CountDefeat(e, &defeats_, &total_defeats_);
      if (c.StartDefeat()) {
        e.ReportDefeat(true);
        if (!e.IsLarge()) e.PlayEffectAt(kEnemyDefeatEffect);
      }
    }
    e.Update();
    c.SetCameraMatrix(camera_world);
    c.SetDisplayByte(display_byte_);
    // A camera chosen after the stage parameters still gets its gauges.
    e.SetCamera(camera);
    // targeted_ was cleared above, so it stays null unless the lead's target is one of the enemies
    // visited here.
    if (lead != nullptr && lead->pTarget == &c) targeted_ = &c;
  }
  // Drops the enemies that are no longer active: a count of 5 with 3 found becomes 3. Only Spawn
  // raises it.
  live_count_ = std::min(live_count_, found);
}

void EnemyManager::AddMapMarkers() {
  for (CEnemy& e : slots_) {
    if (!e.IsActive()) continue;
    CPlayableCharacter& c = e.Chara();
    AddStageMarker(c.GetMarkerKind(), c.PositionRef());
    // Asked again on each call while a boss is active.
    if (c.GetMarkerKind() == kEnemyBossMarker) UseAlternativeStageMusic();
  }
}

void EnemyManager::DrawGauges(const Matrix44& view, const Matrix44& projection) {
  // Leaves before any render state is touched.
  if (!StageCanShowHpGauge()) return;
  const int previous = GetShaderKind();
  SetShaderKind(0);
  SetBlendMode(kSpriteColoured);
  SetCullMode(2);
  SetAlphaTestEnable(false);
  SetZFunc(3);
  for (CEnemy& e : slots_) e.DrawGauge(view, projection);
  // Only the shader kind returns to its earlier value; the cull mode is set to 1, and the blend,
  // alpha test and depth settings stay as set above.
  SetShaderKind(previous);
  SetCullMode(1);
}
