#pragma once
// The quit flag of the running program. The running game's other values
// are in game/session_state.h.
#include <cstdint>

// The voice language and the other settings are the settings record's.
#include "system/system_settings.h"

// The quit flag: the frame loop ends once it is set.
bool IsQuitRequested();
void SetQuitRequested(bool on);
