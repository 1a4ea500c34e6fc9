/*
 * Turns a recorded motion into the camera's view, one frame at a time. Bind prepares the motion's
 * range and matrix buffer and shows the start frame; PlayStep then sets the clock, evaluates,
 * places the result in the followed cast's pose and writes it through the CCamera setters. The
 * work block must be set after Reset, which forgets it, and before Bind, which hands it to the
 * motion. IsFinished judges the end by the same play mode that drives the clock.
 */
#include "camera/stream_camera.h"

#include <cmath>

#include "cast/cast.h"
#include "chara/character/character.h"
#include "graphics/model/rcm.h"
#include "system/frame_time.h"

namespace {

constexpr int kWorkMatrices = static_cast<int>(CStreamCamera::kWorkBlockBytes / sizeof(Matrix44));

// x, y and z of v turned by the rotation r (no translation); w kept.
Float4 Turned(const Matrix44& r, const Float4& v) {
  return {v.x * r.r[0].x + v.y * r.r[1].x + v.z * r.r[2].x, v.x * r.r[0].y + v.y * r.r[1].y + v.z * r.r[2].y,
          v.x * r.r[0].z + v.y * r.r[1].z + v.z * r.r[2].z, v.w};
}

}  // namespace

CStreamCamera::CStreamCamera() { ZeroOwnFields(); }

CStreamCamera::~CStreamCamera() = default;

void CStreamCamera::ZeroOwnFields() {
  pTarget = nullptr;
  pSubTarget = nullptr;
  iPlayMode = 1;
  fPlaySpeed = 1.0f;
  pMotion = nullptr;
  pWorkBlock = nullptr;
}

void CStreamCamera::Reset(int view_mode, int projection_mode) {
  CCamera::Reset(view_mode, projection_mode);
  SetFov(kFov);
  pWorkBlock = nullptr;
  pTarget = nullptr;
  iPlayMode = 1;
  pMotion = nullptr;
}

void CStreamCamera::Release() {
  Clear();
  pWorkBlock = nullptr;
}

void CStreamCamera::Update() { CCamera::Update(); }

void CStreamCamera::SetTarget(CCast* cast) { pTarget = cast; }

void CStreamCamera::SetSubTarget(CCast* cast) { pSubTarget = cast; }

void CStreamCamera::Bind(CRcm* motion, bool loop, float start, float end) {
  if (motion == nullptr) return;
  pMotion = motion;
  motion->SetEnded(false);
  motion->SetTime(start);
  motion->SetMatrixBuffer(static_cast<Matrix44*>(pWorkBlock), pWorkBlock != nullptr ? kWorkMatrices : 0);
  motion->SetLoop(loop);
  motion->SetStart(start);
  motion->SetEnd(end);
  // Speed 0 evaluates the start frame without moving past it, so the shot
  // is on screen from this frame on.
  fPlaySpeed = 0.0f;
  Update();
  PlayStep();
  // Bind leaves the speed at 1, so a different factor has to be set after it.
  fPlaySpeed = 1.0f;
}

void CStreamCamera::PlayStep() {
  if (pWorkBlock == nullptr || pMotion == nullptr || !pMotion->IsLoaded()) return;
  CCharacter* character = CCharacter::FromCast(pTarget);
  if (iPlayMode == 1) {
    pMotion->SetSpeed(fPlaySpeed * GetScaledFrameTime());
  } else if (iPlayMode == 2) {
    const float frame = character != nullptr ? character->GetCurrentMotionFrame() : 0.0f;
    // Only whole frames are shown: cast frame 12.7 gives camera frame 12. Speed 0 leaves the
    // cast's motion as the only clock.
    pMotion->SetTime(std::trunc(frame));
    pMotion->SetSpeed(0.0f);
  }
  pMotion->Evaluate();

  Float4 eye, up, target, angles;
  pMotion->GetEye(&eye);
  pMotion->GetUp(&up);
  pMotion->GetTarget(&target);
  const float fov = pMotion->GetFov();
  const float aspect = pMotion->GetAspect();
  const float near_z = pMotion->GetNear();
  const float far_z = pMotion->GetFar();
  GetAngles(&angles);

  if (pTarget != nullptr) {
    Float4 position = pTarget->PositionRef();
    Float4 rotation = pTarget->RotationRef();
    // The pose goes into local copies, so the cast itself is not moved or turned.
    if (character != nullptr) character->GetCameraPose(&position, &rotation);
    Matrix44 r;
    MakeRotationMatrix(&r, &rotation);
    // Rotation comes before the offset, so the recording turns about the cast's position.
    // Unturned, a recorded eye (0, 2, -4) with the cast at (10, 0, 5) lands at (10, 2, 1). The up
    // vector is a direction and gets no offset.
    eye = Turned(r, eye);
    target = Turned(r, target);
    up = Turned(r, up);
    eye = {eye.x + position.x, eye.y + position.y, eye.z + position.z, eye.w};
    target = {target.x + position.x, target.y + position.y, target.z + position.z, target.w};
  }

  SetAngles(&angles);
  CCamera::SetTarget(&target);
  SetEye(&eye);
  SetUp(&up);
  SetFov(fov);
  SetAspect(aspect);
  SetNearFar(near_z, far_z);
}

bool CStreamCamera::IsFinished() {
  if (pMotion == nullptr || !pMotion->IsLoaded()) return true;
  if (iPlayMode == 1) return pMotion->IsEnded();
  if (iPlayMode == 2) {
    CCharacter* character = CCharacter::FromCast(pTarget);
    if (pTarget == nullptr) return true;
    const bool cast_motion_done = character == nullptr || character->IsCurrentMotionFinished();
    // Whichever motion ends first ends the shot; a followed cast that is no character has no
    // motion to wait for and counts as done.
    return cast_motion_done || pMotion->IsEnded();
  }
  return true;
}

void CStreamCamera::SetMotionStart(float frame) {
  if (pMotion != nullptr && pMotion->IsLoaded()) pMotion->SetStart(frame);
}

void CStreamCamera::SetMotionEnd(float frame) {
  if (pMotion != nullptr && pMotion->IsLoaded()) pMotion->SetEnd(frame);
}

void CStreamCamera::SetMotionLoop(bool loop) {
  if (pMotion != nullptr && pMotion->IsLoaded()) pMotion->SetLoop(loop);
}
