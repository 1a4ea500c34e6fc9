// The table of the run's menu objects: its places in building order, the
// order start-up builds and exit destroys them (over recording stand-ins
// in static slots), and the program's own objects built and destroyed in
// their storage.
#include "app/menu_objects.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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
#include "menu/world/world_ui.h"
#include "stage/hud/result_screen.h"
#include "system/memory/static_slot.h"

namespace {

// +n for place n built, -n destroyed.
std::vector<int>& Events() {
  static std::vector<int> events;
  return events;
}
// Places whose storage was not zero when their constructor ran.
std::vector<int>& Dirty() {
  static std::vector<int> dirty;
  return dirty;
}

template <int N>
struct Recorder {
  Recorder() {
    unsigned char zero[sizeof bytes] = {};
    if (std::memcmp(bytes, zero, sizeof bytes) != 0) Dirty().push_back(N);
    Events().push_back(N);
    // Left behind for the next construction to find.
    std::memset(bytes, 0xA5, sizeof bytes);
  }
  ~Recorder() { Events().push_back(-N); }
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  unsigned char bytes[48];
};

template <int N>
StaticSlot<Recorder<N>>& SlotOf() {
  static StaticSlot<Recorder<N>> slot;
  return slot;
}

template <size_t... I>
std::array<MenuObjectPlace, sizeof...(I)> Recorders(std::index_sequence<I...>) {
  return {
      MenuObjectPlace{"recorder", [] { SlotOf<I + 1>().Construct(); }, [] { SlotOf<I + 1>().Destroy(); }}...};
}

TEST(MenuObjectsTest, TheTableListsThePlacesInBuildingOrder) {
  const char* const want[kMenuObjectPlaces] = {"CConfigMenuTop",
                                               "CHelpMenuTop",
                                               "CQuestInfoTop",
                                               "CGameNewsTop",
                                               "CSoundTop",
                                               "CSetupMenuTop",
                                               "CVsMenuTop",
                                               "CZovTowerMenuTop",
                                               "ResultScreen",
                                               "CMenuCharSel",
                                               "SettingsScreen",
                                               "CWorldMenuTypeA, CWorldMenuTypeB, CWorldMenuTypeC",
                                               "CZovTowerMenuClassSelect",
                                               "CQuestSetCharTop",
                                               "CSaveLoadWin",
                                               "CSetupMenuTop",
                                               "CSetupMenuCommandList",
                                               "CSetupMenuAmityRank",
                                               "CSetupMenuMedalCollection",
                                               "CSetupMenuMedalCollection_Grandchild",
                                               "CSetupMenuSetup",
                                               "WorldUi"};
  ASSERT_EQ(MenuObjectTable().size(), static_cast<size_t>(kMenuObjectPlaces));
  for (int i = 0; i < kMenuObjectPlaces; ++i) {
    EXPECT_EQ(std::string(MenuObjectTable()[i].name), want[i]) << "place " << i + 1;
    // A place is built and destroyed, or neither.
    EXPECT_EQ(MenuObjectTable()[i].construct == nullptr, MenuObjectTable()[i].destroy == nullptr)
        << "place " << i + 1;
  }
}

TEST(MenuObjectsTest, StartUpBuildsInOrderAndExitDestroysInReverseEachOnce) {
  const auto table = Recorders(std::make_index_sequence<kMenuObjectPlaces>());
  std::vector<int> built, destroyed;
  for (int n = 1; n <= kMenuObjectPlaces; ++n) {
    built.push_back(n);
    destroyed.push_back(-(kMenuObjectPlaces + 1 - n));
  }
  // Twice, as a second start in one process would: each time from zeroed
  // storage, though the first run left its bytes behind.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Events().clear();
    Dirty().clear();
    ConstructMenuObjects(table);
    // Built objects are not built again.
    ConstructMenuObjects(table);
    EXPECT_EQ(Events(), built);
    Events().clear();
    DestroyMenuObjects(table);
    DestroyMenuObjects(table);
    EXPECT_EQ(Events(), destroyed);
    EXPECT_TRUE(Dirty().empty());
  }
}

TEST(MenuObjectsTest, TheResultScreenPlaceBuildsAndDestroysTheDisplaysInstance) {
  const MenuObjectPlace* place = nullptr;
  for (const MenuObjectPlace& p : MenuObjectTable()) {
    if (std::string(p.name) == "ResultScreen") place = &p;
  }
  ASSERT_NE(place, nullptr);
  ASSERT_NE(place->construct, nullptr);
  ASSERT_NE(place->destroy, nullptr);
  const ResultScreen* screen = &ResultScreen::Get();
  place->destroy();
  EXPECT_FALSE(ResultScreen::IsBuilt());
  place->construct();
  EXPECT_TRUE(ResultScreen::IsBuilt());
  // The same storage, as built: no member yet, no step taken.
  EXPECT_EQ(&ResultScreen::Get(), screen);
  EXPECT_EQ(ResultScreen::Get().GetMemberId(0), -1);
  EXPECT_EQ(ResultScreen::Get().GetStep(), 0);
  // Exit destroys it with the others.
  DestroyMenuObjects();
  EXPECT_FALSE(ResultScreen::IsBuilt());
  ConstructMenuObjects();
  EXPECT_TRUE(ResultScreen::IsBuilt());
  DestroyMenuObjects();
}

TEST(MenuObjectsTest, PlacesWithoutAnObjectArePassedOver) {
  auto table = Recorders(std::make_index_sequence<3>());
  table[1] = {"later", nullptr, nullptr};
  Events().clear();
  ConstructMenuObjects(table);
  DestroyMenuObjects(table);
  EXPECT_EQ(Events(), (std::vector<int>{1, 3, -3, -1}));
}

TEST(MenuObjectsTest, TheProgramsObjectsKeepTheirAddressesAcrossBuilds) {
  const std::vector<const void*> addresses = {
      CConfigMenuTop::Get(), CHelpMenuTop::Get(), GetSetupMenu(),
      GetVsMenu(),           GetTowerMenu(),      GetCharSelMenu(),
      SettingsScreen::Get(), GetWorldMenuTypeA(), GetWorldMenuTypeB(),
      GetWorldMenuTypeC(),   GetSaveLoadWin(),    GetTowerSetupMenu(),
      GetSetupCommandList(), GetSetupAmityRank(), GetSetupMedalCollection(),
      GetWorldUi()};
  const void* tower_report = GetTowerReportPage();
  for (int run = 0; run < 2; ++run) {
    ConstructMenuObjects();
    EXPECT_EQ(GetTowerReportPage(), tower_report);
    const std::vector<const void*> now = {
        CConfigMenuTop::Get(), CHelpMenuTop::Get(), GetSetupMenu(),
        GetVsMenu(),           GetTowerMenu(),      GetCharSelMenu(),
        SettingsScreen::Get(), GetWorldMenuTypeA(), GetWorldMenuTypeB(),
        GetWorldMenuTypeC(),   GetSaveLoadWin(),    GetTowerSetupMenu(),
        GetSetupCommandList(), GetSetupAmityRank(), GetSetupMedalCollection(),
        GetWorldUi()};
    EXPECT_EQ(now, addresses);
    // The skill list is a page of its own: it runs until the player
    // leaves it.
    EXPECT_EQ(GetSetupCommandList()->GetEndState(), kMenuRunning);
    // The medal collection is a page of its own: it runs until the player
    // leaves it.
    EXPECT_EQ(GetSetupMedalCollection()->GetEndState(), kMenuRunning);
    // The set-up menu is closed until an owner opens it.
    EXPECT_EQ(GetSetupMenu()->GetActiveByte(), 0);
    EXPECT_FALSE(GetSetupMenu()->IsActive());
    EXPECT_EQ(GetTowerSetupMenu()->GetActiveByte(), 0);
    // Its four entries are the program's pages, in table order.
    const std::array<const CMenuChildBase*, CSetupMenuTop::kEntries> pages = {
        GetSetupEquipPage(), GetSetupCommandList(), GetSetupAmityRank(), GetSetupMedalCollection()};
    for (int e = 0; e < CSetupMenuTop::kEntries; ++e) EXPECT_EQ(CSetupMenuTop::EntryPage(e), pages[e]) << e;
    EXPECT_EQ(CSetupMenuTop::EntryPage(CSetupMenuTop::kEntries), nullptr);
    // As built: the pages run, the select's forms are clear, the help top's
    // words are zero, the settings menu's stack is empty.
    EXPECT_EQ(GetWorldMenuTypeA()->GetEndState(), kMenuRunning);
    EXPECT_EQ(GetCharSelMenu()->GetCharacterFlagByPosition(0), 0);
    for (int32_t w : CHelpMenuTop::Get()->words) EXPECT_EQ(w, 0);
    EXPECT_EQ(CConfigMenuTop::Get()->GetStack()->GetCount(), 0);
    EXPECT_EQ(CConfigMenuTop::Get()->GetBase()->GetCursor(), 1);
    EXPECT_TRUE(GetTowerMenu()->IsClosed());
    // The tower report is closed as built, and runs once opened.
    EXPECT_EQ(GetTowerReportPage()->GetStep(), 0);
    EXPECT_EQ(GetTowerReportPage()->GetEndState(), kMenuRunning);
    GetCharSelMenu()->SetPositionForm(0, 1);
    DestroyMenuObjects();
    // Pages not built are no entries' pages.
    for (int e = 0; e < CSetupMenuTop::kEntries; ++e) EXPECT_EQ(CSetupMenuTop::EntryPage(e), nullptr) << e;
  }
}

}  // namespace
