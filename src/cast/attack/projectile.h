#pragma once
// The projectile pool of the stage: one program-wide table of 100 records
// for the shots characters fire. A projectile flies (homing in on the lead
// character when it has turn rates and a cone), bounces off or ends at the
// field, carries an attack object of its owner's attack controller along
// and re-arms it after landed hits, and may end into a stationary second
// stage (a burst) with an attack of its own.
//
// Lifecycle: the stage creates the pool when its world starts, hands it the
// field and the camera manager, steps it with UpdateProjectiles and places
// its effects with DrawProjectiles every frame, and releases (or, once the
// memory map is gone, only forgets) it at its end. Characters fire with
// LaunchProjectileFromAttack and report landed hits with
// CountProjectileHits; resetting an attack controller ends its owner's
// projectiles. Every pool call does nothing without a block.
//
// What the pool needs of higher subsystems goes through
// cast/attack/projectile_hooks.h. Runs on the stage's update thread; nothing locks.
#include <cstddef>
#include <cstdint>

#include "system/vector_math.h"

class CAtkCtrl;
class CAtkObj;
class CCast;
class CCharacter;
class CFieldCtrl;
class CameraManager;
struct GroundSoundTable;
struct SoundEntry;

constexpr int kProjectileCount = 100;
// The sizes of the three entries of a character's attack data.
constexpr size_t kProjectileEntrySize = 180;
constexpr size_t kProjectileShapeEntrySize = 56;
constexpr size_t kSecondStageEntrySize = 136;
// Result flags of a field sweep.
constexpr uint32_t kSweepFloor = 0x10000000;
constexpr uint32_t kSweepWall = 0x20000000;
constexpr uint32_t kProjectileSweepMask = 0x20800000;

// A launch request.
struct ProjectileParams {
  int32_t effect_id;
  float flight_time;  // scaled-frame-time units
  alignas(16) Float4 position;
  alignas(16) Float4 direction;  // unit
  float speed;                   // distance per time unit
  bool gravity;                  // lifted by 20 at launch, falls by 3 per time unit
  bool end_on_contact;
  bool carries_attack;
  int32_t base_power;  // the attack power is base x 0.1 x the power factor
  float power_d;
  int32_t attack_type;
  int32_t element_values[5];
  int32_t hit_limit;
  float rearm_interval;
  bool pierce;  // does not end at its hit limit; its attacks use hit mode 2
  bool power_b_max;
  bool power_c_max;
  int32_t attack_word2;
  bool attack_byte;
  alignas(16) Float4 attack_vector;
  float attack_float;
  int32_t attack_word4;
  const SoundEntry* hit_sound_record;
  const GroundSoundTable* hit_sound_table;
  int32_t attack_word5;
  int32_t attack_word6;
  int32_t rank_code;
  float speed_code;
  alignas(16) Float4 turn_rates;  // degrees per time unit about x (pitch) and y (yaw)
  int32_t cone_degrees;
  int32_t preference;  // 1: a bonus for a target not flagged, 2: for one flagged
  int32_t shape_mode;  // 0 or 3 sphere, 2 or 4 capsule
  float radius;
  alignas(16) Float4 segment_start;  // capsule ends in the attack's own frame
  alignas(16) Float4 segment_end;
  int32_t attack_word7;

  // The defaults: no effect, 30 time units, ends on contact, carries an
  // attack, one hit, radius 50, attack float 1, words 4 to 7 -1.
  void Reset();
};

// What a projectile becomes when it ends.
struct SecondStageParams {
  int32_t effect_id;
  int32_t shake_rank_code;
  float duration;
  int32_t base_power;  // also what the shake strength is converted from
  int32_t hit_limit;
  float rearm_interval;
  bool power_b_max;
  bool power_c_max;
  int32_t attack_word2;
  bool attack_byte;
  alignas(16) Float4 attack_vector;
  float attack_float;
  int32_t attack_word4;
  const SoundEntry* burst_sound_record;
  const GroundSoundTable* burst_sound_table;
  int32_t attack_word5;
  int32_t attack_word6;
  int32_t rank_code;
  float speed_code;
  int32_t shape_mode;
  float radius;
  alignas(16) Float4 segment_start;
  alignas(16) Float4 segment_end;

  // The defaults: no effect, one hit, radius 50, attack float 1, words 4
  // to 6 -1, everything else 0 (the duration too).
  void Reset();
};

// The attack values a projectile spawns its attacks from.
struct ProjectileAttackBlock {
  int32_t base_power;
  float power_d;
  int32_t attack_type;
  int32_t hit_limit;
  float rearm_interval;
  bool pierce;
  bool power_b_max;
  bool power_c_max;
  int32_t attack_word2;
  bool attack_byte;
  alignas(16) Float4 attack_vector;
  float attack_float;
  int32_t attack_word4;
  const SoundEntry* hit_sound_record;
  const GroundSoundTable* hit_sound_table;
  int32_t attack_word5;
  int32_t attack_word6;
  int32_t rank_code;
  float speed_code;
  int32_t element_values[5];
};

struct ProjectileShapeBlock {
  int32_t shape_mode;
  float radius;
  alignas(16) Float4 segment_start;
  alignas(16) Float4 segment_end;
  alignas(16) Float4 turn_rates;  // radians per time unit
};

// One pool record. Its vectors are 16-aligned, as are the pool's block and
// every record in it.
struct alignas(16) Projectile {
  bool active;
  int32_t phase;  // 0 flying, 1 second stage
  int32_t effect_id;
  int32_t effect_handle;  // -1 none
  bool gravity;
  bool end_on_contact;
  bool carries_attack;
  CAtkCtrl* attack_ctrl;   // the firing character's
  CAtkObj* attack_object;  // the attack travelling with it, or null
  CFieldCtrl* field;       // null: the fallback box
  CameraManager* camera_manager;
  int32_t hits;
  bool waiting;  // a hit landed; waits to re-arm
  float rearm_time;
  alignas(16) Float4 position;
  alignas(16) Float4 rotation;  // x pitch, y yaw
  alignas(16) Float4 velocity;
  float remaining_time;
  ProjectileAttackBlock attack;
  ProjectileShapeBlock shape;
  float cone;  // radians
  int32_t preference;
  bool has_second_stage;
  SecondStageParams second_stage;
  CCharacter* owner;
  int32_t attack_word7;
  float power_factor;
  float step;  // this frame's time step

  // Everything cleared; attack word 7 -1, power factor 1, no effect handle.
  void Reset();
  bool IsActive() const { return active; }
  void SetCameraManager(CameraManager* manager) { camera_manager = manager; }

  void Launch(CCharacter* owner, const ProjectileParams& params, const SecondStageParams* second,
              float power_factor);
  // Angle x = n.y x -pi/2, angle y = atan2(n.x, n.z), z 0, for n the vector
  // normalised; a zero vector gives 0, 0.
  static Float4 DirectionToAngles(const Float4& v);
  void Update(float dt);
  void Fly();
  void Hold();
  void Home();
  // 0: not a target; higher is better.
  int ScoreTarget(CCast* target, bool flag) const;
  // True when the projectile ended or burst.
  bool MoveAndCollide();
  // The result flags, the contact point and the contact normal.
  uint32_t SweepField(const Float4& start, const Float4& end, Float4* contact, Float4* normal) const;
  // The result is the spawn's; the new attack (or null) is kept.
  bool SpawnAttack();
  void CountHit(const CAtkObj* attack);
  // Faces the effect by the angles when given.
  void StartSecondStage(const Float4* rotation);
  void UpdateEffect();
  void EndIfOwner(const CCharacter* character);
  void EndIfController(const CAtkCtrl* controller);

 private:
  void StopEffect();
  void EndAttack();
  // Re-arms after a hit once the interval has gathered; false when that
  // spawn failed.
  bool Rearm();
  // The effect's stop, the attack's end, then the burst or the end.
  void Finish(const Float4* rotation);
};

// Takes the block of 100 records from memory-map pool 2 (a block held
// already goes back first); nothing when the pool cannot supply it.
void CreateProjectilePool();
// Resets every record and gives the block back; count 0.
void ReleaseProjectilePool();
// Forgets the block without giving it back; count 0.
void ResetProjectilePool();
void SetProjectilesField(CFieldCtrl* field);
void SetProjectilesCameraManager(CameraManager* manager);
// Steps the active records, then corrects the live count.
void UpdateProjectiles(float dt);
// Places the effects of the records whose time has not run out.
void DrawProjectiles();
// Into the first inactive record; null (nothing fired) when all 100 are
// active or there is no block.
Projectile* FireProjectile(CCharacter* owner, CAtkCtrl* attack_ctrl, const ProjectileParams& params,
                           const SecondStageParams* second, float power_factor);
// Fires from the character's attack data: a projectile entry of
// kProjectileEntrySize bytes, a shape entry of kProjectileShapeEntrySize
// and, when given, a second-stage entry of kSecondStageEntrySize, each read
// only within its size; element_values is five values or null (all 0).
// Nothing is fired without the first two entries.
Projectile* LaunchProjectileFromAttack(CCharacter* owner, CAtkCtrl* attack_ctrl, const void* projectile_entry,
                                       const void* shape_entry, const Float4& start, const Float4& velocity,
                                       const int32_t* element_values, const void* second_stage_entry,
                                       int32_t attack_type, float power_factor, int32_t attack_word7,
                                       float power_d);
// The params and second stage LaunchProjectileFromAttack fires with.
void FillProjectileParams(ProjectileParams* params, CCharacter* owner, const void* projectile_entry,
                          const void* shape_entry, const Float4& start, const Float4& velocity,
                          const int32_t* element_values, int32_t attack_type, int32_t attack_word7,
                          float power_d);
void FillSecondStageParams(SecondStageParams* second, CCharacter* owner, const void* second_stage_entry);
// Each active record counts the hit when the attack is its own.
void CountProjectileHits(const CAtkObj* attack);
// Ends every active projectile of the owner at once.
void EndProjectilesOfOwner(CCharacter* owner);
// Ends at once every active projectile fired through the controller, whose
// attacks live in its pool.
void EndProjectilesOfController(const CAtkCtrl* controller);

// Record i (null outside 0..99 or without a block) and the live count.
Projectile* GetProjectileRecord(int i);
int GetProjectileCount();
