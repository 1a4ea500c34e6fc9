#pragma once
// The save and load window belongs to the game menus, which sit above the
// interface: the common UI holder steps it through this table, which the
// program fills at start-up. Until then (and for a null table) every call
// does nothing: the window stays closed and draws nothing.
struct SaveLoadWinHooks {
  void (*init)();
  void (*bind)();
  void (*move)();
  void (*release)();
  void (*draw)();
};

void SetSaveLoadWinHooks(const SaveLoadWinHooks* hooks);
const SaveLoadWinHooks& GetSaveLoadWinHooks();
