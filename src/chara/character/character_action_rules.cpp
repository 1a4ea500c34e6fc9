// The action machine's per-frame rules: from the motion-ended flag of the
// previous update, the mode, the velocity and the gauges each action picks
// its next step or starts another action. A rule that starts an action
// itself ends there.
#include <cmath>
#include <cstring>
#include <iterator>

#include "cast/game_speed.h"
#include "chara/camera_services.h"
#include "chara/character/character.h"
#include "chara/data/action_ids.h"
#include "chara/data/chara_data.h"
#include "system/frame_time.h"
#include "system/name_hash.h"

namespace {

using namespace chara_actions;

constexpr uint32_t kMoveHeld = 1;
constexpr int kEnemyCastKind = 1;

// Timed-event kinds of the attack rule.
constexpr int kEventNotSolid = 1;
constexpr int kEventDropCarrier = 2;
constexpr int kEventVanish = 5;

// Link special.
constexpr int kLinkEffect = 28;
constexpr int kLinkBurstEffect = 77;
constexpr int kLinkCue = 150;
constexpr float kLinkSideOffset = -200.0f;
constexpr float kLinkSlowTime = 150.0f;
constexpr float kLinkWaitTime = 45.0f;
constexpr int kWindowPair = 5;
// Index of the word in a window record that LinkWindowsDone compares with the step clock.
constexpr int kWindowLast = 4;

// What a damage step does each frame.
enum class DamageRule : uint8_t {
  kNone,
  kEndedIdle,        // ended: idle
  kEndedIdleVoice,   // ended: idle and the getting-up voice
  kFlight,           // ended: next; on the ground the motion speeds up
  kGroundNext,       // on the ground: next
  kRisingNext,       // rising slower than 10: next
  kNextAtOnce,       // next at once
  kStays,            // held until the status ends it
  kLandedIdleVoice,  // ended and on the ground: idle and voice
  kGroundIdleVoice,  // on the ground: idle and voice
  kEndedNext,        // ended: next
};

// When a dead character in a damage step goes on to the defeat.
enum class DeadRule : uint8_t {
  kNever,
  kLaidDown,     // on the ground and no longer sliding
  kEndedOrLaid,  // ended, or as kLaidDown
  kAtOnce,
};

// One row for each damage step: the dead rule is tested first, and the ordinary rule counts only
// if the defeat did not start.
struct DamageStep {
  DamageRule rule;
  DeadRule dead;
};

constexpr int kFirstDamageStep = 2;
using R = DamageRule;
using D = DeadRule;
// Steps 2..46.
constexpr DamageStep kDamageSteps[] = {
    {R::kEndedIdle, D::kNever},
    {R::kEndedIdle, D::kNever},
    {R::kEndedIdle, D::kNever},  // 2-4
    {R::kEndedIdle, D::kNever},
    {R::kEndedIdle, D::kNever},
    {R::kEndedIdle, D::kNever},  // 5-7
    {R::kEndedIdle, D::kNever},
    {R::kEndedIdle, D::kNever},  // 8, 9
    {R::kFlight, D::kNever},
    {R::kGroundNext, D::kNever},  // 10, 11
    {R::kFlight, D::kLaidDown},
    {R::kEndedIdle, D::kNever},  // 12, 13
    {R::kFlight, D::kNever},
    {R::kFlight, D::kNever},  // 14, 15
    {R::kGroundNext, D::kNever},
    {R::kEndedIdleVoice, D::kEndedOrLaid},  // 16, 17
    {R::kFlight, D::kNever},
    {R::kRisingNext, D::kNever},  // 18, 19
    {R::kFlight, D::kNever},
    {R::kGroundNext, D::kNever},            // 20, 21
    {R::kEndedIdleVoice, D::kEndedOrLaid},  // 22
    {R::kFlight, D::kNever},
    {R::kFlight, D::kNever},  // 23, 24
    {R::kGroundNext, D::kNever},
    {R::kEndedIdleVoice, D::kEndedOrLaid},  // 25, 26
    {R::kFlight, D::kNever},
    {R::kRisingNext, D::kNever},  // 27, 28
    {R::kFlight, D::kNever},
    {R::kGroundNext, D::kNever},            // 29, 30
    {R::kEndedIdleVoice, D::kEndedOrLaid},  // 31
    {R::kFlight, D::kNever},
    {R::kGroundNext, D::kNever},            // 32, 33
    {R::kEndedIdleVoice, D::kEndedOrLaid},  // 34
    {R::kFlight, D::kNever},
    {R::kNextAtOnce, D::kAtOnce},
    {R::kEndedIdle, D::kNever},  // 35-37
    {R::kFlight, D::kNever},
    {R::kNextAtOnce, D::kAtOnce},
    {R::kEndedIdle, D::kNever},  // 38-40
    {R::kStays, D::kNever},
    {R::kLandedIdleVoice, D::kNever},  // 41, 42
    {R::kGroundIdleVoice, D::kNever},
    {R::kGroundNext, D::kNever},  // 43, 44
    {R::kEndedNext, D::kNever},
    {R::kEndedNext, D::kNever},  // 45, 46
};
constexpr int kLastDamageStep = kFirstDamageStep + static_cast<int>(std::size(kDamageSteps)) - 1;
// 45 rows from step 2 end at 46. A row added or lost stops the build, but rows in the wrong order
// do not, and each row's place is its step number.
static_assert(kLastDamageStep == 46);

// Steps outside the table have no rule: a scripted start may ask for any.
DamageStep FindDamageStep(int step) {
  // Step 10 reads row 8. Steps below 2 or above 46 would index outside the array.
  if (step < kFirstDamageStep || step > kLastDamageStep) return {R::kNone, D::kNever};
  return kDamageSteps[step - kFirstDamageStep];
}

// Leaves out w and the square root, so limits must be squared too: 0.01 stands for a speed of 0.1.
float LengthSquared3(const Float4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

float EntrySpeed(const int32_t* entry) {
  float speed;
  // Word 11 of the entry holds the bits of a float. Copying the bytes reads them without
  // converting the integer or breaking the aliasing rules.
  std::memcpy(&speed, &entry[11], sizeof speed);
  return speed;
}

}  // namespace

// ------------------------------------------------------------- the frame

void CCharacter::UpdateAction() {  // 154
  // A step ends on the frame after its motion finished.
  const bool ended = bMotionEnded != 0;
  // The old flag has to be read before this overwrites it, or a step would end in the same update
  // in which its motion finishes.
  bMotionEnded = IsCurrentMotionFinished() ? 1 : 0;

  // The value -1 keeps the current step. A rule that returns false has settled the frame itself,
  // and its next is ignored. Starting the current step again would reset its clock and motion, so
  // nothing is started without a reason.
  int next = -1;
  switch (iAction) {
    case kIdle:
      if (RunDefeatCheck() || RunFallCheck()) return;
      break;
    case kWalk:
      if (RunDefeatCheck()) return;
      if (!TestRequestBits(kMoveHeld)) {
        StartIdle();
        return;
      }
      if (RunFallCheck()) return;
      fMotionMoveScale = 1.0f;
      break;
    case kRun:
      if (!RunRunRule(ended, &next)) return;
      break;
    case kAttack:
      RunAttackRule(ended);
      return;
    case kJump:
      if (!RunJumpRule(ended, &next)) return;
      break;
    case kQuickJump:
      // The quick jump has no fall of its own and goes over to the falling step of the jump.
      if (ended) StartAction(kJump, 3, nullptr, -1, false);
      return;
    case kDamage:
      if (!RunDamageRule(ended, &next)) return;
      break;
    case kDefeat:
      if (!RunDefeatRule(ended, &next)) return;
      break;
    case kLinkSpecial:
      if (!RunLinkSpecialRule(ended, &next)) return;
      break;
    default:
      break;
  }
  if (next != -1) StartAction(iAction, next, nullptr, -1, false);
}

bool CCharacter::RunDefeatCheck() {
  // True means that the defeat has started, and the caller must leave at once, or it would go on
  // working on the new action. The exemption matches the one in StartAction.
  if (!IsCharacterDead(this) || bIgnoreSlowMotion != 0) return false;
  StartAction(kDefeat, 0, nullptr, -1, false);
  return true;
}

bool CCharacter::RunFallCheck() {
  // More than 5 units of air time are needed, so a short loss of ground does not break off a run.
  // A character still being knocked does not fall either until that velocity is exactly zero.
  if (iMode != kAir || !(fModeTime > 5.0f) || LengthSquared3(vKnockVelocity) > 0.0f) return false;
  StartAction(kJump, 3, nullptr, -1, false);
  return true;
}

// ------------------------------------------------------------------ run

bool CCharacter::RunRunRule(bool ended, int* next) {
  if (RunDefeatCheck()) return false;
  const bool held = TestRequestBits(kMoveHeld);
  switch (iActionStep) {
    case 0:
      // With a scaled frame time of 1 the ramp is full after about ten updates.
      fRunRamp += 0.1f * GetScaledFrameTime60();
      if (!held) {
        StartIdle();
        return false;
      }
      // A looping motion goes by the ramp, another one by its end.
      if (bCurMotionLoop != 0 ? fRunRamp >= 1.0f : ended) *next = 1;
      if (fRunRamp > 1.0f) fRunRamp = 1.0f;
      break;
    case 1: {
      if (!held) *next = 2;
      // Running is slowed while the character still turns toward where it
      // is asked to go, and stops at a right angle or more.
      const float d =
          std::sin(rotation_.y) * std::sin(vTurnTarget.y) + std::cos(rotation_.y) * std::cos(vTurnTarget.y);
      // The sum is the cosine of the angle between the two yaws. Squared, a difference of 60
      // degrees gives 0.5 * 0.5 = 0.25, and facing the target gives the full 1.
      fStepMoveScale = d > 0.0f ? d * d : 0.0f;
      break;
    }
    case 2:
      if (ended) {
        StartIdle();
        return false;
      }
      break;
    default:
      break;
  }
  // Tested after the steps, so a fall takes precedence over a next step picked above.
  if (RunFallCheck()) return false;
  fMotionMoveScale = 1.0f;
  return true;
}

// ----------------------------------------------------------------- jump

bool CCharacter::RunJumpRule(bool ended, int* next) {
  // No defeat check is made here: a character who dies in the air keeps its step until the next
  // transition, which StartAction turns into the defeat.
  const bool on_ground = iMode == kGround;
  switch (iActionStep) {
    case 0:
      if (ended) *next = 1;
      break;
    case 1:
      // Step 1 starts with an upward speed of 28, and this ends it shortly before the top, even if
      // its motion still plays.
      if (vVelocity.y < 10.0f || ended) *next = 2;
      break;
    case 2:
      if (ended) *next = 3;
      // Placed after the test for the end, so that landing wins when both happen in one update: 4
      // replaces 3.
      if (on_ground) *next = 4;
      break;
    case 3:
      if (on_ground) *next = 4;
      break;
    case 4:
    case 7:
      // The landing slide loses a fifth on each update: 10, 8, 6.4. The frame time does not enter
      // into it.
      vVelocity.x *= 0.8f;
      vVelocity.z *= 0.8f;
      if (ended) {
        StartIdle();
        return false;
      }
      break;
    case 5:
      if (ended) *next = 6;
      if (on_ground) *next = 7;
      break;
    case 6:
      if (on_ground) {
        ClearVelocity();
        *next = 7;
      }
      break;
    default:
      break;
  }
  return true;
}

// --------------------------------------------------------------- attack

void CCharacter::RunAttackRule(bool ended) {
  if (RunDefeatCheck()) return;
  // On the ground the landing attack comes first. If it starts, the old attack spawns nothing more
  // in this update.
  if (iMode == kGround && StartAttack(3, false)) return;
  if ((iActionStep == 2 || iActionStep == 3) &&
      FindTimedEvent(kEventDropCarrier, nullptr, nullptr, true, 0, false, 0, false)) {
    ClearCarrier();
  }
  StartDueSlowMotions();
  SpawnDueAttacks();
  PlaceAttackObjects();
  FireDueProjectiles();
  StartDueImpulses();
  // Asked after the events that are due, so the current attack still gets those of this update
  // before a follow-up replaces it.
  if (StartBufferedAttack(false)) return;
  if (!(bHasTarget != 0 && pTarget != nullptr)) FaceCarrierOrTarget();
  if (FindTimedEvent(kEventNotSolid, nullptr, nullptr, true, 0, false, 0, false)) {
    ClearFlag(kCastSolid);
  } else {
    // The flag is written on every update and so follows the event's window. If the attack breaks
    // off inside the window, EndAction sets it again.
    SetFlag(kCastSolid);
  }
  if (FindTimedEvent(kEventVanish, nullptr, nullptr, true, 0, false, 0, false)) {
    Disappear(false);
    return;
  }
  // Each fired charge asks for its own attack, and the second is tried only if the first did not
  // start. If neither starts, the current attack goes on.
  if ((bChargeFired[0] != 0 && Attack(12)) || (bChargeFired[1] != 0 && Attack(13))) return;
  if (ended) {
    // A buffered attack goes before the regular follow-up; only without either does the character
    // return to idle, or to the falling step if it is in the air.
    if (StartBufferedAttack(false) || StartAttack(2, false)) return;
    if (iMode == kGround) {
      StartIdle();
    } else {
      StartAction(kJump, 3, nullptr, -1, false);
    }
    return;
  }
  // Step 2 need not play to its end: on the ground the cancel window leads to idle, unless
  // HasNoFollowUpAttack holds.
  if (iActionStep == 2 && IsInCancelWindow() && iMode == kGround && !HasNoFollowUpAttack()) StartIdle();
}

// --------------------------------------------------------------- damage

bool CCharacter::RunDamageRule(bool ended, int* next) {
  const DamageStep s = FindDamageStep(iActionStep);
  const bool on_ground = iMode == kGround;
  // Both are needed: a body on the ground that still slides faster than 0.1 is not yet at rest.
  const bool laid_down = on_ground && LengthSquared3(vKnockVelocity) < 0.01f;
  bool dead_goes_on = false;
  switch (s.dead) {
    case D::kLaidDown:
      dead_goes_on = laid_down;
      break;
    case D::kEndedOrLaid:
      dead_goes_on = ended || laid_down;
      break;
    case D::kAtOnce:
      dead_goes_on = true;
      break;
    case D::kNever:
      break;
  }
  // Comes before the step's own rule. StartIdle would also lead a dead character to the defeat,
  // but the getting-up voice would then be played as well.
  if (dead_goes_on && IsCharacterDead(this) && bIgnoreSlowMotion == 0) {
    StartAction(kDefeat, 0, nullptr, -1, false);
    return false;
  }

  const int step_on = iActionStep + 1;
  bool idle = false;
  bool voice = false;
  switch (s.rule) {
    case R::kEndedIdle:
      idle = ended;
      break;
    case R::kEndedIdleVoice:
      idle = voice = ended;
      break;
    case R::kFlight:
      if (ended) {
        *next = step_on;
      } else if (on_ground) {
        // Worked out from the entry's own speed each time, so repeated updates do not multiply it
        // further: 1.2 gives 3.0 on every one. Without a current motion the base is 1.
        fMotionSpeed = 2.5f * (pCurMotion != nullptr ? EntrySpeed(vCurMotionEntry) : 1.0f);
      }
      break;
    case R::kGroundNext:
      if (on_ground) *next = step_on;
      break;
    case R::kRisingNext:
      if (vVelocity.y < 10.0f) *next = step_on;
      break;
    case R::kNextAtOnce:
      *next = step_on;
      break;
    case R::kLandedIdleVoice:
      // A motion that finishes in the air waits for the ground, and a landing waits for the
      // motion.
      idle = voice = ended && on_ground;
      break;
    case R::kGroundIdleVoice:
      idle = voice = on_ground;
      break;
    case R::kEndedNext:
      if (ended) *next = step_on;
      break;
    case R::kStays:
    case R::kNone:
      break;
  }
  if (idle) {
    StartIdle();
    if (voice) PlayVoice(5, 21);
    return false;
  }
  // A reaction whose next step the character has no motion for ends.
  if (*next != -1 && !HasActionMotion(kDamage, *next)) {
    *next = -1;
    StartIdle();
    return false;
  }
  return true;
}

// --------------------------------------------------------------- defeat

bool CCharacter::RunDefeatRule(bool ended, int* next) {
  switch (iActionStep) {
    case 0:
      // A missing motion counts as finished, so the defeat cannot hang in this step.
      if (ended || !HasActionMotion(kDefeat, 0)) *next = 1;
      break;
    case 1:
      if (!ended && HasActionMotion(kDefeat, 1)) {
        // Hit points given back while down: the character gets up.
        if (!IsCharacterDead(this)) {
          StartIdle();
          // Has to follow StartIdle: leaving the defeat makes EndAction start a fade back if a
          // colour fade is active, and this removes it.
          ClearColourFade();
          return false;
        }
      } else if (GetKind() != kEnemyCastKind) {
        // Enemies wait down until their manager asks for the vanish.
        *next = 2;
      }
      break;
    case 2:
      // Other characters leave at once, while an enemy stays until its colour fade is done.
      if (GetKind() != kEnemyCastKind || IsColourFadeDone()) Disappear(false);
      break;
    case 3:
      *next = 4;
      break;
    case 4:
    case 5:
      if (ended) Disappear(false);
      break;
    default:
      break;
  }
  return true;
}

// --------------------------------------------------------- link special

Float4 CCharacter::LinkSidePoint() const {
  const Float4 offset{kLinkSideOffset, 0.0f, 0.0f, 0.0f};
  Float4 turned;
  // The offset lies along the character's own x axis and is turned by its yaw, so the point stays
  // on the same side of it whichever way it faces.
  RotateYaw(&turned, &offset, rotation_.y);
  return {position_.x + turned.x, position_.y + turned.y, position_.z + turned.z, position_.w};
}

bool CCharacter::RunLinkSpecialRule(bool ended, int* next) {
  const CharaCameraServices& cameras = GetCharaCameraServices();
  // A scripted start can enter the special without a partner: what the
  // steps do to the partner is then left out.
  CCharacter* partner = GetOtherForm();

  // Both characters run this rule, but only the one in camera focus drives the steps. It starts
  // the partner's steps too, so the partner returns false here and never picks a next step itself.
  if (!IsCameraFocus()) {
    // The partner's own update: it leaves once the special is over.
    if (iActionStep == 5 && ended) {
      if (!IsCameraFocus()) {
        SpawnEffectOnBone(kLinkEffect, GetBodyModelIndex(), HashName("ido"));
        PlaySoundAt(kLinkCue, 2, nullptr, nullptr);
        if (pCamera != nullptr) cameras.set_sub_target(pCamera, nullptr);
      }
      StartIdle();
      SetPushable(true);
    }
    return false;
  }

  const Float4 side = LinkSidePoint();
  switch (iActionStep) {
    case 0:
      // The blur flag also keeps this from running again on later updates of the step. The partner
      // is exempted from the slow motion because it must act while the others are held.
      if (bFieldBlur == 0) {
        StartFieldBlur();
        StartCastSlowMotion(this, 0.0f, kLinkSlowTime);
        if (partner != nullptr) AddSlowMotionExempt(partner);
        PlayVoice(11, 25);
        // Forgets earlier deflections, so that step 4 breaks only a guard that met this special.
        pDeflectedBy = nullptr;
      }
      // Starting the partner below makes this test fail on the next update, so the setup runs
      // once. The partner waits in step 1, which has no rule, until it is sent to step 2.
      if (partner != nullptr && partner->iAction != kLinkSpecial) {
        partner->Setup();
        partner->SetPosition(position_);
        partner->SetRotation(rotation_);
        partner->SetPosition(side);
        partner->SetBrainPauseTime(9000.0f);
        partner->SetHideTime(30.0f);
        partner->SpawnEffectOnBone(kLinkEffect, partner->GetBodyModelIndex(), HashName("ido"));
        partner->PlaySoundAt(kLinkCue, 2, nullptr, nullptr);
        SetPushable(false);
        partner->SetPushable(false);
        partner->StartAction(kLinkSpecial, 1, nullptr, -1, false);
        StopMovement();
        partner->StopMovement();
        if (pCamera != nullptr) cameras.set_sub_target(pCamera, partner);
      }
      // The wait and the voice must both be over. The driving character goes straight from 0 to 2.
      if (fActionStepTime > kLinkWaitTime && !IsVoiceBusy()) {
        *next = 2;
        if (partner != nullptr) {
          partner->StartAction(kLinkSpecial, 2, nullptr, -1, false);
          partner->PlayVoice(11, 25);
        }
      }
      break;
    case 2:
      // The two motions can differ in length, so the step lasts until the longer one is finished.
      if (bFieldBlur != 0 && ended && (partner == nullptr || partner->IsCurrentMotionFinished())) {
        *next = 3;
        if (partner != nullptr) partner->StartAction(kLinkSpecial, 3, nullptr, -1, false);
      }
      break;
    case 3:
      if (ended) {
        // Far longer than the step needs: step 4 ends the hiding itself by setting the time to 0.
        SetHideTime(99999.0f);
        *next = 4;
        Float4 middle = position_;
        if (partner != nullptr) {
          partner->SetHideTime(99999.0f);
          partner->StartAction(kLinkSpecial, 4, nullptr, -1, false);
          partner->SetPosition(side);
          const Float4& p = partner->position_;
          // Halfway between the two, read after the partner was moved: with x at 0 and -200 the
          // burst appears at -100. Without a partner it appears at the character.
          middle = {(position_.x + p.x) * 0.5f, (position_.y + p.y) * 0.5f, (position_.z + p.z) * 0.5f, 0.0f};
        }
        // Has to be in place before step 4, which takes its attacks and windows from this record.
        // If there is no common data, the present record stays.
        if (const void* data = GetCommonAttackData()) pActionData = static_cast<const AttackRecord*>(data);
        SpawnEffectAt(kLinkBurstEffect, middle, &rotation_, nullptr, -1, 0);
        StopMovement();
        if (partner != nullptr) partner->StopMovement();
        ClearSlowMotionExempts();
      }
      break;
    case 4:
      StartDueSlowMotions();
      SpawnDueAttacks();
      PlaceAttackObjects();
      // Repeated on every update, so the hidden partner stays beside the character if that one
      // moves.
      if (partner != nullptr) partner->SetPosition(side);
      if (pCamera != nullptr) cameras.override_eye(pCamera, Float4{0.0f, 0.0f, -750.0f, 0.0f}, 2, 2);
      if (LinkWindowsDone()) {
        SetHideTime(0.0f);
        *next = 5;
        if (partner != nullptr) {
          partner->SetHideTime(0.0f);
          partner->StartAction(kLinkSpecial, 5, nullptr, -1, false);
          Float4 to = side;
          partner->MoveAgainstField(to);
        }
        // The special's blow breaks the guard that deflected it.
        if (pDeflectedBy != nullptr) pDeflectedBy->BreakGuard();
      }
      break;
    case 5:
      if (ended) {
        StartIdle();
        SetPushable(true);
        StopHipsEffect(false);
        return false;
      }
      break;
    default:
      break;
  }
  return true;
}

bool CCharacter::LinkWindowsDone() const {
  // Without a record there is nothing to wait for, and step 4 can end.
  if (pActionData == nullptr) return true;
  const CountedRef& windows = pActionData->arrays[kWindowPair];
  for (int32_t i = 0; i < windows.count; ++i) {
    const void* w = GetArrayRecord(windows, kAttackPairBytes[kWindowPair], i);
    if (w == nullptr) break;
    // The stored value counts double on the step clock: 30 keeps the step going at time 59 and
    // lets it end at 60. One open window is enough to hold it.
    if (2.0f * static_cast<float>(RecordWord(w, kWindowLast)) > fActionStepTime) return false;
  }
  return true;
}
