#pragma once
// The face-animation runtime's start-up and device-reset entry points.
#include <cstdint>

// Start-up: initialise for the current screen size; stamp the time base.
void Anim2DInit();
void Anim2DStampTime();
// Around a device reset: release, then initialise again.
void Anim2DShutdown();
void Anim2DReinit();

// The tick count the runtime measures its clips from.
uint64_t Anim2DTimeBase();
bool Anim2DIsInitialised();
