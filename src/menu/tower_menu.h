#pragma once
// The tower menu as the tower flow drives it: loaded behind the loading
// screen, opened on a floor, stepped once a frame until the player leaves
// or picks a floor (which becomes the session's tower floor). Not built
// yet: it loads nothing and, once opened, closes on its next step with
// result 1 (leave the tower).
//
// The flows drive it through FlowTowerMenu (game/flow_menus.h).
//
// Threads: main thread; Draw on the drawing thread while the menu is open.
#include <cstdint>

#include "game/flow_menus.h"

class CZovTowerMenuTop : public FlowTowerMenu {
 public:
  // One object for the whole run; its address never changes.
  static void Construct();
  static void Destroy();

  void Init() override;
  void Release() override;
  // Starts loading the menu's packages.
  void Load() override;
  // Binds the cursor layouts once the packages have arrived.
  void BindCursors() override;
  // Opens the menu on a floor; reached: floor 50 was reached by the last
  // stage.
  void Open(int floor, uint8_t reached) override;
  void Move() override;
  void Update(float dt) override;
  void Draw() override;
  // Closed since the last Open (or never opened).
  bool IsClosed() const override;
  // Why it closed: kResultLeave, else a floor was picked.
  int GetResult() const override;

 private:
  bool open_ = false;
  int result_ = 0;
};

CZovTowerMenuTop* GetTowerMenu();
