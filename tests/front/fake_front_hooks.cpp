#include "front/fake_front_hooks.h"

#include "front/front_hooks.h"
#include "system/task.h"

namespace {

struct FakeState {
  std::vector<LogoMovieCall> calls;
  int movie_frames = 1;
  long frame = 0;
};
FakeState g_fake;

struct MovieChildData {
  int32_t call;
  int32_t frames_left;
};

void MovieChildStep(CTask* task) {
  auto* d = static_cast<MovieChildData*>(TaskGetUserData(task));
  if (--d->frames_left > 0) return;
  g_fake.calls[static_cast<size_t>(d->call)].signaled_at = g_fake.frame;
  TaskSignalParent(task, 1);
  TaskKill(task);
}

CTask* StartLogoMovie(CTask* parent, uint32_t id, int32_t no_skip, int32_t skip_frames) {
  CTask* task = TaskCreate(parent, &MovieChildStep, nullptr);
  if (task == nullptr) return nullptr;
  *static_cast<MovieChildData*>(TaskGetUserData(task)) =
      MovieChildData{static_cast<int32_t>(g_fake.calls.size()), g_fake.movie_frames};
  g_fake.calls.push_back(LogoMovieCall{id, no_skip, skip_frames, g_fake.frame, -1});
  return task;
}

}  // namespace

FakeFrontHooks::FakeFrontHooks() {
  g_fake = FakeState{};
  static constexpr FrontHooks kHooks{.start_logo_movie = &StartLogoMovie};
  SetFrontHooks(&kHooks);
}

FakeFrontHooks::~FakeFrontHooks() { SetFrontHooks(nullptr); }

void FakeFrontHooks::SetMovieFrames(int frames) { g_fake.movie_frames = frames < 1 ? 1 : frames; }
void FakeFrontHooks::SetFrame(long frame) { g_fake.frame = frame; }
const std::vector<LogoMovieCall>& FakeFrontHooks::Calls() const { return g_fake.calls; }
