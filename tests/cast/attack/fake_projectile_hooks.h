#pragma once
// Fakes of what the projectile pool asks of the subsystems above the casts
// (cast/attack/projectile_hooks.h). Characters are casts the test owns, handed to
// the pool as opaque character pointers (AsFakeCharacter). The lead, the
// count-up timer, the camera focus and the sound references are the
// test's; shakes and effect calls are recorded. There is no field: the
// tests use the pool's fallback box.
#include <cstdint>
#include <map>
#include <vector>

#include "system/vector_math.h"

class CCast;
class CCharacter;
class CameraManager;
struct GroundSoundTable;
struct SoundEntry;

struct FakeShake {
  CameraManager* manager;
  float strength;
  float time;
  bool focus;
  bool has_origin;
  Float4 origin;
};

struct FakeEffectPlay {
  int32_t effect_id;
  Float4 position;
  bool has_rotation;
  Float4 rotation;
  int handle;
};

struct FakeProjectileHooks {
  CCast* lead = nullptr;
  float count_up_timer = 0.0f;
  bool camera_focus = false;
  std::map<uint32_t, const SoundEntry*> sound_records;
  std::map<uint32_t, const GroundSoundTable*> sound_tables;
  std::vector<FakeShake> shakes;
  std::vector<FakeEffectPlay> plays;  // each play gets the next handle from 0
  std::vector<int> stopped;           // handles stopped (all with mode 1)
  int stop_modes_other_than_1 = 0;
  // IsFinished answers this for handles >= 0 and true for -1.
  bool effects_finished = false;
};

// Clears the fakes and registers them (SetProjectileHooks);
// SetProjectileHooks(nullptr) restores the defaults.
FakeProjectileHooks& InstallFakeProjectileHooks();

// A cast as the pool's opaque character pointer, and back.
CCharacter* AsFakeCharacter(CCast* cast);
CCast* FakeCharacterCast(CCharacter* character);
