// Keyframe texts and shape overlays on the GL device (headless), read back
// at 960 x 544 on the writer's sample face: a control point moved in a
// loaded text moves the drawn mouth band, and an attached overlay draws
// its plain image over the face and its shifted image offset by the shift.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "face2d/anim2d_gl_fixture.h"
#include "face2d/anim2d_port.h"
#include "face2d/runtime/face_anim_text.h"
#include "face2d/runtime/face_create.h"
#include "face2d/runtime/face_params.h"
#include "face2d/runtime/face_port.h"
#include "face2d/runtime/face_pose.h"
#include "face2d/runtime/face_render.h"
#include "face2d/runtime/face_setup.h"
#include "face2d/runtime/face_shape_overlay.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/overlay_face.h"
#include "face_screen.h"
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

std::vector<uint32_t> SamplePicture() {
  const std::vector<uint8_t> rgba = qv::test::SampleFacePicture();
  std::vector<uint32_t> texels(rgba.size() / 4);
  for (size_t i = 0; i < texels.size(); ++i) {
    texels[i] = uint32_t{rgba[4 * i + 3]} << 24 | uint32_t{rgba[4 * i]} << 16 |
                uint32_t{rgba[4 * i + 1]} << 8 | rgba[4 * i + 2];
  }
  return texels;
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
    if (face_ != nullptr) FaceDestroy(face_);
    FaceSetPort(nullptr);
    FaceShutdownSystem();
    StopPort();
  }
  // Created with the sample picture as its base part and prepared.
  FaceContext* Ready() {
    bytes_ = qv::test::BuildFaceModel(Plan());
    face_ = FaceCreate(bytes_.data(), bytes_.size());
    EXPECT_NE(face_, nullptr) << FaceGetLastError();
    if (face_ == nullptr) return nullptr;
    FaceSetPartImage(face_, 0, Image(kTexels, kTexels, SamplePicture()));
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

}  // namespace
