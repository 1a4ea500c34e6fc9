/*
 * Keeps one program-wide table of function pointers through which projectile code reaches the
 * characters, cameras, stage and effects. The table starts as a copy of the constant defaults;
 * registering replaces it whole and then fills the null entries, so a caller of GetProjectileHooks
 * can call an entry without a null check. Nothing guards the replacement against a concurrent
 * reader.
 */
#include "cast/attack/projectile_hooks.h"

namespace {

float NoTimer(const CCharacter*) { return 0.0f; }
bool NotFocus(const CCharacter*) { return false; }
CCast* NoCast(CCharacter*) { return nullptr; }
const SoundEntry* NoRecord(const CCharacter*, uint32_t) { return nullptr; }
const GroundSoundTable* NoTable(const CCharacter*, uint32_t) { return nullptr; }
void NoShake(CameraManager*, float, float, bool, const Float4*) {}
CCharacter* NoLead() { return nullptr; }
uint32_t NoContact(CFieldCtrl*, const Float4*, const Float4*, float, uint32_t, Float4*) { return 0; }
// Serves both the wall and the floor entry. It writes the normal, so the caller doesn't read an
// unset vector, and leaves the contact point alone.
void NoNormal(CFieldCtrl*, const Float4*, const Float4*, float, Float4*, Float4* normal) {
  *normal = {0.0f, 0.0f, 0.0f, 0.0f};
}
int NoEffect(int32_t, const Float4*, const Float4*) { return -1; }
void NoStop(int, int) {}
// True, so that a wait on an effect that never started ends at once.
bool AlwaysFinished(int) { return true; }

constexpr ProjectileHooks kDefaults{
    .count_up_timer = &NoTimer,
    .is_camera_focus = &NotFocus,
    .character_cast = &NoCast,
    .sound_record = &NoRecord,
    .sound_table = &NoTable,
    .camera_shake = &NoShake,
    .lead_character = &NoLead,
    .resolve_character_collision = &NoContact,
    .wall_normal = &NoNormal,
    .floor_normal = &NoNormal,
    .play_effect = &NoEffect,
    .stop_effect_now = &NoStop,
    .is_effect_finished = &AlwaysFinished,
};
ProjectileHooks g_hooks = kDefaults;

template <typename F>
void KeepDefault(F& entry, F fallback) {
  if (entry == nullptr) entry = fallback;
}

}  // namespace

void SetProjectileHooks(const ProjectileHooks* hooks) {
  // Copied by value, so the caller's table need not outlive the call. Earlier registrations are
  // not merged: a table with just play_effect set puts the other twelve entries back to their
  // defaults.
  g_hooks = hooks != nullptr ? *hooks : kDefaults;
  KeepDefault(g_hooks.count_up_timer, kDefaults.count_up_timer);
  KeepDefault(g_hooks.is_camera_focus, kDefaults.is_camera_focus);
  KeepDefault(g_hooks.character_cast, kDefaults.character_cast);
  KeepDefault(g_hooks.sound_record, kDefaults.sound_record);
  KeepDefault(g_hooks.sound_table, kDefaults.sound_table);
  KeepDefault(g_hooks.camera_shake, kDefaults.camera_shake);
  KeepDefault(g_hooks.lead_character, kDefaults.lead_character);
  KeepDefault(g_hooks.resolve_character_collision, kDefaults.resolve_character_collision);
  KeepDefault(g_hooks.wall_normal, kDefaults.wall_normal);
  KeepDefault(g_hooks.floor_normal, kDefaults.floor_normal);
  KeepDefault(g_hooks.play_effect, kDefaults.play_effect);
  KeepDefault(g_hooks.stop_effect_now, kDefaults.stop_effect_now);
  KeepDefault(g_hooks.is_effect_finished, kDefaults.is_effect_finished);
}

const ProjectileHooks& GetProjectileHooks() { return g_hooks; }
