#pragma once
// The game flow's side of the engine core's services (quit flag, start-up
// read, root task) and the settings record's display fields.
#include "system/game_services.h"

class CTask;
CTask* GetRootTask();
// The game's own set-up at the start of the root task.
void InitGameSystems();
// Its release when the root task ends.
void ReleaseGameSystems();
