// Toon models on the null device: the outline cull modes, the outline
// variants a material gets, when the outline pass draws, the depth bias
// around its draws, the toon setters and the model's release.
#include "graphics/model/toon_model.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/null_renderer.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/game_shader.h"
#include "graphics/shader/shader_constants.h"
#include "graphics/texture/texture.h"
#include "graphics/texture/texture_binding.h"
#include "support/image_files.h"
#include "support/rmd_writer.h"

using qv::gfx::DeviceOp;
using qv::gfx::RenderState;
using qv::test::RmdPlan;

namespace {

// Ids with programs: the fixtures' 4 "PRC0", 10 "RIM1", 28 "SPC0", and the
// outline ids 50, 86 and 107; the fog outline 86 has a pixel program of
// its own.
qv::test::ShaderPackagePlan ToonPackage() {
  // The fixture's models find programs only for the ids keyed below, so an expected id of -1 for a
  // main or outline variant shows up as a null entry in the material's command.
  qv::test::ShaderPackagePlan plan = qv::test::ModelShaderPackage(2);
  plan.descs[4].key = qv::test::RmdShaderKey("PRC0");
  plan.descs[10].key = qv::test::RmdShaderKey("RIM1");
  plan.descs[28].key = qv::test::RmdShaderKey("SPC0");
  plan.descs[28].setup = 1;  // the material set-up writes the outline colour
  plan.descs[50].key = qv::test::RmdShaderKey("OUTL");
  plan.descs[86].key = qv::test::RmdShaderKey("OUTF");
  // Without a different pixel program here the draw flag test could not tell the fog outline from
  // the plain one, as it compares the shader bound on the device.
  plan.descs[86].pixel[0] = 1;
  plan.descs[107].key = qv::test::RmdShaderKey("RIMO");
  return plan;
}

// The id sits in nine bits above the low seven of the key: 0x1900 >> 7 = 50. A null entry gives
// -1, so the tables can state an absent variant as a plain number.
int IdOf(const ShaderVariantEntry* e) { return e == nullptr ? -1 : static_cast<int>((e->key >> 7) & 0x1FF); }

// The textured quad as two meshes: mesh 0 culled clockwise, mesh 1
// two-sided; one material of the given key.
RmdPlan TwoMeshQuad(const char (&key)[5]) {
  // The parameter is a reference to five chars, so only a literal of exactly four characters and
  // its terminator compiles.
  RmdPlan plan = qv::test::TexturedQuadPlan();
  plan.materials[0].shader_key = qv::test::RmdShaderKey(key);
  plan.ranges = {{1, 0}, {1, 1}};
  plan.meshes.resize(2);
  plan.meshes[0].words = {0x2000, 0x3000};
  // The flags come back as the mesh's cull mode, 1 here and 0 for mesh 1; the cull test asserts
  // both before it looks at the outline modes derived from them.
  plan.meshes[0].flags = 1;
  plan.meshes[1].words = {0x2000, 0x3001};
  plan.meshes[1].flags = 0;
  return plan;
}

class ToonModelTest : public NullRendererTest {
 protected:
  // The base set-up has to come first: Load rebuilds the shader bank on the running engine. The
  // opaque white matters too, since a model colour with alpha 0 makes the outline draws return -1.
  void SetUp() override {
    NullRendererTest::SetUp();
    Load(ToonPackage());
    const Float4 white{1, 1, 1, 1};
    SetModelColour(&white);
  }

  // Returns what MakeFromMemory returns, 0 on success. Init takes the mode before the block is
  // read because the mode decides which variants the materials get, such as the alternative
  // outline in mode 3.
  int Build(CRmd_Toon* model, const RmdPlan& plan, int mode = 0) {
    blocks_.push_back(qv::test::BuildRmd(plan));
    model->Init(mode);
    return model->MakeFromMemory(blocks_.back().data(), blocks_.back().size(), 0, 1);
  }

  // The first command of mesh 0, read in place; use the reference only while the model stays
  // loaded.
  const ShapeCommand& Material(const CRmd_Toon& model) { return model.GetMeshState(0)->first[0]; }

  // Keeps each block alive for the whole test, past the local models. When the outer vector grows,
  // the inner ones are moved and their bytes keep their addresses, so building a second model does
  // not disturb the first one's block.
  std::vector<std::vector<uint8_t>> blocks_;
};

}  // namespace

TEST_F(ToonModelTest, OutlinesCullTheOtherWayFromTheirMeshesUnlessOverridden) {
  CRmd_Toon model;
  ASSERT_EQ(Build(&model, TwoMeshQuad("PRC0")), 0);
  ASSERT_EQ(model.GetMeshCull(0), 1);
  EXPECT_EQ(model.GetOutlineCull(0), 2);
  ASSERT_EQ(model.GetMeshCull(1), 0);
  EXPECT_EQ(model.GetOutlineCull(1), 2);  // two-sided: counter-clockwise

  // The cull mode reaches the device as index + 1.
  EXPECT_EQ(model.DrawOutlineMesh(0, 0), 1);
  EXPECT_EQ(State(RenderState::kCullMode), 3u);
  // Mesh 1 leaves its default of 2 for mode 1, which the device must then see as 1 + 1 = 2.
  model.SetOutlineCull(1, 1);
  EXPECT_EQ(model.DrawOutlineMesh(1, 0), 1);
  EXPECT_EQ(State(RenderState::kCullMode), 2u);
  // The override wins over the stored modes: mesh 0 holds 2 and mesh 1 holds 1 at this point, yet
  // both draws reach the device as 0 + 1 = 1.
  model.SetCullOverride(0);
  for (int m : {0, 1}) {
    EXPECT_EQ(model.DrawOutlineMesh(m, 0), 1);
    EXPECT_EQ(State(RenderState::kCullMode), 1u) << m;
  }
  // Meshes outside the count and modes outside 0..2 change nothing.
  model.SetOutlineCull(7, 0);
  // The mode comes first and the mesh second: the call above offers mode 7 to mesh 0, this one
  // offers mode 1 to mesh 2, one past the last mesh.
  model.SetOutlineCull(1, 2);
  // The cull override of 0 is still in force, so reading 2 also shows that the getter gives the
  // stored mode and not the one drawn with.
  EXPECT_EQ(model.GetOutlineCull(0), 2);
  EXPECT_EQ(model.DrawOutlineMesh(2, 0), -1);
  model.SetAllOutlineCull(0);
  EXPECT_EQ(model.GetOutlineCull(0), 0);
  EXPECT_EQ(model.GetOutlineCull(1), 0);
}

TEST_F(ToonModelTest, MaterialsGetTheirOutlineVariantsByKeyModeNormalsAndTextureSlot) {
  // The last three fields are expected ids as IdOf gives them, with -1 for a null entry.
  struct Case {
    const char* name;
    char key[5];
    int mode;
    bool normals;
    int32_t slot0;
    int main, outline, alt;
  };
  // Main and outline are looked up separately: the unknown key has no main variant but still gets
  // outline 50, while missing normals or a missing slot take away both outlines and leave main 4
  // alone.
  const Case cases[] = {
      {"plain", "PRC0", 0, true, 0, 4, 50, -1},
      {"mode 3 adds the fog outline", "PRC0", 3, true, 0, 4, 50, 86},
      {"RIM1 gets the rim outline", "RIM1", 0, true, 0, 10, 107, -1},
      {"RIM1 never an alternative", "RIM1", 3, true, 0, 10, 107, -1},
      {"no normals", "PRC0", 3, false, 0, 4, -1, -1},
      {"binding 0 without a slot", "PRC0", 3, true, -1, 4, -1, -1},
      {"unknown key", "XXXX", 0, true, 0, -1, 50, -1},
      // Mode 1 remaps only a plain model's main id.
      {"simple mode keeps the id", "PRC0", 1, true, 0, 4, 50, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RmdPlan plan = qv::test::TexturedQuadPlan();
    plan.materials[0].shader_key = qv::test::RmdShaderKey(c.key);
    plan.materials[0].bindings[0].slot = c.slot0;
    // Both bits have to go for the model to count as having no normals. The cast narrows the
    // result of the int arithmetic back to the field's 16 bits.
    if (!c.normals) plan.flags = static_cast<uint16_t>(plan.flags & ~(0x02 | 0x80));
    CRmd_Toon model;
    ASSERT_EQ(Build(&model, plan, c.mode), 0);
    const ShapeCommand& r = Material(model);
    EXPECT_EQ(IdOf(r.main), c.main);
    EXPECT_EQ(IdOf(r.outline), c.outline);
    EXPECT_EQ(IdOf(r.alt_outline), c.alt);
    // Mode 3 adds an alternative for the outline only, so this stays null in every case.
    EXPECT_EQ(r.alt_main, nullptr);
  }
}

TEST_F(ToonModelTest, HighLightShadersOutlineOnlyWithShininessAndTheBiasIsClearedAfterEachDraw) {
  for (float shininess : {0.0f, 0.5f}) {
    SCOPED_TRACE(shininess);
    RmdPlan plan = qv::test::TexturedQuadPlan();
    plan.materials[0].shader_key = qv::test::RmdShaderKey("SPC0");
    plan.materials[0].shininess2 = shininess;
    CRmd_Toon model;
    ASSERT_EQ(Build(&model, plan), 0);
    // Slope first, then bias, each as the raw bits of a float, the form in which the render states
    // take them.
    model.SetDepthBias(0x40800000u, 0x3F800000u);  // 4.0, 1.0
    // The material set-up runs either way: it writes the outline colour.
    const Float4 marker{9, 9, 9, 9};
    // An impossible colour as a marker: if x is no longer 9 after the pass, the material set-up
    // has written the parameter, even in the round that draws nothing.
    SetOutlineColour(&marker);
    const uint64_t draws = Calls(DeviceOp::kDrawIndexedPrimitive);
    const uint64_t bias_sets = Sets(RenderState::kDepthBias);
    EXPECT_EQ(model.BeginDraw(), 1);
    // Returns 1 in both rounds: a material skipped for zero shininess is not a failure of the
    // pass.
    EXPECT_EQ(model.DrawAllOutlines(0), 1);
    EXPECT_EQ(model.EndDraw(), 1);
    EXPECT_NE(GetSceneParams().outline_colour.x, 9.0f);
    const bool drawn = shininess > 0.0f;
    EXPECT_EQ(Calls(DeviceOp::kDrawIndexedPrimitive) - draws, drawn ? 1u : 0u);
    // Set to the words for the draw, then back to 0.
    EXPECT_EQ(Sets(RenderState::kDepthBias) - bias_sets, drawn ? 2u : 0u);
    EXPECT_EQ(State(RenderState::kDepthBias), 0u);
    EXPECT_EQ(State(RenderState::kSlopeScaleDepthBias), 0u);
    uint32_t slope = 0, bias = 0;
    // Only the device states go back to 0. The model keeps its own words, so the next outline draw
    // can apply them again.
    model.GetDepthBias(&slope, &bias);
    EXPECT_EQ(slope, 0x40800000u);
    EXPECT_EQ(bias, 0x3F800000u);
  }
}

TEST_F(ToonModelTest, TheDrawFlagPicksTheAlternativeOutlineWhereThereIsOne) {
  CRmd_Toon fogged, rim;
  ASSERT_EQ(Build(&fogged, TwoMeshQuad("PRC0"), 3), 0);
  ASSERT_EQ(Build(&rim, TwoMeshQuad("RIM1"), 3), 0);
  const ShapeCommand& r = Material(fogged);
  ASSERT_NE(r.outline, nullptr);
  ASSERT_NE(r.alt_outline, nullptr);
  // Guards the comparisons below, which would pass whichever variant was drawn if both shared one
  // pixel program.
  ASSERT_NE(r.outline->pass[0].pixel, r.alt_outline->pass[0].pixel);
  EXPECT_EQ(fogged.DrawOutlineMesh(0, 0), 1);
  EXPECT_EQ(device_->BoundPixelShader(), r.outline->pass[0].pixel);
  // The flag is read at draw time, so the same built model switches variants without a rebuild.
  fogged.SetDrawFlag(1);
  EXPECT_EQ(fogged.DrawOutlineMesh(0, 0), 1);
  EXPECT_EQ(device_->BoundPixelShader(), r.alt_outline->pass[0].pixel);
  // Without an alternative the flag keeps the outline.
  rim.SetDrawFlag(1);
  // The fog outline's program is still bound from the draw before, so a match shows that this draw
  // bound the rim outline's own.
  EXPECT_EQ(rim.DrawOutlineMesh(0, 0), 1);
  EXPECT_EQ(device_->BoundPixelShader(), Material(rim).outline->pass[0].pixel);
}

TEST_F(ToonModelTest, AClearModelColourOrANotLoadedModelDrawsNoOutline) {
  CRmd_Toon model;
  // Returns -1 instead of touching mesh data that does not exist yet.
  EXPECT_EQ(model.DrawOutlineMesh(0, 0), -1);  // not built
  ASSERT_EQ(Build(&model, qv::test::TexturedQuadPlan()), 0);
  // Only the alpha is 0; the colour channels stay at 1, so it is the alpha that stops both the
  // outline and the mesh draw.
  const Float4 clear{1, 1, 1, 0};
  SetModelColour(&clear);
  const uint64_t draws = Calls(DeviceOp::kDrawIndexedPrimitive);
  EXPECT_EQ(model.DrawOutlineMesh(0, 0), -1);
  EXPECT_EQ(model.DrawMeshForInstance(0), -1);
  EXPECT_EQ(Calls(DeviceOp::kDrawIndexedPrimitive), draws);
  const Float4 white{1, 1, 1, 1};
  SetModelColour(&white);
  EXPECT_EQ(model.DrawOutlineMesh(0, 0), 1);
  // Exactly one more than before the refused calls, so those issued nothing and the refusal does
  // not outlast the clear colour.
  EXPECT_EQ(Calls(DeviceOp::kDrawIndexedPrimitive), draws + 1);
}

TEST_F(ToonModelTest, AStageOneTextureIsAlsoBoundToTheFirstVertexSampler) {
  // 2 x 2 pixels of four bytes each, 16 in all, every one 255: opaque white.
  const std::vector<uint8_t> rgba(4 * 4, 255);
  const std::vector<uint8_t> pack = qv::test::MakeTexturePack({qv::test::MakePng(2, 2, rgba)});
  CTexture texture;
  ASSERT_EQ(texture.LoadInMemory(pack.data(), static_cast<uint32_t>(pack.size()), "t"), 1);
  RmdPlan plan = qv::test::TexturedQuadPlan();
  // Moves the quad's only binding to stage 1, the stage whose texture the outline draw also hands
  // to the vertex sampler.
  plan.materials[0].bindings[0].stage = 1;
  CRmd_Toon model;
  ASSERT_EQ(Build(&model, plan), 0);
  model.SetTexture(texture.GetTexture(0), 0);
  EXPECT_EQ(model.DrawOutlineMesh(0, 0), 1);
  EXPECT_EQ(device_->BoundTexture(qv::gfx::kVertexSampler0), texture.GetTexture(0)->texture);
  EXPECT_EQ(GetStageTextureRecord(1), texture.GetTexture(0));
  texture.Release();
}

TEST_F(ToonModelTest, SettersWriteTheSceneParameters) {
  CRmd_Toon model;
  model.SetOutlineThickness(0.5f);  // toon outline value 10 from start-up
  const Float4 params = GetSceneParams().outline_params;
  // 10 x 0.5 = 5 goes into x, and the other three components are written as 0.
  EXPECT_FLOAT_EQ(params.x, 5.0f);
  EXPECT_FLOAT_EQ(params.y, 0.0f);
  EXPECT_FLOAT_EQ(params.z, 0.0f);
  EXPECT_FLOAT_EQ(params.w, 0.0f);
  // The components differ within the colour, and each direction has a single non-zero axis, so a
  // value landing in the wrong component would be noticed.
  const Float4 red{1, 0, 0, 1}, colour{0.1f, 0.2f, 0.3f, 0.4f}, dir{0, -1, 0, 0}, high{0, 0, 1, 0};
  model.SetOutlineColour(&red);
  EXPECT_FLOAT_EQ(GetSceneParams().outline_colour.x, 1.0f);
  model.SetHighLightColour(&colour);
  EXPECT_FLOAT_EQ(GetSceneParams().highlight_colour.z, 0.3f);
  model.SetLightDirection(&dir);
  EXPECT_FLOAT_EQ(GetSceneParams().light_directions[0].y, -1.0f);
  model.SetHighLightDirection(&high);
  EXPECT_FLOAT_EQ(GetSceneParams().highlight_direction.z, 1.0f);
}

TEST_F(ToonModelTest, ReleaseClearsTheBiasAndTheOutlineModesAndARebuildMakesThemAgain) {
  CRmd_Toon model;
  ASSERT_EQ(Build(&model, TwoMeshQuad("PRC0")), 0);
  model.SetDepthBias(4, 0);
  model.Release();
  // Starts at 1 so that the zeros below must come from the getter.
  uint32_t slope = 1, bias = 1;
  model.GetDepthBias(&slope, &bias);
  EXPECT_EQ(slope, 0u);
  EXPECT_EQ(bias, 0u);
  // -1 is the answer when there are no outline modes, distinct from mode 0, which means no
  // culling.
  EXPECT_EQ(model.GetOutlineCull(0), -1);
  EXPECT_FALSE(model.IsLoaded());
  // The same object is built again after its release, and mesh 0 gets its derived mode 2 back.
  ASSERT_EQ(Build(&model, TwoMeshQuad("PRC0")), 0);
  EXPECT_EQ(model.GetOutlineCull(0), 2);
  // A block that does not build leaves no outline modes.
  std::vector<uint8_t> bad(64, 0);
  CRmd_Toon other;
  EXPECT_EQ(other.MakeFromMemory(bad.data(), bad.size(), 0, 1), -1);
  EXPECT_EQ(other.GetOutlineCull(0), -1);
}
