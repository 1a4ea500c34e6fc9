#pragma once
// The action stage's camera manager: it chooses the current camera and
// hands its view and projection on. The stage's cameras are not built yet,
// so there is never a current camera.
//
// Runs on the stage's update thread.
#include "system/vector_math.h"

class CCamera;

class CameraManager {
 public:
  // Null: no camera is current.
  CCamera* GetCurrentCamera() const { return current_; }
  // Starts a shake of the current camera (strength, time in time units,
  // whether the focus character caused it, the point it comes from or
  // null); nothing without a current camera.
  void Shake(float strength, float time, bool focus, const Float4* origin);

 private:
  CCamera* current_ = nullptr;
};

// CameraManager::Shake as a plain function, for the projectile pool's hook.
void CameraManagerShake(CameraManager* manager, float strength, float time, bool focus, const Float4* origin);
