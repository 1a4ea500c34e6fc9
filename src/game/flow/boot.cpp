#include "game/flow/boot.h"

#include "game/flow/settings_apply.h"
#include "game/progress.h"
#include "game/save_system.h"
#include "game/scenario_tables.h"
#include "graphics/device/shader_package.h"
#include "input/input_settings.h"
#include "movie/movie.h"
#include "system/task.h"

namespace {

// The stored settings over the defaults the root's start put in place.
void ReadSystemFile() {
  BeginStartupLoad();
  while (RunSaveLoadStep() == kSaveRunning) {
  }
  EndSaveLoad();
}

}  // namespace

void BootStep(CTask* task) {
  LoadInitShaderCat();
  InitMovieSystem();
  InitMedalKeys();
  ResetGameData(0);
  ReadSystemFile();
  // The settings into the sound engine and the input system, then keyboard
  // or pad play, by whether a pad is connected now.
  ApplySystemSettings();
  InitInputDeviceSwitch();
  TaskSignalParent(task, 1);
  TaskKill(task);
}

// Nothing resident is loaded yet, so there is nothing to make or hold.
void CreateBootstrapMemory() {}
void ResetBootstrapCat() {}
void ReleaseBootstrapCat() {}
void InitBootCatAsset() {}
void ReleaseBootCatAsset() {}
