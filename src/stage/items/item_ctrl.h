#pragma once
// The stage's items: medals, recovery items and keys placed by the events
// or dropped by the enemies. They pop up or bounce, rest and spin, blink
// before they vanish and fly into the lead character when it comes near (a
// key must be touched). Taking one plays its sound and effect, applies its
// gain and counts it for the mission goal.
//
// CItemCtrl owns a fixed pool of items built once per stage in the named
// areas "ITEM_MTX_MEM" (the model work blocks) and "ITEM_OBJ_MEM" (the
// items); spawning never allocates.
//
// Runs on MainThread; the draw passes on the drawing thread.
#include <cstdint>

#include "assets/cat_asset.h"
#include "cast/cast.h"
#include "cast/cast_ctrl.h"
#include "system/vector_math.h"

class CTask;
class CEventCtrl;
class CFieldCtrl;

inline constexpr int kItemKindMedal = 0;
inline constexpr int kItemKindRecovery = 1;
inline constexpr int kItemKindKey = 2;
inline constexpr int kItemKinds = 3;

struct ItemBuildRecord {
  CFieldCtrl* field = nullptr;
  CEventCtrl* events = nullptr;
  void* reserved = nullptr;
};

// What an item is prepared and spawned with.
struct ItemDefinition {
  uint8_t no_timeout = 0;
  uint8_t pop_up = 0;
  uint8_t* work = nullptr;  // the model work block
  int32_t work_size = 0;
  CFieldCtrl* field = nullptr;
};

class CItemBase : public CCast {
 public:
  enum State : int32_t {
    kInactive = 0,
    kPoppingUp = 1,
    kFalling = 2,
    kResting = 3,
    kDrawnIn = 4,
    kTaken = 5,
    kBlinking = 6,
  };
  static constexpr float kRestLift = 30.0f;
  static constexpr float kScatterSpeed = 30.5f;
  static constexpr float kGravity = 2.05f;
  static constexpr float kBounce = -0.45f;
  static constexpr float kLowestFall = -5000.0f;
  static constexpr float kDrawInRange = 200.0f;
  static constexpr float kKeyRange = 120.0f;
  static constexpr float kBlinkTime = 90.0f;
  static constexpr float kMaxDrawInSpeed = 60.0f;

  CItemBase() = default;
  ~CItemBase() override = default;
  void Reset() override;
  void Release() override;
  void Update(float dt) override;
  void PostUpdate() override;
  void Draw(const Matrix44& view, const Matrix44& projection) override;
  void DrawPassA(const Matrix44& view, const Matrix44& projection) override;

  // Loads the kind's models from the package (null or a missing model: the
  // item has none and still works) and empties the item.
  virtual void Prepare(const ItemDefinition& definition, int kind, CatAssetInfo* package);
  virtual void Spawn(const ItemDefinition& definition, CatAssetInfo* package, int kind,
                     const Float4& position, int value);
  // Thrown along the velocity's direction: it falls and bounces twice.
  virtual void SpawnMoving(const ItemDefinition& definition, CatAssetInfo* package, int kind,
                           const Float4& position, const Float4& velocity);
  virtual void SetState(int state) { state_ = state; }
  virtual void Clear();
  virtual int GetKind() const { return kind_; }
  virtual bool IsActive() const { return state_ != kInactive; }
  virtual bool IsTaken() const { return state_ == kTaken; }
  virtual bool IsDirectPickup() const { return direct_pickup_ != 0; }
  virtual bool IsExpired() const { return lifetime_ == 0.0f; }
  virtual int GetValue() const { return value_; }
  virtual void SetValue(int value) { value_ = static_cast<uint8_t>(value); }

  int GetState() const { return state_; }
  int GetTag() const { return tag_; }
  void SetTag(int tag) { tag_ = tag; }
  float GetLifetime() const { return lifetime_; }
  bool IsVisible() const { return visible_ != 0; }
  float GetRestHeight() const { return rest_height_; }
  const Float4& GetVelocity() const { return velocity_; }
  int GetBouncesLeft() const { return bounces_left_; }
  bool IsModelLoaded(int variant) const { return model_loaded_[variant & 1] != 0; }

 private:
  void DrawVariant(int variant, const Matrix44& view, const Matrix44& projection);
  void StartDrawIn();
  void UpdateFalling(float dt);
  // True when the item reached the target and was taken.
  bool UpdateDrawnIn(float dt, const Float4& target);
  void UpdateResting(const Float4& lead_point);

  int32_t kind_ = -1;
  int32_t state_ = kInactive;
  float draw_in_speed_ = 0.0f;
  float lifetime_ = 0.0f;
  float blink_counter_ = 0.0f;
  int32_t blink_interval_ = 0;
  float rest_height_ = 0.0f;
  uint8_t visible_ = 0;
  uint8_t direct_pickup_ = 0;
  uint8_t no_timeout_ = 0;
  uint8_t pop_up_ = 0;
  uint8_t value_ = 0;
  int32_t tag_ = -1;
  CFieldCtrl* field_ = nullptr;
  int32_t bounces_left_ = 0;
  Float4 velocity_{};
  uint8_t model_loaded_[2] = {};
};

class CItemCtrl : public CCasts {
 public:
  static constexpr int kPoolSize = 256;
  static constexpr int kWorkBlockSize = 1024;

  CItemCtrl() = default;
  ~CItemCtrl() override;

  void Init();
  // Queues the common item package under the loader task.
  virtual void LoadCommon(CTask* loader);
  // Builds the package's objects; true when done.
  virtual bool BuildCommon();
  virtual void Build(const ItemBuildRecord& record);
  // ClearAll once the pool is built.
  virtual void ClearIfReady();
  // An item of the kind at the position; its index, -1 when none is made
  // (a kind outside the tables, or a full pool for anything but a key,
  // which replaces the first item that is not one). Virtual so that the
  // callers' tests can record it.
  virtual int Spawn(int kind, const Float4& position, bool no_timeout, bool pop_up, bool tagged, bool moving,
                    const Float4* velocity, int value);
  // `count` medals thrown around the position.
  virtual void Scatter(const Float4& position, int count);
  virtual void ClearAll();
  // Whether the last update saw a key lying on the stage.
  virtual bool HasDirectPickupItem() const { return key_present_ != 0; }
  void Release() override;

  void Update(float dt);

  CItemBase* GetItem(int index) const;
  int GetTagCounter() const { return tag_counter_; }
  // Sets the next tag (tests drive the wrap of the 16-bit counter).
  void SetTagCounter(int value) { tag_counter_ = static_cast<uint16_t>(value); }
  // The slot the common item package loads into.
  CatAssetInfo* GetPackage();

 private:
  void Take(int kind);

  CItemBase* items_ = nullptr;
  CFieldCtrl* field_ = nullptr;
  CEventCtrl* events_ = nullptr;
  const ItemBuildRecord* definition_source_ = nullptr;
  uint8_t* work_ = nullptr;
  uint8_t key_present_ = 0;
  uint16_t tag_counter_ = 0;
  CCatAsset package_;
  CatAssetInfo* slot_ = nullptr;
  ItemBuildRecord record_{};
};
