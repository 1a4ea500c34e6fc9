#pragma once
// What the voices need of the action stage's player manager. Defined by
// src/stage.
#include <cstdint>

// The character id number (0..19) of the player slot that holds the lead
// character, +10 when that slot shows its second form (with flag true, ids
// above 7 are returned as they are).
int PlayerManagerGetFormIdOfSlot(bool flag);
// The same for the other player slot.
int PlayerManagerGetPartnerFormId(bool flag);

// The stage display shows caption line `line` (0..27) of the character
// whose voice-set key is key.
void ActUiCtrlSetCharacter(int line, uint32_t key);
