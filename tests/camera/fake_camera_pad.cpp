/*
 * Keeps one file-wide pad state that the installed stick and button callbacks read and update.
 * Installing resets it in place, so a reference from an earlier install sees the reset state.
 */
#include "fake_camera_pad.h"

#include <cmath>

#include "camera/camera_pad.h"

namespace {

FakeCameraPad g_pad;

// The input layer drops a component whose steps do not pass the dead zone.
float Cut(float v, int stick, int32_t dead_zone) {
  const float steps = stick == 1 ? 64.0f : 128.0f;
  // At a dead zone of 32 a camera stick at 0.5 gives 0.5 * 64 - 32 = 0 and is cut.
  return std::fabs(v) * steps - static_cast<float>(dead_zone) <= 0.0f ? 0.0f : v;
}

bool Stick(Float4* out, int stick, int32_t dead_zone) {
  ++g_pad.stick_reads;
  out->x = 0.0f;
  out->y = 0.0f;
  if (stick != 0 && stick != 1) return false;
  g_pad.dead_zones[stick] = dead_zone;
  out->x = Cut(g_pad.sticks[stick].x, stick, dead_zone);
  out->y = Cut(g_pad.sticks[stick].y, stick, dead_zone);
  return out->x != 0.0f || out->y != 0.0f;
}

PadButtons Held() {
  ++g_pad.held_reads;
  return g_pad.held;
}

}  // namespace

FakeCameraPad& InstallFakeCameraPad() {
  g_pad = FakeCameraPad{};
  static const CameraPad pad{&Stick, &Held};
  SetCameraPad(&pad);
  return g_pad;
}
