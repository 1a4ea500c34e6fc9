#pragma once
// The front end's hooks for tests, registered while the object lives:
//   - every logo movie asked for is recorded, and runs as a scripted child
//     that signals its parent 1 after a set number of its frames;
//   - the mode request words written are kept (and each write counted);
//   - story scenes run as children that signal 1 after a set number of
//     their frames, each start recorded with the next-scene request;
//   - close requests and missing-file stops are recorded (nothing else
//     happens);
//   - the settings screen is a recording stand-in that stays open for a set
//     number of its Updates.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CTask;

struct LogoMovieCall {
  uint32_t id;
  int32_t no_skip;
  int32_t skip_frames;
  long asked_at;     // the test's frame number when it was asked for
  long signaled_at;  // when its child signalled; -1 until then
};

struct StorySceneCall {
  int16_t kind;  // the next-scene request when it started
  std::string name;
  long started_at;
};

struct FakeSettingsCalls {
  int inits = 0, loads = 0, setups = 0, opens = 0, updates = 0, draws = 0, releases = 0;
  int last_stage = -1;
  float advanced = 0.0f;  // the sum of the Advance steps
};

class FakeFrontHooks {
 public:
  FakeFrontHooks();
  ~FakeFrontHooks();
  FakeFrontHooks(const FakeFrontHooks&) = delete;
  FakeFrontHooks& operator=(const FakeFrontHooks&) = delete;

  // The frames a movie child runs before it signals (at least 1).
  void SetMovieFrames(int frames);
  // The frames a story-scene child runs before it signals (at least 1).
  void SetSceneFrames(int frames);
  // The settings screen's Updates before it closes (at least 1).
  void SetSettingsUpdates(int updates);
  // The test's frame counter, stamped on the calls.
  void SetFrame(long frame);
  const std::vector<LogoMovieCall>& Calls() const;
  const std::vector<StorySceneCall>& Scenes() const;
  // The words as written; -1 for a word never written.
  const std::array<int32_t, 16>& Words() const;
  int WordWrites() const;
  const std::vector<int>& CloseRequests() const;
  const std::vector<std::string>& MissingFiles() const;
  const FakeSettingsCalls& Settings() const;
};
