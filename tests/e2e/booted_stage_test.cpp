// A stage started in the booted program as its --stage option starts it:
// the fixture runs frames until the title, starts the stage of a QUEST row
// and then reads the stage's state frame by frame.
#include <gtest/gtest.h>

#include <vector>

#include "app/test_stage.h"
#include "chara/story_playable.h"
#include "flow/game_flow.h"
#include "game/session_state.h"
#include "input/input_pad.h"
#include "platform/window/scripted_input.h"
#include "stage/hud/act_ui_ctrl.h"
#include "stage/hud/pause_menu.h"
#include "stage/player_manager.h"
#include "stage/scene/action_scene.h"
#include "support/booted_game.h"
#include "system/task.h"

namespace {

using qv::test::BootedGame;

// Frames until the stage's main step is `step`, tapping the decide key
// every 20 frames as a player confirms the stage's loading screen; -1 when
// it is not reached within `limit` frames.
int FramesUntilMainStep(BootedGame& game, qv::platform::ScriptedInputSource& source, int step, int limit) {
  int32_t keys[kKeySlotCount] = {};
  EXPECT_TRUE(GetActionKeys(10, keys));  // decide
  for (int i = 0; i < limit; ++i) {
    if (ActionScene::GetMainStep() == step) return i;
    if (i % 20 == 0) source.PressKey(keys[0]);
    if (i % 20 == 3) source.ReleaseKey(keys[0]);
    if (!game.RunFrame()) return -1;
  }
  return -1;
}

struct ScriptedKeys {
  ScriptedKeys() { qv::platform::SetInputSourceForTesting(&source); }
  ~ScriptedKeys() { qv::platform::SetInputSourceForTesting(nullptr); }
  qv::platform::ScriptedInputSource source;
};

TEST(BootedStageTest, TheFirstQuestRowsStageLoadsAndPlaysAfterTheTitle) {
  ScriptedKeys keys;
  BootedGame game;
  ASSERT_NO_FATAL_FAILURE(game.Boot());
  EXPECT_EQ(ActionScene::GetMainStep(), -1);
  ASSERT_NO_FATAL_FAILURE(game.StartStage(0));
  // Set up as the story flow sets it up.
  EXPECT_EQ(GetGameMode(), kGameModeStory);
  EXPECT_EQ(GetCurrentMissionId(), 0);
  EXPECT_EQ(GetPartySize(), 1);
  EXPECT_EQ(GetPartyMemberId(0), 0);
  // The load behind the loading screen ends in play (main step 4), which
  // goes on frame after frame, alone: the title has ended.
  ASSERT_GE(FramesUntilMainStep(game, keys.source, 4, 1200), 0) << "main step " << ActionScene::GetMainStep();
  EXPECT_EQ(TaskGetChild(GetModeTask())->next.sibling.load(), nullptr);
  // No game state has set an outcome yet: the program's first stage reads 3.
  EXPECT_EQ(ActionScene::GetOutcome(), 3);
  game.RunFrames(30);
  EXPECT_EQ(ActionScene::GetMainStep(), 4);
  EXPECT_EQ(GetTestStageStatus(), TestStageStatus::kRunning);
}

// One tap a few frames long towards declining the continue prompt while it
// waits: right onto "no", then decide.
void TapTowardsDeclining(qv::platform::ScriptedInputSource& source, int* held, int32_t* held_key) {
  if (*held > 0) {
    if (--*held == 0) source.ReleaseKey(*held_key);
    return;
  }
  const CContinuePrompt* prompt = ActUiCtrl::GetContinuePrompt();
  if (ActUiCtrl::GetState() != 2 || prompt == nullptr || prompt->IsDone()) return;
  int32_t decide[kKeySlotCount] = {};
  EXPECT_TRUE(GetActionKeys(10, decide));
  *held_key = prompt->GetCursor() == 0 ? qv::platform::kKeyRight : decide[0];
  source.PressKey(*held_key);
  *held = 3;
}

// Once play has started the party's only member is downed: play ends in a
// game over. Outside the first mission the player declines the continue
// prompt and the stage leaves lost; in the first mission it restarts at once.
TEST(BootedStageTest, AGameOverLeavesLostOrRestartsTheFirstMission) {
  struct Case {
    int row;
    bool ends;
  };
  const Case cases[] = {{52, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ScriptedKeys keys;
    BootedGame game;
    ASSERT_NO_FATAL_FAILURE(game.Boot());
    ASSERT_NO_FATAL_FAILURE(game.StartStage(c.row));
    ASSERT_GE(FramesUntilMainStep(game, keys.source, 4, 1200), 0);
    std::vector<int> states;
    bool restarted = false;
    bool downed = false;
    int held = 0;
    int32_t held_key = 0;
    for (int i = 0; i < 1200 && GetTestStageStatus() == TestStageStatus::kRunning; ++i) {
      const int state = ActionScene::GetGameState();
      CStoryPlayable* lead = PlayerManager::GetLeadCharacter();
      if (!downed && ActionScene::GetMainStep() == 4 && state == 1 && lead != nullptr) {
        lead->SetHp(0.0f);
        lead->bDefeatedMark = 1;
        downed = true;
      }
      if (ActionScene::GetMainStep() == 4 && (states.empty() || states.back() != state))
        states.push_back(state);
      if (ActionScene::GetMainStep() == ActionScene::kMainRestart) restarted = true;
      TapTowardsDeclining(keys.source, &held, &held_key);
      ASSERT_TRUE(game.RunFrame());
    }
    ASSERT_GE(states.size(), 4u);
    EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + 4), (std::vector<int>{0, 1, 10, 3}));
    if (c.ends) {
      EXPECT_EQ(states.size(), 4u);
      EXPECT_EQ(GetTestStageStatus(), TestStageStatus::kEnded);
      EXPECT_EQ(GetTestStageOutcome(), kStageLost);
      EXPECT_FALSE(restarted);
    } else {
      EXPECT_TRUE(restarted);
      EXPECT_EQ(GetTestStageStatus(), TestStageStatus::kRunning);
    }
  }
}

TEST(BootedStageTest, AMissingQuestRowStartsNoStage) {
  BootedGame game;
  ASSERT_NO_FATAL_FAILURE(game.Boot());
  ArmTestStage(4000);
  for (int i = 0; i < 1200 && GetTestStageStatus() == TestStageStatus::kArmed; ++i)
    ASSERT_TRUE(game.RunFrame());
  EXPECT_EQ(GetTestStageStatus(), TestStageStatus::kNoSuchRow);
  game.RunFrames(10);
  EXPECT_EQ(ActionScene::GetMainStep(), -1);
}

}  // namespace
