// The game cameras against the stage field: a wall between the target and
// the eye pulls the eye in front of it, a ceiling above the eye pushes it
// down, a floor under it lifts it. The probes go through the field queries
// the stage hands the characters (chara/stage_services.h), as rays of
// radius 0.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "camera/game_camera.h"
#include "cast/cast.h"
#include "cast/sweep_query.h"
#include "chara/stage_services.h"

namespace {

// Walls carrying both bits (see-through walls) do not stop the camera.
constexpr uint32_t kCameraWallMask = 0x20800000;
// How far above ground, below a ceiling, the eye keeps.
constexpr float kClearance = 50.0f;
// Margin in front of a wall: the follow camera's and the lock-on camera's.
constexpr float kFollowMargin = 3.0f;
constexpr float kLockOnMargin = 5.0f;
// Ground heights below this are no ground.
constexpr float kNoGroundBelow = -99999.0f;

float Dot3(const Float4& a, const Float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Float4 Raised(const Float4& p, float dy) { return {p.x, p.y + dy, p.z, p.w}; }

Float4 Along(const Float4& p, const Float4& dir, float k) {
  return {p.x + dir.x * k, p.y + dir.y * k, p.z + dir.z * k, p.w};
}

float Distance(const Float4& a, const Float4& b) { return Distance3(&a, &b); }

SweepQuery Ray(const Float4& from, const Float4& to, uint8_t single_ray) {
  SweepQuery q;
  q.Set(from, to, nullptr, 0.0f, 0, single_ray, 0, 0.0f);
  return q;
}

// The camera's view of the field controller's queries.
struct Probe {
  CFieldCtrl* field;
  const CharaStageServices& stage;

  // The nearer of the field objects' hit (when asked) and the polygons'
  // hit of the kind; the stop point, which a ray of radius 0 puts on the
  // polygon.
  bool Hit(const SweepQuery& q, int kind, uint32_t mask, bool with_objects, Float4* out) const {
    const FieldSweep sweep{q.vStart, q.vEnd, q.fRadius, q.bCoarse};
    CollisionHit best;
    best.Clear();
    if (with_objects) {
      CollisionHit hit;
      for (const Float4* reference : {&q.vStart, &q.vEnd}) {
        hit.Clear();
        if (stage.hit_objects(field, &hit, sweep, *reference, kind, false, mask)) {
          best = hit;
          break;
        }
      }
    }
    CollisionHit hit;
    hit.Clear();
    if (stage.hit_field(field, &hit, sweep, kind, mask) && (!best.bHit || hit.fDistance < best.fDistance)) {
      best = hit;
    }
    if (!best.bHit) return false;
    *out = best.vStop;
    return true;
  }

  bool Wall(const SweepQuery& q, bool with_objects, Float4* out) const {
    return Hit(q, kSweepWall, kCameraWallMask, with_objects, out);
  }
  bool Ceiling(const SweepQuery& q, Float4* out) const { return Hit(q, kSweepCeiling, 0, false, out); }
  bool Floor(const SweepQuery& q, bool with_objects, Float4* out) const {
    return Hit(q, kSweepFloor, 0, with_objects, out);
  }

  float Ground(const Float4& p, bool with_objects) const {
    return with_objects ? stage.ground_height_with_objects(field, p, nullptr, 0, nullptr)
                        : stage.ground_height(field, p, nullptr, true);
  }

  // The ground height under the higher end of the probe (the lower end
  // where there is none); a hit at the end point lifted to it when it is at
  // or above the end.
  bool GroundBelow(const SweepQuery& q, bool with_objects, Float4* out) const {
    if (!stage.has_ground(field)) return false;
    const bool end_higher = q.vEnd.y >= q.vStart.y;
    const Float4& higher = end_higher ? q.vEnd : q.vStart;
    const Float4& lower = end_higher ? q.vStart : q.vEnd;
    float g = Ground(higher, with_objects);
    if (g < kNoGroundBelow) g = Ground(lower, with_objects);
    if (!(g >= q.vEnd.y)) return false;
    *out = {q.vEnd.x, g, q.vEnd.z, q.vEnd.w};
    return true;
  }

  float GroundHeight(const Float4& p) const { return stage.has_ground(field) ? Ground(p, false) : kNoGround; }
};

// Where the wall put the eye, the target's height blended by how far the
// eye came, and the view direction kept when the eye ends past the target.
void FollowEye(const Float4& eye, const Float4& target, const Float4& from, const Float4& new_eye,
               float ratio, Float4* out_eye, Float4* out_target) {
  *out_eye = new_eye;
  out_target->y = new_eye.y * ratio + target.y * (1.0f - ratio);
  const Float4 before{from.x - eye.x, from.y - eye.y, from.z - eye.z, 0.0f};
  const Float4 v{out_target->x - new_eye.x, out_target->y - new_eye.y, out_target->z - new_eye.z, 0.0f};
  if (Dot3(before, v) < 0.0f) {
    out_target->x = new_eye.x - v.x;
    out_target->y = new_eye.y + v.y;
    out_target->z = new_eye.z - v.z;
  }
}

// How far along the view from the eye the wall put it.
float Ratio(const Float4& p, const Float4& eye, const Float4& from) {
  return Distance(p, eye) / Distance(from, eye);
}

}  // namespace

void CGameCamera::CollideWithField(const Float4* eye, const Float4* target, Float4* out_eye,
                                   Float4* out_target) {
  const Float4 e = *eye;
  const Float4 t = *target;
  *out_eye = e;
  *out_target = t;
  if (pField == nullptr) return;
  const Probe probe{pField, GetCharaStageServices()};

  Float4 dir{t.x - e.x, t.y - e.y, t.z - e.z, 0.0f};
  NormalizeVector3(&dir, &dir);
  Float4 wall;
  if (probe.Wall(Ray(t, Along(e, dir, -kFollowMargin), 1), true, &wall)) {
    const Float4 p = Along(wall, dir, kFollowMargin);
    const float ratio = Ratio(p, e, t);
    Float4 ground;
    const bool on_ground = probe.Floor(Ray(p, Raised(p, -kClearance), 0), true, &ground);
    FollowEye(e, t, t, on_ground ? Raised(ground, kClearance) : p, ratio, out_eye, out_target);
    return;
  }

  Float4 ceiling;
  if (probe.Ceiling(Ray(t, Raised(e, kClearance), 0), &ceiling)) {
    if (e.y > ceiling.y - kClearance) *out_eye = Raised(ceiling, -kClearance);
    return;
  }
  Float4 floor;
  if (!probe.GroundBelow(Ray(t, Raised(e, -kClearance), 0), true, &floor)) return;
  // An eye well above the target looks down past the ground on purpose.
  if (e.y > t.y + kClearance) return;
  if (floor.y + kClearance > e.y) *out_eye = Raised(floor, kClearance);
}

void CGameCamera::CollideWithFieldFromCast(const Float4* eye, const Float4* target, Float4* out_eye,
                                           Float4* out_target) {
  const Float4 e = *eye;
  const Float4 t = *target;
  *out_eye = e;
  *out_target = t;
  if (pField == nullptr || pTarget == nullptr) return;
  const Probe probe{pField, GetCharaStageServices()};

  const Float4 feet = pTarget->PositionRef();
  const Float4 middle = Raised(feet, pTarget->GetHalfHeight());
  Float4 dir{middle.x - e.x, middle.y - e.y, middle.z - e.z, 0.0f};
  NormalizeVector3(&dir, &dir);
  Float4 wall;
  if (probe.Wall(Ray(middle, Along(e, dir, -kLockOnMargin), 0), false, &wall)) {
    Float4 p = Along(wall, dir, kLockOnMargin);
    const float ratio = Ratio(p, e, middle);
    Float4 ground;
    if (probe.Floor(Ray(p, Raised(p, -kClearance), 0), false, &ground)) {
      p = Raised(ground, kClearance);
    } else {
      // No floor under the new eye: at least keep it above the ground the
      // cast stands on.
      const float g = probe.GroundHeight(feet);
      if (g > p.y) p.y = g + kClearance;
    }
    FollowEye(e, t, middle, p, ratio, out_eye, out_target);
    return;
  }

  Float4 ceiling;
  if (probe.Ceiling(Ray(middle, Raised(e, kClearance), 0), &ceiling)) {
    *out_eye = Raised(ceiling, -kClearance);
    return;
  }
  Float4 floor;
  const Float4 from{e.x, feet.y, e.z, e.w};
  if (probe.GroundBelow(Ray(from, Raised(e, -kClearance), 0), false, &floor) && floor.y > e.y - kClearance) {
    *out_eye = Raised(floor, kClearance);
  }
}
