// The character's frame: its step with the phase order, its own time with
// the hit-stop, the decaying knock-back and push, the carried character,
// the motion and skeleton passes, visibility, and the drawing of its models
// and hit-point bar.
//
// Step, UpdateMotion, UpdateSkeleton, PostUpdate and LateUpdate run on the
// update thread; the draws run on the drawing thread and only read.
#include <cmath>
#include <cstdint>

#include "cast/game_speed.h"
#include "chara/camera_services.h"
#include "chara/chara_helpers.h"
#include "chara/character/character.h"
#include "chara/effect_services.h"
#include "chara/facial_controller.h"
#include "chara/stage_services.h"
#include "graphics/draw/primitive.h"
#include "system/frame_time.h"
#include "system/name_hash.h"

namespace {

constexpr float kTimeEpsilon = 0.0001f;
// A hide window's negative frame: open to the end of any motion.
constexpr float kOpenFrame = 16777216.0f;

// Frame f lies in [a, b]: a = b = f, or a < b and 0 <= (f - a) / (b - a) < 1.
bool FrameInWindow(float f, float a, float b) {
  if (a == b) return f == a;
  if (a > b) return false;
  const float t = (f - a) / (b - a);
  return t >= 0.0f && t < 1.0f;
}

float WindowFrame(int32_t stored) { return stored < 0 ? kOpenFrame : 2.0f * static_cast<float>(stored); }

}  // namespace

// ------------------------------------------------------------------- step

void CCharacter::Update(float dt) {  // 3 Step
  if (bAppeared == 0) {
    // A character of a stage event or scene that has not appeared stays out
    // of the frame's list.
    if (bIgnoreSlowMotion == 0) CCast::Update(dt);
    return;
  }
  if (bIgnoreSlowMotion != 0) {
    StepTimelines();
    CCast::Update(dt);
    fPrevMotionFrame = fMotionFrame;
    return;
  }
  RunMainStep();
}

void CCharacter::UpdateStepTime() {
  const float f = GetScaledFrameTime();
  if (fHitStopTime > 0.0f) {
    fHitStopTime -= f;
    if (fHitStopTime >= 0.0f) {
      fStepTime = f * fHitStopScale;
    } else {
      // The hit-stop ends inside this frame: the rest of the frame runs at
      // full speed. f is above 0 here, or the timer could not have passed 0.
      fStepTime = f * fHitStopScale + (1.0f - fHitStopScale) * -fHitStopTime / f;
    }
  } else {
    bHitStop = 0;
    fStepTime = f;
  }
  fStepTime *= GetStageTimeScale();
  fStepTime *= GetCastTimeScale(this);
  fFrameTime = GetScaledFrameTime();
}

void CCharacter::DecayVelocity(Float4& velocity, float damping) {
  if (LengthSquared3(&velocity) <= 0.01f) return;
  const float t = fStepTime;
  vStepPush.x += velocity.x * t;
  vStepPush.y += velocity.y * t;
  vStepPush.z += velocity.z * t;
  const float keep = 1.0f - (1.0f - damping) * t;
  velocity.x *= keep;
  velocity.y *= keep;
  velocity.z *= keep;
  velocity.w *= keep;
}

Float4 CCharacter::StepDisplacement() {
  Float4 d{};
  if (pCarrier != nullptr && fCarryTime > 0.0f) {
    // A carrier that left and appeared again is another appearance: the
    // carry ends. The move with the carrier comes with the movement
    // helpers; until then a carried character stands.
    const CCharacter* carrier = FromCast(pCarrier);
    if (carrier != nullptr && carrier->iAppearSerial != iCarrierSerial) ClearCarrier();
    vPrevStepMove = {};
    return d;
  }
  const float scale = fStepMoveScale * fMotionMoveScale;
  d = {vStepMove.x * scale, vStepMove.y * scale, vStepMove.z * scale, 0.0f};
  if (fWobbleTime > 0.0f && iAction != 6) {
    d.x *= 0.5f;
    d.y *= 0.5f;
    d.z *= 0.5f;
  }
  d.x += vStepPush.x + vStepExtra.x;
  d.y += vStepPush.y + vStepExtra.y;
  d.z += vStepPush.z + vStepExtra.z;
  return d;
}

void CCharacter::RunMainStep() {
  if (GetModelFlag() == 0) SetModelFlag(1);
  StoreTransform();
  UpdateStepTime();
  bFrozen = TestStatus(2) || TestStatus(3) ? 1 : 0;
  uRequestBits = 0;
  fStepMoveScale = 1.0f;
  vStepMove = vStepExtra = vStepPush = {};
  UpdateTimers();
  fHoldStep[0] = fHoldStep[1] = -1.0f;
  if (FacialController* facial = GetFacialController()) facial->Update();
  CCast::Update(fStepTime);

  UpdateStatusEffects();
  UpdateModifiers(fStepTime);
  ApplyDamage();
  UpdateBrain();

  if (bFrozen != 0) {
    ApplyVelocity();
  } else {
    UpdateGauges();
    UpdateTurn();
    ApplyVelocity();
    UpdateLockOn();
    UpdateTimedEffects();
    UpdateTimedVoices();
    UpdateMovement();
    UpdateAction();
  }

  DecayVelocity(vKnockVelocity, fKnockDamping);
  if (iKnockEffect >= 0 && LengthSquared3(&vKnockVelocity) < 100.0f) {
    StopEffect(iKnockEffect, false);
    iKnockEffect = -1;
  }
  DecayVelocity(vPushVelocity, fPushDamping);

  Float4 d = StepDisplacement();
  Translate(d);

  ApplyGravity();
  CheckFallOut();
  damageCtrl.UpdateAll(1.0f);
  atkCtrl.UpdateAll(1.0f);
  UpdateLateEffects();
  fPrevMotionFrame = fMotionFrame;
}

// --------------------------------------------------------------- hit-stop

void CCharacter::SetHitStop(float time, float scale, bool own) {
  if (own) {
    fHitStopTime = time;
    fHitStopScale = scale;
  } else if (IsCameraFocus()) {
    StartSlowMotion(time, scale);
  }
}

void CCharacter::ClearHitStop(bool own) {
  if (own) {
    fStepTime = GetScaledFrameTime();
    fHitStopTime = fHitStopScale = 0.0f;
  } else if (IsCameraFocus()) {
    CancelSlowMotion();
  }
}

// ------------------------------------------------------- motion and pose

void CCharacter::UpdateMotion(float t) {  // 4
  const int body = GetBodyModelIndex();
  if (bIgnoreSlowMotion != 0) {
    // Scenes drive their characters at the time they are given.
  } else if (bFrozen != 0) {
    t = 0.0f;
  } else if (std::fabs(GetScaledFrameTime()) < kTimeEpsilon || std::fabs(t) < kTimeEpsilon) {
    t = 0.0f;
  } else {
    t *= GetCastTimeScale(this);
    if (fHitStopTime > 0.0f) t *= fHitStopScale;
    if (iAction == 3) {
      const float hold = GetChargeHoldFrame(t);
      if (hold >= 0.0f) {
        // Exactly onto the hold frame; a body motion that does not play
        // cannot get there and stands.
        const float speed = GetMotionSpeed(body);
        t = speed != 0.0f ? (hold - GetMotionFrame(body)) / speed : 0.0f;
      }
    }
    if (std::fabs(GetMotionSpeed(body) - fMotionSpeed) >= kTimeEpsilon) {
      for (int i = 0; i < GetEntryCount(); ++i) SetMotionSpeed(fMotionSpeed, i);
    }
  }
  CCast::UpdateMotion(t);
  fMotionFrame = GetMotionFrame(body);
}

void CCharacter::UpdateSkeleton() {  // 6
  CCast::UpdateSkeleton();
  Matrix44 m;
  GetModelMatrix(&m, GetBodyModelIndex());
  vBodyPosition = m.r[3];
  // (0, 0, 1) turned by the rotation rows is row 2.
  vBodyRotation = {0.0f, std::atan2(m.r[2].x, m.r[2].z), 0.0f, 0.0f};
}

void CCharacter::PostUpdate() {  // 8
  LateUpdateBegin();
  if (bPoseRefresh == 1) RefreshPose();
  if (FacialController* facial = GetFacialController()) facial->Apply();
  CCast::PostUpdate();
  atkCtrl.PostUpdateAll();
  damageCtrl.PostUpdateAll();
  UpdateColourFade();
  UpdateVanish();
  if (bIgnoreSlowMotion == 0 && TestFlag(kCastWorldFromTransform) && fWobbleTime > 0.0f &&
      fStepTime >= 1.0f) {
    Matrix44 moved;
    TranslateMatrixByVector(&moved, &world_, &vWobble);
    world_ = moved;
  }
  LateUpdateEnd();
}

void CCharacter::LateUpdate() {  // 10
  LateUpdateBegin();
  if (bPoseRefresh == 1) {
    RefreshPose();
    for (int i = 0; i < GetEntryCount(); ++i) {
      for (int v = 0; v < GetVariantCount(i); ++v) {
        if (ModelInstance* m = GetModel(i, v)) m->SwapBuffers();
      }
    }
  }
  LateUpdateEnd();
}

bool CCharacter::HasHideWindows() const {
  if (pCurTimeline == nullptr) return false;
  const CountedRef& windows = pCurTimeline->arrays[kTimelineHideWindows];
  return windows.count > 0 && windows.data != nullptr;
}

bool CCharacter::InHideWindow() const {
  const CountedRef& windows = pCurTimeline->arrays[kTimelineHideWindows];
  const auto* w = static_cast<const HideWindow*>(windows.data);
  for (int32_t i = 0; i < windows.count; ++i) {
    if (FrameInWindow(fMotionFrame, WindowFrame(w[i].iStart), WindowFrame(w[i].iEnd))) return true;
  }
  return false;
}

void CCharacter::LateUpdateBegin() {  // 9
  bool visible = true;
  const bool locked = pPadBrain != nullptr && GetCharaStageServices().pad_brain_mode(pPadBrain) == 1;
  float extra = 0.0f;
  if (bIgnoreSlowMotion == 0 && pCamera != nullptr) {
    const float d = iAction == 6 ? fCameraNearB : fCameraNearA;
    // The manager's current camera, whenever there is one.
    CCamera* camera = GetCharaCameraServices().current_camera(pCamera, nullptr, nullptr);
    if (camera != nullptr && d > 0.0f) {
      bool near = false, behind = false;
      TestCameraDistance(camera, d, &near, &behind, &extra);
      if (near || behind) visible = false;
    }
  }
  UpdateNearFade(visible, locked, extra);
  if (bIgnoreSlowMotion != 0) return;
  // The windows hide a shown character; a character they hid is shown again
  // once its frame leaves them (or its motion has none), and only then:
  // hiding by anyone else stays as it is.
  const bool windows = HasHideWindows();
  if ((windows && bVisible == 1) || bTimelineHidden_ != 0) {
    const bool hide = windows && InHideWindow();
    SetVisible(!hide);
    bTimelineHidden_ = hide ? 1 : 0;
  }
}

void CCharacter::RefreshPose() {  // 45
  if (bPoseRefresh != 0 && bIgnoreSlowMotion == 0) {
    const int body = GetBodyModelIndex();
    ModelInstance* instance = body >= 0 ? GetModel(body) : nullptr;
    if (instance != nullptr && pCurMotion != nullptr) {
      const float frame = instance->GetFrame(0);
      const float loop_start = instance->GetTrackLoopStart(0);
      const float end_frame = instance->GetEndFrame(0);
      const float speed = instance->GetSpeed(0);
      instance->ResetMotions();
      SetMotionOnEntry(body, pCurMotion, bCurMotionLoop != 0, loop_start, end_frame, speed, 0.0f, -1.0f, 0);
      instance->SetFrame(frame, 0);
    }
  }
  bPoseRefresh = 0;
}

// ------------------------------------------------------------- visibility

void CCharacter::ShowBonesOf(int entry, bool all) {
  const int count = GetBoneCount(entry);
  const int ido = all ? -1 : FindBone(entry, "ido");
  for (int bone = 0; bone < count; ++bone) SetBoneFlag(entry, bone, all || bone == ido ? 1 : 0);
}

void CCharacter::ShowSwitchedBones() {  // 104
  ShowBonesOf(GetBoneSwitchModelB(), true);
  ShowBonesOf(GetBoneSwitchModel(), true);
}

void CCharacter::SetVisible(bool visible) {  // 74
  if ((visible ? 1 : 0) == bVisible) return;
  const CharaEffectServices& fx = GetCharaEffectServices();
  if (visible) {
    ShowSwitchedBones();
    bPoseRefresh = 1;
    for (const int32_t handle : iStatusEffect) {
      if (handle >= 0) fx.show(handle);
    }
  } else {
    ShowBonesOf(GetBoneSwitchModelB(), false);
    ShowBonesOf(GetBoneSwitchModel(), false);
    for (const int32_t handle : iStatusEffect) {
      if (handle >= 0) fx.hide(handle);
    }
  }
  bVisible = visible ? 1 : 0;
}

bool CCharacter::IsShown() { return fHideTime > 0.0f ? false : CCast::IsShown(); }  // 44

// ------------------------------------------------------------------ draws

void CCharacter::Draw(const Matrix44& view, const Matrix44& projection) {  // 12
  if (bVisible == 0 || IsDrawnInSecondPass()) return;
  DrawModels(view, projection);
  if (bAppeared != 0 && !IsDefeated() && bDrawHpBar != 0 && bIgnoreSlowMotion == 0)
    DrawHpBar(view, projection);
}

void CCharacter::DrawPassB(const Matrix44& view, const Matrix44& projection) {  // 14
  if (bVisible != 0 && IsDrawnInSecondPass()) DrawModels(view, projection);
}

void CCharacter::DrawPassC(const Matrix44&, const Matrix44&) {}  // 15

void CCharacter::DrawModels(const Matrix44& view, const Matrix44& projection) {  // 46
  const bool faded = ApplyFadeShaderValues();
  CCast::Draw(view, projection);
  if (faded) ResetFadeShaderValue();
}

void CCharacter::DrawHpBar(const Matrix44& view, const Matrix44& projection) {  // 47
  // Facing the camera: the view's rotation undone, at the bar's centre.
  Matrix44 world;
  SetIdentityMatrix(&world);
  for (int row = 0; row < 3; ++row) {
    const float* v = &view.r[0].x;
    float* w = &world.r[row].x;
    for (int col = 0; col < 3; ++col) w[col] = v[col * 4 + row];
  }
  world.r[3] = {position_.x, position_.y + GetScaledHeight() + 5.0f, position_.z, 1.0f};

  SetPrimitiveVertexType(kPrimitiveColoured);
  SetPrimitiveMode(kPrimitiveQuads);
  SetPrimitiveWorldMatrix(&world);
  SetPrimitiveViewMatrix(&view);
  SetPrimitiveProjMatrix(&projection);

  const float max_hp = fMaxHp;
  const float split = max_hp != 0.0f ? -30.0f + 60.0f * fHp / max_hp : -30.0f;
  float quads[8][7];
  int count = 0;
  const auto quad = [&](float x0, float x1, float r, float g, float b) {
    // Wound to face the camera under the default culling.
    const float corners[4][2] = {{x0, 1.5f}, {x0, -1.5f}, {x1, 1.5f}, {x1, -1.5f}};
    for (const auto& c : corners) {
      float* v = quads[count++];
      v[0] = c[0];
      v[1] = c[1];
      v[2] = 0.0f;
      v[3] = r;
      v[4] = g;
      v[5] = b;
      v[6] = 1.0f;
    }
  };
  if (fHp != 0.0f) quad(-30.0f, split, 0.6f, 1.0f, 0.2f);
  if (fHp != max_hp) {
    if (IsCharacterDead(this)) {
      quad(split, 30.0f, 0.3f, 0.0f, 0.0f);
    } else {
      quad(split, 30.0f, 1.0f, 0.0f, 0.0f);
    }
  }
  if (count > 0) DrawPrimitives(quads, count);
}
