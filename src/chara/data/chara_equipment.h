#pragma once
// The characters' equipment tables as the game data reads them: the
// unlock rules' costume and weapon lists (game/progress/chara_equipment_hooks.h)
// and the default keys of the progress records (game/character_tables.h).
// The program registers both.
#include "game/character_tables.h"
#include "game/progress/chara_equipment_hooks.h"

const CharaEquipmentHooks* CharaEquipmentTable();

// The default weapon, costume and hair-style keys of character id 0..19
// from the equipment tables; 0 each for an id outside the table or a
// character without rows.
CharacterDefaultKeys CharaDefaultKeys(int id);
