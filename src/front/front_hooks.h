#pragma once
// What the front end's scenes start above themselves (the engine's movie
// task, and later the title's calls of the flow, the story scenes and the
// program) goes through this table, which the program fills at start-up.
// Until then, and for a null table or a null entry, each entry's stand-in
// given beside it answers.
//
// Threads: main thread only (the scenes' steps).
#include <cstdint>

class CTask;

struct FrontHooks {
  // Starts a logo movie as a child of parent: file `id` of the group
  // "LOGO", looked up by number with file kind "MOVIE"; skippable when
  // no_skip is 0, once skip_frames frame periods have passed. The child
  // signals 1 when the movie has ended or was skipped. Null when no task
  // record is free. Stand-in: a child that signals 1 and ends, as a movie
  // that did not open.
  CTask* (*start_logo_movie)(CTask* parent, uint32_t id, int32_t no_skip, int32_t skip_frames);
};

void SetFrontHooks(const FrontHooks* hooks);
const FrontHooks& GetFrontHooks();
