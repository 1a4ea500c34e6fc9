// The matrix helpers of the vector maths that the cameras, the menus, the
// projectiles and the attack capsules use: the rotation about an axis, the
// uniform scaling of a matrix and the direction transform.
#include <gtest/gtest.h>

#include <cmath>

#include "system/vector_math.h"

namespace {

// Compares element by element with an absolute tolerance of 1e-6, and a failure names the row and
// column that differ.
void ExpectMatrixNear(const Matrix44& a, const Matrix44& b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.At(r, c), b.At(r, c), 1e-6f) << r << ", " << c;
  }
}

Float4 Turn(const Matrix44& m, const Float4& v) {
  Float4 out;
  TransformPointByMatrix(&out, &m, &v);
  return out;
}

TEST(RotationAxisMatrixTest, AboutTheMainAxesItIsTheirRotation) {
  using Maker = Matrix44* (*)(Matrix44*, float);
  struct Case {
    const char* name;
    Float4 axis;
    Maker expected;
  };
  // Axes of any length are normalised first.
  const Case cases[] = {{"x", {1, 0, 0, 0}, &MakeRotationXMatrix},
                        {"y", {0, 3, 0, 0}, &MakeRotationYMatrix},
                        {"z", {0, 0, 0.5f, 0}, &MakeRotationZMatrix}};
  // The axes have lengths 1, 3 and 0.5, so they match the plain rotations only if the length drops
  // out. The angles cover both signs and one just short of a half turn.
  for (const Case& c : cases) {
    for (float angle : {0.3f, -1.2f, 3.0f}) {
      SCOPED_TRACE(::testing::Message() << c.name << " by " << angle);
      Matrix44 actual, expected;
      RotationAxisMatrix(&actual, &c.axis, angle);
      c.expected(&expected, angle);
      ExpectMatrixNear(actual, expected);
    }
  }
}

TEST(RotationAxisMatrixTest, AnOtherAxisStaysAndItsNormalPlaneTurns) {
  const Float4 axis{1, 1, 0, 0};
  Matrix44 m;
  RotationAxisMatrix(&m, &axis, 0.5f);
  // (2, 2, 0) is parallel to the axis (1, 1, 0), so the turn must leave it as it was, length
  // included.
  const Float4 kept = Turn(m, {2, 2, 0, 0});
  EXPECT_NEAR(kept.x, 2.0f, 1e-5f);
  EXPECT_NEAR(kept.y, 2.0f, 1e-5f);
  EXPECT_NEAR(kept.z, 0.0f, 1e-5f);
  // The z axis is perpendicular to the rotation axis, so a turn by 0.5 leaves cos 0.5, about
  // 0.878, on z and moves the rest into x and y. The squared length must stay 1; the direction of
  // the turn is not checked here.
  const Float4 across = Turn(m, {0, 0, 1, 0});
  EXPECT_NEAR(across.z, std::cos(0.5f), 1e-5f);
  EXPECT_NEAR(across.x * across.x + across.y * across.y + across.z * across.z, 1.0f, 1e-5f);

  // A zero axis turns nothing.
  const Float4 zero{0, 0, 0, 0};
  Matrix44 identity, none;
  SetIdentityMatrix(&identity);
  RotationAxisMatrix(&none, &zero, 0.5f);
  ExpectMatrixNear(none, identity);
}

// ------------------------------------------------------- uniform scaling

Matrix44 Numbered() {
  // Fills the matrix with 1 to 16 row by row, so At(2, 1) is 10. With no two elements equal, a
  // value written to the wrong place shows up.
  Matrix44 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.At(r, c) = static_cast<float>(1 + r * 4 + c);
  return m;
}

TEST(ScaleMatrixUniformTest, ScalingMultipliesXYZOfEveryRowAndKeepsW) {
  for (float s : {0.0f, 0.5f, 1.0f, 3.0f, -2.0f}) {
    SCOPED_TRACE(s);
    const Matrix44 m = Numbered();
    Matrix44 out;
    ScaleMatrixUniform(&out, &m, s);
    Matrix44 in_place = m;
    // Here the output is also the input, so every element must be read before it is overwritten.
    ScaleMatrixUniform(&in_place, &in_place, s);
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) {
        // With s = 3 the second row (5, 6, 7, 8) becomes (15, 18, 21, 8).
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

// ---------------------------------------------------- direction transform

constexpr float kQuarterTurn = 1.57079633f;
constexpr float kHalfTurn = 3.14159265f;

// The looser tolerance of 1e-3 suits components as large as 300, where float steps are about 3e-5.
// It compares w as well, which the cases expect to be 0.
void ExpectNear(const Float4& got, const Float4& want) {
  EXPECT_NEAR(got.x, want.x, 1e-3f);
  EXPECT_NEAR(got.y, want.y, 1e-3f);
  EXPECT_NEAR(got.z, want.z, 1e-3f);
  EXPECT_NEAR(got.w, want.w, 1e-3f);
}

TEST(TransformDirectionTest, TransformDirectionTurnsByTheRotationAndLeavesTheTranslationOut) {
  struct Case {
    const char* name;
    Float4 angles;
    Float4 want;  // local (300, 0, 0)
  };
  const Case cases[] = {
      {"unturned", {0.0f, 0.0f, 0.0f, 0.0f}, {300.0f, 0.0f, 0.0f, 0.0f}},
      {"a quarter turn about y", {0.0f, kQuarterTurn, 0.0f, 0.0f}, {0.0f, 0.0f, -300.0f, 0.0f}},
      {"a half turn about y", {0.0f, kHalfTurn, 0.0f, 0.0f}, {-300.0f, 0.0f, 0.0f, 0.0f}},
      {"a quarter turn about z", {0.0f, 0.0f, kQuarterTurn, 0.0f}, {0.0f, 300.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Matrix44 m;
    MakeRotationMatrix(&m, &c.angles);
    // If this row counted, the unturned case would give (350, 60, 70) instead of (300, 0, 0).
    m.r[3] = {50.0f, 60.0f, 70.0f, 1.0f};  // placed somewhere: that must not count
    // The input's w counts for nothing.
    const Float4 v{300.0f, 0.0f, 0.0f, 9.0f};
    // The output starts with non-zero values, so the expected zeros, w among them, have to be
    // written by the call.
    Float4 out{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(TransformDirection(&out, &m, &v), &out);
    ExpectNear(out, c.want);
    // In place gives the same.
    Float4 in_place = v;
    TransformDirection(&in_place, &m, &in_place);
    ExpectNear(in_place, c.want);
  }
}

TEST(TransformDirectionTest, TransformDirectionScalesWithTheMatrix) {
  Matrix44 m{};
  m.r[0] = {2.0f, 0.0f, 0.0f, 0.0f};
  m.r[1] = {0.0f, 3.0f, 0.0f, 0.0f};
  m.r[2] = {0.0f, 0.0f, 4.0f, 0.0f};
  m.r[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  // Both w of the vector and the last corner of the matrix are 1, so a full four-component product
  // would give w = 1 where 0 is expected.
  const Float4 v{1.0f, 1.0f, 1.0f, 1.0f};
  Float4 out;
  TransformDirection(&out, &m, &v);
  ExpectNear(out, {2.0f, 3.0f, 4.0f, 0.0f});
}

}  // namespace
