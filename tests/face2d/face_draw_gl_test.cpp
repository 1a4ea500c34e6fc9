// The face runtime's drawers through the drawing port on the GL device
// (headless), read back: the base face's parameter mesh under its mouth
// layer, and an eye grid closing over the eye opening.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "face2d/anim2d_gl_fixture.h"
#include "face2d/anim2d_port.h"
#include "face2d/runtime/anim/face_deform.h"
#include "face2d/runtime/draw/face_draw.h"
#include "face2d/runtime/draw/face_eye_draw.h"
#include "face2d/runtime/draw/face_matrix.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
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
using qv::test::face_screen::PixelX;
using qv::test::face_screen::PixelY;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace argb = qv::test::argb;
using qv::test::Channel;

class FaceDrawGlTest : public qv::test::Anim2DGlFixture {
 protected:
  void SetUp() override {
    StartPort(kWidth, kHeight);
    ASSERT_EQ(FaceInitSystem(&port_, nullptr), 1);
    FaceSetPort(&Anim2DPortOps());
  }
  void TearDown() override {
    if (face_ != nullptr) FaceDestroy(face_);
    FaceSetPort(nullptr);
    FaceShutdownSystem();
    StopPort();
  }
  // A frame with the face output over the centre square, the identity as
  // the current matrix.
  void Begin(int32_t blend) {
    BeginModelFrame(argb::kBlack);
    Anim2DBeginOutput(&port_, 0, 0, kFace, kFace);
    Anim2DSetBlend(&port_, blend, 0.01f);
    Anim2DSetStencil(&port_, -1);
    PointSampling();
    FaceSetHeadMatrix(0, 0, 0, 0, 0, 0, 0, 0, kFaceDepthShift);
    FaceApplyMatrix();
  }
  FaceContext* Make(const qv::test::FaceModelPlan& plan) {
    bytes_ = qv::test::BuildFaceModel(plan);
    face_ = FaceCreate(bytes_.data(), bytes_.size());
    EXPECT_NE(face_, nullptr) << FaceGetLastError();
    return face_;
  }

  // The lowest row (largest y) from..to in column x close to `colour`.
  int LowestRow(const std::vector<uint32_t>& pixels, int x, uint32_t colour, int from, int to) const {
    int lowest = -1;
    for (int y = from; y <= to; ++y) {
      const uint32_t p = At(pixels, x, y);
      bool near = true;
      for (int shift : {0, 8, 16}) near = near && std::abs(Channel(p, shift) - Channel(colour, shift)) <= 3;
      if (near) lowest = y;
    }
    return lowest;
  }

  std::vector<uint8_t> bytes_;
  FaceContext* face_ = nullptr;
};

TEST_F(FaceDrawGlTest, MouthLayerMovesTheBandDownAtTheCentreOnly) {
  qv::test::FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.masks.clear();  // the mouth layer acts on the base face
  for (size_t i = 0; i < plan.meshes[0].vertices.size(); ++i)
    plan.meshes[0].ids.push_back(static_cast<uint16_t>(i));
  qv::test::FaceControlPointPlan& point = plan.layers[5].points[0];
  point.radius_x = point.radius_y = 1.0f;
  FaceContext* face = Make(plan);
  ASSERT_NE(face, nullptr);
  FaceImage* picture = Image(qv::test::kSampleFacePictureSize, qv::test::kSampleFacePictureSize,
                             qv::test::face_screen::SampleFaceTexels());
  FaceSetBaseImage(face, picture);
  ASSERT_EQ(FacePrepare(face), 1) << FaceGetLastError();
  face->stencil_masking = 1;

  const uint32_t band = 0xFF961E28u;  // (150, 30, 40)
  const int centre = PixelX(0.5f), edge = PixelX(0.15f);
  const int top = PixelY(0.5f), bottom = PixelY(0.05f);
  std::vector<uint32_t> frames[2];
  float moved = 0;
  for (int w = 0; w < 2; ++w) {
    std::vector<float> weights(face->layer_count, 0.0f);
    weights[5] = static_cast<float>(w);
    FaceDeformParameterMeshes(weights.data(), face);
    if (w == 1) {
      // The vertex at (0.5, 0.25) carries the band's lower edge.
      int32_t n = 0;
      const float* p = FaceFindParamMesh(face, 0, &n);
      moved = p[3 * (6 * 9 + 4) + 1] - 0.25f;
    }
    Begin(-1);
    FaceDrawParameterMesh(0, face, picture, 0, 1, 1, 2, weights.data());
    frames[w] = ReadTarget();
  }
  ASSERT_LT(moved, -0.005f);
  const int rest_row = LowestRow(frames[0], centre, band, top, bottom);
  const int moved_row = LowestRow(frames[1], centre, band, top, bottom);
  ASSERT_GT(rest_row, 0);
  EXPECT_NEAR(static_cast<float>(moved_row - rest_row), -moved * kFace * kRowScale, 1.5f);
  // The face's edge columns stay as they were.
  for (int x : {edge, PixelX(0.85f)}) {
    for (int y = top; y <= bottom; ++y) EXPECT_EQ(At(frames[1], x, y), At(frames[0], x, y)) << x << "," << y;
  }
}

TEST_F(FaceDrawGlTest, EyeGridClosesTheOpeningWithLidTexture) {
  // A tall eye: upper lid at y 0.70, lower at 0.40, from x 0.5 to 0.7.
  qv::test::FaceModelPlan plan = qv::test::WithPlainEyes(qv::test::SampleFacePlan(), 0.1f, 0.70f, 0.40f);
  FaceContext* face = Make(plan);
  ASSERT_NE(face, nullptr);
  // Part 0's picture over the whole face: lid blue above the upper lid,
  // transparent below it.
  constexpr int kSize = 64;
  std::vector<uint32_t> texels(kSize * kSize, 0x00000000u);
  for (int row = 0; row < 19; ++row) {
    for (int x = 0; x < kSize; ++x) texels[row * kSize + x] = argb::kBlue;
  }
  FaceImage* lid = Image(kSize, kSize, texels);
  FaceSetPartImage(face, 0, lid);
  ASSERT_EQ(FacePrepare(face), 1) << FaceGetLastError();
  face->stencil_masking = 1;

  const int x = PixelX(0.6f);
  for (const float closure : {0.0f, 1.0f}) {
    SCOPED_TRACE(closure);
    Begin(0);
    FaceDrawEyeGrid(face, 0, lid, 0, 1, closure, 1.0f, 2, 0, 11);
    const std::vector<uint32_t> pixels = ReadTarget();
    for (float y : {0.45f, 0.55f, 0.65f}) {
      const uint32_t p = At(pixels, x, PixelY(y));
      if (closure == 1.0f) {
        EXPECT_GT(Channel(p, 0), 200) << y;  // lid
      } else {
        EXPECT_EQ(p, argb::kBlack) << y;  // open
      }
    }
    // Above the lid the grid shows the lid either way.
    EXPECT_GT(Channel(At(pixels, x, PixelY(0.72f)), 0), 200);
  }
}

}  // namespace
