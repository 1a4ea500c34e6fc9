#include "menu/setup_menu.h"

#include "game/session_state.h"
#include "system/static_slot.h"
#include "ui/menu_assets.h"

namespace {

StaticSlot<CSetupMenuTop> g_setup_menus[2];

}  // namespace

void CSetupMenuTop::Construct(int instance) {
  if (instance == 0 || instance == 1) g_setup_menus[instance].Construct();
}

void CSetupMenuTop::Destroy(int instance) {
  if (instance == 0 || instance == 1) g_setup_menus[instance].Destroy();
}

// The first top owns the medal collection (its child page): it passes its
// lifetime steps on, and loads the set-up package the pages draw from.
void CSetupMenuTop::Init() {
  if (this != GetSetupMenu()) return;
  if (CSetupMenuMedalCollection* medals = GetSetupMedalCollection()) medals->Init();
  InitSetupPages();
}

void CSetupMenuTop::SetCharacters(int first, int second, int party) {
  characters_[0] = first;
  characters_[1] = second;
  party_ = party;
  if (this != GetSetupMenu()) return;
  if (CSetupMenuMedalCollection* medals = GetSetupMedalCollection()) {
    medals->SetCharacters(static_cast<uint8_t>(party == 1 ? 1 : 0), 0, 0);
  }
  SetSetupPagesCharacters(static_cast<uint8_t>(party == 1 ? 1 : 0), GetCharacterIdName(first),
                          GetCharacterIdName(second));
}

void CSetupMenuTop::Load() {
  if (this != GetSetupMenu()) return;
  LoadSetupUiAsset();
  if (CSetupMenuMedalCollection* medals = GetSetupMedalCollection()) medals->Load();
}

void CSetupMenuTop::Bind() {
  if (this != GetSetupMenu()) return;
  BuildSetupUiAsset();
  if (CSetupMenuMedalCollection* medals = GetSetupMedalCollection()) medals->Bind();
  BindSetupPages();
}

void CSetupMenuTop::Release() {
  if (this != GetSetupMenu()) return;
  // The pages' rows point into the package: they go first.
  if (CSetupMenuMedalCollection* medals = GetSetupMedalCollection()) medals->Release();
  ReleaseSetupPages();
  ReleaseSetupUiAsset();
}

CSetupMenuTop* GetSetupMenu() { return g_setup_menus[0].Get(); }

CSetupMenuTop* GetTowerSetupMenu() { return g_setup_menus[1].Get(); }
