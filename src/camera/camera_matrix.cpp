/*
 * Adapts the vector library's matrix calls to the argument orders the cameras and casts use, and
 * writes out the point transform itself.
 */
#include "camera/camera_matrix.h"

// The casts call MakeRotationMatrix through their own declaration.
#include "cast/camera_services.h"

Matrix44* MakeTranslationMatrix(Matrix44* out, const Float4* v) {
  return SetTranslationFromVector(out, v);
}

Matrix44* MakeRotationMatrix(Matrix44* out, const Float4* angles) {
  const Float4 none{0.0f, 0.0f, 0.0f, 0.0f};
  const Float4 unit{1.0f, 1.0f, 1.0f, 1.0f};
  return MakeRotationFromAngles(out, &unit, angles, &none);
}

Matrix44* MultiplyMatricesInto(const Matrix44* a, Matrix44* out, const Matrix44* b) {
  return MultiplyMatrices(out, a, b);
}

Float4* TransformPointByMatrix(Float4* out, const Matrix44* m, const Float4* v) {
  // All four lanes are computed before out is written, so out may be v itself or a row of m.
  const float x = v->x, y = v->y, z = v->z;
  const Float4* r = m->r;
  *out = {x * r[0].x + y * r[1].x + z * r[2].x + r[3].x, x * r[0].y + y * r[1].y + z * r[2].y + r[3].y,
          x * r[0].z + y * r[1].z + z * r[2].z + r[3].z, x * r[0].w + y * r[1].w + z * r[2].w + r[3].w};
  return out;
}

Float4* SetVectorZ(Float4* v, float z) {
  v->z = z;
  return v;
}

// record must point at two vectors in a row, not at one.
Float4* ClearTwoVectors(Float4* record) {
  ClearFloat4(&record[0]);
  ClearFloat4(&record[1]);
  return record;
}
