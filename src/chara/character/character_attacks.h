#pragma once
// What the characters answer the attack objects below them, registered
// through CharaAttackHooks: what a connected attack marks and the hit sound
// for the ground under a point.
#include <cstdint>

#include "cast/attack/attack_hooks.h"
#include "system/vector_math.h"

class CCast;
class CCharacter;
class CFieldCtrl;
struct GroundSoundTable;
struct SoundEntry;

// The ground material under a point: 0, or with a field the first i of
// 1..7 whose bit 0x10000 << (i - 1) is in the attribute of the floor a
// vertical sweep 30 up and down from the point touches.
int GetGroundMaterialIndex(const Float4& position, CFieldCtrl* field);
// The cue a cue set gives for the ground under a point: -1 without a set.
// The answer is the cue id of the set's entry for the material index; -1
// when the entry is empty or is not one of the set's cue table.
int GetGroundMaterialValue(const GroundSoundTable* table, const Float4& position, CFieldCtrl* field);

// The table the program registers with SetAttackHooks.
const AttackHooks* CharaAttackHooks();

// The projectile pool's queries of a character, as plain functions for its
// hook table (cast/attack/projectile_hooks.h).
float CharaCountUpTimer(const CCharacter* character);
bool CharaIsCameraFocus(const CCharacter* character);
CCast* CharaAsCast(CCharacter* character);
// A sound reference of the character's attack data: no attack data is
// loaded yet, so none resolves.
const SoundEntry* CharaSoundRecord(const CCharacter* character, uint32_t reference);
const GroundSoundTable* CharaSoundTable(const CCharacter* character, uint32_t reference);
