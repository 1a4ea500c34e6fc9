/*
 * Builds the step rules of the actions as compile-time constants and answers lookups into them.
 * Small builders turn a short list of windows into full rows, the rows form one array per action,
 * and an outer table indexed by action id holds a pointer and a count for each array. A caller
 * fetches a row with FindActionStepRow and passes it to StepWindowHolds with the asked action and
 * the step time; a null row is accepted there and means no.
 */
#include "chara/data/action_step_table.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace {

// One listed window of a row. The end is not given here because MakeRow leaves it open.
struct Window {
  int asked;  // -1..9
  float start;
};

// Fills all windows as never opening, then sets the starts of the listed ones. Asked actions begin
// at -1, so they are stored one place up: {3, 5} writes 5 to fStart[4], and action 3 may interrupt
// from step time 5 to the end of the step. The order of the list has no effect unless an action is
// repeated, when the last one wins.
constexpr ActionStepRow MakeRow(float gravity, float turn, int32_t follow,
                                std::initializer_list<Window> windows) {
  ActionStepRow row{gravity, turn, follow, {}, {}};
  for (int t = 0; t < kStepWindowCount; ++t) {
    row.fStart[t] = kStepWindowNever;
    row.fEnd[t] = kStepWindowOpen;
  }
  for (const Window& w : windows) row.fStart[w.asked + 1] = w.start;
  return row;
}

// Every window [0, 0): present, yet it never holds.
constexpr ActionStepRow MakeClosedRow(float gravity, float turn) {
  ActionStepRow row{gravity, turn, 0, {}, {}};
  // Time 0 reaches the start, but the end must lie above the time, so the test fails there as
  // well.
  for (int t = 0; t < kStepWindowCount; ++t) row.fStart[t] = row.fEnd[t] = 0.0f;
  return row;
}

constexpr ActionStepRow kIdleRow = MakeRow(3.0f, 32.0f, 1, {{-1, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {8, 0}});
constexpr std::array<ActionStepRow, 3> kIdleRows{kIdleRow, kIdleRow, kIdleRow};

constexpr ActionStepRow kWalkRow = MakeRow(4.5f, 32.0f, 1, {{-1, 0}, {2, 0}, {3, 0}, {4, 0}, {8, 0}});
constexpr std::array<ActionStepRow, 4> kWalkRows{kWalkRow, kWalkRow, kWalkRow, kWalkRow};

// The last step delays walk and run to time 7, yet attack, jump and link special may interrupt at
// once. It also has no steering window.
constexpr std::array<ActionStepRow, 3> kRunRows{
    MakeRow(3.0f, 32.0f, 1, {{-1, 0}, {3, 0}, {4, 0}, {8, 0}}),
    MakeRow(7.5f, 32.0f, 1, {{-1, 0}, {2, 0}, {3, 0}, {4, 0}, {8, 0}}),
    MakeRow(3.0f, 32.0f, 0, {{1, 7}, {2, 7}, {3, 0}, {4, 0}, {8, 0}}),
};

constexpr ActionStepRow kJumpAirRow = MakeRow(3.0f, 32.0f, 0, {{-1, 0}, {3, 0}, {4, 0}, {8, 0}});
constexpr ActionStepRow kJumpRiseRow = MakeRow(2.25f, 32.0f, 0, {{-1, 0}, {3, 0}, {4, 0}, {8, 0}});
// Landing lets attack and link special in at 3 and walk and run at 7; a jump has no window here.
constexpr ActionStepRow kJumpLandRow = MakeRow(3.0f, 32.0f, 0, {{1, 7}, {2, 7}, {3, 3}, {8, 3}});
constexpr std::array<ActionStepRow, 8> kJumpRows{
    MakeRow(3.0f, 32.0f, 0, {}),
    MakeRow(3.0f, 32.0f, 0, {{-1, 0}, {4, 0}, {8, 0}, {3, 3}}),
    kJumpAirRow,
    kJumpRiseRow,
    kJumpLandRow,
    kJumpRiseRow,
    kJumpAirRow,
    kJumpLandRow,
};

constexpr std::array<ActionStepRow, 1> kQuickJumpRows{
    MakeRow(2.25f, 32.0f, 0, {{3, 5}, {8, 5}, {4, 3}}),
};

// All 48 rows start as the row without windows and chosen steps are then overwritten, so the fill
// must come first. Steps 0, 1, 23, 35 to 41 and 44 to 47 keep that row and cannot be interrupted.
constexpr std::array<ActionStepRow, 48> MakeDamageRows() {
  std::array<ActionStepRow, 48> rows{};
  const ActionStepRow none = MakeRow(3.0f, 0.0f, 0, {});
  // Recovery steps open to a jump at 3 and to an attack at 5; the two rows below open to the quick
  // jump alone.
  const ActionStepRow recover = MakeRow(3.0f, 0.0f, 0, {{3, 5}, {4, 3}});
  const ActionStepRow late_quick = MakeRow(3.0f, 0.0f, 0, {{5, 5}});
  const ActionStepRow quick = MakeRow(3.0f, 0.0f, 0, {{5, 0}});
  for (ActionStepRow& row : rows) row = none;
  for (int s : {2, 3, 4, 5, 6, 7, 8, 9, 13}) rows[s] = recover;
  rows[10] = MakeRow(0.09f, 0.0f, 0, {{5, 5}});
  rows[11] = MakeRow(2.25f, 0.0f, 0, {{5, 0}});
  for (int s : {12, 14, 15, 17, 18, 19, 22, 24, 26, 27, 28, 31, 32, 34}) rows[s] = late_quick;
  for (int s : {16, 20, 21, 25, 29, 30, 33, 42, 43}) rows[s] = quick;
  return rows;
}
constexpr std::array<ActionStepRow, 48> kDamageRows = MakeDamageRows();

constexpr ActionStepRow kDefeatFallRow = MakeRow(3.0f, 32.0f, 0, {});
constexpr ActionStepRow kDefeatDownRow = MakeClosedRow(0.0f, 0.0f);
constexpr std::array<ActionStepRow, 6> kDefeatRows{kDefeatFallRow, kDefeatFallRow, kDefeatFallRow,
                                                   kDefeatDownRow, kDefeatDownRow, kDefeatDownRow};

constexpr ActionStepRow kLinkRow = MakeRow(0.0f, 0.0f, 0, {});
constexpr std::array<ActionStepRow, 6> kLinkRows{kLinkRow, kLinkRow, kLinkRow, kLinkRow, kLinkRow, kLinkRow};

constexpr ActionStepRow kScriptedRow = MakeRow(0.0f, 32.0f, 0, {});
constexpr std::array<ActionStepRow, 6> kScriptedRows{kScriptedRow, kScriptedRow, kScriptedRow,
                                                     kScriptedRow, kScriptedRow, kScriptedRow};

// Borrows a row array; the arrays have static storage, so the pointers do not expire.
struct RowList {
  const ActionStepRow* rows;
  int count;
};

// Takes the count from the array's type, so adding a row to an array updates its count without a
// second edit.
template <std::size_t N>
constexpr RowList List(const std::array<ActionStepRow, N>& rows) {
  return {rows.data(), static_cast<int>(N)};
}

// Indexed by action id; the attack has no list.
constexpr std::array<RowList, 10> kActionStepTable{
    List(kIdleRows),      List(kWalkRows),   List(kRunRows),    RowList{nullptr, 0}, List(kJumpRows),
    List(kQuickJumpRows), List(kDamageRows), List(kDefeatRows), List(kLinkRows),     List(kScriptedRows),
};

}  // namespace

int GetActionStepRowCount(int action) {
  if (action < 0 || action >= static_cast<int>(kActionStepTable.size())) return 0;
  return kActionStepTable[static_cast<std::size_t>(action)].count;
}

const ActionStepRow* FindActionStepRow(int action, int step) {
  // The count is 0 for an unknown action and for the attack, so this one test also keeps the table
  // index in range and the attack's null pointer unused.
  if (step < 0 || step >= GetActionStepRowCount(action)) return nullptr;
  return &kActionStepTable[static_cast<std::size_t>(action)].rows[step];
}

bool StepWindowHolds(const ActionStepRow* row, int asked, float step_time) {
  if (row == nullptr || asked < -1 || asked >= kStepWindowCount - 1) return false;
  const float start = row->fStart[asked + 1];
  const float end = row->fEnd[asked + 1];
  // The never mark is a very low number that ordinary times would pass, so it needs its own test.
  // Exact comparison works because the rows store the same constant.
  if (start == kStepWindowNever || step_time < start) return false;
  // The end is exclusive: a window from 3 to 5 holds at 3 and no longer at 5. An open end holds
  // however large the time grows.
  return end == kStepWindowOpen || end > step_time;
}
