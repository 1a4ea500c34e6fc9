#include "graphics/viewport.h"

namespace {

struct ViewportFloats {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
} g_viewport;

}  // namespace

void SetViewport(float x, float y, float width, float height) { g_viewport = {x, y, width, height}; }

void GetViewport(float* x, float* y, float* width, float* height) {
  *x = g_viewport.x;
  *y = g_viewport.y;
  *width = g_viewport.width;
  *height = g_viewport.height;
}
