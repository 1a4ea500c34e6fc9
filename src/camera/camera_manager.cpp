#include "camera/camera_manager.h"

#include "chara/camera_services.h"

CCamera* CameraManager::GetCurrentCamera(int* kind, bool* flag) const {
  if (kind != nullptr) *kind = kind_;
  if (flag != nullptr) *flag = false;
  return current_;
}

void CameraManager::Shake(float, float, bool, const Float4*) {
  // No camera is current until the stage's cameras exist.
  if (current_ == nullptr) return;
}

// The stage's cameras are not built yet: each request is taken and changes
// nothing.
void CameraManager::StartZoomPulse(float, float, float) {}
void CameraManager::OverrideEye(const Float4&, int, int) {}
void CameraManager::FreezeEye() {}
void CameraManager::OverrideTarget(const Float4&, int, int) {}
void CameraManager::FreezeTarget(int) {}
void CameraManager::StartStream(CRcm*, CCharacter*, int, float, float, bool) {}
void CameraManager::ClearStream() {}
void CameraManager::ChooseMode(bool) {}
void CameraManager::StopCurrent() {}
CCharacter* CameraManager::FindLockOnTarget() { return nullptr; }

void CameraManagerShake(CameraManager* manager, float strength, float time, bool focus,
                        const Float4* origin) {
  if (manager != nullptr) manager->Shake(strength, time, focus, origin);
}

namespace {

CCharacter* Followed(const CameraManager* m) { return m != nullptr ? m->GetTarget() : nullptr; }
CCamera* Current(const CameraManager* m, int* kind, bool* flag) {
  if (m != nullptr) return m->GetCurrentCamera(kind, flag);
  if (kind != nullptr) *kind = 0;
  if (flag != nullptr) *flag = false;
  return nullptr;
}
void ZoomPulse(CameraManager* m, float scale, float time, float fade) {
  if (m != nullptr) m->StartZoomPulse(scale, time, fade);
}
void EyeOffset(CameraManager* m, const Float4& offset, int in, int out) {
  if (m != nullptr) m->OverrideEye(offset, in, out);
}
void EyeFreeze(CameraManager* m) {
  if (m != nullptr) m->FreezeEye();
}
void TargetOffset(CameraManager* m, const Float4& offset, int in, int out) {
  if (m != nullptr) m->OverrideTarget(offset, in, out);
}
void TargetFreeze(CameraManager* m, int rate) {
  if (m != nullptr) m->FreezeTarget(rate);
}
void Stream(CameraManager* m, CRcm* motion, CCharacter* c, int mode, float start, float end, bool loop) {
  if (m != nullptr) m->StartStream(motion, c, mode, start, end, loop);
}
void StreamClear(CameraManager* m) {
  if (m != nullptr) m->ClearStream();
}
void Choose(CameraManager* m, bool carry) {
  if (m != nullptr) m->ChooseMode(carry);
}
void Stop(CameraManager* m) {
  if (m != nullptr) m->StopCurrent();
}
CCharacter* LockOn(CameraManager* m) { return m != nullptr ? m->FindLockOnTarget() : nullptr; }
void SubTarget(CameraManager* m, CCast* cast) {
  if (m != nullptr) m->SetSubTarget(cast);
}
bool StreamMode(const CameraManager* m) { return m != nullptr && m->IsStreamMode(); }

}  // namespace

const CharaCameraServices* CameraCharaServices() {
  static constexpr CharaCameraServices kServices{
      &Followed,     &Current, &CameraManagerShake, &ZoomPulse, &EyeOffset, &EyeFreeze, &TargetOffset,
      &TargetFreeze, &Stream,  &StreamClear,        &Choose,    &Stop,      &LockOn,    &SubTarget,
      &StreamMode,
  };
  return &kServices;
}
