/*
 * Checks the position, rotation and scale steps that run when a particle is born, updated and
 * drawn. Step rows are built from offsets into a test record; a Rig supplies that record, one
 * particle's floats and the step context. A step reads and writes the particle's floats at the
 * context's cursor, moves the cursor past its slice and publishes values such as the world
 * position or scale in the context. Since the cursor stays where a step left it, Begin must run
 * before another step uses the same slice.
 */
#include "effect/particle/steps/fx_transform_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "effect/particle/emitter/fx_emitter.h"
#include "support/fx_track_writer.h"

namespace {

using qv::test::EffectKey3;
using qv::test::SameKey3;
using qv::test::TrackBlock;

// The test record: six triples per attribute from 0 (position, rotation,
// scale), six track headers from 216; the one-value scale's six floats at
// 0 and its two tracks at 216; a spare header at 312.
constexpr uint32_t kTriples = 0;
// Three attributes of six 12-byte triples fill 0 to 215, so rotation's triples start at 72 and
// scale's at 144. The headers are 16 bytes apart, two per attribute: position at 216, rotation at
// 248, scale at 280.
constexpr uint32_t kTracks = 216;
constexpr uint32_t kPositionTrack = kTracks;
constexpr uint32_t kScaleTrack = kTracks + 64;
constexpr uint32_t kScaleAddTrack = kTracks + 80;
constexpr auto kPositionRows = FxPositionRows<kTriples, kTracks>();
constexpr auto kRotationRows = FxRotationRows<kTriples, kTracks>();
constexpr auto kScaleRows = FxScaleRows<kTriples, kTracks>();
constexpr auto kScale1Rows = FxScale1Rows<kTriples, kTracks + 64>();

// The context holds pointers to the rig's own arrays, so a copied Rig would still work on the
// original's matrix, origin and floats. Tests build a fresh one instead.
struct Rig {
  TrackBlock data{384};  // headers up to 384, keys after
  std::array<float, 64> record{};
  FxRandom random;
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  float origin[3] = {0, 0, 0};
  // Three different values, so that a step which spreads the first one over all axes can be told
  // from one that copies all three.
  float node_scale[3] = {2, 3, 4};
  FxStepContext c;

  Rig() {
    // A fixed seed makes the draws, and the literal results expected from them, the same on every
    // run.
    FxRandomSeed(&random, 7);
    c.emitter_record = data.base();
    c.random = &random;
    c.matrix_ref = matrix;
    c.position_ref = origin;
    c.scale_ref = node_scale;
    c.time_step = 1.0f;
    Begin();
  }
  // Rewinds to the start of the particle's floats. The floats themselves, the random generator and
  // the other context fields keep their state.
  void Begin() {
    c.record_base = reinterpret_cast<FxParticleRecord*>(record.data());
    c.cursor = 0;
  }
  // The place is a byte offset into the test record, as in the row templates, while At counts
  // floats.
  void Triple(uint32_t at, float x, float y, float z) {
    const float v[3] = {x, y, z};
    std::memcpy(data.mutable_bytes() + at, v, 12);
  }
  // Floats not listed become 0, so nothing is left over from an earlier step. The cursor is not
  // rewound.
  void Set(std::initializer_list<float> values) {
    record.fill(0.0f);
    std::copy(values.begin(), values.end(), record.begin());
  }
  std::array<float, 3> At(int i) const { return {record[i], record[i + 1], record[i + 2]}; }
};

using F3 = std::array<float, 3>;
F3 Of(const float* v) { return {v[0], v[1], v[2]}; }

struct Family {
  const char* name;
  std::span<const FxStepRow> rows;
};

TEST(FxTransformStepsTest, EveryRowsStepsMoveTheCursorByItsBytes) {
  const Family families[] = {{"position", kPositionRows},
                             {"rotation", kRotationRows},
                             {"scale", kScaleRows},
                             {"one-value scale", kScale1Rows}};
  for (const Family& f : families) {
    // Modes count from 1 and rows from 0, so mode v is row v - 1; mode 0 has no row.
    for (uint32_t v = 1; v <= f.rows.size(); ++v) {
      SCOPED_TRACE(std::string(f.name) + " mode " + std::to_string(v));
      const FxStepRow& row = f.rows[v - 1];
      EXPECT_NE(row.update, nullptr);
      EXPECT_NE(row.draw, nullptr);
      // Only a row that owns bytes has something to fill at birth, so a missing birth step and a
      // size of 0 must go together.
      EXPECT_EQ(row.birth == nullptr, row.bytes == 0);
      for (FxStepFn step : {row.birth, row.update, row.draw}) {
        if (step == nullptr) continue;
        // Each step gets its own rig, so the cursor starts at 0 and its end position is exactly
        // the bytes that step passed. If a row's birth, update and draw disagreed, the steps after
        // them would read the wrong slice.
        Rig rig;
        step(&rig.c);
        EXPECT_EQ(rig.c.cursor, row.bytes);
      }
    }
  }
}

TEST(FxTransformStepsTest, ModeZeroAndUnitScaleOwnNoBytes) {
  // The mode word sits at 0 of a record of its own.
  struct Case {
    const char* what;
    std::span<const FxStepRow> rows;
    uint32_t mode;
    FxStepCounts steps;
  };
  const Case cases[] = {
      {"position 0", kPositionRows, 0, {0, 0, 0}},
      {"rotation 0", kRotationRows, 0, {0, 0, 0}},
      {"scale 0", kScaleRows, 0, {0, 0, 0}},
      {"one-value scale 0", kScale1Rows, 0, {0, 0, 0}},
      {"scale 1", kScaleRows, 1, {0, 1, 1}},
      {"scale 15", kScaleRows, 15, {0, 1, 1}},
      {"one-value scale 1", kScale1Rows, 1, {0, 1, 1}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    uint8_t word[4];
    std::memcpy(word, &tc.mode, 4);
    const FxAttribute attribute[] = {FxWordAttribute(0, tc.rows)};
    FxStepBuildContext build;
    FxStepCounts counts;
    // The mode is read from the four bytes of word at offset 0, where the attribute was told to
    // look.
    FxCountSteps(attribute, &counts, &build, word);
    EXPECT_EQ(counts.birth, tc.steps.birth);
    EXPECT_EQ(counts.update, tc.steps.update);
    EXPECT_EQ(counts.draw, tc.steps.draw);
    EXPECT_EQ(FxRecordSize(attribute, &build, word), 0u);
  }
  // Unit scale publishes 1 and the node's scale without touching a record.
  Rig rig;
  kScaleRows[14].update(&rig.c);
  kScaleRows[14].draw(&rig.c);
  EXPECT_EQ(Of(rig.c.scale), (F3{1, 1, 1}));
  EXPECT_EQ(Of(rig.c.particle_scale), (F3{1, 1, 1}));
  // The node's scale is 2, 3, 4, so three 2s mean that its first component is used for every axis.
  EXPECT_EQ(Of(rig.c.node_scale), (F3{2, 2, 2}));
  EXPECT_EQ(rig.c.cursor, 0u);
}

TEST(FxTransformStepsTest, ARangeStepDrawsXYZAfterTheDrawsBeforeIt) {
  Rig rig;
  // Uses up four draws, so the step must carry on from the context's generator; one that reseeded
  // or used its own would miss the values below.
  for (int i = 0; i < 4; ++i) FxRandomNext(&rig.random);
  const float base[3] = {1, 2, 3};
  const float range[3] = {0.5f, 0.5f, 0.5f};
  FxStepPositionRangeInit(&rig.c, base, range);
  // The range reaches both ways from the base: x lands above 1 and z below 3, each by less than
  // 0.5.
  EXPECT_FLOAT_EQ(rig.record[0], 1.2186316f);
  EXPECT_FLOAT_EQ(rig.record[1], 2.1044700f);
  EXPECT_FLOAT_EQ(rig.record[2], 2.9376061f);
  EXPECT_EQ(Of(rig.c.birth_position), rig.At(0));
}

TEST(FxTransformStepsTest, RotationDataInDegreesIsStoredInRadians) {
  Rig rig;
  rig.Triple(72, 90, -180, 0);     // rotation base
  rig.Triple(96, 360, 0, 0);       // angular velocity base
  kRotationRows[1].birth(&rig.c);  // angles, then angular velocity
  EXPECT_FLOAT_EQ(rig.record[0], 1.5707963f);
  EXPECT_FLOAT_EQ(rig.record[1], -3.1415926f);
  EXPECT_FLOAT_EQ(rig.record[3], 6.2831853f);
  // The add curve adds the converted value times the time step.
  rig.data.Add3(kTracks + 48, {SameKey3({1, 0, 0, 0, 0}, 90, 0, 0)});
  rig.Set({0, 0, 0});
  rig.Begin();
  rig.c.time_step = 0.5f;
  kRotationRows[5].update(&rig.c);
  // 90 degrees is 1.5707963 radians, and a time step of 0.5 halves it. The published angles are a
  // pointer into the particle's floats, not a copy.
  EXPECT_FLOAT_EQ(rig.record[0], 0.7853981f);
  EXPECT_EQ(rig.c.angles_ref, rig.record.data());
}

TEST(FxTransformStepsTest, ANegativeScaleIsStoredAsZeroWhileRatesKeepTheirSign) {
  Rig rig;
  // A range draw of -1 for the value, -2 for the rate, -3 for the
  // acceleration (ranges 0).
  rig.Triple(144, -1, -1, -1);
  // Scale's triples start at 144 with base and range in turn, so the rate's base is the third
  // triple, at 168, and the acceleration's the fifth, at 192.
  rig.Triple(168, -2, -2, -2);
  rig.Triple(192, -3, -3, -3);
  kScaleRows[3].birth(&rig.c);
  EXPECT_EQ(rig.At(0), (F3{0, 0, 0}));
  EXPECT_EQ(rig.At(3), (F3{-2, -2, -2}));
  EXPECT_EQ(rig.At(6), (F3{-3, -3, -3}));
  rig.Begin();
  FxStepRangeVelAccInit1(&rig.c, -1, 0, -2, 0, -3, 0);
  EXPECT_EQ(rig.At(0), (F3{0, -2, -3}));

  // A curve.
  rig.data.Add3(kScaleTrack, {SameKey3({1, 0, 0, 0, 0}, -5, 2, -5)});
  rig.Begin();
  kScaleRows[4].update(&rig.c);
  EXPECT_EQ(rig.At(0), (F3{0, 2, 0}));
  EXPECT_EQ(Of(rig.c.scale), (F3{0, 2, 0}));

  // A random curve over an empty track: the clamped offsets alone.
  rig.data.Add3(kTracks + 96, {});
  const float ones[3] = {1, 1, 1};
  float offsets[3];
  // The expected offsets come from the evaluator itself, with the seed the step would use for this
  // particle, so the step may differ from them only by the clamp.
  FxEvalCurveRandom3(rig.data.track(kTracks + 96), offsets, 0.0f, FxParticleCurveSeed(&rig.c), ones);
  rig.Begin();
  FxStepScaleCurveRandInit(&rig.c, rig.data.track(kTracks + 96), ones);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rig.record[i], offsets[i] < 0 ? 0.0f : offsets[i]) << i;

  // An add curve.
  rig.data.Add3(kScaleAddTrack, {SameKey3({1, 0, 0, 0, 0}, -10, 1, -10)});
  // Per axis, 1 - 10 falls below 0 and is stored as 0, while 1 + 1 gives 2.
  rig.Set({1, 1, 1});
  rig.Begin();
  kScaleRows[6].update(&rig.c);
  EXPECT_EQ(rig.At(0), (F3{0, 2, 0}));

  // An integration: 0 from the fall on, until the rate turns.
  rig.Set({1, 1, 1, -3, -3, -3});
  for (int pass = 0; pass < 2; ++pass) {
    rig.Begin();
    kScaleRows[2].update(&rig.c);
    EXPECT_EQ(rig.At(0), (F3{0, 0, 0}));
    EXPECT_EQ(rig.At(3), (F3{-3, -3, -3}));
  }
  rig.record[3] = 2.0f;
  rig.Begin();
  kScaleRows[2].update(&rig.c);
  EXPECT_EQ(rig.At(0), (F3{2, 0, 0}));

  // The uniform value.
  rig.Set({1, -3});
  rig.Begin();
  kScaleRows[16].update(&rig.c);
  EXPECT_EQ(rig.record[0], 0.0f);
  EXPECT_EQ(rig.record[1], -3.0f);
  EXPECT_EQ(Of(rig.c.scale), (F3{0, 0, 0}));
}

TEST(FxTransformStepsTest, PositionsArePublishedInTheWorld) {
  Rig rig;
  // The matrix is applied with the position as a row vector: x = 2 x -2 + 10 = 6, y = 1 x 2 = 2, z
  // = 3 x 2 = 6. Applied the other way round, x would be 14.
  const float m[9] = {0, 2, 0, -2, 0, 0, 0, 0, 2};
  const float t[3] = {10, 0, 0};
  rig.c.matrix_ref = m;
  rig.c.position_ref = t;
  rig.Set({1, 2, 3});
  FxStepPositionToWorld(&rig.c);
  EXPECT_EQ(Of(rig.c.world_position), (F3{6, 2, 6}));
  // A curve position is the track's value plus the stored origin.
  rig.data.Add3(kPositionTrack, {SameKey3({1, 0, 0, 0, 0}, 1, 1, 1)});
  // The origin sits in floats 3 to 5. The track's 1, 1, 1 plus 0, 1, 2 gives 1, 2, 3, the point
  // used above, while the stored position stays without the origin.
  rig.Set({0, 0, 0, 0, 1, 2});
  rig.Begin();
  kPositionRows[4].update(&rig.c);
  EXPECT_EQ(rig.At(0), (F3{1, 1, 1}));
  EXPECT_EQ(Of(rig.c.world_position), (F3{6, 2, 6}));
}

TEST(FxTransformStepsTest, IntegrationHalfStepsAndGatedFullSteps) {
  struct Case {
    const char* what;
    FxStepFn step;
    F3 position;
    F3 velocity;
  };
  // From rest with acceleration -2 and time step 1, the half-step form moves by half of it, to -1.
  // The gated form applies the whole rate change first and moves to -2. Both end at rate -2.
  const Case cases[] = {
      {"half steps", FxStepPositionIntegrateAcc, {0, -1, 0}, {0, -2, 0}},
      {"gated", FxStepPositionIntegrateAccGated, {0, -2, 0}, {0, -2, 0}},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    Rig rig;
    rig.Set({0, 0, 0, 0, 0, 0, 0, -2, 0});
    tc.step(&rig.c);
    EXPECT_EQ(rig.At(0), tc.position);
    EXPECT_EQ(rig.At(3), tc.velocity);
    EXPECT_EQ(Of(rig.c.velocity), tc.velocity);
    EXPECT_EQ(rig.c.velocity_ref, rig.record.data() + 3);
    EXPECT_EQ(Of(rig.c.world_position), tc.position);
  }
  // Uniform scale: value 1, rate 0, acceleration 2.
  Rig rig;
  rig.Set({1, 0, 2});
  FxStepUniformScaleIntegrateAcc(&rig.c);
  // Half steps again: 1 + 2 / 2 = 2, where a full step would give 3.
  EXPECT_EQ(rig.record[0], 2.0f);
  EXPECT_EQ(rig.record[1], 2.0f);
  EXPECT_EQ(Of(rig.c.scale), (F3{2, 2, 2}));
}

TEST(FxTransformStepsTest, GatedStepsPublishTheBirthValueOnAFirstUpdate) {
  struct Case {
    const char* what;
    FxStepFn step;
    int published;   // 0 world position, 1 angles, 2 scale
    bool one_value;  // a slice of value, rate, acceleration floats
  };
  const Case cases[] = {
      {"position, rate", FxStepPositionIntegrateVelGated, 0, false},
      {"position, acceleration", FxStepPositionIntegrateAccGated, 0, false},
      {"rotation, rate", FxStepRotationIntegrateVelGated, 1, false},
      {"rotation, acceleration", FxStepRotationIntegrateAccGated, 1, false},
      {"scale, rate", FxStepScaleIntegrateVelGated, 2, false},
      {"scale, acceleration", FxStepScaleIntegrateAccGated, 2, false},
      {"uniform scale, rate", FxStepUniformScaleIntegrateVelGated, 2, true},
      {"uniform scale, acceleration", FxStepUniformScaleIntegrateAccGated, 2, true},
      {"one-value scale, rate", FxStepUniformScaleIntegrateVelGatedB, 2, true},
      {"one-value scale, acceleration", FxStepUniformScaleIntegrateAccGatedB, 2, true},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    Rig rig;
    const bool one = tc.one_value;
    if (one) {
      // Rates and accelerations are nonzero so that the later update must change the floats; with
      // zeros the last check couldn't tell integrating from waiting.
      rig.Set({3, 5, 7});
    } else {
      rig.Set({3, 4, 5, 1, 1, 1, 2, 2, 2});
    }
    const std::array<float, 64> before = rig.record;
    rig.c.first_update = 1;
    tc.step(&rig.c);
    EXPECT_EQ(rig.record, before);
    const F3 want = one ? F3{3, 3, 3} : F3{3, 4, 5};
    // Gathered after the step has run, because angles_ref is a pointer that the step itself sets.
    const float* published[] = {rig.c.world_position, rig.c.angles_ref, rig.c.scale};
    EXPECT_EQ(Of(published[tc.published]), want);
    // The next update integrates.
    rig.Begin();
    rig.c.first_update = 0;
    tc.step(&rig.c);
    EXPECT_NE(rig.record, before);
  }
}

TEST(FxTransformStepsTest, LifeStepsSampleTimeZeroUntilTheFirstTimeUnitHasPassed) {
  Rig rig;
  rig.data.Add3(kScaleTrack, {SameKey3({1, 0, 0, 0, 0}, 0, 0, 0), SameKey3({1, 0, 0, 10, 1}, 10, 10, 10)});
  FxParticle header;
  header.life = 40000;
  // Kept at 0.5 throughout, so a sampled curve gives 5, halfway from 0 to 10. Age 30000 of life
  // 40000 also gives 5 rather than 7.5, since the age only decides whether this value is used.
  rig.c.normalized_age = 0.5f;
  struct Case {
    int32_t age;
    bool has_header;
    float want;
  };
  // The limit is exclusive: age 10000 still samples time 0 and 10001 is the first to follow the
  // curve. Without a header the step stays at time 0.
  const Case cases[] = {
      {0, true, 0}, {10000, true, 0}, {10001, true, 5}, {30000, true, 5}, {30000, false, 0}};
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.age);
    header.age = tc.age;
    rig.c.header = tc.has_header ? &header : nullptr;
    rig.Begin();
    FxStepScaleCurveLife(&rig.c, rig.data.track(kScaleTrack));
    EXPECT_FLOAT_EQ(rig.record[0], tc.want);
    rig.Begin();
    FxStepUniformScaleXCurveLife(&rig.c, rig.data.track(kScaleTrack));
    EXPECT_FLOAT_EQ(rig.record[0], tc.want);
  }
  // The plain form samples the normalized age from the start.
  header.age = 0;
  rig.Begin();
  FxStepScaleCurve(&rig.c, rig.data.track(kScaleTrack));
  EXPECT_FLOAT_EQ(rig.record[0], 5.0f);
}

TEST(FxTransformStepsTest, ARandomCurveIsFixedPerRecordSlotAndDiffersBetweenSlots) {
  Rig rig;
  const EffectKey3 zero = SameKey3({1, 0, 0, 0, 0}, 0, 0, 0);
  rig.data.Add3(kPositionTrack, {zero, SameKey3({1, 0, 0, 0, 1}, 0, 0, 0)});
  rig.Triple(12, 1, 1, 1);  // position range: the keys' amplitude
  std::array<float, 6 * 4> block{};
  rig.c.record_block = reinterpret_cast<FxParticleRecord*>(block.data());
  // Births a particle in a slot of the block, which has room for slots 0 to 3, and returns its
  // position. The keys are all 0, so the position is the seeded offset alone.
  auto born = [&](uint32_t slot) {
    rig.c.record_base = reinterpret_cast<FxParticleRecord*>(block.data() + 6 * slot);
    rig.c.cursor = 0;
    kPositionRows[5].birth(&rig.c);
    return F3{block[6 * slot], block[6 * slot + 1], block[6 * slot + 2]};
  };
  const F3 first = born(1);
  EXPECT_NE(first, (F3{0, 0, 0}));
  EXPECT_NE(born(2), first);
  EXPECT_EQ(born(1), first) << "a particle reborn into the slot";
  // The last birth was in slot 1, so record_base is 24 bytes past record_block, and that distance
  // is the particle's number in the seed.
  EXPECT_EQ(FxParticleCurveSeed(&rig.c).particle, 24u) << "slot 1, records of 24 bytes";
  // The update pass follows the same curve.
  rig.c.record_base = reinterpret_cast<FxParticleRecord*>(block.data() + 6);
  rig.c.cursor = 0;
  // Age 0 falls on the first key, the same point of the curve that birth sampled, so the two
  // results must be identical.
  rig.c.normalized_age = 0.0f;
  kPositionRows[5].update(&rig.c);
  EXPECT_EQ((F3{block[6], block[7], block[8]}), first);
}

}  // namespace
