#pragma once
// What the engine core needs of the game flow: the quit flag, the start-up
// read of the system save file, the settings record's display fields and
// the root of the game flow. Defined by src/game.

bool IsQuitRequested();
void SetQuitRequested(bool on);

// Start-up read of the system save file. RunSaveLoadStep answers 0 while
// it runs, 1 when the file was read and its settings applied, 2 when it is
// missing or cannot be opened, 3 when the sequence ends without reading it.
void BeginStartupLoad();
int RunSaveLoadStep();
void EndSaveLoad();

void ResetModeRequest();
// Creates the root task of the game flow.
void StartRootTask();

// Settings record: resolution row 0..9 and display mode 0..2.
int GetResolutionIndex();
void SetResolutionIndex(int index);
int GetDisplayMode();
void SetDisplayMode(int mode);
// Sets the window size from the settings (or the default row) and clamps
// it; see the shell's start-up. Returns 0.
int ClampScreenSize(bool settings_read);

// Once a frame after pacing: switches between keyboard and pad when a pad
// comes or goes; answers whether it switched.
bool PollInputDeviceSwitch();
