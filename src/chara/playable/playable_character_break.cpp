// The costume's break stages: hits wear the durability down, each share of
// it lost moves the costume one stage on (its meshes and textures are the
// drawing's business), the last stage can wait for a break action that
// applies it at its end, and the earlier ones show a break effect at once.
// The damage phase of the playable character lives here because it is
// what moves the stages.
#include <algorithm>
#include <cstdio>

#include "chara/effect_services.h"
#include "chara/playable/playable_character.h"
#include "chara/stage_services.h"
#include "game/progress.h"
#include "game/session_state.h"
#include "system/name_hash.h"

namespace {

constexpr int kBreakMotionBase = 32;  // the break action of stage u is motion u + 32
constexpr float kLastStageFormGauge = 50.0f;
constexpr float kDurabilityPerDamage = 0.5f;
constexpr float kLowHealthRatio = 0.4f;
constexpr int kStoryMode = 0;
constexpr uint32_t kSpecialFlag = 1u << 3;
constexpr int kCharacterNumbers = 10;

constexpr int32_t kBreakEffectFirst = 65;
constexpr int32_t kBreakEffectLast = 68;
constexpr const char* kEffectTextureName = "emd_tex_temp";
constexpr int kStageEventTextureSlot = 4;

// The break count of the character's number (its story counter A), raised
// in story play only; ids outside the ten characters have none.
void CountCostumeBreak(uint32_t name_hash) {
  if (GetGameMode() != kStoryMode) return;
  const int number = GetCharacterNumberByHash(name_hash);
  if (number < 0 || number >= kCharacterNumbers) return;
  SetStoryCounterA(number, GetStoryCounterA(number) + 1);
}

void BindEffectTexture(int slot, const TextureRecord* texture) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%02d", kEffectTextureName, slot);
  GetCharaEffectServices().bind_texture(name, texture);
}

}  // namespace

float CPlayableCharacter::GetBreakStep() {  // 19
  const int stages = BreakStageCount();
  // One stage or none: the whole durability is one share (and no division
  // by zero stages or a zero durability).
  if (stages < 2) return 1.0f;
  return 1.0f / static_cast<float>(stages - 1);
}

int CPlayableCharacter::ComputeBreakStage() {  // 17
  const int stages = BreakStageCount();
  if (stages <= 1 || fMaxDurability <= 0.0f) return 0;
  const float ratio = fDurability / fMaxDurability;
  const float step = GetBreakStep();
  int reached = 0;
  for (int i = std::max(iBreakStage, 0); i <= stages - 2; ++i) {
    const float threshold = std::clamp(1.0f - static_cast<float>(i + 1) * step, 0.0f, 1.0f);
    if (threshold >= ratio) reached = i + 1;
  }
  return reached;
}

void CPlayableCharacter::UpdateBreakStage() {  // 18
  const int stages = BreakStageCount();
  if (stages <= 1 || fMaxDurability <= 0.0f) return;
  const int last = stages - 1;
  if (iBreakStage >= last || iShownStage >= last) return;
  const int u = ComputeBreakStage();
  if (u <= iBreakStage) return;

  const CharaStageServices& stage = GetCharaStageServices();
  bool play_action = true;
  if (!HasMotion(u + kBreakMotionBase)) {
    play_action = false;
    stage.request_party_remark();
  }
  if (bDurabilityTaken != 0) {
    // The character's own move wore the costume down: no action, a voice.
    play_action = false;
    PlayVoice(10, 25);
    stage.request_party_remark();
    stage.play_break_announcement();
  }
  if (u < last) {
    play_action = false;
    stage.request_party_remark();
  }

  if (play_action) {
    // The party starts the break action; its end commits the stage.
    if (u - 1 > 0) uRequestFlags &= ~(1u << (u - 2 + kBreakRequestFirst));
    uRequestFlags |= 1u << (u - 1 + kBreakRequestFirst);
    iShownStage = u;
    stage.request_party_remark();
  } else {
    SetBreakStage(u);
    PlayBreakEffect();
  }
  CountCostumeBreak(uNameHash);
}

void CPlayableCharacter::SelectBreakStage(int stage) {  // 32
  const int stages = BreakStageCount();
  if (stages <= 0) return;
  iBreakStage = std::clamp(stage, 0, stages - 1);
  iShownStage = -1;
}

void CPlayableCharacter::SetBreakStage(int stage) {  // 213
  const int stages = BreakStageCount();
  if (fMaxDurability <= 0.0f || stages <= 0) return;
  iShownStage = stage;
  iBreakStage = std::clamp(stage, 0, stages - 1);
  if (iBreakStage == stages - 1) AddFormGauge(kLastStageFormGauge);
}

void CPlayableCharacter::CommitBreakStage() {  // 212
  if (iShownStage <= 0) return;
  SetBreakStage(iShownStage);
  iShownStage = -1;
}

void CPlayableCharacter::RepairBreakStage() {  // 214
  const int stages = BreakStageCount();
  if (fMaxDurability <= 0.0f || stages <= 1) return;
  iBreakStage -= 1;
  iShownStage = iBreakStage;
  iBreakStage = std::max(iBreakStage, 0);
  AddDurability(fMaxDurability * GetBreakStep());
}

void CPlayableCharacter::ApplyDamage() {  // 149
  const DamageRecord& r = damageRecord;
  if (r.bPending != 0 && fHp > 0.0f && fDurability > 0.0f) {
    AddDurability(-r.fDamage * kDurabilityPerDamage);
    bDurabilityTaken = 0;
  }
  UpdateBreakStage();
  const float before = GetHpRatio(this);
  CCharacter::ApplyDamage();
  const float after = GetHpRatio(this);
  if (before >= kLowHealthRatio && after < kLowHealthRatio) {
    GetCharaStageServices().play_low_health_announcement((uFlags & kSpecialFlag) != 0);
  }
}

void CPlayableCharacter::PlayBreakEffect() {
  if (pEffectTexture == nullptr) return;
  const CharaEffectServices& effects = GetCharaEffectServices();
  for (int32_t k = kBreakEffectFirst; k <= kBreakEffectLast; ++k) {
    if (effects.is_data_in_use(k)) continue;
    BindEffectTexture(k - kBreakEffectFirst, pEffectTexture);
    PlayEffectAtBone(k, HashName("lback"), 0, 1);
    return;
  }
}

void CPlayableCharacter::BindEffectTextureSlot4() {
  if (pEffectTexture != nullptr) BindEffectTexture(kStageEventTextureSlot, pEffectTexture);
}
