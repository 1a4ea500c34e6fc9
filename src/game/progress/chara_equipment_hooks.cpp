#include "game/progress/chara_equipment_hooks.h"

namespace {

const CharaEquipmentHooks* g_hooks = nullptr;

// A character without rows still has one entry, the null key.
const int32_t kNullKey = 0;
constexpr CharaKeyList kNullList{&kNullKey, 1};

// A list the owner gives without keys would leave the caller nothing to
// fall back on.
CharaKeyList OrNullList(CharaKeyList list) {
  return list.keys == nullptr || list.count <= 0 ? kNullList : list;
}

}  // namespace

void SetCharaEquipmentHooks(const CharaEquipmentHooks* hooks) { g_hooks = hooks; }

CharaKeyList ListCostumesOfCharacter(int id) {
  if (g_hooks == nullptr || g_hooks->list_costumes == nullptr) return kNullList;
  return OrNullList(g_hooks->list_costumes(id));
}

CharaKeyList ListWeaponsOfCharacter(int id) {
  if (g_hooks == nullptr || g_hooks->list_weapons == nullptr) return kNullList;
  return OrNullList(g_hooks->list_weapons(id));
}

void RestoreCharaCostumeTable() {
  if (g_hooks != nullptr && g_hooks->restore_costume_table != nullptr) g_hooks->restore_costume_table();
}

void RemoveCharaCostumeRow(uint32_t name_hash) {
  if (g_hooks != nullptr && g_hooks->remove_costume_row != nullptr) g_hooks->remove_costume_row(name_hash);
}
