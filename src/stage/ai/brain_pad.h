#pragma once
// The player's brain: turns the pad and the keyboard into the controlled
// character's operations: camera-relative movement from the left stick,
// dashes, single, repeated, held and released attacks, button
// combinations for the specials and the switches, lock-on, and rapid
// presses while the character is held (struggle).
//
// There is one, owned by the party: it resets it at stage start, gives it
// the stage's camera manager, binds it to the lead character
// (CCharacter::SetBrain, and the character's pPadBrain) and chooses its
// mode. The character runs it from its brain step.
//
// Buttons come from the input layer's masks of this frame and the six
// assigned masks of the settings; the cameras are reached through the
// characters' camera services. Runs on the stage's update thread.
#include <cstdint>

#include "input/input_pad.h"
#include "stage/ai/brain_base.h"
#include "system/vector_math.h"

class CameraManager;

class CBrainPad : public CBrainBase {
 public:
  enum Mode : int {
    kModeNormal = 0,
    // Normal control, with the stick vector itself as the move vector.
    kModeStickVector = 1,
    kModeStruggle = 2,
    kModeMoveOnly = 3,
    kModeNone = 5,
  };
  // Indices of GetPadButtonMask.
  enum ButtonRole : int {
    kSpecialButton = 0,
    kDashButton = 1,
    kButtonB = 2,
    kButtonA = 3,
    kLockButton = 4,
  };
  static constexpr int32_t kStickDeadZone = 32;
  // A stick axis below this counts as centred.
  static constexpr float kStickRest = 0.3f;
  // Move-only control ignores a stick within this of the centre.
  static constexpr float kMoveOnlyRest = 0.1f;
  // Presses of one attack button this close (unscaled frame-time units)
  // count as a repeat.
  static constexpr float kRepeatWindow = 12.0f;
  // Repeats needed for the repeat attack while no follow-up window runs.
  static constexpr int kDefaultRepeatThreshold = 3;
  // A lock button released sooner locks on; later it only recentres.
  static constexpr int32_t kShortLockFrames = 8;
  // Below this a struggle stick counts as pushed in a new direction.
  static constexpr float kStruggleTurn = 0.9f;
  // The cue of the system sound bank for a refused combination.
  static constexpr int kRefusedCue = 24;

  CBrainPad();

  // Clears every member (mode 0, no yaw held, counters 0, no camera
  // manager), forgets the character and sets the stick range to -1..1.
  void Reset() override;
  // Without a character nothing happens; else keeps dt and runs the
  // handler of the mode.
  void Update(float dt) override;

  virtual void ControlNormal();
  virtual void ControlStruggle();
  virtual void ControlMoveOnly();
  virtual void ControlNone() {}

  // The mode word (Mode; 4 and unknown modes do nothing). The character
  // refuses Move while it is 1.
  void SetMode(int mode) { iMode = mode; }
  int GetMode() const { return iMode; }
  // The stage's camera manager; null outside stages.
  void SetCameraManager(CameraManager* manager) { pCameraManager = manager; }
  CameraManager* GetCameraManager() const { return pCameraManager; }

  // The yaw movement is relative to, while the stick is out.
  bool IsYawHeld() const { return bYawHeld != 0; }
  float GetHeldYaw() const { return fHeldYaw; }

 private:
  struct AttackButton {
    float fPressTimer;
    int32_t iPressCount;
    uint8_t bHoldLatch;
  };

  // The left stick as a move vector: false at rest (the held yaw is then
  // released). `camera_kinds` lets the back and lock-on cameras turn the
  // held yaw while the stick is out; `stick_vector` takes the stick itself.
  bool ReadMoveVector(Float4* out, bool camera_kinds, bool stick_vector);
  bool FormMoveVector(float x, float y, bool camera_kinds, bool stick_vector, Float4* out);
  // The yaw the current camera looks along; 0 without a camera.
  float CameraYaw(int* kind, bool* overridden) const;
  void CountRepeats(PadButtons pressed, PadButtons released);
  // Presses that make a repeat attack: a quarter of the running attack's
  // follow-up window (its cancel lead), or 3 without one.
  int RepeatThreshold() const;
  void Lock(PadButtons released);
  // True when a combination counted this frame.
  bool Combinations(PadButtons pressed, PadButtons held);
  void SingleButtons(PadButtons pressed, PadButtons held, PadButtons released, int threshold);
  void PlayRefusedCue();

  CameraManager* pCameraManager;
  int32_t iMode;
  float fFrameTime;
  float fHeldYaw;
  uint8_t bYawHeld;
  int32_t iActionSerial;
  AttackButton buttons[2];  // A, then B
  Float4 vStickRest[2];     // right stick, then left stick
  float fStickMinX;
  float fStickMaxX;
  float fStickMinY;
  float fStickMaxY;
};
