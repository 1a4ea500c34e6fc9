#include "menu/save_load_win.h"

namespace {

CSaveLoadWin g_save_load_win;

}  // namespace

void CSaveLoadWin::Init() { *this = CSaveLoadWin{}; }
void CSaveLoadWin::Bind() {}
void CSaveLoadWin::Move() {}
void CSaveLoadWin::Release() {}
void CSaveLoadWin::Draw() {}

void CSaveLoadWin::Open(const SaveSlotRow* rows, int count) {
  rows_ = rows;
  row_count_ = rows != nullptr && count > 0 ? count : 0;
  // No screen to choose on yet: the window closes with nothing chosen.
  slot_chosen_ = false;
  chosen_slot_ = -1;
}

void CSaveLoadWin::OpenSave(const SaveSlotRow* rows, int count) { Open(rows, count); }
void CSaveLoadWin::OpenLoad(const SaveSlotRow* rows, int count) { Open(rows, count); }
void CSaveLoadWin::SetRows(const SaveSlotRow* rows) { rows_ = rows; }

CSaveLoadWin* GetSaveLoadWin() { return &g_save_load_win; }

const SaveLoadWinHooks* MenuSaveLoadWinHooks() {
  static const SaveLoadWinHooks hooks{
      [] { GetSaveLoadWin()->Init(); },
      [] { GetSaveLoadWin()->Bind(); },
      [] { GetSaveLoadWin()->Move(); },
      [] { GetSaveLoadWin()->Release(); },
      [] { GetSaveLoadWin()->Draw(); },
      [](const SaveSlotRow* rows, int count) { GetSaveLoadWin()->OpenSave(rows, count); },
      [](const SaveSlotRow* rows, int count) { GetSaveLoadWin()->OpenLoad(rows, count); },
      [](const SaveSlotRow* rows) { GetSaveLoadWin()->SetRows(rows); },
      [] { return GetSaveLoadWin()->IsClosed(); },
      [] { return GetSaveLoadWin()->IsSlotChosen(); },
      [] { return GetSaveLoadWin()->GetChosenSlot(); },
  };
  return &hooks;
}
