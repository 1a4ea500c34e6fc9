/*
 * Keeps the one world transform that faces are drawn under and builds it from a pivot, three
 * angles and an offset. Setting, concatenating and restoring change only the stored matrix; the
 * port sees the result once FaceApplyMatrix is called.
 */
#include "face2d/runtime/draw/face_matrix.h"

#include <cmath>
#include <cstring>

#include "face2d/runtime/face_port.h"

namespace {

float g_current[16];
float g_saved[16];

// The head matrix; `shift` is subtracted from tz.
void HeadMatrix(float* m, float px, float py, float pz, float ax, float ay, float az, float tx, float ty,
                float tz, float shift) {
  constexpr float kRadians = 3.1415927f / 180.0f;
  const float rx = ax * kRadians, ry = ay * kRadians, rz = az * kRadians;
  // An angle of exactly 0 has sine 0 without evaluating it.
  const float sx = ax == 0.0f ? 0.0f : std::sin(rx), cx = std::cos(rx);
  const float sy = ay == 0.0f ? 0.0f : std::sin(ry), cy = std::cos(ry);
  const float sz = az == 0.0f ? 0.0f : std::sin(rz), cz = std::cos(rz);
  const float r[3][3] = {
      {cy * cz, -cy * sz, sy},
      {cx * sz + cz * sy * sx, cz * cx - sz * sy * sx, -cy * sx},
      {sz * sx - cz * cx * sy, cz * sx + sz * cx * sy, cx * cy},
  };
  const float p[3] = {px, py, pz};
  const float t[3] = {tx, ty, tz - shift};
  for (int row = 0; row < 3; ++row) {
    for (int k = 0; k < 3; ++k) m[row * 4 + k] = r[row][k];
    m[row * 4 + 3] = 0.0f;
  }
  // Taking away the turned pivot keeps the pivot in place. Pivot (1, 0, 0) with az = 90 turns to
  // (0, -1, 0); the translation (1, 1, 0) brings it back to (1, 0, 0).
  for (int k = 0; k < 3; ++k) m[12 + k] = p[k] + t[k] - (px * r[0][k] + py * r[1][k] + pz * r[2][k]);
  m[15] = 1.0f;
}

}  // namespace

void FaceSetHeadMatrix(float px, float py, float pz, float ax, float ay, float az, float tx, float ty,
                       float tz) {
  HeadMatrix(g_current, px, py, pz, ax, ay, az, tx, ty, tz, kFaceDepthShift);
}

void FaceConcatHeadMatrix(float px, float py, float pz, float ax, float ay, float az, float tx, float ty,
                          float tz) {
  float t[16];
  // No shift here: the current matrix already holds it, and it would count twice.
  HeadMatrix(t, px, py, pz, ax, ay, az, tx, ty, tz, 0.0f);
  FaceMulMatrix(t, g_current, g_current);
}

void FaceMulMatrix(const float* a, float* out, const float* b) {
  // The product is built aside because `out` may be one of the inputs, as in FaceConcatHeadMatrix.
  float product[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      product[i * 4 + j] =
          a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    }
  }
  std::memcpy(out, product, sizeof(product));
}

void FaceSaveMatrix() { std::memcpy(g_saved, g_current, sizeof(g_current)); }

void FaceRestoreMatrix() { std::memcpy(g_current, g_saved, sizeof(g_current)); }

void FaceCopyMatrix(float* out) { std::memcpy(out, g_current, sizeof(g_current)); }

void FaceApplyMatrix() { FacePort().set_world_matrix(FacePortRecord(), g_current); }
