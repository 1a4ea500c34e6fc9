/*
 * Runs effect instances through creation, updates, draws and release on a fake host and device,
 * with test nodes that count the calls they get. The helpers at the top describe effect data as
 * plans of records; the fixture turns a plan into bytes, creates an instance from them and gives
 * back what is still held at the end. Tests set an instance's inputs (time step, stop byte,
 * placement), update or draw it, then read the tree, the node counters, the shared node log or the
 * renderer's lists. Failure tests compare block, reference and device counts before and after.
 * Exact numbers rest on the default particle record, so a changed default there moves many
 * expectations.
 */
#include "effect/runtime/fx_tree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "effect/render/fx_batch.h"
#include "effect/render/fx_renderer.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_nodes.h"
#include "effect/runtime/fx_runtime.h"
#include "support/effect_data_writer.h"
#include "support/fx_test_host.h"
#include "support/fx_test_nodes.h"

namespace {

using qv::test::BuildEffectData;
using qv::test::EffectDataPlan;
using qv::test::EffectRecordPlan;
using qv::test::FxTestGroup;
using qv::test::FxTestHost;
using qv::test::FxTestNodeLog;
using qv::test::FxTestParticle;
using qv::test::FxTestRef;

// Field order matters, because tests fill this positionally: Particle({4, 3.0f, 1, 2}) sets type
// 4, key 3, life 1 and flags 2, and leaves the rest at their defaults. New fields belong at the
// end.
struct ParticleWords {
  uint32_t type = 4;
  float key = 0.0f;
  uint32_t life = 1;
  uint32_t flags = 0;
  // Vertices times stride is what one particle writes per gathering. The defaults give 4 * 8 = 32
  // bytes, the figure behind the offsets, buffer sizes and statistics expected further down.
  uint32_t vertices = 4;
  uint32_t stride = 8;
  // Number the node reports as live particles in the render statistics; it has no bearing on how
  // many bytes are written.
  uint32_t live = 0;
};

// Puts each value at the record offset where the test particle reads it. The key goes in as a
// float and the other values as words.
EffectRecordPlan Particle(const ParticleWords& s) {
  EffectRecordPlan r;
  r.type = s.type;
  r.words = {{kFxTestFlagsAt, s.flags},
             {kFxTestLifeAt, s.life},
             {kFxTestVerticesAt, s.vertices},
             {kFxTestStrideAt, s.stride},
             {kFxTestLiveAt, s.live}};
  r.floats = {{kFxTestKeyAt, s.key}};
  return r;
}

// A particle that stays unfinished however often it is simulated: life 0 with flags 2. Tests use
// it when the node must not end the effect by itself.
EffectRecordPlan Endless(uint32_t type = 4) { return Particle({type, 0.0f, 0, 2}); }

EffectRecordPlan Group(std::vector<EffectRecordPlan> children) {
  EffectRecordPlan r;
  r.type = 0;
  r.children = std::move(children);
  return r;
}

// The record holds just the name of the effect it refers to. Tests that build a tree from such a
// record also list that name in plan.effects.
EffectRecordPlan Ref(const std::string& effect) {
  EffectRecordPlan r;
  r.type = 17;
  r.strings = {{kFxTestRefNameAt, effect}};
  return r;
}

// Wraps the records in a root and leaves every other header value at its default. Tests then set
// duration, preroll, sorted, alt_order or the name lists on the result.
EffectDataPlan Plan(std::vector<EffectRecordPlan> children) {
  EffectDataPlan plan;
  plan.root.name = "root";
  plan.root.children = std::move(children);
  return plan;
}

// Owns all that one test needs: the host, the data bytes and the instances. Each test starts from
// a fresh FxInit and ends with a check that no block is left, so a leak fails the test that caused
// it.
class FxTreeTest : public ::testing::Test {
 protected:
  // The node kinds and the host are in place before FxInit runs. A failed init is fatal here, so
  // the test body is skipped while TearDown still runs.
  void SetUp() override {
    qv::test::RegisterFxTestNodes();
    host_.Install();
    ASSERT_TRUE(FxInit(qv::test::FxTestSettings()));
  }
  // The order matters: instances go first, while the runtime is still up, then the runtime itself,
  // and only then are blocks counted, so blocks held by the runtime count as leaks too. The host
  // is removed after the count. The scene context is reset last, so that a global scale set by one
  // test does not reach the next.
  void TearDown() override {
    for (FxInstanceParams* p : made_) FxReleaseResource(p);
    FxTerminate();
    EXPECT_EQ(host_.BlocksInUse(), 0) << "a block was never given back";
    FxTestHost::Remove();
    FxClearNodeTypes();
    *FxGetContext() = FxSceneParams{};
  }

  // Keeps the bytes in data_ for the rest of the test and returns null when creation is refused.
  // Instances made here are released by TearDown, so a test that releases one itself must also
  // clear made_, or it would be released twice.
  FxInstanceParams* Make(const EffectDataPlan& plan) {
    data_.push_back(BuildEffectData(plan));
    FxInstanceParams* p =
        FxCreateResource("FX_T", data_.back().data(), static_cast<uint32_t>(data_.back().size()));
    if (p != nullptr) made_.push_back(p);
    return p;
  }

  static FxRootNode* Root(FxInstanceParams* p) { return p->runtime->tree.root; }
  // Usable just for trees that have root entries: root_nodes is null when no record got one, as
  // with a lone empty group.
  static FxNodeEntry& RootEntry(FxInstanceParams* p, uint32_t i) { return Root(p)->root_nodes->entries[i]; }
  // The cast is unchecked, so Node must match the kind of the record at that index. Index i counts
  // entries, not records, and field records have no entry.
  template <typename Node>
  static Node* RootNode(FxInstanceParams* p, uint32_t i) {
    return static_cast<Node*>(RootEntry(p, i).node);
  }

  FxTestHost host_;
  // A deque, so adding another effect's bytes leaves the earlier vectors where they are.
  std::deque<std::vector<uint8_t>> data_;
  std::vector<FxInstanceParams*> made_;
};

TEST_F(FxTreeTest, TimeAdvancesInTruncatedTicksAndEndsTheEffect) {
  // What one update is given, and the total ticks and finished state expected after it.
  struct Update {
    float step;
    int32_t elapsed;
    bool finished;
  };
  struct Case {
    const char* what;
    uint32_t duration;
    std::vector<Update> updates;
  };
  // A step of 1 is 10000 ticks, and each step is cut to whole ticks before it is added. A step of
  // 0.00019 is 1.9 ticks and adds 1; -0.00019 takes 1 away again, giving 0. With a duration of 2
  // the limit is 20000 ticks: reaching it exactly does not end the effect, but 20010 does.
  const Case cases[] = {
      {"a duration of 2 ends past 20000 ticks, whatever the nodes say",
       2,
       {{1.0f, 10000, false}, {1.0f, 20000, false}, {0.001f, 20010, true}}},
      {"a step of 0.00001 adds nothing", 0, {{0.5f, 5000, false}, {0.00001f, 5000, false}}},
      {"a negative step runs time back", 0, {{0.5f, 5000, false}, {-0.25f, 2500, false}}},
      {"steps truncate toward zero", 0, {{0.00019f, 1, false}, {-0.00019f, 0, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectDataPlan plan = Plan({Endless()});
    plan.duration = c.duration;
    FxInstanceParams* p = Make(plan);
    ASSERT_NE(p, nullptr);
    FxStartInstance(p);
    for (const Update& u : c.updates) {
      p->time_step = u.step;
      FxInstanceUpdate(p);
      EXPECT_EQ(Root(p)->elapsed, u.elapsed) << u.step;
      EXPECT_EQ(FxInstanceIsFinished(p), u.finished) << u.step;
    }
    // Covers every step in the table: neither 0.00001, which adds no tick, nor the negative -0.25
    // counts as a pause. Adding no time and being paused are separate conditions.
    EXPECT_EQ(RootNode<FxTestParticle>(p, 0)->emits_while_paused, 0u) << "1e-5 is not a pause";
  }
}

TEST_F(FxTreeTest, OnlyStepsBelowOneMillionthPauseAndNeverTheFirstUpdate) {
  FxInstanceParams* p = Make(Plan({Endless()}));
  ASSERT_NE(p, nullptr);
  FxTestParticle* node = RootNode<FxTestParticle>(p, 0);
  // The first two updates both start the effect (elapsed stays 0 after the
  // first), so neither pauses.
  for (float step : {0.0f, 0.5f, 0.0000001f, 0.00001f}) {
    p->time_step = step;
    FxInstanceUpdate(p);
  }
  EXPECT_EQ(node->emits, 4u);
  // Just the step of 1e-7 is a pause. The opening 0 is smaller still but falls on an update that
  // starts the effect, and 1e-5 lies above the limit.
  EXPECT_EQ(node->emits_while_paused, 1u);
}

// Pre-roll is time simulated before the first visible update. The test reads the steps handed to
// Emit, which tell the two modes apart although both cover 3 + 0.25 units of time.
TEST_F(FxTreeTest, PreRollRunsAtTheFirstUpdateInStepsOrAsOneLongStep) {
  struct Case {
    const char* what;
    uint8_t step_mode;
    std::vector<float> first_steps;  // the Emit steps of the first update
  };
  // With a pre-roll of 3 and an update step of 0.25, step mode makes three passes of 1 and then
  // the update's own 0.25. The other mode adds them into a single pass of 3.25.
  const Case cases[] = {
      {"step mode", 1, {1.0f, 1.0f, 1.0f, 0.25f}},
      {"one pass", 0, {3.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectDataPlan plan = Plan({Endless()});
    plan.preroll = 3;
    plan.step_preroll = c.step_mode;
    FxInstanceParams* p = Make(plan);
    ASSERT_NE(p, nullptr);
    // The log is shared by the test nodes and outlives an instance, so steps from the previous
    // case must be cleared before this one is measured.
    FxTestNodeLog().emit_steps.clear();
    p->time_step = 0.25f;
    FxInstanceUpdate(p);
    EXPECT_EQ(FxTestNodeLog().emit_steps, c.first_steps);
    // Each pass simulates as well as emits, so the counter equals the number of logged steps: 4 in
    // step mode, 1 in one pass.
    EXPECT_EQ(RootNode<FxTestParticle>(p, 0)->simulates, c.first_steps.size());
    FxTestNodeLog().emit_steps.clear();
    FxInstanceUpdate(p);
    EXPECT_EQ(FxTestNodeLog().emit_steps, std::vector<float>{0.25f}) << "no pre-roll after the first update";
  }
  // A first update with a step of 0 leaves the effect at its start, so the
  // pre-roll runs again.
  EffectDataPlan plan = Plan({Endless()});
  plan.preroll = 2;
  FxInstanceParams* p = Make(plan);
  ASSERT_NE(p, nullptr);
  FxTestNodeLog().emit_steps.clear();
  p->time_step = 0.0f;
  FxInstanceUpdate(p);
  // The 2 units of pre-roll do not count toward elapsed. Because it is still 0, the next update is
  // again treated as the first and logs 2 + 0.5 = 2.5.
  EXPECT_EQ(Root(p)->elapsed, 0);
  p->time_step = 0.5f;
  FxInstanceUpdate(p);
  EXPECT_EQ(FxTestNodeLog().emit_steps, (std::vector<float>{2.0f, 2.5f}));
}

// The stop byte works in two phases. While it is 1, emitters are told they are stopping but nodes
// get no stop call; when it returns to 0, the next update calls stop once on each root node that
// has one. A group hands the call on to its children.
TEST_F(FxTreeTest, AHeldStopKeepsEmittersStoppingAndItsReleaseStopsEachRootNodeOnce) {
  FxInstanceParams* p = Make(Plan({Endless(4), Group({Endless(2)}), Endless(5)}));
  ASSERT_NE(p, nullptr);
  FxTestParticle* points = RootNode<FxTestParticle>(p, 0);
  FxTestGroup* group = RootNode<FxTestGroup>(p, 1);
  // The nested particle is not in the root list and is reached through its group's own children
  // list.
  FxTestParticle* quads = static_cast<FxTestParticle*>(group->children->entries[0].node);
  FxTestParticle* gpu = RootNode<FxTestParticle>(p, 2);
  p->time_step = 0.1f;
  FxInstanceUpdate(p);
  p->stop = 1;
  FxInstanceUpdate(p);
  FxInstanceUpdate(p);
  EXPECT_EQ(points->emits_while_stopping, 2u);
  EXPECT_EQ(quads->emits_while_stopping, 2u);
  EXPECT_EQ(points->simulates, 3u) << "live particles go on";
  EXPECT_EQ(points->stops + group->stops, 0u) << "nothing is stopped while the byte is held";
  p->stop = 0;
  // This update sees the byte fall from 1 to 0, and that change sends out the stop calls. The
  // update after it sees no change and so adds none.
  FxInstanceUpdate(p);
  EXPECT_EQ(points->stops, 1u);
  EXPECT_EQ(group->stops, 1u);
  EXPECT_EQ(quads->stops, 1u) << "the group passes its stop on";
  EXPECT_EQ(points->emits_while_stopping, 2u);
  FxInstanceUpdate(p);
  EXPECT_EQ(points->stops, 1u);
  // The GPU particle node neither emits nor stops, but is simulated.
  EXPECT_EQ(gpu->emits + gpu->stops, 0u);
  // Five updates have run by now: one normal, two held, one that released the stop and one more.
  // Neither phase of the stop interrupts simulation.
  EXPECT_EQ(gpu->simulates, 5u);

  // The byte is set just before the restart to show that the restart clears both it and the latch.
  // A latch left set would make the next update treat the cleared byte as a release and stop the
  // new run.
  p->stop = 1;
  FxStartInstance(p);
  EXPECT_EQ(p->stop, 0);
  EXPECT_EQ(Root(p)->stop_latched, 0);
  EXPECT_EQ(points->resets, 1u);
  EXPECT_EQ(points->triggers, 2u) << "triggered at creation and at the restart";
}

// The test particle, but its Resume lets it live again: a stop that is
// lifted can bring a finished tree back.
bool ReviveOnResume(void* node) {
  FxTestParticle* p = static_cast<FxTestParticle*>(node);
  ++p->stops;
  // Finishing is measured by the simulation count, so putting it back to 0 gives the node its
  // whole life again.
  p->simulates = 0;
  return true;
}

// Replaces the row registered in SetUp for this type. The functions are the test particle's own
// except stop, the operation a released stop calls. Instances must be created after this call to
// get it.
void RegisterRevivingParticle(uint32_t type) {
  namespace d = qv::test::fx_test_detail;
  FxNodeTypeRow row;
  row.node_size = sizeof(FxTestParticle);
  row.account_memory = &d::ParticleAccount;
  row.create_a = &d::ParticleCreateA;
  row.create_b = &d::ParticleCreateB;
  row.ops_a = qv::test::FxTestParticleOps('A');
  row.ops_b = qv::test::FxTestParticleOps('B');
  row.trigger = &d::ParticleTrigger;
  // The one departure from the plain test particle; it makes a released stop restore the node's
  // life.
  row.stop = &ReviveOnResume;
  FxRegisterNodeType(type, row);
}

// An update keeps its finished answer for the checks after it; a restart
// or a lifted stop changes the nodes outside an update, and every check
// after it (the instance's, the gathering's and the next update's own) must
// see the nodes as they are now.
TEST_F(FxTreeTest, AFinishedTreeThatIsRestartedOrResumedPlaysAgain) {
  struct Case {
    const char* what;
    void (*bring_back)(FxInstanceParams* p);
  };
  // Both ways change nodes between updates, where a finished answer kept by the last update would
  // be out of date. A restart resets the tree, while the second way calls the resume walk
  // directly.
  const Case cases[] = {
      {"restarted", [](FxInstanceParams* p) { FxStartInstance(p); }},
      {"its stop lifted",
       [](FxInstanceParams* p) {
         // What the update that lifts the stop does first.
         p->stop = 0;
         FxResumeInstanceTree(&p->runtime->tree);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RegisterRevivingParticle(4);
    // Life 2 and flags 0: the node finishes at its second simulation, so the first update leaves
    // it alive and the second ends the tree.
    FxInstanceParams* p = Make(Plan({Particle({4, 0.0f, 2})}));
    ASSERT_NE(p, nullptr);
    FxTestParticle* node = RootNode<FxTestParticle>(p, 0);
    p->time_step = 0.1f;
    p->stop = 1;
    FxInstanceUpdate(p);
    EXPECT_FALSE(FxInstanceIsFinished(p)) << "one of its two simulations";
    FxInstanceUpdate(p);
    ASSERT_TRUE(FxInstanceIsFinished(p));
    FxInstanceDraw(p);
    EXPECT_EQ(node->draws, 0u) << "a finished tree gathers nothing";

    c.bring_back(p);
    EXPECT_EQ(node->simulates, 0u);
    EXPECT_FALSE(FxInstanceIsFinished(p));
    FxInstanceDraw(p);
    EXPECT_EQ(node->draws, 1u) << "the gathering walks the living tree";
    FxInstanceUpdate(p);
    // Two emissions came before the tree finished, so a third proves that the update did not
    // return early on the old finished answer. The simulation count is now 1 of 2, which is why
    // one more update finishes the tree again.
    EXPECT_EQ(node->emits, 3u) << "the next update runs";
    EXPECT_FALSE(FxInstanceIsFinished(p));
    FxInstanceUpdate(p);
    EXPECT_TRUE(FxInstanceIsFinished(p)) << "and it finishes again";
  }
}

// Three rows of three, row after row: element i is row i / 3, column i % 3. The struct lets a
// table entry be written as one braced list.
struct Rows {
  float r[9];
};

void ExpectAxes(const FxRootNode* root, const Rows& expected, const char* what) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(root->axes[i], expected.r[i], 1e-5f) << what << " element " << i;
}

// No matrix is set here, so the placement comes from the rotation, scale and position fields. Each
// row is where one unit axis ends up after the turn.
TEST_F(FxTreeTest, EulerPlacementGivesTheHandComputedRows) {
  FxInstanceParams* p = Make(Plan({Endless()}));
  ASSERT_NE(p, nullptr);
  const float q = static_cast<float>(M_PI / 2);
  struct Case {
    const char* what;
    float rotation[3];
    Rows rows;
  };
  // The combined case pins the order of the turns. Turning about z, then x, then y takes the x
  // axis to y, then z, then back to x, which is the expected first row (1, 0, 0). None of the
  // other five orders brings it back there.
  const Case cases[] = {
      {"x", {q, 0, 0}, {{1, 0, 0, 0, 0, 1, 0, -1, 0}}},
      {"y", {0, q, 0}, {{0, 0, -1, 0, 1, 0, 1, 0, 0}}},
      {"z", {0, 0, q}, {{0, 1, 0, -1, 0, 0, 0, 0, 1}}},
      {"x, y and z", {q, q, q}, {{1, 0, 0, 0, 0, 1, 0, -1, 0}}},
      {"none", {0, 0, 0}, {{1, 0, 0, 0, 1, 0, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) p->rotation[i] = c.rotation[i];
    FxInstanceUpdate(p);
    ExpectAxes(Root(p), c.rows, c.what);
  }
  // Scale multiplies column c of the axes; the position is the translation.
  p->rotation[0] = p->rotation[1] = p->rotation[2] = 0;
  p->scale[0] = 2;
  p->scale[1] = 3;
  p->scale[2] = 4;
  p->position[0] = 5;
  // The global scale multiplies the instance's own: 2, 3 and 4 become 1, 1.5 and 2. The
  // translation is left alone, so x stays 5, and uniform_scale holds the global factor by itself.
  FxGetContext()->global_scale = 0.5f;
  FxInstanceUpdate(p);
  ExpectAxes(Root(p), {{1, 0, 0, 0, 1.5f, 0, 0, 0, 2}}, "scaled");
  EXPECT_EQ(Root(p)->translation[0], 5.0f);
  EXPECT_EQ(Root(p)->uniform_scale, 0.5f);
}

// An instance moved from one placement to the next has, after each update,
// the frame a new instance gets from that placement alone.
TEST_F(FxTreeTest, EachUpdatePlacesTheRootByThatUpdatesInputsAlone) {
  // Builds a rotation whose three rows all have the given length, with x as the variable part of
  // the translation. Length becomes the scale the runtime reads back from the rows.
  auto turned = [](float turn, float length, float x) {
    Matrix44 m;
    RotationFromAnglesA(&m, 0.2f, turn, 0.1f);
    for (int r = 0; r < 3; ++r) {
      m.r[r].x *= length;
      m.r[r].y *= length;
      m.r[r].z *= length;
    }
    m.r[3] = {x, 2.0f, 3.0f, 1.0f};
    return m;
  };
  struct Case {
    const char* what;
    Matrix44 matrix;
    float global_scale;
  };
  // Each case after the first repeats the previous inputs or changes one of them, until the last
  // returns to the start. A value kept from an earlier update, or a change that goes unnoticed,
  // makes the moving instance differ from the fresh one.
  const Case cases[] = {
      {"first placement", turned(0.5f, 1.0f, 1.0f), 1.0f},
      {"the same again", turned(0.5f, 1.0f, 1.0f), 1.0f},
      {"moved", turned(0.5f, 1.0f, 7.0f), 1.0f},
      {"turned", turned(-1.25f, 1.0f, 7.0f), 1.0f},
      {"scaled by its rows", turned(-1.25f, 3.0f, 7.0f), 1.0f},
      {"only the global scale", turned(-1.25f, 3.0f, 7.0f), 0.5f},
      {"back to the first", turned(0.5f, 1.0f, 1.0f), 1.0f},
  };
  FxInstanceParams* moving = Make(Plan({Endless()}));
  ASSERT_NE(moving, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxGetContext()->global_scale = c.global_scale;
    Matrix44 m = c.matrix;
    // The matrix lives only for this pass of the loop. That is enough, because an update copies it
    // and points the instance at its own copy.
    moving->matrix = &m;
    FxInstanceUpdate(moving);
    FxInstanceParams* fresh = Make(Plan({Endless()}));
    ASSERT_NE(fresh, nullptr);
    fresh->matrix = &m;
    FxInstanceUpdate(fresh);
    const FxRootNode* got = Root(moving);
    const FxRootNode* want = Root(fresh);
    // Compared byte for byte, which is stricter than a tolerance or even float equality: 0 and -0
    // would differ. Both instances must go through the same arithmetic on the same inputs.
    EXPECT_EQ(std::memcmp(got->rotation, want->rotation, sizeof got->rotation), 0);
    EXPECT_EQ(std::memcmp(got->translation, want->translation, sizeof got->translation), 0);
    EXPECT_EQ(std::memcmp(got->scale, want->scale, sizeof got->scale), 0);
    EXPECT_EQ(std::memcmp(got->axes, want->axes, sizeof got->axes), 0);
    // Checks against the input itself, since two instances that shared the same mistake would
    // still match each other.
    EXPECT_EQ(got->translation[0], c.matrix.r[3].x);
  }
}

// With a matrix given, scale is the length of each row and rotation comes from the rows divided by
// it. Row 0 is (0, 2, 0), so its scale is 2, its unit row is (0, 1, 0), and the axes get (0, 2, 0)
// back.
TEST_F(FxTreeTest, AMatrixGivesItsRowLengthsAsScaleAndIsKeptAsTheInstancesOwn) {
  FxInstanceParams* p = Make(Plan({Endless()}));
  ASSERT_NE(p, nullptr);
  Matrix44 m;
  SetIdentityMatrix(&m);
  // A quarter turn about z, every row of length 2.
  m.r[0] = {0, 2, 0, 0};
  m.r[1] = {-2, 0, 0, 0};
  m.r[2] = {0, 0, 2, 0};
  m.r[3] = {1, 2, 3, 1};
  p->matrix = &m;
  FxInstanceUpdate(p);
  const FxRootNode* root = Root(p);
  for (float s : root->scale) EXPECT_FLOAT_EQ(s, 2.0f);
  const float* r = root->rotation;
  EXPECT_NEAR(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3], 1.0f, 1e-6f);
  ExpectAxes(root, {{0, 2, 0, -2, 0, 0, 0, 0, 2}}, "axes are the unit rows times the scale");
  EXPECT_EQ(root->translation[2], 3.0f);
  // After the update the instance no longer refers to the caller's matrix, so the caller may
  // change or drop it.
  EXPECT_EQ(p->matrix, &p->runtime->own_matrix);
  EXPECT_EQ(p->runtime->own_matrix.r[0].y, 2.0f) << "the copy is not normalised";
}

TEST(FxPlacementTest, QuaternionsOfEachBranch) {
  struct Case {
    const char* what;
    Rows rows;
    float q[4];
  };
  const float h = std::sqrt(0.5f);
  // The quarter turn has trace 1 and a w of about 0.707; its z is negative because of the sign
  // convention for these rows. A half turn has trace -1 and so w is 0, which leaves nothing to
  // divide by: the axis with the largest diagonal element must be found instead, one case for each
  // of the three.
  const Case cases[] = {
      {"identity", {{1, 0, 0, 0, 1, 0, 0, 0, 1}}, {0, 0, 0, 1}},
      {"quarter turn, trace branch", {{0, 1, 0, -1, 0, 0, 0, 0, 1}}, {0, 0, -h, h}},
      {"half turn about x", {{1, 0, 0, 0, -1, 0, 0, 0, -1}}, {1, 0, 0, 0}},
      {"half turn about y", {{-1, 0, 0, 0, 1, 0, 0, 0, -1}}, {0, 1, 0, 0}},
      {"half turn about z", {{-1, 0, 0, 0, -1, 0, 0, 0, 1}}, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    Matrix44 m;
    SetIdentityMatrix(&m);
    for (int i = 0; i < 9; ++i) m.At(i / 3, i % 3) = c.rows.r[i];
    float q[4];
    FxQuaternionFromMatrix(q, m);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], c.q[i], 1e-6f) << c.what << " component " << i;
  }
}

TEST(FxPlacementTest, InverseIsIdentityForSingularMatrices) {
  Matrix44 m;
  SetIdentityMatrix(&m);
  // Scaling x by 2 halves both the x element and the x translation in the inverse: 1 becomes -0.5,
  // while z = 3 simply becomes -3.
  m.r[0].x = 2;
  m.r[3] = {1, 2, 3, 1};
  Matrix44 inv;
  FxInverseMatrix(&inv, &m);
  EXPECT_FLOAT_EQ(inv.r[0].x, 0.5f);
  EXPECT_FLOAT_EQ(inv.r[3].x, -0.5f);
  EXPECT_FLOAT_EQ(inv.r[3].z, -3.0f);
  ZeroMatrix(&m);
  // The determinant is 1e-4 * 1e-4 = 1e-8, under the limit of 1e-6. Though this matrix has an
  // exact inverse with 10000 in x, the identity is returned.
  m.r[0].x = 1e-4f;
  m.r[1].y = 1e-4f;
  m.r[2].z = 1;
  m.r[3].w = 1;
  FxInverseMatrix(&inv, &m);
  EXPECT_EQ(inv.r[0].x, 1.0f) << "a determinant below 1e-6 gives the identity";
  FxInverseMatrix(&inv, nullptr);
  EXPECT_EQ(inv.r[2].z, 1.0f);
}

// Separates plans refused at creation from a plan that is accepted but has nothing to run. Refusal
// depends on whether any record counts toward the estimate, not on whether anything can be drawn.
TEST_F(FxTreeTest, TreesThatCannotOrNeedNotDraw) {
  EffectRecordPlan force;
  force.type = 9;
  EXPECT_EQ(Make(Plan({force})), nullptr) << "a field record alone estimates -1";
  EXPECT_EQ(Make(Plan({})), nullptr);
  EffectRecordPlan unknown_kind = Endless();
  FxClearNodeTypes();
  EXPECT_EQ(Make(Plan({unknown_kind})), nullptr) << "an unregistered kind is inert and counts nothing";
  // Registers the kinds again, since the next plan needs the group to be known in order to count.
  qv::test::RegisterFxTestNodes();

  FxInstanceParams* empty = Make(Plan({Group({}), force}));
  ASSERT_NE(empty, nullptr) << "a group counts even with no draw entries";
  EXPECT_EQ(Root(empty)->root_nodes, nullptr);
  EXPECT_EQ(Root(empty)->draw_entries, nullptr);
  // With no nodes left to wait for, a tree without entries is finished from the start.
  EXPECT_TRUE(FxInstanceIsFinished(empty));
  EXPECT_EQ(empty->runtime->tree.vertex_request, nullptr);
}

TEST_F(FxTreeTest, InertKindsAreCreatedFinishedAndFieldRecordsGetNoEntry) {
  // Leaves type 3 without a registered kind, so its record is still given an entry but no emit
  // operation.
  qv::test::RegisterFxTestNodes({3});
  EffectRecordPlan force;
  force.type = 12;
  FxInstanceParams* p = Make(Plan({Endless(4), force, Endless(3)}));
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(Root(p)->root_nodes->count, 2u) << "the field record has no entry";
  // Entry 1 is the third record, because the field record between the two particles takes no place
  // in the list.
  const FxNodeEntry& inert = RootEntry(p, 1);
  EXPECT_EQ(FxNodeTypeOf(inert.record), 3u);
  EXPECT_EQ(inert.ops.emit, nullptr);
  uint32_t zero = 0;
  ASSERT_NE(inert.ops.is_finished, nullptr);
  // An inert node still has a finished check, and it answers true, so it cannot keep the tree
  // alive. What keeps this tree running is the endless particle beside it.
  EXPECT_TRUE(inert.ops.is_finished(inert.node, inert.record, &zero));
  EXPECT_FALSE(FxInstanceIsFinished(p)) << "the registered node is endless";
}

// Nodes exist in two copies of their operations, A and B, chosen by position. Root nodes get B, a
// group gives its children A whatever its own copy is, and a reference gives its children the copy
// it has itself. The tree below contains each combination, and function addresses show which set
// was chosen.
TEST_F(FxTreeTest, OperationSetsFollowWhereANodeSits) {
  const FxNodeOps a = qv::test::FxTestParticleOps('A');
  const FxNodeOps b = qv::test::FxTestParticleOps('B');
  // root -> group -> point; root -> reference -> (group -> point, point);
  // root -> group -> reference -> point.
  EffectDataPlan sub = Plan({Group({Endless()}), Endless()});
  data_.push_back(BuildEffectData(sub));
  host_.AddEffect("FX_SUB", data_.back());
  EffectDataPlan plan = Plan({Group({Endless()}), Ref("FX_SUB"), Group({Ref("FX_SUB")})});
  plan.effects = {"FX_SUB"};
  FxInstanceParams* p = Make(plan);
  ASSERT_NE(p, nullptr);

  // S1: root nodes, copy B.
  FxTestGroup* group = RootNode<FxTestGroup>(p, 0);
  EXPECT_EQ(group->copy, 'B');
  EXPECT_EQ(RootEntry(p, 0).ops.emit, &qv::test::FxTestGroupEmitB);
  // S2: a group's children, copy A.
  const FxNodeEntry& under_group = group->children->entries[0];
  EXPECT_EQ(under_group.ops.emit, a.emit);
  EXPECT_EQ(static_cast<FxTestParticle*>(under_group.node)->copy, 'A');
  // S3: a copy-B reference's children, copy B; its group's children S2.
  const FxTestRef* ref = RootNode<FxTestRef>(p, 1);
  EXPECT_EQ(RootEntry(p, 1).ops.emit, &FxRefEmit);
  ASSERT_NE(ref->ref.children, nullptr);
  ASSERT_EQ(ref->ref.children->count, 2u);
  const FxNodeEntry& ref_group = ref->ref.children->entries[0];
  EXPECT_EQ(ref_group.ops.emit, &qv::test::FxTestGroupEmitB);
  EXPECT_EQ(static_cast<FxTestGroup*>(ref_group.node)->copy, 'B');
  // Shows that the rule applies level by level: the reference passes B to this group, yet the
  // group's child is A again.
  const FxNodeEntry& below = static_cast<FxTestGroup*>(ref_group.node)->children->entries[0];
  EXPECT_EQ(below.ops.emit, a.emit);
  EXPECT_EQ(static_cast<FxTestParticle*>(below.node)->copy, 'A');
  EXPECT_EQ(ref->ref.children->entries[1].ops.emit, b.emit);
  // S4: a copy-A reference's children, copy A.
  const FxNodeEntry& ref_a = RootNode<FxTestGroup>(p, 2)->children->entries[0];
  EXPECT_EQ(static_cast<FxTestRef*>(ref_a.node)->copy, 'A');
  const FxNodeList* s4 = static_cast<FxTestRef*>(ref_a.node)->ref.children;
  ASSERT_NE(s4, nullptr);
  EXPECT_EQ(s4->entries[1].ops.emit, a.emit);
  EXPECT_EQ(s4->entries[0].ops.emit, &qv::test::FxTestGroupEmitA);
  // Two reference nodes name the effect, but its data is acquired once for the whole tree.
  EXPECT_EQ(host_.Effect("FX_SUB").acquires, 1);
}

TEST_F(FxTreeTest, GpuParticleNodesNeitherEmitGatherNorCountGeometry) {
  EffectDataPlan plan = Plan({Endless(5), Endless(4)});
  // Sorted gathering is turned on so that the missing gather_sorted operation is covered too, not
  // just the missing emit.
  plan.sorted = 1;
  FxInstanceParams* p = Make(plan);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(RootEntry(p, 0).ops.emit, nullptr);
  EXPECT_EQ(RootEntry(p, 0).ops.gather_sorted, nullptr);
  FxInstanceUpdate(p);
  FxInstanceDraw(p);
  const FxTestParticle* gpu = RootNode<FxTestParticle>(p, 0);
  EXPECT_EQ(gpu->emits + gpu->gathers, 0u);
  EXPECT_EQ(RootNode<FxTestParticle>(p, 1)->gathers, 1u);
  EXPECT_EQ(FxRootMaxGeometry(Root(p)), 96u) << "only the point node's bytes";
  EXPECT_EQ(FxRootActiveGeometry(Root(p), &p->runtime->tree), 96u);
}

TEST_F(FxTreeTest, UpdatesReportTheirCountersAsStatistics) {
  FxInstanceParams* p =
      Make(Plan({Particle({4, 0, 0, 2, 4, 8, 5}), Group({Particle({7, 0, 0, 2, 4, 8, 3})})}));
  ASSERT_NE(p, nullptr);
  FxInstanceUpdate(p);
  const FxRenderStats* s = FxGetStats();
  EXPECT_EQ(s->live[2], 5u);
  EXPECT_EQ(s->live[5], 3u);
  EXPECT_EQ(s->group_emissions, 1u);
  // Two particles of 32 bytes fill a half, and there are two halves: 2 * 2 * 32 = 128 bytes.
  EXPECT_EQ(s->vertex_bytes, 2u * 2u * 32u) << "one dynamic buffer of two halves";
}

TEST_F(FxTreeTest, FailedBuildsLeaveNoBlockAndEveryCountAsItWas) {
  // A creator that carves far more than its estimate said.
  FxNodeTypeRow greedy;
  greedy.node_size = 16;
  // Accounts for the node but asks for no extra bytes, so the block has room for just the 16 bytes
  // of node_size. The creator then asks for 4096, gets null and reports failure.
  greedy.account_memory = [](const uint8_t*, FxBuildContext* c) {
    ++c->a;
    return 0;
  };
  greedy.create_b = [](void*, const uint8_t*, FxBuildContext* c) {
    return FxBuildTakeNode(c, 4096) != nullptr;
  };
  FxRegisterNodeType(6, greedy);
  data_.push_back(BuildEffectData(Plan({Endless(4), Endless(6)})));
  FxInstanceTree tree;
  // Opens and builds the tree by hand, because a failed creation returns null and would leave no
  // tree to look at.
  ASSERT_TRUE(FxOpenData(&tree, data_.back().data(), static_cast<uint32_t>(data_.back().size())));
  // Counted after the data is opened, so that the comparison covers the build alone.
  const int32_t before = host_.BlocksInUse();
  EXPECT_FALSE(FxBuildInstanceTree(false, &tree));
  EXPECT_EQ(tree.block, nullptr);
  EXPECT_EQ(tree.root->root_nodes, nullptr);
  EXPECT_TRUE(FxListEmpty(&tree.device_requests));
  EXPECT_EQ(host_.BlocksInUse(), before);
  FxReleaseTree(&tree);

  // A node creator that fails, in an effect that holds references.
  qv::test::RegisterFxTestNodes();
  host_.AddModel("ring", BuildEffectData(Plan({})));  // refused: not a model
  data_.push_back(BuildEffectData(Plan({Endless()})));
  host_.AddEffect("FX_SUB", data_.back());
  // The failing node is the last one, with flags 1. By then the reference to FX_SUB has been
  // taken, so the failure has something to give back.
  EffectDataPlan plan = Plan({Endless(), Ref("FX_SUB"), Particle({4, 0, 1, 1})});
  plan.effects = {"FX_SUB"};
  plan.models = {"ring"};
  EXPECT_EQ(Make(plan), nullptr);
  EXPECT_EQ(host_.Effect("FX_SUB").acquires, 1);
  EXPECT_EQ(host_.Effect("FX_SUB").releases, 1) << "the failed creation gave its reference back";
  EXPECT_TRUE(FxListEmpty(&FxContext()->effect_cache));
}

TEST_F(FxTreeTest, HugeEstimatesFailWithNothingAllocated) {
  // A kind that asks for as many bytes as its record's life word says.
  FxNodeTypeRow asking;
  asking.node_size = 16;
  // Lets the record choose the size of the estimate. The word is copied out with memcpy, which
  // needs no alignment of the record, and returned as a signed 32-bit number.
  asking.account_memory = [](const uint8_t* record, FxBuildContext* c) {
    ++c->a;
    uint32_t bytes;
    std::memcpy(&bytes, record + kFxTestLifeAt, 4);
    return static_cast<int32_t>(bytes);
  };
  FxRegisterNodeType(6, asking);
  const int32_t before = host_.BlocksInUse();
  struct Case {
    const char* what;
    std::vector<EffectRecordPlan> nodes;
  };
  // Sizes picked to overflow in different places. 0x10000 * 0x10000 is 2^32, which a 32-bit
  // product would turn into 0. Each 0x7FFFFF00 still fits a signed 32-bit number, but two of them
  // add up to 0xFFFFFE00, which would read as -512. The 16 MiB case overflows nothing and fails at
  // the allocation.
  const Case cases[] = {
      {"vertex bytes past 4 GiB", {Particle({4, 0, 1, 0, 0x10000, 0x10000})}},
      {"more than the memory hook holds", {Particle({6, 0, 16u << 20})}},
      {"a sum past 2 GiB", {Particle({6, 0, 0x7FFFFF00}), Particle({6, 0, 0x7FFFFF00})}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Make(Plan(c.nodes)), nullptr) << c.what;
    EXPECT_EQ(host_.BlocksInUse(), before) << c.what;
  }
}

TEST_F(FxTreeTest, NameTablesHoldAtMost64NamesInHashOrder) {
  auto names = [](const char* stem, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(stem + std::to_string(i));
    return out;
  };
  struct Case {
    const char* table;
    int count;
    bool created;
  };
  // Tries both sides of the limit: 64 names are accepted and 65 are refused, where the creation
  // fails as a whole and the list is not cut short.
  for (const Case& c : {Case{"models", 64, true}, Case{"models", 65, false}, Case{"effects", 65, false},
                        Case{"textures", 64, true}, Case{"textures", 65, false}}) {
    SCOPED_TRACE(std::string(c.table) + " " + std::to_string(c.count));
    EffectDataPlan plan = Plan({Endless()});
    std::vector<std::string>& list = std::string(c.table) == "models"    ? plan.models
                                     : std::string(c.table) == "effects" ? plan.effects
                                                                         : plan.textures;
    list = names("name_", c.count);
    EXPECT_EQ(Make(plan) != nullptr, c.created);
  }
  // The instance with 64 model names is still alive here, so an empty cache shows that names the
  // host cannot resolve leave nothing behind.
  EXPECT_TRUE(FxListEmpty(&FxContext()->model_cache));

  EffectDataPlan plan = Plan({Endless()});
  plan.models = names("model_", 40);
  FxInstanceParams* p = Make(plan);
  ASSERT_NE(p, nullptr);
  const FxNameTable* table = p->runtime->tree.models;
  ASSERT_EQ(table->count, 40u);
  int between = 0;
  for (uint32_t i = 0; i < table->count; ++i) {
    const FxDeviceRequest* d = &table->entries[i];
    EXPECT_EQ(FxNameTableFind(table, FxNameHash(static_cast<const FxNameRequest*>(d->request)->name, 1)), d);
    if (i + 1 < table->count) {
      // Strictly ascending, so no two entries share a hash. The lookup depends on this order, and
      // it also keeps the subtraction below from wrapping.
      ASSERT_LT(d->hash, table->entries[i + 1].hash);
      // A gap of more than 1 means that hash + 1 belongs to no entry, which makes it a miss
      // between two neighbours.
      if (table->entries[i + 1].hash - d->hash > 1) {
        EXPECT_EQ(FxNameTableFind(table, d->hash + 1), nullptr);
        ++between;
      }
    }
  }
  // Makes sure the lookup of missing hashes was really tried at least once.
  EXPECT_GT(between, 0);
  EXPECT_EQ(FxNameTableFind(table, table->entries[39].hash + 1), nullptr);
}

// Keys 3, 1 and 2 are written in record order and stay there. Only the index array is ordered, to
// 1, 2, 0, and batches are built by following it.
TEST_F(FxTreeTest, UnsortedGatheringOrdersEntriesThroughTheIndexArray) {
  EffectDataPlan plan =
      Plan({Particle({4, 3.0f, 1, 2}), Particle({2, 1.0f, 1, 2}), Particle({3, 2.0f, 1, 2})});
  plan.alt_order = 1;
  FxInstanceParams* p = Make(plan);
  ASSERT_NE(p, nullptr);
  FxInstanceUpdate(p);
  FxInstanceDraw(p);
  const FxRootNode* root = Root(p);
  // The entries stay where the nodes wrote them.
  EXPECT_EQ(root->draw_entries[0].order_key, 3.0f);
  EXPECT_EQ(root->draw_entries[1].order_key, 1.0f);
  EXPECT_EQ(root->draw_entries[2].order_key, 2.0f);
  // The offset counts bytes, not vertices: the entry before this one took 4 * 8 = 32.
  EXPECT_EQ(root->draw_entries[1].first_vertex, 32u);
  EXPECT_EQ(root->index_array[0], 1u);
  EXPECT_EQ(root->index_array[1], 2u);
  EXPECT_EQ(root->index_array[2], 0u);
  // One batch per entry (their descriptions never merge), in that order.
  const FxPassOutput& pass = p->runtime->tree.passes[0];
  auto batch = [](const FxPassOutput& out, uint32_t i) {
    return static_cast<const FxParticleBatch*>(out.list->entries[i].address);
  };
  ASSERT_EQ(pass.count, 3u);
  EXPECT_EQ(batch(pass, 0)->first_vertex, root->draw_entries[1].first_vertex);
  EXPECT_EQ(batch(pass, 2)->first_vertex, root->draw_entries[0].first_vertex);
  EXPECT_EQ(batch(pass, 0)->vertex_buffer, FxInstanceVertexBuffer(&p->runtime->tree));
  EXPECT_EQ(pass.vertex_bytes, 96u);

  // Without the ordering byte the entries are used as written.
  plan.alt_order = 0;
  FxInstanceParams* q = Make(plan);
  ASSERT_NE(q, nullptr);
  FxInstanceUpdate(q);
  FxInstanceDraw(q);
  // The first batch starts at 0, which is the first record's entry although its key, 3, is the
  // highest.
  EXPECT_EQ(batch(q->runtime->tree.passes[0], 0)->first_vertex, 0u);
}

// Here the order is settled before anything is written, and it covers the whole tree: the particle
// inside the group has key 1 and goes ahead of both root particles. Vertices and draw entries
// therefore already lie in order.
TEST_F(FxTreeTest, SortedGatheringWritesEachParticleInAscendingDepth) {
  EffectDataPlan plan =
      Plan({Particle({4, 3.0f, 1, 2}), Group({Particle({2, 1.0f, 1, 2})}), Particle({3, 2.0f, 1, 2})});
  plan.sorted = 1;
  FxInstanceParams* p = Make(plan);
  ASSERT_NE(p, nullptr);
  FxInstanceUpdate(p);
  FxTestNodeLog().written.clear();
  FxInstanceDraw(p);
  const void* first = RootNode<FxTestGroup>(p, 1)->children->entries[0].node;
  EXPECT_EQ(FxTestNodeLog().written,
            (std::vector<const void*>{first, RootEntry(p, 2).node, RootEntry(p, 0).node}));
  const FxRootNode* root = Root(p);
  EXPECT_EQ(root->draw_entries[0].order_key, 1.0f) << "draw entries come in the order written";
  EXPECT_EQ(p->runtime->tree.passes[0].count, 3u);
}

// An instance's vertex buffer has two halves. Each draw fills the one that draw_buffer_index names
// and then switches the index, so a half drawn last time is not overwritten at once.
TEST_F(FxTreeTest, DrawingTwiceGathersIntoAlternateHalves) {
  FxInstanceParams* p = Make(Plan({Particle({4, 0, 1, 2, 4, 8})}));
  ASSERT_NE(p, nullptr);
  FxVertexBuffer* buffer = FxInstanceVertexBuffer(&p->runtime->tree);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->bytes, 32u);
  // The test particle fills its vertices with 0xAB, so the first byte of a half tells whether it
  // was gathered into. Both halves are zeroed beforehand to make that reliable.
  auto written = [buffer](uint32_t half) {
    return static_cast<const uint8_t*>(FxLockVertexBuffer(buffer, half))[0] == 0xAB;
  };
  std::memset(FxLockVertexBuffer(buffer, 0), 0, 32);
  std::memset(FxLockVertexBuffer(buffer, 1), 0, 32);
  FxInstanceUpdate(p);
  EXPECT_EQ(p->runtime->draw_buffer_index, 0u);
  FxInstanceDraw(p);
  EXPECT_TRUE(written(0));
  EXPECT_FALSE(written(1));
  EXPECT_EQ(p->runtime->draw_buffer_index, 1u);
  FxInstanceDraw(p);
  EXPECT_TRUE(written(1));
  EXPECT_EQ(p->runtime->draw_buffer_index, 0u);
  EXPECT_EQ(RootNode<FxTestParticle>(p, 0)->draws, 2u);
}

// A vertex buffer the device refuses leaves the instance without one: it
// updates but gathers nothing, until its device objects are made again.
TEST_F(FxTreeTest, AnInstanceWhoseVertexBufferIsRefusedGathersNothingUntilRestored) {
  qv::gfx::NullDevice* device = qv::test::FxTestDevice();
  const int live = device->LiveVertexBuffers();
  // Counted from the calls made so far, + 2 lets the next creation succeed and fails the one after
  // it. That is the second half of this instance's buffer, so the first half has to be given back.
  device->FailCreationsFrom(qv::gfx::DeviceOp::kCreateVertexBuffer,
                            device->CallCount(qv::gfx::DeviceOp::kCreateVertexBuffer) + 2);
  FxInstanceParams* p = Make(Plan({Particle({4, 0, 1, 2, 4, 8})}));
  // Passing 0 ends the forced failures, which the restore further down depends on.
  device->FailCreationsFrom(qv::gfx::DeviceOp::kCreateVertexBuffer, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(FxInstanceVertexBuffer(&p->runtime->tree), nullptr);
  EXPECT_EQ(device->LiveVertexBuffers(), live) << "the first half went back with the failure";
  FxInstanceUpdate(p);
  FxInstanceDraw(p);
  EXPECT_EQ(p->runtime->tree.passes[0].count, 0u);
  // The walk still reaches the node; with no vertex memory to write to, it adds nothing to the
  // pass.
  EXPECT_EQ(RootNode<FxTestParticle>(p, 0)->draws, 1u);

  FxRestoreDeviceObjects(p);
  ASSERT_NE(FxInstanceVertexBuffer(&p->runtime->tree), nullptr);
  FxInstanceDraw(p);
  EXPECT_EQ(p->runtime->tree.passes[0].count, 1u);
}

// The three nodes need 32, 16 and 8 bytes. With a capacity of 40, the first leaves 8, the second
// does not fit, and the third still does, ending exactly at 40. A node without room is skipped and
// does not end the walk.
TEST_F(FxTreeTest, NothingIsWrittenPastTheHalfOrTheEntryRoom) {
  FxInstanceParams* p =
      Make(Plan({Particle({4, 0, 1, 2, 4, 8}), Particle({4, 0, 1, 2, 2, 8}), Particle({4, 0, 1, 2, 1, 8})}));
  ASSERT_NE(p, nullptr);
  FxInstanceUpdate(p);
  // Larger than the stated capacity, so the 24 bytes behind it stay zero unless something writes
  // too far.
  std::vector<uint8_t> memory(64, 0);
  FxGatherArgs args;
  args.vertices = memory.data();
  args.capacity = 40;  // room for the first node and the third, not the second
  FxWalkInstanceTree(args, &p->runtime->tree);
  EXPECT_EQ(memory[39], 0xAB);
  for (size_t i = 40; i < memory.size(); ++i) ASSERT_EQ(memory[i], 0) << i;
  const FxPassOutput& pass = p->runtime->tree.passes[0];
  EXPECT_EQ(pass.count, 2u) << "the node that found no room drew nothing";
  EXPECT_EQ(pass.vertex_bytes, 40u);

  // A record that starts outside what was written is refused.
  FxDrawDesc desc;
  desc.vertex_size = 8;
  FxDrawEntry records[2];
  records[0].payload = records[1].payload = &desc;
  records[0].vertex_count = 1;
  records[0].first_vertex = 0;
  records[1].vertex_count = 1;
  // Offset 40 is the first byte past the 40 that were written, the smallest start that must be
  // refused. The other record covers bytes 0 to 7 and is kept.
  records[1].first_vertex = 40;
  // Copies the pass to keep its list and its count of written bytes, and resets the batch count so
  // that only the new records are counted.
  FxPassOutput out = pass;
  out.count = 0;
  FxBuildBatches(&out, records, records + 2);
  EXPECT_EQ(out.count, 1u);
}

// In this mode the gathering moves from the draw to the update. Each update fills the pass of the
// current slot, and capturing the scene parameters moves on to the other slot, so drawing can read
// one while the next is prepared.
TEST_F(FxTreeTest, DoubleBufferedUpdatesGatherIntoTheCapturedSlot) {
  // Settings are taken at init, so the runtime from SetUp is shut down first. No instance exists
  // yet, and TearDown ends the second runtime.
  FxTerminate();
  ASSERT_TRUE(FxInit(qv::test::FxTestSettings(1)));
  FxInstanceParams* p = Make(Plan({Particle({4, 0, 1, 2, 4, 8})}));
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->runtime->tree.passes[1].list, nullptr) << "two passes";
  FxInstanceUpdate(p);
  EXPECT_EQ(p->runtime->tree.passes[0].count, 1u);
  EXPECT_EQ(FxCaptureSceneParams(), 1u);
  FxInstanceDraw(p);
  EXPECT_EQ(p->runtime->draw_buffer_index, 1u);
  EXPECT_EQ(RootNode<FxTestParticle>(p, 0)->draws, 1u) << "the draw does not gather";
  FxInstanceUpdate(p);
  EXPECT_EQ(p->runtime->tree.passes[1].count, 1u);
}

}  // namespace

namespace {

// Works on bare data without an instance or the fixture, and this test registers no kinds: the
// count goes by record type alone. Field records, types 9 and 12, are left out, as is the record
// the count starts from.
TEST(FxNodeCountTest, CountsTheRecordsOfNodeTypesBelowARecord) {
  EffectRecordPlan force;
  force.type = 9;
  EffectRecordPlan pull;
  pull.type = 12;
  std::vector<uint8_t> data = BuildEffectData(
      Plan({Group({Endless(), force, Group({Endless(7)})}), Endless(3), pull, Ref("FX_NONE")}));
  // No instance is created to prepare the data, so the test relocates it itself before reading the
  // root.
  ASSERT_TRUE(FxRelocateData(data.data(), data.size()));
  const uint8_t* root = FxDataRoot(data.data());
  EXPECT_EQ(FxDataCountNodes(root), 6u) << "two groups, three emitters and the reference";
  // The first group holds a particle, a field record and a group with one particle. Two particles
  // and one group give 3, without the outer group.
  EXPECT_EQ(FxDataCountNodes(FxNodeChild(root, 0)), 3u);
  EXPECT_EQ(FxDataCountNodes(FxNodeChild(root, 1)), 0u);
  FxClearNodeTypes();
  EXPECT_EQ(FxDataDurationOf(root), 0u) << "no kind registered";
  EXPECT_EQ(FxNodeSizeOf(9), 0u) << "a field record takes no bytes";
  EXPECT_GT(FxNodeSizeOf(4), 0u) << "an inert kind still takes a node";
}

}  // namespace

namespace {

// A kind that asks, like a model node, for a static vertex buffer and an
// index buffer of its own, from the per-draw room it accounted for.
const uint8_t kVertices[24] = {1, 2, 3};
// Three indices of 2 bytes each, which make up the 6 index bytes in the statistics. The data is
// static, so the requests can point at it for as long as they exist.
const uint16_t kIndices[3] = {0, 1, 2};

// Builds two pairs, each a device request that points at a vertex or index request, and links them
// into the tree's list. They are carved from the tree's own room because the list holds them by
// their embedded links, so they must last as long as the tree.
bool AskForBuffers(void*, const uint8_t*, FxBuildContext* c) {
  auto* vn = static_cast<FxDeviceRequest*>(FxBuildTakeTable(c, sizeof(FxDeviceRequest)));
  auto* vr = static_cast<FxVertexRequest*>(FxBuildTakeTable(c, sizeof(FxVertexRequest)));
  auto* in = static_cast<FxDeviceRequest*>(FxBuildTakeTable(c, sizeof(FxDeviceRequest)));
  auto* ir = static_cast<FxIndexRequest*>(FxBuildTakeTable(c, sizeof(FxIndexRequest)));
  if (ir == nullptr) return false;
  *vr = FxVertexRequest{sizeof kVertices, kVertices, nullptr};
  *ir = FxIndexRequest{3, 2, kIndices, nullptr};
  *vn = FxDeviceRequest{};
  // The kind tells readers what type the untyped request pointer has, so the two must be set to
  // match.
  vn->kind = kFxRequestVertexBuffer;
  vn->request = vr;
  *in = FxDeviceRequest{};
  in->kind = kFxRequestIndexBuffer;
  in->request = ir;
  FxListAppend(&c->tree->device_requests, &vn->link);
  FxListAppend(&c->tree->device_requests, &in->link);
  return true;
}

TEST_F(FxTreeTest, DeviceRequestsOfEveryKindAreMadeReleasedAndMadeAgain) {
  FxNodeTypeRow model;
  model.node_size = 16;
  // Reserves room for the tables the creator takes, two device requests and their two bodies.
  // Without it those takes would find no space in the block.
  model.account_memory = [](const uint8_t*, FxBuildContext* c) {
    ++c->b;
    c->extra_bytes += 2 * (FxCarveBytes(sizeof(FxDeviceRequest)) + FxCarveBytes(sizeof(FxIndexRequest)));
    return 0;
  };
  model.create_b = &AskForBuffers;
  FxRegisterNodeType(6, model);
  EffectDataPlan plan = Plan({Endless(6), Particle({4, 0, 1, 2, 4, 8})});
  plan.textures = {"smoke"};
  host_.AddTexture("smoke");
  // The records' buffers are the device's: one static, two dynamic halves
  // and the indices.
  const qv::gfx::NullDevice* device = qv::test::FxTestDevice();
  // Baselines, because the device may already hold buffers; the checks below compare differences.
  const int vertex_buffers = device->LiveVertexBuffers();
  const int index_buffers = device->LiveIndexBuffers();
  auto on_device = [&] {
    return std::vector<int>{device->LiveVertexBuffers() - vertex_buffers,
                            device->LiveIndexBuffers() - index_buffers};
  };
  FxInstanceParams* p = Make(plan);
  ASSERT_NE(p, nullptr);
  FxRenderer* r = FxContext()->renderer;
  auto counts = [r] {
    return std::vector<uint32_t>{FxListCount(&r->vertex_buffers), FxListCount(&r->index_buffers),
                                 FxListCount(&r->textures)};
  };
  // The renderer counts a dynamic buffer as one record, while the device holds its two halves. Two
  // records therefore stand for three device buffers: one static and two halves.
  EXPECT_EQ(counts(), (std::vector<uint32_t>{2, 1, 1})) << "the static and the dynamic buffer, the indices";
  EXPECT_EQ(on_device(), (std::vector<int>{3, 1}));
  EXPECT_EQ(FxGetStats()->vertex_bytes, 24u + 2u * 32u);
  EXPECT_EQ(FxGetStats()->index_bytes, 6u);
  FxVertexBuffer* fixed = nullptr;
  // Walks a circular list whose head is not itself a request, so the loop ends on coming back to
  // it. The static buffer is recognised by its data pointer, which the dynamic request leaves
  // null.
  for (FxLink* l = p->runtime->tree.device_requests.next; l != &p->runtime->tree.device_requests;
       l = l->next) {
    const FxDeviceRequest* d = FxRequestOf(l);
    if (d->kind == kFxRequestVertexBuffer && static_cast<FxVertexRequest*>(d->request)->data != nullptr) {
      fixed = static_cast<FxVertexRequest*>(d->request)->record;
    }
  }
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(static_cast<const uint8_t*>(FxLockVertexBuffer(fixed, 0))[2], 3)
      << "filled from the request's data";

  // Gives back just the device side. The instance and its requests stay, and the restore makes the
  // buffers again from them, with the same counts as at first.
  FxReleaseDeviceObjects(p);
  EXPECT_EQ(counts(), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(on_device(), (std::vector<int>{0, 0}));
  EXPECT_EQ(FxInstanceVertexBuffer(&p->runtime->tree), nullptr);
  FxRestoreDeviceObjects(p);
  EXPECT_EQ(counts(), (std::vector<uint32_t>{2, 1, 1}));
  EXPECT_EQ(on_device(), (std::vector<int>{3, 1}));
  EXPECT_NE(FxInstanceVertexBuffer(&p->runtime->tree), nullptr);
  FxReleaseResource(p);
  // The instance is already gone, so TearDown must not see it.
  made_.clear();
  EXPECT_EQ(counts(), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(on_device(), (std::vector<int>{0, 0}));
  // One release came with the device objects, and the second when the restored instance was
  // released.
  EXPECT_EQ(host_.Texture("smoke").releases, 2);
}

}  // namespace

namespace {

// An effect that refers to itself would nest without end, so nesting stops at a fixed depth. One
// reference per level gives a small tree, but with forty the nodes multiply, 40, 1600, 64000 and
// so on, and the estimate refuses it.
TEST_F(FxTreeTest, ReferencesToItselfEndAtTheDeepestLevelOrFailTheEstimate) {
  struct Case {
    const char* what;
    int references;
    bool created;
  };
  for (const Case& c : {Case{"one reference per level", 1, true}, Case{"forty per level", 40, false}}) {
    SCOPED_TRACE(c.what);
    // References come first, so entry 0 at each level is the one to follow down; the emitter comes
    // last.
    std::vector<EffectRecordPlan> nodes(c.references, Ref("FX_SELF"));
    nodes.push_back(Endless());
    EffectDataPlan plan = Plan(nodes);
    plan.effects = {"FX_SELF"};
    host_.AddEffect("FX_SELF", BuildEffectData(plan));
    // Created by name from the host instead of through Make, so made_ does not hold it and the
    // loop releases it itself.
    FxInstanceParams* p = FxCreateResourceByName("FX_SELF", nullptr, 0);
    EXPECT_EQ(p != nullptr, c.created);
    if (p == nullptr) continue;
    // Below the root: the reference and the emitter at each of 16 levels,
    // the deepest reference without children.
    int depth = 0;
    const FxTestRef* ref = RootNode<FxTestRef>(p, 0);
    while (ref->ref.children != nullptr) {
      ++depth;
      ref = static_cast<const FxTestRef*>(ref->ref.children->entries[0].node);
    }
    EXPECT_EQ(depth, kFxMaxNesting);
    FxInstanceUpdate(p);
    FxInstanceDraw(p);
    // One emitter at the root and one at each nested level, each adding a batch.
    EXPECT_EQ(p->runtime->tree.passes[0].count, uint32_t{kFxMaxNesting} + 1);
    FxReleaseResource(p);
  }
  // Also covers the refused creation, which must have given back what it took.
  EXPECT_EQ(host_.Effect("FX_SELF").acquires, host_.Effect("FX_SELF").releases);
}

}  // namespace

namespace {

TEST_F(FxTreeTest, AnUnresolvedReferencedEffectEndsCollectionAtItsLevel) {
  // Two referenced effects, the missing one first in hash order: the one
  // after it is not loaded either.
  std::string gone = "FX_GONE_0";
  std::string here = "FX_HERE";
  // Referenced effects are handled in hash order, so the test looks for a missing name that hashes
  // no higher than the present one. The number is raised until one is found.
  for (int i = 1; FxNameHash(gone.c_str(), 1) > FxNameHash(here.c_str(), 1); ++i) {
    gone = "FX_GONE_" + std::to_string(i);
  }
  host_.AddEffect(here, BuildEffectData(Plan({Endless()})));
  EffectDataPlan plan = Plan({Endless()});
  plan.effects = {here, gone};
  FxInstanceParams* p = Make(plan);
  ASSERT_NE(p, nullptr);
  const FxNestedArray* nested = p->runtime->tree.nested;
  ASSERT_EQ(nested->count, 2u);
  // The missing effect comes first and ends the loading, so the present one stays unloaded too.
  // Creation still succeeds.
  EXPECT_FALSE(nested->entries[0].loaded);
  EXPECT_FALSE(nested->entries[1].loaded);
  EXPECT_EQ(host_.Effect(here).acquires, 1) << "its data was resolved, not loaded";
  FxReleaseResource(p);
  made_.clear();
  // Its data was acquired even though it was not loaded, so releasing the instance still owes one
  // release.
  EXPECT_EQ(host_.Effect(here).releases, 1);
}

}  // namespace
