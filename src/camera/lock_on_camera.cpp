/*
 * Each Update first lets the stick adjust the stored angles, then runs the base view step, then
 * advances the lock clock. ComputeView settles the framing flag bNear from the clock and the
 * distance before the base step, because UpdateYaw and ComputeUp branch on it. ControlByPad runs
 * earlier in the frame, so it works with the flag left by the previous one. fYawSpeed links the
 * two framings: far turns store their last step in it and near updates use it up.
 */
#include "camera/lock_on_camera.h"

#include <algorithm>
#include <cmath>

#include "camera/camera_pad.h"
#include "cast/cast.h"
#include "cast/cast_ctrl.h"
#include "chara/character/character.h"
#include "system/frame_time.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr Float4 kLookOffset{0.0f, 117.0f, -10.0f, 0.0f};
constexpr Float4 kEyeOffset{0.0f, 120.0f, -350.0f, 0.0f};

// Below this a pulse counts as over and the enemies widen the view again.
constexpr float kPulseOver = 0.000001f;
// Share of the way from the followed cast to the locked one looked at.
constexpr float kTargetShare = 0.4f;
constexpr float kEyeBehind = 200.0f;

// Framing: far for the first units of a lock, then near and far apart by
// a hysteresis.
constexpr float kFarAtStart = 10.0f;
constexpr float kNearBelow = 400.0f;
constexpr float kFarAbove = 600.0f;
constexpr float kFarTurnShare = 0.4f;
constexpr float kCoastDecay = 0.9f;
constexpr float kFarBankLimit = 0.3490659f;  // pi / 9

constexpr int32_t kStickDeadZone = 32;
constexpr int kCameraStick = 1;
constexpr float kDeadAlong = 0.8f;
constexpr float kDeadAcross = 0.4f;
constexpr float kPitchStep = 0.2094395f;  // pi / 15
constexpr float kYawStep = kPi / 16.0f;
// Beyond this distance the stick turns more slowly, in proportion.
constexpr float kYawSlowFrom = 300.0f;
constexpr float kPitchMin = -0.7853982f;  // -pi / 4
constexpr float kPitchMax = 0.2617994f;   // pi / 12

constexpr float kCrowdRadiusSquared = 1300.0f * 1300.0f;
constexpr float kCrowdWeight = 5.0f;
constexpr float kCrowdZoom = 1.15f;
constexpr float kMoveZoom = 0.15f;

float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

// Shifts the value as well as cutting it, so motion starts from zero at the edge of the dead zone
// instead of jumping: with a dead zone of 0.4, an input of 0.5 gives 0.1 and -0.5 gives -0.1.
float PastDeadZone(float v, float dead_zone) {
  return std::fabs(v) < dead_zone ? 0.0f : v - Sign(v) * dead_zone;
}

Float4 Middle(CCast* cast) {
  const Float4& p = cast->PositionRef();
  return {p.x, p.y + cast->GetHalfHeight(), p.z, p.w};
}

// Up to kMoveZoom for a cast that moved `limit` or more since its step began.
float MoveTerm(CCast* cast, float limit) {
  const float moved = Distance3(&cast->PositionRef(), &cast->StartPositionRef());
  if (moved > limit) return kMoveZoom;
  // With the time scale at 0 nothing moves in a step: no term.
  return limit > 0.0f ? kMoveZoom * moved / limit : 0.0f;
}

}  // namespace

CLockOnCamera::CLockOnCamera() { ClearOwnFields(); }

CLockOnCamera::~CLockOnCamera() { ClearOwnFields(); }

void CLockOnCamera::ClearOwnFields() {
  pLockTarget = nullptr;
  bNear = 0;
  fYawSpeed = 0.0f;
}

// The offsets are loaded after the base reset, which zeroes them.
void CLockOnCamera::Reset(int view_mode, int projection_mode) {
  CGameCamera::Reset(view_mode, projection_mode);
  ClearOwnFields();
  SetLookOffsetX(kLookOffset.x);
  SetLookOffsetY(kLookOffset.y);
  SetLookOffsetZ(kLookOffset.z);
  SetEyeOffsetX(kEyeOffset.x);
  SetEyeOffsetY(kEyeOffset.y);
  SetEyeOffsetZ(kEyeOffset.z);
}

void CLockOnCamera::Update() {
  ControlByPad();
  CGameCamera::Update();
  fLockTime += GetScaledFrameTime();
}

float CLockOnCamera::LockDistance() const {
  if (pTarget == nullptr || pLockTarget == nullptr) return 0.0f;
  return Distance3(&pTarget->PositionRef(), &pLockTarget->PositionRef());
}

bool CLockOnCamera::ComputeView(bool smooth, Float4* eye, Float4* target, Float4* up, Float4* angles) {
  if (pTarget == nullptr || pLockTarget == nullptr) return false;
  const float d = LockDistance();
  // Between the two thresholds the framing keeps its last state, so small changes of distance
  // cannot make it flicker: closing in from 700 it stays far until below 400, and moving out again
  // it is still near at 500.
  if (fLockTime < kFarAtStart) {
    bNear = 0;
  } else if (bNear == 0 && d < kNearBelow) {
    bNear = 1;
  } else if (bNear != 0 && d > kFarAbove) {
    bNear = 0;
  }
  return CGameCamera::ComputeView(smooth, eye, target, up, angles);
}

void CLockOnCamera::ComputeGoal(const Float4* angles, Float4* goal_eye, Float4* goal_target, float zoom) {
  if (pTarget == nullptr || pLockTarget == nullptr) return;
  Float4 eye_off{fEyeOffsetX, fEyeOffsetY, fEyeOffsetZ, 0.0f};
  // Zoom and pulse add up rather than multiply: a zoom of 1.03 with a pulse scale of 1.2 scales
  // the offset by 1.23.
  ScaleVector3(&eye_off, &eye_off, zoom - 1.0f + fZoomPulseScale);
  if (fZoomPulseTime <= kPulseOver) WidenForEnemies(&eye_off);

  Matrix44 rotation;
  MakeRotationMatrix(&rotation, angles);
  const Float4 from = Middle(pTarget);
  const Float4 to = Middle(pLockTarget);
  *goal_target = {from.x + (to.x - from.x) * kTargetShare, from.y + (to.y - from.y) * kTargetShare,
                  from.z + (to.z - from.z) * kTargetShare, from.w + (to.w - from.w) * kTargetShare};
  // Replaces the scaled depth, so zoom, pulse and enemies act only on the sideways and height
  // parts of the offset. Middles 400 apart put the eye 200 + 200 = 400 behind the target before
  // the rotation.
  eye_off.z = -(Distance3(&from, &to) * 0.5f) - kEyeBehind;
  Float4 turned;
  TransformPointByMatrix(&turned, &rotation, &eye_off);
  AddVectors(goal_eye, &turned, goal_target);
}

void CLockOnCamera::ComputeRates(float* eye_across, float* eye_height, float* target_across,
                                 float* target_height, const Float4*, const Float4*) {
  *eye_across = 0.35f;
  *eye_height = 0.2f;
  *target_across = 0.35f;
  *target_height = 0.35f;
}

void CLockOnCamera::UpdateYaw(Float4* out_angles, float* yaw_change, const Float4* angles, const Float4* eye,
                              const Float4*) {
  *out_angles = *angles;
  // The step is applied before it decays, so the first near update repeats the last far turn in
  // full and the next takes 0.9 of it. The yaw is not wrapped here; ControlByPad does that on the
  // next update.
  if (bNear != 0) {
    out_angles->y = angles->y + fYawSpeed;
    *yaw_change = fYawSpeed;
    fYawSpeed *= kCoastDecay;
    return;
  }
  if (pLockTarget == nullptr) {
    *yaw_change = 0.0f;
    return;
  }
  const Float4& lock = pLockTarget->PositionRef();
  const float old_deg = YawDegrees(angles->y);
  // With the yaw at 350 degrees and the locked cast at 10, the short way is +20, of which 0.4 is
  // taken: 8 degrees, giving 358.
  const float diff =
      ShortWayDegrees(old_deg, YawDegrees(std::atan2(lock.x - eye->x, lock.z - eye->z))) * kFarTurnShare;
  out_angles->y = TurnedYaw(old_deg, diff);
  *yaw_change = diff * 2.0f * kPi / 360.0f;
  // Kept in radians as the starting speed of the coast when the framing turns near.
  fYawSpeed = *yaw_change;
}

void CLockOnCamera::ComputeUp(Float4* up, Float4* goal_up, const Float4* current_up, float yaw,
                              float yaw_change) {
  if (bNear == 0) {
    BankUp(up, goal_up, current_up, yaw, yaw_change, kFarBankLimit);
    return;
  }
  // Here goal_up is only read, so the caller must have filled it. The cap at 1 stops a long frame
  // from carrying the up vector past its goal.
  const float t = std::min(0.05f * GetFrameTime(), 1.0f);
  up->x = current_up->x + (goal_up->x - current_up->x) * t;
  up->y = current_up->y + (goal_up->y - current_up->y) * t;
  up->z = current_up->z + (goal_up->z - current_up->z) * t;
  up->w = current_up->w + (goal_up->w - current_up->w) * t;
}

void CLockOnCamera::CollideWithField(const Float4* eye, const Float4* target, Float4* out_eye,
                                     Float4* out_target) {
  CollideWithFieldFromCast(eye, target, out_eye, out_target);
}

void CLockOnCamera::SetLockTarget(CCast* cast) {
  // The owner passes the cast every frame, so only a change may restart the clock; restarting on
  // each call would hold the framing far for good.
  if (cast != pLockTarget) fLockTime = 0.0f;
  pLockTarget = cast;
}

void CLockOnCamera::ControlByPad() {
  Float4 angles;
  GetAngles(&angles);
  float pitch = angles.x;
  float yaw = angles.y;
  Float4 stick{};
  if (GetCameraPad().stick(&stick, kCameraStick, kStickDeadZone)) {
    pitch = angles.x + PastDeadZone(stick.y, kDeadAlong) * kPitchStep;
    if (bNear != 0) {
      float k = kYawStep;
      const float d = LockDistance();
      // At a distance of 600 the step is halved; up to 300 it stays whole.
      if (d > kYawSlowFrom) k /= d / kYawSlowFrom;
      yaw = angles.y - PastDeadZone(stick.x, kDeadAcross) * k;
    }
    bTurnedByPlayer = 1;
  }
  // A single correction is enough for a yaw less than one turn out of range, such as the [-pi, pi)
  // result of TurnedYaw: -0.5 becomes about 5.78.
  if (yaw < 0.0f) {
    yaw += 2.0f * kPi;
  } else if (yaw > 2.0f * kPi) {
    yaw -= 2.0f * kPi;
  }
  angles.x = std::clamp(pitch, kPitchMin, kPitchMax);
  angles.y = yaw;
  SetAngles(&angles);
}

float CLockOnCamera::GetZoomScale() {
  if (pTarget == nullptr || pLockTarget == nullptr) return 1.0f;
  float count = 0.0f;
  if (const CCastCtrl* list = GetCastList(1)) {
    for (int i = 0; i < list->GetListCount(); ++i) {
      CCast* cast = list->GetListed(i);
      const CCharacter* other = CCharacter::FromCast(cast);
      // An opponent is a living character of another kind than the followed cast; the locked one
      // counts too when it is listed.
      if (other == nullptr || cast->GetKind() == pTarget->GetKind() || GetCharacterLife(other) <= 0.0f)
        continue;
      if (DistanceSquared3(&cast->PositionRef(), &pTarget->PositionRef()) > kCrowdRadiusSquared) continue;
      count += kCrowdWeight;
    }
  }
  // Each opponent weighs 5 of 100, so four give 0.2 * 1.15 + 0.8 = 1.03, and from twenty on the
  // base stays at 1.15.
  const float base = count > 100.0f ? kCrowdZoom : count / 100.0f * kCrowdZoom + (1.0f - count / 100.0f);
  // The movement that earns the full term grows with the frame time, so the term measures speed:
  // half the limit gives 0.075.
  const float limit = 100.0f * GetScaledFrameTime();
  return base + MoveTerm(pTarget, limit) + MoveTerm(pLockTarget, limit);
}
