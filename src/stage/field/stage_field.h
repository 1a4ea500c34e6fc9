#pragma once
// The stage's field controller and the world-collision queries over the
// field and its objects. It is also the stage's cast controller: the casts
// registered in it are the field's, updated and post-updated with the
// world. No field package is loaded yet (LoadPackage finds none) and Build
// makes no field of the stage's field data, so nothing is drawn and the
// focus blur and colour fades have no models to change.
//
// The queries: ground heights from the ground grids, wall,
// ceiling and ground hits from the touch chunks, floor lists, the ground
// and floor probes and the character mover.
//
// The field is built when the controller holds its ground-grid record
// (loaded or empty); the ground steps of the compound queries run only
// then. Until a field model and its chunks are set, every query gives its
// empty answer: no ground (kNoGround), no hit.
//
// Each query operation holds its own lock of the six for its run (ground
// height when asked, ground with objects, field hits, object hits, field
// floors, object floors); a query that calls another takes the other's lock
// inside its own, and the compound queries hold none of their own. The
// queries keep the chunk matrices they test with in their own state, so two
// threads may query at once.
//
// The stage life runs on MainThread, the update passes on the stage's
// update thread, DrawMain and DrawTranslucent on DispThread.
#include <cstddef>
#include <cstdint>

#include "cast/cast_ctrl.h"
#include "system/threads.h"
#include "system/vector_math.h"

class CCatAsset;
class CCharacter;
class CField;
class CFieldObjectCtrl;
class GroundGrid;
struct SweepQuery;
struct CollisionHit;

class CFieldCtrl : public CCasts {
 public:
  enum QueryLock : int {
    kLockGround = 0,
    kLockGroundWithObjects,
    kLockHitField,
    kLockHitObjects,
    kLockFieldFloors,
    kLockObjectFloors,
    kLockCount
  };

  // ----------------------------------------------------- stage life
  // Clears the field (no package, models or ground-grid record) and makes
  // the six locks; the field-object controller is kept.
  void Init();
  // Queues the field package of the field's name hash and number; false
  // when there is no such package (the stage then goes on without a
  // field).
  bool LoadPackage(uint32_t field_hash, int number);
  // The loaded field package; null without one.
  CCatAsset* GetPackage() { return package_; }
  // Builds the field from the stage's field data (null: none).
  void Build(const uint8_t* data, size_t size);
  // The stage loader's link to the field-object controller, right after
  // Build (SetFieldObjectCtrl below sets the same).
  void LinkObjects(CFieldObjectCtrl* objects) { objects_ = objects; }
  // Shows again the field parts that vanished during the attempt.
  void ResetVanish();
  // Releases the casts, forgets the field and the field-object controller
  // and releases the locks' wait objects.
  void Release() override;

  // ------------------------------------------------ frame passes
  // The registered casts' post-update.
  void PostUpdateAll() override;
  void DrawMain(const Matrix44& view, const Matrix44& projection);
  void DrawTranslucent(const Matrix44& view, const Matrix44& projection);

  // ------------------------------------------------ world collision

  // The field models (the first one's chunks and world matrix are the
  // field's), the ground-grid record and the field-object controller; the
  // caller keeps them alive. Null for none.
  void SetFieldModels(CField* models, int count);
  CField* GetFirstModel() const { return model_count_ > 0 ? models_ : nullptr; }
  void SetGroundGrid(GroundGrid* grid) { ground_grid_ = grid; }
  GroundGrid* GetGroundGrid() const { return ground_grid_; }
  void SetFieldObjectCtrl(CFieldObjectCtrl* objects) { objects_ = objects; }
  CFieldObjectCtrl* GetFieldObjectCtrl() const { return objects_; }

  // Whether the field is built (it holds its ground-grid record).
  bool HasGround() const { return ground_grid_ != nullptr; }

  // The field grid's height under the point through the first model's
  // matrix; kNoGround without a model or a loaded grid. The attribute
  // output (may be null) gets the cell's attribute byte.
  float GetGroundHeight(const Float4& point, int32_t* attribute, bool lock);
  // The objects' height, or the field's when that is below -65536 (then
  // kHitObjectGround is not set in the flags output, which may be null).
  float GetGroundHeightWithObjects(const Float4& point, int32_t* attribute, const Float4* spare,
                                   bool restricted_only, uint32_t* flags);
  float GetObjectGroundHeight(const Float4& point, int32_t* attribute, const Float4* spare,
                              bool restricted_only);
  // With objects or the field alone when the field is built; else attribute
  // 0 and kNoGround.
  float QueryGroundHeight(const Float4& point, int32_t* attribute, bool include_objects,
                          bool restricted_only);

  // The kind's test (walls: a swept sphere of the move's radius, 50 without
  // a move; ceilings and ground: the segment) against the first field
  // model's chunk; the hit flag, also returned. The reference is not used.
  bool HitField(CollisionHit* hit, const Float4& from, const Float4& to, const Float4& reference, int kind,
                const SweepQuery* move, uint32_t exclude_mask);
  // The same against the field objects whose bounds hold the reference.
  bool HitObjects(CollisionHit* hit, const Float4& from, const Float4& to, const Float4& reference, int kind,
                  const SweepQuery* move, uint32_t exclude_mask, const Float4* spare, bool restricted_only);
  // The ground polygons under (mode 0) or under and over (mode 1) the point,
  // nearest first, in the chunk's space.
  void CollectFieldFloors(CollisionHit* list, int capacity, const Float4& point, int mode);
  void CollectObjectFloors(CollisionHit* list, int capacity, const Float4& point, int mode,
                           bool restricted_only);

  // Ground contact of the move's segment. With a normal output the ground
  // polygons (objects first, then the field, whose hit replaces theirs);
  // without one the ground height under the higher end (the other when
  // there is none) when it is at or above the target.
  uint32_t MoveWithCollision(const SweepQuery* move, Float4* position, Float4* normal, uint32_t* attribute,
                             bool include_objects, bool restricted_only);
  // The floor under the point. With a normal output the nearest floor
  // polygon over or under it (field before objects); without one, when the
  // field is built, the point at the ground height and kHitGround whatever
  // the height (kNoGround where there is none).
  uint32_t FindGroundPoint(const Float4& point, Float4* position, Float4* normal, bool include_objects,
                           bool restricted_only);
  // The move's wall sweep (objects first, then the field): kHitWall, the
  // stop point, normal and polygon attribute of the last hit.
  uint32_t HitKind0(const SweepQuery* move, Float4* position, Float4* normal, uint32_t* attribute,
                    uint32_t exclude_mask, bool include_objects, bool restricted_only);
  // The same against the ceilings: kHitCeiling.
  uint32_t HitKind1(const SweepQuery* move, Float4* position, Float4* normal, bool include_objects,
                    bool restricted_only);

  void StartFocusBlur(CCharacter* character);
  void EndFocusBlur();
  bool IsFocusBlurOn() const { return focus_blur_ != 0; }
  void FadeColourTo(const Float4& colour, float time);
  void FadeToNormalColour(float time);
  // Back to white over `back_time` when the last fade went to `colour` over
  // `time`.
  void RestoreColourAfterFade(const Float4& colour, float time, float back_time);

 private:
  // Holds one query lock for a scope.
  class Hold {
   public:
    Hold(CFieldCtrl* field, int lock, bool take = true);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    CMutex* lock_;
  };

  CCatAsset* package_ = nullptr;
  CField* models_ = nullptr;
  int model_count_ = 0;
  GroundGrid* ground_grid_ = nullptr;
  CFieldObjectCtrl* objects_ = nullptr;
  CMutex locks_[kLockCount];
  uint8_t focus_blur_ = 0;
  CCharacter* focus_character_ = nullptr;
};

// The compound move of a character (or any sphere) from the move's start
// to its target against the field (and the objects when included): the
// on-ground, wall and ceiling bits, the position reached, the ground and
// wall attributes, and the wall's normal then contact point (two vectors).
// Every output but the position may be null.
uint32_t ResolveCharacterCollision(CFieldCtrl* field, const SweepQuery* move, Float4* position,
                                   int32_t* ground_attribute, uint32_t* wall_attribute, uint32_t exclude_mask,
                                   Float4* wall_info, bool include_objects, bool restricted_only);

// The projectile pool's sweeps as plain functions of (start, end, radius):
// the compound move against the field alone (the result bits and the
// position reached), and the normal of its wall or ground contact.
uint32_t ResolveProjectileSweep(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                                uint32_t mask, Float4* contact);
void ProjectileWallNormal(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                          Float4* contact, Float4* normal);
void ProjectileFloorNormal(CFieldCtrl* field, const Float4* start, const Float4* end, float radius,
                           Float4* contact, Float4* normal);
