/*
 * Holds the six stage cameras, picks the current one and bends its view for shakes and characters'
 * requests before it reaches the shader. Update keeps a fixed order: choose the camera, put back
 * the unbent view, let the camera step, bend the result, send it out. While iState is 1 a stream
 * plays, and both the automatic choice and the bending are off. Request bits last for one bent
 * update, so a character has to ask again each frame; the active bits outlive them and let the
 * view ease back. The service functions at the end accept a null manager.
 */
#include "camera/camera_manager.h"

#include <algorithm>
#include <cmath>

#include "cast/cast_ctrl.h"
#include "chara/camera_services.h"
#include "chara/character/character.h"
#include "graphics/shader/shader_constants.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"
#include "system/random.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kLockOnReachSq = 12250000.0f;  // 3500 units from the eye
constexpr float kShakeFullReach = 800.0f;
constexpr float kShakeFadeSpan = 1700.0f;  // to 0 at 2500
constexpr float kShakeMaxReach = 2500.0f;
constexpr float kFreezeTargetStep = 10.0f;

CameraManager* g_manager = nullptr;

Float4 Sub(const Float4& a, const Float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
Float4 Add(const Float4& a, const Float4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Float4 Lerp(const Float4& a, const Float4& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}
float Dot3(const Float4& a, const Float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float LengthSq3(const Float4& v) { return Dot3(v, v); }
Float4 Normalised3(const Float4& v) {
  Float4 out;
  NormalizeVector3(&out, &v);
  return out;
}
// (x, y, z, 0) as a row vector times the matrix.
Float4 TurnDirection(const Matrix44& m, const Float4& v) {
  // The matrix's fourth row takes no part, so a direction is turned but not moved.
  auto lane = [&](int c) { return v.x * m.At(0, c) + v.y * m.At(1, c) + v.z * m.At(2, c); };
  return {lane(0), lane(1), lane(2), lane(3)};
}
// The offset in the horizontal frame of the view from eye to target.
Float4 Framed(const Float4& offset, const Float4& eye, const Float4& target) {
  Matrix44 m;
  // Only the heading of the view counts, so an offset's y stays vertical even when the camera
  // looks down.
  CameraManager::HorizontalViewRotation(&m, &eye, &target);
  return TurnDirection(m, offset);
}
// Limits an index into kBlendRates: -1 becomes 0 and 9 becomes 4.
int ClampRate(int rate) { return std::clamp(rate, 0, 4); }

Float4 EyeOf(CCamera* camera) {
  Float4 v{};
  camera->GetEye(&v);
  return v;
}
Float4 TargetOf(CCamera* camera) {
  Float4 v{};
  camera->GetTarget(&v);
  return v;
}

// The target the character holds (locked on to), or null.
CCast* HeldTarget(const CCharacter* character) {
  if (character == nullptr || character->bHasTarget == 0) return nullptr;
  return character->pTarget;
}

}  // namespace

// ---------------------------------------------------------------- lifetime

CameraManager::CameraManager() : pStreamWork(nullptr) { ZeroHeader(); }

CameraManager::~CameraManager() {
  // The block belongs to pool 4, which may already be gone at program end:
  // Release returns it while the stage still runs.
  ZeroHeader();
}

// Leaves pStreamWork and the cameras themselves alone; a pool block still held is not given back
// here.
void CameraManager::ZeroHeader() {
  iState = 0;
  pCurrentCamera = nullptr;
  iCurrentKind = kCameraBack;
  pTarget = nullptr;
  pSubTarget = nullptr;
  bEnabled = 0;
  vShakeOffset = {};
  fShakeStrength = 0.0f;
  fShakeTimeLeft = 0.0f;
  fShakeDuration = 0.0f;
  uRequestBits = 0;
  uActiveBits = 0;
  vEyeOffset = vTargetOffset = {};
  vEyeOverride = vTargetOverride = {};
  vFrozenEye = vFrozenTarget = {};
  vStoredTarget = vStoredEye = {};
  iEyeRateIn = iEyeRateOut = iTargetRateIn = iTargetRateOut = iFreezeTargetRate = 0;
  bRestorePending = 0;
}

void CameraManager::Create() {
  backCamera.Reset(1, 0);
  fpsCamera.Reset(0, 0);
  lockOnCamera.Reset(1, 0);
  railCamera.Reset(1, 0);
  streamCamera.Reset(1, 0);
  fixCamera.Reset(1, 0);
  // A second Create keeps the block it already holds rather than losing it.
  if (pStreamWork == nullptr) pStreamWork = MemoryMapAlloc(kWorkPool, kWorkBytes, kWorkAlignment);
  // The stream camera borrows the block; the manager stays its owner and frees it in Release.
  streamCamera.SetWorkBlock(pStreamWork);
  pCurrentCamera = &backCamera;
  // The kind goes with the camera, so no stale kind outlives a restart.
  iCurrentKind = kCameraBack;
  bEnabled = 1;
  bRestorePending = 0;
}

void CameraManager::Release() {
  backCamera.Release();
  fpsCamera.Release();
  lockOnCamera.Release();
  railCamera.Release();
  streamCamera.Release();
  // Comes after streamCamera.Release, so the camera that uses the block has been released before
  // the memory goes.
  if (pStreamWork != nullptr) {
    MemoryMapFree(kWorkPool, pStreamWork);
    pStreamWork = nullptr;
  }
}

void CameraManager::Reset() {
  // SwitchTo, called from here, needs bRestorePending as it stands to give the old camera its own
  // view back, so the flags are cleared only afterwards.
  ChooseMode(false);
  bRestorePending = 0;
  uRequestBits = 0;
  uActiveBits = 0;
}

// ----------------------------------------------------------------- binding

void CameraManager::SetTarget(CCharacter* character) {
  // The fixed camera is left out, because its view comes from StartFixed and not from a character.
  backCamera.SetTarget(character);
  fpsCamera.SetTarget(character);
  lockOnCamera.SetTarget(character);
  railCamera.SetTarget(character);
  streamCamera.SetTarget(character);
  pTarget = character;
}

void CameraManager::SetSubTarget(CCast* cast) {
  backCamera.SetSubTarget(cast);
  lockOnCamera.SetSubTarget(cast);
  pSubTarget = cast;
}

void CameraManager::SetField(CFieldCtrl* field) {
  backCamera.SetField(field);
  lockOnCamera.SetField(field);
}

// ----------------------------------------------------------------- queries

CCamera* CameraManager::GetCurrentCamera(int* kind, bool* flag) const {
  if (kind != nullptr) *kind = iCurrentKind;
  if (flag != nullptr) *flag = false;
  return pCurrentCamera;
}

bool CameraManager::IsStreamFinished() {
  // With another camera current the stream counts as finished, so code waiting for its end goes on
  // after a switch away.
  if (iCurrentKind != kCameraStream) return true;
  return streamCamera.IsFinished();
}

// Returns the best-scored living opponent within reach and view, or null. Reach and view are
// measured from the camera's eye, but the score from the character, so of the opponents in view
// the one near and in front of the character wins.
CCharacter* CameraManager::FindLockOnTarget() {
  if (pTarget == nullptr || pCurrentCamera == nullptr) return nullptr;
  CCastCtrl* list = GetCastList(1);
  if (list == nullptr) return nullptr;
  Float4 angles{}, eye{};
  pCurrentCamera->GetAngles(&angles);
  pCurrentCamera->GetEye(&eye);
  // The smallest accepted cosine, which falls as the field of view widens: a field of pi / 3 gives
  // about 0.667, or 48 degrees to either side.
  const float cone = 1.0f - pCurrentCamera->GetFov() / kPi;
  // Built from the yaw alone, so it is level, while to_aim keeps its height; opponents far above
  // or below the eye therefore fall out of the cone.
  const Float4 forward{std::sin(angles.y), 0.0f, std::cos(angles.y), 0.0f};
  const float heading = pTarget->RotationRef().y;
  const Float4 facing{std::sin(heading), 0.0f, std::cos(heading), 0.0f};
  const Float4 from = pTarget->PositionRef();
  const int own_kind = pTarget->GetKind();

  CCharacter* best = nullptr;
  float best_score = 0.0f;
  const int count = list->GetListCount();
  for (int i = 0; i < count; ++i) {
    CCharacter* c = CCharacter::FromCast(list->GetListed(i));
    if (c == nullptr || c->bAppeared == 0 || IsCharacterDead(c) || c->GetKind() == own_kind) continue;
    const Float4 at = c->PositionRef();
    Float4 aim = at;
    aim.y += c->GetHeight();
    const Float4 to_aim = Sub(aim, eye);
    if (LengthSq3(to_aim) > kLockOnReachSq) continue;
    if (Dot3(Normalised3(to_aim), forward) < cone) continue;
    const Float4 apart = Sub(at, from);
    const float d = std::sqrt(LengthSq3(apart));
    // Distance costs 2000 points per 1700 units, and facing adds between -1000 and 1000. An
    // opponent 850 away straight ahead scores 1000 + 1000 = 2000, one 425 away straight behind
    // 1500 - 1000 = 500.
    const float score = (2000.0f - d * 2000.0f / 1700.0f) + Dot3(Normalised3(apart), facing) * 1000.0f;
    // The null test lets the first candidate in even with a negative score; on a tie the earlier
    // one stays.
    if (best == nullptr || score > best_score) {
      best = c;
      best_score = score;
    }
  }
  return best;
}

// --------------------------------------------------------------- switching

CCamera* CameraManager::CameraOfKind(int kind) {
  switch (kind) {
    case kCameraBack:
      return &backCamera;
    case kCameraFps:
      return &fpsCamera;
    case kCameraLockOn:
      return &lockOnCamera;
    case kCameraRail:
      return &railCamera;
    case kCameraStream:
      return &streamCamera;
    case kCameraFixed:
      return &fixCamera;
    default:
      return nullptr;
  }
}

// Restores and reads the old view first, then restarts the new camera, then lays the old view over
// it if asked. iState is not touched, so callers that start or end a stream set it themselves.
void CameraManager::SwitchTo(int kind, bool carry_view) {
  CCamera* next = CameraOfKind(kind);
  // There is no kind 5 (nor any other): such a switch changes nothing.
  if (next == nullptr) return;
  Float4 old_eye{}, old_target{}, old_angles{}, old_up{};
  CCamera* old = pCurrentCamera;
  // The stored view is the old camera's own: it goes back into that camera
  // now, so the next update does not lay it over the new one (which would
  // undo a cut or a fixed shot while a shake or a request runs).
  RestoreStoredView();
  // Read after the restore, so the view carried over is the old camera's own and not one bent by a
  // shake.
  if (old != nullptr) {
    old->GetEye(&old_eye);
    old->GetTarget(&old_target);
    if (carry_view) {
      old->GetAngles(&old_angles);
      old->GetUp(&old_up);
    }
  }
  pCurrentCamera = next;
  iCurrentKind = kind;
  RestartCamera(kind);
  // RestartCamera does nothing for this kind, so the fixed camera gets its start from the old view
  // here; without an old camera both points are zero.
  if (kind == kCameraFixed) fixCamera.Begin(&old_target, &old_eye);
  // Has to follow RestartCamera, which may place the camera elsewhere. When kind is already
  // current, next and old are the same camera, and it gets its own view back after the restart.
  if (carry_view && old != nullptr) {
    next->SetEye(&old_eye);
    next->SetAngles(&old_angles);
    next->SetTarget(&old_target);
    next->SetUp(&old_up);
  }
}

void CameraManager::ChooseMode(bool carry_view) {
  // Without a followed character (a restart may come before one is bound)
  // the back camera is the only sensible choice.
  if (pTarget != nullptr && railCamera.IsOnRail(pTarget->PositionRef())) {
    SwitchTo(kCameraRail, carry_view);
  } else if (CCast* held = HeldTarget(pTarget)) {
    // Set before the switch, because SwitchTo already restarts the lock-on camera.
    lockOnCamera.SetLockTarget(held);
    SwitchTo(kCameraLockOn, carry_view);
  } else {
    SwitchTo(kCameraBack, carry_view);
  }
  // Ends the stream state, which lets Update choose cameras and apply requests again.
  iState = 0;
  if (pCurrentCamera != nullptr) pCurrentCamera->Update();
}

void CameraManager::StartStream(CRcm* motion, CCharacter* character, int play_mode, float start, float end,
                                bool loop) {
  SwitchTo(kCameraStream, false);
  // Without a character of its own the stream uses the followed one, which may be null too.
  streamCamera.SetTarget(character != nullptr ? character : pTarget);
  streamCamera.SetPlayMode(play_mode);
  streamCamera.Bind(motion, loop, start, end);
  streamCamera.SetMotionLoop(loop);
  streamCamera.SetMotionStart(start);
  streamCamera.SetMotionEnd(end);
  // From here Update plays the stream and leaves the camera choice alone until ChooseMode sets the
  // state back to 0.
  iState = 1;
}

void CameraManager::StopStreamIfActive() {
  // Only clears the stream camera; the state and the current camera stay as they are until
  // ChooseMode runs.
  if (iState == 1) streamCamera.Clear();
}

void CameraManager::ClearStream() { streamCamera.Clear(); }

bool CameraManager::StartFixed(bool carry_view, const Float4* target, const Float4* eye) {
  SwitchTo(kCameraFixed, carry_view);
  fixCamera.SetView(target, eye);
  // Built at once, so the matrices belong to the new view without waiting for the next update.
  fixCamera.BuildView();
  fixCamera.BuildProjection();
  return true;
}

bool CameraManager::EnterFreeCamera() {
  SwitchTo(kCameraBack, true);
  // Has to follow the switch, because the restart inside it calls ResetParams, which leaves the
  // free mode.
  backCamera.EnterFreeMode();
  return true;
}

void CameraManager::RestartCamera(int kind) {
  switch (kind) {
    case kCameraBack:
      backCamera.ResetParams();
      break;
    case kCameraFps:
      fpsCamera.ResetLook();
      break;
    case kCameraLockOn:
      lockOnCamera.ResetParams();
      break;
    case kCameraRail:
      railCamera.SnapToRail();
      break;
    // The stream and fixed cameras have no restart here: Bind and Begin set them up instead.
    default:
      break;
  }
}

// Ends in the back camera's free mode and not in its follow mode, since that is what
// EnterFreeCamera starts.
void CameraManager::ResetToBack() { EnterFreeCamera(); }

void CameraManager::StopCurrent() {
  RestartCamera(iCurrentKind);
  // The stored view is dropped and not put back, since it would lie over the camera that has just
  // restarted.
  bRestorePending = 0;
  uRequestBits = 0;
  uActiveBits = 0;
}

void CameraManager::StartZoomPulse(float scale, float time, float fade_time) {
  if (iCurrentKind == kCameraBack) backCamera.StartZoomPulse(scale, time, fade_time);
}

// --------------------------------------------------------------- per frame

bool CameraManager::Update() {
  if (bEnabled == 0) return false;
  // Reports only changes onto or off the rail; going to or from lock-on leaves it false.
  bool switched = false;
  if (pTarget != nullptr && iState == 0) {
    const bool on_rail = railCamera.IsOnRail(pTarget->PositionRef());
    CCast* held = HeldTarget(pTarget);
    switch (iCurrentKind) {
      case kCameraBack:
        if (on_rail) {
          // Snapped early so that its view can be compared with the back camera's; the switch
          // below snaps it once more.
          railCamera.SnapToRail();
          Float4 back_dir = Sub(TargetOf(&backCamera), EyeOf(&backCamera));
          Float4 rail_dir = Sub(TargetOf(&railCamera), EyeOf(&railCamera));
          // Only the headings are compared, so a difference in pitch cannot force a cut.
          back_dir.y = 0.0f;
          rail_dir.y = 0.0f;
          // Views 120 degrees or more apart cut instead of swinging round.
          const bool carry = Dot3(Normalised3(rail_dir), Normalised3(back_dir)) > -0.5f;
          SwitchTo(kCameraRail, carry);
          switched = true;
        } else if (held != nullptr) {
          lockOnCamera.SetLockTarget(held);
          SwitchTo(kCameraLockOn, true);
        }
        break;
      case kCameraRail:
        // A held target is not looked at on the rail. Leaving the rail with one takes two updates:
        // to the back camera first, then to lock-on.
        if (!on_rail) {
          SwitchTo(kCameraBack, true);
          switched = true;
        }
        break;
      case kCameraLockOn:
        if (held != nullptr) {
          // Passed on each update, because the character may change its target without letting go
          // in between.
          lockOnCamera.SetLockTarget(held);
        } else {
          SwitchTo(kCameraBack, true);
        }
        break;
      default:
        break;  // first-person, stream and fixed stay until asked
    }
  } else if (iState == 1) {
    streamCamera.PlayStep();
  }
  // The camera has to step from its own view. Without this, the offsets and shakes of the last
  // update would feed into its movement and add up.
  if (iState == 0) RestoreStoredView();
  if (pCurrentCamera != nullptr) pCurrentCamera->Update();
  if (iState == 0) UpdateCurrent();
  // Comes last, so the shader receives the bent view.
  if (pCurrentCamera != nullptr) ApplyCameraToShader(pCurrentCamera);
  return switched;
}

void CameraManager::UpdateFpsLook() {
  if (iCurrentKind == kCameraFps) fpsCamera.UpdateLook();
}

// ---------------------------------------------------- view requests, shake

void CameraManager::OverrideEye(const Float4& offset, int rate_in, int rate_out) {
  // Only notes the request; UpdateCurrent applies it. The offset is turned by the view's heading
  // there, and the first update without a new request starts the way back at rate_out.
  uRequestBits |= kRequestEyeOffset;
  vEyeOffset = offset;
  // The indices come from character data: keep them inside the table.
  iEyeRateIn = ClampRate(rate_in);
  iEyeRateOut = ClampRate(rate_out);
}

// Takes no rate because nothing eases here: on release the camera goes on from the frozen eye.
void CameraManager::FreezeEye() { uRequestBits |= kRequestFreezeEye; }

void CameraManager::OverrideTarget(const Float4& offset, int rate_in, int rate_out) {
  uRequestBits |= kRequestTargetOffset;
  vTargetOffset = offset;
  iTargetRateIn = ClampRate(rate_in);
  iTargetRateOut = ClampRate(rate_out);
}

void CameraManager::FreezeTarget(int rate) {
  uRequestBits |= kRequestFreezeTarget;
  iFreezeTargetRate = ClampRate(rate);
}

float CameraManager::ShakeAmplitude() {
  const float span = std::sqrt(LengthSq3(Sub(TargetOf(pCurrentCamera), EyeOf(pCurrentCamera))));
  // Close views shake less: with 150 units between eye and target the amplitude is 0.5, from 300
  // on it is 1. The callers have already checked that a current camera exists.
  return span > 300.0f ? 1.0f : span / 300.0f;
}

Float4 CameraManager::DrawShakeOffset(float amplitude) {
  CGameRandom* random = GetGameRandom();
  // The first number drawn becomes z and the last x, so reordering these lines changes which axis
  // a given random sequence moves.
  const float r1 = random->RangeFloat(-amplitude, amplitude);
  const float r2 = random->RangeFloat(-amplitude, amplitude);
  const float r3 = random->RangeFloat(-amplitude, amplitude);
  return {r3, r2, r1, 0.0f};
}

void CameraManager::Shake(float strength, float duration, bool no_falloff, const Float4* origin) {
  CCamera* cam = pCurrentCamera;
  if (cam == nullptr) return;
  // A weaker shake never cuts into the first half of a stronger one.
  if (fShakeTimeLeft > 0.0f && fShakeStrength > strength && fShakeDuration > 0.0f &&
      fShakeTimeLeft / fShakeDuration > 0.5f) {
    return;
  }
  if (!no_falloff && origin != nullptr) {
    const float r = std::sqrt(LengthSq3(Sub(*origin, EyeOf(cam))));
    // Too far away to be felt; a shake that is already running goes on unchanged.
    if (r > kShakeMaxReach) return;
    // Full strength up to 800 units, then a straight fall: at 1650 units the factor is 1 - 850 /
    // 1700 = 0.5.
    if (r >= kShakeFullReach) strength *= 1.0f - (r - kShakeFullReach) / kShakeFadeSpan;
  }
  fShakeStrength = strength;
  fShakeDuration = duration;
  fShakeTimeLeft = duration;
  // Drawn right away, so the first shaken update has an earlier displacement to turn against.
  vShakeOffset = DrawShakeOffset(ShakeAmplitude());
}

// Writes into the current camera, so it has to run before pCurrentCamera changes. Clearing the
// flag makes a second call in the same update do nothing.
void CameraManager::RestoreStoredView() {
  if (pCurrentCamera == nullptr || bRestorePending == 0) return;
  pCurrentCamera->SetEye(&vStoredEye);
  pCurrentCamera->SetTarget(&vStoredTarget);
  bRestorePending = 0;
}

// Bends the current view in three stages: requests, shake, walls. The loop index stands for eye
// offset (0), eye freeze (1), target offset (2) and target freeze (3). Each can be asked for,
// active, or active and on its way back. E and T keep the camera's own view, from which the bends
// are worked out and which is normally stored for the next update.
void CameraManager::UpdateCurrent() {
  CCamera* cam = pCurrentCamera;
  if (cam == nullptr) return;
  const Float4 E = EyeOf(cam);
  Float4 T = TargetOf(cam);
  vStoredTarget = T;
  vStoredEye = E;
  Float4 eye_out = E, target_out = T;
  bool changed = false, own_eye = true, own_target = true;

  if (uRequestBits != 0 || uActiveBits != 0) {
    for (int i = 0; i < 4; ++i) {
      const uint32_t bit = 1u << i;
      const bool asked = (uRequestBits & bit) != 0;
      // The first update of a request takes the current view as its start, so the blend begins
      // without a jump.
      if (asked && (uActiveBits & bit) == 0) {
        uActiveBits |= bit;
        if (i == 0) vEyeOverride = E;
        if (i == 1) vFrozenEye = E;
        if (i == 2) vTargetOverride = T;
        if (i == 3) vFrozenTarget = T;
      }
      if (asked) {
        // Covers a fraction of the remaining way. The goal is worked out anew from E and T, so the
        // offset moves along with the camera.
        if (i == 0)
          vEyeOverride = Lerp(vEyeOverride, Add(E, Framed(vEyeOffset, E, T)), kBlendRates[iEyeRateIn]);
        if (i == 2) {
          vTargetOverride =
              Lerp(vTargetOverride, Add(T, Framed(vTargetOffset, E, T)), kBlendRates[iTargetRateIn]);
        }
      } else if ((uActiveBits & bit) != 0) {
        switch (i) {
          case 0: {
            // The way back shrinks the offset itself: at a rate of 0.25 an offset of 40 goes to
            // 30, then 22.5, and ends once it is shorter than 1 unit.
            const float keep = 1.0f - kBlendRates[iEyeRateOut];
            vEyeOffset = {vEyeOffset.x * keep, vEyeOffset.y * keep, vEyeOffset.z * keep, vEyeOffset.w};
            vEyeOverride = Add(E, Framed(vEyeOffset, E, T));
            if (LengthSq3(vEyeOffset) < 1.0f) {
              eye_out = vEyeOverride;
              // The last offset place becomes the camera's own eye, so ending the request causes
              // no final jump.
              own_eye = false;
              uActiveBits &= ~bit;
            }
            break;
          }
          case 1:
            // One more update at the frozen place, which is stored as the camera's own eye. The
            // camera then moves on from there instead of jumping to E.
            eye_out = vFrozenEye;
            own_eye = false;
            uActiveBits &= ~bit;
            break;
          case 2: {
            const float keep = 1.0f - kBlendRates[iTargetRateOut];
            vTargetOffset = {vTargetOffset.x * keep, vTargetOffset.y * keep, vTargetOffset.z * keep,
                             vTargetOffset.w};
            vTargetOverride = Add(T, Framed(vTargetOffset, E, T));
            if (LengthSq3(vTargetOffset) < 1.0f) {
              target_out = vTargetOverride;
              own_target = false;
              uActiveBits &= ~bit;
            }
            break;
          }
          default: {
            // What is left between the frozen target and the camera's own. If that stays still 200
            // units away, a rate of 0.25 moves 50, then 37.5, and the rest is closed at once when
            // it is under 10.
            Float4 d = Sub(T, vFrozenTarget);
            if (std::sqrt(LengthSq3(d)) < kFreezeTargetStep) {
              vFrozenTarget = T;
              own_target = false;
              uActiveBits &= ~bit;
            } else {
              const float rate = kBlendRates[iFreezeTargetRate];
              d = {d.x * rate, d.y * rate, d.z * rate, d.w * rate};
              // At least 10 units per update, so a slow rate still ends.
              if (std::sqrt(LengthSq3(d)) < kFreezeTargetStep) {
                const Float4 n = Normalised3(d);
                d = {n.x * kFreezeTargetStep, n.y * kFreezeTargetStep, n.z * kFreezeTargetStep, d.w};
              }
              vFrozenTarget = Add(vFrozenTarget, d);
            }
            break;
          }
        }
      }
      // A later index overwrites an earlier one, so a freeze wins over an offset of the same
      // point.
      if ((uActiveBits & bit) != 0) {
        if (i == 0) eye_out = vEyeOverride;
        if (i == 1) eye_out = vFrozenEye;
        if (i == 2) target_out = vTargetOverride;
        if (i == 3) target_out = vFrozenTarget;
      }
    }
    // Also set in the update that ends the last request, so its closing view is still written and
    // stored.
    changed = true;
  }

  if (fShakeTimeLeft > 0.0f) {
    // Already scaled by the last fade, which does not matter because only the sign of the product
    // below is used.
    const Float4 prev = vShakeOffset;
    const float amplitude = ShakeAmplitude();
    // Each frame's displacement tends to reverse the last one.
    for (int n = 0; n < 10; ++n) {
      // After ten draws without a reversal the last one is kept, which bounds the loop.
      vShakeOffset = DrawShakeOffset(amplitude);
      if (Dot3(prev, vShakeOffset) < 0.0f) break;
    }
    // Fades evenly to 0: with half of the time left and strength 8 the factor is 4. The time
    // starts at the duration and runs down, so the divisor is above zero while time is left.
    const float fade = fShakeTimeLeft / fShakeDuration * fShakeStrength;
    vShakeOffset = {vShakeOffset.x * fade, vShakeOffset.y * fade, vShakeOffset.z * fade,
                    vShakeOffset.w * fade};
    // Eye and target move by the same vector, so the shake shifts the view without turning it.
    eye_out = Add(eye_out, vShakeOffset);
    target_out = Add(target_out, vShakeOffset);
    changed = true;
    fShakeTimeLeft -= GetFrameTime();
  }

  // Nothing was bent, so the camera keeps its own view and none has to be put back.
  if (!changed) return;
  if (iCurrentKind == kCameraBack || iCurrentKind == kCameraLockOn) {
    CGameCamera* game = iCurrentKind == kCameraBack ? static_cast<CGameCamera*>(&backCamera)
                                                    : static_cast<CGameCamera*>(&lockOnCamera);
    // The bent view stays out of the stage's walls as the camera's own does.
    const Float4 bent_eye = eye_out, bent_target = target_out;
    // The inputs are copies because the results go back into eye_out and target_out.
    game->CollideWithField(&bent_eye, &bent_target, &eye_out, &target_out);
    if ((uRequestBits & kRequestFreezeTarget) != 0) {
      // With the target frozen the camera must not pull towards its look point; the first bent
      // update without the request turns following on again.
      game->SetFollowLookPoint(0);
      // Makes the frozen target, after the wall test, the one stored below as the camera's own.
      T = target_out;
    } else {
      game->SetFollowLookPoint(1);
    }
  }
  cam->SetEye(&eye_out);
  cam->SetTarget(&target_out);
  // Built again because the view has just been replaced by the bent one, which goes to the shader
  // next.
  cam->BuildView();
  cam->BuildProjection();
  // Normally the unbent view is kept for the next update. When a bend has just ended, its last
  // place is kept instead, and the camera carries on from there.
  vStoredEye = own_eye ? E : eye_out;
  vStoredTarget = own_target ? T : target_out;
  bRestorePending = 1;
  uRequestBits = 0;
}

// -------------------------------------------------------------- view frame

Matrix44* CameraManager::RotationFromDirection(Matrix44* out, const Float4* direction) {
  // The pitch is proportional to y and not an arc sine: y = 1 gives -90 degrees and y = 0.5 gives
  // -45. The direction has to be normalised for this.
  const Float4 angles{-direction->y * kPi / 2.0f, std::atan2(direction->x, direction->z), 0.0f, 0.0f};
  return MakeRotationMatrix(out, &angles);
}

Matrix44* CameraManager::RotationFromPoints(Matrix44* out, const Float4* from, const Float4* to) {
  const Float4 d = Normalised3(Sub(*to, *from));
  return RotationFromDirection(out, &d);
}

Matrix44* CameraManager::HorizontalViewRotation(Matrix44* out, const Float4* eye, const Float4* target) {
  const float dx = target->x - eye->x;
  const float dz = target->z - eye->z;
  // Looking straight up or down leaves no heading, so offsets then stay on the world axes. The
  // limit is squared, about 0.03 units across.
  if (dx * dx + dz * dz < 0.001f) return SetIdentityMatrix(out);
  // Equal heights make the pitch 0, which leaves a turn about the vertical axis alone.
  const Float4 flat_eye{eye->x, 0.0f, eye->z, eye->w};
  const Float4 flat_target{target->x, 0.0f, target->z, target->w};
  return RotationFromPoints(out, &flat_eye, &flat_target);
}

// ------------------------------------------------------------ global access

void SetCameraManager(CameraManager* manager) { g_manager = manager; }
// Null until SetCameraManager has been given a manager.
CameraManager* GetCameraManager() { return g_manager; }

CCamera* CameraManagerGetCurrentCamera(CameraManager* manager, int* kind_out, int* flag_out) {
  int kind = 0;
  bool flag = false;
  // Without a manager the caller gets kind 0, flag 0 and a null camera.
  CCamera* camera = manager != nullptr ? manager->GetCurrentCamera(&kind, &flag) : nullptr;
  if (kind_out != nullptr) *kind_out = kind;
  if (flag_out != nullptr) *flag_out = flag ? 1 : 0;
  return camera;
}

void CameraManagerShake(CameraManager* manager, float strength, float time, bool focus,
                        const Float4* origin) {
  // The focus argument arrives as no_falloff: true gives full strength whatever the distance to
  // origin.
  if (manager != nullptr) manager->Shake(strength, time, focus, origin);
}

// ---------------------------------------------------- characters' services

namespace {

// This and the functions below fill the service table. Each turns a null manager into no action or
// an empty result, so characters need no check of their own.
CCharacter* Followed(const CameraManager* m) { return m != nullptr ? m->GetTarget() : nullptr; }
CCamera* Current(const CameraManager* m, int* kind, bool* flag) {
  if (m != nullptr) return m->GetCurrentCamera(kind, flag);
  if (kind != nullptr) *kind = 0;
  if (flag != nullptr) *flag = false;
  return nullptr;
}
void ZoomPulse(CameraManager* m, float scale, float time, float fade) {
  if (m != nullptr) m->StartZoomPulse(scale, time, fade);
}
void EyeOffset(CameraManager* m, const Float4& offset, int in, int out) {
  if (m != nullptr) m->OverrideEye(offset, in, out);
}
void EyeFreeze(CameraManager* m) {
  if (m != nullptr) m->FreezeEye();
}
void TargetOffset(CameraManager* m, const Float4& offset, int in, int out) {
  if (m != nullptr) m->OverrideTarget(offset, in, out);
}
void TargetFreeze(CameraManager* m, int rate) {
  if (m != nullptr) m->FreezeTarget(rate);
}
void Stream(CameraManager* m, CRcm* motion, CCharacter* c, int mode, float start, float end, bool loop) {
  if (m != nullptr) m->StartStream(motion, c, mode, start, end, loop);
}
void StreamClear(CameraManager* m) {
  if (m != nullptr) m->ClearStream();
}
void Choose(CameraManager* m, bool carry) {
  if (m != nullptr) m->ChooseMode(carry);
}
void Stop(CameraManager* m) {
  if (m != nullptr) m->StopCurrent();
}
CCharacter* LockOn(CameraManager* m) { return m != nullptr ? m->FindLockOnTarget() : nullptr; }
bool BackRecentre(CameraManager* m) {
  if (m == nullptr) return false;
  // Goes to the back camera whichever camera is current. True means that the request was noted,
  // not that a recentring has begun.
  m->GetBackCamera()->RequestRecenter();
  return true;
}
void SubTarget(CameraManager* m, CCast* cast) {
  if (m != nullptr) m->SetSubTarget(cast);
}
bool StreamMode(const CameraManager* m) { return m != nullptr && m->IsStreamMode(); }

}  // namespace

const CharaCameraServices* CameraCharaServices() {
  // The table is static and constant, so the returned pointer stays valid and may be fetched
  // before a manager exists.
  static constexpr CharaCameraServices kServices{
      .followed_character = &Followed,
      .current_camera = &Current,
      .shake = &CameraManagerShake,
      .start_zoom_pulse = &ZoomPulse,
      .override_eye = &EyeOffset,
      .freeze_eye = &EyeFreeze,
      .override_target = &TargetOffset,
      .freeze_target = &TargetFreeze,
      .start_stream = &Stream,
      .clear_stream = &StreamClear,
      .choose_mode = &Choose,
      .stop_current = &Stop,
      .find_lock_on_target = &LockOn,
      .request_back_recentre = &BackRecentre,
      .set_sub_target = &SubTarget,
      .is_stream_mode = &StreamMode,
  };
  return &kServices;
}
