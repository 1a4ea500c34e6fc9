// A walk through the booted program, in process, into the set-up menu and
// the save window: from the title's new game through the first quest to a
// normal hub, where the set-up entry opens the set-up menu (its tutorial
// read and closed, its background on the presented frame), the equipment
// entry and character 0 open the equipment page, where the weapon row's
// list gives character 0 its second weapon, L leaves the page and L closes
// the menu; then button 0x2 at the hub opens the save window, decide on the
// empty "FILE 01" saves at once, and the slot file's game block holds
// character 0's record with that weapon. Keys come from a scripted
// source on a frame clock of one period a frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/walk_support.h"
#include "front/title_ui.h"
#include "game/progress/flag_store.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "menu/save_load_win.h"
#include "menu/setup/setup_equip_page.h"
#include "menu/setup/setup_menu.h"
#include "menu/world/quest_board.h"
#include "menu/world/world_map.h"
#include "menu/world/world_ui.h"
#include "platform/window/key_codes.h"
#include "stage/scene/action_scene.h"
#include "support/name_key.h"
#include "support/save_block_writer.h"
#include "support/save_file_writer.h"
#include "support/setup_top_writer.h"
#include "system/files/save_blocks.h"
#include "ui/windows/message_window.h"
#include "ui/windows/tutorial_manager.h"

namespace {

using qv::platform::kKeyDown;
using qv::platform::kKeyK;
using qv::platform::kKeyL;
using qv::platform::kKeyTab;
using qv::test::NameKey;
using qv::test::WalkRig;

constexpr int kSetupEntry = 2;  // the hub menu's set-up entry
constexpr int kSetupTutorial = 7;
constexpr int kEquipTutorial = 8;
constexpr uint32_t kHubWaitSetup = 27;  // the hub's step while the menu runs
constexpr uint32_t kHubWaitSave = 39;   // the hub's step while the save runs

// From the title's new game to a normal hub, its tutorial closed: the
// first visit's board picks character 0 for "q1_00", the stage is taken as
// cleared once it plays, and the entry checks' notices are closed.
void ReachNormalHub(WalkRig& rig) {
  ASSERT_NO_FATAL_FAILURE(rig.StartNewGame());
  ASSERT_NO_FATAL_FAILURE(rig.ReachFirstBoard());
  ASSERT_NO_FATAL_FAILURE(rig.TakeQuestWithCharacterZero());
  ASSERT_NO_FATAL_FAILURE(rig.ClearFirstStageOnceItPlays());
  ASSERT_NO_FATAL_FAILURE(rig.ReachNormalHubTutorial());
  ASSERT_NO_FATAL_FAILURE(rig.CloseTutorial());
}

// Pixels of the presented frame near each quadrant colour of the set-up
// menu's background.
std::vector<int> BackgroundQuadrantsPresented() {
  std::vector<int> counts;
  for (const auto& c : qv::test::kSetupBackgroundColours) counts.push_back(qv::test::CountPresented(c));
  return counts;
}

TEST(SetupWalkTest, TheHubsSetUpEntryOpensTheMenuAndTheSaveWindowWritesCharacterZero) {
  WalkRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Start());
  ASSERT_NO_FATAL_FAILURE(ReachNormalHub(rig));
  rig.Reached("a normal hub");
  for (int n : BackgroundQuadrantsPresented()) EXPECT_LT(n, 1000) << "no set-up background at the hub";

  // The set-up entry: down twice and decide. The menu's first opening
  // shows its tutorial, which K closes.
  for (int i = 0; i < kSetupEntry; ++i) rig.TapAndSettle(kKeyDown);
  ASSERT_EQ(GetWorldUi()->GetMenuEntry(), kSetupEntry);
  rig.TapAndSettle(kKeyK, 1);
  ASSERT_TRUE(rig.Until([] { return GetSetupMenu()->GetActiveByte() == 1; }, 300))
      << "the set-up menu: " << WalkRig::Where();
  rig.Reached("the set-up menu");
  EXPECT_FALSE(GetSetupMenu()->DrawsTutorial()) << "the hub draws the tutorial";
  ASSERT_TRUE(rig.Until([] { return !GetTutorialManager()->IsIdle(); }, 300))
      << "tutorial 7: " << WalkRig::Where();
  EXPECT_EQ(GetTutorialManager()->GetNumber(), kSetupTutorial);
  ASSERT_TRUE(rig.TapUntil(
      kKeyK, [] { return GetTutorialManager()->IsIdle(); }, 30))
      << "tutorial 7 closed: " << WalkRig::Where();
  EXPECT_TRUE(IsTutorialSeen(kSetupTutorial));
  ASSERT_TRUE(rig.Until([] { return GetSetupMenu()->GetStep() == CSetupMenuTop::kRunning; }, 300))
      << "the list: " << WalkRig::Where();
  for (int i = 0; i < 10; ++i) rig.RunOneFrame();
  EXPECT_EQ(GetSetupMenu()->GetCursor(), 0);
  EXPECT_EQ(GetSetupMenu()->GetSubStep(), 0);
  // The background's four quadrants fill the screen around the list.
  for (int n : BackgroundQuadrantsPresented()) EXPECT_GT(n, 10000) << "the set-up background shows";

  // K on the equipment entry asks for a character; K on character 0 (the
  // select's first cell) opens the equipment page inside the menu.
  rig.TapAndSettle(kKeyK, 1);
  ASSERT_TRUE(rig.Until([] { return GetSetupMenu()->GetSubStep() == 1; }, 60))
      << "the character choice: " << WalkRig::Where();
  ASSERT_TRUE(rig.Until([] { return GetCharSelMenu()->GetState() == CMenuCharSel::kRunning; }, 300))
      << "the character select: " << WalkRig::Where();
  for (int i = 0; i < 10; ++i) rig.RunOneFrame();
  EXPECT_EQ(GetCharSelMenu()->GetCursorCell(), 0);
  rig.TapAndSettle(kKeyK, 1);
  ASSERT_TRUE(rig.Until(
      [] {
        return GetSetupMenu()->GetPhase() == 1 && GetSetupMenu()->GetRunningPage() == GetSetupEquipPage();
      },
      300))
      << "the equipment page: " << WalkRig::Where();
  rig.Reached("the equipment page");
  // Its own first-time tutorial (its package loads on the loader's
  // thread, so it shows some frames later) is read and closed.
  ASSERT_TRUE(rig.Until([] { return !GetTutorialManager()->IsIdle(); }, 600))
      << "the page's tutorial: " << WalkRig::Where();
  EXPECT_EQ(GetTutorialManager()->GetNumber(), kEquipTutorial);
  ASSERT_TRUE(rig.TapUntil(
      kKeyK, [] { return GetTutorialManager()->IsIdle(); }, 30))
      << "the page's tutorial closed: " << WalkRig::Where();
  EXPECT_TRUE(IsTutorialSeen(kEquipTutorial));
  for (int i = 0; i < 30; ++i) rig.RunOneFrame();

  // The weapon row's list holds character 0's two owned weapons, the worn
  // one under the cursor; Down and K equip the second.
  ASSERT_EQ(GetSetupEquipPage()->GetPage(), CSetupMenuSetup::kEquipPage);
  ASSERT_EQ(GetSetupEquipPage()->GetRow(), 0);
  EXPECT_EQ(GetSetupEquipPage()->GetBuild(0).a.weapon_key, static_cast<int32_t>(NameKey("wep_n00_00")));
  rig.TapAndSettle(kKeyK, 1);
  ASSERT_TRUE(rig.Until([] { return GetSetupEquipPage()->IsListOpen(); }, 60))
      << "the weapon list: " << WalkRig::Where();
  for (int i = 0; i < 10; ++i) rig.RunOneFrame();
  ASSERT_EQ(GetSetupEquipPage()->ListCount(), 2);
  EXPECT_EQ(GetSetupEquipPage()->GetListCursor(), 0);
  rig.TapAndSettle(kKeyDown);
  ASSERT_EQ(GetSetupEquipPage()->GetListCursor(), 1);
  rig.TapAndSettle(kKeyK);
  ASSERT_TRUE(rig.Until([] { return !GetSetupEquipPage()->IsListOpen(); }, 60))
      << "the weapon chosen: " << WalkRig::Where();
  const int32_t second_weapon = static_cast<int32_t>(NameKey("wep_n00_01"));
  EXPECT_EQ(GetSetupEquipPage()->GetBuild(0).a.weapon_key, second_weapon);
  for (int i = 0; i < 10; ++i) rig.RunOneFrame();

  // L leaves the page: the list takes the input again.
  ASSERT_TRUE(rig.TapUntil(
      kKeyL,
      [] { return GetSetupMenu()->GetPhase() == 0 && GetSetupMenu()->GetStep() == CSetupMenuTop::kRunning; },
      20))
      << "back from the equipment page: " << WalkRig::Where();
  for (int i = 0; i < 10; ++i) rig.RunOneFrame();
  EXPECT_EQ(GetSetupMenu()->GetCursor(), 0);

  // L closes the menu and the hub takes its menu again.
  rig.TapAndSettle(kKeyL, 1);
  ASSERT_TRUE(rig.Until([] { return WalkRig::HubStep() == kWorldMapHubStep; }, 300))
      << "back from the set-up menu: " << WalkRig::Where();
  rig.Reached("back from the set-up menu");
  EXPECT_EQ(rig.hub_steps_.count(kHubWaitSetup), 1u) << "the set-up menu ran";
  EXPECT_EQ(GetSetupMenu()->GetActiveByte(), 0);
  for (int i = 0; i < 30; ++i) rig.RunOneFrame();

  // Tab (button 0x2) asks for a save; decide on the empty
  // "FILE 01" saves at once.
  const std::filesystem::path slot = rig.game_.folder() / "home/quorvale/savedata/zov_story01.dat";
  ASSERT_FALSE(std::filesystem::exists(slot));
  rig.hub_steps_.clear();
  rig.TapAndSettle(kKeyTab, 1);
  ASSERT_TRUE(rig.Until([&] { return rig.hub_steps_.count(kHubWaitSave) == 1; }, 300))
      << "the save asked: " << WalkRig::Where() << ", menu entry " << GetWorldUi()->GetMenuEntry();
  ASSERT_TRUE(rig.Until([] { return GetSaveLoadWin()->GetState() == CSaveLoadWin::kSelect; }, 600))
      << "the save window: " << WalkRig::Where() << ", window state " << GetSaveLoadWin()->GetState();
  rig.Reached("the save window");
  for (int i = 0; i < 10; ++i) rig.RunOneFrame();
  ASSERT_EQ(GetSaveLoadWin()->GetCursor(), 0);
  rig.TapAndSettle(kKeyK, 1);
  ASSERT_TRUE(rig.Until([] { return WalkRig::HubStep() == kWorldMapHubStep; }, 900))
      << "back from the save: " << WalkRig::Where();
  rig.Reached("back from the save");

  // The slot file: its header block, then the game block, whose record of
  // character 0 is the game's.
  ASSERT_TRUE(std::filesystem::exists(slot));
  const std::vector<uint8_t> file = qv::test::ReadBytes(slot.string());
  ASSERT_EQ(file.size(), qv::test::kImageHeaderBlock + qv::test::kBlockBytes);
  EXPECT_EQ(qv::test::GetU32(file, qv::test::kImageLengthOffset), qv::test::kBlockBytes);
  const std::vector<uint8_t> block(file.begin() + static_cast<std::ptrdiff_t>(qv::test::kImageHeaderBlock),
                                   file.end());
  namespace gb = qv::test::game_block;
  const CharacterRecord& record = GetGameDataBlock()->characters[0];
  EXPECT_EQ(std::memcmp(block.data() + gb::Character(0), &record, gb::kRecordBytes), 0);
  EXPECT_EQ(qv::test::Get<int32_t>(block, gb::Character(0) + 8), record.normal.weapon_key);
  EXPECT_EQ(record.normal.weapon_key, second_weapon) << "character 0 holds the weapon it was given";
}

}  // namespace
