#pragma once
// The front-end screens' mode tasks, as the mode switcher starts them: the
// logo (logo_scene.h) and the title (mode 2).
//
// The title loads its package ("UI", "TITLE") and the settings screen's,
// writes the system file when the mode unlocks changed, has the content
// packs scanned once per run and announces each new one, lets the pending
// reward notices run, then shows the press-start screen (the title voice
// at 1 second, the music "001_Title" at 4 seconds or at the accepted
// start, whichever comes first, and only while no music is set) and the
// menu of title_ui.h. It ends with the mode the player chose as its
// signal: 5 story (game mode 0), 3 versus (1), 4 tower (2, after the
// scene "adv506_00" while its flag is clear), or 6 when the progress flag
// "OpeningMovie" is set and the press-start screen stayed untouched for
// more than 64 seconds. Leaving fades out over 2 seconds and stops the
// music; unless it leaves for the opening movie, the content packs are
// applied and the party's equipment checked first.
//
// Times count frame periods: each frame adds the frame factor, and N
// seconds are N times the target frame rate.
//
// A title package that is not in the file-name database, or that does not
// load, stops the game: the press-start screen could never be left.
//
// Threads: TitleSceneMove in the second update pass (render lock held),
// TitleSceneUpdate in the update pass, TitleSceneDraw on the drawing
// thread's second post-draw pass.
#include <cstdint>

#include "front/logo_scene.h"

class CTask;

inline constexpr const char* kTitleMusic = "001_Title";

// Mode 2's task: the step machine, its work value the step.
void TitleSceneMove(CTask* task);
void TitleSceneInit(CTask* task);
void TitleSceneRelease(CTask* task);
void TitleSceneUpdate(CTask* task);
void TitleSceneDraw(CTask* task);

// What the title runs now, for tests.
struct TitleSceneState {
  uint32_t step;
  float idle_timer;
  bool voice_played;
  bool attract;
  int next_mode;
};
TitleSceneState GetTitleSceneState();
