// The flow's screen copy drawn on the GL device (headless) and read back:
// a mirrored, shifted or tinted copy shows in the pixels.
#include <gtest/gtest.h>

#include <vector>

#include "flow/game_flow.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/renderer.h"
#include "support/headless_engine.h"
#include "system/memory/game_mem.h"

namespace {

constexpr int kWidth = 320, kHeight = 180;

using qv::test::Channel;

class CrossFadeTextureGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    if (HasFatalFailure()) return;
    InitGameSystems();
    BeginFrameTarget();
    // As the display thread binds it: the copy returns to the main target
    // only when it is marked bound.
    MarkMainTargetUnbound();
    BindMainTargetForDrawing();
  }
  void TearDown() override {
    EndFrameTarget();
    ReleaseGameSystems();
    GetGameMem()->Release();
    engine_.Stop();
  }

  void Box(float x, float y, float w, float h, float r, float g, float b) {
    SetShaderKind(0);
    SetBlendMode(kSpriteColoured);
    const SpriteRect rect = {x, y, 0.5f, w, h, r, g, b, 1};
    DrawSprite(&rect, 0);
    SetShaderKind(3);
  }
};

TEST_F(CrossFadeTextureGlTest, TheCopyLiesExactlyOverTheScreenItWasTakenFrom) {
  GetDevice()->Clear(qv::gfx::kClearTarget | qv::gfx::kClearDepth, 0xFF000000u, 1.0f, 0);
  ResetRenderStates();
  // Red, green on top; blue, white below; a yellow bar across the top left.
  Box(0, 0, 0.5f, 0.5f, 1, 0, 0);
  Box(0.5f, 0, 0.5f, 0.5f, 0, 1, 0);
  Box(0, 0.5f, 0.5f, 0.5f, 0, 0, 1);
  Box(0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 1);
  Box(0, 0, 0.25f, 0.1f, 1, 1, 0);
  const std::vector<uint32_t> before = ReadTarget();

  DrawCrossFadeTexture();
  const std::vector<uint32_t> after = ReadTarget();
  ASSERT_EQ(after.size(), before.size());
  int differing = 0;
  for (size_t i = 0; i < before.size(); ++i) {
    for (int shift : {16, 8, 0}) {
      if (std::abs(Channel(after[i], shift) - Channel(before[i], shift)) > 2) {
        ++differing;
        break;
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(At(after, 10, 5), 0xFFFFFF00u);
  EXPECT_EQ(At(after, 300, 170), 0xFFFFFFFFu);
}

}  // namespace
