#pragma once
// The program's `--stage MISSION` test start: when the mode switcher starts
// the title, a driver task is made under the mode task beside the title's;
// on its first frame it ends the title, sets up a story stage of that
// QUEST row with a party of character 0 and starts it as the story flow
// does. The stage's end signal comes back to the driver, not to the mode
// task, so the mode machine stays in the title mode.
//
// Threads: the mode-start observer and the driver task run in the game's
// update passes on MainThread; Arm/Disarm are called between frames, and
// the status and outcome may be read from any thread.

enum class TestStageStatus {
  kIdle,       // not armed
  kArmed,      // waiting for the title
  kStarting,   // the driver task is made; the stage task comes next
  kRunning,    // the stage task runs
  kEnded,      // the stage signalled; GetTestStageOutcome holds its outcome
  kNoSuchRow,  // the scenario tables hold no QUEST row of that number
  kNoTask,     // no task record was free for the driver
};

// Arms the start for QUEST row `mission`; any earlier state is forgotten.
void ArmTestStage(int mission);
void DisarmTestStage();
// The mode-start observer's part: the title (mode 2) makes the driver of
// an armed start under the mode task.
void TestStageOnModeStart(int mode);
TestStageStatus GetTestStageStatus();
int GetTestStageMission();
// The stage's outcome code once ended; -1 before.
int GetTestStageOutcome();
