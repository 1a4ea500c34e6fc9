#pragma once
// The stage's field controller and the world-collision queries over the
// field and its objects.
//
// The field is the static scenery of a stage: the models of one field
// package (its "FIELD" slot), each a cast of its own (CField) registered in
// this controller, drawn in a background, a normal and a translucent group,
// with the touch chunks ("<base>_W", "_R", "_G") and the ground grid
// ("<base>_I") packed beside them, where the base is a model's name up to
// its first underscore. Build fills the program's touch-polygon store from
// them. The controller also fades its models' colours on request and runs
// the short vanish sequence a character starts: the screen blurs, the field
// is hidden from the next post-update on and effect 75 plays on the
// character two post-updates later, until the character ends it.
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
// update thread, DrawMain and DrawTranslucent on DispThread under the render
// lock. The colour and vanish operations, which characters call from their
// update, take the render lock for what the draws read.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "assets/cat_asset.h"
#include "cast/cast_ctrl.h"
#include "system/threads.h"
#include "system/vector_math.h"

class CCamera;
class CCharacter;
class CField;
class CFieldObjectCtrl;
class GroundGrid;
struct FileNameEntry;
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

  // The steps of the vanish sequence.
  enum FieldVanishState : int32_t {
    kVanishOff = 0,
    kVanishStarted,  // the next post-update hides the field
    kVanishHidden,
    kVanishWaiting,  // the next post-update plays the effect
    kVanishShown,    // the effect plays until the character ends it
  };
  // The effect the vanish plays on the character's body.
  static constexpr int32_t kVanishEffect = 75;
  // Model entry names are copied into a buffer of this size.
  static constexpr int kModelNameBytes = 32;

  CFieldCtrl();
  ~CFieldCtrl() override;

  // ----------------------------------------------------- stage life
  // Clears the field (no package, models or ground-grid record), gives the
  // package holder its two slots and makes the six locks; the field-object
  // controller is kept.
  void Init();
  // Queues the field package ("FIELD" table, keys: the field's name hash
  // and its number as two digits) into the "FIELD" slot; false, queueing
  // nothing, when there is no such package (the stage then goes on without
  // a field).
  bool LoadPackage(uint32_t field_hash, int number);
  // The path of the package the last LoadPackage queued; null when it
  // queued none.
  const char* GetPackagePath() const;
  // The "FIELD" and "COMMON" slots; null before Init.
  CatAssetInfo* GetFieldChunk();
  CatAssetInfo* GetCommonChunk();
  // Builds the field from the loaded package: one field model per model
  // entry that builds, in order, their chunks in the cleared touch-polygon
  // store and the ground grid. The two values are the stage's field data,
  // only kept. An entry without a name, with a name of 32 characters or
  // more, or without a model of its name is skipped: the next entry takes
  // the next field model.
  void Build(const uint8_t* data, size_t size);
  const uint8_t* GetFieldData() const { return field_data_; }
  size_t GetFieldDataSize() const { return field_data_size_; }
  // The stage loader's link to the field-object controller, right after
  // Build (SetFieldObjectCtrl below sets the same).
  void LinkObjects(CFieldObjectCtrl* objects) { objects_ = objects; }
  // Destroys the field models in place, releases the package's data and
  // the cast table, forgets the field and frees its memory areas.
  void ReleaseField();
  // ReleaseField, then the package holder; the field-object controller is
  // forgotten and the locks' wait objects released.
  void Release() override;

  // ------------------------------------------------ frame passes
  // The field models' post-update, then one step of the vanish sequence.
  void PostUpdateAll() override;
  // Every background model, then every normal one; then the translucent
  // ones. Nothing while hidden or before a build.
  void DrawMain(const Matrix44& view, const Matrix44& projection);
  void DrawTranslucent(const Matrix44& view, const Matrix44& projection);
  // Every field model's camera.
  void SetCamera(CCamera* camera) override;
  // Field model i (0 .. count - 1), or null.
  CField* GetFieldModel(int i) const;
  int GetFieldModelCount() const { return model_count_; }

  // ------------------------------------------------ colours and vanish
  // Every field model fades down to the colour over the time.
  void FadeColourTo(const Float4& colour, float time);
  // Every field model fades up to the colour over the time.
  void FadeColourUp(const Float4& colour, float time);
  // Back to white at once.
  void ResetColour();
  // FadeColourUp to white.
  void FadeToNormalColour(float time);
  // FadeToNormalColour(back_time) when the first field model's fade is the
  // fade to that colour over that time.
  void RestoreColourAfterFade(const Float4& colour, float time, float back_time);
  // The vanish sequence: starts it for the character (the blur starts at
  // once), ends it (the field shown, the effect stopped at once), and
  // clears it on a restart (shown, colours reset, the effect stopped).
  void StartFocusBlur(CCharacter* character);
  void EndFocusBlur();
  void ResetVanish();
  bool IsFocusBlurOn() const { return vanish_state_ != kVanishOff; }
  int GetVanishState() const { return vanish_state_; }
  int GetVanishEffect() const { return vanish_effect_; }
  bool IsHidden() const { return hidden_.load() != 0; }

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

  // One field model from model entry k of the "FIELD" slot: its name into
  // name_out, the model, texture, motion and material animation of that
  // name, the draw group from the name. False when the entry cannot be
  // built.
  bool BuildFieldModel(CField* model, uint8_t* matrix_buffer, int k, char* name_out, int name_size);
  // The chunks and ground grid of a model's base into the store and the
  // first field model.
  void AddModelChunks(const char* name);
  // One step of the vanish sequence.
  void StepVanish();
  // Stops the vanish effect at once, when one plays.
  void StopVanishEffect();
  // The fields Init and ReleaseField clear.
  void ClearField();

  CField* models_ = nullptr;
  // Field models built (registered at 0 .. model_count_ - 1), and field
  // models constructed in "FLD_OBJ_MEM" (destroyed in place on release).
  int model_count_ = 0;
  int pool_count_ = 0;
  const uint8_t* field_data_ = nullptr;
  size_t field_data_size_ = 0;
  uint8_t* matrices_ = nullptr;
  uint8_t* model_work_ = nullptr;
  int32_t vanish_effect_ = -1;
  int32_t vanish_state_ = kVanishOff;
  CCharacter* vanish_character_ = nullptr;
  // Written by the update, read by the draws.
  std::atomic<int32_t> hidden_{0};
  GroundGrid* ground_grid_ = nullptr;
  CFieldObjectCtrl* objects_ = nullptr;
  CCatAsset package_;
  const FileNameEntry* package_entry_ = nullptr;
  CMutex locks_[kLockCount];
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
