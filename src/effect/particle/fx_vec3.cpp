/*
 * Basic vector and matrix arithmetic on plain float arrays; results are built in temporaries where
 * an output could overwrite an input still needed.
 */
#include "effect/particle/fx_vec3.h"

#include <cmath>
#include <cstring>

float FxDot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float FxLength3(const float* v) { return std::sqrt(FxDot3(v, v)); }

// The negated test also catches NaN, so neither it nor a zero vector reaches the division. (3, 0,
// 4) has squared length 25 and becomes (0.6, 0, 0.8).
void FxNormalise3(float* v) {
  const float sq = FxDot3(v, v);
  if (!(sq > 0.0f)) return;
  const float len = std::sqrt(sq);
  for (int i = 0; i < 3; ++i) v[i] /= len;
}

void FxCross3(const float* a, const float* b, float* out) {
  const float x = a[1] * b[2] - a[2] * b[1];
  const float y = a[2] * b[0] - a[0] * b[2];
  const float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

void FxApply3x3(const float* v, const float* m, float* out) {
  const float x = v[0] * m[0] + v[1] * m[3] + v[2] * m[6];
  const float y = v[0] * m[1] + v[1] * m[4] + v[2] * m[7];
  const float z = v[0] * m[2] + v[1] * m[5] + v[2] * m[8];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

// Each row of a is transformed by b. The rows collect in r because out may be b, which later rows
// still need whole.
void FxMultiply3x3(const float* a, const float* b, float* out) {
  float r[9];
  for (int i = 0; i < 3; ++i) FxApply3x3(a + 3 * i, b, r + 3 * i);
  std::memcpy(out, r, sizeof r);
}

void FxScaleRows3x3(float* m, const float* s) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[3 * i + j] *= s[i];
  }
}

void FxScaleColumns3x3(float* m, const float* s) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[3 * i + j] *= s[j];
  }
}
