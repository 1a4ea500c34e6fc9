#pragma once
// The save and load window of the game menus: opened on the slot rows for
// saving or loading, it lets the player pick, delete or cancel. Until its
// screens are built it closes as soon as it opens, with no slot chosen,
// and draws nothing; its detail frame ("COMMON_WIN_B") and scroll bar are
// bound with the common package, and the step after an opening steps the
// shared list (GetSaveLoadWidget) with every row's highlight collapsed.
// The common UI holder and the save sequencer reach it through
// MenuSaveLoadWinHooks.
#include "game/save_load_win_hooks.h"
#include "ui/common_widgets.h"
#include "ui/common_windows.h"

class CSaveLoadWin {
 public:
  // Closed, rows cleared.
  void Init();
  void Bind();
  void Move();
  void Release();
  void Draw();

  // Opens on `count` rows (kept, not copied) for saving or for loading.
  void OpenSave(const SaveSlotRow* rows, int count);
  void OpenLoad(const SaveSlotRow* rows, int count);
  void SetRows(const SaveSlotRow* rows);
  bool IsClosed() const { return true; }
  bool IsSlotChosen() const { return slot_chosen_; }
  int GetChosenSlot() const { return chosen_slot_; }
  // The darkening of the screen under the window; every opening switches
  // it on.
  void SetDimBackground(bool on) { dim_ = on; }
  bool IsDimBackground() const { return dim_; }
  CCommonWinTypeB* GetDetailFrame() { return &detail_; }
  CSlideBUi* GetScrollBar() { return &scroll_; }

 private:
  void Open(const SaveSlotRow* rows, int count);

  const SaveSlotRow* rows_ = nullptr;
  int row_count_ = 0;
  bool slot_chosen_ = false;
  int chosen_slot_ = -1;
  bool open_ = false;
  bool dim_ = true;
  CCommonWinTypeB detail_;
  CSlideBUi scroll_;
};

CSaveLoadWin* GetSaveLoadWin();

// The table the program registers with SetSaveLoadWinHooks.
const SaveLoadWinHooks* MenuSaveLoadWinHooks();
