/*
 * Keeps the help menu top and the three placeholder pages in static slots, and passes the pause
 * menu's calls on to a page. The port stores no page pointer: each call asks the accessor again,
 * so a page that is not built is simply skipped.
 */
#include "menu/menu_child_base.h"

#include "game/menu_buttons.h"
#include "game/session_state.h"
#include "system/memory/static_slot.h"

namespace {

StaticSlot<CHelpMenuTop> g_help_menu;
StaticSlot<CWorldMenuTypeA> g_world_a;
StaticSlot<CWorldMenuTypeB> g_world_b;
StaticSlot<CWorldMenuTypeC> g_world_c;

}  // namespace

CMenuChildBase::~CMenuChildBase() = default;

// An override must reach this or reset the end state itself; otherwise the page still reports how
// it was last left.
int CMenuChildBase::Open() {
  end_state_ = kMenuRunning;
  return 0;
}

CHelpMenuTop::~CHelpMenuTop() = default;

void CHelpMenuTop::Construct() { g_help_menu.Construct(); }

void CHelpMenuTop::Destroy() { g_help_menu.Destroy(); }

CHelpMenuTop* CHelpMenuTop::Get() { return g_help_menu.Get(); }

void CWorldMenuPlaceholder::Move() {
  if ((GetMenuButtonsPressed() & kMenuButtonCancel) != 0) SetEndState(kMenuBack);
}

void ConstructWorldMenuPages() {
  g_world_a.Construct();
  g_world_b.Construct();
  g_world_c.Construct();
}

// Reverse of the construction order.
void DestroyWorldMenuPages() {
  g_world_c.Destroy();
  g_world_b.Destroy();
  g_world_a.Destroy();
}

CWorldMenuTypeA* GetWorldMenuTypeA() { return g_world_a.Get(); }
CWorldMenuTypeB* GetWorldMenuTypeB() { return g_world_b.Get(); }
CWorldMenuTypeC* GetWorldMenuTypeC() { return g_world_c.Get(); }

void ChildPageSubMenu::Open() {
  CMenuChildBase* page = page_();
  if (page == nullptr) return;
  // Must precede Open, which may already read what is handed over here.
  prepare_(page);
  page->Open();
}

void ChildPageSubMenu::Move() {
  if (CMenuChildBase* page = page_()) page->Move();
}

void ChildPageSubMenu::Update(float dt) {
  if (CMenuChildBase* page = page_()) page->Update(dt);
}

void ChildPageSubMenu::Draw() {
  if (CMenuChildBase* page = page_()) page->Draw();
}

int ChildPageSubMenu::GetEndState() const {
  const CMenuChildBase* page = page_();
  return page != nullptr ? page->GetEndState() : kEnded;
}
