// The uniform scaling of a matrix: every row's x, y and z scaled, w kept,
// in place or into another matrix.
#include "menu/menu_matrix.h"

#include <gtest/gtest.h>

#include "system/vector_math.h"

namespace {

Matrix44 Numbered() {
  Matrix44 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.At(r, c) = static_cast<float>(1 + r * 4 + c);
  return m;
}

TEST(MenuMatrixTest, ScalingMultipliesXYZOfEveryRowAndKeepsW) {
  for (float s : {0.0f, 0.5f, 1.0f, 3.0f, -2.0f}) {
    SCOPED_TRACE(s);
    const Matrix44 m = Numbered();
    Matrix44 out;
    ScaleMatrixUniform(&out, &m, s);
    Matrix44 in_place = m;
    ScaleMatrixUniform(&in_place, &in_place, s);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        const float want = c < 3 ? m.At(r, c) * s : m.At(r, c);
        EXPECT_FLOAT_EQ(out.At(r, c), want) << r << "," << c;
        EXPECT_FLOAT_EQ(in_place.At(r, c), want) << r << "," << c;
      }
    }
  }
  const Matrix44 m = Numbered();
  ScaleMatrixUniform(nullptr, &m, 2.0f);  // nothing
  Matrix44 out = m;
  ScaleMatrixUniform(&out, nullptr, 2.0f);
  EXPECT_FLOAT_EQ(out.At(0, 0), 1.0f) << "left as it was";
}

}  // namespace
