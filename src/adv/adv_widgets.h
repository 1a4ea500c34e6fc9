#pragma once
// The story scene's widget set: talk and news windows, names, backlog,
// mode indicator and the other scene widgets. So far only what the
// player's lifecycle calls. The mode setters keep the running game's
// reading-mode flags (game/session_state.h) in step with the set, so the
// next scene starts in the modes this one left.
//
// Threads: the scene's update passes (main frame thread).
class AdvPlayer;
class CAdvBackLogUi;

class AdvWidgetSet {
 public:
  // Every widget back to its start; the owner is kept.
  void Reset();
  void Release();

  void SetOwner(AdvPlayer* player) { owner_ = player; }
  AdvPlayer* GetOwner() const { return owner_; }

  // Each also stores the mode into the running game's flag.
  void SetAutoMode(bool on);
  void SetSkipMode(bool on);
  void SetReadSkipMode(bool on);
  void SetNameVisible(bool on) { names_visible_ = on; }

  bool IsAutoMode() const { return auto_; }
  bool IsSkipMode() const { return skip_; }
  bool IsReadSkipMode() const { return read_skip_; }
  bool IsNameVisible() const { return names_visible_; }
  // The backlog window; none yet.
  CAdvBackLogUi* GetBackLog() const { return nullptr; }

 private:
  AdvPlayer* owner_ = nullptr;
  bool auto_ = false;
  bool skip_ = false;
  bool read_skip_ = false;
  bool names_visible_ = true;
};
