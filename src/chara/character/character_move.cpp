// Movement against the stage field: the one operation by which a character
// reaches a new position, its sweep solver and the smaller ground and wall
// queries of the same family. Runs on the stage's update thread; the field
// queries lock for themselves.
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "chara/camera_services.h"
#include "chara/character/character.h"
#include "chara/stage_services.h"
#include "graphics/camera.h"

namespace {

// Half the fixed arena used when there is no field.
constexpr float kArenaHalf = 3100.0f;
// Heights below this are no ground at all.
constexpr float kLowestGround = -65536.0f;
// tan(60 degrees): the steepest slope below a walk that still lands it.
constexpr float kSlopeSnap = 1.7320508f;
// The followed character farther than 1200 from the eye moves coarsely.
constexpr float kCoarseDistanceSquared = 1200.0f * 1200.0f;

struct Field {
  CFieldCtrl* ctrl;
  const CharaStageServices& services;
  bool with_objects;

  // The ground height, kNoGround for anything below the lowest ground.
  float Ground(const Float4& p) const {
    const float h = with_objects ? services.ground_height_with_objects(ctrl, p, nullptr, 0, nullptr)
                                 : services.ground_height(ctrl, p, nullptr, true);
    return h < kLowestGround ? kNoGround : h;
  }

  // One sweep of the kind against the field objects, tried with a and then
  // with b as the reference point.
  bool Objects(CollisionHit* hit, const FieldSweep& sweep, int kind) const {
    if (services.hit_objects(ctrl, hit, sweep, sweep.from, kind, false, 0)) return true;
    return services.hit_objects(ctrl, hit, sweep, sweep.to, kind, false, 0);
  }

  // The same against the field, whose answer does not depend on the
  // reference point: one call.
  bool Polygons(CollisionHit* hit, const FieldSweep& sweep, int kind) const {
    return services.hit_field(ctrl, hit, sweep, kind, 0);
  }

  bool Pass(bool objects, CollisionHit* hit, const FieldSweep& sweep, int kind) const {
    hit->Clear();
    return objects ? Objects(hit, sweep, kind) : Polygons(hit, sweep, kind);
  }

  // The objects' pass (when asked for) and then the field's: the last hit
  // gives the stop and its normal (made unit when asked), and `flag`.
  uint32_t Sweep(const SweepQuery& query, int kind, uint32_t flag, Float4* out, Float4* normal,
                 bool unit_normal, uint32_t* attribute = nullptr) const {
    const FieldSweep sweep{query.vStart, query.vEnd, query.fRadius, query.bCoarse};
    CollisionHit hit;
    uint32_t flags = 0;
    for (const bool objects : {true, false}) {
      if (objects && !with_objects) continue;
      if (!Pass(objects, &hit, sweep, kind)) continue;
      flags = flag;
      *out = hit.vStop;
      if (attribute != nullptr) *attribute = hit.uAttribute;
      if (normal == nullptr) continue;
      if (unit_normal) {
        NormalizeVector3(normal, &hit.vNormal);
      } else {
        *normal = hit.vNormal;
      }
    }
    return flags;
  }
};

Float4 Raised(const Float4& p, float dy) { return {p.x, p.y + dy, p.z, p.w}; }

float HorizontalLengthSquared(const Float4& a, const Float4& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return dx * dx + dz * dz;
}

float LengthSquaredBetween(const Float4& a, const Float4& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// v with every component whose size is below the limit of the matching
// component of `by` zeroed, then normalised (zero stays zero).
Float4 MaskedUnit(const Float4& v, const Float4& by, float limit) {
  Float4 m{std::fabs(by.x) < limit ? 0.0f : v.x, std::fabs(by.y) < limit ? 0.0f : v.y,
           std::fabs(by.z) < limit ? 0.0f : v.z, 0.0f};
  NormalizeVector3(&m, &m);
  return m;
}

float Dot3(const Float4& a, const Float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// ------------------------------------------------------------ shared queries

bool CCharacter::IsCurrentMotionFinished() {
  if (pCurMotion == nullptr) return true;
  const int body = GetBodyModelIndex();
  return body < 0 || GetModel(body) == nullptr || IsMotionFinished(body);
}

float CCharacter::GetCurrentMotionFrame() {
  const int body = GetBodyModelIndex();
  return body >= 0 ? GetMotionFrame(body) : 0.0f;
}

void CCharacter::GetCameraPose(Float4* position, Float4* rotation) const {
  const bool stored = bIgnoreSlowMotion != 0;
  if (position != nullptr) *position = stored ? vStoredCameraPos : position_;
  if (rotation != nullptr) *rotation = stored ? vStoredCameraRot : rotation_;
}

// ------------------------------------------------------------ field queries

float CCharacter::GetGroundAt(const Float4& point, bool with_objects) const {
  const CharaStageServices& s = GetCharaStageServices();
  if (pFieldCtrl == nullptr || !s.has_ground(pFieldCtrl)) return kNoGround;
  return Field{pFieldCtrl, s, with_objects}.Ground(point);
}

uint32_t CCharacter::FindGroundBetween(const SweepQuery& query, Float4* out, bool with_objects) const {
  const CharaStageServices& s = GetCharaStageServices();
  if (pFieldCtrl == nullptr || !s.has_ground(pFieldCtrl)) return 0;
  const Field field{pFieldCtrl, s, with_objects};
  const bool end_higher = query.vEnd.y >= query.vStart.y;
  const Float4& higher = end_higher ? query.vEnd : query.vStart;
  const Float4& lower = end_higher ? query.vStart : query.vEnd;
  float g = field.Ground(higher);
  if (g < -99999.0f) g = field.Ground(lower);
  if (!(g >= query.vEnd.y)) return 0;
  *out = {query.vEnd.x, g, query.vEnd.z, query.vEnd.w};
  return kHitGround;
}

uint32_t CCharacter::FindGroundBetween(const SweepQuery& query, Float4* out, Float4* normal,
                                       bool with_objects, uint32_t* attribute) const {
  if (pFieldCtrl == nullptr) return 0;
  const Field field{pFieldCtrl, GetCharaStageServices(), with_objects};
  return field.Sweep(query, kSweepFloor, kHitGround, out, normal, true, attribute);
}

uint32_t CCharacter::SweepWalls(const SweepQuery& query, Float4* out, Float4* normal,
                                bool with_objects) const {
  if (pFieldCtrl == nullptr) return 0;
  const Field field{pFieldCtrl, GetCharaStageServices(), with_objects};
  return field.Sweep(query, kSweepWall, kHitWall, out, normal, false);
}

// ------------------------------------------------------------ the solver

uint32_t CCharacter::SolveMove(const SweepQuery& query, Float4* out, bool with_objects) const {
  const Float4 start = query.vStart;
  const Float4 end = query.vEnd;
  if (pFieldCtrl == nullptr) {
    *out = end;
    return 0;
  }
  const CharaStageServices& s = GetCharaStageServices();
  const Field field{pFieldCtrl, s, with_objects};
  const bool has_ground = s.has_ground(pFieldCtrl);
  const float radius = query.fRadius;
  const float probe = query.fProbeHeight;
  uint32_t flags = 0;
  Float4 b_end = end;

  // Early out: the move ends where it starts once put on the ground.
  if (has_ground) {
    const float q = field.Ground(start);
    const float p = field.Ground(end);
    Float4 r = end;
    if (q >= end.y - 10.0f) {
      r.y = q;
      flags |= kHitGround;
    } else if (p >= end.y - 10.0f) {
      r.y = p;
      flags |= kHitGround;
    }
    if (LengthSquaredBetween(r, start) < 1e-9f) {
      *out = start;
      return flags;
    }
  }

  // Horizontal sweep at the start height, objects first, then the field.
  if (std::fabs(end.x - start.x) > 0.00001f || std::fabs(end.z - start.z) > 0.00001f) {
    b_end = {end.x, start.y, end.z, end.w};
    for (const bool objects : {true, false}) {
      if (objects && !with_objects) continue;
      Float4 l{b_end.x - start.x, 0.0f, b_end.z - start.z, 0.0f};
      NormalizeVector3(&l, &l);
      CollisionHit c, d;
      c.Clear();
      if (query.pCast != nullptr && query.bCastHeight != 0) {
        const float n = query.pCast->GetHeight();
        const FieldSweep sweep{Raised(start, n), Raised(b_end, n), radius, query.bCoarse};
        if (field.Pass(objects, &c, sweep, kSweepWall)) c.vStop.y -= n;
      }
      const FieldSweep at_probe{Raised(start, probe), Raised(b_end, probe), radius, query.bCoarse};
      if (field.Pass(objects, &d, at_probe, kSweepWall)) {
        d.vStop.y -= probe;
        if (c.bHit == 0 || LengthSquaredBetween(d.vStop, start) < LengthSquaredBetween(c.vStop, start)) c = d;
      }
      if (c.bHit == 0) continue;
      flags |= kHitWall;
      Float4 e = c.vStop;
      if (query.bSlide != 0) {
        Float4 v{c.vNormal.x, c.vNormal.y, c.vNormal.z, 0.0f};
        if (std::fabs(v.x) < 0.1f) v.x = 0.0f;
        if (std::fabs(v.y) < 0.1f) v.y = 0.0f;
        if (std::fabs(v.z) < 0.1f) v.z = 0.0f;
        // A normal with nothing left gives no slide direction: stop at the
        // wall.
        const bool has_direction = !IsZeroVector3(&v);
        NormalizeVector3(&v, &v);
        const float into = Dot3(l, v);
        const float total_squared = LengthSquaredBetween(b_end, start);
        if (has_direction && into > -0.99f && into < 0.0f && total_squared > 0.0f) {
          const float remaining = std::sqrt(total_squared) - std::sqrt(LengthSquaredBetween(e, start));
          Float4 t{v.z, v.y, -v.x, 0.0f};
          if (Dot3(t, l) < 0.0f) t = {-v.z, v.y, v.x, 0.0f};
          const float along = remaining * std::fabs(Dot3(t, l));
          const Float4 slid{e.x + t.x * along, e.y + t.y * along, e.z + t.z * along, e.w};
          const FieldSweep slide{Raised(e, probe), Raised(slid, probe), radius, query.bCoarse};
          if (!field.Pass(objects, &d, slide, kSweepWall)) {
            e = slid;
          } else {
            // A second wall: keep its stop point unless it closes an inner
            // corner against the move.
            const Float4 x = MaskedUnit(d.vNormal, l, 0.0001f);
            const float a1 = 90.0f + 90.0f * Dot3(c.vNormal, d.vNormal);
            const float a2 = 90.0f + 90.0f * Dot3(l, x);
            e = (a1 >= 180.0f || a1 + a2 > 180.0f) ? Raised(d.vStop, -probe) : start;
          }
        }
      }
      b_end = {e.x, start.y, e.z, e.w};
    }
  }

  // Vertical sweep in the end column.
  b_end.y = end.y;
  Float4 e = b_end;
  Float4 f{b_end.x, start.y, b_end.z, b_end.w};
  for (const bool objects : {true, false}) {
    if (objects && !with_objects) continue;
    CollisionHit c;
    const FieldSweep sweep{f, e, radius, query.bCoarse};
    if (!field.Pass(objects, &c, sweep, kSweepWall)) continue;
    Float4 dir{e.x - f.x, e.y - f.y, e.z - f.z, 0.0f};
    NormalizeVector3(&dir, &dir);
    b_end = {c.vStop.x + (dir.x + c.vNormal.x) * radius, c.vStop.y + (dir.y + c.vNormal.y) * radius,
             c.vStop.z + (dir.z + c.vNormal.z) * radius, b_end.w};
    e = b_end;
    f = {b_end.x, start.y, b_end.z, b_end.w};
  }

  // Ground: probes around the rim pull the end back from edges and find the
  // level ground under the body.
  if (has_ground) {
    const Float4 w = e.y > f.y ? e : f;
    const float h_target = e.y;
    const float q = field.Ground(f);
    float p = field.Ground(e);
    const float r = radius * 0.99f;
    const float k = 0.707f * r;
    const float offsets[8][2] = {{0.0f, -r}, {k, -k}, {r, 0.0f},  {k, k},
                                 {0.0f, r},  {-k, k}, {-r, 0.0f}, {-k, -k}};
    const int step = query.bCoarse != 0 ? 2 : 1;
    for (int i = 0; i < 8; i += step) {
      const float dx = offsets[i][0], dz = offsets[i][1];
      float h = field.Ground({w.x + dx, w.y + probe, w.z + dz, 0.0f});
      if (h == kNoGround) {
        h = field.Ground({w.x + 0.8f * dx, w.y + probe, w.z + 0.8f * dz, 0.0f});
        b_end.x -= 0.2f * dx;
        b_end.z -= 0.2f * dz;
      }
      if (h > p) {
        const float h2 = field.Ground({w.x + 1.01f * dx, w.y + probe, w.z + 1.01f * dz, 0.0f});
        if (h2 != kNoGround && h2 - 0.05f <= h && h <= h2 + 0.05f) p = h;
      }
    }
    if (f.y >= e.y && q >= h_target - 10.0f) {
      b_end.y = q;
      flags |= kHitGround;
    } else if (p >= h_target - 10.0f) {
      b_end.y = p;
      flags |= kHitGround;
    } else if (p == kNoGround) {
      p = field.Ground(Raised(e, std::sqrt(LengthSquaredBetween(b_end, start))));
      if (p >= h_target - 10.0f) {
        b_end.y = p;
        flags |= kHitGround;
      }
    }
  }

  // Ceiling: the head (scaled height + 30 above the feet) stays under it.
  const float top = query.pCast != nullptr ? query.pCast->GetScaledHeight() + 30.0f : 0.0f;
  e.y += top;
  for (const bool objects : {true, false}) {
    if (objects && !with_objects) continue;
    CollisionHit c;
    const FieldSweep ray{f, e, radius, query.bCoarse};
    if (!field.Pass(objects, &c, ray, kSweepCeiling)) continue;
    b_end.y = c.vContact.y - top - 0.5f;
    flags |= kHitCeiling;
  }
  *out = b_end;
  return flags;
}

// ------------------------------------------------------------ the move

void CCharacter::MoveTo(Float4& target) {  // 27 MoveAgainstField
  if (fStepTime <= 0.0001f) return;
  const Float4 position = position_;
  Float4 delta{target.x - position.x, target.y - position.y, target.z - position.z, 0.0f};
  const float moved_squared = Dot3(delta, delta);
  uint32_t flags = 0;
  Float4 end = position;
  if (moved_squared <= 0.00001f) {
    // Standing still with the ground state undecided: look under the rim.
    if (iGroundState == 0 && pFieldCtrl != nullptr) {
      const float r = GetRadius();
      float g = GetGroundAt(position, true);
      const float offsets[4][2] = {{0.0f, r}, {0.0f, -r}, {r, 0.0f}, {-r, 0.0f}};
      for (const auto& o : offsets) {
        const float h = GetGroundAt({position.x + o[0], position.y, position.z + o[1], 0.0f}, true);
        if (h > g) g = h;
      }
      if (!(position.y > g)) flags = kHitGround;
    }
  } else if (pFieldCtrl == nullptr) {
    Float4 d = delta;
    if (position.x + d.x > kArenaHalf) {
      d.x = kArenaHalf - position.x;
      flags = kHitWall;
    } else if (position.x + d.x < -kArenaHalf) {
      d.x = -kArenaHalf - position.x;
      flags = kHitWall;
    }
    if (position.z + d.z > kArenaHalf) {
      d.z = kArenaHalf - position.z;
      flags = kHitWall;
    } else if (position.z + d.z < -kArenaHalf) {
      d.z = -kArenaHalf - position.z;
      flags = kHitWall;
    }
    if (position.y + d.y <= 0.0f && delta.y <= 0.0f) {
      flags |= kHitGround;
      d.y = -position.y;
    }
    end = {position.x + d.x, position.y + d.y, position.z + d.z, 0.0f};
  } else {
    bool coarse = false;
    const CharaCameraServices& cameras = GetCharaCameraServices();
    if (pCamera != nullptr && cameras.followed_character(pCamera) == this) {
      if (bVisible == 0) {
        coarse = true;
      } else if (CCamera* camera = cameras.current_camera(pCamera, nullptr, nullptr)) {
        Float4 eye{};
        camera->GetEye(&eye);
        coarse = LengthSquaredBetween(eye, position) > kCoarseDistanceSquared;
      }
    }
    SweepQuery query;
    query.Set(position, target, this, GetRadius(), 1, coarse ? 1 : 0, 0, iMode == 2 ? 0.0f : 5.0f);
    flags = SolveMove(query, &end, true);
    // A tiny push into a wall is dropped.
    if ((flags & kHitWall) != 0 && moved_squared < 5.0f) end = position;

    if ((flags & kHitGround) != 0 && delta.y > 0.0f) {
      flags &= ~kHitGround;  // a rising character is not grounded
    } else if ((flags & kHitGround) == 0 && iMode == 1 && moved_squared > 625.0f && delta.y <= 0.0f &&
               bVisible != 0) {
      // A walk off a ledge lands on a slope within 60 degrees below.
      const float h = std::sqrt(HorizontalLengthSquared(end, position));
      const Float4 lowered = Raised(end, -kSlopeSnap * h);
      SweepQuery snap;
      snap.Set(end, lowered, nullptr, 50.0f, 1, 0, 0, 0.0f);
      Float4 ground = end;
      if (FindGroundBetween(snap, &ground, true) != 0) {
        flags |= kHitGround;
        end = ground;
      }
    }
  }
  iGroundState = (flags & kHitGround) != 0 ? 1 : 2;
  end.w = 0.0f;
  CCast::MoveTo(end);
}

void CCharacter::OnPositionRestored() {  // 36
  if (iGroundState == 0) return;
  ChangeMode(iGroundState);
  iGroundState = 0;
}
