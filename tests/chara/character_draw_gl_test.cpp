// A character drawn on the GL device (headless) and read back: its body
// model where the camera looks, nothing while it is not visible, and its
// hit-point bar in green and red (dark red when dead) through the
// immediate primitive drawer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "chara/character.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/device/texture_record.h"
#include "graphics/render_state.h"
#include "graphics/rmd.h"
#include "graphics/scene_setters.h"
#include "graphics/shader_constants.h"
#include "support/headless_engine.h"
#include "support/rmd_writer.h"
#include "system/block_pool.h"

namespace {

using qv::test::Channel;
using namespace qv::test::argb;

constexpr int kWidth = 96, kHeight = 48;
constexpr int kBody = 2;

class CharacterDrawGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    ASSERT_TRUE(SetupMemoryMap());
    const uint32_t texels[4] = {kWhite, kWhite, kWhite, kWhite};
    white_ = qv::test::MakeArgbTexture(GetDevice(), 2, 2, texels);
    ASSERT_NE(white_, nullptr);
    record_.texture = white_;
    record_.mag_filter = record_.min_filter = 1;
    block_ = qv::test::BuildRmd(qv::test::TexturedQuadPlan());
    model_ = std::make_unique<CRmd>();
    ASSERT_EQ(model_->MakeFromMemory(block_.data(), block_.size(), 0, 1), 0);
    model_->SetTexture(&record_, 0);

    character_.Reset();
    const int counts[3] = {0, 0, 1};
    character_.SetupModels(3, nullptr, 0, counts);
    CastModelParams params;
    params.Init();
    params.entry = kBody;
    params.model = model_.get();
    character_.LoadModel(params);
    ASSERT_NE(character_.GetModel(kBody), nullptr);
    character_.UpdateWorldMatrix();
    SetIdentityMatrix(&view_);
  }

  void TearDown() override {
    character_.Release();
    if (model_ != nullptr) model_->Release();
    if (white_ != nullptr) white_->Release();
    white_ = nullptr;
    TermMemoryMap();
    GlReadBackTest::TearDown();
  }

  std::vector<uint32_t> Render(const std::function<void()>& draw) {
    BeginModelFrame(kBlack);
    draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // x and y of the world scaled into clip space.
  static Matrix44 Projection(float sx, float sy) {
    Matrix44 p;
    SetIdentityMatrix(&p);
    p.r[0].x = sx;
    p.r[1].y = sy;
    p.r[2].z = 0.25f;
    return p;
  }

  qv::gfx::Texture* white_ = nullptr;
  TextureRecord record_;
  std::vector<uint8_t> block_;
  std::unique_ptr<CRmd> model_;
  CCharacter character_;
  Matrix44 view_;
};

TEST_F(CharacterDrawGlTest, TheBodyIsDrawnWhereTheCameraLooksOnlyWhileVisible) {
  // The 2 x 2 quad at the origin fills the middle of the screen.
  const Matrix44 projection = Projection(0.25f, 0.5f);
  character_.bDrawHpBar = 0;
  const std::vector<uint32_t> shown = Render([&] { character_.Draw(view_, projection); });
  const uint32_t centre = AtClip(shown, 0.0f, 0.0f);
  for (const int shift : {16, 8, 0}) EXPECT_GE(Channel(centre, shift), 192) << shift;
  EXPECT_EQ(AtClip(shown, 0.8f, 0.0f), kBlack);

  character_.bVisible = 0;
  const std::vector<uint32_t> hidden = Render([&] { character_.Draw(view_, projection); });
  for (const uint32_t pixel : hidden) ASSERT_EQ(pixel, kBlack);

  // A character in the second-pass case is drawn by DrawPassB instead.
  character_.bVisible = 1;
  character_.nearFade.bActive = 1;
  const std::vector<uint32_t> first = Render([&] { character_.Draw(view_, projection); });
  EXPECT_EQ(AtClip(first, 0.0f, 0.0f), kBlack);
  const std::vector<uint32_t> second = Render([&] { character_.DrawPassB(view_, projection); });
  EXPECT_EQ(AtClip(second, 0.0f, 0.0f), centre);
}

// The bar is 60 wide and 3 high, centred 5 above the top of the cast: with
// height 0 at y = -5 it is centred on the origin, and x / 40, y / 2 put it
// from -0.75 to 0.75 in clip space.
TEST_F(CharacterDrawGlTest, HitPointBarShowsTheShareOfHitPointsLeft) {
  const Matrix44 projection = Projection(1.0f / 40.0f, 0.5f);
  character_.SetHeight(0.0f);
  Float4 below{0.0f, -5.0f, 0.0f, 0.0f};
  character_.SetPosition(below);
  character_.fMaxHp = 100.0f;
  struct Point {
    float x;
    uint32_t colour;
  };
  struct Case {
    const char* what;
    float hp;
    std::vector<Point> points;
  };
  const uint32_t green = 0xFF99FF33u;  // (0.6, 1.0, 0.2)
  const uint32_t dark_red = 0xFF4C0000u;
  const std::vector<Case> cases = {
      {"half", 50.0f, {{-20.0f, green}, {-2.0f, green}, {2.0f, kRed}, {20.0f, kRed}}},
      {"a quarter", 25.0f, {{-20.0f, green}, {-10.0f, kRed}, {20.0f, kRed}}},
      {"full", 100.0f, {{-28.0f, green}, {28.0f, green}}},
      {"dead", 0.0f, {{-28.0f, dark_red}, {28.0f, dark_red}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    character_.fHp = c.hp;
    const std::vector<uint32_t> pixels = Render([&] { character_.DrawHpBar(view_, projection); });
    for (const Point& p : c.points) {
      const uint32_t pixel = AtClip(pixels, p.x / 40.0f, 0.0f);
      for (const int shift : {16, 8, 0}) {
        EXPECT_NEAR(Channel(pixel, shift), Channel(p.colour, shift), 2) << "x " << p.x << " shift " << shift;
      }
    }
    // Outside the bar's ends and above it nothing is drawn.
    EXPECT_EQ(AtClip(pixels, 0.9f, 0.0f), kBlack);
    EXPECT_EQ(AtClip(pixels, 0.0f, 0.9f), kBlack);
  }

  // Draw shows the bar only for an appeared, living character that asks for it.
  character_.fHp = 50.0f;
  character_.bDrawHpBar = 1;
  character_.bAppeared = 1;
  character_.SetModelVisible(kBody, false);
  const std::vector<uint32_t> drawn = Render([&] { character_.Draw(view_, projection); });
  EXPECT_EQ(Channel(AtClip(drawn, 0.5f, 0.0f), 16), 255);
  character_.bAppeared = 0;
  const std::vector<uint32_t> not_appeared = Render([&] { character_.Draw(view_, projection); });
  EXPECT_EQ(AtClip(not_appeared, 0.5f, 0.0f), kBlack);
}

}  // namespace
