#pragma once
// The front-end screens' mode tasks, as the mode switcher starts them.
// Until the screens are built: the logo ends after its first frame, and
// the title runs the content-pack scan once per program run, shows a
// notice for each pack the installation has not been told about, saves
// the handled-pack list when it grew, and stays, asking for nothing.
class CTask;

// Mode 8. Signals its parent 1 and ends.
void LogoSceneMove(CTask* task);
// Mode 2. Would signal the mode the player chose; stays for now.
void TitleSceneMove(CTask* task);
