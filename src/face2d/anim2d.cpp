#include "face2d/anim2d.h"

#include "face2d/anim2d_port.h"
#include "face2d/runtime/face_port.h"
#include "platform/clock.h"

namespace {
struct Anim2DState {
  bool initialised = false;
  uint64_t time_base = 0;
  uint32_t scene_time = 0;
} g_anim2d;

uint64_t NowMillis() { return qv::platform::NowMicros() / 1000u; }
}  // namespace

// Start-up hands the runtime this program's drawing port.
void Anim2DInit() {
  FaceSetPort(&Anim2DPortOps());
  g_anim2d.initialised = true;
}
void Anim2DStampTime() { g_anim2d.time_base = NowMillis(); }
void Anim2DUpdateTime() {
  g_anim2d.scene_time = static_cast<uint32_t>(NowMillis()) - static_cast<uint32_t>(g_anim2d.time_base);
}
uint32_t Anim2DSceneTime() { return g_anim2d.scene_time; }
void Anim2DShutdown() {
  Anim2DReleaseDeviceObjects();
  g_anim2d.initialised = false;
}
void Anim2DReinit() { Anim2DInit(); }

uint64_t Anim2DTimeBase() { return g_anim2d.time_base; }
bool Anim2DIsInitialised() { return g_anim2d.initialised; }
