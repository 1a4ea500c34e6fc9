#include "game/game_flow.h"

#include <atomic>

#include "assets/file_name_db.h"
#include "assets/load_queue.h"
#include "assets/text_table.h"
#include "game/input_settings.h"
#include "game/loader_task.h"
#include "game/system_task.h"
#include "graphics/screen_fade.h"
#include "graphics/screen_filter.h"
#include "movie/movie.h"
#include "system/game_mem.h"
#include "system/shader_package.h"
#include "system/task.h"

namespace {
// Set from the window thread and from task callbacks.
std::atomic<bool> g_quit{false};
CTask* g_root_task = nullptr;

void RootTaskUpdate(CTask*) {}
}  // namespace

bool IsQuitRequested() { return g_quit.load(); }
void SetQuitRequested(bool on) { g_quit.store(on); }

// The save system is not built yet: the start-up read finds no system
// file, so the default settings stand.
void BeginStartupLoad() {}
int RunSaveLoadStep() { return 2; }
void EndSaveLoad() {}

void ResetModeRequest() {}

void InitGameSystems() {
  GetGameMem()->Init();
  FileDbInit();
  InitTextTables();
  InitScreenFade();
  ClearScreenFilter();
}

void ReleaseGameSystems() {
  ReleaseTextTables();
  FileDbTerm();
  ReleaseCrossFadeTexture();
  ClearScreenFilter();
}

void StartRootTask() {
  InitGameSystems();
  CacheCharaKeyHashes();
  LoadInitShaderCat();
  InitMovieSystem();
  ResetLoader();
  g_root_task = TaskCreateRoot(&RootTaskUpdate);
  StartRootChildren(g_root_task);
  StartSystemTask(g_root_task);
  // Keyboard or pad play, by whether a pad is connected at start.
  InitInputDeviceSwitch();
}
CTask* GetRootTask() { return g_root_task; }
