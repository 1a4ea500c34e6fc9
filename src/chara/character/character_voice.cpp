// A character's voices, sounds and effects, its fades, the hiding near the
// camera and the field effects of its actions.
#include <cmath>

#include "chara/camera_services.h"
#include "chara/chara_helpers.h"
#include "chara/character/character.h"
#include "chara/effect_services.h"
#include "chara/facial_controller.h"
#include "chara/stage_services.h"
#include "graphics/camera.h"
#include "sound/sound_front.h"
#include "sound/stage_sound.h"
#include "system/frame_time.h"
#include "system/name_hash.h"
#include "system/random.h"

namespace {

// Where a character placed by the camera's test hides: over the first half
// value A rises, over the second value B.
constexpr float kNearFadeTime = 7.5f;
constexpr float kNearFadeHalf = 3.75f;
// The eye this far beyond the radius brings a hidden character back at once.
constexpr float kNearFadeFar = 600.0f;
constexpr float kVanishTime = 30.0f;
constexpr float kUndimTime = 10.0f;

}  // namespace

// ------------------------------------------------------------------ voices

void CCharacter::SetupVoice() {  // 58
  pVoiceSet = GetActVoicePlayer(true, uNameHash);
  // Set even when no voice player was found, which is why the play methods test the pointer as
  // well.
  bVoiceReady = 1;
  const int bone = FindBodyBoneByName("head");
  // A body without a head bone speaks from bone 0, so the index is never negative.
  iVoiceBone = bone >= 0 ? bone : 0;
}

bool CCharacter::PlayVoiceVariant(int voice_id, int priority) {  // 59
  if (bVoiceReady == 0 || pVoiceSet == nullptr) return false;
  VoicePlacement placement;
  GetVoicePosition(&placement);
  // The handle is overwritten even on failure, so after a refused voice it holds -1 and no longer
  // names the previous one.
  iCurVoice = pVoiceSet->PlayCueIndex(voice_id, &placement, priority);
  return iCurVoice != -1;
}

bool CCharacter::PlayVoice(int voice_row, int priority) {  // 60
  if (pVoiceSet == nullptr) return false;
  VoicePlacement placement;
  GetVoicePosition(&placement);
  iCurVoice = pVoiceSet->PlayAction(voice_row, &placement, priority);
  return iCurVoice != -1;
}

bool CCharacter::PlayVoiceOfKind(int voice_kind, int priority) {  // 61
  // The null test cannot be left to PlayVoice, because the voice set is already used here to turn
  // the kind into a row.
  if (pVoiceSet == nullptr) return false;
  return PlayVoice(pVoiceSet->GetActionRow(voice_kind), priority);
}

void CCharacter::GetVoicePosition(VoicePlacement* out) {  // 215
  if (out == nullptr) return;
  Matrix44 m;
  GetBodyBoneMatrix(&m, iVoiceBone);
  // The fourth matrix row is the bone's translation, which places the voice at the bone.
  out->position = m.r[3];
  // The front comes from the yaw alone: yaw 0 faces along z, a quarter turn along x. Pitch and
  // roll do not tilt it.
  out->front = {std::sin(rotation_.y), 0.0f, std::cos(rotation_.y), 0.0f};
  out->ownerKey = static_cast<uint32_t>(iAppearSerial);
  // The character the camera follows is heard without placement, in line with the null positions
  // used for its sounds.
  out->positional = IsCameraFocus() ? 0 : 1;
}

bool CCharacter::IsVoiceBusy() { return pVoiceSet != nullptr && pVoiceSet->IsPlaying(); }

void CCharacter::StartSpeaking() {
  if (FacialController* facial = GetFacialController()) facial->SetMouthOverride();
}

void CCharacter::StopSpeaking() {
  if (FacialController* facial = GetFacialController()) facial->ClearMouthOverride();
}

// ------------------------------------------------------------------ sounds

int CCharacter::PlaySoundAt(int cue, int play_kind, const Float4* position, const Float4* rotation) {  // 90
  // The followed character is heard as the listener itself.
  if (IsCameraFocus()) position = rotation = nullptr;
  // The leading colons are needed: without them the name would find this member instead of the
  // free function.
  return ::PlaySoundAt(static_cast<CueId>(cue), play_kind, position != nullptr ? &position->x : nullptr,
                       rotation != nullptr ? &rotation->x : nullptr);
}

int CCharacter::PlayVoiceAt(const char* name, int play_kind, const Float4* position,
                            const Float4* rotation) {  // 91
  if (name == nullptr) return -1;
  const CueId cue = FindActionCueId(name);
  // An unknown name gives the same -1 as a null one, so callers have one failure value to test
  // before keeping the handle.
  if (cue < 0) return -1;
  if (IsCameraFocus()) position = rotation = nullptr;
  // The caller keeps the answer to stop the voice later: it must name the
  // sound slot that plays, not a request that starts next frame.
  return PlayTrackedSoundAt(cue, play_kind, position != nullptr ? &position->x : nullptr,
                            rotation != nullptr ? &rotation->x : nullptr);
}

// ----------------------------------------------------------------- effects

void CCharacter::GetEffectColour(int effect_id, int channel, Float4* out) const {
  // Without a motion set the output stays untouched, so a spawn request keeps the colour it was
  // initialised with. Past this point the result is white unless an entry matches.
  if (pMotionSet == nullptr || out == nullptr) return;
  switch (channel) {
    // Channels 32 to 35 draw one of the real channels 0 to 2 at random: 32 picks from 0 and 1, 33
    // from 1 and 2, 34 from 0 and 2, and 35 from all three.
    case 32:
      channel = RandomBit() != 0 ? 0 : 1;
      break;
    case 33:
      channel = RandomBit() != 0 ? 1 : 2;
      break;
    case 34:
      channel = RandomBit() != 0 ? 0 : 2;
      break;
    case 35:
      // The first draw gives channel 0 about a third of the time; a second, even draw splits the
      // rest between 1 and 2.
      if (GetGameRandom()->RangeInt(0, 100) < 33) {
        channel = 0;
      } else {
        channel = GetGameRandom()->RangeInt(0, 100) < 50 ? 1 : 2;
      }
      break;
    default:
      break;
  }
  *out = {1.0f, 1.0f, 1.0f, 1.0f};
  if (channel < 0 || channel > 2) return;
  int32_t count = pMotionSet->iColourCount;
  // The stored count is capped at the array's capacity so that the search cannot read past its
  // end.
  if (count > kEffectColourCapacity) count = kEffectColourCapacity;
  for (int32_t i = 0; i < count; ++i) {
    const EffectColour& entry = pMotionSet->colours[i];
    if (entry.iEffectKey != effect_id) continue;
    // The components are 16 bits wide but 255 means full strength, so 51 gives 0.2 and 510 gives
    // 2, brighter than white.
    const uint16_t* c = entry.colours[channel];
    *out = {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
    return;
  }
}

int CCharacter::SpawnEffect(int effect_id, int attachment, const Float4* scale, int colour_channel,
                            uint8_t flag) {  // 92
  EffectPlayRequest request;
  // The defaults must come first, since the assignments below replace some of them. A null scale
  // keeps the default one.
  InitCastEffectRequest(&request, this);
  request.effect_id = effect_id;
  request.model_entry = GetBodyModelIndex();
  request.bone = attachment;
  request.kind = flag;
  if (scale != nullptr) request.scale = *scale;
  GetEffectColour(effect_id, colour_channel, &request.colour);
  return PlayEffect(request);
}

int CCharacter::SpawnEffectAt(int effect_id, const Float4& position, const Float4* rotation,
                              const Float4* scale, int colour_channel, uint8_t flag) {  // 93
  EffectPlayRequest request;
  InitCastEffectRequest(&request, this);
  request.effect_id = effect_id;
  request.position = position;
  // Rotation and scale are optional; a null leaves the request's initial value in place.
  if (rotation != nullptr) request.rotation = *rotation;
  if (scale != nullptr) request.scale = *scale;
  request.kind = flag;
  GetEffectColour(effect_id, colour_channel, &request.colour);
  return PlayEffect(request);
}

void CCharacter::StopEffect(int handle, bool now) {  // 94
  if (now) {
    StopEffectNow(handle, 1);
  } else {
    StopEffectLetFinish(handle, 1);
  }
}

int CCharacter::SpawnEffectOnBone(int effect_id, int model_row, uint32_t bone_hash) {
  if (effect_id < 0) return -1;
  EffectPlayRequest request;
  InitCastEffectRequest(&request, this);
  request.effect_id = effect_id;
  // A hash of 0 means no bone: the effect is placed at the character's position and rotation as
  // they are at this moment.
  if (bone_hash != 0) {
    request.model_entry = model_row;
    request.bone = FindBoneByHash(model_row, bone_hash);
  } else {
    request.position = position_;
    request.rotation = rotation_;
  }
  return PlayEffect(request);
}

void CCharacter::StartHipsEffect() {
  // The old effect has to go first, because the new handle overwrites the one field that could
  // still stop it.
  StopHipsEffect(false);
  iHipsEffect = SpawnEffectOnBone(kHipsEffectData, GetBodyModelIndex(), HashName("hips"));
}

void CCharacter::StopHipsEffect(bool keep) {
  if (keep) return;
  const CharaEffectServices& effects = GetCharaEffectServices();
  // A handle the controller has given to another effect is left alone.
  if (iHipsEffect >= 0 && effects.get_data(iHipsEffect) == kHipsEffectData) effects.stop_now(iHipsEffect, 0);
  // Forgotten even when nothing was stopped, so a second call finds no handle and does nothing.
  iHipsEffect = -1;
}

// ------------------------------------------------------------------- fades

void CCharacter::StartFadeFromOne(float end_time, float start_time) {
  // The value begins at the starting end, so it holds 1 until the start time. With start 10 and
  // end 30 it is still 1 at 10, 0.5 at 20 and 0 at 30.
  colourFade = {1, 0.0f, start_time, end_time, 1.0f, 0.0f, 1.0f};
}

void CCharacter::StartFadeFromZero(float end_time, float start_time) {
  colourFade = {1, 0.0f, start_time, end_time, 0.0f, 1.0f, 0.0f};
}

void CCharacter::StartFadeFromCurrent(float end_time, float start_time) {
  // The right side is built before the assignment, so it reads the value of the fade being
  // replaced and the new one continues without a jump.
  colourFade = {1, 0.0f, start_time, end_time, colourFade.fValue, 0.0f, colourFade.fValue};
}

// The timer advances by the character's step time and stops exactly at the end time. That makes
// the last ratio exactly 1, so the value lands on its goal and the comparison at the bottom can
// use equality.
void CCharacter::UpdateColourFade() {  // 209
  ColourFade& f = colourFade;
  if (f.bActive == 0) return;
  if (f.fEndTime > f.fTimer) {
    f.fTimer += fStepTime;
    if (f.fTimer > f.fEndTime) f.fTimer = f.fEndTime;
  }
  const float since = f.fTimer - f.fStartTime;
  if (since >= 0.0f) {
    const float length = f.fEndTime - f.fStartTime;
    // A fade of no length is at its end value once its time has come.
    f.fValue = length > 0.0f ? since / length * (f.fTo - f.fFrom) + f.fFrom : f.fTo;
  }
  // Only a fade to 0 switches itself off. One that ends at 1 stays active, so
  // ApplyFadeShaderValues goes on showing it until another fade replaces it.
  if (f.fValue == f.fTo && f.fTo == 0.0f) f.bActive = 0;
}

void CCharacter::StartVanish() { vanishFade = {1, 0, 0.0f, kVanishTime}; }

// A finished vanish keeps its active flag and its full timer, so the shader values stay at their
// end instead of dropping back.
void CCharacter::UpdateVanish() {
  VanishFade& v = vanishFade;
  if (v.bActive == 0 || v.bDone != 0 || !(v.fTimer < v.fDuration)) return;
  v.fTimer += fStepTime;
  if (v.fTimer >= v.fDuration) {
    v.bDone = 1;
    v.fTimer = v.fDuration;
  }
}

// The first flag covers two cases: the body lies outside the view cone, or it is closer to the eye
// than d. The second flag can only come together with the first, since its cosine limit is the
// lower one.
void CCharacter::TestCameraDistance(CCamera* camera, float d, bool* off_view, bool* far_off,
                                    float* eye_distance) {  // 41
  *off_view = *far_off = false;
  Float4 eye{0.0f, 0.0f, 0.0f, 0.0f}, target{0.0f, 0.0f, 0.0f, 0.0f};
  if (camera != nullptr) {
    camera->GetEye(&eye);
    camera->GetTarget(&target);
  }
  const Float4 centre{position_.x, position_.y + GetHalfHeight(), position_.z, 0.0f};
  Float4 to_centre{centre.x - eye.x, centre.y - eye.y, centre.z - eye.z, 0.0f};
  *eye_distance = std::sqrt(LengthSquared3(&to_centre));
  Float4 axis{target.x - eye.x, target.y - eye.y, target.z - eye.z, 0.0f};
  NormalizeVector3(&axis, &axis);
  // This overwrites the vector in place, so the eye distance had to be taken from it before.
  NormalizeVector3(&to_centre, &to_centre);
  const float cosine = DotVectors3(&axis, &to_centre);
  if (cosine < 0.15f) *far_off = true;
  // A cosine of 0.5 is 60 degrees off the camera's axis, and 0.15 is about 81 degrees.
  if (cosine < 0.5f) {
    *off_view = true;
    return;
  }
  const Float4 head{position_.x, position_.y + GetHeight(), position_.z, 0.0f};
  // Testing top, middle and base catches a tall body whose middle is far enough away while its
  // head is next to the eye. Squares are compared to save the roots.
  for (const Float4& p : {head, centre, position_}) {
    const Float4 rel{p.x - eye.x, p.y - eye.y, p.z - eye.z, 0.0f};
    if (LengthSquared3(&rel) < d * d) {
      *off_view = true;
      return;
    }
  }
}

// The timer is the whole state: it rises while the caller reports the character as not visible and
// falls while visible, so a fade reversed halfway runs back from where it stood. It uses the frame
// time, not the character's step time.
void CCharacter::UpdateNearFade(bool visible, bool, float eye_distance) {  // 210
  NearFade& n = nearFade;
  n.bActive = 0;
  const float f = GetFrameTime();
  if (!visible) {
    n.fTimer += f;
  } else if (eye_distance > GetRadius() + kNearFadeFar) {
    n.fTimer = 0.0f;
  } else {
    n.fTimer -= f;
  }
  if (n.fTimer < 0.0f) n.fTimer = 0.0f;
  if (n.fTimer > kNearFadeTime) {
    n.fTimer = kNearFadeTime;
    SetVisible(false);
  } else {
    SetVisible(true);
  }
  // The two values run one after the other: at timer 1.875 A is 0.5 and B is 0, at 5 A is 1 and B
  // is about 0.33.
  n.fValueA = n.fTimer > kNearFadeHalf ? 1.0f : n.fTimer / kNearFadeHalf;
  n.fValueB = n.fTimer < kNearFadeHalf ? 0.0f : (n.fTimer - kNearFadeHalf) / kNearFadeHalf;
  n.bActive = n.fTimer > 0.0f ? 1 : 0;
}

bool CCharacter::ApplyFadeShaderValues() {
  const Float4 neutral{1.0f, 1.0f, 1.0f, 0.0f};
  const float a = colourFade.bActive == 1 ? colourFade.fValue : 0.0f;
  float y = 0.0f, w = 0.0f;
  const bool vanish = vanishFade.bActive == 1;
  const bool near = nearFade.fTimer > 0.0f;
  // A vanish takes precedence over the near fade and drives both values together, where the near
  // fade staggers them. A vanish of no length counts as complete, which avoids dividing by 0.
  if (vanish) {
    y = w = vanishFade.fDuration > 0.0f ? vanishFade.fTimer / vanishFade.fDuration : 1.0f;
  } else if (near) {
    y = nearFade.fValueA;
    w = nearFade.fValueB;
  }
  SetShaderVectorA(neutral);
  SetShaderVectorB(neutral);
  // The colour fade fills x and z while the vanish or near fade fills y and w, so the two can show
  // at once. The result tells the caller whether one of them is in force.
  SetShaderVectorC(Float4{a, y, a, w});
  return colourFade.bActive == 1 || vanish || near;
}

void CCharacter::ResetFadeShaderValue() { SetShaderVectorC(Float4{0.0f, 0.0f, 0.0f, 0.0f}); }

// ----------------------------------------------------------- field effects

void CCharacter::DimField(const Float4& colour, float time) {
  // The flag is set even without a field controller, so it records that dimming was asked for;
  // UndimField clears it under the same condition.
  bFieldDimmed = 1;
  if (pFieldCtrl != nullptr) GetCharaStageServices().fade_colour_to(pFieldCtrl, colour, time);
}

void CCharacter::UndimField() {
  if (pFieldCtrl != nullptr) GetCharaStageServices().fade_to_normal_colour(pFieldCtrl, kUndimTime);
  bFieldDimmed = 0;
}

void CCharacter::StartFieldBlur() {
  bFieldBlur = 1;
  // The character passes itself along as the one the blur is started for; ending it needs the
  // field controller alone.
  if (pFieldCtrl != nullptr) GetCharaStageServices().start_focus_blur(pFieldCtrl, this);
}

void CCharacter::EndFieldBlur() {
  bFieldBlur = 0;
  if (pFieldCtrl != nullptr) GetCharaStageServices().end_focus_blur(pFieldCtrl);
}
