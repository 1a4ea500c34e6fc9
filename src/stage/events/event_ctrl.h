#pragma once
// The stage events: the invisible event points of the stage's event data
// (where the player starts, where the clear and costume-break scenes
// stand, end-event markers, and trigger areas that request a tutorial or a
// story scene, warp, apply a status, spawn an item, play an effect or take
// control for a menu area), their links, the event flags the world, the
// game states, enemies and enemy groups test, and the mission goal check
// that reports a cleared stage (flag 13) or its time running out (flag 14).
//
// Event records come from the stage's "EVENT" data and the field
// package's "data" entry; both are read with the bounds-checked layout
// readers. The events live in the memory area given at load
// ("EVT_OBJ_MEM" by default) and are registered in the controller's cast
// table in load order.
//
// Runs on MainThread; the flags are read by the draw passes too.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "cast/cast.h"
#include "cast/cast_ctrl.h"
#include "stage/stage_layout.h"
#include "system/vector_math.h"

class CameraManager;
class CCharacter;
class CharaResourceStore;
class CEnemySceneCtrl;
class CFieldCtrl;
class CFieldObjectCtrl;
class CItemCtrl;
class EnemyManager;

// Event flags the frame order tests.
inline constexpr int kEventFlagPlay = 0;
inline constexpr int kEventFlagFrozen = 5;
inline constexpr int kEventFlagCameraHeld = 11;
// Flags the game states test.
inline constexpr int kEventFlagTutorial = 1;
inline constexpr int kEventFlagStory = 2;
inline constexpr int kEventFlagWarp = 3;
inline constexpr int kEventFlagFloor = 4;
inline constexpr int kEventFlagSpecial6 = 6;
inline constexpr int kEventFlagSpecial7 = 7;
inline constexpr int kEventFlagState = 8;
inline constexpr int kEventFlagHold10 = 10;
inline constexpr int kEventFlagHold12 = 12;
inline constexpr int kEventFlagCleared = 13;
inline constexpr int kEventFlagDown = 14;

// Event kinds, in the order their names are matched.
enum EventKind : int32_t {
  kEventStart = 0,
  kEventClearPos = 1,
  kEventCosBreakPos = 2,
  kEventBossEvent1 = 3,
  kEventBossEvent2 = 4,
  kEventGoal = 5,
  kEventWarpPos = 6,
  kEventEffect = 7,
  kEventBossJump = 8,
  kEventAreaCheck = 9,
  kEventAreaGoal = 10,
  kEventAreaEscape = 11,
  kEventAreaTutorial = 12,
  kEventAreaItem = 13,
  kEventAreaAdv = 14,
  kEventAreaHelp = 15,
  kEventAreaTalk = 16,
  kEventAreaDock = 17,
  kEventAreaWarp = 18,
  kEventAreaFloor = 19,
  kEventAreaMission = 20,
  kEventAreaState = 21,
  kEventAreaMenu = 22,
  kEventKindCount = 23,
};

// What the stage's controllers hand the event controller when it loads;
// any of them may be null (the handlers and links that need one then do
// nothing or answer 0).
struct EventStageRecord {
  CharaResourceStore* resources = nullptr;
  EnemyManager* enemies = nullptr;
  CEnemySceneCtrl* enemy_scene = nullptr;
  // The stage's event data: i32 count, then the records.
  const uint8_t* scene_data = nullptr;
  size_t scene_data_size = 0;
  // The memory area the events live in; null: "EVT_OBJ_MEM".
  const char* area_name = nullptr;
  CFieldCtrl* field = nullptr;
  CFieldObjectCtrl* objects = nullptr;
  CItemCtrl* items = nullptr;
};

// The event family's record: the common layout record and what the
// event sections set.
struct EventLayoutRecord : StageLayoutRecord {
  // Parameters A, B, the PosRoom name hash and the warp mode; -1 (the
  // hash 0) when no section sets them.
  int32_t param_a;
  int32_t param_b;
  int32_t name_hash;
  int32_t warp_mode;
  char adv_name[20];  // at most 19 characters
  int32_t mission[3];
  // The field variant WarpFloor compares its floor with.
  int32_t field_variant;

  void ClearEvent(int32_t variant);
};
// The event family: kind names and sections in their fixed order.
const StageLayoutFamily& EventLayoutFamily();
// One event record (header and sections) into record, which is cleared
// first; the position after it, or null for a record that cannot be read
// or holds invalid data (an index outside its table, an AdvEvent name of
// 20 characters or more).
const uint8_t* ReadEventRecord(const uint8_t* data, const uint8_t* end, int32_t field_variant,
                               EventLayoutRecord* record);

// One event point.
class CEvent : public CCast {
 public:
  // Parameter indices.
  static constexpr int kParamKind = 0;
  static constexpr int kParamNumber = 1;
  static constexpr int kParamA = 2;
  static constexpr int kParamB = 3;
  static constexpr int kParamNameHash = 4;
  static constexpr int kParamWarpMode = 5;
  static constexpr int kParamBossHash = 6;
  static constexpr int kParams = 7;

  CEvent();
  ~CEvent() override = default;
  void Reset() override;
  void Release() override;
  // The controller's draw pass: an AreaGoal event adds map marker 5.
  void PostUpdate() override;

  // Copies the record's transform, parameters, links and mission values;
  // no effect slot; status bit 0 set when link A is absent; the trigger
  // area into both links.
  void Setup(const EventLayoutRecord& record);
  // Parameter i; 0 outside 0..6.
  int32_t GetParam(int i) const;
  int32_t Kind() const { return params[kParamKind]; }

  uint8_t consumed = 0;
  uint8_t busy = 0;
  uint8_t effect_running = 0;
  int32_t status_bits = 0;
  int32_t params[kParams] = {};
  char adv_name[20] = {};
  EventLink link_a{};
  EventLink link_b{};
  int32_t mission[3] = {};
  EventEndLink end_link{};
  int32_t effect_slot = -1;

 private:
  void ClearEventData();
};

class CEventCtrl : public CCasts {
 public:
  static constexpr int kSpecialSlots = 8;
  static constexpr int kEffectHandles = 128;
  static constexpr int kMaxAreas = 16;
  static constexpr int kEnemyEntries = 64;
  static constexpr int kCountCap = 99999;
  // The timed goal's limit in 1/30-second units: three seconds.
  static constexpr float kTimedGoalLimit = 90.0f;

  CEventCtrl() = default;
  ~CEventCtrl() override;

  // Flag n of the running stage's controller; false while none runs.
  static bool IsCurrentFlagSet(int flag);

  // ------------------------------------------------------- life cycle
  // Clears everything, frees the effect handles and makes this controller
  // the current one.
  void Init();
  void SetCameraManager(CameraManager* manager) { camera_manager_ = manager; }
  // field_variant < 0: the stage's own field variant number.
  void LoadStage(const EventStageRecord& record, int field_variant);
  void Load(const EventStageRecord& record, int field_variant);
  void Start();
  void Restart();
  void Release() override;

  // ------------------------------------------------------ frame passes
  void Update(float dt);
  void Draw();

  // ------------------------------------------------- flags and slots
  void SetFlag(int flag);
  void ClearFlag(int flag);
  bool IsFlagSet(int flag) const;
  // The event held in special slot i; null when empty or outside 0..7.
  CEvent* GetSlot(int i) const;
  void SetSlot(int i, CEvent* event);
  // Empties special slot 0 and clears event flag 1.
  void ReleaseTutorial();
  void ResetSpecialEvent();
  bool IsSpecialEventPending() const;

  // ---------------------------------------------------------- queries
  // The end event's name hash: the first non-zero one; 0 for none.
  uint32_t GetBossEventName() const;
  // The transform of the first event of that kind and number (-1: any);
  // outputs are zeroed first; false when none.
  bool FindEventTransform(int kind, int number, Float4* position, Float4* rotation) const;
  // The Start event of the start number (-1: the first).
  bool FindStartTransform(Float4* position, Float4* rotation) const;
  bool FindCosBreakTransform(const Float4& point, Float4* position, Float4* rotation) const;
  // The corners of the first event of that kind and number (-1: any).
  bool GetArea(Float4 corners[4], int kind, int number) const;
  // The corners of every such event in load order, at most 16 areas of
  // four corners; the count.
  int CollectAreas(Float4* buffer, int kind, int number) const;

  // ------------------------------------------------------------ links
  // 1 holds, 0 not, -1 in the area without the button press.
  int CheckLink(const EventLink& link, const Float4* point);
  // 1 holds, 0 not; end kind 0 accumulates its timer.
  int CheckEndLink(EventEndLink& end_link, const Float4* point);

  // ---------------------------------------------------- mission goal
  void AddItemCount(int index);
  void AddDefeat(uint32_t key);
  void MarkSeen(uint32_t key);
  int GetItemCount(int index) const;
  int GetDefeats(uint32_t key) const;
  bool IsSeen(uint32_t key) const;
  void CheckMissionGoal();

  // ----------------------------------------------- the given services
  EnemyManager* GetEnemyManager() const { return services_.enemies; }
  CFieldCtrl* GetFieldCtrl() const { return services_.field; }
  CItemCtrl* GetItemCtrl() const { return services_.items; }

  // ------------------------------------------------- what tests read
  int GetEventCount() const { return event_count_; }
  CEvent* GetEvent(int i) const;
  // Effect handle i (-1 free); -1 outside 0..127.
  int GetEffectHandle(int i) const;
  int GetStartNumber() const { return start_number_; }
  void SetStartNumber(int n) { start_number_ = n; }
  int GetCosBreakCount() const { return cos_break_count_; }

 private:
  // Everything but the camera manager, as after construction.
  void ClearOwnData();
  void ResetMissionCounters();
  bool ReadBlock(const uint8_t* data, size_t size, bool versioned, int32_t variant, int room);
  // A free handle of the range, taken by the effect it plays; -1 when
  // none is free or the effect did not start.
  int PlayInRange(int first, int last, const struct EffectPlayRequest& request);
  void StopHandle(int slot, bool now);
  void PlayMarker(CEvent* event);
  void StartMarkers();
  void ResetSpecialSlots();
  int EvaluateTrigger(CEvent* event, const Float4* point);
  void RunTrigger(CEvent* event, const Float4* point);
  void RunEnd(CEvent* event);
  void ApplyState(CEvent* event);
  int FindEnemyEntry(uint32_t key, bool add);
  bool PointInAreas(int number, const Float4* point) const;
  bool GoalMet(int kind, bool* time_over);

  CEvent* events_ = nullptr;
  CEvent** candidates_ = nullptr;
  int event_count_ = 0;
  CEvent* slots_[kSpecialSlots] = {};
  EventStageRecord services_{};
  char area_name_[32] = {};
  int32_t saved_pad_mode_ = 0;
  int32_t handles_[kEffectHandles] = {};
  std::atomic<uint32_t> flags_{0};
  uint8_t state_applied_ = 0;
  uint8_t menu_armed_ = 0;
  uint8_t state_hit_ = 0;
  uint8_t menu_hit_ = 0;
  int32_t start_number_ = -1;
  int32_t cos_break_count_ = 0;
  CameraManager* camera_manager_ = nullptr;

  // The mission counters.
  struct EnemyEntry {
    uint32_t key;
    int32_t defeats;
    uint8_t seen;
  };
  int32_t item_counts_[3] = {};
  EnemyEntry enemy_table_[kEnemyEntries] = {};
  uint8_t timer_running_ = 0;
  float timer_elapsed_ = 0.0f;
};

// What the events ask of the party: the lead character, the pad brain's
// mode, the full gauge grant and whether the party is down. The stage's
// party answers unless a test sets its own (null: the stage's again).
struct EventPartyHooks {
  CCharacter* (*lead)() = nullptr;
  int (*get_pad_mode)() = nullptr;
  void (*set_pad_mode)(int mode) = nullptr;
  int (*grant_full_gauge)() = nullptr;
  bool (*both_down)() = nullptr;
};
void SetEventPartyHooks(const EventPartyHooks* hooks);
