#pragma once
// The base of the full-screen menu pages an owner drives through one
// protocol: Init when the owning scene starts; Load in its loading step and
// Bind once the loader is idle; Open to show the page; then every frame
// Move (step machine), Update with the scaled frame time and Draw, asking
// GetEndState after each Move; Release when the scene ends. A page does
// nothing by itself; its per-visit state is set by Init and Open, never by
// its constructor.
//
// Also here: the help menu top and the three world-menu placeholder pages,
// objects of the whole run that nothing opens.
//
// Threads: Move on MainThread (second update, under the render lock),
// Update in the update pass, Draw on DispThread.
#include <cstdint>

#include "game/flow_menus.h"

// The end word of a menu page or menu top.
enum MenuEndState : int32_t {
  kMenuRunning = 0,
  kMenuBack = 1,     // left with cancel
  kMenuDecided = 2,  // left with a decision
};

class CMenuChildBase {
 public:
  CMenuChildBase() = default;
  CMenuChildBase(const CMenuChildBase&) = delete;
  CMenuChildBase& operator=(const CMenuChildBase&) = delete;
  virtual ~CMenuChildBase();
  virtual void Init() {}
  virtual void Release() {}
  virtual void Move() {}
  virtual void Update(float /*dt*/) {}
  virtual void Draw() {}
  virtual int GetEndState() const { return end_state_; }
  // Running again; 0.
  virtual int Open();
  virtual void Load() {}
  virtual void Bind() {}

 protected:
  // Only the page's own Move leaves the page.
  void SetEndState(int state) { end_state_ = state; }

 private:
  int32_t end_state_ = kMenuRunning;
};

// The pause menu's port to a page: opens it as in a stage (`prepare` hands
// it the party before its Open) and passes the frame's calls on; a page
// not built counts as ended.
class ChildPageSubMenu final : public FlowSetupSubMenu {
 public:
  using PageFn = CMenuChildBase* (*)();
  using PrepareFn = void (*)(CMenuChildBase* page);
  constexpr ChildPageSubMenu(PageFn page, PrepareFn prepare) : page_(page), prepare_(prepare) {}

  void Open() override;
  void Move() override;
  void Update(float dt) override;
  void Draw() override;
  int GetEndState() const override;

 private:
  PageFn page_;
  PrepareFn prepare_;
};

// A top without a use: built at start-up, destroyed at exit.
class CHelpMenuTop {
 public:
  CHelpMenuTop() = default;
  virtual ~CHelpMenuTop();

  static void Construct();
  static void Destroy();
  static CHelpMenuTop* Get();

  int32_t words[4] = {};
};

// Pages with no owner: cancel pressed this frame leaves them backwards;
// they draw nothing.
class CWorldMenuPlaceholder : public CMenuChildBase {
 public:
  void Move() override;
  void Draw() override {}
};
class CWorldMenuTypeA : public CWorldMenuPlaceholder {};
class CWorldMenuTypeB : public CWorldMenuPlaceholder {};
class CWorldMenuTypeC : public CWorldMenuPlaceholder {};

// The three placeholder pages are built and destroyed together, A first.
void ConstructWorldMenuPages();
void DestroyWorldMenuPages();
CWorldMenuTypeA* GetWorldMenuTypeA();
CWorldMenuTypeB* GetWorldMenuTypeB();
CWorldMenuTypeC* GetWorldMenuTypeC();
