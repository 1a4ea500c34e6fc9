#pragma once
// What the characters ask of the action stage, which sits above them: the
// field controller's ground heights and sweeps, its focus blur and colour
// fades; the stage event flags and the result screen; the damage popups,
// defeat statistics and announcements; the enemy manager, the lead
// character, the pad brain's mode and the party's flags. The stage
// registers its calls at start-up; until then (and for a null table or a
// null entry) there is no field (no ground: kNoGround; every sweep misses),
// no event flag is set, no result screen runs, there is no enemy manager
// or lead, the pad brain is in mode 0, and the popups, statistics,
// announcements, party flags and achievements take the call and do
// nothing; the party holds no work buffer, forgets a buffer given to it,
// and has no members to clear.
//
// The field queries take the field controller's lock of their query kind;
// nothing else locks. Called on the stage's update thread.
#include <cstdint>

#include "cast/sweep_query.h"
#include "system/vector_math.h"

class CBrainPad;
class CCharacter;
class CFieldCtrl;
class EnemyManager;

// The ground height where there is none.
inline constexpr float kNoGround = -3.4028235e38f;

// Move and sweep result flags.
inline constexpr uint32_t kHitGround = 0x10000000;
inline constexpr uint32_t kHitWall = 0x20000000;
inline constexpr uint32_t kHitCeiling = 0x40000000;
// Set with kHitGround when the ground came from a field object.
inline constexpr uint32_t kHitObjectGround = 0x00000001;

// Sweep kinds of HitField and HitObjects.
enum FieldSweepKind : int { kSweepWall = 0, kSweepCeiling = 1, kSweepFloor = 2 };

// One swept sphere: from, to and the radius (50 by default). A coarse wall
// sweep casts one ray instead of three parallel ones.
struct FieldSweep {
  Float4 from;
  Float4 to;
  float radius;
  uint8_t coarse = 0;
};

struct CharaStageServices {
  // ------------------------------------------------------------ field
  bool (*has_ground)(const CFieldCtrl* field);
  // The ground under the point's x and z, kNoGround outside the grid; the
  // tag output may be null.
  float (*ground_height)(CFieldCtrl* field, const Float4& point, int32_t* tag, bool lock);
  // The highest field object's ground over the point, else the field's; bit
  // 1 of the flags output when an object's counted.
  float (*ground_height_with_objects)(CFieldCtrl* field, const Float4& point, int32_t* tag, int flag,
                                      uint32_t* flags);
  // The nearest touch polygon of the kind against the sweep; false and
  // hit cleared when none is touched. Polygons carrying every bit of the
  // exclude mask are skipped.
  bool (*hit_field)(CFieldCtrl* field, CollisionHit* hit, const FieldSweep& sweep, int kind,
                    uint32_t exclude_mask);
  // The same against the field objects over the reference point (only the
  // marked ones with marked_only).
  bool (*hit_objects)(CFieldCtrl* field, CollisionHit* hit, const FieldSweep& sweep, const Float4& reference,
                      int kind, bool marked_only, uint32_t exclude_mask);
  // The ground point under the point: once the field is built, kHitGround
  // with out at the ground height (kNoGround where there is none); before
  // that 0 with out unchanged.
  uint32_t (*find_ground_point)(CFieldCtrl* field, const Float4& point, Float4* out, bool with_objects);
  void (*start_focus_blur)(CFieldCtrl* field, CCharacter* character);
  void (*end_focus_blur)(CFieldCtrl* field);
  void (*fade_colour_to)(CFieldCtrl* field, const Float4& colour, float time);
  void (*fade_to_normal_colour)(CFieldCtrl* field, float time);

  // ------------------------------------------------------------ stage
  bool (*is_event_flag_set)(int flag);
  bool (*is_result_shown)();
  void (*show_damage_number)(const Float4& position, int amount, bool critical, CCharacter* character);
  void (*count_enemy_defeat)();
  void (*add_defeat_score)();
  EnemyManager* (*current_enemy_manager)();
  // Active enemies within the radius of the point; the boss flag output
  // (may be null) tells whether one came from a boss group.
  int (*count_active_enemies)(EnemyManager* manager, const Float4& point, float radius, bool* boss);
  CCharacter* (*lead_character)();
  int (*pad_brain_mode)(const CBrainPad* pad);
  void (*set_guard_broken_flag)();
  void (*request_party_remark)();
  void (*play_break_announcement)();
  void (*play_low_health_announcement)(bool flag);
  // Unlocks achievement i through the achievement store.
  void (*grant_achievement)(int i);

  // ------------------------------------------------------------ party
  // The party's character work buffer and its size (null and 0 while it
  // holds none); the size output may be null.
  uint8_t* (*party_work_buffer)(int32_t* size);
  // Records a buffer (null: none) as the party's; the party frees it.
  void (*set_party_work_buffer)(uint8_t* data, int32_t size);
  // Forgets the party's current members (whose models live in that buffer).
  void (*clear_party_members)();
};

// Null restores the defaults; a null entry keeps its default. Register
// before the update thread runs.
void SetCharaStageServices(const CharaStageServices* services);
const CharaStageServices& GetCharaStageServices();
