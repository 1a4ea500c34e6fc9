#pragma once
// The set-up menu, as far as the versus flow loads it beside its own menu,
// the stage's pause menu runs it as a page and the world-map hub opens it.
// Not built yet: it keeps the characters it is handed; opened, it draws
// nothing and has closed again at its next Move or Update, whichever comes
// first. The first object owns the medal
// collection (menu/medal_pages.h): Init, Load, Bind and Release pass on
// to it (Load and Bind also load and build the set-up package), and the
// characters' party tells it whether it runs in a stage. The skill list
// and the partner ranks (menu/setup_pages.h) are set up beside it.
//
// Two objects exist for the whole run: the first serves the world-map hub,
// versus mode and the stage's pause menu, the second is the tower top's
// child page. Each is built by Construct and destroyed by Destroy; their
// addresses never change.
//
// The flows drive the first through FlowSetupMenu (game/flow_menus.h).
//
// Threads: main thread.
#include <cstdint>

#include "game/flow_menus.h"
#include "menu/medal_pages.h"
#include "menu/setup_pages.h"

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

  void Open() override { active_ = 1; }
  void Move() override { active_ = 0; }
  void Update(float) override { active_ = 0; }
  void Draw() override {}
  bool IsActive() const override { return active_ != 0; }
  // The hub's view of IsActive: 0 once the menu has closed.
  uint8_t GetActiveByte() const override { return active_; }
  // Forgets a tutorial drawn over the menu; it draws none yet.
  void ClearTutorialDraw() {}

 private:
  int characters_[2] = {};
  int party_ = 0;
  uint8_t active_ = 0;
};

// The command list (sub-menu 1) and the partner ranks (sub-menu 2):
// menu/setup_pages.h.
// The medal collection: menu/medal_pages.h.

// The first instance.
CSetupMenuTop* GetSetupMenu();
// The second, the tower top's.
CSetupMenuTop* GetTowerSetupMenu();
