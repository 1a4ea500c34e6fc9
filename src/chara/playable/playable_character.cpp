// CPlayableCharacter: construction, the life-cycle overrides and the small
// operations. Loading and the budgets are in playable_character_load.cpp.
#include "chara/playable/playable_character.h"

#include <algorithm>
#include <cstring>

#include "cast/model_instance.h"
#include "chara/camera_services.h"
#include "chara/data/chara_tables.h"
#include "chara/facial_controller.h"
#include "game/session_state.h"
#include "sound/sound_front.h"
#include "sound/stage_sound.h"
#include "system/vector_math.h"

namespace {

// Model entry numbers for GetModel and ResetMotions.
constexpr int kHairEntry = 0;
constexpr int kHeadEntry = 1;
constexpr int kBodyEntry = 2;
constexpr int kAbilityFullFormGauge = 4;
constexpr float kFullFormGauge = 100.0f;

}  // namespace

CPlayableCharacter::CPlayableCharacter() {
  // Leaves iShownStage at 0, which would name a stage, so the constructor sets it to -1 afterwards
  // for none waiting.
  ClearOwnMembers();
  iBreakStage = 0;
  iShownStage = -1;
  for (CTexture& t : breakTextures) t.Init();
}

CPlayableCharacter::~CPlayableCharacter() {
  ClearOwnMembers();
  // Works after the clearing because ClearOwnMembers does not touch the texture objects.
  ReleaseBreakTextures();
}

// Zero is not the idle value of every member: the timed sounds and iShownStage use -1 for free or
// none, so callers that go on using the object set those afterwards.
void CPlayableCharacter::ClearOwnMembers() {
  iCostumeId = 0;
  pContext = nullptr;
  iGroundKind = 0;
  std::memset(timedSounds, 0, sizeof timedSounds);
  mHead = Matrix44{};
  vScriptedMoveDir = Float4{};
  vRimDirection = Float4{};
  std::memset(cFormByte, 0, sizeof cFormByte);
  uFlags = 0;
  pFacial = nullptr;
  pLinkedForm = nullptr;
  std::memset(savedRimBlock, 0, sizeof savedRimBlock);
  bDrawParts = 0;
  effectRequest = EffectPlayRequest{};
  iBreakStage = 0;
  iShownStage = 0;
  bDefeatedMark = 0;
  pBreakTable = nullptr;
  std::memset(breakTableCopy, 0, sizeof breakTableCopy);
  pEffectTexture = nullptr;
}

void CPlayableCharacter::ReleaseBreakTextures() {
  for (CTexture& t : breakTextures) t.Release();
}

int CPlayableCharacter::BreakStageCount() const {
  if (pBreakTable == nullptr) return 0;
  int32_t count = 0;
  // The count is the first four bytes of a byte table, copied out so that the table needs no
  // alignment. The clamp keeps later indexing within three stages: a stored 5 gives 3, a stored -1
  // gives 0.
  std::memcpy(&count, pBreakTable, sizeof count);
  return std::clamp(count, 0, kBreakStages);
}

// --------------------------------------------------------------- life cycle

void CPlayableCharacter::Reset() {  // 1
  // Also drops the facial controller, linked form and context, so an owner has to set them after
  // Reset, not before.
  ClearOwnMembers();
  CCharacter::Reset();
  SetRadius(kRadius);
  pEffectTexture = nullptr;
  bDrawParts = 1;
  // A zeroed slot would look like cue 0 in use, and Restart would stop that cue.
  for (TimedSound& s : timedSounds) s = TimedSound{-1, 0, -1.0f};
  uFlags = 0;
  vRimDirection = Float4{0.0f, 0.0f, 1.0f, 0.0f};
  physics.Init();
  ClearFlag(kCastActive);
  iBreakStage = 0;
  iShownStage = -1;
}

void CPlayableCharacter::Release() {  // 2
  physics.Release();
  CCharacter::Release();
  ReleaseBreakTextures();
  // With the table forgotten, BreakStageCount answers 0 and ResetGauges no longer selects a stage.
  pBreakTable = nullptr;
  pEffectTexture = nullptr;
}

void CPlayableCharacter::Update(float dt) {  // 3
  CCharacter::Update(dt);
  StepPhysics(dt);
}

void CPlayableCharacter::PostUpdate() {  // 8
  // Runs once per body switch. The old model's motions and buffers are reset, and the new one gets
  // a skeleton before the base PostUpdate. Either model may be missing; the index is still taken
  // over, so the switch is not repeated next frame.
  if (iBoneSwitchModel != iBodyModel) {
    if (ModelInstance* old = GetModel(iBoneSwitchModel)) {
      old->ResetMotions();
      old->ResetBuffers();
    }
    if (ModelInstance* now = GetModel(iBodyModel)) {
      now->UpdateSkeleton(GetBoneFlags(iBodyModel));
      now->EndFrame();
    }
    iBoneSwitchModel = iBodyModel;
  }
  if (bDrawHpBar != 0) UpdateGaugeBar();
  CCharacter::PostUpdate();
  // Comes last, after the frame's other work, because it changes which half the draw thread reads.
  physics.SwapBuffers();
}

void CPlayableCharacter::UpdateWorldMatrix() {  // 22
  if (bIgnoreSlowMotion != 0) {
    MakeWorldMatrix(&world_, &scale_, &vStoredCameraRot, &vStoredCameraPos);
  } else {
    CCharacter::UpdateWorldMatrix();
  }
  const float lift = GetDrawLift();
  // Row 3 holds the translation. A lift of 1 or less adds nothing, while 12 raises the character
  // by 12 units; GetDrawLift gives 0 unless a derived class overrides it.
  if (lift > 1.0f && GetGameMode() != 3) world_.r[3].y += lift;
}

void CPlayableCharacter::OnModelAnimated(int entry, float dt) {  // 23
  if (ModelInstance* m = GetModel(entry)) {
    const float last = m->GetMatAnim().GetEndFrame(0);
    // Holds the material animation on its last frame when the motion is longer: motion frame 50
    // with an end of 30 gives 30.
    m->SetMatAnimFrame(std::min(GetCurrentMotionFrame(), last));
  }
  CCharacter::OnModelAnimated(entry, dt);
}

void CPlayableCharacter::Appear() {  // 48
  CCharacter::Appear();
  OnSetup();
  // Done last, so it replaces whatever world matrix the base Appear or OnSetup left.
  SetIdentityMatrix(&world_);
}

void CPlayableCharacter::SetupState() {  // 51
  // The flag also marks a stage event, so it is tested before it is cleared below. With no break
  // action waiting the index is -1, and Restart then clears no request.
  if (bIgnoreSlowMotion != 0) Restart(GetPendingBreakAction(), 0, 0, true, true);
  CCharacter::SetupState();
  bAppeared = 1;
  // Needed even after Restart, which returns before clearing the flag when there is no body model.
  SetIgnoresSlowMotion(0);
  bSwitchedOut = 0;
  fBrainPauseTime = 0.0f;
  fHideTime = 0.0f;
  fInvincibleTime = 0.0f;
  StartAction(0, 0, nullptr, -1, false);
  OnSetup();
  fDeadTime = 0.0f;
}

void CPlayableCharacter::ResetGauges() {  // 52
  CCharacter::ResetGauges();
  const int stages = BreakStageCount();
  // A costume whose row has no durability starts at its last stage, so three stages select stage
  // 2. Costume 0 means none and skips the lookup.
  if (stages > 0 && iCostumeId != 0 && FindCostumeRow(static_cast<uint32_t>(iCostumeId)).iDurability == 0) {
    SelectBreakStage(stages - 1);
  } else {
    iBreakStage = 0;
  }
  iShownStage = -1;
  bDefeatedMark = 0;
  // Follows the base reset so that the full gauge is the value that stays.
  if (HasAbility(kAbilityFullFormGauge)) fFormGauge = kFullFormGauge;
}

void CPlayableCharacter::Restart(int break_index, int, int, bool stop_sounds, bool full) {  // 20
  // Index 0 clears bit 2 and index 1 clears bit 3. The upper bound keeps the shift below 32, where
  // it would be undefined; -1 clears nothing.
  if (break_index >= 0 && break_index + kBreakRequestFirst < 32) {
    uRequestFlags &= ~(1u << (break_index + kBreakRequestFirst));
  }
  // The request is already cleared at this point, but without a body model the sounds, camera,
  // effects and physics stay as they are.
  if (GetModel(kBodyEntry) == nullptr) return;
  ResetMotions(kBodyEntry);
  ResetMotions(kHairEntry);
  ResetMotions(kHeadEntry);
  if (ModelInstance* head = GetModel(kHeadEntry)) {
    head->GetMatAnim().Reset();
    head->AttachMatAnim();
  }
  SetIgnoresSlowMotion(0);
  ResumeAllSounds();
  if (stop_sounds) {
    for (TimedSound& s : timedSounds) {
      // A sound with iOwner 1 plays on unless full is set. Its slot is freed either way, so a
      // later Restart can no longer stop it.
      if (s.iCue >= 0 && (full || s.iOwner == 0)) StopCueSlotNow(s.iCue);
      s.iCue = -1;
      s.iOwner = 0;
    }
  }
  if (full && pVoiceSet != nullptr) pVoiceSet->Stop();
  const CharaCameraServices& cameras = GetCharaCameraServices();
  if (pCamera != nullptr) {
    cameras.clear_stream(pCamera);
    cameras.choose_mode(pCamera, false);
  }
  const CharaEffectServices& effects = GetCharaEffectServices();
  effects.show_type_one();
  effects.resume_all();
  if (pCamera != nullptr && IsCameraFocus()) cameras.stop_current(pCamera);
  // Parameters are reread before the pose reset, and both follow the motion rewind, so the chains
  // start from the rewound pose with current values.
  LoadPhysicsParams();
  ResetPhysicsPose(1);
}

void CPlayableCharacter::PrepareForScene() {  // 16
  StopEffectsAndSounds(true);
  Setup();
  // Until this is cleared, UpdateWorldMatrix builds from the stored view points, and SetupState
  // treats the character as leaving a stage event.
  SetIgnoresSlowMotion(1);
  ReturnToIdle();
}

void CPlayableCharacter::Disappear(bool unused) {  // 73
  CCharacter::Disappear(unused);
  // Makes IsDefeated true whatever the hit points are; ResetGauges takes the mark back.
  bDefeatedMark = 1;
}

// ------------------------------------------------------- own slots

void CPlayableCharacter::EnterIdle() { StartAction(0, 0, nullptr, -1, false); }  // 0
void CPlayableCharacter::EnterIdleAlt() { EnterIdle(); }                         // 1

// ------------------------------------------------------ forwarding overrides

bool CPlayableCharacter::OnAttackLanded(CCast* hit, CAtkObj* attack) {  // 62
  return CCharacter::OnAttackLanded(hit, attack);
}
int CPlayableCharacter::ReservedA() { return CCharacter::ReservedA(); }            // 71
void CPlayableCharacter::AddHp(float amount) { CCharacter::AddHp(amount); }        // 79
void CPlayableCharacter::ShowSwitchedBones() { CCharacter::ShowSwitchedBones(); }  // 104
CCharacter* CPlayableCharacter::GetOtherForm() {                                   // 105
  // CCharacter is a virtual base, so the conversion needs the linked object to be still alive; a
  // stale pointer fails here, not only when used.
  return pLinkedForm != nullptr ? static_cast<CCharacter*>(pLinkedForm) : nullptr;
}
void CPlayableCharacter::StepTimelines() { CCharacter::StepTimelines(); }  // 161
void CPlayableCharacter::UpdateLateEffects() {                             // 162
  CCharacter::UpdateLateEffects();
  OnLateUpdate();
}
bool CPlayableCharacter::HasFacialPatterns() { return pFacial != nullptr && pFacial->IsLoaded(); }  // 207

// ------------------------------------------------------ plain operations

void CPlayableCharacter::SelectFacial(int n) {
  if (pFacial != nullptr) pFacial->SelectByIndex(n, true);
}

int CPlayableCharacter::GetSwitchRequest() const {
  // Flag 0 wins when both are set, so a value of 3 answers 0.
  if ((uRequestFlags & 1u) != 0) return 0;
  if ((uRequestFlags & 2u) != 0) return 1;
  return -1;
}

// The mask covers bits 0 and 1 only, so waiting break actions in bits 2 and 3 survive.
void CPlayableCharacter::ClearSwitchRequests() { uRequestFlags &= ~3u; }

// The answer is the index Restart expects. With both bits set it is 0, and after Restart clears
// that bit the next call answers 1.
int CPlayableCharacter::GetPendingBreakAction() const {
  if ((uRequestFlags & (1u << kBreakRequestFirst)) != 0) return 0;
  if ((uRequestFlags & (1u << (kBreakRequestFirst + 1))) != 0) return 1;
  return -1;
}

void CPlayableCharacter::CopyPoseFrom(CPlayableCharacter& other) {
  Matrix44 world;
  other.GetWorldMatrix(&world);
  SetWorldMatrix(world);
  SetSceneMatrix(other.mHead);
  // Matrices only: the skeleton poses of the models are shared through PoseModelsFrom.
  std::copy(std::begin(other.mPartMatrixA), std::end(other.mPartMatrixA), std::begin(mPartMatrixA));
}

void CPlayableCharacter::PoseModelsFrom(CPlayableCharacter* source) {
  const int own[2] = {GetBodyModelIndex(), GetHairModelIndex()};
  // Pair 0 is the body and pair 1 the hair. The -1 placeholders are not looked up, since a null
  // source passes a null pose source, which returns the model to its own pose.
  const int theirs[2] = {source != nullptr ? source->GetBodyModelIndex() : -1,
                         source != nullptr ? source->GetHairModelIndex() : -1};
  for (int k = 0; k < 2; ++k) {
    ModelInstance* model = GetModel(own[k]);
    if (model != nullptr) model->SetPoseSource(source != nullptr ? source->GetModel(theirs[k]) : nullptr);
  }
}

float GetHpRatio(const CCharacter* character) {
  // Guards the division. The result is not clamped: 30 of 120 gives 0.25, and hit points above the
  // maximum give more than 1.
  if (character == nullptr || character->fMaxHp == 0.0f) return 0.0f;
  return character->fHp / character->fMaxHp;
}
