#include "menu/setup_menu.h"

namespace {

CSetupMenuTop g_setup_menu;

}  // namespace

void CSetupMenuTop::Init() {}

void CSetupMenuTop::Load() {}

void CSetupMenuTop::Bind() {}

void CSetupMenuTop::Release() {}

CSetupMenuTop* GetSetupMenu() { return &g_setup_menu; }
