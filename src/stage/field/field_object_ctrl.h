#pragma once
// The stage's field objects: doors, switches, breakables and the other
// objects of the stage's object data. No object is read from that data yet:
// Build keeps its inputs and the stage has none.
//
// World collision sees the objects through their collision records
// (bounds, world matrix, touch chunks and ground grid, each with its
// restricted flag) and the three walks over them that the field
// controller's queries make. An object takes part in a query when it exists,
// its collision is on, the index the query needs is 0 or more, it is
// restricted for that grid or kind when restricted_only is asked, and the
// query's point lies in its bounds in x and z (minimum <= coordinate <
// maximum).
//
// The walks change nothing of the controller; the chunk matrices they set
// in the touch-polygon store are also kept in each walk's own state.
//
// The life and frame passes run on MainThread; the walks on any thread.
#include <cstddef>
#include <cstdint>

#include "cast/sweep_query.h"
#include "stage/field/ground_grid.h"
#include "stage/field/touch_poly_store.h"
#include "system/vector_math.h"

class CameraManager;
class CFieldCtrl;
class CItemCtrl;

// What world collision reads of one field object.
struct FieldObjectCollision {
  bool exists = false;
  bool collision_on = false;
  Float4 bounds_min{};
  Float4 bounds_max{};
  Matrix44 world{};
  int32_t touch_chunk[3] = {-1, -1, -1};  // walls, ceilings, ground
  bool touch_restricted[3] = {};
  int32_t grid = -1;  // index into the controller's ground grids
  bool grid_restricted = false;
};

// What the stage loader hands the controller's build.
struct FieldObjectBuildRecord {
  const uint8_t* layout = nullptr;
  size_t layout_size = 0;
  CameraManager* camera_manager = nullptr;
  CItemCtrl* items = nullptr;
  CFieldCtrl* field = nullptr;
};

class CFieldObjectCtrl {
 public:
  // ----------------------------------------------------- stage life
  // Init and Release also forget the collision records.
  void Init();
  void Build(const FieldObjectBuildRecord& record);
  void Restart();
  void Release();

  // ------------------------------------------------ frame passes
  void Update(float dt);
  // The events' passes over the objects' end links and appearance links
  // (the point is the lead's position, null without one). Stand-ins until
  // the objects are built; virtual so that the events' tests can record
  // them.
  virtual ~CFieldObjectCtrl() = default;
  virtual void UpdateEnd(const Float4* /*point*/) {}
  virtual void UpdateAppear(const Float4* /*point*/) {}

  // ------------------------------------------------ world collision
  // The records the walks read and the grids their grid indices name; the
  // caller keeps both alive. Null or 0 for none.
  void SetCollisionObjects(const FieldObjectCollision* objects, int count, const GroundGrid* grids,
                           int grid_count);
  int GetObjectCount() const { return object_count_; }

  // The highest ground (not below -65536) of the taking-part objects with a
  // loaded grid under the point; kNoGround without one.
  float GetGroundHeight(const Float4& point, int32_t* attribute, const Float4* spare,
                        bool restricted_only) const;
  // The kind's test against every taking-part object (reference point in
  // its bounds), keeping the hit whose world point is nearest the reference.
  // The move gives the wall sweep's radius and single-ray flag (50 and off
  // without one).
  void HitObjects(CollisionHit* hit, const Float4& from, const Float4& to, const Float4& reference, int kind,
                  const SweepQuery* move, uint32_t exclude_mask, const Float4* spare,
                  bool restricted_only) const;
  // The ground polygons under (mode 0) or under and over (mode 1) the point
  // of the first taking-part objects, sorted nearest first, until one
  // gives a hit.
  void CollectFloors(CollisionHit* list, int capacity, const Float4& point, int mode,
                     bool restricted_only) const;

 private:
  bool TakesPart(const FieldObjectCollision& object, int index, bool restricted, bool restricted_only,
                 const Float4& point) const;

  const FieldObjectCollision* objects_ = nullptr;
  int object_count_ = 0;
  const GroundGrid* grids_ = nullptr;
  int grid_count_ = 0;
  FieldObjectBuildRecord record_{};
};
