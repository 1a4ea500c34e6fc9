#include "menu/setup_menu.h"

#include "system/static_slot.h"

namespace {

StaticSlot<CSetupMenuTop> g_setup_menus[2];
CSetupMenuCommandList g_command_list;
CSetupMenuMedalCollection g_medal_collection;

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

CSetupMenuCommandList* GetSetupCommandList() { return &g_command_list; }

CSetupMenuMedalCollection* GetSetupMedalCollection() { return &g_medal_collection; }
