#pragma once
// What movie playback needs of the game flow. Defined by src/game.
#include <cstdint>

// The settings' movie volume as 0.0 to 1.0.
float GetMovieVolumeScale();
// The menu buttons that went down this frame (0x400 decide, 0x2 Start).
uint32_t GetMenuButtonsPressed();
