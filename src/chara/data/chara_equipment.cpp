#include "chara/data/chara_equipment.h"

#include "chara/data/chara_tables.h"
#include "game/session_state.h"

namespace {

// The lists stay the table's until the next call: the unlock rules read
// one costume and one weapon list at a time.
struct KeyBuffer {
  int32_t keys[kCostumeCapacity];
};

// Id 0..19 to its name hash; an id outside the table owns no row and so
// lists the one null key.
CharaKeyList List(int (*list)(uint32_t, uint32_t*, int), KeyBuffer* buffer, int id) {
  uint32_t keys[kCostumeCapacity];
  const int count = list(GetCharacterIdName(id), keys, kCostumeCapacity);
  for (int i = 0; i < count; ++i) buffer->keys[i] = static_cast<int32_t>(keys[i]);
  return {buffer->keys, count};
}

CharaKeyList ListCostumes(int id) {
  static KeyBuffer buffer;
  return List(&ListCostumesOfCharacter, &buffer, id);
}

CharaKeyList ListWeapons(int id) {
  static KeyBuffer buffer;
  return List(&ListWeaponsOfCharacter, &buffer, id);
}

}  // namespace

const CharaEquipmentHooks* CharaEquipmentTable() {
  static constexpr CharaEquipmentHooks kTable{
      .list_costumes = &ListCostumes,
      .list_weapons = &ListWeapons,
      .restore_costume_table = &RestoreCostumeTable,
      .remove_costume_row = &RemoveCostumeRow,
  };
  return &kTable;
}

CharacterDefaultKeys CharaDefaultKeys(int id) {
  const uint32_t character = GetCharacterIdName(id);
  if (character == 0) return {0, 0, 0};
  return {static_cast<int32_t>(GetDefaultWeapon(character)),
          static_cast<int32_t>(GetDefaultCostume(character)),
          static_cast<int32_t>(GetDefaultHairStyle(character))};
}
