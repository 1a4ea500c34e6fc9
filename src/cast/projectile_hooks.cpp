/*
 * Holds one table of function pointers through which projectile code reaches its surroundings,
 * with a stub behind each entry. Registration copies the given table into g_hooks and then
 * replaces its null entries, so code that gets the table can call an entry without testing it.
 * Before the first registration the stubs answer.
 */
#include "cast/projectile_hooks.h"

namespace {

float NoRank(int32_t, float) { return 0.0f; }
float NoSpeed(float, float) { return 0.0f; }
float NoTimer(const CCharacter*) { return 0.0f; }
bool NotFocus(const CCharacter*) { return false; }
CCast* NoCast(CCharacter*) { return nullptr; }
const SoundEntry* NoRecord(const CCharacter*, uint32_t) { return nullptr; }
const GroundSoundTable* NoTable(const CCharacter*, uint32_t) { return nullptr; }
// Writes the identity rather than leaving out untouched, so a matrix multiplied by it keeps its
// value.
Matrix44* NoTurn(Matrix44* out, const Float4*, float) { return SetIdentityMatrix(out); }
void NoShake(CameraManager*, float, float, bool, const Float4*) {}
CCharacter* NoLead() { return nullptr; }
uint32_t NoContact(CFieldCtrl*, const Float4*, const Float4*, float, uint32_t, Float4*) { return 0; }
// Serves both the wall and the floor entry. The normal is written without a null test, so it must
// point to storage.
void NoNormal(CFieldCtrl*, const Float4*, const Float4*, float, Float4*, Float4* normal) {
  *normal = {0.0f, 0.0f, 0.0f, 0.0f};
}
int NoEffect(int32_t, const Float4*, const Float4*) { return -1; }
void NoStop(int, int) {}
bool AlwaysFinished(int) { return true; }

// Filled by position: the order must match the members of ProjectileHooks.
constexpr ProjectileHooks kDefaults{&NoRank,   &NoSpeed,  &NoTimer, &NotFocus,      &NoCast,    &NoRecord,
                                    &NoTable,  &NoTurn,   &NoShake, &NoLead,        &NoContact, &NoNormal,
                                    &NoNormal, &NoEffect, &NoStop,  &AlwaysFinished};
ProjectileHooks g_hooks = kDefaults;

template <typename F>
void KeepDefault(F& entry, F fallback) {
  if (entry == nullptr) entry = fallback;
}

}  // namespace

void SetProjectileHooks(const ProjectileHooks* hooks) {
  // Copies the whole table, so the caller's may go away afterwards. Entries from an earlier
  // registration are not kept: a null entry here returns to its stub.
  g_hooks = hooks != nullptr ? *hooks : kDefaults;
  KeepDefault(g_hooks.convert_rank_code, kDefaults.convert_rank_code);
  KeepDefault(g_hooks.convert_speed_code, kDefaults.convert_speed_code);
  KeepDefault(g_hooks.count_up_timer, kDefaults.count_up_timer);
  KeepDefault(g_hooks.is_camera_focus, kDefaults.is_camera_focus);
  KeepDefault(g_hooks.character_cast, kDefaults.character_cast);
  KeepDefault(g_hooks.sound_record, kDefaults.sound_record);
  KeepDefault(g_hooks.sound_table, kDefaults.sound_table);
  KeepDefault(g_hooks.make_rotation_axis, kDefaults.make_rotation_axis);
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
