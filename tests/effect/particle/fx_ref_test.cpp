// The reference node with the real node kinds, through instances of the
// effects core over a test host: durations, drawing, references below
// groups, names that resolve to nothing and effects that reference
// themselves.
#include "effect/particle/fx_ref.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "effect/fx_emitter_rig.h"
#include "effect/particle/emitter/fx_emitter.h"
#include "effect/particle/emitter/fx_emitter_kinds.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/emitter/fx_group.h"
#include "effect/particle/fx_particle_types.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_runtime.h"
#include "effect/runtime/fx_tree.h"
#include "support/fx_test_host.h"

namespace {

using fx_emitter_rig::QuadA;
using qv::test::AddEmission;
using qv::test::BuildEffectData;
using qv::test::EffectDataPlan;
using qv::test::EffectEmissionPlan;
using qv::test::EffectRecordPlan;
using qv::test::FxTestHost;

// One particle over a window of one unit, so the particle's life decides how long the emitter
// lasts. A loop of 1 makes it endless, which leaves it without a finite duration.
EffectEmissionPlan Continuous(int32_t life, uint8_t loop = 0) {
  EffectEmissionPlan e;
  e.emit_duration = 1;
  e.emit_interval = 1.0f;
  e.emit_count = 1;
  e.emit_repeats = 1;
  e.life_base = life;
  e.emit_loop = loop;
  return e;
}

// Names the effect by string. The name resolves only if the enclosing plan also lists it in
// effects and the host has that effect's data, so tests call AddEffect before Make.
EffectRecordPlan Ref(const std::string& effect, uint8_t draw = 1) {
  EffectRecordPlan r;
  r.type = kFxNodeRef;
  r.strings = {{kFxRefEffectNameAt, effect}};
  r.bytes = {{kFxRefDrawReferencedAt, draw}};
  return r;
}

// A group of `count` particles at once, living 4 units, over the children.
EffectRecordPlan GroupOver(float count, std::vector<EffectRecordPlan> children) {
  EffectEmissionPlan bursts;
  bursts.burst_mode = 1;
  bursts.bursts = {{count, 0.0f}};
  bursts.life_base = 4;
  EffectRecordPlan group;
  group.type = kFxNodeGroup;
  // An ASSERT macro returns without a value and so cannot be used in a function that returns a
  // record.
  EXPECT_TRUE(AddEmission(&group, bursts));
  group.children = std::move(children);
  return group;
}

// The order of children matters: Entry and RefAt later find each node by its index in this list.
EffectDataPlan Plan(std::vector<EffectRecordPlan> children) {
  EffectDataPlan plan;
  plan.root.name = "root";
  plan.root.children = std::move(children);
  return plan;
}

// Gives each test a fresh host, node registry and runtime. Instances from Make belong to the
// fixture and are released in TearDown; data_ is destroyed only after that, so the bytes an
// instance was created from outlive it.
class FxRefTest : public ::testing::Test {
 protected:
  // The node registry is global, so it is emptied before registering. The host is installed before
  // FxInit so that the runtime starts with it in place.
  void SetUp() override {
    FxClearNodeTypes();
    FxRegisterParticleNodeTypes();
    host_.Install();
    ASSERT_TRUE(FxInit(qv::test::FxTestSettings()));
  }
  // Instances go before the runtime, and the block count is read only after both are gone, when a
  // block still in use means something was not released. The host is removed after that check.
  void TearDown() override {
    for (FxInstanceParams* p : made_) FxReleaseResource(p);
    FxTerminate();
    EXPECT_EQ(host_.BlocksInUse(), 0);
    FxTestHost::Remove();
    FxClearNodeTypes();
    *FxGetContext() = FxSceneParams{};
  }
  void AddEffect(const std::string& name, const EffectDataPlan& plan) {
    host_.AddEffect(name, BuildEffectData(plan));
  }
  // Stores the bytes in the fixture before creating the instance, so the pointer handed over stays
  // valid. Returns null if creation fails, and then nothing is queued for release.
  FxInstanceParams* Make(const EffectDataPlan& plan) {
    data_.push_back(BuildEffectData(plan));
    FxInstanceParams* p =
        FxCreateResource("FX_T", data_.back().data(), static_cast<uint32_t>(data_.back().size()));
    if (p != nullptr) made_.push_back(p);
    return p;
  }
  static FxNodeEntry& Entry(FxInstanceParams* p, uint32_t i) {
    return p->runtime->tree.root->root_nodes->entries[i];
  }
  // The cast is unchecked: index i must be a reference that was built, not an inert entry.
  static FxRefKindNode* RefAt(FxInstanceParams* p, uint32_t i) {
    return static_cast<FxRefKindNode*>(Entry(p, i).node);
  }
  static FxBuildContext ScopeOf(FxInstanceParams* p) {
    FxBuildContext c;
    const FxInstanceTree& t = p->runtime->tree;
    c.scope = {t.textures, t.models, t.effects, t.nested, t.data};
    return c;
  }

  FxTestHost host_;
  std::deque<std::vector<uint8_t>> data_;
  std::vector<FxInstanceParams*> made_;
};

TEST_F(FxRefTest, DurationIsTheLongestFiniteOneOfTheReferencedTopLevel) {
  // A continuous emitter of 1 unit with life L lasts L units.
  AddEffect("FX_SUB", Plan({QuadA(Continuous(3)), QuadA(Continuous(2, 1)), QuadA(Continuous(5))}));
  EffectDataPlan plan = Plan({Ref("FX_SUB")});
  plan.effects = {"FX_SUB"};
  FxInstanceParams* p = Make(plan);
  ASSERT_NE(p, nullptr);
  FxBuildContext c = ScopeOf(p);
  // The lengths are 3, endless and 5. With the endless emitter in the middle, a scan that stopped
  // there would give 3.
  EXPECT_EQ(FxRefDataDuration(Entry(p, 0).record, &c), 5u) << "the endless one does not count";
  EXPECT_EQ(c.effect_depth, 0u);
}

TEST_F(FxRefTest, DrawReferencedDecidesWhetherTheUpdatedSubtreeDraws) {
  AddEffect("FX_SUB", Plan({QuadA(Continuous(5))}));
  for (uint8_t draw : {0, 1}) {
    SCOPED_TRACE(draw);
    EffectDataPlan plan = Plan({Ref("FX_SUB", draw)});
    plan.effects = {"FX_SUB"};
    FxInstanceParams* p = Make(plan);
    ASSERT_NE(p, nullptr);
    FxInstanceUpdate(p);
    FxInstanceDraw(p);
    FxRefKindNode* ref = RefAt(p, 0);
    ASSERT_NE(ref->ref.children, nullptr);
    const FxEmitterNode* quad = static_cast<FxEmitterNode*>(ref->ref.children->entries[0].node);
    EXPECT_GT(quad->live_particles, 0u) << "updated either way";
    // The quad is the one thing that can draw, so the flag doubles as the expected number of
    // entries: 0 or 1.
    EXPECT_EQ(p->runtime->tree.passes[0].count, draw);
  }
}

TEST_F(FxRefTest, AReferenceBelowAGroupFollowsEveryGroupParticle) {
  AddEffect("FX_SUB", Plan({QuadA(Continuous(5))}));
  EffectDataPlan plan = Plan({GroupOver(2, {Ref("FX_SUB")})});
  plan.effects = {"FX_SUB"};
  FxInstanceParams* p = Make(plan);
  ASSERT_NE(p, nullptr);
  FxInstanceUpdate(p);
  FxGroupNode* g = static_cast<FxGroupNode*>(Entry(p, 0).node);
  const FxRefKindNode* ref = static_cast<FxRefKindNode*>(g->children->entries[0].node);
  ASSERT_NE(ref->ref.children, nullptr);
  const FxEmitterNode* quad = static_cast<FxEmitterNode*>(ref->ref.children->entries[0].node);
  EXPECT_EQ(quad->cycle_capacity, 2u);
  ASSERT_EQ(quad->active_cycles, 2u);
  // Addresses are compared, not values: cycle i must point at the group's own particle i.
  EXPECT_EQ(quad->cycles[0].parent, &g->particles[0]);
  EXPECT_EQ(quad->cycles[1].parent, &g->particles[1]);
}

TEST_F(FxRefTest, UnresolvedAndCyclicReferencesAreFinishedAndChildless) {
  // A name whose hash lies above every entry of the effect table.
  std::string missing = "FX_NONE_0";
  // With a hash above both listed names, a lower-bound search of the table ends at its count,
  // where there is no entry to read. Names are tried in turn until one hashes that high.
  const uint32_t top = std::max(FxNameHash("FX_LOOP", 1), FxNameHash("FX_SELF", 1));
  for (int i = 1; FxNameHash(missing.c_str(), 1) <= top; ++i) {
    missing = "FX_NONE_" + std::to_string(i);
  }
  struct Case {
    const char* what;
    std::string name;
  };
  const Case cases[] = {
      {"a name not in the table", missing},
      {"an effect referencing itself", "FX_SELF"},
      {"an effect referencing itself through another", "FX_LOOP"},
  };
  // Each effect names only what it references, so the loaded levels stay
  // few: FX_SELF names itself, FX_LOOP and FX_BACK each other.
  EffectDataPlan self = Plan({Ref("FX_SELF"), QuadA(Continuous(5))});
  self.effects = {"FX_SELF"};
  AddEffect("FX_SELF", self);
  EffectDataPlan loop = Plan({Ref("FX_BACK")});
  loop.effects = {"FX_BACK"};
  AddEffect("FX_LOOP", loop);
  EffectDataPlan back = Plan({Ref("FX_LOOP"), QuadA(Continuous(5))});
  back.effects = {"FX_LOOP"};
  AddEffect("FX_BACK", back);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The reference and, after it, an emitter that must keep playing.
    EffectDataPlan plan = Plan({Ref(c.name), QuadA(Continuous(5))});
    plan.effects = {"FX_LOOP", "FX_SELF"};
    FxInstanceParams* p = Make(plan);
    ASSERT_NE(p, nullptr) << "the instance still builds";
    FxInstanceUpdate(p);
    const FxEmitterNode* quad = static_cast<FxEmitterNode*>(Entry(p, 1).node);
    EXPECT_GT(quad->live_particles, 0u);
    FxBuildContext scope = ScopeOf(p);
    // A reference that closes a cycle adds nothing, so the emitter of life 5 beside it decides:
    // directly in FX_SELF, and by way of FX_BACK in FX_LOOP. The missing name has nothing to
    // measure and gives 0.
    EXPECT_EQ(FxRefDataDuration(Entry(p, 0).record, &scope), c.name == missing ? 0u : 5u);
    if (c.name == missing) {
      EXPECT_TRUE(FxIsInertEntry(Entry(p, 0)));
      EXPECT_EQ(FxRefAccountMemory(Entry(p, 0).record, &scope), -1);
      continue;
    }
    // The reference to FX_SELF resolves; its own reference back is the
    // cycle, built finished and childless.
    FxRefKindNode* ref = RefAt(p, 0);
    ASSERT_NE(ref->ref.children, nullptr);
    // Each cyclic effect lists its reference first, so entry 0 is the one to follow. FX_LOOP needs
    // one level more, since its reference to FX_BACK resolves and only the one back to FX_LOOP
    // closes the cycle.
    const FxNodeEntry* back = &ref->ref.children->entries[0];
    if (c.name == "FX_LOOP") {
      const FxRefKindNode* self_ref = static_cast<FxRefKindNode*>(back->node);
      ASSERT_NE(self_ref->ref.children, nullptr);
      back = &self_ref->ref.children->entries[0];
    }
    EXPECT_TRUE(FxIsInertEntry(*back));
  }
}

TEST_F(FxRefTest, NodesAfterUnbuiltSubtreesKeepTheirNumbers) {
  // A group that is not built because its reference's effect builds
  // nothing, then a reference to an effect with no loaded data, then an
  // emitter that must still be built and play.
  EffectDataPlan empty = Plan({qv::test::EffectRecord(9, "field")});
  AddEffect("FX_EMPTY", empty);
  EffectRecordPlan group;
  group.type = kFxNodeGroup;
  ASSERT_TRUE(AddEmission(&group, Continuous(5)));
  group.children = {Ref("FX_EMPTY")};
  EffectDataPlan plan = Plan({group, Ref("FX_ABSENT"), QuadA(Continuous(5))});
  // FX_ABSENT is in the table but was never added to the host, unlike a name the table lacks.
  plan.effects = {"FX_ABSENT", "FX_EMPTY"};
  FxInstanceParams* p = Make(plan);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(FxIsInertEntry(Entry(p, 0)));
  EXPECT_TRUE(FxIsInertEntry(Entry(p, 1)));
  ASSERT_FALSE(FxIsInertEntry(Entry(p, 2)));
  FxStartInstance(p);
  FxInstanceUpdate(p);
  EXPECT_GT(static_cast<const FxEmitterNode*>(Entry(p, 2).node)->live_particles, 0u);
}

TEST_F(FxRefTest, ReferencedTopLevelNodesResetThroughTheirCopysForwarder) {
  AddEffect("FX_SUB", Plan({QuadA(Continuous(5))}));
  // The same emitter in three places: referenced from the top level, referenced below a group, and
  // placed directly. The place decides which reset function its entry gets.
  EffectDataPlan plan = Plan({Ref("FX_SUB"), GroupOver(1, {Ref("FX_SUB")}), QuadA(Continuous(5))});
  plan.effects = {"FX_SUB"};
  FxInstanceParams* p = Make(plan);
  ASSERT_NE(p, nullptr);
  using Reset = void (*)(void*, const uint8_t*, void*);
  ASSERT_NE(RefAt(p, 0)->ref.children, nullptr);
  EXPECT_EQ(RefAt(p, 0)->ref.children->entries[0].ops.reset, Reset{&FxQuadANodeResetThunkB});
  const FxGroupNode* g = static_cast<FxGroupNode*>(Entry(p, 1).node);
  const FxRefKindNode* below = static_cast<FxRefKindNode*>(g->children->entries[0].node);
  ASSERT_NE(below->ref.children, nullptr);
  EXPECT_EQ(below->ref.children->entries[0].ops.reset, Reset{&FxQuadANodeResetThunkA});
  EXPECT_EQ(Entry(p, 2).ops.reset, Reset{&FxQuadANodeResetB}) << "top-level nodes reset directly";
  // The forwarder resets: after a frame of particles, Reset and a new
  // trigger start over.
  FxInstanceUpdate(p);
  FxEmitterNode* quad = static_cast<FxEmitterNode*>(RefAt(p, 0)->ref.children->entries[0].node);
  EXPECT_GT(quad->live_particles, 0u);
  uint32_t zero = 0;
  // The call goes through the entry's table, so the forwarder itself runs. The particles checked
  // above show there was something to reset.
  RefAt(p, 0)->ref.children->entries[0].ops.reset(quad, nullptr, &zero);
  EXPECT_EQ(quad->active_cycles, 0u);
}

TEST_F(FxRefTest, TexturesOfTheReferencedEffectResolveInItsOwnTable) {
  host_.AddTexture("glow");
  EffectRecordPlan quad = QuadA(Continuous(5));
  quad.strings = {{kFxQuadATextureName1, "glow"}};
  EffectDataPlan sub = Plan({quad});
  sub.textures = {"glow"};
  AddEffect("FX_SUB", sub);
  EffectDataPlan plan = Plan({Ref("FX_SUB")});
  plan.effects = {"FX_SUB"};
  // The outer effect lists the same name, so a lookup in the wrong table would succeed too; only
  // the address of the holder tells the two apart.
  plan.textures = {"glow"};
  FxInstanceParams* p = Make(plan);
  ASSERT_NE(p, nullptr);
  const FxRefKindNode* ref = RefAt(p, 0);
  ASSERT_NE(ref->ref.children, nullptr);
  ASSERT_NE(ref->ref.nested->textures, nullptr);
  const auto slot_in = [](const FxNameTable* table) -> const void* {
    // Only the end of the table is checked, not whether the entry's hash matches, so this relies
    // on glow being the single texture listed.
    const uint32_t i = FxNameTableLowerBound(table, FxNameHash("glow", 1));
    if (i >= table->count) return nullptr;
    return &static_cast<FxTextureRequest*>(table->entries[i].request)->record;
  };
  const void* own = slot_in(ref->ref.nested->textures);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, slot_in(p->runtime->tree.textures)) << "two tables, two holders";
  const FxEmitterNode* node = static_cast<FxEmitterNode*>(ref->ref.children->entries[0].node);
  EXPECT_EQ(node->draw_desc.textures[0].slot, own);
}

}  // namespace
