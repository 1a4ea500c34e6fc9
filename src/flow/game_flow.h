#pragma once
// The flow library runs the game from boot to quit: this root with its
// mode switcher, the boot and its resident packages (boot.h, act_cat.h),
// the story, tower and versus flows (story_mode.h, tower_mode.h,
// versus_mode.h), the loader and system tasks, the content-pack scan, the
// party's assets and applying the settings record. What it starts above
// itself (scenes, menus, stages, movies, the front end's scenes, the
// effect controller) goes through FlowTasks (flow_scenes.h).
//
// The root of the game flow: the root task with its four children (the
// mode task that runs one mode at a time and picks the next, the loader
// task, the system task and the system dialog task), the mode requests,
// the game-wide systems' start and release, the flow's screen copy, and
// the window size from the settings.
//
// Threads: the root, mode and loader updates run on MainThread in the
// update pass, the mode tasks and the dialog step in the second update
// pass (render lock held), the draws on DispThread. The quit flag and the
// draw switch are atomics the window thread writes too.
#include <cstdint>

#include "graphics/screen/screen_fade.h"

class CTask;

// The modes the mode task runs, one at a time.
enum GameModeNumber : int {
  kModeBoot = 1,
  kModeTitle = 2,
  kModeVersus = 3,
  kModeTower = 4,
  kModeStory = 5,
  kModeOpeningMovie = 6,
  kModeEndingMovie = 7,
  kModeLogo = 8,
};
inline constexpr int kModeRequestWords = 16;

// The next mode and the words its task gets as its 64 bytes of user data.
// Word 0: 0 a new game, 1 a continued one; word 1: which story opening.
struct ModeRequest {
  int32_t words[kModeRequestWords];
  int32_t mode;  // -1 none
};

// Current mode 0, requested mode 0, every word 0.
void ResetModeRequest();
// -1 clears the request.
void RequestMode(int mode);
// Word `index` (0..15; others are ignored); the value comes first.
void SetModeRequestWord(int value, int index);
bool IsModeRequested();
const ModeRequest& GetModeRequest();
// 0 until the first mode starts.
int GetCurrentMode();

// Resets the game-side state and creates the root task (its children and
// the game systems come on its first frame).
void StartRootTask();
CTask* GetRootTask();
CTask* GetModeTask();

// The root's update: on its first frame the children and mode 1, then
// every frame the quit flag ends it.
void RootTaskStep(CTask* task);
// The game systems, then the four children in order: the mode task, the
// loader task, the system task (runs last) and the dialog task (first).
void StartRootChildren(CTask* root);
// Releases the game systems when the root ends.
void RootTaskOnEnd(CTask* task);
// Starts the requested mode, or picks the next one from the running mode's
// signal; a requested number outside 1..8 starts the logo a frame later.
void ModeTaskStep(CTask* task);
// While the shared yes/no frame is open it alone reads the pads, through
// the menu input taken for it before its step; a yes asks the program to
// close.
void SystemDialogTaskStep(CTask* task);

// The program-wide game systems, in their fixed orders.
void InitGameSystems();
void ReleaseGameSystems();

// The flow's copy of the screen, drawn back over the whole screen: in the
// system task's draw pass at phase 1, its post-draw pass at phase 2 (the
// phase is kept with the screen fades, graphics/screen/screen_fade.h, where the
// stage sets it too). Nothing is drawn before InitGameSystems made the
// texture.
void DrawCrossFadeTexture();

// Sets the window size from the settings (or the default row) and clamps
// it to 640..1920 by 360..1080; full screen takes the adapter's mode,
// borderless the desktop's size. Returns 0.
int ClampScreenSize(bool settings_read);

// ------------------------------------------------------------ test seams
// How a mode's task is made under the mode task; null puts the game's own
// back. Tests make fake mode tasks with it.
using ModeStarter = CTask* (*)(CTask* mode_task, int mode, const int32_t words[kModeRequestWords]);
void SetModeStarter(ModeStarter starter);
CTask* StartGameMode(CTask* mode_task, int mode, const int32_t words[kModeRequestWords]);
// The boot's next mode is the title, not the logos (the program's
// --skip-logo): tests whose subject comes later start there.
void SetSkipLogo(bool skip);
// Told each mode the mode task starts (the program's --trace-modes).
void SetModeStartObserver(void (*observer)(int mode));
// Told the name of each step of InitGameSystems and ReleaseGameSystems as
// it runs.
void SetGameSystemsObserver(void (*observer)(const char* step));
