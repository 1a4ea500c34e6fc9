// The character's gauges with their clamps, the status bits with their
// times, cooldowns and build-ups.
#include "chara/character/character.h"
#include "chara/effect_services.h"

namespace {

// Keeps the character's gauges inside their bounds and carries a status from build-up to cooldown.
// AddStatusBuildUp gathers amounts for a kind and calls SetStatus once the limit is passed.
// SetStatus records a bit and a time; ClearStatus removes both, stops the effect and, for two
// kinds, starts the cooldown that holds back the next trigger. A kind is both the index into the
// status arrays and the bit position in uStatusBits.
constexpr float kFormGaugeMax = 100.0f;
constexpr float kStatusCooldown = 60.0f;

constexpr int kStun = 2;
constexpr int kFreeze = 3;
constexpr int kHold = 4;
// The hold's action and step, and its voice.
constexpr int kHoldAction = 6;
constexpr int kHoldStep = 41;
constexpr int kHoldVoiceRow = 4;
constexpr int kHoldVoicePriority = 21;

constexpr int kAbilityHoldImmune = 1;
constexpr int kAbilityDoubleSkill = 8;
constexpr int kAbilityFormGains = 11;
constexpr int kEquipNoSkillGains = 9;
constexpr int kEquipNoFormGains = 10;

bool IsStatusKind(int kind) { return kind >= 0 && kind < CCharacter::kStatusEffects; }

float Clamp(float value, float low, float high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

}  // namespace

void CCharacter::AddHp(float amount) {  // 79
  fHp = Clamp(fHp + amount, 0.0f, fMaxHp);
  // The floor comes after the clamp: an immortal character losing 50 at 30 HP ends at 1, not at 0.
  if (bImmortal != 0 && fHp < 1.0f) fHp = 1.0f;
}

void CCharacter::AddSkillGauge(float amount) {  // 80
  if (amount > 0.0f) {
    if (HasAbility(kAbilityDoubleSkill)) amount *= 2.0f;
    if (HasEquipEffect(kEquipNoSkillGains)) return;
  }
  fSkillGauge += amount;
  if (fSkillGauge > fMaxSkillGauge) fSkillGauge = fMaxSkillGauge;
  if (fSkillGauge < 0.0f) fSkillGauge = 0.0f;
}

void CCharacter::AddFormGauge(float amount) {  // 81
  if (amount > 0.0f) {
    // The ability check below still runs after this zero and can override it. From 40, a gain of
    // 10 gives 50 with the ability, 40 with the ability and this equipment, and 0 without the
    // ability.
    if (HasEquipEffect(kEquipNoFormGains)) amount = 0.0f;
    // Without the ability a gain empties the gauge instead.
    if (!HasAbility(kAbilityFormGains)) amount = -kFormGaugeMax;
  }
  fFormGauge = Clamp(fFormGauge + amount, 0.0f, kFormGaugeMax);
}

void CCharacter::AddPoise(float amount) {  // 82
  fPoise = Clamp(fPoise + amount, 0.0f, fPoiseScale * fPoiseMax);
}

void CCharacter::AddDurability(float amount) {  // 83
  fDurability = Clamp(fDurability + amount, 0.0f, fMaxDurability);
}

void CCharacter::SetFormGauge(float value) { fFormGauge = Clamp(value, 0.0f, kFormGaugeMax); }

void CCharacter::SetStatus(int kind) {
  float time = 0.0f;
  switch (kind) {
    case kStun:
      time = 90.0f;
      SetFlag(kCastSolid);
      break;
    case kHold:
      if (HasAbility(kAbilityHoldImmune)) return;
      time = 90.0f;
      // In other modes the hold still gets its bit and time, but no action or voice.
      if (iMode == 1) {
        StartAction(kHoldAction, kHoldStep, nullptr, -1, false);
        PlayVoice(kHoldVoiceRow, kHoldVoicePriority);
      }
      break;
    case 5:
    case 6:
      time = 900.0f;
      break;
    case 7:
      time = 450.0f;
      break;
    default:  // 0, 1 and 3 are not the character's to set; others do not exist
      return;
  }
  uStatusBits |= 1u << kind;
  fStatusTime[kind] = time;
}

void CCharacter::ClearStatus(int kind) {
  if (!IsStatusKind(kind)) return;
  // Read before the bit is cleared, because the return to action 0 below depends on it.
  const bool was = TestStatus(kind);
  uStatusBits &= ~(1u << kind);
  fStatusTime[kind] = 0.0f;
  if (iStatusEffect[kind] >= 0) GetCharaEffectServices().stop_now(iStatusEffect[kind], 1);
  iStatusEffect[kind] = -1;
  if (kind == kStun || kind == kFreeze) fStatusCooldown[kind] = kStatusCooldown;
  // Only a character still in the hold's own step is sent back, so an action that has already
  // replaced it is not cut off.
  if (was && kind == kHold && IsInAction(kHoldAction, kHoldStep)) StartAction(0, 0, nullptr, -1, false);
}

void CCharacter::AddStatusBuildUp(int kind, float amount) {
  if (kind != kStun && kind != kHold) return;
  if (fHp <= 0.0f || TestStatus(kind)) return;
  if (fBuildUpLimit[kind] < 0.0f) return;  // immune
  fBuildUp[kind] += amount;
  // The limit must be exceeded, not just reached: at a limit of 100, 60 + 40 sets nothing yet.
  // During a cooldown the amount keeps growing and can trigger on the first call after it ends.
  if (fBuildUp[kind] > fBuildUpLimit[kind] && fStatusCooldown[kind] <= 0.0f) {
    SetStatus(kind);
    fBuildUp[kind] = 0.0f;
    uBuildUpBits &= ~(1u << kind);
  } else if (fBuildUp[kind] > 0.0f) {
    uBuildUpBits |= 1u << kind;
  }
}

float GetCharacterLife(const CCharacter* character) { return character != nullptr ? character->fHp : 0.0f; }

// A null character has life 0 in GetCharacterLife, yet does not count as dead here.
bool IsCharacterDead(const CCharacter* character) { return character != nullptr && character->fHp <= 0.0f; }
