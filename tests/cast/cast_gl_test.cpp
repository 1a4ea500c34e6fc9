// Casts holding the writer's textured quad drawn on the GL device
// (headless) and read back: the fade colour tints only the cast that
// fades, the model colour is white again for the next cast, and a cast
// that is inactive or whose instance is hidden draws nothing.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "cast/cast.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/device/texture_record.h"
#include "graphics/model/rmd.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/shader_constants.h"
#include "support/cast_fixture.h"
#include "support/headless_engine.h"
#include "system/memory/block_pool.h"

namespace {

using qv::test::Channel;
using namespace qv::test::argb;

constexpr int kWidth = 96, kHeight = 48;
constexpr uint32_t kBackground = kBlack;
// The projection scales x and y by a quarter: the 2 x 2 quads of the two
// casts, at x = -2 and x = 2, land apart in the left and right halves.
constexpr float kProjectionScale = 0.25f;
constexpr float kLeftX = -2.0f, kRightX = 2.0f;
// The read-back of an 8-bit channel times a colour rounds either way.
constexpr double kChannelTolerance = 2.0;

class CastGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    // The casts take their work buffers from memory-map pool 2.
    ASSERT_TRUE(SetupMemoryMap());
    // A plain white texture: the quad shows the model colour times the
    // vertex colour, so brightness is easy to measure.
    const uint32_t texels[4] = {kWhite, kWhite, kWhite, kWhite};
    white_ = qv::test::MakeArgbTexture(GetDevice(), 2, 2, texels);
    ASSERT_NE(white_, nullptr);
    record_.texture = white_;
    record_.mag_filter = record_.min_filter = 1;  // point
    ASSERT_TRUE(left_.BuildQuad());
    ASSERT_TRUE(right_.BuildQuad());
    Place(left_, kLeftX);
    Place(right_, kRightX);

    SetIdentityMatrix(&view_);
    projection_ = view_;
    projection_.r[0].x = projection_.r[1].y = kProjectionScale;
    projection_.r[2].z = 0.25f;
  }

  void TearDown() override {
    // The casts' buffers live in the arena, the models and the texture on
    // the device the engine takes down.
    left_.Release();
    right_.Release();
    if (white_ != nullptr) white_->Release();
    white_ = nullptr;
    TermMemoryMap();
    GlReadBackTest::TearDown();
  }

  // Textures the quad and moves the cast to (x, 0, 0); the cast builds its
  // world matrix from the transform.
  void Place(qv::test::CastFixture& fixture, float x) {
    fixture.model().SetTexture(&record_, 0);
    Float4 position{x, 0.0f, 0.0f, 0.0f};
    fixture.cast().SetPosition(position);
    fixture.cast().UpdateWorldMatrix();
  }

  // Clears the target, runs the draws with a white model colour and reads
  // the target back.
  std::vector<uint32_t> Render(const std::function<void()>& draw) {
    BeginModelFrame(kBackground);
    draw();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // The left cast, then the right one, in one frame.
  std::vector<uint32_t> RenderBoth() {
    return Render([&] {
      left_.cast().Draw(view_, projection_);
      right_.cast().Draw(view_, projection_);
    });
  }

  // The pixel under world point (x, y).
  uint32_t At(const std::vector<uint32_t>& pixels, float x, float y) const {
    return AtClip(pixels, x * kProjectionScale, y * kProjectionScale);
  }
  uint32_t LeftCentre(const std::vector<uint32_t>& pixels) const { return At(pixels, kLeftX, 0.0f); }
  uint32_t RightCentre(const std::vector<uint32_t>& pixels) const { return At(pixels, kRightX, 0.0f); }

  static void ExpectModelColourWhite() {
    Float4 colour;
    GetModelColour(&colour);
    EXPECT_EQ(colour.x, 1.0f);
    EXPECT_EQ(colour.y, 1.0f);
    EXPECT_EQ(colour.z, 1.0f);
    EXPECT_EQ(colour.w, 1.0f);
  }

  qv::gfx::Texture* white_ = nullptr;
  TextureRecord record_;
  qv::test::CastFixture left_, right_;
  Matrix44 view_, projection_;
};

// The unfaded casts: each quad at its cast's place, lit bright enough
// that a tint is measurable, nothing between them.
TEST_F(CastGlTest, EachCastDrawsItsQuadAtItsWorldMatrix) {
  const std::vector<uint32_t> pixels = RenderBoth();
  for (const uint32_t pixel : {LeftCentre(pixels), RightCentre(pixels)}) {
    for (const int shift : {16, 8, 0}) EXPECT_GE(Channel(pixel, shift), 192) << "shift " << shift;
  }
  EXPECT_EQ(LeftCentre(pixels), RightCentre(pixels));
  EXPECT_EQ(At(pixels, 0.0f, 0.0f), kBackground);
  EXPECT_EQ(At(pixels, kLeftX, 1.5f), kBackground);  // above the left quad
  ExpectModelColourWhite();
}

TEST_F(CastGlTest, FadeTintsOnlyTheFadingCast) {
  const std::vector<uint32_t> reference = RenderBoth();
  const uint32_t plain = LeftCentre(reference);
  ASSERT_NE(plain, kBackground);
  ASSERT_EQ(RightCentre(reference), plain);

  const Float4 grey{0.5f, 0.5f, 0.5f, 1.0f};
  const Float4 white{1.0f, 1.0f, 1.0f, 1.0f};
  struct Case {
    const char* what;
    std::function<void(CCast&)> fade;
    Float4 tint;
  };
  const std::vector<Case> cases = {
      {"down at once", [&](CCast& c) { c.FadeColourDown(grey, 0.0f); }, grey},
      {"down over 2 s, after 1 s",
       [&](CCast& c) {
         c.FadeColourDown(grey, 2.0f);
         c.UpdateFade(1.0f);
       },
       {0.75f, 0.75f, 0.75f, 1.0f}},
      {"down over 2 s, after 3 s",
       [&](CCast& c) {
         c.FadeColourDown(grey, 2.0f);
         for (int i = 0; i < 3; ++i) c.UpdateFade(1.0f);
       },
       grey},
      {"down to a colour, channel by channel",
       [&](CCast& c) {
         c.FadeColourDown({0.25f, 0.5f, 1.0f, 1.0f}, 0.0f);
       },
       {0.25f, 0.5f, 1.0f, 1.0f}},
      {"up from grey over 2 s, after 1 s",
       [&](CCast& c) {
         c.FadeColourDown(grey, 0.0f);
         c.FadeColourUp(white, 2.0f);
         c.UpdateFade(1.0f);
       },
       {0.75f, 0.75f, 0.75f, 1.0f}},
  };
  for (const Case& c : cases) {
    // The second pass (a plain model has none) must not change what shows
    // nor leave the fade colour behind.
    for (const bool second_pass : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << (second_pass ? ", with" : ", without") << " second pass");
      CCast& fading = left_.cast();
      fading.ResetColour();
      c.fade(fading);
      for (CCast* cast : {&left_.cast(), &right_.cast()}) {
        if (second_pass) {
          cast->SetFlag(kCastSecondPass);
        } else {
          cast->ClearFlag(kCastSecondPass);
        }
      }
      const std::vector<uint32_t> pixels = RenderBoth();
      const float factors[3] = {c.tint.x, c.tint.y, c.tint.z};
      const int shifts[3] = {16, 8, 0};
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(Channel(LeftCentre(pixels), shifts[i]), Channel(plain, shifts[i]) * factors[i],
                    kChannelTolerance)
            << "fading cast, channel at shift " << shifts[i];
      }
      // The cast drawn next shows untinted: the colour was set back to
      // white after the fading cast.
      EXPECT_EQ(RightCentre(pixels), plain);
      ExpectModelColourWhite();
    }
  }
}

// The casts draw nothing while made so, and draw again once undone; the
// other cast in the frame is drawn as always.
TEST_F(CastGlTest, InactiveCastOrHiddenInstanceDrawsNothing) {
  const std::vector<uint32_t> reference = RenderBoth();
  ASSERT_NE(LeftCentre(reference), kBackground);
  const Float4 grey{0.5f, 0.5f, 0.5f, 1.0f};
  struct Case {
    const char* what;
    std::function<void(CCast&)> hide;
    std::function<void(CCast&)> show;
  };
  const std::vector<Case> cases = {
      {"inactive", [](CCast& c) { c.ClearFlag(kCastActive); }, [](CCast& c) { c.SetFlag(kCastActive); }},
      {"inactive while fading",
       [&](CCast& c) {
         c.FadeColourDown(grey, 0.0f);
         c.ClearFlag(kCastActive);
       },
       [](CCast& c) {
         c.ResetColour();
         c.SetFlag(kCastActive);
       }},
      {"instance hidden", [](CCast& c) { EXPECT_TRUE(c.SetModelVisible(0, false)); },
       [](CCast& c) { EXPECT_TRUE(c.SetModelVisible(0, true)); }},
      {"instance hidden while fading",
       [&](CCast& c) {
         c.FadeColourDown(grey, 0.0f);
         EXPECT_TRUE(c.SetModelVisible(0, false));
       },
       [](CCast& c) {
         c.ResetColour();
         EXPECT_TRUE(c.SetModelVisible(0, true));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCast& cast = left_.cast();
    c.hide(cast);
    const std::vector<uint32_t> alone = Render([&] { cast.Draw(view_, projection_); });
    for (size_t i = 0; i < alone.size(); ++i) {
      ASSERT_EQ(alone[i], kBackground) << "pixel " << i;
    }
    const std::vector<uint32_t> both = RenderBoth();
    EXPECT_EQ(LeftCentre(both), kBackground);
    EXPECT_EQ(RightCentre(both), RightCentre(reference));
    ExpectModelColourWhite();

    c.show(cast);
    EXPECT_EQ(RenderBoth(), reference);
  }
}

// An entry without a model, and a cast with no entries, draw nothing and
// leave the model colour white.
TEST_F(CastGlTest, CastsWithoutModelsDrawNothing) {
  CCast empty_entry;
  empty_entry.Reset();
  empty_entry.SetupModels(1, nullptr, 0, nullptr);
  ASSERT_NE(empty_entry.GetModel(0), nullptr);
  CCast no_entries;
  no_entries.Reset();
  const Float4 grey{0.5f, 0.5f, 0.5f, 1.0f};
  for (CCast* cast : {&empty_entry, &no_entries}) {
    cast->FadeColourDown(grey, 0.0f);
    cast->UpdateWorldMatrix();
    const std::vector<uint32_t> pixels = Render([&] { cast->Draw(view_, projection_); });
    EXPECT_EQ(pixels, std::vector<uint32_t>(pixels.size(), kBackground));
    ExpectModelColourWhite();
  }
  empty_entry.Release();
  no_entries.Release();
}

}  // namespace
