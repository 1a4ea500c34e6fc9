// The stage's screen captures on the GL device (headless), read back: the
// world draws a blue box on the left, the display a red box on the right,
// and the scene fade darkens everything by half. A capture after the 3D
// scene (bit 0) holds the blue alone; one after the whole frame (bit 1)
// holds both boxes undarkened; each request is served once.
#include <gtest/gtest.h>

#include <vector>

#include "app/fake_stage_frame.h"
#include "cast/cast.h"
#include "cast/cast_ctrl.h"
#include "flow/game_flow.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "graphics/texture/texture.h"
#include "stage/scene/action_scene.h"
#include "stage/scene/scene_state.h"
#include "stage/scene/stage_world.h"
#include "support/headless_engine.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace {

constexpr int kWidth = 320, kHeight = 180;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kRed = 0xFFFF0000u;

void Box(float x, float r, float g, float b) {
  SetShaderKind(0);
  SetBlendMode(kSpriteColoured);
  const SpriteRect rect = {x, 0, 0.5f, 0.5f, 1, r, g, b, 1};
  DrawSprite(&rect, 0);
}

// A cast of the drawn list that paints the left half blue.
class BlueCast : public CCast {
 public:
  BlueCast() {
    Reset();
    SetFlag(kCastActive);
  }
  void Draw(const Matrix44&, const Matrix44&) override { Box(0.0f, 0, 0, 1); }
};

void RedDisplay() { Box(0.5f, 1, 0, 0); }

class StageCaptureGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    if (HasFatalFailure()) return;
    InitGameSystems();
    ASSERT_TRUE(SetupMemoryMap());
    GetCastList(1)->Create(8, nullptr, 0);
    GetCastList(1)->Append(&blue_);
    StageWorld& w = GetStageWorld();
    ActionScene::ResetState();
    w.capture_bits = 0;
    ASSERT_GE(w.screen_tex.Create(GetScreenWidth(), GetScreenHeight(), "m_cScreenTex", true,
                                  kTextureFormatA8R8G8B8, 1, 0),
              0);
    qv::test::SetFakeDisplayDraw(&RedDisplay);
    CFadeInst& fade = GetSceneState().fade;
    fade.Reset();
    fade.FadeOut(0.0f, 0.5f);
    fade.Update(0.5f);
    BeginFrameTarget();
    MarkMainTargetUnbound();
    BindMainTargetForDrawing();
  }
  void TearDown() override {
    EndFrameTarget();
    qv::test::SetFakeDisplayDraw(nullptr);
    GetSceneState().fade.Disable();
    GetStageWorld().screen_tex.Release();
    GetCastList(1)->Release();
    TermMemoryMap();
    ReleaseGameSystems();
    GetGameMem()->Release();
    engine_.Stop();
  }

  // One frame of the stage's draws on a black target.
  void DrawFrame() {
    GetDevice()->Clear(qv::gfx::kClearTarget | qv::gfx::kClearDepth, kBlack, 1.0f, 0);
    ResetRenderStates();
    ActionScene::Draw(nullptr);
    ActionScene::PostDraw(nullptr);
  }

  // The screen texture drawn over a black target, read back.
  std::vector<uint32_t> Captured() {
    GetDevice()->Clear(qv::gfx::kClearTarget | qv::gfx::kClearDepth, kBlack, 1.0f, 0);
    ResetRenderStates();
    SetShaderKind(0);
    SetZFunc(kZFuncAlways);
    SetZWrite(false);
    SetBlendMode(kSpriteCrossFade);
    BindTexture(&GetStageWorld().screen_tex, 0, 0);
    const SpriteParams whole = {0, 0, 1.0f, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
    DrawSpriteEx(&whole, 0.0f);
    return ReadTarget();
  }

  BlueCast blue_;
};

TEST_F(StageCaptureGlTest, TheSceneCaptureHoldsTheWorldAndTheFrameCaptureTheDisplayTooButNoFade) {
  DrawFrame();
  // The frame itself is darkened by the fade.
  const std::vector<uint32_t> frame = ReadTarget();
  EXPECT_LT(qv::test::Channel(At(frame, 40, 90), 0), 0xC0);

  ActionScene::RequestScreenCapture(0);
  DrawFrame();
  EXPECT_EQ(GetStageWorld().capture_bits.load(), 0u);
  std::vector<uint32_t> shot = Captured();
  EXPECT_EQ(At(shot, 40, 90), kBlue);
  EXPECT_EQ(At(shot, 280, 90), kBlack);

  ActionScene::RequestScreenCapture(1);
  DrawFrame();
  EXPECT_EQ(GetStageWorld().capture_bits.load(), 0u);
  shot = Captured();
  EXPECT_EQ(At(shot, 40, 90), kBlue);
  EXPECT_EQ(At(shot, 280, 90), kRed);

  // Nothing asked: the texture keeps the last capture.
  DrawFrame();
  shot = Captured();
  EXPECT_EQ(At(shot, 280, 90), kRed);
}

}  // namespace
