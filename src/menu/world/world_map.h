#pragma once
// The world-map hub: the scene between story chapters, a child task of the
// story flow made anew for every visit. Its 64 bytes of user data are a
// WorldMapRequest (game/scenes/scene_requests.h); it ends by storing its exit
// value in the parent's signal word (kWorldMapToTitle back to the title,
// 1 a quest accepted and made the current mission, kWorldMapFreeEvent a
// city chosen ("City_Id"), kWorldMapCharacterEvent a city event chosen
// ("Chara_Id" and "City_Id")), with the screen faded to black and the
// music stopped.
//
// The scene owns no widgets: it drives the widget set WorldUi
// (menu/world/world_ui.h) and the run's menu objects (quest board, character
// select, news list, set-up menu, sound test, settings screen, tutorial
// list) through a step machine, one step a frame, the step kept in the
// task's work value. It loads behind the loading screen, opens the hub,
// runs the entry checks of a normal visit (unlocks, reward notices, the
// system save, the completion achievement), then waits on the hub menu's
// answers. A first visit (first_visit > 0) opens the quest board of the
// request's place at once, with the request's quest as the current
// mission and the map hidden for the rest of the visit.
//
// Every menu is loaded in every visit, so that each hub entry works also
// after a first visit's board was left without a quest.
//
// Threads: WorldMapSceneMove in the second update pass (render lock held),
// WorldMapSceneUpdate in the update pass, WorldMapSceneDraw on the drawing
// thread's second post-draw pass.
#include <cstdint>

#include "game/scenes/scene_requests.h"

class CTask;

// The exit value of an accepted quest.
inline constexpr int kWorldMapQuest = 1;
inline constexpr const char* kWorldMapMusic = "002_WorldMap";
// The hub step, which waits on the hub menu.
inline constexpr uint32_t kWorldMapHubStep = 10;
// At most this many open quests of a place go to the quest board.
inline constexpr int kWorldMapBoardRows = 100;
// The tutorial of the hub.
inline constexpr int kWorldMapTutorial = 5;
inline constexpr int kWorldMapCompletionAchievement = 1;

// The step callback, created as the task's second update: its work value
// is the step, 0 when the task starts.
void WorldMapSceneMove(CTask* task);
void WorldMapSceneInit();
// The end callback: every menu released, loaded or not.
void WorldMapSceneRelease(CTask* task);
void WorldMapSceneUpdate(CTask* task);
void WorldMapSceneDraw(CTask* task);

// What the scene runs now, for tests.
struct WorldMapSceneState {
  uint32_t step;
  int exit_value;
  uint32_t return_step;
  // The open quests of the place handed to the board last, and how many.
  int board_count;
};
WorldMapSceneState GetWorldMapSceneState();
