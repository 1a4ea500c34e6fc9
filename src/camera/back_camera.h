#pragma once
// CBackCamera: the ordinary camera of a stage. It keeps behind and above the
// followed character through the game camera's view step, pulls back when
// opponents gather, turns towards the attacker during a damage reaction,
// holds its yaw while the character backs towards it and for a while after
// the player turned it, orbits with the camera stick, recentres behind the
// character on request, and has a free mode (orbit, height, zoom and roll
// from the pad) for the stage's pause menu.
//
// Lifecycle: Reset loads the default offsets; the owner makes it current
// with ResetParams (which also leaves the free mode) and calls Update once
// a frame. EnterFreeMode switches to the free mode until the next
// ResetParams. RequestRecenter asks for a recentring, started by the next
// update without camera-stick input.
//
// Threads: the stage's update thread; no locks. It reads the camera speed
// and inversion settings, the pad (camera/camera_pad.h) and the previous
// frame's cast list.
#include <cstdint>

#include "camera/game_camera.h"

class CBackCamera : public CGameCamera {
 public:
  CBackCamera();
  ~CBackCamera() override;

  // The game camera's reset, own fields cleared, follow mode and the
  // default offsets.
  void Reset(int view_mode, int projection_mode) override;
  // Recentring or the pad; then the view step (follow mode) or the free
  // camera placed on its goal; then the timers.
  void Update() override;
  // Jumps onto the goal of the offsets and mode as they are, then stops
  // any recentring, leaves the free mode and loads the default offsets,
  // towards which the next updates ease.
  void ResetParams() override;
  // The free zoom in free mode; 1 without a followed cast; else a base
  // from the opponents around the look point (a close-up during finishers),
  // plus up to 0.3 for the character's movement, plus half its extra
  // height scale.
  float GetZoomScale() override;
  // The game camera's rates, the across rates faster while or just after
  // the stick turns the camera.
  void ComputeRates(float* eye_across, float* eye_height, float* target_across, float* target_height,
                    const Float4* eye, const Float4* target) override;
  // Faces the attacker during a damage reaction, holds while the character
  // moves back towards the camera, else faces the look point; no turn of
  // its own for 35 units after the stick, then growing back over 35.
  void UpdateYaw(Float4* out_angles, float* yaw_change, const Float4* angles, const Float4* eye,
                 const Float4* target) override;
  // Straightens the up by a tenth per update while recentring; else the
  // game camera's bank.
  void ComputeUp(Float4* up, Float4* goal_up, const Float4* current_up, float yaw, float yaw_change) override;

  // ------------------------------------------------- own slots, in order
  // The camera stick orbits (settings: speed, inversions); without it a
  // pending recentring starts; in free mode the held buttons and the
  // movement stick raise, zoom and roll the camera.
  virtual void ControlByPad();
  // Recentres on the rotation's yaw over the next 15 units.
  virtual void StartRecenter(const Float4& rotation);
  // Turns the yaw towards the recentring's, the short way, at most 75
  // degrees per 60 Hz frame.
  virtual void StepRecenter();

  // ------------------------------------------------------- plain calls
  void EnterFreeMode();
  void LeaveFreeMode();
  void RequestRecenter() { bRecenterRequest = 1; }

  int32_t iCameraMode;  // 0 follow, 1 free
  float fFreeZoom;
  uint8_t bStickTurned;
  float fStickTime;
  uint8_t bFaceAttackerArmed;
  uint8_t bHoldBackingArmed;
  float fRecenterTime;
  uint8_t bRecenterRequest;
  Float4 vRecenterRotation;
  float fFreeRoll;

 private:
  void ClearOwnFields();
  void LoadDefaultOffsets();
};
