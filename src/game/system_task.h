#pragma once
// The system task: the shared per-frame services of the game flow, run
// after every other task so that what it takes in serves the next frame.
class CTask;

// Update pass: the pointer's position.
void SystemTaskUpdate(CTask* task);
// Second update pass (render lock held): the menu input snapshot and the
// pointer's check.
void SystemTaskMove(CTask* task);
// Creates the system task under the root before the first frame; null when
// no task record is free.
CTask* StartSystemTask(CTask* root);
