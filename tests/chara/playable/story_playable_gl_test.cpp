// A linked second form drawn on the GL device (headless) and read back:
// the member it is linked to is drawn first, at the second form's place.
#include <gtest/gtest.h>

#include <vector>

#include "chara/fake_camera_services.h"
#include "chara/fake_effect_services.h"
#include "chara/fake_stage_services.h"
#include "chara/playable/story_playable.h"
#include "chara/playable_package.h"
#include "support/headless_engine.h"
#include "support/math_checks.h"
#include "system/memory/block_pool.h"
#include "system/name_hash.h"

namespace {

using qv::test::Translation;
using namespace qv::test::argb;

// 4 pixels a unit: the screen shows x -16..16 and y -8..8 of view space.
constexpr int kWidth = 128, kHeight = 64;
constexpr float kHalfWidth = 16.0f, kHalfHeight = 8.0f;

class StoryDrawGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    ASSERT_TRUE(SetupMemoryMap());
    package_.SetUp();
    InstallFakeStage();
    InstallFakeEffects();
    InstallFakeCameras();
    view_ = Translation(0, 0, -100);
    MakeOrthoOffCenter(&projection_, -kHalfWidth, kHalfWidth, -kHalfHeight, kHalfHeight, 1.0f, 4000.0f);
    // The sample character with a red head.
    qv::test::CharaPackagePlan plan = qv::test::CompleteCharaPackagePlan();
    for (auto& model : plan.labels["MODEL"].models) {
      if (model.name == "HEAD") {
        plan.labels["MODEL"].texture_colours[model.name].assign(static_cast<size_t>(model.textures),
                                                                0xFF0000u);
      }
    }
    package_.Load(plan);
  }

  void TearDown() override {
    package_.TearDown();
    SetCharaStageServices(nullptr);
    SetCharaEffectServices(nullptr);
    SetCharaCameraServices(nullptr);
    TermMemoryMap();
    GlReadBackTest::TearDown();
  }

  // A member loaded from the package; only its head shown when asked.
  CStoryPlayable& Member(const char* id, CStoryPlayable* previous, bool head_shown) {
    CStoryPlayable& m = package_.Bound<CStoryPlayable>();
    m.SetMemberId(HashName(id), previous);
    EXPECT_GE(m.LoadMember(HashName(id), nullptr, nullptr, 0), 0);
    for (int entry = 0; entry < m.GetEntryCount(); ++entry) {
      for (int v = 0; v < m.GetVariantCount(entry); ++v) {
        if (ModelInstance* instance = m.GetModel(entry, v)) instance->SetVisible(head_shown && entry == 1);
      }
    }
    m.bIgnoreSlowMotion = 1;  // no culling against a camera
    return m;
  }

  uint32_t AtView(const std::vector<uint32_t>& pixels, float x, float y) const {
    return AtClip(pixels, x / kHalfWidth, y / kHalfHeight);
  }

  std::vector<uint32_t> Render(CStoryPlayable& m) {
    BeginModelFrame(kBlack);
    m.DrawModels(view_, projection_);
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  PlayablePackage package_;
  Matrix44 view_, projection_;
};

bool Reddish(uint32_t argb) {
  return qv::test::Channel(argb, 16) > 200 && qv::test::Channel(argb, 8) < 40 &&
         qv::test::Channel(argb, 0) < 40;
}

TEST_F(StoryDrawGlTest, TheLinkedMemberIsDrawnWithTheSecondFormsMatrices) {
  CStoryPlayable& normal = Member("n08", nullptr, true);
  CStoryPlayable& second = Member("g08", &normal, false);
  CStoryPlayable& alone = Member("g09", nullptr, false);
  ASSERT_EQ(second.pLinkedMember, &normal);
  // The normal form's own place is off the screen; the second form's is
  // at (-8, 2).
  normal.mHead = Translation(100, 0, 0);
  second.mHead = Translation(-8, 2, 0);
  alone.mHead = Translation(-8, 2, 0);
  Matrix44 world = Translation(-8, 0, 0);
  second.SetWorldMatrix(world);

  EXPECT_EQ(AtView(Render(normal), -8, 2), kBlack) << "the normal form alone is off the screen";
  EXPECT_EQ(AtView(Render(alone), -8, 2), kBlack) << "a second form without a link draws no head";
  const std::vector<uint32_t> linked = Render(second);
  EXPECT_TRUE(Reddish(AtView(linked, -8, 2))) << std::hex << AtView(linked, -8, 2);
  EXPECT_EQ(AtView(linked, 8, 2), kBlack);
  Matrix44 normal_world;
  normal.GetWorldMatrix(&normal_world);
  EXPECT_EQ(normal_world.r[3].x, -8.0f);
}

}  // namespace
