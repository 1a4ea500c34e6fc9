#pragma once
// The program's `--stage MISSION` test start: once the mode switcher has
// started the title, a driver task under the mode task sets up a story
// stage of that QUEST row with a party of character 0 and starts it as the
// story flow does; the stage's end signal comes back to the driver, not to
// the mode task, so the title's mode machine is left alone.
//
// Threads: main thread only (the mode-start observer and the driver task
// both run in the game's update passes; the program reads the status
// between frames).

enum class TestStageStatus {
  kIdle,       // not armed
  kArmed,      // waiting for the title
  kStarting,   // the title has started; the driver is made next frame
  kRunning,    // the stage task runs
  kEnded,      // the stage signalled; GetTestStageOutcome holds its outcome
  kNoSuchRow,  // the scenario tables hold no QUEST row of that number
};

// Arms the start for QUEST row `mission`; any earlier state is forgotten.
void ArmTestStage(int mission);
void DisarmTestStage();
// The mode-start observer's part: the title (mode 2) moves an armed start
// on.
void TestStageOnModeStart(int mode);
// Once a frame, before it runs: makes the driver task under the mode task
// when the title has started (tried again next frame while no task record
// is free).
void TestStageBeforeFrame();
TestStageStatus GetTestStageStatus();
int GetTestStageMission();
// The stage's outcome code once ended; -1 before.
int GetTestStageOutcome();
