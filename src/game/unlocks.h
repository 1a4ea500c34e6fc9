#pragma once
// What the player owns and what waits to be announced: the pending reward
// notices of the game block (kind 0 a feature notice, 1 an accessory, 2..4
// a costume notice). The unlock rules and the quest opening append to the
// list; the reward notices show one per entry and clear it.
//
// Threads: main thread only.
#include <cstdint>

struct PendingReward;

int GetPendingRewardCount();
// Clamped to 0..100.
void SetPendingRewardCount(int n);
// Entry i of the list (0..99), or null.
PendingReward* GetPendingRewardSlot(int i);
void ClearPendingRewards();
// Whether one of the pending entries has `hash` (and, with kind >= 0, that
// kind).
bool IsRewardPending(uint32_t hash, int kind);
// Appends (kind, hash); false, with nothing appended, when 100 are pending.
bool AppendPendingReward(int kind, uint32_t hash);
