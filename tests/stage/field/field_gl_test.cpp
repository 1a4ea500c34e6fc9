// The field drawn on the GL device (headless) and read back: background
// models before normal ones whatever the package order, translucent
// models without depth writes, the fade colour, and nothing while the
// field is hidden or before it is built.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "chara/character/character.h"
#include "effect/fx3_ctrl.h"
#include "graphics/screen/blur.h"
#include "stage/field_fixture.h"
#include "support/headless_engine.h"

namespace {

using qv::test::Channel;
using qv::test::FieldModelPlan;
using qv::test::FieldPackagePlan;
using qv::test::QuadAtDepthPlan;
using namespace qv::test::argb;

constexpr int kWidth = 64, kHeight = 48;
// x and y by a quarter, z by a quarter: a quad of half size 2 covers the
// middle half of the target; depth runs 0..1 over z 0..4, so kNear lies in
// front of kFar.
constexpr float kScale = 0.25f;
constexpr float kNear = 1.0f, kFar = 3.0f;

FieldModelPlan Quad(const char* name, uint32_t colour, float z) {
  FieldModelPlan m;
  m.name = name;
  m.model = QuadAtDepthPlan(2.0f, z);
  m.colour = colour;
  return m;
}

class FieldGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    rig_.SetUp();
    SetIdentityMatrix(&view_);
    projection_ = view_;
    projection_.r[0].x = projection_.r[1].y = projection_.r[2].z = kScale;
  }
  void TearDown() override {
    rig_.TearDown();
    GlReadBackTest::TearDown();
  }

  std::vector<uint32_t> Render(const std::function<void()>& draw) {
    BeginModelFrame(kBlack);
    draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }
  // The field's draw pass as the stage runs it.
  std::vector<uint32_t> RenderField() {
    return Render([&] {
      field().SetCamera(nullptr);
      field().DrawMain(view_, projection_);
      field().DrawTranslucent(view_, projection_);
    });
  }
  uint32_t Centre(const std::vector<uint32_t>& pixels) const { return AtClip(pixels, 0.0f, 0.0f); }
  uint32_t Corner(const std::vector<uint32_t>& pixels) const { return AtClip(pixels, -0.9f, 0.9f); }

  CFieldCtrl& field() { return rig_.field; }

  qv::test::FieldRig rig_;
  Matrix44 view_, projection_;
};

TEST_F(FieldGlTest, BackgroundModelsDrawBeforeNormalOnes) {
  struct Case {
    const char* what;
    std::vector<FieldModelPlan> models;
  };
  const Case cases[] = {
      {"background first in the package", {Quad("sky_B", kRed, 0.0f), Quad("ground_N", kGreen, 0.0f)}},
      {"normal first in the package", {Quad("ground_N", kGreen, 0.0f), Quad("sky_B", kRed, 0.0f)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig_.TearDown();
    rig_.SetUp();
    FieldPackagePlan plan;
    plan.models = c.models;
    rig_.Build(plan);
    ASSERT_EQ(field().GetFieldModelCount(), 2);
    const std::vector<uint32_t> pixels = RenderField();
    EXPECT_EQ(Centre(pixels), kGreen);
    EXPECT_EQ(Corner(pixels), kBlack);
  }
}

TEST_F(FieldGlTest, TranslucentModelsWriteNoDepth) {
  FieldPackagePlan plan;
  // The glass in front of the wall.
  plan.models = {Quad("glass_A", kBlue, kNear), Quad("wall_N", kGreen, kFar)};
  rig_.Build(plan);
  const std::vector<uint32_t> alone = Render([&] { field().DrawTranslucent(view_, projection_); });
  EXPECT_EQ(Centre(alone), kBlue);
  // Drawn before the wall behind it, it leaves no depth to hide the wall.
  const std::vector<uint32_t> pixels = Render([&] {
    field().DrawTranslucent(view_, projection_);
    field().DrawMain(view_, projection_);
  });
  EXPECT_EQ(Centre(pixels), kGreen);
  // In the stage's order the glass covers the wall.
  EXPECT_EQ(Centre(RenderField()), kBlue);
}

TEST_F(FieldGlTest, AFadingFieldDrawsInItsFadeColour) {
  FieldPackagePlan plan;
  plan.models = {Quad("ground_N", kWhite, 0.0f)};
  rig_.Build(plan);
  field().FadeColourTo({0.0f, 0.5f, 1.0f, 1.0f}, 0.0f);
  const uint32_t faded = Centre(RenderField());
  EXPECT_LE(Channel(faded, 16), 2);
  EXPECT_NEAR(Channel(faded, 8), 128, 3);
  EXPECT_GE(Channel(faded, 0), 250);
  field().ResetColour();
  EXPECT_EQ(Centre(RenderField()), kWhite);
}

TEST_F(FieldGlTest, NothingIsDrawnWhileHiddenOrBeforeABuild) {
  EXPECT_EQ(Centre(RenderField()), kBlack) << "before the build";
  FieldPackagePlan plan;
  plan.models = {Quad("sky_B", kRed, kFar), Quad("glass_A", kBlue, kNear)};
  rig_.Build(plan);
  ASSERT_EQ(Centre(RenderField()), kBlue);
  GetFx3Ctrl()->Shutdown();
  auto character = std::make_unique<CCharacter>();
  field().StartFocusBlur(character.get());
  field().PostUpdateAll();
  EXPECT_EQ(Centre(RenderField()), kBlack) << "hidden";
  field().EndFocusBlur();
  EXPECT_EQ(Centre(RenderField()), kBlue) << "shown again";
  GetFx3Ctrl()->Shutdown();
  GetBlur()->Stop();
}

}  // namespace
