/*
 * Builds the table of function pointers through which characters reach the field, the party, the
 * enemies and the announcements. Some entries point straight at stage functions; the others are
 * small adapters that reshape arguments or answer when there is no field, enemy manager or pad
 * brain. Field sweeps are repacked into a move record first, while damage numbers and the result
 * screen's state go on through the stage hooks.
 */
#include "stage/stage_services.h"

#include "chara/stage_services.h"
#include "game/session_state.h"
#include "sound/voice/voice_sequence.h"
#include "stage/ai/brain_pad.h"
#include "stage/field/stage_field.h"
#include "stage/party/player_manager.h"
#include "stage/stage_hooks.h"
#include "system/achievements.h"

void CountEnemyDefeat() { PlayerManager::AddPendingDefeat(); }
void AddDefeatScore() { PlayerManager::AddPendingGauge(); }
void SetGuardBrokenFlag() { PlayerManager::SetGuardBroken(); }
void RequestPartyRemark() { PlayerManager::RequestLeadComment17(); }
// The system voice's announcements are versus mode's alone.
void PlayBreakAnnouncement() {
  if (GetGameMode() == kGameModeVersus) RestartSequenceFrom24();
}
// The flag picks the sequence: true starts from 9, false from 15. Outside versus mode it has no
// effect.
void PlayLowHealthAnnouncement(bool flag) {
  if (GetGameMode() != kGameModeVersus) return;
  if (flag) {
    StartSequenceFrom9();
  } else {
    StartSequenceFrom15();
  }
}

namespace {

// Every field call takes the character's field, which is null outside a
// stage: then there is no ground and nothing to touch.
bool HasGround(const CFieldCtrl* f) { return f != nullptr && f->HasGround(); }
// Without a field the answer is kNoGround and the tag is not written, so a caller that reads the
// tag must set it beforehand.
float Height(CFieldCtrl* f, const Float4& p, int32_t* tag, bool lock) {
  return f != nullptr ? f->GetGroundHeight(p, tag, lock) : kNoGround;
}
// Any nonzero restricted value counts as true. As with Height, tag and flags stay untouched
// without a field.
float HeightWithObjects(CFieldCtrl* f, const Float4& p, int32_t* tag, int restricted, uint32_t* flags) {
  return f != nullptr ? f->GetGroundHeightWithObjects(p, tag, nullptr, restricted != 0, flags) : kNoGround;
}
// The sweep's radius and coarse switch ride in a move record.
SweepQuery MoveOf(const FieldSweep& s) {
  SweepQuery move;
  move.Clear();
  move.Set(s.from, s.to, nullptr, s.radius, 1, s.coarse, 0, 0.0f);
  return move;
}
// A missing field counts as a miss with a cleared result. The hit pointer may be null only in that
// case, because with a field it is cleared unconditionally.
bool Hit(CFieldCtrl* f, CollisionHit* hit, const FieldSweep& s, int kind, uint32_t mask) {
  if (f == nullptr) {
    if (hit != nullptr) hit->Clear();
    return false;
  }
  // The field receives a pointer to this record, so it has to be a local that outlives the call.
  const SweepQuery move = MoveOf(s);
  hit->Clear();
  // The sweep's start also serves as the reference point here, whereas HitObjects lets its caller
  // choose another.
  return f->HitField(hit, s.from, s.to, s.from, kind, &move, mask);
}
bool HitObjects(CFieldCtrl* f, CollisionHit* hit, const FieldSweep& s, const Float4& reference, int kind,
                bool marked_only, uint32_t mask) {
  if (f == nullptr) {
    if (hit != nullptr) hit->Clear();
    return false;
  }
  const SweepQuery move = MoveOf(s);
  hit->Clear();
  return f->HitObjects(hit, s.from, s.to, reference, kind, &move, mask, nullptr, marked_only);
}
// Returns 0 without a field and leaves the output point unwritten.
uint32_t GroundPoint(CFieldCtrl* f, const Float4& p, Float4* out, bool with_objects) {
  return f != nullptr ? f->FindGroundPoint(p, out, nullptr, with_objects, false) : 0;
}
void BlurOn(CFieldCtrl* f, CCharacter* c) {
  if (f != nullptr) f->StartFocusBlur(c);
}
void BlurOff(CFieldCtrl* f) {
  if (f != nullptr) f->EndFocusBlur();
}
void FadeTo(CFieldCtrl* f, const Float4& colour, float time) {
  if (f != nullptr) f->FadeColourTo(colour, time);
}
void FadeBack(CFieldCtrl* f, float time) {
  if (f != nullptr) f->FadeToNormalColour(time);
}
void DamageNumber(const Float4& p, int amount, bool critical, CCharacter* c) {
  StageShowDamageNumber(p, amount, critical, c);
}
int CountActive(EnemyManager* m, const Float4& p, float radius, bool* boss) {
  if (m != nullptr) return m->CountActive(p, radius, boss);
  // Without a manager the boss answer is still written, so the caller never reads an unset value.
  // The pointer itself may be null.
  if (boss != nullptr) *boss = false;
  return 0;
}
int PadMode(const CBrainPad* pad) { return pad != nullptr ? pad->GetMode() : 0; }

}  // namespace

const CharaStageServices* StageCharaServices() {
  // The table is a compile-time constant with static lifetime, so every call returns the same
  // address and callers may keep it. Designated initializers must follow the order of the struct's
  // declaration, so a new entry has to be placed to match.
  static constexpr CharaStageServices kServices{
      .has_ground = &HasGround,
      .ground_height = &Height,
      .ground_height_with_objects = &HeightWithObjects,
      .hit_field = &Hit,
      .hit_objects = &HitObjects,
      .find_ground_point = &GroundPoint,
      .start_focus_blur = &BlurOn,
      .end_focus_blur = &BlurOff,
      .fade_colour_to = &FadeTo,
      .fade_to_normal_colour = &FadeBack,
      .is_event_flag_set = &CEventCtrl::IsCurrentFlagSet,
      .is_result_shown = &StageIsResultShown,
      .show_damage_number = &DamageNumber,
      .count_enemy_defeat = &CountEnemyDefeat,
      .add_defeat_score = &AddDefeatScore,
      .current_enemy_manager = &EnemyManager::GetCurrent,
      .count_active_enemies = &CountActive,
      .lead_character = &PlayerManager::GetLeadCharacterBase,
      .pad_brain_mode = &PadMode,
      .set_guard_broken_flag = &SetGuardBrokenFlag,
      .request_party_remark = &RequestPartyRemark,
      .play_break_announcement = &PlayBreakAnnouncement,
      .play_low_health_announcement = &PlayLowHealthAnnouncement,
      .grant_achievement = &GrantAchievement,
      .party_work_buffer = &PlayerManager::GetWorkBuffer,
      .set_party_work_buffer = &PlayerManager::SetWorkBuffer,
      .clear_party_members = &PlayerManager::ClearMembers,
  };
  return &kServices;
}
