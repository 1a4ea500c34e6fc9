#pragma once
// CStreamCamera: plays a recorded camera motion (CRcm): the stage's opening
// shot, stage event shots and the shots of characters' special motions.
// The motion runs on its own clock (play mode 1) or takes its frame from
// the followed character's current motion (play mode 2); with a followed
// cast the recorded eye, target and up are turned by the cast's pose and
// moved to its position, so a shot is recorded once and played anywhere.
//
// Lifecycle: Reset, SetWorkBlock (the owner's 512-byte block into which the
// motion evaluates its track matrices), then Bind a motion and call
// PlayStep once a frame until IsFinished; Clear drops the motion and the
// camera keeps its last view. The camera owns neither the motion, the
// block nor the casts it points at.
//
// Runs on the stage's update thread and takes no locks.
#include <cstddef>

#include "graphics/camera.h"
#include "system/vector_math.h"

class CCast;
class CRcm;

class CStreamCamera : public CCamera {
 public:
  static constexpr float kFov = 0.8975979f;
  static constexpr size_t kWorkBlockBytes = 512;

  CStreamCamera();
  ~CStreamCamera() override;

  // CCamera's Float4 target calls keep their names beside the cast ones.
  using CCamera::SetTarget;

  // CCamera's reset, field of view kFov; no work block, no followed cast,
  // play mode 1, no motion.
  void Reset(int view_mode, int projection_mode) override;
  // Clear, and forgets the work block.
  void Release() override;
  void Update() override;

  // ------------------------------------------------- own slots, in order
  virtual void SetTarget(CCast* cast);
  // Kept for the owner; this camera does not read it.
  virtual void SetSubTarget(CCast* cast);
  // One frame of play; nothing without a work block or a motion with data.
  virtual void PlayStep();
  virtual void SetMotionStart(float frame);
  // A negative frame means the motion's last frame.
  virtual void SetMotionEnd(float frame);
  virtual void SetMotionLoop(bool loop);

  // ------------------------------------------------------- plain calls
  // A block of kWorkBlockBytes, 16-byte aligned, or null.
  void SetWorkBlock(void* block) { pWorkBlock = block; }
  void SetPlayMode(int mode) { iPlayMode = mode; }
  void SetPlaySpeed(float factor) { fPlaySpeed = factor; }
  float GetPlaySpeed() const { return fPlaySpeed; }
  // Starts the motion at `start` (end negative: its last frame) and shows
  // that frame at once. Nothing for a null motion.
  void Bind(CRcm* motion, bool loop, float start, float end);
  // Drops the motion; the view stays.
  void Clear() { pMotion = nullptr; }
  // True without a motion with data; in play mode 1 when the motion has
  // finished; in play mode 2 when there is no followed cast or its motion
  // or the camera motion has finished; true in any other mode.
  bool IsFinished();
  CRcm* GetMotion() const { return pMotion; }

  CCast* pTarget;
  CCast* pSubTarget;
  int iPlayMode;
  float fPlaySpeed;
  CRcm* pMotion;
  void* pWorkBlock;

 private:
  void ZeroOwnFields();
};
