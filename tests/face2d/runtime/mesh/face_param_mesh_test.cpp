// Parameter meshes over models of the writer: the per-layer displacement
// (border, plateau, mask bits), the grey-map depths and torso weights, and
// the texture coordinates of a part without a rectangle.
#include "face2d/runtime/mesh/face_param_mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/prepared_face.h"

namespace {

using qv::test::FaceModelPlan;

using ParamMeshTest = qv::test::PreparedFaceTest;

constexpr int kGrid = 8;  // the sample face's base mesh: 8 x 8 cells
constexpr int kStride = kGrid + 1;

// The sample face with one layer of one control point at the centre of
// the face (the frames are the canonical one, so the map is the identity)
// with radii `radius`.
FaceModelPlan OneLayerPlan(int32_t mask, float softness, float radius) {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.layers.assign(1, {});
  plan.motions.resize(1);
  plan.masks.clear();
  plan.mouth_rows.clear();
  qv::test::FaceControlPointPlan& point = plan.layers[0].points[0];
  point.mask = mask;
  point.centre_x = point.centre_y = 0.5f;
  point.move_x = 0.01f;
  point.move_y = 0.02f;
  point.radius_x = point.radius_y = radius;
  plan.params[0].softness = softness;
  return plan;
}

// The displacement of vertex v (layer 0) of the key's table.
std::array<float, 2> Push(const FaceContext* face, int32_t key, int v) {
  const float* table = FaceKeyDisplacement(face, key, nullptr);
  return {table[2 * v], table[2 * v + 1]};
}

TEST_F(ParamMeshTest, LayerDisplacementFollowsBorderPlateauAndMask) {
  // Plateau 1.0: the centre vertex moves by exactly the displacement, the
  // border not at all though the (wide) falloff reaches it.
  FaceContext* plain = Prepare(OneLayerPlan(1, 0.0f, 10.0f), 0);
  ASSERT_NE(plain, nullptr);
  const int centre = 4 * kStride + 4;
  EXPECT_EQ(Push(plain, 0, centre), (std::array<float, 2>{0.01f, 0.02f}));
  const FaceControlPoint& point = plain->layers[0].points[0];
  for (int i = 0; i <= kGrid; ++i) {
    for (int v : {i, kGrid * kStride + i, i * kStride, i * kStride + kGrid}) {
      EXPECT_EQ(Push(plain, 0, v), (std::array<float, 2>{0, 0})) << v;
    }
  }
  EXPECT_GT(FaceControlPointWeight(plain->deform_frame, plain->model_frame, point, 0.0f, 0.5f, 1.0f), 0.05f);
  // Inside, the plain Gaussian.
  const int inner = 2 * kStride + 3;
  const float* rest = plain->meshes[0].vertices;
  const float g = std::exp(-((rest[2 * inner] - 0.5f) * (rest[2 * inner] - 0.5f) +
                             (rest[2 * inner + 1] - 0.5f) * (rest[2 * inner + 1] - 0.5f)) /
                           (10.0f * 10.0f) / 0.0032f);
  EXPECT_NEAR(Push(plain, 0, inner)[0], 0.01f * g, 1e-7f);
  EXPECT_LT(g, 0.9f);

  // Softness 0.95 gives plateau 0.1: full displacement wherever the
  // Gaussian exceeds 0.1, the Gaussian elsewhere.
  FaceContext* flat = Prepare(OneLayerPlan(1, 0.95f, 3.0f), 0);
  ASSERT_NE(flat, nullptr);
  const FaceControlPoint& narrow = flat->layers[0].points[0];
  int full = 0, partial = 0;
  for (int r = 1; r < kGrid; ++r) {
    for (int c = 1; c < kGrid; ++c) {
      const int v = r * kStride + c;
      const float x = rest[2 * v], y = rest[2 * v + 1];
      const float gauss = FaceControlPointWeight(flat->deform_frame, flat->model_frame, narrow, x, y, 2.0f);
      if (gauss > 0.1f) {
        ++full;
        EXPECT_EQ(Push(flat, 0, v), (std::array<float, 2>{0.01f, 0.02f})) << v;
      } else {
        ++partial;
        EXPECT_NEAR(Push(flat, 0, v)[1], 0.02f * gauss, 1e-7f) << v;
      }
    }
  }
  EXPECT_GT(full, 1);
  EXPECT_GT(partial, 0);
}

TEST_F(ParamMeshTest, AControlPointMovesOnlyMeshesOfItsMaskBits) {
  struct Case {
    int32_t mask;
    bool moves_base;      // key 0, bit 0
    bool moves_implicit;  // key 131, bit 1
  };
  for (const Case& c : {Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
    SCOPED_TRACE(c.mask);
    FaceContext* face = Prepare(OneLayerPlan(c.mask, 0.0f, 3.0f), 0);
    ASSERT_NE(face, nullptr);
    const int centre = 4 * kStride + 4;
    EXPECT_EQ(Push(face, 0, centre)[0] != 0.0f, c.moves_base);
    EXPECT_EQ(Push(face, 131, centre)[0] != 0.0f, c.moves_implicit);
  }
  // A mask bit outside 0..31 names no control point.
  FaceModelPlan plan = OneLayerPlan(-1, 0.0f, 3.0f);
  plan.params[0].mask_bit = 40;
  FaceContext* face = Prepare(plan, 0);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(Push(face, 0, 4 * kStride + 4)[0], 0.0f);
}

// Grey maps of 4 x 4 texels.
constexpr int kMap = 4;
std::vector<uint8_t> Uniform(uint8_t value) { return std::vector<uint8_t>(kMap * kMap, value); }
// Row r holds 80 r; column c holds 80 c.
std::vector<uint8_t> Rows() {
  std::vector<uint8_t> map(kMap * kMap);
  for (int i = 0; i < kMap * kMap; ++i) map[i] = static_cast<uint8_t>(80 * (i / kMap));
  return map;
}
std::vector<uint8_t> Columns() {
  std::vector<uint8_t> map(kMap * kMap);
  for (int i = 0; i < kMap * kMap; ++i) map[i] = static_cast<uint8_t>(80 * (i % kMap));
  return map;
}

class GreyMapTest : public ParamMeshTest {
 protected:
  // Created, given maps, prepared.
  FaceContext* WithMaps(FaceModelPlan plan, const uint8_t* zmap, const uint8_t* torso, int32_t size = kMap) {
    FaceContext* face = Create(std::move(plan));
    if (face == nullptr) return nullptr;
    face->grey_width = face->grey_height = size;
    FaceSetDepthMap(face, 0, zmap);
    FaceSetTorsoMap(face, 0, torso);
    EXPECT_EQ(FaceBuildMeshes(face, 0), 1) << FaceGetLastError();
    return face;
  }
  static float Depth(FaceContext* face, int32_t key, int v) { return FaceFindParamDepths(face, key)[v]; }
  static float Torso(FaceContext* face, int32_t key, int v) { return FaceFindParamWeights(face, key)[v]; }
};

TEST_F(GreyMapTest, DepthSpansMinusToPlusTheScaleAndMissingMapsGiveZero) {
  struct Case {
    uint8_t value;
    float depth_in_scales;
    float weight;
  };
  for (const Case& c : {Case{255, 1.0f, 1.0f}, Case{0, -1.0f, 0.0f}, Case{51, -0.6f, 0.2f}}) {
    SCOPED_TRACE(static_cast<int>(c.value));
    const std::vector<uint8_t> map = Uniform(c.value);
    FaceContext* face = WithMaps(qv::test::SampleFacePlan(), map.data(), map.data());
    ASSERT_NE(face, nullptr);
    const float d = face->depth_scale;
    ASSERT_GT(d, 0.0f);
    for (int v : {0, 40, 80}) {
      EXPECT_NEAR(Depth(face, 0, v), c.depth_in_scales * d, 1e-6f);
      EXPECT_NEAR(Torso(face, 0, v), c.weight, 1e-6f);
      // The position buffer's z carries the depth.
      EXPECT_EQ(FaceFindParamMesh(face, 0, nullptr)[3 * v + 2], Depth(face, 0, v));
      // Key 3 names no maps.
      EXPECT_EQ(Depth(face, 3, v), 0.0f);
      EXPECT_EQ(Torso(face, 3, v), 0.0f);
    }
  }
}

TEST_F(GreyMapTest, TheTopRowSamplesTheLastTwoMapRows) {
  const std::vector<uint8_t> rows = Rows();
  FaceContext* face = WithMaps(qv::test::SampleFacePlan(), rows.data(), rows.data());
  ASSERT_NE(face, nullptr);
  // Vertex 0 lies at y = 1: rows 2 (160) and 3 (240) with fy just below 1.
  const float fy = 0.99999f * (kMap - 1) - 2.0f;
  const float sample = 160.0f * (1 - fy) + 240.0f * fy;
  EXPECT_NEAR(Torso(face, 0, 0), sample / 255.0f, 1e-5f);
  EXPECT_GT(Torso(face, 0, 0), 239.9f / 255.0f);
  const float d = face->depth_scale;
  EXPECT_NEAR(Depth(face, 0, 0), 2 * d * sample / 255.0f - d, 1e-5f);
  // The bottom row (y = 0) reads row 0.
  EXPECT_EQ(Torso(face, 0, kGrid * kStride), 0.0f);
}

TEST_F(GreyMapTest, VerticesOutsideTheSquareReadTheMapEdges) {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  for (auto& v : plan.meshes[0].vertices) {
    v[0] = v[0] * 1.5f - 0.25f;  // -0.25 .. 1.25
    v[1] = v[1] * 1.5f - 0.25f;
  }
  // Column c holds 40 + 70 c: no edge reads as 0, the value the bytes
  // around the map are likely to hold.
  std::vector<uint8_t> columns(kMap * kMap);
  for (int i = 0; i < kMap * kMap; ++i) columns[i] = static_cast<uint8_t>(40 + 70 * (i % kMap));
  FaceContext* face = WithMaps(plan, columns.data(), columns.data());
  ASSERT_NE(face, nullptr);
  EXPECT_NEAR(Torso(face, 0, kGrid * kStride), 40 / 255.0f, 1e-6f);  // (-0.25, -0.25): column 0
  // (1.25, 1.25): x 3.75 texels in, so columns 2 and 3 with the fraction
  // 0.75 it had before the clamp.
  EXPECT_NEAR(Torso(face, 0, kGrid), (0.25f * 180 + 0.75f * 250) / 255.0f, 1e-6f);
}

TEST_F(GreyMapTest, MapsWithoutASizeAreNotSampled) {
  for (int32_t size : {0, 1}) {
    SCOPED_TRACE(size);
    const std::vector<uint8_t> map = Uniform(255);
    FaceContext* face = WithMaps(qv::test::SampleFacePlan(), map.data(), map.data(), size);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(Depth(face, 0, 40), 0.0f);
    EXPECT_EQ(Torso(face, 0, 40), 0.0f);
  }
}

TEST_F(GreyMapTest, MapIndicesOutsideTheTablesGiveNoMap) {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.params[1].depth_map = 34;
  plan.params[1].torso_map = 33;
  const std::vector<uint8_t> map = Uniform(255);
  FaceContext* face = WithMaps(plan, map.data(), map.data());
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(Depth(face, 3, 40), 0.0f);
  EXPECT_EQ(Torso(face, 3, 40), 0.0f);
}

TEST_F(ParamMeshTest, APartWithoutARectangleMapsTheParameterRectangleUnclamped) {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.params[1].width = 0.2f;   // 0.4 .. 0.6
  plan.params[1].height = 0.1f;  // 0.25 .. 0.35
  struct Case {
    int32_t state;
    bool extrapolates;
  };
  for (const Case& c : {Case{0, true}, Case{2, false}}) {
    SCOPED_TRACE(c.state);
    FaceContext* face = Create(plan);
    ASSERT_NE(face, nullptr);
    face->part_states[33] = c.state;
    ASSERT_EQ(FaceBuildMeshes(face, 0), 1);
    const float* uv = face->tex_coords[3];
    const int corner = kGrid * kStride;  // (0, 0)
    const int centre = 4 * kStride + 4;  // (0.5, 0.5)
    if (c.extrapolates) {
      EXPECT_FLOAT_EQ(uv[2 * corner], -2.0f);
      EXPECT_FLOAT_EQ(uv[2 * corner + 1], -2.5f);
      EXPECT_FLOAT_EQ(uv[2 * centre], 0.5f);
      EXPECT_FLOAT_EQ(uv[2 * centre + 1], 2.5f);
    } else {
      // Rectangle B of the part (the whole texture) over its model
      // rectangle, clamped.
      EXPECT_FLOAT_EQ(uv[2 * corner], 0.0f);
      EXPECT_FLOAT_EQ(uv[2 * corner + 1], 0.0f);
      EXPECT_FLOAT_EQ(uv[2 * centre], 0.5f);
      EXPECT_FLOAT_EQ(uv[2 * centre + 1], 1.0f);
    }
    // The port's mesh got the same coordinates and the mesh's triangles.
    const Anim2DMesh* mesh = face->param_meshes[3];
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->uv, std::vector<float>(uv, uv + 2 * mesh->vertex_count));
    EXPECT_EQ(mesh->indices.size(), static_cast<size_t>(kGrid * kGrid * 6));
  }
}

TEST_F(ParamMeshTest, AMeshThePortRefusesLeavesOnlyItsKeyWithout) {
  // Creation 0 is the key-0 mesh; key 3 and the rest are still built.
  port.fail_at = 0;
  FaceContext* face = Prepare(qv::test::SampleFacePlan(), 0);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->param_meshes[0], nullptr);
  EXPECT_EQ(face->base_mesh, nullptr);
  EXPECT_NE(face->param_meshes[3], nullptr);
}

TEST_F(ParamMeshTest, DepthSamplersInterpolateTheDeformedDepth) {
  const std::vector<uint8_t> columns = Columns();
  FaceContext* face = Create(qv::test::SampleFacePlan());
  ASSERT_NE(face, nullptr);
  face->grey_width = face->grey_height = kMap;
  FaceSetDepthMap(face, 0, columns.data());
  ASSERT_EQ(FaceBuildMeshes(face, 0), 1);
  // The depth of a vertex is returned at the vertex, and halfway between two
  // columns it is their mean.
  const float* z = FaceFindParamMesh(face, 0, nullptr);
  const int v = 3 * kStride + 2;  // (0.25, 0.625)
  EXPECT_NEAR(FaceSampleBaseDepth(face, 0.25f, 0.625f), z[3 * v + 2], 1e-6f);
  EXPECT_NEAR(FaceSampleBaseDepth(face, 0.3125f, 0.625f), (z[3 * v + 2] + z[3 * (v + 1) + 2]) / 2, 1e-6f);
  FaceCell cell;
  ASSERT_TRUE(FaceCellWeights(0, 0, face, 0.3125f, 0.6f, &cell));
  EXPECT_EQ(cell.column, 2);
  EXPECT_EQ(cell.row, 3);
  EXPECT_NEAR(cell.weights[0] + cell.weights[1] + cell.weights[2] + cell.weights[3], 1.0f, 1e-6f);
  EXPECT_EQ(FaceSampleParamDepth(face, 3, 0.5f, 0.5f), 0.0f);   // key 3 has no map
  EXPECT_EQ(FaceSampleParamDepth(face, 77, 0.5f, 0.5f), 0.0f);  // no such key
}

}  // namespace
