#pragma once
// The motions of the actions: each step of an action 0..9 names a motion id
// (0..118, -1 for a step without a motion) and whether it loops. One table
// serves every character; attacks (action 3) have no row, since their
// motions come from the running attack data.
#include <cstdint>

struct ActionMotion {
  int32_t iMotionId;  // -1: the step has no motion
  uint8_t bLoop;
};

struct ActionMotionRow {
  const ActionMotion* pSteps;  // null for an action without a row
  int32_t iStepCount;
};

inline constexpr int kActionMotionRows = 10;

extern const ActionMotionRow ActionMotionTable[kActionMotionRows];

// The step's entry of a table of kActionMotionRows rows; {-1, 0} for a null
// table, an action without a row or a step outside it.
ActionMotion FindActionMotion(const ActionMotionRow* table, int action, int step);
