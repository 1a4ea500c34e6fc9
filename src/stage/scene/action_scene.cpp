#include "stage/scene/action_scene.h"

#include <atomic>

#include "game/session_state.h"
#include "graphics/screen_fade.h"
#include "system/task.h"

namespace {
std::atomic<bool> g_pause_allowed{false};

struct LastStage {
  int outcome = 0;
  int floor = 0;
};
LastStage g_last;

constexpr int kOutcomeCleared = 1;
}  // namespace

bool ActionScene::IsPauseAllowed() { return g_pause_allowed.load(); }
void ActionScene::SetPauseAllowed(bool allowed) { g_pause_allowed.store(allowed); }

void ActionScene::Enter(CTask* task) {
  if (TaskGetParam(task) == 0) {
    SetCrossFadeTexturePhase(1);
    g_last.floor = GetTowerFloor();
    TaskSetParam(task, 1);
    return;
  }
  g_last.outcome = kOutcomeCleared;
  SetCrossFadeTexturePhase(0);
  TaskSignalParent(task, 1);
  TaskKill(task);
}

int ActionScene::GetOutcome() { return g_last.outcome; }
int ActionScene::GetFloor() { return g_last.floor; }

bool ActionScene::IsResultShown() { return false; }

int ActionScene::GetMainStep() { return -1; }

void SetStageTrace(bool) {}
void SetStageTraceFrameSource(long (*)()) {}

bool ActionSceneIsPauseAllowed() { return ActionScene::IsPauseAllowed(); }
