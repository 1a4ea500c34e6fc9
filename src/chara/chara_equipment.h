#pragma once
// The characters' costume and weapon lists as the unlock rules read them
// (game/chara_equipment_hooks.h); the program registers this table.
#include "game/chara_equipment_hooks.h"

const CharaEquipmentHooks* CharaEquipmentTable();
