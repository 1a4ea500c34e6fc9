#include "menu/menu_hooks.h"

#include "game/session_state.h"

namespace {

void AskNothing(int) {}

void DrawNothing() {}

int PartyLeadFormId() {
  const int id = GetPartyMemberId(0);
  // Id 3 in its second form gives 13.
  return IsPartyMemberSecondForm(0) ? id + kSecondFormOffset : id;
}

constexpr MenuHooks kStandIns{
    .confirm_close = &AskNothing,
    .lead_form_id = &PartyLeadFormId,
    .draw_cross_fade = &DrawNothing,
};
MenuHooks g_hooks = kStandIns;

}  // namespace

void SetMenuHooks(const MenuHooks& hooks) {
  g_hooks = hooks;
  if (g_hooks.confirm_close == nullptr) g_hooks.confirm_close = kStandIns.confirm_close;
  if (g_hooks.lead_form_id == nullptr) g_hooks.lead_form_id = kStandIns.lead_form_id;
  if (g_hooks.draw_cross_fade == nullptr) g_hooks.draw_cross_fade = kStandIns.draw_cross_fade;
}

const MenuHooks& GetMenuHooks() { return g_hooks; }
