/*
 * Steers a camera around a followed cast, one step per Update. A running recentring, or else the
 * pad, adjusts the angles first; then follow mode hands over to the game camera's step, which is
 * shaped by the zoom, rate, yaw and up overrides here, while free mode puts the view straight on
 * its goal. A stick turn leaves a flag that lasts until the end of the same Update and a countdown
 * that holds back automatic turning in later ones. The timers run down last and may fall below
 * zero, so they are compared with "greater than zero" and not with equality.
 */
#include "camera/back_camera.h"

#include <algorithm>
#include <cmath>

#include "camera/camera_pad.h"
#include "cast/cast.h"
#include "cast/cast_ctrl.h"
#include "chara/character/character.h"
#include "system/frame_time.h"
#include "system/system_settings.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr Float4 kLookOffset{0.0f, 130.0f, 0.0f, 0.0f};
constexpr Float4 kEyeOffset{0.0f, 75.0f, -450.0f, 0.0f};
constexpr Float4 kNearOffset{0.0f, 0.0f, 15.0f, 0.0f};

constexpr int32_t kStickDeadZone = 32;
constexpr int kCameraStick = 1;
constexpr int kMoveStick = 0;
// Turn per frame unit at full deflection past the dead zone.
constexpr float kPitchRate = 0.2243995f;  // pi / 14
constexpr float kYawRate = 0.2513274f;    // 0.08 pi
constexpr float kFollowPitchMin = -0.1f;
constexpr float kFreePitchMin = -0.7853982f;  // -pi / 4
constexpr float kPitchMax = 0.4833220f;       // pi / 6.5
// After stick input the camera keeps its own yaw for the first half of
// this, and takes its turning back over the second half.
constexpr float kStickHold = 70.0f;
constexpr float kStickHalf = 35.0f;

constexpr float kRecenterTime = 15.0f;
constexpr float kRecenterStepDegrees = 75.0f;
constexpr float kRecenterUpRate = 0.1f;

constexpr PadButtons kHeightDown = 0x10;
constexpr PadButtons kHeightUp = 0x4;
constexpr PadButtons kZoomIn = 0x40;
constexpr PadButtons kZoomOut = 0x80;
constexpr PadButtons kRollUp = 0x100;
constexpr PadButtons kRollDown = 0x800;
constexpr float kFreeZoomStep = 0.025f;
constexpr float kFreeZoomMin = 0.2f, kFreeZoomMax = 2.0f;
constexpr float kHeightStep = 5.0f;
constexpr float kLookHeightMin = 30.0f, kLookHeightMax = 200.0f;
constexpr float kRollStep = 0.05f;
constexpr float kFreeMinDistance = 130.0f;

// Opponents counted around the look point; a large one alone fills the count.
constexpr float kCrowdRadiusSquared = 800.0f * 800.0f;
constexpr int kScaleClassLarge = 2;
constexpr float kCloseUp = 0.9f;
constexpr float kCrowdZoom = 1.95f;
constexpr float kMoveZoom = 0.3f;

constexpr int kActionAttack = 3;
constexpr int kActionDamage = 6;
constexpr int kActionLinkSpecial = 8;
// Moving against its facing by more than this holds the yaw.
constexpr float kBackingDot = -0.3f;

float Sign(float v) { return v < 0.0f ? -1.0f : 1.0f; }

// The deflection beyond a dead zone, signed.
float PastDeadZone(float v, float dead_zone) {
  // Taking the dead zone off lets the result start from 0 at its edge instead of jumping: with
  // 0.4, an input of 0.5 gives 0.1 and -0.5 gives -0.1.
  return std::fabs(v) < dead_zone ? 0.0f : v - Sign(v) * dead_zone;
}

// Corrects by one turn at most, which is enough for a yaw that was in range and changed by less
// than a turn; -0.1 becomes about 6.18.
float WrapOnce(float yaw) {
  if (yaw < 0.0f) return yaw + 2.0f * kPi;
  if (yaw > 2.0f * kPi) return yaw - 2.0f * kPi;
  return yaw;
}

}  // namespace

CBackCamera::CBackCamera() { ClearOwnFields(); }

CBackCamera::~CBackCamera() { ClearOwnFields(); }

void CBackCamera::ClearOwnFields() {
  iCameraMode = 0;
  // Zoom 0 never reaches the view: GetZoomScale reads the field only in free mode, which
  // EnterFreeMode starts at 1.
  fFreeZoom = 0.0f;
  bStickTurned = 0;
  fStickTime = 0.0f;
  bFaceAttackerArmed = 0;
  bHoldBackingArmed = 0;
  fRecenterTime = 0.0f;
  bRecenterRequest = 0;
  vRecenterRotation = {};
  fFreeRoll = 0.0f;
}

void CBackCamera::LoadDefaultOffsets() {
  SetLookOffsetX(kLookOffset.x);
  SetLookOffsetY(kLookOffset.y);
  SetLookOffsetZ(kLookOffset.z);
  SetEyeOffsetX(kEyeOffset.x);
  SetEyeOffsetY(kEyeOffset.y);
  SetEyeOffsetZ(kEyeOffset.z);
  SetNearOffsetX(kNearOffset.x);
  SetNearOffsetY(kNearOffset.y);
  SetNearOffsetZ(kNearOffset.z);
}

void CBackCamera::Reset(int view_mode, int projection_mode) {
  CGameCamera::Reset(view_mode, projection_mode);
  ClearOwnFields();
  // Comes after the base reset, so these offsets stand whatever that reset has put there.
  LoadDefaultOffsets();
}

void CBackCamera::ResetParams() {
  CGameCamera::ResetParams();
  fRecenterTime = 0.0f;
  bRecenterRequest = 0;
  LeaveFreeMode();
  LoadDefaultOffsets();
}

void CBackCamera::EnterFreeMode() {
  iCameraMode = 1;
  fFreeZoom = 1.0f;
  fFreeRoll = 0.0f;
}

void CBackCamera::LeaveFreeMode() { iCameraMode = 0; }

void CBackCamera::Update() {
  // The pad is not read while a recentring runs, so moving the stick does not interrupt it.
  if (fRecenterTime > 0.0f) {
    StepRecenter();
  } else {
    ControlByPad();
  }
  if (iCameraMode == 0) {
    CGameCamera::Update();
  } else {
    Float4 eye{}, target{}, up{}, angles{};
    // The free camera sits on its goal at once and is not kept out of walls.
    if (pTarget != nullptr && ComputeView(false, &eye, &target, &up, &angles)) {
      Float4 away;
      SubtractVectors(&away, &eye, &target);
      const float distance = Length3(&away);
      // A zero distance has no direction to move out along.
      if (distance < kFreeMinDistance && distance > 0.0f) {
        // Moves the eye out along its own direction from the target: at distance 65 the offset is
        // doubled to reach 130.
        ScaleVector3(&away, &away, kFreeMinDistance / distance);
        eye = {target.x + away.x, target.y + away.y, target.z + away.z, eye.w};
      }
      target.w = 0.0f;
      eye.w = 0.0f;
      // The roll turns the x and y parts of the up vector and leaves z alone; at roll 0 the vector
      // is unchanged.
      const float c = std::cos(fFreeRoll), s = std::sin(fFreeRoll);
      const Float4 rolled{up.x * c - up.y * s, up.x * s + up.y * c, up.z, up.w};
      CCamera::SetTarget(&target);
      SetUp(&rolled);
      SetAngles(&angles);
      SetEye(&eye);
    }
    bTurnedByPlayer = 1;
    // Goes past the game camera's Update on purpose of order: its follow step would otherwise work
    // over the view just set.
    CCamera::Update();
  }
  fStickTime -= GetScaledFrameTime60();
  // A recentring set to 15 in ControlByPad is already counted down in that same update. With a
  // step of 1 it stands at 14 afterwards, so StepRecenter runs in the next 14 updates.
  fRecenterTime -= GetScaledFrameTime60();
  // Cleared only after the view step, because ComputeRates and UpdateYaw read it there.
  bStickTurned = 0;
}

void CBackCamera::ControlByPad() {
  const CameraPad& pad = GetCameraPad();
  Float4 angles;
  GetAngles(&angles);
  float pitch = angles.x;
  float yaw = angles.y;

  Float4 stick{};
  const bool turned = pad.stick(&stick, kCameraStick, kStickDeadZone);
  if (turned) {
    const float speed = static_cast<float>(GetCameraSpeed());
    // A higher speed setting narrows the dead zones, so the same deflection turns the camera
    // further: speed 1 gives 0.4 and 0.7, speed 2 gives 0.2 and 0.6.
    const float dead_x = 0.4f - (speed - 1.0f) * 0.2f;
    const float dead_y = 0.7f - (speed - 1.0f) * 0.1f;
    float sx = PastDeadZone(stick.x, dead_x);
    float sy = PastDeadZone(stick.y, dead_y);
    if (IsCameraInvertY()) sy = -sy;
    if (IsCameraInvertX()) sx = -sx;
    pitch = angles.x + sy * GetFrameTime() * kPitchRate;
    yaw = angles.y - sx * GetFrameTime() * kYawRate;
    bTurnedByPlayer = 1;
    bStickTurned = 1;
    fStickTime = kStickHold;
  } else if (bRecenterRequest != 0) {
    bRecenterRequest = 0;
    if (pTarget != nullptr) {
      StartRecenter(pTarget->RotationRef());
      // Leaves with the angles untouched; the turn itself begins with StepRecenter in the next
      // update.
      return;
    }
  }

  yaw = WrapOnce(yaw);
  if (iCameraMode == 0) {
    pitch = std::clamp(pitch, kFollowPitchMin, kPitchMax);
  } else {
    pitch = std::clamp(pitch, kFreePitchMin, kPitchMax);
    const PadButtons held = pad.held();
    Float4 move{};
    pad.stick(&move, kMoveStick, kStickDeadZone);
    float height = move.y;
    // A held button replaces the movement stick's deflection with a full step, and the lowering
    // button wins when both are held.
    if ((held & kHeightDown) != 0) {
      height = 1.0f;
    } else if ((held & kHeightUp) != 0) {
      height = -1.0f;
    }
    const float step = GetScaledFrameTime60();
    if ((held & kZoomIn) != 0) {
      fFreeZoom -= kFreeZoomStep * step;
    } else if ((held & kZoomOut) != 0) {
      fFreeZoom += kFreeZoomStep * step;
    }
    fFreeZoom = std::clamp(fFreeZoom, kFreeZoomMin, kFreeZoomMax);
    fLookOffsetY = std::clamp(fLookOffsetY + kHeightStep * height, kLookHeightMin, kLookHeightMax);
    if ((held & kRollUp) != 0) {
      fFreeRoll += kRollStep * step;
    } else if ((held & kRollDown) != 0) {
      fFreeRoll -= kRollStep * step;
    }
    fFreeRoll = std::clamp(fFreeRoll, -kPi, kPi);
  }
  // Only a stick turn writes the angles back. Otherwise the clamps above would pull in a pitch
  // that the view step has put outside these limits.
  if (turned) {
    angles.x = pitch;
    angles.y = yaw;
    SetAngles(&angles);
  }
  // Also drops a request made while the stick was turning the camera, so that it does not fire
  // once the stick is let go.
  bRecenterRequest = 0;
}

void CBackCamera::StartRecenter(const Float4& rotation) {
  fRecenterTime = kRecenterTime;
  vRecenterRotation = rotation;
}

void CBackCamera::StepRecenter() {
  Float4 angles;
  GetAngles(&angles);
  const float from = YawDegrees(angles.y);
  const float limit = kRecenterStepDegrees * GetScaledFrameTime60();
  // With a time step of 1 the limit is 75 degrees, so a half turn takes steps of 75, 75 and 30.
  // The goal is the rotation copied at the start, so a character that turns meanwhile is not
  // chased.
  const float diff = std::clamp(ShortWayDegrees(from, YawDegrees(vRecenterRotation.y)), -limit, limit);
  angles.y = TurnedYaw(from, diff);
  SetAngles(&angles);
}

float CBackCamera::GetZoomScale() {
  if (iCameraMode == 1) return fFreeZoom;
  if (pTarget == nullptr) return 1.0f;
  // Half of the extra height goes into the zoom: a cast scaled to 2 adds 0.5, one scaled to 0.8
  // takes 0.1 off.
  const float tall = (pTarget->ScaleRef().y - 1.0f) / 2.0f;
  const CCharacter* followed = CCharacter::FromCast(pTarget);
  // These actions return before opponents and movement are looked at, so a crowd does not widen
  // the close-up.
  if (followed != nullptr &&
      (followed->IsInAction(kActionAttack, 5) || followed->IsInAction(kActionAttack, 4) ||
       followed->IsInAction(kActionLinkSpecial, -1))) {
    return kCloseUp + tall;
  }

  Float4 look;
  GetLookPoint(&look);
  float count = 0.0f;
  if (const CCastCtrl* list = GetCastList(1)) {
    for (int i = 0; i < list->GetListCount(); ++i) {
      CCast* cast = list->GetListed(i);
      const CCharacter* other = CCharacter::FromCast(cast);
      if (other == nullptr || cast->GetKind() == pTarget->GetKind() || GetCharacterLife(other) <= 0.0f)
        continue;
      if (DistanceSquared3(&cast->PositionRef(), &look) > kCrowdRadiusSquared) continue;
      count += other->GetScaleClass() == kScaleClassLarge ? 100.0f : 1.0f;
    }
  }
  // Blends from the close-up to the crowd zoom by the count in hundredths: 10 ordinary opponents
  // give 0.1 * 1.95 + 0.9 * 0.9 = 1.005.
  const float base =
      count > 100.0f ? kCrowdZoom : count / 100.0f * kCrowdZoom + (1.0f - count / 100.0f) * kCloseUp;

  const float moved = Distance3(&look, &pTarget->StartPositionRef());
  const float limit = 100.0f * GetFrameTime();
  // Grows in a straight line up to 0.3: at a frame time of 1 the limit is 100, so a distance of 50
  // adds 0.15.
  const float speed = moved > limit ? kMoveZoom : kMoveZoom * moved / limit;
  return base + speed + tall;
}

void CBackCamera::ComputeRates(float* eye_across, float* eye_height, float* target_across,
                               float* target_height, const Float4* eye, const Float4* target) {
  CGameCamera::ComputeRates(eye_across, eye_height, target_across, target_height, eye, target);
  float factor = 1.0f;
  // The stick doubles the across rates, and the first half of the hold raises them by half. The
  // cap stops a rate of 0.6 at 1 instead of 1.2; the height rates stay as they are.
  if (bStickTurned != 0) {
    factor = 2.0f;
  } else if (fStickTime > kStickHalf) {
    factor = 1.5f;
  }
  if (factor != 1.0f) {
    *eye_across = std::min(*eye_across * factor, 1.0f);
    *target_across = std::min(*target_across * factor, 1.0f);
  }
}

// Picks a goal yaw, then scales the turn towards it by the stick countdown. The two armed flags
// let a stick turn cancel the attacker or backing rule until that situation has ended; the else
// branches arm them again.
void CBackCamera::UpdateYaw(Float4* out_angles, float* yaw_change, const Float4* angles, const Float4* eye,
                            const Float4*) {
  Float4 look;
  GetLookPoint(&look);
  float goal = angles->y;
  bool decided = false;

  CCharacter* followed = CCharacter::FromCast(pTarget);
  if (followed != nullptr && followed->IsInAction(kActionDamage, -1)) {
    if (bFaceAttackerArmed != 0) {
      if (bStickTurned != 0) {
        bFaceAttackerArmed = 0;
      } else if (CCharacter* attacker = followed->GetLastAttacker();
                 attacker != nullptr && attacker->IsAppeared()) {
        Float4 to;
        // Measured from the eye and not from the character, so the goal yaw points the view itself
        // at the attacker.
        SubtractVectors(&to, &attacker->PositionRef(), eye);
        NormalizeVector3(&to, &to);
        goal = std::atan2(to.x, to.z);
        decided = true;
      }
    }
  } else {
    bFaceAttackerArmed = 1;
  }

  if (!decided && pTarget != nullptr) {
    Float4 moving;
    SubtractVectors(&moving, &look, &pTarget->StartPositionRef());
    NormalizeVector3(&moving, &moving);
    const float heading = pTarget->RotationRef().y;
    // For level movement this is the cosine between movement and facing: 1 is straight ahead, -1
    // straight back, and -0.3 about 107 degrees off the facing.
    const float dot = moving.x * std::sin(heading) + moving.z * std::cos(heading);
    if (dot < kBackingDot) {
      if (bHoldBackingArmed != 0) {
        if (bStickTurned != 0) {
          bHoldBackingArmed = 0;
        } else {
          // The goal is still the current yaw at this point, so the difference below comes out as
          // 0 and the view holds.
          decided = true;
        }
      }
    } else {
      bHoldBackingArmed = 1;
    }
  }

  if (!decided) goal = std::atan2(look.x - eye->x, look.z - eye->z);

  const float old_deg = YawDegrees(angles->y);
  float diff = ShortWayDegrees(old_deg, YawDegrees(goal));
  if (fStickTime > kStickHalf) {
    diff = 0.0f;
  } else if (fStickTime > 0.0f) {
    // Lets the turn grow back evenly: with 17.5 left on the countdown, half of the difference is
    // applied.
    diff *= (kStickHalf - fStickTime) / kStickHalf;
  }
  *out_angles = *angles;
  out_angles->y = TurnedYaw(old_deg, diff);
  *yaw_change = diff * 2.0f * kPi / 360.0f;
}

void CBackCamera::ComputeUp(Float4* up, Float4* goal_up, const Float4* current_up, float yaw,
                            float yaw_change) {
  if (fRecenterTime <= 0.0f) {
    CGameCamera::ComputeUp(up, goal_up, current_up, yaw, yaw_change);
    return;
  }
  // Here goal_up is read as the caller passed it, since the base version with its bank is not run.
  // Each update covers a tenth of what is left, so a difference of 1 shrinks to 0.9 and then 0.81.
  up->x = current_up->x + (goal_up->x - current_up->x) * kRecenterUpRate;
  up->y = current_up->y + (goal_up->y - current_up->y) * kRecenterUpRate;
  up->z = current_up->z + (goal_up->z - current_up->z) * kRecenterUpRate;
  up->w = current_up->w + (goal_up->w - current_up->w) * kRecenterUpRate;
}
