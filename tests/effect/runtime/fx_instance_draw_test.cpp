// The instance draw on the null device: the constant blocks and per-batch
// pixel constants, and instances of point emitters drawn through the
// runtime with programs from the built-in archive.
#include "effect/runtime/fx_instance_draw.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/kinds/fx_kind_builders.h"
#include "effect/kinds/fx_model_particles.h"
#include "effect/particle/emitter/fx_emitter_records.h"
#include "effect/particle/fx_particle_types.h"
#include "effect/render/fx_batch.h"
#include "effect/render/fx_renderer.h"
#include "effect/render/fx_shader.h"
#include "effect/runtime/fx_data.h"
#include "effect/runtime/fx_runtime.h"
#include "support/effect_data_writer.h"
#include "support/fx_test_host.h"

namespace {

constexpr float kTolerance = 1e-5f;

Matrix44 Rows(std::initializer_list<Float4> rows) {
  Matrix44 m{};
  int i = 0;
  for (const Float4& r : rows) m.r[i++] = r;
  return m;
}

TEST(FxInstanceDrawConstantsTest, BatchPixelConstantsFromMaterialAndScene) {
  struct Case {
    const char* what;
    float fog_amount, soft;
    float fog_area[2];
    float soft_param[4];
  };
  const Case cases[] = {
      {"fog amount 1, soft 0.5", 1.0f, 0.5f, {1.42f, -0.02f}, {0.5f, 1.0f, 0.0f, 0.0f}},
      {"soft -0.5", 1.0f, -0.5f, {1.42f, -0.02f}, {-0.5f, -1.0f, 1.0f, 0.0f}},
      {"soft 0", 1.0f, 0.0f, {1.42f, -0.02f}, {0.0f, -1.0f, 1.0f, 0.0f}},
      // Fog amount 0 moves the range by its width: start 71, end 121.
      {"fog amount 0", 0.0f, 1.0f, {121.0f / 50.0f, -0.02f}, {1.0f, 1.0f, 0.0f, 0.0f}},
  };
  FxSceneParams scene;
  scene.near_plane = 1.0f;
  scene.far_plane = 101.0f;
  scene.fog_start = 0.2f;
  scene.fog_end = 0.7f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float material[9] = {c.fog_amount, 1, 2, 3, 4, c.soft, 128, 127, 126};
    float pc[kFxPixelRegisters * 4] = {};
    FxBatchPixelConstants(material, 125.0f, scene, pc);
    EXPECT_NEAR(pc[8], c.fog_area[0], kTolerance);
    EXPECT_NEAR(pc[9], c.fog_area[1], kTolerance);
    EXPECT_EQ(pc[10], 0.0f);
    EXPECT_EQ(pc[11], 0.0f);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pc[28 + i], material[1 + i]) << "specular " << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pc[32 + i], c.soft_param[i]) << "softParam " << i;
    const float displacement[4] = {128, 127, 126, 125};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(pc[36 + i], displacement[i]) << "distDMapMid " << i;
  }
  // An empty fog range gives no fog instead of dividing by zero.
  scene.fog_end = scene.fog_start;
  const float material[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  float pc[kFxPixelRegisters * 4] = {};
  FxBatchPixelConstants(material, 0.0f, scene, pc);
  EXPECT_EQ(pc[8], 1.0f);
  EXPECT_EQ(pc[9], 0.0f);
}

TEST(FxInstanceDrawConstantsTest, CameraPositionFromTheView) {
  // A camera at (1, 2, 3) turned a quarter about z: the view maps it to the
  // origin.
  const Matrix44 turned = Rows({{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {2, -1, -3, 1}});
  float eye[3];
  FxCameraPosition(turned, eye);
  EXPECT_NEAR(eye[0], 1.0f, kTolerance);
  EXPECT_NEAR(eye[1], 2.0f, kTolerance);
  EXPECT_NEAR(eye[2], 3.0f, kTolerance);
  const Matrix44 singular = Rows({{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}});
  FxCameraPosition(singular, eye);
  EXPECT_EQ(eye[0], 0.0f);
  EXPECT_EQ(eye[1], 0.0f);
  EXPECT_EQ(eye[2], 0.0f);

  FxSceneParams scene;
  scene.view = turned;
  scene.projection = Rows({{2, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 1, 1}, {0, 0, -1, 0}});
  scene.light_direction[0] = 3.0f;
  scene.light_direction[1] = 0.0f;
  scene.light_direction[2] = 4.0f;
  FxInstanceParams params;
  params.offset[0] = 9.0f;
  params.colour[3] = 0.25f;
  FxConstantBlocks b;
  FxFillConstantBlocks(&b, scene, params);
  // c1 is column 1 of the view; c23 the camera position.
  EXPECT_EQ(b.vertex[4 + 0], 1.0f);
  EXPECT_EQ(b.vertex[4 + 3], -1.0f);
  EXPECT_NEAR(b.vertex[4 * 23 + 1], 2.0f, kTolerance);
  EXPECT_EQ(b.vertex[4 * 17], 9.0f);
  EXPECT_NEAR(b.vertex[4 * 19], 0.6f, kTolerance);
  EXPECT_NEAR(b.vertex[4 * 19 + 2], 0.8f, kTolerance);
  EXPECT_EQ(b.vertex[4 * 19 + 3], 1.0f);
  EXPECT_EQ(b.vertex[4 * 8], 1.0f) << "identity world";
  EXPECT_EQ(b.pixel[3], 0.25f) << "colorScale from the instance colour";
  // The inverse projection undoes element (1, 1): its column 1 starts
  // (0, 0.25, ...).
  EXPECT_NEAR(b.pixel[4 * 4 + 1], 0.25f, kTolerance);

  // Another scene, then the first again: each fill shows its own scene.
  FxSceneParams moved = scene;
  moved.view.At(3, 0) = 5.0f;
  moved.projection.At(1, 1) = 8.0f;
  moved.fog_colour[2] = 0.75f;
  FxConstantBlocks c;
  FxFillConstantBlocks(&c, moved, params);
  EXPECT_NEAR(c.vertex[4 * 23 + 1], 5.0f, kTolerance) << "the camera moved with the view";
  EXPECT_NEAR(c.pixel[4 * 4 + 1], 0.125f, kTolerance);
  EXPECT_EQ(c.pixel[4 + 2], 0.75f);
  FxInstanceParams other;
  other.offset[1] = 3.0f;
  FxFillConstantBlocks(&c, scene, other);
  EXPECT_NEAR(c.vertex[4 * 23 + 1], 2.0f, kTolerance);
  EXPECT_NEAR(c.pixel[4 * 4 + 1], 0.25f, kTolerance);
  EXPECT_EQ(c.vertex[4 * 17 + 1], 3.0f) << "the instance's own offset";
  EXPECT_EQ(c.vertex[4 * 17], 0.0f);
  EXPECT_EQ(c.pixel[3], 1.0f) << "the instance's own colour";
}

// Each scene value the registers come from, changed alone after a fill
// of the unchanged scene: the next fill shows the change in its register.
TEST(FxInstanceDrawConstantsTest, EachSceneValueAloneReachesItsRegister) {
  struct Case {
    const char* what;
    void (*change)(FxSceneParams*);
    bool vertex;  // the register is a vertex one; else a pixel one
    int at;       // float index in that block
    float expected;
  };
  const Case cases[] = {
      {"view", [](FxSceneParams* s) { s->view.At(0, 1) = 0.5f; }, true, 4 * 1 + 0, 0.5f},
      {"projection", [](FxSceneParams* s) { s->projection.At(2, 0) = 0.75f; }, true, 4 * 4 + 2, 0.75f},
      {"light direction", [](FxSceneParams* s) { s->light_direction[0] = 0.0f; }, true, 4 * 19 + 0, 0.0f},
      {"light colour", [](FxSceneParams* s) { s->light_colour[1] = 0.25f; }, true, 4 * 20 + 1, 0.25f},
      {"ambient colour", [](FxSceneParams* s) { s->ambient_colour[2] = 0.125f; }, true, 4 * 21 + 2, 0.125f},
      {"fog colour", [](FxSceneParams* s) { s->fog_colour[0] = 0.5f; }, false, 4 * 1 + 0, 0.5f},
  };
  const FxInstanceParams params;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FxSceneParams scene;
    FxConstantBlocks before;
    FxFillConstantBlocks(&before, scene, params);
    FxSceneParams changed = scene;
    c.change(&changed);
    FxConstantBlocks after;
    FxFillConstantBlocks(&after, changed, params);
    EXPECT_EQ((c.vertex ? after.vertex : after.pixel)[c.at], c.expected);
    EXPECT_NE((c.vertex ? before.vertex : before.pixel)[c.at], c.expected) << "the case changes something";
    const FxConstantBlocks& made = *FxInstanceConstantBlocks(changed, params);
    EXPECT_EQ((c.vertex ? made.vertex : made.pixel)[c.at], c.expected);
  }
}

// A record of `type` whose emitter bursts one particle at its start.
qv::test::EffectRecordPlan OneBurst(uint32_t type) {
  qv::test::EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{1.0f, 0.0f}};
  e.life_base = 10;
  e.fixed_seed = 1;
  qv::test::EffectRecordPlan r;
  r.type = type;
  EXPECT_TRUE(qv::test::AddEmission(&r, e));
  return r;
}

// A point emitter that bursts one particle of size 4 at x.
qv::test::EffectRecordPlan BurstPoint(float x) {
  qv::test::EffectRecordPlan r = OneBurst(kFxNodePoint);
  r.words.push_back({kFxPointPositionMode, 2});
  r.words.push_back({kFxPointScaleMode, 2});
  r.floats.push_back({kFxPointPositionBase, x});
  r.floats.push_back({kFxPointScaleBase, 4.0f});
  return r;
}

class FxInstanceDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.Install();
    uint32_t size = 0;
    host_.archive = const_cast<uint8_t*>(FxBuiltInShaderArchive(&size));
    host_.archive_size = size;
    ASSERT_TRUE(FxInit(qv::test::FxTestSettings()));
    FxRegisterParticleNodeTypes();
    qv::test::EffectDataPlan plan;
    plan.root = qv::test::EffectRecord(0, "root", {BurstPoint(-0.5f), BurstPoint(0.5f)});
    data_ = qv::test::BuildEffectData(plan);
    instance_ = FxCreateResource("points", data_.data(), static_cast<uint32_t>(data_.size()));
    ASSERT_NE(instance_, nullptr);
    FxInstanceUpdate(instance_);
    FxResetFrameStats();
  }
  void TearDown() override {
    FxReleaseResource(instance_);
    FxTerminate();
    qv::test::FxTestHost::Remove();
    EXPECT_EQ(host_.BlocksInUse(), 0);
  }

  qv::test::FxTestHost host_;
  std::vector<uint8_t> data_;
  FxInstanceParams* instance_ = nullptr;
  qv::gfx::NullDevice* device_ = qv::test::FxTestDevice();
};

TEST_F(FxInstanceDrawTest, ThePointSizeScaleIsSentAndTheRegisterRestored) {
  FxSceneParams* scene = FxGetContext();
  scene->viewport_height = 544;
  scene->projection = Rows({{1, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  scene->view = Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  FxBeginScene();
  FxInstanceDraw(instance_);
  EXPECT_EQ(FxGetStats()->draw_calls, 1u) << "two points of one description: one batch";
  EXPECT_EQ(FxGetStats()->elements_drawn, 2u);
  EXPECT_EQ(device_->VertexConstant(23)[0], 1088.0f);
  EXPECT_EQ(device_->VertexConstant(23)[1], 0.0f) << "the camera at the origin";

  // The batch again on blocks of the test's: the scale is sent, and the
  // block's own c23.x is back afterwards for the batches that follow.
  const FxPassOutput& pass = instance_->runtime->tree.passes[0];
  ASSERT_NE(pass.list, nullptr);
  ASSERT_EQ(pass.list->entries[0].kind, 0u);
  FxConstantBlocks blocks;
  FxFillConstantBlocks(&blocks, *scene, *instance_);
  blocks.vertex[4 * 23] = 7.0f;
  FxDrawParticleBatch(static_cast<const FxParticleBatch*>(pass.list->entries[0].address), instance_->runtime,
                      &blocks, *scene);
  EXPECT_EQ(device_->VertexConstant(23)[0], 1088.0f);
  EXPECT_EQ(blocks.vertex[4 * 23], 7.0f);
}

// Single-buffered draws gather each time, into alternate halves, and each
// draw reads the half its own gathering wrote.
TEST_F(FxInstanceDrawTest, DrawingTwiceGathersIntoAlternateHalves) {
  FxInstance* runtime = instance_->runtime;
  FxBeginScene();
  const uint32_t first = runtime->draw_buffer_index;
  FxInstanceDraw(instance_);
  const qv::gfx::VertexBuffer* read_first = device_->BoundStream(0).buffer;
  EXPECT_EQ(runtime->draw_buffer_index, first ^ 1);
  FxRendererReset(FxContext()->renderer);
  FxInstanceDraw(instance_);
  const qv::gfx::VertexBuffer* read_second = device_->BoundStream(0).buffer;
  EXPECT_EQ(runtime->draw_buffer_index, first);
  ASSERT_NE(read_first, nullptr);
  ASSERT_NE(read_second, nullptr);
  EXPECT_NE(read_first, read_second);
  EXPECT_EQ(FxGetStats()->draw_calls, 2u);
}

// A quad emitter that bursts one quad textured with "one" at x.
qv::test::EffectRecordPlan TexturedQuad(float x) {
  qv::test::EffectRecordPlan r = OneBurst(kFxNodeQuadA);
  qv::test::EffectDrawFeatures features;
  features.layer1 = "one";
  EXPECT_TRUE(qv::test::AddDrawFeatures(&r, features));
  r.words.push_back({kFxQuadAPositionMode, 2});
  r.floats.push_back({kFxQuadAPositionBase, x});
  return r;
}

// The instance names a texture-override hook was asked with.
std::vector<std::string>& OverrideAsks() {
  static std::vector<std::string> asks;
  return asks;
}
void RecordOverride(FxHookTextureOverride* r) { OverrideAsks().push_back(r->instance_name); }

// Every texture name answers one texture of the null device.
qv::gfx::Texture*& HostTexture() {
  static qv::gfx::Texture* texture = nullptr;
  return texture;
}
void AcquireHostTexture(FxHookTexture* r) {
  r->texture = HostTexture();
  r->host_handle = HostTexture();
}
void ReleaseHostTexture(FxHookTextureRelease*) {}

// Two instances drawn one after the other in a joined run: alike draws
// whose vertices follow on go out as one, with every element; an offset or
// a colour of an instance's own, or a texture the override hook is asked
// for by instance name, keeps the draws apart. Outside a run each instance
// draws on its own.
TEST(FxInstanceDrawJoinedTest, AlikeInstancesShareADrawAndDifferentOnesDoNot) {
  struct Case {
    const char* what;
    bool quads;
    bool hook;
    void (*change)(FxInstanceParams* second);
    uint32_t draws;
  };
  const Case cases[] = {
      {"alike points", false, false, [](FxInstanceParams*) {}, 1},
      {"an offset of its own", false, false, [](FxInstanceParams* p) { p->offset[1] = 0.5f; }, 2},
      {"a colour of its own", false, false, [](FxInstanceParams* p) { p->colour[3] = 0.5f; }, 2},
      {"textured quads", true, false, [](FxInstanceParams*) {}, 1},
      {"textured quads under an override hook", true, true, [](FxInstanceParams*) {}, 2},
      {"untextured points under an override hook", false, true, [](FxInstanceParams*) {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv::test::FxTestHost host;
    host.Install(qv::test::FxTestHost::kAll & ~qv::test::FxTestHost::kTexture);
    FxSetHostCallbackTextureAcquire(&AcquireHostTexture);
    FxSetHostCallbackTextureRelease(&ReleaseHostTexture);
    uint32_t size = 0;
    host.archive = const_cast<uint8_t*>(FxBuiltInShaderArchive(&size));
    host.archive_size = size;
    ASSERT_TRUE(FxInit(qv::test::FxTestSettings()));
    FxRegisterParticleNodeTypes();
    ASSERT_EQ(qv::test::FxTestDevice()->CreateTexture(4, 4, 1, 0, qv::gfx::PixelFormat::kA8R8G8B8,
                                                      qv::gfx::MemoryPool::kManaged, &HostTexture()),
              qv::gfx::GfxResult::kOk);
    if (c.hook) FxSetHostCallbackOverrideAcquire(&RecordOverride);
    OverrideAsks().clear();
    qv::test::EffectDataPlan plan;
    if (c.quads) {
      plan.textures = {"one"};
      plan.root = qv::test::EffectRecord(0, "root", {TexturedQuad(-0.5f), TexturedQuad(0.5f)});
    } else {
      plan.root = qv::test::EffectRecord(0, "root", {BurstPoint(-0.5f), BurstPoint(0.5f)});
    }
    const std::vector<uint8_t> data = qv::test::BuildEffectData(plan);
    FxInstanceParams* first =
        FxCreateResource("first", const_cast<uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
    FxInstanceParams* second =
        FxCreateResource("second", const_cast<uint8_t*>(data.data()), static_cast<uint32_t>(data.size()));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    c.change(second);
    FxInstanceUpdate(first);
    FxInstanceUpdate(second);
    const uint32_t elements = c.quads ? 24u : 4u;  // two quads of six vertices, or two points

    FxResetFrameStats();
    FxBeginScene();
    FxInstanceDraw(first);
    FxInstanceDraw(second);
    EXPECT_EQ(FxGetStats()->draw_calls, 2u) << "outside a run";
    EXPECT_EQ(FxGetStats()->elements_drawn, elements);

    FxResetFrameStats();
    OverrideAsks().clear();
    FxBeginScene();
    EXPECT_TRUE(FxBeginJoinedDraws());
    FxInstanceDraw(first);
    FxInstanceDraw(second);
    FxEndJoinedDraws();
    EXPECT_EQ(FxGetStats()->draw_calls, c.draws);
    EXPECT_EQ(FxGetStats()->elements_drawn, elements);
    if (c.hook && c.quads) {
      EXPECT_EQ(OverrideAsks(), (std::vector<std::string>{"first", "second"}));
    }
    FxReleaseResource(first);
    FxReleaseResource(second);
    FxTerminate();
    qv::test::FxTestHost::Remove();
    HostTexture()->Release();
    HostTexture() = nullptr;
    EXPECT_EQ(host.BlocksInUse(), 0);
  }
}

// The host with the shader archive and the model "ring" (one triangle
// part), and a model node that draws it as a GPU particle set.
void InstallRingHost(qv::test::FxTestHost* host) {
  host->Install();
  uint32_t size = 0;
  host->archive = const_cast<uint8_t*>(FxBuiltInShaderArchive(&size));
  host->archive_size = size;
  qv::test::EffectModelPlan model;
  model.parts.push_back(qv::test::TriangleModelPart(3, 1, ""));
  host->AddModel("ring", qv::test::BuildEffectModel(model));
}
qv::test::EffectRecordPlan RingSet() {
  qv::test::EffectRecordPlan mesh;
  mesh.type = kFxNodeMesh;
  mesh.strings.push_back({kFxMeshModelName, "ring"});
  mesh.words.push_back({kFxMeshModelSource, 4});
  for (uint32_t at : {kFxMeshTime0, kFxMeshTime1, kFxMeshTime2, kFxMeshTime3}) mesh.words.push_back({at, 5});
  mesh.bytes.push_back({kFxMeshVisible, 1});
  return mesh;
}

// A model node between two point emitters hands the pass a GPU particle
// set; the renderer is reset after it, so the second batch sends every
// render state again although both batches share them.
TEST(FxInstanceDrawSetTest, AParticleSetIsFollowedByARendererReset) {
  qv::test::FxTestHost host;
  InstallRingHost(&host);
  ASSERT_TRUE(FxInit(qv::test::FxTestSettings()));
  FxRegisterParticleNodeTypes();
  qv::gfx::NullDevice* device = qv::test::FxTestDevice();
  for (const bool with_set : {false, true}) {
    SCOPED_TRACE(with_set ? "a set between the emitters" : "no set");
    qv::test::EffectDataPlan plan;
    plan.models = {"ring"};
    plan.root = qv::test::EffectRecord(0, "root", {BurstPoint(-0.5f)});
    if (with_set) plan.root.children.push_back(RingSet());
    plan.root.children.push_back(BurstPoint(0.5f));
    std::vector<uint8_t> data = qv::test::BuildEffectData(plan);
    FxInstanceParams* instance = FxCreateResource("set", data.data(), static_cast<uint32_t>(data.size()));
    ASSERT_NE(instance, nullptr);
    FxInstanceUpdate(instance);
    FxResetFrameStats();
    FxBeginScene();
    device->ResetCallCounts();
    const uint64_t culls = device->RenderStateSetCount(qv::gfx::RenderState::kCullMode);
    FxInstanceDraw(instance);
    EXPECT_EQ(FxGetStats()->draw_calls, with_set ? 2u : 1u);
    EXPECT_EQ(device->RenderStateSetCount(qv::gfx::RenderState::kCullMode) - culls, with_set ? 2u : 1u);
    FxReleaseResource(instance);
  }
  FxTerminate();
  qv::test::FxTestHost::Remove();
  EXPECT_EQ(host.BlocksInUse(), 0);
}

// In a joined run the held points go out before a particle set draws and
// resets the renderer: the points before the set and those after it are
// two draws, the second sending its render states again.
TEST(FxInstanceDrawSetTest, AJoinedRunDrawsWhatItHoldsBeforeAParticleSet) {
  qv::test::FxTestHost host;
  InstallRingHost(&host);
  ASSERT_TRUE(FxInit(qv::test::FxTestSettings()));
  FxRegisterParticleNodeTypes();
  qv::gfx::NullDevice* device = qv::test::FxTestDevice();
  qv::test::EffectDataPlan plan;
  plan.models = {"ring"};
  plan.root = qv::test::EffectRecord(0, "root", {BurstPoint(-0.5f), RingSet(), BurstPoint(0.5f)});
  std::vector<uint8_t> data = qv::test::BuildEffectData(plan);
  FxInstanceParams* instance = FxCreateResource("set", data.data(), static_cast<uint32_t>(data.size()));
  ASSERT_NE(instance, nullptr);
  FxInstanceUpdate(instance);
  FxResetFrameStats();
  FxBeginScene();
  device->ResetCallCounts();
  const uint64_t culls = device->RenderStateSetCount(qv::gfx::RenderState::kCullMode);
  ASSERT_TRUE(FxBeginJoinedDraws());
  FxInstanceDraw(instance);
  FxEndJoinedDraws();
  EXPECT_EQ(FxGetStats()->draw_calls, 2u);
  EXPECT_EQ(FxGetStats()->elements_drawn, 2u);
  EXPECT_EQ(device->RenderStateSetCount(qv::gfx::RenderState::kCullMode) - culls, 2u);
  FxReleaseResource(instance);
  FxTerminate();
  qv::test::FxTestHost::Remove();
  EXPECT_EQ(host.BlocksInUse(), 0);
}

// Double-buffered: the update gathers into the capture index's half and
// pass; the draw gathers nothing and uses the scene captured before the
// capture index flipped, not the current one.
TEST(FxInstanceDrawDoubleTest, DrawsUseTheCapturedSceneAndTheGatheredHalf) {
  qv::test::FxTestHost host;
  host.Install();
  uint32_t size = 0;
  host.archive = const_cast<uint8_t*>(FxBuiltInShaderArchive(&size));
  host.archive_size = size;
  ASSERT_TRUE(FxInit(qv::test::FxTestSettings(1)));
  FxRegisterParticleNodeTypes();
  qv::test::EffectDataPlan plan;
  plan.root = qv::test::EffectRecord(0, "root", {BurstPoint(0.0f)});
  std::vector<uint8_t> data = qv::test::BuildEffectData(plan);
  FxInstanceParams* instance = FxCreateResource("double", data.data(), static_cast<uint32_t>(data.size()));
  ASSERT_NE(instance, nullptr);
  FxSceneParams* scene = FxGetContext();
  scene->view = Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  scene->projection = Rows({{3, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
  const uint32_t gathered = FxContext()->capture_index;
  FxInstanceUpdate(instance);
  FxCaptureSceneParams();
  scene->projection.At(0, 0) = 5.0f;
  qv::gfx::NullDevice* device = qv::test::FxTestDevice();
  FxResetFrameStats();
  FxBeginScene();
  FxInstanceDraw(instance);
  EXPECT_EQ(FxGetStats()->draw_calls, 1u);
  EXPECT_EQ(device->VertexConstant(4)[0], 3.0f) << "the captured projection";
  EXPECT_EQ(instance->runtime->draw_buffer_index, gathered ^ 1);
  FxVertexBuffer* buffer = FxInstanceVertexBuffer(&instance->runtime->tree);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(device->BoundStream(0).buffer, FxVertexBufferDevice(buffer, gathered));
  FxReleaseResource(instance);
  FxTerminate();
  qv::test::FxTestHost::Remove();
  EXPECT_EQ(host.BlocksInUse(), 0);
}

// One model emitter of three particles over a two-part model: each part
// draws each instance, with the instance's matrix as the world columns and
// its colour times the part's colour, in the order of the batch's index
// array; the parts' own state is sent once per part.
TEST(FxInstanceDrawModelTest, EachPartDrawsEveryInstanceInTheIndexArraysOrder) {
  qv::test::FxTestHost host;
  host.Install();
  uint32_t size = 0;
  host.archive = const_cast<uint8_t*>(FxBuiltInShaderArchive(&size));
  host.archive_size = size;
  qv::test::EffectModelPlan model;
  qv::test::EffectModelPartPlan first = qv::test::TriangleModelPart(3, 1, "");
  first.colour = {255, 0, 255, 255};
  qv::test::EffectModelPartPlan second = qv::test::TriangleModelPart(4, 2, "");
  second.colour = {0, 255, 255, 51};
  model.parts = {first, second};
  host.AddModel("two", qv::test::BuildEffectModel(model));
  ASSERT_TRUE(FxInit(qv::test::FxTestSettings()));
  FxRegisterParticleNodeTypes();
  qv::test::EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{3.0f, 0.0f}};
  e.life_base = 10;
  e.fixed_seed = 1;
  qv::test::EffectRecordPlan r;
  r.type = kFxNodeModel;
  ASSERT_TRUE(qv::test::AddEmission(&r, e));
  r.strings.push_back({kFxModelModelName, "two"});
  r.words.push_back({kFxModelOrientMode, 1});
  qv::test::EffectDataPlan plan;
  plan.models = {"two"};
  plan.root = qv::test::EffectRecord(0, "root", {r});
  std::vector<uint8_t> data = qv::test::BuildEffectData(plan);
  FxInstanceParams* instance = FxCreateResource("models", data.data(), static_cast<uint32_t>(data.size()));
  ASSERT_NE(instance, nullptr);
  FxInstanceUpdate(instance);

  struct Seen {
    std::array<float, 16> world;  // c8..c11
    std::array<float, 4> diffuse;
    uint32_t indices;
  };
  std::vector<Seen> seen;
  qv::gfx::NullDevice* device = qv::test::FxTestDevice();
  device->SetDrawObserver([&](const qv::gfx::NullDevice& d) {
    Seen s;
    for (int i = 0; i < 16; ++i) s.world[i] = d.VertexConstant(8)[i];
    for (int i = 0; i < 4; ++i) s.diffuse[i] = d.VertexConstant(18)[i];
    s.indices = d.LastDraw().primitive_count * 3;
    seen.push_back(s);
  });
  FxResetFrameStats();
  FxBeginScene();
  FxInstanceDraw(instance);
  const FxPassOutput& pass = instance->runtime->tree.passes[0];
  ASSERT_NE(pass.list, nullptr);
  ASSERT_EQ(pass.count, 1u);
  ASSERT_EQ(pass.list->entries[0].kind, 1u);
  auto* item = static_cast<FxModelDrawItem*>(const_cast<void*>(pass.list->entries[0].address));
  auto* instances = const_cast<FxModelInstance*>(item->instances);
  ASSERT_EQ(item->count, 3u);

  // What the draws must have seen: per part, per entry of the index array.
  const float part_colours[2][4] = {{1, 0, 1, 1}, {0, 1, 1, 0.2f}};
  const uint32_t part_indices[2] = {3, 6};
  auto expect_draws = [&](const char* what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(FxGetStats()->draw_calls, 6u);
    for (uint32_t part = 0; part < 2; ++part) {
      for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(::testing::Message() << "part " << part << ", entry " << k);
        const Seen& s = seen[part * 3 + k];
        const FxModelInstance& one = item->instances[item->order[k]];
        for (int col = 0; col < 4; ++col) {
          for (int row = 0; row < 4; ++row) EXPECT_EQ(s.world[4 * col + row], one.world[4 * row + col]);
        }
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(s.diffuse[i], one.colour[i] * part_colours[part][i], 1e-6f);
        EXPECT_EQ(s.indices, part_indices[part]);
      }
    }
  };
  expect_draws("the runtime's draw");

  // Three distinct places, drawn in an order of the test's.
  for (uint32_t u = 0; u < 3; ++u) instances[item->order[u]].world[12] = 10.0f * static_cast<float>(u + 1);
  const uint32_t order[3] = {item->order[2], item->order[0], item->order[1]};
  item->order = order;
  seen.clear();
  FxResetFrameStats();
  FxConstantBlocks blocks;
  FxFillConstantBlocks(&blocks, *FxGetContext(), *instance);
  FxDrawModelBatch(item, instance->runtime, &blocks, *FxGetContext());
  expect_draws("an order of the test's");
  EXPECT_EQ(seen[0].world[3], 30.0f);
  EXPECT_EQ(seen[1].world[3], 10.0f);
  EXPECT_EQ(seen[2].world[3], 20.0f);

  // A part without a program ends the part loop: without the second part's
  // the first draws alone; without the first's nothing draws.
  auto block_of = [&](int part) {
    return reinterpret_cast<FxDrawBlock*>(reinterpret_cast<char*>(item->draw_block_results[part]) -
                                          offsetof(FxDrawBlock, result));
  };
  for (int part : {1, 0}) {
    SCOPED_TRACE(::testing::Message() << "part " << part << " without a program");
    FxProgram* kept = block_of(part)->program;
    ASSERT_NE(kept, nullptr);
    block_of(part)->program = nullptr;
    seen.clear();
    FxDrawModelBatch(item, instance->runtime, &blocks, *FxGetContext());
    EXPECT_EQ(seen.size(), part == 1 ? 3u : 0u);
    block_of(part)->program = kept;
  }

  device->SetDrawObserver(nullptr);
  FxReleaseResource(instance);
  FxTerminate();
  qv::test::FxTestHost::Remove();
  EXPECT_EQ(host.BlocksInUse(), 0);
}

// The instance draws reuse their constant blocks: an instance drawn after
// a model effect, or after the scene moved, must upload what blocks made
// afresh hold, never the registers the model batch or the old scene left.
TEST(FxInstanceDrawModelTest, AnInstanceDrawnAfterAModelOrASceneChangeSendsFreshRegisters) {
  qv::test::FxTestHost host;
  host.Install();
  uint32_t size = 0;
  host.archive = const_cast<uint8_t*>(FxBuiltInShaderArchive(&size));
  host.archive_size = size;
  qv::test::EffectModelPlan model;
  qv::test::EffectModelPartPlan part = qv::test::TriangleModelPart(3, 1, "");
  part.colour = {255, 0, 255, 255};
  model.parts = {part};
  host.AddModel("one", qv::test::BuildEffectModel(model));
  ASSERT_TRUE(FxInit(qv::test::FxTestSettings()));
  FxRegisterParticleNodeTypes();
  qv::test::EffectEmissionPlan e;
  e.burst_mode = 1;
  e.bursts = {{1.0f, 0.0f}};
  e.life_base = 10;
  e.fixed_seed = 1;
  qv::test::EffectRecordPlan r;
  r.type = kFxNodeModel;
  ASSERT_TRUE(qv::test::AddEmission(&r, e));
  r.strings.push_back({kFxModelModelName, "one"});
  r.words.push_back({kFxModelOrientMode, 1});
  qv::test::EffectDataPlan model_plan;
  model_plan.models = {"one"};
  model_plan.root = qv::test::EffectRecord(0, "root", {r});
  std::vector<uint8_t> model_data = qv::test::BuildEffectData(model_plan);
  qv::test::EffectDataPlan point_plan;
  point_plan.root = qv::test::EffectRecord(0, "root", {BurstPoint(0.25f)});
  std::vector<uint8_t> point_data = qv::test::BuildEffectData(point_plan);
  FxInstanceParams* models =
      FxCreateResource("models", model_data.data(), static_cast<uint32_t>(model_data.size()));
  FxInstanceParams* points =
      FxCreateResource("points", point_data.data(), static_cast<uint32_t>(point_data.size()));
  ASSERT_NE(models, nullptr);
  ASSERT_NE(points, nullptr);
  points->colour[1] = 0.5f;
  points->offset[2] = 3.0f;
  FxInstanceUpdate(models);
  FxInstanceUpdate(points);

  using Registers = std::vector<float>;
  std::vector<Registers> vertex_seen, pixel_seen;
  qv::gfx::NullDevice* device = qv::test::FxTestDevice();
  device->SetDrawObserver([&](const qv::gfx::NullDevice& d) {
    vertex_seen.emplace_back(d.VertexConstant(0), d.VertexConstant(0) + 4 * kFxVertexRegisters);
    pixel_seen.emplace_back(d.PixelConstant(0), d.PixelConstant(0) + 4 * (kFxPixelRegisters + 1));
  });
  FxSceneParams* scene = FxGetContext();
  scene->viewport_height = 100;
  scene->view = Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}});
  scene->projection = Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 1}, {0, 0, -1, 0}});
  FxResetFrameStats();
  FxBeginScene();
  FxInstanceDraw(points);
  ASSERT_EQ(vertex_seen.size(), 1u);
  const Registers vertex_alone = vertex_seen.back();
  const Registers pixel_alone = pixel_seen.back();
  FxInstanceDraw(models);
  ASSERT_EQ(vertex_seen.size(), 2u);
  EXPECT_NE(vertex_seen.back()[4 * 18 + 1], 1.0f) << "the model's diffuse colour differs from white";
  FxInstanceDraw(points);
  ASSERT_EQ(vertex_seen.size(), 3u);
  EXPECT_EQ(vertex_seen.back(), vertex_alone) << "after the model effect";
  EXPECT_EQ(pixel_seen.back(), pixel_alone) << "after the model effect";

  // The camera moved and the light turned: the registers they feed follow.
  scene->view.r[3] = {1, 2, 7, 1};
  scene->light_direction[0] = 1.0f;
  FxInstanceDraw(points);
  ASSERT_EQ(vertex_seen.size(), 4u);
  FxConstantBlocks expected;
  FxFillConstantBlocks(&expected, *scene, *points);
  expected.vertex[4 * 23] = 100.0f;  // the point-size scale the batch sends
  const Registers& sent = vertex_seen.back();
  for (uint32_t i = 0; i < 4 * kFxVertexRegisters; ++i) {
    EXPECT_EQ(sent[i], expected.vertex[i]) << "vertex register " << i / 4 << "." << i % 4;
  }
  // Pixel c1 (colour), c2 (fog colour) and c4..c7 (inverse projection).
  for (uint32_t reg : {0u, 1u, 3u, 4u, 5u, 6u}) {
    for (uint32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(pixel_seen.back()[4 * (reg + 1) + k], expected.pixel[4 * reg + k])
          << "pixel register " << reg + 1;
    }
  }
  EXPECT_NE(sent, vertex_alone);

  device->SetDrawObserver(nullptr);
  FxReleaseResource(points);
  FxReleaseResource(models);
  FxTerminate();
  qv::test::FxTestHost::Remove();
  EXPECT_EQ(host.BlocksInUse(), 0);
}

}  // namespace
