/*
 * Builds the stage's groups in one block of game memory and passes the per-frame start, step and
 * end calls on to them. Load constructs and parses the groups in data order, and count_ covers
 * just those that were read, so the loops over it never reach unconstructed memory. The queries
 * walk the same array and read the groups' own state instead of keeping a copy. Release has to run
 * before the area is reused, since Clear only forgets the pointers.
 */
#include "stage/ai/enemy_scene_ctrl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "stage/ai/enemy_manager.h"
#include "stage/events/event_ctrl.h"
#include "system/memory/game_mem.h"

namespace {

// The smallest record: a name length byte and the nine f32 of the
// transform.
constexpr size_t kSmallestRecord = 1 + 9 * 4;
// The area's size is an i32.
constexpr size_t kMaxGroupBytes = static_cast<size_t>(INT32_MAX);

}  // namespace

// The groups live in the game memory area, so this does not run their destructors; Release does.
CEnemySceneCtrl::~CEnemySceneCtrl() = default;

void CEnemySceneCtrl::Clear() {
  count_ = 0;
  groups_ = nullptr;
  data_ = nullptr;
  size_ = 0;
}

void CEnemySceneCtrl::Load(const uint8_t* data, size_t size) {
  Clear();
  if (data == nullptr || size < 4) return;
  data_ = data;
  size_ = size;
  int32_t n = 0;
  std::memcpy(&n, data, 4);
  if (n <= 0) return;
  // No more records than the bytes after the count can hold, so a bad count
  // never sizes the area.
  const size_t room = std::min((size - 4) / kSmallestRecord, kMaxGroupBytes / sizeof(CEnemyScene));
  // With 374 bytes of data, 370 follow the count and a record takes at least 37, so room is 10 and
  // a count of 50 is cut to 10. The second limit in room keeps the byte size within an int32_t.
  if (static_cast<size_t>(n) > room) {
    std::fprintf(stderr, "quorvale: the enemy data counts %d groups but holds room for at most %zu\n", n,
                 room);
    n = static_cast<int32_t>(room);
    if (n == 0) return;
  }
  const auto bytes = static_cast<int32_t>(static_cast<size_t>(n) * sizeof(CEnemyScene));
  CGameMem* mem = GetGameMem();
  mem->ReleaseArea(kAreaName);
  mem->ReserveMain(kAreaName, bytes, 16);
  void* block = mem->AllocInArea(kAreaName, bytes, 1);
  if (block == nullptr) {
    std::fprintf(stderr, "quorvale: no memory for %d enemy groups in %s\n", n, kAreaName);
    return;
  }
  groups_ = static_cast<CEnemyScene*>(block);
  const uint8_t* p = data + 4;
  const uint8_t* end = data + size;
  int read = 0;
  for (int i = 0; i < n; ++i) {
    CEnemyScene* group = CEnemyScene::Create(&groups_[i]);
    group->Reset();
    const uint8_t* next = group->Parse(p, end, i);
    if (next == nullptr) {
      // This group is not included in count_, so DestroyGroups will not reach it and it has to be
      // destroyed here.
      group->~CEnemyScene();
      std::fprintf(stderr, "quorvale: enemy group record %d cannot be read; the groups end there\n", i);
      break;
    }
    p = next;
    read = i + 1;
  }
  count_ = read;
}

void CEnemySceneCtrl::DestroyGroups() {
  for (int i = 0; i < count_; ++i) {
    groups_[i].Release();
    groups_[i].~CEnemyScene();
  }
}

// The groups are destroyed before their area is released, because they live inside it. Clear comes
// last since the loop needs count_ and groups_.
void CEnemySceneCtrl::Release() {
  DestroyGroups();
  if (groups_ != nullptr) GetGameMem()->ReleaseArea(kAreaName);
  Clear();
}

void CEnemySceneCtrl::RewindAll() {
  for (int i = 0; i < count_; ++i) groups_[i].Rewind();
}

// The first member that names a pair also decides its versus byte. With capacity 2 and the pairs
// A, B, C, C, the result is 2 and the note reports one kind left out.
int CEnemySceneCtrl::ListEnemyKinds(uint32_t* kinds, int capacity, uint32_t* variants, int, uint8_t* versus) {
  if (kinds == nullptr || variants == nullptr || capacity <= 0) return 0;
  int n = 0;
  // The pairs past the capacity, each once however many members name it.
  std::vector<std::pair<uint32_t, uint32_t>> left_out;
  for (int g = 0; g < count_; ++g) {
    const CEnemyScene& group = groups_[g];
    for (int m = 0; m < group.GetMemberCount(); ++m) {
      const auto id = static_cast<uint32_t>(group.GetCharacterId(m));
      const auto variant = static_cast<uint32_t>(group.GetVariant(m));
      bool known = false;
      for (int i = 0; i < n && !known; ++i) known = kinds[i] == id && variants[i] == variant;
      if (known) continue;
      if (n >= capacity) {
        const std::pair<uint32_t, uint32_t> pair{id, variant};
        if (std::find(left_out.begin(), left_out.end(), pair) == left_out.end()) left_out.push_back(pair);
        continue;
      }
      kinds[n] = id;
      variants[n] = variant;
      if (versus != nullptr) versus[n] = group.IsVersus(m) ? 1 : 0;
      ++n;
    }
  }
  if (!left_out.empty()) {
    std::fprintf(stderr, "quorvale: the enemy groups name more than %d enemy kinds; %zu are not preloaded\n",
                 capacity, left_out.size());
  }
  return n;
}

int CEnemySceneCtrl::CountBossEnemies() const {
  // The data's counts are any positive i32: their sum stops at the largest.
  int64_t sum = 0;
  for (int g = 0; g < count_; ++g) {
    const CEnemyScene& group = groups_[g];
    if (group.GetKind() != kEnemyGroupBoss) continue;
    for (int m = 0; m < group.GetMemberCount(); ++m) sum += group.GetRemaining(m);
  }
  return static_cast<int>(std::min<int64_t>(sum, INT32_MAX));
}

void CEnemySceneCtrl::HookAll() {}

// A group that places its last enemy is checked in the same call, after its spawn step. Each call
// makes at most one down check per group, so going all down takes at least two calls.
void CEnemySceneCtrl::UpdateGroups(CEventCtrl* events) {
  for (int i = 0; i < count_; ++i) {
    CEnemyScene& group = groups_[i];
    if (group.IsSpawning()) group.Update(events);
    if (group.IsStarted() && !group.IsAllDown()) group.CheckAllDown();
  }
}

// At most one group ends per call; later ones wait for another call. The record index used to
// retire its enemies equals the group's index in the array, as Load passes it to Parse.
void CEnemySceneCtrl::TryEndGroups(const Float4* point, CEventCtrl* events) {
  if (events == nullptr) return;
  for (int i = 0; i < count_; ++i) {
    CEnemyScene& group = groups_[i];
    if (events->CheckEndLink(group.EndLink(), point) != 1) continue;
    group.End();
    if (EnemyManager* enemies = events->GetEnemyManager(); enemies != nullptr)
      enemies->RetireGroup(group.GetRecordIndex());
    return;
  }
}

// Returning after the first start means that two groups whose links hold together start in
// separate calls, in data order.
void CEnemySceneCtrl::TryStartGroups(const Float4* point, CEventCtrl* events) {
  for (int i = 0; i < count_; ++i) {
    CEnemyScene& group = groups_[i];
    if (group.IsSpawning() || !group.ShouldStart(point, events)) continue;
    group.Start();
    return;
  }
}

// The kind here is a hashed character id as the members store it, not an EnemyGroupKind.
bool CEnemySceneCtrl::IsKindAlive(int32_t kind) const {
  for (int g = 0; g < count_; ++g) {
    const CEnemyScene& group = groups_[g];
    if (!group.IsStarted()) continue;
    for (int m = 0; m < group.GetMemberCount(); ++m) {
      if (group.GetCharacterId(m) == kind && group.GetAlive(m) > 0) return true;
    }
  }
  return false;
}

bool CEnemySceneCtrl::IsNumberAlive(int32_t number) const {
  for (int g = 0; g < count_; ++g) {
    const CEnemyScene& group = groups_[g];
    if (!group.IsStarted() || group.GetKind() != kEnemyGroupGroup || group.GetNumber() != number) continue;
    for (int m = 0; m < group.GetMemberCount(); ++m) {
      if (group.GetAlive(m) > 0) return true;
    }
  }
  return false;
}

bool CEnemySceneCtrl::IsKindDown(int32_t kind) const {
  for (int g = 0; g < count_; ++g) {
    const CEnemyScene& group = groups_[g];
    if (!group.IsAllDown()) continue;
    for (int m = 0; m < group.GetMemberCount(); ++m) {
      if (group.GetCharacterId(m) == kind) return true;
    }
  }
  return false;
}

// Solo and boss groups are skipped even if their number matches. If several groups share the
// number, one that is all down is enough.
bool CEnemySceneCtrl::IsNumberDown(int32_t number) const {
  for (int g = 0; g < count_; ++g) {
    const CEnemyScene& group = groups_[g];
    if (group.GetKind() == kEnemyGroupGroup && group.GetNumber() == number && group.IsAllDown()) return true;
  }
  return false;
}

// Groups that have not started are passed over here, while in AllDown a single one of them makes
// the answer false.
bool CEnemySceneCtrl::AllStartedDown() const {
  for (int g = 0; g < count_; ++g) {
    if (groups_[g].IsStarted() && !groups_[g].IsAllDown()) return false;
  }
  return true;
}

bool CEnemySceneCtrl::AllDown() const {
  for (int g = 0; g < count_; ++g) {
    if (!groups_[g].IsStarted() || !groups_[g].IsAllDown()) return false;
  }
  return true;
}
