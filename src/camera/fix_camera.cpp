/*
 * A camera whose view is given from outside. SetView only stores it; Begin also updates, so the
 * matrices are right before the next frame's Update.
 */
#include "camera/fix_camera.h"

void CFixCamera::Reset(int view_mode, int projection_mode) {
  CCamera::Reset(view_mode, projection_mode);
  SetFov(kFov);
  SetNearFar(kNear, kFar);
}

void CFixCamera::Release() { CCamera::Release(); }

void CFixCamera::Update() { CCamera::Update(); }

void CFixCamera::SetView(const Float4* target, const Float4* eye) {
  SetEye(eye);
  SetTarget(target);
}

void CFixCamera::Begin(const Float4* target, const Float4* eye) {
  SetView(target, eye);
  CCamera::Update();
}
