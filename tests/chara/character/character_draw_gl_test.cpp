// A character drawn on the GL device (headless) and read back: its body
// model where the camera looks, nothing while it is not visible, and its
// hit-point bar in green and red (dark red when dead) through the
// immediate primitive drawer.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "chara/character/character.h"
#include "chara/facial_controller.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/device/texture_record.h"
#include "graphics/model/rmd.h"
#include "graphics/render_state.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/shader_constants.h"
#include "graphics/texture/texture.h"
#include "support/chara_package_writer.h"
#include "support/headless_engine.h"
#include "support/rmd_writer.h"
#include "system/memory/block_pool.h"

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

  std::vector<uint32_t> Render(const std::function<void()>& draw, uint32_t background = kBlack) {
    BeginModelFrame(background);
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

// A white body over a blue background: the colour fade and the near or
// vanish fade blend it away linearly, and a draw without a fade after a
// faded one is whole again.
TEST_F(CharacterDrawGlTest, FadesBlendTheBodyWithWhatLiesBehind) {
  const Matrix44 projection = Projection(0.25f, 0.5f);
  character_.bDrawHpBar = 0;
  struct Case {
    const char* what;
    float colour_fade;
    NearFade near;
    int red;  // expected red and green at the centre; blue stays full
  };
  const Case cases[] = {
      {"no fade", 0.0f, {}, 255},
      {"colour fade 0.5", 0.5f, {}, 128},
      {"colour fade 1", 1.0f, {}, 0},
      {"near fade value B 1", 0.0f, {1, 7.5f, 1.0f, 1.0f}, 0},
      {"near fade half way", 0.0f, {1, 3.75f, 1.0f, 0.0f}, 128},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    character_.colourFade = {};
    if (k.colour_fade > 0.0f) character_.colourFade = {1, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, k.colour_fade};
    character_.nearFade = k.near;
    const std::vector<uint32_t> pixels = Render(
        [&] {
          character_.Draw(view_, projection);
          character_.DrawPassB(view_, projection);
        },
        kBlue);
    const uint32_t centre = AtClip(pixels, 0.0f, 0.0f);
    EXPECT_NEAR(Channel(centre, 16), k.red, 2);
    EXPECT_NEAR(Channel(centre, 8), k.red, 2);
    EXPECT_EQ(Channel(centre, 0), 255);
    EXPECT_EQ(AtClip(pixels, 0.8f, 0.0f), kBlue);
  }
  // The faded draw left vector C at 0: the next body is whole.
  character_.colourFade = {};
  character_.nearFade = {};
  const std::vector<uint32_t> after = Render([&] { character_.Draw(view_, projection); }, kBlue);
  EXPECT_EQ(AtClip(after, 0.0f, 0.0f), kWhite);
}

// A head quad whose material is "RIM0_eye", drawing from a texture object
// of four solid colours: the open eyes show texture 0, the second frame of
// a blink (closed) texture 2.
TEST_F(CharacterDrawGlTest, TheFacialControllerPicksTheEyeTexture) {
  const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
  std::vector<qv::gfx::Texture*> solid;
  std::vector<TextureRecord> records(4);
  CTexture textures;
  ASSERT_EQ(textures.AllocSlots("head", 4), 1);
  for (int i = 0; i < 4; ++i) {
    const uint32_t texels[4] = {colours[i], colours[i], colours[i], colours[i]};
    solid.push_back(qv::test::MakeArgbTexture(GetDevice(), 2, 2, texels));
    ASSERT_NE(solid.back(), nullptr);
    records[i].texture = solid.back();
    records[i].mag_filter = records[i].min_filter = 1;
    textures.SetSlotData(&records[i], i);
  }
  qv::test::RmdPlan plan = qv::test::TexturedQuadPlan();
  plan.materials[0].name = "RIM0_eye";
  std::vector<uint8_t> block = qv::test::BuildRmd(plan);
  CRmd head_model;
  ASSERT_EQ(head_model.MakeFromMemory(block.data(), block.size(), 0, 1), 0);
  CCharacter head;
  head.Reset();
  const int counts[3] = {0, 0, 1};
  head.SetupModels(3, nullptr, 0, counts);
  CastModelParams params;
  params.Init();
  params.entry = kBody;
  params.model = &head_model;
  params.texture_set = &textures;
  head.LoadModel(params);
  head.UpdateWorldMatrix();
  head.bDrawHpBar = 0;

  qv::test::FacialPlan facial_plan;
  facial_plan.eyes = {{3, {0, 1, 2}}};
  facial_plan.mouths = {{1, {3, 0, 0}}};
  facial_plan.entries = {{1, 0, 0}};
  const std::vector<uint8_t> facial_bytes = qv::test::BuildFacialEntry(facial_plan);
  auto facial = std::make_unique<FacialController>();
  ASSERT_TRUE(facial->Load(facial_bytes.data(), facial_bytes.size(), &textures));
  facial->SelectByIndex(0, true);
  facial->Apply();

  const Matrix44 projection = Projection(0.25f, 0.5f);
  auto draw = [&] {
    facial->ApplyToModel(head.GetModel(kBody));
    return AtClip(Render([&] { head.Draw(view_, projection); }), 0.0f, 0.0f);
  };
  EXPECT_EQ(draw(), kRed);
  // Frames until the blink's second unit: closed.
  for (int i = 0; i < 8 && facial->eyeFrame != 2; ++i) {
    facial->Update();
    facial->Apply();
  }
  ASSERT_EQ(facial->eyeFrame, 2);
  EXPECT_EQ(draw(), kBlue);

  head.Release();
  head_model.Release();
  for (qv::gfx::Texture* t : solid) t->Release();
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
