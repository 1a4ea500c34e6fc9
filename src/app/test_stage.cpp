#include "app/test_stage.h"

#include "flow/flow_scenes.h"
#include "flow/game_flow.h"
#include "game/scenario_tables.h"
#include "game/session_state.h"
#include "system/task.h"

namespace {

constexpr int kTitleMode = 2;

struct TestStage {
  TestStageStatus status = TestStageStatus::kIdle;
  int mission = -1;
  int outcome = -1;
  bool driver_made = false;
};
TestStage g_test_stage;

// Driver steps: 0 set up and start the stage (again next frame while no
// task record is free), 1 wait for its signal, 2 done.
void TestStageDriver(CTask* task) {
  switch (TaskGetParam(task)) {
    case 0:
      SetGameMode(kGameModeStory);
      SetCurrentMissionId(g_test_stage.mission);
      SetPartySize(1);
      SetPartyMember(0, 0, false);
      if (StartFlowStage(task) == nullptr) return;
      g_test_stage.status = TestStageStatus::kRunning;
      TaskSetParam(task, 1);
      return;
    case 1:
      if (TakeFlowSignal(task) == 0) return;
      g_test_stage.outcome = GetFlowStageOutcome();
      g_test_stage.status = TestStageStatus::kEnded;
      TaskSetParam(task, 2);
      return;
    default:
      return;
  }
}

}  // namespace

void ArmTestStage(int mission) {
  g_test_stage = TestStage{};
  g_test_stage.mission = mission;
  g_test_stage.status = TestStageStatus::kArmed;
}

void DisarmTestStage() { g_test_stage = TestStage{}; }

void TestStageOnModeStart(int mode) {
  if (g_test_stage.status != TestStageStatus::kArmed || mode != kTitleMode) return;
  if (g_test_stage.mission < 0 || g_test_stage.mission >= GetQuestCount()) {
    g_test_stage.status = TestStageStatus::kNoSuchRow;
    return;
  }
  g_test_stage.status = TestStageStatus::kStarting;
}

void TestStageBeforeFrame() {
  if (g_test_stage.status != TestStageStatus::kStarting || g_test_stage.driver_made) return;
  CTask* mode_task = GetModeTask();
  if (mode_task == nullptr) return;
  g_test_stage.driver_made = TaskCreate(mode_task, nullptr, &TestStageDriver) != nullptr;
}

TestStageStatus GetTestStageStatus() { return g_test_stage.status; }
int GetTestStageMission() { return g_test_stage.mission; }
int GetTestStageOutcome() { return g_test_stage.outcome; }
