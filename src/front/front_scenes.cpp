#include "front/front_scenes.h"

#include "system/task.h"

void LogoSceneMove(CTask* task) {
  TaskSignalParent(task, 1);
  TaskKill(task);
}

void TitleSceneMove(CTask*) {}
