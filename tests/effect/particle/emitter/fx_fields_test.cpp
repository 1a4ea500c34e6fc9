// Force fields over field records of the effect-data writer: the steps and
// blocks they add to their parent's lists, each field's birth and update
// steps on a hand-driven particle, and fields under a real FxQuadA.
#include "effect/particle/emitter/fx_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/particle/fx_random.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_model.h"
#include "effect/runtime/fx_nodes.h"
#include "support/effect_data_writer.h"
#include "support/fx_track_writer.h"

namespace {

using qv::test::BuildEffectData;
using qv::test::BuildEffectModel;
using qv::test::EffectDataPlan;
using qv::test::EffectKey;
using qv::test::EffectModelPlan;
using qv::test::EffectRecord;
using qv::test::EffectRecordPlan;
using qv::test::MeshModelPart;

using Vec = std::array<float, 3>;

// A field record of the type, enabled or not.
EffectRecordPlan Field(uint32_t type, uint8_t enabled = 1) {
  EffectRecordPlan r;
  r.type = type;
  // The enabled byte lies at a different offset in each field type, so it is looked up by type.
  r.bytes = {{FxFieldEnabledAt(type), enabled}};
  return r;
}

// Writes three floats in a row, 4 bytes apart, from the byte offset on.
void Put3(EffectRecordPlan* r, uint32_t at, Vec v) {
  for (uint32_t i = 0; i < 3; ++i) r->floats.push_back({at + 4 * i, v[i]});
}

// A relocated block whose root's first child, an FxQuadA record, holds the
// fields.
class Fields {
 public:
  explicit Fields(std::vector<EffectRecordPlan> fields) {
    EffectRecordPlan quad = EffectRecord(kFxNodeQuadA, "quad");
    quad.children = std::move(fields);
    EffectDataPlan plan;
    plan.root = EffectRecord(0, "root", {quad});
    data_ = BuildEffectData(plan);
    // Relocation rewrites the block in place and must come first, because the root and child
    // lookups follow the references it sets up.
    EXPECT_TRUE(FxRelocateData(data_.data(), data_.size()));
    parent = FxNodeChild(FxDataRoot(data_.data()), 0);
  }
  const uint8_t* parent = nullptr;

 private:
  std::vector<uint8_t> data_;
};

// One particle driven by hand through the steps of the parent's single
// field. Before every update the world position is the particle's own
// position, as the position step leaves it.
struct Particle {
  explicit Particle(const Fields& f) {
    c.child_list = f.parent;
    c.record_base = reinterpret_cast<FxParticleRecord*>(words.data());
    FxRandomSeed(&random, 5);
    c.random = &random;
    // A zero position, the identity rotation and a scale of one make field space equal to world
    // space, so the expected values can be written directly in world coordinates.
    c.position_ref = zero;
    c.rotation_ref = no_turn;
    c.scale_ref = ones;
  }
  // A step moves the block cursor and the field cursor on, so both go back to the start before
  // every pass. The field cursor starts at the first child that is a field, not simply at child 0.
  void Begin() {
    c.cursor = 0;
    c.field_cursor = FxNextFieldChild(c.child_list, 0);
  }
  void Birth(FxStepFn step) {
    Begin();
    step(&c);
  }
  // The world position after the update.
  Vec Update(FxStepFn step, Vec own, float dt, float age = 0.5f) {
    Begin();
    c.time_step = dt;
    c.normalized_age = age;
    std::memcpy(c.world_position, own.data(), sizeof own);
    step(&c);
    return {c.world_position[0], c.world_position[1], c.world_position[2]};
  }
  // Float i of the block lies at byte 4 * i, which is how the tests read and set a field's stored
  // state.
  float* Block() { return words.data(); }

  // Room for 128 bytes of blocks; the largest use here is 60.
  std::array<float, 32> words{};
  FxRandom random;
  FxStepContext c;
  float zero[3] = {0.0f, 0.0f, 0.0f};
  float no_turn[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float ones[3] = {1.0f, 1.0f, 1.0f};
};

void ExpectNear(Vec got, Vec want, const char* what = "") {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " component " << i;
}

// Checked where a distance or an axis can have length zero, since a division there would give
// infinities or NaN.
bool Finite(Vec v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A falloff case: the field's falloff, radius mode and radius, and where
// one update of length 1 takes a particle from `start`.
struct FalloffCase {
  const char* what;
  float falloff;
  uint32_t radius_mode;
  float radius;
  Vec start;
  Vec end;
};

// Where one update of length 1 takes a particle at `start`, born under the
// one field `r`.
Vec MovedOnce(const EffectRecordPlan& r, FxStepFn init, FxStepFn apply, Vec start) {
  const Fields f({r});
  Particle p(f);
  p.Birth(init);
  return p.Update(apply, start, 1.0f);
}

TEST(FxFieldsTest, EnabledFieldsOwnBlocksInChildOrderAndDisabledOnesOnlySkip) {
  EffectRecordPlan force = Field(kFxFieldDirectional);
  Put3(&force, kFxDirDirection, {0, 3, 4});
  EffectRecordPlan drag = Field(kFxFieldDrag);
  drag.floats.push_back({kFxDragRate, 0.25f});
  // Of the four children the plain record is not a field and is passed over, while the disabled
  // zone still gets a step of its own but no block.
  const Fields f({force, EffectRecord(kFxNodeQuadA, "not a field"), Field(kFxFieldZone, 0), drag});
  FxStepBuildContext build;
  build.child_list = f.parent;
  // Three steps but two blocks: the disabled field counts as a step and adds nothing to the 32 and
  // 28 bytes of the others.
  EXPECT_EQ(FxCountFieldNodes(&build), 3u);
  EXPECT_EQ(FxFieldRecordSize(&build), 32u + 28u);

  FxStepFn birth[3], update[3], draw[3];
  FxStepList lists[3] = {{birth, 3}, {update, 3}, {draw, 3}};
  FxStepLists all{&lists[0], &lists[1], &lists[2]};
  // Each list has its own write index, since the three appenders run one after the other and each
  // starts at the front of its list.
  uint32_t index[3] = {0, 0, 0};
  FxAppendFieldStepsA(&all, &index[0], &build);
  FxAppendFieldStepsB(&all, &index[1], &build);
  FxAppendFieldStepsC(&all, &index[2], &build);
  const FxStepFn skip = &FxFieldSkip;
  EXPECT_EQ(std::vector<FxStepFn>(birth, birth + 3),
            (std::vector<FxStepFn>{&FxFieldDirectionalInit, skip, &FxFieldDragInit}));
  EXPECT_EQ(std::vector<FxStepFn>(update, update + 3),
            (std::vector<FxStepFn>{&FxFieldDirectionalApply, skip, &FxFieldDragApply}));
  // In the draw list a field has no work left, but its block must still be stepped over by its
  // exact size, or later draw steps would read from the wrong place.
  EXPECT_EQ(std::vector<FxStepFn>(draw, draw + 3),
            (std::vector<FxStepFn>{&FxFieldSkipBlock<32>, skip, &FxFieldSkipBlock<28>}));

  // Each list walks the same blocks; the birth and update steps reach past
  // the last field child, so the field after the disabled one reads its
  // own record (the draw steps read no record).
  Particle p(f);
  const uint32_t children = FxNodeChildCount(f.parent);
  for (int l = 0; l < 3; ++l) {
    p.Begin();
    p.c.time_step = 1.0f;
    FxRunStepList(&lists[l], &p.c);
    // All three lists must end at 32 + 28 = 60 bytes. A step that moved on by another amount would
    // shift the blocks of all fields after it.
    EXPECT_EQ(p.c.cursor, 60u) << l;
    if (l < 2) {
      EXPECT_EQ(p.c.field_cursor, children) << l;
    }
  }
  p.Begin();
  // The birth list runs once more because the update list has changed the drag factor in the
  // meantime: with a rate of 0.25 and a step of 1 it would read 0.25 + 0.75 x 0.25 = 0.4375.
  FxRunStepList(&lists[0], &p.c);
  // The direction (0, 3, 4) has length 5, so its y part is stored as 3 / 5. The second block
  // begins at byte 32, which is float 8.
  EXPECT_FLOAT_EQ(p.Block()[4], 0.6f) << "the force's direction, normalized, in the first block";
  EXPECT_FLOAT_EQ(p.Block()[8 + 6], 0.25f) << "the drag factor in the second block";
}

TEST(FxFieldsTest, AnFxQuadAAppliesTheForceBeforeTheDragAndMovesItsParticles) {
  using fx_emitter_rig::Built;
  EffectRecordPlan force = Field(kFxFieldDirectional);
  force.floats.push_back({kFxDirStrength, 2.0f});
  Put3(&force, kFxDirDirection, {0, -1, 0});
  EffectRecordPlan drag = Field(kFxFieldDrag);
  qv::test::EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{1, 0.0f}};
  e.life_base = 10;
  EffectRecordPlan quad = fx_emitter_rig::QuadA(e);
  quad.children = {force, drag};
  Built b(fx_emitter_rig::Plan({quad}));
  // From here the node builds the step lists itself, so this covers the place of the field steps
  // among the emitter's own steps, which the hand-driven particle leaves out.
  ASSERT_TRUE(b.created);
  const FxStepList* update = b.Node()->lists.update;
  ASSERT_NE(update, nullptr);
  FxStepFn* end = update->steps + update->count;
  FxStepFn* force_at = std::find(update->steps, end, FxStepFn{&FxFieldDirectionalApply});
  ASSERT_NE(force_at, end);
  // There has to be a step after the force, or the next check would read past the end of the list.
  ASSERT_LT(force_at + 1, end);
  EXPECT_EQ(force_at[1], FxStepFn{&FxFieldDragApply});

  b.Update(0.25f);
  b.Update(0.25f);
  ASSERT_EQ(b.Node()->live_particles, 1u);
  const FxParticle& p = b.Node()->particles[b.Node()->live_index[0]];
  // The force's displacement 2 t^2 after the particle's own time; no drag
  // without a velocity.
  const float t = static_cast<float>(p.age) * 0.0001f;
  EXPECT_GT(t, 0.0f);
  // The age is turned from ticks into units and put into the formula, so the test holds for
  // whatever part of the frames the particle lived: after half a unit it is -2 x 0.25 = -0.5.
  EXPECT_NEAR(p.world_position[1], -2.0f * t * t, 1e-5f);
}

// With integrate 0 the offset is a closed formula over the time gathered in the block: two steps
// of 0.25 give t = 0.5 and 2 x 0.25 = 0.5 downwards. With integrate 1 it is built up step by step
// and so depends on the step length.
TEST(FxFieldsTest, DirectionalForce) {
  struct Case {
    const char* what;
    uint8_t integrate;
    bool track;
    bool frozen;
    std::vector<float> steps;
    float y;
  };
  const Case cases[] = {
      {"integrate 0: direction x strength x t^2", 0, false, false, {0.25f, 0.25f}, -0.5f},
      {"integrate 1: the strength summed per update", 1, false, false, {0.5f, 0.5f}, -3.0f * 0.5f * 2.0f},
      {"integrate 1 on a frozen frame adds nothing", 1, false, true, {0.5f, 0.5f}, 0.0f},
      {"integrate 0 with the strength track at the normalized age", 0, true, false, {1.0f}, -2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectRecordPlan r = Field(kFxFieldDirectional);
    r.bytes.push_back({kFxDirIntegrate, c.integrate});
    r.floats.push_back({kFxDirStrength, 2.0f});
    Put3(&r, kFxDirDirection, {0, -1, 0});
    if (c.track) {
      r.words.push_back({kFxDirStrengthMode, 1});
      // The keys hold 0 at age 0 and 4 at age 1, so the age of 0.5 that Update passes by default
      // reads 2.
      r.tracks = {{kFxDirStrengthTrack, {EffectKey{1, 0, 0, 0.0f, 0.0f}, EffectKey{1, 0, 0, 4.0f, 1.0f}}}};
    }
    const Fields f({r});
    Particle p(f);
    FxUpdateFrame frame;
    // The step finds out about the pause through the frame arguments. A frozen frame must not add
    // to the sums, even though a step length is passed.
    frame.paused = c.frozen ? 1 : 0;
    p.c.frame_args = &frame;
    p.Birth(&FxFieldDirectionalInit);
    Vec w{};
    // Every update starts from (1, 1, 1) again, so the last result holds the whole displacement so
    // far and the steps need no adding up.
    for (float dt : c.steps) w = p.Update(&FxFieldDirectionalApply, {1, 1, 1}, dt);
    // integrate 1, strength 2 and two steps of 0.5: velocity 1 then 2, the
    // value 1 then 3; k = 3.
    ExpectNear(w, {1, 1 + c.y, 1});
  }
}

// Mode 1 stores a velocity in the block, fed only while the particle is inside the box, and a
// displacement fed by that velocity wherever the particle is.
TEST(FxFieldsTest, ZoneAccelerationActsOnlyInsideItsBox) {
  EffectRecordPlan r = Field(kFxFieldZone);
  r.words = {{kFxZoneMode, 1}};
  Put3(&r, kFxZoneExtents, {1, 1, 1});
  Put3(&r, kFxZoneDirection, {1, 0, 0});
  r.floats.push_back({kFxZoneStrength, 2.0f});
  const Fields f({r});

  Particle inside(f);
  inside.Birth(&FxFieldZoneInit);
  // Strength 2 over a step of 0.5 gives a velocity of 1, which moves the particle by 1 x 0.5 in
  // the same update.
  ExpectNear(inside.Update(&FxFieldZoneApply, {0, 0, 0}, 0.5f), {0.5f, 0, 0}, "velocity 1, moved by 0.5");

  Particle outside(f);
  outside.Birth(&FxFieldZoneInit);
  ExpectNear(outside.Update(&FxFieldZoneApply, {5, 0, 0}, 0.5f), {5, 0, 0}, "no velocity gained");
  // With a velocity from before it keeps moving by its displacement.
  outside.Block()[3] = 1.0f;
  ExpectNear(outside.Update(&FxFieldZoneApply, {5, 0, 0}, 0.5f), {5.5f, 0, 0});
  EXPECT_FLOAT_EQ(outside.Block()[3], 1.0f) << "the velocity does not grow outside";
}

TEST(FxFieldsTest, VortexTurnsAboutItsAxis) {
  struct Case {
    const char* what;
    Vec axis;
    Vec start;
    Vec end;
  };
  // A positive angle about +y takes +x to -z. On the axis the distance is zero and with a zero
  // axis there is no direction to normalize; both must leave the particle in place and finite.
  const Case cases[] = {
      {"a quarter turn about the y axis", {0, 1, 0}, {1, 0, 0}, {0, 0, -1}},
      {"on the axis nothing moves", {0, 1, 0}, {0, 3, 0}, {0, 3, 0}},
      {"a zero axis turns nothing", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectRecordPlan r = Field(kFxFieldVortex);
    Put3(&r, kFxVortexAxis, c.axis);
    // A quarter turn per unit, so the single step of 1 gives exactly 90 degrees.
    r.floats.push_back({kFxVortexSpeed, std::numbers::pi_v<float> / 2.0f});
    const Fields f({r});
    Particle p(f);
    p.Birth(&FxFieldVortexInit);
    const Vec w = p.Update(&FxFieldVortexApply, c.start, 1.0f);
    ASSERT_TRUE(Finite(w));
    ExpectNear(w, c.end);
  }
}

// Speed pi/2 about the y axis through the origin for one update of 1: the
// angle is pi/2 / (distance from the axis x falloff), or pi/2 without a
// falloff; within a radius only while the distance is below it.
TEST(FxFieldsTest, TheVortexAngleFallsOffWithTheDistanceFromItsAxis) {
  // Sine and cosine of 45 degrees, for the cases that turn by an eighth of a circle.
  const float half = std::numbers::sqrt2_v<float> / 2.0f;
  // The starts at (2, 5, 0) tell the two distances apart: 2 from the axis but about 5.4 from the
  // centre. Measured from the centre, the angle would be smaller and the point would lie outside
  // radius 3. The radius itself is excluded, so a particle at 3 does not turn.
  const FalloffCase cases[] = {
      {"no falloff: a quarter turn at any distance", 0.0f, 0, 0.0f, {2, 0, 0}, {0, 0, -2}},
      {"falloff 0.5 at 1: pi", 0.5f, 0, 0.0f, {1, 0, 0}, {-1, 0, 0}},
      {"falloff 0.5 at 2: pi/2", 0.5f, 0, 0.0f, {2, 0, 0}, {0, 0, -2}},
      {"falloff 0.5 at 4: pi/4", 0.5f, 0, 0.0f, {4, 0, 0}, {4 * half, 0, -4 * half}},
      {"falloff 2 at 1: pi/4", 2.0f, 0, 0.0f, {1, 0, 0}, {half, 0, -half}},
      {"the distance from the axis, not from the centre: pi/2", 0.5f, 0, 0.0f, {2, 5, 0}, {0, 5, -2}},
      {"a negative falloff turns the other way: -pi/2", -0.5f, 0, 0.0f, {2, 0, 0}, {0, 0, 2}},
      {"inside radius 3 at 2: pi/2", 0.5f, 1, 3.0f, {2, 0, 0}, {0, 0, -2}},
      {"inside radius 3 by the distance from the axis", 0.5f, 1, 3.0f, {2, 5, 0}, {0, 5, -2}},
      {"on radius 3: no turn", 0.5f, 1, 3.0f, {3, 0, 0}, {3, 0, 0}},
      {"outside radius 3: no turn", 0.5f, 1, 3.0f, {4, 0, 0}, {4, 0, 0}},
  };
  for (const FalloffCase& c : cases) {
    SCOPED_TRACE(c.what);
    EffectRecordPlan r = Field(kFxFieldVortex);
    Put3(&r, kFxVortexAxis, {0, 1, 0});
    r.floats.push_back({kFxVortexSpeed, std::numbers::pi_v<float> / 2.0f});
    r.floats.push_back({kFxVortexFalloff, c.falloff});
    r.floats.push_back({kFxVortexRadius, c.radius});
    // The radius has an effect only when its mode is on; the cases with mode 0 turn at any
    // distance.
    r.words.push_back({kFxVortexRadiusMode, c.radius_mode});
    const Vec w = MovedOnce(r, &FxFieldVortexInit, &FxFieldVortexApply, c.start);
    ASSERT_TRUE(Finite(w));
    ExpectNear(w, c.end);
  }
}

TEST(FxFieldsTest, APullingPointNeverOvershootsItsCentre) {
  EffectRecordPlan r = Field(kFxFieldPoint);
  // The sum begins with the strength at birth and gains strength x dt before it is used: -10 - 10
  // x 1 = -20. Unclamped it would throw the particle through the centre and out on the other side.
  r.floats.push_back({kFxPointStrength, -10.0f});
  const Fields f({r});
  Particle p(f);
  p.Birth(&FxFieldPointInit);
  // Strength summed to -20, clamped to the distance 2.
  ExpectNear(p.Update(&FxFieldPointApply, {2, 0, 0}, 1.0f), {0, 0, 0});

  // A new particle is needed because the first one's sum is kept in its block.
  Particle weak(f);
  weak.Birth(&FxFieldPointInit);
  // -10 - 10 x 0.1 = -11, clamped to 2, times 0.1.
  ExpectNear(weak.Update(&FxFieldPointApply, {2, 0, 0}, 0.1f), {1.8f, 0, 0});
}

// Strength 1 for one update of 1 sums to 2; the push along the way from the
// centre is 2 / (falloff x distance), or 2 without a falloff, at most the
// distance either way; within a radius only while the distance is below it.
TEST(FxFieldsTest, ThePointForceFallsOffWithTheDistanceFromItsCentre) {
  // In the case off the axes the distance is 5, so the push is 2 / (0.5 x 5) = 0.8 and moves the
  // particle to 3 + 0.8 x 0.6 = 3.48 and 4 + 0.8 x 0.8 = 4.64. The limit works both ways: a push
  // of 4 at distance 1 is cut to 1, and a pull of 4 stops at the centre.
  const FalloffCase cases[] = {
      {"no falloff: 2 at any distance", 0.0f, 0, 0.0f, {4, 0, 0}, {6, 0, 0}},
      {"falloff 0.5 at 4: 1", 0.5f, 0, 0.0f, {4, 0, 0}, {5, 0, 0}},
      {"falloff 0.5 at 8: 0.5", 0.5f, 0, 0.0f, {8, 0, 0}, {8.5f, 0, 0}},
      {"falloff 0.5 at 5 off the axes: 0.8 along (0.6, 0, 0.8)", 0.5f, 0, 0.0f, {3, 0, 4}, {3.48f, 0, 4.64f}},
      {"falloff 2 at 2: 0.5", 2.0f, 0, 0.0f, {2, 0, 0}, {2.5f, 0, 0}},
      {"falloff 0.5 at 1: 4, cut to the distance", 0.5f, 0, 0.0f, {1, 0, 0}, {2, 0, 0}},
      {"a negative falloff pulls: -1 at 4", -0.5f, 0, 0.0f, {4, 0, 0}, {3, 0, 0}},
      {"a negative falloff at 1: -4, cut to the centre", -0.5f, 0, 0.0f, {1, 0, 0}, {0, 0, 0}},
      {"inside radius 4 at 3: 4/3", 0.5f, 1, 4.0f, {3, 0, 0}, {3.0f + 4.0f / 3.0f, 0, 0}},
      {"on radius 4: no push", 0.5f, 1, 4.0f, {4, 0, 0}, {4, 0, 0}},
      {"outside radius 4: no push", 0.5f, 1, 4.0f, {8, 0, 0}, {8, 0, 0}},
  };
  for (const FalloffCase& c : cases) {
    SCOPED_TRACE(c.what);
    EffectRecordPlan r = Field(kFxFieldPoint);
    r.floats.push_back({kFxPointStrength, 1.0f});
    r.floats.push_back({kFxPointFalloff, c.falloff});
    r.floats.push_back({kFxPointRadius, c.radius});
    r.words.push_back({kFxPointRadiusMode, c.radius_mode});
    const Vec w = MovedOnce(r, &FxFieldPointInit, &FxFieldPointApply, c.start);
    ASSERT_TRUE(Finite(w));
    ExpectNear(w, c.end);
  }
}

TEST(FxFieldsTest, DragSlowsByItsFactorAndARateOfZeroNever) {
  struct Case {
    float rate;
    float factor;  // the rate at birth, then (1 - factor) x rate x dt more
    float x;       // 10 - velocity x dt x factor
  };
  // For a rate of 0.5 and a step of 0.5 the factor is 0.5 + (1 - 0.5) x 0.5 x 0.5 = 0.625. A rate
  // of 0 adds nothing to a factor of 0, so the particle keeps its speed for good.
  const Case cases[] = {{0.0f, 0.0f, 10.0f}, {0.5f, 0.625f, 10.0f - 3.0f * 0.5f * 0.625f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    EffectRecordPlan r = Field(kFxFieldDrag);
    r.floats.push_back({kFxDragRate, c.rate});
    const Fields f({r});
    Particle p(f);
    // Drag works against the particle's velocity in the context and takes back part of the way
    // made in the step; it does not look at how the position changed.
    p.c.velocity[0] = 3.0f;
    p.Birth(&FxFieldDragInit);
    const Vec w = p.Update(&FxFieldDragApply, {10, 0, 0}, 0.5f);
    EXPECT_FLOAT_EQ(p.Block()[6], c.factor);
    ExpectNear(w, {c.x, 0, 0});
  }
}

// As the cases use it, shape 0 is a plane, 1 a sphere with its radius in the first size, and 2 a
// box. The angles are in degrees. With plane axis 2 the unturned plane faces along y.
EffectRecordPlan Collider(uint32_t shape, Vec size = {0, 0, 0}, Vec restitution = {0, 0, 0},
                          Vec angles = {0, 0, 0}) {
  EffectRecordPlan r = Field(kFxFieldCollider);
  r.words = {{kFxColliderShape, shape}, {kFxColliderPlaneAxis, 2}};
  Put3(&r, kFxColliderSize, size);
  Put3(&r, kFxColliderRestitution, restitution);
  Put3(&r, kFxColliderAngles, angles);
  return r;
}

// A hit is found between two positions, so the collider needs an update to learn where the
// particle was. The position is mirrored whatever the restitution is, which governs the velocity
// alone.
TEST(FxFieldsTest, APlaneColliderMirrorsThePenetrationAndBouncesTheVelocity) {
  struct Case {
    const char* what;
    Vec restitution;
    bool velocity_ref;
    float velocity_after;
  };
  const Case cases[] = {
      {"restitution 1 reverses the normal velocity", {1, 1, 1}, true, 1.0f},
      {"restitution 0 stops it", {0, 0, 0}, true, 0.0f},
      {"without a velocity reference only the position", {1, 1, 1}, false, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Fields f({Collider(0, {0, 0, 0}, c.restitution)});
    Particle p(f);
    float velocity[3] = {0.0f, -1.0f, 0.0f};
    std::memcpy(p.c.velocity, velocity, sizeof velocity);
    // The bounce is written through this pointer into the local array; without it the velocity
    // stays at -1 while the position is still corrected.
    p.c.velocity_ref = c.velocity_ref ? velocity : nullptr;
    p.Birth(&FxFieldColliderInit);
    // The first update has nothing to compare with and only stores the position.
    ExpectNear(p.Update(&FxFieldColliderApply, {0, 1, 0}, 0.5f), {0, 1, 0}, "no previous position yet");
    EXPECT_FLOAT_EQ(velocity[1], -1.0f);
    // Going from 1 to -0.5 the particle ends 0.5 below the plane and is put 0.5 above it.
    ExpectNear(p.Update(&FxFieldColliderApply, {0, -0.5f, 0}, 0.5f), {0, 0.5f, 0});
    EXPECT_FLOAT_EQ(velocity[1], c.velocity_after);
    // The correction stays in the block for the passes after.
    ExpectNear(p.Update(&FxFieldColliderApply, {0, -0.5f, 0}, 0.5f), {0, 0.5f, 0});
  }
}

TEST(FxFieldsTest, ColliderShapesAndDegenerateSteps) {
  struct Case {
    const char* what;
    EffectRecordPlan record;
    float particle_scale;
    Vec from, to, end;
  };
  // In the sphere cases the particle is mirrored at the distance where it touches the shell. From
  // outside that is 1 + 0.5 = 1.5, so 1.25 becomes 1.75; from inside it is 1 - 0.75 = 0.25, so 0.5
  // becomes 0. The box puts the particle on the face at 1 and does not mirror it.
  const Case cases[] = {
      {"a plane turned a quarter about z faces along -x",
       Collider(0, {0, 0, 0}, {0, 0, 0}, {0, 0, 90}),
       0.0f,
       {1, 0, 0},
       {-0.5f, 0, 0},
       {0.5f, 0, 0}},
      {"a box stops the particle on the face it crossed",
       Collider(2, {1, 1, 1}),
       0.0f,
       {0, 3, 0},
       {0, 0.5f, 0},
       {0, 1, 0}},
      {"a sphere pushes an overlapping particle off its shell",
       Collider(1, {1, 0, 0}),
       0.5f,
       {0, 3, 0},
       {0, 1.25f, 0},
       {0, 1.75f, 0}},
      {"a sphere keeps an overlapping particle inside it",
       Collider(1, {1, 0, 0}),
       0.75f,
       {0, 0.25f, 0},
       {0, 0.5f, 0},
       {0, 0, 0}},
      {"a particle wider than the sphere at its centre: no normal, no hit",
       Collider(1, {1, 0, 0}),
       2.0f,
       {0, 0.5f, 0},
       {0, 0, 0},
       {0, 0, 0}},
      {"a step along the plane, radius below 0: no crossing",
       Collider(0),
       -1.0f,
       {1, 0, 0},
       {2, 0, 0},
       {2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Fields f({c.record});
    Particle p(f);
    // The first scale component serves as the particle's radius in the collision test, so 0 makes
    // it a point.
    p.c.scale[0] = c.particle_scale;
    p.Birth(&FxFieldColliderInit);
    // This update only gives the collider the previous position; the crossing is tested in the
    // next one.
    p.Update(&FxFieldColliderApply, c.from, 0.5f);
    const Vec w = p.Update(&FxFieldColliderApply, c.to, 0.5f);
    // The last two cases have no usable divisor: at the centre of the sphere the normal has no
    // length, and along the plane the distance does not change between the two positions.
    ASSERT_TRUE(Finite(w));
    ExpectNear(w, c.end);
  }
}

// The ages are normalized, from 0 to 1 of the particle's life. The default mode 0 pulls to the
// fixed point at (10, 0, 0).
EffectRecordPlan Target(float start, float end, uint32_t mode = 0) {
  EffectRecordPlan r = Field(kFxFieldTarget);
  r.floats = {{kFxTargetStartAge, start}, {kFxTargetEndAge, end}};
  r.words = {{kFxTargetMode, mode}};
  Put3(&r, kFxTargetPoint, {10, 0, 0});
  return r;
}

TEST(FxFieldsTest, ATargetRampsThePullBetweenItsAges) {
  struct Case {
    const char* what;
    float start, end, age, x;
  };
  // At age 0.4 between 0.2 and 0.6 the share is 0.2 / 0.4 = 0.5, so the particle stands halfway,
  // at 5. When the end age is not above the start age there is no ramp to divide by, and the full
  // pull sets in at the start age itself.
  const Case cases[] = {
      {"before the start age", 0.2f, 0.6f, 0.1f, 0.0f},
      {"half of the remaining way at 0.4", 0.2f, 0.6f, 0.4f, 5.0f},
      {"on the target at the end age", 0.2f, 0.6f, 0.6f, 10.0f},
      {"on the target after it", 0.2f, 0.6f, 0.9f, 10.0f},
      {"equal ages: before them", 0.5f, 0.5f, 0.4f, 0.0f},
      {"equal ages: on the target from the start age", 0.5f, 0.5f, 0.5f, 10.0f},
      {"an end age before the start: on the target from the start", 0.5f, 0.3f, 0.6f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Fields f({Target(c.start, c.end)});
    Particle p(f);
    p.Birth(&FxFieldTargetInit);
    // The step of 0.1 does not scale the result: at full pull the particle is on the target after
    // this one update.
    const Vec w = p.Update(&FxFieldTargetApply, {0, 0, 0}, 0.1f, c.age);
    ASSERT_TRUE(Finite(w));
    ExpectNear(w, {c.x, 0, 0});
  }
}

TEST(FxFieldsTest, TargetsOnTheFrameVectorATrackAndAModelsSurface) {
  {
    SCOPED_TRACE("target mode 2 follows the frame vector");
    // Start and end age are both 0, so at age 0.5 the pull is complete and the result is the
    // target itself. The other blocks of this test rely on the same setting.
    const Fields f({Target(0.0f, 0.0f, 2)});
    Particle p(f);
    p.Birth(&FxFieldTargetInit);
    const float vectors[2][3] = {{1, 2, 3}, {-4, 5, 0}};
    // One particle takes both vectors in turn, which shows that the target is read at each update
    // and not kept from birth.
    for (const auto& v : vectors) {
      std::memcpy(p.c.frame_vector, v, sizeof v);
      ExpectNear(p.Update(&FxFieldTargetApply, {0, 0, 0}, 0.1f, 0.5f), {v[0], v[1], v[2]});
    }
  }
  {
    SCOPED_TRACE("target mode 1 follows its track at the normalized age");
    EffectRecordPlan r = Target(0.0f, 0.0f, 1);
    // The track begins with its key count, here 2, and the keys follow 8 bytes further on. They
    // run from 0 at age 0 to (10, 20, 30) at age 1, so age 0.5 gives half of that.
    r.words.push_back({kFxTargetTrack, 2});
    r.blobs.push_back(
        {kFxTargetTrack + 8, qv::test::Key3Bytes({qv::test::SameKey3({1, 0, 0, 0, 0}, 0, 0, 0),
                                                  qv::test::SameKey3({1, 0, 0, 0, 1}, 10, 20, 30)})});
    const Fields f({r});
    Particle p(f);
    p.Birth(&FxFieldTargetInit);
    ExpectNear(p.Update(&FxFieldTargetApply, {0, 0, 0}, 0.1f, 0.5f), {5, 10, 15});
    ExpectNear(p.Update(&FxFieldTargetApply, {0, 0, 0}, 0.1f, 1.0f), {10, 20, 30});
  }
  // A triangle in the plane y = 5.
  EffectModelPlan plan;
  plan.parts.push_back(
      MeshModelPart({{{0, 5, 0}, {0, 1, 0}}, {{1, 5, 0}, {0, 1, 0}}, {{0, 5, 1}, {0, 1, 0}}}, {{0, 1, 2}}));
  const std::vector<uint8_t> model = BuildEffectModel(plan);
  // The check returns null for a model it accepts. The steps read the model by its own offsets, so
  // a bad one has to end the test here.
  ASSERT_EQ(FxModelCheckSize(model.data(), model.size()), nullptr);
  const void* models[1] = {model.data()};
  EffectRecordPlan r = Target(0.0f, 0.0f);
  r.words.push_back({kFxTargetShape, kFxTargetShapeModel});
  // With the point at the origin and a model scale of 1 the surface is neither shifted nor
  // resized, so the triangle's own corners bound the result.
  Put3(&r, kFxTargetPoint, {0, 0, 0});
  Put3(&r, kFxTargetModelScale, {1, 1, 1});
  const Fields f({r});
  for (bool with_models : {true, false}) {
    SCOPED_TRACE(with_models ? "with the node's field models" : "without field models");
    Particle p(f);
    p.c.field_models = with_models ? models : nullptr;
    // The birth step takes the model at this index and moves it on for the next field that needs
    // one, so it starts at 0 for each particle. Without a table nothing is taken and the index
    // stays.
    p.c.field_model_index = 0;
    p.Birth(&FxFieldTargetInit);
    EXPECT_EQ(p.c.field_model_index, with_models ? 1u : 0u);
    const Vec w = p.Update(&FxFieldTargetApply, {0, 0, 0}, 0.1f, 0.5f);
    if (!with_models) {
      ExpectNear(w, {0, 0, 0});
      continue;
    }
    // The test fixes the surface and not the point picked on it. The triangle's corners are (0, 5,
    // 0), (1, 5, 0) and (0, 5, 1), so a point lies on it when y is 5, x and z are not negative and
    // their sum is at most 1.
    EXPECT_NEAR(w[1], 5.0f, 1e-5f);
    EXPECT_GE(w[0], 0.0f);
    EXPECT_GE(w[2], 0.0f);
    EXPECT_LE(w[0] + w[2], 1.0f + 1e-5f);
  }
}

}  // namespace
