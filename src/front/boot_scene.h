#pragma once
// The boot scene: reads the system file and, when there is none, writes
// one from the current system block; a file the read refuses is first
// kept aside as "<name>.bad" (with the failed check on stderr), then the
// block is written. Then it signals its parent 1 and ends. Its creator
// gives it the end callback that applies the settings. Runs in the update
// pass, one sequencer step a frame.
class CTask;

void BootSceneMove(CTask* task);
