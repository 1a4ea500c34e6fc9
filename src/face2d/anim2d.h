#pragma once
// The face-animation runtime's start-up and device-reset entry points.
#include <cstdint>

#include "system/face2d_services.h"

// The tick count the runtime measures its clips from.
uint64_t Anim2DTimeBase();
bool Anim2DIsInitialised();
