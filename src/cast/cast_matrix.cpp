/*
 * Forwards to the shared vector maths: three separate angles are packed into a Float4 for
 * MakeRotationMatrix, and copying goes straight to CopyMatrix.
 */
#include "cast/cast_matrix.h"

// The renderer calls MakeRotationMatrixFromAngles through its own declaration.
#include "graphics/cast_services.h"

#include "cast/camera_services.h"

Matrix44* MakeRotationMatrixFromAngles(Matrix44* out, float x, float y, float z) {
  const Float4 angles{x, y, z, 0.0f};
  return MakeRotationMatrix(out, &angles);
}

Matrix44* CopyMatrixTo(Matrix44* destination, const Matrix44* source) {
  return CopyMatrix(destination, source);
}
