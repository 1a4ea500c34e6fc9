#pragma once
// The boot scene: reads the system file and, when there is none, writes
// one from the current system block; a file the read refuses is first
// kept aside as "<name>.bad" (with the failed check on stderr), then the
// block is written. Then it signals its parent 1 and ends. Its creator
// gives it the end callback that applies the settings. Runs in the update
// pass, one step a frame: 0 enters, 1 begins the read, 2 steps it (done:
// 9; absent or refused: 7), 7 begins the write, 8 steps it until it
// answers done (a failed write is said once on stderr and answers done on
// the next step), 9 signals and ends.
class CTask;

void BootSceneMove(CTask* task);
