// The sweep record and the small vector, matrix and character queries the
// cameras, characters, casts and field share.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "cast/sweep_query.h"
#include "chara/character/character.h"
#include "system/vector_math.h"

namespace {

// Checks the vector, matrix and sweep helpers through one table of named lambdas, and a
// character's camera pose through a second, smaller table. Each lambda builds its own values and
// answers an AssertionResult, which the loop hands to EXPECT_TRUE, so a failing row is named by
// its trace and the rows after it still run. The two comparers supply the differing numbers as the
// failure text; rows that end in a plain bool report only their name.
constexpr float kPi = std::numbers::pi_v<float>;

::testing::AssertionResult MatricesNear(const Matrix44& a, const Matrix44& b, float tolerance) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // Written as "not within tolerance" rather than "greater than", because a NaN difference
      // compares false either way and must count as a failure. A tolerance of 0 asks for equal
      // elements.
      if (!(std::fabs(a.At(r, c) - b.At(r, c)) <= tolerance)) {
        return ::testing::AssertionFailure()
               << "element " << r << ", " << c << ": " << a.At(r, c) << " vs " << b.At(r, c);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult VectorNear(const Float4& a, const Float4& b, float tolerance) {
  // A NaN in either vector makes its term false and so falls through to the failure. The w
  // components count as well.
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
      std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

TEST(SharedHelpersTest, Table) {
  struct Case {
    const char* what;
    std::function<::testing::AssertionResult()> check;
  };
  const Case cases[] = {
      {"Clear gives the defaults",
       [] {
         SweepQuery q;
         // The arguments differ from the defaults, so Clear has to restore them: the radius from 9
         // to 50, bSlide from 0 to 1, the probe height from 3 to 0. The cast pointer is just a
         // non-null address to be cleared.
         q.Set({1, 2, 3, 4}, {5, 6, 7, 8}, reinterpret_cast<CCast*>(&q), 9.0f, 0, 1, 1, 3.0f);
         q.Clear();
         // IsZeroVector3 does not look at w, so each w needs its own check.
         const bool ok = IsZeroVector3(&q.vStart) && q.vStart.w == 0.0f && IsZeroVector3(&q.vEnd) &&
                         q.vEnd.w == 0.0f && q.pCast == nullptr && q.fRadius == 50.0f && q.bSlide == 1 &&
                         q.bCoarse == 0 && q.bCastHeight == 0 && q.fProbeHeight == 0.0f;
         return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
       }},
      {"Set and Assign keep every field in order",
       [] {
         SweepQuery q, copy;
         q.Set({1, 2, 3, 4}, {5, 6, 7, 8}, nullptr, 9.0f, 0, 1, 1, 3.0f);
         // Gives the copy known defaults first, such as radius 50 and bSlide 1, so the values
         // checked below can only have come from Assign.
         copy.Clear();
         copy.Assign(q);
         const bool ok = copy.vStart.y == 2.0f && copy.vEnd.w == 8.0f && copy.fRadius == 9.0f &&
                         copy.bSlide == 0 && copy.bCoarse == 1 && copy.bCastHeight == 1 &&
                         copy.fProbeHeight == 3.0f;
         return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
       }},
      {"RotateVectorY((0, 0, 1), pi/2) is (1, 0, 0)",
       [] {
         Float4 v{0, 0, 1, 0};
         // Source and destination are the same vector, so the helper must read x and z before it
         // writes either. With x already overwritten by 1, z would come out as -1 instead of 0.
         RotateVectorY(&v, &v, kPi / 2);  // in place
         return VectorNear(v, {1, 0, 0, 0}, 1e-6f);
       }},
      {"a heading a maps (0, 0, 1) to (sin a, 0, cos a)",
       [] {
         const Float4 forward{0, 0, 1, 7};
         // Left unset on purpose of the check: the 7 expected in w has to be carried over from the
         // source.
         Float4 out;
         RotateVectorY(&out, &forward, 0.6f);
         return VectorNear(out, {std::sin(0.6f), 0, std::cos(0.6f), 7}, 1e-6f);
       }},
      {"IsZeroVector3 ignores w; AddVectorY adds to y only",
       [] {
         const Float4 zero_w{0, 0, 0, 5};
         Float4 v{1, 2, 3, 4};
         AddVectorY(&v, 0.5f);
         const bool ok =
             IsZeroVector3(&zero_w) && !IsZeroVector3(&v) && v.x == 1 && v.y == 2.5f && v.z == 3 && v.w == 4;
         return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure();
       }},
      {"RotationAxisMatrix of a zero axis is the identity",
       [] {
         // The w of 1 must not make the axis count as non-zero. The angle of 1.3 then plays no
         // part, and the result is compared with the identity at tolerance 0.
         const Float4 zero{0, 0, 0, 1};
         Matrix44 m, identity;
         SetIdentityMatrix(&identity);
         RotationAxisMatrix(&m, &zero, 1.3f);
         return MatricesNear(m, identity, 0.0f);
       }},
      {"RotationAxisMatrix about (0, 2, 0) is the turn about (0, 1, 0)",
       [] {
         // An axis of length 2 must turn by the same 0.8 as the unit axis, so the length may not
         // leak into the matrix.
         const Float4 longer{0, 2, 0, 0}, unit{0, 1, 0, 0};
         Matrix44 a, b, y;
         RotationAxisMatrix(&a, &longer, 0.8f);
         RotationAxisMatrix(&b, &unit, 0.8f);
         MakeRotationYMatrix(&y, 0.8f);
         const auto same = MatricesNear(a, b, 1e-6f);
         return same ? MatricesNear(a, y, 1e-6f) : same;
       }},
      {"InvertMatrix of a rotation with translation is its inverse",
       [] {
         const Float4 axis{1, 2, 3, 0}, shift{10, -20, 30, 1};
         Matrix44 m, inverse, product, identity;
         RotationAxisMatrix(&m, &axis, 0.7f);
         AddMatrixTranslation(&m, &shift);
         // Success is answered by returning the out pointer itself, failure by null.
         if (InvertMatrix(&inverse, &m) != &inverse) return ::testing::AssertionFailure() << "no inverse";
         MultiplyMatrices(&product, &m, &inverse);
         SetIdentityMatrix(&identity);
         return MatricesNear(product, identity, 1e-5f);
       }},
      {"InvertMatrix of a singular matrix answers null and leaves out alone",
       [] {
         Matrix44 singular, out, before;
         SetUniformScalingMatrix(&singular, 2.0f);
         // Equal rows make the determinant zero, so no inverse exists.
         singular.r[2] = singular.r[1];  // two equal rows
         SetIdentityMatrix(&out);
         // Makes out differ from the identity, so a helper that wrote an identity on failure would
         // be noticed.
         out.r[3].x = 7.0f;
         before = out;
         if (InvertMatrix(&out, &singular) != nullptr) return ::testing::AssertionFailure() << "answered";
         return MatricesNear(out, before, 0.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.check());
  }
}

TEST(SharedHelpersTest, CameraPoseIsTheStoredPairOnlyWhileSlowMotionIsIgnored) {
  struct Case {
    uint8_t ignores;
    Float4 position, rotation;
  };
  // The first row expects the stored view pair, the second the character's own position and
  // rotation. The two pairs share no position component, so a mix-up shows at once.
  const Case cases[] = {{1, {1, 2, 3, 0}, {0, 0.5f, 0, 0}}, {0, {7, 8, 9, 0}, {0, 1.5f, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ignores));
    CCharacter character;
    Float4 own{7, 8, 9, 0};
    character.SetPosition(own);
    character.SetRotation({0, 1.5f, 0, 0});
    character.SetViewPoints({1, 2, 3, 0}, {0, 0.5f, 0, 0});
    character.SetIgnoresSlowMotion(c.ignores);
    EXPECT_EQ(character.IgnoresSlowMotion(), c.ignores != 0);
    Float4 position{}, rotation{};
    character.GetCameraPose(&position, &rotation);
    EXPECT_TRUE(VectorNear(position, c.position, 0.0f));
    EXPECT_TRUE(VectorNear(rotation, c.rotation, 0.0f));
  }
}

}  // namespace
