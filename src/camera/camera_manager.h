#pragma once
// The camera library: this manager and the cameras it owns, built on the
// game camera (game_camera.h: goal, easing, zoom pulse, widening for
// nearby enemies, field collision): the back camera under the camera
// stick, the lock-on camera between two characters, the fixed shot, the
// recorded camera motion, the rail camera on camera path blocks and the
// first-person view. Also the owner of the common UI camera
// (common_camera.h), the pad the cameras read (camera_pad.h) and the
// characters' camera services (CameraCharaServices below).
//
// The action stage's camera manager. It owns one camera of each kind,
// chooses the current one every frame (back, lock-on or rail on its own;
// fixed, recorded and first-person when asked), switches with or without
// carrying the view over, lays the characters' view requests and shakes
// over the current camera's own view, finds lock-on candidates and hands
// the current view and projection to the shader control once a frame.
//
// Lifecycle: construct (with the stage world) -> SetCameraManager ->
// Create (takes the stream camera's work block from memory-map pool 4) ->
// SetTarget, SetField, Reset -> Update once a frame (and UpdateFpsLook
// before drawing) -> Release -> destructor. A manager that was never
// created has no current camera: every request is then taken and does
// nothing.
//
// Threads: UpdateFpsLook runs in the stage's drawing step, everything else
// in its update step; the task system keeps the two apart, so the manager
// takes no locks. It owns its cameras and the work block, not the
// characters, casts or field it points at.
#include <cstdint>

#include "camera/back_camera.h"
#include "camera/fix_camera.h"
#include "camera/fps_camera.h"
#include "camera/lock_on_camera.h"
#include "camera/rail_camera.h"
#include "camera/stream_camera.h"
#include "system/vector_math.h"

class CCamera;
class CCast;
class CCharacter;
class CFieldCtrl;
class CRcm;
struct CharaCameraServices;

enum CameraKind : int32_t {
  kCameraBack = 0,
  kCameraFps = 1,
  kCameraLockOn = 2,
  kCameraRail = 3,
  kCameraStream = 4,
  kCameraFixed = 6,
};

// The view requests: asked this frame (uRequestBits), in effect
// (uActiveBits).
enum ViewRequestBits : uint32_t {
  kRequestEyeOffset = 1,
  kRequestFreezeEye = 2,
  kRequestTargetOffset = 4,
  kRequestFreezeTarget = 8,
};

class CameraManager {
 public:
  static constexpr int kWorkPool = 4;
  static constexpr int32_t kWorkBytes = 512;
  static constexpr int32_t kWorkAlignment = 16;
  // The fraction of the remaining way a request blends per update.
  static constexpr float kBlendRates[5] = {1.0f, 0.3f, 0.15f, 0.075f, 0.02f};

  // Header zero: kind 0, state 0, no current camera.
  CameraManager();
  ~CameraManager();
  CameraManager(const CameraManager&) = delete;
  CameraManager& operator=(const CameraManager&) = delete;

  // ---------------------------------------------------------- lifetime
  // Resets every camera (view mode 0 for the first-person one, 1 for the
  // others; perspective), gives the stream camera the work block, makes
  // the back camera current and switches the manager on.
  void Create();
  // Releases the cameras and returns the work block.
  void Release();
  // ChooseMode without carrying the view, then clears the view requests;
  // a running shake goes on.
  void Reset();

  // ----------------------------------------------------------- binding
  // The followed character (on every camera but the fixed one).
  void SetTarget(CCharacter* character);
  // The second cast of the back and lock-on cameras.
  void SetSubTarget(CCast* cast);
  void SetField(CFieldCtrl* field);
  CCharacter* GetTarget() const { return pTarget; }
  CCast* GetSubTarget() const { return pSubTarget; }

  // ----------------------------------------------------------- queries
  // The current camera, null before Create; the kind and false through the
  // outputs when given.
  CCamera* GetCurrentCamera(int* kind = nullptr, bool* flag = nullptr) const;
  CBackCamera* GetBackCamera() { return &backCamera; }
  CFpsCamera* GetFpsCamera() { return &fpsCamera; }
  CLockOnCamera* GetLockOnCamera() { return &lockOnCamera; }
  bool IsStreamMode() const { return iCurrentKind == kCameraStream; }
  bool IsStreamFinished();
  // The best lock-on candidate for the followed character in the previous
  // frame's cast list: another kind of character, on stage and alive,
  // within 3500 of the eye and inside the view's forward cone; nearness to
  // the followed character and lying ahead of it score; the first listed
  // wins ties. Null without a followed character or a current camera.
  CCharacter* FindLockOnTarget();

  // --------------------------------------------------------- switching
  void SwitchTo(int kind, bool carry_view);
  // Rail, lock-on or back, from where the followed character stands and
  // whether it holds a target; the back camera when nothing is followed.
  // Back to the game cameras (state 0), then one update of the new camera.
  void ChooseMode(bool carry_view);
  void StartStream(CRcm* motion, CCharacter* character, int play_mode, float start, float end, bool loop);
  // Only while the stream plays; the state stays until ChooseMode.
  void StopStreamIfActive();
  void ClearStream();
  bool StartFixed(bool carry_view, const Float4* target, const Float4* eye);
  // The back camera in its free mode, until the next switch to it.
  bool EnterFreeCamera();
  // Puts the current camera back on its own parameters and drops the view
  // requests.
  void StopCurrent();
  // Asked as the pause menu opens: EnterFreeCamera, so the player looks
  // around the paused stage from where the view was; the ChooseMode that
  // follows the closing ends the free mode.
  void ResetToBack();
  // Only while the back camera is current.
  void StartZoomPulse(float scale, float time, float fade_time);

  // --------------------------------------------------------- per frame
  // The frame step; true when it switched between the back and the rail
  // camera. False, and nothing at all happens, while switched off.
  bool Update();
  void SetEnabled(bool on) { bEnabled = on ? 1 : 0; }
  // The first-person look, while that camera is current.
  void UpdateFpsLook();

  // ------------------------------------------------ view requests, shake
  // Each request lasts the frame it is asked in; rate indices are clamped
  // to 0..4.
  void OverrideEye(const Float4& offset, int rate_in, int rate_out);
  void FreezeEye();
  void OverrideTarget(const Float4& offset, int rate_in, int rate_out);
  void FreezeTarget(int rate);
  // A weaker shake is ignored during the first half of a stronger one; with
  // falloff an origin beyond 2500 of the eye is ignored and one beyond 800
  // weakens the shake. The first offset is drawn at once.
  void Shake(float strength, float duration, bool no_falloff, const Float4* origin);
  // The requests and the shake laid over the current camera's view.
  void UpdateCurrent();
  // Puts the current camera's own eye and target back before its update.
  void RestoreStoredView();

  // ------------------------------------------------------- view frame
  // The turn about the vertical axis by the heading from eye to target (both
  // taken at height 0); the identity when they stand on one vertical.
  static Matrix44* HorizontalViewRotation(Matrix44* out, const Float4* eye, const Float4* target);
  // RotationFromDirection of the normalised from -> to.
  static Matrix44* RotationFromPoints(Matrix44* out, const Float4* from, const Float4* to);
  // The rotation of the angles (-d.y x pi/2, atan2(d.x, d.z), 0) for a unit
  // direction d.
  static Matrix44* RotationFromDirection(Matrix44* out, const Float4* direction);

  // ------------------------------------------------------------ header
  int32_t iState;  // 0 game cameras, 1 stream play
  CCamera* pCurrentCamera;
  int32_t iCurrentKind;
  CCharacter* pTarget;
  CCast* pSubTarget;
  uint8_t bEnabled;
  Float4 vShakeOffset;
  float fShakeStrength;
  float fShakeTimeLeft;
  float fShakeDuration;
  uint32_t uRequestBits;
  uint32_t uActiveBits;
  Float4 vEyeOffset, vTargetOffset;
  Float4 vEyeOverride, vTargetOverride;
  Float4 vFrozenEye;
  Float4 vFrozenTarget;
  Float4 vStoredTarget, vStoredEye;
  int32_t iEyeRateIn, iEyeRateOut, iTargetRateIn, iTargetRateOut, iFreezeTargetRate;
  uint8_t bRestorePending;

  // ----------------------------------------------------------- cameras
  CBackCamera backCamera;
  CFpsCamera fpsCamera;
  CLockOnCamera lockOnCamera;
  CRailCamera railCamera;
  CStreamCamera streamCamera;
  CFixCamera fixCamera;
  void* pStreamWork;

 private:
  void ZeroHeader();
  CCamera* CameraOfKind(int kind);
  // Puts the back, first-person, lock-on or rail camera back at its start
  // (the others have none).
  void RestartCamera(int kind);
  // The shake's random amplitude from the current camera's eye-target span.
  float ShakeAmplitude();
  Float4 DrawShakeOffset(float amplitude);
};

// The manager the stage set, null until it sets one.
void SetCameraManager(CameraManager* manager);
CameraManager* GetCameraManager();
// GetCurrentCamera for the stage sounds: the kind and 0 through the
// outputs; null and kind 0 for a null manager.
CCamera* CameraManagerGetCurrentCamera(CameraManager* manager, int* kind_out, int* flag_out);

// CameraManager::Shake as a plain function, for the projectile pool's hook.
void CameraManagerShake(CameraManager* manager, float strength, float time, bool focus, const Float4* origin);

// The camera manager's calls for the characters' camera services; every
// call with a null manager answers as if nothing were followed.
const CharaCameraServices* CameraCharaServices();
