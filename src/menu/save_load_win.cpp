#include "menu/save_load_win.h"

namespace {

CSaveLoadWin g_save_load_win;

}  // namespace

void CSaveLoadWin::Init() {}
void CSaveLoadWin::Bind() {}
void CSaveLoadWin::Move() {}
void CSaveLoadWin::Release() {}
void CSaveLoadWin::Draw() {}

CSaveLoadWin* GetSaveLoadWin() { return &g_save_load_win; }

const SaveLoadWinHooks* MenuSaveLoadWinHooks() {
  static const SaveLoadWinHooks hooks{
      [] { GetSaveLoadWin()->Init(); },    [] { GetSaveLoadWin()->Bind(); }, [] { GetSaveLoadWin()->Move(); },
      [] { GetSaveLoadWin()->Release(); }, [] { GetSaveLoadWin()->Draw(); },
  };
  return &hooks;
}
