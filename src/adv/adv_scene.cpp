#include "adv/adv_scene.h"

#include "system/task.h"

void AdvSceneTaskStep(CTask* task) {
  TaskSignalParent(task, 1);
  TaskKill(task);
}
