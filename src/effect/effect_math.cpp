#include "graphics/effect_services.h"

Matrix44* MakeOrthoOffCenter(Matrix44* out, float left, float right, float bottom, float top,
                             float near_z, float far_z) {
  ZeroMatrix(out);
  out->r[0].x = 2.0f / (right - left);
  out->r[1].y = 2.0f / (top - bottom);
  out->r[2].z = 1.0f / (near_z - far_z);
  out->r[3] = {-(left + right) / (right - left), -(top + bottom) / (top - bottom),
               near_z / (near_z - far_z), 1.0f};
  return out;
}
