#pragma once
// What every play flow (story, tower, versus) shares: the table of the
// tasks and calls the flows start in the subsystems above them (story
// scenes, the world map, action stages, movies, menus, the front end's
// scenes, the effect controller), playing one scene of the EVENT table, and refreshing the
// quest counters, the menus the tower and versus flows drive, and the
// yes/no questions the flows ask.
//
// A flow is a step machine run in its task's second update pass; each
// task it starts is its child and reports its end with a nonzero signal,
// which the flow takes (TakeFlowSignal) once per frame.
//
// Threads: main thread only.
#include <cstdint>

#include "system/task.h"

struct WorldMapRequest;
class FlowTowerMenu;
class FlowCharSel;
class FlowSetupMenu;
class FlowVsMenu;

// The tasks and calls the flows start in the subsystems above them (the
// story scenes, the menus, the stages, the movies, the front end, the
// effect controller). The program registers their owners at start-up;
// a null entry (or a null table) stands for the flow's own stand-in,
// given after each entry, which lets the flows run with nothing above
// them. Tests put scripted tasks in their place.
struct FlowTasks {
  // Locked update of a story-scene task (user words 0); plays the next
  // scene (game/scenes/scene_requests.h). Stand-in: signals 1 and ends.
  TaskCallback scene = nullptr;
  // Update callback of the world-map task; its user data is a
  // WorldMapRequest. Stand-in: signals kWorldMapToTitle and ends.
  TaskCallback world_map = nullptr;
  // Update callback of an action-stage task. Stand-in: signals 1 and ends.
  TaskCallback stage = nullptr;
  // Starts a movie task under parent: the database's group `name`, second
  // key `second`, skippable; null when none could start. Stand-in: a task
  // that signals 1 and ends, as for a movie that did not open.
  CTask* (*start_movie)(CTask* parent, const char* name, const char* second) = nullptr;
  // The outcome of the last stage (1 cleared, 2 failed,
  // kFlowStageLoadFailed when it could not be loaded). Stand-in: 1.
  int (*stage_outcome)() = nullptr;
  // The file that ended the last stage's load and why, for the player;
  // null when it did not fail. Stand-in: null.
  const char* (*stage_load_fault)() = nullptr;
  // The tower floor counter of the last stage. Stand-in: the session's
  // tower floor.
  int (*stage_floor)() = nullptr;
  // The menus. Stand-ins: the tower menu closes at once with kResultLeave,
  // the versus menu finishes at once with kResultLeave, the others do
  // nothing.
  FlowTowerMenu* tower_menu = nullptr;
  FlowCharSel* char_sel = nullptr;
  FlowSetupMenu* setup_menu = nullptr;
  FlowVsMenu* vs_menu = nullptr;
  // The front end's mode and boot scenes: the boot scene (signals its
  // parent 1 once the system file is handled), the logo (mode 8) and the
  // title (mode 2). Stand-ins: boot and logo signal 1 and end, the title
  // stays.
  TaskCallback boot_scene = nullptr;
  TaskCallback logo_scene = nullptr;
  TaskCallback title_scene = nullptr;
  // The movie system's start, once the boot has prepared the sound banks.
  // Stand-in: nothing.
  void (*init_movies)() = nullptr;
  // The effect controller's start and release with the game systems.
  // Stand-ins: nothing.
  void (*init_effects)() = nullptr;
  void (*release_effects)() = nullptr;
};
void SetFlowTasks(const FlowTasks* tasks);

// The stage outcome of a stage that could not be loaded: the flow goes
// back to where it started the stage from, and says why.
inline constexpr int kFlowStageLoadFailed = 6;

// Each starts its task as a child of `parent`; null when no task record is
// free (the caller tries again on a later frame).
CTask* StartFlowWorldMap(CTask* parent, const WorldMapRequest& request);
// Clears the stage request first.
CTask* StartFlowStage(CTask* parent);
// A skippable movie: the database's group `name`, second key `second`.
CTask* StartFlowMovie(CTask* parent, const char* name, const char* second);
int GetFlowStageOutcome();
const char* GetFlowStageLoadFault();
int GetFlowStageFloor();
FlowTowerMenu* GetFlowTowerMenu();
FlowCharSel* GetFlowCharSel();
FlowSetupMenu* GetFlowSetupMenu();
FlowVsMenu* GetFlowVsMenu();
// The table as it stands, stand-ins in place of null entries.
const FlowTasks& GetFlowTasks();

// Starts the scene task for `event` (an EVENT row) after setting the next
// scene's kind and name; false, with nothing started, without a row or
// when no task record is free.
bool StartFlowScene(CTask* task, const uint8_t* event);
// Plays `event` (an EVENT row): sets the next scene's kind and name and
// starts the scene task; returns next_step. Without a row returns
// else_step. When no task record is free it starts nothing and returns
// the task's current step, to try again.
int PlayFlowScene(CTask* task, const uint8_t* event, int next_step, int else_step);
// The eligible EVENT row of timing bit `bit` (0..31) that PickEvent
// chooses; null for none.
const uint8_t* PickTimingEvent(int bit);
// The signal a child left in the task, cleared; 0 while there is none.
uint32_t TakeFlowSignal(CTask* task);

// The yes/no question of the game text `label` in the system message
// window, whether it has closed (a window that is not there reads as
// closed) and its answer (1 yes, 0 no, -1 none).
void AskFlowQuestion(const char* label);
bool IsFlowQuestionClosed();
// The fault of a stage that could not be loaded, as a notice in the system
// message window; closed as a question is (IsFlowQuestionClosed).
void ShowFlowStageLoadFault();
int GetFlowQuestionAnswer();

// The counter flags: the cleared quest-event rows of categories 1..4, the
// seen "adv301" and "adv304" events, and each character's events
// "Op_adv507_n%02d_00/_01/_02" once its story counters reach them.
void UpdateQuestCounters();
