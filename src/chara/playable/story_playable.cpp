/*
 * Turns the playable character into a party member with a build, experience, battle records,
 * voices and an optional link to a second member. SetMemberId makes the link before LoadMember,
 * which uses it to choose the facial controller; ApplyBuild follows, since loading clears the
 * experience progress. InitStatus works out the status from level and build, both there and after
 * a level-up in AddExperience. While pLinkedMember is set, slow motion, view points, fades,
 * durability and drawing are passed on to that member too. Reset drops the link.
 */
#include "chara/playable/story_playable.h"

#include <algorithm>
#include <cstring>

#include "chara/data/chara_records.h"
#include "chara/data/chara_tables.h"
#include "chara/stage_services.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "game/session_state.h"
#include "sound/voice/chara_act_voice.h"

namespace {

constexpr float kNearDistance = 5.0f;
constexpr float kCollisionHeight = 160.0f;
constexpr float kShadowInset = 20.0f;
constexpr float kMaxFormGauge = 100.0f;
constexpr int kUnscoredAttackKind = 4;
constexpr int kExpOffEffect = 6;
constexpr int kExpTripleEffect = 5;
constexpr int kExpAbility = 6;
constexpr int kGainEffect = 7;
constexpr int kChanceEffect = 13;
constexpr int kDefaultVoicePriority = 10;
constexpr int kDefeatVoicePriority = 25;

bool IsIdIndex(uint32_t id, int index) { return id != 0 && id == GetCharacterIdName(index); }

// Rows that play even while the stage's end mutes action voices.
bool AlwaysPlays(int row) {
  return row == 0 || row == 9 || row == 10 || (row >= 14 && row <= 16) || (row >= 19 && row <= 25) ||
         (row >= 33 && row <= 35);
}

int32_t AddLimited(int32_t value, int32_t n, int32_t limit) {
  // Added in 64 bits because the sum may pass the 32-bit range before it is limited: 2000000000 +
  // 500000000 would overflow an int32_t. There is no lower limit.
  const int64_t sum = int64_t{value} + n;
  return static_cast<int32_t>(std::min<int64_t>(sum, limit));
}

}  // namespace

CStoryPlayable::CStoryPlayable() { ClearOwnFields(); }

CStoryPlayable::~CStoryPlayable() = default;

// Shared by the constructor and Reset. The linked member and its package are only forgotten, not
// released, so this class does not own them. The voice set and its ready mark are not touched
// here.
void CStoryPlayable::ClearOwnFields() {
  iExpNext = iExpProgress = iExpGained = 0;
  iPartyCounter = 0;
  fDamageTaken = fDamageDealt = 0.0f;
  iHitsTaken = iComboRecord = iDisappearCount = 0;
  pLinkedMember = nullptr;
  pLinkedPackage = nullptr;
  bLinked = 0;
  pCommonAttackData = nullptr;
  std::memset(iAccessory, 0, sizeof iAccessory);
}

// ------------------------------------------------------------- lifecycle

void CStoryPlayable::Reset() {  // 1
  CPlayableCharacter::Reset();
  ClearOwnFields();
}

void CStoryPlayable::SetMemberId(uint32_t id, CStoryPlayable* previous) {
  ApplyIdAbilities(id);
  // Only the characters at index 18 and 19 get a link, and only this side stores it. The previous
  // member must stay alive as long as the link does. In other cases an existing link is left in
  // place.
  if ((IsIdIndex(id, 18) || IsIdIndex(id, 19)) && previous != nullptr) {
    pLinkedMember = previous;
    pLinkedPackage = previous->GetCatAsset();
    bLinked = 1;
  }
}

void CStoryPlayable::ApplyIdAbilities(uint32_t id) {
  // Granted first and then taken away, so calling this again after CanTransform has become true
  // gives the ability back.
  AddAbility(kFormSwitchAbility);
  for (int character : {8, 9}) {
    if (IsIdIndex(id, character) && !CanTransform(character)) RemoveAbility(kFormSwitchAbility);
  }
}

int32_t CStoryPlayable::LoadMember(uint32_t id, const CharacterLoadOptions* options, uint8_t* buffer,
                                   int32_t budget) {
  iExpProgress = 0;
  SetFacialController(&facial);
  // The loader takes the remaining budget as the buffer's size, so a part
  // that does not fit is refused before it is placed past the budget.
  CharacterWorkBuffer work;
  work.data = buffer;
  work.size = buffer != nullptr ? std::max(budget, 0) : 0;
  const bool loaded = LoadResources(id, iLevel, options, buffer != nullptr ? &work : nullptr, nullptr);
  // A linked member ends up sharing the other's facial controller in place of its own, even when
  // the load failed.
  if (bLinked != 0 && pLinkedMember != nullptr) SetFacialController(pLinkedMember->GetFacialController());
  if (!loaded || (buffer != nullptr && work.used > budget)) return -1;
  return work.used;
}

void CStoryPlayable::ApplyBuild(const CharacterBuild& build) {
  SetLevel(build.iLevel);
  iExpProgress = build.iExp;
  SetEquipment(build);
  std::memcpy(iAccessory, build.iAccessory, sizeof iAccessory);
  std::memcpy(iSpecialAttack, build.iSkill, sizeof build.iSkill);
  // Comes last because InitStatus reads the level, equipment, accessories and special attacks
  // stored above.
  InitStatus(0);
}

void CStoryPlayable::Appear() {  // 48
  iExpGained = 0;
  // AddExperience refuses everything while this is 0, so a member has to appear before it can gain
  // experience.
  iExpNext = GetExpForLevel(uNameHash, iLevel);
  CPlayableCharacter::Appear();
  if (FacialController* controller = GetFacialController()) controller->SelectByIndex(0, true);
}

void CStoryPlayable::Disappear(bool unused) {  // 73
  CPlayableCharacter::Disappear(unused);
  SetRequestFlag(1);
  ++iDisappearCount;
}

void CStoryPlayable::ResetGauges() {  // 52
  CPlayableCharacter::ResetGauges();
  ResetBattleRecord();
}

void CStoryPlayable::ResetBattleRecord() {  // 33
  iPartyCounter = 0;
  fDamageTaken = fDamageDealt = 0.0f;
  iHitsTaken = iComboRecord = iDisappearCount = 0;
  atkCtrl.Reset(true);
}

void CStoryPlayable::PairSharedModels() {
  const bool second = IsIdIndex(uNameHash, 18) || IsIdIndex(uNameHash, 19);
  // The linked member takes its pose from this one, not the other way round. Characters 8 and 9
  // pass no source at all.
  if (second && bLinked != 0 && pLinkedMember != nullptr) {
    pLinkedMember->PoseModelsFrom(this);
  } else if (IsIdIndex(uNameHash, 8) || IsIdIndex(uNameHash, 9)) {
    PoseModelsFrom(nullptr);
  }
}

void CStoryPlayable::PrepareForScene() {  // 16
  StopEffectsAndSounds(true);
  PairSharedModels();
  Setup();
  SetIgnoresSlowMotion(1);
  ReturnToIdle();
  if (pLinkedMember != nullptr) {
    // SetIgnoresSlowMotion above has already reached the linked member, but its Setup runs after
    // that, so the flag is set once more.
    pLinkedMember->Setup();
    pLinkedMember->SetIgnoresSlowMotion(1);
    pLinkedMember->ReturnToIdle();
  }
}

// ---------------------------------------------------------------- status

void CStoryPlayable::InitStatus(int full) {  // 103
  if (!IsCharacterId(uNameHash) || full != 0) {
    CPlayableCharacter::InitStatus(full);
    return;
  }
  CharaStatusRecord kept;
  // The current values are saved before the record is overwritten, then put back under the new
  // maxima. With 450 HP, a level-up that raises the maximum from 500 to 600 leaves 450: it does
  // not heal.
  GetStatusRecord(&kept);
  CharaStatusRecord record = kept;
  CharacterBuild build{};
  build.iLevel = iLevel;
  build.iWeapon = partTable.iWeaponKey;
  build.iCostume = iCostumeId;
  std::memcpy(build.iAccessory, iAccessory, sizeof iAccessory);
  std::memcpy(build.iSkill, iSpecialAttack, sizeof build.iSkill);
  ComputeMemberStatus(uNameHash, build, &record);
  CopyStatusRecord(record);

  const LevelTableHead& head = GetLevelTableHead(uNameHash);
  SetPushShareB(static_cast<float>(head.sPushShareB) * ScaleRef().x);
  SetPushShareA(static_cast<float>(head.sPushShareA) * ScaleRef().x);
  SetRadius(static_cast<float>(head.iRadius));
  // Reads back the radius just set, so it must follow SetRadius: a radius of 50 gives a shadow of
  // 30.
  SetShadowSize(GetRadius() - kShadowInset);
  SetCameraNearA(kNearDistance);
  SetCameraNearB(kNearDistance);
  SetHeight(kCollisionHeight);
  iRewardValue = iLevel * 100;

  fHp = std::min(kept.fHp, fMaxHp);
  fSkillGauge = std::min(kept.fSkillGauge, fMaxSkillGauge);
  fFormGauge = std::min(kept.fFormGauge, kMaxFormGauge);
  fDurability = std::min(kept.fDurability, fMaxDurability);
  for (int i = 0; i < kBuildUps; ++i) {
    fBuildUpLimit[i] = fStatusResist;
    fBuildUp[i] = std::min(fBuildUp[i], fBuildUpLimit[i]);
  }
}

bool CStoryPlayable::AddExperience(int32_t n) {
  // False also comes back when experience was added but no level was gained; true means that a
  // level-up took place.
  if (n < 1 || iExpNext == 0 || IsAcce009Equipped()) return false;
  iExpGained = AddLimited(iExpGained, n, kMaxExp);
  iExpProgress = AddLimited(iExpProgress, n, kMaxExp);
  int32_t highest = kHighestLevel;
  int32_t lowest = 1;
  GetLevelRange(&highest, &lowest);
  bool rose = false;
  // One gain can cover several levels. With 250 points and needs of 100 and then 120, two levels
  // are gained and 30 points remain. At the highest level the need becomes 0, which ends the loop
  // and makes later calls return at once.
  while (iExpNext >= 1 && iExpProgress >= iExpNext) {
    iExpProgress -= iExpNext;
    iLevel = std::min(iLevel + 1, highest);
    iExpNext = iLevel < highest ? GetExpForLevel(uNameHash, iLevel) : 0;
    rose = true;
  }
  if (!rose) return false;
  InitStatus(0);
  if (iLevel > 98) GetCharaStageServices().grant_achievement(kLevelAchievement);
  return true;
}

float CStoryPlayable::GetExpRate() {
  // This effect overrides the others. Without it they multiply, so the triple effect and the
  // ability together give 3.6.
  if (HasEquipEffect(kExpOffEffect)) return 0.0f;
  float rate = 1.0f;
  if (HasEquipEffect(kExpTripleEffect)) rate *= 3.0f;
  if (HasAbility(kExpAbility)) rate *= 1.2f;
  return rate;
}

int CStoryPlayable::GetGainFactor() const { return HasEquipEffect(kGainEffect) ? 2 : 1; }
int CStoryPlayable::GetChanceFactor() const { return HasEquipEffect(kChanceEffect) ? 2 : 1; }

void CStoryPlayable::GetLevelRange(int32_t* highest, int32_t* lowest) {  // 199
  if (highest != nullptr) *highest = kHighestLevel;
  if (lowest != nullptr) *lowest = 1;
}

const void* CStoryPlayable::GetCommonAttackData() { return pCommonAttackData; }  // 106

// ---------------------------------------------------------------- damage

void CStoryPlayable::ApplyDamage() {  // 149
  // Both hit records are tallied before the base call at the end gets to process them. Being hit
  // also sets the combo timer to 0.
  if (damageRecord.bPending != 0) {
    fDamageTaken = std::min(fDamageTaken + damageRecord.fDamage, kMaxDamageRecord);
    iHitsTaken = std::min(iHitsTaken + 1, kMaxHitsRecord);
    atkCtrl.SetComboTimer(0.0f);
  }
  if (landedHits.bHitLanded != 0) {
    if (landedHits.iLastAttackType != kUnscoredAttackKind) AddSkillGauge(kSkillGaugePerHit);
    fDamageDealt = std::min(fDamageDealt + landedHits.fDamageDealt, kMaxDamageRecord);
  }
  const int32_t combo = static_cast<int32_t>(atkCtrl.GetComboHits());
  // The record follows a growing combo and falls back to 0 when the count drops. After 6, a count
  // of 3 first gives 0, and the next call with 3 stores 3. The saved flag only rises.
  if (combo != iComboRecord) {
    if (combo <= 1) {
      iComboRecord = 0;
    } else if (iComboRecord < combo) {
      iComboRecord = combo;
      if (GetFlagValue("MaxComboCnt") < combo) SetFlagValue("MaxComboCnt", combo);
    } else {
      iComboRecord = 0;
    }
  }
  CPlayableCharacter::ApplyDamage();
}

void CStoryPlayable::AddDurability(float amount) {  // 83
  CCharacter::AddDurability(amount);
  if (pLinkedMember == nullptr) return;
  // Naming the base class skips this override on the linked member, which would otherwise pass the
  // amount on to a link of its own. The break stage there is only raised, and the effect plays on
  // this member.
  pLinkedMember->CCharacter::AddDurability(amount);
  const int reached = pLinkedMember->ComputeBreakStage();
  if (pLinkedMember->iBreakStage < reached) {
    pLinkedMember->SetBreakStage(reached);
    PlayBreakEffect();
  }
}

void CStoryPlayable::OnFormAttack() {  // 155
  GetCharaStageServices().grant_achievement(kFormAttackAchievement);
}

// ------------------------------------------------------------ link passes

void CStoryPlayable::SetIgnoresSlowMotion(uint8_t value) {  // 88
  // The call travels along the whole chain of links, so links must not form a circle.
  if (pLinkedMember != nullptr) pLinkedMember->SetIgnoresSlowMotion(value);
  CPlayableCharacter::SetIgnoresSlowMotion(value);
}

void CStoryPlayable::SetViewPoints(const Float4& a, const Float4& b) {  // 208
  vStoredCameraPos = a;
  vStoredCameraRot = b;
  if (pLinkedMember != nullptr) {
    // Written straight into the fields, so the points go one link deep. ProbeGround centres its
    // search on the first of them.
    pLinkedMember->vStoredCameraPos = a;
    pLinkedMember->vStoredCameraRot = b;
  }
}

void CStoryPlayable::UpdateColourFade() {  // 209
  CPlayableCharacter::UpdateColourFade();
  // Copied after the base update, so both members show the same fade in the same frame.
  if (pLinkedMember != nullptr) pLinkedMember->colourFade = colourFade;
}

void CStoryPlayable::UpdateNearFade(bool visible, bool locked, float eye) {  // 210
  CPlayableCharacter::UpdateNearFade(visible, locked, eye);
  if (pLinkedMember != nullptr) pLinkedMember->nearFade = nearFade;
}

void CStoryPlayable::DrawModels(const Matrix44& view, const Matrix44& projection) {  // 46
  // The linked member is placed by this one's world matrix and mHead at every draw, and is drawn
  // first.
  if (pLinkedMember != nullptr) {
    Matrix44 world;
    GetWorldMatrix(&world);
    pLinkedMember->SetWorldMatrix(world);
    pLinkedMember->SetSceneMatrix(mHead);
    pLinkedMember->DrawModels(view, projection);
  }
  CPlayableCharacter::DrawModels(view, projection);
}

// ---------------------------------------------------------------- voices

void CStoryPlayable::SetupVoice() { bVoiceReady = 1; }  // 58

void CStoryPlayable::SetPartyVoiceSet(CCharaActVoice* voice_set) {
  pVoiceSet = voice_set;
  bVoiceReady = 1;
}

bool CStoryPlayable::IsPartyVoiceIdle() { return pVoiceSet == nullptr || !pVoiceSet->IsPlaying(); }

void CStoryPlayable::StopPartyVoice() {
  if (pVoiceSet != nullptr) pVoiceSet->Stop();
}

void CStoryPlayable::GetVoicePosition(VoicePlacement* out) {  // 215
  if (out == nullptr) return;
  *out = VoicePlacement{};
  out->ownerKey = static_cast<uint32_t>(iAppearSerial);
  out->positional = 0;
}

bool CStoryPlayable::PlayVoice(int voice_row, int priority) {  // 60
  if (bVoiceReady == 0 || pVoiceSet == nullptr) return false;
  VoicePlacement placement;
  GetVoicePosition(&placement);
  if (priority < 0) priority = kDefaultVoicePriority;
  if (AlwaysPlays(voice_row)) {
    // Row 0 takes priority 25 whatever the caller asked for. Other rows keep the given priority,
    // or 10 when it was negative.
    if (voice_row == 0) priority = kDefeatVoicePriority;
  } else if (IsStageEndVoiceMute()) {
    return false;
  }
  iCurVoice = pVoiceSet->PlayAction(voice_row, &placement, priority);
  return iCurVoice != -1;
}

bool CStoryPlayable::PlayVoiceOfKind(int voice_kind, int priority) {  // 61
  // Tested here as well as in PlayVoice because the row lookup already needs the set.
  if (pVoiceSet == nullptr) return false;
  return PlayVoice(pVoiceSet->GetActionRow(voice_kind), priority);
}

bool CStoryPlayable::PlaySpokenVoice(int voice_id, int priority) {  // 34
  // The stage-end mute stops every spoken line; the rows exempted in PlayVoice have no counterpart
  // here. A negative priority is passed on unchanged.
  if (IsStageEndVoiceMute() || bVoiceReady == 0 || pVoiceSet == nullptr) return false;
  VoicePlacement placement;
  GetVoicePosition(&placement);
  iCurVoice = pVoiceSet->PlayCueId(static_cast<CueId>(voice_id), &placement, priority);
  if (iCurVoice != -1) {
    StartSpeaking();
  } else {
    StopSpeaking();
  }
  return iCurVoice != -1;
}

// ----------------------------------------------------------------- combo

void CStoryPlayable::SetComboState(const StoryComboState& state) {
  // A negative count is raised to 0 before the cast, since -1 would turn into 4294967295 hits.
  atkCtrl.SetComboHits(static_cast<uint32_t>(std::max(state.iCount, 0)));
  atkCtrl.SetComboDamage(state.fDamage);
  atkCtrl.SetComboTimer(state.fTimer);
  atkCtrl.SetPaused(state.iFlag != 0);
}

void CStoryPlayable::GetComboState(StoryComboState* out) const {
  if (out == nullptr) return;
  // Fills the same four values that SetComboState takes, so a combo can be read from one member
  // and given to another.
  out->iCount = static_cast<int32_t>(atkCtrl.GetComboHits());
  out->fDamage = atkCtrl.GetComboDamage();
  out->fTimer = atkCtrl.GetComboTimer();
  out->iFlag = atkCtrl.IsPaused() ? 1 : 0;
}
