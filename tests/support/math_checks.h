#pragma once
// Checks of vectors and matrices shared by the math and camera tests.
#include <gtest/gtest.h>

#include "system/vector_math.h"

namespace qv::test {

inline Float4 V(float x, float y, float z, float w = 1.0f) { return {x, y, z, w}; }

// (x, y, z, w) x m, all four lanes.
inline Float4 Apply(const Float4& p, const Matrix44& m) {
  Float4 out;
  float* o[4] = {&out.x, &out.y, &out.z, &out.w};
  for (int c = 0; c < 4; ++c) {
    *o[c] = p.x * m.At(0, c) + p.y * m.At(1, c) + p.z * m.At(2, c) + p.w * m.At(3, c);
  }
  return out;
}

inline void ExpectVec(const Float4& actual, const Float4& expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
  EXPECT_NEAR(actual.w, expected.w, tolerance);
}

inline void ExpectMatrix(const Matrix44& actual, const Matrix44& expected, float tolerance = 1e-5f) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(actual.At(r, c), expected.At(r, c), tolerance) << "element " << r << "," << c;
    }
  }
}

inline Matrix44 Translation(float x, float y, float z) {
  Matrix44 m;
  SetTranslationMatrix(&m, x, y, z);
  return m;
}

}  // namespace qv::test
