// The direction transform the program registers for the attack capsules
// (cast/attack_hooks.h): (v.x, v.y, v.z, 0) x m.
#include "effect/effect_math.h"

#include <gtest/gtest.h>

namespace {

// Rounded to float, these turns are slightly off, so a cosine that should be 0 comes out near
// 4e-8.
constexpr float kQuarterTurn = 1.57079633f;
constexpr float kHalfTurn = 3.14159265f;

// At length 300 that rounding leaves about 1.3e-5, well inside the tolerance.
void ExpectNear(const Float4& got, const Float4& want) {
  EXPECT_NEAR(got.x, want.x, 1e-3f);
  EXPECT_NEAR(got.y, want.y, 1e-3f);
  EXPECT_NEAR(got.z, want.z, 1e-3f);
  EXPECT_NEAR(got.w, want.w, 1e-3f);
}

TEST(EffectMathTest, TransformDirectionTurnsByTheRotationAndLeavesTheTranslationOut) {
  struct Case {
    const char* name;
    Float4 angles;
    Float4 want;  // local (300, 0, 0)
  };
  // With a row vector, (300, 0, 0) picks out 300 times the matrix's first row, so each case checks
  // that row's direction and sign.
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
    m.r[3] = {50.0f, 60.0f, 70.0f, 1.0f};  // placed somewhere: that must not count
    // The input's w counts for nothing.
    const Float4 v{300.0f, 0.0f, 0.0f, 9.0f};
    // Filled with nonzero values so that a component left unwritten shows up, w above all, which
    // must become 0.
    Float4 out{1.0f, 2.0f, 3.0f, 4.0f};
    EXPECT_EQ(TransformDirection(&out, &m, &v), &out);
    ExpectNear(out, c.want);
    // In place gives the same.
    Float4 in_place = v;
    // All inputs must be read before any output is written: in the turn about z, storing x = 0
    // first would make y 0 instead of 300.
    TransformDirection(&in_place, &m, &in_place);
    ExpectNear(in_place, c.want);
  }
}

TEST(EffectMathTest, TransformDirectionScalesWithTheMatrix) {
  Matrix44 m{};
  m.r[0] = {2.0f, 0.0f, 0.0f, 0.0f};
  m.r[1] = {0.0f, 3.0f, 0.0f, 0.0f};
  m.r[2] = {0.0f, 0.0f, 4.0f, 0.0f};
  m.r[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  const Float4 v{1.0f, 1.0f, 1.0f, 1.0f};
  Float4 out;
  TransformDirection(&out, &m, &v);
  // A full four-component product would give w = 1 here.
  ExpectNear(out, {2.0f, 3.0f, 4.0f, 0.0f});
}

}  // namespace
