#include "menu/setup_menu.h"

#include "system/static_slot.h"

namespace {

StaticSlot<CSetupMenuTop> g_setup_menus[2];
StaticSlot<CSetupMenuCommandList> g_command_list;
StaticSlot<CSetupMenuMedalCollection> g_medal_collection;

}  // namespace

void CSetupMenuTop::Construct(int instance) {
  if (instance == 0 || instance == 1) g_setup_menus[instance].Construct();
}

void CSetupMenuTop::Destroy(int instance) {
  if (instance == 0 || instance == 1) g_setup_menus[instance].Destroy();
}

void CSetupMenuTop::Init() {}

void CSetupMenuTop::SetCharacters(int first, int second, int party) {
  characters_[0] = first;
  characters_[1] = second;
  party_ = party;
}

void CSetupMenuTop::Load() {}

void CSetupMenuTop::Bind() {}

void CSetupMenuTop::Release() {}

CSetupMenuTop* GetSetupMenu() { return g_setup_menus[0].Get(); }

CSetupMenuTop* GetTowerSetupMenu() { return g_setup_menus[1].Get(); }

void CSetupMenuCommandList::Construct() { g_command_list.Construct(); }

void CSetupMenuCommandList::Destroy() { g_command_list.Destroy(); }

void CSetupMenuMedalCollection::Construct() { g_medal_collection.Construct(); }

void CSetupMenuMedalCollection::Destroy() { g_medal_collection.Destroy(); }

CSetupMenuCommandList* GetSetupCommandList() { return g_command_list.Get(); }

CSetupMenuMedalCollection* GetSetupMedalCollection() { return g_medal_collection.Get(); }
