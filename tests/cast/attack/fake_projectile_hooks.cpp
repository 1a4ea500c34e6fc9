/*
 * Plugs plain functions into the projectile hook table, all of them working on one static record.
 * Installing clears the record, registers the table and returns the record; the test then sets
 * answers such as the lead or the timer, and the pool's calls read them or append to the lists.
 * Characters are cast pointers under another type and are converted back before use.
 */
#include "cast/attack/fake_projectile_hooks.h"

#include "cast/attack/projectile_hooks.h"

namespace {

FakeProjectileHooks g_fakes;

float Timer(const CCharacter*) { return g_fakes.count_up_timer; }
bool Focus(const CCharacter*) { return g_fakes.camera_focus; }
const SoundEntry* Record(const CCharacter*, uint32_t reference) {
  const auto it = g_fakes.sound_records.find(reference);
  return it != g_fakes.sound_records.end() ? it->second : nullptr;
}
const GroundSoundTable* Table(const CCharacter*, uint32_t reference) {
  const auto it = g_fakes.sound_tables.find(reference);
  return it != g_fakes.sound_tables.end() ? it->second : nullptr;
}

void Shake(CameraManager* manager, float strength, float time, bool focus, const Float4* origin) {
  // The origin is copied during the call; a null one is stored as zeros with has_origin false.
  g_fakes.shakes.push_back(
      {manager, strength, time, focus, origin != nullptr, origin != nullptr ? *origin : Float4{}});
}

CCharacter* Lead() { return g_fakes.lead != nullptr ? AsFakeCharacter(g_fakes.lead) : nullptr; }

int Play(int32_t effect_id, const Float4* position, const Float4* rotation) {
  // The handle is the list size before the push, so plays[handle] is the play it belongs to.
  const int handle = static_cast<int>(g_fakes.plays.size());
  g_fakes.plays.push_back(
      {effect_id, *position, rotation != nullptr, rotation != nullptr ? *rotation : Float4{}, handle});
  return handle;
}

void Stop(int handle, int mode) {
  g_fakes.stopped.push_back(handle);
  if (mode != 1) ++g_fakes.stop_modes_other_than_1;
}

bool Finished(int handle) { return handle < 0 || g_fakes.effects_finished; }

}  // namespace

CCharacter* AsFakeCharacter(CCast* cast) { return reinterpret_cast<CCharacter*>(cast); }
CCast* FakeCharacterCast(CCharacter* character) { return reinterpret_cast<CCast*>(character); }

FakeProjectileHooks& InstallFakeProjectileHooks() {
  g_fakes = FakeProjectileHooks{};
  // No field sweeps: the tests run without a field.
  const ProjectileHooks hooks{
      .count_up_timer = &Timer,
      .is_camera_focus = &Focus,
      .character_cast = &FakeCharacterCast,
      .sound_record = &Record,
      .sound_table = &Table,
      .camera_shake = &Shake,
      .lead_character = &Lead,
      .resolve_character_collision = nullptr,
      .wall_normal = nullptr,
      .floor_normal = nullptr,
      .play_effect = &Play,
      .stop_effect_now = &Stop,
      .is_effect_finished = &Finished,
  };
  SetProjectileHooks(&hooks);
  return g_fakes;
}
