#pragma once
// Movie playback: the opening, the ending and staff roll and the logo
// movies. CMovie drives the movie player over the game window while the
// game's own presenting is off; the frame loop hands the window thread to
// PresentMovieFrame, which draws the picture due
// now. A movie task runs one movie from start to end as a step machine,
// switching a full-screen game to a desktop-size window for the time of
// the movie and back. Callers create the task with a MovieRequest at the
// start of its user data (CreateMovieTask) and wait for its signal 1.
#include <cstddef>
#include <cstdint>

#include "platform/movie/movie_player.h"
#include "platform/window/window.h"

class CTask;

struct MovieRequest {
  const char* name;  // group in the file-name database ("OPENING", "ENDING", "LOGO")
  union {
    const char* text;  // second key, when skip_delay is 0
    uint32_t key;      // second key's hash, when skip_delay is not 0
  } second;
  int32_t no_skip;     // 0: the player may skip the movie
  int32_t skip_delay;  // frames before skipping is allowed
};

// The volume range the movie task opens movies with, in hundredths of a
// decibel.
inline constexpr int kMovieMinVolume = -4000;
inline constexpr int kMovieMaxVolume = -300;
// Menu buttons that skip a movie.
inline constexpr uint32_t kMovieSkipButtons = 0x400 | 0x2;

// One program-wide instance (GetMovie); the playback state is program-wide.
class CMovie {
 public:
  virtual ~CMovie() = default;
  // Forgets every interface of the player and turns playing off.
  void Reset();
  // Builds the player for the file, places its video window over the game
  // window and sets its volume. Any failing step returns and leaves what
  // was built; a movie that did not open counts as finished.
  // full_screen is what the caller found; the rectangle follows the
  // settings' display mode.
  void Open(const char* path, bool full_screen, int min_volume, int max_volume);
  void Play();
  void Pause();
  void Resume();
  // Stops the movie and hides and detaches its video window.
  void Stop();
  // Once a frame while a movie plays: keeps presenting off and releases
  // the movie at its completion.
  void Poll();
  // Releases whatever exists, turns playing off and presenting back on.
  void Release();
  bool IsFinished() const;
};
CMovie& GetMovie();

// Once at boot.
void InitMovieSystem();

// The player's interfaces of the open movie (null when there is none):
// the video window, for presenting, and tests.
qv::platform::MoviePlayer* GetMovieVideoWindow();

void MoviePauseCallback(uint8_t paused, void* data);
void MovieWindowMessageHook(qv::platform::WindowHandle window, uint32_t message, uintptr_t wparam,
                            intptr_t lparam);

// The movie's file path (UTF-8, into buffer) from the file-name database:
// table `name`, first key "MOVIE", second key `second` (text or hash).
// Null when there is no such entry or its path cannot be converted.
const char* FindMoviePath(char* buffer, size_t size, const char* name, const char* second);
const char* FindMoviePathByHash(char* buffer, size_t size, const char* name, uint32_t key);

// The row of the resolution table a full-screen movie's window takes on a
// desktop of that width: the last row not wider than the desktop, the
// first row on a narrower desktop.
int MovieWindowRow(int desktop_width);

// The movie task.
void StartMovieFromTask(CTask* task);
void MovieTaskCallback(CTask* task);
void MovieEndCallback(CTask* task);
// Creates a movie task under parent with the request in its user data;
// null when no task record is free.
CTask* CreateMovieTask(CTask* parent, const MovieRequest& request);

// The window thread's turn while the game's own presenting is off: draws
// the movie picture that is due now.
void PresentMovieFrame();
