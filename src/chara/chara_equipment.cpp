#include "chara/chara_equipment.h"

namespace {

// The equipment tables' rows are not read yet, so every character has no
// row and its list is the one null key.
const int32_t kNullKey = 0;

CharaKeyList ListCostumes(int) { return {&kNullKey, 1}; }
CharaKeyList ListWeapons(int) { return {&kNullKey, 1}; }
// With no rows read there is nothing to restore or cut.
void RestoreCostumes() {}
void RemoveCostume(uint32_t) {}

}  // namespace

const CharaEquipmentHooks* CharaEquipmentTable() {
  static constexpr CharaEquipmentHooks kTable{&ListCostumes, &ListWeapons, &RestoreCostumes, &RemoveCostume};
  return &kTable;
}
