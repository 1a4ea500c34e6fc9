#pragma once
// The save and load window belongs to the game menus, which sit above the
// game data and the interface: the save sequencer opens it and reads the
// player's choice, and the common UI holder steps it, through this table,
// which the program fills at start-up. Until then (and for a null table or
// a null entry) the window stays closed with no slot chosen and draws
// nothing, so a sequence that opens it ends as cancelled.
#include <cstdint>

struct SaveSlotRow;

struct SaveLoadWinHooks {
  void (*init)();
  void (*bind)();
  void (*move)();
  void (*release)();
  void (*draw)();
  // Opens the window on `count` rows for saving or for loading; the window
  // keeps copies of them. Ignored while it is open.
  void (*open_save)(const SaveSlotRow* rows, int count);
  void (*open_load)(const SaveSlotRow* rows, int count);
  // New contents of the fifty rows (after a scan or a delete).
  void (*set_rows)(const SaveSlotRow* rows);
  // True once the window has finished (or was never opened).
  bool (*is_closed)();
  // After closing: whether a slot was confirmed, and which.
  bool (*is_slot_chosen)();
  int (*get_chosen_slot)();
  // Switches the window's own darkening of the screen under it; every
  // opening switches it on again. A screen that draws its own veil behind
  // the window switches it off while the window is open.
  void (*set_dim_background)(bool on);
};

void SetSaveLoadWinHooks(const SaveLoadWinHooks* hooks);
const SaveLoadWinHooks& GetSaveLoadWinHooks();
