// The set-up menu's character view drawn on the GL device (headless) at
// 1920 x 1080 and read back: the figure right of the slot's viewport edge,
// centred where the view's camera projects it; nothing of it before the
// view runs; and the partner's costume over the viewer character's in the
// paired second form.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "chara/camera_services.h"
#include "chara/effect_services.h"
#include "chara/fake_camera_services.h"
#include "chara/fake_effect_services.h"
#include "chara/fake_stage_services.h"
#include "chara/playable_package.h"
#include "chara/stage_services.h"
#include "chara/viewer_rig.h"
#include "graphics/camera.h"
#include "support/headless_engine.h"
#include "support/rmd_writer.h"
#include "system/memory/block_pool.h"

namespace {

using qv::test::Channel;
using qv::test::CharaPackagePlan;
using namespace qv::test::argb;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr uint32_t kBodyRed = 0xFF0000, kBodyGreen = 0x00FF00;
constexpr uint32_t kWeaponBlue = 0x0000FF, kWeaponYellow = 0xFFFF00;
// The figure's body: a quad 80 wide and 120 high about the origin.
constexpr float kHalfWidth = 40.0f, kHalfHeight = 60.0f;
// Its weapon: a quad in weapon entry 5, right of the body.
constexpr float kWeaponHalf = 15.0f, kSmallWeaponHalf = 5.0f, kWeaponX = 70.0f;

// The complete character whose costume body is a large quad of one
// colour in every break stage's textures, and whose weapon is a quad of
// another colour right of it.
CharaPackagePlan FigurePlan(uint32_t body_rgb, uint32_t weapon_rgb = kWeaponBlue,
                            float weapon_half = kWeaponHalf) {
  CharaPackagePlan plan = qv::test::CompleteCharaPackagePlan();
  qv::test::RmdPlan body = qv::test::ScaledQuadPlan(kHalfWidth, kHalfHeight);
  body.bones = {{"ido", {0, 0, 0}, -1}, {"mune", {0, 1, 0}, 0}};
  qv::test::SkinQuadPlan(&body, true);
  for (qv::test::CharaModelEntryPlan& m : plan.labels["COS"].models) {
    if (m.name != "BODY") continue;
    m.model = body;
    plan.labels["COS"].texture_colours[m.name].assign(static_cast<size_t>(m.textures), body_rgb);
  }
  qv::test::CharaLabelPlan& weapon = plan.labels["WEAPON_0"];
  weapon.models[0].model = qv::test::ScaledQuadPlan(weapon_half, weapon_half);
  weapon.texture_colours[weapon.models[0].name] = {weapon_rgb};
  qv::test::CharaPartRecordPlan& sword = weapon.part_entries[0].records[0];
  sword.flags = 1;  // shown from the start
  sword.offset[0] = kWeaponX;
  return plan;
}

bool IsRed(uint32_t p) { return Channel(p, 16) > 200 && Channel(p, 8) < 60 && Channel(p, 0) < 60; }
bool IsGreen(uint32_t p) { return Channel(p, 8) > 200 && Channel(p, 16) < 60 && Channel(p, 0) < 60; }
bool IsBlue(uint32_t p) { return Channel(p, 0) > 200 && Channel(p, 16) < 60 && Channel(p, 8) < 60; }
bool IsYellow(uint32_t p) { return Channel(p, 16) > 200 && Channel(p, 8) > 200 && Channel(p, 0) < 60; }
bool IsBackground(uint32_t p) { return (p & 0xFFFFFF) == 0; }

class ViewerDrawGlTest : public qv::test::GlReadBackTest, protected ViewerWorld {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    ASSERT_TRUE(SetupMemoryMap());
    package_.SetUp();
    stage_ = &InstallFakeStage();
    InstallFakeEffects();
    InstallFakeCameras();
    ViewerWorld::SetUp(GetGameMem()->FindArea(PlayablePackage::kArea));
  }

  void TearDown() override {
    ViewerWorld::TearDown();
    SetCharaStageServices(nullptr);
    SetCharaEffectServices(nullptr);
    SetCharaCameraServices(nullptr);
    package_.TearDown();
    TermMemoryMap();
    GlReadBackTest::TearDown();
  }

  // One frame of the view on black: its draw only.
  std::vector<uint32_t> Frame() {
    BeginModelFrame(kBlack);
    ViewerStage::Draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // A frame of the running view after a step of the figure (its cast
  // update, then the lists' rotation, so that list 1 holds it).
  std::vector<uint32_t> RunningFrame() {
    ViewerStage::Animate();
    ViewerStage::Step();
    return Frame();
  }

  // The window pixel where the view's camera projects the world point,
  // through the viewport starting at viewport_x.
  static void Project(const Float4& point, float viewport_x, int* x, int* y) {
    Matrix44 view, projection;
    ViewerStage::GetCamera().GetView(&view);
    ViewerStage::GetCamera().GetProjection(&projection);
    Float4 v, clip;
    TransformPointByMatrix(&v, &view, &point);
    TransformPointByMatrix(&clip, &projection, &v);
    const float nx = clip.x / clip.w, ny = clip.y / clip.w;
    *x = static_cast<int>(viewport_x + (nx + 1.0f) * 0.5f * kWidth);
    *y = static_cast<int>((1.0f - ny) * 0.5f * kHeight);
  }

  PlayablePackage package_;
  FakeStage* stage_ = nullptr;
};

// The columns holding a pixel the test accepts, first and last; -1, -1
// when none does.
template <class Pred>
std::pair<int, int> ColumnsWhere(const std::vector<uint32_t>& pixels, Pred pred) {
  int first = -1, last = -1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!pred(pixels[static_cast<size_t>(y) * kWidth + x])) continue;
      if (first < 0 || x < first) first = x;
      last = std::max(last, x);
    }
  }
  return {first, last};
}

TEST_F(ViewerDrawGlTest, TheFigureStandsRightOfTheSlotsViewportEdge) {
  OpenAndRequest(3, true);  // slot 13: (1920 - 960) / 4 + 270
  ASSERT_TRUE(Provide(Viewer().secondRequest, FigurePlan(kBodyRed)));
  ASSERT_FLOAT_EQ(ViewerStage::ViewportX(kWidth), 510.0f);

  // States 3 and 4: nothing of the figure.
  for (int state : {3, 4}) {
    SCOPED_TRACE(testing::Message() << "state " << state);
    ASSERT_EQ(ViewerStage::GetState(), state);
    ViewerStage::Animate();
    const std::vector<uint32_t> pixels = Frame();
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), IsBackground));
    ViewerStage::Step();
  }
  ASSERT_TRUE(ViewerStage::IsRunning());

  const std::vector<uint32_t> pixels = RunningFrame();
  const auto [first, last] = ColumnsWhere(pixels, IsRed);
  ASSERT_GE(first, 0) << "the figure is drawn";
  EXPECT_GE(first, 510) << "nothing left of the viewport's edge";
  int cx = 0, cy = 0;
  Project({0, 0, 0, 1}, 510.0f, &cx, &cy);
  EXPECT_NEAR((first + last) / 2, cx, 3) << "centred where the camera projects it";
  EXPECT_TRUE(IsRed(At(pixels, cx, cy)));
  int right = 0, top = 0;
  Project({kHalfWidth, kHalfHeight, 0, 1}, 510.0f, &right, &top);
  EXPECT_NEAR(last, right, 3);
  EXPECT_TRUE(IsBackground(At(pixels, cx, std::max(0, top - 10)))) << "above the figure";
  EXPECT_TRUE(IsBackground(At(pixels, 505, cy)));
}

TEST_F(ViewerDrawGlTest, TheOrbitTurnsTheEyeAroundTheFigure) {
  OpenAndRequest(0, false);  // slot 0: 240 + 265
  ASSERT_TRUE(Provide(Viewer().normalRequest, FigurePlan(kBodyRed)));
  StepUntilRunning();
  ASSERT_TRUE(ViewerStage::IsRunning());
  // Turned 1.2 radians the quad covers cos(1.2) of its front width.
  // The eye Draw places is the view the next Step builds: two frames.
  auto seen_at = [&](float angle) {
    ViewerStage::SetAngle(angle);
    RunningFrame();
    return ColumnsWhere(RunningFrame(), IsRed);
  };
  const auto [front_first, front_last] = seen_at(0.0f);
  const auto [side_first, side_last] = seen_at(1.2f);
  ASSERT_GE(front_first, 505);
  EXPECT_GT(front_last - front_first, 2 * (side_last - side_first)) << "turned away from the eye";
}

TEST_F(ViewerDrawGlTest, ThePairedSecondFormShowsThePartnersCostumeOverTheViewers) {
  OpenAndRequest(8, true);
  ASSERT_TRUE(Provide(Viewer().normalRequest, FigurePlan(kBodyRed)));
  ASSERT_TRUE(Provide(Viewer().secondRequest, FigurePlan(kBodyGreen)));
  StepUntilRunning();
  ASSERT_TRUE(ViewerStage::IsRunning());
  ASSERT_EQ(Viewer().bPaired, 1);
  const std::vector<uint32_t> pixels = RunningFrame();
  int cx = 0, cy = 0;
  Project({0, 0, 0, 1}, ViewerStage::ViewportX(kWidth), &cx, &cy);
  EXPECT_TRUE(IsGreen(At(pixels, cx, cy))) << std::hex << At(pixels, cx, cy);
  const auto [first, last] = ColumnsWhere(pixels, IsRed);
  EXPECT_EQ(first, -1) << "the viewer's costume lies under the partner's";
  EXPECT_GE(ColumnsWhere(pixels, IsGreen).first, static_cast<int>(ViewerStage::ViewportX(kWidth)));
}

TEST_F(ViewerDrawGlTest, OnlyThePartnerDrawsTheWeaponOfThePairedForm) {
  struct Case {
    const char* name;
    bool second;
    bool blue, yellow;  // the viewer character's weapon, the partner's
  };
  const Case cases[] = {
      {"second form of character 8", true, false, true},
      {"normal form of character 8", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenAndRequest(8, c.second);
    ASSERT_TRUE(Provide(Viewer().normalRequest, FigurePlan(kBodyRed, kWeaponBlue)));
    // The partner's weapon is smaller: a viewer's weapon drawn under it
    // would show round it.
    if (c.second) {
      ASSERT_TRUE(Provide(Viewer().secondRequest, FigurePlan(kBodyGreen, kWeaponYellow, kSmallWeaponHalf)));
    }
    StepUntilRunning();
    ASSERT_TRUE(ViewerStage::IsRunning());
    Viewer().SetPartShown(5, true);
    const std::vector<uint32_t> pixels = RunningFrame();
    int wx = 0, wy = 0;
    Project({kWeaponX, 0, 0, 1}, ViewerStage::ViewportX(kWidth), &wx, &wy);
    EXPECT_EQ(IsBlue(At(pixels, wx, wy)), c.blue) << std::hex << At(pixels, wx, wy);
    EXPECT_EQ(IsYellow(At(pixels, wx, wy)), c.yellow);
    EXPECT_EQ(ColumnsWhere(pixels, IsBlue).first >= 0, c.blue) << "nowhere else either";
    ViewerStage::Stop();
    ViewerStage::Teardown();
  }
}

TEST_F(ViewerDrawGlTest, AFigureThatDoesNotFitDrawsNothing) {
  constexpr int32_t kSmall = 4096;
  auto* party = static_cast<uint8_t*>(MemoryMapAlloc(2, kSmall, 16));
  ASSERT_NE(party, nullptr);
  stage_->party_buffer = party;
  stage_->party_buffer_size = kSmall;
  OpenAndRequest(1, false);
  ASSERT_TRUE(Provide(Viewer().normalRequest, FigurePlan(kBodyRed)));
  StepUntilRunning();
  ASSERT_TRUE(ViewerStage::IsRunning());
  const std::vector<uint32_t> pixels = RunningFrame();
  EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), IsBackground));
}

}  // namespace
