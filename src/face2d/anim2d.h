#pragma once
// The face-animation runtime's start-up and device-reset entry points.
#include <cstdint>

// Start-up: initialise for the current screen size; stamp the time base.
void Anim2DInit();
void Anim2DStampTime();
// Around a device reset: release, then initialise again.
void Anim2DShutdown();
void Anim2DReinit();

// Once per scene tick: scene time = the millisecond tick count minus the
// time base, as an unsigned 32-bit difference so that it survives the
// counter's wrap.
void Anim2DUpdateTime();
// The face clock the portraits pass to the runtime: milliseconds since
// the time base as of the last Anim2DUpdateTime.
uint32_t Anim2DSceneTime();

// The tick count the runtime measures its clips from.
uint64_t Anim2DTimeBase();
bool Anim2DIsInitialised();
