// The requests through which brains, the pad brain, stage events and the
// character's own rules ask for actions, the guard they all pass
// (CanStartAction, over the step table and the running attack's cancel
// entries), the steering guard, the target search and the brain update.
// Each request marks its request bit whether or not it was taken, so the
// later phases of the frame know what was asked.
#include <cmath>

#include "cast/cast_ctrl.h"
#include "chara/chara_brain.h"
#include "chara/character/character.h"
#include "chara/data/action_ids.h"
#include "chara/data/action_step_table.h"
#include "chara/data/chara_data.h"
#include "chara/facial_controller.h"
#include "chara/stage_services.h"

namespace {

using namespace chara_actions;

// Upper bound for the action number in StartScriptedAction, tested before the row count of that
// action is looked up.
constexpr int kLastAction = 9;
// The attack has no step rows; its steps are 0..5.
constexpr int kAttackSteps = 6;

// Status bits that refuse every action request.
constexpr int kHoldStatus = 4;
constexpr int kStatus3 = 3;
constexpr int kStunStatus = 2;
constexpr float kStruggleAmount = 5.0f;

// Request bits.
constexpr uint32_t kMoveBit = 1;
constexpr uint32_t kTurnBit = 2;
constexpr uint32_t kSetTargetBit = 4;
constexpr uint32_t kClearTargetBit = 8;
constexpr uint32_t kRunBit = 16;
constexpr uint32_t kJumpBit = 32;
constexpr uint32_t kHoldBits[2] = {64, 128};
constexpr uint32_t kAttackBit = 256;
constexpr uint32_t kStepTowardBit = 2048;
constexpr uint32_t kStruggleBit = 4096;

// Attack-data pairs and the cancel entry's words.
constexpr int kCancelPair = 1;
constexpr int kValueWindowPair = 14;
constexpr int kHoverPair = 15;
constexpr int kCancelGate = 2;
constexpr int kCancelStart = 3;
constexpr int kCancelEnd = 4;
constexpr int kCancelDash = 5;
constexpr int kSteerStart = 6;
constexpr int kSteerEnd = 7;
constexpr int kValueStart = 3;
constexpr int kValueEnd = 4;
constexpr int kValueWord = 5;
constexpr int kHoverWord = 3;

// Limit on the horizontal speed that Move may build up while it steers a jump.
constexpr float kAirSteerCap = 30.0f;
constexpr float kWalkCone = 0.5f;  // cos 60 degrees
constexpr float kOneDegree = 0.0174533f;
constexpr float kPi = 3.14159265f;

// A half-rate frame word, doubled; a negative one is "never" for a start
// and "open" for an end alike.
float EntryFrame(const void* entry, int word) {
  // The sign is tested before doubling: a stored 12 reads as frame 24, while -1 gives
  // kStepWindowOpen and not -2.
  const int32_t value = RecordWord(entry, word);
  return value < 0 ? kStepWindowOpen : 2.0f * static_cast<float>(value);
}

// The start belongs to the window and the end does not: stored 5 and 8 hold from frame 10 up to,
// but not including, 16.
bool CancelWindowHolds(const void* entry, float frame) {
  const float start = EntryFrame(entry, kCancelStart);
  const float end = EntryFrame(entry, kCancelEnd);
  return start <= frame && (end == kStepWindowOpen || frame < end);
}

// For a heading from atan2 the result lies above 0 and up to 360: -pi/2 becomes 270 and 0 becomes
// 360. TurnToward wraps the difference of two such values, so 360 serves as well as 0 there.
float Degrees(float radians) {
  float d = radians * 180.0f / 3.14159f;
  if (radians <= 0.0f) d += 360.0f;
  return d;
}

}  // namespace

// Visits the running attack's cancel entries that count (gates and both
// conditions hold) until the visitor answers true. Only the entries inside
// the count the reader validated are read.
template <typename Visit>
static bool AnyCountingCancelEntry(CCharacter& c, Visit visit) {
  if (c.pActionData == nullptr) return false;
  const CountedRef& entries = c.pActionData->arrays[kCancelPair];
  for (int32_t i = 0; i < entries.count; ++i) {
    const void* entry = GetArrayRecord(entries, kAttackPairBytes[kCancelPair], i);
    if (entry == nullptr) break;
    // An entry whose gates or conditions fail is passed over, and the walk goes on to the next
    // one; a missing record above ends the walk.
    if (!c.TestGates(c.pActionData, RecordWord(entry, kCancelGate), nullptr) || !c.TestEntryConditions(entry))
      continue;
    if (visit(entry)) return true;
  }
  return false;
}

// The input is cleared before the brain runs, so a frame in which nothing calls Move leaves it at
// zero. The link rules run even when the brain is paused or the character is switched out.
void CCharacter::UpdateBrain() {  // 101
  vMoveInput = {};
  if (pBrain != nullptr && fBrainPauseTime <= 0.0f && bSwitchedOut == 0) pBrain->Update(fStepTime);
  UpdateLinkRules();
}

// Returns a target without storing it; SetTarget does that. A current target that is alive and has
// appeared is kept without testing range, angle or boss_only. Otherwise the nearest fitting
// candidate in cast list 1 is returned, or null.
CCharacter* CCharacter::UpdateTarget(float range, float angle, bool boss_only) {  // 102
  if (bHasTarget != 0) {
    CCharacter* target = FromCast(pTarget);
    if (target != nullptr && !IsCharacterDead(target) && target->IsAppeared()) return target;
  }
  const CCastCtrl* list = GetCastList(1);
  if (list == nullptr) return nullptr;
  // The limit falls linearly with the angle and is compared with a cosine: 0 gives 1 (straight
  // ahead), 90 gives 0.5 (60 degrees to either side), 180 gives 0 (the front half) and 360 gives
  // -1 (all round).
  const float limit = 1.0f - 2.0f * angle / 360.0f;
  const float heading = rotation_.y;
  const float face_x = std::sin(heading);
  const float face_z = std::cos(heading);
  CCharacter* best = nullptr;
  // Distances are compared squared, which saves a root, and the strict comparison below leaves out
  // a candidate exactly at the range.
  float best_distance = range * range;
  for (int i = 0; i < list->GetListCount(); ++i) {
    CCast* cast = list->GetListed(i);
    // Candidates are of kind 1 and of another kind than the searcher, so a searcher of kind 1
    // finds none here.
    if (cast == nullptr || cast->GetKind() != 1 || cast->GetKind() == GetKind()) continue;
    CCharacter* candidate = FromCast(cast);
    if (candidate == nullptr) continue;
    if (boss_only && candidate->GetBossIndex() == -1) continue;
    const Float4& p = candidate->position_;
    const float dx = p.x - position_.x;
    const float dy = p.y - position_.y;
    const float dz = p.z - position_.z;
    const float flat = std::sqrt(dx * dx + dz * dz);
    // A candidate standing on the searcher has no direction to test.
    if (!(flat > 0.0f)) continue;
    // The dot product over the flat length is the cosine of the horizontal angle to the candidate;
    // height counts in the distance but not here.
    if ((dx * face_x + dz * face_z) / flat < limit) continue;
    // A dead candidate ranks just inside the limit wherever it stands: with range 10 it scores
    // 99.9, so a living one with a smaller squared distance wins in either list order.
    const float distance = IsCharacterDead(candidate) ? range * range - 0.1f : dx * dx + dy * dy + dz * dz;
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

void CCharacter::StopAction() { StartAction(-1, 0, nullptr, -1, false); }  // 107

// Bypasses CanStartAction. On the ground the character goes to idle, elsewhere to step 2 of the
// jump, and an action already running is not restarted. Movement and the facial choice are reset
// in both cases.
bool CCharacter::ReturnToIdle() {  // 108
  if (iMode == kGround) {
    if (iAction != kIdle) StartAction(kIdle, 0, nullptr, -1, false);
  } else if (iAction != kJump) {
    StartAction(kJump, 2, nullptr, -1, false);
  }
  StopMovement();
  if (FacialController* facial = GetFacialController(); facial != nullptr) facial->SelectByIndex(-1, true);
  return true;
}

// Only sets request flag 0 and starts no action itself. A character with ability 0 is refused in
// its second form; one without it must pass CanSwitchOut.
bool CCharacter::RequestSwitch1() {  // 109
  if (IsCharacterDead(this)) return false;
  if (HasAbility(0)) {
    if (IsSecondForm()) return false;
  } else if (!CanSwitchOut()) {
    return false;
  }
  SetRequestFlag(0);
  return true;
}

bool CCharacter::RequestSwitch2() {  // 110
  if (!IsFreeToSwitch()) return false;
  SetRequestFlag(1);
  return true;
}

bool CCharacter::Move(const Float4& direction) {  // 111
  if (pPadBrain != nullptr) {
    const CharaStageServices& stage = GetCharaStageServices();
    // In pad brain mode 1 the call ends before the heading, vMoveInput or the request bit is
    // touched.
    if (stage.pad_brain_mode != nullptr && stage.pad_brain_mode(pPadBrain) == 1) return false;
  }
  bool result = false;
  if (CanSteer()) {
    const float heading = std::atan2(direction.x, direction.z);
    // Heading and turn target are set together, so whenever steering is allowed the cone test
    // below compares equal angles and passes.
    rotation_.y = heading;
    vTurnTarget.y = heading;
  }
  if (CanStartAction(kWalk, -1)) {
    // The answer reports that the guard passed, not that a walk began: with the turn target too
    // far off the heading, true is still returned.
    result = true;
    // The unit vectors of both headings meet within 60 degrees.
    if (std::cos(rotation_.y - vTurnTarget.y) > kWalkCone) {
      if (HasActionMotion(kWalk, 0)) {
        StartAction(kWalk, 0, nullptr, -1, false);
      } else {
        // Without a walk motion the character runs instead; StartRun asks the guard again for kRun
        // and marks its own bit.
        StartRun();
      }
    }
  }
  // The direction is added to the flat velocity, and a sum above the cap is scaled back along its
  // own direction: (30, 40) has length 50 and becomes (18, 24). The vertical velocity is left
  // alone.
  if ((iAction == kJump || iAction == kQuickJump) && CanSteer()) {
    const float wx = direction.x + vVelocity.x;
    const float wz = direction.z + vVelocity.z;
    const float length = std::sqrt(wx * wx + wz * wz);
    if (length > kAirSteerCap) {
      vVelocity.x = wx * kAirSteerCap / length;
      vVelocity.z = wz * kAirSteerCap / length;
    } else {
      vVelocity.x = wx;
      vVelocity.z = wz;
    }
  }
  vMoveInput = direction;
  AddRequestBits(kMoveBit);
  return result;
}

bool CCharacter::StartWalk(int direction_kind) {  // 112
  bool result = false;
  if (CanStartAction(kWalk, -1)) {
    // The kind serves as the walk's step. A kind outside 0 to 3 starts nothing, though the answer
    // is still true once the guard has passed.
    if (direction_kind >= 0 && direction_kind <= 3) StartAction(kWalk, direction_kind, nullptr, -1, false);
    result = true;
  }
  AddRequestBits(kMoveBit);
  return result;
}

// Writes only vTurnTarget.y, at most GetTurnStep() degrees away from the present heading;
// rotation_ is not changed here. In the main step UpdateTurn comes after the brain, so a target
// set by the brain is there in time.
bool CCharacter::TurnToward(const Float4& direction) {  // 113
  bool result = false;
  if (CanSteer()) {
    const float cur = rotation_.y;
    const float want = std::atan2(direction.x, direction.z);
    // Below one degree the old turn target stays, and the request still counts as taken.
    if (std::fabs(cur - want) >= kOneDegree) {
      const float cur_deg = Degrees(cur);
      float d = Degrees(want) - cur_deg;
      // Takes the short way round: from 350 to 10 the difference is -340, which becomes +20.
      if (d >= 180.0f) {
        d -= 360.0f;
      } else if (d < -180.0f) {
        d += 360.0f;
      }
      const float m = GetTurnStep();
      if (std::fabs(d) > m) d = d < 0.0f ? -m : m;
      float n = std::fmod(cur_deg + d, 360.0f);
      if (n < 0.0f) n += 360.0f;
      // Brings 0 to 360 degrees back to radians from -pi up to pi, the form headings have
      // elsewhere: 270 becomes pi/2 - pi, which is -pi/2.
      vTurnTarget.y = n < 180.0f ? n * kPi / 180.0f : (n - 180.0f) * kPi / 180.0f - kPi;
    }
    result = true;
  }
  AddRequestBits(kTurnBit);
  return result;
}

bool CCharacter::SetTarget(CCast* target) {  // 114
  // A dead character keeps its old target; just the request bit is marked.
  if (IsCharacterDead(this)) {
    AddRequestBits(kSetTargetBit);
    return false;
  }
  pTarget = target;
  // The marker is stopped, not forgotten: the lock-on shows it again.
  if (IsCameraFocus() && iTargetMarker >= 0) StopEffect(iTargetMarker, true);
  bHasTarget = 1;
  AddRequestBits(kSetTargetBit);
  return true;
}

bool CCharacter::ClearTarget() {  // 115
  pTarget = nullptr;
  bHasTarget = 0;
  if (IsCameraFocus()) {
    if (iTargetMarker >= 0) StopEffect(iTargetMarker, true);
    // Unlike SetTarget, this drops the handle as well, so the marker can't be shown again through
    // it.
    iTargetMarker = -1;
  }
  AddRequestBits(kClearTargetBit);
  return true;
}

bool CCharacter::StartRun() {  // 116
  bool result = false;
  if (CanStartAction(kRun, -1)) {
    StartAction(kRun, 0, nullptr, -1, false);
    result = true;
  }
  AddRequestBits(kRunBit);
  return result;
}

bool CCharacter::Jump() {  // 117
  bool result = false;
  // In the air the jump is asked for at step 5, for which the guard also wants iAirDashLeft above
  // 0.
  const int step = iMode == kAir ? 5 : 0;
  if (CanStartAction(kJump, step)) {
    StartAction(kJump, step, nullptr, -1, false);
    ClearAttackStates();
    result = true;
  } else if (CanStartAction(kQuickJump, -1)) {
    StartAction(kQuickJump, 0, nullptr, -1, false);
    OnActionStep(kQuickJump, 0);
    result = true;
  }
  AddRequestBits(kJumpBit);
  return result;
}

bool CCharacter::Attack(int attack_kind) {  // 119
  bool result = false;
  // Kind 21 asks for step 5, which the guard refuses while the attack is in step 4; other kinds
  // name no step.
  if (CanStartAction(kAttack, attack_kind == 21 ? 5 : -1)) {
    if (attack_kind == 12 || attack_kind == 13) {
      // A charge attack starts as a buffered one; the caller is told no.
      iAttackKindB = attack_kind;
      StartBufferedAttack(true);
    } else {
      const int32_t old = iAttackKind;
      iAttackKind = attack_kind;
      result = StartBufferedAttack(true);
      // After a failed start only kinds 10 and 11 put the former kind back; another kind stays in
      // iAttackKind.
      if (!result && (attack_kind == 10 || attack_kind == 11)) iAttackKind = old;
    }
  }
  AddRequestBits(kAttackBit);
  return result;
}

// Skips CanStartAction. It works just for characters with bIgnoreSlowMotion set, and the step must
// lie below the action's count, so attack step 5 is accepted and 6 refused.
bool CCharacter::StartScriptedAction(int action, int step) {  // 120
  if (bIgnoreSlowMotion == 0) return false;
  // Stage-event data names the action and step: only steps the action has.
  if (action < 0 || action > kLastAction || step < 0) return false;
  const int steps = action == kAttack ? kAttackSteps : GetActionStepRowCount(action);
  if (step >= steps) return false;
  StartAction(action, step, pCamera, -1, false);
  return true;
}

bool CCharacter::StartSpecial() {  // 121
  if (!CanStartAction(kLinkSpecial, -1) || !CanStartSpecial()) return false;
  StartAction(kLinkSpecial, 0, nullptr, -1, false);
  return true;
}

void CCharacter::StepToward(const Float4& direction, float speed) {  // 122
  // Replaces whatever push the frame has gathered. RunMainStep zeroes vStepPush before the brain
  // runs, then adds the knock-back and push velocities to it, and StepDisplacement turns the sum
  // into movement.
  vStepPush = Float4{direction.x * speed, direction.y * speed, direction.z * speed, direction.w};
  TurnToward(direction);
  AddRequestBits(kStepTowardBit);
}

void CCharacter::WalkToward(const Float4& direction) { StepToward(direction, 0.3f * fMoveSpeed); }  // 123

bool CCharacter::Struggle() {  // 124
  bool result = false;
  if (TestStatus(kHoldStatus)) {
    // Each call shortens the hold by 5; the status itself is not ended here.
    fStatusTime[kHoldStatus] -= kStruggleAmount;
    result = true;
  }
  AddRequestBits(kStruggleBit);
  return result;
}

bool CCharacter::StartDefeat() {  // 125
  // The guard lets step 2 through solely from step 1 of the defeat, and does so ahead of its
  // status tests.
  if (!CanStartAction(kDefeat, 2)) return false;
  StartAction(kDefeat, 2, nullptr, -1, false);
  if (GetKind() == 1) StartFadeFromZero(10.0f, 0.0f);
  return true;
}

bool CCharacter::GetWindowValue(float* out) {  // 126
  if (pActionData == nullptr) return false;
  const CountedRef& windows = pActionData->arrays[kValueWindowPair];
  for (int32_t i = 0; i < windows.count; ++i) {
    const void* window = GetArrayRecord(windows, kAttackPairBytes[kValueWindowPair], i);
    if (window == nullptr) break;
    // Both ends belong to the window here, and the first window that holds wins. A stored value of
    // 7 comes out as 14.0; without a window *out stays as it was.
    if (EntryFrame(window, kValueStart) <= fMotionFrame && fMotionFrame <= EntryFrame(window, kValueEnd)) {
      if (out != nullptr) *out = 2.0f * static_cast<float>(RecordWord(window, kValueWord));
      return true;
    }
  }
  return false;
}

bool CCharacter::GetHoverValue(int32_t* out) {  // 127
  if (pActionData == nullptr) return false;
  const void* hover = GetArrayRecord(pActionData->arrays[kHoverPair], kAttackPairBytes[kHoverPair], 0);
  if (hover == nullptr) return false;
  if (out != nullptr) *out = RecordWord(hover, kHoverWord);
  return true;
}

// Steering is allowed by the running step's row or, during an attack, by a steering window of a
// counting cancel entry.
bool CCharacter::CanSteer() {  // 128
  if (iAction < 0) return false;
  if (StepWindowHolds(FindActionStepRow(iAction, iActionStep), -1, fActionStepTime)) return true;
  if (iAction != kAttack) return false;
  return AnyCountingCancelEntry(*this, [&](const void* entry) {
    const float start = EntryFrame(entry, kSteerStart);
    const float end = EntryFrame(entry, kSteerEnd);
    // The whole advance of the frame must lie inside: for a window from 10 to 20, going from 9 to
    // 11 is too early and from 18 to 20 too late.
    return start <= fPrevMotionFrame && end > fMotionFrame;
  });
}

// The order of the tests matters: the defeat step comes first so that no status can block it, then
// status and running action, then the rules of the wanted action, and last those of the running
// one.
bool CCharacter::CanStartAction(int action, int step) {  // 129
  if (action == kDefeat && step == 2) return IsInAction(kDefeat, 1);
  if (TestStatus(kHoldStatus) || TestStatus(kStatus3) || TestStatus(kStunStatus)) return false;
  if (iAction < 0) return false;

  switch (action) {
    case kRun:
      // A run may be started over only from its step 2.
      if (iAction == kRun && iActionStep != 2) return false;
      break;
    case kJump:
      if (!HasActionMotion(kJump, step)) return false;
      if (iMode == kAir && iAirDashLeft <= 0) return false;
      break;
    case kQuickJump:
      // The motion tested is step 0 of kJump, not one of kQuickJump.
      if (!HasActionMotion(kJump, 0) || fHp <= 0.0f) return false;
      break;
    case kLinkSpecial:
      if (!HasActionMotion(kLinkSpecial, 2) || GetOtherForm() == nullptr) return false;
      break;
    case kScripted:
      // Returns ahead of the rules of the running action, so it can break into an attack or
      // kLinkSpecial, but not past the status tests above.
      return true;
    default:
      break;
  }

  if (iAction == kLinkSpecial) return false;
  if (iAction == kAttack) {
    if (iActionStep == 4 && action == kAttack && step == 5) return false;
    // Steps 4 and 5 of the attack give way to nothing but another attack.
    if ((iActionStep == 4 || iActionStep == 5) && action != kAttack) return false;
    if (action == kAttack || action == kLinkSpecial) {
      return AnyCountingCancelEntry(*this, [&](const void* entry) {
        // Testing the previous frame too keeps a request that the motion has just carried past the
        // end: with an end of 16, a step from 15 to 17 still counts.
        return CancelWindowHolds(entry, fMotionFrame) || CancelWindowHolds(entry, fPrevMotionFrame);
      });
    }
    if (action == kJump && iMode == kGround) {
      return AnyCountingCancelEntry(*this, [&](const void* entry) {
        const int32_t dash = RecordWord(entry, kCancelDash);
        // A ground jump is allowed from this frame on, with no end: a stored 9 opens it at frame
        // 18, a negative word from frame 0.
        return (dash < 0 ? 0.0f : 2.0f * static_cast<float>(dash)) <= fMotionFrame;
      });
    }
    return false;
  }
  // A running step without a row has no rules to allow anything.
  return StepWindowHolds(FindActionStepRow(iAction, iActionStep), action, fActionStepTime);
}
