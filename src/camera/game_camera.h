#pragma once
// CGameCamera: the base of the two cameras that frame the player on a
// stage. From its angle vector (pitch, yaw, roll) it computes a goal eye and
// target around the look point, eases eye and target towards them with
// rates that depend on how the view is aligned, turns its yaw to face the
// look point, banks in fast turns, runs a zoom pulse, and keeps eye and
// target out of the field's walls, ceilings and floors.
//
// Lifecycle: construct (own fields zero), Reset (field of view, planes,
// follow flag, pulse scale), then the owner hands it the followed cast,
// the second cast and the field, calls ResetParams when it makes the camera
// current and Update once a frame while it is. The descendants change the
// behaviour only through the virtual operations below, which keep their
// order after CCamera's.
//
// Threads: runs on the stage's update thread and takes no locks; the field
// queries lock inside the field controller. The camera owns nothing it
// points at.
#include <cstdint>

#include "graphics/camera.h"
#include "system/vector_math.h"

class CCast;
class CFieldCtrl;

class CGameCamera : public CCamera {
 public:
  CGameCamera();
  ~CGameCamera() override;

  // CCamera's eye-target calls keep their names beside the cast ones below.
  using CCamera::GetTarget;
  using CCamera::SetTarget;

  // Field of view 0.6981317 (40 degrees), planes 10 and 100000, the look
  // point following the cast, no pulse; every other own field zero.
  void Reset(int view_mode, int projection_mode) override;
  void Release() override;
  // The view step when a cast is followed, the matrices, the pulse's clock.
  void Update() override;

  // ------------------------------------------------- own slots, in order
  virtual void SetTarget(CCast* cast);
  virtual void SetSubTarget(CCast* cast);
  virtual CCast* GetTarget();
  // The followed cast's position (the midpoint with the second cast when
  // one is set); the camera's current target while the look point does not
  // follow; (0, 0, 0, 1) without a followed cast.
  virtual void GetLookPoint(Float4* out);
  virtual void SetField(CFieldCtrl* field);
  // Places the camera at once on its goal, with the zoom taken unsmoothed.
  virtual void ResetParams();
  // The distance scale of the eye offset.
  virtual float GetZoomScale();
  // One view step; false (outputs untouched) without a followed cast.
  virtual bool ComputeView(bool smooth, Float4* eye, Float4* target, Float4* up, Float4* angles);
  // Scales the offset by 1 + 0.03 per active enemy within 400 of the look
  // point, 0.2 less with a boss among them.
  virtual void WidenForEnemies(Float4* offset);
  virtual void ComputeGoal(const Float4* angles, Float4* goal_eye, Float4* goal_target, float zoom);
  // Easing rates per frame unit from the current eye and target.
  virtual void ComputeRates(float* eye_across, float* eye_height, float* target_across, float* target_height,
                            const Float4* eye, const Float4* target);
  // Moves eye and target towards their goals by the rates times the frame
  // time (capped at 1); the outputs' w is left as it is.
  virtual void Smooth(Float4* eye, Float4* target, const Float4* goal_eye, const Float4* goal_target,
                      const Float4* current_eye, const Float4* current_target, float eye_across,
                      float eye_height, float target_across, float target_height);
  // The angles with the yaw facing the look point from the eye, in
  // [-pi, pi), turned the short way; the change in radians.
  virtual void UpdateYaw(Float4* out_angles, float* yaw_change, const Float4* angles, const Float4* eye,
                         const Float4* target);
  // Banks the goal up about the view direction in fast turns and eases the
  // current up towards it.
  virtual void ComputeUp(Float4* up, Float4* goal_up, const Float4* current_up, float yaw, float yaw_change);
  // Keeps the eye out of walls, ceilings and floors between it and the
  // target; without a field both pass unchanged.
  virtual void CollideWithField(const Float4* eye, const Float4* target, Float4* out_eye, Float4* out_target);
  virtual float GetLookOffsetX();
  virtual float GetLookOffsetY();
  virtual float GetLookOffsetZ();
  virtual void SetLookOffsetX(float v);
  virtual void SetLookOffsetY(float v);
  virtual void SetLookOffsetZ(float v);
  virtual float GetNearOffsetX();
  virtual float GetNearOffsetY();
  virtual float GetNearOffsetZ();
  virtual void SetNearOffsetX(float v);
  virtual void SetNearOffsetY(float v);
  virtual void SetNearOffsetZ(float v);
  virtual float GetEyeOffsetX();
  virtual float GetEyeOffsetY();
  virtual float GetEyeOffsetZ();
  virtual void SetEyeOffsetX(float v);
  virtual void SetEyeOffsetY(float v);
  virtual void SetEyeOffsetZ(float v);

  // ------------------------------------------------------- plain calls
  // A zoom pulse: the eye offset is scaled by `scale` for `time` units
  // (scaled frame time), falling linearly to 1 over the last `fade` units.
  // Ignored while a pulse with a larger current scale runs.
  void StartZoomPulse(float scale, float time, float fade);
  // 0: the look point stays at the camera's current target.
  void SetFollowLookPoint(uint8_t flag) { bFollowLookPoint = flag; }

  CCast* pTarget;
  CCast* pSubTarget;
  CFieldCtrl* pField;
  uint8_t bTurnedByPlayer;
  uint8_t bFollowLookPoint;
  float fLockTime;
  float fLookOffsetX, fLookOffsetY, fLookOffsetZ;
  float fEyeOffsetX, fEyeOffsetY, fEyeOffsetZ;
  float fNearOffsetX, fNearOffsetY, fNearOffsetZ;
  float fZoomPulseScale;
  float fZoomPulseValue;
  float fZoomPulseTime;
  float fZoomPulseFade;
  float fSmoothedZoom;

 protected:
  // The yaw arithmetic of UpdateYaw, shared with the descendants: a yaw in
  // degrees in (0, 360] (0 counts as 360); the short-way difference of two
  // such in [-180, 180); a yaw in degrees plus a difference, wrapped and
  // returned in radians in [-pi, pi).
  static float YawDegrees(float yaw);
  static float ShortWayDegrees(float from_deg, float to_deg);
  static float TurnedYaw(float from_deg, float diff_deg);
  // ComputeUp with the largest bank given.
  void BankUp(Float4* up, Float4* goal_up, const Float4* current_up, float yaw, float yaw_change,
              float limit);
  // The lock-on camera's collision: probes from the followed cast's middle,
  // 5 units of margin, no field objects, the ground under the cast as a
  // fallback, the ceiling taken whatever its height and the floor probed
  // from the cast's height. The lock-on camera binds its collision slot to
  // it. Without a field or a followed cast both pass unchanged.
  void CollideWithFieldFromCast(const Float4* eye, const Float4* target, Float4* out_eye, Float4* out_target);

 private:
  void ZeroOwnFields();
};
