/*
 * Keeps one shared set of callbacks and fills its gaps on each registration, so callers can use an
 * entry without a null check.
 */
#include "cast/attack/attack_hooks.h"

namespace {

void NoReaction(CCharacter*, CCharacter*) {}
int NoSound(const GroundSoundTable*, const Float4*) { return -1; }

constexpr AttackHooks kDefaults{
    .on_attack_connected = &NoReaction,
    .sound_by_ground_material = &NoSound,
};
AttackHooks g_hooks = kDefaults;

}  // namespace

void SetAttackHooks(const AttackHooks* hooks) {
  g_hooks = hooks != nullptr ? *hooks : kDefaults;
  // A partly filled set is valid: its null entries fall back one by one.
  if (g_hooks.on_attack_connected == nullptr) g_hooks.on_attack_connected = kDefaults.on_attack_connected;
  if (g_hooks.sound_by_ground_material == nullptr) {
    g_hooks.sound_by_ground_material = kDefaults.sound_by_ground_material;
  }
}

const AttackHooks& GetAttackHooks() { return g_hooks; }
