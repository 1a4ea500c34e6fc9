#pragma once
// One enemy slot of the stage: a playable character driven by its own
// script brain, loaded into the slot's block of the enemy memory. The
// manager (enemy_manager.h) spawns into a slot, runs it each frame and
// reads its end (defeated, left the stage, retired by its group).
//
// The slot owns its character and brain; it refers to, and never frees,
// its memory block, item controller, group, event controller and facial
// controller.
//
// Runs on MainThread; DrawGauge on DispThread under the render lock.
#include <atomic>
#include <cstdint>

#include "chara/playable/playable_character.h"
#include "stage/ai/script_ai.h"
#include "system/vector_math.h"

class CCamera;
class CEnemyScene;
class CEventCtrl;
class CFieldCtrl;
class CItemCtrl;
class FacialController;
struct CharaResourceSlot;

// What a spawner fills to ask for one enemy.
struct EnemySpawnRecord {
  int32_t character_id = 0;  // name hash of the character
  int32_t variant = 0;
  uint8_t neutral = 0;  // cast kind 2 and not pushable
  int32_t level = 1;
  int32_t appear_effect = 0;  // 1: effect 39 where it is placed
  int32_t slot_index = -1;    // the group member that spawned it
  int32_t drop_kind = -1;     // -1 none, 0 one medal, 2 a key
  uint8_t large = 0;          // physics and a large memory block
  uint8_t versus = 0;         // a facial controller and a full 1000 gauge
  Float4 position{0, 0, 0, 1};
  Float4 rotation{0, 0, 0, 0};
  Float4 scale{1, 1, 1, 1};
  CEnemyScene* group = nullptr;
  CEventCtrl* events = nullptr;
  CharaResourceSlot* resource = nullptr;  // refused when null
};

// What every enemy's load is given; `set` is marked by the manager once
// the stage has given its record, and becomes the status set-up's byte.
struct EnemyStageParams {
  CameraManager* camera_manager = nullptr;
  int32_t value1 = 1;
  int32_t value2 = 0;
  uint8_t set = 0;
};

// Effects the enemies start.
inline constexpr int kEnemyAppearEffect = 39;
inline constexpr int kEnemyDefeatEffect = 40;
// The drop kinds of a spawn record.
inline constexpr int kDropMedal = 0;
inline constexpr int kDropKey = 2;
// The class of a boss character's parameters (its marker kind is 4).
inline constexpr int kEnemyBossClass = 2;
// The leave timer, in step-time units.
inline constexpr float kEnemyLeaveTime = 30.0f;
// The map marker kind of a boss; it asks the stage music for its boss
// track.
inline constexpr int kEnemyBossMarker = 4;

class CEnemy {
 public:
  CEnemy() = default;
  CEnemy(const CEnemy&) = delete;
  CEnemy& operator=(const CEnemy&) = delete;
  virtual ~CEnemy();

  // Clears the slot's state, resets the character and the brain; cast kind
  // 1 and drawn as an enemy.
  virtual void Reset();
  // Releases the character and the brain and clears the slot's state.
  virtual void Release();
  // The character appears again; no longer leaving.
  virtual void Show();
  // The character restarts and becomes inactive; the slot forgets it.
  virtual void Leave();
  // A hit from the player side marks the character id seen; then one step.
  virtual void Update();

  // Loads (or restarts, for the same id) the character into the slot's
  // block and places it. False, the slot released and reset, when the
  // character does not fit the block or cannot load.
  bool Setup(const EnemySpawnRecord& record, const EnemyStageParams& params, FacialController* facial);
  // The scale is the given one times the character's scale as it loaded.
  void Place(const Float4& position, const Float4& rotation, const Float4& scale, int appear_effect);
  void StartLeaving();
  // Hit points to 0; with finish the character is also finished.
  void Retire(bool finish);
  void PlayEffectAt(int effect_id);
  // The group's side of a defeat; nothing without a group.
  void ReportDefeat(bool replace);
  // The life gauge over a living enemy near the shown player, once the
  // slot has a camera: a grey 50 x 4 pixel frame, a black bar and the red
  // share of its life, 30 units toward the eye of the view (100 for a boss)
  // above its gauge height.
  void DrawGauge(const Matrix44& view, const Matrix44& projection);
  // The camera the gauge is drawn for (null: no gauge).
  void SetCamera(CCamera* camera) { camera_.store(camera, std::memory_order_relaxed); }
  CCamera* GetCamera() const { return camera_.load(std::memory_order_relaxed); }

  // The character ran out its leave timer / was finished.
  bool HasLeft() const { return leaving_ != 0 && leave_timer_ <= 0.0f; }
  bool IsLeaving() const { return leaving_ != 0; }
  void Finish();
  bool IsFinished() const { return finished_ != 0; }

  // The defeat callbacks the character calls (value 0: act).
  static void OnDefeatDrops(void* context, int value);
  static void OnDefeatRewards(void* context, int value);

  CPlayableCharacter* GetPlayable() { return playable_ != 0 ? &chara_ : nullptr; }
  CPlayableCharacter& Chara() { return chara_; }
  CScriptAI& Brain() { return brain_; }
  CCharacter* GetCharacter() const { return character_; }
  bool IsActive() const { return character_ != nullptr && chara_.IsAppeared(); }

  void SetMemoryBlock(uint8_t* block, int32_t size) {
    block_ = block;
    block_size_ = size;
  }
  uint8_t* GetMemoryBlock() const { return block_; }
  int32_t GetMemoryBlockSize() const { return block_size_; }
  void SetStageValue(CFieldCtrl* field) { field_ = field; }
  void SetItemCtrl(CItemCtrl* items) { items_ = items; }

  bool IsLarge() const { return large_ != 0; }
  bool IsSettled() const { return settled_ != 0; }
  void SetSettled() { settled_ = 1; }
  bool IsRetired() const { return retired_ != 0; }
  int32_t GetDropKind() const { return drop_kind_; }
  CEnemyScene* GetGroup() const { return group_; }
  CEventCtrl* GetEventCtrl() const { return events_; }
  int32_t GetSlotIndex() const { return slot_index_; }
  FacialController* GetFacial() const { return facial_; }
  // Times the character was loaded into this slot (not restarted).
  int32_t GetLoadCount() const { return load_count_; }
  // The bytes the last load used.
  int32_t GetLoadedBytes() const { return loaded_bytes_; }

 private:
  void ClearState();

  CPlayableCharacter chara_;
  CScriptAI brain_;
  CCharacter* character_ = nullptr;
  uint8_t playable_ = 0;
  uint8_t* block_ = nullptr;
  int32_t block_size_ = 0;
  CFieldCtrl* field_ = nullptr;
  CItemCtrl* items_ = nullptr;
  // Set on MainThread, read by the gauge on DispThread.
  std::atomic<CCamera*> camera_{nullptr};
  FacialController* facial_ = nullptr;
  int32_t drop_kind_ = -1;
  uint8_t large_ = 0;
  int32_t slot_index_ = -1;
  CEnemyScene* group_ = nullptr;
  CEventCtrl* events_ = nullptr;
  uint8_t settled_ = 0;
  uint8_t retired_ = 0;
  uint8_t leaving_ = 0;
  float leave_timer_ = 0.0f;
  uint8_t finished_ = 0;
  int32_t load_count_ = 0;
  int32_t loaded_bytes_ = 0;
  // The character's scale as loaded.
  Float4 own_scale_{1.0f, 1.0f, 1.0f, 1.0f};
};
