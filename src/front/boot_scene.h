#pragma once
// The boot scene: reads the system file and, when there is none (or it
// cannot be read), writes one from the current system block, then signals
// its parent 1 and ends. Its creator gives it the end callback that applies
// the settings. Runs in the update pass, one sequencer step a frame.
class CTask;

void BootSceneMove(CTask* task);
