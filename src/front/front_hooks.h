#pragma once
// What the front end's scenes reach above themselves (the engine's movie
// task, the settings screen of the menus, the flow's mode request, the
// story scenes and the program's close request) goes through this table,
// which the program fills at start-up. Until then, and for a null table or
// a null entry, each entry's stand-in given beside it answers.
//
// Threads: main thread only (the scenes' steps).
#include <cstdint>

class CTask;
class FlowSettingsScreen;
class FlowSetupMenu;

struct FrontHooks {
  // Starts a logo movie as a child of parent: file `id` of the group
  // "LOGO", looked up by number with file kind "MOVIE"; skippable when
  // no_skip is 0, once skip_frames frame periods have passed. The child
  // signals 1 when the movie has ended or was skipped. Null when no task
  // record is free. Stand-in: a child that signals 1 and ends, as a movie
  // that did not open.
  CTask* (*start_logo_movie)(CTask* parent, uint32_t id, int32_t no_skip, int32_t skip_frames);
  // The settings screen the title's menu opens. Stand-in: a screen that
  // loads nothing and closes on its first Update after opening.
  FlowSettingsScreen* (*settings_screen)();
  // Writes word `index` of the request the next mode's task gets as its
  // user data. Stand-in: ignored.
  void (*set_mode_request_word)(int value, int index);
  // The story-scene task's step: created as a child, it plays the scene the
  // next-scene request names and signals 1 when done. Stand-in: signals 1
  // and ends.
  void (*story_scene_step)(CTask* task);
  // Asks to end the program: at once (1) or by the close question (0).
  // Stand-in: the close request of the task system, unless already made.
  void (*confirm_close)(int at_once);
  // A file the game cannot run without is missing: the program tells the
  // player (naming it) and ends with a failure. Stand-in: a note on stderr
  // and the close request.
  void (*stop_for_missing_file)(const char* what);
  // The set-up menu versus mode opens from its menus. Stand-in: none (null),
  // so the request is ignored.
  FlowSetupMenu* (*setup_menu)();
};

void SetFrontHooks(const FrontHooks* hooks);
const FrontHooks& GetFrontHooks();
