// The tower walk through the booted program, in process: the title's tower
// entry with "TowerMode" set and a saved slot, the tower top's opening,
// its tutorial, a floor and a character picked, the battle cleared, the
// top reopened on that floor, and back to the title. Keys come from a
// scripted source on a frame clock of one period a frame; each stage runs
// frames until its screen is ready, within a bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "e2e/walk_support.h"
#include "flow/game_flow.h"
#include "flow/tower_mode.h"
#include "front/front_scenes.h"
#include "front/title_ui.h"
#include "game/progress.h"
#include "game/progress/flag_store.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "menu/char_sel_menu.h"
#include "menu/tower/tower_menu.h"
#include "platform/core/user_paths.h"
#include "platform/window/key_codes.h"
#include "stage/scene/action_scene.h"
#include "support/test_data_folder.h"
#include "support/tower_ui_writer.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_manager.h"

namespace {

using qv::platform::kKeyDown;
using qv::platform::kKeyK;
using qv::platform::kKeyL;
using qv::platform::kKeyLeft;

using qv::test::CountPresented;
using qv::test::TowerPictureColour;
using qv::test::WalkRig;

bool TopIdle() {
  const CZovTowerMenuTop* top = GetTowerMenu();
  return GetCurrentMode() == kModeTower && top != nullptr && !top->IsClosed() && top->GetStep() == 8;
}

// The tower top's frame: the floor buttons show their floors' pictures
// ("QZX7_kai" of floors 0..9 on the window 0..9) and the panel its texts
// (white glyphs).
void ExpectTheFloorsShow(const char* when) {
  for (int floor : {0, 5, 9}) {
    EXPECT_GT(CountPresented(TowerPictureColour(0, floor)), 20) << when << ": floor " << floor << "'s button";
  }
  EXPECT_GT(CountPresented({255, 255, 255, 255}), 20) << when << ": the panel's texts";
}

TEST(TowerWalkTest, TheTitlesTowerEntryPlaysAFloorAndComesBack) {
  WalkRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());
  SetFlagValue("TowerMode", 1);
  std::string error;
  ASSERT_TRUE(qv::test::WriteTestSaveSlot(qv::platform::UserDataFolder(), 1, &error)) << error;

  // The title: press start, then the tower entry (third), the slot, yes.
  ASSERT_NO_FATAL_FAILURE(rig.ReachTitleMenu());
  const size_t since = rig.ModesCount();
  for (int32_t key : {kKeyDown, kKeyDown, kKeyK, kKeyK, kKeyK}) rig.TapAndSettle(key);
  ASSERT_TRUE(rig.UntilMode(kModeTower, 900, since)) << "tower mode: " << WalkRig::Where();
  rig.Reached("tower mode");
  EXPECT_EQ(GetGameMode(), 2);

  // The tower's scene plays or is skipped; the top opens and, at its first
  // idle frame, shows tutorial 2, closed with K.
  int frame = 0;
  ASSERT_TRUE(rig.Until(
      [&] {
        if (!GetTutorialManager()->IsIdle() && frame++ % 20 == 0) rig.Tap(kKeyK);
        return TopIdle() && GetTutorialManager()->IsIdle() && IsTutorialSeen(2);
      },
      4000))
      << "the tower top: " << WalkRig::Where();
  rig.Reached("the tower top");
  for (int i = 0; i < 20; ++i) rig.RunOneFrame();
  EXPECT_EQ(GetTowerMenu()->GetCurrentFloor(), 0);
  ExpectTheFloorsShow("the first visit");

  // K on floor 1, K on a character, K to start.
  rig.TapAndSettle(kKeyK);
  ASSERT_TRUE(rig.Until([] { return GetCharSelMenu()->GetState() == CMenuCharSel::kRunning; }, 600))
      << "the character select: " << WalkRig::Where();
  ASSERT_TRUE(rig.TapUntil(
      kKeyK, [] { return GetCharSelMenu()->GetPickedCount() >= 1 || GetTowerMenu()->GetStep() == 9; }, 10))
      << "the pick: " << WalkRig::Where();
  ASSERT_TRUE(rig.TapUntil(
      kKeyK, [] { return GetTowerMenu()->IsClosed() || GetTowerMenu()->GetStep() == 9; }, 50))
      << "the start: " << WalkRig::Where();
  const int lead = GetCharSelMenu()->GetFirstChara();

  // The battle: cleared on its first frame of play.
  frame = 0;
  ASSERT_TRUE(rig.Until(
      [&] {
        if (frame % 20 == 0) rig.source_.PressKey(kKeyK);
        if (frame % 20 == 3) rig.source_.ReleaseKey(kKeyK);
        ++frame;
        return ActionScene::GetMainStep() == ActionScene::kMainPlay;
      },
      3000))
      << "the battle: " << WalkRig::Where();
  rig.source_.ReleaseKey(kKeyK);
  rig.Reached("the battle");
  EXPECT_EQ(GetTowerFloor(), 1);
  EXPECT_EQ(GetPartyMemberId(0), lead);
  ActionScene::SetOutcome(kStageCleared);
  ActionScene::SetMainStep(ActionScene::kMainLeave);

  // The tower flow reopens the top on that floor.
  frame = 0;
  ASSERT_TRUE(rig.Until(
      [&] {
        if (!IsMessageWinClosed() && frame++ % 30 == 0) rig.Tap(kKeyK);
        return TopIdle();
      },
      4000))
      << "the top again: " << WalkRig::Where();
  rig.Reached("the top again");
  for (int i = 0; i < 20; ++i) rig.RunOneFrame();
  EXPECT_EQ(GetTowerMenu()->GetCurrentFloor(), 0);
  EXPECT_EQ(GetTowerFloor(), 1);
  EXPECT_FALSE(GetTowerMenu()->IsReportPending());
  ExpectTheFloorsShow("back from the battle");

  // L asks to go back, the question starting on "no"; Left and K: "yes".
  rig.TapAndSettle(kKeyL, 20);
  ASSERT_FALSE(IsMessageWinClosed()) << "the back question: " << WalkRig::Where();
  rig.TapAndSettle(kKeyLeft, 4);
  rig.TapAndSettle(kKeyK, 1);
  ASSERT_TRUE(rig.UntilMode(kModeTitle, 900)) << "back to the title: " << WalkRig::Where();
  rig.Reached("back to the title");
}

}  // namespace
