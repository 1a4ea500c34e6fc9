// The action machine's transitions: starting an action (the defeat guard,
// the entry effects, the clocks and the motion), ending one, the landing
// and take-off of ChangeMode, and the guard of the link special.
#include <algorithm>
#include <cstdlib>

#include "cast/attack/atk_ctrl.h"
#include "cast/attack/attack.h"
#include "chara/character/character.h"
#include "chara/data/action_ids.h"
#include "chara/data/chara_data.h"

namespace {

using namespace chara_actions;

// The stun of status bit 4 holds the character in this damage step.
constexpr int kStunStep = 41;
constexpr int kStunStatus = 4;

// Attack windows of an attack record, and their room in the object places.
constexpr int kWindowPair = 5;

// EndAction lowers damping to this at most: 0.95 becomes 0.9, while 0.5 stays as it is.
constexpr float kDampingCap = 0.9f;
constexpr float kFadeBackTime = 15.0f;

// Damage steps that take the character out of the overlap checks.
bool ClearsSolid(int step) {
  // Decided anew for every damage step: EndAction sets kCastSolid again when a damage step ends,
  // and StartAction clears it for the steps listed here.
  switch (step) {
    case 10:
    case 11:
    case 14:
    case 15:
    case 16:
    case 18:
    case 19:
    case 20:
    case 21:
    case 23:
    case 24:
    case 25:
    case 27:
    case 28:
    case 29:
    case 30:
    case 32:
    case 33:
    case 35:
    case 36:
      return true;
    default:
      return false;
  }
}

// The airborne damage steps and how far a landing moves them on.
int LandingAdvance(int step) {
  // Two airborne steps of one fall can share a landing step: 15 + 2 and 16 + 1 both give 17. Zero
  // means that the landing itself changes nothing and the per-frame rule carries the step on.
  switch (step) {
    case 11:
    case 16:
    case 21:
    case 25:
    case 30:
    case 33:
      return 1;
    case 15:
    case 20:
    case 24:
    case 29:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

void CCharacter::StartIdle() { StartAction(kIdle, 0, nullptr, -1, false); }  // 134

// Step 2 is kept only for a character with bIgnoreSlowMotion set; for the others StartAction puts
// the idle step back to 0.
void CCharacter::StartIdleVariant() { StartAction(kIdle, 2, nullptr, -1, false); }  // 135

void CCharacter::StartAction(int action, int step, CameraManager* camera, int attack_kind,
                             bool keep_frame) {  // 136
  // This comes before the early returns, so even a start that is refused below has ended the
  // running action's side effects. It also stores vLastVelocity, which the air attack needs.
  EndAction(iAction, action, keep_frame);
  if (pMotionSet == nullptr) return;

  const bool ignores_slow = bIgnoreSlowMotion != 0;
  // A dead character can only enter the defeat: other actions are redirected to its step 0, and
  // the nested call cannot redirect again. Once in step 2 it accepts no further start, and a
  // defeat without a motion for step 0 is not sent back to that step.
  if (IsCharacterDead(this) && !ignores_slow) {
    if (action != kDefeat) {
      StartAction(kDefeat, 0, nullptr, -1, false);
      return;
    }
    if (IsInAction(kDefeat, 2)) return;
    if (iAction == kDefeat && step == 0 && !HasActionMotion(kDefeat, 0)) return;
  }

  fChargeThreshold = 40.0f;
  const bool changed = action != iAction;

  switch (action) {
    case kIdle:
      if (!ignores_slow) {
        step = 0;
        // A stunned character cannot idle. It goes to the damage step that has no exit rule of its
        // own, so every return to idle ends there while the status lasts.
        if (TestStatus(kStunStatus)) {
          StartAction(kDamage, kStunStep, nullptr, -1, false);
          PlayVoice(4, -1);
          return;
        }
      }
      break;
    case kRun:
      if (!keep_frame && (step == 0 || step == 1)) fRunRamp = 0.0f;
      break;
    case kAttack:
      if (step == 5) {
        // iAction and iActionStep still hold the old values here, so restarting step 5 does not
        // take the 100 gauge points a second time.
        if (!IsInAction(kAttack, 5)) {
          AddFormGauge(-100.0f);
          DimField(Float4{0.5f, 0.5f, 0.5f, 1.0f}, 30.0f);
          OnFormAttack();
          bFormExhausted = 1;
          if (IsSecondForm() && !HasAbility(0)) bFormSwitchBack = 1;
        }
        break;
      }
      if (step == 1 || step == 3) {
        AddDurability(-10.0f);
        bDurabilityTaken = 1;
      }
      ClearKnockVelocity();
      iAttackKind = iAttackKindB = -1;
      fChargeThreshold = GetChargeTime();
      // EndAction zeroes the chain when the attack action is left, so the first attack counts 1
      // and its follow-up 2. The serial and the roll of 0 to 99 change only on entry and stay the
      // same through the chain.
      ++iAttackChain;
      if (changed) ++iAttackSerial;
      if (iAction != kAttack) iAttackRoll = std::rand() % 100;
      // Kinds 2 and 3 carry on with the charge collected so far; the others start charging from
      // zero.
      if (attack_kind != 2 && attack_kind != 3) {
        fChargeTime[0] = fChargeTime[1] = 0.0f;
        bChargeFired[0] = bChargeFired[1] = 0;
      }
      if (iMode == kAir) {
        int32_t hover = 0;
        // The velocity from before EndAction is scaled: a value of 0 stops the character, 1 keeps
        // its speed. The flag makes EndAction clear this velocity when the attack ends.
        if (GetHoverValue(&hover)) {
          const float v = static_cast<float>(hover);
          vVelocity = {vLastVelocity.x * v, vLastVelocity.y * v, vLastVelocity.z * v, vLastVelocity.w * v};
          bAirAttackVelocity = 1;
        }
      }
      break;
    case kJump:
      if (changed) vPushVelocity.y = 0.0f;
      if (step == 1) {
        vVelocity.y = 28.0f;
        PlayVoice(3, 10);
      } else if (step == 5) {
        vVelocity.y = 30.0f;
        --iAirDashLeft;
        PlayVoice(3, 10);
      }
      break;
    case kQuickJump:
      vVelocity.y = 25.0f;
      vKnockVelocity.y = 0.0f;
      break;
    case kDamage:
      fChargeTime[0] = fChargeTime[1] = 0.0f;
      bChargeFired[0] = bChargeFired[1] = 0;
      if (step == 10) {
        iPendingReaction = 0;
        StopMovement();
      }
      if (ClearsSolid(step) && !TestStatus(2) && !TestStatus(3)) ClearFlag(kCastSolid);
      break;
    case kLinkSpecial:
      // Only entering at step 0 costs gauge. The partner is started at step 1 and pays nothing.
      // With exactly 50 points the gauge reaches 0 and the form is marked exhausted.
      if (step == 0 && iAction != kLinkSpecial) {
        AddFormGauge(-50.0f);
        if (fFormGauge <= 0.0f) bFormExhausted = 1;
      }
      break;
    default:
      break;
  }

  if (action != kAttack && action != kLinkSpecial) {
    // An air attack's state outlives a take-off: it is cleared on the
    // ground only.
    const bool air_group =
        pCurAttackCell != nullptr && (pCurAttackCell->iGroup == 1 || pCurAttackCell->iGroup == 3);
    if (!air_group || iMode == kGround) ClearAttackStates();
  }

  // Up to here the code sees the old action. A mere step change keeps iPrevAction and the action's
  // clock, while the step clock below restarts on every start.
  if (changed) {
    fActionTime = fPrevActionTime = 0.0f;
    iPrevAction = iAction;
    iAction = action;
  }
  fActionStepTime = fPrevActionStepTime = 0.0f;
  iActionStep = step;
  fMotionMoveScale = 1.0f;
  bHitInAction = 0;
  ++iActionSerial;

  if (action == kDefeat && !HasActionMotion(kDefeat, step)) {
    if (step == 2) return;
    // Without a defeat motion the character falls as knocked down, unless
    // a hit reaction already plays.
    if (iPrevAction != kDamage) SetMotion(kDamage, 14, keep_frame, camera);
    return;
  }
  SetMotion(action, step, keep_frame, camera);
}

// Also runs between two steps of one action. What belongs to the whole action is undone only when
// the action really changes.
void CCharacter::EndAction(int ending_action, int next_action, bool) {  // 139
  const bool changed = ending_action != next_action;
  vLastVelocity = vVelocity;

  if (ending_action == kAttack) {
    if (bAirAttackVelocity != 0) ClearVelocity();
    bAirAttackVelocity = 0;
    iAttackKind = iAttackKindB = -1;
    if (changed) {
      ClearCarrier();
      bPrevAttackHit = 0;
      iAttackChain = 0;
    } else {
      bPrevAttackHit = bAttackHit;
    }
    if (pActionData != nullptr) {
      // The count comes from data, so it is limited to the slots of iAttackObjects; a negative
      // count gives no pass. It is read from the ending attack's record, so pActionData must not
      // be replaced before this.
      const int count = std::clamp(pActionData->arrays[kWindowPair].count, 0, kAttackObjectSlots);
      for (int i = 0; i < count; ++i) {
        CAtkObj* object = iAttackObjects[i];
        if (object != nullptr && object->IsActive()) object->SetActive(false);
      }
    }
    bAttackHit = 0;
    SetFlag(kCastSolid);
  } else if (ending_action == kJump) {
    if (changed) ClearVelocity();
  } else if (ending_action == kDamage) {
    SetFlag(kCastSolid);
    if (changed) pLastAttacker = nullptr;
  }

  fPushDamping = std::min(fPushDamping, kDampingCap);
  // A damage reaction keeps its own knock damping, so its slide does not change between steps.
  if (iAction != kDamage) fKnockDamping = std::min(fKnockDamping, kDampingCap);

  if (changed) {
    if (bFieldDimmed != 0) UndimField();
    if (bFieldBlur != 0) EndFieldBlur();
    if (IsColourFadeActive()) StartFadeFromCurrent(kFadeBackTime, 0.0f);
  }
}

void CCharacter::ChangeMode(int mode) {  // 138
  if (mode == iMode) return;
  if (mode == kGround) {
    iAirDashLeft = iAirDashMax;
    fAccelRate = 0.325f;
    fDecelRate = 0.15f;
    // The mode changes last: the landing's transitions still see the air.
    switch (iAction) {
      case kAttack:
        StartAttack(3, false);
        break;
      case kJump:
        // A jump that still rises keeps its step. When falling, steps 0 to 3 land in 4, and the
        // air dash steps 5 and 6 land in 7.
        if (vVelocity.y < 0.0f) {
          if (iActionStep >= 0 && iActionStep <= 3) {
            StartAction(kJump, 4, nullptr, -1, false);
          } else if (iActionStep == 5 || iActionStep == 6) {
            StartAction(kJump, 7, nullptr, -1, false);
          }
        }
        break;
      case kQuickJump:
        StartAction(kJump, 4, nullptr, -1, false);
        break;
      case kDamage:
        if (const int advance = LandingAdvance(iActionStep); advance > 0) {
          StartAction(kDamage, iActionStep + advance, nullptr, -1, false);
        }
        break;
      default:
        break;
    }
  } else if (mode == kAir) {
    fAccelRate = 0.325f;
    // A quarter of the ground value, so speed is lost more slowly in the air.
    fDecelRate = 0.0375f;
  }
  iMode = mode;
  fModeTime = 0.0f;
}

bool CCharacter::CanStartSpecial() {  // 131
  if (iMode == kAir || fBrainPauseTime > 0.0f) return false;
  if (IsInAction(kAttack, 5) || IsInAction(kAttack, 4)) return false;
  if (iAction == kLinkSpecial || iAction == kJump) return false;
  CCharacter* partner = GetOtherForm();
  if (partner == nullptr || !partner->HasActionMotion(kLinkSpecial, 2)) return false;
  if (partner->IsDefeated() || !partner->GetFormByteC()) return false;
  // The same 50 points that StartAction takes on entry.
  return fFormGauge >= 50.0f;
}
