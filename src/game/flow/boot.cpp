#include "game/flow/boot.h"

#include "front/boot_scene.h"
#include "game/flow/settings_apply.h"
#include "game/progress.h"
#include "game/save_system.h"
#include "game/scenario_tables.h"
#include "graphics/device/shader_package.h"
#include "input/input_settings.h"
#include "movie/movie.h"
#include "system/achievements.h"
#include "system/task.h"

namespace {

enum BootStepNumber : uint32_t { kStartWork = 0, kWaitBootScene = 1 };

// The boot scene's end: the stored (or fresh) settings into the sound
// engine and the input system, then keyboard or pad play, by whether a pad
// is connected now.
void BootSceneEnd(CTask*) {
  ApplySystemSettings();
  InitInputDeviceSwitch();
}

}  // namespace

void BootStep(CTask* task) {
  if (TaskGetParam(task) == kStartWork) {
    LoadInitShaderCat();
    InitMovieSystem();
    InitMedalKeys();
    ResetGameData(0);
    InitSaveSystem();
    InitAchievementLayer();
    if (CTask* scene = TaskCreate(task, nullptr, &BootSceneMove)) TaskSetOnEnd(scene, &BootSceneEnd);
    TaskSetParam(task, kWaitBootScene);
    return;
  }
  if (TaskGetSignal(task) == 0 && TaskGetChild(task) != nullptr) return;
  TaskClearSignal(task);
  TaskSignalParent(task, 1);
  TaskKill(task);
}

// Nothing resident is loaded yet, so there is nothing to make or hold.
void CreateBootstrapMemory() {}
void ResetBootstrapCat() {}
void ReleaseBootstrapCat() {}
void InitBootCatAsset() {}
void ReleaseBootCatAsset() {}
