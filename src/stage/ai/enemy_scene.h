#pragma once
// One enemy group of the stage: which enemies appear, where, when and how
// many. "EnmSolo" puts one enemy at the group's place, "EnmGroup" up to
// five kinds at random places of its area, "EnmBoss" a boss at its place.
// A group waits until its links hold, spawns its enemies one at a time
// through the enemy manager, replaces defeated ones while it has
// reinforcements and counts as all down after two consecutive down checks.
//
// The record in the stage's enemy data: the common layout header, the
// member label ("Solo": one member, "Group": five; anything else: no
// members and the label is read again as the next one), the members, the
// unlabelled appear link and its byte (only with members), then the
// optional "AppearOut2" and "EndOut" sections.
//
// Threads: the group runs on MainThread. The enemies report their defeats
// through the locked setters while the groups are read; the counters they
// write are atomics so that the unlocked getters read them without a race.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "stage/stage_layout.h"
#include "system/threads.h"
#include "system/vector_math.h"

class CEventCtrl;

// The group kinds, in the order their names are matched.
enum EnemyGroupKind : int32_t {
  kEnemyGroupSolo = 0,
  kEnemyGroupGroup = 1,
  kEnemyGroupBoss = 2,
};
inline constexpr int kEnemyGroupMembers = 5;
// The first scene-settings version whose members carry a drop.
inline constexpr int32_t kEnemyDropDataVersion = 101;
// The wait before a member's first spawn and between spawns, in 1/30 s.
inline constexpr float kEnemySpawnInterval = 5.0f;
// Random points tried in a group's area before the lead's place is taken.
inline constexpr int kEnemyPlacementTries = 512;
// The ground snap: a probe raised this much, at most this often.
inline constexpr float kEnemySnapRise = 200.0f;
inline constexpr int kEnemySnapTries = 10;
// Link A of this kind makes a boss appear at once.
inline constexpr int32_t kEnemyBossAtOnceLink = 5;
// A link of this kind lets a group start while the events are held.
inline constexpr int32_t kEnemySpecialEventLink = 10;
// The member id that stands for the versus opponent.
inline constexpr const char* kEnemyVersusName = "en_vs";

// One member as the stage data holds it.
struct EnemyGroupMemberRecord {
  char id[kLayoutNameMax + 1];
  char variant[kLayoutNameMax + 1];
  int32_t count;
  int32_t level;
  float scale_min;
  float scale_max;
  int32_t reinforcements;
  int32_t drop_kind;  // -1 without a drop
};

// A group's record: the common header, the stored members (those with a
// count above 0, in order), the appear byte and the links.
struct EnemyGroupLayoutRecord : StageLayoutRecord {
  int32_t member_count;
  EnemyGroupMemberRecord members[kEnemyGroupMembers];
  uint8_t appear_flag;
};
const StageLayoutFamily& EnemyGroupLayoutFamily();
// One group record into record (cleared first): the position after it, or
// null when it cannot be read (cut short, a name or label out of range, a
// member id or variant longer than 31 characters). The drop of a member is
// read only from data version 101 on.
const uint8_t* ReadEnemyGroupRecord(const uint8_t* data, const uint8_t* end, int32_t data_version,
                                    EnemyGroupLayoutRecord* record);

// One member of a running group.
struct EnemyGroupMember {
  std::atomic<uint8_t> done{0};  // no further spawn needed now
  uint8_t versus = 0;
  int32_t character_id = 0;
  int32_t variant = 0;
  std::atomic<int32_t> remaining{0};  // enemies still to defeat
  int32_t count = 0;
  std::atomic<int32_t> alive{0};  // spawned and not yet defeated
  int32_t level = 0;
  float scale_min = 1.0f;
  float scale_max = 1.0f;
  std::atomic<int32_t> reinforcements_left{0};
  int32_t reinforcements = 0;
  float spawn_timer = 0.0f;
  float spawn_interval = 0.0f;
  int32_t drop_kind = -1;
};

class CEnemyScene {
 public:
  // Constructs a group in place (memory sized and aligned for one).
  static CEnemyScene* Create(void* memory);

  CEnemyScene();
  CEnemyScene(const CEnemyScene&) = delete;
  CEnemyScene& operator=(const CEnemyScene&) = delete;
  virtual ~CEnemyScene() = default;
  // Both clear all group data.
  virtual void Reset();
  virtual void Release();

  // Record `index` of the stage's enemy data into this reset group; the
  // position after it, or null when the record cannot be read.
  const uint8_t* Parse(const uint8_t* data, const uint8_t* end, int index);

  // Whether the group should start now (the point is the lead's position).
  bool ShouldStart(const Float4* point, CEventCtrl* events);
  void Start();
  // The spawn step, each frame while spawning.
  void Update(CEventCtrl* events);
  // One enemy of the member; true when the manager placed it.
  bool SpawnOne(CEventCtrl* events, int member, const Float4& position, const Float4& rotation,
                int appear_effect, bool large);
  // Two consecutive checks with every member down set all down.
  void CheckAllDown();
  // Started, all down, spawning and escaped cleared for a retry.
  void Rewind();
  // The end link held: the group counts as started and stops spawning.
  void End();

  // Locked setters for the enemies' reports (slots outside 0..4 ignored).
  void SetSpawning(bool spawning);
  void SetDone(int slot, bool done);
  void SetRemaining(int slot, int32_t n);
  // A positive count also clears all down.
  void SetAlive(int slot, int32_t n);
  void SetReinforcementsLeft(int slot, int32_t n);
  // Setting it stops spawning.
  void SetEscaped(bool escaped);

  // Unlocked getters (a slot outside 0..4 answers 0).
  int32_t GetKind() const { return kind_; }
  int32_t GetNumber() const { return number_; }
  int32_t GetRecordIndex() const { return record_index_; }
  int32_t GetMemberCount() const { return member_count_; }
  int32_t GetCharacterId(int slot) const;
  int32_t GetVariant(int slot) const;
  bool IsVersus(int slot) const;
  int32_t GetRemaining(int slot) const;
  int32_t GetAlive(int slot) const;
  int32_t GetReinforcementsLeft(int slot) const;
  bool IsDone(int slot) const;
  const EnemyGroupMember& Member(int slot) const { return members_[Clamp(slot)]; }
  bool IsStarted() const { return started_.load(std::memory_order_relaxed) != 0; }
  bool IsAllDown() const { return all_down_.load(std::memory_order_relaxed) != 0; }
  bool IsSpawning() const { return spawning_.load(std::memory_order_relaxed) != 0; }
  bool IsEscaped() const { return escaped_.load(std::memory_order_relaxed) != 0; }
  int32_t GetDownChecks() const { return down_checks_; }
  uint8_t GetAppearFlag() const { return appear_flag_; }
  const Float4& GetPosition() const { return position_; }
  const Float4& GetRotation() const { return rotation_; }
  const EventLink& LinkA() const { return link_a_; }
  const EventLink& LinkB() const { return link_b_; }
  EventEndLink& EndLink() { return end_link_; }

 private:
  static int Clamp(int slot) { return slot < 0 || slot >= kEnemyGroupMembers ? 0 : slot; }
  static bool InRange(int slot) { return slot >= 0 && slot < kEnemyGroupMembers; }
  void ClearData();
  void UpdateSingle(CEventCtrl* events, bool boss, float dt);
  void UpdateGroup(CEventCtrl* events, float dt);
  // A random point of the area with ground below it; false when none.
  bool FindPlacement(CEventCtrl* events, Float4* point);

  std::atomic<uint8_t> started_{0};
  std::atomic<uint8_t> all_down_{0};
  std::atomic<uint8_t> spawning_{0};
  std::atomic<uint8_t> escaped_{0};
  int32_t kind_ = -1;
  int32_t number_ = -1;
  int32_t record_index_ = -1;
  int32_t member_count_ = 0;
  int32_t down_checks_ = 0;
  uint8_t appear_flag_ = 0;
  EnemyGroupMember members_[kEnemyGroupMembers];
  Float4 position_{};
  Float4 rotation_{};
  Float4 scale_{0, 0, 0, 1};
  EventLink link_a_{};
  EventLink link_b_{};
  EventEndLink end_link_{};
  // One lock each: spawning, the done bytes, the alive counts, the
  // remaining counts, the reinforcements left.
  CMutex spawning_lock_;
  CMutex done_lock_;
  CMutex alive_lock_;
  CMutex remaining_lock_;
  CMutex reinforcements_lock_;
};
