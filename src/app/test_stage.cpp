#include "app/test_stage.h"

#include <atomic>

#include "flow/flow_scenes.h"
#include "flow/game_flow.h"
#include "game/scenes/scenario_tables.h"
#include "game/session_state.h"
#include "system/task.h"

namespace {

constexpr int kTitleMode = 2;

std::atomic<TestStageStatus> g_status{TestStageStatus::kIdle};
std::atomic<int> g_mission{-1};
std::atomic<int> g_outcome{-1};

// Ends the driver's siblings (the title the mode switcher started beside
// it): the stage then runs alone, as it does after a story start, and the
// keys a test presses reach the stage only.
void EndSiblings(CTask* task) {
  CTask* parent = task->next.parent;
  if (parent == nullptr) return;
  CTask* others[kTaskCount] = {};
  int n = 0;
  for (CTask* c = parent->next.child; c != nullptr && n < kTaskCount; c = c->next.sibling) {
    if (c != task) others[n++] = c;
  }
  for (int i = 0; i < n; ++i) TaskKill(others[i]);
}

// Driver steps: 0 set up and start the stage (again next frame while no
// task record is free), 1 wait for its signal, 2 done.
void TestStageDriver(CTask* task) {
  switch (TaskGetParam(task)) {
    case 0:
      EndSiblings(task);
      SetGameMode(kGameModeStory);
      SetCurrentMissionId(g_mission.load());
      SetPartySize(1);
      SetPartyMember(0, 0, false);
      if (StartFlowStage(task) == nullptr) return;
      g_status.store(TestStageStatus::kRunning);
      TaskSetParam(task, 1);
      return;
    case 1:
      if (TakeFlowSignal(task) == 0) return;
      g_outcome.store(GetFlowStageOutcome());
      g_status.store(TestStageStatus::kEnded);
      TaskSetParam(task, 2);
      return;
    default:
      return;
  }
}

}  // namespace

void ArmTestStage(int mission) {
  g_mission.store(mission);
  g_outcome.store(-1);
  g_status.store(TestStageStatus::kArmed);
}

void DisarmTestStage() {
  g_mission.store(-1);
  g_outcome.store(-1);
  g_status.store(TestStageStatus::kIdle);
}

void TestStageOnModeStart(int mode) {
  if (g_status.load() != TestStageStatus::kArmed || mode != kTitleMode) return;
  const int mission = g_mission.load();
  if (mission < 0 || mission >= GetQuestCount()) {
    g_status.store(TestStageStatus::kNoSuchRow);
    return;
  }
  CTask* mode_task = GetModeTask();
  const bool made = mode_task != nullptr && TaskCreate(mode_task, nullptr, &TestStageDriver) != nullptr;
  g_status.store(made ? TestStageStatus::kStarting : TestStageStatus::kNoTask);
}

TestStageStatus GetTestStageStatus() { return g_status.load(); }
int GetTestStageMission() { return g_mission.load(); }
int GetTestStageOutcome() { return g_outcome.load(); }
