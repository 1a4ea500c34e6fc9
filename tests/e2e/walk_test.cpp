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
#include "game/flag_store.h"
#include "game/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/device/device.h"
#include "graphics/renderer.h"
#include "graphics/screen_fade.h"
#include "menu/char_sel_menu.h"
#include "menu/quest_board.h"
#include "menu/sound_top.h"
#include "menu/world_map.h"
#include "menu/world_ui.h"
#include "platform/window/key_codes.h"
#include "sound/sound_front.h"
#include "stage/scene/action_scene.h"
#include "support/quest_ui_writer.h"
#include "support/world_ui_writer.h"
#include "system/task.h"
#include "ui/message_window.h"
#include "ui/tutorial_manager.h"

namespace {

using qv::platform::kKeyDown;
using qv::platform::kKeyK;
using qv::platform::kKeyL;
using qv::platform::kKeyLeft;

using qv::test::CountPresented;
using qv::test::WalkRig;

// A new game from the title: the first visit to the hub opens the board of
// "q1_00" at once; its party page takes character 0 and the quest starts.
// After the stage, the next hub is a normal one: its tutorial shows first;
// the sound test opens, plays the title's music and closes with it playing
// on; cancel asks "TITLE_BACK_CONFIRM", and "yes" leads back to the title.
TEST(WalkTest, ANewGameReachesTheFirstQuestAndComesBackToTheTitle) {
  WalkRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());

  // The title: press start, the story entry, a new game, the first choice.
  ASSERT_TRUE(rig.Until([] { return GetTitleSceneState().step == 18 && IsScreenFadeInDone(); }))
      << "press start: " << WalkRig::Where();
  rig.Tap(kKeyK);
  ASSERT_TRUE(rig.Until([] { return GetTitleUi()->GetFrame()->IsInLoopClip(); }))
      << "title menu: " << WalkRig::Where();
  rig.Reached("the title menu");
  for (int i = 0; i < 3; ++i) rig.TapAndSettle(kKeyK);
  ASSERT_TRUE(rig.UntilMode(kModeStory, 600)) << "story mode: " << WalkRig::Where();
  rig.Reached("story mode");

  // The first visit: a direct hub on the board of "q1_00", the map hidden.
  const int first_quest = FindQuestIndexByName("q1_00");
  ASSERT_GE(first_quest, 0);
  ASSERT_TRUE(rig.Until([] { return WalkRig::HubStep() == 18 && GetQuestInfoTop()->IsActive(); }, 3000))
      << "the first hub's board: " << WalkRig::Where();
  rig.Reached("the first hub's board");
  EXPECT_TRUE(GetQuestInfoTop()->IsDirect());
  EXPECT_EQ(GetCurrentMissionId(), first_quest);
  EXPECT_EQ(GetQuestInfoTop()->GetQuestAt(GetQuestInfoTop()->GetCursor()), first_quest);
  EXPECT_EQ(rig.hub_steps_.count(kWorldMapHubStep), 0u) << "a direct hub goes straight to the board";
  // The map stays hidden.
  EXPECT_EQ(CountPresented(qv::test::kWorldMapColour), 0) << "the map is hidden";

  // The party page's notice "Chara_Sel", closed with K; then character 0
  // and the start.
  ASSERT_TRUE(rig.Until([] { return !IsMessageWinClosed(); }, 600)) << "the notice: " << WalkRig::Where();
  ASSERT_TRUE(rig.TapUntil(kKeyK, [] { return IsMessageWinClosed(); }))
      << "notice closed: " << WalkRig::Where();
  // The loads behind the party page run on their own thread: the picks
  // wait until the character select takes input.
  ASSERT_TRUE(rig.Until(
      [] { return GetCharSelMenu()->IsActive() && GetCharSelMenu()->GetState() == CMenuCharSel::kRunning; },
      600))
      << "the character select: " << WalkRig::Where();
  ASSERT_TRUE(rig.TapUntil(
      kKeyK,
      [] {
        return GetCharSelMenu()->GetPickedCount() >= 1 || !GetQuestInfoTop()->IsActive() ||
               !WalkRig::HubRunning();
      },
      10))
      << "the pick: " << WalkRig::Where();
  // The select's closing clip runs on the display's pace.
  ASSERT_TRUE(rig.TapUntil(
      kKeyK, [] { return !GetQuestInfoTop()->IsActive() || !WalkRig::HubRunning(); }, 50))
      << "the quest accepted: " << WalkRig::Where();
  ASSERT_TRUE(rig.Until([] { return !WalkRig::HubRunning(); }, 600)) << "the hub's end: " << WalkRig::Where();
  rig.Reached("the first hub's end");
  EXPECT_EQ(GetWorldMapSceneState().exit_value, kWorldMapQuest);
  EXPECT_EQ(GetPartySize(), 1);
  EXPECT_EQ(GetPartyMemberId(0), 0);

  // The story runs the quest's stage. Once it plays, the test ends it
  // cleared, and takes the other opening's quest as done so that the story
  // comes back to a normal hub.
  // Decide every 20 frames, as a player confirms the stage's loading screen.
  int frame = 0;
  ASSERT_TRUE(rig.Until(
      [&] {
        if (frame % 20 == 0) rig.source_.PressKey(kKeyK);
        if (frame % 20 == 3) rig.source_.ReleaseKey(kKeyK);
        ++frame;
        return ActionScene::GetMainStep() == ActionScene::kMainPlay;
      },
      3000))
      << "the stage's play: " << WalkRig::Where();
  rig.source_.ReleaseKey(kKeyK);
  rig.Reached("the stage's play");
  EXPECT_EQ(GetCurrentMissionId(), first_quest);
  SetFlagValue("q1_01", 1);
  ActionScene::SetOutcome(kStageCleared);
  ActionScene::SetMainStep(ActionScene::kMainLeave);

  // The next hub is a normal entry: tutorial 5 shows, and is closed.
  rig.hub_steps_.clear();
  // The entry checks' notices (the quests the clear opened) are read and
  // closed with K.
  ASSERT_TRUE(rig.Until(
      [&] {
        if (WalkRig::HubStep() == 8 && !IsMessageWinClosed()) {
          for (int i = 0; i < 30; ++i) rig.RunOneFrame();
          rig.Tap(kKeyK);
        }
        return WalkRig::HubStep() == kWorldMapHubStep;
      },
      4000))
      << "the second hub: " << WalkRig::Where();
  rig.Reached("the second hub");
  ASSERT_TRUE(rig.Until([] { return !GetTutorialManager()->IsIdle(); }, 300))
      << "tutorial 5: " << WalkRig::Where();
  EXPECT_EQ(GetTutorialManager()->GetNumber(), kWorldMapTutorial);
  EXPECT_EQ(rig.hub_steps_.count(9), 1u) << "the entry checks ran";
  ASSERT_TRUE(rig.TapUntil(
      kKeyK, [] { return GetTutorialManager()->IsIdle(); }, 30))
      << "tutorial closed: " << WalkRig::Where();
  for (int i = 0; i < 30; ++i) rig.RunOneFrame();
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
