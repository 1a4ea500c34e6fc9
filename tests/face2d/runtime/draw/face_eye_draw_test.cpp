// The eye grid and strip drawers over faces with plain lid outlines (upper
// lid at y 0.56, lower at 0.50) and the recording port: where the rows go
// as the lid closes, the reduced layout, the opacities, the eyelid mask
// pass and the scratch array on small models.
#include "face2d/runtime/draw/face_eye_draw.h"

#include <gtest/gtest.h>

#include <vector>

#include "face2d/runtime/draw/face_draw.h"
#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_eye_mesh.h"
#include "face2d/runtime/mesh/face_param_mesh.h"
#include "face2d/runtime/prepared_face.h"

namespace {

using qv::test::FaceModelPlan;
using EyeDrawTest = qv::test::PreparedFaceTest;

// The handle is only an address. The tests compare it with the texture the port recorded, so it
// must stay the same on each call and never be read as a real image.
FaceImage* Image() {
  static int image;
  return reinterpret_cast<FaceImage*>(&image);
}

// Model space of a drawn vertex (the base mesh is at rest, so the follow
// moves nothing).
float ModelX(const qv::test::FakeDraw& d, int v) { return (d.xyz[3 * v] + 2) / 4; }
float ModelY(const qv::test::FakeDraw& d, int v) { return (d.xyz[3 * v + 1] + 2) / 4; }

// The upper lid has the larger y, so kLower - kUpper is -0.06. A positive fraction of it moves
// down from the upper lid, a negative one moves above it.
constexpr float kUpper = 0.56f, kLower = 0.50f;

// The row positions hang on one amount, k = closure + (1 - closure) * sample. Row t - 3 lies at
// 0.95 k of the way down and row t - 2 at 1 - 0.05 k, so the two rows meet at 0.95 when the lid is
// closed. Closure 0.5 with sample 0.5 gives k = 0.75, hence 0.7125 and 0.9625.
TEST_F(EyeDrawTest, EyeGridRowsSlideFromTheUpperLidToNinetyFivePercent) {
  struct Case {
    float closure, sample;
    float edge;   // fraction of the way down of row t - 3
    float below;  // of row t - 2
  };
  FaceContext* face = Prepare(qv::test::EyeFacePlan(16), 0);
  ASSERT_NE(face, nullptr);
  const int n = 8, t = 8;
  for (const Case& c : {Case{1, 0, 0.95f, 0.95f}, Case{1, 0.7f, 0.95f, 0.95f}, Case{0, 0, 0, 1},
                        Case{0, 0.5f, 0.475f, 0.975f}, Case{0.5f, 0.5f, 0.7125f, 0.9625f}}) {
    SCOPED_TRACE(testing::Message() << c.closure << " " << c.sample);
    port.draws.clear();
    FaceDrawEyeGrid(face, 0, Image(), c.sample, 1, c.closure, 1, 1, 0, 11);
    ASSERT_EQ(port.draws.size(), 1u);
    const qv::test::FakeDraw& d = port.draws[0];
    EXPECT_EQ(d.mesh, face->eye_meshes[0].grids[0]);
    ASSERT_EQ(d.xyz.size(), 3u * n * t);
    const float k = c.closure + (1 - c.closure) * c.sample;
    for (int j = 0; j < n; ++j) {
      EXPECT_NEAR(ModelY(d, (t - 3) * n + j), kUpper + (kLower - kUpper) * c.edge, 1e-5f);
      EXPECT_NEAR(ModelY(d, (t - 2) * n + j), kUpper + (kLower - kUpper) * c.below, 1e-5f);
      // The last row hangs 0.4 of the eye's height below the lower lid, at 0.476, whatever k is.
      EXPECT_NEAR(ModelY(d, (t - 1) * n + j), kLower + (kLower - kUpper) * 0.4f, 1e-5f);
      EXPECT_NEAR(ModelX(d, j), face->block.eyes[0].points[j][0], 1e-5f);
      // Rows 0 .. t - 4 start B above the upper lid and reach the edge
      // less A.
      for (int r = 0; r <= t - 4; ++r) {
        // The divisor is t - 2 = 6 while r stops at 4, so the last of these rows has covered 4/6
        // of the span. At k = 0 that is 0.02 * 4 / 6 - 0.12 = -0.10667, still above the upper lid.
        const float s = (0.95f * k - 0.1f + 0.12f) * static_cast<float>(r) / (t - 2) - 0.12f;
        EXPECT_NEAR(ModelY(d, r * n + j), kUpper + (kLower - kUpper) * s, 1e-5f) << r;
      }
    }
    // The open eye is checked once more with plain numbers, apart from the formula above: row 0 at
    // 0.5672 and row 4 at 0.5664.
    if (c.closure == 0 && c.sample == 0) {
      EXPECT_NEAR(ModelY(d, 0), kUpper + 0.12f * 0.06f, 1e-5f);
      EXPECT_NEAR(ModelY(d, (t - 4) * n), kUpper + 0.10667f * 0.06f, 1e-5f);
    }
    // The last argument of the call, 11, is the slot that records the draw.
    EXPECT_EQ(face->draw_slots.drawn[11], 1);
  }
  // Mode 0 draws the second grid.
  port.draws.clear();
  FaceDrawEyeGrid(face, 1, Image(), 0, 1, 0, 1, 0, 0, 12);
  ASSERT_EQ(port.draws.size(), 1u);
  EXPECT_EQ(port.draws[0].mesh, face->eye_meshes[1].grids[1]);
}

TEST_F(EyeDrawTest, ReducedLayoutTakesFixedContourPoints) {
  FaceModelPlan plan = qv::test::EyeFacePlan(22);
  plan.eye_layout = 1;
  // Each point gets its own x, so the x of a drawn vertex tells which contour index its column
  // took: index 3 is at 0.33, index 14 at 0.44.
  for (int i = 0; i < 22; ++i) plan.eyes[0].points[i] = {0.3f + 0.01f * i, i < 11 ? kUpper : kLower};
  FaceContext* face = Prepare(plan, 0);
  ASSERT_NE(face, nullptr);
  FaceDrawEyeGrid(face, 0, Image(), 0, 1, 0, 1, 2, 0, 11);
  ASSERT_EQ(port.draws.size(), 1u);
  const qv::test::FakeDraw& d = port.draws[0];
  // The reduced grid has five columns and five rows, so t is 5 here and row t - 3 is row 2.
  ASSERT_EQ(d.xyz.size(), 3u * 25);
  const int upper[5] = {0, 3, 5, 7, 10}, lower[5] = {11, 14, 16, 18, 21};
  for (int j = 0; j < 5; ++j) {
    // At k = 0 row 2 (t - 3) is the upper contour and row 3 the lower one.
    EXPECT_NEAR(ModelX(d, 2 * 5 + j), plan.eyes[0].points[upper[j]][0], 1e-5f);
    EXPECT_NEAR(ModelY(d, 2 * 5 + j), kUpper, 1e-5f);
    EXPECT_NEAR(ModelX(d, 3 * 5 + j), plan.eyes[0].points[lower[j]][0], 1e-5f);
    EXPECT_NEAR(ModelY(d, 3 * 5 + j), kLower, 1e-5f);
  }
}

TEST_F(EyeDrawTest, EachEyeUsesItsOwnPointCount) {
  FaceModelPlan plan = qv::test::EyeFacePlan(16);
  // Half the outline points make the columns: ten points give five, while the other eye keeps the
  // eight of its sixteen points. A count shared between the eyes would fail the size checks below.
  plan.eyes[1] = qv::test::LidOutline(0.4f, 10);
  FaceContext* face = Prepare(plan, 0);
  ASSERT_NE(face, nullptr);
  FaceDrawEyeGrid(face, 1, Image(), 0, 1, 0, 1, 1, 0, 13);
  FaceDrawEyeLineStrip(face, 1, Image(), 0.5f, 1, 0, 1);
  ASSERT_EQ(port.draws.size(), 2u);
  ASSERT_EQ(port.draws[0].xyz.size(), 3u * 5 * 8);
  for (int j = 0; j < 5; ++j)
    EXPECT_NEAR(ModelX(port.draws[0], 5 * 5 + j), face->block.eyes[1].points[j][0], 1e-5f);
  EXPECT_EQ(port.draws[1].xyz.size(), 3u * 5 * 2);
}

// An opacity of exactly 1 counts as not given, and the lid weight is used instead. With flag bit 0
// set, modes 0 and 1 then take 0.9 of it: 0.6 * 0.9 = 0.54. Any other opacity replaces the weight
// and skips that factor, 0 included.
TEST_F(EyeDrawTest, OpacityIsTheLidWeightUnlessGiven) {
  struct Case {
    uint32_t flags;
    int32_t mode;
    float opacity;
    float alpha;
  };
  FaceContext* face = Prepare(qv::test::EyeFacePlan(16), 0);
  ASSERT_NE(face, nullptr);
  for (const Case& c :
       {Case{0, 1, 1.0f, 0.6f}, Case{1, 0, 1.0f, 0.54f}, Case{1, 1, 1.0f, 0.54f}, Case{1, 2, 1.0f, 0.6f},
        Case{0, 0, 1.0f, 0.6f}, Case{1, 0, 0.3f, 0.3f}, Case{0, 2, 0.0f, 0.0f}}) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.mode << " " << c.opacity);
    // One prepared face serves all the cases, because the drawer looks at the flags when it draws.
    face->flags = c.flags;
    port.draws.clear();
    FaceDrawEyeGrid(face, 0, Image(), 0.2f, 0.6f, 0, c.opacity, c.mode, 0, 11);
    ASSERT_EQ(port.draws.size(), 1u);
    EXPECT_FLOAT_EQ(port.draws[0].tint[3], c.alpha);
    EXPECT_EQ(port.draws[0].texture, Image());
  }
}

TEST_F(EyeDrawTest, LineStripFadesInWithTheLid) {
  struct Case {
    float sample, closure, weight, opacity;
  };
  FaceContext* face = Prepare(qv::test::EyeFacePlan(16), 0);
  ASSERT_NE(face, nullptr);
  for (const Case& c : {Case{0, 0, 1, 1}, Case{0.5f, 0, 1, 1}, Case{0, 1, 0.5f, 0.8f}}) {
    SCOPED_TRACE(c.sample + c.closure);
    port.draws.clear();
    FaceDrawEyeLineStrip(face, 0, Image(), c.sample, c.weight, c.closure, c.opacity);
    ASSERT_EQ(port.draws.size(), 1u);
    // The same q drives both the opacity and the position. It stops at 0.95, so the top row never
    // quite reaches the lower lid.
    const float q = 0.95f * (c.closure + (1 - c.closure) * c.sample);
    EXPECT_FLOAT_EQ(port.draws[0].tint[3], FaceEase(q) * 0.8f * c.weight * c.opacity);
    // Row 0 starts a fifth of the eye's height below the upper lid, lifted
    // by 0.01 in screen space.
    const float h = kLower - kUpper;
    // The lift is added after the scaling to screen space, so ModelY would not give a clean model
    // position here. At q = 0 the row is at 0.548 in model space and is drawn at 0.192 + 0.01 =
    // 0.202.
    EXPECT_NEAR(port.draws[0].xyz[1], 4 * (kUpper + 0.2f * h + (h - 0.2f * h) * q) - 2 + 0.01f, 1e-5f);
    EXPECT_EQ(face->draw_slots.drawn[22], 1);
  }
  port.draws.clear();
  FaceDrawEyeLineStrip(face, 0, Image(), 0, 1, 0, 1);
  // An open eye still sends the strip to the port, but with an opacity of exactly zero, hence no
  // tolerance.
  EXPECT_EQ(port.draws[0].tint[3], 0.0f);
}

TEST_F(EyeDrawTest, BandContourAndShadeStripsTakeTheirRows) {
  FaceModelPlan plan = qv::test::EyeFacePlan(16);
  // Both values enter the row formula for the band below, so they are set to different numbers
  // that cannot be swapped unnoticed.
  for (auto& eye : plan.eyes) eye.band_a = 0.2f, eye.band_b = 0.3f;
  plan.mouth_depth = 2.0f;
  FaceContext* face = Prepare(plan, kFaceFlagDetailedEyes);
  ASSERT_NE(face, nullptr);
  const float h = kLower - kUpper;

  FaceDrawEyeBand(face, 1, Image(), 0, 0.5f, 1, 0.8f);
  ASSERT_EQ(port.draws.size(), 1u);
  EXPECT_FLOAT_EQ(port.draws[0].tint[3], 0.9f * 0.5f * 0.8f);
  const float k = 0.95f;
  for (int r = 0; r < 5; ++r) {
    // At full closure row 0 is at 0.095 - 0.3 = -0.205 and each row adds 0.195 / 6 = 0.0325. Row 4
    // ends at -0.075, so the whole band stays above the upper lid.
    const float s = (0.1f * k - 0.2f + 0.3f) * static_cast<float>(r) / 6 + 0.1f * k - 0.3f;
    EXPECT_NEAR(ModelY(port.draws[0], r * 8 + 3), kUpper + h * s, 1e-5f) << r;
  }
  EXPECT_EQ(face->draw_slots.drawn[25], 1);

  port.draws.clear();
  FaceDrawContourStrip(face, 0, Image(), 0, 1, 0.7f);
  ASSERT_EQ(port.draws.size(), 1u);
  EXPECT_FLOAT_EQ(port.draws[0].tint[3], 0.7f);
  EXPECT_NEAR(ModelY(port.draws[0], 2), kUpper + h * 0.95f, 1e-5f);
  // The second row is 0.6 of the eye's height further down, at 0.503 - 0.036 = 0.467, which is
  // past the lower lid.
  EXPECT_NEAR(ModelY(port.draws[0], 8 + 2), kUpper + h * 0.95f + 0.6f * h, 1e-5f);
  EXPECT_EQ(face->draw_slots.drawn[19], 1);

  port.draws.clear();
  FaceDrawShadeStrip(face, Image(), 0.4f);
  ASSERT_EQ(port.draws.size(), 1u);
  const FacePointList& line = face->block.lists[3];
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(ModelY(port.draws[0], i), line.points[i][1] + 0.02f, 1e-5f);
    EXPECT_NEAR(ModelY(port.draws[0], 5 + i), line.points[i][1] - 0.02f, 1e-5f);
    // The depth is sampled at the raised upper point, not on the line itself. The mouth depth of 2
    // then moves the vertex by 0.12 towards smaller z.
    const float base = FaceSampleBaseDepth(face, line.points[i][0], line.points[i][1] + 0.02f);
    EXPECT_NEAR(port.draws[0].xyz[3 * i + 2], base - 0.06f * 2.0f, 1e-5f);
  }
  EXPECT_EQ(face->draw_slots.drawn[21], 1);
}

TEST_F(EyeDrawTest, EyelidMaskPassCallsTheHookInModeThreeWithStencilMaskingOff) {
  FaceContext* face = Prepare(qv::test::EyeFacePlan(16), 0);
  ASSERT_NE(face, nullptr);
  face->stencil_masking = 0;
  FaceDrawEyeGrid(face, 0, Image(), 0, 0, 1, 1.0f, 3, 0, 171);
  // The hook brackets the draw: mode 3 with a region before it, then mode 0 without one to end the
  // pass. The slot keeps the 3, while the face's current hook mode is back at 0.
  ASSERT_EQ(port.masks.size(), 2u);
  EXPECT_EQ(port.masks[0].mode, 3);
  EXPECT_TRUE(port.masks[0].has_region);
  EXPECT_EQ(port.masks[1].mode, 0);
  EXPECT_FALSE(port.masks[1].has_region);
  EXPECT_EQ(face->draw_slots.hook_modes[171], 3);
  EXPECT_EQ(face->draw.hook_mode, 0);

  // Each of the next two calls breaks one condition only: first the mode with stencil masking
  // still off, then the masking with the mode back at 3.
  port.masks.clear();
  FaceDrawEyeGrid(face, 0, Image(), 0, 0, 1, 1.0f, 2, 0, 11);  // not the mask mode
  face->stencil_masking = 1;
  FaceDrawEyeGrid(face, 0, Image(), 0, 0, 1, 1.0f, 3, 0, 171);
  EXPECT_TRUE(port.masks.empty());
}

TEST_F(EyeDrawTest, NullImageOrMissingMeshDrawsRecordsAndWritesNothing) {
  FaceModelPlan plan = qv::test::EyeFacePlan(16);
  plan.eyes[1] = qv::test::LidOutline(0.4f, 2);  // one column: no meshes
  FaceContext* face = Prepare(plan, kFaceFlagDetailedEyes);
  ASSERT_NE(face, nullptr);
  for (int eye = 0; eye < 2; ++eye) {
    // Eye 0 has meshes but no image, eye 1 an image but no meshes, so each reason to skip is
    // tested alone.
    FaceImage* image = eye == 0 ? nullptr : Image();
    FaceDrawEyeGrid(face, eye, image, 0.5f, 1, 0, 1, 3, 0, 171);
    FaceDrawEyeBand(face, eye, image, 0.5f, 1, 0, 1);
    FaceDrawEyeLineStrip(face, eye, image, 0.5f, 1, 0, 1);
  }
  FaceDrawContourStrip(face, 0, nullptr, 0.5f, 0, 1);
  FaceDrawShadeStrip(face, nullptr, 1);
  EXPECT_TRUE(port.draws.empty());
  EXPECT_TRUE(port.masks.empty());
  for (int s = 0; s < kFaceDrawItems; ++s) EXPECT_EQ(face->draw_slots.drawn[s], 0) << s;
  for (const auto& eye : face->eye_meshes) {
    for (Anim2DMesh* mesh : {eye.grids[0], eye.band, eye.line_strip}) {
      if (mesh != nullptr) {
        // Empty vertices show that the image is checked before anything is written to the mesh.
        EXPECT_TRUE(mesh->xyz.empty());
      }
    }
  }
}

TEST_F(EyeDrawTest, SmallModelsStillHoldTheLargestEyeGridInTheScratchArray) {
  // One 1 x 1 mesh, 24-point outlines: 12 x 8 eye grids.
  FaceModelPlan plan = qv::test::EyeFacePlan(24);
  plan.meshes = {qv::test::GridMeshPlan(1, 1)};
  // Only mesh 0 is left in the plan, so every parameter has to point at it.
  for (auto& p : plan.params) p.mesh = 0;
  FaceContext* face = Prepare(plan, kFaceFlagDetailedEyes);
  ASSERT_NE(face, nullptr);
  // The scratch array must cover the eye grids as well as the model's own meshes: 12 columns * 8
  // rows = 96 vertices, far more than the 1 x 1 mesh needs.
  EXPECT_GE(face->scratch_vertices, 96);
  for (int eye = 0; eye < 2; ++eye) {
    FaceDrawEyeGrid(face, eye, Image(), 0.5f, 1, 0, 1, 1, 0, 11 + 2 * eye);
    FaceDrawEyeBand(face, eye, Image(), 0.5f, 1, 0, 1);
    FaceDrawEyeLineStrip(face, eye, Image(), 0.5f, 1, 0, 1);
    FaceDrawContourStrip(face, eye, Image(), 0.5f, 0, 1);
  }
  FaceDrawShadeStrip(face, Image(), 1);
  const float size[2] = {1, 1};
  FaceDrawAnchorGrid(size, face, 3, Image(), 0, 0, 0, 1);
  // Four draws for each eye, then the shade strip and the anchor grid.
  ASSERT_EQ(port.draws.size(), 10u);
  EXPECT_EQ(port.draws[0].xyz.size(), 3u * 12 * 8);
}

}  // namespace
