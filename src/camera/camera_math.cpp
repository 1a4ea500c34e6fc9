#include "camera/camera_math.h"

#include <cmath>

Matrix44* MakeRotationAxisMatrix(Matrix44* out, const Float4* axis, float angle) {
  Float4 n;
  NormalizeVector3(&n, axis);
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) return SetIdentityMatrix(out);
  const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
  const float x = n.x, y = n.y, z = n.z;
  out->r[0] = {t * x * x + c, t * x * y + s * z, t * x * z - s * y, 0.0f};
  out->r[1] = {t * x * y - s * z, t * y * y + c, t * y * z + s * x, 0.0f};
  out->r[2] = {t * x * z + s * y, t * y * z - s * x, t * z * z + c, 0.0f};
  out->r[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  return out;
}
