// The eye meshes of preparation: grid and strip sizes by the outline and
// the layout switch, their colours, texture coordinates of the lid rows
// and the band, and eyes too short to have meshes.
#include "face2d/runtime/mesh/face_eye_mesh.h"

#include <gtest/gtest.h>

#include "face2d/runtime/prepared_face.h"

namespace {

using qv::test::FaceModelPlan;

using EyeMeshTest = qv::test::PreparedFaceTest;

// Colours are four floats per vertex, stored row by row with columns + 1 vertices in a row, and
// alpha is the fourth. In a grid of 7 columns, row 1, column 2 is vertex 10, so the alpha is
// element 43. Nothing is bounds-checked, so callers have to pass a mesh that exists and a vertex
// inside it.
float Alpha(const Anim2DMesh* m, int32_t row, int32_t column) {
  return m->rgba[4 * (row * (m->columns + 1) + column) + 3];
}
// Texture coordinates use the same vertex order as the colours but two floats per vertex, with v
// at the odd elements.
float V(const Anim2DMesh* m, int32_t row, int32_t column) {
  return m->uv[2 * (row * (m->columns + 1) + column) + 1];
}
float U(const Anim2DMesh* m, int32_t row, int32_t column) {
  return m->uv[2 * (row * (m->columns + 1) + column)];
}

// Each case prepares its own face and checks both eyes with flags 0, so the sizes here are those
// without the detailed-eye flag.
TEST_F(EyeMeshTest, GridAndStripSizesFollowTheOutlineAndLayout) {
  struct Case {
    int32_t points, layout, cells_x, cells_y;
    float edge;
  };
  // Layout 0 gives points / 2 - 1 columns (16 gives 7, 24 gives 11, 4 gives 1) and always 7 rows
  // here. Layout 1 gives 4 x 4 cells whatever the outline, even for 2 points, and its edge stays
  // at 0.8 instead of fading to 0.
  const Case cases[] = {{16, 0, 7, 7, 0.0f}, {24, 0, 11, 7, 0.0f}, {4, 0, 1, 7, 0.0f},
                        {6, 1, 4, 4, 0.8f},  {24, 1, 4, 4, 0.8f},  {2, 1, 4, 4, 0.8f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.points << " points, layout " << c.layout);
    FaceModelPlan plan = qv::test::EyeFacePlan(c.points);
    plan.eye_layout = c.layout;
    FaceContext* face = Prepare(plan, 0);
    ASSERT_NE(face, nullptr);
    for (const FaceEyeMeshes& eye : face->eye_meshes) {
      for (const Anim2DMesh* grid : eye.grids) {
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->columns, c.cells_x);
        EXPECT_EQ(grid->rows, c.cells_y);
        EXPECT_TRUE(grid->coloured);
        // Asserted before the first Alpha call, because that helper would read past the end of a
        // shorter colour array.
        ASSERT_EQ(grid->rgba.size(), 4u * grid->vertex_count);
        EXPECT_EQ(Alpha(grid, 0, 0), c.edge);
        EXPECT_EQ(Alpha(grid, 1, c.cells_x), c.edge);
        // A grid of one column has only its two side columns, both at the edge value, so it has no
        // inner vertex to test. In wider grids the bottom row is edge as well, but the top row is
        // opaque between its corners.
        if (c.cells_x > 1) {
          EXPECT_EQ(Alpha(grid, c.cells_y, 1), c.edge);
          EXPECT_EQ(Alpha(grid, 0, 1), 1.0f);
          EXPECT_EQ(Alpha(grid, c.cells_y - 1, 1), 1.0f);
        }
      }
      EXPECT_EQ(eye.grids[0]->rgba, eye.grids[1]->rgba);
      ASSERT_NE(eye.line_strip, nullptr);
      EXPECT_EQ(eye.line_strip->columns, c.cells_x);
      EXPECT_EQ(eye.line_strip->rows, 1);
      // Band and contour strip exist only when the face is prepared with flag 1, which the strip
      // test below uses.
      EXPECT_EQ(eye.band, nullptr);
      EXPECT_EQ(eye.contour_strip, nullptr);
    }
    ASSERT_NE(face->shade_strip, nullptr);
    EXPECT_EQ(face->shade_strip->columns, 4);
  }
}

TEST_F(EyeMeshTest, LidRowsFollowTheBandFactorsOnlyForDetailedEyes) {
  // Lids at y 0.56 (P) and 0.50 (Q): height 0.06. Row 0 lies B x 0.06
  // above P; rows 5, 6, 7 are P, Q and Q + E (Q - P).
  struct Case {
    const char* name;
    uint32_t flags;
    float band_a, band_b;
    float row0, row4, row7;
  };
  // Row r up to 4 lies at P + (w r / 6 - B)(Q - P). With the default w 0.02 and B 0.12, row 0 is
  // at 0.5672 and row 4 at 0.5664. The detailed case has w = 0.5 - 0.3 = 0.2 and B 0.5, giving
  // 0.59 and 0.582, and its E is 0.8 instead of 0.4. The middle case stores the same factors
  // without the flag and must match the defaults.
  const Case cases[] = {
      {"defaults", 0, 0.0f, 0.0f, 0.56f + 0.12f * 0.06f, 0.56f + (0.02f * 4 / 6 - 0.12f) * -0.06f,
       0.5f - 0.4f * 0.06f},
      {"stored factors ignored", 0, 0.3f, 0.5f, 0.56f + 0.12f * 0.06f,
       0.56f + (0.02f * 4 / 6 - 0.12f) * -0.06f, 0.5f - 0.4f * 0.06f},
      {"detailed eyes", 1, 0.3f, 0.5f, 0.56f + 0.5f * 0.06f, 0.56f + (0.2f * 4 / 6 - 0.5f) * -0.06f,
       0.5f - 0.8f * 0.06f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceModelPlan plan = qv::test::EyeFacePlan(16);
    for (auto& eye : plan.eyes) {
      eye.band_a = c.band_a;
      eye.band_b = c.band_b;
    }
    // Part 1 lit over model y 0.5..0.6 onto v 0.5..1 (x unchanged).
    plan.parts.push_back(qv::test::TexPart(1, {0, 0.5f, 1, 1}, {0, 0.5f, 1, 0.6f}));
    FaceContext* face = Prepare(plan, c.flags, {1});
    ASSERT_NE(face, nullptr);
    for (int e = 0; e < 2; ++e) {
      const Anim2DMesh* first = face->eye_meshes[e].grids[0];  // part 0: whole texture
      const Anim2DMesh* second = face->eye_meshes[e].grids[1];
      // 16 outline points give 8 vertices across, and 8 rows of them at two floats each make 128.
      ASSERT_EQ(first->uv.size(), 128u);
      for (int j = 0; j < 8; ++j) {
        const float x = (e == 0 ? 0.55f : 0.35f) + 0.1f * j / 7;
        EXPECT_NEAR(U(first, 0, j), x, 1e-5f);
        EXPECT_NEAR(V(first, 0, j), c.row0, 1e-5f);
        EXPECT_NEAR(V(first, 4, j), c.row4, 1e-5f);
        EXPECT_NEAR(V(first, 5, j), 0.56f, 1e-5f);
        EXPECT_NEAR(V(first, 6, j), 0.50f, 1e-5f);
        EXPECT_NEAR(V(first, 7, j), c.row7, 1e-5f);
        // The part stretches 0.1 of model height over 0.5 of v, a factor of 5: row 0 at 0.5672
        // lands on 0.836. Position errors grow by the same factor, hence the wider tolerance.
        EXPECT_NEAR(V(second, 0, j), 0.5f + (c.row0 - 0.5f) / 0.1f * 0.5f, 1e-4f);
        EXPECT_NEAR(V(second, 6, j), 0.5f, 1e-5f);
        EXPECT_NEAR(V(second, 7, j), 0.5f, 1e-5f);  // below the part: clamped
      }
    }
  }
}

TEST_F(EyeMeshTest, SetEyeBandRewritesOnlyThatEyesCoordinates) {
  FaceContext* face = Prepare(qv::test::EyeFacePlan(16), 1);
  ASSERT_NE(face, nullptr);
  const Anim2DMesh* grid = face->eye_meshes[0].grids[0];
  // A copy, not a reference; otherwise the last check would compare the array with itself.
  const std::vector<float> other = face->eye_meshes[1].grids[0]->uv;
  EXPECT_EQ(FaceSetEyeBand(face, 0.2f, 0.3f, 0), 1);
  // The mesh is updated in place, so handles taken before the call stay valid. The second factor
  // sets row 0: 0.56 + 0.3 x 0.06 = 0.578.
  EXPECT_EQ(face->eye_meshes[0].grids[0], grid);
  EXPECT_NEAR(V(grid, 0, 3), 0.56f + 0.3f * 0.06f, 1e-5f);
  EXPECT_EQ(face->eye_meshes[1].grids[0]->uv, other);
}

TEST_F(EyeMeshTest, StripsAndBandsSampleTheirParts) {
  FaceModelPlan plan = qv::test::EyeFacePlan(8);  // C = 4
  plan.parts.push_back(qv::test::TexPart(2, {0.2f, 0.4f, 0.6f, 0.8f}));
  FaceContext* face = Prepare(plan, 1, {2});
  ASSERT_NE(face, nullptr);
  const Anim2DMesh* line = face->eye_meshes[0].line_strip;
  ASSERT_NE(line, nullptr);
  for (int j = 0; j < 4; ++j) {
    // The step is a quarter of the part's width although the strip has only 3 cells, so its last
    // vertex stops at u 0.5, short of the right edge at 0.6. The shade strip below has 4 cells and
    // does reach 0.6.
    EXPECT_NEAR(U(line, 0, j), 0.2f + 0.4f * j / 4, 1e-5f);
    EXPECT_NEAR(V(line, 0, j), 0.7f, 1e-5f);
    EXPECT_NEAR(V(line, 1, j), 0.608f, 1e-5f);
    for (int row = 0; row < 2; ++row) EXPECT_EQ(Alpha(line, row, j), j == 0 || j == 3 ? 0.0f : 1.0f);
  }
  const Anim2DMesh* shade = face->shade_strip;
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(U(shade, 0, i), 0.2f + 0.4f * i / 4, 1e-5f);
    EXPECT_NEAR(V(shade, 0, i), 0.6f, 1e-5f);
    EXPECT_NEAR(V(shade, 1, i), 0.4f, 1e-5f);
    EXPECT_FLOAT_EQ(Alpha(shade, 0, i), 0.7f);
    EXPECT_FLOAT_EQ(Alpha(shade, 1, i), 0.1f);
  }
  for (const FaceEyeMeshes& eye : face->eye_meshes) {
    ASSERT_NE(eye.contour_strip, nullptr);
    EXPECT_EQ(eye.contour_strip->columns, 3);
    EXPECT_NEAR(U(eye.contour_strip, 0, 3), 0.2f + 0.4f * 3 / 4, 1e-5f);
    const Anim2DMesh* band = eye.band;
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->columns, 3);
    EXPECT_EQ(band->rows, 4);
    // One alpha for each of the five vertex rows of the four-cell band, read at an inner column;
    // the side columns are transparent in every row.
    const float alphas[5] = {0, 0.5f, 1, 1, 0};
    for (int r = 0; r < 5; ++r) {
      EXPECT_EQ(Alpha(band, r, 1), alphas[r]);
      EXPECT_EQ(Alpha(band, r, 0), 0.0f);
      EXPECT_EQ(Alpha(band, r, 3), 0.0f);
    }
  }
}

TEST_F(EyeMeshTest, OutlinesWithoutTwoColumnsGetNoEyeMeshes) {
  // By points / 2 - 1 these counts give -1, 0 and 0 columns; 4 points is the smallest outline that
  // yields a column.
  for (int32_t points : {0, 2, 3}) {
    SCOPED_TRACE(points);
    FaceModelPlan plan = qv::test::EyeFacePlan(16);
    plan.eyes[0] = qv::test::LidOutline(0.6f, points);
    FaceContext* face = Prepare(plan, 1);
    ASSERT_NE(face, nullptr);
    const FaceEyeMeshes& short_eye = face->eye_meshes[0];
    EXPECT_EQ(short_eye.grids[0], nullptr);
    EXPECT_EQ(short_eye.grids[1], nullptr);
    EXPECT_EQ(short_eye.line_strip, nullptr);
    EXPECT_EQ(short_eye.band, nullptr);
    // The contour strips take their columns from eye 0.
    EXPECT_EQ(face->eye_meshes[0].contour_strip, nullptr);
    EXPECT_EQ(face->eye_meshes[1].contour_strip, nullptr);
    EXPECT_NE(face->eye_meshes[1].grids[0], nullptr);
    EXPECT_NE(face->eye_meshes[1].band, nullptr);
    // A null handle alone would not show that a mesh of zero size had been created and left in the
    // port, so the live meshes are checked too.
    for (const Anim2DMesh* mesh : port.live) {
      EXPECT_GT(mesh->columns, 0);
      EXPECT_GT(mesh->rows, 0);
    }
  }
}

}  // namespace
