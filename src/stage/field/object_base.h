#pragma once
// One field object: a placed model of the stage that is not part of the
// static field (a barrier across a path, a breakable crate, a model shown
// when an event fires). The field-object controller builds one per record
// of the stage's object data, updates and restores it.
//
// After building an object is hidden and inactive; its appear links show
// it (Appear). Shown and active, it appends itself to the frame's cast list
// every update, through which the stage draws it and tests it for overlaps
// and attacks; it can then be broken by hits (Break) or removed when its
// end condition holds (Open). Either leaves it inactive: no longer in the
// list, neither drawn, hit nor seen by the collision queries. It plays the
// material animations "<name>_in", "_loop" and "_out" as it comes, stays
// and goes, starts effects at those moments, and an object named
// "barrier" marks the map while active.
//
// Runs on the stage's update thread; Draw and DrawPassA on the drawing
// thread (CCast's rules).
#include <cstdint>

#include "cast/attack/damage_ctrl.h"
#include "cast/cast.h"
#include "stage/stage_layout.h"
#include "system/vector_math.h"

class CameraManager;
class CEventCtrl;
class CFieldCtrl;
class CItemCtrl;
class CRmo;
struct CatAssetInfo;

// The shape and hit values a record's sections give.
struct FieldObjectParams {
  int32_t shape_kind;  // 0 sphere, 1 capsule, 4 oriented box
  float radius;
  float height;
  Float4 box_half;
  float push_weight;  // 50 with a shape section, else 0 (not solid)
  float hit_points;
  int16_t spare;
  int16_t break_kind;    // 0..3, -1 none
  int16_t effect_index;  // 0..1, -1 none
  uint8_t attackable;

  // No shape, 1.0 hit points, spare, break kind and effect index -1, not
  // attackable.
  void Clear();
};

// The working part of one record while the controller builds it.
struct FieldObjectLayout {
  static constexpr int kMatrixBytes = 128;

  Float4 position;
  Float4 rotation;  // radians
  Float4 scale;
  int32_t event_number;
  uint8_t has_object;  // the section-present bytes
  uint8_t has_effect;
  uint8_t has_camera;
  uint8_t* matrix_buffer;
  int32_t matrix_size;
  EventLink appear[2];  // the second one's combine_mode: 0 both, else either
  EventEndLink end;
  CameraManager* camera_manager;
  CItemCtrl* items;
  CFieldCtrl* field;

  // Zero transform (scale 1), event -1, no sections, no buffer, the first
  // appear link of kind 6 (always), the second and the end of kind -1; the
  // three services kept.
  void ClearRecord();
};

// Material-animation states.
enum FieldObjectAnimState : int16_t {
  kObjectAnimNone = 0,
  kObjectAnimIn = 1,
  kObjectAnimLoop = 2,
  kObjectAnimOut = 3,
};

// The effect tables: break kinds 0..3 play effect 0; effect index 0
// appears with effect 0 and is removed with 1, index 1 appears with 2 and
// has no remove effect. -1 outside the tables.
int FieldObjectBreakEffect(int break_kind);
int FieldObjectRowEffect(int effect_index, int row);

class CObjectBase : public CCast {
 public:
  static constexpr int kObjectCastKind = 4;
  static constexpr int kDamageEntries = 10;
  static constexpr int kRowAppear = 0;
  static constexpr int kRowRemove = 1;
  // The map marker an active barrier shows.
  static constexpr int kBarrierMarker = 3;
  static constexpr int kOpenMessage = 12;
  // Draw culling: squared distances from the eye.
  static constexpr float kFarSquared = 207360000.0f;  // 14400 units
  static constexpr float kNearSquared = 10000.0f;     // 100 units
  static constexpr int kNameBytes = kLayoutObjectNameMax + 1;

  CObjectBase();
  ~CObjectBase() override;

  // ------------------------------------------------- CCast overrides
  // CCast's reset, every own field cleared, not pushable, full push, cast
  // kind 4, a capsule, no grid or chunks.
  void Reset() override;
  // The models and the damage record freed, the own fields cleared.
  void Release() override;
  // Ends the models' frame, the world matrix, the fade, the damage record;
  // an active barrier adds its map marker.
  void PostUpdate() override;
  // The opaque and the translucent ("_a") models, each in its own pass;
  // nothing unless drawn, beyond 14400 units of the eye or, unless the
  // grid is restricted, within 100 of the position, centre or top.
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void DrawPassA(const Matrix44& view, const Matrix44& projection) override;
  // Keeps its position: push-back never shifts a field object.
  void MoveTo(Float4& p) override;
  // Refuses an attack already recorded, one owned by the enemy side and
  // any while not attackable; else records it and adds its damage to the
  // pending hit.
  bool ReceiveAttack(CAtkObj* attack) override;
  bool IsShown() override { return shown_ != 0; }

  // ----------------------------------------------------- own operations
  virtual void OnUpdate() {}
  // Finds the model of the name (the resident action package, then the
  // field's "COMMON" slot; each the name, then "<name>_a", translucent),
  // its texture (the name, "_b0".."_b3" making a record without an object
  // section breakable, "_e0" giving a record without an effect section
  // effect index 0, "_d" a decal), motion and material animations, loads
  // it and takes the layout's transform, shape, links and services. The
  // slot the model came from, or null (nothing loaded) without a model.
  virtual CatAssetInfo* SetupByName(const FieldObjectLayout& layout, FieldObjectParams* params,
                                    const char* name);
  // The controller's update: while active, into the cast list, the
  // animations, the pending hit, and "_in" giving way to "_loop".
  virtual void UpdateInPlace(float t);
  virtual void DrawNoDepthWrite(const Matrix44& view, const Matrix44& projection);
  virtual void Break();
  virtual void Open();
  virtual void Spare() {}

  // ----------------------------------------------------------- links
  // Whether the appear links fire (link A; with a link B both or either,
  // by B's combine value); the end link holds. False without events.
  bool CheckAppearLinks(const Float4* lead, CEventCtrl* events);
  bool CheckEndLink(const Float4* lead, CEventCtrl* events);

  // ----------------------------------------------------------- life
  void Appear();
  void Vanish();
  void Remove(bool with_out);
  void RestoreInitialState();
  void ApplyPendingHit();
  // Row 0 appear, 1 remove; only with an effect index. The running effect
  // stops at once first.
  void PlayRowEffect(int row);
  // Whether the eye is far enough for the object to be drawn.
  bool IsDrawnFrom(const Float4& eye) const;

  // -------------------------------------------------------- accessors
  bool IsBroken() const { return hp_ == 0.0f; }
  void AddHp(float v);
  bool IsActive() const { return active_ != 0; }
  bool IsDrawn() const { return drawn_ != 0; }
  bool IsAttackable() const { return attackable_ != 0; }
  bool IsTranslucent() const { return translucent_ != 0; }
  bool IsFromCommon() const { return from_common_ != 0; }
  bool IsDecal() const { return decal_ != 0; }
  float GetMaxHp() const { return max_hp_; }
  float GetHp() const { return hp_; }
  void SetMaxHp(float v) { max_hp_ = v; }
  void SetHp(float v) { hp_ = v; }
  int GetBreakEffect() const { return has_break_effect_ != 0 ? break_effect_ : -1; }
  int GetEffectIndex() const { return has_effect_index_ != 0 ? effect_index_ : -1; }
  int GetSpareValue() const { return spare_; }
  int GetAnimState() const { return anim_state_; }
  int GetEffectHandle() const { return effect_handle_; }
  int GetEventNumber() const { return event_number_; }
  uint32_t GetNameHash() const { return name_hash_; }
  const char* GetName() const { return name_; }
  bool HasPendingHit() const { return pending_hit_ != 0; }
  const Float4& GetStartPosition() const { return start_position_; }
  const Float4& GetFootprint(int i) const { return footprint_[i & 3]; }
  const EventLink& GetAppearLink(int i) const { return appear_[i == 1 ? 1 : 0]; }
  const EventEndLink& GetEndLink() const { return end_; }
  CDamageCtrl& GetDamageRecord() { return damage_; }
  // The damage record's table of `capacity` places in `buffer`.
  void CreateDamageRecord(int capacity, CCast** buffer);

  void SetGridIndex(int i) { grid_ = i; }
  int GetGridIndex() const { return grid_; }
  // Kind 0 walls, 1 ceilings, 2 ground; others ignored (set) or -1 / false.
  void SetTouchChunkIndex(int kind, int index);
  int GetTouchChunkIndex(int kind) const;
  void SetGridRestricted(bool on) { grid_restricted_ = on ? 1 : 0; }
  bool IsGridRestricted() const { return grid_restricted_ != 0; }
  void SetChunkRestricted(int kind, bool on);
  bool IsChunkRestricted(int kind) const;
  void SetLinkedObject(CObjectBase* other) { linked_ = other; }
  void SetBoxSize(const Float4& size) { box_size_ = size; }
  void SetFieldCtrl(CFieldCtrl* field) { field_ = field; }
  void SetCameraManager(CameraManager* manager) { camera_manager_ = manager; }
  void SetEndRecordValue(float v) { end_.elapsed = v; }

 private:
  void ClearOwnFields();
  // Plays a material animation of model entry 0 from its start.
  void PlayObjectMatAnim(const uint8_t* anim, int32_t size);
  void StopEffectNow();
  void SwitchOff();
  void PlayEffectHere(int effect);
  void DrawCulled(const Matrix44& view, const Matrix44& projection);
  bool IsBarrier() const;
  // One line of the stage trace: the object's name, what it does, where.
  void Trace(const char* what) const;

  float max_hp_;
  float hp_;
  uint8_t shown_;
  uint8_t active_;
  uint8_t drawn_;
  uint8_t attackable_;
  uint8_t has_break_effect_;
  uint8_t translucent_;
  uint8_t from_common_;
  uint8_t decal_;
  uint8_t has_effect_index_;
  int16_t spare_;
  int16_t break_effect_;
  int16_t effect_index_;
  int16_t anim_state_;
  int32_t effect_handle_;
  CRmo* motion_;
  const uint8_t* anims_[3];  // in, loop, out
  int32_t anim_sizes_[3];
  uint8_t pending_hit_;
  float pending_damage_;
  Float4 start_position_;
  Float4 start_rotation_;
  Float4 start_scale_;
  CFieldCtrl* field_;
  int32_t event_number_;
  CameraManager* camera_manager_;
  CItemCtrl* items_;
  CObjectBase* linked_;
  int32_t grid_;
  int32_t chunks_[3];
  Float4 footprint_[4];
  uint8_t grid_restricted_;
  uint8_t chunk_restricted_[3];
  EventLink appear_[2];
  EventEndLink end_;
  uint32_t name_hash_;
  // Kept for the stage trace.
  char name_[kNameBytes];
  CDamageCtrl damage_;
};
