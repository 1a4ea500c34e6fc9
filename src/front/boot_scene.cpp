#include "front/boot_scene.h"

#include <cstdio>

#include "game/save_system.h"
#include "system/save_file.h"
#include "system/task.h"

namespace {

enum BootSceneStep : uint32_t { kStartRead = 0, kReading = 1, kWriting = 2 };

void End(CTask* task) {
  TaskSignalParent(task, 1);
  TaskKill(task);
}

// A system file the read refused still holds the player's settings and
// marks: it is moved aside before the defaults are written over it. False
// when it could not be moved, and then nothing may be written.
bool KeepRefusedFileAside(const char* why) {
  char path[64];
  char aside[80];
  GetSaveFileName(kSystemFileIndex, path, sizeof path);
  if (SaveFileKeepAside(path, aside, sizeof aside) != 0) {
    std::fprintf(
        stderr,
        "quorvale: the system file %s was refused (%s) and cannot be kept aside; it is left as it is "
        "and the settings are not kept\n",
        path, why);
    return false;
  }
  std::fprintf(stderr,
               "quorvale: the system file %s was refused (%s); kept as %s, the defaults are written\n", path,
               why, aside);
  return true;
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
      // No file: a fresh one is written. A refused one is kept first.
      if (const char* why = GetSystemFileRefusal(); why != nullptr && !KeepRefusedFileAside(why)) {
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
