#pragma once
// What the characters answer the attack objects below them, registered
// through CharaAttackHooks: the reaction to a landed hit and the hit sound
// for the ground under a point.
#include <cstdint>

#include "cast/attack_hooks.h"
#include "system/vector_math.h"

class CCast;
class CCharacter;
class CFieldCtrl;
struct GroundSoundTable;
struct SoundEntry;

// -1 without a table; else the sound id of the table's entry for the
// ground material under the position, -1 when that entry is empty. The
// field's materials are not read yet: every position stands on material 0.
int SoundByGroundMaterial(const GroundSoundTable* table, const Float4& position, const CFieldCtrl* field);

// The table the program registers with SetAttackHooks.
const AttackHooks* CharaAttackHooks();

// An attack's rank code with a value (a base power): code 1 the value / 4,
// at most 48; codes 2 to 6 give 3, 6, 12, 24 and 48; any other code 0.
float ConvertRankCode(int32_t code, float value);
// An attack's speed code with a value, each code matched within 0.001:
// 65536 the value / 7.5, at most 7; 0 gives 0; 65537 to 65541 give 0.5, 1,
// 2, 3 and 7; any other code is returned unchanged.
float ConvertSpeedCode(float code, float value);

// The projectile pool's queries of a character, as plain functions for its
// hook table (cast/projectile_hooks.h).
float CharaCountUpTimer(const CCharacter* character);
bool CharaIsCameraFocus(const CCharacter* character);
CCast* CharaAsCast(CCharacter* character);
// A sound reference of the character's attack data: no attack data is
// loaded yet, so none resolves.
const SoundEntry* CharaSoundRecord(const CCharacter* character, uint32_t reference);
const GroundSoundTable* CharaSoundTable(const CCharacter* character, uint32_t reference);
