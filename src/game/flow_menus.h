#pragma once
// The menus as the tower and versus flows drive them: the tower menu, the
// shared character select, the set-up menu and the versus menu. The flows
// sit above the menus' libraries, so what they call is declared here, below
// both; the menus implement it and the program hands them to the flows at
// start-up (flow/flow_scenes.h). Tests stand scripted menus in their
// place.
//
// Threads: main thread; Draw on the drawing thread while the menu is open.
#include <cstdint>

class FlowTowerMenu {
 public:
  // Closed by the player's choice to leave the tower.
  static constexpr int kResultLeave = 1;

  virtual ~FlowTowerMenu() = default;

  virtual void Init() = 0;
  virtual void Release() = 0;
  // Starts loading the menu's packages.
  virtual void Load() = 0;
  // Binds the cursor layouts once the packages have arrived.
  virtual void BindCursors() = 0;
  // Opens the menu on a floor; reached: floor 50 was reached by the last
  // stage.
  virtual void Open(int floor, uint8_t reached) = 0;
  virtual void Move() = 0;
  virtual void Update(float dt) = 0;
  virtual void Draw() = 0;
  // Closed since the last Open (or never opened).
  virtual bool IsClosed() const = 0;
  // Why it closed: kResultLeave, else a floor was picked (the session's
  // tower floor).
  virtual int GetResult() const = 0;
};

// Loaded and bound with the tower and versus menus, its 3D models advanced
// once a frame, released when the menu closes.
class FlowCharSel {
 public:
  virtual ~FlowCharSel() = default;

  // Clears its state.
  virtual void Init() = 0;
  // Starts loading its package.
  virtual void Load() = 0;
  // Binds its layout rows once the package has arrived.
  virtual void Bind() = 0;
  virtual void Release() = 0;
  // Advances its 3D models by the time step.
  virtual void AdvanceModels(float dt) = 0;
};

// Loaded by the versus flow beside its own menu, and by the in-stage
// display for its pause menu.
class FlowSetupMenu {
 public:
  virtual ~FlowSetupMenu() = default;

  virtual void Init() = 0;
  // The party it shows: the two members' character numbers; party: 1 when
  // they are the stage's party.
  virtual void SetCharacters(int first, int second, int party) = 0;
  // Starts loading its package.
  virtual void Load() = 0;
  // Binds its widgets once the package has arrived.
  virtual void Bind() = 0;
  virtual void Release() = 0;

  // As a page of the stage's pause menu: Open, then every frame Update(time
  // step) and Move until IsActive turns false; Draw in the owner's draw. A
  // menu without a page reports itself closed at once.
  virtual void Open() {}
  virtual void Move() {}
  virtual void Update(float) {}
  virtual void Draw() {}
  virtual bool IsActive() const { return false; }
  virtual uint8_t GetActiveByte() const { return IsActive() ? 1 : 0; }
};

// One of the set-up menu's sub-menus as the stage's pause menu runs it
// directly (the command list, the medal collection): Open, then every
// frame Update(time step) and Move until the end state is kEnded; Draw in
// the owner's draw.
class FlowSetupSubMenu {
 public:
  static constexpr int kEnded = 1;

  virtual ~FlowSetupSubMenu() = default;

  virtual void Open() = 0;
  virtual void Move() = 0;
  virtual void Update(float dt) = 0;
  virtual void Draw() = 0;
  virtual int GetEndState() const = 0;
};

// Started or resumed after a match or a story scene, stepped once a frame
// while it runs; once finished it tells the flow what comes next (its
// result), whether the tournament was won and the entry number of the
// chosen character.
class FlowVsMenu {
 public:
  // What the menu finished with.
  static constexpr int kResultLeave = 0;
  static constexpr int kResultStory = 2;
  // Any other value: a match.

  virtual ~FlowVsMenu() = default;

  virtual void Init() = 0;
  // Also frees its memory area.
  virtual void Release() = 0;
  virtual void Load() = 0;
  // Binds its widgets once the package has arrived.
  virtual void Bind() = 0;
  // From the first screen.
  virtual void Start() = 0;
  // After a match; the flow hands it the stage's outcome first.
  virtual void SetBattleOutcome(int outcome) = 0;
  virtual void ResumeAfterBattle() = 0;
  // After a story scene, or when the scene was skipped.
  virtual void ResumeAfterStory() = 0;
  virtual void Move() = 0;
  virtual void Update(float dt) = 0;
  virtual void Draw() = 0;

  virtual bool IsRunning() const = 0;
  virtual bool IsFinished() const = 0;
  virtual int GetResult() const = 0;
  virtual bool IsTournamentWon() const = 0;
  // The versus entry number of the chosen character.
  virtual int GetSelectedChara() const = 0;
};

// The settings screen, as its owners drive it (the title and the stage's pause
// menu now; the hub later): Init at the owner's start, Load and Setup
// while it loads, Open(stage) (1 from a stage, else 0), then every frame
// Advance(frame time) in the update pass and Update in the step machine
// until IsOpen turns false, Draw in the owner's draw while it is open, and
// Release at the owner's end.
class FlowSettingsScreen {
 public:
  virtual ~FlowSettingsScreen() = default;

  virtual void Init() = 0;
  // Starts loading its package; false when there is none to load.
  virtual bool Load() = 0;
  // Binds its widgets once the owner's loads are done.
  virtual void Setup() = 0;
  virtual void Open(int stage) = 0;
  // Advances its widgets' animations by the time step.
  virtual void Advance(float dt) = 0;
  virtual void Update() = 0;
  virtual bool IsOpen() const = 0;
  virtual void Draw() = 0;
  virtual void Release() = 0;
};
