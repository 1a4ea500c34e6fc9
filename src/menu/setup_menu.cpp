#include "menu/setup_menu.h"

namespace {

CSetupMenuTop g_setup_menu;

}  // namespace

void CSetupMenuTop::Init() {}

void CSetupMenuTop::SetCharacters(int first, int second, int party) {
  characters_[0] = first;
  characters_[1] = second;
  party_ = party;
}

void CSetupMenuTop::Load() {}

void CSetupMenuTop::Bind() {}

void CSetupMenuTop::Release() {}

CSetupMenuTop* GetSetupMenu() { return &g_setup_menu; }
