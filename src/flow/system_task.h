#pragma once
// The system task: the shared per-frame services of the game flow. It runs
// after every other task, so what it takes in (the menu input snapshot,
// the pointer) serves the next frame, and its draws lie over every other.
class CTask;

// Update pass: the common UI's update, the play time, the pointer.
void SystemTaskUpdate(CTask* task);
// Second update pass (render lock held): the common UI's step, the menu
// input snapshot, the screen fade, the message window, the sound engine
// and the pointer's check.
void SystemTaskMove(CTask* task);
// Draw pass: the screen cross-fade (unless a story scene draws it), then
// the flow's screen copy at phase 1.
void SystemTaskDraw(CTask* task);
// Second post-draw pass: the flow's screen copy at phase 2, the screen
// fade, the loading screen, the save/load window, the message window and
// the shared yes/no frame.
void SystemTaskPostDraw(CTask* task);
// False while a story scene plays, which draws the cross-fade itself.
bool IsCrossFadeAllowed();
// Creates the system task under the root at the highest priority; null
// when no task record is free.
CTask* StartSystemTask(CTask* root);
