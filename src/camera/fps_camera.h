#pragma once
// CFpsCamera: the view from the followed character's head. The eye sits in
// front of the "head" bone along the character's heading and the view
// turns with the character, offset by a look offset that the camera stick
// steers within plus or minus 45 degrees.
//
// Lifecycle: Reset (the manager uses view mode 0: the view comes from eye
// and angles), SetTarget, then UpdateLook and Update once a frame while the
// camera is current; ResetLook when it becomes current. Nothing in the game
// makes it current yet. Runs on the stage's update thread; no locks; the
// camera owns nothing it points at.
#include <cstdint>

#include "graphics/camera.h"
#include "system/vector_math.h"

class CCharacter;
class CFieldCtrl;

class CFpsCamera : public CCamera {
 public:
  static constexpr float kFov = 0.8975979f;
  static constexpr float kLookLimit = 0.7853982f;  // 45 degrees
  static constexpr float kLookRate = 0.05235988f;  // 3 degrees per time unit at full deflection
  static constexpr float kStickFloor = 0.3f;
  static constexpr int32_t kStickDeadZone = 32;
  static constexpr float kEyeForward = -20.0f;

  CFpsCamera();
  ~CFpsCamera() override;

  using CCamera::SetTarget;

  // CCamera's reset, field of view kFov, no character, head bone -1, look
  // angles zero.
  void Reset(int view_mode, int projection_mode) override;
  // ResetLook.
  void Release() override;
  // Places the view at the head when a character is followed, then builds
  // the matrices. Without a "head" bone the eye stays where it was.
  void Update() override;

  // ------------------------------------------------- own slots, in order
  // Keeps the character and finds its "head" bone.
  virtual void SetTarget(CCharacter* character);
  // Kept for the owner; this camera does not read it.
  virtual void SetField(CFieldCtrl* field);
  // Steers the look angles with the camera stick (stick 1).
  virtual void UpdateLook();

  // ------------------------------------------------------- plain calls
  void ResetLook() { vLookAngles = {0.0f, 0.0f, 0.0f, 0.0f}; }
  // One step of the look angles for a stick reading (x and y in -1..1):
  // components below kStickFloor count as 0; the angles turn by kLookRate
  // times the scaled frame time per unit and stay within kLookLimit.
  void TurnLook(const Float4& stick);

  CCharacter* pTarget;
  CFieldCtrl* pField;
  int iHeadBone;
  Float4 vLookAngles;

 private:
  void ZeroOwnFields();
};
