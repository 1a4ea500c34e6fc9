// The face render over the recording port: the refused rectangle, the
// order of the pieces without and with keyed parameters (and the stencil
// each is drawn under), the opacities the parameters hand down, the keyed
// meshes' blend, stencil, depth step and drawn flags, the second eye grids
// after a flag-B mesh, the recorded thresholds that differ from the ones
// sent, the group hide mask and the two mask strategies.
#include "face2d/runtime/draw/face_render.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "face2d/runtime/anim/face_params.h"
#include "face2d/runtime/anim/face_pose.h"
#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/prepared_face.h"

namespace {

using qv::test::FaceModelPlan;
using qv::test::FaceParamPlan;

FaceImage* Picture() {
  static int image;
  return reinterpret_cast<FaceImage*>(&image);
}

FaceParamPlan Param(int32_t key, float value, int32_t flag_a = 0, int32_t flag_b = 0) {
  FaceParamPlan p = qv::test::KeyParam(key, flag_a, flag_b);
  p.value = value;
  p.follow = 1.0f;
  return p;
}

// The sample face with eyes of 16 outline points, every vertex listed,
// and `params` as its keyed parameters.
FaceModelPlan Plan(std::vector<FaceParamPlan> params) {
  FaceModelPlan plan = qv::test::WithVertexIds(qv::test::EyeFacePlan());
  plan.params = std::move(params);
  return plan;
}

const std::vector<int> kEyeQuads = {1, 3, 5, 6, 8, 10};
const std::vector<int> kKeyZeroGroups = {18, 17, 1, 3, 5, 6, 8, 10, 21, 30, 11, 13, 0};

std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class RenderTest : public qv::test::PreparedFaceTest {
 protected:
  // The game's shared settings: lid samples off.
  void SetUp() override {
    PreparedFaceTest::SetUp();
    FaceShutdownSystem();
    const FaceGridSettings game{48, 48, 0};
    ASSERT_EQ(FaceInitSystem(nullptr, &game), 1);
  }

  // Created, given an image for every part and key and prepared.
  FaceContext* Ready(const FaceModelPlan& plan) {
    FaceContext* face = Create(plan);
    if (face == nullptr) return nullptr;
    for (int32_t id = 0; id <= 20; ++id) FaceSetPartImage(face, id, Picture());
    for (int32_t key = 0; key < face->key_count; ++key) FaceSetLayer(face, key, Picture());
    const int prepared = FacePrepare(face);
    EXPECT_EQ(prepared, 1) << FaceGetLastError();
    port.draws.clear();
    port.masks.clear();
    port.blends.clear();
    port.stencils.clear();
    port.outputs.clear();
    return prepared == 1 ? face : nullptr;
  }

  // The draw item of every mesh the face holds, built from its fields.
  static std::map<const Anim2DMesh*, int> ItemsByMesh(const FaceContext* f) {
    std::map<const Anim2DMesh*, int> m;
    auto put = [&](const Anim2DMesh* mesh, int item) {
      if (mesh != nullptr) m[mesh] = item;
    };
    put(f->part1_mesh, 0);
    for (int e = 0; e < 2; ++e) {
      const FaceEyeMeshes& eye = f->eye_meshes[e];
      for (int q = 0; q < 5; ++q) put(eye.quads[q], 1 + 5 * e + q);
      put(eye.grids[0], 11 + 2 * e);
      put(eye.grids[1], 12 + 2 * e);
      put(eye.box, 15 + e);
      put(eye.contour_strip, 19 + e);
      put(eye.line_strip, 22 + e);
      put(eye.band, 24 + e);
    }
    put(f->part4_grid, 17);
    put(f->part3_grid, 18);
    put(f->shade_strip, 21);
    const int keys = f->key_count + 1 > 3 ? f->key_count + 1 : 3;
    for (int k = 0; k < keys; ++k) put(f->param_meshes[k], 30 + k);
    put(f->texture_quad, 176);
    return m;
  }

  // The items the port drew, in order.
  std::vector<int> Items(const FaceContext* face) const {
    const auto by_mesh = ItemsByMesh(face);
    std::vector<int> out;
    for (const auto& d : port.draws) {
      const auto it = by_mesh.find(d.mesh);
      out.push_back(it == by_mesh.end() ? -1 : it->second);
    }
    return out;
  }

  // The draws of one item.
  std::vector<qv::test::FakeDraw> DrawsOf(const FaceContext* face, int item) const {
    const std::vector<int> items = Items(face);
    std::vector<qv::test::FakeDraw> out;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] == item) out.push_back(port.draws[i]);
    }
    return out;
  }
};

TEST_F(RenderTest, AnEmptyRectangleIsRefusedAndNothingIsDrawnOrChanged) {
  FaceContext* face = Ready(Plan({}));
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(FaceRender(face, 5, 6, 70, 80), 1);
  port.draws.clear();
  port.blends.clear();
  port.outputs.clear();
  const std::vector<uint8_t> drawn(face->draw_slots.drawn, face->draw_slots.drawn + kFaceDrawItems);
  for (const auto& [w, h] : {std::pair{0, 100}, std::pair{100, 0}, std::pair{-3, 10}}) {
    SCOPED_TRACE(w * 1000 + h);
    FaceGetLastError();
    EXPECT_EQ(FaceRender(face, 0, 0, w, h), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
    EXPECT_TRUE(port.draws.empty());
    EXPECT_TRUE(port.blends.empty());
    EXPECT_TRUE(port.outputs.empty());
    EXPECT_EQ(std::vector<uint8_t>(face->draw_slots.drawn, face->draw_slots.drawn + kFaceDrawItems), drawn);
    EXPECT_EQ(face->output_rect[2], 70);
  }
  EXPECT_EQ(FaceRender(nullptr, 0, 0, 10, 10), -1);
}

TEST_F(RenderTest, WithoutParametersThePiecesComeInTheFixedOrderUnderTheStencilPlan) {
  FaceContext* face = Ready(Plan({}));
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(FaceRender(face, 10, 20, 300, 400), 1);
  // Item and the stencil mode it is drawn under: the eye quads mark the
  // stencil, the base face and first eye grids clear it, the key-2 mesh
  // draws only where it is clear.
  const std::vector<std::pair<int, int>> expected = {
      {18, -1}, {17, -1}, {1, 1},  {3, 1},   {5, 1},   {6, 1},  {8, 1},   {10, 1},  {21, -1}, {30, 0},
      {11, 0},  {13, 0},  {0, -1}, {15, -1}, {16, -1}, {32, 3}, {12, -1}, {14, -1}, {22, -1}, {23, -1}};
  const std::vector<int> items = Items(face);
  ASSERT_EQ(items.size(), expected.size()) << ::testing::PrintToString(items);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(items[i], expected[i].first) << i;
    EXPECT_EQ(port.draws[i].stencil, expected[i].second) << expected[i].first;
  }
  // Begin: the output, blend 0 at 0.01, stencil off, the hook without a
  // rectangle; the end: blend 0 at 0.
  ASSERT_EQ(port.outputs.size(), 1u);
  EXPECT_EQ(port.outputs[0], (std::array<int32_t, 4>{10, 20, 300, 400}));
  ASSERT_GE(port.blends.size(), 2u);
  EXPECT_EQ(port.blends.front().mode, 0);
  EXPECT_FLOAT_EQ(port.blends.front().threshold, 0.01f);
  EXPECT_EQ(port.blends.back().mode, 0);
  EXPECT_EQ(port.blends.back().threshold, 0.0f);
  EXPECT_EQ(port.stencils.front(), -1);
  for (int item : {18, 1, 21}) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    EXPECT_EQ(FaceGetSlotMaskPass(face, item, &x, &y, &w, &h), -1);
    EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{10, 20, 300, 400}));
  }
}

TEST_F(RenderTest, TheLastKeyZeroOrTwoDecidesWhereTheLineStripsGo) {
  struct Case {
    const char* name;
    std::vector<FaceParamPlan> params;
    std::vector<int> items;
  };
  const FaceParamPlan base = Param(0, 1.0f), key2 = Param(2, 1.0f, 0, 1);
  const std::vector<Case> cases = {
      {"key 2 then key 0", {key2, base}, Concat({{32, 12, 14, 22, 23}, kKeyZeroGroups, {22, 23}})},
      {"key 0 then key 2", {base, key2}, Concat({kKeyZeroGroups, {32, 12, 14, 22, 23}})},
      {"key 0 alone", {base}, Concat({kKeyZeroGroups, {22, 23}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceContext* face = Ready(Plan(c.params));
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(FaceRender(face, 0, 0, 256, 256), 1);
    EXPECT_EQ(Items(face), c.items);
    Release(face);
  }
}

TEST_F(RenderTest, ADisabledKeyZeroDrawsNothingOfItsGroupsAndDimsTheLaterStrips) {
  FaceParamPlan base = Param(0, 1.0f);
  base.enabled = 0;
  FaceContext* face = Ready(Plan({base, Param(2, 1.0f, 0, 1)}));
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(FaceRender(face, 0, 0, 256, 256), 1);
  EXPECT_EQ(Items(face), (std::vector<int>{32, 12, 14, 22, 23}));
  for (int item : {22, 23}) {
    const auto draws = DrawsOf(face, item);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].tint[3], 0.0f) << item;
  }
  // The key-2 mesh and the second grids keep their own opacity.
  EXPECT_EQ(DrawsOf(face, 32)[0].tint[3], 1.0f);
}

TEST_F(RenderTest, KeyedMeshesDrawWithTheirBlendStencilAndDepthStepOnlyWhenOnAndValued) {
  struct Case {
    uint8_t enabled;
    float value;
    int32_t flag_a, blend, kind;
    bool drawn;
  };
  const Case cases[] = {{1, 0.5f, 0, 2, 0, true},
                        {1, 0.75f, 1, 5, 2, true},
                        {0, 0.5f, 0, 0, 0, false},
                        {1, 0.0f, 1, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.enabled) << " " << c.value << " " << c.flag_a);
    FaceParamPlan mesh = Param(3, c.value, c.flag_a);
    mesh.enabled = c.enabled;
    mesh.blend_mode = c.blend;
    mesh.mask_bit = c.kind;
    mesh.depth_map = mesh.torso_map = -1;  // depth 0, no head follow
    FaceModelPlan plan = Plan({Param(0, 1.0f), mesh});
    plan.depth_scale = 0.9f;
    FaceContext* face = Ready(plan);
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(FaceRender(face, 0, 0, 256, 256), 1);
    EXPECT_EQ(FaceGetSlotDrawn(face, 33), c.drawn ? 1 : 0);
    const auto draws = DrawsOf(face, 33);
    ASSERT_EQ(draws.size(), c.drawn ? 1u : 0u);
    if (c.drawn) {
      EXPECT_EQ(draws[0].blend_mode, c.blend);
      EXPECT_EQ(draws[0].threshold, 0.0f);
      EXPECT_EQ(draws[0].stencil, c.flag_a != 0 ? 3 : 0);
      EXPECT_EQ(draws[0].tint[3], c.value);
      EXPECT_EQ(FaceGetSlotBlend(face, 33), c.blend);
      EXPECT_EQ(FaceGetSlotStencil(face, 33), c.flag_a != 0 ? 3 : 0);
      // Parameter 1 sits one depth step, 0.9 x 1 / 255 x 0.0625, in front.
      const float z = 0.9f / 255.0f * 0.0625f - kFaceDepthShift;
      ASSERT_FALSE(draws[0].xyz.empty());
      for (size_t v = 2; v < draws[0].xyz.size(); v += 3) ASSERT_FLOAT_EQ(draws[0].xyz[v], z) << v;
    }
    Release(face);
  }
}

TEST_F(RenderTest, AFlagBMeshDrawsTheSecondEyeGridsAfterItAtTheLargestValueSoFar) {
  FaceContext* face = Ready(Plan({Param(0, 1.0f), Param(3, 0.6f), Param(4, 0.3f, 0, 1)}));
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->flag_b_key, 4);
  ASSERT_EQ(FaceRender(face, 0, 0, 256, 256), 1);
  EXPECT_EQ(Items(face), Concat({kKeyZeroGroups, {22, 23, 33, 34, 12, 14}}));
  // Items 172 and 174 record the grids drawn on the meshes 12 and 14 use.
  EXPECT_EQ(FaceGetSlotDrawn(face, 172), 1);
  EXPECT_EQ(FaceGetSlotDrawn(face, 174), 1);
  EXPECT_EQ(FaceGetSlotDrawn(face, 12), 0);
  for (int item : {12, 14}) EXPECT_FLOAT_EQ(DrawsOf(face, item)[0].tint[3], 0.3f);
}

TEST_F(RenderTest, AParameterWithoutDepthsOrWithoutAMeshDrawsNothing) {
  FaceContext* face = Ready(Plan({Param(0, 1.0f), Param(3, 1.0f), Param(4, 1.0f), Param(5, 1.0f)}));
  ASSERT_NE(face, nullptr);
  face->depth_slots.key_map[3] = kFaceNoSlot;
  // Key 4's mesh as if the port could not make it (the port still owns it).
  face->param_meshes[4] = nullptr;
  face->base_positions = nullptr;
  ASSERT_EQ(FaceRender(face, 0, 0, 256, 256), 1);
  for (int item : {33, 34}) {
    EXPECT_EQ(FaceGetSlotDrawn(face, item), 0) << item;
    EXPECT_TRUE(DrawsOf(face, item).empty()) << item;
  }
  EXPECT_EQ(FaceGetSlotDrawn(face, 35), 1);
  // The base positions are set again after every parameter, skipped or not.
  EXPECT_EQ(face->base_positions, face->position_slots.buffers[0]);
}

TEST_F(RenderTest, RecordedThresholdsOfTheBaseFaceAndFirstEyeGridsDifferFromTheSentOnes) {
  FaceContext* face = Ready(Plan({Param(0, 1.0f)}));
  ASSERT_NE(face, nullptr);
  FaceSetBaseAlphaThreshold(face, 0.3f);
  ASSERT_EQ(FaceRender(face, 0, 0, 256, 256), 1);
  struct Case {
    int item;
    float sent, recorded;
  };
  for (const Case& c : {Case{30, 0.3f, 0.0f}, Case{11, 0.04f, 0.1f}, Case{13, 0.04f, 0.1f}}) {
    SCOPED_TRACE(c.item);
    const auto draws = DrawsOf(face, c.item);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_FLOAT_EQ(draws[0].threshold, c.sent);
    EXPECT_FLOAT_EQ(FaceGetSlotThreshold(face, c.item), c.recorded);
    EXPECT_EQ(FaceGetSlotBlend(face, c.item), 0);
  }
}

TEST_F(RenderTest, TheOpacitiesOfKeysZeroAndOneReachTheirPieces) {
  FaceContext* face = Ready(Plan({Param(0, 0.5f), Param(1, 0.25f)}));
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(FaceRender(face, 0, 0, 256, 256), 1);
  // The base face at K = 0.5; the other pieces at F = 0.5^4; the eye boxes
  // at key 1's value.
  EXPECT_FLOAT_EQ(DrawsOf(face, 30)[0].tint[3], 0.5f);
  for (int item : {17, 18, 1, 21, 0}) EXPECT_FLOAT_EQ(DrawsOf(face, item)[0].tint[3], 0.0625f) << item;
  for (int item : {15, 16}) EXPECT_FLOAT_EQ(DrawsOf(face, item)[0].tint[3], 0.25f) << item;
}

TEST_F(RenderTest, TheLayerValuesAreEasedIntoTheWeightsAndTheMouthAmount) {
  FaceModelPlan plan = Plan({Param(0, 1.0f)});
  plan.layers[5].ease_mode = 1;
  FaceContext* face = Ready(plan);
  ASSERT_NE(face, nullptr);
  std::vector<float> values(face->layer_count, 0.0f);
  values[5] = 0.25f;  // weight 1, eased
  values[6] = 0.5f;   // weight 0.5, linear
  FaceSetLayerValues(face, values.data());
  ASSERT_EQ(FaceRender(face, 0, 0, 256, 256), 1);
  EXPECT_FLOAT_EQ(face->eased_layers[5], FaceEase(0.25f));
  EXPECT_FLOAT_EQ(face->eased_layers[6], 0.5f);
  EXPECT_FLOAT_EQ(face->mouth_amount, FaceEase(0.25f) + 0.25f);
}

TEST_F(RenderTest, AHiddenGroupLeavesOutItsPieces) {
  struct Case {
    uint32_t bit;
    std::vector<int> gone;
  };
  const std::vector<Case> cases = {{0x001, {17, 18}},     {0x002, kEyeQuads}, {0x004, {21}},
                                   {0x008, {30}},         {0x010, {11, 13}},  {0x020, {0}},
                                   {0x040, {32, 12, 14}}, {0x080, {22, 23}},  {0x100, {15, 16}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bit);
    FaceContext* face = Ready(Plan({}));
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(FaceRender(face, 0, 0, 256, 256), 1);
    std::vector<int> expected = Items(face);
    std::erase_if(expected,
                  [&](int item) { return std::find(c.gone.begin(), c.gone.end(), item) != c.gone.end(); });
    port.draws.clear();
    face->group_hide_mask = c.bit;
    ASSERT_EQ(FaceRender(face, 0, 0, 256, 256), 1);
    EXPECT_EQ(Items(face), expected);
    for (int item : c.gone) EXPECT_EQ(face->draw_slots.drawn[item], 0) << item;
    Release(face);
  }
}

TEST_F(RenderTest, MaskStrategies) {
  // Flag A on the key-2 mesh and on a keyed mesh, so that the mask reset
  // has a key.
  const std::vector<FaceParamPlan> params = {Param(0, 1.0f), Param(2, 1.0f, 1, 1), Param(3, 1.0f, 1)};
  {
    SCOPED_TRACE("game settings: stencil masking on, lid samples off");
    FaceContext* face = Ready(Plan(params));
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(FaceRender(face, 0, 0, 256, 256), 1);
    ASSERT_EQ(port.masks.size(), 1u);
    EXPECT_EQ(port.masks[0].mode, 0);
    EXPECT_FALSE(port.masks[0].has_region);
    for (int item = 161; item <= 176; ++item) EXPECT_EQ(FaceGetSlotDrawn(face, item), 0) << item;
    Release(face);
  }
  {
    SCOPED_TRACE("stencil masking off");
    FaceContext* face = Ready(Plan(params));
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->flag_a_key, 3);
    FaceSetStencilMasking(face, 0);
    ASSERT_EQ(FaceRender(face, 3, 4, 256, 128), 1);
    // No stencil mode but the one that turns it off at the start.
    EXPECT_EQ(port.stencils, std::vector<int32_t>{-1});
    std::vector<int> passes;
    for (int item = 161; item <= 176; ++item) {
      if (FaceGetSlotDrawn(face, item) != 0) passes.push_back(item);
    }
    EXPECT_EQ(passes, (std::vector<int>{161, 163, 165, 166, 168, 170, 171, 173, 175, 176}));
    // The eye mask pass and the eyelid mask pass carry their modes and the
    // output rectangle; the mask reset covers the whole output.
    int32_t x, y, w, h;
    EXPECT_EQ(FaceGetSlotMaskPass(face, 161, &x, &y, &w, &h), 0);
    EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{3, 4, 256, 128}));
    EXPECT_EQ(FaceGetSlotMaskPass(face, 171, &x, &y, &w, &h), 1);
    EXPECT_EQ(FaceGetSlotHookMode(face, 171), 3);
    EXPECT_EQ(FaceGetSlotMaskPass(face, 176, &x, &y, &w, &h), 2);
    EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{0, 0, 256, 128}));
    // The hook brackets every pass: modes 0, 1 and 2 each end with -1.
    std::vector<int32_t> modes;
    for (const auto& m : port.masks) modes.push_back(m.mode);
    EXPECT_EQ(std::count(modes.begin(), modes.end(), -1), 4);
    // Outside the passes the pieces are recorded with mask-pass mode -1.
    EXPECT_EQ(FaceGetSlotMaskPass(face, 30, nullptr, nullptr, nullptr, nullptr), -1);
    Release(face);
  }
}

}  // namespace
