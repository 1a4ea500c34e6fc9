/*
 * Signals the parent task, then ends its own, within one update.
 */
#include "menu/world_map.h"

#include <cstdint>

#include "system/task.h"

void WorldMapSceneMove(CTask* task) {
  TaskSignalParent(task, static_cast<uint32_t>(kWorldMapToTitle));
  TaskKill(task);
}
