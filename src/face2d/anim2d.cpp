#include "face2d/anim2d.h"

#include "platform/clock.h"

namespace {
struct Anim2DState {
  bool initialised = false;
  uint64_t time_base = 0;
} g_anim2d;
}  // namespace

void Anim2DInit() { g_anim2d.initialised = true; }
void Anim2DStampTime() { g_anim2d.time_base = qv::platform::NowMicros() / 1000u; }
void Anim2DShutdown() { g_anim2d.initialised = false; }
void Anim2DReinit() { Anim2DInit(); }

uint64_t Anim2DTimeBase() { return g_anim2d.time_base; }
bool Anim2DIsInitialised() { return g_anim2d.initialised; }
