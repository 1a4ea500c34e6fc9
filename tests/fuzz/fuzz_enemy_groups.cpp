// The stage's enemy groups read from an arbitrary enemy block as the stage
// loads it. The first byte picks the data version (even: 101, odd: 100),
// the rest is the block (an i32 count, then the records). No more groups
// are kept than the block counts, each with its record's index, members
// within the group's slots and counts above 0; then the loader's lists,
// the events' starts, steps, ends and questions run over them (the events
// without an enemy manager, so nothing spawns) and the controller releases
// its area.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/scenes/stage_state.h"
#include "stage/ai/enemy_scene_ctrl.h"
#include "stage/events/event_ctrl.h"
#include "stage_fuzz_memory.h"

namespace {

using stage_fuzz::Check;

constexpr int kKinds = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!stage_fuzz::MemoryReady() || size == 0) return 0;
  SetStageDataVersion((data[0] & 1) == 0 ? 101 : 100);
  // An exact-size copy, so any read past the end is caught.
  const std::vector<uint8_t> block(data + 1, data + size);
  CEnemySceneCtrl groups;
  groups.Load(block.data(), block.size());

  int32_t counted = 0;
  if (block.size() >= 4) std::memcpy(&counted, block.data(), 4);
  const int count = groups.GetGroupCount();
  Check(count >= 0 && count <= std::max(counted, 0));
  int64_t boss_members = 0;
  for (int i = 0; i < count; ++i) {
    const CEnemyScene* group = groups.GetGroup(i);
    Check(group != nullptr && group->GetRecordIndex() == i);
    Check(group->GetMemberCount() >= 0 && group->GetMemberCount() <= kEnemyGroupMembers);
    Check(group->GetKind() >= -1 && group->GetKind() <= kEnemyGroupBoss);
    for (int m = 0; m < group->GetMemberCount(); ++m) {
      Check(group->GetRemaining(m) > 0);
      if (group->GetKind() == kEnemyGroupBoss) boss_members += group->GetRemaining(m);
    }
  }
  Check(groups.GetGroup(count) == nullptr);
  Check(groups.CountBossEnemies() == std::min<int64_t>(boss_members, INT32_MAX));
  uint32_t kinds[kKinds], variants[kKinds];
  uint8_t versus[kKinds];
  const int listed = groups.ListEnemyKinds(kinds, kKinds, variants, 0, versus);
  Check(listed >= 0 && listed <= kKinds);

  CEventCtrl events;
  events.Init();
  events.Load(EventStageRecord{}, 0);
  const Float4 points[] = {{0, 0, 0, 1}, {1000, 0, 1000, 1}, {-1e6f, 1e6f, 3, 1}};
  for (const Float4& point : points) {
    groups.TryStartGroups(&point, &events);
    groups.UpdateGroups(&events);
    groups.TryEndGroups(&point, &events);
  }
  groups.TryStartGroups(nullptr, &events);
  groups.AllDown();
  groups.AllStartedDown();
  for (int i = 0; i < count; ++i) {
    const CEnemyScene* group = groups.GetGroup(i);
    for (int m = 0; m < group->GetMemberCount(); ++m) {
      groups.IsKindAlive(group->GetCharacterId(m));
      groups.IsKindDown(group->GetCharacterId(m));
    }
    groups.IsNumberAlive(group->GetNumber());
    groups.IsNumberDown(group->GetNumber());
  }
  groups.RewindAll();
  groups.Release();
  events.Release();
  SetStageDataVersion(0);
  return 0;
}
