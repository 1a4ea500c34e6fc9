// The attack search over tables of the package writer: states, groups,
// links and masks, the retry of the start row, levels and conditions, the
// special kinds; and the attack start from its answer.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>
#include <memory>

#include "attack_table_fixture.h"

namespace {

using qv::test::AttackEntryPlan;

// Where an attack was found: group, row and cell in the table, and the attack state it belongs to.
// The four places have no meaning when found is false.
struct Answer {
  bool found;
  int32_t group = 0, row = 0, cell = 0, slot = 0;
};

// The table function edits the plan before it is packed; the set function changes the character
// after it is bound.
struct SearchCase {
  const char* what;
  std::function<void(AttackEntryPlan&)> table;
  std::function<void(AttackCharacter&)> set;
  int kind;
  Answer answer;
};

// Builds a new table and character for each case, so no state carries over from one search to the
// next.
void RunSearchCases(const std::vector<SearchCase>& cases) {
  for (const SearchCase& k : cases) {
    SCOPED_TRACE(k.what);
    AttackEntryPlan plan = PlanWithAttacks(1);
    k.table(plan);
    AttackBook book(plan);
    auto c = std::make_unique<AttackCharacter>();
    c->Bind(book);
    if (k.set) k.set(*c);
    // A value no search answers with, so an output that was left unwritten fails the comparison.
    int32_t group = -7, row = -7, cell = -7, slot = -7;
    EXPECT_EQ(c->HasAttack(k.kind, &group, &row, &cell, &slot, nullptr), k.answer.found);
    if (k.answer.found) {
      EXPECT_EQ(group, k.answer.group);
      EXPECT_EQ(row, k.answer.row);
      EXPECT_EQ(cell, k.answer.cell);
      EXPECT_EQ(slot, k.answer.slot);
    }
  }
}

const auto kNothing = [](AttackCharacter&) {};

TEST(AttackSearchTest, KindsGroupsAndStates) {
  const auto basic = [](AttackEntryPlan& p) {
    // A cell is written as its column, code, attack index, required level, condition and mask;
    // trailing values may be left out. The code is the kind plus 2, so code 2 answers kind 0 and
    // code 4 answers kind 2. Kind 23 is the exception, as it also looks for code 4.
    p.groups[0].rows = {Row({{3, 2}, {4, 4}, {6, 25}})};
    p.groups[1].rows = {Row({{2, 2}})};
  };
  RunSearchCases({
      {"kind 0 on the ground", basic, kNothing, 0, {true, 0, 0, 3, 0}},
      {"kind 2 of code 4", basic, kNothing, 2, {true, 0, 0, 4, 0}},
      {"kind 23 searches code 4, not code 25", basic, kNothing, 23, {true, 0, 0, 4, 0}},
      {"kind 1 is nowhere", basic, kNothing, 1, {false}},
      {"unable to start: kind 0 is refused",
       basic,
       [](AttackCharacter& c) { c.can_start = false; },
       0,
       {false}},
      {"unable to start: kind 2 is still found",
       basic,
       [](AttackCharacter& c) { c.can_start = false; },
       2,
       {true, 0, 0, 4, 0}},
      {"in the air group 1", basic, [](AttackCharacter& c) { c.iMode = 2; }, 0, {true, 1, 0, 2, 0}},
      {"in the air the second set is group 3",
       [](AttackEntryPlan& p) {
         // Both ground groups hold kind 1 at cell 0, so a search in the air that looked at the
         // ground groups would answer with the wrong cell.
         p.groups[0].rows = {Row({{0, 3}})};
         p.groups[2].rows = {Row({{0, 3}})};
         p.groups[3].rows = {Row({{9, 3}}), Row({})};
       },
       [](AttackCharacter& c) { c.iMode = 2; },
       1,
       {true, 3, 0, 9, 1}},
      {"the second set on the ground is state 1",
       [](AttackEntryPlan& p) {
         // The first set has no kind 1 here, so the search goes on to the second set and answers
         // with state 1.
         p.groups[2].rows = {Row({{5, 3}})};
       },
       kNothing,
       1,
       {true, 2, 0, 5, 1}},
      {"dead", basic, [](AttackCharacter& c) { c.fHp = 0.0f; }, 0, {false}},
      {"no current state", basic, [](AttackCharacter& c) { c.pCurAttackCell = nullptr; }, 0, {false}},
      {"a state left active outside an attack refuses kind 0",
       basic,
       [](AttackCharacter& c) { c.attackCells[0].bActive = 1; },
       0,
       {false}},
  });
}

TEST(AttackSearchTest, LevelsAndFollowUpConditions) {
  // The five values are cell 7, code 2, attack 0, then the level and the condition under test.
  const auto cell_with = [](int32_t level, int32_t condition) {
    return [=](AttackEntryPlan& p) { p.groups[0].rows = {Row({{7, 2, 0, level, condition}})}; };
  };
  // Levels 6 and 7 stand on the two sides of the limit. The lowest 32-bit value is there because
  // subtracting one from it would overflow, and it must still count as a low requirement.
  RunSearchCases({
      {"required level one above still counts", cell_with(6, 0), kNothing, 0, {true, 0, 0, 7, 0}},
      {"required level two above does not", cell_with(7, 0), kNothing, 0, {false}},
      {"the lowest required level counts",
       cell_with(std::numeric_limits<int32_t>::min(), 0),
       kNothing,
       0,
       {true, 0, 0, 7, 0}},
      {"condition 1 before a hit", cell_with(0, 1), kNothing, 0, {false}},
      {"condition 1 after a hit",
       cell_with(0, 1),
       [](AttackCharacter& c) { c.bAttackHit = 1; },
       0,
       {true, 0, 0, 7, 0}},
      {"condition 2 after a hit", cell_with(0, 2), [](AttackCharacter& c) { c.bAttackHit = 1; }, 0, {false}},
      {"an unknown condition holds", cell_with(0, 40), kNothing, 0, {true, 0, 0, 7, 0}},
  });
}

// Attacking from cell 0 of row 0 (group 0 or 1), whose mask leads on.
TEST(AttackSearchTest, LinksAndMasksWhileAttacking) {
  // The inner lambda copies its values, because it runs later from the case list, when the
  // arguments of the outer call are gone.
  const auto from = [](int group, int row, int cell, int mode) {
    return [=](AttackCharacter& c) {
      c.iMode = mode;
      c.AttackFrom(0, group, row, cell);
    };
  };
  // Row 2 of group 1 holds the running attack, which sends the search back
  // to the first row of the basic group; both basic groups hold kind 1.
  const auto back_to_basic = [](AttackEntryPlan& p) {
    // 0x2000 is bit 13 by itself. The two basic groups hold kind 1 at different cells, 7 and 9, so
    // the answer shows which group the search went back to.
    p.groups[0].rows = {Row({{7, 3}})};
    p.groups[1].rows = {Row({{9, 3}}), Row({}), Row({{0, 2, 0, 0, 0, 0x2000}}), Row({})};
  };
  // The running attack at row 0 allows cells 0 and 1 of row 1, both links:
  // the first leads to an empty cell of row 2, the second to kind 1.
  const auto retry = [](AttackEntryPlan& p) {
    // Mask 3 allows cells 0 and 1 of row 1. Cell 0 leads to cell 0 of row 2, which is empty; on
    // the retry cell 1 leads on with mask 2 to cell 1 of row 2, where kind 1 is found.
    p.groups[0].rows = {Row({{0, 2, 0, 0, 0, 0x0003}}),
                        Row({{0, 1, 0, 0, 0, 0x0001}, {1, 1, 0, 0, 0, 0x0002}}), Row({{1, 3}})};
  };
  const auto dead_end = [](AttackEntryPlan& p) {
    // Row 2 does hold kind 1 in cell 1, but the only link has mask 1 and so allows cell 0 alone.
    p.groups[0].rows = {Row({{0, 2, 0, 0, 0, 0x0003}}), Row({{0, 1, 0, 0, 0, 0x0001}}), Row({{1, 3}})};
  };
  // Links that keep sending the search back to row 0 away from its start
  // row: the search gives up instead of running on.
  const auto loop = [](AttackEntryPlan& p) {
    // From row 2 the path is row 3, back to row 0 by bit 13, row 1, and back to row 0 again. The
    // start row's own links are not met again, so the retry cannot end this; the search needs a
    // limit of its own.
    p.groups[0].rows = {Row({{0, 1, 0, 0, 0, 0x0001}}), Row({{0, 1, 0, 0, 0, 0x2000}}),
                        Row({{0, 2, 0, 0, 0, 0x0001}}), Row({{0, 1, 0, 0, 0, 0x2000}})};
  };
  // Bit 14 goes on from the current row: another attack of that row.
  const auto same_row = [](AttackEntryPlan& p) {
    // 0x4020 is bit 14 with bit 5: stay in this row and allow cell 5.
    p.groups[0].rows = {Row({{0, 2, 0, 0, 0, 0x4020}, {5, 3}}), Row({})};
  };
  // Both states attack with bit-14 links: state 0 (the current one, row 0)
  // finds nothing in its row; state 1 (row 1) holds kind 1 in cell 1 of
  // the row after its own, and another attack in cell 1 of row 0.
  const auto two_states = [](AttackEntryPlan& p) {
    // State 0 looks at cell 5 of its row and finds code 9, which is not kind 1. State 1 has
    // 0x4002, bit 14 with bit 1, and must look at cell 1 of row 2. The code 9 cells catch a search
    // that uses the wrong row.
    p.groups[0].rows = {Row({{0, 2, 0, 0, 0, 0x4020}, {5, 9}}), Row({})};
    p.groups[2].rows = {Row({{1, 9}}), Row({{0, 2, 0, 0, 0, 0x4002}}), Row({{1, 3}})};
  };
  RunSearchCases({
      {"bit 13 in the air goes to group 1", back_to_basic, from(1, 2, 0, 2), 1, {true, 1, 0, 9, 0}},
      {"bit 13 on the ground goes to group 0", back_to_basic, from(1, 2, 0, 1), 1, {true, 0, 0, 7, 0}},
      {"a dead-end link of the start row is passed over on the retry",
       retry,
       from(0, 0, 0, 1),
       1,
       {true, 0, 2, 1, 0}},
      {"a start row whose only link leads nowhere gives up", dead_end, from(0, 0, 0, 1), 1, {false}},
      {"links looping back to the first row give up", loop, from(0, 2, 0, 1), 1, {false}},
      {"a mask without cells gives up",
       [](AttackEntryPlan& p) {
         // Row 1 holds kind 1, but a mask of 0 allows none of its cells.
         p.groups[0].rows = {Row({{0, 2}}), Row({{0, 3}})};
       },
       from(0, 0, 0, 1),
       1,
       {false}},
      {"bit 14 searches the current row again", same_row, from(0, 0, 0, 1), 1, {true, 0, 0, 5, 0}},
      {"bit 14 moves the row once a search: the second state goes on from its own next row",
       two_states,
       [](AttackCharacter& c) {
         c.iMode = 1;
         c.AttackFrom(1, 2, 1, 0);
         c.AttackFrom(0, 0, 0, 0);
       },
       1,
       {true, 2, 2, 1, 1}},
  });
}

TEST(AttackSearchTest, SpecialKindsAnsweredWithoutTheTable) {
  const auto none = [](AttackEntryPlan&) {};
  // The cases read as follows: the second form needs 50 gauge when it has ability 0 and none
  // without it; the first form needs the form byte. The answer is group 5 with row, cell and state
  // 0.
  const auto gauge = [](float form, bool second, bool ability0, bool byte_b) {
    return [=](AttackCharacter& c) {
      c.fFormGauge = form;
      c.second_form = second;
      c.form_byte_b = byte_b;
      if (ability0) c.AddAbility(0);
    };
  };
  // Kind 18 uses the second special attack entry. The id stored there selects the cost and is also
  // the cell answered in group 4. A cost equal to the gauge is accepted, and an id of -1 means
  // there is no skill.
  const auto skill = [](float gauge_value, int32_t id) {
    return [=](AttackCharacter& c) {
      c.fSkillGauge = gauge_value;
      c.iSpecialAttack[1] = id;
      c.skill_costs[2] = 30.0f;
    };
  };
  RunSearchCases({
      {"second form with ability 0 and 50 gauge", none, gauge(50, true, true, false), 21, {true, 5, 0, 0, 0}},
      {"second form with ability 0 and 49.9 gauge", none, gauge(49.9f, true, true, false), 21, {false}},
      {"second form without ability 0 and no gauge",
       none,
       gauge(0, true, false, false),
       21,
       {true, 5, 0, 0, 0}},
      {"first form without the form byte", none, gauge(100, false, false, false), 21, {false}},
      {"first form with the form byte and 50 gauge",
       none,
       gauge(50, false, false, true),
       21,
       {true, 5, 0, 0, 0}},
      {"link special in the air",
       none,
       [](AttackCharacter& c) {
         // The second form alone would allow the link special, so the refusal comes from being in
         // the air.
         c.second_form = true;
         c.iMode = 2;
       },
       21,
       {false}},
      {"skill cost equal to the gauge", none, skill(30, 2), 18, {true, 4, 0, 2, 0}},
      {"skill cost above the gauge", none, skill(29.9f, 2), 18, {false}},
      {"no skill for the kind", none, skill(100, -1), 18, {false}},
  });
}

TEST(AttackSearchTest, SkillCostIsAnswered) {
  AttackBook book(PlanWithAttacks(1));
  auto c = std::make_unique<AttackCharacter>();
  c->Bind(book);
  c->fSkillGauge = 40.0f;
  // Kind 19 reads entry 2, which names skill 1 with a cost of 25.
  c->iSpecialAttack[2] = 1;
  c->skill_costs[1] = 25.0f;
  float cost = -1.0f;
  // Each place output may be null; a caller can ask for the cost alone.
  EXPECT_TRUE(c->HasAttack(19, nullptr, nullptr, nullptr, nullptr, &cost));
  EXPECT_EQ(cost, 25.0f);
  // Reset, so that the value left by the call above cannot hide a write.
  cost = -1.0f;
  EXPECT_FALSE(c->HasAttack(0, nullptr, nullptr, nullptr, nullptr, &cost));
  EXPECT_EQ(cost, -1.0f) << "written only for the skill kinds";
}

TEST(AttackSearchTest, CellConditionsAndFollowUps) {
  // Mask 0x1FFF sets bits 0 to 12, allowing cells 0 to 12 of the next row, and leaves out bits 13
  // and 14, which change where the search goes on.
  AttackBook book([] {
    AttackEntryPlan p = PlanWithAttacks(1);
    p.groups[0].rows = {Row({{0, 2, 0, 0, 0, 0x1FFF}}), Row({{3, 3}})};
    return p;
  }());
  auto c = std::make_unique<AttackCharacter>();
  c->Bind(book);
  struct Case {
    int32_t kind;
    bool skip, hit;
    int group;
    bool holds;
  };
  // Condition 0 fails when skip is set, 1 needs a hit, 2 needs that there was none, and 3 needs
  // the current state to be in group 2 or 3. The unknown condition 9 holds.
  const Case cases[] = {
      {0, false, false, 0, true},  {0, true, false, 0, false}, {1, false, true, 0, true},
      {1, false, false, 0, false}, {2, false, false, 0, true}, {2, false, true, 0, false},
      {3, false, false, 2, true},  {3, false, false, 3, true}, {3, false, false, 1, false},
      {9, false, false, 0, true},
  };
  for (const Case& k : cases) {
    c->bAttackHit = k.hit ? 1 : 0;
    c->attackCells[0].iGroup = k.group;
    EXPECT_EQ(c->TestCellCondition(k.kind, k.skip), k.holds) << k.kind << " group " << k.group;
  }
  // The loop left a group number in the state; a fresh one is not attacking.
  c->attackCells[0] = AttackCellState{};
  EXPECT_FALSE(c->HasNoFollowUpAttack()) << "not attacking";
  // Kind 1 is at cell 3 of row 1, within the mask of the running attack, so a follow-up exists.
  c->AttackFrom(0, 0, 0, 0);
  EXPECT_FALSE(c->HasNoFollowUpAttack()) << "kind 1 follows in row 1";
  c->AttackFrom(0, 0, 1, 3);
  EXPECT_TRUE(c->HasNoFollowUpAttack()) << "nothing after the last row";
}

// ------------------------------------------------------------ attack start

// Attack 1 at cell 3 of row 0 of both basic groups, the skill at cell 2
// of group 4 and the link special at group 5, each with its own attack.
AttackEntryPlan StartPlan() {
  // The third value of a cell is its attack index: 1 for the basic attacks, 2 for the skill and 3
  // for the link special. The tests can therefore tell from the running record which cell was
  // started.
  AttackEntryPlan p = PlanWithAttacks(4);
  p.groups[0].rows = {Row({{3, 2, 1}, {5, 3, 1}, {6, 4, 1}})};
  p.groups[1].rows = {Row({{3, 2, 1}, {5, 3, 1}})};
  p.groups[4].rows = {Row({{2, 19, 2}})};
  p.groups[5].rows = {Row({{0, 23, 3}})};
  return p;
}

TEST(AttackStartTest, FillsTheStateAndTheRunningData) {
  AttackBook book(StartPlan());
  auto c = std::make_unique<AttackCharacter>();
  c->Bind(book);
  // A cell of the other basic group, so it cannot be equal to the one the start will choose.
  const AttackCell* before = &book.table->cells[1][0][5];
  c->attackCells[0].pCell = before;
  // Marks the second state as attacking so that the start on the ground has something to clear.
  c->attackCells[1].bActive = 1;
  int camera_stand_in = 0;
  // Only the address matters here; it is compared below with the camera the start was given.
  c->pCamera = reinterpret_cast<CameraManager*>(&camera_stand_in);
  c->iAttackKind = 0;
  ASSERT_TRUE(c->StartAttack(0, false));
  const AttackCellState& s = c->attackCells[0];
  EXPECT_EQ(s.iGroup, 0);
  EXPECT_EQ(s.pGroupRows, book.table->cells[0][0]);
  EXPECT_EQ(s.pCell, &book.table->cells[0][0][3]);
  EXPECT_EQ(s.iGroupWord, 1);
  EXPECT_EQ(s.iRow, 0);
  EXPECT_EQ(s.iCell, 3);
  EXPECT_EQ(s.bActive, 1);
  EXPECT_EQ(c->pCurAttackCell, &c->attackCells[0]);
  // The state's old cell has to be kept before the new one overwrites it.
  EXPECT_EQ(c->pPrevAttackCell, before);
  EXPECT_EQ(c->pActionData, &book.data->records[1]);
  EXPECT_EQ(c->attackCells[1].bActive, 0) << "the other state is cleared on the ground";
  // Calls are recorded as text; the first argument is the action, the second the step and the
  // fourth the attack kind.
  EXPECT_EQ(c->calls, std::vector<std::string>{"StartAction(3,0,1,0,0)"});
  EXPECT_EQ(c->started_camera, c->pCamera);
}

// Records the hits the running attack's workers ask to spawn.
class SpawnRecordingCharacter : public AttackCharacter {
 public:
  std::vector<int> spawned_windows;
  // Reports failure and clears the output instead of spawning, so the test needs no attack objects
  // of its own.
  bool SpawnAttack(int, int window, float, int, CAtkObj** out) override {
    spawned_windows.push_back(window);
    if (out != nullptr) *out = nullptr;
    return false;
  }
};

TEST(AttackStartTest, AStartOverARunningAttackRunsItsDueWorkersFirstWhenAsked) {
  // Attack 0, the one running, has one hit due at frame 10 (stored 5) with
  // a sphere hit area at the character's middle.
  AttackEntryPlan plan = StartPlan();
  // The 28 words of a window. Words 3 to 5 give stored frames 5 to 10 and one hit, and word 7 is
  // the damage rate.
  std::vector<int32_t> window(28, 0);
  window[3] = 5, window[4] = 10, window[5] = 1, window[7] = 10;
  window[17] = window[18] = window[19] = window[20] = -1;
  std::vector<int32_t> area(22, 0);
  area[4] = std::bit_cast<int32_t>(3.0f);
  area[7] = -1;
  // Array 5 holds the windows and array 2 the hit areas. They are put into attack 0, so window 0
  // can be spawned only while that record is still the running one.
  plan.attacks[0][5].records = {window};
  plan.attacks[0][2].records = {area};
  for (const bool run_workers : {false, true}) {
    SCOPED_TRACE(run_workers ? "asked" : "not asked");
    AttackBook book(plan);
    auto c = std::make_unique<SpawnRecordingCharacter>();
    c->Bind(book);
    c->iAction = 3;
    c->iActionStep = 1;
    c->pActionData = &book.data->records[0];
    // The step from 10 to 10.5 contains the due frame. If the start does not run the workers for
    // this step first, the old attack's hit is never asked for.
    c->fPrevMotionFrame = 10.0f;
    c->fMotionFrame = 10.5f;
    ASSERT_TRUE(c->StartAttack(0, run_workers));
    EXPECT_EQ(c->spawned_windows, run_workers ? std::vector<int>{0} : std::vector<int>{});
    EXPECT_EQ(c->pActionData, &book.data->records[1]) << "the new attack runs after the old one's workers";
  }
}

// Requests 0, 10 and 12 give step 0, and requests 1, 11 and 13 give step 1; in the air 2 is added
// to either. The first request is looked at before the second, and when neither decides, the step
// in the air is 2.
TEST(AttackStartTest, TheAttackStep) {
  struct Case {
    const char* what;
    int kind;
    int32_t request, request_b;
    int mode;
    int step;
  };
  const Case cases[] = {
      {"request 0 on the ground", 0, 0, -1, 1, 0},
      {"request 10 in the air", 0, 10, -1, 2, 2},
      {"request 12 on the ground", 0, 12, -1, 1, 0},
      {"request 1 on the ground", 1, 1, -1, 1, 1},
      {"request 11 in the air", 1, 11, -1, 2, 3},
      {"request 13 on the ground", 1, 13, -1, 1, 1},
      {"the second request decides", 1, 7, 13, 2, 3},
      {"no request decides", 1, 7, -1, 2, 2},
      {"the first request before the second", 0, 0, 1, 1, 0},
      {"kind 2 keeps the action step", 2, -1, -1, 1, 6},
      {"the skill group gives step 4", 19, -1, -1, 1, 4},
      {"the link special gives step 5", 21, -1, -1, 1, 5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    AttackBook book(StartPlan());
    auto c = std::make_unique<AttackCharacter>();
    c->Bind(book);
    c->iMode = k.mode;
    // A step none of the other rows expect, so keeping it in the kind 2 row can be seen.
    c->iActionStep = 6;
    c->iAttackKind = k.request;
    c->iAttackKindB = k.request_b;
    // These values let the special kinds start: the second form without ability 0 allows kind 21,
    // and skill 2 in entry 2 serves kind 19. The skill is found by its id, although its cell in
    // the table carries the code of kind 17.
    c->second_form = true;
    c->iSpecialAttack[2] = 2;
    c->fSkillGauge = 10.0f;
    ASSERT_TRUE(c->StartAttack(k.kind, false));
    ASSERT_EQ(c->CallsOf("StartAction").size(), 1u);
    EXPECT_EQ(c->calls.back(),
              "StartAction(3," + std::to_string(k.step) + ",0," + std::to_string(k.kind) + ",0)");
  }
}

TEST(AttackStartTest, SkillCostTakenOnceWithoutAbility5) {
  struct Case {
    bool ability5;
    float gauge_after;
  };
  // The skill costs 30 of 50, which leaves 20; with ability 5 the gauge stays at 50. Taking the
  // cost twice would not give 20.
  for (const Case& k : {Case{false, 20.0f}, Case{true, 50.0f}}) {
    AttackBook book(StartPlan());
    auto c = std::make_unique<AttackCharacter>();
    c->Bind(book);
    c->fSkillGauge = 50.0f;
    // Kind 17 uses the first special attack entry.
    c->iSpecialAttack[0] = 2;
    c->skill_costs[2] = 30.0f;
    if (k.ability5) c->AddAbility(5);
    ASSERT_TRUE(c->StartAttack(17, false));
    EXPECT_EQ(c->fSkillGauge, k.gauge_after) << k.ability5;
    EXPECT_EQ(c->pActionData, &book.data->records[2]);
    EXPECT_EQ(c->attackCells[0].iGroup, 4);
  }
}

TEST(AttackStartTest, NothingStartsWithoutAnAttackRecord) {
  struct Case {
    const char* what;
    int32_t index;
    size_t attacks;
  };
  // The index equal to the count is the first invalid one; -1 checks the other side.
  const Case cases[] = {
      {"index at the attack count", 2, 2},
      {"index far past the count", 64, 64},
      {"negative index", -1, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    AttackEntryPlan plan = PlanWithAttacks(k.attacks);
    // The search does find this cell, so the start fails later, when the cell's attack index is
    // looked up.
    plan.groups[0].rows = {Row({{3, 2, k.index}})};
    AttackBook book(plan);
    auto c = std::make_unique<AttackCharacter>();
    c->Bind(book);
    // Set so the test can show that a failed start returns before it clears the other state.
    c->attackCells[1].bActive = 1;
    EXPECT_FALSE(c->StartAttack(0, false));
    EXPECT_TRUE(c->calls.empty());
    EXPECT_EQ(c->pActionData, nullptr);
    EXPECT_EQ(c->attackCells[0].bActive, 0);
    EXPECT_EQ(c->attackCells[1].bActive, 1) << "nothing cleared";
  }
  AttackBook book(StartPlan());
  auto c = std::make_unique<AttackCharacter>();
  c->Bind(book);
  // Removes the data while the table stays, so a cell is still found but has no record to run.
  c->pAttackData = nullptr;
  EXPECT_FALSE(c->StartAttack(0, false)) << "no attack data";
}

TEST(AttackStartTest, BufferedRequests) {
  struct Case {
    const char* what;
    int32_t request, request_b;
    int action;
    bool started;
    const char* call;
  };
  // The step follows the first request that names one, whichever kind
  // started.
  const Case cases[] = {
      {"no request", -1, -1, 0, false, ""},
      {"the second request first", 0, 1, 0, true, "StartAction(3,0,0,1,0)"},
      {"the first when the second finds nothing", 1, 4, 0, true, "StartAction(3,1,0,1,0)"},
      {"in an attack outside its cancel window", 0, -1, 3, false, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    AttackBook book(StartPlan());
    auto c = std::make_unique<AttackCharacter>();
    c->Bind(book);
    c->iAction = k.action;
    c->iAttackKind = k.request;
    c->iAttackKindB = k.request_b;
    EXPECT_EQ(c->StartBufferedAttack(false), k.started);
    EXPECT_EQ(c->calls, k.started ? std::vector<std::string>{k.call} : std::vector<std::string>{});
  }
}

TEST(AttackStartTest, ClearingTheStates) {
  AttackBook book(StartPlan());
  auto c = std::make_unique<AttackCharacter>();
  c->Bind(book);
  ASSERT_TRUE(c->StartAttack(0, false));
  c->attackCells[1].bActive = 1;
  // Indices outside the two states are ignored; neither call may touch state 0.
  c->ClearAttackState(5);
  c->ClearAttackState(-1);
  EXPECT_EQ(c->attackCells[0].bActive, 1);
  c->ClearAttackState(1);
  EXPECT_EQ(c->attackCells[1].bActive, 0);
  // Clearing one state leaves the running record in place. Clearing all of them, below, drops the
  // record as well.
  EXPECT_NE(c->pActionData, nullptr);
  c->ClearAttackStates();
  EXPECT_EQ(c->attackCells[0].pCell, nullptr);
  EXPECT_EQ(c->pActionData, nullptr);
}

}  // namespace
