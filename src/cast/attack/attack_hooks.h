#pragma once
// What the attack objects ask of the characters above the casts: their
// reaction to a landed hit and their ground-material sound lookup. The
// characters register theirs at start-up; until then a landed hit starts no
// reaction and a sound table gives no sound.
#include "system/vector_math.h"

class CCharacter;
struct GroundSoundTable;

struct AttackHooks {
  // One of the owner character's attacks connected with the target.
  void (*on_attack_connected)(CCharacter* owner, CCharacter* target);
  // The sound id the table gives at the position, looked up with no field;
  // -1 for none.
  int (*sound_by_ground_material)(const GroundSoundTable* table, const Float4* position);
};

// Null restores the defaults; a null entry keeps its default. Register
// before the update thread runs.
void SetAttackHooks(const AttackHooks* hooks);
const AttackHooks& GetAttackHooks();
