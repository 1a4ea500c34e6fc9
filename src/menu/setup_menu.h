#pragma once
// The set-up menu, as far as the versus flow loads it beside its own menu.
// Not built yet: it keeps the characters it is handed; every other
// operation does nothing.
//
// Two objects exist for the whole run: the first serves the world-map hub,
// versus mode and the stage's pause menu, the second is the tower top's
// child page. Each is built by Construct and destroyed by Destroy; their
// addresses never change.
//
// The flows drive the first through FlowSetupMenu (game/flow_menus.h).
//
// Threads: main thread.
#include "game/flow_menus.h"

class CSetupMenuTop : public FlowSetupMenu {
 public:
  // Instance 0 or 1; any other is ignored.
  static void Construct(int instance);
  static void Destroy(int instance);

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

// The first instance.
CSetupMenuTop* GetSetupMenu();
// The second, the tower top's.
CSetupMenuTop* GetTowerSetupMenu();
