#pragma once
// The action stage's camera manager: it follows the lead character,
// chooses the current camera and hands its view and projection on. The
// stage's cameras are not built yet, so there is never a current camera:
// the view requests, shake, zoom pulse and stream calls are taken and do
// nothing, there is no lock-on candidate and the stream camera never runs.
//
// Runs on the stage's update thread.
#include "system/vector_math.h"

class CCamera;
class CCast;
class CCharacter;
class CRcm;
struct CharaCameraServices;

class CameraManager {
 public:
  // The followed character (the player's lead); null for none.
  CCharacter* GetTarget() const { return target_; }
  void SetTarget(CCharacter* character) { target_ = character; }
  // The current camera, null when none; the kind (when asked) and false
  // through the outputs.
  CCamera* GetCurrentCamera(int* kind = nullptr, bool* flag = nullptr) const;
  // Starts a shake of the current camera (strength, time in time units,
  // whether it runs without falloff, the point it comes from or null);
  // nothing without a current camera.
  void Shake(float strength, float time, bool focus, const Float4* origin);
  // Only while the back camera is current.
  void StartZoomPulse(float scale, float time, float fade_time);
  // The four view requests: eye offset, frozen eye, target offset, frozen
  // target.
  void OverrideEye(const Float4& offset, int rate_in, int rate_out);
  void FreezeEye();
  void OverrideTarget(const Float4& offset, int rate_in, int rate_out);
  void FreezeTarget(int rate);
  void StartStream(CRcm* motion, CCharacter* character, int play_mode, float start, float end, bool loop);
  void ClearStream();
  void ChooseMode(bool carry_view);
  void StopCurrent();
  // The best lock-on candidate for the followed character; null for none.
  CCharacter* FindLockOnTarget();
  void SetSubTarget(CCast* cast) { sub_target_ = cast; }
  CCast* GetSubTarget() const { return sub_target_; }
  bool IsStreamMode() const { return kind_ == 4; }

 private:
  CCamera* current_ = nullptr;
  CCharacter* target_ = nullptr;
  CCast* sub_target_ = nullptr;
  int kind_ = 0;
};

// CameraManager::Shake as a plain function, for the projectile pool's hook.
void CameraManagerShake(CameraManager* manager, float strength, float time, bool focus, const Float4* origin);

// The camera manager's calls for the characters' camera services; every
// call with a null manager answers as if nothing were followed.
const CharaCameraServices* CameraCharaServices();
