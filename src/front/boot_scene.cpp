#include "front/boot_scene.h"

#include <cstdio>

#include "game/save/save_system.h"
#include "system/files/save_file.h"
#include "system/task.h"

namespace {

// The scene's steps, as its task's work value. 6 is never taken: the wait
// before a write passes 3, 4 and 5 and then writes.
enum BootSceneStep : uint32_t {
  kEnter = 0,
  kBeginRead = 1,
  kReading = 2,
  kWaitA = 3,
  kWaitB = 4,
  kWaitC = 5,
  kBeginWrite = 7,
  kWriting = 8,
  kEnd = 9,
};

// What a read may answer besides running, done and failed: the file is
// there but is to be written again after a short wait. The sequencer does
// not answer it today; the scene keeps its way.
constexpr int kSaveRewrite = 3;

// Set once the write's failure has been said, so that it is said once.
bool g_write_failure_said = false;

// A system file the read refused still holds the player's settings and
// marks: it is moved aside before the defaults are written over it. False
// when it could not be moved, and then nothing may be written in this run.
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
    HoldSystemFileWrites();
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
    case kEnter:
      // The creator gives the scene its end callback (the settings'
      // apply), which lives above the front end.
      g_write_failure_said = false;
      TaskSetParam(task, kBeginRead);
      return;
    case kBeginRead:
      BeginStartupLoad();
      TaskSetParam(task, kReading);
      return;
    case kReading: {
      const int result = RunSaveLoadStep();
      if (result == kSaveRunning) return;
      EndSaveLoad();
      if (result == kSaveDone) {
        TaskSetParam(task, kEnd);
      } else if (result == kSaveRewrite) {
        TaskSetParam(task, kWaitA);
      } else if (const char* why = GetSystemFileRefusal(); why != nullptr && !KeepRefusedFileAside(why)) {
        TaskSetParam(task, kEnd);
      } else {
        TaskSetParam(task, kBeginWrite);
      }
      return;
    }
    case kWaitA:
      TaskSetParam(task, kWaitB);
      return;
    case kWaitB:
      TaskSetParam(task, kWaitC);
      return;
    case kWaitC:
      TaskSetParam(task, kBeginWrite);
      return;
    case kBeginWrite:
      BeginSaveSystemData(0);
      TaskSetParam(task, kWriting);
      return;
    case kWriting: {
      // A failed write answers 2 once and then 1; the written sequence is
      // left to the next begin, as the sequencer allows.
      const int result = RunSaveLoadStep();
      if (result == kSaveDone) {
        TaskSetParam(task, kEnd);
      } else if (result != kSaveRunning && !g_write_failure_said) {
        g_write_failure_said = true;
        std::fprintf(stderr, "quorvale: the system file cannot be written; the settings are not kept\n");
      }
      return;
    }
    case kEnd:
      TaskSignalParent(task, 1);
      TaskKill(task);
      return;
    default:
      return;
  }
}
