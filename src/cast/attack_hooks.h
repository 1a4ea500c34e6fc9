#pragma once
// What the attack objects ask of the subsystems above the casts: the
// characters' reaction to a landed hit and their ground-material sound
// lookup, and the effects core's direction transform. The owners register
// theirs at start-up; until then a landed hit starts no reaction, a sound
// table gives no sound and directions stay as they are (an attack capsule
// keeps its own frame's orientation).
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

// out = (v.x, v.y, v.z, 0) x m; answers out.
using DirectionTransform = Float4* (*)(Float4* out, const Matrix44* m, const Float4* v);
// Null restores the default, which copies the direction unturned.
void SetDirectionTransform(DirectionTransform transform);
Float4* TransformAttackDirection(Float4* out, const Matrix44* m, const Float4* v);
