#pragma once
// The settings screen, one object for the whole run, reached through
// SettingsScreen::Get. Its pages are not built yet: it loads nothing,
// opens when asked and closes again on its first Update, leaving the
// settings record as it was.
//
// Threads: main thread; Draw on the drawing thread while it is open.
#include "game/flow_menus.h"

class SettingsScreen : public FlowSettingsScreen {
 public:
  static SettingsScreen* Get();

  void Init() override;
  bool Load() override;
  void Setup() override;
  void Open(int stage) override;
  void Advance(float dt) override;
  void Update() override;
  bool IsOpen() const override { return open_; }
  void Draw() override;
  void Release() override;

  // The Open argument: 1 when opened from an action stage.
  int GetStage() const { return stage_; }

 private:
  bool open_ = false;
  int stage_ = 0;
};
