// The alpha, colour and texture colour-scale steps over hand-set step
// contexts and a small record of their fields.
#include "effect/particle/steps/fx_colour_steps.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <span>
#include <string>

#include "effect/fx_step_rig.h"
#include "effect/particle/steps/fx_transform_steps.h"
#include "support/fx_track_writer.h"

namespace {

using qv::test::SameKey3;
using qv::test::TrackBlock;

// The test record's fields.
constexpr uint32_t kAlphaBase = 0;
// Byte offsets into the record, passed as template arguments so the steps read these very fields.
// Colours stand 16 apart, room for their three floats.
constexpr uint32_t kAlphaRange = 4;
constexpr uint32_t kPhaseRange = 8;
constexpr uint32_t kLifeBase = 12;
constexpr uint32_t kColourBase = 16;
constexpr uint32_t kColourRange = 32;
constexpr uint32_t kTexColourBase = 48;
constexpr uint32_t kTexColourRange = 64;
constexpr uint32_t kTexAlphaBase = 80;
constexpr uint32_t kTexAlphaRange = 84;
constexpr uint32_t kAlphaTrack = 96;
constexpr uint32_t kColourTrack = 112;
constexpr uint32_t kTexColourTrack = 128;
constexpr uint32_t kTexAlphaTrack = 144;
constexpr uint32_t kModeWord = 160;

// Rows are indexed by mode minus one, since mode 0 has no row: kAlphaRows[0] is mode 1 and
// kAlphaRows[4] is mode 5.
constexpr auto kAlphaRows = FxAlphaRows<kAlphaBase, kAlphaRange, kAlphaTrack, kPhaseRange, kLifeBase>();
constexpr auto kColourRows = FxColourRows<kColourBase, kColourRange, kColourTrack>();
// The last argument picks the texture layer, here 1; the tests use layer 0 to show that the other
// layer is left alone.
constexpr auto kTexColourRows = FxTexColourRows<kTexColourBase, kTexColourRange, kTexColourTrack, 1>();
constexpr auto kTexAlphaRows = FxTexAlphaRows<kTexAlphaBase, kTexAlphaRange, kTexAlphaTrack, 1>();

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A step moves the cursor past its own bytes, so the tests call Begin before each further step
// that is to work on the same record from its start.
struct Rig : FxStepRig {
  Rig() : FxStepRig(256, 11) {}
  void PutU(uint32_t at, uint32_t v) { std::memcpy(data.mutable_bytes() + at, &v, 4); }
  std::array<float, 3> At3() const { return {record[0], record[1], record[2]}; }
  // A one-component track that holds `value` at every time.
  void Flat1(uint32_t at, float value) { data.Add1(at, {{1, 0, 0, value, 0}}); }
};

using F3 = std::array<float, 3>;
F3 Of(const float* v) { return {v[0], v[1], v[2]}; }

TEST(FxColourStepsTest, EveryRowsStepsMoveTheCursorByItsBytes) {
  struct Family {
    const char* name;
    std::span<const FxStepRow> rows;
  };
  const Family families[] = {{"alpha", kAlphaRows},
                             {"colour", kColourRows},
                             {"texture colour", kTexColourRows},
                             {"texture alpha", kTexAlphaRows},
                             {"alpha inheritance", kFxAlphaInheritRows}};
  for (const Family& f : families) {
    for (uint32_t v = 1; v <= f.rows.size(); ++v) {
      SCOPED_TRACE(std::string(f.name) + " mode " + std::to_string(v));
      const FxStepRow& row = f.rows[v - 1];
      // A null step means the mode has nothing to do at that stage. Each step gets a rig of its
      // own, so the cursor starts from 0 and ends at the row's size.
      for (FxStepFn step : {row.birth, row.update, row.draw}) {
        if (step == nullptr) continue;
        Rig rig;
        rig.c.alpha = 0.5f;
        step(&rig.c);
        EXPECT_EQ(rig.c.cursor, row.bytes);
      }
    }
  }
  // Mode 5 stores two floats, the alpha and its phase; mode 1 stores nothing.
  EXPECT_EQ(kAlphaRows[4].bytes, 8u);
  EXPECT_EQ(kAlphaRows[0].bytes, 0u);
}

TEST(FxColourStepsTest, AlphaIsClampedToZeroToOneWithNaNAsZero) {
  struct Case {
    const char* what;
    float value;  // a range draw with range 0, or a flat curve
    float want;
  };
  const Case cases[] = {
      {"above 1", 1.3f, 1.0f}, {"below 0", -0.2f, 0.0f}, {"NaN", kNaN, 0.0f}, {"inside", 0.25f, 0.25f}};
  // The base field and the track get the same value, so the random and the curve steps share one
  // expected result. NaN fails every ordered comparison, so the clamp must settle it as 0 rather
  // than let it through.
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.what);
    Rig rig;
    rig.Put(kAlphaBase, tc.value);
    rig.Flat1(kAlphaTrack, tc.value);
    kAlphaRows[1].birth(&rig.c);  // range draw
    EXPECT_EQ(rig.record[0], tc.want);
    rig.Begin();
    kAlphaRows[2].birth(&rig.c);  // curve at 0
    EXPECT_EQ(rig.record[0], tc.want);
    rig.Begin();
    // None of the expected values is 0.5, so passing means the step overwrote it.
    rig.c.alpha = 0.5f;
    kAlphaRows[2].update(&rig.c);  // curve at the age: stored and published
    EXPECT_EQ(rig.record[0], tc.want);
    EXPECT_EQ(rig.c.alpha, tc.want);
    // The same clamp for the colour components.
    rig.Triple(kColourBase, tc.value, tc.value, tc.value);
    rig.Begin();
    kColourRows[0].birth(&rig.c);
    EXPECT_EQ(rig.record[0], tc.want);
    EXPECT_EQ(rig.record[2], tc.want);
  }
}

TEST(FxColourStepsTest, AlphaModeZeroLeavesTheDrawAlphaOneAndModeOneDrawsZero) {
  for (uint32_t mode : {0u, 1u}) {
    SCOPED_TRACE(mode);
    Rig rig;
    rig.PutU(kModeWord, mode);
    const FxAttribute attribute[] = {FxWordAttribute(kModeWord, kAlphaRows)};
    FxStepBuildContext build;
    FxStepCounts counts;
    FxCountSteps(attribute, &counts, &build, rig.data.base());
    // The size is 0 in both modes: mode 0 selects no row, and the row of mode 1 has no bytes.
    EXPECT_EQ(FxRecordSize(attribute, &build, rig.data.base()), 0u);
    EXPECT_EQ(counts.birth, 0u);
    EXPECT_EQ(counts.update, mode);
    EXPECT_EQ(counts.draw, mode);
    FxResetDrawParticle(&rig.c);
    if (mode == 1) {
      kAlphaRows[0].update(&rig.c);
      EXPECT_EQ(rig.c.alpha, 0.0f);
      // Put back to 1 so that the draw step has to produce the 0 itself.
      rig.c.alpha = 1.0f;
      kAlphaRows[0].draw(&rig.c);
    }
    EXPECT_EQ(rig.c.alpha, mode == 0 ? 1.0f : 0.0f);
  }
}

TEST(FxColourStepsTest, ThePhaseIsDrawnOnceAndShiftsTheCurveTime) {
  // Alpha rises from 0.2 at time 0 to 0.8 at time 1.
  auto make = [](Rig* rig, uint32_t phase_range, uint32_t life_base) {
    rig->data.Add1(kAlphaTrack, {{1, 0, 0, 0.2f, 0}, {1, 0, 0, 0.8f, 1}});
    rig->PutU(kPhaseRange, phase_range);
    rig->PutU(kLifeBase, life_base);
  };
  {
    SCOPED_TRACE("no phase range: the plain curve");
    Rig rig;
    make(&rig, 0, 10);
    kAlphaRows[4].birth(&rig.c);
    EXPECT_EQ(rig.record[1], 0.0f);
    EXPECT_FLOAT_EQ(rig.record[0], 0.2f);
    rig.Begin();
    // Halfway between the keys: 0.2 + 0.5 x 0.6 = 0.5.
    rig.c.normalized_age = 0.5f;
    kAlphaRows[4].update(&rig.c);
    EXPECT_FLOAT_EQ(rig.c.alpha, 0.5f);
    EXPECT_EQ(rig.record[1], 0.0f);
  }
  {
    SCOPED_TRACE("age plus phase past 1 reads the last key");
    Rig rig;
    make(&rig, 1000, 100);
    // A copy of the generator foretells the birth draw without using it up. The phase is that draw
    // modulo 1000 over a life base of 100, between 0 and 9.99.
    FxRandom copy = rig.random;
    const float phase = static_cast<float>(FxRandomNext(&copy) % 1000) / 100.0f;
    const float age = 0.8f;
    // The case needs a phase above 0.2; a smaller one would land between the keys and not on the
    // last.
    ASSERT_GT(phase + age, 1.0f);
    kAlphaRows[4].birth(&rig.c);
    EXPECT_EQ(rig.record[1], phase);
    rig.Begin();
    rig.c.normalized_age = age;
    kAlphaRows[4].update(&rig.c);
    EXPECT_FLOAT_EQ(rig.c.alpha, 0.8f);
    EXPECT_EQ(rig.record[1], phase) << "the phase stays";
    rig.Begin();
    rig.c.alpha = 1.0f;
    kAlphaRows[4].draw(&rig.c);
    EXPECT_FLOAT_EQ(rig.c.alpha, 0.8f);
  }
  // A life base of 0: no offset is the plain curve, any other the end value;
  // never a NaN phase, in either phase mode.
  for (const uint32_t row : {4u, 5u}) {
    for (const uint32_t phase_range : {0u, 1000u}) {
      SCOPED_TRACE("life base 0, row " + std::to_string(row) + ", phase range " +
                   std::to_string(phase_range));
      Rig rig;
      make(&rig, phase_range, 0);
      FxRandom copy = rig.random;
      // The range is tested first, which avoids a modulo by 0. A draw that happens to leave 0
      // counts as no offset, and then the curve reads 0.5 at age 0.5; any other offset is held as
      // phase 1, which puts the time past the last key at 0.8.
      const bool offset = phase_range != 0 && FxRandomNext(&copy) % phase_range != 0;
      kAlphaRows[row].birth(&rig.c);
      EXPECT_EQ(rig.record[1], offset ? 1.0f : 0.0f);
      rig.Begin();
      rig.c.normalized_age = 0.5f;
      kAlphaRows[row].update(&rig.c);
      EXPECT_FLOAT_EQ(rig.c.alpha, offset ? 0.8f : 0.5f);
    }
  }
}

TEST(FxColourStepsTest, TheLinkedColourBirthGivesGreyLevelsOnly) {
  Rig rig;
  rig.Triple(kColourBase, 0.5f, 0.5f, 0.5f);
  rig.Triple(kColourRange, 0.5f, 0.5f, 0.5f);
  // Two independent components may match by chance, so one difference in 20 rounds is enough.
  bool some_differ = false;
  for (int i = 0; i < 20; ++i) {
    rig.Begin();
    kColourRows[1].birth(&rig.c);
    // One draw serves all three components in this mode. From base 0.5 and range 0.5 it stays
    // between 0 and 1.
    EXPECT_EQ(rig.record[0], rig.record[1]);
    EXPECT_EQ(rig.record[1], rig.record[2]);
    EXPECT_GE(rig.record[0], 0.0f);
    EXPECT_LE(rig.record[0], 1.0f);
    rig.Begin();
    kColourRows[0].birth(&rig.c);  // independent draws
    some_differ = some_differ || rig.record[0] != rig.record[1];
  }
  EXPECT_TRUE(some_differ);
  // Loaded into the update context, drawn into the first corner only.
  rig.Begin();
  kColourRows[0].update(&rig.c);
  EXPECT_EQ(Of(rig.c.colour), (F3{rig.record[0], rig.record[1], rig.record[2]}));
  // Resets the corner colours to white, so the check on corner 1 shows that the draw step left it
  // alone.
  FxResetDrawParticle(&rig.c);
  rig.Begin();
  kColourRows[0].draw(&rig.c);
  EXPECT_EQ(Of(rig.c.corner_colours[0]), (F3{rig.record[0], rig.record[1], rig.record[2]}));
  EXPECT_EQ(Of(rig.c.corner_colours[1]), (F3{1, 1, 1}));
}

TEST(FxColourStepsTest, ColourCurvesAreClampedStoredAndPublished) {
  Rig rig;
  // One key holds at every time, so the birth and update steps read the same triple: 2 is cut to
  // 1, -1 is raised to 0 and 0.5 stays.
  rig.data.Add3(kColourTrack, {SameKey3({1, 0, 0, 0, 0}, 2.0f, 0.5f, -1.0f)});
  kColourRows[2].update(&rig.c);  // random keys with range 0
  EXPECT_EQ(rig.At3(), (F3{1.0f, 0.5f, 0.0f}));
  EXPECT_EQ(Of(rig.c.colour), (F3{1.0f, 0.5f, 0.0f}));
  rig.Begin();
  kColourRows[3].birth(&rig.c);
  EXPECT_EQ(rig.At3(), (F3{1.0f, 0.5f, 0.0f}));
}

TEST(FxColourStepsTest, ATextureColourScaleIsNotClampedAndItsAlphaOnlyBelowZero) {
  Rig rig;
  rig.Triple(kTexColourBase, 2.0f, 3.0f, -1.5f);
  kTexColourRows[0].birth(&rig.c);
  rig.Begin();
  kTexColourRows[0].update(&rig.c);
  EXPECT_EQ(rig.c.cursor, 12u);
  FxResetDrawParticle(&rig.c);
  rig.Begin();
  kTexColourRows[0].draw(&rig.c);
  EXPECT_EQ(Of(rig.c.texture_colour_scales[1]), (F3{2.0f, 3.0f, -1.5f}));
  EXPECT_EQ(Of(rig.c.texture_colour_scales[0]), (F3{1, 1, 1})) << "the other layer";

  struct Case {
    float value;
    float want;
  };
  for (const Case& tc : {Case{-0.2f, 0.0f}, Case{1.7f, 1.7f}, Case{0.3f, 0.3f}}) {
    SCOPED_TRACE(tc.value);
    Rig a;
    a.Flat1(kTexAlphaTrack, tc.value);
    a.Put(kTexAlphaBase, tc.value);
    // These steps take the value from the base field or from the track; both hold the same number.
    // Only values below 0 change: -0.2 becomes 0, while 1.7 stays above 1.
    for (const FxStepFn step :
         {kTexAlphaRows[0].birth, kTexAlphaRows[1].birth, kTexAlphaRows[1].update, kTexAlphaRows[2].update}) {
      a.Begin();
      step(&a.c);
      EXPECT_EQ(a.record[0], tc.want);
    }
    FxResetDrawParticle(&a.c);
    a.Begin();
    kTexAlphaRows[1].draw(&a.c);
    EXPECT_EQ(a.c.texture_colour_scales[1][3], tc.want);
    EXPECT_EQ(a.c.texture_colour_scales[0][3], 1.0f);
  }
}

TEST(FxColourStepsTest, AlphaInheritanceScalesOrBlendsByTheParentsAlpha) {
  // Weight 0.5, parent alpha 0.4, own alpha 0.6.
  struct Case {
    uint32_t mode;
    uint32_t selector;
    float want;
  };
  const float white[3] = {1, 1, 1};
  // Mode 1 scales by 0.4 x 0.5; any other blends: alpha x 0.5 + 0.2.
  for (const Case& tc :
       {Case{1, 2, 0.6f * 0.2f}, Case{0, 1, 0.6f * 0.5f + 0.2f}, Case{2, 1, 0.6f * 0.5f + 0.2f}}) {
    SCOPED_TRACE(tc.mode);
    Rig rig;
    // The selector counts from 1, like the row modes: mode 1 picks row 2, which scales, and the
    // other modes tried pick row 1, which blends. The results are 0.6 x 0.2 = 0.12 and 0.3 + 0.2 =
    // 0.5.
    EXPECT_EQ(FxAlphaInheritValue(0.5f, tc.mode), tc.selector);
    FxSetDrawCycleTerms(&rig.c, 0.0f, white, 0.5f, tc.mode, 0.4f);
    rig.c.alpha = 0.6f;
    kFxAlphaInheritRows[tc.selector - 1].draw(&rig.c);
    EXPECT_FLOAT_EQ(rig.c.alpha, tc.want);
  }
  // Selector 0 means no row, so it must not be used to index the rows.
  EXPECT_EQ(FxAlphaInheritValue(0.0f, 1), 0u) << "no weight, no step";
}

}  // namespace
