/*
 * Holds the one table of window functions and keeps its entries callable: it starts out with
 * functions that do nothing, and SetSaveLoadWinHooks puts the matching one wherever the given
 * table has a null. Callers can therefore call through GetSaveLoadWinHooks without testing for
 * null.
 */
#include "game/save/save_load_win_hooks.h"

#include <initializer_list>

namespace {

void Nothing() {}
void OpenNothing(const SaveSlotRow*, int) {}
void SetNoRows(const SaveSlotRow*) {}
// Must be true: a sequence that waits for the window to close would otherwise never get past that
// step.
bool Closed() { return true; }
bool NoSlotChosen() { return false; }
int NoSlot() { return -1; }
void NoDim(bool) {}

constexpr SaveLoadWinHooks kNoSaveLoadWin{
    .init = &Nothing,
    .bind = &Nothing,
    .move = &Nothing,
    .release = &Nothing,
    .draw = &Nothing,
    .open_save = &OpenNothing,
    .open_load = &OpenNothing,
    .set_rows = &SetNoRows,
    .is_closed = &Closed,
    .is_slot_chosen = &NoSlotChosen,
    .get_chosen_slot = &NoSlot,
    .set_dim_background = &NoDim,
};
SaveLoadWinHooks g_save_load_win = kNoSaveLoadWin;

template <class F>
void Fill(F* entry, F fallback) {
  if (*entry == nullptr) *entry = fallback;
}

}  // namespace

void SetSaveLoadWinHooks(const SaveLoadWinHooks* hooks) {
  // Copied by value, so the caller's table need not outlive the call.
  g_save_load_win = hooks != nullptr ? *hooks : kNoSaveLoadWin;
  SaveLoadWinHooks& h = g_save_load_win;
  for (void (**f)() : {&h.init, &h.bind, &h.move, &h.release, &h.draw}) Fill(f, &Nothing);
  Fill(&h.open_save, &OpenNothing);
  Fill(&h.open_load, &OpenNothing);
  Fill(&h.set_rows, &SetNoRows);
  Fill(&h.is_closed, &Closed);
  Fill(&h.is_slot_chosen, &NoSlotChosen);
  Fill(&h.get_chosen_slot, &NoSlot);
  Fill(&h.set_dim_background, &NoDim);
}

const SaveLoadWinHooks& GetSaveLoadWinHooks() { return g_save_load_win; }
