/*
 * Backs the projectile hooks with canned answers and a log. One shared record holds both the
 * values a test sets, such as the timer, sound tables and lead cast, and the shakes, plays and
 * stops the hooks receive. InstallFakeProjectileHooks must run first, since it wipes that record
 * before returning it for the test to fill in and read back.
 */
#include "cast/fake_projectile_hooks.h"

#include <cmath>

#include "cast/projectile_hooks.h"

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

// Through the unit quaternion of the axis and angle.
Matrix44* AxisRotation(Matrix44* out, const Float4* axis, float angle) {
  Float4 n;
  NormalizeVector3(&n, axis);
  // With a zero axis the quaternion would be (0, 0, 0, cos(angle / 2)), in general not of unit
  // length, so the result is identity.
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return SetIdentityMatrix(out);
  const float s = std::sin(angle * 0.5f);
  const Float4 q{n.x * s, n.y * s, n.z * s, std::cos(angle * 0.5f)};
  return MatrixFromQuat(out, &q);
}

void Shake(CameraManager* manager, float strength, float time, bool focus, const Float4* origin) {
  g_fakes.shakes.push_back(
      {manager, strength, time, focus, origin != nullptr, origin != nullptr ? *origin : Float4{}});
}

CCharacter* Lead() { return g_fakes.lead != nullptr ? AsFakeCharacter(g_fakes.lead) : nullptr; }

int Play(int32_t effect_id, const Float4* position, const Float4* rotation) {
  // Taken before the push, so a handle is the index of its own entry in plays: the first is 0.
  const int handle = static_cast<int>(g_fakes.plays.size());
  g_fakes.plays.push_back(
      {effect_id, *position, rotation != nullptr, rotation != nullptr ? *rotation : Float4{}, handle});
  return handle;
}

void Stop(int handle, int mode) {
  g_fakes.stopped.push_back(handle);
  if (mode != 1) ++g_fakes.stop_modes_other_than_1;
}

// The one switch covers every non-negative handle, whether or not it was stopped.
bool Finished(int handle) { return handle < 0 || g_fakes.effects_finished; }

}  // namespace

// Scaling the code keeps both inputs readable in the result: code 3 with value 25 gives 3025.
float FakeRankCode(int32_t code, float value) { return static_cast<float>(code) * 1000.0f + value; }
float FakeSpeedCode(float code, float value) { return code * 10000.0f + value; }

// Only the pointer type changes, so the result must be cast back before any member is used.
CCharacter* AsFakeCharacter(CCast* cast) { return reinterpret_cast<CCharacter*>(cast); }
CCast* FakeCharacterCast(CCharacter* character) { return reinterpret_cast<CCast*>(character); }

FakeProjectileHooks& InstallFakeProjectileHooks() {
  g_fakes = FakeProjectileHooks{};
  // No field sweeps: the tests run without a field.
  const ProjectileHooks hooks{&FakeRankCode, &FakeSpeedCode, &Timer,        &Focus, &FakeCharacterCast,
                              &Record,       &Table,         &AxisRotation, &Shake, &Lead,
                              nullptr,       nullptr,        nullptr,       &Play,  &Stop,
                              &Finished};
  SetProjectileHooks(&hooks);
  return g_fakes;
}
