#pragma once
// The projectile pool as the character tests see it, kept apart from the
// pool's header, whose sweep flags clash with the stage services' names.
#include "system/vector_math.h"

class CAtkCtrl;
class CCharacter;

struct FiredProjectile {
  Float4 position;
  Float4 velocity;
  const CCharacter* owner;
  const CAtkCtrl* attack_ctrl;
  int attack_word7;
  float power_factor;
  bool has_second_stage;
};

void CreateTestProjectilePool();
void ReleaseTestProjectilePool();
int CountActiveProjectiles();
// The first active projectile; false when none is active.
bool FirstActiveProjectile(FiredProjectile* out);
