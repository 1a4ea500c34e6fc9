/*
 * Multiplies into a local first, so writing out cannot disturb m when both are one.
 */
#include "menu/menu_matrix.h"

#include "system/vector_math.h"

void ScaleMatrixUniform(Matrix44* out, const Matrix44* m, float s) {
  if (out == nullptr || m == nullptr) return;
  Matrix44 scale;
  SetUniformScalingMatrix(&scale, s);
  Matrix44 product;
  MultiplyMatrices(&product, m, &scale);
  *out = product;
}
