#pragma once
// The tower menu as the tower flow drives it: loaded behind the loading
// screen, opened on a floor, stepped once a frame until the player leaves
// or picks a floor (which becomes the session's tower floor). Not built
// yet: it loads nothing and, once opened, closes on its next step with
// result 1 (leave the tower).
//
// The operations are virtual so that tests can stand a scripted menu in
// its place (game/flow/flow_scenes.h).
//
// Threads: main thread; Draw on the drawing thread while the menu is open.
#include <cstdint>

class CZovTowerMenuTop {
 public:
  // Closed by the player's choice to leave the tower.
  static constexpr int kResultLeave = 1;

  virtual ~CZovTowerMenuTop() = default;

  virtual void Init();
  virtual void Release();
  // Starts loading the menu's packages.
  virtual void Load();
  // Binds the cursor layouts once the packages have arrived.
  virtual void BindCursors();
  // Opens the menu on a floor; reached: floor 50 was reached by the last
  // stage.
  virtual void Open(int floor, uint8_t reached);
  virtual void Move();
  virtual void Update(float dt);
  virtual void Draw();
  // Closed since the last Open (or never opened).
  virtual bool IsClosed() const;
  // Why it closed: kResultLeave, else a floor was picked.
  virtual int GetResult() const;

 private:
  bool open_ = false;
  int result_ = 0;
};

CZovTowerMenuTop* GetTowerMenu();
