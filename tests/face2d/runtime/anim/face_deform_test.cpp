// Per-frame deformation over the writer's sample face: the active-weight
// threshold, the layer masks per slot, the eye bulges on the base face
// only, and frames that never accumulate.
#include "face2d/runtime/anim/face_deform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "face2d/runtime/anim/face_pose.h"
#include "face2d/runtime/model/face_anim_text.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/prepared_face.h"
#include "support/face_text_writer.h"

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

// Bit patterns, so that -0 differs from +0.
uint32_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// One mesh the deformers write, summed the plain way: vertex by vertex,
// its rest position, then the active layers (weight at least 0.01 and, on
// a slot its mask covers, let through by the mask) in the deformers'
// order (rising layer number, falling on a masked slot), then both
// bulges on the bulged keys.
struct PlainMesh {
  int32_t key;
  std::vector<float> xy;  // per vertex; untouched vertices keep the buffer's values
};

std::vector<PlainMesh> PlainDeform(FaceContext* face, const std::vector<float>& weights, bool parameters) {
  std::vector<int32_t> keys;
  if (!parameters) {
    keys = {0, 131, 2};
  } else {
    std::vector<bool> done(256, false);
    for (int32_t t = 0; t < FaceTargetCount(face); ++t) {
      const int32_t key = FaceTargetKey(face, t);
      if (key == 1 && face->version <= 32) continue;
      const uint8_t slot = face->position_slots.key_map[key];
      if (slot == kFaceNoSlot || done[slot]) continue;
      done[slot] = true;
      keys.push_back(key);
    }
  }
  FaceBulgeEllipse eyes[2];
  for (int e = 0; e < 2; ++e) {
    FaceMakeBulgeEllipse(&eyes[e], face->pose.gaze[e], face->block.lists[1 + e],
                         face->block.tail[kFaceTailBulge0 + e]);
  }
  const int32_t layers = face->layer_count;
  std::vector<PlainMesh> out;
  for (int32_t key : keys) {
    int32_t rest_count = 0, id_count = 0, slot = -1;
    const float* rest = FaceFindParamRestPositions(face, key, &rest_count);
    const uint16_t* ids = FaceFindParamVertexList(face, key, &id_count);
    const float* table = FaceKeyDisplacement(face, key, &slot);
    const float* positions = FaceFindParamMesh(face, key, nullptr);
    PlainMesh mesh{key, Xy(face, key)};
    if (rest == nullptr || ids == nullptr || positions == nullptr) continue;
    const bool masked = parameters && face->mask_count > 0 && slot >= 0 && slot < face->mask_count;
    std::vector<int32_t> order;
    for (int32_t k = 0; k < layers; ++k) {
      if (weights[k] >= 0.01f && (!masked || face->masks[slot][k] == 1)) order.push_back(k);
    }
    if (masked) std::reverse(order.begin(), order.end());
    const bool bulged = !parameters || key == 0 || key == 1;
    for (int32_t i = 0; i < id_count; ++i) {
      const int32_t v = ids[i];
      if (v >= rest_count || 2 * v + 1 >= static_cast<int32_t>(mesh.xy.size())) continue;
      float x = rest[2 * v], y = rest[2 * v + 1];
      for (int32_t k : order) {
        x += weights[k] * table[(int64_t{v} * layers + k) * 2];
        y += weights[k] * table[(int64_t{v} * layers + k) * 2 + 1];
      }
      if (bulged) {
        for (const FaceBulgeEllipse& e : eyes) {
          const float w = FaceBulgeWeight(e, rest[2 * v], rest[2 * v + 1]);
          x += w * e.push_x;
          y += w * e.push_y;
        }
      }
      mesh.xy[2 * v] = x;
      mesh.xy[2 * v + 1] = y;
    }
    out.push_back(mesh);
  }
  return out;
}

// A 20 x 20 base mesh (blocks of vertices and a part block at the end)
// under 12 layers of one small control point each, so that most layers
// leave most vertices where they are; the layers alternate mask bits 0
// and 1 (keys 0 and 3).
FaceModelPlan LocalLayersPlan() {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.meshes[0] = qv::test::GridMeshPlan(20, 20);
  plan.layers.assign(12, {});
  plan.motions.resize(12, plan.motions[0]);
  for (size_t j = 0; j < plan.layers.size(); ++j) {
    qv::test::FaceControlPointPlan& p = plan.layers[j].points[0];
    p.mask = j % 2 == 0 ? 1 : 2;
    p.centre_x = 0.15f + 0.06f * static_cast<float>(j);
    p.centre_y = 0.8f - 0.05f * static_cast<float>(j);
    p.move_x = 0.03f;
    p.move_y = -0.02f;
    p.radius_x = p.radius_y = 0.12f;
  }
  plan.masks = {std::vector<uint8_t>(12, 1)};
  plan.masks[0][3] = 0;
  plan.mouth_rows.clear();
  plan.params[1].mask_bit = 1;
  return qv::test::WithVertexIds(plan);
}

using DeformReferenceTest = qv::test::PreparedFaceTest;

// The deformers (which sum blocks of vertices side by side and skip the
// layers that move none of a block) against the plain sums, bit for bit.
TEST_F(DeformReferenceTest, MatchesThePlainSumsToTheBit) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string name;
    FaceModelPlan plan;
    std::vector<std::vector<float>> weights;  // one frame each, cycled over the layers
  };
  std::vector<Case> cases;
  cases.push_back(
      {"sample face", qv::test::WithVertexIds(qv::test::SampleFacePlan()), {{0.7f}, {0.2f, 1.0f}}});
  cases.push_back({"local layers", LocalLayersPlan(), {{0.5f}, {1.0f, 0.005f, 0.3f}, {0.0f}}});
  {
    // Every other vertex, last first: no block is a run of ids.
    FaceModelPlan plan = LocalLayersPlan();
    for (qv::test::FaceMeshPlan& mesh : plan.meshes) {
      mesh.ids.clear();
      for (size_t i = mesh.vertices.size(); i-- > 0;) {
        if (i % 2 == 0) mesh.ids.push_back(static_cast<uint16_t>(i));
      }
    }
    cases.push_back({"scattered ids", plan, {{0.5f}, {0.9f, 0.1f}}});
  }
  {
    // A border vertex at -0 in a block no layer moves: any active layer
    // still turns it +0.
    FaceModelPlan plan = LocalLayersPlan();
    plan.meshes[0].vertices[20 * 21][0] = -0.0f;
    cases.push_back({"rest at -0", plan, {{0.5f}}});
  }
  {
    FaceModelPlan plan = LocalLayersPlan();
    plan.params.clear();
    plan.masks.clear();
    cases.push_back({"default meshes", plan, {{0.5f}, {0.02f, 0.8f}}});
  }
  {
    // Vertices 1 / 48 apart: some lie just inside and just outside the
    // reach of each eye's bulge.
    FaceModelPlan plan = LocalLayersPlan();
    plan.meshes[0] = qv::test::GridMeshPlan(48, 48);
    cases.push_back({"fine mesh at the eyes", qv::test::WithVertexIds(plan), {{0.5f}}});
  }
  cases.push_back({"a weight not finite", LocalLayersPlan(), {{inf, 0.5f}}});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceContext* face = Prepare(c.plan, 0);
    ASSERT_NE(face, nullptr);
    // Preparation indexed the layers, so the skipping path is the one run.
    ASSERT_NE(face->deform_index, nullptr);
    const float gaze[2] = {0.04f, -0.03f};
    FaceSetGaze(face, 0, gaze);
    FaceSetGaze(face, 1, gaze);
    const bool parameters = face->param_count > 0;
    for (const std::vector<float>& pattern : c.weights) {
      std::vector<float> weights(face->layer_count);
      for (size_t k = 0; k < weights.size(); ++k) weights[k] = pattern[k % pattern.size()];
      const std::vector<PlainMesh> expected = PlainDeform(face, weights, parameters);
      ASSERT_FALSE(expected.empty());
      if (parameters) {
        FaceDeformParameterMeshes(weights.data(), face);
      } else {
        FaceDeformDefaultMeshes(weights.data(), face);
      }
      for (const PlainMesh& mesh : expected) {
        const std::vector<float> got = Xy(face, mesh.key);
        ASSERT_EQ(got.size(), mesh.xy.size()) << mesh.key;
        int32_t wrong = 0;
        for (size_t i = 0; i < got.size(); ++i) {
          if (Bits(got[i]) != Bits(mesh.xy[i]) && wrong++ < 3) {
            ADD_FAILURE() << "key " << mesh.key << " value " << i << ": " << got[i] << " not " << mesh.xy[i];
          }
        }
        EXPECT_EQ(wrong, 0) << "key " << mesh.key;
      }
    }
  }
}

// New layers from a keyframe text on a prepared face: the deformers skip
// by the new tables, not by those of preparation (whose layers moved
// nothing near the centre).
TEST_F(DeformReferenceTest, ReplacedLayersAreIndexedAgain) {
  FaceModelPlan model = qv::test::WithVertexIds(qv::test::SampleFacePlan());
  for (qv::test::FaceLayerPlan& layer : model.layers) layer.points = {};
  FaceContext* face = Prepare(model, 0);
  ASSERT_NE(face, nullptr);
  qv::test::FaceAnimTextPlan text;
  text.frame = {0.6f, 0.53f, 0.4f, 0.53f, 0.58f, 0.31f, 0.42f, 0.31f};
  text.layers.resize(face->layer_count);
  auto& point = text.layers[3].points[0];
  point.mask = 1;
  point.centre_x = point.centre_y = 0.5f;
  point.move_x = 0.05f;
  point.radius_x = point.radius_y = 0.2f;
  const std::string bytes = qv::test::BuildFaceAnimText(text);
  ASSERT_EQ(FaceLoadAnimTextFile(face, bytes.data(), bytes.size()), 1);

  std::vector<float> weights(face->layer_count, 0.0f);
  weights[3] = 1.0f;
  const std::vector<PlainMesh> expected = PlainDeform(face, weights, true);
  FaceDeformParameterMeshes(weights.data(), face);
  const int centre = 4 * kStride + 4;
  EXPECT_GT(Xy(face, 0)[2 * centre], 0.51f);
  for (const PlainMesh& mesh : expected) {
    const std::vector<float> got = Xy(face, mesh.key);
    ASSERT_EQ(got.size(), mesh.xy.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(Bits(got[i]), Bits(mesh.xy[i])) << mesh.key << " " << i;
  }
}

// Frame after frame on one face: weights repeated, one layer changed, one
// dropped below the active weight and taken back, the gaze moved, and the
// positions written over between frames; every frame matches the plain
// sums, whatever the deformers kept from the frames before.
TEST_F(DeformReferenceTest, EveryFrameMatchesThePlainSumsWhateverCameBefore) {
  for (const bool parameters : {true, false}) {
    SCOPED_TRACE(parameters ? "parameter meshes" : "default meshes");
    FaceModelPlan plan = LocalLayersPlan();
    plan.meshes[0] = qv::test::GridMeshPlan(48, 48);
    plan = qv::test::WithVertexIds(plan);
    if (!parameters) {
      plan.params.clear();
      plan.masks.clear();
    }
    FaceContext* face = Prepare(plan, 0);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->deform_index, nullptr);
    struct Frame {
      const char* what;
      float layer3, layer6;
      float gaze;
      bool overwrite;
    };
    const Frame frames[] = {
        {"first", 0.5f, 0.5f, 0.04f, false},
        {"the same again", 0.5f, 0.5f, 0.04f, false},
        {"layer 3 changed", 0.8f, 0.5f, 0.04f, false},
        {"layer 6 below 0.01", 0.8f, 0.005f, 0.04f, false},
        {"layer 6 back", 0.8f, 0.5f, 0.04f, false},
        {"the gaze moved", 0.8f, 0.5f, -0.03f, false},
        {"positions written over", 0.8f, 0.5f, -0.03f, true},
    };
    for (const Frame& f : frames) {
      SCOPED_TRACE(f.what);
      const float gaze[2] = {f.gaze, -f.gaze};
      FaceSetGaze(face, 0, gaze);
      FaceSetGaze(face, 1, gaze);
      std::vector<float> weights(face->layer_count, 0.5f);
      weights[3] = f.layer3;
      weights[6] = f.layer6;
      const std::vector<PlainMesh> expected = PlainDeform(face, weights, parameters);
      if (f.overwrite) {
        for (const PlainMesh& mesh : expected) {
          int32_t n = 0;
          float* p = FaceFindParamMesh(face, mesh.key, &n);
          for (int32_t v = 0; p != nullptr && v < n; ++v) p[3 * v] = p[3 * v + 1] = 7.0f;
        }
      }
      if (parameters) {
        FaceDeformParameterMeshes(weights.data(), face);
      } else {
        FaceDeformDefaultMeshes(weights.data(), face);
      }
      for (const PlainMesh& mesh : expected) {
        const std::vector<float> got = Xy(face, mesh.key);
        ASSERT_EQ(got.size(), mesh.xy.size());
        for (size_t i = 0; i < got.size(); ++i)
          ASSERT_EQ(Bits(got[i]), Bits(mesh.xy[i])) << mesh.key << " " << i;
      }
    }
  }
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
