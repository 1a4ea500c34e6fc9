/*
 * Stands in for the orthographic projection service: a call overwrites the arguments in one global
 * record, adds to its call count and still returns a usable matrix.
 */
#include "graphics/fake_effect_services.h"

#include "graphics/effect_services.h"

namespace {
FakeOrthoCall g_ortho;
}  // namespace

FakeOrthoCall& FakeOrtho() { return g_ortho; }

// Records the arguments and builds the projection its owner builds.
Matrix44* MakeOrthoOffCenter(Matrix44* out, float left, float right, float bottom, float top,
                             float near_z, float far_z) {
  g_ortho.calls++;
  g_ortho.left = left;
  g_ortho.right = right;
  g_ortho.bottom = bottom;
  g_ortho.top = top;
  g_ortho.near_z = near_z;
  g_ortho.far_z = far_z;
  ZeroMatrix(out);
  // Maps left to -1 and right to 1; z = -near_z gives depth 0 and z = -far_z gives 1. Equal bounds
  // would divide by zero.
  out->r[0].x = 2.0f / (right - left);
  out->r[1].y = 2.0f / (top - bottom);
  out->r[2].z = 1.0f / (near_z - far_z);
  out->r[3] = {-(left + right) / (right - left), -(top + bottom) / (top - bottom),
               near_z / (near_z - far_z), 1.0f};
  return out;
}
