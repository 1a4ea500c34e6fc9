/*
 * Finds the ground material under a point from the floor attribute that a vertical sweep hits,
 * then turns that index into a cue id through a cue set's entries. The hook table gives attack
 * objects this lookup, without a field, together with the call that reports a connected attack.
 * The remaining functions are plain wrappers around character queries; those that read the
 * character accept null and answer with a neutral value.
 */
#include "chara/character/character_attacks.h"

#include <cstdint>

#include "cast/attack/attack.h"
#include "chara/character/character.h"
#include "chara/stage_services.h"

int GetGroundMaterialIndex(const Float4& position, CFieldCtrl* field) {
  if (field == nullptr) return 0;
  const FieldSweep sweep{{position.x, position.y + 30.0f, position.z, position.w},
                         {position.x, position.y - 30.0f, position.z, position.w},
                         50.0f};
  CollisionHit hit;
  hit.Clear();
  // A sweep that misses counts as attribute 0, so the loop finds no bit and the index is 0, the
  // same as without a field.
  const uint32_t attribute =
      GetCharaStageServices().hit_field(field, &hit, sweep, kSweepFloor, 0) ? hit.uAttribute : 0;
  // The lowest set bit wins: attribute 0x00050000 has the bits for 1 and 3, and gives 1.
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
  const auto first = reinterpret_cast<uintptr_t>(table->cue_table);
  const uintptr_t span = sizeof(SoundEntry) * static_cast<uintptr_t>(table->cue_count);
  // The order matters: below the table the unsigned difference would wrap. The remainder refuses
  // an address inside the table that is not the start of an entry.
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
  static const AttackHooks hooks{
      .on_attack_connected = &AttackConnected,
      .sound_by_ground_material = &SoundWithoutField,
  };
  return &hooks;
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
