// The tower and versus flows run on the frame threads with scripted menus,
// scenes, stages and movies (tests/flow/mode_rig.h), the save
// sequencer with a scripted save window and message window, and the local
// achievement store, over a scenario of our own.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flow/flow_scenes.h"
#include "flow/mode_rig.h"
#include "flow/story_rig.h"
#include "flow/tower_mode.h"
#include "flow/versus_mode.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/progress/reward_notice_hooks.h"
#include "game/progress/unlocks.h"
#include "game/save/save_requests.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "support/scenario_rig.h"
#include "support/scenario_writer.h"
#include "system/name_hash.h"
#include "system/task.h"
#include "ui/windows/tutorial_manager.h"

namespace {

using qv::test::EventRowPlan;
using qv::test::g_mode_run;
using qv::test::g_mode_script;
using qv::test::g_story_run;
using qv::test::g_story_script;
using qv::test::InstalledScenario;
using qv::test::MenuRun;
using qv::test::ModeScenario;
using qv::test::RunTower;
using qv::test::RunVersus;
using qv::test::ScenarioPlan;
using qv::test::StageRun;

using Flags = std::vector<std::pair<const char*, int>>;

// The rig is started and stopped around each test, while Prepare() gives a fresh state for each
// case, so one test can run a whole table of cases. The scripts are set after Prepare(), then
// RunTower() or RunVersus() plays the mode to its end, and the checks read what g_mode_run and
// g_story_run recorded.
class ModeFlowsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(rig_.Start()); }
  void TearDown() override { rig_.Stop(); }

  // A fresh game, session, scripts and achievements, and the scenario.
  void Prepare(const std::vector<std::string>& without, const Flags& before) {
    // The resets come before the scenario and the flags, so that they cannot undo what the case
    // asks for.
    ResetGameData(0);
    ResetSessionState();
    ASSERT_NO_FATAL_FAILURE(rig_.Reset());
    // emplace destroys the previous case's scenario before it constructs the new one, so two are
    // never installed at once. The names in `without` are scene rows to leave out.
    scenario_.emplace(ModeScenario(without));
    for (const auto& [name, value] : before) SetFlagValue(name, value);
  }

  qv::test::ModeRig rig_;
  std::optional<InstalledScenario> scenario_;
};

// The notice of a stage that could not be loaded, as the scripted window
// logs it (kind 3).
constexpr const char* kLoadFaultNotice =
    "ask The stage cannot be played:\nthe stage package s.cat did not load: cut. 3";

// ------------------------------------------------------------------ tower

TEST_F(ModeFlowsTest, TowerStatesFollowTheMenuTheStagesAndTheEnding) {
  // One scripted tower run. The mode script holds the menu results, then the stage outcomes; the
  // expected states, achievements and log must match exactly, order included.
  struct Case {
    const char* what;
    int at_floor_50;  // characters 0.. whose best floor is 50; the others 49
    Flags before;
    std::vector<std::string> without;
    qv::test::ModeScript mode;
    // The fourth list holds the answers to the save question (1 saves, 0 declines), the fifth
    // whether each save succeeds. With {1, 0} and {false}, the save is tried, fails, and the
    // second question is declined: states 9, 10, 9, 11.
    qv::test::StoryScript story;  // the save question and the save window
    std::vector<int> states;
    std::vector<int> achievements;
    std::vector<std::string> log;
  };
  // Stage outcome 1 is a clear, 2 a failure and 6 a stage that did not load. For example, {{{3,
  // 12}}, {{1, 13}}} picks floor 12 in the menu and clears the stage with floor 13, so the menu
  // comes back with "tower 13 0": the stage's floor counts, not the one picked. The second menu
  // run has no script and leaves, which gives state 11.
  const Case cases[] = {
      {"leaving the menu ends the mode", 0, {}, {}, {}, {}, {1, 2, 11}, {}, {"tower 1 0"}},
      {"a floor below 50 cleared grants nothing and goes back to the menu on it",
       10,
       {},
       {},
       {{{3, 12}}, {{1, 13}}},
       {},
       {1, 2, 3, 4, 2, 11},
       {},
       {"tower 1 0", "stage ", "tower 13 0"}},
      {"floor 50 cleared while one character is below it grants 9 only",
       9,
       {},
       {},
       {{{3, 50}}, {{1, 50}}},
       {},
       {1, 2, 3, 4, 2, 11},
       {9},
       {"tower 1 0", "stage ", "tower 50 1"}},
      {"floor 50 failed is no clear: the failed floor's scene",
       10,
       {},
       {},
       {{{3, 50}}, {{2, 50}}},
       {},
       {1, 2, 3, 5, 4, 2, 11},
       {},
       {"tower 1 0", "stage ", "scene adv506_02/0", "tower 50 0"}},
      {"a floor that does not load says why, counts nothing and goes back to the menu on it",
       10,
       {},
       {},
       {{{3, 50}}, {{6, 50}}},
       {},
       {1, 2, 3, 12, 4, 2, 11},
       {},
       {"tower 1 0", "stage ", kLoadFaultNotice, "tower 50 0"}},
      {"once adv506_02 is set the failed floor plays party member 0's scene",
       0,
       {{"adv506_02", 1}},
       {},
       {{{3, 7}}, {{2, 7}}},
       {},
       {1, 2, 3, 5, 4, 2, 11},
       {},
       {"tower 1 0", "stage ", "scene adv506_02_n00/0", "tower 7 0"}},
      {"a failed floor's scene without a row goes on at once",
       0,
       {{"adv506_02", 1}},
       {"adv506_02_n00"},
       {{{3, 7}}, {{2, 7}}},
       {},
       {1, 2, 3, 5, 4, 2, 11},
       {},
       {"tower 1 0", "stage ", "tower 7 0"}},
      // "ask  3": the ending's reward notice (the cheat it unlocks), whose
      // text our table lacks.
      {"the first ending plays adv506_03 and the movie; a declined save ends",
       10,
       {},
       {},
       {{{3, 50}}, {{1, 50}}},
       {{}, {}, {}, {0}},
       {1, 2, 3, 6, 7, 8, 9, 11},
       {4, 9},
       {"tower 1 0", "stage ", "scene adv506_03/0", "movie ENDING/STAFFROLL", "ask  3",
        "ask Save your progress? 2"}},
      {"a later ending skips the scene; a failed save asks again",
       10,
       {{"adv506_03", 1}},
       {},
       {{{3, 50}}, {{1, 50}}},
       {{}, {}, {}, {1, 0}, {false}},
       {1, 2, 3, 6, 7, 8, 9, 10, 9, 11},
       {4, 9},
       {"tower 1 0", "stage ", "movie ENDING/STAFFROLL", "ask  3", "ask Save your progress? 2", "save",
        "ask Save your progress? 2"}},
      {"a save that succeeds ends the mode",
       10,
       {{"adv506_03", 1}},
       {},
       {{{3, 50}}, {{1, 50}}},
       {{}, {}, {}, {1}, {true}},
       {1, 2, 3, 6, 7, 8, 9, 10, 11},
       {4, 9},
       {"tower 1 0", "stage ", "movie ENDING/STAFFROLL", "ask  3", "ask Save your progress? 2", "save"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Prepare(c.without, c.before));
    // With 9, characters 0 to 8 stand at 50 and character 9 at 49, which is enough to hold back
    // the ending. With 10 all of them are at 50, and clearing floor 50 leads on to state 6.
    for (int i = 0; i < 10; ++i) RaiseCharacterBestFloor(i, i < c.at_floor_50 ? 50 : 49);
    g_mode_script = c.mode;
    g_story_script = c.story;
    // Read after Prepare() and before the run, so the checks below compare the change and not a
    // fixed rank. One pair has character 0 in it, the other is made of characters outside the
    // party of 0 and 1.
    const int ranks_before[] = {GetPairRank(0, 1), GetPairRank(4, 9)};

    EXPECT_EQ(RunTower(), c.states);
    EXPECT_EQ(qv::test::ModeRig::Granted(), c.achievements);
    EXPECT_EQ(g_story_run.log, c.log);
    EXPECT_EQ(GetGameMode(), kGameModeTower);
    // The scene would be the third log entry, after the menu and the stage. The size is tested
    // first because the case that leaves the menu logs one entry.
    const bool first_ending = c.log.size() > 2 && c.log[2] == "scene adv506_03/0";
    // The first ending raises every pair one rank.
    EXPECT_EQ(GetPairRank(0, 1), ranks_before[0] + (first_ending ? 1 : 0));
    EXPECT_EQ(GetPairRank(4, 9), ranks_before[1] + (first_ending ? 1 : 0));
    // Every load was bound, every menu released (the end releases both).
    EXPECT_EQ(g_mode_run.loads, g_mode_run.binds);
  }
}

// The special-attack reward starts the shared tutorial manager as the
// program's hooks do; the tutorial package is missing, so the tutorial
// ends once it has been stepped.
TEST_F(ModeFlowsTest, TheEndingWaitsForTheSpecialAttackTutorialAndGoesOnAfterIt) {
  // With adv506_03 already set, the ending skips its scene, so the wait under test is the one for
  // the tutorial.
  ASSERT_NO_FATAL_FAILURE(Prepare({}, {{"adv506_03", 1}}));
  for (int i = 0; i < 10; ++i) RaiseCharacterBestFloor(i, 50);
  // The tutorial must be unseen beforehand, or its start during the ending would show nothing.
  ASSERT_FALSE(IsTutorialSeen(16));
  // Queued before the run, so the reward is already pending when the ending shows its notices.
  ASSERT_TRUE(AppendPendingReward(0, HashName("Op_AmityAttack")));
  // No answer is scripted for the save question; the run then goes from state 9 to 11, as with a
  // declined save.
  g_mode_script = {{{3, 50}}, {{1, 50}}};
  // The hooks are handed over by address, so they are static and outlast the call. The lambdas
  // capture nothing and so convert to plain function pointers.
  static constexpr RewardNoticeHooks kTutorials{
      nullptr,
      nullptr,
      [](int n) { GetTutorialManager()->Start(n); },
      [] { return GetTutorialManager()->IsIdle(); },
  };
  SetRewardNoticeHooks(&kTutorials);
  const std::vector<int> states = RunTower();
  // Taken out before the first check, so that these hooks do not stay behind for other tests
  // whatever the checks find.
  SetRewardNoticeHooks(nullptr);
  EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 6, 7, 8, 9, 11}));
  // The states are the same as for an ending without a tutorial, so the number and the idle state
  // are what show that tutorial 16 was started and has ended.
  EXPECT_EQ(GetTutorialManager()->GetNumber(), 16);
  EXPECT_TRUE(GetTutorialManager()->IsIdle());
  // 4 and 9 come with any ending after floor 50, as in the table above; 24 is the addition in this
  // run.
  EXPECT_EQ(qv::test::ModeRig::Granted(), (std::vector<int>{4, 9, 24}));
}

TEST_F(ModeFlowsTest, TowerSceneSetsThePartyAndTheFloorPickedInTheMenu) {
  ASSERT_NO_FATAL_FAILURE(Prepare({}, {}));
  // A party that differs from the expected one in size and members, so the checks fail if the mode
  // leaves it alone.
  SetPartySize(1);
  SetPartyMember(0, 5, true);
  g_mode_script = {{{3, 21}}, {{3, 21}}};
  RunTower();
  EXPECT_EQ(GetPartySize(), 2);
  EXPECT_EQ(GetPartyMemberId(0), 0);
  EXPECT_EQ(GetPartyMemberId(1), 1);
  EXPECT_EQ(GetTowerFloor(), 21);
  // Outcome 3 is no clear and no failure: back to the menu on its floor.
  EXPECT_EQ(g_story_run.log, (std::vector<std::string>{"tower 1 0", "stage ", "tower 21 0"}));
}

// ----------------------------------------------------------------- versus

TEST_F(ModeFlowsTest, VersusMenuMatchesScenesAndTheSaveQuestionFollowInOrder) {
  // The first value of a scripted menu run, as the versus menu reports it.
  constexpr int kMatch = 1, kStory = 2;
  // One scripted versus run. There is no state list here: the order is checked through the log,
  // and the number of menu loads shows how often the mode came back to the menu.
  struct Case {
    const char* what;
    std::vector<std::string> without;
    qv::test::ModeScript mode;
    qv::test::StoryScript story;
    std::vector<std::string> log;
    int menu_runs;  // times the menus were loaded
  };
  // A menu run's third value marks a won tournament, its fourth the entry. A win plays adv401 even
  // with entry 3 given; without a win, entry 3 plays adv505_n03_01. Entry 4 is within range but
  // has no row, so it gets no scene. In the match case, three matches with outcomes 1, 2 and 4
  // bring the menu back three times, and the fourth run, unscripted, ends the mode: menu_runs is
  // 4.
  const Case cases[] = {
      {"the menu's result 0 ends the mode", {}, {}, {}, {"versus start"}, 1},
      {"matches on colosseum00 resume after battle for outcomes 1 and 2, else after a story",
       {},
       {{{kMatch}, {kMatch}, {kMatch}}, {{1}, {2}, {4}}},
       {},
       {"versus start", "stage colosseum00", "versus battle 1", "stage colosseum00", "versus battle 2",
        "stage colosseum00", "versus story"},
       4},
      {"a match that does not load says why, then the menu comes back as after a retired match",
       {},
       {{{kMatch}}, {{6}}},
       {},
       {"versus start", "stage colosseum00", kLoadFaultNotice, "versus story"},
       2},
      {"a won tournament plays adv401 and asks; declined ends",
       {},
       {{{kStory, 0, true, 3}}},
       {{}, {}, {}, {0}},
       {"versus start", "scene adv401/0", "ask Save the tournament? 2"},
       1},
      {"a failed save asks again, then a save ends",
       {},
       {{{kStory, 0, true}}},
       {{}, {}, {}, {1, 1}, {false, true}},
       {"versus start", "scene adv401/0", "ask Save the tournament? 2", "save", "ask Save the tournament? 2",
        "save"},
       1},
      {"a won tournament without its scene goes to the question at once",
       {"adv401"},
       {{{kStory, 0, true}}},
       {{}, {}, {}, {0}},
       {"versus start", "ask Save the tournament? 2"},
       1},
      {"an entry's story scene, then the menu again",
       {},
       {{{kStory, 0, false, 3}}},
       {},
       {"versus start", "scene adv505_n03_01/0", "versus story"},
       2},
      {"entries 10 and over, below 0 or without a row go back without a scene",
       {},
       {{{kStory, 0, false, 12}, {kStory, 0, false, -1}, {kStory, 0, false, 4}, {kStory, 0, false, 100}}},
       {},
       {"versus start", "versus story", "versus story", "versus story", "versus story"},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Prepare(c.without, {}));
    g_mode_script = c.mode;
    g_story_script = c.story;
    ASSERT_TRUE(RunVersus());
    EXPECT_EQ(g_story_run.log, c.log);
    EXPECT_EQ(GetGameMode(), kGameModeVersus);
    // Three menus each time; released when the menu finishes and at the end.
    EXPECT_EQ(g_mode_run.loads, 3 * c.menu_runs);
    EXPECT_EQ(g_mode_run.binds, 3 * c.menu_runs);
    // The extra three are the release at the end, which comes even after the menus were released
    // on finishing. With 4 menu runs that makes 12 loads and 15 releases.
    EXPECT_EQ(g_mode_run.releases, 3 * c.menu_runs + 3);
  }
}

TEST_F(ModeFlowsTest, TheStandInMenusEndBothModesBackAtTheTitle) {
  ASSERT_NO_FATAL_FAILURE(Prepare({}, {}));
  SetFlowTasks(nullptr);
  EXPECT_EQ(RunTower(), (std::vector<int>{1, 2, 11}));
  EXPECT_TRUE(RunVersus());
  // Result 0 is the one that ends versus mode, as in the first case of the table above.
  EXPECT_EQ(GetVersusState().menu_result, 0);
}

}  // namespace
