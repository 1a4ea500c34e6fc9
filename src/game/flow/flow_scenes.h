#pragma once
// What every play flow (story, tower, versus) shares: the table of the
// tasks and calls the flows start (story scenes, the world map, action
// stages, movies), playing one scene of the EVENT table, and refreshing the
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

struct MovieRequest;
struct WorldMapRequest;
class CZovTowerMenuTop;
class CMenuCharSel;
class CSetupMenuTop;
class CVsMenuTop;

// The tasks and calls the flows start. A null entry (or a null table)
// stands for the owner's own, given after each entry; tests put scripted
// tasks in their place.
struct FlowTasks {
  // Locked update of a story-scene task (user words 0); plays the next
  // scene (game/scene_requests.h). AdvSceneTaskStep.
  TaskCallback scene;
  // Update callback of the world-map task; its user data is a
  // WorldMapRequest. WorldMapSceneMove.
  TaskCallback world_map;
  // Update callback of an action-stage task. ActionScene::Enter.
  TaskCallback stage;
  // Starts a movie task under parent; null when none could start.
  // CreateMovieTask.
  CTask* (*start_movie)(CTask* parent, const MovieRequest& request);
  // The outcome of the last stage (1 cleared, 2 failed).
  // ActionScene::GetOutcome.
  int (*stage_outcome)();
  // The tower floor counter of the last stage. ActionScene::GetFloor.
  int (*stage_floor)();
  // The menus. GetTowerMenu, GetCharSelMenu, GetSetupMenu, GetVsMenu.
  CZovTowerMenuTop* tower_menu;
  CMenuCharSel* char_sel;
  CSetupMenuTop* setup_menu;
  CVsMenuTop* vs_menu;
};
void SetFlowTasks(const FlowTasks* tasks);

// Each starts its task as a child of `parent`; null when no task record is
// free (the caller tries again on a later frame).
CTask* StartFlowWorldMap(CTask* parent, const WorldMapRequest& request);
// Clears the stage request first.
CTask* StartFlowStage(CTask* parent);
// A skippable movie: the database's group `name`, second key `second`.
CTask* StartFlowMovie(CTask* parent, const char* name, const char* second);
int GetFlowStageOutcome();
int GetFlowStageFloor();
CZovTowerMenuTop* GetFlowTowerMenu();
CMenuCharSel* GetFlowCharSel();
CSetupMenuTop* GetFlowSetupMenu();
CVsMenuTop* GetFlowVsMenu();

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
int GetFlowQuestionAnswer();

// The counter flags: the cleared quest-event rows of categories 1..4, the
// seen "adv301" and "adv304" events, and each character's events
// "Op_adv507_n%02d_00/_01/_02" once its story counters reach them.
void UpdateQuestCounters();
