#include "menu/char_sel_menu.h"

namespace {

CMenuCharSel g_char_sel;

}  // namespace

void CMenuCharSel::Init() {}

void CMenuCharSel::Load() {}

void CMenuCharSel::Bind() {}

void CMenuCharSel::Release() {}

void CMenuCharSel::AdvanceModels(float) {}

CMenuCharSel* GetCharSelMenu() { return &g_char_sel; }
