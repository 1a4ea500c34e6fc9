/*
 * Wraps the projectile pool for tests, creating and releasing it and scanning its records by index
 * for active ones.
 */
#include "projectile_pool_view.h"

#include "cast/attack/projectile.h"

void CreateTestProjectilePool() { CreateProjectilePool(); }
void ReleaseTestProjectilePool() { ReleaseProjectilePool(); }

int CountActiveProjectiles() {
  int n = 0;
  for (int i = 0; i < kProjectileCount; ++i) {
    const Projectile* p = GetProjectileRecord(i);
    n += p != nullptr && p->IsActive() ? 1 : 0;
  }
  return n;
}

// The lowest index wins, whichever was fired first. When none is active, out is left untouched.
bool FirstActiveProjectile(FiredProjectile* out) {
  for (int i = 0; i < kProjectileCount; ++i) {
    const Projectile* p = GetProjectileRecord(i);
    if (p == nullptr || !p->IsActive()) continue;
    *out = {p->position,     p->velocity,     p->owner,           p->attack_ctrl,
            p->attack_word7, p->power_factor, p->has_second_stage};
    return true;
  }
  return false;
}
