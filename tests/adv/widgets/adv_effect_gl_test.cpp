// Portrait effects drawn on the GL device (headless) with the common UI
// camera and read back: a played copy shows its mark one draw after it
// starts and none once its clip has ended; a copy without a model shows
// nothing at all.
#include <gtest/gtest.h>

#include <vector>

#include "adv/adv_effect_rig.h"
#include "adv/widgets/adv_effect_ui.h"
#include "support/adv_ui_writer.h"
#include "ui/common_ui.h"
#include "ui/ui_gl_fixture.h"

namespace {

class AdvEffectGlTest : public qv::test::UiGlTest {
 protected:
  void SetUp() override {
    UiGlTest::SetUp();
    if (HasFatalFailure()) return;
    GetCommonUi()->Move();  // the camera's matrices
    bank_.Reset();
    // Effect 3 has no model.
    ASSERT_NO_FATAL_FAILURE(qv::test::BindEffectPackage(&bank_, &bytes_, {3}));
  }
  void TearDown() override {
    bank_.Release();
    UiGlTest::TearDown();
  }

  // One frame of the effect as its portrait runs it, then its draw.
  std::vector<uint32_t> Frame(CAdvEffectUi* e) {
    e->Update(1.0f);
    e->Move();
    Matrix44 view, projection;
    GetUiViewMatrix(&view);
    GetUiProjectionMatrix(&projection);
    BeginModelFrame(kBackground);
    e->Draw(view, projection);
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }
  int Lit(const std::vector<uint32_t>& pixels) const {
    int n = 0;
    for (uint32_t p : pixels) n += p != kBackground ? 1 : 0;
    return n;
  }

  AdvEffectBank bank_;
  std::vector<uint8_t> bytes_;
};

TEST_F(AdvEffectGlTest, APlayedCopyShowsItsMarkUntilItsClipEnds) {
  CAdvEffectUi* e = bank_.GetFreeInstance(0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Lit(Frame(e)), 0) << "idle: hidden";
  e->Play();
  EXPECT_EQ(Lit(Frame(e)), 0) << "shown one draw late";
  const std::vector<uint32_t> shown = Frame(e);
  const qv::test::AdvRgba c = qv::test::AdvEffectColour(0);
  const uint32_t colour =
      0xFF000000u | static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
  const float h = qv::test::kAdvEffectHalf;
  for (const QuadCorner& corner : QuadCorners(-h, -h, h, h)) {
    SCOPED_TRACE(corner.what);
    ExpectCorner(shown, corner, kWidth / 2 + corner.x, kHeight / 2 - corner.y, colour);
  }
  int frames = 0;
  while (!e->IsAnimEnd() && ++frames < 20) Frame(e);
  ASSERT_TRUE(e->IsAnimEnd());
  EXPECT_EQ(Lit(Frame(e)), 0) << "ended: hidden again";
}

TEST_F(AdvEffectGlTest, ACopyWithoutAModelShowsNothing) {
  CAdvEffectUi* e = bank_.GetFreeInstance(3);
  ASSERT_NE(e, nullptr);
  e->Play();
  for (int n = 0; n < 3; ++n) EXPECT_EQ(Lit(Frame(e)), 0) << "frame " << n;
}

}  // namespace
