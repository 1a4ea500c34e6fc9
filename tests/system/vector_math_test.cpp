/*
 * Checks the vector, matrix, angle and collision routines against results worked out by hand. Most
 * tests walk a table of named cases, so a failure reports the case and not just the numbers.
 * Matrices follow the row-vector convention: a point is multiplied from the left, the translation
 * sits in row 3, and the left factor of a product acts first. Many matrix builders are therefore
 * judged by where they send a point through Apply, which exposes a wrong order or sign. Each test
 * builds its own inputs and none depends on another having run.
 */
#include "system/vector_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>

#include "support/math_checks.h"

using namespace qv::test;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kHalfPi = kPi / 2;

// Radius stays 0 for the closest-point cases, whose expected distances run between the bare
// segments.
Segment Seg(const Float4& start, const Float4& end, float radius = 0.0f) { return {start, end, radius}; }

// Fills row by row, so list index 12 lands at row 3, column 0, the start of the translation row.
// Exactly 16 values are expected: the loop has no bound of its own, and a 17th would address row
// 4.
Matrix44 M(std::initializer_list<float> values) {
  Matrix44 m;
  int i = 0;
  for (float v : values) {
    m.At(i / 4, i % 4) = v;
    ++i;
  }
  return m;
}

Matrix44 Scaling(float x, float y, float z) {
  Matrix44 m;
  const Float4 v{x, y, z, 1};
  MakeScalingMatrix(&m, &v);
  return m;
}

// ------------------------------------------------------------- hit tests

struct SphereCase {
  const char* name;
  Sphere a;
  Sphere b;
  // Overlap is strict: centres exactly a.radius + b.radius apart count as a miss.
  bool hit;
};

TEST(HitTests, SphereSphereTouchingIsNoHit) {
  // Both radii add up to 3 in the first three rows, so distances 3, 2.9 and 4 give miss, hit and
  // miss. In the last row the w lanes differ by 200; counting them would turn the hit at distance
  // 2.5 into a miss.
  const SphereCase cases[] = {
      {"touching", {V(0, 0, 0), 1}, {V(3, 0, 0), 2}, false},
      {"overlapping", {V(0, 0, 0), 1}, {V(2.9f, 0, 0), 2}, true},
      {"apart", {V(0, 0, 0), 1}, {V(0, 4, 0), 2}, false},
      {"same centre", {V(1, 1, 1), 0.5f}, {V(1, 1, 1), 0.5f}, true},
      {"w lane ignored", {V(0, 0, 0, 100), 1}, {V(0, 0, 2.5f, -100), 2}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HitSphereSphere(&c.a, &c.b), c.hit) << c.name;
    // The answer must not depend on which sphere comes first.
    EXPECT_EQ(HitSphereSphere(&c.b, &c.a), c.hit) << c.name << " (swapped)";
  }
}

TEST(HitTests, PointInSphereIncludesTheSurface) {
  const Sphere s{V(1, 2, 3), 2};
  // Here the boundary belongs to the sphere, unlike in the sphere-sphere test. (2.5, 3.5, 3) is
  // off by 1.5 on two axes: each is within the radius of 2, but the squared distance 4.5 exceeds
  // 4, so a per-axis check would wrongly accept it.
  const struct {
    Float4 point;
    bool inside;
  } cases[] = {
      {V(1, 2, 3), true},       {V(3, 2, 3), true},        {V(1, 2, 1), true},
      {V(3.001f, 2, 3), false}, {V(2.5f, 3.5f, 3), false}, {V(1, 2, 5, 99), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsPointInSphere(&c.point, &s), c.inside) << c.point.x << "," << c.point.y << "," << c.point.z;
  }
}

TEST(HitTests, SegmentSphereUsesTheNearestPointOfTheSegment) {
  // Segment radius 0.5 plus sphere radius 1 gives a reach of 1.5, with exact contact a miss.
  // Beyond an end the distance runs to the end point: the offset (-1.2, 1.0) has squared length
  // 2.44 against 2.25 and misses, although it is only 1.0 away from the endless line.
  const Segment seg{V(0, 0, 0), V(10, 0, 0), 0.5f};
  const struct {
    const char* name;
    Sphere sphere;
    bool hit;
  } cases[] = {
      {"beside the middle", {V(5, 1.4f, 0), 1}, true},
      {"exactly touching the middle", {V(5, 1.5f, 0), 1}, false},
      {"before the start", {V(-1.4f, 0, 0), 1}, true},
      {"before the start, out of reach", {V(-1.2f, 1.0f, 0), 1}, false},
      {"past the end", {V(11.4f, 0, 0), 1}, true},
      {"past the end, out of reach", {V(11.6f, 0, 0), 1}, false},
      {"on the line far away", {V(20, 0, 0), 1}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(HitSegmentSphere(&c.sphere, &seg), c.hit) << c.name;

  // A segment of no length is a sphere.
  const Segment point{V(1, 1, 1), V(1, 1, 1), 1};
  // The two radii of 1 reach 2: this centre is 1.9 away, the next one 2.1.
  const Sphere near{V(1, 2.9f, 1), 1};
  const Sphere far{V(1, 3.1f, 1), 1};
  EXPECT_TRUE(HitSegmentSphere(&near, &point));
  EXPECT_FALSE(HitSegmentSphere(&far, &point));
}

// s and t run from 0 to 1 along p and q; c1 and c2 are the points they select, and
// distance_squared is measured between those two points.
struct SegSegCase {
  const char* name;
  Segment p;
  Segment q;
  float distance_squared;
  float s;
  float t;
  Float4 c1;
  Float4 c2;
};

TEST(HitTests, ClosestPointsOfSegments) {
  // Clamping one parameter can move the other. In "t above 1" the endless lines come closest at t
  // = 1.25 and s = -0.0625; with s held at 0, t becomes 32 / 25 = 1.28 and is cut to 1, leaving
  // the offset (-1, -1, 1) and a squared distance of 3. In "parallel, t clamped" s = 0 gives t =
  // 1.5, cut to 1, after which s has to be worked out again as 2 / 4 = 0.5.
  const SegSegCase cases[] = {
      {"crossing", Seg(V(-1, 0, 0), V(1, 0, 0)), Seg(V(0, -1, 2), V(0, 1, 2)), 4, 0.5f, 0.5f, V(0, 0, 0),
       V(0, 0, 2)},
      {"t below 0", Seg(V(0, 0, 0), V(4, 0, 0)), Seg(V(2, 1, 0), V(2, 5, 0)), 1, 0.5f, 0, V(2, 0, 0),
       V(2, 1, 0)},
      {"t above 1", Seg(V(0, 0, 0), V(0, 4, 0)), Seg(V(-5, -4, 1), V(-1, -1, 1)), 3, 0, 1, V(0, 0, 0),
       V(-1, -1, 1)},
      // Parallel: the denominator is 0, so s starts at 0 and t is clamped.
      {"parallel", Seg(V(0, 0, 0), V(4, 0, 0)), Seg(V(-1, 3, 0), V(6, 3, 0)), 9, 0, 1.0f / 7, V(0, 0, 0),
       V(0, 3, 0)},
      {"parallel, t clamped", Seg(V(0, 0, 0), V(4, 0, 0)), Seg(V(6, 3, 0), V(2, 3, 0)), 9, 0.5f, 1,
       V(2, 0, 0), V(2, 3, 0)},
      {"both degenerate", Seg(V(1, 2, 3), V(1, 2, 3)), Seg(V(4, 6, 3), V(4, 6, 3)), 25, 0, 0, V(1, 2, 3),
       V(4, 6, 3)},
      {"first degenerate", Seg(V(2, 5, 0), V(2, 5, 0)), Seg(V(0, 0, 0), V(4, 0, 0)), 25, 0, 0.5f, V(2, 5, 0),
       V(2, 0, 0)},
      {"second degenerate", Seg(V(0, 0, 0), V(4, 0, 0)), Seg(V(9, 0, 0), V(9, 0, 0)), 25, 1, 0, V(4, 0, 0),
       V(9, 0, 0)},
  };
  for (const auto& c : cases) {
    Float4 c1, c2;
    // -1 lies outside the valid range, so a parameter that is never written fails the checks
    // below.
    float s = -1, t = -1;
    const float d2 = ClosestPointsSegSeg(&c.p, &c.q, &c1, &c2, &s, &t);
    EXPECT_NEAR(d2, c.distance_squared, 1e-5f) << c.name;
    EXPECT_NEAR(s, c.s, 1e-6f) << c.name;
    EXPECT_NEAR(t, c.t, 1e-6f) << c.name;
    ExpectVec(c1, c.c1);
    ExpectVec(c2, c.c2);
  }
}

TEST(HitTests, CapsulesTouchingExactlyHitAndReportTheClosestPoints) {
  // Contact counts as a hit for capsules, the opposite of the sphere tests above. The "end caps"
  // row is such a contact too: the gap from y = 2 to y = 3.5 equals 1 + 0.5.
  const struct {
    const char* name;
    Segment a;
    Segment b;
    bool hit;
  } cases[] = {
      {"exactly ra + rb apart", {V(0, 0, 0), V(0, 10, 0), 1}, {V(3, 0, 0), V(3, 10, 0), 2}, true},
      {"just beyond", {V(0, 0, 0), V(0, 10, 0), 1}, {V(3.01f, 0, 0), V(3.01f, 10, 0), 2}, false},
      {"crossing", {V(-5, 0, 0), V(5, 0, 0), 0.1f}, {V(0, -5, 0), V(0, 5, 0), 0.1f}, true},
      {"end caps", {V(0, 0, 0), V(0, 2, 0), 1}, {V(0, 3.5f, 0), V(0, 8, 0), 0.5f}, true},
  };
  // All five outputs may be null when only the yes or no matters.
  for (const auto& c : cases)
    EXPECT_EQ(HitCapsuleCapsule(&c.a, &c.b, nullptr, nullptr, nullptr, nullptr, nullptr), c.hit) << c.name;

  // Outputs on a hit: the closest points carry w = 1 whatever the inputs hold.
  const Segment a{V(0, 0, 0, 0), V(0, 10, 0, 0), 1};
  // This segment crosses at height 4 of a's 10, hence s = 0.4, and its own middle is nearest,
  // hence t = 0.5. The distance 2 equals the sum of the radii, so outputs are also filled at exact
  // contact.
  const Segment b{V(2, 4, -1, 5), V(2, 4, 1, 5), 1};
  Float4 pa, pb;
  float s, t, distance;
  ASSERT_TRUE(HitCapsuleCapsule(&a, &b, &pa, &pb, &s, &t, &distance));
  ExpectVec(pa, V(0, 4, 0, 1));
  ExpectVec(pb, V(2, 4, 0, 1));
  EXPECT_NEAR(s, 0.4f, 1e-6f);
  EXPECT_NEAR(t, 0.5f, 1e-6f);
  EXPECT_NEAR(distance, 2.0f, 1e-6f);

  // No hit: the outputs are left as they were.
  const Segment far{V(5, 0, 0), V(5, 10, 0), 1};
  // One variable can stand in for both points because a miss must write neither.
  Float4 untouched = V(7, 7, 7, 7);
  float st = 7, tt = 7, dt = 7;
  EXPECT_FALSE(HitCapsuleCapsule(&a, &far, &untouched, &untouched, &st, &tt, &dt));
  ExpectVec(untouched, V(7, 7, 7, 7));
  EXPECT_EQ(st, 7);
  EXPECT_EQ(tt, 7);
  EXPECT_EQ(dt, 7);
}

// The box holds its angles, then its centre, then its half extents. depth and contact are compared
// on a hit only; the rows that miss carry zeros as filler.
struct BoxSphereCase {
  const char* name;
  OrientedBox box;
  Sphere sphere;
  bool hit;
  float depth;
  Float4 contact;
};

TEST(HitTests, BoxSphereDepthAndContactPoint) {
  const OrientedBox unit{V(0, 0, 0, 0), V(0, 0, 0), V(1, 1, 1, 0)};
  // Turned a quarter about z: 1 wide in x, 2 in y.
  const OrientedBox turned{V(0, 0, kHalfPi, 0), V(0, 0, 0), V(2, 1, 1, 0)};
  // Spans z from -6 to 0, so the sphere at z = 0.5 meets the face at z = 0.
  const OrientedBox moved{V(0, 0, 0, 0), V(10, 0, -3), V(1, 2, 3, 0)};
  // Depth is the sphere's radius minus the distance from its centre to the nearest box point. For
  // "edge" that distance is sqrt(0.5² + 0.5²), about 0.707, leaving 0.293. A centre inside the box
  // has no such distance: depth is then the whole radius, and the contact lies one radius back
  // towards the box centre and beyond, 0.5 - 1 = -0.5. With equal centres there is no direction to
  // follow, and the contact is the centre itself.
  const BoxSphereCase cases[] = {
      {"face", unit, {V(1.5f, 0, 0), 1}, true, 0.5f, V(1, 0, 0)},
      {"negative face", unit, {V(0, 0, -1.25f), 1}, true, 0.75f, V(0, 0, -1)},
      {"touching the face", unit, {V(2, 0, 0), 1}, true, 0.0f, V(1, 0, 0)},
      {"beyond the face", unit, {V(2.01f, 0, 0), 1}, false, 0, V(0, 0, 0)},
      {"edge", unit, {V(1.5f, 1.5f, 0), 1}, true, 1 - std::sqrt(0.5f), V(1, 1, 0)},
      {"corner", unit, {V(-1.5f, 1.5f, -1.5f), 1}, true, 1 - std::sqrt(0.75f), V(-1, 1, -1)},
      {"beyond the edge", unit, {V(1.8f, 1.8f, 0), 1}, false, 0, V(0, 0, 0)},
      {"centre inside", unit, {V(0.5f, 0, 0), 1}, true, 1.0f, V(-0.5f, 0, 0)},
      {"same centre", unit, {V(0, 0, 0), 1}, true, 1.0f, V(0, 0, 0)},
      {"turned, x face", turned, {V(1.5f, 0, 0), 1}, true, 0.5f, V(1, 0, 0)},
      {"turned, y face", turned, {V(0, 2.5f, 0), 1}, true, 0.5f, V(0, 2, 0)},
      {"turned, out in x", turned, {V(2.5f, 0, 0), 1}, false, 0, V(0, 0, 0)},
      {"moved box", moved, {V(10, 0, 0.5f), 1}, true, 0.5f, V(10, 0, 0)},
  };
  for (const auto& c : cases) {
    // The 99s match no expected value, so a hit that leaves an output unwritten is caught.
    Float4 contact = V(99, 99, 99, 99);
    float depth = 99;
    ASSERT_EQ(HitBoxSphere(&c.box, &c.sphere, &contact, &depth), c.hit) << c.name;
    if (!c.hit) continue;
    EXPECT_NEAR(depth, c.depth, 1e-5f) << c.name;
    SCOPED_TRACE(c.name);
    ExpectVec(contact, V(c.contact.x, c.contact.y, c.contact.z, 1));
  }
}

TEST(HitTests, FlatBoxIsOpenAlongItsThinAxis) {
  // A half extent of 0 does not bound the box along that axis: a sphere
  // above a box of no height is inside it, pushed back along its offset.
  const OrientedBox flat{V(0, 0, 0, 0), V(0, 0, 0), V(2, 0, 2, 0)};
  // With y unbounded the centre counts as inside: depth is the full radius, and the contact is 5 -
  // 1 = 4 along the offset. Were y bounded at 0, the distance of 5 would be a miss.
  const Sphere above{V(0, 5, 0), 1};
  Float4 contact;
  float depth;
  ASSERT_TRUE(HitBoxSphere(&flat, &above, &contact, &depth));
  EXPECT_NEAR(depth, 1.0f, 1e-6f);
  ExpectVec(contact, V(0, 4, 0));
  // The other axes still bound it.
  const Sphere beside{V(3.5f, 5, 0), 1};
  EXPECT_FALSE(HitBoxSphere(&flat, &beside, nullptr, nullptr));
  const Sphere touching{V(2.5f, 5, 0), 1};
  ASSERT_TRUE(HitBoxSphere(&flat, &touching, &contact, &depth));
  EXPECT_NEAR(depth, 0.5f, 1e-6f);
  ExpectVec(contact, V(2, 5, 0));
}

// ---------------------------------------------------------------- matrices

TEST(Matrices, ProductsAgainstHandComputedValues) {
  const Matrix44 a = M({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  // Doubles x, swaps y and z, then moves by (1, 2, 3). The factors do not commute, so exchanged
  // operands show up: row 0 of a x b begins 1*2 + 4*1 = 6, that of b x a begins with 2.
  const Matrix44 b = M({2, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 2, 3, 1});
  const Matrix44 ab = M({6, 11, 14, 4, 18, 23, 30, 8, 30, 35, 46, 12, 42, 47, 62, 16});
  Matrix44 out;
  EXPECT_EQ(MultiplyMatrices(&out, &a, &b), &out);
  ExpectMatrix(out, ab);

  // MatrixProduct(m, out, n) is m x n, and out may be either input.
  Matrix44 out2;
  EXPECT_EQ(MatrixProduct(&a, &out2, &b), &out2);
  ExpectMatrix(out2, ab);
  Matrix44 m = b;
  // Writing row 0 straight into the output would destroy values of the right factor that the other
  // rows still need, so the product has to be formed from values read beforehand.
  MatrixProduct(&a, &m, &m);
  ExpectMatrix(m, ab);
  Matrix44 n = a;
  MatrixProduct(&n, &n, &b);
  ExpectMatrix(n, ab);

  // Scale first, then move.
  const Matrix44 t = Translation(1, 0, 0);
  const Matrix44 s = Scaling(2, 2, 2);
  // Moving first would send x to (1 + 1) * 2 = 4 instead of 3.
  MatrixProduct(&s, &out, &t);
  ExpectVec(Apply(V(1, 1, 1, 1), out), V(3, 2, 2, 1));
}

TEST(Matrices, TransformPointReadsXyzAndAnswersWZero) {
  const Matrix44 t = Translation(10, 0, 0);
  // The w of 7 must not count: x is 1 + 10 = 11, where a full four-lane product would give 71.
  const Float4 p = V(1, 2, 3, 7);
  Float4 out;
  EXPECT_EQ(TransformPoint(&t, &out, &p), &out);
  ExpectVec(out, V(11, 2, 3, 0));

  const Matrix44 general = M({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  TransformPoint(&general, &out, &p);
  // Row 3 is added once, as if w were 1. The fourth column is dropped: it would yield 72, but the
  // answer's w is 0.
  ExpectVec(out, V(1 + 10 + 27 + 13, 2 + 12 + 30 + 14, 3 + 14 + 33 + 15, 0));
}

TEST(Matrices, InverseAgainstHandComputedValues) {
  // S(2, 4, 8) then T(1, 2, 3): the inverse moves back and scales by halves,
  // quarters and eighths.
  const Matrix44 m = M({2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1});
  // The translation row is the negated move after scaling: -1 * 0.5, -2 * 0.25 and -3 * 0.125.
  const Matrix44 expected = M({0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1});
  Matrix44 inverse;
  ASSERT_EQ(InvertMatrix(&inverse, &m), &inverse);
  ExpectMatrix(inverse, expected);

  // A general matrix: its inverse times itself is the identity.
  Matrix44 rotation, view_projection, product;
  RotationFromAnglesB(&rotation, 0.3f, -1.2f, 2.0f);
  Matrix44 moved;
  TranslateMatrix(&moved, &rotation, 5, -7, 3);
  Matrix44 projection;
  SetPerspectiveFovMatrix(&projection, 0.8f, 1.5f, 1.0f, 10.0f);
  // The projection fills the fourth column, so a shortcut meant for rotation plus translation
  // would not invert this matrix.
  MultiplyMatrices(&view_projection, &moved, &projection);
  ASSERT_NE(InvertMatrix(&inverse, &view_projection), nullptr);
  MultiplyMatrices(&product, &view_projection, &inverse);
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  // A looser tolerance than the default, since rounding from the inversion and the product adds
  // up.
  ExpectMatrix(product, identity, 1e-4f);

  // The inverse may be written over its input.
  Matrix44 in_place = m;
  InvertMatrix(&in_place, &in_place);
  ExpectMatrix(in_place, expected);

  // Determinants: the diagonal's product; a general matrix and its
  // inverse give reciprocals; swapping two rows changes the sign.
  EXPECT_DOUBLE_EQ(MatrixDeterminant(&m), 64.0);
  ASSERT_NE(InvertMatrix(&inverse, &view_projection), nullptr);
  EXPECT_NEAR(MatrixDeterminant(&view_projection) * MatrixDeterminant(&inverse), 1.0, 1e-4);
  Matrix44 swapped = view_projection;
  std::swap(swapped.r[0], swapped.r[2]);
  // The tolerance grows with the determinant, which keeps the check relative; the small constant
  // stops it from reaching 0.
  EXPECT_NEAR(MatrixDeterminant(&swapped), -MatrixDeterminant(&view_projection),
              1e-6 * std::fabs(MatrixDeterminant(&view_projection)) + 1e-9);
}

TEST(Matrices, SingularMatrixHasNoInverseAndLeavesTheOutputAlone) {
  Matrix44 zero, flat, out;
  ZeroMatrix(&zero);
  // Scaling y by 0 flattens space onto a plane, which makes the determinant 0 although most
  // elements look ordinary.
  flat = Scaling(1, 0, 1);
  const Matrix44 marker = M({9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
  for (const Matrix44* m : {&zero, &flat}) {
    out = marker;
    EXPECT_EQ(InvertMatrix(&out, m), nullptr);
    // Tolerance 0: not a single element may change on failure.
    ExpectMatrix(out, marker, 0);
  }
}

TEST(Matrices, StandardRotationsTurnTheAxes) {
  // The three rows form the cycle x to y to z to x for positive angles; a flipped sign would land
  // on the negative axis.
  const struct {
    const char* name;
    Matrix44* (*make)(Matrix44*, float);
    Float4 from;
    Float4 to;
  } cases[] = {
      {"x turns y to z", MakeRotationXMatrix, V(0, 1, 0), V(0, 0, 1)},
      {"y turns z to x", MakeRotationYMatrix, V(0, 0, 1), V(1, 0, 0)},
      {"z turns x to y", MakeRotationZMatrix, V(1, 0, 0), V(0, 1, 0)},
  };
  for (const auto& c : cases) {
    Matrix44 m;
    c.make(&m, kHalfPi);
    SCOPED_TRACE(c.name);
    ExpectVec(Apply(c.from, m), c.to);
  }
}

TEST(Matrices, RotationOrders) {
  const Float4 unit_x = V(1, 0, 0, 0);
  Matrix44 m;

  // A: x, then z, then y. B: z, then x, then y.
  RotationFromAnglesA(&m, kHalfPi, 0, kHalfPi);
  ExpectVec(Apply(unit_x, m), V(0, 1, 0, 0));
  RotationFromAnglesB(&m, kHalfPi, 0, kHalfPi);
  ExpectVec(Apply(unit_x, m), V(0, 0, 1, 0));
  RotationFromAnglesB(&m, 0, kHalfPi, kHalfPi);  // x -> y, then yaw keeps y
  ExpectVec(Apply(unit_x, m), V(0, 1, 0, 0));

  // A cast's world matrix: scale, x, y, z, then translation.
  const Float4 scale = V(2, 2, 2, 1);
  const Float4 angles = V(kHalfPi, kHalfPi, 0, 0);
  const Float4 position = V(10, 0, 0, 1);
  // (0, 1, 0) scales to (0, 2, 0), turns about x to (0, 0, 2), about y to (2, 0, 0), and moves to
  // 12. Turning about y first would end at (10, 0, 2).
  MakeRotationFromAngles(&m, &scale, &angles, &position);
  ExpectVec(Apply(V(0, 1, 0, 1), m), V(12, 0, 0, 1));

  // m x Rz(a): turn after m.
  const Matrix44 t = Translation(1, 0, 0);
  // The origin moves to (1, 0, 0) and then turns to (0, 1, 0); with the turn first it would stop
  // at (1, 0, 0).
  RotateMatrixZ(&m, &t, kHalfPi);
  ExpectVec(Apply(V(0, 0, 0, 1), m), V(0, 1, 0, 1));
}

TEST(Matrices, QuaternionMatchesTheAxisRotation) {
  const float half = 0.35f;
  // A unit quaternion stores the sine and cosine of half the turn, with the scalar part in w. That
  // is why the matrix to compare is built with 2 * half.
  const Float4 about_z = V(0, 0, std::sin(half), std::cos(half));
  const Float4 about_x = V(std::sin(half), 0, 0, std::cos(half));
  Matrix44 q, r;
  MatrixFromQuat(&q, &about_z);
  MakeRotationZMatrix(&r, 2 * half);
  ExpectMatrix(q, r);
  MatrixFromQuat(&q, &about_x);
  MakeRotationXMatrix(&r, 2 * half);
  ExpectMatrix(q, r);
}

TEST(Matrices, TranslationHelpers) {
  Matrix44 m;
  SetIdentityMatrix(&m);
  const Float4 v = V(1, 2, 3, 1);
  // Only x, y and z accumulate: v.w is 1 as well, yet the row's w stays 1 after both calls.
  AddMatrixTranslation(&m, &v);
  ExpectVec(m.r[3], V(1, 2, 3, 1));
  AddMatrixTranslation(&m, &v);
  ExpectVec(m.r[3], V(2, 4, 6, 1));

  // m x T: the translation comes after the scale.
  const Matrix44 s = Scaling(2, 3, 4);
  TranslateMatrix(&m, &s, 1, 1, 1);
  ExpectVec(Apply(V(1, 1, 1, 1), m), V(3, 4, 5, 1));

  const Float4 row3 = V(7, 8, 9, 5);
  // Row 3 is replaced as a whole, its w of 5 included, while the other rows are copied.
  MatrixWithTranslation(&m, &s, &row3);
  ExpectVec(m.r[0], s.r[0]);
  ExpectVec(m.r[2], s.r[2]);
  ExpectVec(m.r[3], row3);

  Float4 scale;
  const float angle = 0.7f;
  const Float4 big = V(2, 3, 4, 1), turn = V(angle, -angle, angle, 0), at = V(5, 6, 7, 1);
  MakeRotationFromAngles(&m, &big, &turn, &at);
  // Scale acts before the turn, so rows 0 to 2 keep the lengths 2, 3 and 4 whatever the angles,
  // and the scale can be recovered.
  GetMatrixScale(&scale, &m);
  ExpectVec(scale, V(2, 3, 4, 1));
  Float4 translation;
  GetMatrixTranslation(&translation, &m);
  ExpectVec(translation, at);
}

TEST(Matrices, LookAtIsRightHanded) {
  Matrix44 view;
  const Float4 eye = V(0, 0, 550), target = V(0, 0, 0), up = V(0, 1, 0);
  SetLookAtMatrix(&view, &eye, &target, &up);
  // The camera looks along its own -z, so a target 550 ahead has z = -550. The tolerance is wider
  // because of the size of these values.
  ExpectVec(Apply(V(0, 0, 0, 1), view), V(0, 0, -550, 1), 1e-3f);
  ExpectVec(Apply(V(10, 20, 0, 1), view), V(10, 20, -550, 1), 1e-3f);
  ExpectVec(Apply(eye, view), V(0, 0, 0, 1), 1e-3f);

  // Looking down -x from +x: world -z is to the right.
  const Float4 side_eye = V(10, 0, 0);
  SetLookAtMatrix(&view, &side_eye, &target, &up);
  ExpectVec(Apply(V(0, 0, -5, 1), view), V(5, 0, -10, 1));
}

TEST(Matrices, PerspectiveMapsNearAndFarToDepthZeroAndOne) {
  Matrix44 p;
  // A quarter-turn field of view gives a y scale of 1, and the aspect of 2 halves x. The range of
  // 100 makes far / (far - near) equal 1.01: z = -2 becomes 1.01 * 2 - 1.01 = 1.01, with w = 2 as
  // the divisor.
  SetPerspectiveFovMatrix(&p, kHalfPi, 2.0f, 1.0f, 101.0f);
  const struct {
    Float4 view_point;
    Float4 clip;
  } cases[] = {
      {V(0, 0, -1), V(0, 0, 0, 1)},
      {V(0, 0, -101), V(0, 0, 101, 101)},
      {V(2, 1, -2), V(1, 1, 1.01f, 2)},  // ndc (0.5, 0.5)
      {V(-4, -2, -2), V(-2, -2, 1.01f, 2)},
  };
  for (const auto& c : cases) ExpectVec(Apply(c.view_point, p), c.clip, 1e-4f);
}

// ----------------------------------------------------- vectors and angles

TEST(Vectors, FourLaneArithmetic) {
  const Float4 a = V(1, -2, 3, -4), b = V(10, 20, 30, 40);
  Float4 out;
  ExpectVec(*AddVectors(&out, &a, &b), V(11, 18, 33, 36));
  ExpectVec(*SubtractVectors(&out, &b, &a), V(9, 22, 27, 44));
  const float two = 2;
  ExpectVec(*ScaleFloat4(&out, &a, &two), V(2, -4, 6, -8));
  ExpectVec(*LerpVectors(&out, &a, &b, 0.5f), V(5.5f, 9, 16.5f, 18));
  ExpectVec(*AbsVec(&out, &a), V(1, 2, 3, 4));
  out = b;
  // Works in place on b's values, and the next line adds a to that quotient.
  ExpectVec(*DivFloat4(&out, 10), V(1, 2, 3, 4));
  ExpectVec(*AddFloat4InPlace(&out, &a), V(2, 0, 6, 0));

  // The three-lane measures ignore w.
  EXPECT_FLOAT_EQ(DotVectors3(&a, &b), 10 - 40 + 90);
  const Float4 c = V(3, 4, 12, 1000);
  EXPECT_FLOAT_EQ(LengthSquared3(&c), 169);
  EXPECT_FLOAT_EQ(Length3(&c), 13);
  const Float4 d = V(4, 6, 15, -1000);
  EXPECT_FLOAT_EQ(DistanceSquared3(&c, &d), 1 + 4 + 9);
  // Takes the root of x alone and clears the other three lanes.
  ExpectVec(*SqrtScalar(&out, &c), V(std::sqrt(3.0f), 0, 0, 0));

  // The integers are stored as raw bits, not converted: 0x3F800000 reads back as the float 1.0.
  // memcpy views the words without breaking the aliasing rules.
  SetInt4(&out, 1, -1, 0x3F800000, 0);
  int32_t words[4];
  static_assert(sizeof words == sizeof out);
  std::memcpy(words, &out, sizeof words);
  EXPECT_EQ(words[0], 1);
  EXPECT_EQ(words[1], -1);
  EXPECT_EQ(out.z, 1.0f);
}

TEST(Vectors, ThreeLaneHelpersKeepOrSetW) {
  Float4 out;
  // Normalising keeps w; a zero vector stays zero instead of dividing by 0.
  const Float4 v = V(3, 0, 4, 7);
  ExpectVec(*NormalizeVector3(&out, &v), V(0.6f, 0, 0.8f, 7));
  const Float4 zero = V(0, 0, 0, 5);
  ExpectVec(*NormalizeVector3(&out, &zero), V(0, 0, 0, 5));
  out = V(0, 2, 0, -1);
  ExpectVec(*NormalizeVector3(&out, &out), V(0, 1, 0, -1));  // in place
  // x cross y is z; the result's w is 1 whatever the inputs hold.
  const Float4 x = V(1, 0, 0, 9), y = V(0, 1, 0, 9);
  ExpectVec(*CrossVectors3(&out, &x, &y), V(0, 0, 1, 1));
  ExpectVec(*CrossVectors3(&out, &y, &x), V(0, 0, -1, 1));
  ExpectVec(*ScaleVector3(&out, &v, -2), V(-6, 0, -8, 7));
  // Single lanes.
  out = V(1, 2, 3, 4);
  // A lane write must leave its neighbours alone, which the copy at the end confirms for z and w.
  SetVectorX(&out, 10);
  SetVectorY(&out, 20);
  EXPECT_FLOAT_EQ(GetVectorX(&out), 10);
  EXPECT_FLOAT_EQ(GetVectorY(&out), 20);
  Float4 copy;
  ExpectVec(*CopyVector(&copy, &out), V(10, 20, 3, 4));
}

TEST(Matrices, WorldMatrixScalesTurnsXYZThenMoves) {
  // A point on x, scaled by 2, turned a quarter about z, then moved.
  const Float4 scale = V(2, 2, 2, 1), angles = V(0, 0, kHalfPi, 0), position = V(10, 20, 30, 0);
  Matrix44 world;
  MakeWorldMatrix(&world, &scale, &angles, &position);
  const Float4 p = V(1, 0, 0);
  ExpectVec(Apply(p, world), V(10, 22, 30), 1e-5f);
  // X before Y: +y turned a quarter about x goes to +z, then about y to +x.
  const Float4 turns = V(kHalfPi, kHalfPi, 0, 0), unit = V(1, 1, 1, 1), origin = V(0, 0, 0, 0);
  // With y turned first, the point would stay on y and then end at +z.
  MakeWorldMatrix(&world, &unit, &turns, &origin);
  ExpectVec(Apply(V(0, 1, 0), world), V(1, 0, 0), 1e-5f);
}

TEST(Vectors, ComponentRefsFallBackToX) {
  Float3 v3{1, 2, 3};
  const struct {
    int index;
    // Addresses are compared rather than values, since callers get a reference they can write
    // through. Indices past the end and negative ones give x.
    float* expected;
  } cases3[] = {{0, &v3.x}, {1, &v3.y}, {2, &v3.z}, {3, &v3.x}, {5, &v3.x}, {-1, &v3.x}};
  for (const auto& c : cases3) EXPECT_EQ(Float3ComponentRef(&v3, c.index), c.expected) << c.index;

  Float2 v2{1, 2};
  EXPECT_EQ(Float2ComponentRef(&v2, 1), &v2.y);
  EXPECT_EQ(Float2ComponentRef(&v2, 0), &v2.x);
  EXPECT_EQ(Float2ComponentRef(&v2, 2), &v2.x);

  // In-place Float3 arithmetic.
  const Float3 b{1, 1, 1};
  // The chain runs (1, 2, 3) to (2, 3, 4), (4, 6, 8), (3, 5, 7) and finally thirds of that.
  AddFloat3(&v3, &b);
  ScaleFloat3(&v3, 2);
  SubFloat3(&v3, &b);
  DivFloat3(&v3, 3);
  EXPECT_FLOAT_EQ(v3.x, 1);
  EXPECT_FLOAT_EQ(v3.y, 5.0f / 3);
  EXPECT_FLOAT_EQ(v3.z, 7.0f / 3);
}

TEST(Angles, YawHeadings) {
  // Yaw is 0 along +z and grows towards +x, with height ignored. The negative zeros matter:
  // std::atan2 of two of them is -pi, but a vector with no horizontal part must answer 0.
  const struct {
    Float4 v;
    float yaw;
  } cases[] = {
      {V(0, 5, 0), 0},    {V(-0.0f, 5, -0.0f), 0}, {V(0, 0, 1), 0},         {V(1, 0, 0), kHalfPi},
      {V(0, 0, -1), kPi}, {V(-1, 0, 0), -kHalfPi}, {V(1, 100, 1), kPi / 4},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(GetYawAngle(&c.v), c.yaw, 1e-6f) << c.v.x << "," << c.v.y << "," << c.v.z;
  }
  const Float4 p = V(5, 0, 5), q = V(6, 3, 5);
  // The heading runs from p to q: the difference (1, 3, 0) points along +x. Swapped arguments
  // would give the negative angle.
  EXPECT_NEAR(GetYawBetween(&p, &q), kHalfPi, 1e-6f);
}

TEST(Angles, RotationsOfVectors) {
  const Float4 v = V(1, 2, 3, 4);
  Float4 out;
  RotateYaw(&out, &v, kHalfPi);
  ExpectVec(out, V(3, 2, -1, 0));
  // Even a turn by 0 clears w, so it cannot be replaced by a plain copy.
  RotateYaw(&out, &v, 0);
  EXPECT_EQ(out.w, 0.0f);

  // Unlike RotateYaw, this one carries both z and w through.
  RotateVectorZ(&out, &v, kHalfPi);
  ExpectVec(out, V(-2, 1, 3, 4));

  // The angles stay between -pi and pi, the range in which the arc tangent returns the angle it
  // was given; 4.0 would come back as 4 - 2 pi.
  for (float a : {0.0f, 0.5f, -2.0f, 3.0f}) {
    EXPECT_NEAR(CosFloat(a), std::cos(a), 1e-6f) << a;
    EXPECT_NEAR(ArcTangent2(std::sin(a), std::cos(a)), a, 1e-6f) << a;
  }
}

}  // namespace
