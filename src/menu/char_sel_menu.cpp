#include "menu/char_sel_menu.h"

#include "system/static_slot.h"

namespace {

StaticSlot<CMenuCharSel> g_char_sel;

// The grid position of each character id.
constexpr int kPositionOf[CMenuCharSel::kPositions] = {0, 1, 2, 3, 5, 6, 7, 8, 4, 9};

}  // namespace

void CMenuCharSel::Construct() { g_char_sel.Construct(); }

void CMenuCharSel::Destroy() { g_char_sel.Destroy(); }

void CMenuCharSel::Init() {}

void CMenuCharSel::Load() {}

void CMenuCharSel::Bind() {}

void CMenuCharSel::Release() {}

void CMenuCharSel::AdvanceModels(float) {}

void CMenuCharSel::SetPositionForm(int position, uint8_t form) {
  if (position >= 0 && position < kPositions) forms_[position] = form;
}

uint8_t CMenuCharSel::GetCharacterFlagByPosition(int character) const {
  if (character < 0 || character >= kPositions) return 1;
  return forms_[kPositionOf[character]];
}

CMenuCharSel* GetCharSelMenu() { return g_char_sel.Get(); }
