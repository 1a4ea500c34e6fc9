// Per-frame deformation over the writer's sample face: the active-weight
// threshold, the layer masks per slot, the eye bulges on the base face
// only, and frames that never accumulate.
#include "face2d/runtime/face_deform.h"

#include <gtest/gtest.h>

#include <vector>

#include "face2d/runtime/face_pose.h"
#include "face2d/runtime/prepared_face.h"

namespace {

using qv::test::FaceModelPlan;

using DeformTest = qv::test::PreparedFaceTest;

constexpr int kStride = 9;  // the sample face's 8 x 8 base mesh

// The sample face whose layer 0 pushes everything near the face's centre
// right (mask bit 0), as layer 5 pushes the area below the mouth down.
FaceModelPlan PushPlan() {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  qv::test::FaceControlPointPlan& point = plan.layers[0].points[0];
  point.mask = 1;
  point.centre_x = point.centre_y = 0.5f;
  point.move_x = 0.04f;
  point.radius_x = point.radius_y = 1.0f;
  return qv::test::WithVertexIds(plan);
}

std::vector<float> Xy(FaceContext* face, int32_t key) {
  int32_t n = 0;
  const float* p = FaceFindParamMesh(face, key, &n);
  std::vector<float> out;
  for (int32_t v = 0; v < n; ++v) out.insert(out.end(), {p[3 * v], p[3 * v + 1]});
  return out;
}

std::vector<float> Rest(FaceContext* face, int32_t key) {
  int32_t n = 0;
  const float* r = FaceFindParamRestPositions(face, key, &n);
  return {r, r + 2 * n};
}

// The base face's rest positions plus both bulges.
std::vector<float> Bulged(FaceContext* face, int32_t key) {
  std::vector<float> out = Rest(face, key);
  for (int e = 0; e < 2; ++e) {
    FaceBulgeEllipse ellipse;
    FaceMakeBulgeEllipse(&ellipse, face->pose.gaze[e], face->block.lists[1 + e],
                         face->block.tail[kFaceTailBulge0 + e]);
    for (size_t v = 0; v < out.size() / 2; ++v) {
      const std::vector<float> rest = Rest(face, key);
      const float w = FaceBulgeWeight(ellipse, rest[2 * v], rest[2 * v + 1]);
      out[2 * v] += w * ellipse.push_x;
      out[2 * v + 1] += w * ellipse.push_y;
    }
  }
  return out;
}

TEST_F(DeformTest, ZeroWeightsRestoreTheRestPoseWithTheBulges) {
  FaceContext* face = Prepare(PushPlan(), 0);
  ASSERT_NE(face, nullptr);
  std::vector<float> weights(face->layer_count, 1.0f);
  FaceDeformParameterMeshes(weights.data(), face);
  ASSERT_NE(Xy(face, 0), Rest(face, 0));

  std::fill(weights.begin(), weights.end(), 0.0f);
  FaceDeformParameterMeshes(weights.data(), face);
  EXPECT_EQ(Xy(face, 0), Rest(face, 0));
  EXPECT_EQ(Xy(face, 3), Rest(face, 3));

  // A gaze offset bulges the base face near the eyes (key 0) and never a
  // key of 2 or above, though key 3's mesh lies over the eyes too.
  const float gaze[2] = {0.1f, -0.05f};
  FaceSetGaze(face, 0, gaze);
  FaceSetGaze(face, 1, gaze);
  FaceDeformParameterMeshes(weights.data(), face);
  EXPECT_EQ(Xy(face, 0), Bulged(face, 0));
  EXPECT_NE(Xy(face, 0), Rest(face, 0));
  EXPECT_EQ(Xy(face, 3), Rest(face, 3));
}

TEST_F(DeformTest, LayersActFromAWeightOfOneHundredth) {
  struct Case {
    float weight;
    bool moves;
  };
  FaceContext* face = Prepare(PushPlan(), 0);
  ASSERT_NE(face, nullptr);
  const int centre = 4 * kStride + 4;
  const float push = FaceKeyDisplacement(face, 0, nullptr)[2 * centre * face->layer_count];
  ASSERT_GT(push, 0.0f);
  for (const Case& c : {Case{0.01f, true}, Case{0.0099f, false}, Case{0.5f, true}}) {
    SCOPED_TRACE(c.weight);
    std::vector<float> weights(face->layer_count, 0.0f);
    weights[0] = c.weight;
    FaceDeformParameterMeshes(weights.data(), face);
    const float x = Xy(face, 0)[2 * centre];
    EXPECT_EQ(x, c.moves ? 0.5f + c.weight * push : 0.5f);
  }
}

TEST_F(DeformTest, AMaskedLayerLeavesItsSlotAloneAndUncoveredSlotsTakeEveryLayer) {
  // The sample's one mask covers key 0's slot and switches layers 5..7
  // off; key 3's slot has no mask.
  FaceModelPlan plan = qv::test::WithVertexIds(qv::test::SampleFacePlan());
  plan.layers[5].points[0].radius_x = plan.layers[5].points[0].radius_y = 1.0f;
  FaceContext* face = Prepare(plan, 0);
  ASSERT_NE(face, nullptr);
  std::vector<float> weights(face->layer_count, 0.0f);
  weights[5] = 1.0f;
  FaceDeformParameterMeshes(weights.data(), face);
  EXPECT_EQ(Xy(face, 0), Rest(face, 0));
  const int below_mouth = 6 * kStride + 4;  // (0.5, 0.25)
  EXPECT_LT(Xy(face, 3)[2 * below_mouth + 1], 0.25f);
}

TEST_F(DeformTest, FramesNeverAccumulate) {
  FaceContext* face = Prepare(PushPlan(), 0);
  ASSERT_NE(face, nullptr);
  const float gaze[2] = {0.1f, 0.1f};
  FaceSetGaze(face, 0, gaze);
  std::vector<float> weights(face->layer_count, 0.3f);
  FaceDeformParameterMeshes(weights.data(), face);
  const std::vector<float> first = Xy(face, 0);
  FaceDeformParameterMeshes(weights.data(), face);
  EXPECT_EQ(Xy(face, 0), first);
  std::vector<float> other(face->layer_count, 0.9f);
  FaceDeformParameterMeshes(other.data(), face);
  FaceDeformParameterMeshes(weights.data(), face);
  EXPECT_EQ(Xy(face, 0), first);
}

TEST_F(DeformTest, DefaultMeshesRestWithBulgesAndMoveWithTheirTables) {
  FaceModelPlan plan = PushPlan();
  plan.params.clear();
  plan.masks.clear();
  FaceContext* face = Prepare(plan, 0);
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->param_count, 0);
  // Preparation left all three at rest (no gaze yet).
  for (int32_t key : {0, 131, 2}) EXPECT_EQ(Xy(face, key), Rest(face, key)) << key;

  const float gaze[2] = {-0.1f, 0.05f};
  FaceSetGaze(face, 1, gaze);
  std::vector<float> weights(face->layer_count, 0.0f);
  FaceDeformDefaultMeshes(weights.data(), face);
  for (int32_t key : {0, 131, 2}) {
    EXPECT_EQ(Xy(face, key), Bulged(face, key)) << key;
    EXPECT_NE(Xy(face, key), Rest(face, key)) << key;
  }
  // Layer 0 moves key 0 (bit 0) only: tables 1 and 2 use bits 1 and 2.
  weights[0] = 1.0f;
  FaceDeformDefaultMeshes(weights.data(), face);
  const int centre = 4 * kStride + 4;
  EXPECT_GT(Xy(face, 0)[2 * centre], 0.5f);
  EXPECT_EQ(Xy(face, 2)[2 * centre], 0.5f);
}

TEST(BulgeWeight, FallsToZeroAtATenthOfTheRadius) {
  FaceBulgeEllipse e{0.5f, 0.5f, 0, 0, 26.0f * 0.02f, 26.0f * 0.02f, 0};
  const float edge = 2.6f * 0.02f;
  struct Case {
    float dx, dy;
    float low, high;
  };
  const Case cases[] = {
      {0, 0, 0.4f, 0.4f},        {edge * 0.999f, 0, 1e-6f, 0.05f},         {edge * 1.001f, 0, 0, 0},
      {0, -edge * 1.001f, 0, 0}, {edge * 0.5f, edge * 0.5f, 0.05f, 0.35f},
  };
  for (const Case& c : cases) {
    const float w = FaceBulgeWeight(e, 0.5f + c.dx, 0.5f + c.dy);
    EXPECT_GE(w, c.low) << c.dx << " " << c.dy;
    EXPECT_LE(w, c.high) << c.dx << " " << c.dy;
  }
  // An eye of no bulge factor bulges nothing, not even at its centre.
  const FaceBulgeEllipse none{0.5f, 0.5f, 1, 1, 0, 0, 0};
  EXPECT_EQ(FaceBulgeWeight(none, 0.5f, 0.5f), 0.0f);
  EXPECT_EQ(FaceBulgeWeight(none, 0.6f, 0.5f), 0.0f);
}

TEST(BulgeEllipse, CentresBetweenCornersAndLids) {
  FacePointList contour{};
  contour.count = 6;
  const float points[6][2] = {{0.1f, 0.5f}, {0.2f, 0.6f}, {0.3f, 0.62f},
                              {0.5f, 0.4f}, {0.3f, 0.4f}, {0.2f, 0.42f}};
  for (int i = 0; i < 6; ++i) {
    contour.points[i][0] = points[i][0];
    contour.points[i][1] = points[i][1];
  }
  const float gaze[2] = {0.1f, -0.2f};
  FaceBulgeEllipse e;
  FaceMakeBulgeEllipse(&e, gaze, contour, 0.5f);
  EXPECT_FLOAT_EQ(e.centre_x, 0.3f);
  EXPECT_FLOAT_EQ(e.centre_y, 0.51f);
  EXPECT_FLOAT_EQ(e.push_x, 0.03f);
  EXPECT_FLOAT_EQ(e.push_y, -0.06f);
  EXPECT_FLOAT_EQ(e.radius_x, 13.0f);
  EXPECT_FLOAT_EQ(e.radius_y, 13.0f);
}

}  // namespace
