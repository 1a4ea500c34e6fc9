#pragma once
// CRailCamera: inside a rail zone the eye rides on that zone's camera path
// at the point nearest the followed character and looks ahead along the
// path in the direction the character faces.
//
// A rail is a CameraPath (its block and matrices), one CameraPathPosition
// reused by every query on the rail, and its zones; zone j selects path j.
// Rails come from SetRails, which takes the camera's four arrays from
// memory-map pool 2; Release gives them back. Nothing in the game supplies
// rails, so there IsOnRail is always false and the manager never makes the
// camera current.
//
// Lifecycle: Reset, SetRails (optional), SetTarget, then SnapToRail when
// the camera becomes current and Update once a frame; Release once before
// the next Reset. Runs on the stage's update thread; no locks. The camera
// owns its four arrays, not the path blocks, zones or the followed cast.
#include <cstddef>
#include <cstdint>

#include "camera/camera_path.h"
#include "graphics/camera.h"
#include "system/vector_math.h"

class CCast;

// What a loader hands over for one rail; the block and the zones must
// outlive the rails.
struct RailDesc {
  const uint8_t* block;
  size_t blockSize;
  Matrix44 localToWorld;
  Matrix44 worldToLocal;
  const RailZone* zones;
  int zoneCount;
};

class CRailCamera : public CCamera {
 public:
  static constexpr float kFov = 0.8975979f;
  static constexpr int kArrayPool = 2;
  // Squared reach of the path from a position on the rail (1200 units).
  static constexpr float kRailReachSq = 1440000.0f;

  CRailCamera();
  ~CRailCamera() override;

  using CCamera::SetTarget;

  // CCamera's reset, no rails, rail and zone 0, no followed cast, field of
  // view kFov. The arrays of earlier rails must have been released.
  void Reset(int view_mode, int projection_mode) override;
  // Gives the four arrays back to pool 2; the camera then has no rails.
  void Release() override;
  // The per-frame follow when there are rails and a followed cast; then
  // always the matrices.
  void Update() override;

  // ------------------------------------------------- own slots, in order
  virtual void SetTarget(CCast* cast);

  // ------------------------------------------------------- plain calls
  // Replaces the rails (releasing earlier ones) by `count` rails; rail and
  // zone go back to 0. False, with no rails, for a negative count, a null
  // list with rails, a negative zone count or null zones with zones, or
  // when pool 2 cannot hold the arrays. A block that fails its checks
  // still makes a rail, whose paths have no points.
  bool SetRails(const RailDesc* rails, int count);

  // Whether p lies strictly inside a zone whose path passes within 1200
  // units of it.
  bool IsOnRail(const Float4& p);
  // The (rail, zone) whose path point is nearest p among the zones that
  // hold p, else among all zones; the first of equal ones; (0, 0) without
  // rails.
  void FindNearestPoint(const Float4& p, int* rail, int* zone);
  // The view for the current rail and zone: smoothed from the current one,
  // or the goals themselves. False (outputs untouched) without rails or a
  // followed cast.
  bool ComputeView(bool smooth, Float4* eye, Float4* target, Float4* up);
  // Selects the nearest zone and cuts to its unsmoothed view; nothing
  // without rails or a followed cast.
  void SnapToRail();

  int GetRailCount() const { return iRailCount; }
  int GetCurrentRail() const { return iCurrentRail; }
  int GetCurrentZone() const { return iCurrentZone; }

  CCast* pTarget;
  CameraPath* pPaths;
  CameraPathPosition* pPathPositions;
  const RailZone** ppZones;
  int iRailCount;
  int32_t* piZoneCounts;
  int iCurrentRail;
  int iCurrentZone;

 private:
  void ZeroOwnFields();
  // Locates p on zone `zone`'s path of rail `rail` and answers the squared
  // distance to the path point.
  float PathDistanceSq(int rail, int zone, const Float4& p, Float4* point);
};
