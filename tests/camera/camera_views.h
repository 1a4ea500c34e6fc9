#pragma once
// The camera tests' reads of a camera's view (eye, target, up, angles, view
// matrix) and a near-equality check of a point's x, y and z.
#include <gtest/gtest.h>

#include "graphics/camera.h"
#include "system/vector_math.h"

namespace camera_test {

inline void ExpectNear3(const Float4& actual, const Float3& expected, float tolerance = 1e-3f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

inline Float3 Xyz(const Float4& v) { return {v.x, v.y, v.z}; }

inline Float4 Eye(CCamera& c) {
  Float4 v;
  c.GetEye(&v);
  return v;
}
inline Float4 Target(CCamera& c) {
  Float4 v;
  c.GetTarget(&v);
  return v;
}
inline Float4 Up(CCamera& c) {
  Float4 v;
  c.GetUp(&v);
  return v;
}
inline Float4 Angles(CCamera& c) {
  Float4 v;
  c.GetAngles(&v);
  return v;
}
inline Matrix44 View(CCamera& c) {
  Matrix44 m;
  c.GetView(&m);
  return m;
}

}  // namespace camera_test
