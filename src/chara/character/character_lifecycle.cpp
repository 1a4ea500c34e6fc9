// The character's life: reset, release, the part slots from its package,
// the set-ups before an appearance, Appear and Disappear, and the stops of
// everything it holds running.
#include <cstdio>
#include <cstring>
#include <numbers>
#include <type_traits>

#include "assets/cat_asset.h"
#include "chara/character/character.h"
#include "chara/data/action_motions.h"
#include "chara/effect_services.h"
#include "chara/facial_controller.h"
#include "chara/stage_services.h"
#include "sound/sound_front.h"

namespace {

// Handed out by Appear and advanced; starts with the program.
int32_t g_appear_counter = 0;

constexpr float kDegreesToRadians = std::numbers::pi_v<float> / 180.0f;
// Record count, then 12 bytes, then the 72-byte records.
constexpr int32_t kPartEntryHead = 16;
// Slots 7 to 10 hold accessories; accessoryParts is indexed by slot minus 7.
constexpr int kFirstAccessorySlot = 7;
constexpr int kLastAccessorySlot = 10;

// Takes the member by reference so that sizeof covers a whole array. Given a pointer it would
// clear only the pointer, not what it points to.
template <typename T>
void Zero(T& member) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memset(static_cast<void*>(&member), 0, sizeof member);
}

int32_t ReadCount(const uint8_t* entry) {
  int32_t count = 0;
  // Copied bytewise, so the entry needs no particular alignment.
  std::memcpy(&count, entry, sizeof count);
  return count;
}

// The records of a part entry that lie whole inside it: a negative count
// gives none, a larger one only those the entry holds.

// One loaded accessory record into its part slot.
void TakeAccessory(AccessoryPartRecord* record, const uint8_t* from, int slot, int32_t* counts) {
  std::memcpy(record, from, sizeof *record);
  // Must follow the copy, which overwrites the whole record including its slot.
  record->iPartSlot = slot;
  for (float& angle : record->fRotation) angle *= kDegreesToRadians;
  if ((record->uFlags & 1u) != 0) record->uFlags |= 2u;
  counts[slot] = 1;
}

// Does not test the handle; callers pass only values of 0 or more, since -1 means no effect.
void StopHandle(int handle, bool now) {
  const CharaEffectServices& effects = GetCharaEffectServices();
  // Removed at once when asked, and told to finish in every case.
  if (now) effects.stop_now(handle, 1);
  effects.stop_let_finish(handle, 1);
}

}  // namespace

// The head is checked before the count is read from it. With 72-byte records, an entry of 160
// bytes holds (160 - 16) / 72 = 2, so a declared count of 5 gives 2 and a declared 1 gives 1.
int32_t CountPartRecords(const uint8_t* entry, int32_t size) {
  if (entry == nullptr || size < kPartEntryHead) return 0;
  const int32_t declared = ReadCount(entry);
  if (declared <= 0) return 0;
  const int32_t held = (size - kPartEntryHead) / static_cast<int32_t>(sizeof(PartRecord));
  return declared < held ? declared : held;
}

// ----------------------------------------------------------------- reset

void CCharacter::Reset() {
  CCast::Reset();
  // A forgotten hips effect would run on with nobody left to stop it.
  StopHipsEffect(false);
  if (FacialController* facial = GetFacialController()) facial->Clear();
  ClearStateMembers();
  iSpecialAttack[0] = iSpecialAttack[1] = iSpecialAttack[2] = -1;
  iBoneSwitchModel = iBodyModel = -1;
  damageRecord.pAttacker = nullptr;
  damageRecord.iReaction = -1;
  iAction = -1;
  CCast::SetScale(Float4{1.0f, 1.0f, 1.0f, 1.0f});
  fStepTime = fFrameTime = 1.0f;
  bVisible = 1;
  bDrawShadow = 1;
  fPoiseScale = 1.0f;

  atkCtrl.Create(kAttackPoolCapacity);
  atkCtrl.SetOwner(this);
  atkCtrl.SetOwnerCharacter(this);
  atkCtrl.SetComboWindow(kComboWindow);
  atkCtrl.SetHitCallback(&CharacterHitCallback);
  pCurMotion = nullptr;
  pCurTimeline = nullptr;
  iCurMotionId = 0;
  damageCtrl.Create(kDamageCtrlCapacity, nullptr, 0);
  SetIndex(0);
  iAttackKind = iAttackKindB = -1;

  // The stop code treats every handle of 0 or more as running, so empty slots must hold -1; a zero
  // left here would stop an effect that is not the character's.
  for (int i = 0; i < kAttachedEffects; ++i) iAttachedEffect[i] = -1;
  for (int i = 0; i < kPlacedEffects; ++i) iPlacedEffect[i] = -1;
  iAttachedEffectCount = iPlacedEffectCount = 0;
  for (int i = 0; i < kTimedSounds; ++i) iTimedSound[i] = -1;
  iTimedSoundCount = 0;
  iKnockEffect = iTargetMarker = -1;
  for (int32_t& handle : iStatusEffect) handle = -1;
  // Records stay free (key 0); only their effect words mean none.
  for (Modifier& m : modifiers) m.iEffectId = m.iEffectHandle = -1;
  iAirDashMax = 1;
  fCameraNearA = fCameraNearB = 5.0f;
  SetModelFlag(0);

  ClearDataBlocks();
  iSpecialAttack[0] = iSpecialAttack[1] = iSpecialAttack[2] = -1;
  ClearMotionSets();
  Zero(partTable);
  pPartTable = nullptr;
  Zero(accessoryParts);
  for (AccessoryPartRecord& record : accessoryParts) record.iPartSlot = -1;
  Zero(mPartMatrixA);
  Zero(mPartMatrixB);
  iCharaAccCount = iCosAccCount = 0;
  Zero(iParamHead);
  pLevelEntries = nullptr;
  // Until a package is set again, LoadCharacterModelParts returns without doing anything.
  pCatAsset = nullptr;
  iHipsEffect = -1;
  pMotionNameTable = ActionMotionTable;
}

void CCharacter::Release() {
  // With this cleared, a later Disappear returns at once and does not go through the effect
  // handles.
  bAppeared = 0;
  pCatAsset = nullptr;
  CCast::Release();
  atkCtrl.Release();
  damageCtrl.Release();
  iSpecialAttack[0] = iSpecialAttack[1] = iSpecialAttack[2] = -1;
  if (FacialController* facial = GetFacialController()) facial->Clear();
}

// ------------------------------------------------------------- the parts

void CCharacter::LoadCharacterModelParts() {
  if (pCatAsset == nullptr) return;
  CCatAsset& cat = *pCatAsset;
  Zero(accessoryParts);
  for (AccessoryPartRecord& record : accessoryParts) record.iPartSlot = -1;
  iCharaAccCount = iCosAccCount = 0;
  int32_t counts[kPartSlots] = {};

  counts[0] = cat.CountEntriesByLabel("MODEL", kCatModel, "HAIR");
  counts[1] = cat.CountEntriesByLabel("MODEL", kCatModel, "HEAD");

  // This slot runs on through both accessory loops, so the character's own accessories come first
  // and the costume gets what is left. Three of the character's take 7, 8 and 9, leaving the
  // costume only slot 10; further records are dropped.
  int slot = kFirstAccessorySlot;
  const int chara_entries = cat.CountEntriesByLabel("MODEL", kCatData, "CHARA_ACC");
  for (int e = 0; e < chara_entries && slot <= kLastAccessorySlot; ++e) {
    int32_t size = 0;
    const uint8_t* entry = cat.GetDataEntryByLabel("MODEL", "CHARA_ACC", e, &size);
    const int32_t records = CountPartRecords(entry, size);
    for (int32_t r = 0; r < records && slot <= kLastAccessorySlot; ++r, ++slot) {
      TakeAccessory(&accessoryParts[slot - kFirstAccessorySlot],
                    entry + kPartEntryHead + r * static_cast<int32_t>(sizeof(PartRecord)), slot, counts);
      ++iCharaAccCount;
    }
  }

  const bool has_costume = cat.IsLoaded("COS");
  if (has_costume) {
    const int cos_entries = cat.CountEntriesByLabel("COS", kCatData, "COS_ACC");
    for (int e = 0; e < cos_entries && slot <= kLastAccessorySlot; ++e) {
      int32_t size = 0;
      const uint8_t* entry = cat.GetDataEntryByLabel("COS", "COS_ACC", e, &size);
      const int32_t records = CountPartRecords(entry, size);
      for (int32_t r = 0; r < records && slot <= kLastAccessorySlot; ++r, ++slot) {
        TakeAccessory(&accessoryParts[slot - kFirstAccessorySlot],
                      entry + kPartEntryHead + r * static_cast<int32_t>(sizeof(PartRecord)), slot, counts);
        ++iCosAccCount;
      }
    }
  }

  // A loaded costume replaces the source of the body only; the upper and lower body still come
  // from the model package.
  counts[2] = cat.CountEntriesByLabel(has_costume ? "COS" : "MODEL", kCatModel, "BODY");
  counts[3] = cat.CountEntriesByLabel("MODEL", kCatModel, "BODYUP");
  counts[4] = cat.CountEntriesByLabel("MODEL", kCatModel, "BODYDOWN");

  char weapon_label[32];
  std::snprintf(weapon_label, sizeof weapon_label, "WEAPON_%d", 0);
  int32_t weapon_size = 0;
  const uint8_t* weapon = cat.GetDataEntryByLabel(weapon_label, "WEAPON_PARAM", 0, &weapon_size);
  // Receives counts as well, so it has to run before SetupModels uses them.
  SetExtraParts(weapon, weapon_size, counts);

  SetupModels(kPartSlots, nullptr, 0, counts);
}

// Without options the camera stays as it was, but the base status is still applied. The action of
// -1 makes a following Appear start action 0.
void CCharacter::ApplyLoadOptions(const CharacterLoadOptions* options) {
  InitStatus(0);
  if (options != nullptr) pCamera = options->pCameraManager;
  iAction = -1;
}

// The value is the serial that the next successful Appear will take.
int32_t CCharacter::GetAppearCounter() { return g_appear_counter; }
void CCharacter::SetAppearCounter(int32_t value) { g_appear_counter = value; }

// Looks at the first row of both groups and raises flag 0 for a first word of 14 and flag 1 for
// 15. The group does not matter: one matching cell in either is enough. Without a table the flags
// keep their old values, because the return comes before they are cleared.
void CCharacter::ScanChargeAttacks() {
  if (pAttackTable == nullptr) return;
  bHasChargeAttack[0] = bHasChargeAttack[1] = 0;
  for (int group = 0; group < 2; ++group) {
    for (const AttackCell& cell : pAttackTable->cells[group][0]) {
      if (cell.words[0] == 14) {
        bHasChargeAttack[0] = 1;
      } else if (cell.words[0] == 15) {
        bHasChargeAttack[1] = 1;
      }
    }
  }
}

// ------------------------------------------------------------ appearance

void CCharacter::Appear() {  // 48
  // Without models nothing changes: the character does not count as appeared and no serial is used
  // up.
  if (!HasModels()) return;
  // The target equals the present rotation, so no turn is left over from before.
  vTurnTarget = rotation_;
  bAppeared = 1;
  ChangeMode(1);
  // Takes the old value and then advances, so the first appearance gets 0 and the next 1.
  iAppearSerial = g_appear_counter++;
  fHp = fMaxHp;
  fSkillGauge = fMaxSkillGauge;
  // Either the ability or the equipment is enough for a full gauge, as the "or" binds before the
  // choice.
  fFormGauge = HasAbility(4) || HasEquipEffect(8) ? 100.0f : 0.0f;
  fDurability = fMaxDurability;
  fTimeSinceHit = 10000.0f;
  ClearBuildUpAndStatus();
  Zero(damageRecord);
  Zero(landedHits);
  fUnscaledTime = 0.0f;
  for (float& limit : fBuildUpLimit) limit = fStatusResist;
  // With a maximum of 0 the character would otherwise appear already dead by IsCharacterDead.
  if (fHp <= 0.0f) fHp = 10.0f;
  iBodyModel = GetBodyModelIndex();
  ScanChargeAttacks();
  // SetupState leaves -1, which starts action 0. An action chosen since then is kept, and only its
  // motion is set.
  if (iAction == -1) {
    StartAction(0, 0, nullptr, -1, false);
  } else {
    SetMotion(iAction, iActionStep, false, nullptr);
  }
  ResetFadeRecords();
}

void CCharacter::SetupAndResetGauges() {  // 49
  SetupState();
  ResetGauges();
}

void CCharacter::Setup() { SetupState(); }  // 50

// Brings the character back to its state before an appearance. The gauges are left alone, which is
// the difference between Setup and SetupAndResetGauges. Afterwards it is in mode 1 but not
// appeared, so Appear must still follow.
void CCharacter::SetupState() {  // 51
  SetIndex(-1);
  // Effects are told to finish rather than being removed at once.
  StopEffectsAndSounds(false);
  damageCtrl.Reset();
  atkCtrl.Reset(false);
  bAppeared = 0;
  // Set directly here, so that the ChangeMode at the end starts from mode 0 whatever the mode was
  // before.
  iMode = 0;
  iAction = -1;
  iActionStep = 0;
  iPrevAction = 0;
  uRequestBits = 0;
  vMoveInput = {};
  iAirDashLeft = 0;
  vVelocity = vSteerVelocity = {};
  vTurnTarget = vRootPrev = vRootOffset = vStepMove = vPrevStepMove = vStepExtra = vStepPush =
      vPushVelocity = {};
  iMovedAction_ = -1;
  fPushDamping = 0.0f;
  fStepMoveScale = 0.0f;
  fActionTime = fActionStepTime = fPrevActionTime = fPrevActionStepTime = 0.0f;
  fAccelRate = fDecelRate = 0.0f;
  fBrainPauseTime = fHideTime = 0.0f;
  fCountUpTime = 99999.0f;
  pTarget = nullptr;
  bHasTarget = 0;
  vKnockVelocity = {};
  fKnockDamping = 0.0f;
  iPendingReaction = 0;
  pCarrier = nullptr;
  iCarrierSerial = 0;
  fCarryTime = 0.0f;
  bAirAttackVelocity = 0;
  bFormSwitchBack = 0;
  ClearBuildUpAndStatus();
  iPrevAction = -1;
  iAction = -1;
  uRequestFlags = 0;
  // Refills the thresholds that AddStatusBuildUp compares with; a negative resistance makes the
  // character immune to build-up.
  for (float& limit : fBuildUpLimit) limit = fStatusResist;
  Zero(damageRecord);
  Zero(landedHits);
  fStepTime = fFrameTime = 1.0f;
  Zero(attackCells);
  pActionData = nullptr;
  ClearLinkStates();
  for (int entry = 0; entry < GetEntryCount(); ++entry) {
    for (int variant = 0; variant < GetVariantCount(entry); ++variant) {
      if (ModelInstance* model = GetModel(entry, variant)) model->ResetMotions();
    }
  }
  ResetFadeRecords();
  ChangeMode(1);
}

void CCharacter::ResetGauges() {  // 52
  fHp = fMaxHp;
  fSkillGauge = fMaxSkillGauge;
  fDurability = fMaxDurability;
  // Always empty here, while Appear may fill this gauge through an ability or equipment.
  fFormGauge = 0.0f;
  fUnscaledTime = 0.0f;
  // The resistance is the threshold; the amounts start empty, or the next
  // hit would set the status at once.
  uBuildUpBits = 0;
  for (int i = 0; i < kBuildUps; ++i) {
    fBuildUp[i] = 0.0f;
    fBuildUpLimit[i] = fStatusResist;
  }
}

// Besides the held effects and sounds, this undoes the dimming and blur the character put on the
// field. Both flags are cleared even without a field controller, so a second call does not repeat
// the restoring.
void CCharacter::StopEffectsAndSounds(bool now) {  // 53
  StopHeldEffects(now);
  if (iKnockEffect >= 0) {
    StopEffect(iKnockEffect, now);
    iKnockEffect = -1;
  }
  const CharaStageServices& stage = GetCharaStageServices();
  if (bFieldDimmed != 0) {
    if (pFieldCtrl != nullptr) stage.fade_to_normal_colour(pFieldCtrl, 10.0f);
    bFieldDimmed = 0;
  }
  if (bFieldBlur != 0) {
    if (pFieldCtrl != nullptr) stage.end_focus_blur(pFieldCtrl);
    bFieldBlur = 0;
  }
}

// The arguments choose only the motion; the action itself becomes 0, step 0.
void CCharacter::ResetAction(int motion_action, int motion_step) {  // 54
  // Needs the old iAction, so it comes before the action is moved to iPrevAction and overwritten.
  EndAction(iAction, motion_action, false);
  fActionTime = fActionStepTime = fPrevActionTime = fPrevActionStepTime = 0.0f;
  iPrevAction = iAction;
  iAction = 0;
  iActionStep = 0;
  fMotionMoveScale = 1.0f;
  SetMotion(motion_action, motion_step, false, nullptr);
}

// Does nothing for a character that has not appeared. Unlike StopEffectsAndSounds it leaves field
// dimming and blur in place.
void CCharacter::Disappear(bool) {  // 73
  if (bAppeared == 0) return;
  bAppeared = 0;
  StopHeldEffects(false);
  if (iKnockEffect >= 0) {
    StopEffect(iKnockEffect, false);
    iKnockEffect = -1;
  }
}

void CCharacter::InitStatus(int) {  // 103
  fMaxHp = 100.0f;
  fMaxSkillGauge = 100.0f;
  fAttackPower = 100.0f;
  fDefence = 100.0f;
  fPoiseMax = 50.0f;
  // Current values are only capped, not filled: 130 HP becomes 100, while 40 stays 40.
  if (fHp > 100.0f) fHp = 100.0f;
  if (fSkillGauge > fMaxSkillGauge) fSkillGauge = fMaxSkillGauge;
  fMoveSpeed = 48.0f;
}

// --------------------------------------------------------------- helpers

void CCharacter::StopHeldEffects(bool now) {
  // Only the handles are dropped here. The status bits and times stay, and are cleared by
  // ClearBuildUpAndStatus.
  for (int32_t& handle : iStatusEffect) {
    if (handle >= 0) StopHandle(handle, now);
    handle = -1;
  }
  // One index walks placed and attached effects together, so both arrays need at least
  // kPlacedEffects entries.
  for (int i = 0; i < kPlacedEffects; ++i) {
    if (iPlacedEffect[i] >= 0) {
      // A model effect's id names no particle effect.
      if (bPlacedModelEffect_[i] == 0) StopHandle(iPlacedEffect[i], now);
      iPlacedEffect[i] = -1;
      bPlacedEffectKeep[i] = 0;
    }
    bPlacedModelEffect_[i] = 0;
    if (iAttachedEffect[i] >= 0) {
      StopHandle(iAttachedEffect[i], now);
      iAttachedEffect[i] = -1;
    }
    bPlacedEffectOnce[i] = bAttachedEffectOnce[i] = 0;
  }
  iPlacedEffectCount = iAttachedEffectCount = 0;
  // Stops early once the count reaches 0, so iTimedSoundCount has to match the number of used
  // slots; too low a count would leave sounds running.
  for (int i = 0; i < kTimedSounds && iTimedSoundCount > 0; ++i) {
    if (iTimedSound[i] >= 0) {
      StopCueSlotFade(iTimedSound[i], 0);
      iTimedSound[i] = -1;
      bTimedSoundFollow[i] = 0;
      --iTimedSoundCount;
    }
  }
  Zero(bTimedSoundOnce);
}

// Clears the data only: no effect is stopped, no cooldown starts and no action changes, as
// ClearStatus would do. The limits stay, so callers set them separately.
void CCharacter::ClearBuildUpAndStatus() {
  uBuildUpBits = 0;
  Zero(fBuildUp);
  uStatusBits = 0;
  Zero(fStatusTime);
}

void CCharacter::ResetFadeRecords() {
  Zero(colourFade);
  Zero(nearFade);
  Zero(vanishFade);
}
