// The phases of the character step around the action and the movement:
// clocks and count-downs, statuses with their effects and the stun's
// wobble, the per-frame gauge rules, turning toward the turn target, the
// velocity into the frame's displacement, the held target, gravity and the
// landing stop, the recovery from falling out of the stage, the timeline
// group of a character that ignores slow motion, and the charge inputs,
// carry time and poise mode at the end of the step.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "chara/camera_services.h"
#include "chara/chara_helpers.h"
#include "chara/character/character.h"
#include "chara/data/action_ids.h"
#include "chara/data/action_step_table.h"
#include "chara/data/chara_data.h"
#include "chara/effect_services.h"
#include "chara/facial_controller.h"
#include "system/frame_time.h"
#include "system/name_hash.h"
#include "system/random.h"

namespace {

using namespace chara_actions;

// Advances the character's state by fStepTime, in phases that hand results to each other through
// members. UpdateLockOn sets the heading in vTurnTarget that UpdateTurn approaches at a limited
// rate, and ApplyGravity changes the vVelocity that ApplyVelocity turns into vStepExtra.
// StepTimelines groups the timeline work and runs the movement before the action. Several phases
// do nothing when the step is almost zero, so a stopped character neither turns nor falls.
constexpr float kTimeEpsilon = 0.0001f;
constexpr float kLongestStep = 3.0f;
constexpr float kCountUpLimit = 99999.0f;
constexpr float kHitChainGap = 30.0f;
constexpr float kPoiseRegenShare = 0.01f;
constexpr float kPoiseRegenPause = 1000.0f;

constexpr int kStunStatus = 2;
constexpr int kFreezeStatus = 3;
constexpr int kHoldStatus = 4;
constexpr int kHoldAction = 6;
constexpr int kHoldStep = 41;
constexpr int kHoldEffect = 31;
constexpr float kStunWobble = 15.0f;

constexpr int kAbilitySwitchBack = 0;
constexpr int kAbilityFullForm = 4;
constexpr int kAbilitySkillRefill = 5;
constexpr int kEquipSlowDrain = 4;
constexpr float kFormDrainPerSecond = 2.0f;
constexpr float kFormGaugeFull = 100.0f;

constexpr float kPi = 3.1415927f;
constexpr float kOneDegree = 0.017453292f;
constexpr float kTurnEntryScale = 32.0f;
constexpr float kTurnWithTarget = 3.0f;
constexpr float kTurnWithoutInput = 0.25f;
constexpr int kTurnEntryPair = 12;

constexpr float kLockOnRange = 1500.0f;
constexpr float kLockOnAngle = 360.0f;
constexpr float kLockOnReleaseSquared = 1800.0f * 1800.0f;

constexpr float kRootLift = 0.1f;
constexpr float kHoverFall = 2.25f;
constexpr float kHoverRise = 3.0f;
constexpr float kAttackGravity = 3.0f;
constexpr float kSwingGravity = 0.18f;
constexpr float kLandingDampingCap = 0.9f;

constexpr float kFallOutDepth = -5000.0f;
constexpr float kFallOutLift = 300.0f;
constexpr int kEnemyCastKind = 1;

constexpr uint32_t kMoveHeld = 1;

// Degrees in [0, 360) of a heading in radians.
float HeadingDegrees(float h) {
  // Headings that are not positive are moved up by a full turn: -pi/2 gives -90, then 270.
  float d = 180.0f * h / kPi;
  if (!(h > 0.0f)) d += 360.0f;
  return d;
}

float Wrap360(float d) {
  // fmod keeps the sign of its first argument, so -30 stays -30 and needs the added turn to become
  // 330.
  d = std::fmod(d, 360.0f);
  return d < 0.0f ? d + 360.0f : d;
}

bool IsFinite3(const Float4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

void CCharacter::UpdateTimers() {  // 147
  const float t = fStepTime;
  // Saved before the clocks advance, so each pair of old and new time spans exactly this step.
  fPrevActionTime = fActionTime;
  fPrevActionStepTime = fActionStepTime;
  fModeTime += t;
  fActionTime += t;
  fActionStepTime += t;

  if (fPoiseRegenDelay > 0.0f) fPoiseRegenDelay -= t;
  if (fPoiseBreakTime > 0.0f && iMode == kGround) fPoiseBreakTime -= t;
  if (IsCharacterDead(this)) fDeadTime += t;
  if (fPoiseRegenTimer > 0.0f) fPoiseRegenTimer -= t;
  // The outer test lets the refill happen once, on the step that crosses zero; it also ends a
  // running poise break early.
  if (fPoiseRefillTime > 0.0f) {
    fPoiseRefillTime -= t;
    if (fPoiseRefillTime <= 0.0f) {
      fPoise = fPoiseMax;
      fPoiseBreakTime = 0.0f;
    }
  }

  fTimeSinceHit += t;
  if (fTimeSinceHit > kHitChainGap) iHitsTaken = 0;

  // Both the delay and the timer must have run out. A maximum of 200 then gains 2, and the timer
  // holds off the next gain for 1000 units.
  if (fPoiseRegenDelay <= 0.0f && fPoiseRegenTimer <= 0.0f) {
    AddPoise(kPoiseRegenShare * fPoiseMax);
    fPoiseRegenTimer = kPoiseRegenPause;
  }

  // The wobble flips side and shrinks once per whole unit.
  if (fWobbleTime > 0.0f) {
    // The floor comparison detects a crossed whole unit. With a length of 15, going from 15 to 14
    // multiplies the wobble by -14/15. A step across several units still flips it only once.
    const float before = std::floor(fWobbleTime);
    fWobbleTime -= t;
    if (std::floor(fWobbleTime) != before) {
      const float keep = -(fWobbleTime / fWobbleLength);
      vWobble = {vWobble.x * keep, vWobble.y * keep, vWobble.z * keep, vWobble.w * keep};
    }
  }

  if (fBrainPauseTime > 0.0f) fBrainPauseTime -= t;
  if (fHideTime > 0.0f) fHideTime -= t;
  if (fInvincibleTime > 0.0f) fInvincibleTime -= t;

  if (fCountUpTime < kCountUpLimit) fCountUpTime = std::min(fCountUpTime + t, kCountUpLimit);
  // Runs on GetFrameTime instead of fStepTime, so the character's own step scale does not enter
  // this clock.
  if (fUnscaledTime < kCountUpLimit) fUnscaledTime = std::min(fUnscaledTime + GetFrameTime(), kCountUpLimit);
}

void CCharacter::UpdateStatusEffects() {  // 148
  const float t = fStepTime;
  for (int i = 0; i < kBuildUps; ++i) {
    const uint32_t bit = 1u << i;
    if ((uBuildUpBits & bit) != 0 && fBuildUp[i] <= 0.0f) {
      uBuildUpBits &= ~bit;
      fBuildUp[i] = 0.0f;
    }
  }
  // These two cooldowns run before the early return below, so they go on counting while no status
  // is active. They have no floor and may become negative.
  fStatusCooldown[kStunStatus] -= t;
  fStatusCooldown[kFreezeStatus] -= t;

  if (uStatusBits == 0) return;
  for (int i = 0; i < kStatusEffects; ++i) {
    if (!TestStatus(i)) continue;
    const float old = fStatusTime[i];
    // The hold's time runs only while its reaction plays.
    if (i != kHoldStatus || IsInAction(kHoldAction, kHoldStep)) fStatusTime[i] -= t;
    const float now = fStatusTime[i];
    // An expired status is cleared and skipped at once, so its effect is not restarted and no
    // wobble begins on its last step.
    if (now <= 0.0f) {
      fStatusTime[i] = 0.0f;
      ClearStatus(i);
      continue;
    }
    const int32_t handle = iStatusEffect[i];
    // Restarts the effect whenever its handle is missing or finished, which keeps it visible for
    // as long as the status lasts.
    if (i == kHoldStatus && (handle < 0 || GetCharaEffectServices().is_finished(handle))) {
      iStatusEffect[i] = PlayStatusEffect(kHoldEffect, "lback");
    }
    // A new wobble starts each time the remaining time crosses a multiple of 15: from 31 to 29 the
    // quotient drops from 2 to 1. Each axis gets a strength of 0 to 4.
    if (i == kStunStatus && std::floor(old / kStunWobble) != std::floor(now / kStunWobble)) {
      CGameRandom* random = GetGameRandom();
      // The three draws are separate statements in the order z, y, x; reordering them would give
      // the same random sequence to different axes.
      const float z = static_cast<float>(random->NextPositive() % 5);
      const float y = static_cast<float>(random->NextPositive() % 5);
      const float x = static_cast<float>(random->NextPositive() % 5);
      StartWobble({x, y, z, 0.0f}, kStunWobble);
    }
  }
}

int CCharacter::PlayStatusEffect(int effect_id, const char* bone_name) {
  EffectPlayRequest request;
  InitCastEffectRequest(&request, this);
  const float size = GetSizeRate();
  request.scale = {scale_.x * size, scale_.y * size, scale_.z * size, 1.0f};
  request.effect_id = effect_id;
  request.model_entry = GetBodyModelIndex();
  request.bone = FindBodyBoneByName(bone_name);
  if (request.bone < 0) {
    // Without the bone: the model's root, lifted to the middle of the body.
    request.bone = 0;
    request.offset.y = 0.5f * GetHeight();
  }
  return PlayEffect(request);
}

void CCharacter::UpdateGauges() {  // 150
  if (IsCameraFocus()) iAttackCounter = GetAtkCtrlValue();
  bool switching = true;
  // With this ability the character is sent to the second form if not yet there, and clearing
  // switching makes the function return before the gauge drain.
  if (HasAbility(kAbilitySwitchBack)) {
    if (!IsSecondForm()) RequestSwitch1();
    switching = false;
  }
  if (HasAbility(kAbilitySkillRefill)) AddSkillGauge(fMaxSkillGauge);
  if (HasAbility(kAbilityFullForm)) {
    fFormGauge = kFormGaugeFull;
    return;
  }
  if (!IsSecondForm() || !switching) return;
  // The flag stays set until RequestSwitch1 accepts, so a refused request is repeated on the next
  // step.
  if (bFormSwitchBack == 1 && RequestSwitch1()) bFormSwitchBack = 0;
  // Two gauge units per second at the target frame rate. At 60 and a step of 1 this is about
  // 0.033, so a full gauge of 100 lasts 3000 such steps, or 6000 with the slow drain.
  float drain = kFormDrainPerSecond / GetTargetFrameRateF() * fStepTime;
  if (HasEquipEffect(kEquipSlowDrain)) drain *= 0.5f;
  AddFormGauge(-drain);
  if (fFormGauge > 0.0f) bFormExhausted = 0;
}

void CCharacter::UpdateTurn() {  // 151
  const float t = fStepTime;
  if (t <= kTimeEpsilon || iAction == -1) return;
  const ActionStepRow* row = FindActionStepRow(iAction, iActionStep);
  float rate = row != nullptr ? row->fTurnRate : 0.0f;

  if (iAction == kAttack && pActionData != nullptr) {
    const CountedRef& entries = pActionData->arrays[kTurnEntryPair];
    for (int32_t i = 0; i < entries.count; ++i) {
      const void* entry = GetArrayRecord(entries, kAttackPairBytes[kTurnEntryPair], i);
      if (entry == nullptr) break;
      // The last entry that holds wins and replaces the row's rate. A stored 0.5 becomes 16
      // degrees per time unit, then 48 with a target, or 4 with neither target nor move input.
      if (AttackEntryHolds(entry)) rate = RecordFloat(entry, 3) * kTurnEntryScale;
    }
    if (bHasTarget != 0) {
      rate *= kTurnWithTarget;
    } else if (!TestRequestBits(kMoveHeld)) {
      rate *= kTurnWithoutInput;
    }
  }

  const float h = rotation_.y;
  const float g = vTurnTarget.y;
  if (std::fabs(h - g) >= kOneDegree) {
    const float d = HeadingDegrees(h);
    const float e = HeadingDegrees(g);
    // The half turn goes the positive way from either side.
    float diff = e - d;
    // Takes the shorter way round: from 350 to 10 the difference is -340, which becomes 20.
    // Without this the character would turn almost a full circle.
    if (diff > 180.0f) {
      diff -= 360.0f;
    } else if (diff <= -180.0f) {
      diff += 360.0f;
    }
    const float most = rate * t;
    if (most < std::fabs(diff)) diff = diff < 0.0f ? -most : most;
    const float n = Wrap360(d + diff);
    Float4 angles = rotation_;
    // Back to radians from -pi up to pi: 270 degrees gives pi/2 - pi, which is -pi/2.
    angles.y = n < 180.0f ? n * kPi / 180.0f : (n - 180.0f) * kPi / 180.0f - kPi;
    CCast::SetRotation(angles);
  }

  // Resetting the target to the present rotation drops what is left of the turn. A row with
  // iFollowFacing at 0 keeps the target, so the turn goes on over later steps.
  if (row == nullptr || row->iFollowFacing != 0) vTurnTarget = rotation_;
}

void CCharacter::ApplyVelocity() {  // 152
  const float t = fStepTime;
  if (t <= kTimeEpsilon) return;
  // A long step counts as at most 3 units, which limits the displacement of one frame: velocity 10
  // with a step of 5 gives 30, not 50. ApplyGravity uses the same cap.
  const float m = std::min(t, kLongestStep);
  vStepExtra = {vVelocity.x * m, vVelocity.y * m, vVelocity.z * m, 0.0f};
}

void CCharacter::DropLockOn() {
  bHasTarget = 0;
  pTarget = nullptr;
  if (IsCameraFocus()) {
    // Only the character in camera focus touches the marker. The handle becomes -1 afterwards, so
    // a second call does not stop it again.
    if (iTargetMarker >= 0) StopEffect(iTargetMarker, true);
    iTargetMarker = -1;
  }
}

void CCharacter::UpdateLockOn() {  // 153
  if (bHasTarget == 0) return;
  if (IsCharacterDead(this)) {
    DropLockOn();
    return;
  }
  const CCharacter* held = FromCast(pTarget);
  // A target that FromCast does not recognise as a character has no life or appearance to test, so
  // it counts as gone only when the pointer is null.
  const bool gone = pTarget == nullptr || (held != nullptr && (!held->IsAppeared() || IsCharacterDead(held)));
  if (gone) {
    const CharaCameraServices& cameras = GetCharaCameraServices();
    // The camera's candidate comes first; the search by range and angle is the fallback, and the
    // lock is dropped if that finds nobody alive.
    if (CCharacter* candidate = cameras.find_lock_on_target(pCamera)) {
      SetTarget(candidate);
    } else {
      bool flag = false;
      cameras.current_camera(pCamera, nullptr, &flag);
      CCharacter* nearest = UpdateTarget(kLockOnRange, kLockOnAngle, flag);
      if (nearest == nullptr || IsCharacterDead(nearest)) {
        DropLockOn();
        return;
      }
      SetTarget(nearest);
    }
  } else if (IsCameraFocus()) {
    const Float4& p = pTarget->PositionRef();
    const float dx = p.x - position_.x, dy = p.y - position_.y, dz = p.z - position_.z;
    // The release distance of 1800 exceeds the search range of 1500, so a target near the edge
    // does not flicker: at 1600 it stays held although the search range would not reach it.
    if (dx * dx + dy * dy + dz * dz > kLockOnReleaseSquared) {
      ClearTarget();
      return;
    }
  }
  if (pTarget == nullptr) return;

  // Walk steps 1 to 3 are the sideways and backward ones in UpdateMovement, so the character keeps
  // facing the target while moving around it.
  const bool walking_aside = iAction == kWalk && iActionStep >= 1 && iActionStep <= 3;
  const bool free_swing = (iAction == kAttack || iAction == kJump) && !TestRequestBits(kMoveHeld);
  if ((walking_aside || free_swing) && CanSteer()) {
    const Float4& p = pTarget->PositionRef();
    // The x difference goes first because heading 0 points along +z; a target straight along +x
    // gives pi/2.
    vTurnTarget = {0.0f, std::atan2(p.x - position_.x, p.z - position_.z), 0.0f, 0.0f};
  }
}

void CCharacter::ApplyGravity() {  // 159
  const float t = fStepTime;
  if (t <= kTimeEpsilon || iAction == -1) return;
  const float m = std::min(t, kLongestStep);
  if (iAction != kAttack) {
    if (const ActionStepRow* row = FindActionStepRow(iAction, iActionStep)) vVelocity.y -= row->fGravity * m;
  } else {
    int32_t hover_value = 0;
    const bool hovers = GetHoverValue(&hover_value);
    // vRootPrev is the root position last stored by UpdateMovement. At a height of 0.1 or more
    // without a hover, falling speed must not build up on top of the motion.
    if (std::fabs(vRootPrev.y) >= kRootLift && !hovers) {
      // The motion itself carries the body up or down.
      vVelocity.y = 0.0f;
    } else {
      float g = kAttackGravity;
      if (hovers) {
        g = vVelocity.y < 0.0f ? kHoverFall : kHoverRise;
      } else if (iActionStep == 2 || iActionStep == 3) {
        g = kSwingGravity;
      }
      vVelocity.y -= g * m;
    }
  }
  // The sum is tested, so an upward knock stronger than the fall still lifts the character off the
  // ground. Otherwise both vertical parts stop, and a damping above 0.9 is lowered to it.
  if (iMode == kGround && vVelocity.y + vKnockVelocity.y < 0.0f) {
    vVelocity.y = 0.0f;
    vKnockVelocity.y = 0.0f;
    fKnockDamping = std::min(fKnockDamping, kLandingDampingCap);
  }
}

void CCharacter::CheckFallOut() {  // 160
  // The finite test is needed besides the depth: a NaN height compares false with any limit and
  // would pass as being inside the stage.
  if (position_.y < kFallOutDepth || !IsFinite3(position_)) {
    const Float4 back{vLastGroundPos.x, vLastGroundPos.y + kFallOutLift, vLastGroundPos.z, 0.0f};
    SetPosition(back);
    vVelocity = {};
    bFellOut = 1;
    if (GetKind() == kEnemyCastKind) {
      fHp = 0.0f;
      if (iAction != kDefeat) StartAction(kDefeat, 1, nullptr, -1, false);
    }
  }
  // Recorded only in ground mode, so a position in the air does not become the recovery point.
  if (iMode == kGround) vLastGroundPos = position_;
}

void CCharacter::StepTimelines() {  // 161
  if (FacialController* facial = GetFacialController()) facial->Update();
  UpdateTimedEffects();
  UpdateTimedVoices();
  // The movement reads iAction, iActionStep and the motion frames, so it must come before
  // UpdateAction gets to work on the action.
  UpdateMovement();
  UpdateAction();
}

void CCharacter::UpdateLateEffects() {  // 162
  for (int p = 0; p < 2; ++p) {
    // A negative hold step means the input is not held; zero still counts as held and keeps the
    // accumulated charge.
    if (fHoldStep[p] >= 0.0f) {
      fChargeTime[p] += fHoldStep[p];
      if (bChargeFired[p] == 0 && fChargeTime[p] > fChargeThreshold) {
        // Set even outside an attack, so a hold that passes the threshold there does not fire
        // later in the same hold.
        bChargeFired[p] = 1;
        if (iAction == kAttack) Attack(p == 0 ? 12 : 13);
      }
    } else {
      bChargeHeld[p] = 0;
      fChargeTime[p] = 0.0f;
      // During an attack the flag survives a release, so holding again fires no second charge
      // until the input has been seen released outside an attack.
      if (iAction != kAttack) bChargeFired[p] = 0;
    }
  }

  if (fCarryTime > 0.0f) fCarryTime = std::max(fCarryTime - fStepTime, 0.0f);

  // These defaults reach SetPoiseMode when there is no action data, so the mode of a finished
  // action does not linger.
  int32_t mode = 0;
  float scale = 1.0f;
  if (pActionData != nullptr) {
    GetTimedPoiseMode(&mode, &scale);
    Float4 position{};
    Float4 offset{};
    if (GetTimedGroundSnap(&position, &offset)) {
      // The snap comes first, so the offset is then travelled from the snapped point through
      // MoveAgainstField instead of from the old position.
      SetPosition(position);
      Float4 to{position.x + offset.x, position.y + offset.y, position.z + offset.z, 0.0f};
      MoveAgainstField(to);
    }
  }
  SetPoiseMode(mode, scale);
}
