/*
 * Checks the projection of a world matrix's origin to pixel coordinates, with a camera 10 units
 * from the target and known points in the view.
 */
#include "graphics/device/project_to_screen.h"

#include <gtest/gtest.h>

#include <numbers>

#include "graphics/device/device.h"
#include "support/math_checks.h"

using namespace qv::test;

namespace {
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;
}  // namespace

TEST(Matrices, ProjectToScreenGivesPixelsWithYDown) {
  // The pixel results scale with this global size, so it is set before the projection.
  SetScreenSize(960, 544);
  Matrix44 view, projection;
  const Float4 eye = V(0, 0, 10), target = V(0, 0, 0), up = V(0, 1, 0);
  SetLookAtMatrix(&view, &eye, &target, &up);
  const float aspect = 960.0f / 544.0f;
  SetPerspectiveFovMatrix(&projection, kHalfPi, aspect, 1.0f, 100.0f);

  const struct {
    Float4 world_origin;
    Float4 screen;
  } cases[] = {
      {V(0, 0, 0), V(480, 272, 0, 0)},
      {V(10 * aspect, 10, 0), V(960, 0, 0, 0)},
      {V(-5 * aspect, -5, 0), V(240, 408, 0, 0)},
  };
  for (const auto& c : cases) {
    Matrix44 world;
    SetTranslationFromVector(&world, &c.world_origin);
    Float4 out;
    const float scale = ProjectToScreen(&out, &world, &view, &projection);
    EXPECT_NEAR(scale, 0.1f, 1e-5f);  // 0.01 x the distance 10
    EXPECT_NEAR(out.x, c.screen.x, 1e-2f);
    EXPECT_NEAR(out.y, c.screen.y, 1e-2f);
    // Depth of a point 10 in front with near 1, far 100.
    EXPECT_NEAR(out.z, (100.0f / 99.0f) * (1 - 1.0f / 10), 1e-5f);
    EXPECT_EQ(out.w, 0.0f);
  }
}
