// The face render through the drawing port on the GL device (headless),
// read back at 960 x 544, on the writer's sample face: the mouth layer
// moves the mouth band and nothing of the outline, a keyed mesh with flag
// A leaves the visible eyeballs uncovered through the stencil, and a head
// angle moves a marker of the face where the head matrix puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "face2d/anim2d_gl_fixture.h"
#include "face2d/anim2d_port.h"
#include "face2d/runtime/anim/face_params.h"
#include "face2d/runtime/anim/face_pose.h"
#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/draw/face_render.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/mesh/face_param_mesh.h"
#include "face2d/runtime/mesh/face_prepare.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_setup.h"
#include "face_screen.h"
#include "support/face_model_writer.h"
#include "support/headless_engine.h"

namespace {

using qv::test::face_screen::kFace;
using qv::test::face_screen::kHeight;
using qv::test::face_screen::kRowScale;
using qv::test::face_screen::kWidth;
using qv::test::face_screen::Near;
using qv::test::face_screen::PixelX;
using qv::test::face_screen::PixelY;
using qv::test::face_screen::ScreenX;
using qv::test::face_screen::ScreenY;
constexpr int kTexels = 64;

namespace argb = qv::test::argb;
using qv::test::Channel;

// The sample face with plain eyes of 16 outline points (upper lid at y
// 0.56, lower at 0.50, 0.1 wide), every base vertex listed and the
// layers acting on the base face.
qv::test::FaceModelPlan RenderPlan() {
  qv::test::FaceModelPlan plan = qv::test::WithPlainEyes(qv::test::SampleFacePlan(), 0.05f, 0.56f, 0.50f);
  plan.masks.clear();
  for (size_t i = 0; i < plan.meshes[0].vertices.size(); ++i)
    plan.meshes[0].ids.push_back(static_cast<uint16_t>(i));
  return plan;
}

// Texels of model rectangle x0..x1, y0..y1 of a kTexels square picture.
template <class F>
void ForTexels(float x0, float x1, float y0, float y1, F f) {
  for (int row = 0; row < kTexels; ++row) {
    for (int col = 0; col < kTexels; ++col) {
      const float x = (col + 0.5f) / kTexels, y = 1.0f - (row + 0.5f) / kTexels;
      if (x >= x0 && x <= x1 && y >= y0 && y <= y1) f(row * kTexels + col);
    }
  }
}

class FaceRenderGlTest : public qv::test::Anim2DGlFixture {
 protected:
  void SetUp() override {
    StartPort(kWidth, kHeight);
    const FaceGridSettings game{48, 48, 0};
    ASSERT_EQ(FaceInitSystem(&port_, &game), 1);
    FaceSetPort(&Anim2DPortOps());
  }
  void TearDown() override {
    if (face_ != nullptr) FaceDestroy(face_);
    FaceSetPort(nullptr);
    FaceShutdownSystem();
    StopPort();
  }
  FaceContext* Make(const qv::test::FaceModelPlan& plan) {
    bytes_ = qv::test::BuildFaceModel(plan);
    face_ = FaceCreate(bytes_.data(), bytes_.size());
    EXPECT_NE(face_, nullptr) << FaceGetLastError();
    return face_;
  }
  FaceImage* Picture(const std::vector<uint32_t>& texels) { return Image(kTexels, kTexels, texels); }
  FaceImage* Plain(uint32_t colour) { return Image(4, 4, std::vector<uint32_t>(16, colour)); }

  // One frame of the face over the centre square.
  std::vector<uint32_t> Render(FaceContext* face) {
    BeginModelFrame(argb::kBlack);
    PointSampling();
    EXPECT_EQ(FaceRender(face, 0, 0, kFace, kFace), 1);
    return ReadTarget();
  }

  std::vector<uint8_t> bytes_;
  FaceContext* face_ = nullptr;
};

TEST_F(FaceRenderGlTest, TheMouthLayerMovesTheBandDownAndLeavesTheOutline) {
  qv::test::FaceModelPlan plan = RenderPlan();
  // Within the plateau around the control point the push is the point's
  // whole move: 0.05 down at the band's lower edge.
  plan.params[0].softness = 0.95f;
  qv::test::FaceControlPointPlan& point = plan.layers[5].points[0];
  point.radius_x = point.radius_y = 1.0f;
  FaceContext* face = Make(plan);
  ASSERT_NE(face, nullptr);
  FaceSetPartImage(face, 0, Picture(qv::test::face_screen::SampleFaceTexels()));
  ASSERT_EQ(FacePrepare(face), 1) << FaceGetLastError();

  const uint32_t band = 0xFF961E28u;  // (150, 30, 40)
  const int centre = PixelX(0.5f);
  std::vector<uint32_t> frames[2];
  for (int v = 0; v < 2; ++v) {
    std::vector<float> values(face->layer_count, 0.0f);
    values[5] = static_cast<float>(v);
    FaceSetLayerValues(face, values.data());
    frames[v] = Render(face);
  }
  int32_t n = 0;
  const float* p = FaceFindParamMesh(face, 0, &n);
  ASSERT_NEAR(p[3 * (6 * 9 + 4) + 1], 0.20f, 1e-5f);  // the vertex at (0.5, 0.25)

  auto lowest = [&](const std::vector<uint32_t>& pixels) {
    int row = -1;
    for (int y = PixelY(0.5f); y <= PixelY(0.05f); ++y) {
      if (Near(At(pixels, centre, y), band)) row = y;
    }
    return row;
  };
  const int rest = lowest(frames[0]), moved = lowest(frames[1]);
  ASSERT_GT(rest, 0);
  EXPECT_NEAR(static_cast<float>(moved - rest), 0.05f * kFace * kRowScale, 1.0f);
  // Away from the mouth nothing moves: the face's outline and upper half.
  int compared = 0;
  for (int y = PixelY(1.0f) - 2; y <= PixelY(0.0f) + 2; ++y) {
    for (int x = PixelX(0.0f) - 2; x <= PixelX(1.0f) + 2; ++x) {
      const float mx = (x + 0.5f - ScreenX(0)) / kFace,
                  my = 1.0f - (y + 0.5f - ScreenY(1)) / (kFace * kRowScale);
      if (mx > 0.25f && mx < 0.75f && my < 0.45f) continue;
      ASSERT_EQ(At(frames[1], x, y), At(frames[0], x, y)) << x << "," << y;
      ++compared;
    }
  }
  EXPECT_GT(compared, 20000);
}

TEST_F(FaceRenderGlTest, AFlagAMeshLeavesTheVisibleEyeballsUncovered) {
  qv::test::FaceModelPlan plan = RenderPlan();
  // The whites of the eyes: 10 x 10 pixel quads on the eye points.
  for (qv::test::FacePartPlan& part : plan.parts) {
    if (part.id == 8 || part.id == 9) part.model_rect = {0.4f, 0.4f, 0.6f, 0.6f};
  }
  qv::test::FaceParamPlan& cover = plan.params[1];  // key 3 over the whole grid
  cover.value = 0.0f;
  cover.width = cover.height = 1.0f;
  FaceContext* face = Make(plan);
  ASSERT_NE(face, nullptr);
  // The base face with a transparent opening around each eye.
  std::vector<uint32_t> skin = qv::test::face_screen::SampleFaceTexels();
  for (float cx : {0.6f, 0.4f}) ForTexels(cx - 0.05f, cx + 0.05f, 0.47f, 0.58f, [&](int i) { skin[i] = 0; });
  FaceSetPartImage(face, 0, Picture(skin));
  FaceSetPartImage(face, 8, Plain(argb::kBlue));
  FaceSetPartImage(face, 9, Plain(argb::kBlue));
  FaceSetLayer(face, 3, Plain(argb::kRed));
  ASSERT_EQ(FacePrepare(face), 1) << FaceGetLastError();
  ASSERT_EQ(face->stencil_masking, 1);

  // Without the keyed mesh: the visible eyeball pixels.
  const std::vector<uint32_t> bare = Render(face);
  std::vector<std::pair<int, int>> eyeball;
  for (int y = PixelY(0.7f); y <= PixelY(0.35f); ++y) {
    for (int x = PixelX(0.3f); x <= PixelX(0.7f); ++x) {
      if (At(bare, x, y) == argb::kBlue) eyeball.emplace_back(x, y);
    }
  }
  ASSERT_GT(eyeball.size(), 100u);
  const int skin_x = PixelX(0.2f), skin_y = PixelY(0.8f);
  ASSERT_FALSE(Near(At(bare, skin_x, skin_y), argb::kRed));

  ASSERT_EQ(FaceSetParamValue(face, 3, 1, 1.0f), 1);
  for (int32_t flag_a : {1, 0}) {
    SCOPED_TRACE(flag_a);
    face->params[1].flag_a = flag_a;
    const std::vector<uint32_t> covered = Render(face);
    EXPECT_TRUE(Near(At(covered, skin_x, skin_y), argb::kRed));
    int red = 0;
    for (const auto& [x, y] : eyeball) {
      if (flag_a != 0) {
        ASSERT_EQ(At(covered, x, y), argb::kBlue) << x << "," << y;
      }
      red += Near(At(covered, x, y), argb::kRed) ? 1 : 0;
    }
    EXPECT_EQ(red, flag_a != 0 ? 0 : static_cast<int>(eyeball.size()));
  }
}

TEST_F(FaceRenderGlTest, AHeadAngleMovesAMarkerWhereTheHeadMatrixPutsIt) {
  qv::test::FaceModelPlan plan = RenderPlan();
  FaceContext* face = Make(plan);
  ASSERT_NE(face, nullptr);
  // A green marker around model point (0.71875, 0.71875).
  std::vector<uint32_t> picture = qv::test::face_screen::SampleFaceTexels();
  ForTexels(0.6875f, 0.75f, 0.6875f, 0.75f, [&](int i) { picture[i] = argb::kGreen; });
  FaceSetPartImage(face, 0, Picture(picture));
  // The base face follows the head fully: torso map 0 (source 1) all 255.
  static const uint8_t kFull[4] = {255, 255, 255, 255};
  const uint8_t* sources[1] = {kFull};
  const int32_t indices[1] = {1};
  ASSERT_EQ(FaceSetSourceImages(face, 1, indices, 2, 2, sources), 1);
  ASSERT_EQ(FacePrepare(face), 1) << FaceGetLastError();

  auto centroid = [&](const std::vector<uint32_t>& pixels) {
    double sx = 0, sy = 0;
    int count = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint32_t p = At(pixels, x, y);
        if (Channel(p, 8) > 200 && Channel(p, 16) < 60 && Channel(p, 0) < 60) {
          sx += x + 0.5;
          sy += y + 0.5;
          ++count;
        }
      }
    }
    EXPECT_GT(count, 100);
    return std::array<double, 2>{sx / count, sy / count};
  };
  const float marker = 0.71875f;
  const auto still = centroid(Render(face));
  EXPECT_NEAR(still[0], ScreenX(marker), 1.0);
  EXPECT_NEAR(still[1], ScreenY(marker), 1.0);

  const float angles[3] = {0, 0, 10};
  FaceSetHeadAngles(face, angles);
  const auto turned = centroid(Render(face));
  float m[16];
  FaceSetHeadMatrix(face->pivot[0], face->pivot[1], face->pivot[2], 0, 0, 10, 0, 0, 0);
  FaceCopyMatrix(m);
  const float px = 4 * marker - 2, py = 4 * marker - 2;
  const float qx = px * m[0] + py * m[4] + m[12], qy = px * m[1] + py * m[5] + m[13];
  EXPECT_NEAR(turned[0], ScreenX((qx + 2) / 4), 1.0);
  EXPECT_NEAR(turned[1], ScreenY((qy + 2) / 4), 1.0);
  EXPECT_GT(std::hypot(turned[0] - still[0], turned[1] - still[1]), 5.0);
}

}  // namespace
