/*
 * Holds the callbacks and the direction transform that attack code calls, each kept non-null by
 * its setter.
 */
#include "cast/attack_hooks.h"

namespace {

void NoReaction(CCharacter*, CCharacter*) {}
int NoSound(const GroundSoundTable*, const Float4*) { return -1; }
// Clears w whatever the matrix: (1, 2, 3, 1) gives (1, 2, 3, 0).
Float4* Unturned(Float4* out, const Matrix44*, const Float4* v) {
  *out = {v->x, v->y, v->z, 0.0f};
  return out;
}

constexpr AttackHooks kDefaults{&NoReaction, &NoSound};
AttackHooks g_hooks = kDefaults;
DirectionTransform g_transform = &Unturned;

}  // namespace

void SetAttackHooks(const AttackHooks* hooks) {
  g_hooks = hooks != nullptr ? *hooks : kDefaults;
  if (g_hooks.on_attack_connected == nullptr) g_hooks.on_attack_connected = kDefaults.on_attack_connected;
  if (g_hooks.sound_by_ground_material == nullptr) {
    g_hooks.sound_by_ground_material = kDefaults.sound_by_ground_material;
  }
}

const AttackHooks& GetAttackHooks() { return g_hooks; }

// Kept apart from the hook table, so SetAttackHooks(nullptr) leaves a registered transform in
// place.
void SetDirectionTransform(DirectionTransform transform) {
  g_transform = transform != nullptr ? transform : &Unturned;
}

Float4* TransformAttackDirection(Float4* out, const Matrix44* m, const Float4* v) {
  return g_transform(out, m, v);
}
