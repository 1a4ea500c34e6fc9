// The landmark frames, a part's texture rectangle under its image-source
// state, and the grid-cell searches over model meshes.
#include "face2d/runtime/mesh/face_frame.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_create.h"
#include "support/face_model_writer.h"

namespace {

TEST(FaceFrameTest, StoredAndComputedFrames) {
  FaceModelBlock block{};
  FacePointList& stored = block.lists[10];
  stored.count = 6;
  for (int i = 0; i < 6; ++i) {
    stored.points[i][0] = 0.1f * static_cast<float>(i);
    stored.points[i][1] = 1.0f - 0.1f * static_cast<float>(i);
  }
  float frame[8];
  FaceStoredFrame(&block, frame);
  const float expected_stored[8] = {0.1f, 0.9f, 0.0f, 1.0f, 0.5f, 0.5f, 0.4f, 0.6f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(frame[i], expected_stored[i]) << i;

  // Eye 0 over six points (one group of four and two more), eye 1 over
  // three; the mouth outline of five points gives its last and first.
  block.lists[1].count = 6;
  const float eye0[6][2] = {{0.5f, 0.5f}, {0.6f, 0.6f},   {0.7f, 0.5f},
                            {0.6f, 0.4f}, {0.55f, 0.45f}, {0.65f, 0.55f}};
  for (int i = 0; i < 6; ++i) {
    block.lists[1].points[i][0] = eye0[i][0];
    block.lists[1].points[i][1] = eye0[i][1];
  }
  block.lists[2].count = 3;
  const float eye1[3][2] = {{0.3f, 0.5f}, {0.4f, 0.6f}, {0.5f, 0.4f}};
  for (int i = 0; i < 3; ++i) {
    block.lists[2].points[i][0] = eye1[i][0];
    block.lists[2].points[i][1] = eye1[i][1];
  }
  block.lists[3].count = 5;
  for (int i = 0; i < 5; ++i) {
    block.lists[3].points[i][0] = 0.4f + 0.05f * static_cast<float>(i);
    block.lists[3].points[i][1] = 0.3f + 0.01f * static_cast<float>(i);
  }
  FaceComputeFrame(&block, frame);
  EXPECT_FLOAT_EQ(frame[0], 0.6f);
  EXPECT_FLOAT_EQ(frame[1], 0.5f);
  EXPECT_FLOAT_EQ(frame[2], 0.4f);
  EXPECT_FLOAT_EQ(frame[3], 0.5f);
  EXPECT_FLOAT_EQ(frame[4], block.lists[3].points[4][0]);
  EXPECT_FLOAT_EQ(frame[5], block.lists[3].points[4][1]);
  EXPECT_FLOAT_EQ(frame[6], block.lists[3].points[0][0]);
  EXPECT_FLOAT_EQ(frame[7], block.lists[3].points[0][1]);

  // An empty mouth outline reads its first point for both corners rather
  // than the point before the list.
  block.lists[3].count = 0;
  FaceComputeFrame(&block, frame);
  EXPECT_FLOAT_EQ(frame[4], block.lists[3].points[0][0]);
  EXPECT_FLOAT_EQ(frame[6], block.lists[3].points[0][0]);
}

TEST(FaceFrameTest, TextureRectangleFollowsTheImageSourceState) {
  struct Case {
    const char* what;
    bool has_a;
    bool pass_state;
    int32_t state;
    int32_t state_after;
    float first[2], second[2];
    bool model_reset;
  };
  const Case cases[] = {
      {"state 1 with rectangle A", true, true, 1, 1, {0.1f, 0.2f}, {0.3f, 0.4f}, false},
      {"state 1 without rectangle A", false, true, 1, 2, {0.5f, 0.6f}, {0.7f, 0.8f}, false},
      {"state 2", true, true, 2, 2, {0.5f, 0.6f}, {0.7f, 0.8f}, false},
      {"state 0", true, true, 0, 0, {0, 0}, {1, 1}, true},
      {"no state", true, false, 0, 0, {0, 0}, {1, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FacePart part{};
    const float a[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float none[4] = {-1, -1, -1, -1};
    const float b[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    for (int i = 0; i < 4; ++i) {
      part.tex_a[i] = c.has_a ? a[i] : none[i];
      part.tex_b[i] = b[i];
      part.model_rect[i] = 0.25f;
    }
    float first[2] = {9, 9}, second[2] = {9, 9};
    int32_t state = c.state;
    FacePartTexRect(&part, first, second, c.pass_state ? &state : nullptr);
    EXPECT_EQ(state, c.state_after);
    EXPECT_FLOAT_EQ(first[0], c.first[0]);
    EXPECT_FLOAT_EQ(first[1], c.first[1]);
    EXPECT_FLOAT_EQ(second[0], c.second[0]);
    EXPECT_FLOAT_EQ(second[1], c.second[1]);
    const float model[4] = {part.model_rect[0], part.model_rect[1], part.model_rect[2], part.model_rect[3]};
    if (c.model_reset) {
      EXPECT_EQ(model[0], 0.0f);
      EXPECT_EQ(model[1], 0.0f);
      EXPECT_EQ(model[2], 1.0f);
      EXPECT_EQ(model[3], 1.0f);
    } else {
      EXPECT_EQ(model[0], 0.25f);
    }
  }
}

// A 4 x 2 mesh with uneven lines: x 0, 0.1, 0.5, 0.6, 1; y 1, 0.3, 0.
struct SmallMesh {
  SmallMesh() {
    const float xs[5] = {0, 0.1f, 0.5f, 0.6f, 1};
    const float ys[3] = {1, 0.3f, 0};
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 5; ++c) {
        vertices.push_back(xs[c]);
        vertices.push_back(ys[r]);
      }
    }
    mesh.columns = 4;
    mesh.rows = 2;
    mesh.vertex_count = 15;
    mesh.vertices = vertices.data();
    mesh.column_lookup = column_lookup;
    mesh.row_lookup = row_lookup;
  }
  std::vector<float> vertices;
  uint8_t column_lookup[kFaceLookupSize] = {};
  uint8_t row_lookup[kFaceLookupSize] = {};
  FaceMesh mesh{};
};

TEST(FaceFrameTest, ColumnAndRowSearches) {
  SmallMesh m;
  struct Case {
    float value;
    int32_t column, row;
  };
  const Case cases[] = {
      {1.5f, 3, 0},   // clamped to 1: the last column, the top row
      {-0.2f, 0, 1},  // clamped to 0
      {0.05f, 0, 1},
      {0.3f, 1, 1},
      {0.55f, 2, 0},
      {0.6f, 3, 0},
      {0.99f, 3, 0},
      // Not a number (a coordinate fitted from broken data) reads as 0
      // instead of indexing the lookup with it.
      {std::numeric_limits<float>::quiet_NaN(), 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FaceFindColumn(&m.mesh, c.value), c.column) << c.value;
    EXPECT_EQ(FaceFindRow(&m.mesh, c.value), c.row) << c.value;
  }
  // A lookup that starts the search later: the search runs from there.
  m.column_lookup[55] = 2;
  EXPECT_EQ(FaceFindColumn(&m.mesh, 0.55f), 2);
  // A start at or beyond the last column gives the start - 1.
  m.column_lookup[20] = 4;
  EXPECT_EQ(FaceFindColumn(&m.mesh, 0.2f), 3);
  // A first line beyond x never gives a column before the grid.
  m.vertices[0] = 0.05f;
  EXPECT_EQ(FaceFindColumn(&m.mesh, 0.0f), 0);
}

TEST(FaceFrameTest, RowOfTheDefaultMeshAtTheBottom) {
  ASSERT_EQ(FaceInitSystem(nullptr, nullptr), 1);
  qv::test::FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.meshes.clear();
  const std::vector<uint8_t> bytes = qv::test::BuildFaceModel(plan);
  FaceContext* face = FaceCreate(bytes.data(), bytes.size());
  ASSERT_NE(face, nullptr) << FaceGetLastError();
  EXPECT_EQ(FaceFindRow(&face->meshes[0], 0.0f), 47);
  EXPECT_EQ(FaceFindRow(&face->meshes[0], 1.0f), 0);
  EXPECT_EQ(FaceFindColumn(&face->meshes[0], 1.0f), 47);
  EXPECT_EQ(FaceFindColumn(&face->meshes[0], 0.5f), 24);  // line 24 lies at 0.5
  FaceDestroy(face);
  FaceShutdownSystem();
}

}  // namespace
