#pragma once
// The front end's hooks for tests: every logo movie asked for is recorded,
// and runs as a scripted child that signals its parent 1 after a set
// number of its frames. Registered while the object lives.
#include <cstdint>
#include <vector>

class CTask;

struct LogoMovieCall {
  uint32_t id;
  int32_t no_skip;
  int32_t skip_frames;
  long asked_at;     // the test's frame number when it was asked for
  long signaled_at;  // when its child signalled; -1 until then
};

class FakeFrontHooks {
 public:
  FakeFrontHooks();
  ~FakeFrontHooks();
  FakeFrontHooks(const FakeFrontHooks&) = delete;
  FakeFrontHooks& operator=(const FakeFrontHooks&) = delete;

  // The frames a movie child runs before it signals (at least 1).
  void SetMovieFrames(int frames);
  // The test's frame counter, stamped on the calls.
  void SetFrame(long frame);
  const std::vector<LogoMovieCall>& Calls() const;
};
