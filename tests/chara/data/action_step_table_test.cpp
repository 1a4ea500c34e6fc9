// The constant step table, row by row against the written-down rules: the
// row counts of every action, and the gravity, turn rate, follow flag and
// every window of a sample of rows, so that a mistyped row shows.
#include "chara/data/action_step_table.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace {

// Both ends of each action's range are probed. Action 6 with 48 rows must find step 47 and refuse
// step 48. Actions -1, 3 and 10 have no rows, so for them step 0 is already one past the last.
TEST(ActionStepTableTest, RowsPerAction) {
  const std::pair<int, int> counts[] = {{-1, 0}, {0, 3},  {1, 4}, {2, 3}, {3, 0}, {4, 8},
                                        {5, 1},  {6, 48}, {7, 6}, {8, 6}, {9, 6}, {10, 0}};
  for (const auto& [action, rows] : counts) {
    SCOPED_TRACE(action);
    EXPECT_EQ(GetActionStepRowCount(action), rows);
    if (rows > 0) {
      EXPECT_NE(FindActionStepRow(action, rows - 1), nullptr);
    }
    EXPECT_EQ(FindActionStepRow(action, rows), nullptr) << "one past the last row";
    EXPECT_EQ(FindActionStepRow(action, -1), nullptr);
  }
}

// One window of a row: the asked number, from -1 to 9, and the time from which it holds.
struct Win {
  int asked;
  float start;
};

struct RowCase {
  int action, step;
  float gravity, turn;
  int follow;
  std::initializer_list<Win> windows;  // open-ended; every other start is never
};

TEST(ActionStepTableTest, SampleRowsMatchTheRules) {
  const RowCase cases[] = {
      {0, 0, 3.0f, 32.0f, 1, {{-1, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {8, 0}}},
      {0, 2, 3.0f, 32.0f, 1, {{-1, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {8, 0}}},
      {1, 3, 4.5f, 32.0f, 1, {{-1, 0}, {2, 0}, {3, 0}, {4, 0}, {8, 0}}},
      {2, 0, 3.0f, 32.0f, 1, {{-1, 0}, {3, 0}, {4, 0}, {8, 0}}},
      {2, 1, 7.5f, 32.0f, 1, {{-1, 0}, {2, 0}, {3, 0}, {4, 0}, {8, 0}}},
      {2, 2, 3.0f, 32.0f, 0, {{1, 7}, {2, 7}, {3, 0}, {4, 0}, {8, 0}}},
      {4, 0, 3.0f, 32.0f, 0, {}},
      {4, 1, 3.0f, 32.0f, 0, {{-1, 0}, {4, 0}, {8, 0}, {3, 3}}},
      {4, 2, 3.0f, 32.0f, 0, {{-1, 0}, {3, 0}, {4, 0}, {8, 0}}},
      {4, 3, 2.25f, 32.0f, 0, {{-1, 0}, {3, 0}, {4, 0}, {8, 0}}},
      {4, 4, 3.0f, 32.0f, 0, {{1, 7}, {2, 7}, {3, 3}, {8, 3}}},
      {4, 5, 2.25f, 32.0f, 0, {{-1, 0}, {3, 0}, {4, 0}, {8, 0}}},
      {4, 6, 3.0f, 32.0f, 0, {{-1, 0}, {3, 0}, {4, 0}, {8, 0}}},
      {4, 7, 3.0f, 32.0f, 0, {{1, 7}, {2, 7}, {3, 3}, {8, 3}}},
      {5, 0, 2.25f, 32.0f, 0, {{3, 5}, {8, 5}, {4, 3}}},
      {6, 0, 3.0f, 0.0f, 0, {}},
      {6, 23, 3.0f, 0.0f, 0, {}},
      {6, 41, 3.0f, 0.0f, 0, {}},
      {6, 47, 3.0f, 0.0f, 0, {}},
      {6, 2, 3.0f, 0.0f, 0, {{3, 5}, {4, 3}}},
      {6, 13, 3.0f, 0.0f, 0, {{3, 5}, {4, 3}}},
      {6, 10, 0.09f, 0.0f, 0, {{5, 5}}},
      {6, 11, 2.25f, 0.0f, 0, {{5, 0}}},
      {6, 12, 3.0f, 0.0f, 0, {{5, 5}}},
      {6, 34, 3.0f, 0.0f, 0, {{5, 5}}},
      {6, 16, 3.0f, 0.0f, 0, {{5, 0}}},
      {6, 43, 3.0f, 0.0f, 0, {{5, 0}}},
      {7, 0, 3.0f, 32.0f, 0, {}},
      {8, 5, 0.0f, 0.0f, 0, {}},
      {9, 0, 0.0f, 32.0f, 0, {}},
  };
  for (const RowCase& k : cases) {
    SCOPED_TRACE(testing::Message() << "(" << k.action << ", " << k.step << ")");
    const ActionStepRow* row = FindActionStepRow(k.action, k.step);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->fGravity, k.gravity);
    EXPECT_EQ(row->fTurnRate, k.turn);
    EXPECT_EQ(row->iFollowFacing, k.follow);
    // The row keeps its windows at index asked + 1, so asked -1 is element 0 and asked 9 is
    // element 10.
    for (int t = -1; t <= 9; ++t) {
      SCOPED_TRACE(testing::Message() << "asked " << t);
      // An asked number the case leaves out stays at never. For row (2, 2), asked 1 expects 7 and
      // asked 0 expects kStepWindowNever, so a window added to the table by mistake fails as well
      // as a missing one.
      float start = kStepWindowNever;
      for (const Win& w : k.windows) {
        if (w.asked == t) start = w.start;
      }
      EXPECT_EQ(row->fStart[t + 1], start);
      // The end is compared only for windows that open; for the others this test puts no rule on
      // it.
      if (start != kStepWindowNever) {
        EXPECT_EQ(row->fEnd[t + 1], kStepWindowOpen);
      }
    }
  }
}

// These windows run from 0 to 0, unlike the never windows of the other rows. The lookup has to
// find the rows, yet no window may hold even at time 0, which equals both ends.
TEST(ActionStepTableTest, TheDefeatsLastStepsHaveWindowsThatNeverHold) {
  for (int step = 3; step <= 5; ++step) {
    SCOPED_TRACE(step);
    const ActionStepRow* row = FindActionStepRow(7, step);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->fGravity, 0.0f);
    EXPECT_EQ(row->fTurnRate, 0.0f);
    for (int t = -1; t <= 9; ++t) {
      EXPECT_EQ(row->fStart[t + 1], 0.0f);
      EXPECT_EQ(row->fEnd[t + 1], 0.0f);
      for (float time : {0.0f, 1.0f, 100.0f}) EXPECT_FALSE(StepWindowHolds(row, t, time));
    }
  }
}

// Row (2, 2) opens asked 1 at 7, so 6.9 is too early and 7.0 already holds. Asked -1 and 5 are
// valid numbers without a window in this row. Asked -2 and 10 would index elements -1 and 11, so
// they must be turned down before the arrays are read.
TEST(ActionStepTableTest, WindowsHoldFromTheirStartOnAndNeverOutsideTheAskedRange) {
  const ActionStepRow* stop = FindActionStepRow(2, 2);
  struct Case {
    int asked;
    float time;
    bool holds;
  };
  const Case cases[] = {{1, 6.9f, false},  {1, 7.0f, true},   {1, 1000.0f, true}, {3, 0.0f, true},
                        {-1, 0.0f, false}, {5, 50.0f, false}, {-2, 50.0f, false}, {10, 50.0f, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.asked << " at " << k.time);
    EXPECT_EQ(StepWindowHolds(stop, k.asked, k.time), k.holds);
  }
  // A failed row lookup can be passed straight on, since a null row holds no window.
  EXPECT_FALSE(StepWindowHolds(nullptr, 1, 10.0f));
}

}  // namespace
