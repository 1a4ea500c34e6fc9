#include "face2d/anim2d.h"

#include "face2d/anim2d_port.h"
#include "face2d/runtime/face_port.h"
#include "platform/clock.h"

namespace {
struct Anim2DState {
  bool initialised = false;
  uint64_t time_base = 0;
} g_anim2d;
}  // namespace

// Start-up hands the runtime this program's drawing port.
void Anim2DInit() {
  FaceSetPort(&Anim2DPortOps());
  g_anim2d.initialised = true;
}
void Anim2DStampTime() { g_anim2d.time_base = qv::platform::NowMicros() / 1000u; }
void Anim2DShutdown() {
  Anim2DReleaseDeviceObjects();
  g_anim2d.initialised = false;
}
void Anim2DReinit() { Anim2DInit(); }

uint64_t Anim2DTimeBase() { return g_anim2d.time_base; }
bool Anim2DIsInitialised() { return g_anim2d.initialised; }
