// The running attack's timed entries (slow-motion cues, push impulses and
// timed events) and the small movement helpers of the action steps.
#include <cmath>
#include <cstdint>

#include "cast/game_speed.h"
#include "chara/character/character.h"
#include "chara/data/chara_data.h"
#include "chara/stage_services.h"

namespace {

// Pairs of an attack record.
constexpr int kImpulsePair = 7;
constexpr int kTimedEventPair = 9;
constexpr int kSlowMotionPair = 13;

// Slow-motion cue words (no gate, no conditions).
constexpr int kCueFrame = 3;
constexpr int kCueEnd = 4;
constexpr int kCueFactor = 5;

// Impulse event words.
constexpr int kImpulseFrame = 3;
constexpr int kImpulseVector = 4;  // 4, 5, 6
constexpr int kImpulseDamping = 7;

// Timed event words.
constexpr int kEventKind = 3;
constexpr int kEventFirst = 4;
constexpr int kEventLast = 5;
constexpr int kEventValue = 6;
// Words 7 to 9 are read differently by kind: a poise event takes word 7 as its scale, while a
// ground snap takes 7, 8 and 9 as an offset vector.
constexpr int kEventScale = 7;
constexpr int kEventOffset = 7;  // 7, 8, 9
constexpr int kEventLand = 10;
constexpr int kEventKey = 14;
constexpr int kEventName = 15;

// Values compared with word 3 of a timed event; the kind decides how the entry's other words are
// read.
constexpr int32_t kSpeedRateEvent = 4;
constexpr int32_t kGroundSnapEvent = 6;
constexpr int32_t kPoiseModeEvent = 7;
constexpr int32_t kLinkMarkEvent = 12;

constexpr int kAttackAction = 3;
constexpr float kEpsilon = 0.0001f;
// Serves both as the length of the downward sweep and, negated, as the height at or below which no
// ground counts as found.
constexpr float kSnapDrop = 65536.0f;
constexpr float kFaceRange = 2000.0f;
constexpr float kFaceAngle = 360.0f;
constexpr float kCarryRing = 1.5f;
constexpr float kCarryRate = 0.15f;
constexpr float kCarryMax = 400.0f;
constexpr uint32_t kMoveRequest = 1;

// Stored frames count half as fast as motion frames, so a stored 15 is compared as 30. The sign
// survives, which lets callers still test for negative markers after doubling.
float Doubled(int32_t stored) { return 2.0f * static_cast<float>(stored); }

// A frame passed this step: inside [previous, current), or the step stood
// still on it.
bool Crossed(float frame, float previous, float current) {
  // The open upper end keeps two moving steps from sharing a frame: frame 12 is not crossed by 10
  // to 12 but is by 12 to 14.
  return previous == current ? frame == previous : (previous <= frame && frame < current);
}

// The heading that faces from `from` toward `to`.
float YawToward(const Float4& from, const Float4& to) { return std::atan2(to.x - from.x, to.z - from.z); }

}  // namespace

// Walks the whole cue array without stopping at a match, so several cues can start in one step.
void CCharacter::StartDueSlowMotions() {
  if (pActionData == nullptr) return;
  const CountedRef& cues = pActionData->arrays[kSlowMotionPair];
  for (int32_t i = 0; i < cues.count; ++i) {
    const void* cue = GetArrayRecord(cues, kAttackPairBytes[kSlowMotionPair], i);
    if (cue == nullptr) break;
    const float frame = Doubled(RecordWord(cue, kCueFrame));
    if (frame < fPrevMotionFrame || frame > fMotionFrame) continue;
    // The length stays in stored units while the start is doubled: a cue from 10 to 25 is due at
    // motion frame 20 and passes a duration of 15.
    const float duration = static_cast<float>(RecordWord(cue, kCueEnd) - RecordWord(cue, kCueFrame));
    StartCastSlowMotion(this, RecordFloat(cue, kCueFactor), duration);
  }
}

// The velocity and damping are assigned, not summed, so when two impulses fall in one step the
// later entry in the array wins.
void CCharacter::StartDueImpulses() {
  if (pActionData == nullptr) return;
  const CountedRef& impulses = pActionData->arrays[kImpulsePair];
  for (int32_t i = 0; i < impulses.count; ++i) {
    const void* impulse = GetArrayRecord(impulses, kAttackPairBytes[kImpulsePair], i);
    if (impulse == nullptr) break;
    if (!AttackEntryHolds(impulse)) continue;
    if (!Crossed(Doubled(RecordWord(impulse, kImpulseFrame)), fPrevMotionFrame, fMotionFrame)) continue;
    Matrix44 turn;
    // The recorded vector is relative to the character's heading. Multiplying it by the rows of
    // the current rotation gives the world direction, so the same entry pushes forward whichever
    // way the character faces.
    MakeRotationMatrix(&turn, &rotation_);
    const Float4 v{RecordFloat(impulse, kImpulseVector), RecordFloat(impulse, kImpulseVector + 1),
                   RecordFloat(impulse, kImpulseVector + 2), 0.0f};
    vPushVelocity = {v.x * turn.r[0].x + v.y * turn.r[1].x + v.z * turn.r[2].x,
                     v.x * turn.r[0].y + v.y * turn.r[1].y + v.z * turn.r[2].y,
                     v.x * turn.r[0].z + v.y * turn.r[1].z + v.z * turn.r[2].z, 0.0f};
    fPushDamping = RecordFloat(impulse, kImpulseDamping);
  }
}

// Returns the first entry in array order that passes the kind, the entry's own conditions and the
// filters switched on. The key and name arguments are ignored unless their match flags are set.
// Either output may be null, and both stay untouched when nothing is found.
bool CCharacter::FindTimedEvent(int kind, float* out_value, int32_t* out_key, bool check_frame, int32_t key,
                                bool match_key, uint32_t name, bool match_name) {
  if (iAction != kAttackAction || pActionData == nullptr) return false;
  const CountedRef& events = pActionData->arrays[kTimedEventPair];
  for (int32_t i = 0; i < events.count; ++i) {
    const void* event = GetArrayRecord(events, kAttackPairBytes[kTimedEventPair], i);
    if (event == nullptr) break;
    if (RecordWord(event, kEventKind) != kind || !AttackEntryHolds(event)) continue;
    if (match_key && RecordWord(event, kEventKey) != key) continue;
    if (match_name && static_cast<uint32_t>(RecordWord(event, kEventName)) != name) continue;
    if (check_frame) {
      float start = Doubled(RecordWord(event, kEventFirst));
      // A negative first frame stands for the end of the body's motion. Without a body model the
      // start becomes 0, so the window opens at once.
      if (start < 0.0f) {
        const int body = GetBodyModelIndex();
        start = body >= 0 ? GetMotionEnd(body) : 0.0f;
      }
      const float last = Doubled(RecordWord(event, kEventLast));
      // Both ends belong to the window, and a negative last frame leaves it open: stored 5 and 10
      // cover motion frames 10 to 20, stored 5 and -1 cover everything from 10 on.
      if (fMotionFrame < start || (last >= 0.0f && fMotionFrame > last)) continue;
    }
    if (out_value != nullptr) *out_value = RecordFloat(event, kEventValue);
    if (out_key != nullptr) *out_key = RecordWord(event, kEventKey);
    return true;
  }
  return false;
}

// Overlapping windows do not multiply; the first open one in array order gives the rate, and 1 is
// the neutral answer outside them.
float CCharacter::GetTimedSpeedRate() {
  if (iAction != kAttackAction || pActionData == nullptr) return 1.0f;
  const CountedRef& events = pActionData->arrays[kTimedEventPair];
  for (int32_t i = 0; i < events.count; ++i) {
    const void* event = GetArrayRecord(events, kAttackPairBytes[kTimedEventPair], i);
    if (event == nullptr) break;
    if (RecordWord(event, kEventKind) != kSpeedRateEvent || !AttackEntryHolds(event)) continue;
    const float first = Doubled(RecordWord(event, kEventFirst));
    const float last = Doubled(RecordWord(event, kEventLast));
    if (fMotionFrame < first || (last >= 0.0f && fMotionFrame > last)) continue;
    return RecordFloat(event, kEventValue);
  }
  return 1.0f;
}

// Fires on the step that crosses the first frame; the last frame is not read. The offset is handed
// back unrotated and apart from the position, so applying it is up to the caller. Neither output
// is written on false.
bool CCharacter::GetTimedGroundSnap(Float4* position, Float4* offset) {
  if (iAction != kAttackAction || pActionData == nullptr) return false;
  const CountedRef& events = pActionData->arrays[kTimedEventPair];
  for (int32_t i = 0; i < events.count; ++i) {
    const void* event = GetArrayRecord(events, kAttackPairBytes[kTimedEventPair], i);
    if (event == nullptr) break;
    if (RecordWord(event, kEventKind) != kGroundSnapEvent || !AttackEntryHolds(event)) continue;
    if (!Crossed(Doubled(RecordWord(event, kEventFirst)), fPrevMotionFrame, fMotionFrame)) continue;

    const bool on_target = std::fabs(RecordFloat(event, kEventValue)) >= kEpsilon;
    // A non-zero value asks for the target's position, but without a current target the character
    // anchors on itself.
    CCast* anchor = on_target && bHasTarget != 0 && pTarget != nullptr ? pTarget : this;
    Float4 p = anchor->PositionRef();
    const Float4 shift{RecordFloat(event, kEventOffset), RecordFloat(event, kEventOffset + 1),
                       RecordFloat(event, kEventOffset + 2), 0.0f};
    if (std::fabs(RecordFloat(event, kEventLand)) >= kEpsilon) {
      // With no field controller the height stays 0, and the position is landed there.
      float g = 0.0f;
      if (pFieldCtrl != nullptr) {
        // The probe starts this character's height above the anchor, even when the anchor is the
        // target, so ground slightly above the anchor's feet can still be found.
        const Float4 top{p.x, p.y + GetHeight(), p.z, p.w};
        g = GetGroundAt(top, true);
        SweepQuery query;
        query.Set(top, {top.x, top.y - kSnapDrop, top.z, top.w}, nullptr, 0.0f, 0, 0, 0, 0.0f);
        Float4 stop{};
        // The ground lookup, the ground sweep and the wall sweep compete, and the highest surface
        // wins: 10, 25 and 18 land the position at 25.
        if ((FindGroundBetween(query, &stop, nullptr, true) & kHitGround) != 0 && stop.y > g) g = stop.y;
        if ((SweepWalls(query, &stop, nullptr, true) & kHitWall) != 0 && stop.y > g) g = stop.y;
      }
      // A result at or below the drop limit means nothing was hit, and the anchor's own height is
      // kept.
      if (g > -kSnapDrop) p.y = g;
    }
    *position = p;
    *offset = shift;
    return true;
  }
  return false;
}

// The mode is written only when the value lies next to 0, 1 or 2. For other values the call still
// returns true and leaves the caller's mode as it was, so the caller must set it beforehand.
bool CCharacter::GetTimedPoiseMode(int32_t* mode, float* scale) {
  if (iAction != kAttackAction || pActionData == nullptr) return false;
  const CountedRef& events = pActionData->arrays[kTimedEventPair];
  for (int32_t i = 0; i < events.count; ++i) {
    const void* event = GetArrayRecord(events, kAttackPairBytes[kTimedEventPair], i);
    if (event == nullptr) break;
    if (RecordWord(event, kEventKind) != kPoiseModeEvent || !AttackEntryHolds(event)) continue;
    const float first = Doubled(RecordWord(event, kEventFirst));
    const float last = Doubled(RecordWord(event, kEventLast));
    if (fMotionFrame < first || (last >= 0.0f && fMotionFrame > last)) continue;
    const float value = RecordFloat(event, kEventValue);
    for (int32_t m = 0; m <= 2; ++m) {
      if (std::fabs(value - static_cast<float>(m)) < kEpsilon) *mode = m;
    }
    *scale = RecordFloat(event, kEventScale);
    return true;
  }
  return false;
}

// The difference has to be taken before the new scale is stored. With a maximum of 100, going from
// scale 1 to 1.5 adds 50, and a non-zero mode then adds a further 150.
void CCharacter::SetPoiseMode(int mode, float scale) {
  iPoiseMode = mode;
  if (std::fabs(fPoiseScale - scale) >= kEpsilon) {
    const float delta = (scale - fPoiseScale) * fPoiseMax;
    fPoiseScale = scale;
    AddPoise(delta);
  }
  if (mode != 0) AddPoise(fPoiseMax * scale);
}

void CCharacter::OnAttackConnected(CCharacter* target) {
  if (target == nullptr) return;
  int32_t slot = -1;
  // The frame is not checked, so the entry counts at whatever moment the hit lands. The target's
  // name hash selects it, and its key word becomes the slot.
  if (FindTimedEvent(kLinkMarkEvent, nullptr, &slot, false, 0, false, target->uNameHash, true)) {
    SetLinkMark(slot);
  }
}

// ------------------------------------------------------------ movement helpers

void CCharacter::FaceCarrierOrTarget() {
  if (TestRequestBits(kMoveRequest) || !CanSteer()) return;
  // A carrier takes precedence; the target search runs only without one.
  CCast* other = pCarrier;
  if (other == nullptr) other = UpdateTarget(kFaceRange, kFaceAngle, false);
  if (other == nullptr) return;
  vTurnTarget = {0.0f, YawToward(position_, other->PositionRef()), 0.0f, 0.0f};
}

// Pulls toward a point on a ring around the carrier, on the side where the character already is,
// at the carrier's half height. With a carrier radius of 100 and the character 350 away level with
// it, the ring lies at 150 and the pull is 200 * 0.15 = 30 inward.
bool CCharacter::GetCarryPull(Float4* out) {
  if (pCarrier == nullptr) return false;
  const Float4& carrier = pCarrier->PositionRef();
  const Float4 aim{carrier.x, carrier.y + pCarrier->GetHalfHeight(), carrier.z, carrier.w};
  float dx = position_.x - aim.x;
  float dz = position_.z - aim.z;
  const float length = std::sqrt(dx * dx + dz * dz);
  // Straight above or below the carrier there is no way out to the ring:
  // the pull then only evens the height instead of turning into NaN.
  if (length > 0.0f) {
    dx /= length;
    dz /= length;
  } else {
    dx = dz = 0.0f;
  }
  const float ring = pCarrier->GetRadius() * kCarryRing;
  Float4 pull{(aim.x + dx * ring - position_.x) * kCarryRate, (aim.y - position_.y) * kCarryRate,
              (aim.z + dz * ring - position_.z) * kCarryRate, 0.0f};
  const float squared = pull.x * pull.x + pull.y * pull.y + pull.z * pull.z;
  // The limit applies before the step time is multiplied in, so it caps the speed and not the
  // distance of one step. Scaling the three parts together keeps the direction.
  if (squared > kCarryMax * kCarryMax) {
    const float shorten = kCarryMax / std::sqrt(squared);
    pull = {pull.x * shorten, pull.y * shorten, pull.z * shorten, 0.0f};
  }
  *out = {pull.x * fStepTime, pull.y * fStepTime, pull.z * fStepTime, 1.0f};
  return true;
}

// A new wobble replaces the running one, and both times start at the full length.
void CCharacter::StartWobble(const Float4& vector, float time) {
  vWobble = vector;
  fWobbleTime = time;
  fWobbleLength = time;
}

void CCharacter::FaceCharacter(CCharacter* other) {
  if (other == nullptr || iAction == kAttackAction) return;
  const Float4 facing{0.0f, YawToward(position_, other->position_), 0.0f, 0.0f};
  // The turn target gets the same heading as the rotation, so no older target remains to turn the
  // character away again.
  vTurnTarget = facing;
  CCast::SetRotation(facing);
}

void CCharacter::SetPushable(bool on) {
  if (on) {
    SetFlag(kCastPushable);
  } else {
    ClearFlag(kCastPushable);
  }
}

float CCharacter::GetMotionRate(int) const { return 1.0f; }
