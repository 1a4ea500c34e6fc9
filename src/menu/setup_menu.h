#pragma once
// The set-up menu, as far as the versus flow loads it beside its own menu.
// Not built yet: every operation does nothing.
//
// The flows drive it through FlowSetupMenu (game/flow_menus.h).
//
// Threads: main thread.
#include "game/flow_menus.h"

class CSetupMenuTop : public FlowSetupMenu {
 public:
  void Init() override;
  // Starts loading its package.
  void Load() override;
  // Binds its widgets once the package has arrived.
  void Bind() override;
  void Release() override;
};

CSetupMenuTop* GetSetupMenu();
