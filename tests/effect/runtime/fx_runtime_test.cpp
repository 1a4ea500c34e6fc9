/*
 * Exercises the effect runtime from outside, with a test host that supplies memory, the shader
 * archive, effects, models and textures and records how often things are taken and given back.
 * Small effect and model blocks are built from plans, registered with the host by name, opened as
 * instances and released again. The assertions compare the host's tallies with the reference
 * counts in the runtime's two name caches and with the contents of each instance's tree. Runtime
 * state is global, so tests built on the fixture start and end it around themselves, and those
 * that change shared settings put them back. The last tests cover the comb sort and the cache
 * search on plain arrays and lists, with no runtime started.
 */
#include "effect/runtime/fx_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "effect/particle/fx_mesh.h"
#include "effect/render/fx_gpu_particles.h"
#include "effect/render/fx_renderer.h"
#include "effect/runtime/fx_data.h"
#include "support/effect_data_writer.h"
#include "support/fx_test_host.h"
#include "support/fx_test_nodes.h"

namespace {

using qv::test::BuildEffectData;
using qv::test::BuildEffectModel;
using qv::test::EffectDataPlan;
using qv::test::EffectModelPlan;
using qv::test::EffectRecordPlan;
using qv::test::FxTestHost;
using qv::test::TriangleModelPart;

// One point emitter (the test kind) below the root, finished at once.
std::vector<uint8_t> Effect(std::vector<std::string> effects = {}, std::vector<std::string> models = {},
                            std::vector<std::string> textures = {}) {
  // Each reference list defaults to empty, so a bare call gives an effect that depends on no other
  // effect, model or texture.
  EffectDataPlan plan;
  plan.root.name = "root";
  plan.root.children.resize(1);
  plan.root.children[0].type = 4;
  plan.effects = std::move(effects);
  plan.models = std::move(models);
  plan.textures = std::move(textures);
  return BuildEffectData(plan);
}

std::vector<uint8_t> Model() {
  EffectModelPlan plan;
  plan.parts = {TriangleModelPart(3, 1, "tex")};
  return BuildEffectModel(plan);
}

// Finds an entry by the hash of its name, so the answer is null both before a name is first taken
// and after its last holder has gone. The search sorts the cache's list as it goes, which moves
// links but not entries.
FxCacheEntry* EffectEntry(const char* name) {
  return FxCacheFind(&FxContext()->effect_cache, FxNameHash(name, 1));
}
FxCacheEntry* ModelEntry(const char* name) {
  return FxCacheFind(&FxContext()->model_cache, FxNameHash(name, 1));
}

// A started runtime over the test host; every test must give back every
// block it took, so the arena is empty once the runtime has ended.
class FxRuntimeTest : public ::testing::Test {
 protected:
  // Node types and host hooks have to be in place before FxInit, which takes its memory and
  // archive through those hooks. A failed start here also stops the test body from running.
  void SetUp() override {
    qv::test::RegisterFxTestNodes();
    host_.Install();
    ASSERT_TRUE(FxInit(qv::test::FxTestSettings()));
  }
  // Blocks are counted after FxTerminate because the runtime itself holds some until then. The
  // context can still be read at that point, which the two cache checks rely on. The hooks and the
  // node types are global and are taken away last, so the next test starts without them.
  void TearDown() override {
    FxTerminate();
    EXPECT_EQ(host_.BlocksInUse(), 0) << "a block was never given back";
    EXPECT_TRUE(FxListEmpty(&FxContext()->effect_cache));
    EXPECT_TRUE(FxListEmpty(&FxContext()->model_cache));
    FxTestHost::Remove();
    FxClearNodeTypes();
  }

  FxTestHost host_;
};

// An archive whose sections run past the size it came with fails the start
// and goes back to the host.
TEST(FxStartTest, ADamagedShaderArchiveFailsTheStart) {
  FxTestHost host;
  host.Install(FxTestHost::kAll);
  // Shrinks only the size the host reports; the start then has to notice that the sections do not
  // fit in 40 bytes.
  host.archive_size = 40;
  EXPECT_FALSE(FxInit(qv::test::FxTestSettings()));
  EXPECT_EQ(FxContext()->archive, nullptr);
  EXPECT_EQ(host.ArchiveReleases(), 1);
  // Ending after a failed start must be harmless: the archive has already gone back once, and the
  // count staying at 1 shows it is not handed back a second time.
  FxTerminate();
  EXPECT_EQ(host.ArchiveReleases(), 1);
  EXPECT_EQ(host.BlocksInUse(), 0);
}

TEST(FxStartTest, StartNeedsMemoryThenARendererThenTheShaderArchive) {
  struct Case {
    const char* what;
    unsigned pairs;
    bool handles;
    bool started;
    bool renderer_made;
  };
  // The rows follow the order of the start. Without memory nothing is made; without the archive
  // hook or the device the renderer already exists when the start fails, so renderer_made is true
  // although started is false.
  const Case cases[] = {
      {"no memory hook", FxTestHost::kAll & ~FxTestHost::kMemory, true, false, false},
      {"no shader-archive hook", FxTestHost::kAll & ~FxTestHost::kArchive, true, false, true},
      {"no device", FxTestHost::kAll, false, false, true},
      {"every hook", FxTestHost::kAll, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FxTestHost host;
    host.Install(c.pairs);
    // Cleared by hand so that a pointer left from an earlier row cannot pass for a renderer made
    // in this one.
    FxContext()->renderer = nullptr;
    // A leftover value that a successful start has to wipe; the byte comparison below would show
    // it.
    FxContext()->stats.draw_calls = 99;
    FxInitSettings s = qv::test::FxTestSettings();
    if (!c.handles) s.device = nullptr;
    EXPECT_EQ(FxInit(s), c.started);
    EXPECT_EQ(FxContext()->renderer != nullptr, c.renderer_made);
    if (!c.renderer_made) {
      EXPECT_EQ(host.Allocations(), 0) << "the renderer is made after the memory test";
    }
    if (c.started) {
      const FxRenderStats* stats = FxGetStats();
      std::vector<uint8_t> zero(sizeof(FxRenderStats), 0);
      EXPECT_EQ(std::memcmp(stats, zero.data(), zero.size()), 0);
      EXPECT_EQ(FxContext()->archive, host.archive);
    }
    FxTerminate();
    // The failing rows expect no release, even "no device", where the archive hook is installed.
    EXPECT_EQ(host.ArchiveReleases(), c.started ? 1 : 0);
    EXPECT_EQ(host.BlocksInUse(), 0);
    FxTestHost::Remove();
  }
}

TEST_F(FxRuntimeTest, InstancesOfOneEffectShareOneCacheEntry) {
  host_.AddEffect("FX_A", Effect());
  FxInstanceParams* first = FxCreateResourceByName("FX_A", nullptr, 0);
  FxInstanceParams* second = FxCreateResourceByName("FX_A", nullptr, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // The second creation finds the entry the first one made and raises its count to 2 instead of
  // asking the host again.
  EXPECT_EQ(host_.Effect("FX_A").acquires, 1);
  ASSERT_NE(EffectEntry("FX_A"), nullptr);
  EXPECT_EQ(EffectEntry("FX_A")->count, 2);
  EXPECT_EQ(FxListCount(&FxContext()->instances), 2u);

  FxReleaseResource(first);
  // The count has gone from 2 to 1, so the block must stay; the next release takes it to 0 and
  // sends it back.
  EXPECT_EQ(host_.Effect("FX_A").releases, 0);
  FxReleaseResource(second);
  EXPECT_EQ(host_.Effect("FX_A").releases, 1);
  EXPECT_TRUE(FxListEmpty(&FxContext()->instances));
}

// More names than the caches' index has buckets, taken by name and by
// reference (an effect names at most 64 of each kind: groups of 60), some
// released and taken again: each name always finds its own one entry, and
// an entry swept is never found again.
TEST_F(FxRuntimeTest, EveryNameOfAManyNamedCacheFindsItsOwnEntry) {
  constexpr int kGroup = 60;
  constexpr int kGroups = 10;
  constexpr int kNames = kGroup * kGroups;
  std::vector<std::string> effects, models;
  for (int i = 0; i < kNames; ++i) {
    effects.push_back("FX_N" + std::to_string(i));
    models.push_back("model" + std::to_string(i));
    host_.AddEffect(effects.back(), Effect());
    host_.AddModel(models.back(), Model());
  }
  for (int g = 0; g < kGroups; ++g) {
    // Group g covers the half-open range from g * 60 to g * 60 + 60. Group 2, for example, refers
    // to names 120 to 179, so together the ten groups mention each name exactly once.
    const auto from = static_cast<std::ptrdiff_t>(g * kGroup), to = from + kGroup;
    host_.AddEffect("FX_GROUP" + std::to_string(g), Effect({effects.begin() + from, effects.begin() + to},
                                                           {models.begin() + from, models.begin() + to}));
  }
  // Creates one instance per group. It is called twice, first while every effect entry is already
  // held and later when half of them have been swept.
  auto take_groups = [&] {
    std::vector<FxInstanceParams*> out;
    for (int g = 0; g < kGroups; ++g) {
      out.push_back(FxCreateResourceByName(("FX_GROUP" + std::to_string(g)).c_str(), nullptr, 0));
      EXPECT_NE(out.back(), nullptr) << g;
    }
    return out;
  };
  // These are taken before the groups, so the groups' references have to find entries that were
  // made by name. That gives two holders per effect, one by name and one by reference, but a
  // single acquire.
  std::vector<FxInstanceParams*> own(kNames);
  for (int i = 0; i < kNames; ++i) {
    own[i] = FxCreateResourceByName(effects[i].c_str(), nullptr, 0);
    ASSERT_NE(own[i], nullptr) << effects[i];
  }
  std::vector<FxInstanceParams*> groups = take_groups();
  for (int i = 0; i < kNames; ++i) {
    SCOPED_TRACE(effects[i]);
    EXPECT_EQ(host_.Effect(effects[i]).acquires, 1);
    EXPECT_EQ(host_.Model(models[i]).acquires, 1);
    ASSERT_NE(EffectEntry(effects[i].c_str()), nullptr);
    EXPECT_EQ(EffectEntry(effects[i].c_str()), own[i]->runtime->own_entry);
    EXPECT_EQ(EffectEntry(effects[i].c_str())->count, 2);
  }
  // The even names' entries and every model's go with their last holders.
  for (int i = 0; i < kNames; i += 2) FxReleaseResource(own[i]);
  // With the groups gone, an even name falls to 0 holders and is swept, while an odd name keeps
  // the one in own. Models were held by the groups alone, so all of them go.
  for (FxInstanceParams* p : groups) FxReleaseResource(p);
  for (int i = 0; i < kNames; ++i) {
    SCOPED_TRACE(effects[i]);
    EXPECT_EQ(host_.Effect(effects[i]).releases, i % 2 == 0 ? 1 : 0);
    EXPECT_EQ(EffectEntry(effects[i].c_str()) != nullptr, i % 2 != 0);
    EXPECT_EQ(ModelEntry(models[i].c_str()), nullptr);
  }
  // Taking the groups again reloads what was swept: even effects reach 2 acquires with 1 holder,
  // odd ones stay at 1 acquire with 2 holders, and each model is fetched a second time.
  groups = take_groups();
  for (int i = 0; i < kNames; ++i) {
    SCOPED_TRACE(effects[i]);
    EXPECT_EQ(host_.Effect(effects[i]).acquires, i % 2 == 0 ? 2 : 1);
    EXPECT_EQ(host_.Model(models[i]).acquires, 2);
    ASSERT_NE(EffectEntry(effects[i].c_str()), nullptr);
    EXPECT_EQ(EffectEntry(effects[i].c_str())->count, i % 2 == 0 ? 1 : 2);
  }
  for (FxInstanceParams* p : groups) FxReleaseResource(p);
  // Starts at 1 because the even instances were released above and their pointers are dead.
  for (int i = 1; i < kNames; i += 2) FxReleaseResource(own[i]);
}

TEST_F(FxRuntimeTest, ReferencedEffectsAndModelsAreAskedForOnceWhileHeld) {
  // "ring" is named both by the outer effect and by the one it refers to, so a single instance
  // takes it twice.
  host_.AddEffect("FX_A", Effect({"FX_B"}, {"ring"}));
  host_.AddEffect("FX_B", Effect({}, {"ring", "cone"}));
  host_.AddModel("ring", Model());
  host_.AddModel("cone", Model());
  std::vector<FxInstanceParams*> made;
  for (int i = 0; i < 3; ++i) {
    made.push_back(FxCreateResourceByName("FX_A", nullptr, 0));
    ASSERT_NE(made.back(), nullptr);
  }
  EXPECT_EQ(host_.Effect("FX_A").acquires, 1);
  EXPECT_EQ(host_.Effect("FX_B").acquires, 1);
  EXPECT_EQ(host_.Model("ring").acquires, 1);
  EXPECT_EQ(host_.Model("cone").acquires, 1);
  // Each instance holds the referenced effect once and "ring" at two levels.
  EXPECT_EQ(EffectEntry("FX_B")->count, 3);
  // Three instances times two levels gives 6, whereas "cone" is named at the inner level only and
  // gets 3. The host was still asked just once for each.
  EXPECT_EQ(ModelEntry("ring")->count, 6);
  EXPECT_EQ(ModelEntry("cone")->count, 3);
  const FxInstanceTree& tree = made[0]->runtime->tree;
  ASSERT_NE(tree.nested, nullptr);
  EXPECT_TRUE(tree.nested->entries[0].loaded);
  // The nested entry points at the cached block itself, so the instance has to keep its count on
  // the entry for as long as the tree exists.
  EXPECT_EQ(tree.nested->entries[0].data, EffectEntry("FX_B")->data);

  for (FxInstanceParams* p : made) FxReleaseResource(p);
  for (const char* name : {"FX_A", "FX_B"}) EXPECT_EQ(host_.Effect(name).releases, 1) << name;
  for (const char* name : {"ring", "cone"}) EXPECT_EQ(host_.Model(name).releases, 1) << name;
}

TEST_F(FxRuntimeTest, GpuParticleNodesGetTheirSetWhenTheDeviceObjectsAreMade) {
  // Adds the real mesh node type beside the test kinds; the fixture's teardown clears the
  // registrations again.
  FxRegisterNodeType(kFxNodeMesh, FxMeshNodeTypeRow());
  EffectDataPlan plan;
  plan.root.name = "root";
  plan.models = {"ring", "cone"};
  plan.root.children.resize(1);
  EffectRecordPlan& mesh = plan.root.children[0];
  mesh.type = kFxNodeMesh;
  // In these lists a position inside the record comes first and the value to put there second. The
  // same holds for the strings, which name the two models the request must resolve.
  mesh.words = {{316, 4}, {512, 4}, {152, 100}, {172, 10}};
  mesh.strings = {{48, "ring"}, {80, "cone"}};
  mesh.bytes = {{136, 1}};
  host_.AddEffect("FX_MESH", BuildEffectData(plan));
  host_.AddModel("ring", Model());
  host_.AddModel("cone", Model());
  FxInstanceParams* p = FxCreateResourceByName("FX_MESH", nullptr, 0);
  ASSERT_NE(p, nullptr);
  FxInstanceTree& tree = p->runtime->tree;
  const FxMeshRequest* request = nullptr;
  // The list is circular with its head inside the tree, so the walk ends on reaching the head
  // again and not on null.
  for (FxLink* l = tree.device_requests.next; l != &tree.device_requests; l = l->next) {
    if (FxRequestOf(l)->kind == kFxRequestGpuParticles)
      request = static_cast<const FxMeshRequest*>(FxRequestOf(l)->request);
  }
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(request->first_model, ModelEntry("ring")->data);
  EXPECT_EQ(request->second_model, ModelEntry("cone")->data);
  // The handle is the node's particle set; its models are its shapes.
  ASSERT_NE(request->handle, nullptr);
  EXPECT_EQ(static_cast<const FxGpuParticles*>(request->handle)->count, 10u);
  EXPECT_EQ(FxGpuParticlesLive(), 1u);
  // A device reset releases the set and makes a new one, which starts
  // from its initialisation again.
  FxReleaseDeviceObjects(p);
  EXPECT_EQ(request->handle, nullptr);
  EXPECT_EQ(FxGpuParticlesLive(), 0u);
  FxRestoreDeviceObjects(p);
  ASSERT_NE(request->handle, nullptr);
  EXPECT_EQ(static_cast<const FxGpuParticles*>(request->handle)->initialised, 0);

  // Updated and gathered, the node's block reaches the pass's draw list as
  // a set carrying the handle, and its particles join the fourth counter.
  FxInstanceUpdate(p);
  FxResetFrameStats();
  FxInstanceDraw(p);
  EXPECT_EQ(FxGetStats()->live[3], 10u);
  EXPECT_TRUE(static_cast<const FxGpuParticles*>(request->handle)->initialised);
  const FxPassOutput& pass = tree.passes[0];
  ASSERT_EQ(pass.count, 1u);
  EXPECT_EQ(pass.list->entries[0].kind, 2u);
  const FxMeshDrawBlock* block = static_cast<const FxMeshDrawBlock*>(pass.list->entries[0].address);
  // For this kind of draw the block's model field carries the particle set and not a model from
  // the cache.
  EXPECT_EQ(block->model, request->handle);
  // The record is a pointer into the effect's own data, so the block is usable only while that
  // data is held.
  EXPECT_EQ(block->record, FxNodeChild(FxDataRoot(tree.data), 0));
  FxReleaseResource(p);
  EXPECT_EQ(FxGpuParticlesLive(), 0u);
}

TEST_F(FxRuntimeTest, NamesTheHostCannotResolveLeaveTheirRequestsEmpty) {
  host_.AddEffect("FX_A", Effect({"FX_MISSING"}, {"absent"}));
  FxInstanceParams* p = FxCreateResourceByName("FX_A", nullptr, 0);
  ASSERT_NE(p, nullptr);
  // At least one and not exactly one: a name that fails leaves no entry behind, so a later mention
  // of it may ask the host again.
  EXPECT_GE(host_.Model("absent").acquires, 1);
  EXPECT_EQ(ModelEntry("absent"), nullptr);
  EXPECT_FALSE(p->runtime->tree.nested->entries[0].loaded) << "the reference stays without children";
  FxReleaseResource(p);
  // An acquire that gave nothing must not be paired with a release.
  EXPECT_EQ(host_.Model("absent").releases, 0);
  EXPECT_EQ(host_.Effect("FX_MISSING").releases, 0);
  // An unresolved name is fatal only for the effect being created. As a reference, above, it
  // merely left an empty slot.
  EXPECT_EQ(FxCreateResourceByName("FX_NOWHERE", nullptr, 0), nullptr);
  EXPECT_EQ(FxCreateResourceByName(nullptr, nullptr, 0), nullptr);
}

TEST_F(FxRuntimeTest, BlocksTheChecksRefuseAreNeverCached) {
  std::vector<uint8_t> bad_effect = Effect();
  // Keeps the first 64 bytes of a good block, so what it describes no longer fits in the size it
  // comes with.
  bad_effect.resize(0x40);
  EffectModelPlan bad_plan;
  bad_plan.parts = {TriangleModelPart(3, 1, "tex")};
  bad_plan.truncate = 8;
  host_.AddEffect("FX_BAD", bad_effect);
  host_.AddEffect("FX_A", Effect({"FX_BAD"}, {"broken"}));
  host_.AddModel("broken", BuildEffectModel(bad_plan));

  // Asked for directly, the refused block makes creation fail; named by FX_A further down, it just
  // leaves the nested entry unloaded.
  EXPECT_EQ(FxCreateResourceByName("FX_BAD", nullptr, 0), nullptr);
  EXPECT_EQ(EffectEntry("FX_BAD"), nullptr);
  FxInstanceParams* p = FxCreateResourceByName("FX_A", nullptr, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(EffectEntry("FX_BAD"), nullptr);
  EXPECT_EQ(ModelEntry("broken"), nullptr);
  EXPECT_FALSE(p->runtime->tree.nested->entries[0].loaded);
  // What was refused went straight back to the host.
  EXPECT_EQ(host_.Effect("FX_BAD").acquires, host_.Effect("FX_BAD").releases);
  EXPECT_EQ(host_.Model("broken").acquires, host_.Model("broken").releases);
  FxReleaseResource(p);
}

TEST_F(FxRuntimeTest, GivenDataIsOpenedWithoutAskingTheHost) {
  std::vector<uint8_t> data = Effect();
  FxInstanceParams* p = FxCreateResourceByName("FX_GIVEN", data.data(), static_cast<uint32_t>(data.size()));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(host_.Effect("FX_GIVEN").acquires, 0);
  // The instance works on the caller's block in place, so the vector has to stay alive until the
  // instance is released.
  EXPECT_EQ(FxInstanceResourceTable(p), FxDataResourceTable(data.data()));
  // Releasing it drops nothing that an instance made by name holds.
  host_.AddEffect("FX_GIVEN", Effect());
  FxInstanceParams* by_name = FxCreateResourceByName("FX_GIVEN", nullptr, 0);
  ASSERT_NE(by_name, nullptr);
  FxReleaseResource(p);
  // The count is 1 and not 2 before this release as well: an instance over given data takes no
  // share in the cache entry, even when the name is the same.
  EXPECT_EQ(EffectEntry("FX_GIVEN")->count, 1);
  EXPECT_EQ(host_.Effect("FX_GIVEN").releases, 0);
  FxReleaseResource(by_name);
  EXPECT_EQ(host_.Effect("FX_GIVEN").releases, 1);

  std::vector<uint8_t> wrong = Effect();
  // One flipped bit in the first byte is enough for the data to be refused.
  wrong[0] ^= 1;
  EXPECT_EQ(FxCreateResource("FX_WRONG", wrong.data(), static_cast<uint32_t>(wrong.size())), nullptr);
  EXPECT_EQ(FxCreateResource("FX_NONE", nullptr, 0), nullptr);
  // Releasing null is allowed and does nothing, which the failed-creation test also depends on.
  FxReleaseResource(nullptr);
}

TEST_F(FxRuntimeTest, LongNamesAreCutAt127Characters) {
  const std::string name(200, 'n');
  host_.AddEffect(name, Effect());
  FxInstanceParams* p = FxCreateResourceByName(name.c_str(), nullptr, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(FxInstanceName(p)), name.substr(0, 127));
  // The data taken by the whole name still goes back with the instance.
  FxReleaseResource(p);
  EXPECT_EQ(host_.Effect(name).releases, 1);
  // Parameters that belong to no runtime have no name to give, so the answer is null and not an
  // empty string.
  FxInstanceParams orphan;
  EXPECT_EQ(FxInstanceName(&orphan), nullptr);
}

TEST_F(FxRuntimeTest, TexturesAreSharedByNameAndAtSignNamesNeverReachTheHost) {
  host_.AddTexture("smoke");
  host_.AddEffect("FX_A", Effect({}, {}, {"@backbuffer0", "smoke", "@glow"}));
  FxInstanceParams* first = FxCreateResourceByName("FX_A", nullptr, 0);
  FxInstanceParams* second = FxCreateResourceByName("FX_A", nullptr, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(host_.TextureAsks(), 1) << "only \"smoke\" is asked for, and once";
  EXPECT_EQ(host_.Texture("smoke").acquires, 1);
  FxTextureRef* smoke = FxFindTexture(FxContext()->renderer, FxNameHash("smoke", 1));
  ASSERT_NE(smoke, nullptr);
  // One holder per instance, on a record found by the hash of the plain name.
  EXPECT_EQ(smoke->header.count, 2);
  // The at-sign is not part of the name the request keeps.
  int at_signs = 0;
  const FxNameTable* table = first->runtime->tree.textures;
  ASSERT_NE(table, nullptr);
  for (uint32_t i = 0; i < table->count; ++i) {
    const FxTextureRequest* r = static_cast<const FxTextureRequest*>(table->entries[i].request);
    if (r->at_sign) {
      ++at_signs;
      EXPECT_NE(r->name[0], '@');
      EXPECT_EQ(r->record, nullptr);
      EXPECT_EQ(table->entries[i].hash, FxNameHash(r->name, 1));
    }
    // The table is kept in strictly rising hash order, so the order of the names in the effect is
    // lost and no hash appears twice.
    if (i > 0) {
      EXPECT_LT(table->entries[i - 1].hash, table->entries[i].hash);
    }
  }
  EXPECT_EQ(at_signs, 2);

  // Around a device reset the texture goes back to the host and is asked
  // for again.
  FxReleaseDeviceObjects(first);
  FxReleaseDeviceObjects(second);
  EXPECT_EQ(host_.Texture("smoke").releases, 1);
  FxRestoreDeviceObjects(first);
  FxRestoreDeviceObjects(second);
  EXPECT_EQ(host_.Texture("smoke").acquires, 2);

  FxReleaseResource(first);
  // Still 1, from the device reset: the second instance holds the restored texture until its own
  // release.
  EXPECT_EQ(host_.Texture("smoke").releases, 1);
  FxReleaseResource(second);
  EXPECT_EQ(host_.Texture("smoke").releases, 2);
  EXPECT_TRUE(FxListEmpty(&FxContext()->renderer->textures));
}

TEST_F(FxRuntimeTest, StatisticsAddTheBufferListsAndTheFrameResetKeepsTheLiveCounts) {
  FxRenderer* r = FxContext()->renderer;
  const uint8_t bytes[64] = {};
  FxVertexBuffer* fixed = FxCreateStaticVertexBuffer(r, 0, bytes, 48);
  FxVertexBuffer* dynamic = FxCreateDynamicVertexBuffer(r, 0, 100);
  FxIndexBuffer* small = FxCreateIndexBuffer(r, 0, 6, 2, bytes);
  FxIndexBuffer* wide = FxCreateIndexBuffer(r, 0, 3, 4, bytes);
  ASSERT_TRUE(fixed && dynamic && small && wide);
  // 48 bytes for the static buffer and 2 * 100 for the dynamic one make 248.
  EXPECT_EQ(FxGetStats()->vertex_bytes, 48u + 2 * 100u) << "a dynamic buffer is two buffers";
  // Index sizes are count times width: 6 * 2 and 3 * 4 are both 12.
  EXPECT_EQ(FxGetStats()->index_bytes, 12u + 12u);
  FxReleaseIndexBuffer(wide);
  EXPECT_EQ(FxGetStats()->index_bytes, 12u);

  FxRenderStats& s = FxContext()->stats;
  // Distinct values, 10 to 15, so that a counter cleared or moved by mistake shows up as the wrong
  // number.
  for (int i = 0; i < 6; ++i) s.live[i] = 10 + i;
  s.group_emissions = 20;
  s.elements_drawn = 21;
  s.textures_bound = 22;
  s.programs_bound = 23;
  s.draw_calls = 24;
  // The frame reset clears live[3] and the four draw counters; the other live counts and
  // group_emissions survive it. The full reset further down clears those too.
  FxResetFrameStats();
  EXPECT_EQ(s.live[0], 10u);
  EXPECT_EQ(s.live[1], 11u);
  EXPECT_EQ(s.live[2], 12u);
  EXPECT_EQ(s.live[3], 0u) << "the GPU particle counter grows with the draws";
  EXPECT_EQ(s.live[4], 14u);
  EXPECT_EQ(s.live[5], 15u);
  EXPECT_EQ(s.group_emissions, 20u);
  EXPECT_EQ(s.elements_drawn + s.textures_bound + s.programs_bound + s.draw_calls, 0u);
  FxResetStats();
  EXPECT_EQ(s.live[0] + s.group_emissions + s.vertex_bytes, 0u);
  // The renderer's records go with it at the end.
}

TEST_F(FxRuntimeTest, CaptureCopiesIntoTheSlotOfTheIndexAndFlipsIt) {
  // The fixture has already started the runtime with its default settings, so it must be ended
  // before a start with another capture mode.
  FxTerminate();
  ASSERT_TRUE(FxInit(qv::test::FxTestSettings(1)));
  FxRenderContext* c = FxContext();
  EXPECT_EQ(c->capture_index, 0u);
  FxGetContext()->global_scale = 2.0f;
  // The return value is the index after the flip. The first call fills slot 0 and returns 1, the
  // second fills slot 1 and returns 0, and slot 0 still holds 2 from the first.
  EXPECT_EQ(FxCaptureSceneParams(), 1u);
  EXPECT_EQ(c->captured[0].global_scale, 2.0f);
  FxGetContext()->global_scale = 3.0f;
  EXPECT_EQ(FxCaptureSceneParams(), 0u);
  EXPECT_EQ(c->captured[1].global_scale, 3.0f);
  EXPECT_EQ(c->captured[0].global_scale, 2.0f);
  FxTerminate();

  ASSERT_TRUE(FxInit(qv::test::FxTestSettings(0)));
  EXPECT_EQ(FxCaptureSceneParams(), 0u) << "single-buffered mode captures nothing";
  // Puts back the scale changed above. The runtime stays started because the fixture's teardown
  // will end it.
  FxGetContext()->global_scale = 1.0f;
}

TEST(FxSceneParamsTest, DefaultsAndInstanceParamsStartAsDocumented) {
  const FxSceneParams s;
  EXPECT_EQ(s.near_plane, 1.0f);
  EXPECT_EQ(s.far_plane, 10000.0f);
  EXPECT_EQ(s.field_of_view, 45.0f);
  EXPECT_EQ(s.light_direction[2], 0.2f);
  EXPECT_EQ(s.fog_end, 1.0f);
  EXPECT_EQ(s.view.r[0].x, 0.0f);
  const FxInstanceParams p;
  EXPECT_EQ(p.time_step, 1.0f);
  EXPECT_EQ(p.scale[1], 1.0f);
  EXPECT_EQ(p.colour[3], 1.0f);
  EXPECT_EQ(p.matrix, nullptr);
  // Two byte totals, six live counts and five other counters make 13 words with no padding, which
  // is what lets the start test compare the whole block with zero bytes.
  EXPECT_EQ(sizeof(FxRenderStats), 13 * sizeof(uint32_t));
}

TEST_F(FxRuntimeTest, CreatedInstancesStartWithTheirInitialParametersAndCopyWhole) {
  host_.AddEffect("FX_A", Effect());
  FxInstanceParams* p = FxCreateResourceByName("FX_A", nullptr, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->time_step, 1.0f);
  EXPECT_EQ(p->runtime->draw_buffer_index, 0u);
  // The pointer handed out is the parameter block inside the runtime object, so writing through it
  // changes the instance directly.
  EXPECT_EQ(&p->runtime->params, p);
  EXPECT_TRUE(FxInstanceIsFinished(p)) << "its one node lives for no update";
  FxInstanceParams copy;
  p->stop = 1;
  p->colour[0] = 0.5f;
  // The copy includes the runtime pointer, which is why the name can be read through it. It is a
  // second view of the same instance and not a second holder, so only the original is released.
  FxCopyInstanceParams(&copy, p);
  EXPECT_EQ(copy.runtime, p->runtime);
  EXPECT_EQ(copy.stop, 1);
  EXPECT_EQ(copy.colour[0], 0.5f);
  EXPECT_STREQ(FxInstanceName(&copy), "FX_A");
  FxInstanceParams orphan;
  EXPECT_FALSE(FxInstanceIsFinished(&orphan));
  FxReleaseResource(p);
}

TEST_F(FxRuntimeTest, ViewDepthIsZOverWOfThePlacement) {
  host_.AddEffect("FX_A", Effect());
  FxInstanceParams* p = FxCreateResourceByName("FX_A", nullptr, 0);
  ASSERT_NE(p, nullptr);
  FxSceneParams* scene = FxGetContext();
  // The scene parameters are shared by the whole runtime, so they are saved here and restored
  // before the test ends.
  const FxSceneParams saved = *scene;
  SetIdentityMatrix(&scene->view);
  scene->view.r[3] = {0.0f, 0.0f, -10.0f, 1.0f};  // the camera 10 units back
  // z' = z, w' = -z: a simple perspective.
  ZeroMatrix(&scene->projection);
  scene->projection.r[0].x = 1.0f;
  scene->projection.r[1].y = 1.0f;
  scene->projection.r[2].z = 1.0f;
  scene->projection.r[2].w = -1.0f;
  // Without this 2, z' / w' would be -1 at every depth and the cases could not be told apart. With
  // it, view depth z - 10 gives z' = z - 8 and w' = 10 - z; position 6 yields -2 / 4 = -0.5.
  scene->projection.r[3].z = 2.0f;
  struct Case {
    float position_z;
    bool by_matrix;
    float expected;
  };
  for (const Case& c : {Case{0.0f, false, -0.8f}, Case{6.0f, false, -0.5f}, Case{-10.0f, true, -0.9f},
                        Case{10.0f, false, 0.0f}}) {
    Matrix44 m;
    SetIdentityMatrix(&m);
    m.r[3].z = c.position_z;
    // When a matrix is given it must win over the position. Had the 99 been used, the result would
    // be 91 / -89, about -1.02, and not the expected -0.9.
    p->position[2] = c.by_matrix ? 99.0f : c.position_z;
    p->matrix = c.by_matrix ? &m : nullptr;
    // (z - 8) / (10 - z); w is 0 at z = 10.
    EXPECT_NEAR(FxInstanceViewDepth(p), c.expected, 1e-5f) << c.position_z;
  }
  *scene = saved;
  // The matrix was a local of the loop and no longer exists, so the pointer is dropped before the
  // instance is used again.
  p->matrix = nullptr;
  FxReleaseResource(p);
}

TEST_F(FxRuntimeTest, AnEffectThatNamesItselfStopsNesting) {
  host_.AddEffect("FX_SELF", Effect({"FX_SELF"}));
  host_.AddEffect("FX_PING", Effect({"FX_PONG"}));
  host_.AddEffect("FX_PONG", Effect({"FX_PING"}));
  for (const char* name : {"FX_SELF", "FX_PING"}) {
    SCOPED_TRACE(name);
    FxInstanceParams* p = FxCreateResourceByName(name, nullptr, 0);
    ASSERT_NE(p, nullptr);
    int depth = 0;
    // Follows the first reference downwards and counts the loaded levels; the cycle ends at a
    // level whose entry was left unloaded.
    for (FxNestedArray* n = p->runtime->tree.nested; n != nullptr && n->entries[0].loaded;
         n = n->entries[0].nested) {
      ++depth;
    }
    EXPECT_EQ(depth, kFxMaxNesting);
    FxReleaseResource(p);
  }
  // However deep the nesting goes, the levels share one cache entry. One acquire and one release
  // show that each level's count was given back.
  EXPECT_EQ(host_.Effect("FX_SELF").acquires, 1);
  EXPECT_EQ(host_.Effect("FX_SELF").releases, 1);
  EXPECT_EQ(host_.Effect("FX_PONG").releases, 1);
}

TEST_F(FxRuntimeTest, AFailedCreationLeavesEveryCountAsItWas) {
  host_.AddTexture("smoke");
  host_.AddEffect("FX_A", Effect({"FX_B"}, {"ring"}, {"smoke"}));
  host_.AddEffect("FX_B", Effect({"FX_C"}, {"cone"}));
  host_.AddEffect("FX_C", Effect({}, {"ring"}));
  host_.AddModel("ring", Model());
  host_.AddModel("cone", Model());
  // Once with nothing held, once with a live instance holding every entry.
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "entries held" : "empty caches");
    FxInstanceParams* keep = held ? FxCreateResourceByName("FX_A", nullptr, 0) : nullptr;
    if (held) {
      ASSERT_NE(keep, nullptr);
    }
    // Lists the counts of both caches in list order, effects first. The cast from link to entry
    // relies on the link being the entry's first member.
    auto counts = [] {
      std::vector<int32_t> out;
      for (FxLink* cache : {&FxContext()->effect_cache, &FxContext()->model_cache}) {
        for (FxLink* l = cache->next; l != cache; l = l->next)
          out.push_back(reinterpret_cast<FxCacheEntry*>(l)->count);
      }
      return out;
    };
    const std::vector<int32_t> before = counts();
    const std::size_t bytes_before = host_.BytesInUse();
    bool succeeded = false;
    // Raises the allocation budget by one each round, so creation breaks off at a later point each
    // time until it succeeds. After every round, failed or not, the counts and the bytes in use
    // must equal those taken before the loop.
    for (int budget = 0; !succeeded; ++budget) {
      // Ends the test if creation keeps failing, where the loop would otherwise run forever.
      ASSERT_LT(budget, 200);
      host_.SetAllocationBudget(budget);
      FxInstanceParams* p = FxCreateResourceByName("FX_A", nullptr, 0);
      // Lifts the limit before anything else runs, so that only the creation itself is short of
      // memory.
      host_.SetAllocationBudget(-1);
      if (p != nullptr) {
        succeeded = true;
        FxReleaseResource(p);
      }
      EXPECT_EQ(counts(), before) << "budget " << budget;
      EXPECT_EQ(host_.BytesInUse(), bytes_before) << "budget " << budget;
    }
    // In the first pass keep is null, and the release accepts that.
    FxReleaseResource(keep);
    for (const char* name : {"FX_A", "FX_B", "FX_C"}) {
      EXPECT_EQ(host_.Effect(name).acquires, host_.Effect(name).releases) << name;
    }
    for (const char* name : {"ring", "cone"}) {
      EXPECT_EQ(host_.Model(name).acquires, host_.Model(name).releases) << name;
    }
    EXPECT_EQ(host_.Texture("smoke").acquires, host_.Texture("smoke").releases);
  }
}

TEST(FxCombSortTest, GapsFollowTheRuleAndArraysEndSorted) {
  struct Gap {
    uint32_t from;
    uint32_t to;
  };
  for (const Gap g :
       {Gap{0, 1}, Gap{1, 1}, Gap{2, 1}, Gap{12, 11}, Gap{13, 11}, Gap{14, 11}, Gap{15, 11}, Gap{100, 76}}) {
    EXPECT_EQ(FxCombNextGap(g.from), g.to) << g.from;
  }
  // A fixed seed keeps the keys the same on every run.
  std::mt19937 random(7);
  for (uint32_t n : {0u, 1u, 2u, 11u, 64u, 500u}) {
    std::vector<uint32_t> keys(n);
    for (uint32_t& k : keys) k = random();
    // Forces a pair of equal keys; the guard keeps the indices inside the shorter arrays.
    if (n > 4) keys[1] = keys[3];
    std::vector<uint32_t> expected = keys;
    std::sort(expected.begin(), expected.end());
    FxCombSortArray(keys.data(), n, [](uint32_t k) { return k; });
    EXPECT_EQ(keys, expected) << n;
  }
}

TEST(FxCombSortTest, CacheSearchSortsTheListAndNeedsAnEqualHash) {
  FxLink cache;
  FxListInit(&cache);
  // Sized once, because the list links point into these elements and a growing vector would move
  // them.
  std::vector<FxCacheEntry> entries(5);
  // The value 0xF0000000 would be negative as a signed number and sort first; it has to end up
  // last, so hashes must be compared as unsigned.
  const uint32_t hashes[] = {0x50, 0x10, 0x30, 0xF0000000u, 0x20};
  for (int i = 0; i < 5; ++i) {
    entries[i].hash = hashes[i];
    FxListAppend(&cache, &entries[i].link);
  }
  EXPECT_EQ(FxCacheFind(&cache, 0x30), &entries[2]);
  std::vector<uint32_t> order;
  for (FxLink* l = cache.next; l != &cache; l = l->next)
    order.push_back(reinterpret_cast<FxCacheEntry*>(l)->hash);
  EXPECT_EQ(order, (std::vector<uint32_t>{0x10, 0x20, 0x30, 0x50, 0xF0000000u}));
  // Sorting relinks the list, so the backward links are checked as well, including the one from
  // the head to the last entry.
  for (FxLink* l = cache.next; l != &cache; l = l->next) EXPECT_EQ(l->next->prev, l);
  struct Probe {
    uint32_t hash;
    int entry;  // -1: none
  };
  // The misses cover a gap between two hashes, a value below the lowest and one above the highest,
  // where a search that accepts the nearest entry would go wrong.
  for (const Probe p : {Probe{0x10, 1}, Probe{0x50, 0}, Probe{0xF0000000u, 3}, Probe{0x40, -1},
                        Probe{0x05, -1}, Probe{0xFFFFFFFFu, -1}}) {
    EXPECT_EQ(FxCacheFind(&cache, p.hash), p.entry < 0 ? nullptr : &entries[p.entry]) << p.hash;
  }
  FxLink empty;
  FxListInit(&empty);
  EXPECT_EQ(FxCacheFind(&empty, 0), nullptr);
}

}  // namespace
