/*
 * Steps the load queue from a task once per frame, with a counter that delays the loading
 * indicator so that short loads do not make it flicker.
 */
#include "flow/loader_task.h"

#include "assets/load_queue.h"
#include "assets/loading_screen_hooks.h"
#include "system/task.h"

namespace {
void LoaderTaskCallback(CTask* task) { LoadTaskUpdate(task); }
}  // namespace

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
  // Asked again, because the steps above may have emptied the queue or taken up new work.
  screen->SetLoaderIdle(IsLoaderIdle());

  // Tasks made under the loader run one at a time, oldest first.
  TaskSuspendAll();
  // Must follow TaskSuspendAll, or the oldest child would be stopped with the rest.
  if (CTask* first = TaskGetChild(task)) TaskResume(first);
  return 0;
}

CTask* StartLoaderTask(CTask* parent) {
  CTask* loader = TaskCreate(parent, nullptr, &LoaderTaskCallback);
  SetLoaderTask(loader);
  return loader;
}
