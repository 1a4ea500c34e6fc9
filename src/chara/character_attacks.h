#pragma once
// What the characters answer the attack objects below them, registered
// through CharaAttackHooks: the reaction to a landed hit and the hit sound
// for the ground under a point.
#include "cast/attack_hooks.h"
#include "system/vector_math.h"

class CFieldCtrl;
struct GroundSoundTable;

// -1 without a table; else the sound id of the table's entry for the
// ground material under the position, -1 when that entry is empty. The
// field's materials are not read yet: every position stands on material 0.
int SoundByGroundMaterial(const GroundSoundTable* table, const Float4& position, const CFieldCtrl* field);

// The table the program registers with SetAttackHooks.
const AttackHooks* CharaAttackHooks();
