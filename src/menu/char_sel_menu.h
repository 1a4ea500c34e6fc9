#pragma once
// The shared character select, as far as the tower and versus flows use
// it: loaded and bound with their menus, its 3D models advanced once a
// frame, released when the menu closes. Not built yet: every operation
// does nothing.
//
// The operations are virtual so that tests can stand a scripted one in
// its place (game/flow/flow_scenes.h).
//
// Threads: main thread.
class CMenuCharSel {
 public:
  virtual ~CMenuCharSel() = default;

  // Clears its state.
  virtual void Init();
  // Starts loading its package.
  virtual void Load();
  // Binds its layout rows once the package has arrived.
  virtual void Bind();
  virtual void Release();
  // Advances its 3D models by the time step.
  virtual void AdvanceModels(float dt);
};

CMenuCharSel* GetCharSelMenu();
