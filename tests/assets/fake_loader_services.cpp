/*
 * Stands in for the game flow and the loading screen behind the load queue, and keeps what they
 * were asked in one shared record. Tests read and reset that record through LoaderFakes().
 */
#include "assets/fake_loader_services.h"

#include "assets/load_queue.h"

namespace {
FakeLoaderServices g_fakes;

class FakeScreen : public LoadingScreenService {
 public:
  void Reset() override { ++g_fakes.resets; }
  void Update() override {}
  void Draw() override {}
  void SetMode(int on) override { g_fakes.indicator = on; }
  // IsFinished answers false from here until Finish.
  void Start(int mode) override {
    g_fakes.started = mode;
    g_fakes.finished = false;
  }
  void Finish() override { g_fakes.finished = true; }
  bool IsFinished() const override { return g_fakes.finished; }
} g_screen;
}  // namespace

FakeLoaderServices& LoaderFakes() { return g_fakes; }

// The game flow's mapping of kinds to procedures.
int SetLoadProcedure(LoadRequest* record, int kind, void* a0, void* a1, intptr_t a2, void* a3) {
  static const LoadProcedure kProcedures[] = {&LoadProcFile, &LoadProcPoolFile, &CatLoadProc};
  // Kinds 0 to 2 index the table. Another kind leaves the record as it was, and a known one keeps
  // the record's step.
  if (kind < 0 || kind > 2) return 0;
  *record = LoadRequest{kProcedures[kind], a0, a1, a2, a3, record->step};
  return 0;
}

void SetFastLoading(bool on) { g_fakes.fastLoading = on; }

LoadingScreenService* GetLoadingScreenService() { return &g_screen; }
