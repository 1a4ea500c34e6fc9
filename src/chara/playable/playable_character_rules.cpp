// The gameplay rules the playable character puts in place of the base
// character's: the status from its level entry, attack, defence and
// critical rate with their equipment and costume factors, skill values,
// immunity while defeated, the form-switch tests, the scripted move, the
// break action's start, its effect requests, full recovery, the timed-sound
// window stop and the ground probe.
#include <algorithm>
#include <cstring>

#include "chara/chara_helpers.h"
#include "chara/data/action_ids.h"
#include "chara/data/chara_tables.h"
#include "chara/effect_services.h"
#include "chara/playable/playable_character.h"
#include "sound/sound_front.h"
#include "system/name_hash.h"

using namespace chara_actions;

namespace {

// The fields of a 48-byte level entry that the status reads.
struct LevelEntryFields {
  int32_t max_hp;
  int16_t attack;
  int16_t defence;
  int16_t push_share_b;
  int16_t push_share_a;
  int16_t radius;
  int16_t height;
  int16_t resist;
  int16_t poise_max;
  float move_speed;
  int32_t reward;
  int32_t equip_effect;
  int16_t drop_a;
  int16_t drop_b;
};

// memcpy reads the value wherever it lies, aligned or not; the caller keeps offset plus sizeof(T)
// inside the entry.
template <class T>
T At(const uint8_t* entry, int offset) {
  T value;
  std::memcpy(&value, entry + offset, sizeof value);
  return value;
}

// The braces fill the struct in declaration order, so a field added there must take the same place
// here. The last read ends at byte 44 of the 48.
LevelEntryFields ReadLevelEntry(const uint8_t* e) {
  return {At<int32_t>(e, 0),  At<int16_t>(e, 6),  At<int16_t>(e, 8),  At<int16_t>(e, 12), At<int16_t>(e, 14),
          At<int16_t>(e, 16), At<int16_t>(e, 18), At<int16_t>(e, 20), At<int16_t>(e, 22), At<float>(e, 28),
          At<int32_t>(e, 32), At<int32_t>(e, 36), At<int16_t>(e, 40), At<int16_t>(e, 42)};
}

constexpr uint32_t kScriptedMoveFlag = 1u << 2;
constexpr uint32_t kTimedSoundsKept = 1u << 4;

constexpr float kNearDistanceExtra = 50.0f;
constexpr float kPlainNearDistance = 5.0f;
constexpr float kPlainHeight = 160.0f;

constexpr int kStatusDoubleAttack = 5;
constexpr int kEquipDoubleKind5 = 11;
constexpr int kEquipDoubleSecondForm = 12;
constexpr int kEquipHalfSkill = 3;
constexpr int kAbilityNoSkill = 5;
constexpr int kAbilityNoRevert = 0;
constexpr int kAbilitySwitch = 11;
constexpr int kModifierAttack = 2;
constexpr int kModifierDefence = 4;

constexpr float kLastStageDefence = 0.7f;
constexpr float kLastStageCritBonus = 0.3f;
constexpr float kSwitchFormGauge = 50.0f;
constexpr float kFullRecoverSkill = 2000.0f;
// Three seconds in the character's clock of 30 units a second.
constexpr float kDefeatImmunityTime = 90.0f;

constexpr int kFirstPartEntry = 5;
constexpr int kPartEntries = 5;

constexpr int kEffectJump = 60;
constexpr int kEffectRecoverA = 59;
constexpr int kEffectRecoverB = 35;
constexpr int32_t kRestartedEffects[] = {34, 35, 59};

constexpr float kProbeReach = 50.0f;
constexpr uint32_t kGroundKindMasks[8] = {0x00000000, 0x00010000, 0x00020000, 0x00040000,
                                          0x00080000, 0x00100000, 0x00200000, 0x00400000};

uint32_t LowerBack() {
  static const uint32_t hash = HashName("lback");
  return hash;
}

// The highest kind whose mask the attribute holds whole; kind 0 always does.
int GroundKindOfAttribute(uint32_t attribute) {
  // Counting down settles an attribute with several bits: 0x00050000 holds kinds 1 and 3 and gives
  // 3.
  for (int k = 7; k > 0; --k) {
    if ((attribute & kGroundKindMasks[k]) == kGroundKindMasks[k]) return k;
  }
  return 0;
}

}  // namespace

// ------------------------------------------------------------------ status

void CPlayableCharacter::InitStatus(int special) {  // 103
  const auto* entry = static_cast<const uint8_t*>(FindLevelEntry(iLevel));
  if (entry == nullptr) return;
  const LevelEntryFields e = ReadLevelEntry(entry);
  fMaxHp = static_cast<float>(e.max_hp);
  // The maximum is fixed at 0 on this route, so the cap at the end pulls a filled gauge down to 0.
  fMaxSkillGauge = 0.0f;
  fAttackPower = e.attack;
  fDefence = e.defence;
  // A resist of 0 is stored as -1, and the same value becomes every build-up limit further down.
  fStatusResist = e.resist != 0 ? static_cast<float>(e.resist) : -1.0f;
  fPoiseMax = e.poise_max;
  fPoise = fPoiseMax;

  const float scale_x = ScaleRef().x;
  SetPushShareB(e.push_share_b * scale_x);
  SetPushShareA(e.push_share_a * scale_x);
  SetRadius(e.radius);
  SetShadowSize(e.radius);
  if (special != 0) {
    SetCameraNearA(e.radius + kNearDistanceExtra);
    SetCameraNearB(e.radius + kNearDistanceExtra);
    SetHeight(e.height);
  } else {
    SetCameraNearA(kPlainNearDistance);
    SetCameraNearB(kPlainNearDistance);
    SetHeight(kPlainHeight);
  }

  // Cleared before counting, or a second set-up would count the entry's effect twice.
  std::fill(std::begin(cEquipEffect), std::end(cEquipEffect), int8_t{0});
  // The index comes from the data: one outside the counters grants nothing.
  if (e.equip_effect >= 0 && e.equip_effect < static_cast<int32_t>(std::size(cEquipEffect))) {
    ++cEquipEffect[e.equip_effect];
  }
  // Effect 0 brings effect 1 with it: an entry with index 0 leaves both counters at 1.
  if (cEquipEffect[0] != 0) ++cEquipEffect[1];

  fMoveSpeed = e.move_speed;
  iRewardValue = e.reward;
  iDropValueB = e.drop_b;
  iDropValueA = e.drop_a;
  std::fill(std::begin(fBuildUpLimit), std::end(fBuildUpLimit), fStatusResist);

  // Durability is refilled, while HP and skill gauge below are only capped: under a new maximum of
  // 500, 800 HP becomes 500 but 300 stays 300.
  fMaxDurability = fDurability =
      static_cast<float>(FindCostumeRow(static_cast<uint32_t>(iCostumeId)).iDurability);
  fHp = std::min(fHp, fMaxHp);
  fSkillGauge = std::min(fSkillGauge, fMaxSkillGauge);
}

float CPlayableCharacter::GetAttackPower(int kind) {  // 170
  float factor = 1.0f;
  // The doublings multiply: with a power of 100, all three conditions met and a modifier rate of
  // 1, the result is 800.
  if (TestStatus(kStatusDoubleAttack)) factor *= 2.0f;
  if (kind == 5 && HasEquipEffect(kEquipDoubleKind5)) factor *= 2.0f;
  if (HasEquipEffect(kEquipDoubleSecondForm) && IsSecondForm()) factor *= 2.0f;
  float rate = 1.0f;
  GetModifierRate(kModifierAttack, &rate);
  return rate * factor * fAttackPower;
}

float CPlayableCharacter::GetDefence() {  // 171
  float rate = 1.0f;
  GetModifierRate(kModifierDefence, &rate);
  const float defence = fDefence * rate;
  const int stages = BreakStageCount();
  // The count is tested first because with no stages the last index would be -1, and a stage of -1
  // would match it. With 3 stages, defence drops to 70 percent at stage 2.
  return stages > 0 && iBreakStage == stages - 1 ? defence * kLastStageDefence : defence;
}

float CPlayableCharacter::GetCritRate() {  // 211
  const int stages = BreakStageCount();
  // The bonus is added, not multiplied: 0.1 becomes 0.4 in the last stage. No upper limit is
  // applied here.
  return stages > 0 && iBreakStage == stages - 1 ? fCritRate + kLastStageCritBonus : fCritRate;
}

float CPlayableCharacter::GetSkillValue(int skill) {  // 77
  if (HasAbility(kAbilityNoSkill)) return 0.0f;
  const auto value = static_cast<float>(::GetSkillValue(uNameHash, skill));
  return HasEquipEffect(kEquipHalfSkill) ? value * 0.5f : value;
}

// Same lookup and ability test as GetSkillValue, but without the halving by equipment.
float CPlayableCharacter::GetSkillValueRaw(int skill) {  // 78
  if (HasAbility(kAbilityNoSkill)) return 0.0f;
  return static_cast<float>(::GetSkillValue(uNameHash, skill));
}

bool CPlayableCharacter::IsImmuneTo(int attack_kind) {  // 167
  // Both tests need HP at 0 or below. The first covers step 2 of the defeat action on the ground,
  // the second any mode or action once the dead time has gone past the limit.
  if (fHp <= 0.0f) {
    if (iMode == kGround && IsInAction(kDefeat, 2)) return true;
    if (fDeadTime > kDefeatImmunityTime) return true;
  }
  return CCharacter::IsImmuneTo(attack_kind);
}

// --------------------------------------------------------------- switching

bool CPlayableCharacter::IsFreeToSwitchCore() {
  // Of the attack action only steps 4 and 5 block here; its other steps do not stop a switch.
  return iMode == kGround && fBrainPauseTime <= 0.0f && !IsInAction(kAttack, 5) && !IsInAction(kAttack, 4) &&
         !IsInAction(kLinkSpecial, -1) && !IsInAction(kJump, -1);
}

bool CPlayableCharacter::IsFreeToSwitch() { return IsFreeToSwitchCore(); }  // 133

bool CPlayableCharacter::CanSwitchOut() {  // 132
  // Outside the second form the gauge must hold at least 50; in the second form its value does not
  // matter.
  return HasAbility(kAbilitySwitch) && IsFreeToSwitchCore() &&
         (IsSecondForm() || fFormGauge >= kSwitchFormGauge);
}

bool CPlayableCharacter::ShouldRevertForm() {
  if (HasAbility(kAbilityNoRevert)) return false;
  // An empty gauge is not enough: one that runs out during a jump gives false until the jump is
  // over, so the test has to be repeated.
  return IsSecondForm() && fFormGauge <= 0.0f && IsFreeToSwitchCore();
}

// The waiting break action (request flag 2 or 3) as action 9 of that
// step; the camera goes on to StartAction. The view points are the ones
// given (a missing one is zero), else the character's own pose. False when
// none waits or the action may not start now.
bool CPlayableCharacter::StartSwitchAction(CameraManager* camera, const Float4* point_a,
                                           const Float4* point_b) {  // 25
  const int pending = GetPendingBreakAction();
  if (pending != 0 && pending != 1) return false;
  // Tested before anything is changed, so a refusal leaves the slow-motion setting and the view
  // points as they were.
  if (!CanStartAction(kScripted, -1)) return false;
  StartAction(kScripted, pending, camera, -1, false);
  SetIgnoresSlowMotion(1);
  if (point_a != nullptr || point_b != nullptr) {
    SetViewPoints(point_a != nullptr ? *point_a : Float4{}, point_b != nullptr ? *point_b : Float4{});
  } else {
    SetViewPoints(position_, rotation_);
  }
  return true;
}

// ------------------------------------------------------------ scripted move

void CPlayableCharacter::BeginScriptedMove() {  // 55
  ResetAction(1, 0);
  // From here until the bit is cleared, UpdateBrain walks by vScriptedMoveDir instead of running
  // the base brain. The direction is not set here.
  uFlags |= kScriptedMoveFlag;
}

void CPlayableCharacter::EndScriptedMove() {  // 56
  ResetAction(0, 0);
  uFlags &= ~kScriptedMoveFlag;
}

void CPlayableCharacter::UpdateBrain() {  // 101
  if ((uFlags & kScriptedMoveFlag) != 0) {
    WalkToward(vScriptedMoveDir);
  } else {
    CCharacter::UpdateBrain();
  }
}

// ------------------------------------------------------------------ effects

int CPlayableCharacter::GetPartModelIndex(int record) {  // 70
  // Record 0 is model entry 5 and record 4 is entry 9. Any other record gives -1, so test the
  // result before indexing.
  return record >= 0 && record < kPartEntries ? record + kFirstPartEntry : -1;
}

void CPlayableCharacter::OnActionStep(int action, int) {  // 137
  if (action == kQuickJump) PlayEffectAtBone(kEffectJump, LowerBack(), 1, 1);
}

int CPlayableCharacter::PlayEffect(int effect_id, int bone, uint8_t flag, uint8_t attach) {
  const CharaEffectServices& effects = GetCharaEffectServices();
  // The request is a member reused by every call, so it is initialised again before the fields
  // below are filled in.
  InitCastEffectRequest(&effectRequest, this);
  effectRequest.effect_id = effect_id;
  effectRequest.rotation = rotation_;
  for (const int32_t restarted : kRestartedEffects) {
    // These effects are stopped before they are played again; FullRecover uses two of them, 59 and
    // 35, so a second recovery restarts them.
    if (effect_id == restarted) effects.stop_by_data(effect_id, 0);
  }
  // A negative bone wins over attach and places the effect at the character. With attach 1 the
  // request carries the model entry and bone themselves; otherwise the bone's world position is
  // read once, now, and only that point is passed on.
  if (bone < 0) {
    effectRequest.position = position_;
  } else if (attach == 1) {
    effectRequest.model_entry = iBoneSwitchModel;
    effectRequest.bone = bone;
  } else {
    Matrix44 m;
    GetBoneWorldMatrix(&m, iBoneSwitchModel, bone);
    effectRequest.position = m.r[3];
  }
  effectRequest.kind = flag;
  return effects.play(effectRequest);
}

int CPlayableCharacter::PlayEffectAtBone(int effect_id, uint32_t bone_hash, uint8_t flag, uint8_t attach) {
  return PlayEffect(effect_id, FindBoneByHash(iBoneSwitchModel, bone_hash), flag, attach);
}

void CPlayableCharacter::FullRecover() {
  // A defeated character, or one without HP, gets nothing from this call, neither gauge nor voice
  // nor effects.
  if (IsDefeated() || fHp <= 0.0f) return;
  AddHp(fMaxHp);
  AddSkillGauge(kFullRecoverSkill);
  PlayVoice(18, 20);
  PlayEffectAtBone(kEffectRecoverA, LowerBack(), 1, 1);
  PlayEffectAtBone(kEffectRecoverB, LowerBack(), 1, 1);
}

// Has no defeat test, unlike FullRecover, so it also brings back a character with no HP and clears
// its defeat mark.
void CPlayableCharacter::RestoreFullHp() {
  SetHp(fMaxHp);
  bDefeatedMark = 0;
}

// ------------------------------------------------------- sounds and ground

void CPlayableCharacter::StopSoundsInWindow(float from, float to) {  // 28
  if ((uFlags & kTimedSoundsKept) != 0) return;
  for (TimedSound& s : timedSounds) {
    if (s.iCue < 0) continue;
    // A cue that has already ended just gives up its entry. A playing one is stopped only if its
    // start frame was passed between from and to; the rest keep playing and stay listed.
    if (!IsCueSlotActive(s.iCue)) {
      s.iCue = -1;
    } else if (IsFramePassed(from, to, s.fStart)) {
      StopCueSlotFade(s.iCue, 0);
      s.iCue = -1;
    }
  }
}

int CPlayableCharacter::ProbeGround() {  // 29
  // Without a field to test, the last known kind stands.
  if (pFieldCtrl == nullptr) return iGroundKind;
  SweepQuery query;
  query.Clear();
  // The probe is a vertical line of 100 units centred on the stored point: a height of 10 is
  // searched from 60 down to -40.
  query.vStart = {vStoredCameraPos.x, vStoredCameraPos.y + kProbeReach, vStoredCameraPos.z,
                  vStoredCameraPos.w};
  query.vEnd = {vStoredCameraPos.x, vStoredCameraPos.y - kProbeReach, vStoredCameraPos.z, vStoredCameraPos.w};
  Float4 point, normal;
  // Starts at 0 so that a search which writes no attribute ends as kind 0.
  uint32_t attribute = 0;
  FindGroundBetween(query, &point, &normal, true, &attribute);
  iGroundKind = GroundKindOfAttribute(attribute);
  return iGroundKind;
}
