#pragma once
// The game flow's side of the load queue: the loader task that steps the
// queue each frame and shows the loading indicator while loads run, the
// fast-loading switch, and the filling of queue records.
#include <cstdint>

#include "assets/load_queue.h"

class CTask;

// The loader task's update: moves the indicator counter (on after 10 busy
// frames, off after 10 idle ones), steps the queue once (five times with
// fast loading), then lets only the oldest child task of the loader run.
// Answers 0.
int LoadTaskUpdate(CTask* task);
void EnableFastLoading();
void DisableFastLoading();
// Creates the loader task under the parent and records it with
// SetLoaderTask; null when no task record is free.
CTask* StartLoaderTask(CTask* parent);
