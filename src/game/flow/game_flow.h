#pragma once
// The root of the game flow: the window size from the settings, the root
// task and the game's own set-up and release.

void ResetModeRequest();
// Creates the root task of the game flow.
void StartRootTask();

// Sets the window size from the settings (or the default row) and clamps
// it to 640..1920 by 360..1080; full screen takes the adapter's mode,
// borderless the desktop's size. Returns 0.
int ClampScreenSize(bool settings_read);

class CTask;
CTask* GetRootTask();
// The game's own set-up at the start of the root task.
void InitGameSystems();
// Its release when the root task ends.
void ReleaseGameSystems();
