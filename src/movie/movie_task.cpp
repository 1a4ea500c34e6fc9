/*
 * Runs a movie as a task whose parameter is the step: 0 and 1 leave full screen, 2 opens, 3 plays,
 * 4 waits for the end or a skip, 5 and 6 restore the display, 7 signals the parent and ends the
 * task. Paths come from the file-name database. Step 2 installs MovieEndCallback, which releases
 * the movie when the task ends.
 */
#include <cstring>

#include "assets/file_name_db.h"
#include "game/session_state.h"
#include "game/settings.h"
#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/device/frame.h"
#include "movie/movie.h"
#include "platform/core/text_encoding.h"
#include "system/name_hash.h"
#include "system/task.h"

namespace {

// The user data of a movie task: the caller's request, then the task's
// own state.
struct MovieTaskData {
  MovieRequest request;
  float elapsed;
  float skip_delay;
  int32_t skippable;
  int32_t full_screen;
};
static_assert(sizeof(MovieTaskData) <= kTaskUserDataSize);

// Room for a 128-byte cp932 path as UTF-8.
constexpr size_t kMoviePathBytes = 512;

MovieTaskData* TaskData(CTask* task) { return static_cast<MovieTaskData*>(TaskGetUserData(task)); }

const char* EntryPath(char* buffer, size_t size, const FileNameEntry* entry) {
  if (entry == nullptr || !qv::platform::Cp932ToUtf8(entry->path, buffer, size)) return nullptr;
  return buffer;
}

// With a null row the size stays as Init left it.
void RequestDisplayMode(int mode, const ResolutionRow* row) {
  DisplayModeRequest request;
  request.Init();
  if (row != nullptr) request.SetSize(row->width, row->height);
  request.mode = mode;
  RequestDisplayModeChange(request);
}

}  // namespace

const char* FindMoviePath(char* buffer, size_t size, const char* name, const char* second) {
  return EntryPath(buffer, size, FindFilePath(name, "MOVIE", second, nullptr, 0));
}

const char* FindMoviePathByHash(char* buffer, size_t size, const char* name, uint32_t key) {
  return EntryPath(buffer, size, FileDbFindPath(HashName(name), HashName("MOVIE"), key, 0, 0));
}

// Stops at the first row that is too wide, so the table must rise in width: with 1280, 1920 and
// 2560, a desktop of 2000 gives row 1.
int MovieWindowRow(int desktop_width) {
  int row = 0;
  for (int i = 0; i < kResolutionCount && kResolutionTable[i].width <= desktop_width; ++i) row = i;
  return row;
}

void StartMovieFromTask(CTask* task) {
  MovieTaskData* d = TaskData(task);
  TaskSetOnEnd(task, &MovieEndCallback);
  GetMovie().Reset();
  d->elapsed = 0.0f;
  d->skippable = d->request.no_skip == 0 ? 1 : 0;
  d->skip_delay = static_cast<float>(d->request.skip_delay);
  // Stays empty when the database has no entry, and Open is still called with it.
  char path[kMoviePathBytes] = {};
  if (d->request.skip_delay != 0) {
    FindMoviePathByHash(path, sizeof path, d->request.name, d->request.second.key);
  } else {
    FindMoviePath(path, sizeof path, d->request.name, d->request.second.text);
  }
  GetMovie().Open(path, d->full_screen != 0, kMovieMinVolume, kMovieMaxVolume);
}

void MovieTaskCallback(CTask* task) {
  MovieTaskData* d = TaskData(task);
  CMovie& movie = GetMovie();
  switch (TaskGetParam(task)) {
    case 0:
      d->full_screen = IsFullScreenMode() ? 1 : 0;
      if (d->full_screen) {
        // Set before the request, which reads it back through GetDisplayMode; Open later places
        // the picture by it too.
        SetDisplayMode(kDisplayBorderless);
        RequestDisplayMode(GetDisplayMode(), &kResolutionTable[MovieWindowRow(GetDesktopWidth())]);
        TaskSetParam(task, 1);
      } else {
        TaskSetParam(task, 2);
      }
      break;
    case 1:
      if (!IsDisplayModeChangePending()) TaskSetParam(task, 2);
      break;
    case 2:
      RequestPresentEnabled(false);
      StartMovieFromTask(task);
      TaskSetParam(task, 3);
      break;
    case 3:
      movie.Play();
      // The callback works on the one movie; no data is needed.
      SetPauseCallbacks(&MoviePauseCallback, nullptr, nullptr);
      SetWindowMessageHook(&MovieWindowMessageHook);
      TaskSetParam(task, 4);
      break;
    case 4: {
      // Counts frame factors, not updates: a delay of 60 passes after 60 updates at factor 1 or 30
      // at factor 2.
      d->elapsed += GetFrameFactor();
      const bool skipped = d->elapsed >= d->skip_delay && d->skippable != 0 &&
                           (GetMenuButtonsPressed() & kMovieSkipButtons) != 0;
      if (movie.IsFinished() || skipped) {
        // A movie that ended by itself was already released by Poll, so only a skip needs
        // stopping.
        if (skipped) movie.Stop();
        TaskSetParam(task, 5);
      }
      break;
    }
    case 5:
      SetPauseCallbacks(nullptr, nullptr, nullptr);
      SetWindowMessageHook(nullptr);
      if (d->full_screen) {
        SetDisplayMode(kDisplayFullScreen);
        RequestDisplayMode(kDisplayFullScreen, nullptr);
        TaskSetParam(task, 6);
      } else {
        TaskSetParam(task, 7);
      }
      break;
    case 6:
      if (!IsDisplayModeChangePending()) TaskSetParam(task, 7);
      break;
    case 7:
      TaskSignalParent(task, 1);
      TaskKill(task);
      break;
    default:
      break;
  }
  // Comes after the step, so step 4 sees a completion found here on the next update.
  movie.Poll();
}

// For a skipped movie, or one that did not open, this is what turns presenting back on after step
// 2.
void MovieEndCallback(CTask*) { GetMovie().Release(); }

CTask* CreateMovieTask(CTask* parent, const MovieRequest& request) {
  CTask* task = TaskCreate(parent, nullptr, &MovieTaskCallback);
  if (task == nullptr) return nullptr;
  MovieTaskData* d = TaskData(task);
  // Zeroes the task's own state. The request is copied, but its strings are not, so they must stay
  // valid until step 2 has looked up the path.
  std::memset(d, 0, sizeof *d);
  d->request = request;
  return task;
}
