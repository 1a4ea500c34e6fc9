/*
 * Hosts the shared per-frame services as four callbacks of one task: two passes advance the UI,
 * input, fades, pointer and sound, and two draw what lies over the scene.
 */
#include "flow/system_task.h"

#include <cstdint>
#include <limits>

#include "assets/load_queue.h"
#include "flow/game_flow.h"
#include "game/progress.h"
#include "game/save/save_load_win_hooks.h"
#include "game/session_state.h"
#include "graphics/screen/screen_fade.h"
#include "sound/engine/sound_engine.h"
#include "system/frame_time.h"
#include "system/task.h"
#include "ui/common_ui.h"
#include "ui/pointer.h"
#include "ui/windows/common_windows.h"
#include "ui/windows/message_window.h"

void SystemTaskUpdate(CTask*) {
  GetCommonUi()->Update(GetFrameTime());
  AdvancePlayTime();
  GetPointerState().Update();
}

void SystemTaskMove(CTask*) {
  GetCommonUi()->Move();
  UpdateMenuInput();
  UpdateScreenFade(GetFrameTime());
  MoveMessageWin();
  SoundEngineUpdate();
  GetPointerState().CheckActive();
}

bool IsCrossFadeAllowed() { return !IsSceneDrawingCrossFade(); }

void SystemTaskDraw(CTask*) {
  if (IsCrossFadeAllowed()) DrawCrossFade();
  // Phase 1 puts the copy below everything the post-draw pass adds; phase 2 moves it to the start
  // of that pass.
  if (GetCrossFadeTexturePhase() == 1) DrawCrossFadeTexture();
}

void SystemTaskPostDraw(CTask*) {
  if (GetCrossFadeTexturePhase() == 2) DrawCrossFadeTexture();
  // The call order is the layering: the loading screen covers the fade, and the windows cover
  // both.
  DrawScreenFade();
  UpdateLoadingScreen();
  GetSaveLoadWinHooks().draw();
  DrawMessageWin();
  GetYesNoFrame()->DrawCommon();
}

CTask* StartSystemTask(CTask* root) {
  CTask* task = TaskCreate(root, &SystemTaskMove, &SystemTaskUpdate);
  if (task == nullptr) return nullptr;
  // No priority can be higher, which keeps this task last.
  TaskSetPriority(task, std::numeric_limits<int32_t>::max());
  TaskSetDraw(task, &SystemTaskDraw);
  TaskSetPostDraw(task, &SystemTaskPostDraw);
  return task;
}
