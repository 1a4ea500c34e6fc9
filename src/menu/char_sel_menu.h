#pragma once
// The shared character select, as far as the tower and versus flows use
// it: loaded and bound with their menus, its 3D models advanced once a
// frame, released when the menu closes. Not built yet: every operation
// does nothing.
//
// The flows drive it through FlowCharSel (game/flow_menus.h).
//
// Threads: main thread.
#include "game/flow_menus.h"

class CMenuCharSel : public FlowCharSel {
 public:
  // Clears its state.
  void Init() override;
  // Starts loading its package.
  void Load() override;
  // Binds its layout rows once the package has arrived.
  void Bind() override;
  void Release() override;
  // Advances its 3D models by the time step.
  void AdvanceModels(float dt) override;
};

CMenuCharSel* GetCharSelMenu();
