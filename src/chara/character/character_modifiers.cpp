// Timed and instant modifiers from items and skills, and the status values
// they scale for the attack, damage and movement code.
#include <cstring>

#include "chara/camera_services.h"
#include "chara/chara_helpers.h"
#include "chara/character/character.h"
#include "game/progress.h"

namespace {

// Durations are seconds; the timers run on the character's clock.
constexpr float kClockUnitsPerSecond = 30.0f;
constexpr int kKindDefence = 4;
constexpr int kKindSpeed = 3;
constexpr int kKindAttack = 2;
constexpr int kKindHpRegen = 5;
constexpr int kKindSkillRegen = 6;
// Replaces a negative summed rate, so that enough reductions cannot turn a value's sign.
constexpr float kLowestRate = 0.1f;

// Copies the record bytewise, which relies on both types having the same layout; the assertion
// checks only their size. An unknown key leaves the output unwritten.
bool FindModifierDef(uint32_t key, ModifierDef* out) {
  const StatusRecord* record = FindStatusRecord(key);
  if (record == nullptr) return false;
  static_assert(sizeof(StatusRecord) == sizeof(ModifierDef));
  std::memcpy(out, record, sizeof *out);
  return true;
}

}  // namespace

// Applies an item or skill by its key. A key already running renews its record instead of taking a
// second one, so the same modifier does not stack. With no record free, nothing happens at all,
// not even the sound or an instant gain.
void CCharacter::AddModifier(uint32_t key) {
  ModifierDef def;
  if (!FindModifierDef(key, &def)) return;
  Modifier* m = nullptr;
  Modifier* first_free = nullptr;
  for (Modifier& record : modifiers) {
    if (record.iKey != 0 && static_cast<uint32_t>(record.iKey) == key) {
      m = &record;
      break;
    }
    if (record.iKey == 0 && first_free == nullptr) first_free = &record;
  }
  const bool was_free = m == nullptr;
  if (was_free) m = first_free;
  if (m == nullptr) return;

  // One byte longer than the name and zeroed, so the text ends properly even when the name fills
  // its whole field.
  char sound[sizeof def.sSoundName + 1] = {};
  std::memcpy(sound, def.sSoundName, sizeof def.sSoundName);
  PlayVoiceAt(sound, 1, &position_, nullptr);

  EffectPlayRequest request;
  InitCastEffectRequest(&request, this);
  request.effect_id = def.iEffectId;
  request.model_entry = GetBodyModelIndex();
  request.bone = FindBodyBone(def.uBoneHash);
  request.kind = 1;

  // Instant modifiers apply once and take no record. The rate is a percentage of the maximum: 20
  // with a maximum of 100 adds 20.
  if (def.iDuration == 0) {
    if (def.iEffectId >= 0) PlayEffect(request);
    if (def.iKind == kKindHpRegen) SetHp(fHp + fMaxHp * 0.01f * def.fRate);
    if (def.iKind == kKindSkillRegen) SetSkillGauge(fSkillGauge + fMaxSkillGauge * 0.01f * def.fRate);
    return;
  }

  if (was_free) {
    m->iEffectHandle = -1;
    m->iEffectId = def.iEffectId;
  }
  // A duration of 10 seconds becomes 300 clock units.
  m->fTimer = kClockUnitsPerSecond * static_cast<float>(def.iDuration);
  m->iKey = def.iKey;
  m->iKind = def.iKind;
  m->fRate = def.fRate;
  // A record applied again keeps its running effect.
  if (!was_free || m->iEffectId < 0) return;
  // If another active record already shows this effect, its handle is shared rather than playing
  // the effect twice.
  for (const Modifier& other : modifiers) {
    if (&other == m || other.iKey == 0 || other.iKey == m->iKey) continue;
    if (other.iEffectId == m->iEffectId && other.iEffectHandle >= 0) {
      m->iEffectHandle = other.iEffectHandle;
      return;
    }
  }
  m->iEffectHandle = PlayEffect(request);
}

void CCharacter::UpdateModifiers(float time) {
  if (GetCharaCameraServices().is_stream_mode(pCamera)) return;
  for (Modifier& m : modifiers) {
    if (m.iKey == 0) continue;
    // The regeneration is added once per call and is not scaled by time. It comes before the timer
    // is lowered, so the call in which a record ends still counts.
    if (m.iKind == kKindHpRegen) SetHp(fHp + fMaxHp * 0.01f * m.fRate);
    if (m.iKind == kKindSkillRegen) SetSkillGauge(fSkillGauge + fMaxSkillGauge * 0.01f * m.fRate);
    m.fTimer -= time;
    if (m.fTimer > 0.0f) continue;
    // Freed before the search below, so that the record does not find itself as another user of
    // the effect.
    m.iKey = 0;
    bool shared = false;
    for (const Modifier& other : modifiers) {
      if (other.iKey != 0 && other.iEffectHandle == m.iEffectHandle) shared = true;
    }
    // The effect stops with the last record that shows it.
    if (!shared && m.iEffectHandle >= 0) StopEffectNow(m.iEffectHandle, 1);
    m.iEffectHandle = -1;
    m.iEffectId = -1;
  }
}

// Rates add up by their distance from 1: 1.5 and 1.2 give 1 + 0.5 + 0.2 = 1.7, not 1.8. With no
// match the rate is 1 and the result false.
bool CCharacter::GetModifierRate(int kind, float* rate) const {
  bool active = false;
  float sum = 0.0f;
  for (const Modifier& m : modifiers) {
    if (m.iKey == 0 || m.iKind != kind) continue;
    active = true;
    sum += m.fRate - 1.0f;
  }
  if (rate != nullptr) {
    *rate = sum + 1.0f;
    if (*rate < 0.0f) *rate = kLowestRate;
  }
  return active;
}

// ----------------------------------------------------- modified values

float CCharacter::GetDamageTakenPercent() {  // 168
  // Status 6 halves the damage. Despite the name the result is a factor: defence 100 at rate 1
  // gives 1.0, and 0.5 with the status.
  const float taken = TestStatus(6) ? 0.5f : 1.0f;
  float rate = 1.0f;
  GetModifierRate(kKindDefence, &rate);
  return taken * 100.0f / (fDefence * rate);
}

float CCharacter::GetSpeedRate() {  // 169
  float rate = 1.0f;
  GetModifierRate(kKindSpeed, &rate);
  return rate;
}

float CCharacter::GetAttackPower(int) {  // 170
  float rate = 1.0f;
  GetModifierRate(kKindAttack, &rate);
  // Status 5 doubles on top of the modifiers: 100 power at rate 1.5 gives 300.
  return rate * (TestStatus(5) ? 2.0f : 1.0f) * fAttackPower;
}

// Leaves out status 6, which counts only in GetDamageTakenPercent.
float CCharacter::GetDefence() {  // 171
  float rate = 1.0f;
  GetModifierRate(kKindDefence, &rate);
  return fDefence * rate;
}
