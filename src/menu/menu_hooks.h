#pragma once
// What the menus reach above themselves goes through this table, which the
// program fills at start-up (app/). Until then, and for a null entry, the
// stand-in given beside each entry answers; tests set fakes.
//
// Threads: main thread only (the menus' steps, second update pass, render
// lock held).

struct MenuHooks {
  // Asks whether to quit the program (1: close without asking). Stand-in:
  // asks nothing, so the hub's quit entry comes straight back.
  void (*confirm_close)(int at_once);
  // The lead player slot's character id, plus 10 while that slot shows its
  // second form; inside a stage the set-up pages open on it. Stand-in:
  // party member 0's id, plus 10 when its second-form byte is set.
  int (*lead_form_id)();
  // Draws the flow's copy of the screen back over it (the equipment page's
  // character view fades through it). Stand-in: draws nothing.
  void (*draw_cross_fade)();
};

// Null entries take their stand-ins.
void SetMenuHooks(const MenuHooks& hooks);
const MenuHooks& GetMenuHooks();
