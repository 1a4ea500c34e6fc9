// A walk through versus mode in the booted program, in process: from the
// title's versus entry, with the mode open and a saved slot, through a
// whole tournament to the champion and back to the title. Keys come from
// the scripted source on the rig's frame clock; the bracket and the
// champion screen are read back from the presented frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e/walk_support.h"
#include "flow/game_flow.h"
#include "front/front_scenes.h"
#include "front/title_ui.h"
#include "front/vs_menu.h"
#include "front/vs_tournament.h"
#include "game/progress/flag_store.h"
#include "game/progress/unlocks.h"
#include "graphics/screen/screen_fade.h"
#include "platform/core/user_paths.h"
#include "platform/window/key_codes.h"
#include "stage/scene/action_scene.h"
#include "support/test_data_folder.h"
#include "support/vsmode_writer.h"
#include "system/achievements.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_manager.h"

namespace {

using qv::platform::kKeyDown;
using qv::platform::kKeyK;
using qv::platform::kKeyL;

using qv::test::WalkRig;

int VsStep() {
  CVsMenuTop* menu = GetVsMenu();
  return menu != nullptr && menu->IsRunning() ? menu->GetStep() : -1;
}

std::string VsWhere() { return WalkRig::Where() + ", versus step " + std::to_string(VsStep()); }

int Presented(const qv::test::VsRgba& c) { return qv::test::CountPresented(c); }

// The title's versus entry loads slot 1 and starts versus mode; the
// opening card, the first difficulty, the random draw, character 0, the
// draw accepted and the start. Computer matches are decided on their own;
// the player's matches run through the stage, which the walk ends won.
// After the final the champion screen and its talk run; with "adv401" clear
// the flow plays or skips that scene, asks "SAVE_CONFIRM_VS", and "no"
// returns to the title.
TEST(VersusWalkTest, AWholeTournamentFromTheTitleToTheChampion) {
  WalkRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());
  SetFlagValue("VSMode", 1);
  std::string error;
  ASSERT_TRUE(qv::test::WriteTestSaveSlot(qv::platform::UserDataFolder(), 1, &error)) << error;

  // The title: press start, down to the versus entry, decide; the save and
  // load window on the slots: "FILE 01" and "yes".
  ASSERT_NO_FATAL_FAILURE(rig.ReachTitleMenu());
  rig.TapAndSettle(kKeyDown);
  rig.TapAndSettle(kKeyK, 60);
  ASSERT_TRUE(rig.TapUntil(
      kKeyK, [&] { return GetCurrentMode() == kModeVersus; }, 40))
      << "versus mode: " << WalkRig::Where();
  rig.Reached("versus mode");

  // The tournament, on the keys each screen wants, 12 frames apart.
  int bracket_lines = -1, bracket_player = -1, champion = -1;
  int stages = 0;
  bool save_asked = false;
  int frame = 0;
  const bool ended = rig.Until(
      [&] {
        ++frame;
        if (GetCurrentMode() == kModeTitle) return true;
        if (ActionScene::GetMainStep() == ActionScene::kMainPlay) {
          ++stages;
          ActionScene::SetOutcome(kStageCleared);
          ActionScene::SetMainStep(ActionScene::kMainLeave);
          return false;
        }
        if (frame % 12 != 0) return false;
        const int step = VsStep();
        CVsMenuTop* menu = GetVsMenu();
        // The drawn bracket and the champion screen are read back before
        // the walk moves on from them.
        // The draw is taken by a key in the frame it is made: no key then.
        if (step == 20) return false;
        if (step == 21 && bracket_lines < 0) {
          if (!menu->GetBracket()->IsInLoopClip()) return false;
          bracket_lines = Presented(qv::test::kVsLineColour);
          bracket_player = Presented(qv::test::kVsIconColour(0));
        }
        if (step == 40 && champion < 0) {
          if (!menu->GetChamp()->IsInLoopClip()) return false;
          champion = Presented(qv::test::kVsIconColour(0));
        }
        if (!GetTutorialManager()->IsIdle()) {
          rig.Tap(kKeyK);
        } else if (!IsMessageWinClosed()) {
          // The only question on this walk is the flow's save question.
          save_asked = save_asked || step < 0;
          rig.Tap(kKeyL);
        } else if (step == 6 && menu->GetMethodMenu()->GetChoice() == 0) {
          rig.Tap(kKeyDown);
        } else {
          rig.Tap(kKeyK);
        }
        return false;
      },
      25000);
  ASSERT_TRUE(ended) << "back to the title: " << VsWhere();
  rig.Reached("back at the title");

  EXPECT_EQ(GetVsChoices().vsDifficulty, 0);
  EXPECT_EQ(GetVsChoices().vsEntryMethod, 1);
  EXPECT_EQ(GetVsChoices().vsPlayerChara, 0);
  EXPECT_EQ(GetVsTournament().round, kVsRounds);
  EXPECT_EQ(stages, 4) << "the player's four matches ran through the stage";
  EXPECT_TRUE(save_asked) << "the flow asked the save question";
  EXPECT_TRUE(IsVersusChampionBit(0));
  EXPECT_TRUE(IsAchievementUnlocked(8));
  // The bracket: its lines lit and the player's icon; the champion screen:
  // the player's portrait, far larger than the icon.
  EXPECT_GT(bracket_lines, 100);
  EXPECT_GT(bracket_player, 50);
  EXPECT_GT(champion, 10 * bracket_player);
}

}  // namespace
