/*
 * Keeps the eye on the camera path nearest the followed cast and aims near the cast, shifted along
 * the path in the direction it faces. SetRails must load the rails before any query has something
 * to find. Each Update searches for the nearest rail and zone, snaps to the goal when either
 * changes, then eases from the current view and hands over to the base camera. All path queries go
 * through PathDistanceSq, which moves the one stored position per rail.
 */
#include "camera/rail_camera.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "cast/cast.h"
#include "system/frame_time.h"
#include "system/memory/block_pool.h"

namespace {

constexpr float kTargetHeight = 100.0f;
constexpr float kEyeHeightRange = 200.0f;
constexpr float kRateDistance = 600.0f;

float DistSq(const Float4& a, const Float4& b) {
  const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
  return x * x + y * y + z * z;
}

// The horizontal unit direction from a to b; zero when b is straight above
// or below a.
Float4 FlatDirection(const Float4& a, const Float4& b) {
  Float4 d{b.x - a.x, 0.0f, b.z - a.z, 0.0f};
  const float length = std::sqrt(d.x * d.x + d.z * d.z);
  if (length > 0.0f) d = {d.x / length, 0.0f, d.z / length, 0.0f};
  return d;
}

Float4 Lerp4(const Float4& a, const Float4& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// Returns raw memory without constructing anything, which is why SetRails builds its paths in
// place. Null means either a count of 0 or less or a failed allocation.
template <class T>
T* TakeArray(int count) {
  if (count <= 0) return nullptr;
  return static_cast<T*>(
      MemoryMapAlloc(CRailCamera::kArrayPool, static_cast<int32_t>(sizeof(T) * size_t(count)), 16));
}

}  // namespace

CRailCamera::CRailCamera() { ZeroOwnFields(); }

CRailCamera::~CRailCamera() = default;

void CRailCamera::ZeroOwnFields() {
  pTarget = nullptr;
  pPaths = nullptr;
  pPathPositions = nullptr;
  ppZones = nullptr;
  iRailCount = 0;
  piZoneCounts = nullptr;
  iCurrentRail = 0;
  iCurrentZone = 0;
}

// The array pointers are zeroed without being freed, so loaded rails have to go through Release
// before this.
void CRailCamera::Reset(int view_mode, int projection_mode) {
  CCamera::Reset(view_mode, projection_mode);
  ZeroOwnFields();
  SetFov(kFov);
}

void CRailCamera::Release() {
  // The pointers are dropped with the arrays, so a second Release or a
  // query before the next Reset cannot reach freed memory.
  if (pPaths != nullptr) MemoryMapFree(kArrayPool, pPaths);
  if (pPathPositions != nullptr) MemoryMapFree(kArrayPool, pPathPositions);
  if (piZoneCounts != nullptr) MemoryMapFree(kArrayPool, piZoneCounts);
  if (ppZones != nullptr) MemoryMapFree(kArrayPool, ppZones);
  pPaths = nullptr;
  pPathPositions = nullptr;
  piZoneCounts = nullptr;
  ppZones = nullptr;
  iRailCount = 0;
}

void CRailCamera::SetTarget(CCast* cast) { pTarget = cast; }

// Earlier rails are released first, so a false return leaves the camera without rails. A count of
// 0 is valid and simply empties it.
bool CRailCamera::SetRails(const RailDesc* rails, int count) {
  Release();
  iCurrentRail = 0;
  iCurrentZone = 0;
  if (count < 0 || (count > 0 && rails == nullptr)) return false;
  // All descriptions are checked before anything is allocated.
  for (int i = 0; i < count; ++i) {
    if (rails[i].zoneCount < 0 || (rails[i].zoneCount > 0 && rails[i].zones == nullptr)) return false;
  }
  if (count == 0) return true;
  pPaths = TakeArray<CameraPath>(count);
  pPathPositions = TakeArray<CameraPathPosition>(count);
  piZoneCounts = TakeArray<int32_t>(count);
  ppZones = TakeArray<const RailZone*>(count);
  if (pPaths == nullptr || pPathPositions == nullptr || piZoneCounts == nullptr || ppZones == nullptr) {
    // Release skips null pointers, so it also cleans up when only some of the arrays were
    // obtained.
    Release();
    return false;
  }
  for (int i = 0; i < count; ++i) {
    CameraPath* path = new (&pPaths[i]) CameraPath();
    path->SetBlock(rails[i].block, rails[i].blockSize);
    path->SetMatrices(rails[i].localToWorld, rails[i].worldToLocal);
    pPathPositions[i] = CameraPathPosition{};
    piZoneCounts[i] = rails[i].zoneCount;
    // Only the pointer is kept: the caller's zone arrays must outlive their use here.
    ppZones[i] = rails[i].zones;
  }
  // Set last, so the count never covers rails that are not filled in.
  iRailCount = count;
  return true;
}

// The position is shared per rail, so a later query on the same rail moves it; callers keep the
// copied point instead.
float CRailCamera::PathDistanceSq(int rail, int zone, const Float4& p, Float4* point) {
  // A failed Locate leaves the rail's position from its last use.
  pPaths[rail].Locate(&pPathPositions[rail], p, zone);
  *point = pPaths[rail].PointAt(pPathPositions[rail]);
  return DistSq(p, *point);
}

bool CRailCamera::IsOnRail(const Float4& p) {
  for (int i = 0; i < iRailCount; ++i) {
    for (int j = 0; j < piZoneCounts[i]; ++j) {
      const RailZone& z = ppZones[i][j];
      // The cheap sphere test spares the path search for zones that do not hold the point; a point
      // exactly on the sphere is outside.
      if (!(DistSq(p, z.vCentre) < z.fRadius * z.fRadius)) continue;
      Float4 point;
      if (PathDistanceSq(i, j, p, &point) < kRailReachSq) return true;
    }
  }
  return false;
}

void CRailCamera::FindNearestPoint(const Float4& p, int* rail, int* zone) {
  int best_rail = 0, best_zone = 0;
  // The first pass takes only zones whose sphere holds the point, the second all zones if none
  // did. A containing zone thus wins even when another zone's path is nearer. Equal distances keep
  // the earlier zone, and without zones both results are 0.
  for (const bool inside_only : {true, false}) {
    bool found = false;
    float best = 0.0f;
    for (int i = 0; i < iRailCount; ++i) {
      for (int j = 0; j < piZoneCounts[i]; ++j) {
        const RailZone& z = ppZones[i][j];
        if (inside_only && !(DistSq(p, z.vCentre) < z.fRadius * z.fRadius)) continue;
        Float4 point;
        const float e = PathDistanceSq(i, j, p, &point);
        if (!found || e < best) {
          found = true;
          best = e;
          best_rail = i;
          best_zone = j;
        }
      }
    }
    if (found) break;
  }
  if (rail != nullptr) *rail = best_rail;
  if (zone != nullptr) *zone = best_zone;
}

bool CRailCamera::ComputeView(bool smooth, Float4* eye, Float4* target, Float4* up) {
  if (iRailCount <= 0 || pTarget == nullptr || iCurrentRail < 0 || iCurrentRail >= iRailCount) return false;
  Float4 t0, e0, u0;
  GetTarget(&t0);
  GetEye(&e0);
  GetUp(&u0);
  const Float4 c = pTarget->PositionRef();
  const float h = pTarget->RotationRef().y;
  const int r = iCurrentRail;
  const int z = iCurrentZone;

  Float4 p;
  const float d = std::sqrt(PathDistanceSq(r, z, c, &p));
  // Looks a third of the path distance ahead of the cast: 300 away from the path, the probe lies
  // 100 in front, and a heading of 0 points along +z.
  const Float4 ahead{c.x + std::sin(h) * d / 3.0f, c.y, c.z + std::cos(h) * d / 3.0f, c.w};
  Float4 p2;
  PathDistanceSq(r, z, ahead, &p2);

  // The target moves sideways by as much as the path point advances between the two probes, so the
  // view leads the way the cast faces.
  const Float4 goal_target{c.x + (p2.x - p.x), c.y + kTargetHeight, c.z + (p2.z - p.z), c.w + (p2.w - p.w)};
  // The cast's height is added to the path point's, limited to 200 either way: with the path at
  // 300, a cast at 50 gives 350 and one at 500 gives 500.
  float eye_y = c.y + p.y;
  if (eye_y < p.y - kEyeHeightRange) eye_y = p.y - kEyeHeightRange;
  if (eye_y > p.y + kEyeHeightRange) eye_y = p.y + kEyeHeightRange;
  const Float4 goal_eye{p.x, eye_y, p.z, p.w};
  const Float4 goal_up{0.0f, 1.0f, 0.0f, 0.0f};

  Float4 out_eye = goal_eye, out_target = goal_target, out_up = goal_up;
  if (smooth) {
    const float span = std::sqrt(DistSq(goal_target, goal_eye));
    // A longer span eases more slowly: at 300 the target rate is 0.15, and from 600 on it stays at
    // 0.1.
    float rate_target = 0.2f - span / kRateDistance * 0.1f;
    if (rate_target < 0.1f) rate_target = 0.1f;
    float rate_eye = 0.3f - span / kRateDistance * 0.1f;
    if (rate_eye < 0.2f) rate_eye = 0.2f;
    const Float4 to_cast = FlatDirection(e0, c);
    const Float4 to_target = FlatDirection(e0, t0);
    // Cosine of the horizontal angle between the cast and the current target as seen from the eye.
    // At 1 nothing is added to the rates below, at 0 the target gains 0.4 and the eye 0.05, at -1
    // 0.8 and 0.1, so the view catches up faster when the cast leaves its centre.
    const float k = to_cast.x * to_target.x + to_cast.z * to_target.z;
    const float dt = GetScaledFrameTime();
    rate_target = dt * (0.8f - (k + 1.0f) * 0.8f / 2.0f + rate_target);
    rate_eye = dt * (0.1f - (k + 1.0f) * 0.1f / 2.0f + rate_eye);
    float rate_up = dt * 0.2f;
    // A rate above 1 would overshoot the goal on a long frame.
    if (rate_target > 1.0f) rate_target = 1.0f;
    if (rate_eye > 1.0f) rate_eye = 1.0f;
    if (rate_up > 1.0f) rate_up = 1.0f;
    out_eye = Lerp4(e0, goal_eye, rate_eye);
    out_target = Lerp4(t0, goal_target, rate_target);
    out_up = Lerp4(u0, goal_up, rate_up);
  }
  if (eye != nullptr) *eye = out_eye;
  if (target != nullptr) *target = out_target;
  if (up != nullptr) *up = out_up;
  return true;
}

void CRailCamera::SnapToRail() {
  if (iRailCount <= 0 || pTarget == nullptr) return;
  FindNearestPoint(pTarget->PositionRef(), &iCurrentRail, &iCurrentZone);
  Float4 eye, target, up;
  if (!ComputeView(false, &eye, &target, &up)) return;
  // The qualified name picks the base's eye-target call; SetTarget above stores the cast.
  CCamera::SetTarget(&target);
  SetEye(&eye);
  SetUp(&up);
}

void CRailCamera::Update() {
  if (iRailCount > 0 && pTarget != nullptr) {
    int rail = 0, zone = 0;
    FindNearestPoint(pTarget->PositionRef(), &rail, &zone);
    // A change of rail or zone cuts instead of easing across the gap. The eased step below then
    // starts from the snapped view.
    if (rail != iCurrentRail || zone != iCurrentZone) {
      SnapToRail();
      iCurrentRail = rail;
      iCurrentZone = zone;
    }
    Float4 eye, target, up;
    if (ComputeView(true, &eye, &target, &up)) {
      CCamera::SetTarget(&target);
      SetEye(&eye);
      SetUp(&up);
    }
  }
  // Runs after the new eye, target and up are stored, and also when there are no rails or no cast.
  CCamera::Update();
}
