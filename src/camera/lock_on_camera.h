#pragma once
// CLockOnCamera: frames the followed character with the one it is locked
// on to. It looks at a point 40% of the way from the followed character's
// middle to the locked one's, stays behind that point further the further
// apart the two are, and keeps turning towards the locked character while
// they are far apart (far framing); once they come close (near framing) it
// stops aiming, lets its last turn coast out, and the camera stick may
// turn it.
//
// Lifecycle: Reset loads its offsets; the owner hands it the locked cast
// every frame while locked (SetLockTarget), makes it current with
// ResetParams and calls Update once a frame. The last locked cast stays
// until the next lock replaces it. Without a followed or a locked cast the
// view step produces nothing and the view stays as it was.
//
// Threads: the stage's update thread; no locks. It reads the pad
// (camera/camera_pad.h) and the previous frame's cast list.
#include <cstdint>

#include "camera/game_camera.h"

class CLockOnCamera : public CGameCamera {
 public:
  CLockOnCamera();
  ~CLockOnCamera() override;

  // The game camera's reset, own fields cleared, look offset (0, 117, -10)
  // and eye offset (0, 120, -350).
  void Reset(int view_mode, int projection_mode) override;
  // The pad, the view step, then the lock's clock.
  void Update() override;
  // 1 without a followed or a locked cast; else from 1.0 towards 1.15 with
  // the opponents within 1300 of the followed cast, plus up to 0.15 for the
  // movement of each of the two.
  float GetZoomScale() override;
  // False (nothing written) without a followed or a locked cast; else the
  // framing chosen from the distance between the two (far for the first 10
  // units of a lock, near below 400, far again above 600), then the game
  // camera's view step.
  bool ComputeView(bool smooth, Float4* eye, Float4* target, Float4* up, Float4* angles) override;
  // Target 0.4 of the way between the two middles; the eye behind it by
  // half their distance plus 200, turned by the angles.
  void ComputeGoal(const Float4* angles, Float4* goal_eye, Float4* goal_target, float zoom) override;
  // The same rates whatever the view.
  void ComputeRates(float* eye_across, float* eye_height, float* target_across, float* target_height,
                    const Float4* eye, const Float4* target) override;
  // Far: 0.4 of the short-way turn towards the locked cast per update.
  // Near: the last far turn coasts, falling by a tenth per update.
  void UpdateYaw(Float4* out_angles, float* yaw_change, const Float4* angles, const Float4* eye,
                 const Float4* target) override;
  // Far: the game camera's bank, at most pi/9. Near: no bank.
  void ComputeUp(Float4* up, Float4* goal_up, const Float4* current_up, float yaw, float yaw_change) override;
  // Probes from the followed cast's middle.
  void CollideWithField(const Float4* eye, const Float4* target, Float4* out_eye,
                        Float4* out_target) override;

  // ------------------------------------------------- own slots, in order
  // A new cast restarts the lock's clock.
  virtual void SetLockTarget(CCast* cast);
  // The camera stick tilts the camera, and turns it while near; the pitch
  // is kept within [-pi/4, pi/12] every update.
  virtual void ControlByPad();

  CCast* pLockTarget;
  uint8_t bNear;
  float fYawSpeed;

 private:
  void ClearOwnFields();
  // Between the followed and the locked cast; 0 without either.
  float LockDistance() const;
};
