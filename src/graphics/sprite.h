#pragma once
// Screen-space drawing.
#include "system/graphics_services.h"

// Gives back screen drawing's own program (before the device goes).
void ReleaseScreenProgram();
