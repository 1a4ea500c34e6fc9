// Feature and variant meshes of preparation: eye-quad parts by the flags,
// whole-texture quads, the part grids' tint, the sub-meshes of the base
// mesh and their descriptors, and the variant meshes by id.
#include "face2d/runtime/mesh/face_feature_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "face2d/runtime/prepared_face.h"

namespace {

using qv::test::FaceModelPlan;
using qv::test::TexPart;

using FeatureMeshTest = qv::test::PreparedFaceTest;

// Gives each id a rectangle of its own, so a quad that takes the wrong part fails. Id 8 gives
// {0.08, 0.16, 0.58, 0.76}; up to id 19 the values stay within 0..1.
std::array<float, 4> RectOf(int32_t id) {
  const float f = 0.01f * static_cast<float>(id);
  return {f, 2 * f, 0.5f + f, 0.6f + 2 * f};
}

// Both rectangles are x0, y0, x1, y1 with y upwards. The null check leaves only this helper, so
// the calling test carries on with its next quad.
void ExpectQuad(const Anim2DMesh* quad, const std::array<float, 4>& tex, const std::array<float, 4>& model) {
  ASSERT_NE(quad, nullptr);
  EXPECT_EQ(quad->columns, 1);
  EXPECT_EQ(quad->rows, 1);
  // Vertices run top left, top right, bottom left, bottom right. Positions are the model rectangle
  // moved by -0.5 to centre the unit square on the origin: {0.1, 0.2, 0.3, 0.45} puts vertex 0 at
  // about (-0.4, -0.05, 0). The comparison is exact, so the expected values need the same float
  // arithmetic.
  const std::vector<float> uv = {tex[0], tex[3], tex[2], tex[3], tex[0], tex[1], tex[2], tex[1]};
  EXPECT_EQ(quad->uv, uv);
  const std::vector<float> xyz = {model[0] - 0.5f, model[3] - 0.5f, 0, model[2] - 0.5f, model[3] - 0.5f, 0,
                                  model[0] - 0.5f, model[1] - 0.5f, 0, model[2] - 0.5f, model[1] - 0.5f, 0};
  EXPECT_EQ(quad->xyz, xyz);
}

TEST_F(FeatureMeshTest, EyeQuadsTakeTheirPartsByTheFlags) {
  const std::array<float, 4> model = {0.1f, 0.2f, 0.3f, 0.45f};
  const std::array<float, 4> whole = {0, 0, 1, 1};
  const std::array<float, 4> unit = {0, 0, 1, 1};
  // Marks a quad that has no part and so shows the whole texture on the unit square.
  constexpr int32_t kNone = -1;
  struct Case {
    uint32_t flags;
    int32_t parts[2][5];
  };
  // Without the flag each eye has its own parts, and quads 1 and 3 have none. With flag 1 both
  // eyes share parts 16 to 19 and part 0.
  const Case cases[] = {{0, {{8, kNone, 6, kNone, 10}, {9, kNone, 7, kNone, 11}}},
                        {1, {{16, 17, 18, 19, 0}, {16, 17, 18, 19, 0}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    FaceModelPlan plan = qv::test::EyeFacePlan();
    // The plan's own parts below 20 go first, so each of these ids is present once, with the
    // rectangle the test expects.
    std::erase_if(plan.parts, [](const qv::test::FacePartPlan& p) { return p.id < 20; });
    for (uint16_t id = 0; id < 20; ++id) plan.parts.push_back(TexPart(id, RectOf(id), model));
    // The list covers the parts of both cases. A part left out of it would stay in state 0 and
    // lose its rectangle, as the next test shows.
    FaceContext* face = Prepare(plan, c.flags, {0, 6, 7, 8, 9, 10, 11, 16, 17, 18, 19});
    ASSERT_NE(face, nullptr);
    for (int e = 0; e < 2; ++e) {
      for (int q = 0; q < 5; ++q) {
        SCOPED_TRACE(testing::Message() << "eye " << e << " quad " << q);
        const int32_t part = c.parts[e][q];
        ExpectQuad(face->eye_meshes[e].quads[q], part == kNone ? whole : RectOf(part),
                   part == kNone ? unit : model);
      }
    }
    // The whole-texture quad keeps the port's own positions.
    ASSERT_NE(face->texture_quad, nullptr);
    EXPECT_EQ(face->texture_quad->uv, (std::vector<float>{0, 1, 1, 1, 0, 0, 1, 0}));
    EXPECT_TRUE(face->texture_quad->xyz.empty());
  }
}

TEST_F(FeatureMeshTest, PartInStateZeroGivesTheWholeTextureAndUnitSquare) {
  FaceModelPlan plan = qv::test::EyeFacePlan();
  std::erase_if(plan.parts, [](const qv::test::FacePartPlan& p) { return p.id == 8; });
  plan.parts.push_back(TexPart(8, RectOf(8), {0.1f, 0.2f, 0.3f, 0.4f}));
  // Part 8 has rectangles but is not named to Prepare, so it stays in state 0. It feeds quad 0 of
  // eye 0 when the flags are 0.
  FaceContext* face = Prepare(plan, 0);
  ASSERT_NE(face, nullptr);
  ExpectQuad(face->eye_meshes[0].quads[0], {0, 0, 1, 1}, {0, 0, 1, 1});
  const float reset[4] = {0, 0, 1, 1};
  // Preparation also overwrites the model rectangle stored in the part, so the planned one cannot
  // be read back from the face afterwards.
  EXPECT_TRUE(std::equal(reset, reset + 4, face->parts[8].model_rect));
}

TEST_F(FeatureMeshTest, PartGridsAreTintedByEyeBrightnessForDetailedEyes) {
  struct Case {
    uint32_t flags;
    float b0, b1;
    std::array<float, 4> tint;
  };
  // The expected tints fit the colour (0.75, 0.75, 0.65) scaled by the mean of the two values over
  // 35, capped at 1: 10 and 25 average 17.5 and halve it, while 255 and 255 give no more than 35
  // and 35. Without the flag the tint is white whatever the values.
  const Case cases[] = {{1, 35, 35, {0.75f, 0.75f, 0.65f, 1}},
                        {1, 10, 25, {0.375f, 0.375f, 0.325f, 1}},
                        {1, 255, 255, {0.75f, 0.75f, 0.65f, 1}},
                        {0, 35, 35, {1, 1, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.b0 << " " << c.b1);
    FaceModelPlan plan = qv::test::EyeFacePlan();
    plan.tail[10] = c.b0;
    plan.tail[11] = c.b1;
    plan.parts.push_back(TexPart(3, {0.2f, 0.4f, 0.6f, 0.8f}));
    FaceContext* face = Prepare(plan, c.flags, {3});
    ASSERT_NE(face, nullptr);
    for (const Anim2DMesh* grid : {face->part3_grid, face->part4_grid}) {
      ASSERT_NE(grid, nullptr);
      EXPECT_EQ(grid->columns, 8);
      EXPECT_EQ(grid->rows, 4);
      EXPECT_TRUE(grid->tinted);
      for (int i = 0; i < 4; ++i) EXPECT_NEAR(grid->tint[i], c.tint[i], 1e-6f);
    }
    // Plain map: row 0 at the top of the part, column 8 at its right.
    const std::vector<float>& uv = face->part3_grid->uv;
    // 9 x 5 vertices at two floats each. Vertex 44 is the last, and row 2, column 2 is vertex 20:
    // u = 0.2 + 0.4 x 2/8 = 0.3, v = 0.8 - 0.4 x 2/4 = 0.6.
    ASSERT_EQ(uv.size(), 90u);
    EXPECT_NEAR(uv[0], 0.2f, 1e-6f);
    EXPECT_NEAR(uv[1], 0.8f, 1e-6f);
    EXPECT_NEAR(uv[88], 0.6f, 1e-6f);
    EXPECT_NEAR(uv[89], 0.4f, 1e-6f);
    EXPECT_NEAR(uv[2 * (2 * 9 + 2)], 0.3f, 1e-6f);
    EXPECT_NEAR(uv[2 * (2 * 9 + 2) + 1], 0.6f, 1e-6f);
  }
}

TEST_F(FeatureMeshTest, PartOneBoxIsCutToTheBaseMesh) {
  // The base mesh is an 8 x 8 grid over the unit square.
  struct Case {
    std::array<float, 4> box;  // x0, y0 (top), x1, y1
    std::array<int32_t, 4> range;
  };
  // A range is first column, end column, first row, end row, with rows counted from the top. The
  // box is widened to whole cells: x 0.3..0.7 is 2.4..5.6 cells, so 2 to 6, and y 0.7..0.1 is
  // 2.4..7.2 cells down, so 2 to 8. Edges beyond the mesh are cut to it, as in the second case.
  const Case cases[] = {{{0.3f, 0.7f, 0.7f, 0.1f}, {2, 6, 2, 8}}, {{0.55f, 2.0f, 2.0f, -1.0f}, {4, 8, 0, 8}}};
  for (const Case& c : cases) {
    FaceModelPlan plan = qv::test::EyeFacePlan();
    for (int i = 0; i < 4; ++i) plan.tail[6 + i] = c.box[i];
    FaceContext* face = Prepare(plan, 0);
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(std::equal(c.range.begin(), c.range.end(), face->part1_range));
    const Anim2DMesh* mesh = face->part1_mesh;
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->columns, c.range[1] - c.range[0]);
    EXPECT_EQ(mesh->rows, c.range[3] - c.range[2]);
    // Vertex 0: the base mesh's point of the first row and column (part 1
    // in state 0 maps model space straight onto the texture).
    ASSERT_EQ(mesh->uv.size(), 2u * mesh->vertex_count);
    EXPECT_FLOAT_EQ(mesh->uv[0], c.range[0] / 8.0f);
    EXPECT_FLOAT_EQ(mesh->uv[1], 1.0f - c.range[2] / 8.0f);
  }
}

// A box without area is an accepted input: the sub-mesh handle stays null, so users of part1_mesh
// have to allow for that, and the face is still prepared.
TEST_F(FeatureMeshTest, EmptyBoxMakesNoSubMeshAndPreparationGoesOn) {
  FaceModelPlan plan = qv::test::EyeFacePlan();
  const float box[4] = {0.7f, 0.7f, 0.3f, 0.1f};  // right edge left of the left one
  for (int i = 0; i < 4; ++i) plan.tail[6 + i] = box[i];
  FaceContext* face = Prepare(plan, 0);
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->part1_mesh, nullptr);
  EXPECT_NE(face->texture_quad, nullptr);
  for (const Anim2DMesh* mesh : port.live) {
    EXPECT_GT(mesh->columns, 0);
    EXPECT_GT(mesh->rows, 0);
  }
}

TEST_F(FeatureMeshTest, DescriptorsMakeFreeMeshesOfTheirVertices) {
  FaceModelPlan plan = qv::test::EyeFacePlan();
  plan.outlines[0].width = 2;
  plan.outlines[0].height = 1;
  // The ids number base-mesh vertices, 9 to a row, so 20 is row 2, column 2. The indices count
  // within this list instead and reach the port unchanged. The fifth vertex is kept although no
  // triangle uses it.
  plan.outlines[0].ids = {0, 1, 9, 10, 20};
  plan.outlines[0].indices = {0, 1, 2, 1, 3, 2};
  plan.outlines[2].ids = {30, 31, 39};  // eye 0's box
  plan.outlines[2].indices = {0, 2, 1};
  FaceContext* face = Prepare(plan, 0);
  ASSERT_NE(face, nullptr);
  const Anim2DMesh* part1 = face->part1_mesh;
  ASSERT_NE(part1, nullptr);
  EXPECT_EQ(part1->vertex_count, 5);
  EXPECT_EQ(part1->index_count, 6);
  EXPECT_EQ(part1->indices, (std::vector<uint16_t>{0, 1, 2, 1, 3, 2}));
  ASSERT_EQ(part1->uv.size(), 10u);
  EXPECT_FLOAT_EQ(part1->uv[4], 0.0f);  // vertex 9: row 1, column 0
  EXPECT_FLOAT_EQ(part1->uv[5], 0.875f);
  EXPECT_EQ(face->eye_meshes[0].box->vertex_count, 3);
  EXPECT_EQ(face->eye_meshes[0].box->indices, (std::vector<uint16_t>{0, 2, 1}));
  // Eye 1 has no descriptor: a grid over its box.
  EXPECT_EQ(face->eye_meshes[1].box->columns, 2);
  EXPECT_EQ(face->eye_meshes[1].box->rows, 2);
}

TEST_F(FeatureMeshTest, EyeBoxStretchesTheBoxOverItsPart) {
  FaceContext* face = Prepare(qv::test::EyeFacePlan(), 0);
  ASSERT_NE(face, nullptr);
  // Anchor 0 at (0.6, 0.53): x 0.475..0.725, y 0.4675..0.7175.
  const int32_t range[4] = {3, 5, 2, 4};
  EXPECT_TRUE(std::equal(range, range + 4, face->eye_box_range[0]));
  const Anim2DMesh* box = face->eye_meshes[0].box;
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->vertex_count, 9);
  // Vertex (1, 1): base point (0.5, 0.625).
  EXPECT_NEAR(box->uv[8], (0.5f - 0.475f) * 4, 1e-5f);
  // The box is 0.25 on each side, so offsets from its lower left corner are multiplied by 4: this
  // vertex gets about (0.1, 0.63).
  EXPECT_NEAR(box->uv[9], (0.625f - 0.4675f) * 4, 1e-5f);
  EXPECT_FLOAT_EQ(box->uv[0], 0.0f);  // left of the box: clamped
  EXPECT_FLOAT_EQ(box->uv[1], 1.0f);  // above it: clamped
}

TEST_F(FeatureMeshTest, VariantsGetMeshesByIdAndFillTheGroups) {
  FaceModelPlan plan = qv::test::EyeFacePlan();
  // None of these ids is named to Prepare, yet their meshes use the stored texture rectangles,
  // unlike the eye-quad part left in state 0 above.
  for (uint16_t id : {161, 205, 330, 350}) plan.parts.push_back(TexPart(id, {0.1f, 0.2f, 0.3f, 0.4f}));
  FaceContext* face = Prepare(plan, 0);
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->variant_count, 4);
  Anim2DMesh** v = face->variant_meshes;
  ASSERT_TRUE(v[0] && v[1] && v[2] && v[3]);
  EXPECT_EQ(v[0]->columns, 8);
  EXPECT_EQ(v[0]->rows, 4);
  EXPECT_EQ(v[0]->tint, (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_NEAR(v[0]->uv[0], 0.1f, 1e-6f);
  // The quad variant takes its texture rectangle from the part but always covers the unit square
  // here.
  ExpectQuad(v[1], {0.1f, 0.2f, 0.3f, 0.4f}, {0, 0, 1, 1});
  const int32_t* boxes[2] = {face->eye_box_range[0], face->eye_box_range[1]};
  for (int e = 0; e < 2; ++e) {
    EXPECT_EQ(v[2 + e]->columns, boxes[e][1] - boxes[e][0]);
    EXPECT_EQ(v[2 + e]->rows, boxes[e][3] - boxes[e][2]);
  }
  EXPECT_NE(face->eye_box_range[0][0], face->eye_box_range[1][0]);
  // Groups 0 and 1 are the part grids; after them eye 0 and eye 1 alternate through quads 2, 0 and
  // 4 and the box. The current mesh of each group starts out as its default.
  Anim2DMesh* const expected[kFacePartGroups] = {face->part3_grid,
                                                 face->part4_grid,
                                                 face->eye_meshes[0].quads[2],
                                                 face->eye_meshes[1].quads[2],
                                                 face->eye_meshes[0].quads[0],
                                                 face->eye_meshes[1].quads[0],
                                                 face->eye_meshes[0].quads[4],
                                                 face->eye_meshes[1].quads[4],
                                                 face->eye_meshes[0].box,
                                                 face->eye_meshes[1].box};
  for (int g = 0; g < kFacePartGroups; ++g) {
    EXPECT_EQ(face->group_default[g], expected[g]) << g;
    EXPECT_EQ(face->group_current[g], expected[g]) << g;
  }

  // With no variant parts added to the plan, the groups are not filled, so code that reads a group
  // default must expect null.
  FaceContext* plain = Prepare(qv::test::EyeFacePlan(), 0);
  ASSERT_NE(plain, nullptr);
  for (int g = 0; g < kFacePartGroups; ++g) EXPECT_EQ(plain->group_default[g], nullptr);
}

TEST_F(FeatureMeshTest, FailedVariantLeavesItsHandleNullAndPreparationGoesOn) {
  FaceModelPlan plan = qv::test::EyeFacePlan();
  for (uint16_t id : {161, 205, 330, 350}) plan.parts.push_back(TexPart(id, {0.1f, 0.2f, 0.3f, 0.4f}));
  const int first = port.creations;
  FaceContext* face = Prepare(plan, 0);
  ASSERT_NE(face, nullptr);
  // The first run finds which creation makes variant 1, as an offset from the count before
  // Prepare. Building the same plan again repeats the order, so that offset picks the same mesh in
  // the second run.
  const auto at = std::find(port.made.begin(), port.made.end(), face->variant_meshes[1]) - port.made.begin();
  const int offset = static_cast<int>(at) - first;

  FaceContext* again = Create(plan);
  ASSERT_NE(again, nullptr);
  // The port fails by absolute creation number, so this is set right before the build, after
  // Create. The offset fits only while Create itself makes no port meshes.
  port.fail_at = port.creations + offset;
  // The build reports success even though a variant is lost. The failure shows only in the last
  // error and the null handle, so a caller that needs the variant has to check those.
  EXPECT_EQ(FaceBuildMeshes(again, 0), 1);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
  EXPECT_EQ(again->variant_meshes[1], nullptr);
  EXPECT_NE(again->variant_meshes[0], nullptr);
  EXPECT_NE(again->variant_meshes[2], nullptr);
  EXPECT_NE(again->variant_meshes[3], nullptr);
  EXPECT_NE(again->draw_slots.matrices, nullptr);  // the later steps ran
  EXPECT_NE(again->eye_meshes[1].line_strip, nullptr);
  Release(again);
  Release(face);
  // Both faces are released first, so a mesh still alive here is a leak. The null variant handle
  // must not lead to a bad free either.
  EXPECT_TRUE(port.live.empty());
  EXPECT_EQ(port.bad_frees, 0);
}

}  // namespace
