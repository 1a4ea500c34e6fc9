/*
 * Keeps the pending rewards in the game data block as a fixed array whose first pending_count
 * entries are live.
 */
#include "game/unlocks.h"

#include <algorithm>

#include "system/save_blocks.h"

int GetPendingRewardCount() {
  // A stored count of 130 reads as 100, which keeps loops inside the array.
  return std::clamp(GetGameDataBlock()->pending_count, 0, kPendingRewardCapacity);
}

void SetPendingRewardCount(int n) {
  GetGameDataBlock()->pending_count = std::clamp(n, 0, kPendingRewardCapacity);
}

PendingReward* GetPendingRewardSlot(int i) {
  // Checked against capacity, not the count, so a slot past the live entries can be returned.
  if (i < 0 || i >= kPendingRewardCapacity) return nullptr;
  return &GetGameDataBlock()->pending[i];
}

// Old entries stay in the array until overwritten.
void ClearPendingRewards() { GetGameDataBlock()->pending_count = 0; }

bool IsRewardPending(uint32_t hash, int kind) {
  const int n = GetPendingRewardCount();
  for (int i = 0; i < n; ++i) {
    const PendingReward& entry = GetGameDataBlock()->pending[i];
    if (entry.name_hash == hash && (kind < 0 || entry.kind == kind)) return true;
  }
  return false;
}

bool AppendPendingReward(int kind, uint32_t hash) {
  const int n = GetPendingRewardCount();
  if (n >= kPendingRewardCapacity) return false;
  // With 3 pending, the entry goes to index 3 and the count becomes 4; duplicates are accepted.
  GetGameDataBlock()->pending[n] = PendingReward{kind, hash};
  GetGameDataBlock()->pending_count = n + 1;
  return true;
}
