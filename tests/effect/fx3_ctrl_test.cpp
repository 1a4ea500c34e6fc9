#include "effect/fx3_ctrl.h"

#include <gtest/gtest.h>

#include "graphics/effect_hooks.h"

namespace {

Matrix44 Translation(float x) {
  Matrix44 m{};
  for (int i = 0; i < 4; ++i) m.At(i, i) = 1.0f;
  m.At(3, 0) = x;
  return m;
}

TEST(Fx3CtrlTest, HandlesBelowTheLimitArePlacedByTheMatrixAndOthersIgnored) {
  // The renderer's placements reach the controller once it is registered.
  SetEffectMatrixSetter(&Fx3CtrlSetMatrix);
  const Matrix44 m = Translation(7.0f);
  SetEffectMatrix(3, &m, 1);
  const CFx3Ctrl::Placement* p = GetFx3Ctrl()->GetPlacement(3);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->placed_by_matrix);
  EXPECT_EQ(p->flag, 1);
  EXPECT_FLOAT_EQ(p->matrix.At(3, 0), 7.0f);

  const Matrix44 other = Translation(9.0f);
  for (int handle : {-1, CFx3Ctrl::kMaxEffectInstances, CFx3Ctrl::kMaxEffectInstances + 5}) {
    SetEffectMatrix(handle, &other, 2);
    EXPECT_EQ(GetFx3Ctrl()->GetPlacement(handle), nullptr) << handle;
  }
  // The last handle in range is still stored; nothing else moved.
  SetEffectMatrix(CFx3Ctrl::kMaxEffectInstances - 1, &other, 0);
  EXPECT_TRUE(GetFx3Ctrl()->GetPlacement(CFx3Ctrl::kMaxEffectInstances - 1)->placed_by_matrix);
  EXPECT_FLOAT_EQ(GetFx3Ctrl()->GetPlacement(3)->matrix.At(3, 0), 7.0f);
  EXPECT_FALSE(GetFx3Ctrl()->GetPlacement(4)->placed_by_matrix);
}

}  // namespace
