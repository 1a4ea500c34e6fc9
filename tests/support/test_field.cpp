/*
 * Answers the characters' stage queries from the walls, plates and height function held in one
 * shared g_field. InstallTestField resets that state and registers the callbacks, so a test fills
 * the returned field after the call. HitField chooses the shape list by sweep kind, casts rays
 * that keep their nearest crossing in a RayHit, and turns the winner into a CollisionHit. The
 * ground callbacks share Ground, which also does their counting.
 */
#include "support/test_field.h"

#include <cmath>

namespace qv::test {
namespace {

TestField g_field;

float Component(const Float4& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// A surface drops out only when it carries every bit of the mask: mask 0x6 skips attribute 0x7 but
// keeps 0x2. A zero mask skips nothing.
bool Excluded(uint32_t attribute, uint32_t mask) { return mask != 0 && (attribute & mask) == mask; }

// One ray from `from` along the unit dir for up to `reach`: keeps the
// nearest crossing (distance t) in best.
struct RayHit {
  float t = 1e30f;
  Float4 contact{};
  Float4 normal{};
  // Null until a surface is hit, which is how HitField tells a miss.
  const void* polygon = nullptr;
  uint32_t attribute = 0;
};

void RayAgainstWalls(const Float4& from, const Float4& dir, float reach, uint32_t mask, RayHit* best) {
  for (const TestWall& w : g_field.walls) {
    if (Excluded(w.attribute, mask)) continue;
    const float d = Component(dir, w.axis);
    // A ray parallel to the wall gives d = 0 and is dropped here too, which keeps the division
    // below from dividing by zero.
    if (!(d * w.facing < 0.0f)) continue;  // only walls facing against the travel
    const float t = (w.at - Component(from, w.axis)) / d;
    // On equal distances the wall listed first stays.
    if (t < 0.0f || t > reach || t >= best->t) continue;
    const Float4 p{from.x + dir.x * t, from.y + dir.y * t, from.z + dir.z * t, 0.0f};
    const float along = w.axis == 0 ? p.z : p.x;
    if (along < w.lo || along > w.hi || p.y < w.bottom || p.y > w.top) continue;
    best->t = t;
    best->contact = p;
    const float n = w.facing * w.normal_length;
    best->normal = w.axis == 0 ? Float4{n, 0, 0, 0} : Float4{0, 0, n, 0};
    // Points into the walls vector, so growing that vector or reinstalling the field invalidates
    // the pointer.
    best->polygon = &w;
    best->attribute = w.attribute;
  }
}

void RayAgainstPlates(const std::vector<TestPlate>& plates, float facing, uint32_t bit, const Float4& from,
                      const Float4& dir, float reach, uint32_t mask, RayHit* best) {
  for (const TestPlate& pl : plates) {
    // The bit is added before the exclusion test, so a mask equal to it skips the whole list.
    const uint32_t attribute = pl.attribute | bit;
    if (Excluded(attribute, mask)) continue;
    if (!(dir.y * facing < 0.0f)) continue;
    const float t = (pl.y - from.y) / dir.y;
    if (t < 0.0f || t > reach || t >= best->t) continue;
    const Float4 p{from.x + dir.x * t, pl.y, from.z + dir.z * t, 0.0f};
    if (p.x < pl.min_x || p.x > pl.max_x || p.z < pl.min_z || p.z > pl.max_z) continue;
    best->t = t;
    best->contact = p;
    best->normal = {0, facing, 0, 0};
    best->polygon = &pl;
    best->attribute = attribute;
  }
}

bool HasGround(const CFieldCtrl*) { return static_cast<bool>(g_field.ground); }

float Ground(const Float4& p) {
  ++g_field.counts.ground_queries;
  return g_field.ground ? g_field.ground(p.x, p.z) : kNoGround;
}

float GroundHeight(CFieldCtrl*, const Float4& p, int32_t* tag, bool) {
  if (tag != nullptr) *tag = 0;
  return Ground(p);
}

float GroundWithObjects(CFieldCtrl*, const Float4& p, int32_t* tag, int, uint32_t*) {
  if (tag != nullptr) *tag = 0;
  return Ground(p);
}

// A sweep of no length misses without counting a ray, since it has no direction to normalise.
bool HitField(CFieldCtrl*, CollisionHit* hit, const FieldSweep& s, int kind, uint32_t mask) {
  hit->Clear();
  Float4 dir{s.to.x - s.from.x, s.to.y - s.from.y, s.to.z - s.from.z, 0.0f};
  const float length = Length3(&dir);
  if (!(length > 0.0f)) return false;
  dir = {dir.x / length, dir.y / length, dir.z / length, 0.0f};
  RayHit best;
  if (kind == kSweepWall) {
    ++g_field.counts.wall_sweeps;
    const float horizontal = std::sqrt(dir.x * dir.x + dir.z * dir.z);
    // The body's front reaches the radius past the centre's end.
    const float reach = length + s.radius;
    // The side offset below divides by horizontal, so near-vertical travel must take the single
    // ray.
    if (s.coarse != 0 || horizontal < 1e-6f) {
      ++g_field.counts.wall_rays;
      RayAgainstWalls(s.from, dir, reach, mask, &best);
    } else {
      // Level and at right angles to the travel: heading along +z gives side (1, 0, 0), and radius
      // 2 starts the rays at x offsets 0, +1 and -1.
      const Float4 side{dir.z / horizontal, 0.0f, -dir.x / horizontal, 0.0f};
      for (const float k : {0.0f, 0.5f, -0.5f}) {
        ++g_field.counts.wall_rays;
        const Float4 from{s.from.x + side.x * k * s.radius, s.from.y, s.from.z + side.z * k * s.radius, 0.0f};
        RayHit ray;
        RayAgainstWalls(from, dir, reach, mask, &ray);
        // The strict comparison lets the centre ray win ties.
        if (ray.t < best.t) best = ray;
      }
    }
  } else if (kind == kSweepCeiling) {
    ++g_field.counts.ceiling_rays;
    RayAgainstPlates(g_field.ceilings, -1.0f, kHitCeiling, s.from, dir, length, mask, &best);
  } else {
    ++g_field.counts.floor_rays;
    RayAgainstPlates(g_field.floors, 1.0f, kHitGround, s.from, dir, length, mask, &best);
  }
  if (best.polygon == nullptr) return false;
  // Travel from x = 0 to 10 with radius 0.5 reaches 10.5; a wall at 10.25 gives a stop at 9.75. A
  // contact nearer than the radius makes this negative, putting the stop behind the start.
  const float back = best.t - s.radius;
  hit->bHit = 1;
  hit->vContact = best.contact;
  hit->vStop = {s.from.x + dir.x * back, s.from.y + dir.y * back, s.from.z + dir.z * back, 0.0f};
  hit->vNormal = best.normal;
  hit->fDistance = best.t;
  hit->pPolygon = best.polygon;
  hit->uAttribute = best.attribute;
  return true;
}

bool HitObjects(CFieldCtrl*, CollisionHit* hit, const FieldSweep&, const Float4&, int, bool, uint32_t) {
  ++g_field.counts.object_queries;
  hit->Clear();
  return false;
}

// Without a ground function, out stays untouched and no query is counted.
uint32_t FindGroundPoint(CFieldCtrl*, const Float4& p, Float4* out, bool) {
  if (!g_field.ground) return 0;
  *out = {p.x, Ground(p), p.z, p.w};
  return kHitGround;
}

}  // namespace

TestField& InstallTestField() {
  g_field = TestField{};
  CharaStageServices s{};
  s.has_ground = &HasGround;
  s.ground_height = &GroundHeight;
  s.ground_height_with_objects = &GroundWithObjects;
  s.hit_field = &HitField;
  s.hit_objects = &HitObjects;
  s.find_ground_point = &FindGroundPoint;
  SetCharaStageServices(&s);
  return g_field;
}

// Only the address matters: the callbacks here ignore the pointer, and static storage keeps it the
// same on each call.
CFieldCtrl* TestFieldCtrl() {
  static int stand_in = 0;
  return reinterpret_cast<CFieldCtrl*>(&stand_in);
}

}  // namespace qv::test
