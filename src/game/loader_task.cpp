#include "game/loader_task.h"

#include <atomic>

#include "assets/load_queue.h"
#include "system/task.h"

namespace {
// Set from menus on the update pass and read by the loader task.
std::atomic<bool> g_fast_loading{false};

void LoaderTaskCallback(CTask* task) { LoadTaskUpdate(task); }
}  // namespace

int SetLoadProcedure(LoadRequest* record, int kind, void* a0, void* a1, intptr_t a2, void* a3) {
  LoadProcedure procedure = nullptr;
  switch (kind) {
    case kLoadFile: procedure = &LoadProcFile; break;
    case kLoadPoolFile: procedure = &LoadProcPoolFile; break;
    case kLoadCat: procedure = &CatLoadProc; break;
    default: return 0;
  }
  record->procedure = procedure;
  record->arg0 = a0;
  record->arg1 = a1;
  record->arg2 = a2;
  record->arg3 = a3;
  return 0;
}

void SetFastLoading(bool on) { g_fast_loading.store(on); }
bool IsFastLoading() { return g_fast_loading.load(); }
void EnableFastLoading() { SetFastLoading(true); }
void DisableFastLoading() { SetFastLoading(false); }

int LoadTaskUpdate(CTask* task) {
  LoadingScreenService* screen = GetLoadingScreenService();
  int count = GetLoadingIndicatorCount();
  if (IsLoaderIdle()) {
    if (--count <= 0) {
      count = 0;
      screen->SetMode(0);
    }
  } else if (++count >= kLoadingIndicatorFrames) {
    count = kLoadingIndicatorFrames;
    screen->SetMode(1);
  }
  SetLoadingIndicatorCount(count);

  const int steps = IsFastLoading() ? 5 : 1;
  for (int i = 0; i < steps; ++i) LoadStep();

  // Tasks made under the loader run one at a time, oldest first.
  TaskSuspendAll();
  if (CTask* first = TaskGetChild(task)) TaskResume(first);
  return 0;
}

void StartRootChildren(CTask* root) {
  CTask* loader = TaskCreate(root, nullptr, &LoaderTaskCallback);
  SetLoaderTask(loader);
  // Made before the first frame: the records take effect at once, as the
  // root's own does, or the first frame would start from the old blocks.
  if (loader != nullptr) {
    loader->current = loader->next;
    root->current = root->next;
  }
}
