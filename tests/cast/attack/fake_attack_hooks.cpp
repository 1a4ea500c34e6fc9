/*
 * Routes the two attack hooks to one static record: a test sets its answers through the returned
 * reference, and installing again clears that record in place, so earlier references stay valid.
 */
#include "cast/attack/fake_attack_hooks.h"

#include "cast/attack/attack_hooks.h"

namespace {

FakeAttackHooks g_fakes;

void Landed(CCharacter* owner, CCharacter* target) {
  if (g_fakes.on_landed) g_fakes.on_landed(owner, target);
}

int GroundSound(const GroundSoundTable* table, const Float4* position) {
  ++g_fakes.lookups;
  g_fakes.asked_table = table;
  g_fakes.asked_position = *position;
  return g_fakes.ground_sound;
}

}  // namespace

FakeAttackHooks& InstallFakeAttackHooks() {
  g_fakes = FakeAttackHooks{};
  const AttackHooks hooks{
      .on_attack_connected = &Landed,
      .sound_by_ground_material = &GroundSound,
  };
  SetAttackHooks(&hooks);
  return g_fakes;
}
