// The group node's step tables (lists, record bytes, bindings to the group
// record, the transform selector) and the five group transform steps over
// hand-set update contexts, with the decomposition into scale and
// quaternion.
#include "effect/particle/steps/fx_group_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "effect/particle/emitter/fx_shapes.h"
#include "effect/particle/fx_motion.h"
#include "effect/particle/steps/fx_colour_steps.h"
#include "effect/particle/steps/fx_transform_steps.h"
#include "system/vector_math.h"

namespace {

// A group record with no children: the words and fields the tests set.
struct GroupRecord {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(768, 0);
  void Word(uint32_t at, uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); }
  void Float(uint32_t at, float v) { std::memcpy(bytes.data() + at, &v, 4); }
  void Triple(uint32_t at, float x, float y, float z) {
    Float(at, x);
    Float(at + 4, y);
    Float(at + 8, z);
  }
  const uint8_t* data() const { return bytes.data(); }
};

FxStepBuildContext BuildContext(const GroupRecord& r, uint8_t flag_b = 0) {
  FxStepBuildContext c;
  c.child_list = r.data();
  c.field_cursor = FxNextFieldChild(r.data(), 0);
  c.flag_b = flag_b;
  return c;
}

struct Lists {
  std::array<FxStepFn, 16> birth{}, update{}, draw{};
  FxStepList b, u, d;
  FxStepLists lists;
  explicit Lists(const FxStepCounts& counts) {
    b = {birth.data(), counts.birth};
    u = {update.data(), counts.update};
    d = {draw.data(), counts.draw};
    lists = {&b, &u, &d};
  }
  static std::vector<FxStepFn> Of(const FxStepList& l) { return {l.steps, l.steps + l.count}; }
};

constexpr auto kShape = FxShapeRows<224, 304, 228, 316, 328, 109>();
constexpr auto kPosition = FxPositionRows<340, 560>();
constexpr auto kRotation = FxRotationRows<340, 560>();
constexpr auto kScale = FxScaleRows<340, 560>();
constexpr auto kAlpha = FxAlphaRows<244, 248, 280, 192, 128>();
constexpr auto kColour = FxColourRows<72, 88, 672>();

TEST(FxGroupStepsTest, TablesGiveListsAndRecordBytesInTheGroupsOrder) {
  // Only values of 0 bytes: a shape and the unit scale.
  GroupRecord bare;
  bare.Word(kFxGroupShapeMode, 5);
  bare.Word(kFxGroupScaleMode, 1);
  FxStepBuildContext c = BuildContext(bare);
  EXPECT_EQ(FxGroupRecordSize(&c, bare.data()), 0u);
  FxStepCounts counts;
  FxGroupCountSteps(&counts, &c, bare.data());
  EXPECT_EQ(counts.birth, 1u);
  EXPECT_EQ(counts.update, 2u) << "the unit scale and the transform step";
  EXPECT_EQ(counts.draw, 1u);

  // Every attribute: inheritance 1 (52 bytes), shape 2, scale 18 (12),
  // rotation 3 (36), position 4 (36), alpha 5 (8), colour 1 (12).
  GroupRecord full;
  full.Word(kFxGroupInheritWord, 1);
  full.Word(kFxGroupShapeMode, 2);
  full.Word(kFxGroupScaleMode, 18);
  full.Word(kFxGroupRotationMode, 3);
  full.Word(kFxGroupPositionMode, 4);
  full.Word(kFxGroupAlphaMode, 5);
  full.Word(kFxGroupColourMode, 1);
  full.Word(kFxGroupOrientMode, 2);
  c = BuildContext(full, 1);
  EXPECT_EQ(FxGroupRecordSize(&c, full.data()), 52u + 12 + 36 + 36 + 8 + 12);
  counts = {};
  FxGroupCountSteps(&counts, &c, full.data());
  Lists l(counts);
  FxGroupBuildSteps(&l.lists, &c, full.data());
  const FxStepRow& inherit = kFxInheritRows[0];
  EXPECT_EQ(Lists::Of(l.b),
            (std::vector<FxStepFn>{inherit.birth, kShape[1].birth, kScale[17].birth, kRotation[2].birth,
                                   kPosition[3].birth, kAlpha[4].birth, kColour[0].birth}));
  EXPECT_EQ(Lists::Of(l.u), (std::vector<FxStepFn>{inherit.update, kScale[17].update, kRotation[2].update,
                                                   kPosition[3].update, &FxGroupAxisBillboardXYZ,
                                                   kAlpha[4].update, kColour[0].update}));
  EXPECT_EQ(Lists::Of(l.d), (std::vector<FxStepFn>{inherit.draw, kScale[17].draw, kRotation[2].draw,
                                                   kPosition[3].draw, kAlpha[4].draw, kColour[0].draw}));
}

TEST(FxGroupStepsTest, BirthStepsReadTheGroupRecordsFields) {
  GroupRecord r;
  r.Word(kFxGroupShapeMode, 1);
  r.Float(kFxGroupShapeInnerRatio, 1.0f);
  r.Triple(kFxGroupShapeExtents, 2, 2, 2);
  r.bytes[kFxGroupShapeFlag] = 1;
  r.Word(kFxGroupScaleMode, 16);
  r.Triple(484, 4, 9, 9);  // the scale base; a uniform scale takes x
  r.Word(kFxGroupRotationMode, 1);
  r.Triple(412, 90, 0, 0);
  r.Word(kFxGroupPositionMode, 7);
  r.Triple(340, 1, 2, 3);
  r.Word(kFxGroupAlphaMode, 2);
  r.Float(kFxGroupAlphaBase, 0.25f);
  r.Word(kFxGroupColourMode, 1);
  r.Triple(kFxGroupColourBase, 0.1f, 0.2f, 0.3f);
  FxStepBuildContext bc = BuildContext(r);
  ASSERT_EQ(FxGroupRecordSize(&bc, r.data()), 4u + 12 + 24 + 4 + 12);
  FxStepCounts counts;
  FxGroupCountSteps(&counts, &bc, r.data());
  Lists l(counts);
  FxGroupBuildSteps(&l.lists, &bc, r.data());

  std::array<float, 14> block{};
  FxRandom random;
  FxRandomSeed(&random, 7);
  FxStepContext c;
  FxBeginBirthPass(&c, r.data(), &random, nullptr, nullptr, nullptr, nullptr, nullptr);
  FxBeginBirthParticle(&c, reinterpret_cast<FxParticleRecord*>(block.data()), 0);
  for (FxStepFn step : Lists::Of(l.b)) step(&c);
  EXPECT_EQ(c.cursor, 56u);
  EXPECT_FLOAT_EQ(block[0], 4.0f) << "uniform scale";
  EXPECT_NEAR(block[1], 90 * 0.017453292f, 1e-6f) << "rotation in radians";
  // Position base plus a point on the sphere of radius 2, then the point's
  // direction.
  const float offset[3] = {block[4] - 1, block[5] - 2, block[6] - 3};
  EXPECT_NEAR(std::sqrt(offset[0] * offset[0] + offset[1] * offset[1] + offset[2] * offset[2]), 2.0f, 1e-5f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(block[7 + i], offset[i] / 2, 1e-5f);
  EXPECT_FLOAT_EQ(block[10], 0.25f) << "alpha";
  EXPECT_NEAR(block[11], 0.1f, 1e-6f) << "colour";
  EXPECT_NEAR(block[13], 0.3f, 1e-6f);
}

TEST(FxGroupStepsTest, TheSelectorFollowsOrientModeAndFlagB) {
  struct Case {
    uint32_t orient;
    uint8_t flag;
    uint32_t s;
  };
  const Case cases[] = {{0, 0, 3}, {0, 1, 3}, {2, 0, 4}, {2, 1, 5},
                        {1, 0, 1}, {1, 1, 2}, {7, 0, 1}, {7, 1, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "orientMode " << k.orient << " flag " << int{k.flag});
    EXPECT_EQ(FxGroupTransformSelect(k.orient, k.flag), k.s);
    // The built update list holds the selected step, and only it.
    GroupRecord r;
    r.Word(kFxGroupOrientMode, k.orient);
    FxStepBuildContext c = BuildContext(r, k.flag);
    FxStepCounts counts;
    FxGroupCountSteps(&counts, &c, r.data());
    Lists l(counts);
    FxGroupBuildSteps(&l.lists, &c, r.data());
    EXPECT_EQ(Lists::Of(l.u), std::vector<FxStepFn>{kFxGroupTransformRows[k.s - 1].update});
    EXPECT_EQ(counts.birth + counts.draw, 0u);
  }
}

// An update context with the given angles, scale, parent matrix and parent
// scale, at `position`, seen from `camera`.
struct Transform {
  float angles[3] = {0, 0, 0};
  float parent[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float parent_scale[3] = {1, 1, 1};
  Matrix44 camera;
  FxStepContext c;
  Transform() {
    SetIdentityMatrix(&camera);
    c.angles_ref = angles;
    c.matrix_ref = parent;
    c.scale_ref = parent_scale;
    c.camera = &camera;
  }
  void Scale(float x, float y, float z) {
    c.scale[0] = x;
    c.scale[1] = y;
    c.scale[2] = z;
  }
};

void ExpectFloats(const float* got, std::vector<float> want, float tolerance = 1e-5f) {
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "index " << i;
}

TEST(FxGroupStepsTest, ComposeMultipliesTheScaledLocalRotationByTheParent) {
  for (FxStepFn step : {&FxGroupComposeZXY, &FxGroupComposeXYZ}) {
    Transform t;
    t.Scale(2, 3, 4);
    step(&t.c);
    ExpectFloats(t.c.group_matrix, {2, 0, 0, 0, 3, 0, 0, 0, 4});
    ExpectFloats(t.c.scale, {2, 3, 4});
    ExpectFloats(t.c.group_rotation, {0, 0, 0, 1});
  }
  // A quarter turn about z under a parent scaled by 2 on every axis: the
  // two orders agree for one angle; the quaternion holds minus the sine and
  // the cosine of 45 degrees (rows are images of the axes).
  const float h = std::sqrt(0.5f);
  for (FxStepFn step : {&FxGroupComposeZXY, &FxGroupComposeXYZ}) {
    Transform t;
    t.Scale(1, 1, 1);
    t.angles[2] = 1.5707964f;
    for (float& v : t.parent) v *= 2;
    step(&t.c);
    ExpectFloats(t.c.group_matrix, {0, 2, 0, -2, 0, 0, 0, 0, 2});
    ExpectFloats(t.c.scale, {2, 2, 2});
    ExpectFloats(t.c.group_rotation, {0, 0, -h, h});
  }
  // The two orders differ once z joins x and y.
  Transform zxy, xyz;
  for (Transform* t : {&zxy, &xyz}) {
    t->Scale(1, 1, 1);
    t->angles[0] = 0.5f;
    t->angles[1] = 0.7f;
    t->angles[2] = 0.9f;
  }
  FxGroupComposeZXY(&zxy.c);
  FxGroupComposeXYZ(&xyz.c);
  float rz[9], rx[9];
  FxRotationZXY(0.5f, 0.7f, 0.9f, rz);
  FxRotationXYZ(0.5f, 0.7f, 0.9f, rx);
  ExpectFloats(zxy.c.group_matrix, std::vector<float>(rz, rz + 9));
  ExpectFloats(xyz.c.group_matrix, std::vector<float>(rx, rx + 9));
  float apart = 0;
  for (int i = 0; i < 9; ++i) apart = std::fmax(apart, std::fabs(rz[i] - rx[i]));
  EXPECT_GT(apart, 0.1f);
  // Rz(c) Rx(a) Ry(b) against Rx(a) Ry(b) Rz(c), built from the single
  // rotations.
  float z[9], x[9], y[9];
  FxRotationZXY(0, 0, 0.9f, z);
  FxRotationZXY(0.5f, 0, 0, x);
  FxRotationZXY(0, 0.7f, 0, y);
  auto mul = [](const float* a, const float* b) {
    std::vector<float> m(9, 0.0f);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k) m[3 * i + j] += a[3 * i + k] * b[3 * k + j];
    return m;
  };
  ExpectFloats(rz, mul(mul(z, x).data(), y));
  ExpectFloats(rx, mul(mul(x, y).data(), z));

  // Scale mode 0 leaves the context's scale at 0: zero scale, zero matrix.
  Transform zero;
  FxGroupComposeZXY(&zero.c);
  ExpectFloats(zero.c.group_matrix, std::vector<float>(9, 0.0f), 0.0f);
  ExpectFloats(zero.c.scale, {0, 0, 0}, 0.0f);
}

TEST(FxGroupStepsTest, TheBillboardTakesTheCameraRowsRolledAndScaled) {
  Transform t;
  t.Scale(2, 3, 4);
  t.parent_scale[0] = 0.5f;
  t.parent_scale[1] = 2.0f;
  t.parent_scale[2] = 1.0f;
  t.angles[0] = 1.0f;  // x and y are not used
  t.angles[1] = 2.0f;
  t.angles[2] = 1.5707964f;
  for (float& v : t.parent) v = 7;  // nor is the parent's matrix
  // A camera turned a quarter about y: right (0, 0, -1), up (0, 1, 0),
  // forward (1, 0, 0).
  const float rows[3][3] = {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) t.camera.At(i, j) = rows[i][j];
  }
  FxGroupBillboard(&t.c);
  // Rolled by 90 degrees: row 0 the camera's up, row 1 minus its right;
  // scaled by 2 x 0.5, 3 x 2 and 4 x 1.
  ExpectFloats(t.c.group_matrix, {0, 1, 0, 0, 0, 6, 4, 0, 0});
  ExpectFloats(t.c.scale, {1, 6, 4});
}

TEST(FxGroupStepsTest, TheAxisBillboardTurnsAboutItsMiddleAxisToTheCamera) {
  for (FxStepFn step : {&FxGroupAxisBillboardZXY, &FxGroupAxisBillboardXYZ}) {
    // Middle axis y; the camera on the x axis at 10: side and forward rows
    // turn to face it and keep their lengths.
    Transform t;
    t.Scale(2, 3, 4);
    t.camera.At(3, 0) = 10;
    step(&t.c);
    // d = (-1, 0, 0); e = d x u = (0, 0, -3) -> (0, 0, -1); f = e x u =
    // (3, 0, 0) -> (1, 0, 0).
    ExpectFloats(t.c.group_matrix, {0, 0, -2, 0, 3, 0, 4, 0, 0});
    ExpectFloats(t.c.scale, {2, 3, 4});

    // The middle axis points straight at the camera: rows 0 and 2 become 0.
    Transform at;
    at.Scale(2, 3, 4);
    at.camera.At(3, 1) = 10;
    step(&at.c);
    ExpectFloats(at.c.group_matrix, {0, 0, 0, 0, 3, 0, 0, 0, 0}, 0.0f);
    ExpectFloats(at.c.scale, {0, 3, 0}, 0.0f);

    // A zero middle axis leaves the composed matrix as it is.
    Transform flat;
    flat.Scale(2, 0, 4);
    flat.camera.At(3, 0) = 10;
    step(&flat.c);
    ExpectFloats(flat.c.group_matrix, {2, 0, 0, 0, 0, 0, 0, 0, 4}, 0.0f);
  }
}

TEST(FxGroupStepsTest, TheDecompositionTurnsBackIntoTheNormalisedMatrix) {
  struct Case {
    const char* what;
    std::array<float, 3> angles;  // ZXY, radians
    std::array<float, 3> scale;
    std::vector<float> quaternion;  // empty: not checked
  };
  const float pi = 3.14159265f;
  const std::vector<Case> cases = {
      {"identity (trace branch)", {0, 0, 0}, {1, 1, 1}, {0, 0, 0, 1}},
      {"a turn with scale (trace branch)", {0.3f, -0.4f, 1.1f}, {2, 0.5f, 3}, {}},
      {"half turn about x", {pi, 0, 0}, {1, 1, 1}, {1, 0, 0, 0}},
      {"half turn about y", {0, pi, 0}, {2, 2, 2}, {0, 1, 0, 0}},
      {"half turn about z", {0, 0, pi}, {1, 3, 1}, {0, 0, 1, 0}},
      {"near a half turn about x and y", {pi, 0.2f, 0}, {1, 1, 1}, {}},
      {"three quarter turns", {2.0f, 2.5f, -2.2f}, {1, 1, 1}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    float m[9];
    FxRotationZXY(k.angles[0], k.angles[1], k.angles[2], m);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[3 * i + j] *= k.scale[i];
    }
    float scale[3], q[4];
    FxGroupDecompose(m, scale, q);
    ExpectFloats(scale, {k.scale[0], k.scale[1], k.scale[2]});
    if (!k.quaternion.empty()) ExpectFloats(q, k.quaternion, 1e-4f);
    float back[9];
    const float one[3] = {1, 1, 1};
    FxQuatToMatrix(q, one, back);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(back[i], m[i] / k.scale[i / 3], 1e-4f) << "element " << i;
  }
}

}  // namespace
