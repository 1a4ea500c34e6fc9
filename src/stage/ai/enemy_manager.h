#pragma once
// The enemy manager: the stage's 44 enemy slots (enemy.h), the enemy
// memory they load into, the enemies' frame passes, their defeat counts,
// gauges and map markers, and the queries the party, the camera and the
// stage events make of them.
//
// Memory: AllocateMemory takes one block from memory-map pool 3 and gives
// the ordinary slots (first) and the large slots (after them) consecutive
// blocks of GetEnemyCharacterMemory and GetPlayableCharacterMemory bytes;
// a slot's block is its character's whole load budget. The manager a stage
// has reset is the current one until its release.
//
// Runs on MainThread; DrawGauges on DispThread.
#include <array>
#include <cstdint>

#include "chara/facial_controller.h"
#include "stage/ai/enemy.h"
#include "system/vector_math.h"

class CCamera;
class CCharacter;
class CameraManager;
class CFieldCtrl;
class CItemCtrl;

// The memory pool of the enemies.
inline constexpr int kEnemyMemoryPool = 3;
// The first defeat count at which the achievement is granted, and which.
inline constexpr int kEnemyDefeatMilestone = 999;
inline constexpr int kEnemyDefeatAchievement = 28;

class EnemyManager {
 public:
  static constexpr int kSlots = 44;
  static constexpr int kFacialControllers = 4;

  EnemyManager() = default;
  EnemyManager(const EnemyManager&) = delete;
  EnemyManager& operator=(const EnemyManager&) = delete;

  // The current enemy manager; null while no stage runs.
  static EnemyManager* GetCurrent();
  // Active enemies strictly within the radius of the point; the large flag
  // output (may be null) is cleared first and set when one is large.
  int CountActive(const Float4& point, float radius, bool* large);
  // The active enemy character nearest to the point; null when none.
  CCharacter* FindNearest(const Float4& position);
  // Whether any active enemy is not dead.
  bool AnyAlive();

  // Empties the slots and makes this manager the current one.
  void Reset();
  // Reserves the memory of `ordinary` and `large` enemies: the large count
  // kept within 0..44, the ordinary count within 0..44 - large. Without
  // room in the pool no slot gets a block and every spawn fails.
  void AllocateMemory(int ordinary, int large);
  // Copies the stage's record and marks it set; every slot takes the
  // current camera of its camera manager for its gauge.
  void SetStageParams(const EnemyStageParams& params);
  const EnemyStageParams& GetStageParams() const { return params_; }
  // The stage's display byte each active enemy character is given by
  // Update.
  void SetDisplayByte(uint8_t value) { display_byte_ = value; }
  void SetStageValue(CFieldCtrl* field);
  void SetItemCtrl(CItemCtrl* items);
  void SetBossCount(int count) { boss_count_ = count; }
  int GetBossCount() const { return boss_count_; }
  // The live count, the targeted enemy and the defeat count to 0; every
  // slot leaves the stage.
  void ResetCounts();
  // The enemy that asks for a costume break of its own (null: none);
  // cleared by Reset.
  void SetCostumeBreakCandidate(CCharacter* character) { costume_break_candidate_ = character; }
  CCharacter* GetCostumeBreakCandidate() const { return costume_break_candidate_; }
  // Every slot's brain stops deciding.
  void StopBrains();
  bool AreBrainsStopped() const { return brains_stopped_ != 0; }
  // Releases every slot and frees the memory; the manager is no longer the
  // current one.
  void Release();

  // Places an enemy for the record into a fitting slot: the placed
  // character, or null (no resource, no free slot in the record's range,
  // or a load that failed).
  CCharacter* Spawn(const EnemySpawnRecord* record);
  // Every active enemy of the group retires and finishes.
  void RetireGroup(int index);

  // The frame passes: the motion of one slot (index order on MainThread
  // while the party's job runs), then the skeletons once the job is done.
  void AnimateSlot(int slot, float dt);
  void UpdateSkeletons();
  void FinishSkeletons();
  void Update(float dt);
  void AddMapMarkers();
  void DrawGauges(const Matrix44& view, const Matrix44& projection);

  // What the stage events ask. Virtual so that the events' tests can
  // record them.
  virtual ~EnemyManager();
  virtual int GetDefeatCount() const { return defeats_; }
  virtual void EscapeGroup(int group);
  virtual CCharacter* GetTargetedEnemy() { return targeted_; }
  virtual int CountUnfinished() const;

  int GetOrdinaryCapacity() const { return ordinary_; }
  int GetLargeCapacity() const { return large_; }
  int GetTotalDefeats() const { return total_defeats_; }
  int GetLiveCount() const { return live_count_; }
  CEnemy& Slot(int i) { return slots_[static_cast<size_t>(i)]; }
  const EnemySpawnRecord& StoredRecord(int i) const { return records_[static_cast<size_t>(i)]; }
  FacialController& Facial(int i) { return facials_[static_cast<size_t>(i)]; }
  const uint8_t* GetMemory() const { return memory_; }

 private:
  // The first slot of [first, last) the record may take; -1 when none.
  int FindSlot(int first, int last, uint32_t id);
  bool HasFreeSlot(int first, int last) const;
  // The current camera of the camera manager; null without either.
  CCamera* CurrentCamera() const;

  CameraManager* camera_manager_ = nullptr;
  CCharacter* targeted_ = nullptr;
  int32_t live_count_ = 0;
  int32_t total_ = 0;
  int32_t ordinary_ = 0;
  int32_t large_ = 0;
  int32_t boss_count_ = 0;
  int32_t defeats_ = 0;
  int32_t total_defeats_ = 0;
  std::array<CEnemy, kSlots> slots_;
  std::array<FacialController, kFacialControllers> facials_{};
  std::array<EnemySpawnRecord, kSlots> records_{};
  EnemyStageParams params_{};
  uint8_t display_byte_ = 0;
  CFieldCtrl* field_ = nullptr;
  CItemCtrl* items_ = nullptr;
  uint8_t* memory_ = nullptr;
  CCharacter* costume_break_candidate_ = nullptr;
  uint8_t brains_stopped_ = 0;
};
