// Frame callbacks and their selection, transform inheritance through the
// three lists, the scaled quaternion matrix and the integrators.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/fx_frame.h"
#include "effect/particle/fx_motion.h"
#include "effect/particle/steps/fx_steps.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_tree.h"

namespace {

using Mat = std::array<float, 9>;

// Copies the nine floats by value. The inheritance test needs that because the update and draw
// contexts point at the same matrix memory, so comparing through the two pointers alone would not
// reveal a rewrite.
Mat Read9(const float* m) {
  Mat out;
  std::memcpy(out.data(), m, sizeof(float) * 9);
  return out;
}

// The tolerance absorbs rounding: with z = w = 0.7071068, a diagonal term such as 1 - 2zz comes
// out as a tiny residue and not exactly 0.
void ExpectNear9(const float* m, const Mat& expected) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(m[i], expected[i], 1e-5f) << "element " << i;
}

// ASSERT_NE returns from this helper only. It protects the three reads below, but the calling test
// carries on after a null pointer.
void ExpectTriple(const float* v, float x, float y, float z) {
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v[0], x);
  EXPECT_FLOAT_EQ(v[1], y);
  EXPECT_FLOAT_EQ(v[2], z);
}

// A record of `type` (zeroed) with its three inheritance words set.
std::vector<uint8_t> RecordWith(uint32_t at0, uint32_t m0, uint32_t m1, uint32_t m2) {
  // The buffer must reach at least 12 bytes past `at0`, since the three words are written side by
  // side from there. The largest literal offset used here is 600.
  std::vector<uint8_t> r(2048, 0);
  const uint32_t words[3] = {m0, m1, m2};
  std::memcpy(r.data() + at0, words, sizeof words);
  return r;
}

TEST(FxFrameTest, BirthFrameIsEmptyOnlyForWords011AndThenFillsTheIdentity) {
  struct Kind {
    const char* name;
    // Byte offset of the first of the three inheritance words in this kind of record.
    uint32_t at;
    FxBirthFrameFn (*a)(const uint8_t*);
    FxBirthFrameFn (*b)(const uint8_t*);
  };
  const Kind kinds[] = {
      {"group", kFxGroupInheritMode0, &FxGroupSelectBirthFrameA, &FxGroupSelectBirthFrameB},
      {"model and trail", 568, &FxModelTrailSelectBirthFrameA, &FxModelTrailSelectBirthFrameB},
      {"quad A", 504, &FxQuadASelectBirthFrameA, &FxQuadASelectBirthFrameB},
      {"quad B", 600, &FxQuadBSelectBirthFrameA, &FxQuadBSelectBirthFrameB},
      {"point", 304, &FxPointSelectBirthFrameA, &FxPointSelectBirthFrameB},
  };
  // These triples probe each word around 0, 1, 1: {1, 1, 1} changes only the first, {0, 0, 1} only
  // the second and {0, 1, 0} only the third. {0, 1, 2} shows that the third must equal 1, not
  // merely be nonzero.
  const std::array<uint32_t, 3> others[] = {{0, 0, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}, {0, 1, 2}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> r = RecordWith(k.at, 0, 1, 1);
    EXPECT_EQ(k.a(r.data()), &FxEmptyBirthFrame);
    EXPECT_EQ(k.b(r.data()), &FxEmptyBirthFrame);
    for (const auto& w : others) {
      r = RecordWith(k.at, w[0], w[1], w[2]);
      EXPECT_EQ(k.a(r.data()), &FxParentChainTransform);
      EXPECT_EQ(k.b(r.data()), &FxCopySourceTransform);
    }
  }

  // The nines make an output that the callback failed to write show up, as neither 0 nor 1 could
  // be left over from them.
  float position[3] = {9, 9, 9};
  float rotation[4] = {9, 9, 9, 9};
  float scale[3] = {9, 9, 9};
  FxEmptyBirthFrame(position, rotation, scale, nullptr, nullptr);
  ExpectTriple(position, 0, 0, 0);
  EXPECT_EQ(std::vector<float>(rotation, rotation + 4), (std::vector<float>{0, 0, 0, 1}));
  ExpectTriple(scale, 1, 1, 1);
}

TEST(FxFrameTest, CopySourceTransformTakesTheInstanceRootsTransform) {
  FxRootNode root;
  const float s[3] = {2, 3, 4};
  // The squares add up to 0.95, so this is not a unit quaternion. The exact comparison below would
  // therefore also fail if the copy normalised it.
  const float q[4] = {0.1f, 0.2f, 0.3f, 0.9f};
  const float t[3] = {5, 6, 7};
  std::memcpy(root.scale, s, sizeof s);
  std::memcpy(root.rotation, q, sizeof q);
  std::memcpy(root.translation, t, sizeof t);
  float position[3] = {9, 9, 9};
  float rotation[4] = {9, 9, 9, 9};
  float scale[3] = {9, 9, 9};
  FxCopySourceTransform(position, rotation, scale, nullptr, &root);
  ExpectTriple(position, 5, 6, 7);
  EXPECT_EQ(std::vector<float>(rotation, rotation + 4), std::vector<float>(q, q + 4));
  ExpectTriple(scale, 2, 3, 4);
  // No parent: nothing written.
  FxCopySourceTransform(position, rotation, scale, nullptr, nullptr);
  // Both callbacks get a null last argument and must leave the arrays alone. The position from the
  // earlier copy is what would reveal a write.
  FxParentChainTransform(position, rotation, scale, nullptr, nullptr);
  ExpectTriple(position, 5, 6, 7);
}

TEST(FxFrameTest, UpdateFrameBySelectorWords) {
  const float g = 2.0f;
  const float parent_scale[3] = {2, 3, 4};
  const float parent_rotation[4] = {0, 0, 0.7071068f, 0.7071068f};
  // This is no scaled rotation, so it cannot be mistaken for a matrix that a callback built from
  // the scale and rotation above.
  const float parent_matrix[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    // The second and third inheritance words. With r = 0 or 1, k = 0 scales by `g`; with r = 0, k
    // = 1 scales by the parent's three factors. r = 1 with k = 0 brings in the parent's rotation:
    // -2zw is -1, times 2 gives the -2 in element 1. The remaining pairs in the table hand back
    // the parent's matrix.
    uint32_t r, k;
    bool parents_own;
    Mat expected;
  };
  const Case cases[] = {
      {0, 0, false, {2, 0, 0, 0, 2, 0, 0, 0, 2}},
      {0, 1, false, {2, 0, 0, 0, 3, 0, 0, 0, 4}},
      {1, 0, false, {0, -2, 0, 2, 0, 0, 0, 0, 2}},
      {0, 2, true, {}},
      {1, 1, true, {}},
      {2, 0, true, {}},
      {5, 1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "r " << c.r << " k " << c.k);
    // The quad record's words, and the group's, pick the same callback.
    std::vector<uint8_t> quad = RecordWith(kFxQuadAInheritMode0, 7, c.r, c.k);
    // The first word is 7 in each case, while the chosen callback changes with the other two.
    std::vector<uint8_t> group = RecordWith(kFxGroupInheritMode0, 7, c.r, c.k);
    const FxUpdateFrameFn fn = FxQuadASelectUpdateFrame(quad.data());
    EXPECT_EQ(FxGroupSelectUpdateFrame(group.data()), fn);
    float out[9] = {};
    const float* m = fn(out, g, parent_scale, parent_rotation, parent_matrix);
    if (c.parents_own) {
      // Compares addresses, so returning a copy of the parent's matrix would fail. Callers must
      // use the returned pointer and not assume that `out` was filled.
      EXPECT_EQ(m, parent_matrix);
    } else {
      EXPECT_EQ(m, out);
      ExpectNear9(m, c.expected);
    }
  }
}

TEST(FxMotionTest, QuaternionMatrixIsScaledAndNotNormalised) {
  const float one[3] = {1, 1, 1};
  const float s[3] = {2, 3, 4};
  const float identity[4] = {0, 0, 0, 1};
  // With all products zero the diagonal stays at 1 - 0 and is then scaled, so a zero quaternion
  // acts as no rotation. The inheritance test below uses one as its identity rotation.
  const float zero[4] = {0, 0, 0, 0};
  const float doubled[4] = {0, 0, 0, 2};  // not normalised: (1 - 0) stays on the diagonal
  float m[9];
  FxQuatToMatrix(identity, one, m);
  ExpectNear9(m, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  FxQuatToMatrix(zero, s, m);
  ExpectNear9(m, {2, 0, 0, 0, 3, 0, 0, 0, 4});
  // A formula that built the diagonal from w * w would give 8, 12, 16 here, since w is 2.
  FxQuatToMatrix(doubled, s, m);
  ExpectNear9(m, {2, 0, 0, 0, 3, 0, 0, 0, 4});
  // x = 1 makes 1 - 2xx equal to -1 for the y and z axes, which turns the scales 3 and 4 into -3
  // and -4.
  const float half_turn_x[4] = {1, 0, 0, 0};
  FxQuatToMatrix(half_turn_x, s, m);
  ExpectNear9(m, {2, 0, 0, 0, -3, 0, 0, 0, -4});
}

// With an acceleration of -2 and a step of 1, both integrators end at velocity -2. Half steps move
// the position by the mean of the old and new velocity, (0 - 2) / 2 = -1, while the full step
// moves it by the new velocity, -2. The gated form leaves both at 0 on the first update.
TEST(FxMotionTest, IntegratorsHalfStepAndGatedFullStep) {
  struct Case {
    const char* what;
    void (*integrate)(float*, float*, const float*, const FxStepContext*);
    bool first_update;
    std::array<float, 3> velocity, position;
  };
  const Case cases[] = {
      {"half steps", &FxIntegrateVelocity, false, {0, -2, 0}, {0, -1, 0}},
      {"half steps ignore the first-update flag", &FxIntegrateVelocity, true, {0, -2, 0}, {0, -1, 0}},
      {"gated, full step", &FxIntegrateVelocityGated, false, {0, -2, 0}, {0, -2, 0}},
      {"gated, first update", &FxIntegrateVelocityGated, true, {0, 0, 0}, {0, 0, 0}},
  };
  const float acceleration[3] = {0, -2, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxStepContext context;
    context.time_step = 1.0f;
    context.first_update = c.first_update ? 1 : 0;
    float velocity[3] = {0, 0, 0};
    float position[3] = {0, 0, 0};
    c.integrate(position, velocity, acceleration, &context);
    ExpectTriple(velocity, c.velocity[0], c.velocity[1], c.velocity[2]);
    ExpectTriple(position, c.position[0], c.position[1], c.position[2]);
  }

  FxStepContext context;
  context.time_step = 0.5f;
  const float velocity[3] = {2, 4, -6};
  float position[3] = {1, 1, 1};
  FxIntegratePosition(position, velocity, &context);
  // Each axis gains velocity times 0.5: 1 + 1, 1 + 2 and 1 - 3.
  ExpectTriple(position, 2, 3, -2);
  context.first_update = 1;
  FxIntegratePositionGated(position, velocity, &context);
  // The gated call left the position alone because the first-update flag was set. Once the flag is
  // cleared below, the same call adds 1, 2 and -3.
  ExpectTriple(position, 2, 3, -2);
  context.first_update = 0;
  FxIntegratePositionGated(position, velocity, &context);
  ExpectTriple(position, 3, 5, -5);
}

// A particle born while the emitter stood at (1, 2, 3) with rotation
// (0, 0, 0, 1) and scale (2, 3, 4), updated and drawn after the emitter
// moved to (5, 5, 5), turned a quarter about z and shrank to (1, 1, 1).
TEST(FxMotionTest, InheritanceCapturesAndRedirectsAcrossTheThreeLists) {
  const float birth_position[3] = {1, 2, 3};
  const float birth_rotation[4] = {0, 0, 0, 1};
  const float birth_scale[3] = {2, 3, 4};
  const float live_position[3] = {5, 5, 5};
  const float live_rotation[4] = {0, 0, 0.7071068f, 0.7071068f};
  const float live_scale[3] = {1, 1, 1};
  const float live_matrix[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  // Must differ from 1 and 2. The draw checks below use the first scale component to tell the
  // global, live and captured sources apart.
  const float global = 0.5f;
  const float zero_quaternion[4] = {0, 0, 0, 0};

  struct Case {
    uint32_t v;
    // The size is the sum of what the value keeps: 12 bytes for a position, 12 for a scale, 16 for
    // a rotation and 36 for a matrix. Value 13 keeps all four, 12 + 12 + 16 + 36 = 76, and value 5
    // keeps a scale and a matrix, 12 + 36 = 48.
    uint32_t bytes;
    std::array<float, 3> position, scale;
    enum Rotation { kLive, kCaptured, kNone } rotation;
    // kEmitters means the live matrix is used by address. kIdentity comes from the captured
    // rotation with the live scale of 1, and kDiagonal carries the captured scale 2, 3, 4.
    enum Matrix { kEmitters, kIdentity, kDiagonal } matrix;
  };
  const Case cases[] = {
      {1, 52, {5, 5, 5}, {1, 1, 1}, Case::kCaptured, Case::kIdentity},
      {2, 0, {5, 5, 5}, {1, 1, 1}, Case::kNone, Case::kEmitters},
      {5, 48, {5, 5, 5}, {2, 3, 4}, Case::kNone, Case::kDiagonal},
      {9, 12, {1, 2, 3}, {1, 1, 1}, Case::kLive, Case::kEmitters},
      {13, 76, {1, 2, 3}, {2, 3, 4}, Case::kCaptured, Case::kDiagonal},
      {14, 60, {1, 2, 3}, {2, 3, 4}, Case::kNone, Case::kDiagonal},
      {17, 12, {1, 2, 3}, {global, global, global}, Case::kNone, Case::kEmitters},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    // Values count from 1 and rows from 0.
    const FxStepRow& row = kFxInheritRows[c.v - 1];
    EXPECT_EQ(row.bytes, c.bytes);
    EXPECT_EQ(FxInheritBlockBytes(c.v), c.bytes);
    ASSERT_NE(row.update, nullptr);
    ASSERT_NE(row.draw, nullptr);
    EXPECT_EQ(row.birth == nullptr, c.bytes == 0) << "only values that capture have a birth step";

    // Must hold the largest block tested, 76 bytes. The 0xCD fill keeps parts that no step wrote
    // from passing as zeros.
    alignas(16) uint8_t record[96];
    std::memset(record, 0xCD, sizeof record);
    FxStepContext birth;
    birth.record_base = record;
    birth.source_position = birth_position;
    birth.source_rotation = birth_rotation;
    birth.source_scale = birth_scale;
    if (row.birth != nullptr) row.birth(&birth);
    // Without a birth step the cursor stays at 0, which matches a block of 0 bytes. The three
    // lists have to advance by the same amount, or a later step would read its data from the wrong
    // offset.
    EXPECT_EQ(birth.cursor, c.bytes);

    FxStepContext update;
    update.record_base = record;
    update.identity_rotation = zero_quaternion;
    // The update context holds the global scale by value, whereas the draw context below takes a
    // pointer to it.
    for (float& g : update.global_scale) g = global;
    FxSetCycleFrame(&update, live_position, live_rotation, live_scale, live_matrix);
    row.update(&update);
    EXPECT_EQ(update.cursor, c.bytes);
    ExpectTriple(update.position_ref, c.position[0], c.position[1], c.position[2]);
    ExpectTriple(update.scale_ref, c.scale[0], c.scale[1], c.scale[2]);
    const float* rotation = c.rotation == Case::kLive       ? live_rotation
                            : c.rotation == Case::kCaptured ? birth_rotation
                                                            : zero_quaternion;
    EXPECT_EQ(std::vector<float>(update.rotation_ref, update.rotation_ref + 4),
              std::vector<float>(rotation, rotation + 4));
    if (c.rotation == Case::kNone) {
      EXPECT_EQ(update.rotation_ref, zero_quaternion);
    }
    switch (c.matrix) {
      case Case::kEmitters:
        EXPECT_EQ(update.matrix_ref, live_matrix);
        break;
      case Case::kIdentity:
        ExpectNear9(update.matrix_ref, {1, 0, 0, 0, 1, 0, 0, 0, 1});
        break;
      case Case::kDiagonal:
        ExpectNear9(update.matrix_ref, {2, 0, 0, 0, 3, 0, 0, 0, 4});
        break;
    }
    const Mat built = Read9(update.matrix_ref);

    // The draw step points at what the update built and computes nothing,
    // even when the emitter's frame changed since.
    const float draw_scale[3] = {7, 7, 7};
    const float other_matrix[9] = {3, 3, 3, 3, 3, 3, 3, 3, 3};
    FxStepContext draw;
    draw.record_base = record;
    draw.identity_rotation = zero_quaternion;
    const float global_triple[3] = {global, global, global};
    draw.global_scale_ref = global_triple;
    // The scale is changed for each case, but the matrix only where the update built its own. A
    // value that uses the emitter's matrix reads it live, so it must get the same pointer for the
    // address comparison below to hold.
    FxSetCycleFrame(&draw, live_position, live_rotation, draw_scale,
                    c.matrix == Case::kEmitters ? live_matrix : other_matrix);
    row.draw(&draw);
    EXPECT_EQ(draw.cursor, c.bytes);
    ExpectTriple(draw.position_ref, c.position[0], c.position[1], c.position[2]);
    if (c.scale[0] == global) {
      EXPECT_EQ(draw.scale_ref, global_triple);
    }
    if (c.scale[0] == 1) {
      EXPECT_EQ(draw.scale_ref, draw_scale) << "live";
    }
    if (c.scale[0] == 2) {
      // The captured scale lives in the record, so both contexts must end up at the same address
      // inside it.
      EXPECT_EQ(draw.scale_ref, update.scale_ref) << "captured";
    }
    EXPECT_EQ(draw.rotation_ref, c.rotation == Case::kLive ? live_rotation : update.rotation_ref);
    EXPECT_EQ(draw.matrix_ref, update.matrix_ref);
    EXPECT_EQ(Read9(draw.matrix_ref), built);
  }
}

// Values that capture the same parts give the same block, and every value
// that owns bytes has a step in each list.
TEST(FxMotionTest, EveryValueKeepsTheThreeCursorsInStep) {
  const uint32_t bytes[17] = {52, 0, 48, 64, 48, 0, 52, 0, 12, 64, 12, 60, 76, 60, 12, 64, 12};
  for (uint32_t v = 1; v <= 17; ++v) {
    SCOPED_TRACE(v);
    const FxStepRow& row = kFxInheritRows[v - 1];
    EXPECT_EQ(row.bytes, bytes[v - 1]);
    // These three are the values whose size in the table above is 0: they capture nothing and need
    // no birth step.
    EXPECT_EQ(row.birth == nullptr, v == 2 || v == 6 || v == 8);
    const FxAttribute attribute = FxInheritAttribute(kFxQuadAMatrixMode);
    // The attribute lookup must return the shared row itself, not an equal copy.
    EXPECT_EQ(FxAttributeRow(attribute, v), &row);
  }
  // Valid values are 1 to 17. On either side of that range the size is 0, and for 18 the row
  // lookup gives null.
  EXPECT_EQ(FxInheritBlockBytes(0), 0u);
  EXPECT_EQ(FxInheritBlockBytes(18), 0u);
  EXPECT_EQ(FxAttributeRow(FxInheritAttribute(kFxQuadAMatrixMode), 18), nullptr);
}

}  // namespace
