// The stage's frame on its own threads, for the ThreadSanitizer run: the
// booted program plays the test data's stage on its own pacing, not the
// fixed step, so that the world's job runs on the job pool and the draw
// callbacks on DispThread beside MainThread's next frame, as for a player.
// The lead walks while the key bound to the left stick's up is held, which
// only the world's job moves it by.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "app/test_stage.h"
#include "chara/character/character.h"
#include "input/input_pad.h"
#include "platform/window/key_codes.h"
#include "platform/window/scripted_input.h"
#include "stage/party/player_manager.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/stage_world.h"
#include "support/booted_game.h"
#include "system/task.h"

namespace {

using qv::test::BootedGame;

struct ScriptedKeys {
  ScriptedKeys() { qv::platform::SetInputSourceForTesting(&source); }
  ~ScriptedKeys() { qv::platform::SetInputSourceForTesting(nullptr); }
  qv::platform::ScriptedInputSource source;
};

constexpr int kPlayState = 1;

TEST(BootedStageThreadsTest, TheStagePlaysOnItsThreadsWhileTheLeadWalks) {
  ScriptedKeys keys;
  BootedGame game;
  qv::test::BootOptions options;
  options.fixed_step = false;
  options.stage = 0;
  ASSERT_NO_FATAL_FAILURE(game.Boot(options));
  ASSERT_NO_FATAL_FAILURE(game.StartStage(0));
  // The decide key now and then, as a player confirms the loading screen,
  // until play (main step 4, game state 1) follows the intro.
  int32_t decide[kKeySlotCount] = {};
  ASSERT_TRUE(GetActionKeys(10, decide));
  int frames = 0;
  for (; frames < 2000; ++frames) {
    if (ActionScene::GetMainStep() == ActionScene::kMainPlay && GetStageWorld().state.load() == kPlayState)
      break;
    if (frames % 20 == 0) keys.source.PressKey(decide[0]);
    if (frames % 20 == 3) keys.source.ReleaseKey(decide[0]);
    ASSERT_TRUE(game.RunFrame()) << "the game quit at frame " << frames;
  }
  ASSERT_LT(frames, 2000) << "no play; main step " << ActionScene::GetMainStep() << ", state "
                          << GetStageWorld().state.load();
  keys.source.ReleaseKey(decide[0]);

  CCharacter* lead = PlayerManager::GetLeadCharacterBase();
  ASSERT_NE(lead, nullptr);
  Float4 from{};
  ASSERT_TRUE(lead->GetPosition(&from));
  const uint64_t main_before = MainThreadFrames();
  const uint64_t disp_before = DispThreadFrames();
  keys.source.PressKey(qv::platform::kKeyW);
  for (int i = 0; i < 120; ++i) ASSERT_TRUE(game.RunFrame()) << "the game quit in play at frame " << i;
  keys.source.ReleaseKey(qv::platform::kKeyW);
  game.RunFrame();

  EXPECT_EQ(ActionScene::GetMainStep(), ActionScene::kMainPlay);
  EXPECT_EQ(GetTestStageStatus(), TestStageStatus::kRunning);
  EXPECT_GE(MainThreadFrames() - main_before, 121u);
  EXPECT_GE(DispThreadFrames() - disp_before, 120u) << "the draw callbacks' thread fell behind";
  Float4 to{};
  ASSERT_TRUE(lead->GetPosition(&to));
  EXPECT_GT(std::hypot(to.x - from.x, to.z - from.z), 50.0f) << "the lead did not walk";
}

}  // namespace
