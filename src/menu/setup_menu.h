#pragma once
// The set-up menu, as far as the versus flow loads it beside its own menu.
// Not built yet: it keeps the characters it is handed; every other
// operation does nothing.
//
// The flows drive it through FlowSetupMenu (game/flow_menus.h).
//
// Threads: main thread.
#include "game/flow_menus.h"

class CSetupMenuTop : public FlowSetupMenu {
 public:
  void Init() override;
  void SetCharacters(int first, int second, int party) override;
  int GetCharacter(int i) const { return i >= 0 && i < 2 ? characters_[i] : 0; }
  // Starts loading its package.
  void Load() override;
  // Binds its widgets once the package has arrived.
  void Bind() override;
  void Release() override;

 private:
  int characters_[2] = {};
  int party_ = 0;
};

CSetupMenuTop* GetSetupMenu();
