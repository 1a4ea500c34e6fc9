// Emission shapes: exact points from a seeded generator and the draws they
// take, the edges of the radial rule, sectors, boxes and directions, and
// the model shapes on fixture models, bad ones included.
#include "effect/particle/emitter/fx_shapes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "effect/runtime/fx_model.h"
#include "support/effect_data_writer.h"

namespace {

using qv::test::BuildEffectModel;
using qv::test::EffectModelPartPlan;
using qv::test::EffectModelPlan;
using qv::test::EffectModelVertex;
using qv::test::MeshModelPart;

using Vec = std::array<float, 3>;

// The same seed gives the same sequence, so a test can call this again to get back the starting
// state instead of keeping a copy.
FxRandom Seeded(uint32_t seed = 7) {
  FxRandom r;
  FxRandomSeed(&r, seed);
  return r;
}

// These four words are the whole state compared, and generators equal in all of them produce the
// same draws from then on.
bool Same(const FxRandom& a, const FxRandom& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// How many draws took `before` to `after` (-1: more than 16).
int DrawsBetween(FxRandom before, const FxRandom& after) {
  // The comparison comes before the step, so a generator that was not used gives 0. `before` is a
  // copy, and stepping it leaves the caller's generator alone.
  for (int n = 0; n <= 16; ++n) {
    if (Same(before, after)) return n;
    FxRandomNext(&before);
  }
  return -1;
}

// A tolerance of 0 asks for equal values. Callers use it where a result is copied or exactly
// representable and no rounding is allowed.
void ExpectNear(const float* got, const Vec& want, float tolerance = 1e-5f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

float Length(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST(FxShapesTest, SeededShapesPlaceExactPointsWithTheirDraws) {
  const Vec box_extent = {1, 2, 3};
  const Vec unit = {1, 1, 1};
  struct Case {
    const char* what;
    std::function<void(float*, FxRandom*)> shape;
    Vec point;  // NaN: not checked
    int draws;
  };
  // NaN works as the marker because no expected coordinate can be NaN. It never equals itself, so
  // the loop below has to use isnan and not a comparison.
  const float any = NAN;
  // The draw counts matter as much as the points: a shape that took one draw more would shift
  // every random value that a particle reads after it, even if its own point stayed right.
  const std::vector<Case> cases = {
      {"solid box",
       [&](float* p, FxRandom* r) { FxShapeBox(p, 0.0f, box_extent.data(), r); },
       {-0.5636082f, 1.3807769f, -0.6908040f},
       3},
      {"hollow box",
       [&](float* p, FxRandom* r) { FxShapeBox(p, 0.5f, box_extent.data(), r); },
       {any, any, any},
       5},
      {"solid sphere",
       [&](float* p, FxRandom* r) { FxShapeSphere(p, 0.0f, unit.data(), r); },
       {-0.4965457f, 0.4099653f, 0.3383388f},
       3},
      {"sphere sector",
       [&](float* p, FxRandom* r) { FxShapeSphereSector(p, 0.0f, unit.data(), 0, 360, 0, 180, r); },
       {any, any, any},
       3},
      {"cylinder",
       [&](float* p, FxRandom* r) { FxShapeCylinder(p, 0.0f, unit.data(), r); },
       {any, any, any},
       3},
      {"cylinder sector",
       [&](float* p, FxRandom* r) { FxShapeCylinderSector(p, 0.0f, unit.data(), 0, 90, r); },
       {any, any, any},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxRandom r = Seeded();
    // Nine lies outside each of these shapes, so a component that was not written fails the exact
    // check.
    float p[3] = {9, 9, 9};
    c.shape(p, &r);
    // Replays a fresh generator from the same seed until it meets the used one, which gives the
    // number of draws without counting inside the shape.
    EXPECT_EQ(DrawsBetween(Seeded(), r), c.draws);
    for (int i = 0; i < 3; ++i) {
      if (!std::isnan(c.point[i])) {
        EXPECT_NEAR(p[i], c.point[i], 1e-5f) << i;
      }
    }
  }
  // The hollow box keeps the solid box's z and y draws and moves one axis
  // into the shell between half and the full half-extent.
  FxRandom r = Seeded();
  float p[3];
  FxShapeBox(p, 0.5f, box_extent.data(), &r);
  int in_shell = 0;
  for (int i = 0; i < 3; ++i) {
    // Dividing by the half-extent makes the three axes comparable: 0.5 is the inner wall and 1 the
    // face. The upper limit has a little room for rounding.
    const float f = std::fabs(p[i]) / box_extent[i];
    if (f >= 0.5f && f <= 1.000001f) ++in_shell;
  }
  // At least one and not exactly one, because the axes that keep their solid values may also
  // happen to lie beyond half.
  EXPECT_GE(in_shell, 1);
}

TEST(FxShapesTest, ShapeEdges) {
  const Vec unit = {1, 1, 1};
  struct Case {
    const char* what;
    std::function<void(FxRandom*)> check;
  };
  const std::vector<Case> cases = {
      {"the radial rule: inner 0 is u, inner 1 and above add 1",
       [](FxRandom*) {
         EXPECT_FLOAT_EQ(FxShapeRadial(0.25f, 0.0f), 0.25f);
         // Below 1 the inner value is the offset and the draw fills the rest: 0.5 + 0.25 x (1 -
         // 0.5) = 0.625.
         EXPECT_FLOAT_EQ(FxShapeRadial(0.25f, 0.5f), 0.625f);
         EXPECT_FLOAT_EQ(FxShapeRadial(0.25f, 1.0f), 1.0f);
         // From 1 upwards the offset is 1 and no longer the inner value: 1 + 0.5 x (1 - 1.5) =
         // 0.75. With the inner value as offset the result would be 1.25, outside the unit shape.
         EXPECT_FLOAT_EQ(FxShapeRadial(0.5f, 1.5f), 0.75f);
       }},
      {"inner 0 fills the sphere, the cylinder and the box",
       [&](FxRandom* r) {
         // Starts above the largest distance a unit shape can give, so the first sample replaces
         // it. Each slot measures what its shape's inner value controls: the length for the
         // sphere, the distance from the y axis for the cylinder and the largest component for the
         // box.
         float least[3] = {2, 2, 2};
         for (int i = 0; i < 400; ++i) {
           float p[3];
           FxShapeSphere(p, 0.0f, unit.data(), r);
           least[0] = std::fmin(least[0], Length(p));
           FxShapeCylinder(p, 0.0f, unit.data(), r);
           least[1] = std::fmin(least[1], std::hypot(p[0], p[2]));
           FxShapeBox(p, 0.0f, unit.data(), r);
           least[2] =
               std::fmin(least[2], std::fmax(std::fabs(p[0]), std::fmax(std::fabs(p[1]), std::fabs(p[2]))));
         }
         // With 400 samples, a shape that left its middle empty would keep its minimum near the
         // edge and fail this bound.
         for (float l : least) EXPECT_LT(l, 0.4f);
       }},
      {"inner 1 gives the sphere's and the cylinder's surface and one box face",
       [&](FxRandom* r) {
         for (int i = 0; i < 200; ++i) {
           float p[3];
           FxShapeSphere(p, 1.0f, unit.data(), r);
           EXPECT_NEAR(Length(p), 1.0f, 1e-5f);
           FxShapeCylinder(p, 1.0f, unit.data(), r);
           EXPECT_NEAR(std::hypot(p[0], p[2]), 1.0f, 1e-5f);
           FxShapeBox(p, 1.0f, unit.data(), r);
           int faces = 0;
           // A component at plus or minus 1 lies on a face. A point on an edge or corner counts
           // more than once, hence the lower bound of 1.
           for (float v : p) faces += std::fabs(std::fabs(v) - 1.0f) < 1e-5f ? 1 : 0;
           EXPECT_GE(faces, 1);
         }
       }},
      {"equal azimuth bounds give one meridian",
       [&](FxRandom* r) {
         for (int i = 0; i < 50; ++i) {
           float p[3];
           FxShapeSphereSector(p, 0.0f, unit.data(), 90, 90, 0, 180, r);
           // At 90 degrees the cosine is 0 and the sine 1. The sphere puts the cosine in z, so z
           // vanishes and x cannot be negative; the cylinder has the two axes the other way round.
           EXPECT_NEAR(p[2], 0.0f, 1e-5f);
           EXPECT_GE(p[0], 0.0f);
           FxShapeCylinderSector(p, 0.0f, unit.data(), 90, 90, r);
           EXPECT_NEAR(p[0], 0.0f, 1e-5f) << "the cylinder puts the cosine in x";
           EXPECT_GE(p[2], 0.0f);
         }
       }},
      {"azimuth (0, 360) reaches every quadrant",
       [&](FxRandom* r) {
         bool quadrant[4] = {};
         for (int i = 0; i < 200; ++i) {
           float p[3];
           // An inner radius of 0.5 keeps the points away from the axis, where the signs of x and
           // z would say little about the angle.
           FxShapeCylinderSector(p, 0.5f, unit.data(), 0, 360, r);
           // The sign of x adds 1 and the sign of z adds 2: a point with x negative and z positive
           // marks slot 1, one with both negative marks slot 3.
           quadrant[(p[0] >= 0 ? 0 : 1) + (p[2] >= 0 ? 0 : 2)] = true;
         }
         for (bool q : quadrant) EXPECT_TRUE(q);
       }},
      {"polar (0, 360) acts as (0, 180)",
       [&](FxRandom* r) {
         // A copy of the generator gives both calls the same draws. It also has to stay in step
         // over all 50 rounds, so a call that took a different number of draws would show from the
         // next round on.
         FxRandom same = *r;
         for (int i = 0; i < 50; ++i) {
           float a[3], b[3];
           FxShapeSphereSector(a, 0.0f, unit.data(), 0, 360, 0, 360, r);
           FxShapeSphereSector(b, 0.0f, unit.data(), 0, 360, 0, 180, &same);
           ExpectNear(a, {b[0], b[1], b[2]}, 0.0f);
         }
       }},
      {"cosPhi = 1 keeps sinPhi at 0.001",
       [&](FxRandom* r) {
         float p[3];
         // Polar bounds of 0 and 0 fix the cosine at 1, and inner 1 fixes the radius at 1. The
         // sine worked out from that cosine would be 0 and x with it; the lower limit leaves x = 1
         // x 0.001 at azimuth 90.
         FxShapeSphereSector(p, 1.0f, unit.data(), 90, 90, 0, 0, r);
         EXPECT_NEAR(p[0], 0.001f, 1e-7f);
         EXPECT_FLOAT_EQ(p[1], 1.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new generator for every case keeps the cases independent, so adding or moving one does not
    // change the samples of the others.
    FxRandom r = Seeded();
    c.check(&r);
  }
}

// Only the generator is set. The point (0, 0, 0), the direction (1, 1, 1) and the absent model
// stay at the context's defaults, and the tests rely on them. The context keeps a pointer, so the
// generator must outlive it.
FxStepContext BirthContext(FxRandom* r) {
  FxStepContext c;
  c.random = r;
  return c;
}

TEST(FxShapesTest, StepsOrientThePointAndSetTheDirection) {
  const Vec extent = {1, 2, 3};
  const Vec orientation = {30, 45, 60};
  float rot[9];
  // 0.017453292 turns degrees into radians. The steps take their orientation in degrees, while
  // this function wants radians.
  FxRotationZXY(30 * 0.017453292f, 45 * 0.017453292f, 60 * 0.017453292f, rot);
  auto turned = [&rot](const Vec& p) {
    Vec out{};
    // The point is a row vector multiplied by the matrix, so row k of rot is where axis k ends up:
    // (1, 0, 0) becomes (rot[0], rot[1], rot[2]). The box check below uses the rows in that way.
    for (int j = 0; j < 3; ++j) out[j] = p[0] * rot[j] + p[1] * rot[3 + j] + p[2] * rot[6 + j];
    return out;
  };
  auto unit = [](Vec v) {
    const float l = Length(v.data());
    // A zero vector stays zero instead of turning into NaN, which is also what the sphere step is
    // expected to do.
    if (l > 0) {
      for (float& x : v) x /= l;
    }
    return v;
  };
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    FxRandom r = Seeded(100 + static_cast<uint32_t>(i));
    // The shadow generator feeds the plain shape functions while r feeds the steps. Both must be
    // used by the same shapes in the same order through the round; an extra draw in one step would
    // upset all the comparisons after it.
    FxRandom shadow = r;
    Vec p{};

    FxStepContext c = BirthContext(&r);
    FxStepShapeCylinder(&c, 0.2f, extent.data(), orientation.data(), 1);
    FxShapeCylinder(p.data(), 0.2f, extent.data(), &shadow);
    ExpectNear(c.spawn_point, turned(p));
    // The height is dropped before turning, so the direction points straight out from the
    // cylinder's axis and not from its centre.
    ExpectNear(c.spawn_direction, unit(turned({p[0], 0.0f, p[2]})));

    c = BirthContext(&r);
    FxStepShapeBox(&c, 0.0f, extent.data(), orientation.data(), 1);
    FxShapeBox(p.data(), 0.0f, extent.data(), &shadow);
    ExpectNear(c.spawn_point, turned(p));
    const float ax = std::fabs(p[0]), ay = std::fabs(p[1]), az = std::fabs(p[2]);
    // The largest component in absolute value picks the face, without dividing by the extent. The
    // comparisons are strict, so a tie goes to the later axis. For (0.5, -1.5, 0.7) the axis is y.
    const int axis = ax > ay && ax > az ? 0 : ay > az ? 1 : 2;
    Vec row = {rot[3 * axis], rot[3 * axis + 1], rot[3 * axis + 2]};
    // Zero counts as negative. For (0.5, -1.5, 0.7) the y component is negative, so the direction
    // is row 1 negated.
    if (p[axis] <= 0) row = {-row[0], -row[1], -row[2]};
    ExpectNear(c.spawn_direction, unit(row));

    c = BirthContext(&r);
    // The sphere step takes no orientation, so its point and direction are compared without
    // turning.
    FxStepShapeSphere(&c, 0.0f, extent.data(), 1);
    FxShapeSphere(p.data(), 0.0f, extent.data(), &shadow);
    ExpectNear(c.spawn_point, p);
    ExpectNear(c.spawn_direction, unit(p));

    // A clear flag leaves the direction at (1, 1, 1).
    c = BirthContext(&r);
    FxStepShapeSphereSector(&c, 0.0f, extent.data(), 0, 90, 0, 90, orientation.data(), 0);
    FxShapeSphereSector(p.data(), 0.0f, extent.data(), 0, 90, 0, 90, &shadow);
    // The point is compared unturned here, although an orientation is passed to the step.
    ExpectNear(c.spawn_point, p);
    ExpectNear(c.spawn_direction, {1, 1, 1}, 0.0f);
  }
  // A zero box: every component is 0, so the direction is minus z; a zero
  // sphere's direction is the zero point itself.
  FxRandom r = Seeded();
  const Vec zero = {0, 0, 0};
  FxStepContext c = BirthContext(&r);
  // All three components tie at 0, which selects z, and the zero then takes the negative side. The
  // orientation is zero too, so the z row is (0, 0, 1) before it is negated.
  FxStepShapeBox(&c, 0.0f, zero.data(), zero.data(), 1);
  ExpectNear(c.spawn_direction, {0, 0, -1}, 0.0f);
  // The context still holds (0, 0, -1) from the box, so a result of zero shows that the step wrote
  // the direction and did not skip it.
  FxStepShapeSphere(&c, 0.0f, zero.data(), 1);
  ExpectNear(c.spawn_direction, {0, 0, 0}, 0.0f);
}

// Model fixtures.

EffectModelVertex V(float x, float y, float z, float nx = 0, float ny = 1, float nz = 0) {
  // The default normal points along y and already has length 1, so vertices given by position
  // alone still give a usable direction.
  return {{x, y, z}, {nx, ny, nz}};
}

// Part 0: a unit right triangle and a triangle of twice its area; part 1:
// three vertices with normals of length 0, 5 and 1.
EffectModelPlan TwoPartModel() {
  // Part 0 has 5 vertices and part 1 has 3, so a running vertex number covers 0 to 7 and number 5
  // is the first one of part 1.
  EffectModelPlan plan;
  plan.parts.push_back(
      MeshModelPart({V(0, 0, 0), V(1, 0, 0), V(0, 1, 0), V(2, 0, 1), V(0, 2, 1)}, {{0, 1, 2}, {0, 3, 4}}));
  plan.parts.push_back(
      MeshModelPart({V(5, 6, 7, 0, 0, 0), V(1, 1, 1, 0, 3, 4), V(2, 2, 2, 1, 0, 0)}, {{0, 1, 2}}));
  return plan;
}

// Owns the bytes that get() points into, so the pointer lasts as long as the Model does. A null
// result from the size check means it found nothing to report; the unreadable models of a later
// test are built through here as well, so they pass this check and must be turned down by the
// shapes themselves.
struct Model {
  std::vector<uint8_t> bytes;
  explicit Model(const EffectModelPlan& plan) : bytes(BuildEffectModel(plan)) {
    EXPECT_EQ(FxModelCheckSize(bytes.data(), bytes.size()), nullptr);
  }
  const void* get() const { return bytes.data(); }
};

TEST(FxShapesTest, ModelShapesReadPartsVerticesAndNormals) {
  const Model m(TwoPartModel());
  const Vec scale = {2, 3, 4};

  // Draws: the surface four, the vertex two, the ordered none.
  FxRandom r = Seeded();
  float p[3], n[3];
  ASSERT_TRUE(FxShapeModelSurface(p, n, m.get(), scale.data(), &r));
  EXPECT_EQ(DrawsBetween(Seeded(), r), 4);
  r = Seeded();
  ASSERT_TRUE(FxShapeModelVertex(p, n, m.get(), scale.data(), &r));
  EXPECT_EQ(DrawsBetween(Seeded(), r), 2);

  // In order: part 0's five vertices, then part 1's, wrapping at eight.
  struct Ordered {
    uint32_t serial;
    Vec point;
    Vec normal;
  };
  // Serials wrap modulo 8: 13 gives 5, the vertex (5, 6, 7), which scaled by (2, 3, 4) is (10, 18,
  // 28), and 0xFFFFFFFF gives 7, the last vertex. Normals are not scaled, only brought to length
  // 1: (0, 3, 4) / 5 = (0, 0.6, 0.8). A normal of length 0 stays zero.
  const Ordered ordered[] = {
      {0, {0, 0, 0}, {0, 1, 0}},          {3, {4, 0, 4}, {0, 1, 0}}, {5, {10, 18, 28}, {0, 0, 0}},
      {6, {2, 3, 4}, {0, 0.6f, 0.8f}},    {8, {0, 0, 0}, {0, 1, 0}}, {13, {10, 18, 28}, {0, 0, 0}},
      {0xFFFFFFFF, {4, 6, 8}, {1, 0, 0}},
  };
  for (const Ordered& o : ordered) {
    SCOPED_TRACE(o.serial);
    ASSERT_TRUE(FxShapeModelVertexOrdered(p, n, m.get(), scale.data(), o.serial));
    ExpectNear(p, o.point, 0.0f);
    ExpectNear(n, o.normal);
  }

  // The surface point lies in its triangle's plane, scaled; part 1's
  // normals blend and are normalised.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(FxShapeModelSurface(p, n, m.get(), scale.data(), &r));
    EXPECT_NEAR(Length(n), 1.0f, 1e-5f);
  }

  // A part of total area 0 picks triangle 0 every time.
  EffectModelPlan flat;
  flat.parts.push_back(
      MeshModelPart({V(0, 0, 0), V(1, 0, 0), V(2, 0, 0)}, {{0, 1, 2}, {2, 1, 0}, {1, 0, 2}}));
  const Model f(flat);
  // The three vertices lie on one line, so every area is 0 and a division by the total would fail.
  // The result is a pointer to the triangle's first index, so triangle 0 is the start of the index
  // data.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(FxModelPickTriangle(f.get(), 0, &r), FxModelPartIndices(f.get(), 0));
  // Part 0's triangles have the areas 0.5 and sqrt(24) / 2: a draw up to
  // the first running sum picks triangle 0, the rest triangle 1.
  const float total = 0.5f + 0.5f * std::sqrt(24.0f);
  for (int i = 0; i < 50; ++i) {
    // Copied before the call so that the same draw can be repeated and the choice worked out
    // independently.
    FxRandom before = r;
    const uint8_t* tri = FxModelPickTriangle(m.get(), 0, &r);
    const float a = FxRandomUnit(&before) * total;
    // The pointer moves by whole triangles in bytes: three indices of 2 bytes are 6. Taking the
    // first triangle needs a draw of at most 0.5 / 2.95, roughly one in six.
    EXPECT_EQ(tri, FxModelPartIndices(m.get(), 0) + (a <= 0.5f ? 0 : 6)) << a;
  }
}

TEST(FxShapesTest, ModelStepsNeedAModelAndKeepTheDirectionFlag) {
  const Model m(TwoPartModel());
  const Vec scale = {1, 1, 1};
  FxRandom r = Seeded();
  FxStepContext c = BirthContext(&r);
  // Running number 6 is the second vertex of part 1, at (1, 1, 1) with the normal (0, 3, 4), which
  // explains the values expected once the model is set.
  c.spawn_index = 6;
  // No model: the defaults stay and nothing is drawn.
  FxStepShapeModelSurface(&c, scale.data(), 1);
  FxStepShapeModelVertex(&c, scale.data(), 1);
  FxStepShapeModelVertexOrdered(&c, scale.data(), 1);
  ExpectNear(c.spawn_point, {0, 0, 0}, 0.0f);
  ExpectNear(c.spawn_direction, {1, 1, 1}, 0.0f);
  EXPECT_EQ(DrawsBetween(Seeded(), r), 0);

  c.shape_model = m.get();
  FxStepShapeModelVertexOrdered(&c, scale.data(), 1);
  ExpectNear(c.spawn_point, {1, 1, 1}, 0.0f);
  ExpectNear(c.spawn_direction, {0, 0.6f, 0.8f});
  // The previous call left the normal in the direction, so this shows that a clear flag puts (1,
  // 1, 1) back and does not just keep what was there.
  FxStepShapeModelVertexOrdered(&c, scale.data(), 0);
  ExpectNear(c.spawn_direction, {1, 1, 1}, 0.0f);
}

TEST(FxShapesTest, ModelsTheShapesCannotReadLeaveTheDefaults) {
  // None of the positions is the origin, so any write to the point would differ from the zeros it
  // starts with.
  const std::vector<EffectModelVertex> three = {V(1, 2, 3), V(4, 5, 6), V(7, 8, 9)};
  struct Case {
    const char* what;
    std::function<void(EffectModelPlan&)> plan;
  };
  const std::vector<Case> cases = {
      {"no parts", [](EffectModelPlan& p) { p.parts.clear(); }},
      {"a part without vertices", [](EffectModelPlan& p) { p.parts = {MeshModelPart({}, {})}; }},
      {"a part without triangles", [&](EffectModelPlan& p) { p.parts = {MeshModelPart(three, {})}; }},
      {"an index past the vertices",
       [&](EffectModelPlan& p) {
         // Three vertices allow the indices 0 to 2, so 3 is the first one out of range.
         p.parts = {MeshModelPart(three, {{0, 1, 3}})};
       }},
      {"a stride without room for the normal",
       [&](EffectModelPlan& p) {
         // Twelve bytes hold the three floats of the position and nothing more, so reading a
         // normal would run into the next vertex or past the end.
         p.parts = {MeshModelPart(three, {{0, 1, 2}}, 12)};
       }},
  };
  const Vec scale = {1, 1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectModelPlan plan;
    c.plan(plan);
    const Model m(plan);
    FxRandom r = Seeded();
    float p[3] = {0, 0, 0};
    float n[3] = {1, 1, 1};
    // Both of these faults are in the triangles. The vertex shapes never look at indices, so they
    // still succeed, and only the surface shape has to refuse.
    const bool vertex_ok = std::string(c.what) == "a part without triangles" ||
                           std::string(c.what) == "an index past the vertices";
    EXPECT_FALSE(FxShapeModelSurface(p, n, m.get(), scale.data(), &r));
    EXPECT_EQ(FxShapeModelVertex(p, n, m.get(), scale.data(), &r), vertex_ok);
    // Serial 4 is past the three vertices and wraps to 1. The models without vertices must be
    // refused before that wrap, as a remainder by 0 is undefined.
    EXPECT_EQ(FxShapeModelVertexOrdered(p, n, m.get(), scale.data(), 4), vertex_ok);
    // The defaults can be checked only if all three calls failed, since a successful vertex call
    // has replaced p and n.
    if (!vertex_ok) {
      ExpectNear(p, {0, 0, 0}, 0.0f);
      ExpectNear(n, {1, 1, 1}, 0.0f);
    }
  }
}

TEST(FxShapesTest, FourByteIndicesAreReadAtTheirSize) {
  // 65536 vertices take 4-byte indices; the one triangle names the last
  // three vertices, which a 2-byte read would not reach.
  std::vector<EffectModelVertex> many(65536, V(0, 0, 0));
  many[65533] = V(1, 0, 0, 1, 0, 0);
  many[65534] = V(1, 0, 0, 1, 0, 0);
  many[65535] = V(1, 0, 0, 1, 0, 0);
  EffectModelPlan plan;
  plan.parts.push_back(MeshModelPart(many, {{65533, 65534, 65535}}));
  const Model m(plan);
  // Checked first, because with 2-byte indices the rest of the test would pass without touching
  // the wide path.
  ASSERT_EQ(FxModelIndexSize(m.get(), 0), 4);
  FxRandom r = Seeded();
  float p[3], n[3];
  const Vec scale = {1, 1, 1};
  ASSERT_TRUE(FxShapeModelSurface(p, n, m.get(), scale.data(), &r));
  // The three vertices are identical, so any blend of them gives the same point and the result
  // does not depend on the draws. The triangle has no area, so this also goes through the rule
  // that picks triangle 0.
  ExpectNear(p, {1, 0, 0});
  ExpectNear(n, {1, 0, 0});
}

}  // namespace
