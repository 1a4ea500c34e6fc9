// The flows with the tasks and menus the program registers: the story
// scenes as they stand take a continued story to the world-map hub, the
// tower top and the versus menu open and wait for the player.
#include <gtest/gtest.h>

#include <optional>

#include "app/app.h"
#include "app/menu_objects.h"
#include "flow/flow_scenes.h"
#include "flow/mode_rig.h"
#include "flow/story_mode.h"
#include "flow/story_rig.h"
#include "flow/story_scenario.h"
#include "flow/tower_mode.h"
#include "flow/versus_mode.h"
#include "front/vs_menu.h"
#include "game/progress.h"
#include "game/scenes/scene_requests.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "menu/tower/tower_menu.h"
#include "menu/world/world_map.h"
#include "stage/scene/action_scene.h"
#include "support/scenario_rig.h"
#include "system/task.h"

namespace {

using qv::test::InstalledScenario;

class StoryOwnersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(rig_.Start());
    ConstructMenuObjects();
    RegisterFlowTasks();
  }
  void TearDown() override {
    rig_.Stop();
    DestroyMenuObjects();
  }

  qv::test::StoryRig rig_;
};

// The hub's step that waits for its widgets to have opened.
constexpr uint32_t kWaitHubOpen = 6;

TEST_F(StoryOwnersTest, TheOwnersTasksTakeAContinuedGameToTheWorldMapHub) {
  // Each scene ends at once; the world-map hub then loads and opens, and
  // waits for its widgets to show (this rig has no package of them), so the
  // story does not end by itself.
  const InstalledScenario scenario(qv::test::StoryScenario());
  const int32_t words[16] = {1, 0};
  bool at_hub = false;
  EXPECT_FALSE(qv::test::StoryRig::RunMode(
      &StoryModeStep, words, 400, [&] { at_hub = at_hub || GetWorldMapSceneState().step == kWaitHubOpen; }));
  EXPECT_TRUE(at_hub) << "the hub stands at step " << GetWorldMapSceneState().step;
  // The last scene played was that of timing bit 5.
  EXPECT_STREQ(GetNextScriptName(), "ev_t5");
  EXPECT_EQ(GetNextScriptKind(), 2);
}

TEST_F(StoryOwnersTest, TheOwnersStageIsTheActionSceneWithTheScreenCopyAround) {
  // The stage plays until a game state leaves it; killing it ends the
  // screen copy with it.
  SetCrossFadeTexturePhase(0);
  SetTowerFloor(7);
  CTask* root = TaskCreateRoot(&qv::test::StoryIdle);
  ASSERT_NE(StartFlowStage(root), nullptr);
  TaskApplyPendingTree(root);
  TaskRunFrame();
  TaskRunFrame();
  EXPECT_EQ(TaskGetSignal(root), 0u);
  EXPECT_EQ(GetCrossFadeTexturePhase(), 1);
  EXPECT_EQ(ActionScene::GetFloor(), 7);
  TaskKill(root);
  EXPECT_EQ(GetCrossFadeTexturePhase(), 0);
}

TEST(ModeOwnersTest, TheTowerTopAndTheVersusMenuWaitForThePlayer) {
  qv::test::ModeRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());
  ConstructMenuObjects();
  RegisterFlowTasks();
  ResetGameData(0);
  ResetSessionState();
  {
    const InstalledScenario scenario(qv::test::ModeScenario());
    // The tower top is the program's own: opened on the tower's scene
    // state, it runs its opening (without a package, at once) and then
    // takes input; with none it stays open.
    std::vector<int> states;
    bool idle = false;
    const int32_t words[16] = {};
    EXPECT_FALSE(qv::test::StoryRig::RunMode(&TowerModeStep, words, 400, [&] {
      const int state = GetTowerState().state;
      if (states.empty() || states.back() != state) states.push_back(state);
      idle = idle || (GetTowerMenu()->GetStep() == 8 && !GetTowerMenu()->IsClosed());
    }));
    EXPECT_EQ(states, (std::vector<int>{1, 2}));
    EXPECT_TRUE(idle) << "the top reached its idle step";
    // The versus menu is the program's own as well: started, it shows its
    // opening and waits for the player.
    EXPECT_FALSE(qv::test::RunVersus());
    EXPECT_TRUE(GetVsMenu()->IsRunning());
    EXPECT_FALSE(GetVsMenu()->IsFinished());
  }
  rig.Stop();
  DestroyMenuObjects();
}

}  // namespace
