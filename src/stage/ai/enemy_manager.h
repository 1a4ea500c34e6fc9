#pragma once
// The enemy manager: the stage's 44 enemy slots with their characters and
// brains, the enemies' motion and skeleton passes, their gauges and map
// markers.
//
// No enemy is spawned yet: the slots stay empty, so every pass has nothing
// to do and every count is 0. The manager a stage has reset is the current
// one until its release.
//
// Runs on MainThread; DrawGauges on DispThread.
#include <cstdint>

#include "system/vector_math.h"

class CCharacter;
class CameraManager;
class CFieldCtrl;
class CItemCtrl;

// What the scene hands the manager when the stage is built.
struct EnemyStageParams {
  CameraManager* camera_manager = nullptr;
  int32_t value1 = 1;
  int32_t value2 = 0;
};

class EnemyManager {
 public:
  static constexpr int kSlots = 44;

  // The current enemy manager; null while no stage runs.
  static EnemyManager* GetCurrent();
  // Active enemies within the radius of the point; the boss flag output
  // (may be null) is cleared first.
  int CountActive(const Float4& point, float radius, bool* boss);
  // The active enemy character nearest to the point; null when none.
  CCharacter* FindNearest(const Float4& position);

  // Empties the slots and makes this manager the current one.
  void Reset();
  // Reserves the memory of `ordinary` and `large` enemies.
  void AllocateMemory(int ordinary, int large);
  void SetStageParams(const EnemyStageParams& params);
  void SetStageValue(CFieldCtrl* field);
  void SetItemCtrl(CItemCtrl* items);
  void SetBossCount(int count) { boss_count_ = count; }
  int GetBossCount() const { return boss_count_; }
  void ResetCounts();
  // The enemy that asks for a costume break of its own (null: none), and
  // the brains stopped once the stage is cleared; both cleared by Reset.
  void SetCostumeBreakCandidate(CCharacter* character) { costume_break_candidate_ = character; }
  CCharacter* GetCostumeBreakCandidate() const { return costume_break_candidate_; }
  void StopBrains() { brains_stopped_ = 1; }
  bool AreBrainsStopped() const { return brains_stopped_ != 0; }
  // Frees the memory; the manager is no longer the current one.
  void Release();

  // The frame passes: the motion of one slot (index order on MainThread
  // while the party's job runs), then the skeletons once the job is done.
  void AnimateSlot(int slot, float dt);
  void UpdateSkeletons();
  void FinishSkeletons();
  void Update(float dt);
  void AddMapMarkers();
  void DrawGauges(const Matrix44& view, const Matrix44& projection);

  // What the stage events ask. Stand-ins until the enemies are built: no
  // defeat, no targeted enemy, nothing unfinished, and an escape request
  // does nothing. Virtual so that the events' tests can record them.
  virtual ~EnemyManager() = default;
  virtual int GetDefeatCount() const { return 0; }
  virtual void EscapeGroup(int /*group*/) {}
  virtual CCharacter* GetTargetedEnemy() { return nullptr; }
  virtual int CountUnfinished() const { return 0; }

  int GetOrdinaryCapacity() const { return ordinary_; }
  int GetLargeCapacity() const { return large_; }

 private:
  int32_t ordinary_ = 0;
  int32_t large_ = 0;
  int32_t boss_count_ = 0;
  EnemyStageParams params_{};
  CFieldCtrl* field_ = nullptr;
  CItemCtrl* items_ = nullptr;
  CCharacter* costume_break_candidate_ = nullptr;
  uint8_t brains_stopped_ = 0;
};
