#pragma once
// The system task: the shared per-frame services of the game flow, run
// after every other task so that what it takes in serves the next frame.
class CTask;

// Update pass: the pointer's position.
void SystemTaskUpdate(CTask* task);
// Second update pass (render lock held): the menu input snapshot, the
// pointer's check, the screen fade and the sound engine.
void SystemTaskMove(CTask* task);
// Draw pass, after every other task has drawn: the loading screen, the
// cross-fade (unless a story scene draws it) and the screen fade on top.
void SystemTaskPostDraw(CTask* task);
// False while the story-scene player draws the cross-fade itself.
bool SystemDrawsCrossFade();
// Creates the system task under the root before the first frame (the caller
// makes the root's tree current, TaskApplyPendingTree); null when no task
// record is free.
CTask* StartSystemTask(CTask* root);
