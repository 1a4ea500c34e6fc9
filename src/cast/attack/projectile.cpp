/*
 * Runs a fixed pool of projectile records from launch through flight to an optional burst. Entry
 * data is decoded into parameter structs, the first inactive record is filled from them, and each
 * update then either flies it (steer, sweep, carry its attack object, count down) or holds the
 * burst that a contact, a spent hit limit or the end of the flight time started. Landed hits come
 * back through CountProjectileHits, which matches them by attack object. The block pointer and
 * live count are shared by the pool functions, and the pool must exist before the field and camera
 * are set.
 */
#include "cast/attack/projectile.h"

#include <cmath>
#include <cstring>
#include <new>

#include "cast/attack/atk_ctrl.h"
#include "cast/attack/attack.h"
#include "cast/attack/attack_codes.h"
#include "cast/attack/attack_hooks.h"
#include "cast/attack/projectile_hooks.h"
#include "cast/cast.h"
#include "cast/game_speed.h"
#include "graphics/effect_hooks.h"
#include "sound/stage_sound.h"
#include "system/memory/block_pool.h"

namespace {

constexpr int kPoolNumber = 2;
constexpr float kQuarterTurn = 1.5707964f;
constexpr float kPi = 3.14159265f;
constexpr float kDegree = 0.017453292f;
constexpr float kFallbackHalfWidth = 3100.0f;
constexpr float kGravityLift = 20.0f;
constexpr float kGravityFall = 3.0f;
constexpr float kMinReach = 640000.0f;  // 800 squared
constexpr int kEffectStopAtOnce = 1;

Projectile* g_block = nullptr;
// May exceed the number of active records, since one that ends stays counted until a later update.
// With 3 counted and 1 ended, the next walk finds 2, scans to the end of the pool, and
// UpdateProjectiles stores 2.
int g_count = 0;

Float4 Sub(const Float4& a, const Float4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, 0.0f}; }
Float4 Unit(const Float4& v) {
  Float4 n;
  NormalizeVector3(&n, &v);
  return n;
}
float Dot(const Float4& a, const Float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool IsZero(const Float4& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }
// (v.x, v.y, v.z, 0) x m.
void TransformDirection3(Float4* out, const Matrix44* m, const Float4* v) {
  const Matrix44& a = *m;
  *out = {v->x * a.r[0].x + v->y * a.r[1].x + v->z * a.r[2].x,
          v->x * a.r[0].y + v->y * a.r[1].y + v->z * a.r[2].y,
          v->x * a.r[0].z + v->y * a.r[1].z + v->z * a.r[2].z, 0.0f};
}

// The aim point of a target: its position raised by half its height.
Float4 AimPoint(CCast* target) {
  const Float4& p = target->PositionRef();
  return {p.x, p.y + target->GetHalfHeight(), p.z, 0.0f};
}

// The turn from current toward wanted (radians), at most limit; 0 within a
// degree of the target.
float TurnToward(float current, float wanted, float limit) {
  if (std::fabs(current - wanted) < kDegree) return 0.0f;
  float from = current / kDegree;
  float to = wanted / kDegree;
  // Both angles are brought into the same positive turn so that the difference can be folded to
  // the short way round. From -10 to 10 degrees becomes 350 to 10, a difference of -340, which
  // folds to 20; a limit of 5 degrees then returns 5.
  if (from <= 0.0f) from += 360.0f;
  if (to <= 0.0f) to += 360.0f;
  float diff = to - from;
  if (diff >= 180.0f) {
    diff -= 360.0f;
  } else if (diff < -180.0f) {
    diff += 360.0f;
  }
  const float most = limit / kDegree;
  // The sign comes from the difference and the size from the limit, so the sign of the limit has
  // no effect.
  if (std::fabs(diff) > std::fabs(most)) diff = std::copysign(most, diff);
  return diff * kDegree;
}

// Whether a projectile of an owner of this cast kind homes in on a lead of
// that kind.
bool ConsidersLead(int owner_kind, int lead_kind) {
  // Kinds 1 to 5 and 10 upwards home on a lead of any kind, 6 to 9 on any kind but their own, and
  // kind 0 on none.
  if (owner_kind == 1 || (owner_kind >= 2 && owner_kind <= 5) || owner_kind >= 10) return true;
  if (owner_kind >= 6 && owner_kind <= 9) return lead_kind != owner_kind;
  return false;
}

// The entries are byte records of the character's attack data; every read
// stays inside the entry's fixed size.
template <size_t kSize>
int32_t Int(const void* entry, size_t offset) {
  static_assert(kSize >= 4);
  int32_t v = 0;
  // Copied bytewise because an entry carries no alignment promise. A read that would cross the end
  // of the entry leaves 0.
  if (offset + sizeof v <= kSize) std::memcpy(&v, static_cast<const uint8_t*>(entry) + offset, sizeof v);
  return v;
}
template <size_t kSize>
float Float(const void* entry, size_t offset) {
  float v = 0.0f;
  if (offset + sizeof v <= kSize) std::memcpy(&v, static_cast<const uint8_t*>(entry) + offset, sizeof v);
  return v;
}
template <size_t kSize>
Float4 Point(const void* entry, size_t offset) {
  return {Float<kSize>(entry, offset), Float<kSize>(entry, offset + 4), Float<kSize>(entry, offset + 8),
          1.0f};
}

constexpr auto PInt = Int<kProjectileEntrySize>;
constexpr auto PFloat = Float<kProjectileEntrySize>;
constexpr auto PPoint = Point<kProjectileEntrySize>;
constexpr auto SInt = Int<kProjectileShapeEntrySize>;
constexpr auto SFloat = Float<kProjectileShapeEntrySize>;
constexpr auto SPoint = Point<kProjectileShapeEntrySize>;
constexpr auto BInt = Int<kSecondStageEntrySize>;
constexpr auto BFloat = Float<kSecondStageEntrySize>;
constexpr auto BPoint = Point<kSecondStageEntrySize>;

// The pool walks: the records in index order until as many active ones as
// the live count were visited, at most 100. Answers the active ones seen.
template <typename F>
int WalkActive(F&& visit) {
  int seen = 0;
  for (int i = 0; i < kProjectileCount && seen < g_count; ++i) {
    Projectile& p = g_block[i];
    if (!p.active) continue;
    // Counted before the visit, because the visit may end the record; counting afterwards by its
    // state would make the walk run on past the live count.
    ++seen;
    visit(p);
  }
  return seen;
}

}  // namespace

// ------------------------------------------------------------ params

void ProjectileParams::Reset() {
  *this = ProjectileParams{};
  effect_id = -1;
  flight_time = 30.0f;
  end_on_contact = true;
  carries_attack = true;
  hit_limit = 1;
  attack_float = 1.0f;
  attack_word4 = attack_word5 = attack_word6 = attack_word7 = -1;
  radius = 50.0f;
}

void SecondStageParams::Reset() {
  *this = SecondStageParams{};
  effect_id = -1;
  hit_limit = 1;
  attack_float = 1.0f;
  attack_word4 = attack_word5 = attack_word6 = -1;
  radius = 50.0f;
}

// ------------------------------------------------------------ record

void Projectile::Reset() {
  *this = Projectile{};
  second_stage.Reset();
  effect_handle = -1;
  attack_word7 = -1;
  power_factor = 1.0f;
}

// The caller sets attack_ctrl first, since the attack is spawned in here. The field and camera
// pointers are not touched, so a reused record keeps those of the pool.
void Projectile::Launch(CCharacter* who, const ProjectileParams& params, const SecondStageParams* second,
                        float factor) {
  active = true;
  phase = 0;
  hits = 0;
  waiting = false;
  rearm_time = 0.0f;
  effect_id = params.effect_id;
  gravity = params.gravity;
  end_on_contact = params.end_on_contact;
  carries_attack = params.carries_attack;
  owner = who;
  position = params.position;
  rotation = DirectionToAngles(params.direction);
  velocity = {params.direction.x * params.speed, params.direction.y * params.speed,
              params.direction.z * params.speed, 0.0f};
  remaining_time = params.flight_time;
  // The initialiser is positional and must follow the member order of the attack struct. The
  // trailing empty braces are the element values, filled by the loop below.
  attack = {params.base_power,     params.power_d,          params.attack_type,     params.hit_limit,
            params.rearm_interval, params.pierce,           params.power_b_max,     params.power_c_max,
            params.attack_word2,   params.attack_byte,      params.attack_vector,   params.attack_float,
            params.attack_word4,   params.hit_sound_record, params.hit_sound_table, params.attack_word5,
            params.attack_word6,   params.rank_code,        params.speed_code,      {}};
  for (int i = 0; i < 5; ++i) attack.element_values[i] = params.element_values[i];
  shape.shape_mode = params.shape_mode;
  shape.radius = params.radius;
  shape.segment_start = params.segment_start;
  shape.segment_end = params.segment_end;
  // The data gives degrees per unit of step; Home works in radians.
  shape.turn_rates = {params.turn_rates.x * kDegree, params.turn_rates.y * kDegree,
                      params.turn_rates.z * kDegree, params.turn_rates.w * kDegree};
  cone = static_cast<float>(params.cone_degrees) * 2.0f * kPi / 360.0f;
  preference = params.preference;
  power_factor = factor;
  attack_word7 = params.attack_word7;
  // An earlier occupant's attack must not be counted as this one's.
  attack_object = nullptr;

  effect_handle = GetProjectileHooks().play_effect(effect_id, &position, &rotation);
  // Runs before the gravity shift below, so the first attack object and the effect start at the
  // given position, not at the raised one.
  if (carries_attack) SpawnAttack();

  has_second_stage = second != nullptr;
  // Copied into the record, so the caller may pass a local that is gone by the time the burst
  // starts.
  if (second != nullptr) second_stage = *second;

  if (gravity) {
    // The lift and the downward push cancel over a first move of step 1: with velocity.y 30 the
    // record starts 20 higher and moves up 10, ending 30 above the start as it would have without
    // them. Later moves keep the lower velocity.
    position.y += kGravityLift;
    velocity.y -= kGravityLift;
  }
}

// Pitch is linear in the unit vector's y and not its arcsine: level gives 0, straight up -1.5708,
// and a 30 degree climb (y = 0.5) -0.7854. Yaw is 0 along +z and 1.5708 along +x. Home compares
// angles that both come from this mapping.
Float4 Projectile::DirectionToAngles(const Float4& v) {
  const Float4 n = Unit(v);
  return {n.y * -kQuarterTurn, std::atan2(n.x, n.z), 0.0f, 0.0f};
}

void Projectile::Update(float dt) {
  // Movement, turning and each timer below use this scaled step, so slowed time slows them
  // together.
  step = GetCastTimeScale(nullptr) * dt;
  switch (phase) {
    case 0:
      Fly();
      break;
    case 1:
      Hold();
      break;
    default:
      active = false;
      break;
  }
}

// Swaps a spent attack object for a new one once the interval after a hit has passed. False means
// that the new one could not be spawned; true also covers having nothing to do. The caller must
// have checked attack_object, which is used here without a test.
bool Projectile::Rearm() {
  if (!waiting) return true;
  rearm_time += step;
  // Once the hit limit is reached the old object stays in place and no further one is spawned.
  if (rearm_time < attack.rearm_interval || hits >= attack.hit_limit) return true;
  // The remainder is carried over, so long frames do not stretch the rhythm: with an interval of
  // 10, a time of 10.5 leaves 0.5.
  rearm_time -= attack.rearm_interval;
  // Damage controllers keep the record of a hit mode 2 attack while that attack is active, so the
  // old object has to end before its target can be hit again.
  attack_object->SetActive(false);
  waiting = false;
  return SpawnAttack();
}

void Projectile::Fly() {
  Home();
  // True means the flight is over and the record is either inactive or already a burst, so the
  // flight steps below must not touch it.
  if (MoveAndCollide()) return;
  if (carries_attack) {
    if (attack_object != nullptr) {
      if (Rearm() && attack_object != nullptr) {
        // The attack object does not move by itself; it is carried to the place and heading the
        // move just produced, and its bounds are refreshed last.
        attack_object->PlaceAt(position);
        attack_object->SetRotation(rotation);
        attack_object->UpdateBounds();
      }
    } else if (attack_ctrl != nullptr && attack_ctrl->FindFreeIndex() >= 0) {
      SpawnAttack();
    }
  }
  remaining_time -= step;
  if (remaining_time <= 0.0f) {
    Finish(nullptr);
  } else {
    UpdateEffect();
  }
}

void Projectile::Hold() {
  // Keeps a long burst hitting at its interval. A replacement attack takes the remaining time as
  // its lifetime, so it does not outlast the burst.
  if (carries_attack && attack_object != nullptr) Rearm();
  remaining_time -= step;
  // The burst's attack ends by its own lifetime.
  if (remaining_time <= 0.0f) active = false;
}

void Projectile::Home() {
  // Homing needs both a turn rate and a cone; leaving either at zero in the data gives a straight
  // shot.
  if (LengthSquared3(&shape.turn_rates) <= 1e-5f || cone <= 1e-5f) return;
  const ProjectileHooks& hooks = GetProjectileHooks();
  CCharacter* lead = hooks.lead_character();
  if (lead == nullptr || owner == nullptr) return;
  CCast* target = hooks.character_cast(lead);
  const CCast* own = hooks.character_cast(owner);
  if (target == nullptr || own == nullptr || !ConsidersLead(own->GetKind(), target->GetKind())) return;
  // The score serves as a yes or no here: a target outside the cone or out of reach scores 0 and
  // the heading stays as it is.
  if (ScoreTarget(target, true) <= 0) return;

  const Float4 wanted = DirectionToAngles(Sub(AimPoint(target), position));
  // Pitch and yaw are limited separately, each by its own rate times the step.
  const float turn_x = TurnToward(rotation.x, wanted.x, shape.turn_rates.x * step);
  const float turn_y = TurnToward(rotation.y, wanted.y, shape.turn_rates.y * step);

  // Pitch about the horizontal axis across the flight, then yaw about y.
  const Float4 up{0.0f, 1.0f, 0.0f, 0.0f};
  const Float4 n = Unit(velocity);
  Float4 axis;
  CrossVectors3(&axis, &up, &n);
  axis.w = 0.0f;
  Matrix44 m;
  RotationAxisMatrix(&m, &axis, turn_x);
  Float4 pitched;
  TransformDirection3(&pitched, &m, &velocity);
  MakeRotationYMatrix(&m, turn_y);
  // Turning keeps the speed. The rotation member is left alone here, because MoveAndCollide
  // derives it from the velocity after the move.
  TransformDirection3(&velocity, &m, &pitched);
}

// Rates a target by heading, distance and preference; 0 means not eligible.
int Projectile::ScoreTarget(CCast* target, bool flag) const {
  if (target == nullptr || cone <= 0.0f) return 0;
  const Float4 aim = AimPoint(target);
  const Float4 to = Sub(aim, position);
  // A measure that grows with the angle off the heading without being that angle: 0 straight
  // ahead, pi at a right angle, 2 pi behind. A cone of 90 degrees is stored as 1.5708 and so
  // admits targets up to 60 degrees off, where the cosine is 0.5.
  const float a = kPi - kPi * Dot(Unit(to), Unit(velocity));
  if (a > cone) return 0;
  int score = static_cast<int>(30.0f * a / cone);
  // The squared distance flown in 30 units of step, with a floor of 800 squared. Speed 20 would
  // reach 600 and is raised to 800; speed 40 reaches 1200.
  float reach = LengthSquared3(&velocity) * 30.0f * 30.0f;
  if (reach < kMinReach) reach = kMinReach;
  const float distance2 = LengthSquared3(&to);
  if (distance2 > reach) return 0;
  // Nearness adds 40 at distance 0, 20 at half the squared reach and nothing at its edge. The sum
  // is truncated, so a target near the edge can score 0.
  score = static_cast<int>(static_cast<float>(score) + 40.0f - 40.0f * distance2 / reach);
  // Home passes true, so preference 2 earns the bonus there, which also lifts a target whose score
  // was truncated to 0.
  if ((preference == 1 && !flag) || (preference == 2 && flag)) score += 30;
  return score;
}

// Moves one step and returns true when the contact ended the flight.
bool Projectile::MoveAndCollide() {
  const Float4 move{velocity.x * step, velocity.y * step, velocity.z * step, 0.0f};
  const Float4 end{position.x + move.x, position.y + move.y, position.z + move.z, position.w};
  Float4 contact{};
  Float4 normal{};
  const uint32_t flags = SweepField(position, end, &contact, &normal);
  // A contact without a normal gives nothing to face or bounce off, so it is treated as a free
  // move.
  if (flags == 0 || IsZero(normal)) {
    position = end;
    // Applied after the move, so gravity shows in the next step's path and not in this one.
    if (gravity) velocity.y -= kGravityFall * step;
  } else if (end_on_contact) {
    // The burst faces the surface.
    const Float4 facing{normal.y * -kQuarterTurn + kQuarterTurn, std::atan2(normal.x, normal.z), 0.0f, 0.0f};
    // The flight's attack and effect end first, because the second stage overwrites both handles.
    // The position is still the one from before the move, so the burst starts there and not at the
    // contact.
    EndAttack();
    StopEffect();
    if (has_second_stage) {
      StartSecondStage(&facing);
    } else {
      active = false;
    }
    return true;
  } else {
    // Reflected in the contact plane.
    const Float4 n = Unit(normal);
    // With velocity (3, -4, 0) on a level floor d is -8 and the result is (3, 4, 0). Under gravity
    // the damping below makes that (2.4, 2.4, 0).
    const float d = 2.0f * Dot(velocity, n);
    velocity = {velocity.x - d * n.x, velocity.y - d * n.y, velocity.z - d * n.z, 0.0f};
    // Damping is for surfaces less than 60 degrees from level; walls and steeper slopes return the
    // full speed.
    if (gravity && n.y > 0.5f) {
      velocity.x *= 0.8f;
      velocity.y *= 0.6f;
      velocity.z *= 0.8f;
    }
    // Set a little off the contact along the new heading, so the next sweep does not begin on the
    // surface. The rest of this step's move is dropped.
    position = {contact.x + velocity.x * 0.001f, contact.y + velocity.y * 0.001f,
                contact.z + velocity.z * 0.001f, position.w};
  }
  rotation = DirectionToAngles(velocity);
  return false;
}

// Returns the surfaces met between the two points, with the contact and its normal. The normal
// stays zero when nothing was met, which the caller relies on.
uint32_t Projectile::SweepField(const Float4& start, const Float4& end, Float4* contact,
                                Float4* normal) const {
  *normal = {0.0f, 0.0f, 0.0f, 0.0f};
  if (field != nullptr) {
    const ProjectileHooks& hooks = GetProjectileHooks();
    *contact = end;
    uint32_t flags =
        hooks.resolve_character_collision(field, &start, &end, shape.radius, kProjectileSweepMask, contact);
    // A floor reported while rising is ignored, so a projectile leaving the ground is not stopped
    // by it.
    if ((flags & kSweepFloor) != 0 && end.y > start.y) flags &= ~kSweepFloor;
    // When both are reported the wall supplies the normal.
    if ((flags & kSweepWall) != 0) {
      hooks.wall_normal(field, &start, &end, shape.radius, contact, normal);
    } else if ((flags & kSweepFloor) != 0) {
      hooks.floor_normal(field, &start, &end, shape.radius, contact, normal);
    }
    return flags;
  }
  // Without a field: a box of +-3100 on x and z over a floor at y = 0.
  uint32_t flags = 0;
  *contact = end;
  // Each test clamps its own axis of the contact, and the last one that applies sets the normal.
  // An end of (3200, -5, 0) gives the contact (3100, 0, 0), the floor normal and both flags.
  if (end.x > kFallbackHalfWidth || end.x < -kFallbackHalfWidth) {
    const float side = end.x > 0.0f ? 1.0f : -1.0f;
    contact->x = side * kFallbackHalfWidth;
    *normal = {-side, 0.0f, 0.0f, 0.0f};
    flags |= kSweepWall;
  }
  if (end.z > kFallbackHalfWidth || end.z < -kFallbackHalfWidth) {
    const float side = end.z > 0.0f ? 1.0f : -1.0f;
    contact->z = side * kFallbackHalfWidth;
    *normal = {0.0f, 0.0f, -side, 0.0f};
    flags |= kSweepWall;
  }
  if (end.y <= 0.0f) {
    contact->y = 0.0f;
    *normal = {0.0f, 1.0f, 0.0f, 0.0f};
    flags |= kSweepFloor;
  }
  return flags;
}

// Builds an attack description from the record's current position, attack and shape, so flight and
// burst share it. It drops the old pointer without ending that object; callers must have ended it
// already.
bool Projectile::SpawnAttack() {
  attack_object = nullptr;
  if (attack_ctrl == nullptr) return false;
  const ProjectileHooks& hooks = GetProjectileHooks();
  AttackDesc desc;
  // Cleared first: a shape mode other than 0, 2, 3 and 4 leaves a sphere of
  // the radius and height 0.
  desc.Clear();
  desc.position = position;
  desc.rotation = rotation;
  switch (shape.shape_mode) {
    case 0:
    case 3:
      desc.shape_kind = kShapeSphere;
      desc.height = shape.radius;
      break;
    case 2:
    case 4:
      desc.shape_kind = kShapeCapsule;
      desc.height = shape.radius;
      // Points read from the entries carry w = 1; the description gets them with w = 0.
      desc.segment_start = {shape.segment_start.x, shape.segment_start.y, shape.segment_start.z, 0.0f};
      desc.segment_end = {shape.segment_end.x, shape.segment_end.y, shape.segment_end.z, 0.0f};
      break;
    default:
      break;
  }
  desc.radius = shape.radius;
  // The base power is in tenths: 250 with a factor of 1.5 gives 37.5, and a gauge value of 4.6875.
  const float power = static_cast<float>(attack.base_power) * 0.1f * power_factor;
  desc.power = power;
  desc.power_b = attack.power_b_max ? 9999.0f : power;
  desc.power_c = attack.power_c_max ? 9999.0f : power;
  desc.power_d = attack.power_d;
  desc.gauge_value = power / 8.0f;
  desc.attack_type = attack.attack_type;
  desc.attack_word2 = attack.attack_word2;
  desc.attack_byte = attack.attack_byte ? 1 : 0;
  desc.attack_vector = attack.attack_vector;
  desc.attack_float = attack.attack_float;
  desc.attack_word4 = attack.attack_word4;
  desc.hit_sound_record = attack.hit_sound_record;
  desc.hit_sound_table = attack.hit_sound_table;
  desc.attack_word5 = attack.attack_word5;
  desc.attack_word6 = attack.attack_word6;
  for (int i = 0; i < 5; ++i) desc.element_values[i] = attack.element_values[i];
  desc.attack_word1 = -1;
  desc.attack_word3 = 0;
  // Mode 2 makes damage controllers remember the attack for as long as it is active, which keeps a
  // piercing shot from hitting the same target every frame.
  desc.hit_mode = attack.pierce ? 2 : 1;
  desc.attack_flags = owner != nullptr && hooks.count_up_timer(owner) > 210.0f ? 1 : 0;
  // The attack expires with the flight or burst it belongs to, so remaining_time must be set
  // before the spawn.
  desc.lifetime = remaining_time;
  const float base = static_cast<float>(attack.base_power);
  desc.attack_floats[0] = 0.0f;
  // The codes take the base power unscaled: rank code 1 with 100 gives 25, whatever the power
  // factor.
  desc.attack_floats[1] = ConvertRankCode(attack.rank_code, base);
  desc.attack_floats[2] = ConvertSpeedCode(attack.speed_code, base);
  // A negative limit from the data lands no hit rather than billions.
  desc.hit_count = attack.hit_limit > 0 ? static_cast<uint32_t>(attack.hit_limit) : 0;
  desc.attack_word7 = attack_word7;
  desc.timeline_frame = -1;
  desc.action_record = nullptr;
  return attack_ctrl->Spawn(desc, &attack_object);
}

void Projectile::CountHit(const CAtkObj* hit) {
  if (hit == nullptr || hit != attack_object) return;
  // A piercing attack that touches several targets before it is rearmed counts one hit, so its
  // limit counts intervals, not targets. Without pierce each hit counts.
  if (!(waiting && attack.pierce)) ++hits;
  // A flight without pierce ends at its limit, so with a limit of 1 the first hit finishes it.
  // Otherwise the hit starts the wait that Rearm times.
  if (hits < attack.hit_limit || attack.pierce || phase != 0) {
    waiting = true;
  } else {
    Finish(nullptr);
  }
}

void Projectile::Finish(const Float4* facing) {
  StopEffect();
  EndAttack();
  if (has_second_stage) {
    StartSecondStage(facing);
  } else {
    active = false;
  }
}

// Turns the record into its burst in place. Attack and shape values are replaced, while the owner,
// attack type, element values, power_d, attack_word7 and power factor carry over from the flight.
void Projectile::StartSecondStage(const Float4* facing) {
  if (!has_second_stage) {
    active = false;
    return;
  }
  const ProjectileHooks& hooks = GetProjectileHooks();
  const SecondStageParams& s = second_stage;
  if (camera_manager != nullptr && owner != nullptr) {
    CCast* own = hooks.character_cast(owner);
    const float strength = ConvertRankCode(s.shake_rank_code, static_cast<float>(s.base_power));
    hooks.camera_shake(camera_manager, strength, 8.0f, hooks.is_camera_focus(owner),
                       own != nullptr ? &own->PositionRef() : nullptr);
  }
  attack.base_power = s.base_power;
  attack.hit_limit = s.hit_limit;
  attack.rearm_interval = s.rearm_interval;
  attack.power_b_max = s.power_b_max;
  attack.power_c_max = s.power_c_max;
  attack.attack_word2 = s.attack_word2;
  attack.attack_byte = s.attack_byte;
  attack.attack_vector = s.attack_vector;
  attack.attack_float = s.attack_float;
  attack.attack_word4 = s.attack_word4;
  attack.attack_word5 = s.attack_word5;
  attack.attack_word6 = s.attack_word6;
  attack.rank_code = s.rank_code;
  attack.speed_code = s.speed_code;
  // Together with phase 1 this keeps CountHit from finishing the burst, which lasts for its
  // duration whatever it hits.
  attack.pierce = true;
  attack.hit_sound_record = nullptr;
  attack.hit_sound_table = nullptr;
  shape.shape_mode = s.shape_mode;
  shape.radius = s.radius;
  shape.segment_start = s.segment_start;
  shape.segment_end = s.segment_end;
  remaining_time = s.duration;

  effect_id = s.effect_id;
  // The facing is null when flight time or the hit limit ended the flight; a contact passes the
  // surface's angles.
  effect_handle = hooks.play_effect(effect_id, &position, facing);

  int sound = -1;
  // The ground table takes precedence, and the fixed record is not tried when the table answers
  // -1.
  if (s.burst_sound_table != nullptr) {
    sound = GetAttackHooks().sound_by_ground_material(s.burst_sound_table, &position);
  } else if (s.burst_sound_record != nullptr) {
    sound = s.burst_sound_record->sound_id;
  }
  if (sound >= 0) {
    const float at[3] = {position.x, position.y, position.z};
    PlaySoundAt(sound, 0, at, nullptr);
  }
  SpawnAttack();
  phase = 1;
}

void Projectile::UpdateEffect() {
  const ProjectileHooks& hooks = GetProjectileHooks();
  // An effect shorter than the flight is started again at the current place, so no matrix is
  // needed this time.
  if (hooks.is_effect_finished(effect_handle)) {
    effect_handle = hooks.play_effect(effect_id, &position, &rotation);
    return;
  }
  Matrix44 m;
  MakeRotationMatrixFromAngles(&m, rotation.x, rotation.y, 0.0f);
  m.r[3] = {position.x, position.y, position.z, 1.0f};
  SetEffectMatrix(effect_handle, &m, 1);
}

// Ends the shot at once and without its burst.
void Projectile::EndIfOwner(const CCharacter* character) {
  if (owner != character) return;
  StopEffect();
  EndAttack();
  active = false;
}

// Must run while the controller's attack objects still exist, because EndAttack writes to the
// current one.
void Projectile::EndIfController(const CAtkCtrl* controller) {
  if (attack_ctrl != controller) return;
  StopEffect();
  EndAttack();
  active = false;
}

void Projectile::StopEffect() {
  if (effect_handle >= 0) GetProjectileHooks().stop_effect_now(effect_handle, kEffectStopAtOnce);
  // Clearing the handle makes a second call harmless; EndAttack does the same with its pointer,
  // which also stops late hits from being counted.
  effect_handle = -1;
}

void Projectile::EndAttack() {
  if (attack_object != nullptr) attack_object->SetActive(false);
  attack_object = nullptr;
}

// ------------------------------------------------------------------ pool

void CreateProjectilePool() {
  ReleaseProjectilePool();
  // 16-aligned: the records hold vectors the maths loads whole.
  void* block = MemoryMapAlloc(kPoolNumber, static_cast<int32_t>(sizeof(Projectile) * kProjectileCount),
                               alignof(Projectile));
  // The pool stays absent after a failed allocation, and launches then return null.
  if (block == nullptr) return;
  g_block = static_cast<Projectile*>(block);
  for (int i = 0; i < kProjectileCount; ++i) {
    // The block is raw memory, so each record is constructed before Reset assigns to it.
    new (&g_block[i]) Projectile();
    g_block[i].Reset();
  }
  g_count = 0;
}

void ReleaseProjectilePool() {
  if (g_block != nullptr) {
    for (int i = 0; i < kProjectileCount; ++i) g_block[i].Reset();
    MemoryMapFree(kPoolNumber, g_block);
  }
  ResetProjectilePool();
}

// Forgets the block without freeing it; ReleaseProjectilePool is the call that returns the memory.
void ResetProjectilePool() {
  g_block = nullptr;
  g_count = 0;
}

void SetProjectilesField(CFieldCtrl* field) {
  if (g_block == nullptr) return;
  // Inactive records are set too, because Launch does not supply the field. With null the sweep
  // uses its built-in box.
  for (int i = 0; i < kProjectileCount; ++i) g_block[i].field = field;
}

void SetProjectilesCameraManager(CameraManager* manager) {
  if (g_block == nullptr) return;
  for (int i = 0; i < kProjectileCount; ++i) g_block[i].SetCameraManager(manager);
}

void UpdateProjectiles(float dt) {
  if (g_block == nullptr) return;
  const int seen = WalkActive([dt](Projectile& p) { p.Update(dt); });
  // Stored after the walk, since the old count is the walk's bound.
  g_count = seen;
}

void DrawProjectiles() {
  if (g_block == nullptr) return;
  WalkActive([](Projectile& p) {
    if (p.remaining_time > 0.0f) p.UpdateEffect();
  });
}

Projectile* FireProjectile(CCharacter* owner, CAtkCtrl* attack_ctrl, const ProjectileParams& params,
                           const SecondStageParams* second, float power_factor) {
  if (g_block == nullptr) return nullptr;
  for (int i = 0; i < kProjectileCount; ++i) {
    Projectile& p = g_block[i];
    if (p.active) continue;
    // Set before Launch, which spawns the first attack through it.
    p.attack_ctrl = attack_ctrl;
    p.Launch(owner, params, second, power_factor);
    ++g_count;
    return &p;
  }
  return nullptr;
}

void FillProjectileParams(ProjectileParams* params, CCharacter* owner, const void* pe, const void* se,
                          const Float4& start, const Float4& velocity, const int32_t* element_values,
                          int32_t attack_type, int32_t attack_word7, float power_d) {
  const ProjectileHooks& hooks = GetProjectileHooks();
  ProjectileParams& p = *params;
  p.Reset();
  p.effect_id = PInt(pe, 0x14);
  p.flight_time = PFloat(pe, 0x10);
  p.position = start;
  // Direction and speed are split here, and Launch multiplies them back into a velocity.
  p.direction = Unit(velocity);
  p.speed = Length3(&velocity);
  p.gravity = SInt(se, 0x14) != 0;
  p.end_on_contact = SInt(se, 0x18) != 0;
  p.carries_attack = SInt(se, 0x1c) != 0;
  p.base_power = PInt(pe, 0x44);
  p.power_d = power_d;
  p.attack_type = attack_type;
  for (int i = 0; i < 5; ++i) p.element_values[i] = element_values != nullptr ? element_values[i] : 0;
  p.hit_limit = PInt(pe, 0x3c);
  p.rearm_interval = PFloat(pe, 0x40);
  p.pierce = PInt(pe, 0x48) != 0;
  p.power_b_max = PInt(pe, 0x4c) != 0;
  p.power_c_max = PInt(pe, 0x50) != 0;
  p.attack_word2 = PInt(pe, 0x54);
  p.attack_byte = PInt(pe, 0x58) != 0;
  p.attack_vector = PPoint(pe, 0x5c);
  p.attack_float = PFloat(pe, 0x68);
  p.attack_word4 = PInt(pe, 0x6c);
  p.hit_sound_record = hooks.sound_record(owner, static_cast<uint32_t>(PInt(pe, 0xac)));
  p.hit_sound_table = hooks.sound_table(owner, static_cast<uint32_t>(PInt(pe, 0xb0)));
  p.attack_word5 = PInt(pe, 0x78);
  p.attack_word6 = PInt(pe, 0x7c);
  p.rank_code = PInt(pe, 0x80);
  p.speed_code = PFloat(pe, 0x84);
  // x limits pitch and y yaw; z matters just to Home's test for a zero rate.
  p.turn_rates = PPoint(pe, 0x88);
  p.cone_degrees = PInt(pe, 0x94);
  p.preference = PInt(pe, 0x98);
  p.shape_mode = SInt(se, 0x0c);
  p.radius = SFloat(se, 0x10);
  p.segment_start = SPoint(se, 0x20);
  p.segment_end = SPoint(se, 0x2c);
  p.attack_word7 = attack_word7;
}

void FillSecondStageParams(SecondStageParams* second, CCharacter* owner, const void* be) {
  const ProjectileHooks& hooks = GetProjectileHooks();
  SecondStageParams& s = *second;
  s.Reset();
  s.effect_id = BInt(be, 0x10);
  s.shake_rank_code = BInt(be, 0x14);
  s.duration = BFloat(be, 0x18);
  s.base_power = BInt(be, 0x24);
  s.hit_limit = BInt(be, 0x1c);
  s.rearm_interval = BFloat(be, 0x20);
  s.power_b_max = BInt(be, 0x28) != 0;
  s.power_c_max = BInt(be, 0x2c) != 0;
  s.attack_word2 = BInt(be, 0x30);
  s.attack_byte = BInt(be, 0x34) != 0;
  s.attack_vector = BPoint(be, 0x38);
  s.attack_float = BFloat(be, 0x44);
  s.attack_word4 = BInt(be, 0x48);
  s.burst_sound_record = hooks.sound_record(owner, static_cast<uint32_t>(BInt(be, 0x80)));
  s.burst_sound_table = hooks.sound_table(owner, static_cast<uint32_t>(BInt(be, 0x84)));
  s.attack_word5 = BInt(be, 0x54);
  s.attack_word6 = BInt(be, 0x58);
  s.rank_code = BInt(be, 0x5c);
  s.speed_code = BFloat(be, 0x60);
  s.shape_mode = BInt(be, 0x0c);
  s.radius = BFloat(be, 0x64);
  s.segment_start = BPoint(be, 0x68);
  s.segment_end = BPoint(be, 0x74);
}

Projectile* LaunchProjectileFromAttack(CCharacter* owner, CAtkCtrl* attack_ctrl, const void* projectile_entry,
                                       const void* shape_entry, const Float4& start, const Float4& velocity,
                                       const int32_t* element_values, const void* second_stage_entry,
                                       int32_t attack_type, float power_factor, int32_t attack_word7,
                                       float power_d) {
  if (g_block == nullptr || projectile_entry == nullptr || shape_entry == nullptr) return nullptr;
  ProjectileParams params;
  FillProjectileParams(&params, owner, projectile_entry, shape_entry, start, velocity, element_values,
                       attack_type, attack_word7, power_d);
  SecondStageParams second;
  // Without an entry no burst is passed on, and the flight simply ends.
  if (second_stage_entry != nullptr) FillSecondStageParams(&second, owner, second_stage_entry);
  return FireProjectile(owner, attack_ctrl, params, second_stage_entry != nullptr ? &second : nullptr,
                        power_factor);
}

void CountProjectileHits(const CAtkObj* attack) {
  if (g_block == nullptr) return;
  WalkActive([attack](Projectile& p) { p.CountHit(attack); });
}

void EndProjectilesOfOwner(CCharacter* owner) {
  if (g_block == nullptr || g_count == 0) return;
  WalkActive([owner](Projectile& p) { p.EndIfOwner(owner); });
}

void EndProjectilesOfController(const CAtkCtrl* controller) {
  // A null controller would match the records fired without one, so it is refused.
  if (g_block == nullptr || g_count == 0 || controller == nullptr) return;
  WalkActive([controller](Projectile& p) { p.EndIfController(controller); });
}

Projectile* GetProjectileRecord(int i) {
  // The record may be inactive; callers have to check that themselves.
  return g_block != nullptr && i >= 0 && i < kProjectileCount ? &g_block[i] : nullptr;
}

int GetProjectileCount() { return g_count; }
