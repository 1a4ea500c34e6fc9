#pragma once
// Mode 4, the tower: the player picks a floor of the fifty-floor tower in
// the tower menu and plays it as an action stage; clearing floor 50 with
// every character leads to the tower ending, its rewards and a save
// question. One task whose second update runs TowerModeStep; the work
// between the menu and the stages is a machine of numbered tower states
// (below), each started by StartTowerState and polled by
// TowerModeFlowStep. The menus and the tasks it starts are reached through
// flow/flow_scenes.h. It signals the mode task with 1 at its end,
// back to the title.
//
// States: 1 first load of the menus, 2 the tower scene (the menu), 3 a
// stage, 4 the menus loaded again, 5 the failed floor's scene, 6 the
// first ending's scene, 7 the ending movie, 8 the ending's rewards (and
// the tutorial a reward starts, stepped and drawn by this mode) and system
// save, 9 the save question, 10 the save, 11 the music stopped and the
// end.
//
// Threads: the mode task's second update pass (render lock held), main
// thread; the tower scene task's update pass; its post-draw and the mode
// task's on the drawing thread.
#include <cstdint>

class CTask;

struct TowerState {
  int32_t state = 0;         // 1..11; 0 before the first
  int32_t floor = 1;         // handed to the tower menu
  uint8_t reached = 0;       // the last stage ended on floor 50
  uint8_t started = 0;       // the state's scene, movie or task started
  int32_t scene_result = 0;  // of the tower scene: 3 play a floor, 11 leave
  int32_t loading = 0;       // the loading sub-step of states 1 and 4
};
const TowerState& GetTowerState();

// The second-update callback of the mode 4 task: step 0 starts, step 1
// runs the states, step 2 ends.
void TowerModeStep(CTask* task);
// The start (reached byte 0, floor 1, both menus initialised) and the end
// callback (both menus released).
void TowerModeInit();
void TowerModeRelease(CTask* task);
// The mode task's post-draw: the tutorial of the ending's rewards.
void TowerModeDraw(CTask* task);
// Starts the work of a state and makes it the current one.
void StartTowerState(CTask* task, int state);
// Polls the current state and starts the next; true once state 11 is
// over.
bool TowerModeFlowStep(CTask* task);
// Opens the tower menu for a party of characters 0 and 1 and starts the
// tower scene task under `task`; false when no task record is free.
bool StartTowerScene(CTask* task);

// The tower scene task's callbacks: the character select's models
// advanced (update), the menu stepped until it closes (second update),
// the menu drawn while it is open (post-draw).
void TowerSceneUpdate(CTask* task);
void TowerSceneStep(CTask* task);
void TowerSceneDraw(CTask* task);
