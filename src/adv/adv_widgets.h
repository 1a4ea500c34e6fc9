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
  // Text goes to the news window instead of the talk window.
  void SetNewsMode(bool on) { news_ = on; }
  // Queues the set's layout package; so far there is none to queue and
  // the answer is true. Remembers the window the layout was asked for.
  bool Load();
  // Binds the widgets to the loaded layout; nothing to bind yet.
  void Bind() {}

  bool IsAutoMode() const { return auto_; }
  bool IsSkipMode() const { return skip_; }
  bool IsReadSkipMode() const { return read_skip_; }
  bool IsNameVisible() const { return names_visible_; }
  bool IsNewsMode() const { return news_; }
  // Whether the last Load came in news mode (false before any).
  bool WasLoadedForNews() const { return loaded_for_news_; }
  // The backlog window; none yet.
  CAdvBackLogUi* GetBackLog() const { return nullptr; }

 private:
  AdvPlayer* owner_ = nullptr;
  bool auto_ = false;
  bool skip_ = false;
  bool read_skip_ = false;
  bool names_visible_ = true;
  bool news_ = false;
  bool loaded_for_news_ = false;
};
