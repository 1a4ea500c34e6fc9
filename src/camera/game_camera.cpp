/*
 * Follows a cast, or the midpoint of two, with an eased eye, target and up vector. Each Update
 * builds a goal from the current angles, the offsets and the zoom, eases towards it, turns the yaw
 * to the look point, banks the up vector and passes eye and target through the field collision.
 * The result is stored in CCamera and is the next frame's starting point. ResetParams runs the
 * same steps but takes the goal unsmoothed. A zoom pulse scales the eye offset and runs down in
 * Update, even without a target.
 */
#include "camera/game_camera.h"

#include <algorithm>
#include <cmath>

#include "cast/cast.h"
#include "chara/character/character.h"
#include "chara/stage_services.h"
#include "system/frame_time.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kFov = 0.6981317f;  // 40 degrees
constexpr float kNear = 10.0f;
constexpr float kFar = 100000.0f;
// A second form stands taller: frame it higher.
constexpr float kSecondFormLift = 10.0f;
constexpr float kEnemyRadius = 400.0f;
// Below this a pulse counts as over and the enemies widen the view again.
constexpr float kPulseOver = 0.000001f;
// Horizontal directions shorter than this are not normalised.
constexpr float kMinHorizontalSquared = 0.00001f;
// Nearer the look point than this, the eye catches up faster.
constexpr float kNearDistance = 300.0f;
// Yaw change per frame unit, times 4.5, that banks nothing; the largest bank.
constexpr float kBankDeadZone = kPi / 16.0f;
constexpr float kBankLimit = kPi / 6.0f;

float Dot3(const Float4& a, const Float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// To degrees in (0, 360]: a yaw of exactly 0 counts as 360.
float ToDegrees(float a) { return a > 0.0f ? a * 180.0f / kPi : a * 180.0f / kPi + 360.0f; }

// Eases one component by the rate.
float Ease(float goal, float current, float rate) { return goal * rate + current * (1.0f - rate); }

}  // namespace

CGameCamera::CGameCamera() { ZeroOwnFields(); }

CGameCamera::~CGameCamera() { ZeroOwnFields(); }

void CGameCamera::ZeroOwnFields() {
  pTarget = nullptr;
  pSubTarget = nullptr;
  pField = nullptr;
  bTurnedByPlayer = 0;
  bFollowLookPoint = 0;
  fLockTime = 0.0f;
  fLookOffsetX = fLookOffsetY = fLookOffsetZ = 0.0f;
  fEyeOffsetX = fEyeOffsetY = fEyeOffsetZ = 0.0f;
  fNearOffsetX = fNearOffsetY = fNearOffsetZ = 0.0f;
  fZoomPulseScale = 0.0f;
  fZoomPulseValue = 0.0f;
  fZoomPulseTime = 0.0f;
  fZoomPulseFade = 0.0f;
  fSmoothedZoom = 0.0f;
}

void CGameCamera::Reset(int view_mode, int projection_mode) {
  CCamera::Reset(view_mode, projection_mode);
  ZeroOwnFields();
  SetFov(kFov);
  SetNearFar(kNear, kFar);
  bFollowLookPoint = 1;
  // Must follow ZeroOwnFields, which leaves the scale at 0: with a zoom of 1 that would shrink the
  // eye offset to nothing.
  fZoomPulseScale = 1.0f;
}

void CGameCamera::Release() {}

void CGameCamera::Update() {
  if (pTarget != nullptr) {
    Float4 eye{}, target{}, up{}, angles{};
    if (ComputeView(true, &eye, &target, &up, &angles)) {
      target.w = 0.0f;
      eye.w = 0.0f;
      CCamera::SetTarget(&target);
      SetUp(&up);
      SetAngles(&angles);
      SetEye(&eye);
    }
  }
  CCamera::Update();
  // Counted down after the view is built, so a new pulse shows at full strength for at least one
  // frame. The time goes on falling below 0 once the pulse is over.
  fZoomPulseTime -= GetScaledFrameTime();
  if (fZoomPulseTime <= 0.0f) {
    fZoomPulseScale = 1.0f;
  } else if (fZoomPulseTime <= fZoomPulseFade) {
    // Runs linearly back to 1 over the last fZoomPulseFade units: a pulse of 1.5 with fade 4
    // stands at 1 + 0.5 x 2 / 4 = 1.25 when 2 are left. A fade of 0 never gets here, since the
    // time is above 0.
    fZoomPulseScale = 1.0f + (fZoomPulseValue - 1.0f) * fZoomPulseTime / fZoomPulseFade;
  }
  // Holds for one frame only; whoever turns the camera must set it again before each Update.
  bTurnedByPlayer = 0;
}

// Both casts are borrowed and read again on later updates, so they must be replaced or set to null
// before they are destroyed.
void CGameCamera::SetTarget(CCast* cast) { pTarget = cast; }
void CGameCamera::SetSubTarget(CCast* cast) { pSubTarget = cast; }
CCast* CGameCamera::GetTarget() { return pTarget; }

void CGameCamera::GetLookPoint(Float4* out) {
  // When not following, the look point is the target already stored in the camera, so the view
  // stays on that spot while the casts move.
  if (bFollowLookPoint == 0) {
    CCamera::GetTarget(out);
    return;
  }
  if (pTarget == nullptr) {
    *out = {0.0f, 0.0f, 0.0f, 1.0f};
    return;
  }
  const Float4& a = pTarget->PositionRef();
  if (pSubTarget == nullptr) {
    *out = a;
    return;
  }
  const Float4& b = pSubTarget->PositionRef();
  *out = {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f, (a.w + b.w) * 0.5f};
}

void CGameCamera::SetField(CFieldCtrl* field) { pField = field; }

void CGameCamera::ResetParams() {
  // Started at its goal, so that the blend in ComputeView leaves it there instead of drifting in
  // from an old zoom.
  fSmoothedZoom = GetZoomScale();
  bFollowLookPoint = 1;
  Float4 eye{}, target{}, up{}, angles{};
  if (!ComputeView(false, &eye, &target, &up, &angles)) return;
  target.w = 0.0f;
  eye.w = 0.0f;
  CCamera::SetTarget(&target);
  SetEye(&eye);
  SetUp(&up);
  SetAngles(&angles);
}

float CGameCamera::GetZoomScale() { return 1.0f; }

// Works out a view without storing it; the callers write it to CCamera. Only fSmoothedZoom changes
// here directly. False, with the outputs untouched, when there is no target.
bool CGameCamera::ComputeView(bool smooth, Float4* eye, Float4* target, Float4* up, Float4* angles) {
  if (pTarget == nullptr) return false;
  Float4 cur_angles, cur_target, cur_eye, cur_up;
  GetAngles(&cur_angles);
  CCamera::GetTarget(&cur_target);
  GetEye(&cur_eye);
  GetUp(&cur_up);

  // The share is per call and not scaled by the frame time. Going from zoom 1 to 2 gives 1.3, then
  // 1.51.
  fSmoothedZoom = 0.3f * GetZoomScale() + 0.7f * fSmoothedZoom;
  Float4 goal_eye{}, goal_target{};
  ComputeGoal(&cur_angles, &goal_eye, &goal_target, fSmoothedZoom);

  float eye_across = 1.0f, eye_height = 1.0f, target_across = 1.0f, target_height = 1.0f;
  if (smooth) ComputeRates(&eye_across, &eye_height, &target_across, &target_height, &cur_eye, &cur_target);
  Float4 new_eye{}, new_target{};
  Smooth(&new_eye, &new_target, &goal_eye, &goal_target, &cur_eye, &cur_target, eye_across, eye_height,
         target_across, target_height);

  Float4 new_angles{};
  float yaw_change = 0.0f;
  // The yaw is taken from the eased eye before the field collision, so an eye moved by the
  // collision does not turn or bank the view in this frame.
  UpdateYaw(&new_angles, &yaw_change, &cur_angles, &new_eye, &new_target);

  Float4 new_up{0.0f, 1.0f, 0.0f, 0.0f};
  if (smooth) {
    Float4 goal_up{0.0f, 1.0f, 0.0f, 0.0f};
    ComputeUp(&new_up, &goal_up, &cur_up, new_angles.y, yaw_change);
  }

  Float4 hit_eye{}, hit_target{};
  // Only the smoothed view uses the collided points; the unsmoothed one returns the goal as it is.
  CollideWithField(&new_eye, &new_target, &hit_eye, &hit_target);

  if (smooth) {
    *eye = hit_eye;
    *target = hit_target;
    *up = new_up;
  } else {
    *eye = goal_eye;
    *target = goal_target;
    *up = {0.0f, 1.0f, 0.0f, 0.0f};
  }
  *angles = new_angles;
  return true;
}

void CGameCamera::WidenForEnemies(Float4* offset) {
  if (pTarget == nullptr) return;
  const CharaStageServices& stage = GetCharaStageServices();
  EnemyManager* manager = stage.current_enemy_manager();
  if (manager == nullptr) return;
  Float4 look;
  GetLookPoint(&look);
  bool boss = false;
  const int count = stage.count_active_enemies(manager, look, kEnemyRadius, &boss);
  // Three enemies give 1.09; with a boss among them 0.89, which draws the eye in. With a boss it
  // takes seven enemies to pass 1 again (1.01).
  float factor = 1.0f + 0.03f * static_cast<float>(count);
  if (boss) factor -= 0.2f;
  offset->x *= factor;
  offset->y *= factor;
  offset->z *= factor;
}

// Turns the eye offset by the camera's current angles and adds it to the look point. The order
// matters for the offset's length: zoom and pulse scale it first, and the enemies then multiply
// what is left.
void CGameCamera::ComputeGoal(const Float4* angles, Float4* goal_eye, Float4* goal_target, float zoom) {
  Float4 look{fLookOffsetX, fLookOffsetY, fLookOffsetZ, 0.0f};
  Float4 eye_off{fEyeOffsetX, fEyeOffsetY, fEyeOffsetZ, 0.0f};
  CCharacter* character = CCharacter::FromCast(pTarget);
  if (character != nullptr && character->IsSecondForm()) look.y += kSecondFormLift;
  // Zoom and pulse add their excess over 1 instead of multiplying: zoom 1.2 with pulse 1.5 gives
  // 1.7, and both at rest give 1.
  ScaleVector3(&eye_off, &eye_off, zoom - 1.0f + fZoomPulseScale);
  // While a pulse runs the enemies have no say, so the two do not pile up.
  if (fZoomPulseTime <= kPulseOver) WidenForEnemies(&eye_off);

  Matrix44 rotation;
  MakeRotationMatrix(&rotation, angles);
  Float4 look_point;
  GetLookPoint(&look_point);

  // Only the height of the look offset follows the camera's tilt.
  Matrix44 inverse;
  SetIdentityMatrix(&inverse);
  InvertMatrix(&inverse, &rotation);
  Float4 lift;
  TransformPointByMatrix(&lift, &inverse, &look);
  lift.x = look.x;
  lift.z = look.z;

  Float4 turned;
  TransformPointByMatrix(&turned, &rotation, &eye_off);
  AddVectors(goal_eye, &lift, &turned);
  AddVectors(goal_eye, goal_eye, &look_point);
  *goal_target = look_point;
  // Only the height of the look offset reaches the target; its x and z move the eye alone.
  goal_target->y += lift.y;
}

// Rates per frame-time unit, chosen by how the camera faces the look point. Facing it (d = 1), the
// target follows at 0.26 and the eye at 0.2; facing away (d = -1), the target hurries at 1.01 and
// the eye slows to 0.1. The eye's height follows three times as fast when the player turns the
// camera or it looks down more than about 11.5 degrees.
void CGameCamera::ComputeRates(float* eye_across, float* eye_height, float* target_across,
                               float* target_height, const Float4* eye, const Float4* target) {
  Float4 look;
  GetLookPoint(&look);
  Float4 view;
  SubtractVectors(&view, target, eye);
  NormalizeVector3(&view, &view);

  Float4 to_look{look.x - eye->x, 0.0f, look.z - eye->z, 0.0f};
  float distance = 0.0f;
  const float to_look_squared = LengthSquared3(&to_look);
  // With the look point almost straight above or below the eye there is no direction to normalise;
  // the distance stays 0, which gives the fullest catch-up below.
  if (to_look_squared > kMinHorizontalSquared) {
    distance = std::sqrt(to_look_squared);
    NormalizeVector3(&to_look, &to_look);
  }
  Float4 across{target->x - eye->x, 0.0f, target->z - eye->z, 0.0f};
  if (LengthSquared3(&across) > kMinHorizontalSquared) NormalizeVector3(&across, &across);

  // 1 looking across the ground straight at the look point, -1 away from it.
  const float d = Dot3(to_look, across);
  *target_across = 0.75f - (d + 1.0f) * 0.75f / 2.0f + 0.26f;
  *target_height = 0.35f;
  *eye_across = 0.2f - (0.1f - (d + 1.0f) * 0.1f / 2.0f);
  *eye_height = (bTurnedByPlayer != 0 || view.y < -0.2f) ? 0.12f : 0.04f;
  // The extra fades out with distance, so there is no jump at the border: 0.6 at 0, 0.3 at 150 and
  // nothing at 300.
  if (distance < kNearDistance) *eye_across += 0.6f - 0.6f * distance / kNearDistance;
}

void CGameCamera::Smooth(Float4* eye, Float4* target, const Float4* goal_eye, const Float4* goal_target,
                         const Float4* current_eye, const Float4* current_target, float eye_across,
                         float eye_height, float target_across, float target_height) {
  // Rates are multiplied by the frame time and capped at 1, so a long frame lands on the goal and
  // does not overshoot. Rate 0.2 over a step of 2 covers 0.4 of the way: from 0 towards 100 gives
  // 40. The w lanes are not written.
  const float step = GetFrameTime();
  const float ea = std::min(eye_across * step, 1.0f);
  const float eh = std::min(eye_height * step, 1.0f);
  const float ta = std::min(target_across * step, 1.0f);
  const float th = std::min(target_height * step, 1.0f);
  target->x = Ease(goal_target->x, current_target->x, ta);
  target->y = Ease(goal_target->y, current_target->y, th);
  target->z = Ease(goal_target->z, current_target->z, ta);
  eye->x = Ease(goal_eye->x, current_eye->x, ea);
  eye->y = Ease(goal_eye->y, current_eye->y, eh);
  eye->z = Ease(goal_eye->z, current_eye->z, ea);
}

float CGameCamera::YawDegrees(float yaw) { return ToDegrees(yaw); }

// The signed turn from one heading to another, at most half a circle: 350 to 10 gives -340, then
// +20. Exactly half a circle comes out as -180. One correction is enough because both headings lie
// within a single turn.
float CGameCamera::ShortWayDegrees(float from_deg, float to_deg) {
  float diff = to_deg - from_deg;
  if (diff >= 180.0f) {
    diff -= 360.0f;
  } else if (diff < -180.0f) {
    diff += 360.0f;
  }
  return diff;
}

// Wraps the sum into one turn and answers radians from -pi up to, but not including, pi. 350 + 20
// becomes 10 degrees; 270 becomes -pi / 2.
float CGameCamera::TurnedYaw(float from_deg, float diff_deg) {
  float result = from_deg + diff_deg;
  if (result >= 360.0f) result -= 360.0f;
  if (result < 0.0f) result += 360.0f;
  return result < 180.0f ? result * kPi / 180.0f : (result - 180.0f) * kPi / 180.0f - kPi;
}

void CGameCamera::UpdateYaw(Float4* out_angles, float* yaw_change, const Float4* angles, const Float4* eye,
                            const Float4*) {
  Float4 look;
  GetLookPoint(&look);
  const float old_deg = ToDegrees(angles->y);
  // Yaw 0 looks along +z. The yaw faces the look point at once, without easing of its own; it
  // moves smoothly because the eye does. Pitch and roll are carried over.
  const float diff = ShortWayDegrees(old_deg, ToDegrees(std::atan2(look.x - eye->x, look.z - eye->z)));
  *out_angles = *angles;
  out_angles->y = TurnedYaw(old_deg, diff);
  *yaw_change = diff * 2.0f * kPi / 360.0f;
}

void CGameCamera::ComputeUp(Float4* up, Float4* goal_up, const Float4* current_up, float yaw,
                            float yaw_change) {
  BankUp(up, goal_up, current_up, yaw, yaw_change, kBankLimit);
}

// Leans the up vector into a turn. goal_up comes in as the level direction and is changed in place
// when the turn is fast enough; otherwise up eases back to level.
void CGameCamera::BankUp(Float4* up, Float4* goal_up, const Float4* current_up, float yaw, float yaw_change,
                         float limit) {
  // Divided by the frame time so that the lean follows the turning speed, not the frame length. A
  // change of 0.1 radians in one unit gives 0.45, less the dead zone of about 0.196 leaves 0.254.
  float bank = yaw_change * 4.5f / GetFrameTime();
  if (bTurnedByPlayer == 0 && std::fabs(bank) > kBankDeadZone) {
    const float sign = bank < 0.0f ? -1.0f : 1.0f;
    // Taking the dead zone off lets the lean grow from 0 at its edge instead of jumping in.
    bank -= sign * kBankDeadZone;
    if (std::fabs(bank) > limit) bank = sign * limit;
    // The level heading is the axis, so the turn tips up sideways and not forwards.
    const Float4 axis{std::sin(yaw), 0.0f, std::cos(yaw), 0.0f};
    Matrix44 turn;
    RotationAxisMatrix(&turn, &axis, bank);
    // A direction: turned without the translation row, w kept.
    const Float4 g = *goal_up;
    goal_up->x = g.x * turn.r[0].x + g.y * turn.r[1].x + g.z * turn.r[2].x;
    goal_up->y = g.x * turn.r[0].y + g.y * turn.r[1].y + g.z * turn.r[2].y;
    goal_up->z = g.x * turn.r[0].z + g.y * turn.r[1].z + g.z * turn.r[2].z;
  }
  // Covers a twentieth of the way per time unit, so the lean builds and fades slowly even when the
  // goal changes at once.
  const float t = std::min(0.05f * GetFrameTime(), 1.0f);
  up->x = current_up->x + (goal_up->x - current_up->x) * t;
  up->y = current_up->y + (goal_up->y - current_up->y) * t;
  up->z = current_up->z + (goal_up->z - current_up->z) * t;
  up->w = current_up->w + (goal_up->w - current_up->w) * t;
}

void CGameCamera::StartZoomPulse(float scale, float time, float fade) {
  // A running pulse gives way only to one at least as strong as its present, perhaps faded, scale:
  // a 1.5 pulse that has faded to 1.2 yields to a new 1.3.
  if (fZoomPulseTime > 0.0f && fZoomPulseScale > scale) return;
  fZoomPulseScale = scale;
  fZoomPulseValue = scale;
  fZoomPulseTime = time;
  fZoomPulseFade = fade;
}

float CGameCamera::GetLookOffsetX() { return fLookOffsetX; }
float CGameCamera::GetLookOffsetY() { return fLookOffsetY; }
float CGameCamera::GetLookOffsetZ() { return fLookOffsetZ; }
// The offset setters only store. A new look or eye offset enters the next goal, so Update eases
// towards it while ResetParams takes it at once.
void CGameCamera::SetLookOffsetX(float v) { fLookOffsetX = v; }
void CGameCamera::SetLookOffsetY(float v) { fLookOffsetY = v; }
void CGameCamera::SetLookOffsetZ(float v) { fLookOffsetZ = v; }
float CGameCamera::GetNearOffsetX() { return fNearOffsetX; }
float CGameCamera::GetNearOffsetY() { return fNearOffsetY; }
float CGameCamera::GetNearOffsetZ() { return fNearOffsetZ; }
void CGameCamera::SetNearOffsetX(float v) { fNearOffsetX = v; }
void CGameCamera::SetNearOffsetY(float v) { fNearOffsetY = v; }
void CGameCamera::SetNearOffsetZ(float v) { fNearOffsetZ = v; }
// The eye offset is held in the camera's own frame: ComputeGoal turns it by the camera angles, so
// it swings round the look point with the view.
float CGameCamera::GetEyeOffsetX() { return fEyeOffsetX; }
float CGameCamera::GetEyeOffsetY() { return fEyeOffsetY; }
float CGameCamera::GetEyeOffsetZ() { return fEyeOffsetZ; }
void CGameCamera::SetEyeOffsetX(float v) { fEyeOffsetX = v; }
void CGameCamera::SetEyeOffsetY(float v) { fEyeOffsetY = v; }
void CGameCamera::SetEyeOffsetZ(float v) { fEyeOffsetZ = v; }
