#pragma once
// What the projectile pool asks of the subsystems above the casts: of the
// characters their count-up timer, camera focus, their casts and the sound
// references of their attack data; of the cameras the shake; of the stage
// its lead character and the field sweeps; of the effects core playing,
// stopping and watching effects (placing one by a matrix goes through
// graphics/effect_hooks.h). The owners register theirs at start-up; until
// then (and for a null table or a null entry) each answers as if its owner
// held nothing: the timer 0, no character is the camera's focus or a cast,
// no sound reference resolves, nothing shakes, there is no lead, a field
// sweep touches nothing, no effect plays (-1) and every effect counts as
// finished.
//
// Called on the stage's update thread only.
#include <cstdint>

#include "system/vector_math.h"

class CCast;
class CCharacter;
class CFieldCtrl;
class CameraManager;
struct GroundSoundTable;
struct SoundEntry;

struct ProjectileHooks {
  // ------------------------------------------------------- characters
  float (*count_up_timer)(const CCharacter* character);
  bool (*is_camera_focus)(const CCharacter* character);
  // The character's cast (position, height, cast kind); null for none.
  CCast* (*character_cast)(CCharacter* character);
  // A 32-bit sound reference of the owner's attack data as the record or
  // table it names; null when it names none.
  const SoundEntry* (*sound_record)(const CCharacter* owner, uint32_t reference);
  const GroundSoundTable* (*sound_table)(const CCharacter* owner, uint32_t reference);

  // ---------------------------------------------------------- cameras
  void (*camera_shake)(CameraManager* manager, float strength, float time, bool focus, const Float4* origin);

  // ------------------------------------------------------------ stage
  CCharacter* (*lead_character)();
  // A sphere of the radius swept from start to end against the field and
  // its objects: the result flags of the mask (0x10000000 floor,
  // 0x20000000 wall) and the contact point.
  uint32_t (*resolve_character_collision)(CFieldCtrl* field, const Float4* start, const Float4* end,
                                          float radius, uint32_t mask, Float4* contact);
  // The contact normal of a wall hit and of a floor hit of the same sweep.
  void (*wall_normal)(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                      Float4* contact, Float4* normal);
  void (*floor_normal)(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                       Float4* contact, Float4* normal);

  // ---------------------------------------------------------- effects
  // Starts the effect at the position, turned by the angles (null: not
  // turned), as an effect without an end frame of its own; the handle or -1.
  int (*play_effect)(int32_t effect_id, const Float4* position, const Float4* rotation);
  void (*stop_effect_now)(int handle, int mode);
  bool (*is_effect_finished)(int handle);
};

// Null restores the defaults; a null entry keeps its default. Register
// before the update thread runs.
void SetProjectileHooks(const ProjectileHooks* hooks);
const ProjectileHooks& GetProjectileHooks();
