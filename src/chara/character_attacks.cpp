/*
 * Gives attack objects their answers from the character side: the reaction to a landed hit, the
 * sound of the ground, and plain numbers for coded ranks and speeds. A ground sound takes two
 * steps, a short vertical sweep that yields a material index and a lookup of that index in a sound
 * table. The hook table passes a null field, so sounds asked for through it use material 0. The
 * character queries accept a null character and answer 0, false or null.
 */
#include "chara/character_attacks.h"

#include <cmath>
#include <cstdint>

#include "cast/attack.h"
#include "chara/character.h"
#include "chara/stage_services.h"

int GetGroundMaterialIndex(const Float4& position, CFieldCtrl* field) {
  if (field == nullptr) return 0;
  const FieldSweep sweep{{position.x, position.y + 30.0f, position.z, position.w},
                         {position.x, position.y - 30.0f, position.z, position.w},
                         50.0f};
  CollisionHit hit;
  hit.Clear();
  // A sweep that hits nothing leaves the attribute 0, which ends as material 0 like a missing
  // field.
  const uint32_t attribute =
      GetCharaStageServices().hit_field(field, &hit, sweep, kSweepFloor, 0) ? hit.uAttribute : 0;
  // Bits 16 to 22 stand for materials 1 to 7 and the lowest set bit wins: 0x60000 has bits 17 and
  // 18 set and gives 2.
  for (int i = 1; i <= 7; ++i) {
    if ((attribute & (0x10000u << (i - 1))) != 0) return i;
  }
  return 0;
}

int GetGroundMaterialValue(const GroundSoundTable* table, const Float4& position, CFieldCtrl* field) {
  if (table == nullptr) return -1;
  const int index = GetGroundMaterialIndex(position, field);
  const SoundEntry* entry = table->entries[index];
  if (entry == nullptr || table->cue_table == nullptr || table->cue_count <= 0) return -1;
  // Compared as addresses: an entry outside the cue table is never read.
  const auto at = reinterpret_cast<uintptr_t>(entry);
  // The lower bound is tested before the subtraction, which would wrap for a smaller address. The
  // remainder test refuses an address that falls inside an entry instead of at its start.
  const auto first = reinterpret_cast<uintptr_t>(table->cue_table);
  const uintptr_t span = sizeof(SoundEntry) * static_cast<uintptr_t>(table->cue_count);
  if (at < first || at - first >= span || (at - first) % sizeof(SoundEntry) != 0) return -1;
  return entry->sound_id;
}

namespace {

void AttackConnected(CCharacter* owner, CCharacter* target) { owner->OnAttackConnected(target); }

int SoundWithoutField(const GroundSoundTable* table, const Float4* position) {
  return GetGroundMaterialValue(table, *position, nullptr);
}

}  // namespace

const AttackHooks* CharaAttackHooks() {
  // A function-local static, so the returned pointer stays valid after the call and is the same on
  // each call.
  static const AttackHooks hooks{&AttackConnected, &SoundWithoutField};
  return &hooks;
}

float ConvertRankCode(int32_t code, float value) {
  static constexpr float kFixed[] = {3.0f, 6.0f, 12.0f, 24.0f, 48.0f};
  // A value of 100 gives 25, while 200 would give 50 and is held at 48.
  if (code == 1) return std::fmin(value / 4.0f, 48.0f);
  if (code >= 2 && code <= 6) return kFixed[code - 2];
  return 0.0f;
}

float ConvertSpeedCode(float code, float value) {
  struct Fixed {
    float code;
    float speed;
  };
  static constexpr Fixed kFixed[] = {
      {0.0f, 0.0f}, {65537.0f, 0.5f}, {65538.0f, 1.0f}, {65539.0f, 2.0f}, {65540.0f, 3.0f}, {65541.0f, 7.0f},
  };
  // Floats near 65536 lie further apart than 0.001, so the large codes match exactly; the
  // tolerance matters around 0, where 0.0005 still counts as code 0.
  const auto matches = [code](float c) { return std::fabs(code - c) < 0.001f; };
  // A value of 30 gives 4; 60 would give 8 and is held at 7.
  if (matches(65536.0f)) return std::fmin(value / 7.5f, 7.0f);
  for (const Fixed& f : kFixed) {
    if (matches(f.code)) return f.speed;
  }
  // An unmatched code is itself the speed: 12.5 stays 12.5.
  return code;
}

float CharaCountUpTimer(const CCharacter* character) {
  return character != nullptr ? character->GetCountUpTimer() : 0.0f;
}

bool CharaIsCameraFocus(const CCharacter* character) {
  return character != nullptr && character->IsCameraFocus();
}

CCast* CharaAsCast(CCharacter* character) { return character != nullptr ? character->AsCast() : nullptr; }

const SoundEntry* CharaSoundRecord(const CCharacter*, uint32_t) { return nullptr; }

const GroundSoundTable* CharaSoundTable(const CCharacter*, uint32_t) { return nullptr; }
