// A walk through the booted program, in process, from the title into the
// first quest and back: keys from a scripted source on a frame clock of one
// period a frame. Each stage runs frames until its screen is ready, within
// a bound, and fails naming the step it waited in (the mode, the story's
// step and the hub's step).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "e2e/walk_support.h"
#include "flow/game_flow.h"
#include "front/front_scenes.h"
#include "front/title_ui.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "graphics/screen/screen_fade.h"
#include "menu/char_sel_menu.h"
#include "menu/world/quest_board.h"
#include "menu/world/sound_top.h"
#include "menu/world/world_map.h"
#include "menu/world/world_ui.h"
#include "platform/window/key_codes.h"
#include "sound/sound_front.h"
#include "stage/scene/action_scene.h"
#include "support/quest_ui_writer.h"
#include "support/world_ui_writer.h"
#include "system/task.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_manager.h"

namespace {

using qv::platform::kKeyDown;
using qv::platform::kKeyK;
using qv::platform::kKeyL;
using qv::platform::kKeyLeft;

using qv::test::CountPresented;
using qv::test::WalkRig;

// A new game from the title: the story's opening scene is read page by
// page with K; then the first visit to the hub opens the board of "q1_00"
// at once; its party page takes character 0 and the quest starts.
// After the stage, the next hub is a normal one: its tutorial shows first;
// the sound test opens, plays the title's music and closes with it playing
// on; cancel asks "TITLE_BACK_CONFIRM", and "yes" leads back to the title.
TEST(WalkTest, ANewGameReachesTheFirstQuestAndComesBackToTheTitle) {
  WalkRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());

  ASSERT_NO_FATAL_FAILURE(rig.StartNewGame());

  // The first visit: a direct hub on the board of "q1_00", the map hidden.
  const int first_quest = FindQuestIndexByName("q1_00");
  ASSERT_GE(first_quest, 0);
  ASSERT_NO_FATAL_FAILURE(rig.ReachFirstBoard());
  EXPECT_TRUE(GetQuestInfoTop()->IsDirect());
  EXPECT_EQ(GetCurrentMissionId(), first_quest);
  EXPECT_EQ(GetQuestInfoTop()->GetQuestAt(GetQuestInfoTop()->GetCursor()), first_quest);
  EXPECT_EQ(rig.hub_steps_.count(kWorldMapHubStep), 0u) << "a direct hub goes straight to the board";
  // The map stays hidden.
  EXPECT_EQ(CountPresented(qv::test::kWorldMapColour), 0) << "the map is hidden";

  // The party page's notice "Chara_Sel", then character 0 and the start.
  ASSERT_NO_FATAL_FAILURE(rig.TakeQuestWithCharacterZero());
  EXPECT_EQ(GetWorldMapSceneState().exit_value, kWorldMapQuest);
  EXPECT_EQ(GetPartySize(), 1);
  EXPECT_EQ(GetPartyMemberId(0), 0);

  // The story runs the quest's stage, which the test ends cleared.
  ASSERT_NO_FATAL_FAILURE(rig.ClearFirstStageOnceItPlays());
  EXPECT_EQ(GetCurrentMissionId(), first_quest);

  // The next hub is a normal entry: tutorial 5 shows, and is closed.
  ASSERT_NO_FATAL_FAILURE(rig.ReachNormalHubTutorial());
  EXPECT_EQ(GetTutorialManager()->GetNumber(), kWorldMapTutorial);
  EXPECT_EQ(rig.hub_steps_.count(9), 1u) << "the entry checks ran";
  ASSERT_NO_FATAL_FAILURE(rig.CloseTutorial());
  EXPECT_TRUE(IsTutorialSeen(kWorldMapTutorial));
  EXPECT_GT(CountPresented(qv::test::kWorldMapColour), 1000) << "the map shows at the hub";
  EXPECT_STREQ(GetCurrentBgmName(), kWorldMapMusic);

  // The sound test: down three times and decide; decide plays entry 0, the
  // title's music; cancel closes it and the music plays on at the hub.
  for (int i = 0; i < 3; ++i) rig.TapAndSettle(kKeyDown);
  EXPECT_EQ(GetWorldUi()->GetMenuEntry(), 3);
  rig.TapAndSettle(kKeyK, 1);
  ASSERT_TRUE(rig.Until([] { return GetSoundTop()->GetWindowState() == CSoundTop::kOpen; }, 600))
      << "the sound test: " << WalkRig::Where();
  rig.Reached("the sound test");
  for (int i = 0; i < 10; ++i) rig.RunOneFrame();
  EXPECT_GT(CountPresented(qv::test::kSoundWindowColour), 1000) << "the sound test's window shows";
  ASSERT_EQ(GetSoundTop()->GetCursor(), 0);
  rig.TapAndSettle(kKeyK, 75);
  EXPECT_TRUE(GetSoundTop()->IsPlaying());
  EXPECT_STREQ(GetCurrentBgmName(), "001_Title");
  rig.TapAndSettle(kKeyL, 1);
  ASSERT_TRUE(rig.Until([] { return WalkRig::HubStep() == kWorldMapHubStep; }, 600))
      << "back from the sound test: " << WalkRig::Where();
  rig.Reached("back from the sound test");
  EXPECT_EQ(rig.hub_steps_.count(30), 1u) << "the sound test ran";
  EXPECT_STREQ(GetCurrentBgmName(), "001_Title");
  for (int i = 0; i < 30; ++i) rig.RunOneFrame();

  // Cancel: the question, left onto "yes", decide; the hub ends with -1
  // and the title starts again.
  rig.TapAndSettle(kKeyL, 20);
  ASSERT_EQ(WalkRig::HubStep(), 11u) << "the back question: " << WalkRig::Where();
  ASSERT_FALSE(IsMessageWinClosed());
  rig.TapAndSettle(kKeyLeft, 4);
  rig.TapAndSettle(kKeyK, 1);
  ASSERT_TRUE(rig.UntilMode(kModeTitle, 900)) << "back to the title: " << WalkRig::Where();
  EXPECT_EQ(GetWorldMapSceneState().exit_value, kWorldMapToTitle);
  // Every hub starts with the party cleared; the quest's party was the
  // one checked above.
  EXPECT_EQ(GetPartySize(), 0);
}

}  // namespace
