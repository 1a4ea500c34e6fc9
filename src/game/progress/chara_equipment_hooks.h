#pragma once
// What the unlock rules ask of the characters' costume and weapon tables,
// which come with the characters above the game data: the owner registers
// its table at start-up. Until then (and for a null table or a null entry)
// every character has one null key in each list, and the costume table
// cannot be restored or cut.
#include <cstdint>

// The keys of one character's rows; `keys` stays the owner's and holds
// `count` entries.
struct CharaKeyList {
  const int32_t* keys;
  int count;
};

struct CharaEquipmentHooks {
  // Character id 0..19 (ten characters, then their second forms).
  CharaKeyList (*list_costumes)(int id);
  CharaKeyList (*list_weapons)(int id);
  // The costume table back to its installed rows.
  void (*restore_costume_table)();
  // The costume row whose name hashes to `name_hash` leaves the table.
  void (*remove_costume_row)(uint32_t name_hash);
};

void SetCharaEquipmentHooks(const CharaEquipmentHooks* hooks);
CharaKeyList ListCostumesOfCharacter(int id);
CharaKeyList ListWeaponsOfCharacter(int id);
void RestoreCharaCostumeTable();
void RemoveCharaCostumeRow(uint32_t name_hash);
