/*
 * Forwards its arguments unchanged to RotationAxisMatrix and returns that call's result.
 */
#include "camera/camera_math.h"

Matrix44* MakeRotationAxisMatrix(Matrix44* out, const Float4* axis, float angle) {
  return RotationAxisMatrix(out, axis, angle);
}
