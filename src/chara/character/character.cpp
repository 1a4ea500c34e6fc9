/*
 * Builds and clears the character object, gives the default answers of the operations a derived
 * character may replace, and holds the small accessors for gauges, bit sets and movement.
 * Construction zeroes the members through three nested clear routines and then writes the few
 * values that must not start at 0, so that order matters. The status members from iLevel to
 * cEquipEffect move as one block of memory, which is why their layout is checked when compiling.
 * At the end a hook table lets the cast library ask an attack's gates without knowing the
 * character's types.
 */
#include "chara/character/character.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "chara/camera_services.h"
#include "chara/chara_brain.h"

// The kinds have a gap: 2 to 5 are not characters, so this cannot become a range test.
bool IsCharacterCastKind(int kind) {
  switch (kind) {
    case 0:
    case 1:
    case 6:
    case 7:
    case 8:
    case 9:
      return true;
    default:
      return false;
  }
}

namespace {

// Bit sets of the character hold bits 0..31 only.
bool ValidBit(int bit) { return bit >= 0 && bit < 32; }
// The caller checks ValidBit first, because shifting by 32 or more, or by a negative count, is
// undefined. The unsigned 1 makes bit 31 valid too: Mask(31) is 0x80000000.
uint32_t Mask(int bit) { return 1u << static_cast<unsigned>(bit); }

// Taking the member by reference keeps an array's full type, so sizeof covers every element and
// not just a pointer.
template <typename T>
void Zero(T& member) {
  // Stops the build if a member gains a virtual function or a non-trivial copy, which a raw byte
  // fill could corrupt.
  static_assert(std::is_trivially_copyable_v<T>);
  std::memset(static_cast<void*>(&member), 0, sizeof member);
}

}  // namespace

// The status members must match the record field by field, not only in
// total size. offsetof on a class with a virtual base is conditionally
// supported; GCC and Clang give the layout offsets it is used for here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define QV_STATUS_FIELD(field)                                                                          \
  static_assert(                                                                                        \
      offsetof(CCharacter, field) - offsetof(CCharacter, iLevel) == offsetof(CharaStatusRecord, field), \
      "status member " #field " is not where the status record has it")
// Each offset is measured from iLevel, the start of the block: fMaxHp lies 4 bytes after it and so
// must be at offset 4 in the record. A status member added or moved on one side only fails here.
QV_STATUS_FIELD(fMaxHp);
QV_STATUS_FIELD(fHp);
QV_STATUS_FIELD(fMaxSkillGauge);
QV_STATUS_FIELD(fSkillGauge);
QV_STATUS_FIELD(fFormGauge);
QV_STATUS_FIELD(fMaxDurability);
QV_STATUS_FIELD(fDurability);
QV_STATUS_FIELD(fCritRate);
QV_STATUS_FIELD(fPoise);
QV_STATUS_FIELD(fAttackPower);
QV_STATUS_FIELD(fDefence);
QV_STATUS_FIELD(fStatusResist);
QV_STATUS_FIELD(fPoiseMax);
QV_STATUS_FIELD(fMoveSpeed);
QV_STATUS_FIELD(iRewardValue);
QV_STATUS_FIELD(iDropValueA);
QV_STATUS_FIELD(iDropValueB);
QV_STATUS_FIELD(cEquipEffect);
#undef QV_STATUS_FIELD
// Checks the block's end as well: nineteen four-byte members and 16 effect bytes make 92 bytes,
// which the record's size must equal.
static_assert(offsetof(CCharacter, cEquipEffect) + sizeof(CCharacter::cEquipEffect) -
                      offsetof(CCharacter, iLevel) ==
                  sizeof(CharaStatusRecord),
              "the status record is copied over iLevel .. cEquipEffect and nothing else");
#pragma GCC diagnostic pop

// ------------------------------------------------------------ construction

CCharacter::CCharacter() {
  // Has to come first, since it sets to 0 the same members that the following lines give other
  // values.
  ClearOwnMembers();
  // Times multiply by these, so 1.0 means normal speed before the first step; at 0 GetTurnStep
  // would answer 0.
  fStepTime = fFrameTime = 1.0f;
  // ClearDataBlocks leaves these at 0, so -1 must be written after it.
  iSpecialAttack[0] = iSpecialAttack[1] = iSpecialAttack[2] = -1;
  // No hips effect yet: the first Reset must not stop an effect that
  // handle 0 names for someone else.
  iHipsEffect = -1;
}

// Only forgets the state: no effect is stopped and nothing is freed by this call. The embedded
// objects and the cast base are destroyed after this body has run.
CCharacter::~CCharacter() { ClearStateMembers(); }

// Goes further than the state and data clearing: it also drops the defeat callback, the status
// record and the part data. The members a stage's enemy slot sets, fParamBlock to uDropKey, are
// not touched; they start from their initialisers in the class.
void CCharacter::ClearOwnMembers() {
  ClearStateMembers();
  ClearDataBlocks();
  // Cleared here and not in ClearStateMembers, so that clearing the state alone keeps the owner's
  // callback.
  pfnOnDefeat = nullptr;
  pOnDefeatContext = nullptr;

  // Step time and status record.
  fStepTime = fFrameTime = 0.0f;
  bFrozen = 0;
  // One copy covers the whole run from iLevel to cEquipEffect, including fStatusSpare, which no
  // accessor here names.
  CopyStatusRecord(CharaStatusRecord{});

  // Part data (the embedded controllers and the physics object construct
  // themselves).
  pVoiceSet = nullptr;
  iVoiceBone = 0;
  Zero(partTable);
  pPartTable = nullptr;
  Zero(mPartMatrixA);
  Zero(iParamHead);
  // Refers to entries used in place, so it is dropped and not freed.
  pLevelEntries = nullptr;
  Zero(accessoryParts);
  Zero(mPartMatrixB);
  iCharaAccCount = iCosAccCount = 0;
  pCatAsset = nullptr;
}

// Plain assignments only: handles and pointers are overwritten without stopping or releasing what
// they name, so a caller that still has effects playing must stop them first. A new state member
// needs a line here, or it keeps its old value across a clear.
void CCharacter::ClearStateMembers() {
  // Identity, flags and action state.
  bAppeared = 0;
  iAppearSerial = iActionSerial = iAttackSerial = 0;
  pBrain = nullptr;
  bImmortal = 0;
  uNameHash = 0;
  iCharaId = iGroupId = 0;
  bVisible = bDrawHpBar = bVoiceReady = bPoseRefresh = 0;
  bTimelineHidden_ = 0;
  Zero(bPlacedModelEffect_);
  // iAction restarts at 0, so -1 keeps the last moved action different from it until a movement
  // phase has run.
  iMovedAction_ = -1;
  iMode = iAction = iActionStep = iPrevAction = 0;
  uRequestBits = 0;
  vMoveInput = {};
  iAirDashMax = iAirDashLeft = iBoneSwitchModel = iBodyModel = 0;
  bFormSwitchBack = bFieldDimmed = bFieldBlur = 0;
  iAttackCounter = 0;
  bHitInAction = 0;
  pLastAttacker = nullptr;
  fDeadTime = 0.0f;
  bDurabilityTaken = bFormExhausted = 0;
  iGroundState = 0;
  bAttackHit = bPrevAttackHit = 0;
  iAttackChain = iAttackKind = iAttackKindB = 0;

  // Movement.
  vSteerVelocity = vVelocity = vLastVelocity = vWorldWanted = vTurnTarget = {};
  vRootPrev = vRootOffset = vStepMove = vPrevStepMove = vStepExtra = vStepPush = vPushVelocity = {};
  bAirAttackVelocity = 0;
  fPushDamping = fMotionMoveScale = fStepMoveScale = fMotionSpeed = 0.0f;
  iKnockDirection = 0;
  fPrevMotionFrame = fMotionFrame = 0.0f;
  bMotionEnded = 0;

  // Clocks and timers.
  fModeTime = fActionTime = fActionStepTime = fPrevActionTime = fPrevActionStepTime = 0.0f;
  fBrainPauseTime = fHideTime = fCountUpTime = fInvincibleTime = fUnscaledTime = 0.0f;
  fPoiseRegenDelay = fPoiseRegenTimer = fPoiseBreakTime = fPoiseRefillTime = 0.0f;

  // Poise, steering and target.
  iPoiseMode = 0;
  fPoiseScale = fAccelRate = fDecelRate = fRunRamp = 0.0f;
  pTarget = nullptr;
  bHasTarget = 0;
  vKnockVelocity = {};
  fKnockDamping = 0.0f;
  iPendingReaction = iHitsTaken = 0;
  fTimeSinceHit = 0.0f;
  vWobble = {};
  fWobbleTime = fWobbleLength = 0.0f;
  pCarrier = nullptr;
  iCarrierSerial = 0;
  fCarryTime = 0.0f;

  // Status.
  uBuildUpBits = 0;
  Zero(fBuildUp);
  Zero(fBuildUpLimit);
  Zero(fStatusCooldown);
  uStatusBits = 0;
  Zero(fStatusTime);
  Zero(iStatusEffect);

  // Attack and timeline handles.
  Zero(iAttackObjects);
  pFieldCtrl = nullptr;
  Zero(bAttachedEffectOnce);
  Zero(iAttachedEffect);
  iAttachedEffectCount = 0;
  Zero(bPlacedEffectOnce);
  Zero(iPlacedEffect);
  Zero(fPlacedEffectTime);
  Zero(bPlacedEffectKeep);
  iPlacedEffectCount = 0;
  iKnockEffect = iTargetMarker = 0;
  Zero(bTimedSoundOnce);
  Zero(iTimedSound);
  Zero(bTimedSoundFollow);
  Zero(sTimedSoundEntry);
  iTimedSoundCount = 0;
  iCurVoice = 0;
  pCamera = nullptr;
  fHitZoom = fCameraNearA = fCameraNearB = 0.0f;

  // Attack input and hit-stop.
  Zero(fChargeTime);
  Zero(bChargeHeld);
  Zero(fHoldStep);
  Zero(bChargeFired);
  fChargeThreshold = 0.0f;
  Zero(bHasChargeAttack);
  iAttackRoll = 0;
  fHitStopTime = fHitStopScale = 0.0f;
  bHitStop = bIgnoreSlowMotion = bSwitchedOut = bDrawShadow = 0;

  // Body, parts and requests.
  vBodyPosition = vBodyRotation = vLastGroundPos = {};
  bFellOut = 0;
  pShadowTexture = nullptr;
  iPartScaleCount = 0;
  pPartScales = pBodyScaleItem = nullptr;
  bBodyScaled = 0;
  iPartScaleKey = 0;
  fGaugeHeight = 0.0f;
  pPadBrain = nullptr;
  vStoredCameraPos = vStoredCameraRot = {};
  uRequestFlags = uAbilityBits = 0;
  pDeflectedBy = nullptr;
  iHipsEffect = 0;
  Zero(modifiers);
  iMarkerKind = iScaleClass = 0;
  Zero(colourFade);
  Zero(nearFade);
  Zero(vanishFade);
  Zero(damageRecord);
  Zero(landedHits);
  Zero(linkSlots);
  iLinkSlotCount = iLinkRuleCount = 0;
  pLinkRules = nullptr;
}

// Empties the blocks and also the pointers that may refer into them, so no reference outlives its
// contents. Motions are only forgotten, not freed. BindData has to point the references at the
// blocks again before the data is used.
void CCharacter::ClearDataBlocks() {
  Zero(attackData);
  Zero(attackTable);
  Zero(iSpecialAttack);
  Zero(attackCells);
  Zero(aiRecord);
  pAttackData = nullptr;
  pAttackTable = nullptr;
  pCurAttackCell = nullptr;
  pPrevAttackCell = nullptr;
  pActionData = nullptr;
  Zero(pModelMotions);
  Zero(pCameraMotionRefs);
  pMotionGroups = nullptr;
  pCameraMotions = nullptr;
  pCurCameraMotion = nullptr;
  pMotionNameTable = nullptr;
  Zero(motionSet);
  Zero(extraMotionSets);
  iExtraMotionSetCount = 0;
  pMotionSet = nullptr;
  Zero(vCurMotionEntry);
  pCurMotion = nullptr;
  pCurTimeline = nullptr;
  iCurMotionId = 0;
  bCurMotionLoop = 0;
}

// ---------------------------------------------------------- slots 0..44

void CCharacter::MoveToAlt(Float4&) {}

// --------------------------------------------------------- slots 45..215

void CCharacter::BeginScriptedMove() {}                                              // 55
void CCharacter::EndScriptedMove() {}                                                // 56
void CCharacter::PlayTimedEffect(int, int, int, int, int, int) {}                    // 57
// Only stores the entry; hiding or showing bones happens elsewhere, when visibility changes.
void CCharacter::SetBoneSwitchModel(int entry) { iBoneSwitchModel = entry; }         // 67
int CCharacter::GetBoneSwitchModel() { return iBoneSwitchModel; }                    // 68
int CCharacter::GetBoneSwitchModelB() { return iBoneSwitchModel; }                   // 69
int CCharacter::ReservedA() { return 0; }                                            // 71
void CCharacter::ReservedB(int, int, int) {}                                         // 72
void CCharacter::ReservedC() {}                                                      // 75
// Exactly 0 counts as defeated, and so does a negative value, which SetHp lets through.
bool CCharacter::IsDefeated() { return fHp <= 0.0f; }                                // 76
float CCharacter::GetSkillValue(int) { return 0.0f; }                                // 77
float CCharacter::GetSkillValueRaw(int) { return 0.0f; }                             // 78
float CCharacter::GetPendingDamage() { return damageRecord.fDamage; }                // 84
bool CCharacter::IsSecondForm() { return false; }                                    // 85
bool CCharacter::GetFormByteB() { return false; }                                    // 86
bool CCharacter::GetFormByteC() { return false; }                                    // 87
void CCharacter::SetIgnoresSlowMotion(uint8_t value) { bIgnoreSlowMotion = value; }  // 88
int CCharacter::GetBossIndex() { return -1; }                                        // 89
// The base works on a local copy, so the caller's position cannot be changed by the call.
bool CCharacter::SetPosition(const Float4& position) {                               // 95
  Float4 p = position;
  CCast::SetPosition(p);
  return true;
}
// A null output is accepted and the answer is still true, so true does not mean something was
// written.
bool CCharacter::GetPosition(Float4* out) {  // 96
  if (out != nullptr) *out = position_;
  return true;
}
// Leaves vTurnTarget alone, so a later turn phase may bring the heading back to the old goal;
// SetFacing sets both.
bool CCharacter::SetRotation(const Float4& angles) {  // 97
  CCast::SetRotation(angles);
  return true;
}
bool CCharacter::GetRotation(Float4* out) {  // 98
  if (out != nullptr) *out = rotation_;
  return true;
}
bool CCharacter::SetScale(const Float4& scale) {  // 99
  CCast::SetScale(scale);
  return true;
}
bool CCharacter::GetScale(Float4* out) {  // 100
  if (out != nullptr) *out = scale_;
  return true;
}
CCharacter* CCharacter::GetOtherForm() { return nullptr; }               // 105
const void* CCharacter::GetCommonAttackData() { return nullptr; }        // 106
bool CCharacter::CanSwitchOut() { return false; }                        // 132
bool CCharacter::IsFreeToSwitch() { return false; }                      // 133
void CCharacter::OnActionStep(int, int) {}                               // 137
void CCharacter::OnFormAttack() {}                                       // 155
// Scales with the step time: 8 degrees at 1.0, 4 at 0.5 and none at 0.
float CCharacter::GetTurnStep() { return 8.0f * fStepTime; }             // 172
// The fixed number of records, not how many are in use.
int CCharacter::GetExtraPartCapacity() { return kAccessoryRecords; }     // 190
int CCharacter::GetCharaAccCount() { return iCharaAccCount; }            // 191
int CCharacter::GetCosAccCount() { return iCosAccCount; }                // 192
FacialController* CCharacter::GetFacialController() { return nullptr; }  // 206
bool CCharacter::HasFacialPatterns() { return false; }                   // 207
// The first value is the camera position and the second its rotation; GetCameraPose hands them out
// while the character ignores slow motion.
void CCharacter::SetViewPoints(const Float4& a, const Float4& b) {       // 208
  vStoredCameraPos = a;
  vStoredCameraRot = b;
}
float CCharacter::GetCritRate() { return fCritRate; }  // 211
void CCharacter::CommitBreakStage() {}                 // 212
void CCharacter::SetBreakStage(int) {}                 // 213
void CCharacter::RepairBreakStage() {}                 // 214

// ----------------------------------------------------------- plain members

CCharacter* CCharacter::FromCast(const CCast* cast) {
  // Every plain cast starts at kind 0 too: only an object built as a
  // character answers as one.
  return cast != nullptr ? const_cast<CCast*>(cast)->AsCharacter() : nullptr;
}

// The kind is read at each call, so an object built as a character still answers null while its
// kind is, for example, 3.
CCharacter* CCharacter::AsCharacter() { return IsCharacterCastKind(GetKind()) ? this : nullptr; }

bool CCharacter::IgnoresSlowMotion() const {
  return IsCharacterCastKind(GetKind()) && bIgnoreSlowMotion != 0;
}

// Sets the heading and its goal together, so that no turn is left for the following steps.
void CCharacter::SetFacing(const Float4& rotation) {
  CCast::SetRotation(rotation);
  vTurnTarget = rotation;
}

// The range test stands first because && then skips Mask for a bit outside 0 to 31.
bool CCharacter::HasAbility(int bit) const { return ValidBit(bit) && (uAbilityBits & Mask(bit)) != 0; }

void CCharacter::AddAbility(int bit) {
  if (ValidBit(bit)) uAbilityBits |= Mask(bit);
}

// Clears one bit and keeps the rest: bit 3 removes 0x8 from the set. Removing an ability that is
// not held changes nothing.
void CCharacter::RemoveAbility(int bit) {
  if (ValidBit(bit)) uAbilityBits &= ~Mask(bit);
}

// Takes a bit number in uRequestFlags. The similarly named uRequestBits is a separate set, and its
// functions take ready-made masks.
bool CCharacter::TestRequestFlag(int bit) const { return ValidBit(bit) && (uRequestFlags & Mask(bit)) != 0; }

void CCharacter::SetRequestFlag(int bit) {
  if (ValidBit(bit)) uRequestFlags |= Mask(bit);
}

void CCharacter::ClearRequestFlag(int bit) {
  if (ValidBit(bit)) uRequestFlags &= ~Mask(bit);
}

bool CCharacter::TestStatus(int bit) const { return ValidBit(bit) && (uStatusBits & Mask(bit)) != 0; }

// The entries are signed bytes, so a negative value reads as no effect, just like 0.
bool CCharacter::HasEquipEffect(int n) const { return n >= 0 && n < 16 && cEquipEffect[n] > 0; }

void CCharacter::GetMode(int32_t* out) const {
  if (out != nullptr) *out = iMode;
}

// With action 3 at step 2, the query (3, -1) is true, (3, 2) is true and (3, 1) is false.
bool CCharacter::IsInAction(int action, int step) const {
  return iAction == action && (step == -1 || iActionStep == step);
}

// The null test comes first so that the camera service is asked only about a bound manager.
bool CCharacter::IsCameraFocus() const {
  return pCamera != nullptr && GetCharaCameraServices().followed_character(pCamera) == this;
}

// The maximum must be set before the value: while fMaxHp is still 0, SetHp(50) stores 0.
void CCharacter::SetHp(float value) { fHp = value > fMaxHp ? fMaxHp : value; }

// Limits the top only, so -5 is stored as -5; AddGauge limits both ends.
void CCharacter::SetSkillGauge(float value) { fSkillGauge = value > fMaxSkillGauge ? fMaxSkillGauge : value; }

// With a maximum of 100, 80 plus 30 gives 100, and 10 minus 25 gives 0. Applies none of the
// ability and equipment rules of AddSkillGauge.
void CCharacter::AddGauge(float value) {
  const float sum = fSkillGauge + value;
  fSkillGauge = sum < 0.0f ? 0.0f : (sum > fMaxSkillGauge ? fMaxSkillGauge : sum);
}

// With duplicate keys the first entry wins. The result points into the owner's table and is valid
// only as long as that table is.
const CharaDropEntry* CCharacter::FindDropEntry(uint32_t key) const {
  // SetDropTable stores a count of 0 for a null table, so the loop never reads through a null
  // pointer.
  for (int32_t i = 0; i < iDropEntryCount; ++i) {
    if (pDropEntries[i].key == key) return &pDropEntries[i];
  }
  return nullptr;
}

// Marks the carry time with -1, unlike the 0 of a cleared state, and leaves iCarrierSerial as it
// was.
void CCharacter::ClearCarrier() {
  pCarrier = nullptr;
  fCarryTime = -1.0f;
}

// Replaces a push already running; the two do not add up.
void CCharacter::SetPushVelocity(const Float4& velocity, float damping) {
  vPushVelocity = velocity;
  fPushDamping = damping;
}

// The damping rates and vLastVelocity keep their values; only the velocities and step
// displacements named here go to zero.
void CCharacter::StopMovement() {
  ClearVelocity();
  ClearKnockVelocity();
  vStepMove = vPrevStepMove = vStepExtra = vStepPush = vPushVelocity = vSteerVelocity = {};
  bAirAttackVelocity = 0;
}

// Null is the sure sign that no attack cell is current.
const AttackCell* CCharacter::GetAttackCellWords() const {
  return pCurAttackCell != nullptr ? pCurAttackCell->pCell : nullptr;
}

// The 0 given without a cell can also be a real row, so use GetAttackCellWords to tell the two
// apart.
int32_t CCharacter::GetAttackCellValue() const {
  return pCurAttackCell != nullptr ? pCurAttackCell->iRow : 0;
}

// Writes on past iLevel on purpose, through cEquipEffect, relying on the layout checks above.
// Values are taken as they are: hit points above the record's maximum are not lowered.
void CCharacter::CopyStatusRecord(const CharaStatusRecord& record) {
  std::memcpy(static_cast<void*>(&iLevel), &record, sizeof record);
}

// The reverse copy over the same bytes, so a record read here and passed to CopyStatusRecord
// restores the same status.
void CCharacter::GetStatusRecord(CharaStatusRecord* out) const {
  if (out != nullptr) std::memcpy(out, &iLevel, sizeof *out);
}

// Passing null unbinds. A brain bound before is not told of the change and is not freed, as the
// character does not own it.
void CCharacter::SetBrain(CharaBrain* brain) {
  pBrain = brain;
  if (brain != nullptr) brain->SetOwner(this);
}

// ----------------------------------------------------------- hook queries

namespace {

// An attack object carries its attack's record and the gate id it was
// spawned under; its hits reach only the characters that record's gates
// let through.
bool TestAttackGates(CCharacter* owner, const void* attack_record, int gate_id, CCharacter* target) {
  // The hook passes the record as an untyped pointer, so it must really point to an AttackRecord
  // for this cast to hold. The owner must not be null, since the test is called on it.
  return owner->TestGates(static_cast<const AttackRecord*>(attack_record), gate_id, target);
}

}  // namespace

const CharacterHooks* CharaCharacterHooks() {
  // Static, so the table is built once, on the first call, and the returned address stays valid
  // for whoever registers it. Hooks not named here keep their default value.
  static const CharacterHooks hooks{.run_action_timeline = &TestAttackGates};
  return &hooks;
}
