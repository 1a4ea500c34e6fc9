// Keyframe texts, shape and grid overlays and glasses on the GL device
// (headless), read back at 960 x 544 on the writer's sample face: a control
// point moved in a loaded text moves the drawn mouth band; an attached
// shape overlay draws its plain image over the face and its shifted image
// offset by the shift; a grid overlay's image moves with the mouth band;
// glasses draw their lens-grid image centred between the eyes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "face2d/anim2d_gl_fixture.h"
#include "face2d/anim2d_port.h"
#include "face2d/runtime/anim/face_params.h"
#include "face2d/runtime/anim/face_pose.h"
#include "face2d/runtime/draw/face_render.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_anim_text.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/overlay/face_glasses.h"
#include "face2d/runtime/overlay/face_grid_overlay.h"
#include "face2d/runtime/overlay/face_shape_overlay.h"
#include "face2d/runtime/overlay_face.h"
#include "face_screen.h"
#include "support/face_glasses_writer.h"
#include "support/face_model_writer.h"
#include "support/face_text_writer.h"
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

// The sample face with plain eyes, an outline, every base vertex listed and
// no layer masks.
qv::test::FaceModelPlan Plan() {
  qv::test::FaceModelPlan plan =
      qv::test::WithPlainEyes(qv::test::OutlinedFacePlan(qv::test::SampleFacePlan()), 0.05f, 0.56f, 0.50f);
  plan.masks.clear();
  for (size_t i = 0; i < plan.meshes[0].vertices.size(); ++i)
    plan.meshes[0].ids.push_back(static_cast<uint16_t>(i));
  // Within the plateau around the control point the push is its whole move.
  plan.params[0].softness = 0.95f;
  qv::test::FaceControlPointPlan& point = plan.layers[5].points[0];
  point.radius_x = point.radius_y = 1.0f;
  return plan;
}

// The box of pixels of one colour: left, top, right, bottom (inclusive);
// left -1 when there is none.
struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;
  int count = 0;
};
template <class Pick>
Box BoxOf(const std::vector<uint32_t>& pixels, uint32_t colour, Pick at) {
  Box b;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!Near(at(pixels, x, y), colour)) continue;
      if (b.count++ == 0) {
        b = {x, y, x, y, 1};
        continue;
      }
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  }
  return b;
}

class FaceAttachmentGlTest : public qv::test::Anim2DGlFixture {
 protected:
  void SetUp() override {
    StartPort(kWidth, kHeight);
    const FaceGridSettings game{48, 48, 0};
    ASSERT_EQ(FaceInitSystem(&port_, &game), 1);
    FaceSetPort(&Anim2DPortOps());
  }
  void TearDown() override {
    if (overlay_ != nullptr) {
      if (face_ != nullptr) FaceDetachShapeOverlay(face_, overlay_);
      FaceFreeShapeOverlay(overlay_);
    }
    if (grid_overlay_ != nullptr) {
      if (face_ != nullptr) FaceDetachGridOverlay(face_, grid_overlay_);
      FaceFreeGridOverlay(grid_overlay_);
    }
    if (glasses_ != nullptr) {
      if (face_ != nullptr) FaceSetGlasses(face_, nullptr, nullptr);
      FaceFreeGlasses(glasses_);
    }
    if (face_ != nullptr) FaceDestroy(face_);
    FaceSetPort(nullptr);
    FaceShutdownSystem();
    StopPort();
  }
  // Created from `plan` with the sample picture as its base part and
  // prepared.
  FaceContext* Ready(const qv::test::FaceModelPlan& plan = Plan()) {
    bytes_ = qv::test::BuildFaceModel(plan);
    face_ = FaceCreate(bytes_.data(), bytes_.size());
    EXPECT_NE(face_, nullptr) << FaceGetLastError();
    if (face_ == nullptr) return nullptr;
    FaceSetPartImage(face_, 0, Image(kTexels, kTexels, qv::test::face_screen::SampleFaceTexels()));
    EXPECT_EQ(FacePrepare(face_), 1) << FaceGetLastError();
    return face_;
  }
  Box BoxOf(const std::vector<uint32_t>& pixels, uint32_t colour) const {
    return ::BoxOf(pixels, colour,
                   [this](const std::vector<uint32_t>& p, int x, int y) { return At(p, x, y); });
  }
  FaceImage* Plain(uint32_t colour) { return Image(4, 4, std::vector<uint32_t>(16, colour)); }
  std::vector<uint32_t> Render() {
    BeginModelFrame(argb::kBlack);
    PointSampling();
    EXPECT_EQ(FaceRender(face_, 0, 0, kFace, kFace), 1);
    return ReadTarget();
  }

  std::vector<uint8_t> bytes_;
  FaceContext* face_ = nullptr;
  FaceShapeOverlay* overlay_ = nullptr;
  FaceGridOverlay* grid_overlay_ = nullptr;
  FaceGlasses* glasses_ = nullptr;
};

TEST_F(FaceAttachmentGlTest, AControlPointMovedInALoadedTextMovesTheDrawnMouth) {
  FaceContext* face = Ready();
  ASSERT_NE(face, nullptr);
  std::vector<float> values(face->layer_count, 0.0f);
  values[5] = 1.0f;
  FaceSetLayerValues(face, values.data());
  const uint32_t band = 0xFF961E28u;  // (150, 30, 40)
  const int centre = PixelX(0.5f);
  auto lowest = [&](const std::vector<uint32_t>& pixels) {
    int row = -1;
    for (int y = PixelY(0.5f); y <= PixelY(0.0f); ++y) {
      if (Near(At(pixels, centre, y), band)) row = y;
    }
    return row;
  };

  // The model's layers as a text, then with the point moving twice as far.
  const qv::test::FaceModelPlan plan = Plan();
  qv::test::FaceAnimTextPlan text;
  text.version = 4;
  text.frame = plan.deform_frame;
  text.layers = plan.layers;
  const int before = lowest(Render());
  text.layers[5].points[0].move_y = -0.10f;
  const std::string moved = qv::test::BuildFaceAnimText(text);
  ASSERT_EQ(FaceLoadAnimTextFile(face, moved.data(), moved.size()), 1);
  const int after = lowest(Render());
  ASSERT_GT(before, 0);
  EXPECT_NEAR(static_cast<float>(after - before), 0.05f * kFace * kRowScale, 1.5f);
}

TEST_F(FaceAttachmentGlTest, AnOverlayDrawsItsPlainImageOverTheFaceAndItsShiftedOneOffset) {
  FaceContext* face = Ready();
  ASSERT_NE(face, nullptr);
  const std::vector<uint8_t> map(512 * 512, 128);
  const std::string text = qv::test::BuildFaceOverlayText(qv::test::OverlayOutline());
  overlay_ = FaceCreateShapeOverlay(text.data(), text.size(), map.data());
  ASSERT_NE(overlay_, nullptr) << FaceGetLastError();
  FaceSetShapeOverlayImage(overlay_, 0, Plain(argb::kBlue));
  const std::vector<uint32_t> bare = Render();
  ASSERT_EQ(FaceAttachShapeOverlay(face, overlay_), 1);

  // The overlay's extent on screen (no head weights: it lies flat).
  const int32_t n = (overlay_->columns + 1) * (overlay_->rows + 1);
  const float min_x = *std::min_element(overlay_->x, overlay_->x + n);
  const float max_x = *std::max_element(overlay_->x, overlay_->x + n);
  const float min_y = *std::min_element(overlay_->y, overlay_->y + n);
  const float max_y = *std::max_element(overlay_->y, overlay_->y + n);
  ASSERT_LT(ScreenY(max_y), kHeight);

  const std::vector<uint32_t> plain = Render();
  const Box blue = BoxOf(plain, argb::kBlue);
  ASSERT_GT(blue.count, 1000);
  EXPECT_NEAR(blue.left, ScreenX(min_x), 1.5f);
  EXPECT_NEAR(blue.right, ScreenX(max_x), 1.5f);
  EXPECT_NEAR(blue.top, ScreenY(max_y), 1.5f);
  EXPECT_NEAR(blue.bottom, ScreenY(min_y), 1.5f);
  // Over the face: the middle of the mouth band is blue now, and the face
  // beyond the overlay's left edge is as it was.
  const int mouth_y = PixelY(0.3f);
  EXPECT_FALSE(Near(At(bare, PixelX(0.5f), mouth_y), argb::kBlue));
  EXPECT_EQ(At(plain, PixelX(0.5f), mouth_y), argb::kBlue);
  const int outside = PixelX(min_x) - 3;
  EXPECT_EQ(At(plain, outside, PixelY(0.5f)), At(bare, outside, PixelY(0.5f)));

  // The shifted pass: the same shape 0.4 right and 0.2 down in the face's
  // -2..2 space, 50 pixels a unit, drawn over the plain one.
  FaceSetShapeOverlayImage(overlay_, 2, Plain(argb::kGreen));
  FaceSetShapeOverlayShift(overlay_, 0.4f, -0.2f);
  const std::vector<uint32_t> shifted = Render();
  const Box green = BoxOf(shifted, argb::kGreen);
  const float dx = 0.4f * kFace / 4.0f, dy = 0.2f * kFace / 4.0f * kRowScale;
  EXPECT_NEAR(green.left, blue.left + dx, 1.5f);
  EXPECT_NEAR(green.right, blue.right + dx, 1.5f);
  EXPECT_NEAR(green.top, blue.top + dy, 1.5f);
  EXPECT_NEAR(green.bottom, blue.bottom + dy, 1.5f);
  // The plain pass still shows where the shifted one does not cover it.
  const Box still_blue = BoxOf(shifted, argb::kBlue);
  EXPECT_EQ(still_blue.left, blue.left);
  EXPECT_EQ(still_blue.top, blue.top);
}

TEST_F(FaceAttachmentGlTest, AGridOverlaysImageFollowsTheMouthBandWhenTheMouthLayerMoves) {
  // The base mesh as a grid of the shared grid's size at its stops.
  qv::test::FaceModelPlan plan = Plan();
  const FaceSystemState& grid = FaceGetSystem();
  qv::test::FaceMeshPlan mesh = qv::test::GridMeshPlan(grid.columns, grid.rows);
  for (int32_t r = 0; r <= grid.rows; ++r) {
    for (int32_t c = 0; c <= grid.columns; ++c) {
      mesh.vertices[r * (grid.columns + 1) + c] = {grid.column_stops[c], grid.row_stops[r]};
    }
  }
  for (size_t i = 0; i < mesh.vertices.size(); ++i) mesh.ids.push_back(static_cast<uint16_t>(i));
  plan.meshes = {mesh};
  FaceContext* face = Ready(plan);
  ASSERT_NE(face, nullptr);

  // The overlay's image: clear but for a green band over image y
  // 0.19..0.26, which the fit puts on the face just below the mouth band,
  // where the mouth layer moves the base mesh wholly.
  std::vector<uint32_t> texels(kTexels * kTexels, 0u);
  for (int row = 48; row <= 51; ++row) {
    for (int x = 0; x < kTexels; ++x) texels[row * kTexels + x] = argb::kGreen;
  }
  const std::string text = qv::test::BuildFaceOverlayText(qv::test::OverlayOutline());
  grid_overlay_ = FaceCreateGridOverlay(text.data(), text.size());
  ASSERT_NE(grid_overlay_, nullptr) << FaceGetLastError();
  FaceSetGridOverlayImage(grid_overlay_, 0, Image(kTexels, kTexels, texels));
  ASSERT_EQ(FaceAttachGridOverlay(face, grid_overlay_), 1) << FaceGetLastError();

  const int centre = PixelX(0.5f);
  auto lowest = [&](const std::vector<uint32_t>& pixels) {
    int row = -1;
    for (int y = PixelY(0.6f); y <= PixelY(0.0f); ++y) {
      if (Near(At(pixels, centre, y), argb::kGreen)) row = y;
    }
    return row;
  };
  auto highest = [&](const std::vector<uint32_t>& pixels) {
    for (int y = PixelY(0.6f); y <= PixelY(0.0f); ++y) {
      if (Near(At(pixels, centre, y), argb::kGreen)) return y;
    }
    return -1;
  };
  const std::vector<uint32_t> still = Render();
  const int before = lowest(still), top_before = highest(still);
  ASSERT_GT(before, 0);
  // Image y 0.19 lies near face y 0.2.
  EXPECT_NEAR(before, ScreenY(0.197f), 3.0f);
  std::vector<float> values(face->layer_count, 0.0f);
  values[5] = 1.0f;
  FaceSetLayerValues(face, values.data());
  const std::vector<uint32_t> moved = Render();
  const float shift = 0.05f * kFace * kRowScale;
  EXPECT_NEAR(static_cast<float>(lowest(moved) - before), shift, 1.5f);
  EXPECT_NEAR(static_cast<float>(highest(moved) - top_before), shift, 1.5f);
  // The image's clear texels let the face show: skin just below the band.
  EXPECT_TRUE(Near(At(still, centre, before + 3), 0xFFE6BEA0u));
}

TEST_F(FaceAttachmentGlTest, GlassesDrawTheirLensGridImageCentredBetweenTheEyes) {
  FaceContext* face = Ready();
  ASSERT_NE(face, nullptr);
  const std::vector<uint8_t> file = qv::test::BuildFaceGlasses(qv::test::SampleGlassesPlan());
  glasses_ = FaceCreateGlasses(file.data(), file.size());
  ASSERT_NE(glasses_, nullptr) << FaceGetLastError();
  FaceSetGlassesImage(glasses_, kGlassesLensGrid, Plain(argb::kBlue));
  const std::vector<uint32_t> bare = Render();
  ASSERT_EQ(BoxOf(bare, argb::kBlue).count, 0);
  ASSERT_EQ(FaceSetGlasses(face, glasses_, nullptr), 1);
  const std::vector<uint32_t> worn = Render();

  // The eye centres: between the corners, weighted to the upper lid.
  float eyes[2][2];
  for (int e = 0; e < 2; ++e) {
    const auto& p = face->block.lists[2 - e].points;
    eyes[e][0] = (p[0][0] + p[3][0]) / 2;
    eyes[e][1] = 0.2f * (p[4][1] + p[5][1]) + 0.3f * (p[1][1] + p[2][1]);
  }
  const float mid_x = (eyes[0][0] + eyes[1][0]) / 2, mid_y = (eyes[0][1] + eyes[1][1]) / 2;
  // The grid spans 4s by 2s of the face's -2..2 space, s the eye distance
  // over the bar's (0.2 / 0.4): half a face wide, an eighth high.
  const float s = std::hypot(eyes[1][0] - eyes[0][0], eyes[1][1] - eyes[0][1]) / 0.4f;
  const Box blue = BoxOf(worn, argb::kBlue);
  ASSERT_GT(blue.count, 1000);
  EXPECT_NEAR((blue.left + blue.right + 1) / 2.0f, ScreenX(mid_x), 1.5f);
  EXPECT_NEAR((blue.top + blue.bottom + 1) / 2.0f, ScreenY(mid_y), 1.5f);
  EXPECT_NEAR(blue.left, ScreenX(mid_x - s / 2), 1.5f);
  EXPECT_NEAR(blue.right + 1, ScreenX(mid_x + s / 2), 1.5f);
  EXPECT_NEAR(blue.top, ScreenY(mid_y + s / 4), 1.5f);
  EXPECT_NEAR(blue.bottom + 1, ScreenY(mid_y - s / 4), 1.5f);
  // Outside the lenses the face is as it was.
  EXPECT_EQ(At(worn, PixelX(0.5f), PixelY(0.3f)), At(bare, PixelX(0.5f), PixelY(0.3f)));

  // Hidden by group bit 0x200; taken off, the face is bare again.
  FaceSetGroupHidden(face, 9, 1);
  EXPECT_EQ(BoxOf(Render(), argb::kBlue).count, 0);
  FaceSetGroupHidden(face, 9, 0);
  FaceSetGlasses(face, nullptr, nullptr);
  EXPECT_EQ(Render(), bare);
}

}  // namespace
