// The mission goal check: the counters the quest goals test and the goal
// of the current quest row, reported through event flags 13 and 14.
#include <algorithm>

#include "chara/character/character.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "stage/ai/enemy_manager.h"
#include "stage/ai/enemy_scene_ctrl.h"
#include "stage/events/event_ctrl.h"
#include "stage/events/event_party.h"
#include "stage/stage_hooks.h"
#include "system/frame_time.h"

namespace {

// The goal list holds eight entries whatever count the row gives.
constexpr int kGoalEntries = 8;

// A negative entry count becomes 0, so the goal loops below run over nothing.
int GoalEntryCount() { return std::clamp(GetQuestGoalEntryCount(-1), 0, kGoalEntries); }
int Target(int i) { return GetQuestGoalCount(-1, i); }
uint32_t Key(int i) { return static_cast<uint32_t>(GetQuestGoalKey(-1, i)); }

}  // namespace

void CEventCtrl::AddItemCount(int index) {
  if (index >= 0 && index < 3) item_counts_[index] = std::min(item_counts_[index] + 1, kCountCap);
}

// Entries fill from the front and key 0 marks a free one, so the search stops at the first free
// entry. That holds as long as no entry is freed from the middle. With add, the key claims the
// free entry; a full table gives -1 and the callers drop the count.
int CEventCtrl::FindEnemyEntry(uint32_t key, bool add) {
  for (int i = 0; i < kEnemyEntries; ++i) {
    if (enemy_table_[i].key == key) return i;
    if (enemy_table_[i].key == 0) {
      if (!add) return -1;
      enemy_table_[i].key = key;
      return i;
    }
  }
  return -1;
}

void CEventCtrl::AddDefeat(uint32_t key) {
  const int i = FindEnemyEntry(key, true);
  if (i >= 0) enemy_table_[i].defeats = std::min(enemy_table_[i].defeats + 1, kCountCap);
}

void CEventCtrl::MarkSeen(uint32_t key) {
  const int i = FindEnemyEntry(key, true);
  if (i >= 0) enemy_table_[i].seen = 1;
}

int CEventCtrl::GetItemCount(int index) const { return index >= 0 && index < 3 ? item_counts_[index] : 0; }

int CEventCtrl::GetDefeats(uint32_t key) const {
  // With add false the search writes nothing, which is what lets this const method cast its const
  // away.
  const int i = const_cast<CEventCtrl*>(this)->FindEnemyEntry(key, false);
  return i >= 0 ? enemy_table_[i].defeats : 0;
}

bool CEventCtrl::IsSeen(uint32_t key) const {
  const int i = const_cast<CEventCtrl*>(this)->FindEnemyEntry(key, false);
  return i >= 0 && enemy_table_[i].seen != 0;
}

bool CEventCtrl::GoalMet(int kind, bool* time_over) {
  const int count = GoalEntryCount();
  switch (kind) {
    case 1:
      for (int i = 0; i < count; ++i) {
        // The first entry still short becomes the reported goal: with targets 2 and 3 and defeats
        // 2 and 1, entry 1 goes to StageSetGoal. A row with zero entries is met at once.
        if (GetDefeats(Key(i)) < Target(i)) {
          StageSetGoal(i);
          return false;
        }
      }
      return true;
    case 2: {
      int remaining = Target(0) - GetStageCounter(2);
      const bool met = remaining < 1;
      // Overshoot is shown as 0: a target of 10 with the counter at 12 gives -2, which is met and
      // reported as 0 remaining.
      if (met) remaining = 0;
      SetStageRemainingCount(remaining);
      return met;
    }
    case 3:
      for (int i = 0; i < count; ++i) {
        const int index = GetQuestGoalIndex(-1, i);
        if (index < 0) continue;
        const int d = GetItemCount(index);
        if (d < Target(i)) {
          if (d == 3) EventGrantFullGauge();
          return false;
        }
      }
      return true;
    case 4: {
      Float4 corners[4];
      Float4 lead;
      const Float4* point = EventLeadPosition(&lead);
      return GetArea(corners, kEventAreaGoal, -1) && IsPointInEventArea(point, corners);
    }
    case 5:
      for (int i = 0; i < count; ++i) {
        if (!IsSeen(Key(i))) return false;
      }
      return true;
    case 6:
      return GetStageCounter(0) >= Target(0);
    case 7: {
      int sum = 0;
      bool all = true;
      for (int i = 0; i < count; ++i) {
        const int d = GetDefeats(Key(i));
        sum += d;
        if (d < Target(i)) all = false;
      }
      // The clock starts at the first counted defeat, and that check returns false even when the
      // targets are already reached; the goal can be met from the next check on.
      if (sum < 1) return false;
      if (timer_running_ == 0) {
        timer_running_ = 1;
        timer_elapsed_ = 0.0f;
        return false;
      }
      timer_elapsed_ += GetScaledFrameTime();
      if (all && timer_elapsed_ < kTimedGoalLimit) return true;
      if (timer_elapsed_ >= kTimedGoalLimit) *time_over = true;
      return false;
    }
    case 9: {
      const CEnemySceneCtrl* groups = services_.enemy_scene;
      if (groups == nullptr) return false;
      for (int i = 0; i < count; ++i) {
        // The target is used here as a number to look up, not as an amount.
        if (!groups->IsNumberDown(Target(i))) return false;
      }
      return true;
    }
    default: {
      const CEnemySceneCtrl* groups = services_.enemy_scene;
      const int unfinished = services_.enemies != nullptr ? services_.enemies->CountUnfinished() : 0;
      // The group count test keeps a stage without groups from counting as cleared.
      if (unfinished > 0 || groups == nullptr || !groups->AllDown() || groups->GetGroupCount() < 1)
        return false;
      SetStageRemainingCount(0);
      return true;
    }
  }
}

void CEventCtrl::CheckMissionGoal() {
  bool time_over = false;
  if (GoalMet(GetQuestGoalType(-1), &time_over)) {
    SetFlag(kEventFlagCleared);
  } else if (time_over && !IsFlagSet(kEventFlagCleared)) {
    // The timed goal's clock keeps running after success and later reports time over, so an event
    // already cleared must not be marked down as well.
    SetFlag(kEventFlagDown);
  }
}
