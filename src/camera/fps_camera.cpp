/*
 * Puts the eye at the followed character's head and turns the view with it. UpdateLook feeds the
 * camera stick into the look angles, and Update adds these to the character's rotation, so
 * UpdateLook has to run first for a stick move to show in the same frame.
 */
#include "camera/fps_camera.h"

#include <cmath>

#include "camera/camera_pad.h"
#include "chara/character/character.h"
#include "input/input_pad.h"
#include "system/frame_time.h"

namespace {

constexpr float kPi = 3.1415927f;

float Clamped(float v, float limit) { return v < -limit ? -limit : (v > limit ? limit : v); }

}  // namespace

CFpsCamera::CFpsCamera() { ZeroOwnFields(); }

CFpsCamera::~CFpsCamera() = default;

void CFpsCamera::ZeroOwnFields() {
  pTarget = nullptr;
  pField = nullptr;
  iHeadBone = -1;
  vLookAngles = {0.0f, 0.0f, 0.0f, 0.0f};
}

void CFpsCamera::Reset(int view_mode, int projection_mode) {
  // The field pointer is not cleared by a reset; only the character, the bone and the look angles
  // are.
  CCamera::Reset(view_mode, projection_mode);
  SetFov(kFov);
  pTarget = nullptr;
  iHeadBone = -1;
  ResetLook();
}

void CFpsCamera::Release() { ResetLook(); }

void CFpsCamera::SetTarget(CCharacter* character) {
  pTarget = character;
  // Null leaves the old bone index, which does no harm because Update tests pTarget first.
  if (character != nullptr) iHeadBone = character->FindBodyBoneByName("head");
}

void CFpsCamera::SetField(CFieldCtrl* field) { pField = field; }

void CFpsCamera::UpdateLook() {
  Float4 stick{0.0f, 0.0f, 0.0f, 0.0f};
  GetCameraPad().stick(&stick, 1, kStickDeadZone);
  TurnLook(stick);
}

void CFpsCamera::TurnLook(const Float4& stick) {
  const float x = std::fabs(stick.x) < kStickFloor ? 0.0f : stick.x;
  const float y = std::fabs(stick.y) < kStickFloor ? 0.0f : stick.y;
  const float dt = GetScaledFrameTime();
  // Full deflection reaches the limit after 0.7853982 / 0.05235988 = 15 time units.
  vLookAngles.x = Clamped(vLookAngles.x - y * kLookRate * dt, kLookLimit);
  vLookAngles.y = Clamped(vLookAngles.y - x * kLookRate * dt, kLookLimit);
}

void CFpsCamera::Update() {
  if (pTarget != nullptr) {
    const Float4& rotation = pTarget->RotationRef();
    // The half turn and the negative kEyeForward cancel out: at character yaw 0 the cosine is -1,
    // and -1 x -20 puts the eye 20 in front along z.
    const Float4 angles{rotation.x + vLookAngles.x, rotation.y + kPi + vLookAngles.y,
                        rotation.z + vLookAngles.z, rotation.w + vLookAngles.w};
    SetAngles(&angles);
    // A body without a "head" bone has no place for the eye: it stays.
    if (iHeadBone >= 0) {
      Matrix44 head;
      pTarget->GetBodyBoneMatrix(&head, iHeadBone);
      const Float4 h = head.r[3];
      const Float4 eye{h.x + std::sin(angles.y) * kEyeForward, h.y, h.z + std::cos(angles.y) * kEyeForward,
                       h.w};
      SetEye(&eye);
    }
  }
  CCamera::Update();
}
