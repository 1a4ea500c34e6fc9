#pragma once
// The cast library is the game objects' framework: this base, model
// instances (model_instance.h), collision and push-back (collision.h), the
// controllers that step casts and the frame's cast lists (cast_ctrl.h),
// game speed, the attack objects with the attack controller's combos and
// the damage records (attack.h, atk_ctrl.h, damage_ctrl.h), the projectile
// pool (projectile.h), the effect play request, and the sweep record and
// collision hit that characters, cameras and the stage share
// (sweep_query.h).
//
// CCast: the base of every object in the game world and on the interface
// layers. A cast owns a transform and its world matrix, a stored copy of
// position and rotation taken at the start of a move, a collision body
// (shape, collision position, vertical segment, sizes and the ground-plane
// bounds of the frame's movement), a colour multiplier with a timed fade,
// a flag word, and model entries whose variants are model instances, all
// carved from one work buffer.
//
// Casts do not run by themselves: controllers call the virtual operations
// once a frame in a fixed order (StoreTransform, Update, the owner's
// motion and skeleton steps, push-back, RestorePosition, PostUpdate; Draw
// and the extra passes on the drawing thread). Derived classes override
// by slot: the 47 virtual operations below keep their order, and later
// classes add theirs after them.
//
// Threads: casts take no locks. Everything but Draw, DrawSecondPass and
// DrawPassA..C runs on the update thread; the draws run on the drawing
// thread, apart from the second update pass by the render lock. Draw sets
// the one global model colour and restores white, so casts are drawn one
// after another.
#include <cstddef>
#include <cstdint>
#include <new>

#include "cast/model_instance.h"
#include "system/vector_math.h"

class CCamera;
class CCharacter;
class CRmd;
class CRmo;
class CTexture;
class CAtkObj;

// Flag word bits.
enum CastFlag : int {
  kCastActive = 0,    // updated for fades, drawn, overlaps, world matrix
  kCastSolid = 1,     // takes part in cast-to-cast overlap checks
  kCastPushable = 2,  // contact resolution may move it
  kCastWorldFromTransform = 3,
  kCastFullPush = 4,    // overlaps with it are not shared
  kCastSecondPass = 5,  // Draw ends with DrawSecondPass
  kCastFadingDown = 6,
  kCastFadingUp = 7,
};

// Collision shape kinds.
enum CastShape : int {
  kShapeSphere = 0,
  kShapeCapsule = 1,
  kShapeCylinderSector = 2,
  kShapeBox = 3,
  kShapeOrientedBox = 4,
};

// One model entry: its variants' instances and per-variant tables. The
// draws and the skeleton step read the variant-0 tables whatever variant
// is current.
struct CastModelEntry {
  int16_t current_variant;
  int16_t variant_count;
  ModelInstance* instances;     // variant_count of them, contiguous
  int8_t** mesh_group_maps;     // per variant: the group (0..127) of each mesh
  uint8_t** group_visibility;   // per variant: non-zero = the group is shown
  int32_t** bone_maps;          // per variant: each bone's own index
  uint8_t** bone_flags_a;       // per variant: 0 keeps a bone at rest
  uint8_t** bone_flags_b;       // per variant: written with A
  int32_t mesh_group_map_heap;  // the pools the tables came from
  int32_t visibility_heap;
  uint8_t owns_maps;
  uint8_t owns_visibility;
  uint8_t owns_bone_tables;
};
// What GetWorkSize reserves per entry.
constexpr size_t kCastModelEntryBytes = 72;
static_assert(sizeof(CastModelEntry) == kCastModelEntryBytes);

// The description of one model handed to CCast::LoadModel.
struct CastModelParams {
  int32_t entry;
  CRmd* model;  // nothing is done when null
  uint8_t toon;
  CTexture* texture_set;
  const void* material_animation;  // kept for the owner; not played here
  int32_t override_capacity;       // the sample capacity, with the option flag
  const void* spare_pointers[3];
  int32_t spare_ints[3];
  uint8_t* work_buffer;  // instance arrays and bone tables; null = allocate
  int32_t work_size;
  uint8_t option_flag;

  // Defaults: everything 0 or null, the two spare ints -1, option flag 1.
  void Init();
  void SetOptionFlag(uint8_t on) { option_flag = on; }
};

class CCast {
 public:
  static constexpr int kMaxExemptCasts = 8;

  CCast();
  // ------------------------------------------------- virtual operations
  // Zeroes the fields; Release frees the models.
  virtual ~CCast();
  // The defaults of a new cast: a capsule 160 high of radius 50, no rotation,
  // unit scale, white, flags active, solid, pushable, world matrix from the
  // transform and second pass; no model entries.
  virtual void Reset();
  // Frees the model entries and an owned work buffer, then zeroes the
  // fields.
  virtual void Release();
  // Appends the cast to the current frame's list (list 0).
  virtual void Update(float dt);
  // Advances every entry's motion, each followed by OnModelAnimated.
  virtual void UpdateMotion(float dt);
  // Told once a newly set motion has posed its first frame; nothing here.
  virtual void OnMotionUpdated(float dt) {}
  // Poses every entry's skeleton; a bone whose flag is 0 stays at rest.
  virtual void UpdateSkeleton();
  // Told after a skeleton step by whoever ran it; nothing here.
  virtual void OnSkeletonUpdated() {}
  // Ends each model's frame and advances its material animation, then the
  // world matrix and the colour fade.
  virtual void PostUpdate();
  // The late pass LateUpdateAll runs, and its opening and closing steps
  // for the classes that use them; nothing here.
  virtual void LateUpdateBegin() {}
  virtual void LateUpdate() {}
  virtual void LateUpdateEnd() {}
  // When active: every current instance in the fade colour, then
  // DrawSecondPass when that flag is set.
  virtual void Draw(const Matrix44& view, const Matrix44& projection);
  // The controllers' extra draw passes; nothing here.
  virtual void DrawPassA(const Matrix44& view, const Matrix44& projection) {}
  virtual void DrawPassB(const Matrix44& view, const Matrix44& projection) {}
  virtual void DrawPassC(const Matrix44& view, const Matrix44& projection) {}
  // Every current instance's second (outline) pass in the fade colour.
  virtual void DrawSecondPass(const Matrix44& view, const Matrix44& projection);
  // Keeps the position and rotation as the move's start.
  virtual void StoreTransform();
  // align16(sizeof entry x n) + per entry with c variants: c instances and
  // five pointer arrays of align16(c pointers). counts null: one variant
  // each; a count of 0 or less adds nothing.
  virtual int GetWorkSize(int n, const int* counts);
  // Lays out n model entries with their variants' instances in the buffer.
  // A buffer of fewer than GetWorkSize bytes is not used: the cast then
  // allocates its own from pool 2, or ends with no entries when it cannot.
  virtual void SetupModels(int n, void* buffer, int size, const int* counts);
  // Whether the entry's motion has ended, on a track or on track 0; true
  // without an instance.
  virtual bool IsMotionFinishedOnTrack(int entry, int track);
  virtual bool IsMotionFinished(int entry);
  // From scale, rotation and position, while active and its flag says so.
  virtual void UpdateWorldMatrix();
  // Told by UpdateMotion after each entry's motion advanced; nothing here.
  virtual void OnModelAnimated(int entry, float dt) {}
  // Moves the collision body away from point by amount; true when it
  // stood on the point and a direction had to be picked. PushAwayFrom: the
  // same from the other cast's collision position.
  virtual bool PushBack(const Float4& point, float amount, bool side);
  virtual bool PushAwayFrom(const CCast& other, float amount, bool side);
  // Moves the collision body by v (w cleared) and updates the bounds.
  virtual void Translate(Float4& v);
  // SetPosition, then the bounds; MoveToAlt does the same.
  virtual void MoveTo(Float4& p);
  virtual void MoveToAlt(Float4& p);
  // Takes an attack's hit; false when refused (never here).
  virtual bool ReceiveAttack(CAtkObj* attack) { return true; }
  // A timed fade of the colour to `colour`: Down starts from white, Up from
  // the current colour; a fade of no length shows its target at once.
  virtual void FadeColourDown(const Float4& colour, float time);
  virtual void FadeColourUp(const Float4& colour, float time);
  // White at once; no fade runs.
  virtual void ResetColour();
  // Whether the fade's target and time are these.
  virtual bool IsFadingTo(const Float4& colour, float time);
  // Steps a running fade by dt, stopping at its target.
  virtual void UpdateFade(float dt);
  // MoveTo the collision position, where push-back left the body.
  virtual void RestorePosition();
  // Told once every cast of the list has its position restored; nothing
  // here.
  virtual void OnPositionRestored() {}
  // Releases every entry's current instance; the entries stay.
  virtual void ReleaseModelInstances();
  // The collision segment's ends.
  virtual Float4 GetCapsuleBottom() const { return segment_bottom_; }
  virtual Float4 GetCapsuleTop() const { return segment_top_; }
  // The bone's matrix times the world matrix; identity without an instance,
  // untouched when the instance has no model or no such bone.
  virtual void GetBoneWorldMatrix(Matrix44* out, int entry, int bone);
  // near: less than 0.5 ahead of the eye along the view, or nearer than
  // near_distance; behind: less than 0.15 ahead; distance: from the eye to
  // the position.
  virtual void TestCameraDistance(CCamera* camera, float near_distance, bool* near, bool* behind,
                                  float* distance);
  // The toon shading parameters: set on every current instance, read from
  // the first.
  virtual void SetToonParams(int a, int b);
  virtual void GetToonParams(int* a, int* b);
  // While the hide counter is below 1.
  virtual bool IsShown() { return hide_counter_ < 1; }
  // The cast as a character: null unless a character answers for itself.
  virtual CCharacter* AsCharacter() { return nullptr; }
  // Whether the per-cast slow motion passes this cast by.
  virtual bool IgnoresSlowMotion() const { return false; }

  // ---------------------------------------------------------------- flags
  // Bit numbers outside 0..31 do nothing (TestFlag: false).
  void SetFlag(int bit);
  void ClearFlag(int bit);
  bool TestFlag(int bit) const { return bit >= 0 && bit < 32 && (flags_ & (1u << bit)) != 0; }
  uint32_t GetFlags() const { return flags_; }

  // -------------------------------------------------------- model entries
  // Variant -1: the entry's current variant. Null outside the entries or
  // variants, or for an entry without instances.
  ModelInstance* GetModel(int entry, int variant = -1) const;
  int GetEntryCount() const { return entry_count_; }
  int GetVariantCount(int entry) const;
  CastModelEntry* GetEntry(int entry) const;
  int8_t* GetMeshGroupMap(int entry) const;
  uint8_t* GetGroupVisibility(int entry) const;
  uint8_t* GetBoneFlags(int entry) const;
  int32_t* GetBoneMap(int entry) const;
  void LoadModel(const CastModelParams& params);
  // Fills one variant of params.entry; with a work buffer and `used`,
  // reports the bytes of the buffer consumed so the next model follows.
  void LoadModelEx(const CastModelParams& params, int* used, int variant, ModelInstance* share_with);
  // The bytes LoadModelEx takes from a 16-aligned work buffer for the
  // params' model when it shares nothing: the instance's arrays, then the
  // bone tables. 0 without a model.
  static int GetModelWorkBytes(const CastModelParams& params);
  void ReleaseModelEntry(int entry);
  void AttachMeshGroupTables(int entry, int map_size, int visibility_size, uint8_t* buffer, int ignored,
                             int* used);
  bool AllocMeshGroupTables(int entry, int map_size, int visibility_size, int heap);
  bool FreeMeshGroupTables(int entry);
  void CopyMeshGroupTables(int entry, const uint8_t* map, const uint8_t* visibility, int map_length,
                           int visibility_length);
  bool SetGroupVisible(int entry, int group, int group_count, bool shown);
  void SetBoneFlag(int entry, int bone, uint8_t value);
  bool SetModelVisible(int entry, bool visible);
  void SetVariantFlag(int entry, uint8_t on);
  void SetModelFlag(uint8_t flag);
  uint8_t GetModelFlag() const { return model_flag_; }
  void SetModelsCamera(CCamera* camera);
  void GetModelMatrix(Matrix44* out, int entry) const;

  // ------------------------------------------------- motions and bones
  // The new pose shows in the very frame the motion is set. A negative
  // frame starts at loop_start; a negative end frame keeps the motion's.
  void SetMotionOnTrack(int entry, CRmo* motion, bool loop, float loop_start, float end_frame, float speed,
                        float blend_frames, float frame, int track);
  void SetMotionOnEntry(int entry, CRmo* motion, bool loop, float loop_start, float end_frame, float speed,
                        float blend_frames, float frame, int track);
  void SetMotion(CRmo* motion, bool loop, float loop_start, float end_frame, float speed, float blend_frames,
                 float frame, int track);
  void ResetMotions(int entry);
  void SetMotionFrame(float frame, int entry);
  float GetMotionFrame(int entry) const;
  float GetMotionEnd(int entry) const;
  void SetMotionSpeed(float speed, int entry);
  float GetMotionSpeed(int entry) const;
  void PlayMatAnimOn(int entry, const void* anim, size_t size, float start_frame, float end_frame,
                     float speed);
  void PlayMatAnim(const void* anim, size_t size, float start_frame, float end_frame, float speed);
  bool IsMatAnimFinished(int entry) const;
  int FindBone(int entry, const char* name) const;
  int FindBoneByHash(int entry, uint32_t hash) const;
  int FindBoneByHashFwd(int entry, uint32_t hash) const { return FindBoneByHash(entry, hash); }
  int GetBoneCount(int entry) const;
  void SetMoveBone(int entry, int bone);
  void SetMoveBoneByName(int entry, const char* name);
  int GetMoveBone() const { return move_bone_; }

  // ------------------------------------------------ transform, collision
  // Clears p.w (in the caller's vector too); sets the position, collision
  // position and both segment ends. The bounds are not touched.
  void SetPosition(Float4& p);
  void UpdateBounds();
  // The share of an overlap the other (first) cast of a pair moves by.
  float GetPushShare(const CCast& other) const;
  int CheckOverlapWith(CCast* other);

  // ------------------------------------------------------------ fades
  const Float4& GetColour() const { return colour_; }
  const Float4& GetFadeTarget() const { return fade_target_; }

  // --------------------------------------------------------- accessors
  int GetKind() const { return kind_; }
  void SetKind(int kind) { kind_ = kind; }
  int GetShapeKind() const { return shape_kind_; }
  void SetShapeKind(int kind) { shape_kind_ = kind; }
  Float4& PositionRef() { return position_; }
  Float4& RotationRef() { return rotation_; }
  Float4& ScaleRef() { return scale_; }
  Float4& StartPositionRef() { return stored_position_; }
  const Float4& GetStoredRotation() const { return stored_rotation_; }
  void SetRotation(const Float4& r) { rotation_ = r; }
  void SetScale(const Float4& s) { scale_ = s; }
  void StorePosition() { stored_position_ = position_; }
  void StoreRotation() { stored_rotation_ = rotation_; }
  const Float4& GetCollisionPosition() const { return collision_position_; }
  Float4& GetBoxSize() { return box_size_; }
  // Corner 1 is the maximum; any other index gives the minimum.
  const Float4& GetBoundsCorner(int i) const { return bounds_[i == 1 ? 1 : 0]; }
  float GetHeight() const { return height_; }
  float GetHalfHeight() const { return height_ * 0.5f; }
  float GetScaledHeight() const { return height_ * scale_.y; }
  void SetHeight(float h) { height_ = h; }
  float GetRadius() const { return radius_; }
  void SetRadius(float r) { radius_ = r; }
  float GetShadowSize() const { return third_size_; }
  void SetShadowSize(float s) { third_size_ = s; }
  float GetSizeB() const { return second_size_; }
  void SetSizeB(float s) { second_size_ = s; }
  float GetPushShareA() const { return push_weight_a_; }
  void SetPushShareA(float w) { push_weight_a_ = w; }
  float GetPushShareB() const { return push_weight_b_; }
  void SetPushShareB(float w) { push_weight_b_ = w; }
  float GetDepth() const { return depth_; }
  void SetDepth(float d) { depth_ = d; }
  int GetDrawOrder() const { return draw_order_; }
  void SetDrawOrder(int order) { draw_order_ = order; }
  int GetIndex() const { return index_; }
  void SetIndex(int index) { index_ = index; }
  int GetHideCount() const { return hide_counter_; }
  void SetHideCount(int count) { hide_counter_ = count; }
  void DecrementHideCount() { --hide_counter_; }
  void GetWorldMatrix(Matrix44* out) const { *out = world_; }
  void SetWorldMatrix(const Matrix44& m) { world_ = m; }
  bool OwnsWorkBuffer() const { return owns_work_buffer_ != 0; }

 protected:
  // Every field after the virtual table to zero.
  void ZeroFields();
  // The entry when it exists, else null.
  CastModelEntry* Entry(int entry) const;
  // The common start of FadeColourDown and FadeColourUp.
  void StartFade(const Float4& from, const Float4& colour, float time, int flag_on, int flag_off);
  // Draw and DrawSecondPass: the fade colour, every current instance, white.
  void DrawInstances(const Matrix44& view, const Matrix44& projection, bool second_pass);

  int32_t kind_;
  int32_t shape_kind_;
  Matrix44 world_;
  Float4 position_;
  Float4 rotation_;
  Float4 scale_;
  Float4 stored_position_;
  Float4 stored_rotation_;
  Float4 collision_position_;
  Float4 segment_bottom_;
  Float4 segment_top_;
  Float4 box_size_;
  Float4 fade_step_;
  Float4 fade_target_;
  Float4 colour_;
  Float4 bounds_[2];
  float fade_time_;
  float fade_elapsed_;
  float height_;
  float radius_;
  float third_size_;
  float second_size_;
  float push_weight_a_;
  float push_weight_b_;
  float depth_;
  int32_t draw_order_;
  int32_t index_;
  int32_t entry_count_;
  int32_t move_bone_;
  uint32_t flags_;
  uint8_t model_flag_;
  CastModelEntry* entries_;
  uint8_t owns_work_buffer_;
  int32_t hide_counter_;
};
