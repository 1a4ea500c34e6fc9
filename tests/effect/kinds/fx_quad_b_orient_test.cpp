// The FxQuadB quad: size steps and their bindings, the orientations over
// hand-set draw contexts, the travel-direction steps, the vertex functions,
// and FxQuadB effects written end to end.
#include "effect/kinds/fx_quad_b_orient.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/fx_step_rig.h"
#include "effect/kinds/fx_quad_b.h"
#include "effect/kinds/fx_quad_writers.h"
#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/runtime/fx_nodes.h"
#include "support/alloc_counter.h"
#include "support/fx_test_nodes.h"
#include "support/fx_track_writer.h"

namespace {

constexpr float kPi = 3.14159265358979f;
using V3 = std::array<float, 3>;
using M3 = std::array<float, 9>;
constexpr M3 kI = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The corners run from upper left down, across and up: upper left, lower left, lower right, upper
// right. Expected values below are indexed in this order.
constexpr float kUnitCorners[4][3] = {{-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};

// A row vector times a row-major matrix, so (1, 0, 0) picks out row 0. Applying A and then B is
// Times(Times(v, A), B), which is how the side tests below build their products.
V3 Times(const V3& v, const M3& m) {
  V3 r;
  for (int j = 0; j < 3; ++j) r[j] = v[0] * m[j] + v[1] * m[3 + j] + v[2] * m[6 + j];
  return r;
}
V3 Diag(const V3& v, const float* g) { return {v[0] * g[0], v[1] * g[1], v[2] * g[2]}; }

// With a tolerance of 0 the values have to be equal.
void ExpectNear(const float* got, const float* want, int n, float tolerance = 1e-5f) {
  for (int i = 0; i < n; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << i;
}

// A draw context on a frame whose camera is given, over a record block
// holding a travel direction (previous position, then direction) at the
// cursor; unit corners, unit scale, no angles.
struct OrientRig {
  // The context points at the frame, record, m, g and q of this same object, so a rig must not be
  // copied or moved. In return a test can change these members after construction and the step
  // sees the new values.
  FxGatherFrame frame;
  FxStepContext c;
  std::array<float, 6> record{};
  M3 m = kI;
  V3 g = {1, 1, 1};
  float q[4] = {0, 0, 0, 1};
  V3 pivot = {0, 0, 0};

  OrientRig() {
    SetIdentityMatrix(&frame.camera);
    FxBeginDrawPass(&c, nullptr, &frame, nullptr);
    c.record_base = reinterpret_cast<FxParticleRecord*>(record.data());
    c.matrix_ref = m.data();
    c.scale_ref = g.data();
    c.rotation_ref = q;
    for (float& s : c.particle_scale) s = 1.0f;
    std::memcpy(c.quad_corners, kUnitCorners, sizeof kUnitCorners);
  }
  void Direction(float x, float y, float z) {
    record[3] = x;
    record[4] = y;
    record[5] = z;
  }
  void At(float x, float y, float z) {
    c.world_position[0] = x;
    c.world_position[1] = y;
    c.world_position[2] = z;
  }
  // Orientation values count from 1, so value v is entry v - 1; a value of 0 has no entry.
  void Run(uint32_t value) { kFxQuadBOrientations[value - 1](&c, pivot.data()); }
  M3 Out() const {
    M3 r;
    std::memcpy(r.data(), c.quad_matrix, sizeof c.quad_matrix);
    return r;
  }
  V3 Corner(int k) const { return {c.quad_corners[k][0], c.quad_corners[k][1], c.quad_corners[k][2]}; }
};

TEST(FxQuadBOrientTest, HandSetFramesGiveTheirMatrices) {
  // A quarter turn about x and one about z do not commute, so the two cases with angles {h, 0, h}
  // tell the products apart: row 0 ends on z for Rz Rx Ry and on y for Rx Ry Rz.
  const float h = kPi / 2;
  struct Case {
    const char* what;
    uint32_t value;
    V3 angles;
    V3 scale;
    V3 position;
    M3 want;
  };
  // Camera at the origin looking down its identity axes.
  // clang-format off
  const Case cases[] = {
      {"value 4: S x Rx", 4, {h, 0, 0}, {2, 1, 1}, {0, 0, 0}, {2, 0, 0, 0, 0, 1, 0, -1, 0}},
      {"value 4: R1 = Rz Rx Ry", 4, {h, 0, h}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1, -1, 0, 0, 0, -1, 0}},
      {"value 2: R2 = Rx Ry Rz", 2, {h, 0, h}, {1, 1, 1}, {0, 0, 0}, {0, 1, 0, 0, 0, 1, 1, 0, 0}},
      {"value 8 faces the camera with its up", 8, {0, 0, 0}, {1, 1, 1}, {0, 0, 5}, {-1, 0, 0, 0, 1, 0, 0, 0, 1}},
      {"value 11 faces the camera with the world up", 11, {0, 0, 0}, {1, 1, 1}, {5, 0, 0}, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
      {"value 9 straight above the camera takes the identity", 9, {0, 0, 0}, {1, 1, 1}, {0, 5, 0}, kI},
      {"value 16 keeps its y axis and turns to the camera", 16, {0, 0, 0}, {1, 1, 1}, {5, 0, 0}, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
      {"value 19 takes y from the corners", 19, {0, 0, 0}, {2, 3, 1}, {5, 0, 0}, {0, 0, 2, 0, 3, 0, -1, 0, 0}},
  };
  // clang-format on
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    OrientRig rig;
    std::memcpy(rig.c.angles, tc.angles.data(), 12);
    std::memcpy(rig.c.particle_scale, tc.scale.data(), 12);
    rig.At(tc.position[0], tc.position[1], tc.position[2]);
    rig.Run(tc.value);
    // For the same particle at (5, 0, 0), row 2 is (1, 0, 0) for value 11 but (-1, 0, 0) for value
    // 16, so the z axes of these two forms point opposite ways.
    ExpectNear(rig.Out().data(), tc.want.data(), 9);
    for (int k = 0; k < 4; ++k) {
      // The rig's frame matrix, scale and pivot change nothing here, so each corner is simply the
      // unit corner times the expected matrix.
      const V3 want = Times({kUnitCorners[k][0], kUnitCorners[k][1], kUnitCorners[k][2]}, tc.want);
      ExpectNear(rig.Corner(k).data(), want.data(), 3);
    }
  }
}

TEST(FxQuadBOrientTest, IdentityFramesLeaveTheCornersAtThePivot) {
  OrientRig rig;
  rig.pivot = {0.5f, -0.25f, 2.0f};
  rig.Run(1);
  // The pivot shifts the corners and leaves the matrix alone. Corner 0 becomes (-0.5, 0.75, 2);
  // these values are exact in binary, hence the zero tolerance.
  ExpectNear(rig.Out().data(), kI.data(), 9, 0.0f);
  for (int k = 0; k < 4; ++k) {
    const float want[3] = {kUnitCorners[k][0] + 0.5f, kUnitCorners[k][1] - 0.25f, 2.0f};
    ExpectNear(rig.Corner(k).data(), want, 3, 0.0f);
  }
}

TEST(FxQuadBOrientTest, CameraPlaneQuadsTurnInThePlaneAndFollowTheCamera) {
  OrientRig rig;
  rig.c.angles[2] = kPi / 2;
  rig.Run(5);
  // Corner 0 is (-1, 1, 0). The quarter turn takes x to y and y to -x, which gives (-1, -1, 0).
  const float turned[3] = {-1, -1, 0};
  ExpectNear(rig.Corner(0).data(), turned, 3);

  // A camera turned about y: right (0, 0, -1), forward (1, 0, 0).
  OrientRig turned_camera;
  turned_camera.frame.camera.r[0] = {0, 0, -1, 0};
  turned_camera.frame.camera.r[2] = {1, 0, 0, 0};
  turned_camera.Run(5);
  // Corner 0 is minus the camera's right plus its up: (0, 0, 1) + (0, 1, 0) = (0, 1, 1).
  const float corner0[3] = {0, 1, 1};
  ExpectNear(turned_camera.Corner(0).data(), corner0, 3);
}

TEST(FxQuadBOrientTest, TheViewFormsFaceTheDrawPosition) {
  // The camera at the origin, the draw position behind the particle.
  OrientRig camera;
  OrientRig view;
  // Both rigs get the same state, so only the orientation value can make the results differ.
  for (OrientRig* rig : {&camera, &view}) {
    rig->At(0, 0, 5);
    rig->c.draw_position[2] = 10.0f;
  }
  camera.Run(8);
  view.Run(12);
  // The camera at z = 0 and the draw position at z = 10 lie on opposite sides of the particle at z
  // = 5. That is why the x and z rows of the two matrices have opposite signs.
  const M3 facing_camera = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
  const M3 facing_view = {1, 0, 0, 0, 1, 0, 0, 0, -1};
  ExpectNear(camera.Out().data(), facing_camera.data(), 9);
  ExpectNear(view.Out().data(), facing_view.data(), 9);
}

// In each case row 1 of the result is the travel direction. When the direction is opposite to the
// starting axis there is no unique axis to turn about, and the half turn used negates rows 0 and 1
// and keeps row 2, as the turned emitter's last case shows.
TEST(FxQuadBOrientTest, TravelFramesTurnTheEmitterAxisOntoTheDirection) {
  struct Case {
    const char* what;
    uint32_t value;
    V3 direction;
    M3 m;
    M3 want;
  };
  // An emitter turned a quarter about x: its y axis is the world z.
  const M3 turned = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  // clang-format off
  const Case cases[] = {
      {"value 20 along its y axis: T = I", 20, {0, 1, 0}, kI, kI},
      {"value 20 against it: rows 0 and 1 of M negated", 20, {0, -1, 0}, kI, {-1, 0, 0, 0, -1, 0, 0, 0, 1}},
      {"value 20 turned a quarter: y goes to x", 20, {1, 0, 0}, kI, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
      {"value 20 along a turned emitter's y axis", 20, {0, 0, 1}, turned, turned},
      {"value 20 against a turned emitter's y axis", 20, {0, 0, -1}, turned, {-1, 0, 0, 0, 0, -1, 0, -1, 0}},
      {"value 21 against the world up: a half turn about z", 21, {0, -1, 0}, kI, {-1, 0, 0, 0, -1, 0, 0, 0, 1}},
      {"value 22 towards z", 22, {0, 0, 1}, kI, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
  };
  // clang-format on
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    OrientRig rig;
    rig.m = tc.m;
    rig.Direction(tc.direction[0], tc.direction[1], tc.direction[2]);
    rig.Run(tc.value);
    // The step reads past the previous position and the direction, six floats or 24 bytes, so that
    // the next step finds its own data.
    EXPECT_EQ(rig.c.cursor, 24u);
    ExpectNear(rig.Out().data(), tc.want.data(), 9);
  }
}

TEST(FxQuadBOrientTest, TravelFacingFramesTurnTheirZAxisToTheEye) {
  // The particle at (5, 0, 0) travelling up; the eye at the origin.
  for (uint32_t value : {23u, 24u, 25u}) {
    SCOPED_TRACE(value);
    OrientRig rig;
    rig.At(5, 0, 0);
    rig.Direction(0, 1, 0);
    rig.Run(value);
    const M3 out = rig.Out();
    // The travel is at right angles to the line to the eye, so one frame can have y exactly along
    // the travel and z exactly towards the eye, (-1, 0, 0) from (5, 0, 0).
    const float y[3] = {0, 1, 0};
    const float z[3] = {-1, 0, 0};
    ExpectNear(out.data() + 3, y, 3);
    ExpectNear(out.data() + 6, z, 3);
  }
}

TEST(FxQuadBOrientTest, AStillParticleCollapsesItsQuad) {
  for (uint32_t value = 20; value <= 25; ++value) {
    SCOPED_TRACE(value);
    OrientRig rig;
    rig.pivot = {1, 2, 3};
    // The direction is tiny but not zero, so this checks that the steps treat it as no travel and
    // do not blow it up to unit length.
    rig.Direction(0.0000009f, -0.0000009f, 0);
    rig.Run(value);
    // The cursor advances even when nothing is drawn, or the steps that follow would read the
    // wrong bytes.
    EXPECT_EQ(rig.c.cursor, 24u);
    for (float v : rig.Out()) EXPECT_EQ(v, 0.0f);
    // The corners end at the origin and not at the pivot (1, 2, 3), so the quad has no area.
    for (int k = 0; k < 4; ++k) {
      for (float v : rig.Corner(k)) EXPECT_EQ(v, 0.0f) << k;
    }
  }
}

TEST(FxQuadBOrientTest, TheFrameScaleAndMatrixMultiplyOnTheirOwnSide) {
  // Turned, non-uniformly scaled frames: neither side commutes with OUT.
  enum Side { kGLeft, kGRight, kMRight };
  struct Case {
    uint32_t value;
    Side side;
  };
  const Case cases[] = {{2, kGLeft},  {6, kGLeft},   {9, kGLeft},   {13, kGLeft},  {17, kGLeft},
                        {21, kGLeft}, {24, kGLeft},  {7, kGRight},  {22, kGRight}, {25, kGRight},
                        {3, kMRight}, {10, kMRight}, {14, kMRight}, {18, kMRight}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.value);
    OrientRig rig;
    // The scale differs per axis and m both turns and stretches. With a uniform scale or an
    // identity matrix the two orders would give the same corners and the test could not tell them
    // apart.
    rig.g = {2.0f, 0.5f, 3.0f};
    rig.m = {0, 2, 0, -1, 0, 0, 0, 0, 1.5f};
    rig.c.angles[0] = 0.3f;
    rig.c.angles[1] = 0.5f;
    rig.c.angles[2] = 0.7f;
    rig.pivot = {0.25f, 0.5f, -0.5f};
    rig.At(3, 4, 5);
    rig.Direction(0.6f, 0.0f, 0.8f);
    rig.Run(tc.value);
    // The expected corners are built from the matrix the step itself produced, so this test is
    // about the side alone; the matrices are checked in the tests above.
    const M3 out = rig.Out();
    for (int k = 0; k < 4; ++k) {
      // The pivot is added to the corner before any scale or matrix is applied.
      const V3 start = {kUnitCorners[k][0] + 0.25f, kUnitCorners[k][1] + 0.5f, -0.5f};
      V3 want;
      V3 other;
      // Left means the frame scale acts on the corner before OUT, right means that it or the frame
      // matrix acts after OUT. The variable other holds the opposite order.
      switch (tc.side) {
        case kGLeft:
          want = Times(Diag(start, rig.g.data()), out);
          other = Diag(Times(start, out), rig.g.data());
          break;
        case kGRight:
          want = Diag(Times(start, out), rig.g.data());
          other = Times(Diag(start, rig.g.data()), out);
          break;
        case kMRight:
          want = Times(Times(start, out), rig.m);
          other = Times(Times(start, rig.m), out);
          break;
      }
      ExpectNear(rig.Corner(k).data(), want.data(), 3, 1e-4f);
      // The summed distance between the two orders has to exceed 0.01, far above the 1e-4
      // tolerance, so matching one order cannot pass for the other.
      float apart = 0.0f;
      for (int i = 0; i < 3; ++i) apart += std::fabs(want[i] - other[i]);
      EXPECT_GT(apart, 0.01f) << "the sides differ for corner " << k;
    }
  }
}

TEST(FxQuadBOrientTest, DegenerateFramesNeverGiveNaN) {
  struct Case {
    const char* what;
    V3 position;  // the eye is at the origin
    V3 direction;
    M3 m;
    V3 scale;
    bool zero_corners;
  };
  // Each case takes away something a frame is built from: the line to the eye has no length, the
  // matrix or scale is zero, the travel is parallel to the view line or the up axis so their cross
  // product vanishes, or the corners have no extent to give an axis.
  const Case cases[] = {
      {"the particle at the eye", {0, 0, 0}, {0, 1, 0}, kI, {1, 1, 1}, false},
      {"a zero matrix and scale", {1, 2, 3}, {1, 0, 0}, {}, {0, 0, 0}, false},
      {"travel towards the eye", {0, 5, 0}, {0, -1, 0}, kI, {1, 1, 1}, false},
      {"travel along the world up", {3, 0, 0}, {0, 1, 0}, kI, {1, 1, 1}, false},
      {"zero corners", {3, 0, 0}, {0, 0, 1}, kI, {1, 1, 1}, true},
  };
  for (const Case& tc : cases) {
    // All 25 orientations run on each case, also those that do not read the travel direction.
    for (uint32_t value = 1; value <= 25; ++value) {
      SCOPED_TRACE(testing::Message() << tc.what << ", value " << value);
      OrientRig rig;
      rig.m = tc.m;
      std::memcpy(rig.c.particle_scale, tc.scale.data(), 12);
      rig.At(tc.position[0], tc.position[1], tc.position[2]);
      rig.Direction(tc.direction[0], tc.direction[1], tc.direction[2]);
      if (tc.zero_corners) std::memset(rig.c.quad_corners, 0, sizeof rig.c.quad_corners);
      rig.Run(value);
      // isfinite turns down infinities as well as NaN, so a division by a zero length is caught in
      // either form.
      for (float v : rig.Out()) EXPECT_TRUE(std::isfinite(v));
      for (int k = 0; k < 4; ++k) {
        for (float v : rig.Corner(k)) EXPECT_TRUE(std::isfinite(v)) << k;
      }
    }
  }
}

// Size steps over a hand-set FxQuadB record.
struct SizeRig : FxStepRig {
  SizeRig() : FxStepRig(kFxQuadBRecordBytes, 11) {}
  // Row r's step of the list, from the cursor at 0.
  void Step(FxStepFn step) {
    Begin();
    step(&c);
  }
  V3 Corner(int k) const { return {c.quad_corners[k][0], c.quad_corners[k][1], c.quad_corners[k][2]}; }
};

TEST(FxQuadBSizeTest, EachSelectorSetsTheCornersFromItsFields) {
  // Corner k's base pair and range pair.
  const uint32_t pairs[4][2] = {{2004, 2016}, {2052, 2064}, {2076, 2088}, {2028, 2040}};
  const float bases[4][2] = {{-1.5f, 2.5f}, {-0.5f, -1.25f}, {3.0f, -2.0f}, {0.75f, 4.0f}};
  SizeRig rig;
  // By offset the record holds the corners in the order 0, 3, 1, 2, from 2004 to 2076, so the
  // table puts them back into corner order. The base values all differ, which makes a swapped
  // corner or axis visible.
  for (int k = 0; k < 4; ++k) {
    rig.Put(pairs[k][0], bases[k][0]);
    rig.Put(pairs[k][0] + 4, bases[k][1]);
  }
  // The half size in x and y. Selector 1 must ignore it, while selector 2 turns it into corners at
  // plus and minus (2, 0.5).
  rig.Put(1992, 2.0f);
  rig.Put(1996, 0.5f);

  // Selector 1: the unit corners, no bytes.
  rig.Step(kFxQuadBSizeRows[0].draw);
  EXPECT_EQ(rig.c.cursor, 0u);
  for (int k = 0; k < 4; ++k) ExpectNear(rig.Corner(k).data(), kUnitCorners[k], 3, 0.0f);

  // Selector 2: the stored half size.
  rig.Step(kFxQuadBSizeRows[1].birth);
  EXPECT_EQ(rig.c.cursor, 8u);
  rig.Step(kFxQuadBSizeRows[1].draw);
  // Birth and draw move the cursor by the same 8 bytes. The steps of one row have to agree on
  // this, since each list walks the record separately.
  EXPECT_EQ(rig.c.cursor, 8u);
  const float sized[4][3] = {{-2, 0.5f, 0}, {-2, -0.5f, 0}, {2, -0.5f, 0}, {2, 0.5f, 0}};
  for (int k = 0; k < 4; ++k) ExpectNear(rig.Corner(k).data(), sized[k], 3, 0.0f);

  // Selector 4 with every range 0: the bases exactly, in corner order.
  rig.Step(kFxQuadBSizeRows[3].birth);
  EXPECT_EQ(rig.c.cursor, 32u);
  for (int k = 0; k < 4; ++k) {
    // Corner k owns floats 2k and 2k + 1, so four corners take 32 bytes.
    EXPECT_EQ(rig.record[2 * k], bases[k][0]) << k;
    EXPECT_EQ(rig.record[2 * k + 1], bases[k][1]) << k;
  }
  // The update passes over the 32 bytes; the draw after it still finds the values stored at birth.
  rig.Step(kFxQuadBSizeRows[3].update);
  EXPECT_EQ(rig.c.cursor, 32u);
  rig.Step(kFxQuadBSizeRows[3].draw);
  EXPECT_EQ(rig.c.cursor, 32u);
  for (int k = 0; k < 4; ++k) {
    const float want[3] = {bases[k][0], bases[k][1], 0};
    ExpectNear(rig.Corner(k).data(), want, 3, 0.0f);
  }

  // With ranges: eight draws, each inside its corner's range.
  for (int k = 0; k < 4; ++k) {
    rig.Put(pairs[k][1], 0.5f);
    rig.Put(pairs[k][1] + 4, 0.25f);
  }
  // A copy of the generator from before the birth step, moved on by eight draws below, must equal
  // the one the step used. One draw more or fewer would leave a different state.
  FxRandom before = rig.random;
  rig.Step(kFxQuadBSizeRows[3].birth);
  for (int i = 0; i < 8; ++i) FxRandomNext(&before);
  EXPECT_EQ(std::memcmp(&before, &rig.random, sizeof before), 0) << "eight draws";
  for (int k = 0; k < 4; ++k) {
    // A draw may land on either side of its base: corner 0's x lies between -2 and -1.
    EXPECT_NEAR(rig.record[2 * k], bases[k][0], 0.5f) << k;
    EXPECT_NEAR(rig.record[2 * k + 1], bases[k][1], 0.25f) << k;
  }
}

TEST(FxQuadBSizeTest, TheSizeTrackGivesItsXAndYAtTheParticlesAge) {
  SizeRig rig;
  // A track with a single key gives that key's value at any age, before and after its time of 0.5.
  // The z value of 9 is there to show that it is not stored.
  rig.data.Add3(2104, {qv::test::SameKey3({1, 0, 0, 0, 0.5f}, 3.0f, 0.25f, 9.0f)});
  rig.Step(kFxQuadBSizeRows[2].birth);
  // Birth clears the two floats; the size appears only with the first update, which therefore has
  // to run before the draw.
  EXPECT_EQ(rig.record[0], 0.0f);
  EXPECT_EQ(rig.record[1], 0.0f);
  for (float age : {0.0f, 0.5f, 1.0f}) {
    SCOPED_TRACE(age);
    rig.c.normalized_age = age;
    rig.Step(kFxQuadBSizeRows[2].update);
    EXPECT_EQ(rig.c.cursor, 8u);
    EXPECT_FLOAT_EQ(rig.record[0], 3.0f);
    EXPECT_FLOAT_EQ(rig.record[1], 0.25f);
    EXPECT_EQ(rig.record[2], 0.0f) << "two floats only";
  }
  rig.Step(kFxQuadBSizeRows[2].draw);
  // Corner 2 is the lower right one, so it takes plus x and minus y.
  const float corner2[3] = {3.0f, -0.25f, 0.0f};
  ExpectNear(rig.Corner(2).data(), corner2, 3, 0.0f);

  // An empty track gives (0, 0).
  float out[2] = {7.0f, 7.0f};
  FxEvalCurve3XY(rig.data.track(2120), out, 0.5f);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
}

TEST(FxQuadBDirectionTest, BirthPlacesTheParticleAndUpdatesFollowItsMoves) {
  FxStepRig rig(64, 3);
  const float position[3] = {10, 20, 30};
  const float scale[3] = {2, 3, 4};
  const float s = std::sqrt(0.5f);
  const float rotation[4] = {0, 0, s, s};  // a quarter turn about z
  rig.c.source_position = position;
  rig.c.source_scale = scale;
  rig.c.source_rotation = rotation;
  // With a birth position of (1, 1, 1) the scale becomes the offset (2, 3, 4), which is then
  // turned and added to (10, 20, 30). The scaling has to come before the turning to give (13, 18,
  // 34).
  for (float& b : rig.c.birth_position) b = 1.0f;
  FxQuadBDirectionInit(&rig.c);
  EXPECT_EQ(rig.c.cursor, 24u);
  // (2, 3, 4) turned: (3, -2, 4).
  const float born[6] = {13, 18, 34, 0, 0, 0};
  ExpectNear(rig.record.data(), born, 6);

  struct Step {
    V3 world;
    V3 direction;
  };
  // Each step continues from the position the one before it stored, so their order matters. The
  // first moves from (13, 18, 34) by (3, 4, 0), a length of 5, which gives (0.6, 0.8, 0).
  const Step steps[] = {
      {{16, 22, 34}, {0.6f, 0.8f, 0}},
      {{16, 22, 34}, {0, 0, 0}},  // no move: a zero direction, not NaN
      {{16, 22, 24}, {0, 0, -1}},
  };
  for (const Step& st : steps) {
    // Puts the cursor back at the start of the record, where the previous position is read and
    // then replaced.
    rig.Begin();
    std::memcpy(rig.c.world_position, st.world.data(), 12);
    FxQuadBDirectionUpdate(&rig.c);
    EXPECT_EQ(rig.c.cursor, 24u);
    ExpectNear(rig.record.data(), st.world.data(), 3, 0.0f);
    ExpectNear(rig.record.data() + 3, st.direction.data(), 3);
  }
}

uint32_t U32(const uint8_t* at) { return qv::test::fx_test_detail::Word(at, 0); }
float F32(const uint8_t* at) { return qv::test::fx_test_detail::Float(at, 0); }

TEST(FxQuadBVerticesTest, SixVerticesOfCornersColoursAndLayers) {
  struct Case {
    const char* what;
    uint32_t second_layer_mode;
    int layers;
    uint32_t stride;
  };
  const Case cases[] = {{"no layer", 0, 0, 16},
                        {"one layer", 0, 1, 40},
                        {"two layers", 1, 2, 64},
                        {"the wide vertex", 5, 1, 76}};
  // Indexed by the number of layers. The stride depends on the record as well: with second-layer
  // mode 5 the one-layer function writes 76 bytes per vertex instead of 40.
  const FxVertexFn functions[3] = {&FxQuadBShapeQuad0, &FxQuadBShapeQuad1, &FxQuadBShapeQuad2};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    std::vector<uint8_t> record(kFxQuadBRecordBytes, 0);
    std::memcpy(&record[kFxQuadBSecondLayerMode], &tc.second_layer_mode, 4);
    FxStepContext c;
    FxBeginDrawPass(&c, record.data(), nullptr, nullptr);
    const float world[3] = {10, 20, 30};
    std::memcpy(c.world_position, world, 12);
    const float corners[4][3] = {{-1, 2, 0}, {-1, -2, 0}, {1, -2, 0.5f}, {1, 2, 0}};
    std::memcpy(c.quad_corners, corners, sizeof corners);
    const float colours[4][4] = {{1, 0, 0, 0.1f}, {0, 1, 0, 0.2f}, {0, 0, 1, 0.3f}, {0.5f, 0.5f, 0.5f, 0.4f}};
    std::memcpy(c.corner_colours, colours, sizeof colours);
    // This alpha replaces the corners' own, which are set to four different values to show that
    // they are not used. 0.5 * 255 = 127.5 is cut to 0x7F in the top byte, and red sits in the
    // lowest byte.
    c.alpha = 0.5f;
    // Layer 0: u = 0.25 + 0.5 x, v = 0.5 + 0.25 y; layer 1 as it is.
    const float uv[6] = {0.25f, 0.5f, 0.5f, 0.0f, 0.0f, 0.25f};
    std::memcpy(c.tex_layers[0].uv, uv, sizeof uv);
    const float tint[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::memcpy(c.texture_colour_scales[0], tint, sizeof tint);

    // The filler byte shows up both in bytes the function skips and in a write past the end, for
    // which eight spare bytes are kept.
    std::vector<uint8_t> out(6 * tc.stride + 8, 0xCD);
    // The return value is the end of what was written, which is where the next particle's vertices
    // would start.
    EXPECT_EQ(functions[tc.layers](out.data(), &c), out.data() + 6 * tc.stride);
    EXPECT_EQ(out[6 * tc.stride], 0xCD) << "nothing past the six vertices";
    // Two triangles, 0 1 2 and 3 0 2, share the diagonal from corner 0 to corner 2 and wind the
    // same way.
    const int order[6] = {0, 1, 2, 3, 0, 2};
    const uint32_t words[4] = {0x7F0000FFu, 0x7F00FF00u, 0x7FFF0000u, 0x7F7F7F7Fu};
    // Texture coordinates start at corner 0, the upper left, and v grows downwards, against the
    // quad's y.
    const float local[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int v = 0; v < 6; ++v) {
      SCOPED_TRACE(v);
      const uint8_t* at = out.data() + v * tc.stride;
      const int k = order[v];
      for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(F32(at + 4 * i), corners[k][i] + world[i]);
      EXPECT_EQ(U32(at + 12), words[k]);
      if (tc.layers >= 1) {
        // Corner 2 has local coordinates (1, 1), which gives u = 0.25 + 0.5 = 0.75 and v = 0.5 +
        // 0.25 = 0.75.
        EXPECT_FLOAT_EQ(F32(at + 16), 0.25f + 0.5f * local[k][0]);
        EXPECT_FLOAT_EQ(F32(at + 20), 0.5f + 0.25f * local[k][1]);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(F32(at + 24 + 4 * i), tint[i]);
      }
      if (tc.layers == 2) {
        // The second layer's 24 bytes start at 40. Its transform and tint were left alone, so the
        // local coordinates come through unchanged and the tint is 1.
        EXPECT_FLOAT_EQ(F32(at + 40), local[k][0]);
        EXPECT_FLOAT_EQ(F32(at + 44), local[k][1]);
        EXPECT_FLOAT_EQ(F32(at + 48), 1.0f);
      }
      // The wide vertex's further bytes are zeroed.
      for (uint32_t b = 16 + 24 * tc.layers; b < tc.stride; ++b) EXPECT_EQ(at[b], 0) << b;
    }
  }
}

using fx_emitter_rig::Built;
using fx_emitter_rig::Plan;
using fx_emitter_rig::QuadB;

// One particle of a burst at time 0 at (1, 2, 3), unit scale, a 2 x 1
// half size in the camera plane and four corner colours.
qv::test::EffectRecordPlan OneQuadB(uint32_t orient_mode = 0) {
  qv::test::EffectRecordPlan r = QuadB(fx_emitter_rig::OneBurst());
  r.words.push_back({392, 2});  // position range
  r.words.push_back({400, 2});  // scale range
  r.words.push_back({404, 5});  // four corner colours
  r.words.push_back({kFxQuadBOrientMode, orient_mode});
  const float position[3] = {1, 2, 3};
  for (uint32_t i = 0; i < 3; ++i) {
    r.floats.push_back({732 + 4 * i, position[i]});
    r.floats.push_back({876 + 4 * i, 1.0f});
  }
  r.floats.push_back({kFxQuadBSizeX, 2.0f});
  r.floats.push_back({kFxQuadBSizeY, 1.0f});
  // The offsets are out of order because the record keeps the colours in the corner order 0, 3, 1,
  // 2, as it does the corner sizes.
  const uint32_t colour_at[4] = {104, 168, 200, 136};  // corners 0 to 3
  const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
  for (int k = 0; k < 4; ++k) {
    for (uint32_t i = 0; i < 3; ++i) r.floats.push_back({colour_at[k] + 4 * i, colours[k][i]});
  }
  return r;
}

TEST(FxQuadBEndToEndTest, AnEffectWritesItsQuadWithItsCornerColours) {
  Built b(Plan({OneQuadB()}));
  ASSERT_TRUE(b.created);
  b.Update(1.0f);
  ASSERT_EQ(b.Node()->live_particles, 1u);
  std::vector<uint8_t> vertices(4096, 0);
  const std::vector<FxDrawEntry> entries = fx_emitter_rig::Draw(&b, &vertices);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, 0u);
  EXPECT_EQ(entries[0].vertex_count, 6u);
  // The centre (1, 2, 3) plus and minus the half size (2, 1): corner 0 is (1 - 2, 2 + 1, 3) = (-1,
  // 3, 3).
  const float want[6][3] = {{-1, 3, 3}, {-1, 1, 3}, {3, 1, 3}, {3, 3, 3}, {-1, 3, 3}, {3, 1, 3}};
  // No alpha is set in the record and the top byte comes out as 0xFF. Corner 3's yellow, (1, 1,
  // 0), gives 0xFF00FFFF.
  const uint32_t words[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FFFFu};
  const int order[6] = {0, 1, 2, 3, 0, 2};
  for (int v = 0; v < 6; ++v) {
    SCOPED_TRACE(v);
    // No texture layer is set, so a vertex is 16 bytes: the position and one colour word.
    const uint8_t* at = vertices.data() + 16 * v;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(F32(at + 4 * i), want[v][i], 1e-6f);
    EXPECT_EQ(U32(at + 12), words[order[v]]);
  }
}

TEST(FxQuadBEndToEndTest, AHundredFramesTouchNoHeap) {
  for (uint32_t orient_mode : {1u, 4u}) {
    SCOPED_TRACE(orient_mode);
    qv::test::EffectRecordPlan r = OneQuadB(orient_mode);
    r.words.push_back({396, 2});       // angles
    r.floats.push_back({828, 30.0f});  // turning
    Built b(Plan({r}));
    ASSERT_TRUE(b.created);
    std::vector<uint8_t> vertices(4096, 0);
    // Not named again, but it has to be set up here, before the counter starts, so that its own
    // work is not counted.
    fx_emitter_rig::OneEntryList list(&b);
    // Counting starts only once the emitter, the vertex buffer and the entry list exist; whatever
    // they allocate is outside the claim.
    HeapCounter heap;
    for (int frame = 0; frame < 100; ++frame) fx_emitter_rig::UpdateAndDraw(&b.tree, 0.25f, &vertices);
    // The count has to be read before the next line, which builds a vector and so allocates.
    EXPECT_EQ(heap.Allocations(), 0u);
    EXPECT_NE(vertices, std::vector<uint8_t>(4096, 0)) << "something was drawn";
  }
}

}  // namespace
