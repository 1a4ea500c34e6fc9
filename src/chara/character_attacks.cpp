#include "chara/character_attacks.h"

#include "cast/attack.h"
#include "chara/character.h"

// No reactions are loaded yet, so a landed hit starts none.
void CCharacter::OnOwnAttackLanded(CCharacter*) {}

int SoundByGroundMaterial(const GroundSoundTable* table, const Float4&, const CFieldCtrl*) {
  if (table == nullptr) return -1;
  const SoundEntry* entry = table->entries[0];
  return entry != nullptr ? entry->sound_id : -1;
}

namespace {

void OwnAttackLanded(CCharacter* owner, CCharacter* target) { owner->OnOwnAttackLanded(target); }

int SoundWithoutField(const GroundSoundTable* table, const Float4* position) {
  return SoundByGroundMaterial(table, *position, nullptr);
}

}  // namespace

const AttackHooks* CharaAttackHooks() {
  static const AttackHooks hooks{&OwnAttackLanded, &SoundWithoutField};
  return &hooks;
}
