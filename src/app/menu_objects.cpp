/*
 * Holds the table of menu objects and walks it, forward to construct and backward to destroy. Each
 * row pairs a construct function with its destroy function, so adding an object means adding one
 * row at the right spot. The walks that take a span work on the table they are given; the versions
 * without one pass the table from MenuObjectTable. Nothing here records what has been built, so a
 * construct walk needs one matching destroy walk over the same table.
 */
#include "app/menu_objects.h"

#include "front/vs_menu.h"
#include "menu/char_sel_menu.h"
#include "menu/config/config_menu_top.h"
#include "menu/config/settings_screen.h"
#include "menu/menu_child_base.h"
#include "menu/save_load_win.h"
#include "menu/setup/setup_equip_page.h"
#include "menu/setup/setup_menu.h"
#include "menu/tower/tower_menu.h"
#include "menu/tower/tower_report.h"
#include "menu/world/game_news.h"
#include "menu/world/quest_board.h"
#include "menu/world/sound_top.h"
#include "menu/world/world_ui.h"
#include "stage/hud/result_screen.h"

namespace {

// Moving a row changes which objects already exist when a constructor runs. CSetupMenuTop has two
// rows, index 0 in the sixth place and index 1 in the sixteenth; the lambdas capture nothing, so
// they still fit the plain function pointers. The array length is fixed, so a new row also needs
// kMenuObjectPlaces raised.
constexpr MenuObjectPlace kPlaces[kMenuObjectPlaces] = {
    {"CConfigMenuTop", &CConfigMenuTop::Construct, &CConfigMenuTop::Destroy},
    {"CHelpMenuTop", &CHelpMenuTop::Construct, &CHelpMenuTop::Destroy},
    {"CQuestInfoTop", &CQuestInfoTop::Construct, &CQuestInfoTop::Destroy},
    {"CGameNewsTop", &CGameNewsTop::Construct, &CGameNewsTop::Destroy},
    {"CSoundTop", &CSoundTop::Construct, &CSoundTop::Destroy},
    {"CSetupMenuTop", [] { CSetupMenuTop::Construct(0); }, [] { CSetupMenuTop::Destroy(0); }},
    {"CVsMenuTop", &CVsMenuTop::Construct, &CVsMenuTop::Destroy},
    {"CZovTowerMenuTop", &CZovTowerMenuTop::Construct, &CZovTowerMenuTop::Destroy},
    {"ResultScreen", &ResultScreen::Construct, &ResultScreen::Destroy},
    {"CMenuCharSel", &CMenuCharSel::Construct, &CMenuCharSel::Destroy},
    {"SettingsScreen", &SettingsScreen::Construct, &SettingsScreen::Destroy},
    {"CWorldMenuTypeA, CWorldMenuTypeB, CWorldMenuTypeC", &ConstructWorldMenuPages, &DestroyWorldMenuPages},
    {"CZovTowerMenuClassSelect", &CZovTowerMenuClassSelect::Construct, &CZovTowerMenuClassSelect::Destroy},
    {"CQuestSetCharTop", &CQuestSetCharTop::Construct, &CQuestSetCharTop::Destroy},
    {"CSaveLoadWin", &CSaveLoadWin::Construct, &CSaveLoadWin::Destroy},
    {"CSetupMenuTop", [] { CSetupMenuTop::Construct(1); }, [] { CSetupMenuTop::Destroy(1); }},
    {"CSetupMenuCommandList", &CSetupMenuCommandList::Construct, &CSetupMenuCommandList::Destroy},
    {"CSetupMenuAmityRank", &CSetupMenuAmityRank::Construct, &CSetupMenuAmityRank::Destroy},
    {"CSetupMenuMedalCollection", &CSetupMenuMedalCollection::Construct, &CSetupMenuMedalCollection::Destroy},
    {"CSetupMenuMedalCollection_Grandchild", &CSetupMenuMedalCollection_Grandchild::Construct,
     &CSetupMenuMedalCollection_Grandchild::Destroy},
    {"CSetupMenuSetup", &CSetupMenuSetup::Construct, &CSetupMenuSetup::Destroy},
    {"WorldUi", &WorldUi::Construct, &WorldUi::Destroy},
};

}  // namespace

std::span<const MenuObjectPlace> MenuObjectTable() { return kPlaces; }

void ConstructMenuObjects(std::span<const MenuObjectPlace> table) {
  for (const MenuObjectPlace& place : table) {
    if (place.construct != nullptr) place.construct();
  }
}

void DestroyMenuObjects(std::span<const MenuObjectPlace> table) {
  // With the program's table WorldUi goes first and CConfigMenuTop last.
  for (auto it = table.rbegin(); it != table.rend(); ++it) {
    if (it->destroy != nullptr) it->destroy();
  }
}

void ConstructMenuObjects() { ConstructMenuObjects(MenuObjectTable()); }

void DestroyMenuObjects() { DestroyMenuObjects(MenuObjectTable()); }
