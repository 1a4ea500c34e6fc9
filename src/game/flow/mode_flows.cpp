/*
 * Ends either mode on its first step: signals the parent, then kills the task.
 */
#include "game/flow/mode_flows.h"

#include "system/task.h"

namespace {

void EndMode(CTask* task) {
  TaskSignalParent(task, 1);
  TaskKill(task);
}

}  // namespace

void VersusModeStep(CTask* task) { EndMode(task); }
void TowerModeStep(CTask* task) { EndMode(task); }
