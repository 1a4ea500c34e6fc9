// The group node over the effect-data writer's records, built and driven
// through the effect runtime's tree: capacities, lives, cycles and their
// delays, the finished rules, nesting of emitters and groups, colour
// inheritance and the parent-chain transform.
#include "effect/particle/emitter/fx_group.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/particle/emitter/fx_fields.h"
#include "effect/particle/fx_random.h"
#include "effect/particle/steps/fx_group_steps.h"

namespace {

using fx_emitter_rig::Built;
using fx_emitter_rig::Frame;
using fx_emitter_rig::Options;
using fx_emitter_rig::Plan;
using fx_emitter_rig::QuadA;
using qv::test::AddEmission;
using qv::test::EffectBurstEntry;
using qv::test::EffectEmissionPlan;
using qv::test::EffectRecordPlan;

// AddEmission runs under EXPECT, so an emission it rejects fails the test but the record is still
// returned and the build goes on. Children keep the order they are given in, and ChildEntry's
// index relies on that order.
EffectRecordPlan Group(const EffectEmissionPlan& e, std::vector<EffectRecordPlan> children) {
  EffectRecordPlan r;
  r.type = kFxNodeGroup;
  EXPECT_TRUE(AddEmission(&r, e));
  r.children = std::move(children);
  return r;
}

// Times are in effect units. One period is duration plus pause: duration 4 and pause 1 repeat
// every 5 units, and with an interval of 1 and a count of 2 each period emits 4 x 2 = 8 particles.
// A duration and pause that are both 0 leave no period, which the capacity test expects to be
// refused.
EffectEmissionPlan Continuous(int32_t duration, float interval, int32_t count, int32_t repeats, int32_t pause,
                              int32_t life) {
  EffectEmissionPlan e;
  e.emit_duration = duration;
  e.emit_interval = interval;
  e.emit_count = count;
  e.emit_repeats = repeats;
  e.emit_pause = pause;
  e.life_base = life;
  return e;
}

// burst_mode switches the plan from the interval fields to the table. An entry is {count, time},
// and the table is run `loops` times: {{3, 0.0f}, {2, 0.5f}} with 2 loops emits (3 + 2) x 2 = 10
// particles.
EffectEmissionPlan Bursts(std::vector<EffectBurstEntry> entries, int32_t loops, int32_t life) {
  EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = std::move(entries);
  e.burst_loops = loops;
  e.life_base = life;
  return e;
}

// A child that emits one particle per unit for a long while.
EffectRecordPlan Child(int32_t life = 3) { return QuadA(Continuous(1, 1.0f, 1, 1, 0, life)); }

// The cast is unchecked, so entry i must be a group. In a plan with siblings the index follows the
// order of the records.
FxGroupNode* GroupAt(Built& b, uint32_t i = 0) { return static_cast<FxGroupNode*>(b.Entry(i).node); }
// Dereferences the child list directly, so it is only for groups that have node children; a group
// without them has a null list.
FxNodeEntry& ChildEntry(FxGroupNode* g, uint32_t i = 0) { return g->children->entries[i]; }

// The third argument gets the address of a local 0 that is dropped afterwards, so callers see only
// the returned answer.
bool Finished(FxGroupNode* g) {
  uint32_t zero = 0;
  return FxGroupIsFinished(g, g->record, &zero);
}

TEST(FxGroupTest, ParticlesPerCycleFollowTheEmissionRules) {
  struct Case {
    const char* what;
    EffectEmissionPlan emission;
    uint32_t effect_duration;
    float scale;
    int32_t k;  // -1: not built; 0: accounted but creation fails
  };
  // With emit_loop the repeats no longer cap the count. A life of 10 over a period of 5 spans 2
  // periods of 8 particles each, which gives the 16 in the table.
  EffectEmissionPlan looping = Continuous(4, 1.0f, 2, 3, 1, 10);
  looping.emit_loop = 1;
  EffectEmissionPlan burst_loop = Bursts({{3, 0.0f}, {2, 0.5f}}, 2, 4);
  burst_loop.burst_loop = 1;
  // The other rows follow from the same 8 particles per period: a scale of 0.5 turns 24 into 12,
  // and an effect duration of 3 is shorter than one period of 5, so a single period of 8 remains.
  // An interval of 0.00001 is a tenth of a tick, as a unit has 10000 ticks.
  const Case cases[] = {
      // d = 5 x 3 + 10 - 1 - 1 = 23; 4 batches of 2 per period of 5;
      // ceil(23 / 5) = 5 periods, capped by 3 repeats.
      {"continuous", Continuous(4, 1.0f, 2, 3, 1, 10), 0, 1.0f, 24},
      {"continuous, scaled", Continuous(4, 1.0f, 2, 3, 1, 10), 0, 0.5f, 12},
      {"emitLoop: the life spans 2 periods", looping, 0, 1.0f, 16},
      {"a life limit below the period gives one period", Continuous(4, 1.0f, 2, 3, 1, 10), 3, 1.0f, 8},
      {"burst table twice", Bursts({{3, 0.0f}, {2, 0.5f}}, 2, 4), 0, 1.0f, 10},
      {"burstLoop: one per slice", burst_loop, 0, 1.0f, 1},
      {"a burst table without entries", Bursts({}, 2, 4), 0, 1.0f, 0},
      {"a period of 0", Continuous(0, 1.0f, 2, 3, 0, 10), 0, 1.0f, -1},
      {"an interval under one tick", Continuous(4, 0.00001f, 2, 3, 1, 10), 0, 1.0f, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options o;
    o.particle_scale = c.scale;
    // Two per batch, so that the child keeps a particle per cycle when scaled.
    Built b(Plan({Group(c.emission, {QuadA(Continuous(1, 1.0f, 2, 1, 0, 3))})}, c.effect_duration), o);
    // A negative estimate is the refusal itself, so no node exists to look at and the case ends
    // here.
    if (c.k < 0) {
      EXPECT_LT(b.estimate, 0);
      continue;
    }
    // An empty burst table passes the estimate and only fails at creation, which is why the zero
    // case is tested apart from the negative ones.
    ASSERT_GE(b.estimate, 0);
    if (c.k == 0) {
      EXPECT_FALSE(b.created);
      continue;
    }
    ASSERT_TRUE(b.created);
    FxGroupNode* g = GroupAt(b);
    // This emission needs only one cycle at a time on the root, so the whole particle capacity
    // belongs to cycle 0.
    EXPECT_EQ(g->cycle_capacity, 1u);
    EXPECT_EQ(g->particle_capacity, static_cast<uint32_t>(c.k));
    // Each group particle can hold one cycle of every child.
    EXPECT_EQ(static_cast<FxEmitterNode*>(ChildEntry(g).node)->cycle_capacity, static_cast<uint32_t>(c.k));
  }
}

TEST(FxGroupTest, GroupsWithoutNodeChildrenAreFinishedAndInert) {
  struct Case {
    const char* what;
    std::vector<EffectRecordPlan> children;
  };
  const Case cases[] = {
      {"no children", {}},
      {"only a field record", {qv::test::EffectRecord(9, "field")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A sibling emitter keeps the effect buildable.
    Built b(Plan({Group(Continuous(1, 1.0f, 1, 1, 0, 2), c.children), Child()}));
    ASSERT_TRUE(b.created);
    EXPECT_EQ(b.context.node_bytes[1], 0) << "the group accounts as not built";
    EXPECT_TRUE(FxIsInertEntry(b.Entry(0)));
    b.Update(1.0f);
    EXPECT_GT(b.Node(1)->live_particles, 0u) << "the rest of the effect plays";

    // Created directly, the node is finished, holds no cycles and every
    // operation returns at once.
    alignas(16) uint8_t memory[sizeof(FxGroupNode)];
    FxBuildContext context;
    ASSERT_TRUE(FxGroupCreateChildren(memory, b.Record(0), &context));
    FxGroupNode* g = reinterpret_cast<FxGroupNode*>(memory);
    EXPECT_EQ(g->cycles, nullptr);
    EXPECT_EQ(g->children, nullptr);
    FxUpdateFrame f = Frame(&b.tree, 1.0f);
    // The node has no cycle array here, so a trigger that took a slot before checking for one
    // would write through null; cycles_used staying 0 shows that none was taken.
    FxGroupTrigger(g, b.tree.root);
    FxGroupEmitB(g, g->record, &f);
    FxGroupSimulateB(g, g->record, &f);
    FxGroupResetB(g, g->record, nullptr);
    EXPECT_EQ(g->cycles_used, 0u);
    EXPECT_TRUE(Finished(g));
    EXPECT_TRUE(FxGroupResume(g));
    EXPECT_EQ(FxGroupMaxGeometry(g), 0u);
    EXPECT_EQ(FxGroupActiveGeometry(g), 0u);
  }
}

TEST(FxGroupTest, LivesOfZeroLastOneUnit) {
  // Eight particles at once give the random range several chances to draw a life of 0 as well as
  // 1.
  EffectEmissionPlan e = Continuous(1, 1.0f, 8, 1, 0, 1);
  e.life_range = 1;  // lives of 0 and 1 unit
  Built b(Plan({Group(e, {Child()})}));
  ASSERT_TRUE(b.created);
  b.Update(0.5f);
  FxGroupNode* g = GroupAt(b);
  ASSERT_EQ(g->cycles[0].spawn_serial, 8u);
  // Lives are stored in ticks, 10000 to a unit. A drawn life of 0 is raised to one unit, so both
  // possible draws end as the same 10000 and the check holds for whichever the seed gave.
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(g->particles[i].head.life, 10000) << i;
}

TEST(FxGroupTest, EndModeOneLastsAsLongAsTheChildren) {
  EffectEmissionPlan e = Continuous(1, 1.0f, 1, 1, 0, 1);
  // In this mode the particle is marked endless and its own life of 1 no longer ends it; the group
  // finishes with its children instead.
  e.end_mode = 1;
  Built b(Plan({Group(e, {Child(3)})}));
  ASSERT_TRUE(b.created);
  FxGroupNode* g = GroupAt(b);
  b.Update(0.5f);
  // Asserted before reading particles[0], because the slot holds a spawned particle only once the
  // serial has moved past 0.
  ASSERT_EQ(g->cycles[0].spawn_serial, 1u);
  EXPECT_EQ(g->particles[0].endless, 1);
  // Far past its own life of 1 the particle stays; the group waits for its
  // child's particle (life 3).
  for (int i = 0; i < 5; ++i) b.Update(0.5f);
  // The effect has run 0.5 + 5 x 0.5 = 3 units, three times the particle's own life.
  EXPECT_FALSE(g->particles[0].dead);
  EXPECT_EQ(g->particles[0].active, 1);
  EXPECT_FALSE(g->finished);
  // Six more steps bring the total to 6 units, well beyond the life of 3 that the child's particle
  // has, so nothing is left to wait for.
  for (int i = 0; i < 6; ++i) b.Update(0.5f);
  EXPECT_TRUE(g->finished);
}

TEST(FxGroupTest, ZeroStepFramesLeaveEmitAlone) {
  Built b(Plan({Group(Continuous(4, 1.0f, 1, 1, 0, 5), {Child()})}));
  ASSERT_TRUE(b.created);
  FxGroupNode* g = GroupAt(b);
  b.Update(1.5f);
  // Taken by value, because the node's own cycle is what the next emit call could change.
  const FxEmissionCycle cycle = g->cycles[0];
  const int32_t age = g->particles[0].head.age;
  FxEmitterNode* child = static_cast<FxEmitterNode*>(ChildEntry(g).node);
  const int32_t child_age = child->particles[0].age;
  // The list functions are called directly instead of through Update, so the emit and simulate
  // halves of a frame can be checked one at a time with the same paused, zero-length frame.
  FxUpdateFrame f = Frame(&b.tree, 0.0f);
  f.paused = 1;
  FxListEmit(b.tree.root->root_nodes, &f);
  EXPECT_EQ(g->cycles[0].spawn_serial, cycle.spawn_serial);
  EXPECT_EQ(g->cycles[0].active_left, cycle.active_left);
  EXPECT_EQ(g->particles[0].head.age, age);
  EXPECT_EQ(child->particles[0].age, child_age);
  // Simulate still runs the update list: the particle's frame is rewritten.
  for (float& v : g->particles[0].scale) v = -1.0f;
  FxListSimulate(b.tree.root->root_nodes, &f);
  EXPECT_NE(g->particles[0].scale[0], -1.0f);
}

TEST(FxGroupTest, TriggersArmCyclesInARing) {
  Built b(Plan({Group(Continuous(1, 1.0f, 1, 1, 0, 5), {Child()})}));
  ASSERT_TRUE(b.created);
  FxGroupNode* g = GroupAt(b);
  ASSERT_EQ(g->cycle_capacity, 1u);
  // This first step lets the original trigger spawn its particle, so the serial of 0 checked at
  // the end means the cycle was armed afresh and not merely never run.
  b.Update(0.5f);
  // A second root gives the new trigger a parent that differs from the tree's own, which makes the
  // reuse visible. Only its address is compared, and no update runs while the cycle points at it.
  FxRootNode other;
  FxGroupTrigger(g, &other);
  // With one slot, the next index wraps from 0 back to 0 and the used count stays at the capacity
  // instead of growing to 2.
  EXPECT_EQ(g->cycles_used, 1u);
  EXPECT_EQ(g->next_cycle, 0u);
  EXPECT_EQ(g->cycles[0].parent, &other) << "the second trigger reuses cycle 0";
  EXPECT_EQ(g->cycles[0].spawn_serial, 0u);
}

TEST(FxGroupTest, AStartDelayHoldsTheCycleAndTheAdvanceRunsForTheRemainder) {
  EffectEmissionPlan e = Continuous(4, 1.0f, 1, 1, 0, 5);
  e.start_delay = 2;
  Built b(Plan({Group(e, {Child()})}));
  ASSERT_TRUE(b.created);
  FxGroupNode* g = GroupAt(b);
  // One unit in, half of the delay of 2 is still to run, so nothing may spawn.
  b.Update(1.0f);
  EXPECT_EQ(g->cycles[0].spawn_serial, 0u);
  b.Update(1.5f);  // the delay ends half a unit in
  ASSERT_EQ(g->cycles[0].spawn_serial, 1u);
  // The two steps add up to 2.5 units, and 2.5 - 2 leaves 0.5 unit, or 5000 ticks. The particle
  // must start with that remainder already lived; an age of 0 or of the full step, 15000, would
  // make motion depend on the frame rate.
  EXPECT_EQ(g->particles[0].head.age, 5000);
}

TEST(FxGroupTest, EndModeOneDurationIsTheLongestChildsUntilOneIsEndless) {
  EffectEmissionPlan e = Continuous(1, 1.0f, 1, 1, 0, 1);
  e.end_mode = 1;
  EffectEmissionPlan endless = Continuous(1, 1.0f, 1, 1, 0, 3);
  endless.emit_loop = 1;
  struct Case {
    const char* what;
    std::vector<EffectRecordPlan> children;
    uint32_t duration;
  };
  // A child of life L emitting once for 1 unit lasts 1 + L - 1 units.
  const Case cases[] = {
      {"the longest child", {Child(3), Child(7)}, 7},
      {"an endless child", {Child(3), QuadA(endless), Child(7)}, 0},
      {"a field child", {Child(3), qv::test::EffectRecord(9, "field")}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b(Plan({Group(e, c.children)}));
    // The duration is read from the record alone, so this check does not depend on nodes having
    // been created.
    EXPECT_EQ(FxGroupDataDuration(b.Record(0)), c.duration);
  }
}

TEST(FxGroupTest, ResumeClearsStopsAndResetReseedsFromTheCopysCounter) {
  Built b(Plan({Group(Continuous(4, 1.0f, 1, 1, 0, 5), {Child()})}));
  ASSERT_TRUE(b.created);
  FxGroupNode* g = GroupAt(b);
  b.Update(0.5f);
  FxUpdateFrame f = Frame(&b.tree, 0.5f);
  // A stopping frame marks the running cycle as stopped, which gives the resume call something to
  // clear.
  f.stopping = 1;
  FxListEmit(b.tree.root->root_nodes, &f);
  EXPECT_EQ(g->cycles[0].stopped, 1);
  // Resume answers false for a group with a cycle still in use, where a group without node
  // children answers true. It clears the stop mark on the way, whatever it returns.
  EXPECT_FALSE(FxGroupResume(g));
  EXPECT_EQ(g->cycles[0].stopped, 0);

  // The counters are shared by kind and copy, not held by the node, so other groups may already
  // have moved them. The checks therefore compare with values read just before the reset.
  const uint32_t before = FxSeedCounter(FxSeedKind::kGroup, FxSeedCopy::kB);
  const uint32_t a_before = FxSeedCounter(FxSeedKind::kGroup, FxSeedCopy::kA);
  FxGroupResetB(g, g->record, nullptr);
  EXPECT_EQ(FxSeedCounter(FxSeedKind::kGroup, FxSeedCopy::kB), before + 1);
  EXPECT_EQ(FxSeedCounter(FxSeedKind::kGroup, FxSeedCopy::kA), a_before);
  FxRandom expected;
  // The generator is seeded with the counter's value after the increment: if it read 4 before the
  // reset, both the counter and the seed are 5.
  FxRandomSeed(&expected, before + 1);
  EXPECT_EQ(g->random.w, expected.w);
  EXPECT_EQ(g->cycles_used, 0u);
  EXPECT_EQ(g->next_cycle, 0u);
}

TEST(FxGroupTest, ChildrenEmitFromEachGroupParticleUntilItDies) {
  // Two group particles at once, at x = 0 and x = 10 from the instance.
  EffectRecordPlan group = Group(Bursts({{1, 0.0f}, {1, 0.0f}}, 1, 2), {Child(5)});
  // Float offsets are in bytes. A triple is three floats, so + 4 reaches y and + 12 the next
  // triple's x.
  group.words.push_back({kFxGroupPositionMode, 2});
  group.floats.push_back({kFxGroupTransformTriples, 5.0f});       // base x
  group.floats.push_back({kFxGroupTransformTriples + 12, 5.0f});  // range x
  group.words.push_back({kFxGroupScaleMode, 1});
  Built b(Plan({group}));
  ASSERT_TRUE(b.created);
  FxGroupNode* g = GroupAt(b);
  FxEmitterNode* child = static_cast<FxEmitterNode*>(ChildEntry(g).node);
  EXPECT_EQ(child->cycle_capacity, 2u);
  b.Update(0.5f);
  b.Update(0.5f);
  ASSERT_EQ(child->active_cycles, 2u);
  for (uint32_t i = 0; i < 2; ++i) {
    // A child cycle's parent is the group particle that triggered it, while a cycle at the top of
    // the tree has a root node as parent. The cast is therefore only right for emitters inside a
    // group.
    const FxGroupParticle* parent = static_cast<const FxGroupParticle*>(child->cycles[i].parent);
    ASSERT_EQ(parent, &g->particles[i]);
    ASSERT_GT(child->cycles[i].live_count, 0u);
    // Every cycle owns its own slice of the child's particle array. The live count is asserted
    // first because the slice's first slot means nothing while the cycle is empty.
    const FxParticle& p = child->particles[child->cycles[i].slice_start];
    EXPECT_FLOAT_EQ(p.world_position[0], parent->position[0]) << "the child's particles sit on their parent";
  }
  EXPECT_NE(g->particles[0].position[0], g->particles[1].position[0]);
  // The group particles live 2 units; their children's cycles end with them.
  for (int i = 0; i < 4; ++i) b.Update(0.5f);
  EXPECT_EQ(g->particles[0].dead, 1);
  EXPECT_EQ(child->live_particles, 0u);
}

TEST(FxGroupTest, GroupColourBlendsWithTheParentParticlesColour) {
  EffectRecordPlan inner = Group(Continuous(1, 1.0f, 1, 1, 0, 5), {Child(5)});
  inner.words.push_back({kFxGroupColourMode, 1});
  inner.floats.push_back({kFxGroupColourBase + 8, 1.0f});  // blue
  // An inherit factor of 0.5 takes half of the parent's red (1, 0, 0) and half of the own blue (0,
  // 0, 1), which gives the (0.5, 0, 0.5) checked at the end.
  inner.floats.push_back({216, 0.5f});                     // colourInherit
  EffectRecordPlan outer = Group(Continuous(1, 1.0f, 1, 1, 0, 5), {inner});
  outer.words.push_back({kFxGroupColourMode, 1});
  outer.floats.push_back({kFxGroupColourBase, 1.0f});  // red
  Built b(Plan({outer}));
  ASSERT_TRUE(b.created);
  b.Update(0.5f);
  b.Update(0.5f);
  FxGroupNode* g = GroupAt(b);
  FxGroupNode* in = static_cast<FxGroupNode*>(ChildEntry(g).node);
  EXPECT_FLOAT_EQ(g->particles[0].colour[0], 1.0f);
  EXPECT_FLOAT_EQ(g->particles[0].colour[2], 0.0f);
  ASSERT_EQ(in->cycles[0].spawn_serial, 1u);
  const float* c = in->particles[0].colour;
  EXPECT_FLOAT_EQ(c[0], 0.5f);
  EXPECT_FLOAT_EQ(c[1], 0.0f);
  EXPECT_FLOAT_EQ(c[2], 0.5f);
}

TEST(FxGroupTest, ParentChainGivesTheEndOfFrameTransformAndLeavesTheRecord) {
  // Two levels, each placing its particle at a fixed offset, the inner one
  // also turned and scaled.
  EffectRecordPlan inner = Group(Continuous(1, 1.0f, 1, 1, 0, 5), {Child(5)});
  inner.words.push_back({kFxGroupPositionMode, 2});
  inner.floats.push_back({kFxGroupTransformTriples, 2.0f});
  inner.words.push_back({kFxGroupRotationMode, 1});
  inner.floats.push_back({kFxGroupTransformTriples + 72, 30.0f});
  inner.words.push_back({kFxGroupScaleMode, 1});
  inner.words.push_back({kFxGroupOrientMode, 1});  // composed with the parent, not turned to the camera
  EffectRecordPlan outer = Group(Continuous(1, 1.0f, 1, 1, 0, 5), {inner});
  outer.words.push_back({kFxGroupOrientMode, 1});
  outer.words.push_back({kFxGroupPositionMode, 2});
  outer.floats.push_back({kFxGroupTransformTriples + 4, 3.0f});
  outer.words.push_back({kFxGroupScaleMode, 1});
  Built b(Plan({outer}));
  ASSERT_TRUE(b.created);
  b.Update(0.5f);
  b.Update(0.5f);
  FxGroupNode* g = GroupAt(b);
  FxGroupNode* in = static_cast<FxGroupNode*>(ChildEntry(g).node);
  ASSERT_EQ(in->cycles[0].spawn_serial, 1u);
  FxGroupParticle* p = &in->particles[0];
  // The record is copied byte for byte because evaluating the chain steps through per-particle
  // state, and a stray write there would make the real update count the frame twice.
  std::vector<uint8_t> record(reinterpret_cast<uint8_t*>(p->head.record),
                              reinterpret_cast<uint8_t*>(p->head.record) + in->record_size);
  const int32_t age = p->head.age;
  // The frame must have the same step as the Update that follows, since the chain predicts where
  // the particle will be when that update ends.
  FxUpdateFrame f = Frame(&b.tree, 0.5f);
  float position[3], rotation[4], scale[3];
  FxParentChainTransform(position, rotation, scale, &f, p);
  EXPECT_EQ(p->head.age, age);
  EXPECT_EQ(std::memcmp(record.data(), p->head.record, record.size()), 0);
  // The real update comes after the prediction and is the reference for it. Both particles have a
  // life of 5 and are far from their end, so p still points at the same live particle.
  b.Update(0.5f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(position[i], p->position[i], 1e-5f) << i;
    EXPECT_NEAR(scale[i], p->scale[i], 1e-5f) << i;
  }
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(rotation[i], p->rotation[i], 1e-5f) << i;
  // The inner offset is along x and the outer level has no rotation, so y comes from the outer
  // level alone: 0 + 3.
  EXPECT_NEAR(position[1], 3.0f, 1e-5f) << "the outer level's offset";
}

TEST(FxGroupTest, AFieldMovesTheGroupParticlesAndTheChildrenFollow) {
  // A directional force of 2 along x: a group particle of age t sits at
  // 2 t^2.
  EffectRecordPlan force;
  force.type = kFxFieldDirectional;
  force.bytes = {{FxFieldEnabledAt(kFxFieldDirectional), 1}};
  force.floats = {{kFxDirStrength, 2.0f}, {kFxDirDirection, 1.0f}};
  EffectRecordPlan group = Group(Bursts({{1, 0.0f}}, 1, 10), {Child(5), force});
  Built b(Plan({group}));
  ASSERT_TRUE(b.created);
  FxGroupNode* g = GroupAt(b);
  FxEmitterNode* child = static_cast<FxEmitterNode*>(ChildEntry(g).node);
  // Four short steps instead of one long one show that the result depends on age alone and does
  // not drift with the number of steps.
  for (int i = 0; i < 4; ++i) b.Update(0.25f);
  const FxGroupParticle& parent = g->particles[0];
  // The age is converted from ticks to units. At 10000 ticks t is 1 and the expected x is 2; at
  // 5000 ticks it is 0.5.
  const float t = static_cast<float>(parent.head.age) * 0.0001f;
  ASSERT_GT(t, 0.0f);
  EXPECT_NEAR(parent.position[0], 2.0f * t * t, 1e-5f);
  EXPECT_FLOAT_EQ(parent.position[1], 0.0f);
  ASSERT_EQ(child->active_cycles, 1u);
  ASSERT_GT(child->live_particles, 0u);
  // Live particles are reached through live_index, as their slots need not be the first ones in
  // the array. They were born while the parent was elsewhere on its path, so matching its present
  // x shows that they are carried along and not left at their birth point.
  for (uint32_t i = 0; i < child->live_particles; ++i) {
    EXPECT_FLOAT_EQ(child->particles[child->live_index[i]].world_position[0], parent.position[0]) << i;
  }
}

}  // namespace
