#include "game/flow/game_flow.h"

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "cast/game_speed.h"
#include "game/flow/loader_task.h"
#include "game/flow/settings_apply.h"
#include "game/flow/system_task.h"
#include "game/progress.h"
#include "game/save_system.h"
#include "game/settings.h"
#include "graphics/device/device.h"
#include "graphics/device/display.h"
#include "graphics/device/shader_package.h"
#include "graphics/screen_fade.h"
#include "graphics/screen_filter.h"
#include "input/input_settings.h"
#include "movie/movie.h"
#include "system/game_mem.h"
#include "system/task.h"

namespace {
CTask* g_root_task = nullptr;

void RootTaskUpdate(CTask*) {}

void ReadSystemFile() {
  BeginStartupLoad();
  while (RunSaveLoadStep() == kSaveRunning) {
  }
  EndSaveLoad();
}

}  // namespace

void ResetModeRequest() {}

void InitGameSystems() {
  GetGameMem()->Init();
  ResetSystemData();
  FileDbInit();
  InitTextTables();
  InitScreenFade();
  ClearScreenFilter();
}

void ReleaseGameSystems() {
  InitSaveSystem();
  ReleaseTextTables();
  FileDbTerm();
  ReleaseCrossFadeTexture();
  ClearScreenFilter();
}

void StartRootTask() {
  InitGameSystems();
  // The reset above put the defaults in the system block: the stored
  // settings come back from the system file before they are applied.
  ReadSystemFile();
  CacheCharaKeyHashes();
  LoadInitShaderCat();
  InitMovieSystem();
  ResetLoader();
  // A new game's data until the boot prepares it.
  ResetGameData(0);
  // Every object runs at full speed from the start.
  ClearCastSlowMotion();
  ResetGameSpeed();
  g_root_task = TaskCreateRoot(&RootTaskUpdate);
  StartRootChildren(g_root_task);
  StartSystemTask(g_root_task);
  // The system task joined the root's children after the loader: both
  // links must hold from the first frame on.
  TaskApplyPendingTree(g_root_task);
  // The settings record into the sound engine and the input system, then
  // keyboard or pad play, by whether a pad is connected at start.
  ApplySystemSettings();
  InitInputDeviceSwitch();
}
CTask* GetRootTask() { return g_root_task; }

int ClampScreenSize(bool settings_read) {
  int width = kResolutionTable[kDefaultResolutionRow].width;
  int height = kResolutionTable[kDefaultResolutionRow].height;
  int mode = 0;
  if (settings_read) {
    const ResolutionRow& row = kResolutionTable[GetResolutionIndex()];
    width = row.width;
    height = row.height;
    mode = GetDisplayMode();
    SetStartupScreenMode(mode);
    SetCurrentDisplayMode(mode);
  }
  if (width < 640) width = 640;
  if (width > 1920) width = 1920;
  if (height < 360) height = 360;
  if (height > 1080) height = 1080;
  if (settings_read && mode == kDisplayFullScreen) {
    width = GetAdapterModeWidth();
    height = GetAdapterModeHeight();
  } else if (settings_read && mode == kDisplayBorderless) {
    QueryPrimaryScreenSize(&width, &height);
  }
  SetWindowClientSize(width, height);
  return 0;
}
