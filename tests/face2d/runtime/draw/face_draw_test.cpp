// The drawers of the face render over the writer's sample face and the
// recording port: the draw-slot records, the eye quads and the mask reset,
// the layer-weight sum, the parameter meshes under the head matrix and
// the motion channels, the eyeball tints and the follow of the deformed
// base mesh.
#include "face2d/runtime/draw/face_draw.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <vector>

#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_param_mesh.h"
#include "face2d/runtime/mesh/face_prepare.h"
#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/prepared_face.h"

namespace {

using qv::test::FaceModelPlan;
using DrawTest = qv::test::PreparedFaceTest;

// Distinct addresses used as image handles; only their identity matters to the checks. i runs from
// 0 to 3.
FaceImage* Image(int i) {
  static int images[4];
  return reinterpret_cast<FaceImage*>(&images[i]);
}

// Takes a copy of the runtime's current matrix, so later matrix calls do not change it. The moves
// are elements 12, 13 and 14.
std::array<float, 16> Current() {
  std::array<float, 16> m;
  FaceCopyMatrix(m.data());
  return m;
}

// With no turn and no move, the depth argument has to be kFaceDepthShift for the result to be
// exactly the identity; it cancels the shift that the head matrix puts on depth. Tests compare the
// result with Identity() bit for bit.
void SetIdentity() { FaceSetHeadMatrix(0, 0, 0, 0, 0, 0, 0, 0, kFaceDepthShift); }

std::array<float, 16> Identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// The result is in ascending slot order, not in the order of drawing. A slot drawn twice appears
// once.
std::vector<int> DrawnSlots(const FaceContext* face) {
  std::vector<int> out;
  for (int s = 0; s < kFaceDrawItems; ++s) {
    if (face->draw_slots.drawn[s] != 0) out.push_back(s);
  }
  return out;
}

TEST_F(DrawTest, ASlotRecordedTwiceKeepsTheSecondMatrixAndState) {
  FaceContext* face = Prepare(qv::test::SampleFacePlan(), 0);
  ASSERT_NE(face, nullptr);
  FaceSetHeadMatrix(0, 0, 0, 10, 20, 30, 0.5f, 0, 0);
  // Every field differs from the second state below, so nothing of this first record could remain
  // unnoticed.
  face->draw = {0.2f, 1, 2, 3, 4, 5, 6, 7, 8};
  FaceRecordDraw(face, 40, 1);
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 45, 0, 1, 0);
  face->draw = {0.7f, -1, 0, 1, -1, 10, 20, 30, 40};
  FaceRecordDraw(face, 40, 1);
  const FaceDrawSlots& s = face->draw_slots;
  // Recording stores the matrix that is current at the call. Nothing has changed it since the
  // second record, so reading it now gives the expected value.
  const std::array<float, 16> m = Current();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.matrices[40][i], m[i]) << i;
  EXPECT_EQ(s.thresholds[40], 0.7f);
  EXPECT_EQ(s.stencil_modes[40], -1);
  EXPECT_EQ(s.blend_modes[40], 0);
  EXPECT_EQ(s.hook_modes[40], 1);
  EXPECT_EQ(s.mask_pass_modes[40], -1);
  EXPECT_EQ(s.rect_x[40], 10);
  EXPECT_EQ(s.rect_y[40], 20);
  EXPECT_EQ(s.rect_width[40], 30);
  EXPECT_EQ(s.rect_height[40], 40);
  EXPECT_EQ(DrawnSlots(face), std::vector<int>{40});
  // Out of range: nothing written, nothing broken.
  FaceRecordDraw(face, kFaceDrawItems, 1);
  FaceRecordDraw(face, -1, 1);
  EXPECT_EQ(DrawnSlots(face), std::vector<int>{40});
}

TEST_F(DrawTest, EyeQuadsRecordTheirSlotsAndSitOnTheEyePoint) {
  struct Case {
    int32_t eye, offset;
    std::vector<int> slots;
  };
  FaceContext* face = Prepare(qv::test::SampleFacePlan(), 0);
  ASSERT_NE(face, nullptr);
  FaceSetPartImage(face, 7, Image(1));
  // The slots are offset + 1 + 5 * eye + quad for quads 0, 2 and 4. Eye 1 with offset 160 gives
  // 166, 168 and 170.
  for (const Case& c : {Case{1, 0, {6, 8, 10}}, Case{1, 160, {166, 168, 170}}, Case{0, 0, {1, 3, 5}}}) {
    SCOPED_TRACE(c.offset + c.eye);
    // Drawn flags and port entries pile up from call to call, so both are cleared to make each
    // case stand alone.
    std::fill_n(face->draw_slots.drawn, kFaceDrawItems, 0);
    port.draws.clear();
    SetIdentity();
    const float gaze[3] = {0, 0, 0};
    FaceDrawEyeQuads(face, c.eye, gaze, 0.75f, c.offset);
    EXPECT_EQ(DrawnSlots(face), c.slots);
    ASSERT_EQ(port.draws.size(), 3u);
    const FaceEyeMeshes& eye = face->eye_meshes[c.eye];
    EXPECT_EQ(port.draws[0].mesh, eye.quads[0]);
    EXPECT_EQ(port.draws[1].mesh, eye.quads[2]);
    EXPECT_EQ(port.draws[2].mesh, eye.quads[4]);
    // Quad 2 lies exactly on quads 0 and 4 without a gaze; all at the
    // eye's landmark point in face screen space.
    EXPECT_EQ(port.draws[1].world, port.draws[0].world);
    EXPECT_EQ(port.draws[2].world, port.draws[0].world);
    // Model space runs 0..1 and face screen space -2..2, so a coordinate v becomes 4 * v - 2 and
    // 0.5 lands on 0. model_frame holds the eye points as x, y pairs, hence the index 2 * eye.
    EXPECT_FLOAT_EQ(port.draws[0].world[12], 4 * face->model_frame[2 * c.eye] - 2);
    EXPECT_FLOAT_EQ(port.draws[0].world[13], 4 * face->model_frame[2 * c.eye + 1] - 2);
    for (const auto& d : port.draws) EXPECT_EQ(d.tint[3], 0.75f);
    if (c.eye == 1) {
      EXPECT_EQ(port.draws[1].texture, Image(1));
    }                                  // part 7
    EXPECT_EQ(Current(), Identity());  // restored
  }
  // A gaze moves quad 2 only.
  port.draws.clear();
  SetIdentity();
  const float gaze[3] = {0.1f, -0.2f, 0.3f};
  FaceDrawEyeQuads(face, 0, gaze, 1.0f, 0);
  ASSERT_EQ(port.draws.size(), 3u);
  // The gaze is added to the position in screen units, not scaled by 4 as model coordinates are.
  // Its third number moves the quad in depth.
  EXPECT_FLOAT_EQ(port.draws[1].world[12], port.draws[0].world[12] + 0.1f);
  EXPECT_FLOAT_EQ(port.draws[1].world[13], port.draws[0].world[13] - 0.2f);
  EXPECT_FLOAT_EQ(port.draws[1].world[14], port.draws[0].world[14] + 0.3f);
  EXPECT_EQ(port.draws[2].world, port.draws[0].world);
}

TEST_F(DrawTest, MaskResetCallsTheHookInOrderAndCoversTheFace) {
  FaceContext* face = Prepare(qv::test::SampleFacePlan(), 0);
  ASSERT_NE(face, nullptr);
  face->output_rect[0] = 3;
  face->output_rect[1] = 4;
  face->output_rect[2] = 300;
  face->output_rect[3] = 200;
  // Builds the matrix that the reset is expected to use, with no turn and a depth of -7, only to
  // read it back for the comparisons below.
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 0, 0, 0, -7.0f);
  const std::array<float, 16> reset = Current();
  // A different matrix is current on entry, so the last check can tell a restored matrix from one
  // left over from the reset.
  FaceSetHeadMatrix(0, 0, 0, 10, 0, 0, 0, 0, 0);
  const std::array<float, 16> before = Current();
  FaceDrawMaskReset(face);

  // The port keeps the mask arguments as four 32-bit words, so the matrix floats in them are
  // compared by bit pattern.
  auto bits = [](float f) { return std::bit_cast<int32_t>(f); };
  const std::array<int32_t, 4> first_row = {bits(reset[0]), bits(reset[1]), bits(reset[2]), bits(reset[3])};
  // Two calls in mode 2 carry the region and the first matrix row. They are followed by mode -1
  // with the output rectangle and mode 0 with the matrix row again.
  ASSERT_EQ(port.masks.size(), 4u);
  EXPECT_EQ(port.masks[0].mode, 2);
  EXPECT_EQ(port.masks[0].words, (std::array<int32_t, 4>{0, 0, 512, 512}));
  EXPECT_EQ(port.masks[1].mode, 2);
  EXPECT_EQ(port.masks[1].words, first_row);
  EXPECT_EQ(port.masks[2].mode, -1);
  EXPECT_EQ(port.masks[2].words, (std::array<int32_t, 4>{3, 4, 300, 200}));
  EXPECT_EQ(port.masks[3].mode, 0);
  EXPECT_EQ(port.masks[3].words, first_row);

  EXPECT_EQ(DrawnSlots(face), std::vector<int>{176});
  const FaceDrawSlots& s = face->draw_slots;
  EXPECT_EQ(s.mask_pass_modes[176], 2);
  EXPECT_EQ(s.hook_modes[176], 2);
  // The slot record keeps the output size with its origin at 0, while the first mask call above
  // names 512 x 512.
  EXPECT_EQ(s.rect_width[176], 300);
  EXPECT_EQ(s.rect_height[176], 200);
  EXPECT_EQ(s.rect_x[176], 0);
  EXPECT_EQ(s.matrices[176][14], reset[14]);
  ASSERT_EQ(port.draws.size(), 1u);
  EXPECT_EQ(port.draws[0].mesh, face->texture_quad);
  // The quad spans -2..2 on both axes, the whole of face screen space. Its corners run top left,
  // top right, bottom left, bottom right.
  EXPECT_EQ(port.draws[0].xyz, (std::vector<float>{-2, 2, 0, 2, 2, 0, -2, -2, 0, 2, -2, 0}));
  EXPECT_EQ(port.draws[0].tint, (std::array<float, 4>{1, 1, 1, 1}));
  // The state ends at the output rectangle, no mask pass, hook mode 0.
  EXPECT_EQ(face->draw.mask_pass_mode, -1);
  EXPECT_EQ(face->draw.hook_mode, 0);
  EXPECT_EQ(face->draw.mask_x, 3);
  EXPECT_EQ(Current(), before);
}

TEST(FaceSumLayerWeights, EasesOnlyModeOneLayersAndWeightsTheSum) {
  // Zeroed first, so layer 1 keeps ease mode 0 and its value passes through unchanged.
  FaceDeformLayer layers[3] = {};
  layers[0].weight = 2.0f;
  layers[0].ease_mode = 1;
  layers[1].weight = 0.5f;
  layers[2].weight = 1.0f;
  layers[2].ease_mode = 1;
  const float values[3] = {0.25f, 0.25f, 0.5f};
  float eased[3] = {-1, -1, -1};
  float mouth = -1;
  FaceSumLayerWeights(layers, &mouth, values, 0, eased);
  // A count of 0 still writes the sum, replacing the -1 with 0; only the eased values are left
  // alone.
  EXPECT_EQ(mouth, 0.0f);
  EXPECT_EQ(eased[0], -1.0f);  // nothing written

  FaceSumLayerWeights(layers, &mouth, values, 3, eased);
  // At 0.25 the curve must differ from a straight line, or the next two checks could not tell an
  // eased layer from a plain one.
  ASSERT_NE(FaceEase(0.25f), 0.25f);
  EXPECT_EQ(eased[0], FaceEase(0.25f));
  EXPECT_EQ(eased[1], 0.25f);
  // Layer 2 is eased as well, but 0.5 is a fixed point of the curve.
  EXPECT_FLOAT_EQ(eased[2], 0.5f);
  EXPECT_FLOAT_EQ(mouth, FaceEase(0.25f) * 2.0f + 0.25f * 0.5f + FaceEase(0.5f));
}

// The key's listed vertices as the drawer should place them: under the
// matrix m by torso weight x head follow.
std::vector<float> Expected(FaceContext* face, int32_t key, const std::array<float, 16>& m, float zoff,
                            float hw) {
  int32_t n = 0;
  const float* p = FaceFindParamMesh(face, key, &n);
  const float* depth = FaceFindParamDepths(face, key);
  const float* torso = FaceFindParamWeights(face, key);
  std::vector<float> out;
  for (int32_t u = 0; u < n; ++u) {
    // Positions go from model space to screen space by 4 * v - 2; the depth is taken as it is.
    const float x = 4 * p[3 * u] - 2, y = 4 * p[3 * u + 1] - 2, z = depth[u];
    // The share of the head's movement that this vertex takes. A torso weight of 0.5 and a head
    // follow of 0.6 give 0.3, so 0.7 of the unmoved position remains.
    const float c = torso[u] * hw;
    float q[3];
    // The point is a row vector, so each result axis reads one column of the matrix and adds the
    // move from elements 12 to 14.
    for (int k = 0; k < 3; ++k) q[k] = x * m[k] + y * m[4 + k] + z * m[8 + k] + m[12 + k];
    // The moved and the resting position are blended by c. The resting depth needs kFaceDepthShift
    // taken off because the head matrix already contains that shift; without it the two parts
    // would lie on different planes. zoff is added once, outside the blend.
    out.insert(out.end(), {c * q[0] + (1 - c) * x, c * q[1] + (1 - c) * y,
                           zoff + c * q[2] + (1 - c) * (z - kFaceDepthShift)});
  }
  return out;
}

TEST_F(DrawTest, ParameterMeshFollowsTheHeadByTorsoWeightTimesHeadFollow) {
  struct Case {
    float torso, head_follow;
  };
  FaceContext* face = Prepare(qv::test::WithVertexIds(qv::test::SampleFacePlan()), 0);
  ASSERT_NE(face, nullptr);
  // With stencil masking on, the base face is drawn once. With it off, a mask pass would add a
  // second draw and the count below would fail.
  face->stencil_masking = 1;
  int32_t n = 0;
  const float* p = FaceFindParamMesh(face, 0, &n);
  float* depth = FaceFindParamDepths(face, 0);
  float* torso = FaceFindParamWeights(face, 0);
  ASSERT_NE(torso, nullptr);
  // Depths run from 0 to 0.06 and repeat every seven vertices, so neighbours differ and a wrong
  // vertex index shows in the result.
  for (int32_t u = 0; u < n; ++u) depth[u] = 0.01f * static_cast<float>(u % 7);
  // The first two cases reach a product of 0 from either factor, the third follows the head fully,
  // and the last gives 0.3.
  for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{1, 1}, Case{0.5f, 0.6f}}) {
    SCOPED_TRACE(testing::Message() << c.torso << " " << c.head_follow);
    for (int32_t u = 0; u < n; ++u) torso[u] = c.torso;
    port.draws.clear();
    FaceSetHeadMatrix(0.1f, 0.2f, 0.3f, 25, -40, 15, 0.2f, 0.1f, 0.5f);
    const std::array<float, 16> head = Current();
    FaceDrawParameterMesh(0, face, Image(0), 0.25f, c.head_follow, 0.8f, 2, nullptr);
    ASSERT_EQ(port.draws.size(), 1u);
    const std::vector<float>& xyz = port.draws[0].xyz;
    const std::vector<float> expected = Expected(face, 0, head, 0.25f, c.head_follow);
    ASSERT_EQ(xyz.size(), expected.size());
    for (size_t i = 0; i < xyz.size(); ++i) EXPECT_NEAR(xyz[i], expected[i], 1e-5f) << i;
    if (c.torso * c.head_follow == 0) {
      // Exactly at the face screen position, on the shifted plane.
      for (int32_t u = 0; u < n; ++u) {
        // Compared exactly, not within a tolerance: with a product of 0 the head matrix must leave
        // no rounding trace.
        EXPECT_EQ(xyz[3 * u], 4 * p[3 * u] - 2);
        EXPECT_EQ(xyz[3 * u + 2], 0.25f + depth[u] - kFaceDepthShift);
      }
    }
    EXPECT_EQ(port.draws[0].world, Identity());  // key 0: no channels
    EXPECT_TRUE(port.draws[0].if_textured);
    EXPECT_EQ(port.draws[0].tint[3], 0.8f);
    EXPECT_EQ(port.draws[0].texture, Image(0));
    EXPECT_EQ(face->draw_slots.drawn[2], 1);
    EXPECT_EQ(Current(), head);
  }
}

TEST_F(DrawTest, MotionChannelsMoveOnlyKeysAboveTwoAndOnlyWhenOneMatches) {
  struct Case {
    int32_t key;
    int32_t channel_key;
    float eased;
    bool identity;
  };
  // Only the first row has everything needed: a key above two, a channel naming that key and a
  // layer value above 0. Each other row takes one of these away and must leave the matrix at the
  // identity.
  for (const Case& c :
       {Case{3, 3, 1.0f, false}, Case{3, 4, 1.0f, true}, Case{3, 3, 0.0f, true}, Case{0, 0, 1.0f, true}}) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.channel_key << " " << c.eased);
    port.draws.clear();
    // A fresh face for each row, since the channel is edited in place; it is released at the end
    // of the round.
    FaceContext* face = Prepare(qv::test::WithVertexIds(qv::test::SampleFacePlan()), 0);
    ASSERT_NE(face, nullptr);
    face->stencil_masking = 1;
    // Were layer motion off, the rows expecting the identity would pass without testing their own
    // condition.
    ASSERT_EQ(face->layer_motion_on, 1);
    // Neither the first layer nor the first channel, so the search has to go through all of them
    // to find the key.
    FaceMotionChannel& ch = face->layer_motions[5].channels[2];
    ch.target_key = c.channel_key;
    ch.rotation[2] = 30.0f;
    ch.move_x = 0.6f;
    std::vector<float> eased(face->layer_count, 0.0f);
    eased[5] = c.eased;
    FaceSetHeadMatrix(0, 0, 0, 0, 0, 10, 0, 0, 0);
    const std::array<float, 16> head = Current();
    port.draws.clear();
    FaceDrawParameterMesh(c.key, face, Image(0), 0, 1, 1, 30, eased.data());
    ASSERT_EQ(port.draws.size(), 1u);
    if (c.identity) {
      EXPECT_EQ(port.draws[0].world, Identity());
    } else {
      // Turned 30 degrees about the screen axis and moved by 4 x 0.1.
      EXPECT_NEAR(port.draws[0].world[0], std::cos(30 * 3.1415927f / 180), 1e-5f);
      EXPECT_NE(port.draws[0].world[12], 0.0f);
    }
    EXPECT_EQ(Current(), head);
    // The flat form never uses channels.
    port.draws.clear();
    // This form takes no eased layer values at all, so the same channel cannot reach it.
    FaceDrawParameterMeshFlat(c.key, face, Image(0), 0, 1, 1, 31);
    ASSERT_EQ(port.draws.size(), 1u);
    EXPECT_EQ(port.draws[0].world, Identity());
    Release(face);
  }
}

TEST_F(DrawTest, BaseFaceMaskPassRunsOnlyWithStencilMaskingOff) {
  FaceContext* face = Prepare(qv::test::WithVertexIds(qv::test::SampleFacePlan()), 0);
  ASSERT_NE(face, nullptr);
  face->output_rect[2] = 64;
  face->output_rect[3] = 32;
  SetIdentity();
  face->stencil_masking = 0;
  FaceDrawParameterMesh(0, face, Image(0), 0, 1, 1, 2, nullptr);
  ASSERT_EQ(port.draws.size(), 2u);
  EXPECT_EQ(port.draws[1].mesh, port.draws[0].mesh);
  // The same mesh goes out twice: first in the slot passed in, 2, then in the fixed slot 175 for
  // the mask pass.
  EXPECT_EQ(DrawnSlots(face), (std::vector<int>{2, 175}));
  EXPECT_EQ(face->draw_slots.hook_modes[175], 1);
  EXPECT_EQ(face->draw_slots.mask_pass_modes[175], 1);
  EXPECT_EQ(face->draw_slots.rect_width[175], 64);
  // Two calls in mode 1 carry the region and the matrix, the third ends the pass with mode -1, and
  // the last has no region. The region has its origin at 0 and the output size, 64 x 32.
  ASSERT_EQ(port.masks.size(), 4u);
  EXPECT_EQ(port.masks[0].mode, 1);
  EXPECT_EQ(port.masks[0].words, (std::array<int32_t, 4>{0, 0, 64, 32}));
  EXPECT_EQ(port.masks[1].mode, 1);
  EXPECT_EQ(port.masks[2].mode, -1);
  EXPECT_FALSE(port.masks[3].has_region);
  EXPECT_EQ(face->draw.mask_pass_mode, -1);
  EXPECT_EQ(face->draw.hook_mode, 0);

  // The port keeps adding to its lists, so they are emptied before the second run is counted.
  port.draws.clear();
  port.masks.clear();
  face->stencil_masking = 1;
  FaceDrawParameterMesh(0, face, Image(0), 0, 1, 1, 2, nullptr);
  EXPECT_EQ(port.draws.size(), 1u);
  EXPECT_TRUE(port.masks.empty());
}

TEST_F(DrawTest, MissingMeshOrTextureDrawsAndRecordsNothing) {
  FaceContext* face = Prepare(qv::test::WithVertexIds(qv::test::SampleFacePlan()), 0);
  ASSERT_NE(face, nullptr);
  const float size[2] = {1, 1};
  FaceDrawParameterMesh(0, face, nullptr, 0, 1, 1, 2, nullptr);
  FaceDrawParameterMesh(9, face, Image(0), 0, 1, 1, 2, nullptr);  // no such key
  face->param_meshes[3] = nullptr;                                // its mesh failed
  FaceDrawParameterMesh(3, face, Image(0), 0, 1, 1, 2, nullptr);
  FaceDrawParameterMeshFlat(3, face, Image(0), 0, 1, 1, 2);
  FaceDrawSubMesh(face, nullptr, 1);
  FaceDrawEyeBoxMesh(face, 0, nullptr, 1);
  FaceDrawAnchorGrid(size, face, 3, nullptr, 0, 0, 0, 1);
  // Seven calls, each lacking a texture or a mesh. The slot must stay unmarked too, or a reader of
  // the records would take it for drawn.
  EXPECT_TRUE(port.draws.empty());
  EXPECT_TRUE(DrawnSlots(face).empty());
}

TEST_F(DrawTest, EyeballTintsWithTheDefaultRingColourWhenTheSecondColourIsBlack) {
  struct Case {
    std::array<float, 4> second;
    std::array<float, 3> ring;
  };
  FaceContext* face = Prepare(qv::test::SampleFacePlan(), 0);
  ASSERT_NE(face, nullptr);
  // Black is judged by the three colour values alone: the fourth is 0.5 in both rows, and the
  // default colour still replaces the first.
  for (const Case& c : {Case{{0, 0, 0, 0.5f}, {0.31372f, 0.15686f, 0.03921f}},
                        Case{{0.2f, 0.4f, 0.6f, 0.5f}, {0.2f, 0.4f, 0.6f}}}) {
    SCOPED_TRACE(c.second[0]);
    std::copy(c.second.begin(), c.second.end(), face->block.eyes[1].second_colour);
    face->block.eyes[1].iris[0] = 0.9f;
    port.draws.clear();
    std::fill_n(face->draw_slots.drawn, kFaceDrawItems, 0);
    SetIdentity();
    const float gaze[3] = {0, 0, 0}, rotation[3] = {0, 0, 0};
    FaceDrawEyeball(face, 1, gaze, rotation, 0.6f);
    ASSERT_EQ(port.draws.size(), 5u);
    // 12750 is 50 * 255, so a brightness of 50 makes b equal to 1 / 255, and the first tint
    // becomes 105, 100, 95 on a 0..255 scale.
    const float b = face->block.tail[kFaceTailBrightness1] / 12750.0f;
    EXPECT_EQ(port.draws[0].tint, (std::array<float, 4>{105 * b, 100 * b, 95 * b, 0.6f}));
    for (int k = 0; k < 3; ++k) {
      // The two ring quads take the same colour at different strengths: a red of 0.2 gives 0.1 on
      // the second draw and 0.06 on the fourth.
      EXPECT_FLOAT_EQ(port.draws[1].tint[k], c.ring[k] * 0.5f);
      EXPECT_FLOAT_EQ(port.draws[3].tint[k], c.ring[k] * 0.3f);
    }
    EXPECT_EQ(port.draws[1].tint[3], 1.0f);
    EXPECT_EQ(port.draws[2].tint[0], 0.9f);
    EXPECT_EQ(port.draws[4].tint[3], 200 * b);
    // Quad 3 is the square scaled by the second colour's fourth value.
    const float s = 8 * face->block.tail[kFaceTailBulge1];
    EXPECT_FLOAT_EQ(port.draws[1].xyz[0], -s);
    EXPECT_FLOAT_EQ(port.draws[3].xyz[0], -s * 0.5f);
    // All five quads of eye 1 are drawn, unlike FaceDrawEyeQuads, which leaves out quads 1 and 3.
    EXPECT_EQ(DrawnSlots(face), (std::vector<int>{6, 7, 8, 9, 10}));
    EXPECT_EQ(Current(), Identity());
  }
}

TEST_F(DrawTest, AnchorGridSpansItsSizeAboutTheThirdAnchor) {
  struct Case {
    int32_t which;
    // A pointer to a member, so that each row can name the grid field it expects; it is read from
    // the face with ->* below.
    Anim2DMesh* FaceContext::*mesh;
    int slot;
  };
  FaceContext* face = Prepare(qv::test::SampleFacePlan(), 0);
  ASSERT_NE(face, nullptr);
  // Part 3 over the whole model square: the grid is the W x H rectangle
  // centred on the anchor (moved by the y offset).
  face->parts[3].model_rect[0] = face->parts[3].model_rect[1] = 0;
  face->parts[3].model_rect[2] = face->parts[3].model_rect[3] = 1;
  face->part_states[3] = 0;
  // The anchor is stored in model space and turned into screen space by 4 * v - 2, the space in
  // which the grid's size and offset are given.
  const float ax = 4 * face->block.tail[kFaceTailAnchor2X] - 2,
              ay = 4 * face->block.tail[kFaceTailAnchor2Y] - 2;
  const float size[2] = {0.8f, 0.4f};
  // The selector picks the grid mesh and the slot, 0 for slot 18 and 1 for slot 17. Both rows take
  // the rectangle of part 3, so the positions must agree.
  for (const Case& c : {Case{0, &FaceContext::part3_grid, 18}, Case{1, &FaceContext::part4_grid, 17}}) {
    port.draws.clear();
    FaceDrawAnchorGrid(size, face, 3, Image(2), 0.1f, 0.5f, c.which, 0.7f);
    ASSERT_EQ(port.draws.size(), 1u);
    const qv::test::FakeDraw& d = port.draws[0];
    EXPECT_EQ(d.mesh, face->*c.mesh);
    // Nine columns by five rows make 45 vertices of three floats. The last vertex is therefore 44,
    // at row 4 and column 8.
    ASSERT_EQ(d.xyz.size(), 3u * 45);
    EXPECT_NEAR(d.xyz[0], ax - 0.4f, 1e-5f);  // row 0, column 0: top left
    // Row 0 is the top: half the height of 0.4 above the anchor, plus the y offset of 0.1.
    EXPECT_NEAR(d.xyz[1], ay + 0.2f + 0.1f, 1e-5f);
    EXPECT_NEAR(d.xyz[3 * 44], ax + 0.4f, 1e-5f);  // row 4, column 8: bottom right
    EXPECT_NEAR(d.xyz[3 * 44 + 1], ay - 0.2f + 0.1f, 1e-5f);
    // x / 4 + 0.5 undoes 4 * v - 2, because the base depth is sampled in model space. The z offset
    // of 0.5 comes on top.
    EXPECT_NEAR(d.xyz[2], FaceSampleBaseDepth(face, d.xyz[0] / 4 + 0.5f, d.xyz[1] / 4 + 0.5f) + 0.5f, 1e-6f);
    EXPECT_EQ(d.tint[3], 0.7f);
    EXPECT_EQ(face->draw_slots.drawn[c.slot], 1);
  }
}

TEST_F(DrawTest, PartOneSubMeshTakesTheImplicitTargetsPositions) {
  FaceContext* face = Prepare(qv::test::SampleFacePlan(), 0);
  ASSERT_NE(face, nullptr);
  ASSERT_NE(face->part1_mesh, nullptr);
  int32_t n = 0;
  float* p = FaceFindParamMesh(face, 131, &n);
  ASSERT_NE(p, nullptr);
  // If both keys shared one buffer, the shift below would move the base mesh too, and the test
  // could not tell which of them was read.
  ASSERT_NE(p, FaceFindParamMesh(face, 0, nullptr));  // a buffer of its own
  for (int32_t v = 0; v < n; ++v) p[3 * v] += 0.01f;  // the implicit target moved right
  FaceDrawSubMesh(face, Image(3), 0.5f);
  ASSERT_EQ(port.draws.size(), 1u);
  const qv::test::FakeDraw& d = port.draws[0];
  const int32_t* r = face->part1_range;
  // The range holds first and last column, then first and last row, both ends included, hence the
  // + 1. A mesh with n columns of cells has n + 1 vertices in a row, which is the stride.
  const int32_t stride = face->meshes[0].columns + 1, columns = r[1] - r[0] + 1;
  ASSERT_EQ(d.xyz.size(), 3u * columns * (r[3] - r[2] + 1));
  for (int32_t k = 0; k < columns * (r[3] - r[2] + 1); ++k) {
    // Turns the index within the sub-mesh into one in the full mesh. With the range 2..4 by 1..3,
    // there are 3 columns and k = 4 is row 1 + 1 = 2 and column 2 + 1 = 3, so v = 2 * stride + 3.
    const int32_t v = (r[2] + k / columns) * stride + r[0] + k % columns;
    EXPECT_EQ(d.xyz[3 * k], 4 * p[3 * v] - 2) << k;
    EXPECT_EQ(d.xyz[3 * k + 1], 4 * p[3 * v + 1] - 2) << k;
  }
  EXPECT_EQ(face->draw_slots.drawn[0], 1);
  EXPECT_EQ(d.tint[3], 0.5f);
}

TEST_F(DrawTest, FollowingTheBaseMeshIsBilinearAndExtrapolatesOutsideTheSquare) {
  FaceContext* face = Prepare(qv::test::SampleFacePlan(), 0);
  ASSERT_NE(face, nullptr);
  // An affine deformation of the base mesh: bilinear cells reproduce it
  // exactly, inside and (extrapolated from the border cells) outside.
  int32_t n = 0;
  float* p = FaceFindParamMesh(face, 0, &n);
  const float* rest = FaceFindParamRestPositions(face, 0, &n);
  // Depth depends on x and y as well, so all three outputs have an exact expected value at every
  // point.
  auto moved = [](float x, float y) {
    return std::array<float, 3>{1.1f * x + 0.05f, 0.9f * y - 0.02f, 2 * x + 3 * y};
  };
  for (int32_t v = 0; v < n; ++v) {
    // Rest positions have two floats per vertex and the deformed mesh three, hence the different
    // steps.
    const auto m = moved(rest[2 * v], rest[2 * v + 1]);
    std::copy(m.begin(), m.end(), p + 3 * v);
  }
  // Points are x, y, z triples changed in place. The depth of 9 on entry is only a filler that
  // must be replaced by the depth of the base mesh.
  std::vector<float> points = {0.33f, 0.61f, 9, 1.2f, 0.5f, 9, -0.1f, 1.3f, 9, 0.34f, 0.62f, 9};
  FaceFollowBaseMesh(face, points.data(), 4);
  const float in[4][2] = {{0.33f, 0.61f}, {1.2f, 0.5f}, {-0.1f, 1.3f}, {0.34f, 0.62f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // For the point (1.2, 0.5), outside the square, the deformation gives 1.37, 0.43 and 3.9.
    // Clamping it to the border would give an x of 1.15 instead.
    const auto m = moved(in[i][0], in[i][1]);
    EXPECT_NEAR(points[3 * i], m[0], 1e-5f);
    EXPECT_NEAR(points[3 * i + 1], m[1], 1e-5f);
    EXPECT_NEAR(points[3 * i + 2], m[2], 1e-5f);
  }
}

}  // namespace
