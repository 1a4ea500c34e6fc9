// Material animation over a model made by the writer: frame stepping,
// looping and ends, blending between frames, the key writers, strength,
// and blocks whose keys do not fit.
#include "graphics/model/mat_anim.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/model/rmd.h"
#include "graphics/null_renderer.h"
#include "support/rmd_writer.h"

using qv::test::MatAnimKeyPlan;

namespace {

// A quad model with two meshes, each with its own material.
qv::test::RmdPlan TwoMaterialPlan() {
  qv::test::RmdPlan plan = qv::test::TexturedQuadPlan();
  plan.materials.push_back(plan.materials[0]);
  plan.materials[1].name = "second";
  qv::test::RmdMeshPlan second = plan.meshes[0];
  second.words = {0x2001, 0x3000};
  plan.meshes.push_back(second);
  return plan;
}

// frames frames of one key on material 0 whose u, v and alpha are the
// frame number / 10.
std::vector<uint8_t> Ramp(int frames, bool loops) {
  std::vector<MatAnimKeyPlan> keys;
  for (int f = 0; f < frames; ++f) keys.push_back({0, f / 10.0f, -f / 10.0f, f / 10.0f});
  return qv::test::BuildMatAnim(static_cast<float>(frames), 1, loops ? 1 : 0, keys);
}

class MatAnimTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    block_ = qv::test::BuildRmd(TwoMaterialPlan());
    ASSERT_EQ(model_.MakeFromMemory(block_.data(), block_.size(), 0, 1), 0);
    anim_.Reset();
    anim_.Attach(&model_);
  }
  void TearDown() override {
    model_.Release();  // before the arena goes
    NullRendererTest::TearDown();
  }

  // Shows frame position f through both channels.
  float Show(float f) {
    anim_.SetFrame(0, f);
    anim_.SetFrame(1, f);
    anim_.KeepFrame();
    anim_.KeepFrame();
    float alpha = -1.0f;
    anim_.Apply(&alpha);
    return alpha;
  }

  RmdMaterial* Material(int i) { return model_.GetMaterial(i); }

  std::vector<uint8_t> block_;
  CRmd model_;
  CMatAnim anim_;
};

TEST_F(MatAnimTest, PlayClampsEndAndStartFrames) {
  const std::vector<uint8_t> data = Ramp(10, false);
  struct Case {
    float start, end;
    float want_start, want_end;
  };
  const Case cases[] = {{0, -1, 0, 9}, {2, 20, 2, 9}, {-3, 5, 0, 5}, {15, 4, 9, 4}};
  for (const Case& c : cases) {
    anim_.Play(data.data(), data.size(), 1.0f, c.start, c.end);
    EXPECT_FLOAT_EQ(anim_.GetFrame(0), c.want_start) << c.start;
    EXPECT_FLOAT_EQ(anim_.GetEndFrame(1), c.want_end) << c.end;
  }
}

TEST_F(MatAnimTest, AdvanceWrapsLoopsAndStopsAtTheEnd) {
  const std::vector<uint8_t> looping = Ramp(10, true), once = Ramp(10, false);
  anim_.Play(looping.data(), looping.size(), 1.0f, 0.0f, -1.0f);
  anim_.SetFrame(0, 9.5f);
  anim_.Advance(1.0f);
  EXPECT_FLOAT_EQ(anim_.GetFrame(0), 0.5f);
  EXPECT_FALSE(anim_.IsFinished());

  anim_.Play(once.data(), once.size(), 1.0f, 0.0f, -1.0f);
  anim_.SetFrame(0, 8.5f);
  anim_.SetFrame(1, 8.5f);
  anim_.Advance(2.0f);
  EXPECT_FLOAT_EQ(anim_.GetFrame(0), 9.0f);
  EXPECT_EQ(anim_.GetState(0), CMatAnim::kPlaying);
  EXPECT_TRUE(anim_.IsFinished());

  anim_.Reset();
  EXPECT_TRUE(anim_.IsFinished());
  EXPECT_FLOAT_EQ(anim_.GetStrength(), 1.0f);
  anim_.Advance(1.0f);  // detached: nothing
  EXPECT_FALSE(anim_.SetStrength(0.5f));
}

TEST_F(MatAnimTest, KeysBlendBetweenFramesAndAcrossTheLoop) {
  const std::vector<uint8_t> looping = Ramp(10, true), once = Ramp(10, false);
  struct Case {
    const std::vector<uint8_t>* data;
    float frame;
    float want_alpha;  // x strength 1
  };
  const Case cases[] = {
      {&once, 3.5f, 0.35f},       // the mean of frames 3 and 4
      {&looping, 9.25f, 0.675f},  // frame 9 into frame 0 by 0.25
      {&once, 9.25f, 0.9f},       // the last frame, unblended
      {&once, -4.0f, 0.0f},       // a negative position shows frame 0
      {&looping, 40.0f, 0.9f},    // never a frame past the data
  };
  for (const Case& c : cases) {
    anim_.Play(c.data->data(), c.data->size(), 1.0f, 0.0f, -1.0f);
    EXPECT_NEAR(Show(c.frame), c.want_alpha, 1e-5f) << c.frame;
    EXPECT_NEAR(Material(0)->alpha, c.want_alpha, 1e-5f) << c.frame;
  }
  // u = 0.5 gives 16383, which the instance path turns into 0.49985.
  const std::vector<uint8_t> half = qv::test::BuildMatAnim(1, 1, 0, {{0, 0.5f, -0.25f, 1.0f}});
  anim_.Play(half.data(), half.size(), 1.0f, 0.0f, -1.0f);
  Show(0.0f);
  EXPECT_EQ(Material(0)->bindings[0].scroll_u, 16383);
  EXPECT_EQ(Material(0)->bindings[0].scroll_v, -8191);
  EXPECT_NEAR(Material(0)->bindings[0].scroll_u * 0.00003051f, 0.49985f, 1e-4f);
}

TEST_F(MatAnimTest, AutomaticScrollWinsAndTheLaterKeyWins) {
  const std::vector<uint8_t> data = qv::test::BuildMatAnim(
      1, 3, 0, {{0, 0.5f, 0.5f, 0.2f}, {0, 0.25f, 0.25f, 0.6f}, {7, 0.1f, 0.1f, 0.9f}});
  anim_.Play(data.data(), data.size(), 1.0f, 0.0f, -1.0f);
  EXPECT_NEAR(Show(0.0f), 0.6f, 1e-6f);  // the key naming no material is skipped
  EXPECT_NEAR(Material(0)->alpha, 0.6f, 1e-6f);
  EXPECT_EQ(Material(0)->bindings[0].scroll_u, 8191);

  model_.SetTextureScroll(0, 0, 100, 50);
  Show(0.0f);
  EXPECT_EQ(Material(0)->bindings[0].scroll_u, 100);
  EXPECT_EQ(Material(0)->bindings[0].scroll_v, 50);
}

TEST_F(MatAnimTest, StrengthScalesOrSetsTheOpacity) {
  const std::vector<uint8_t> data = Ramp(10, false);
  // Channel 1 stopped: the strength becomes every material's opacity.
  EXPECT_TRUE(anim_.SetStrength(0.5f));
  EXPECT_FLOAT_EQ(Material(0)->alpha, 0.5f);
  EXPECT_FLOAT_EQ(Material(1)->alpha, 0.5f);
  // Playing: it only scales the next Apply.
  anim_.Play(data.data(), data.size(), 1.0f, 0.0f, -1.0f);
  Material(1)->alpha = 1.0f;
  EXPECT_TRUE(anim_.SetStrength(0.5f));
  EXPECT_FLOAT_EQ(Material(1)->alpha, 1.0f);
  EXPECT_NEAR(Show(3.5f), 0.175f, 1e-6f);
}

TEST_F(MatAnimTest, BlocksWhoseKeysDoNotFitArePlayedNever) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  };
  const std::vector<MatAnimKeyPlan> four(4);
  const Case cases[] = {
      {"frames x entries past the block", qv::test::BuildMatAnim(3, 2, 0, four)},
      {"huge frame count", qv::test::BuildMatAnim(1.0e9f, 1, 0, four)},
      {"no whole frame", qv::test::BuildMatAnim(0.5f, 1, 0, four)},
      {"negative entries", qv::test::BuildMatAnim(1, -1, 0, four)},
      {"shorter than the header", std::vector<uint8_t>(6, 0)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckMatAnimData(c.data.data(), c.data.size()), nullptr) << c.name;
    anim_.Play(c.data.data(), c.data.size(), 1.0f, 0.0f, -1.0f);
    EXPECT_EQ(anim_.GetState(0), CMatAnim::kStopped) << c.name;
  }
  const std::vector<uint8_t> fits = qv::test::BuildMatAnim(2, 2, 0, four);
  EXPECT_NE(CheckMatAnimData(fits.data(), fits.size()), nullptr);
}

}  // namespace
