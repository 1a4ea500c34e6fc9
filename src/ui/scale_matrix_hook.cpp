/*
 * Forwards matrix scaling through g_scale, which is never null, so calls need no check.
 */
#include "ui/scale_matrix_hook.h"

#include "system/vector_math.h"

namespace {

void CopyUnscaled(Matrix44* out, const Matrix44* m, float) { *out = *m; }

ScaleMatrixFunction g_scale = &CopyUnscaled;

}  // namespace

void SetScaleMatrixHook(ScaleMatrixFunction function) {
  g_scale = function != nullptr ? function : &CopyUnscaled;
}

void ScaleUiMatrix(Matrix44* out, const Matrix44* m, float s) {
  if (out == nullptr || m == nullptr) return;
  if (out == m) {
    // A function that writes out while reading m would spoil its own input.
    const Matrix44 copy = *m;
    g_scale(out, &copy, s);
    return;
  }
  g_scale(out, m, s);
}
