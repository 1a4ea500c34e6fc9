/*
 * Holds one viewport for the whole program. Setting it stores the values even while there is no
 * device, and reading answers from the stored values, which are zeros before the first set.
 */
#include "graphics/viewport.h"

#include <cstdint>

#include "graphics/device/device.h"

namespace {

struct ViewportFloats {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
} g_viewport;

// Goes through a signed integer because converting a negative float straight to unsigned is
// undefined.
uint32_t Truncated(float v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }

}  // namespace

void SetViewport(float x, float y, float width, float height) {
  g_viewport = {x, y, width, height};
  if (qv::gfx::Device* device = GetDevice()) {
    device->SetViewport(
        qv::gfx::Viewport{Truncated(x), Truncated(y), Truncated(width), Truncated(height), 0.0f, 1.0f});
  }
}

void GetViewport(float* x, float* y, float* width, float* height) {
  *x = g_viewport.x;
  *y = g_viewport.y;
  *width = g_viewport.width;
  *height = g_viewport.height;
}

void SetFullScreenViewport() {
  SetViewport(0.0f, 0.0f, static_cast<float>(GetScreenWidth()), static_cast<float>(GetScreenHeight()));
}
