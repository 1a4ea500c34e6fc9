#pragma once
// What the stage's block fuzz targets share: the game's memory arena and
// map pools, started once per process, and a check that stops the run on
// a broken promise of the code under test.
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace stage_fuzz {

inline void Check(bool ok) {
  if (!ok) __builtin_trap();
}

inline bool MemoryReady() {
  static const bool ready = InitMemoryArena() && GetGameMem()->Init();
  return ready;
}

}  // namespace stage_fuzz
