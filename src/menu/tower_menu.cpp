/*
 * Gives the tower flow a menu without content: Open marks it running, and the next Move ends it
 * with kResultLeave.
 */
#include "menu/tower_menu.h"

#include "system/static_slot.h"

namespace {

StaticSlot<CZovTowerMenuTop> g_tower_menu;

}  // namespace

void CZovTowerMenuTop::Construct() { g_tower_menu.Construct(); }

void CZovTowerMenuTop::Destroy() { g_tower_menu.Destroy(); }

void CZovTowerMenuTop::Init() {
  open_ = false;
  result_ = 0;
}

void CZovTowerMenuTop::Release() { open_ = false; }

void CZovTowerMenuTop::Load() {}

void CZovTowerMenuTop::BindCursors() {}

void CZovTowerMenuTop::Open(int, uint8_t) {
  open_ = true;
  result_ = 0;
}

void CZovTowerMenuTop::Move() {
  // A Move while closed changes nothing, so the result of the last run stays readable until the
  // next Open or Init.
  if (!open_) return;
  open_ = false;
  result_ = kResultLeave;
}

void CZovTowerMenuTop::Update(float) {}

void CZovTowerMenuTop::Draw() {}

bool CZovTowerMenuTop::IsClosed() const { return !open_; }

int CZovTowerMenuTop::GetResult() const { return result_; }

CZovTowerMenuTop* GetTowerMenu() { return g_tower_menu.Get(); }
