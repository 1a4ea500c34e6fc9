/*
 * Runs the shared per-frame services from one child of the root, split over the update, second
 * update and post-draw callbacks.
 */
#include "game/flow/system_task.h"

#include <cstdint>
#include <limits>

#include "assets/load_queue.h"
#include "game/progress.h"
#include "game/session_state.h"
#include "graphics/screen_fade.h"
#include "sound/sound_engine.h"
#include "system/frame_time.h"
#include "system/task.h"
#include "ui/pointer.h"

void SystemTaskUpdate(CTask*) {
  AdvancePlayTime();
  GetPointerState().Update();
}

void SystemTaskMove(CTask*) {
  UpdateMenuInput();
  GetPointerState().CheckActive();
  UpdateScreenFade(GetFrameTime());
  SoundEngineUpdate();
}

bool SystemDrawsCrossFade() { return !IsSceneDrawingCrossFade(); }

void SystemTaskPostDraw(CTask*) {
  // The order is the layering: the screen fade comes last and so covers the loading screen and the
  // cross-fade.
  UpdateLoadingScreen();
  if (SystemDrawsCrossFade()) DrawCrossFade();
  DrawScreenFade();
}

CTask* StartSystemTask(CTask* root) {
  CTask* task = TaskCreate(root, &SystemTaskMove, &SystemTaskUpdate);
  if (task == nullptr) return nullptr;
  // The highest value places this task after the others.
  TaskSetPriority(task, std::numeric_limits<int32_t>::max());
  TaskSetPostDraw(task, &SystemTaskPostDraw);
  return task;
}
