/*
 * Records in one shared record what the load queue asks of the loading screen. Reset also
 * registers the fake screen, so a test calls it before the queue runs.
 */
#include "assets/fake_loading_screen.h"

#include "assets/load_queue.h"

namespace {
FakeLoaderServices g_fakes;

class FakeScreen : public LoadingScreenService {
 public:
  void Reset() override { ++g_fakes.resets; }
  void Update() override {}
  void Draw() override {}
  void SetMode(int on) override { g_fakes.indicator = on; }
  // IsFinished is true before the first Start, then false until Finish.
  void Start(int mode) override {
    g_fakes.started = mode;
    g_fakes.finished = false;
  }
  void Finish() override { g_fakes.finished = true; }
  bool IsFinished() override { return g_fakes.finished; }
} g_screen;
}  // namespace

FakeLoaderServices& LoaderFakes() { return g_fakes; }

void FakeLoaderServices::Reset() {
  *this = FakeLoaderServices{};
  SetLoadingScreenService(&g_screen);
}
