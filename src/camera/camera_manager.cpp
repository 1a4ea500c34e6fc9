#include "camera/camera_manager.h"

void CameraManager::Shake(float, float, bool, const Float4*) {
  // No camera is current until the stage's cameras exist.
  if (current_ == nullptr) return;
}

void CameraManagerShake(CameraManager* manager, float strength, float time, bool focus,
                        const Float4* origin) {
  if (manager != nullptr) manager->Shake(strength, time, focus, origin);
}
