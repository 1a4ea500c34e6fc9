#pragma once
// The stage's field objects (object_base.h) and their controller.
//
// Build reads the stage's object data: an i32 count, then records of the
// common layout head (names of at most 63 characters) followed by the
// optional sections "Box", "Sphere", "Capsule", "ObjectOut", "EffectOut",
// "AppearOut", "AppearOut2", "EndOut" and "CameraOut", in that order. One
// object is built per record whose model is found; a record without a
// model leaves its pool slot to the next record. Objects of one model name
// share their touch chunks ("<name>_w", "_r", "_g", or the restricted "c"
// forms) and their ground grid ("<name>_i" or "_ic"). A record the format
// does not allow (a name or tag of 64 characters or more, a break kind
// outside 0..3, an effect index outside 0..1, the 129th model name, a
// section running past the data) ends the block there; the objects built
// before it stay.
//
// The event controller runs the two passes that open objects (UpdateEnd)
// and then show them (UpdateAppear), so an object that appears in a frame
// is opened from the next frame on at the earliest.
//
// World collision sees the objects through their collision records
// (bounds, world matrix, touch chunks and ground grid, each with its
// restricted flag) and the three walks over them that the field
// controller's queries make. An object takes part in a query when it exists,
// its collision is on (it is active), the index the query needs is 0 or
// more, it is restricted for that grid or kind when restricted_only is
// asked, and the query's point lies in its bounds in x and z (minimum <=
// coordinate < maximum). Tests may hand the walks records of their own.
//
// The walks change nothing of the controller; the chunk matrices they set
// in the touch-polygon store are also kept in each walk's own state.
//
// The life and frame passes run on MainThread; the walks on any thread.
#include <cstddef>
#include <cstdint>

#include "cast/cast_ctrl.h"
#include "cast/sweep_query.h"
#include "stage/field/ground_grid.h"
#include "stage/field/object_base.h"
#include "stage/field/touch_poly_store.h"
#include "system/vector_math.h"

class CameraManager;
class CEventCtrl;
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

// The distinct model names of one build, with what objects of each share.
struct FieldObjectNameTable {
  static constexpr int kMaxNames = 128;
  // Whole names: a slot holds the longest name the format allows.
  static constexpr int kNameBytes = kLayoutObjectNameMax + 1;

  char names[kMaxNames][kNameBytes];
  int32_t chunks[kMaxNames][3];
  uint8_t chunk_restricted[kMaxNames][3];
  uint8_t grid_restricted[kMaxNames];
  int count;

  // No names; every chunk index -1.
  void Clear();
  // The index of the name, -1 when absent.
  int Find(const char* name) const;
};

class CFieldObjectCtrl : public CCasts {
 public:
  static constexpr int kDamageEntries = CObjectBase::kDamageEntries;

  CFieldObjectCtrl();
  ~CFieldObjectCtrl() override;

  // ----------------------------------------------------- stage life
  // Clears the fields: no objects, no grids, no collision records.
  void Init();
  // Builds the objects of the record's data into the areas
  // "FLDOBJ_OBJ_MEM", "FLDOBJ_MTX_MEM", "FLDOBJ_MDL_MEM", "FLDOBJ_DMG_MEM"
  // and their grids into "FLDOBJ_IMG_MEM". Run after the field's build,
  // which empties the touch-polygon store.
  void Build(const FieldObjectBuildRecord& record);
  // Every object of the pool, registered or not, back to its state after
  // building (RestoreAll).
  void Restart();
  void RestoreAll();
  // Destroys the objects in place, releases the cast table, frees the
  // areas and forgets the grids.
  void Release() override;

  // One record at data: the head and the sections into the layout part,
  // the parameters and the name (kNameBytes). The position after the
  // record, or null for a record outside the format (see above).
  static const uint8_t* ParseObject(const uint8_t* data, const uint8_t* end, FieldObjectLayout* layout,
                                    FieldObjectParams* params, char* name);

  // ------------------------------------------------ frame passes
  // UpdateInPlace(1.0) on every registered object in index order.
  virtual void Update(float dt);
  // The events' passes (the point is the lead's position, null without
  // one): registered objects whose end link holds are opened; registered
  // objects not shown whose appear links fire appear.
  virtual void UpdateEnd(const Float4* point, CEventCtrl* events);
  virtual void UpdateAppear(const Float4* point, CEventCtrl* events);

  // ------------------------------------------------------ queries
  // Pool slot i (0 .. GetPoolCount() - 1), built or not; null outside.
  CObjectBase* GetPoolObject(int i) const;
  int GetPoolCount() const { return pool_count_; }
  // The objects built (registered at 0 .. count - 1).
  int GetBuiltCount() const { return built_count_; }
  // The distinct model names of the build; ground grid i belongs to name i.
  int GetNameCount() const { return name_count_; }
  const GroundGrid* GetGrid(int i) const;

  // ------------------------------------------------ world collision
  // Records the walks read instead of the objects, and the grids their grid
  // indices name; the caller keeps both alive. Null or 0: the objects
  // again.
  void SetCollisionObjects(const FieldObjectCollision* objects, int count, const GroundGrid* grids,
                           int grid_count);
  // The records the walks read: the given ones, else one per pool slot.
  int GetObjectCount() const;
  // What the walks read of record i.
  bool GetCollision(int i, FieldObjectCollision* out) const;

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
  static constexpr int kGridPart = 3;
  // Calls visit(index, world) in record order with the chunk of a touch
  // kind, or the grid for kGridPart, of each record taking part at the
  // point, until it returns false. The records are read in place and their
  // bounds tested first: the walks run many times a frame over every
  // record, and most are out of reach.
  template <typename Visit>
  void VisitParts(int part, bool restricted_only, const Float4& point, Visit visit) const;
  const GroundGrid* GridOf(int i) const;
  // The name's shared chunks and restricted flags from the slot the model
  // came from.
  void ShareName(FieldObjectNameTable* table, int n, const CatAssetInfo* slot, bool camera_section);
  void BuildGrids(const FieldObjectNameTable& table);
  void ClearFields();

  CObjectBase* objects_ = nullptr;
  int pool_count_ = 0;
  int built_count_ = 0;
  FieldObjectBuildRecord record_{};
  uint8_t* matrices_ = nullptr;
  uint8_t* model_work_ = nullptr;
  uint8_t* damage_work_ = nullptr;
  GroundGrid* grids_ = nullptr;
  int name_count_ = 0;
  const FieldObjectCollision* given_ = nullptr;
  int given_count_ = 0;
  const GroundGrid* given_grids_ = nullptr;
  int given_grid_count_ = 0;
};
