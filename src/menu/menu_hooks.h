#pragma once
// What the menus ask of the program above them, which the program fills at
// start-up (app/). Until then, and for a null table or a null entry, the
// quit question asks nothing: the hub's quit entry comes straight back.
//
// Threads: the entries are called from the menus' step machines (second
// update pass, render lock held).

struct MenuHooks {
  // Asks whether to quit the program (1: close without asking).
  void (*confirm_close)(int at_once);
};

void SetMenuHooks(const MenuHooks* hooks);
const MenuHooks& GetMenuHooks();
