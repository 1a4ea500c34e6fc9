// The cameras' rotation about an axis.
#include "camera/camera_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tolerance is absolute, and EXPECT rather than ASSERT lets one run report every differing
// cell by row and column.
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

TEST(CameraMathTest, AboutTheMainAxesItIsTheirRotation) {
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
  for (const Case& c : cases) {
    // The angles cover both signs, and 3.0 lies just short of a half turn, where the cosine is
    // negative.
    for (float angle : {0.3f, -1.2f, 3.0f}) {
      SCOPED_TRACE(::testing::Message() << c.name << " by " << angle);
      Matrix44 actual, expected;
      MakeRotationAxisMatrix(&actual, &c.axis, angle);
      c.expected(&expected, angle);
      ExpectMatrixNear(actual, expected);
    }
  }
}

TEST(CameraMathTest, AnOtherAxisStaysAndItsNormalPlaneTurns) {
  const Float4 axis{1, 1, 0, 0};
  Matrix44 m;
  MakeRotationAxisMatrix(&m, &axis, 0.5f);
  // This point is parallel to the axis, so it must come back unchanged whatever the angle.
  const Float4 kept = Turn(m, {2, 2, 0, 0});
  EXPECT_NEAR(kept.x, 2.0f, 1e-5f);
  EXPECT_NEAR(kept.y, 2.0f, 1e-5f);
  EXPECT_NEAR(kept.z, 0.0f, 1e-5f);
  // This vector is perpendicular to the axis, so z falls to cos 0.5, about 0.878.
  const Float4 across = Turn(m, {0, 0, 1, 0});
  EXPECT_NEAR(across.z, std::cos(0.5f), 1e-5f);
  // Rotation keeps length: 0.770 from z squared leaves about 0.230, sin 0.5 squared, for x and y.
  EXPECT_NEAR(across.x * across.x + across.y * across.y + across.z * across.z, 1.0f, 1e-5f);

  // A zero axis turns nothing.
  const Float4 zero{0, 0, 0, 0};
  Matrix44 identity, none;
  SetIdentityMatrix(&identity);
  // A zero vector has no direction to normalise, so the result must be the identity even with a
  // nonzero angle.
  MakeRotationAxisMatrix(&none, &zero, 0.5f);
  ExpectMatrixNear(none, identity);
}

}  // namespace
