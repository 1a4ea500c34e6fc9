#pragma once
// What the save sequencer stands on in a test: the memory arena and its
// areas, the file slots, the text tables and fresh system and game blocks;
// and the same taken down again, with any sequence ended and the save and
// load window's hooks back to their defaults.
#include <gtest/gtest.h>

#include "assets/text_table.h"
#include "game/progress.h"
#include "game/save/save_load_win_hooks.h"
#include "game/save/save_system.h"
#include "system/files/file_io.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace qv::test {

// Use as ASSERT_NO_FATAL_FAILURE(StartSaveRig()).
inline void StartSaveRig() {
  ASSERT_TRUE(InitMemoryArena());
  GetGameMem()->Init();
  CFileIO::Init();
  InitTextTables();
  ResetSystemData();
  ResetGameData(0);
  InitSaveSystem();
}

inline void StopSaveRig() {
  EndSaveLoad();
  InitSaveSystem();
  SetSaveLoadWinHooks(nullptr);
  ReleaseTextTables();
  CFileIO::Term();
  GetGameMem()->Release();
  FreeMemoryArena();
}

}  // namespace qv::test
