#include "menu/save_load_win.h"

#include "ui/common_ui.h"

namespace {

CSaveLoadWin g_save_load_win;

}  // namespace

void CSaveLoadWin::Init() {
  rows_ = nullptr;
  row_count_ = 0;
  slot_chosen_ = false;
  chosen_slot_ = -1;
  open_ = false;
  dim_ = true;
  detail_.Init();
  scroll_.Init();
}

void CSaveLoadWin::Bind() {
  const CatAssetInfo* package = FindCommonUiAsset(GetCommonUi());
  detail_.SetLayout(package, "COMMON_WIN_B");
  scroll_.SetCommonLayout();
}

void CSaveLoadWin::Move() {
  if (!open_) return;
  // The list's step replaces the highlights, so they are set after it.
  CSaveLoad* list = GetSaveLoadWidget();
  list->Move();
  list->Update(1.0f);
  for (int row = 0; row < CSaveLoad::kRows; ++row) list->SetRowHighlight(row, false);
  open_ = false;
}

void CSaveLoadWin::Release() {
  detail_.Release();
  scroll_.Release();
  open_ = false;
}

void CSaveLoadWin::Draw() {}

void CSaveLoadWin::Open(const SaveSlotRow* rows, int count) {
  rows_ = rows;
  row_count_ = rows != nullptr && count > 0 ? count : 0;
  slot_chosen_ = false;
  chosen_slot_ = -1;
  dim_ = true;
  // No screen to choose on yet: the window is closed again at once, with
  // nothing chosen; its next step only tidies the list.
  open_ = true;
}

void CSaveLoadWin::OpenSave(const SaveSlotRow* rows, int count) { Open(rows, count); }
void CSaveLoadWin::OpenLoad(const SaveSlotRow* rows, int count) { Open(rows, count); }
void CSaveLoadWin::SetRows(const SaveSlotRow* rows) { rows_ = rows; }

CSaveLoadWin* GetSaveLoadWin() { return &g_save_load_win; }

const SaveLoadWinHooks* MenuSaveLoadWinHooks() {
  static const SaveLoadWinHooks hooks{
      .init = [] { GetSaveLoadWin()->Init(); },
      .bind = [] { GetSaveLoadWin()->Bind(); },
      .move = [] { GetSaveLoadWin()->Move(); },
      .release = [] { GetSaveLoadWin()->Release(); },
      .draw = [] { GetSaveLoadWin()->Draw(); },
      .open_save = [](const SaveSlotRow* rows, int count) { GetSaveLoadWin()->OpenSave(rows, count); },
      .open_load = [](const SaveSlotRow* rows, int count) { GetSaveLoadWin()->OpenLoad(rows, count); },
      .set_rows = [](const SaveSlotRow* rows) { GetSaveLoadWin()->SetRows(rows); },
      .is_closed = [] { return GetSaveLoadWin()->IsClosed(); },
      .is_slot_chosen = [] { return GetSaveLoadWin()->IsSlotChosen(); },
      .get_chosen_slot = [] { return GetSaveLoadWin()->GetChosenSlot(); },
      .set_dim_background = [](bool on) { GetSaveLoadWin()->SetDimBackground(on); },
  };
  return &hooks;
}
