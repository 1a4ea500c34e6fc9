/*
 * Takes the origin of a world matrix through view and projection as a row vector, divides by w and
 * maps it to pixels of the current screen size.
 */
#include "graphics/device/project_to_screen.h"

#include "graphics/device/device.h"

float ProjectToScreen(Float4* out, const Matrix44* world, const Matrix44* view, const Matrix44* projection) {
  Matrix44 m;
  MultiplyMatrices(&m, world, view);
  // Row 3 is the translation, so this is the origin in view space.
  Float4 p = m.r[3];
  p.w = 1.0f;
  const Float4* r = projection->r;
  const Float4 c{p.x * r[0].x + p.y * r[1].x + p.z * r[2].x + p.w * r[3].x,
                 p.x * r[0].y + p.y * r[1].y + p.z * r[2].y + p.w * r[3].y,
                 p.x * r[0].z + p.y * r[1].z + p.z * r[2].z + p.w * r[3].z,
                 p.x * r[0].w + p.y * r[1].w + p.z * r[2].w + p.w * r[3].w};
  const float width = static_cast<float>(GetScreenWidth());
  const float height = static_cast<float>(GetScreenHeight());
  const float x = c.x / c.w * width / 2 + width / 2;
  // The subtraction flips y: at height 544, c.y / c.w = 0.5 gives 136.
  const float y = height - (c.y / c.w * height / 2 + height / 2);
  *out = {x, y, c.z / c.w, 0.0f};
  return c.w * 0.01f;
}
