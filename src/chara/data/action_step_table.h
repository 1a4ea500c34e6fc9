#pragma once
// The constant step rules of the actions: for each step of each action
// (except the attack, whose rules come from its attack data) the gravity
// and turn rate of the step, whether the turn target follows the facing,
// and for every asked action -1..9 the window of step time in which that
// action may interrupt the step. Window -1 is the steering window.
//
// The table is read-only data shared by every character; any thread may
// read it.
#include <cstdint>

// A window start that never opens, and a window end that stays open to the
// end of the step.
inline constexpr float kStepWindowNever = -16777216.0f;
inline constexpr float kStepWindowOpen = 16777216.0f;

// The asked actions -1..9 of a row's windows.
inline constexpr int kStepWindowCount = 11;

// 25 words: gravity, turn rate, follow flag, 11 starts, 11 ends.
struct ActionStepRow {
  float fGravity;
  float fTurnRate;
  int32_t iFollowFacing;  // 1: the turn target follows the facing
  float fStart[kStepWindowCount];
  float fEnd[kStepWindowCount];
};
static_assert(sizeof(ActionStepRow) == 25 * 4, "a step row is 25 words");

// The rows of an action: 0 for an action outside 0..9 and for the attack.
int GetActionStepRowCount(int action);
// The row of (action, step); null when the table has none.
const ActionStepRow* FindActionStepRow(int action, int step);
// Whether the row's window of the asked action (-1..9) holds the step
// time: a start that is not never, reached, and an end above the time or
// open. False for a null row or an asked action outside -1..9.
bool StepWindowHolds(const ActionStepRow* row, int asked, float step_time);
