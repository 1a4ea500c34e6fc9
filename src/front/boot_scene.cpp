#include "front/boot_scene.h"

#include <cstdio>

#include "game/save_system.h"
#include "system/task.h"

namespace {

enum BootSceneStep : uint32_t { kStartRead = 0, kReading = 1, kWriting = 2 };

void End(CTask* task) {
  TaskSignalParent(task, 1);
  TaskKill(task);
}

}  // namespace

void BootSceneMove(CTask* task) {
  switch (TaskGetParam(task)) {
    case kStartRead:
      BeginStartupLoad();
      TaskSetParam(task, kReading);
      return;
    case kReading: {
      const int result = RunSaveLoadStep();
      if (result == kSaveRunning) return;
      EndSaveLoad();
      if (result == kSaveDone) {
        End(task);
        return;
      }
      BeginSaveSystemData(0);
      TaskSetParam(task, kWriting);
      return;
    }
    default: {
      const int result = RunSaveLoadStep();
      if (result == kSaveRunning) return;
      // The written sequence is left to the next begin, as the sequencer
      // allows; a failed write only means no stored settings this run.
      if (result != kSaveDone) {
        std::fprintf(stderr, "quorvale: the system file cannot be written; the settings are not kept\n");
      }
      End(task);
      return;
    }
  }
}
