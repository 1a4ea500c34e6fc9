// The shared emitter node on FxQuadA records: emission cycles, capacity,
// accounting against creation, the update of the particle rings, the
// finished test, seeds and the depth-sort entries.
#include "effect/particle/emitter/fx_emitter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/particle/emitter/fx_emitter_kinds.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/fx_random.h"

namespace {

using fx_emitter_rig::Ages;
using fx_emitter_rig::Built;
using fx_emitter_rig::Frame;
using fx_emitter_rig::Listed;
using fx_emitter_rig::Options;
using fx_emitter_rig::Plan;
using fx_emitter_rig::QuadA;
using qv::test::EffectBurstEntry;
using qv::test::EffectEmissionPlan;

// Duration and life are whole units of 10000 ticks, while the interval is a float and may be a
// fraction of a unit. Fields not set here keep the plan's defaults; a test changes them on the
// returned copy.
EffectEmissionPlan Continuous(int32_t duration, float interval, int32_t count, int32_t repeats,
                              int32_t life) {
  EffectEmissionPlan e;
  e.emit_duration = duration;
  e.emit_interval = interval;
  e.emit_count = count;
  e.emit_repeats = repeats;
  e.life_base = life;
  return e;
}

// An entry is a particle count and a position within a pass, from 0 to 1. The pass is as long as
// the base life, so {4, 0.5} with a life of 2 fires one unit into the pass.
EffectEmissionPlan Bursts(std::vector<EffectBurstEntry> entries, int32_t loops, int32_t life) {
  EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = std::move(entries);
  e.burst_loops = loops;
  e.life_base = life;
  return e;
}

// A window takes in its start but not its end. With an interval of 3 and a window of 10 the
// batches fall at 0, 3, 6 and 9, which makes 8 particles at 2 a batch; with a window of 9 the
// batch at 9 drops out and 6 remain.
TEST(FxEmitterTest, ContinuousWindowsSpawnBatchesAtTheirIntervalAndEndWithTheWindow) {
  struct Case {
    const char* what;
    int32_t duration;
    int frames;
    float step;
    std::vector<int32_t> ages;  // after the Emits alone, or after the updates
    bool emit_only;
  };
  // An Emit alone leaves a particle with minus its birth offset in the frame as its age, so the
  // batch at 3 units reads -30000. The simulate pass then adds the whole frame: -30000 + 100000 =
  // 70000, the same age that ten single updates reach in the second case.
  const Case cases[] = {
      {"one Emit of 10 units", 10, 1, 10.0f, {0, 0, -30000, -30000, -60000, -60000, -90000, -90000}, true},
      {"ten updates of 1 unit",
       10,
       10,
       1.0f,
       {100000, 100000, 70000, 70000, 40000, 40000, 10000, 10000},
       false},
      {"a window of 9 units has no batch at 9", 9, 1, 10.0f, {0, 0, -30000, -30000, -60000, -60000}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b(Plan({QuadA(Continuous(c.duration, 3.0f, 2, 1, 100))}));
    ASSERT_TRUE(b.created);
    FxEmitterNode* n = b.Node();
    for (int i = 0; i < c.frames; ++i) {
      // The emit pass runs without the simulate pass here, because simulating would add the step
      // and hide the birth offsets that the case checks.
      if (c.emit_only) {
        FxUpdateFrame f = Frame(&b.tree, c.step);
        FxListEmit(b.tree.root->root_nodes, &f);
      } else {
        b.Update(c.step);
      }
    }
    EXPECT_EQ(n->cycles[0].spawn_serial, c.ages.size());
    EXPECT_EQ(Ages(n, static_cast<uint32_t>(c.ages.size())), c.ages);
    // Nothing more once totalToEmit is reached.
    b.Update(5.0f);
    EXPECT_EQ(n->cycles[0].spawn_serial, c.ages.size());
    // Done refers to the emission and not to the particles: their life is 100 units and at most 15
    // have passed, so they are still alive when the cycle reports done.
    EXPECT_TRUE(FxEmitterCycleDone(n, &n->cycles[0]));
  }
}

TEST(FxEmitterTest, LoopingEmissionNeverStopsAndIsEndless) {
  // The same plan runs with the loop off as the control: one window gives 8 particles, so a serial
  // above 8 can come only from the loop starting a further window.
  for (uint8_t loop : {0, 1}) {
    SCOPED_TRACE(loop);
    EffectEmissionPlan e = Continuous(10, 3.0f, 2, 1, 100);
    e.emit_loop = loop;
    Built b(Plan({QuadA(e)}));
    ASSERT_TRUE(b.created);
    // Forty units cover four windows of 10, well past the single window that ends the run without
    // a loop.
    for (int i = 0; i < 40; ++i) b.Update(1.0f);
    FxEmitterNode* n = b.Node();
    if (loop) {
      EXPECT_GT(n->cycles[0].spawn_serial, 8u);
      EXPECT_FALSE(FxEmitterCycleDone(n, &n->cycles[0]));
      // A duration of 0 stands for an endless record, so code that compares durations has to treat
      // it apart from a short one.
      EXPECT_EQ(FxQuadADataDuration(b.Record()), 0u);
    } else {
      EXPECT_EQ(n->cycles[0].spawn_serial, 8u);
      EXPECT_GT(FxQuadADataDuration(b.Record()), 0u);
    }
  }
}

TEST(FxEmitterTest, StartDelaysDrawOnceAndStayWithinTheirRangeAndAboveZero) {
  {
    EffectEmissionPlan e = Continuous(10, 1.0f, 1, 1, 0);
    e.start_delay = 5;
    e.fixed_seed = 1;
    e.seed = 7;
    Built b(Plan({QuadA(e)}));
    ASSERT_TRUE(b.created);
    FxEmitterNode* n = b.Node();
    // The delay is kept as a negative tick count that rises to 0: 5 units x 10000 = 50000 ticks
    // still to wait.
    EXPECT_EQ(n->cycles[0].delay_ticks, -50000);
    // A reference generator with the same seed is moved on by one draw. Equal state shows that
    // arming the cycle took exactly one number though no delay range is set, so the rest of the
    // random sequence does not shift with the delay settings.
    FxRandom expected;
    FxRandomSeed(&expected, 7);
    FxRandomNext(&expected);
    EXPECT_EQ(n->random.w, expected.w);
    EXPECT_EQ(n->random.x, expected.x);
    // The delay runs out with the 5th unit, which leaves no time to spawn
    // in; the 6th spawns, with a life of one unit.
    for (int i = 0; i < 5; ++i) b.Update(1.0f);
    // The delay reaches exactly 0 at the end of the 5th update. The whole of that frame went into
    // the wait, so the batch at time 0 of the window falls to the next frame.
    EXPECT_EQ(n->cycles[0].spawn_serial, 0u);
    EXPECT_EQ(n->cycles[0].delay_ticks, 0);
    b.Update(1.0f);
    EXPECT_EQ(n->cycles[0].spawn_serial, 1u);
    EXPECT_EQ(n->particles[0].life, 10000);
  }
  struct Case {
    int32_t delay, range, low, high;
  };
  // The range is open at its upper end: 5 with a range of 3 gives 5 - 3 = 2 up to 5 + 3 - 1 = 7.
  // For 1 with a range of 3 the span would be -2 to 3, and the part below zero is raised to 0.
  for (const Case& c : {Case{5, 3, 2, 7}, Case{1, 3, 0, 3}}) {
    SCOPED_TRACE(c.delay);
    EffectEmissionPlan e = Continuous(10, 1.0f, 1, 1, 1);
    e.start_delay = c.delay;
    e.start_delay_range = c.range;
    Built b(Plan({QuadA(e)}));
    ASSERT_TRUE(b.created);
    int32_t lowest = 1000, highest = -1000;
    // A trigger arms the cycle anew and draws another delay. With six possible values, 400 draws
    // make it practically certain that both ends turn up, so the extremes can be compared exactly.
    for (int i = 0; i < 400; ++i) {
      FxQuadANodeTrigger(b.Node(), b.tree.root);
      // The sign is turned round before the division, so that the waiting time compares as a
      // positive number of units.
      const int32_t units = -b.Node()->cycles[0].delay_ticks / 10000;
      lowest = std::min(lowest, units);
      highest = std::max(highest, units);
    }
    EXPECT_EQ(lowest, c.low);
    EXPECT_EQ(highest, c.high);
  }
}

TEST(FxEmitterTest, BurstTablesSpawnTheEntriesTheirPassesCross) {
  struct Case {
    const char* what;
    EffectEmissionPlan e;
    float step;
    std::vector<uint32_t> spawned;  // total after each update
  };
  // An entry fires in the frame that holds its time, start included and end excluded. In the third
  // case a pass lasts 1 unit and a frame 0.75: the first frame holds 0 and 0.5 (3 particles), the
  // second holds the next pass's 0 at 1.0 (1 more), and the third begins at 1.5, right on the last
  // entry (2 more).
  const Case cases[] = {
      {"an entry at 0 of one pass", Bursts({{10, 0.0f}}, 1, 3), 1.0f, {10, 10, 10, 10, 10}},
      {"an entry at 0.5, in the frame that crosses it", Bursts({{4, 0.5f}}, 1, 2), 0.5f, {0, 0, 4, 4, 4}},
      {"a pass that wraps inside a frame", Bursts({{1, 0.0f}, {2, 0.5f}}, 2, 1), 0.75f, {3, 4, 6, 6}},
      {"a pass of life 0 lasts one unit", Bursts({{1, 0.0f}, {2, 0.5f}}, 1, 0), 0.5f, {1, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Built b(Plan({QuadA(c.e)}));
    ASSERT_TRUE(b.created);
    std::vector<uint32_t> spawned;
    // The running total is kept after each update, because the frame in which an entry fires
    // matters here and not just the final sum.
    for (std::size_t i = 0; i < c.spawned.size(); ++i) {
      b.Update(c.step);
      spawned.push_back(b.Node()->cycles[0].spawn_serial);
    }
    EXPECT_EQ(spawned, c.spawned);
  }
  // A table whose count drops to 0 is done at once and spawns nothing.
  Built b(Plan({QuadA(Bursts({{5, 0.0f}}, 1, 2))}));
  ASSERT_TRUE(b.created);
  FxEmitterNode* n = b.Node();
  const FxEmitterFields* f = FxEmitterFieldsOf(kFxNodeQuadA);
  const uint32_t zero = 0;
  // The count is cleared in the record after the node is built, since a plan with an empty table
  // would not get through creation. The node reads the record as it runs, so the change takes
  // effect at once. The offset comes from the field table of the node type.
  std::memcpy(b.Record() + f->burst_count, &zero, 4);
  EXPECT_TRUE(FxEmitterCycleDone(n, &n->cycles[0]));
  b.Update(1.0f);
  EXPECT_EQ(n->cycles[0].spawn_serial, 0u);
}

TEST(FxEmitterTest, DataDurationsOfBothModes) {
  EffectEmissionPlan continuous = Continuous(10, 1.0f, 1, 3, 30);
  continuous.emit_pause = 2;
  continuous.start_delay = 5;
  EffectEmissionPlan burst = Bursts({{1, 0.0f}, {1, 0.5f}}, 2, 20);
  Built b(Plan({QuadA(continuous), QuadA(burst)}));
  ASSERT_TRUE(b.created);
  // The figure is the last birth plus its life. Delay 5, two windows with their pauses (2 x 12)
  // and the batch at 9 of the third window give 38, and a life of 30 brings it to 68.
  EXPECT_EQ(FxQuadADataDuration(b.Record(0)), 68u);
  // The last entry fires halfway through the second pass, at 20 + 10 = 30, and its particle lives
  // 20 more units.
  EXPECT_EQ(FxQuadADataDuration(b.Record(1)), 50u);
}

// Continuous capacity is the batches of one window times the windows whose particles can be alive
// together, and that number is capped by the repeats. A wrong figure would either waste memory or
// make the ring overwrite living particles.
TEST(FxEmitterTest, PerCycleCapacityOfEveryRule) {
  auto base = [](int32_t repeats) {
    EffectEmissionPlan e = Continuous(10, 1.0f, 1, repeats, 30);
    return e;
  };
  EffectEmissionPlan looping = base(1);
  looping.emit_loop = 1;
  struct Case {
    const char* what;
    EffectEmissionPlan e;
    uint32_t duration;  // the life limit
    float scale;
    bool created;
    uint32_t capacity;
  };
  // A window makes 10 particles. A life of 30 overlaps three windows (30), but two repeats allow
  // no more than 20. A life limit of 15 reaches into two windows (20). The scale is applied last:
  // 30 x 0.5 = 15, while 30 x 0.02 = 0.6 leaves none. Burst counts lose their fraction one by one:
  // (3 + 4) x 2 = 14, where summing first would give 15.
  const Case cases[] = {
      {"five repeats: three periods overlap one life", base(5), 0, 1.0f, true, 30},
      {"two repeats", base(2), 0, 1.0f, true, 20},
      {"looping", looping, 0, 1.0f, true, 30},
      {"a life limit of 15", base(5), 15, 1.0f, true, 20},
      {"scale 0.5", base(5), 0, 0.5f, true, 15},
      {"a scale that leaves no particle", base(5), 0, 0.02f, false, 0},
      {"a burst table without entries", Bursts({}, 1, 3), 0, 1.0f, false, 0},
      {"two loops of 3 and 4.9", Bursts({{3, 0.0f}, {4.9f, 0.5f}}, 2, 3), 0, 1.0f, true, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options o;
    o.particle_scale = c.scale;
    Built b(Plan({QuadA(c.e)}, c.duration), o);
    EXPECT_EQ(b.created, c.created);
    // Where creation is expected to fail there is no node to ask for a capacity.
    if (c.created) {
      EXPECT_EQ(b.Node()->particle_capacity, c.capacity);
    }
  }
  // A looping burst table keeps room for the passes its longest life spans,
  // plus one; a pass of life 0 lasts one unit.
  struct Loop {
    int32_t life, range;
    uint32_t capacity;
  };
  // With a burst of 2, a life of 3 and a range of 2, the longest life reaches into a second pass
  // of 3 units; one pass more makes three, so 6 slots. A life of 4 without a range spans one pass,
  // plus one: 4 slots.
  for (const Loop& l : {Loop{3, 2, 6}, Loop{0, 0, 2}, Loop{4, 0, 4}}) {
    SCOPED_TRACE(l.life);
    EffectEmissionPlan loop_burst = Bursts({{2, 0.0f}}, 1, l.life);
    loop_burst.life_range = l.range;
    loop_burst.burst_loop = 1;
    Built b(Plan({QuadA(loop_burst)}));
    ASSERT_TRUE(b.created);
    EXPECT_EQ(b.Node()->particle_capacity, l.capacity);
  }
}

TEST(FxEmitterTest, RecordsThatCouldNeverAdvanceOrFitAreNotBuiltAndTheRestPlays) {
  // The first three would step by less than one tick, so the emission loop could not advance:
  // 0.00001 units are 0.1 ticks. Ten batches of 0x40000000 need more than 32 bits, as do two burst
  // entries of 4.0e9, though one such entry alone still fits.
  const EffectEmissionPlan unbuildable[] = {
      Continuous(10, 0.0f, 1, 1, 3),                   // no interval
      Continuous(10, -1.0f, 1, 1, 3),                  // a negative one
      Continuous(10, 0.00001f, 1, 1, 3),               // under one tick
      Continuous(0, 1.0f, 1, 1, 3),                    // an empty period
      Continuous(10, 1.0f, 0x40000000, 4, 3),          // a capacity past 32 bits
      Bursts({{4.0e9f, 0.0f}, {4.0e9f, 0.5f}}, 2, 3),  // the same from a table
  };
  std::vector<qv::test::EffectRecordPlan> records;
  for (const EffectEmissionPlan& e : unbuildable) records.push_back(QuadA(e));
  // 300000 units are 3000000000 ticks, above the largest int32_t. Such a life is held at INT32_MAX
  // and the record is still built, so a very long life does not wrap to a negative one.
  EffectEmissionPlan long_life = Continuous(10, 1.0f, 1, 1, 300000);  // past the tick range
  records.push_back(QuadA(long_life));
  Built b(Plan(records));
  // A record that cannot be built leaves an inert entry in its place. Creation goes on, and the
  // entries keep the order of the records, so the good one is found at index n.
  ASSERT_TRUE(b.created);
  const uint32_t n = static_cast<uint32_t>(std::size(unbuildable));
  for (uint32_t i = 0; i < n; ++i) EXPECT_TRUE(FxIsInertEntry(b.Entry(i))) << i;
  b.Update(1.0f);
  // The update covers 0 up to but not including 1, so only the batch at 0 falls into it.
  EXPECT_EQ(b.Node(n)->live_particles, 1u);
  EXPECT_EQ(b.Node(n)->particles[0].life, INT32_MAX);
}

// The writer is a plain function pointer without captures, so the count has to be a global; the
// test clears it before every draw.
int g_writes = 0;
void CountingWriter(FxGatherFrame*, void*) { ++g_writes; }

// The node calls its writer once for a draw and not once per particle: two listed particles give
// one call.
TEST(FxEmitterTest, DrawCallsTheWriterWhileParticlesLiveAndRoomIsLeft) {
  Built b(Plan({QuadA(Bursts({{2, 0.0f}}, 1, 1))}));
  ASSERT_TRUE(b.created);
  FxEmitterNode* n = b.Node();
  n->writer = &CountingWriter;
  FxDrawEntry entries[2];
  struct Case {
    const char* what;
    bool update;
    uint32_t room;
    int writes;
  };
  // The cases run in this order on one node and build on each other. The burst has a life of 1, so
  // after the first update its particles are exactly at their life and still listed; the full list
  // is tried in that state, and the second update takes them past it.
  const Case cases[] = {
      {"nothing listed yet", false, 2, 0},
      {"listed particles", true, 2, 1},
      {"a full draw list", false, 0, 0},
      {"all dead", true, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.update) b.Update(1.0f);
    g_writes = 0;
    FxGatherFrame g;
    // An empty room is expressed as a cursor that already equals the end.
    g.draw_cursor = entries;
    g.draw_end = entries + c.room;
    FxListDraw(b.tree.root->root_nodes, &g);
    EXPECT_EQ(g_writes, c.writes);
  }
}

TEST(FxEmitterTest, AccountingCoversCreationExactly) {
  EffectEmissionPlan sorted = Continuous(10, 1.0f, 2, 3, 7);
  sorted.depth_sort = 1;
  EffectEmissionPlan delayed = Bursts({{3, 0.0f}, {2, 0.9f}}, 3, 4);
  delayed.start_delay = 2;
  delayed.start_delay_range = 1;
  EffectEmissionPlan looping = Continuous(3, 0.5f, 4, 1, 9);
  looping.emit_loop = 1;
  const std::vector<std::vector<EffectEmissionPlan>> corpus = {
      {Continuous(10, 3.0f, 2, 1, 100)}, {sorted}, {delayed}, {looping}, {sorted, delayed, looping},
  };
  for (std::size_t i = 0; i < corpus.size(); ++i) {
    SCOPED_TRACE(i);
    std::vector<qv::test::EffectRecordPlan> records;
    for (const EffectEmissionPlan& e : corpus[i]) records.push_back(QuadA(e));
    {
      Built b(Plan(records));
      EXPECT_TRUE(b.created);
      // The room for nodes and tables is worked out before creation. Nothing left over shows that
      // the two walks agree; a field added to just one of them would leave a rest or make creation
      // fail.
      EXPECT_EQ(b.context.nodes.left, 0u);
      EXPECT_EQ(b.context.tables.left, 0u);
    }
    Options short_nodes;
    // Taking one from the node room has to make creation fail, which proves that the sum above has
    // no slack and that running short is noticed.
    short_nodes.node_room_change = -1;
    EXPECT_FALSE(Built(Plan(records), short_nodes).created);
  }
}

TEST(FxEmitterTest, RingsReuseSlotsAndListTheLivingOldestFirst) {
  // The second trigger on a ring of one re-arms cycle 0 and gives up its
  // particles.
  {
    Built b(Plan({QuadA(Bursts({{3, 0.0f}}, 1, 10))}));
    ASSERT_TRUE(b.created);
    b.Update(1.0f);
    EXPECT_EQ(b.Node()->live_particles, 3u);
    FxQuadANodeTrigger(b.Node(), b.tree.root);
    // Only the simulate pass runs after the trigger. An emit pass would let the re-armed cycle
    // fire its burst again, and the live count could no longer show that the old particles were
    // given up.
    FxUpdateFrame f = Frame(&b.tree, 0.1f);
    FxListSimulate(b.tree.root->root_nodes, &f);
    EXPECT_EQ(b.Node()->live_particles, 0u);
  }
  // Twelve spawns into ten slots: the newest ten, oldest first.
  {
    EffectEmissionPlan e = Continuous(10, 1.0f, 1, 1, 10);
    e.emit_loop = 1;
    Built b(Plan({QuadA(e)}));
    ASSERT_TRUE(b.created);
    ASSERT_EQ(b.Node()->particle_capacity, 10u);
    std::vector<uint32_t> counters;
    for (int i = 0; i < 12; ++i) counters = b.Update(1.0f);
    EXPECT_EQ(b.Node()->cycles[0].spawn_serial, 12u);
    // A slot is the spawn serial modulo the capacity, so serials 10 and 11 reuse slots 0 and 1.
    // The oldest particle left is serial 2 in slot 2; it is exactly 10 units old, which still
    // counts as living.
    EXPECT_EQ(Listed(b.Node()), (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 8, 9, 0, 1}));
    // The counters are indexed by node type less 2, and this one holds the particles listed in the
    // last update.
    EXPECT_EQ(counters[kFxNodeQuadA - 2], 10u);
    // Six 16-byte vertices per listed particle, and per slot at full capacity.
    EXPECT_EQ(FxActiveGeometryOf(b.Entry()), 10u * 6 * 16);
    EXPECT_EQ(FxMaxGeometryOf(b.Entry()), 10u * 6 * 16);
  }
}

TEST(FxEmitterTest, AgeingListsUpToTheLifeAndWrapsLoopingParticles) {
  Built b(Plan({QuadA(Bursts({{1, 0.0f}}, 1, 2))}));
  ASSERT_TRUE(b.created);
  FxEmitterNode* n = b.Node();
  b.Update(1.0f);
  b.Update(1.0f);
  ASSERT_EQ(n->live_particles, 1u);
  // The life itself is included: at 20000 of 20000 ticks the particle is still listed, and it
  // drops out with the update that takes it beyond.
  EXPECT_EQ(n->particles[0].age, n->particles[0].life);
  b.Update(1.0f);
  EXPECT_EQ(n->live_particles, 0u);
  EXPECT_TRUE(FxQuadANodeCheckFinished(n, b.Record(), nullptr));

  EffectEmissionPlan e = Bursts({{1, 0.0f}}, 1, 10);
  e.particle_loop = 1;
  Built looping(Plan({QuadA(e)}));
  ASSERT_TRUE(looping.created);
  // A single step crosses two whole lives. The age has to be reduced by as many as fit: 230000
  // modulo 100000 leaves 30000.
  looping.Update(23.0f);
  ASSERT_EQ(looping.Node()->live_particles, 1u);
  EXPECT_EQ(looping.Node()->particles[0].age, 30000);
}

// Values copied out of a step context while the step runs, because the context belongs to the
// caller and can be filled anew for the next particle.
struct Seen {
  uint8_t first_update;
  float time_step;
  const FxParticle* header;
};
std::vector<Seen> g_seen;
void RecordUpdate(FxStepContext* c) { g_seen.push_back({c->first_update, c->time_step, c->header}); }

TEST(FxEmitterTest, NewParticlesGetTheFirstUpdateFlagAndAShortenedStep) {
  Built b(Plan({QuadA(Continuous(10, 0.5f, 1, 1, 10))}));
  ASSERT_TRUE(b.created);
  FxEmitterNode* n = b.Node();
  FxStepFn steps[1] = {&RecordUpdate};
  FxStepList update{steps, 1};
  // The node's own update list is swapped for one with just the recording step, so the records map
  // one to one to the particles updated.
  n->lists.update = &update;
  g_seen.clear();
  b.Update(1.0f);  // batches at 0 and 0.5
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].first_update, 1);
  // A particle's first step runs from its birth to the end of the frame: born at 0 it gets the
  // whole 1.0, born at 0.5 the remaining 0.5. With the full step it would appear too far along its
  // path.
  EXPECT_FLOAT_EQ(g_seen[0].time_step, 1.0f);
  EXPECT_EQ(g_seen[1].first_update, 1);
  EXPECT_FLOAT_EQ(g_seen[1].time_step, 0.5f);
  g_seen.clear();
  b.Update(0.25f);
  // A batch due at 1.0 may be recorded in this update too, so the count is left open and the
  // oldest particle, which comes first, is checked.
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen[0].first_update, 0);
  EXPECT_FLOAT_EQ(g_seen[0].time_step, 0.25f);
  // The list is a local that is destroyed before b, which was declared earlier, so the node must
  // not keep a pointer to it.
  n->lists.update = nullptr;
}

TEST(FxEmitterTest, FrozenFramesSpawnNothingAndStopsHoldUntilResumed) {
  EffectEmissionPlan e = Continuous(10, 1.0f, 1, 1, 20);
  Built b(Plan({QuadA(e)}));
  ASSERT_TRUE(b.created);
  FxEmitterNode* n = b.Node();
  b.Update(1.0f);
  const uint32_t serial = n->cycles[0].spawn_serial;
  const int32_t age = n->particles[0].age;
  FxUpdateFrame frozen = Frame(&b.tree, 1.0f);
  // A paused frame holds back the emission but not the ageing: the same frame goes through both
  // passes, the serial stays and the age still grows by 10000.
  frozen.paused = 1;
  FxListEmit(b.tree.root->root_nodes, &frozen);
  FxListSimulate(b.tree.root->root_nodes, &frozen);
  EXPECT_EQ(n->cycles[0].spawn_serial, serial);
  EXPECT_EQ(n->particles[0].age, age + 10000);

  FxUpdateFrame stopping = Frame(&b.tree, 1.0f);
  // A stopping frame marks the cycle as stopped, and that alone makes it done although its window
  // is not used up. The mark stays until a resume clears it together with the node's finished
  // flag.
  stopping.stopping = 1;
  FxListEmit(b.tree.root->root_nodes, &stopping);
  EXPECT_EQ(n->cycles[0].stopped, 1);
  EXPECT_EQ(n->cycles[0].spawn_serial, serial);
  EXPECT_TRUE(FxEmitterCycleDone(n, &n->cycles[0]));
  FxQuadANodeResume(n);
  EXPECT_EQ(n->cycles[0].stopped, 0);
  EXPECT_EQ(n->finished, 0);
  b.Update(1.0f);
  EXPECT_GT(n->cycles[0].spawn_serial, serial);
}

TEST(FxEmitterTest, FinishedAnswersForInertUntriggeredAndSpentNodes) {
  EffectEmissionPlan disabled = Continuous(10, 1.0f, 1, 1, 3);
  disabled.enabled = 0;
  Built b(Plan({QuadA(disabled), QuadA(Bursts({{1, 0.0f}}, 1, 1))}));
  ASSERT_TRUE(b.created);
  uint32_t zero = 0;
  EXPECT_TRUE(FxIsInertEntry(b.Entry(0)));
  // The question goes through the entry's own operations, because an inert entry has no FxQuadA
  // node that could be handed to the typed function. It counts as finished, so it cannot hold up
  // the effect that contains it.
  EXPECT_TRUE(b.Entry(0).ops.is_finished(b.Entry(0).node, b.Entry(0).record, &zero));
  EXPECT_EQ(FxMaxGeometryOf(b.Entry(0)), 0u);

  FxEmitterNode* n = b.Node(1);
  FxQuadANodeResetB(n, b.Record(1), &zero);
  // A reset node that has not been triggered is not finished, although nothing lives in it;
  // otherwise an effect could end before it began.
  EXPECT_FALSE(FxQuadANodeCheckFinished(n, b.Record(1), &zero));
  FxQuadANodeTrigger(n, b.tree.root);
  b.Update(1.0f);
  // After one update the particle is exactly at its life and still listed, so the node is finished
  // one update later.
  EXPECT_FALSE(FxQuadANodeCheckFinished(n, b.Record(1), &zero));
  b.Update(1.0f);
  EXPECT_TRUE(FxQuadANodeCheckFinished(n, b.Record(1), &zero));
  EXPECT_EQ(FxQuadANodeActiveGeometry(n), 0u);
}

TEST(FxEmitterTest, SeedsComeFromTheCounterOrRepeatFromTheFixedSeed) {
  Built b(Plan({QuadA(Continuous(10, 1.0f, 1, 1, 3)), QuadA(Continuous(10, 1.0f, 1, 1, 3))}));
  ASSERT_TRUE(b.created);
  uint32_t zero = 0;
  // The counter is read into a constant before the resets, since a reset moves it on: the two
  // nodes get counter + 1 and counter + 2 and so differ though their records are alike.
  const uint32_t counter = FxSeedCounter(FxSeedKind::kQuadA, FxSeedCopy::kB);
  for (uint32_t i = 0; i < 2; ++i) {
    FxQuadANodeResetB(b.Node(i), b.Record(i), &zero);
    FxRandom expected;
    FxRandomSeed(&expected, counter + 1 + i);
    EXPECT_EQ(b.Node(i)->random.w, expected.w) << i;
  }

  EffectEmissionPlan fixed = Continuous(10, 1.0f, 1, 1, 3);
  fixed.fixed_seed = 1;
  fixed.seed = 7;
  Built f(Plan({QuadA(fixed)}));
  ASSERT_TRUE(f.created);
  FxRandom seven;
  FxRandomSeed(&seven, 7);
  std::vector<uint32_t> expected;
  for (int i = 0; i < 4; ++i) expected.push_back(FxRandomNext(&seven));
  // The four draws of the first round move the generator on, so the second round matches only if
  // the reset goes back to the fixed seed.
  for (int round = 0; round < 2; ++round) {
    FxQuadANodeResetThunkB(f.Node(), f.Record(), &zero);
    std::vector<uint32_t> drawn;
    for (int i = 0; i < 4; ++i) drawn.push_back(FxRandomNext(&f.Node()->random));
    EXPECT_EQ(drawn, expected);
  }
}

TEST(FxEmitterTest, GatherSortedWritesOneDepthEntryPerListedParticle) {
  EffectEmissionPlan e = Bursts({{2, 0.0f}}, 1, 5);
  e.sort_bias = 0.25f;
  Built b(Plan({QuadA(e)}));
  ASSERT_TRUE(b.created);
  Matrix44 placement;
  SetIdentityMatrix(&placement);
  // The translation sits in row 3. Both rotations are the identity, so the expected depth is the
  // distance along z between placement and view: 8 - 5 = 3.
  placement.At(3, 2) = 8.0f;
  b.Update(1.0f, &placement);
  FxEmitterNode* n = b.Node();
  ASSERT_EQ(n->live_particles, 2u);
  Matrix44 view;
  SetIdentityMatrix(&view);
  view.At(3, 2) = 5.0f;
  FxSortEntry entries[3];
  FxGatherFrame g;
  g.view = &view;
  g.sort_cursor = entries;
  g.sort_end = entries + 3;
  FxListGatherSorted(b.tree.root->root_nodes, &g);
  ASSERT_EQ(g.sort_cursor, entries + 2);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(entries[i].depth, 3.0f);
    EXPECT_EQ(entries[i].argument, n);
    EXPECT_EQ(entries[i].callback, n->writer);
    // The sort bias travels as a second key and leaves the depth as it is.
    EXPECT_FLOAT_EQ(entries[i].second_key, 0.25f);
    EXPECT_EQ(entries[i].value, i);
  }
  // A full sort list takes what fits.
  g.sort_cursor = entries;
  // With room for one of the two particles the gathering stops at the end of the list instead of
  // writing past it.
  g.sort_end = entries + 1;
  FxListGatherSorted(b.tree.root->root_nodes, &g);
  EXPECT_EQ(g.sort_cursor, entries + 1);
}

TEST(FxEmitterTest, ShapeAndFieldModelsAreFoundByName) {
  // A model table of "rock" and "tree", in rising hash order.
  int rock = 1, tree = 2;
  FxNameRequest requests[2];
  requests[0].name = "rock";
  requests[0].data = &rock;
  requests[1].name = "tree";
  requests[1].data = &tree;
  FxDeviceRequest entries[2];
  for (int i = 0; i < 2; ++i) {
    entries[i].kind = kFxRequestModel;
    entries[i].request = &requests[i];
    entries[i].hash = FxNameHash(requests[i].name, 1);
  }
  // The lookup relies on rising hashes, and the order of the two hashes is not known from the
  // names, so the entries are swapped where needed.
  if (entries[1].hash < entries[0].hash) std::swap(entries[0], entries[1]);
  FxNameTable models{entries, 2};
  const uint32_t highest = std::max(entries[0].hash, entries[1].hash);
  // A name whose hash is above every entry's finds nothing.
  std::string past = "a";
  while (FxNameHash(past.c_str(), 1) <= highest) past += "a";

  // Builds a field child with its model source, its enabled byte and, unless it is empty, a model
  // name. Source 4 is the one that looks a name up in the model table.
  auto field = [](uint32_t source, const std::string& name, uint8_t enabled = 1) {
    qv::test::EffectRecordPlan f;
    f.type = 15;
    f.words = {{100, source}};
    f.bytes = {{73, enabled}};
    if (!name.empty()) f.strings = {{48, name}};
    return f;
  };
  struct Case {
    const char* what;
    uint32_t source;
    std::string shape;
    const void* shape_model;
  };
  const Case cases[] = {
      {"by name", 4, "tree", &tree},
      {"a name past every hash", 4, past, nullptr},
      {"another source", 1, "tree", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectEmissionPlan e = Continuous(10, 1.0f, 1, 1, 3);
    e.shape_model_source = c.source;
    e.shape_model_name = c.shape;
    qv::test::EffectRecordPlan r = QuadA(e);
    // A disabled model field takes no slot: its birth step never runs.
    r.children = {field(4, "rock"), field(2, "tree"), field(4, "tree", 0), field(4, ""), field(4, "tree")};
    Options o;
    o.models = &models;
    Built b(Plan({r}), o);
    ASSERT_TRUE(b.created);
    EXPECT_EQ(b.context.nodes.left, 0u);
    FxEmitterNode* n = b.Node();
    EXPECT_EQ(n->shape_model, c.shape_model);
    ASSERT_NE(n->field_models, nullptr);
    // The slots are packed in child order and do not follow the child index: the last of the five
    // children is found in slot 2. The birth steps count through these slots, so both sides must
    // skip the same children.
    EXPECT_EQ(n->field_models[0], &rock);
    EXPECT_EQ(n->field_models[1], nullptr);
    EXPECT_EQ(n->field_models[2], &tree);
  }
}

}  // namespace
