// The story flow run on the frame threads with scripted scenes, world map,
// stages and movies (tests/flow/story_rig.h), over a scenario of our
// own; and its quest results and counters on the flags alone.
#include "flow/story_mode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "flow/flow_scenes.h"
#include "flow/story_rig.h"
#include "flow/story_scenario.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/save/save_requests.h"
#include "game/scenes/scenario_tables.h"
#include "game/scenes/scene_requests.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "support/scenario_rig.h"
#include "support/scenario_writer.h"
#include "system/name_hash.h"
#include "system/task.h"

namespace {

using qv::test::EventRowPlan;
using qv::test::FlagRowPlan;
using qv::test::g_story_run;
using qv::test::g_story_script;
using qv::test::InstalledScenario;
using qv::test::MapVisit;
using qv::test::QuestEventRowPlan;
using qv::test::QuestRowPlan;
using qv::test::ScenarioPlan;
using qv::test::StoryScenario;

using Flags = std::vector<std::pair<const char*, int>>;

// The notice of a stage that could not be loaded, as the scripted window
// logs it (kind 3).
constexpr const char* kLoadFaultNotice =
    "ask The stage cannot be played:\nthe stage package s.cat did not load: cut. 3";

// Each test gets a rig started afresh: frame threads, save sequencer, scripted tasks and windows,
// and an empty g_story_script and g_story_run. The tests then install a scenario and either run
// the whole story through RunStory or call a single function of the flow on flags set by hand.
class StoryModeTest : public ::testing::Test {
 protected:
  // Start uses ASSERT macros, which only return from Start itself; the wrapper makes SetUp fail as
  // well, so the test body is not run on a half-started rig.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(rig_.Start()); }
  void TearDown() override { rig_.Stop(); }

  // Checks just the flags listed, so a case has to name a flag with value 0 to show that it stayed
  // off. EXPECT lets one run report every wrong flag, each by its name.
  static void ExpectFlags(const Flags& flags) {
    for (const auto& [name, value] : flags) EXPECT_EQ(GetFlagValue(name), value) << name;
  }

  // RunStory is static and needs no instance. This member is here for Start and Stop, and it owns
  // the bytes of the text table that Start binds.
  qv::test::StoryRig rig_;
};

// ------------------------------------------------------------- the flow

TEST_F(StoryModeTest, ScenesMapsStagesAndMoviesFollowInOrder) {
  // One row is one whole story run, from the flags before it to the end signal.
  struct Case {
    const char* what;
    // 0 starts a new game with its openings, 1 continues at the hub.
    int32_t new_game;  // word 0
    // Picks which opening of a new game comes first: with 0 the first map asks for quest 0 in
    // dungeon 3, with 1 for quest 1 in dungeon 5.
    int32_t choice;    // word 1
    // A scene's own flag set here marks it as seen and keeps it out of the log: with ev_t4 and
    // ev_t5 on, a continued game opens with the map instead of those two scenes.
    Flags before;
    std::vector<std::string> without;  // rows left out
    // Braces follow StoryScript's order: visits, scene signals, outcomes, answers, saves, load
    // failures. A visit signalling 1 goes to its quest's stage, 2 to the free event ev_t6 and 3 to
    // the character event of its two ids. Once the visits run out the map signals -1, which is why
    // most logs end with one more "map 0 0 0" than the script has visits.
    qv::test::StoryScript script;
    // Compared whole and in order, so an extra or missing step fails as surely as a wrong one.
    std::vector<std::string> log;
    Flags after;
    // Null starts with no current mission. Only the last case sets one, so that a dungeon taken
    // from it by mistake would show up in place of the "map 1 -1 0" it expects.
    const char* mission = nullptr;  // the current mission at the start
  };
  // A stage that fails to load still uses up a visit. With one load failure, the first-quest case
  // needs three visits for two quests: q1_00 fails, q1_00 again, then q1_01. Its second try logs
  // no ev_t1, because the scripted scene set that flag on the first try.
  const Case cases[] = {
      {"a new game plays both openings, each with its first quest, then the opening movie",
       0,
       0,
       {},
       {},
       {{{1, "q1_00"}, {1, "q1_01"}}},
       {"scene adv000_1/4", "map 1 0 3", "scene ev_t1/0", "stage q1_00", "scene ev_t2/0", "scene ev_t3/0",
        "scene adv000_2/5", "map 1 1 5", "stage q1_01", "movie OPENING/OPENING", "scene ev_t4/0",
        "scene ev_t5/2", "map 0 0 0"},
       {{"q1_00", 1}, {"q1_01", 1}, {"OpeningMovie", 1}, {"Quest_Clear", 1}, {"Ending", 0}}},
      {"a new game whose openings have no rows skips their scenes",
       0,
       1,
       {},
       {"adv000_1", "adv000_2"},
       {{{1, "q1_01"}, {1, "q1_00"}}},
       {"map 1 1 5", "scene ev_t1/0", "stage q1_01", "scene ev_t2/0", "scene ev_t3/0", "map 1 0 3",
        "stage q1_00", "movie OPENING/OPENING", "scene ev_t4/0", "scene ev_t5/2", "map 0 0 0"},
       {{"q1_00", 1}, {"q1_01", 1}, {"OpeningMovie", 1}}},
      {"a continued game starts at the scene of timing bit 4, then the hub's quest",
       1,
       0,
       {{"q1_00", 1}, {"q1_01", 1}},
       {},
       {{{1, "q1_02"}}},
       {"scene ev_t4/0", "scene ev_t5/2", "map 0 0 0", "scene ev_t1/0", "stage q1_02", "scene ev_t2/0",
        "scene ev_t3/0", "map 0 0 0"},
       {{"q1_02", 1}, {"n08_Henshin", 1}, {"OpeningMovie", 0}}},
      {"clearing q3_06 plays the ending, then a failed save asks again and a no ends",
       1,
       0,
       {{"q1_00", 1}, {"q1_01", 1}, {"ev_t2", 1}},
       {},
       {{{1, "q3_06"}}, {}, {}, {1, 0}, {false}},
       {"scene ev_t4/0", "scene ev_t5/2", "map 0 0 0", "scene ev_t1/0", "stage q3_06",
        "movie ENDING/STAFFROLL", "scene ev_t3/0", "ask Save your progress? 2", "save",
        "ask Save your progress? 2"},
       {{"q3_06", 1}, {"Clear_Flag", 1}, {"Ending", 0}}},
      {"a save that succeeds ends the story without asking again",
       1,
       0,
       {{"q1_00", 1}, {"q1_01", 1}, {"ev_t2", 1}, {"ev_t3", 1}},
       {},
       {{{1, "q3_06"}}, {}, {}, {1}, {true}},
       {"scene ev_t4/0", "scene ev_t5/2", "map 0 0 0", "scene ev_t1/0", "stage q3_06",
        "movie ENDING/STAFFROLL", "ask Save your progress? 2", "save"},
       {{"Clear_Flag", 1}, {"Ending", 0}}},
      {"a scene that signals 7 leads to the ending movie",
       1,
       0,
       {{"q1_00", 1}, {"q1_01", 1}},
       {},
       {{{1, "q1_00"}}, {{"ev_t2", 7}}},
       {"scene ev_t4/0", "scene ev_t5/2", "map 0 0 0", "scene ev_t1/0", "stage q1_00", "scene ev_t2/0",
        "movie ENDING/STAFFROLL", "scene ev_t3/0", "map 0 0 0"},
       {{"Ending", 0}, {"Clear_Flag", 0}}},
      {"the hub's free and character events; ids past two digits find no row",
       1,
       0,
       {{"q1_00", 1}, {"q1_01", 1}, {"ev_t4", 1}, {"ev_t5", 1}},
       {},
       {{{2, ""}, {3, "", true, 3, 2}, {3, "", true, 100, 2}, {3, "", true, -3, 2}}},
       {"map 0 0 0", "scene ev_t6/0", "map 0 0 0", "scene adv507_n03_02/3", "map 0 0 0", "map 0 0 0",
        "map 0 0 0"},
       {{"adv507_n03_02", 1}, {"adv507_n100_02", 0}}},
      {"a failed quest records its failure and is not cleared",
       1,
       0,
       {{"q1_00", 1}, {"q1_01", 1}, {"ev_t4", 1}, {"ev_t5", 1}},
       {},
       {{{1, "q1_02"}}, {}, {{"q1_02", 2}}},
       {"map 0 0 0", "scene ev_t1/0", "stage q1_02", "scene ev_t2/0", "scene ev_t3/0", "map 0 0 0"},
       {{"Quest_Failed", 1}, {"Quest_Clear", 0}, {"q1_02", 0}, {"n08_Henshin", 0}}},
      {"a first quest whose stage does not load says why and goes back to its first-visit board",
       0,
       0,
       {},
       {},
       {{{1, "q1_00"}, {1, "q1_00"}, {1, "q1_01"}}, {}, {}, {}, {}, 1},
       {"scene adv000_1/4", "map 1 0 3", "scene ev_t1/0", "stage q1_00", kLoadFaultNotice, "map 1 0 3",
        "stage q1_00", "scene ev_t2/0", "scene ev_t3/0", "scene adv000_2/5", "map 1 1 5", "stage q1_01",
        "movie OPENING/OPENING", "scene ev_t4/0", "scene ev_t5/2", "map 0 0 0"},
       {{"q1_00", 1}, {"q1_01", 1}, {"OpeningMovie", 1}}},
      {"a hub's quest whose stage does not load applies no result and goes back to the hub",
       1,
       0,
       {{"q1_00", 1}, {"q1_01", 1}, {"ev_t4", 1}, {"ev_t5", 1}, {"Quest_Clear", 1}},
       {},
       {{{1, "q1_02"}}, {}, {{"q1_02", 2}}, {}, {}, 1},
       {"map 0 0 0", "scene ev_t1/0", "stage q1_02", kLoadFaultNotice, "map 0 0 0"},
       {{"Quest_Failed", 0}, {"Quest_Clear", 1}, {"q1_02", 0}, {"ev_t2", 0}}},
      {"a first quest without a row asks for no dungeon, not the current mission's",
       0,
       0,
       {},
       {"adv000_1", "adv000_2", "q1_00"},
       {{{1, "q1_01"}}},
       {"map 1 -1 0", "scene ev_t1/0", "stage q1_01", "scene ev_t2/0", "scene ev_t3/0",
        "movie OPENING/OPENING", "scene ev_t4/0", "scene ev_t5/2", "map 0 0 0"},
       {{"q1_01", 1}},
       "q3_06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Installed before the flags and the mission are set, since quest names are looked up in its
    // rows, and named so that it lives until the end of this pass.
    const InstalledScenario scenario(StoryScenario(c.without));
    for (const auto& [name, value] : c.before) SetFlagValue(name, value);
    g_story_script = c.script;
    // Puts the log and the visit, answer and save positions back to the start; otherwise a case
    // would read its script from where the last one stopped and add to the old log.
    g_story_run = qv::test::StoryRun{};
    // Set in every pass, with -1 for none, because the mission left by the case before would
    // otherwise carry over.
    SetCurrentMissionId(c.mission != nullptr ? FindQuestIndexByName(c.mission) : -1);
    // False means no end signal within 400 frames. The log would then be cut short, so the
    // assertion leaves the test, and the cases after this one do not run.
    ASSERT_TRUE(qv::test::StoryRig::RunStory(c.new_game, c.choice));
    EXPECT_EQ(g_story_run.log, c.log);
    ExpectFlags(c.after);
    // The task's end reset the save request.
    EXPECT_TRUE(GetSaveRequest()->IsIdle());
  }
}

TEST_F(StoryModeTest, TheStandInTasksTakeAContinuedGameBackToTheTitle) {
  // Each scene ends at once, and the world map goes back to the title.
  SetFlowTasks(nullptr);
  const InstalledScenario scenario(StoryScenario());
  ASSERT_TRUE(qv::test::StoryRig::RunStory(1, 0));
  // The last scene played was that of timing bit 5.
  EXPECT_STREQ(GetNextScriptName(), "ev_t5");
  // The same kind that the scripted runs log as "scene ev_t5/2".
  EXPECT_EQ(GetNextScriptKind(), 2);
}

TEST_F(StoryModeTest, TheStandInStageAndMovieEndOnTheirFirstFrame) {
  SetFlowTasks(nullptr);
  // No stage is played here, so the 7 read back at the end can only come from this tower floor.
  SetTowerFloor(7);
  for (const bool stage : {true, false}) {
    // StoryIdle does nothing, so a signal found on this root must come from the child started
    // below.
    CTask* root = TaskCreateRoot(&qv::test::StoryIdle);
    ASSERT_NE(stage ? StartFlowStage(root) : StartFlowMovie(root, "OPENING", "OPENING"), nullptr);
    // Done before the frame, as RunModeWhile does, because the child gets a single frame in which
    // to signal.
    TaskApplyPendingTree(root);
    TaskRunFrame();
    EXPECT_EQ(TaskGetSignal(root), 1u) << stage;
    TaskKill(root);
  }
  EXPECT_EQ(GetFlowStageOutcome(), 1);
  EXPECT_EQ(GetFlowStageFloor(), 7);
}

// ------------------------------------------------------ playing a scene

TEST_F(StoryModeTest, ANextSceneNameIsCutTo31Characters) {
  const std::string long_name(40, 'x');
  SetNextScriptName(long_name.c_str());
  EXPECT_EQ(std::string(GetNextScriptName()), long_name.substr(0, 31));
  // Null also drops the name set before, and reading it back gives an empty string, not null.
  SetNextScriptName(nullptr);
  EXPECT_STREQ(GetNextScriptName(), "");
}

// ------------------------------------------------------- quest results

TEST_F(StoryModeTest, QuestResultsByOutcomeAndQuest) {
  // ApplyQuestResult is called directly here, without tasks or frames, once for each row.
  struct Case {
    const char* what;
    const char* quest;  // the current mission; null for none
    // 1 is cleared and 2 failed; 3 stands for an outcome that is neither.
    int outcome;
    Flags before;
    Flags after;
    // 1 for a cleared quest other than q3_00; 0 for q3_00, for the other outcomes and with no
    // mission.
    int counter_b_rise;  // of both party members (3 and 5)
  };
  // Flags that must go off are put on beforehand, since a 0 that was there from the start would
  // prove nothing. In the same way Quest_Id starts at 77 in the last case, to show that it is not
  // written without a mission.
  const Case cases[] = {
      {"cleared",
       "q1_00",
       1,
       {{"Quest_Failed", 1}},
       {{"Quest_Clear", 1}, {"q1_00", 1}, {"Quest_Failed", 0}},
       1},
      {"failed",
       "q1_00",
       2,
       {{"Quest_Clear", 1}},
       {{"Quest_Failed", 1}, {"Quest_Clear", 0}, {"q1_00", 0}},
       0},
      {"another outcome only clears the result flags",
       "q1_00",
       3,
       {{"Quest_Clear", 1}, {"Quest_Failed", 1}, {"Ending", 1}},
       {{"Quest_Clear", 0}, {"Quest_Failed", 0}, {"Ending", 0}, {"q1_00", 0}},
       0},
      {"q3_00 closes its open flag and raises no counter",
       "q3_00",
       1,
       {{"Op_q3_00", 1}},
       {{"Op_q3_00", 0}, {"q3_00", 1}, {"Quest_Clear", 1}},
       0},
      {"q3_06 leads to the ending", "q3_06", 1, {}, {{"Ending", 1}, {"Clear_Flag", 1}}, 1},
      {"q1_02 and q1_03 set give the second forms",
       "q1_00",
       1,
       {{"q1_02", 1}, {"q1_03", 1}},
       {{"n08_Henshin", 1}, {"n09_Henshin", 1}, {"Clear_Flag", 0}},
       1},
      {"an irregular quest", "q2_irr", 1, {}, {{"Irregular_Quest", 1}, {"q2_irr", 1}}, 1},
      {"no current mission changes nothing",
       nullptr,
       1,
       {{"Quest_Clear", 1}, {"Quest_Failed", 1}, {"Ending", 1}, {"Quest_Id", 77}},
       {{"Quest_Clear", 1}, {"Quest_Failed", 1}, {"Ending", 1}, {"Quest_Id", 77}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const InstalledScenario scenario(StoryScenario());
    for (const auto& [name, value] : c.before) SetFlagValue(name, value);
    SetPartySize(2);
    SetPartyMember(0, 3, false);
    SetPartyMember(1, 5, true);
    // Set again in each pass, as the counters outlast a case. The two start values differ, so a
    // counter written to the wrong member shows.
    SetStoryCounterB(3, 2);
    SetStoryCounterB(5, 7);
    SetCurrentMissionId(c.quest != nullptr ? FindQuestIndexByName(c.quest) : -1);
    // The scripted stage_outcome hands this value out, so no stage has to run first.
    g_story_run.outcome = c.outcome;
    ApplyQuestResult();
    ExpectFlags(c.after);
    if (c.quest != nullptr) {
      // The flag holds the hash of the quest's name as a signed int; the cast lets hashes with the
      // top bit set compare equal.
      EXPECT_EQ(static_cast<uint32_t>(GetFlagValue("Quest_Id")), HashName(c.quest));
    }
    EXPECT_EQ(GetStoryCounterB(3), 2 + c.counter_b_rise);
    EXPECT_EQ(GetStoryCounterB(5), 7 + c.counter_b_rise);
    // Character 4 is not in the party, although the number lies between the two members, and must
    // keep the 0 it started with.
    EXPECT_EQ(GetStoryCounterB(4), 0);
  }
}

// ------------------------------------------------------ quest counters

TEST_F(StoryModeTest, CountersCountTheFixturesRowsAndOpenCharacterEvents) {
  const InstalledScenario scenario(StoryScenario());
  // Seen events are what the counters count: adv301_a and adv301_b bring adv301_Cnt to 2, and
  // adv304_b alone brings adv304_Cnt to 1.
  for (const char* seen :
       {"qe_1a", "qe_1b", "qe_3a", "qe_4b", "adv301_a", "adv301_b", "adv304_b", "adv3xx"}) {
    SetFlagValue(seen, 1);
  }
  // Character 2 just short of every threshold, 3 past the first of A and
  // that of B, 4 past both of A with its first event already on.
  SetStoryCounterA(2, 5);
  SetStoryCounterB(2, 3);
  // The thresholds are inclusive: 6 in A turns on Op_adv507_n03_00 where character 2's 5 does not,
  // and 4 in B turns on Op_adv507_n03_02 where 3 does not.
  SetStoryCounterA(3, 6);
  SetStoryCounterB(3, 4);
  // 12 reaches the second threshold of A, which 6 did not. B is left unset for this character, so
  // Op_adv507_n04_02 stays off.
  SetStoryCounterA(4, 12);
  // 3 and not 1, so that a second write of 1 by the update would be noticed.
  SetFlagValue("Op_adv507_n04_00", 3);
  UpdateQuestCounters();
  ExpectFlags({{"Irregular_ClearCnt", 2},
               {"Irregular_ChkCnt", 0},
               {"Pair_ClearCnt", 1},
               {"Skill_ClearCnt", 1},
               {"adv301_Cnt", 2},
               {"adv304_Cnt", 1},
               {"Op_adv507_n02_00", 0},
               {"Op_adv507_n02_01", 0},
               {"Op_adv507_n02_02", 0},
               {"Op_adv507_n03_00", 1},
               {"Op_adv507_n03_01", 0},
               {"Op_adv507_n03_02", 1},
               {"Op_adv507_n04_00", 3},  // left on, not written again
               {"Op_adv507_n04_01", 1},
               {"Op_adv507_n04_02", 0}});
}

}  // namespace
