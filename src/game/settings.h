#pragma once
// What the game data adds to the settings record (system/system_settings.h):
// whether each cheat may be switched on at all, which is a progress flag of
// the system bank (bank 2).
#include <cstdint>

#include "system/system_settings.h"

// Cheat index 0..5, in the order of the flag names "CheatHenshin",
// "CheatMuteki", "CheatTeppeki", "CheatAtkKill", "CheatExe", "CheatSkill".
// Out of range does nothing (false).
void SetCheatUnlocked(int index, uint8_t on);
bool IsCheatUnlocked(int index);
// The cheat flag's position among bank 2's definitions, counted in table
// order over all kinds; -1 when bank 2 has no row of that name.
int FindCheatFlagIndex(int index);
