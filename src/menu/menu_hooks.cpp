#include "menu/menu_hooks.h"

namespace {

void AskNothing(int) {}

constexpr MenuHooks kNoMenuHooks{
    .confirm_close = &AskNothing,
};
MenuHooks g_menu_hooks = kNoMenuHooks;

}  // namespace

void SetMenuHooks(const MenuHooks* hooks) {
  g_menu_hooks = hooks != nullptr ? *hooks : kNoMenuHooks;
  if (g_menu_hooks.confirm_close == nullptr) g_menu_hooks.confirm_close = &AskNothing;
}

const MenuHooks& GetMenuHooks() { return g_menu_hooks; }
