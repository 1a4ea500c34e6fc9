#pragma once
// The set-up menu, as far as the versus flow loads it beside its own menu.
// Not built yet: every operation does nothing.
//
// The operations are virtual so that tests can stand a scripted one in
// its place (game/flow/flow_scenes.h).
//
// Threads: main thread.
class CSetupMenuTop {
 public:
  virtual ~CSetupMenuTop() = default;

  virtual void Init();
  // Starts loading its package.
  virtual void Load();
  // Binds its widgets once the package has arrived.
  virtual void Bind();
  virtual void Release();
};

CSetupMenuTop* GetSetupMenu();
