#pragma once
// The save and load window of the game menus: opened on the slot rows for
// saving or loading, it lets the player pick, delete or cancel. Until its
// screens are built it stays closed and draws nothing; the common UI
// holder steps it through MenuSaveLoadWinHooks.
#include "ui/save_load_win_hooks.h"

class CSaveLoadWin {
 public:
  // Closed, rows cleared.
  void Init();
  void Bind();
  void Move();
  void Release();
  void Draw();
  bool IsClosed() const { return true; }
};

CSaveLoadWin* GetSaveLoadWin();

// The table the program registers with SetSaveLoadWinHooks.
const SaveLoadWinHooks* MenuSaveLoadWinHooks();
