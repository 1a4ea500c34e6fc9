#pragma once
// The stage events: the event points of the stage's event data, their
// conditions and the event flags the world, the game states, enemies and
// enemy groups test.
//
// No event is read yet: the flags are kept (set and cleared by whoever
// asks) and the start point is the origin.
//
// Runs on MainThread; the flags are read by the draw passes too.
#include <atomic>
#include <cstdint>

#include "system/vector_math.h"

class CameraManager;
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
inline constexpr int kEventFlagCleared = 13;
inline constexpr int kEventFlagDown = 14;

// What the stage's controllers hand the event controller when it loads.
struct EventStageRecord {
  CharaResourceStore* resources = nullptr;
  EnemyManager* enemies = nullptr;
  CEnemySceneCtrl* enemy_scene = nullptr;
  int32_t entry_count = 0;
  int32_t reserved1 = 0;
  CFieldCtrl* field = nullptr;
  CFieldObjectCtrl* objects = nullptr;
  CItemCtrl* items = nullptr;
  int32_t reserved2 = 0;
  int32_t reserved3 = 0;
};

// One event point of the stage's event data.
class CEvent {
 public:
  static constexpr int kParams = 4;
  // Parameter i as read; 0 outside 0..3.
  int32_t GetParam(int i) const;
  int32_t params[kParams] = {};
};

class CEventCtrl {
 public:
  // Flag n of the current stage's controller; false while none runs.
  static bool IsFlagSet(int flag);

  // Clears the flags and makes this controller the current one.
  void Init();
  void SetCameraManager(CameraManager* manager) { camera_manager_ = manager; }
  void LoadStage(const EventStageRecord& record, int stage);
  void Start();
  void Restart();
  void Release();

  // The end event's name hash; 0 while the stage names none (no event is
  // read yet).
  uint32_t GetBossEventName() const;
  // The transform of the first event of that kind and number (-1: any);
  // false while none is read.
  bool FindEventTransform(int kind, int number, Float4* position, Float4* rotation) const;
  // The event held in special slot i (0: the tutorial's); null when empty.
  CEvent* GetSlot(int i) const;
  // Empties special slot 0 and clears event flag 1.
  void ReleaseTutorial();

  void SetFlag(int flag);
  void ClearFlag(int flag);
  bool TestFlag(int flag) const;

  // The start point of start number n into position and rotation; false,
  // leaving them as they are, when the stage has none.
  bool FindStartTransform(int n, Float4* position, Float4* rotation);

  // The frame passes.
  void Update(float dt);
  void Draw();

 private:
  std::atomic<uint32_t> flags_{0};
  CameraManager* camera_manager_ = nullptr;
  EventStageRecord record_{};
};
