// The render-state cache and setters on the null device: what reaches the
// device, and how often.
#include "graphics/render_state.h"

#include <gtest/gtest.h>

#include "graphics/null_renderer.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/shader_bank.h"
#include "graphics/viewport.h"

using qv::gfx::DeviceOp;
using qv::gfx::GfxResult;
using qv::gfx::PrimitiveType;
using qv::gfx::RenderState;

namespace {

// The states a preset writes once per change. The separate alpha switch is left out because it
// follows another rule and is counted on its own.
constexpr RenderState kPresetStates[] = {RenderState::kColorWriteEnable, RenderState::kBlendOp,
                                         RenderState::kSrcBlend,         RenderState::kDestBlend,
                                         RenderState::kBlendOpAlpha,     RenderState::kSrcBlendAlpha,
                                         RenderState::kDestBlendAlpha,   RenderState::kAlphaTestEnable};

using RenderStateTest = NullRendererTest;

}  // namespace

TEST_F(RenderStateTest, BlendPresetReachesTheDeviceOnlyWhenItChanges) {
  // Start-up may already have set this preset; emptying the cache makes sure the first call below
  // has to write.
  InvalidateRenderCache();
  std::vector<uint64_t> before;
  // The device counts from its creation, so the test compares differences and not totals.
  for (RenderState s : kPresetStates) before.push_back(Sets(s));
  const uint64_t separate = Sets(RenderState::kSeparateAlphaBlendEnable);

  SetBlendPreset(0, 1);
  SetBlendPreset(0, 1);
  for (size_t i = 0; i < std::size(kPresetStates); ++i) EXPECT_EQ(Sets(kPresetStates[i]), before[i] + 1) << i;
  // Two calls, two writes: this state goes to the device each time, even when the preset is
  // unchanged.
  EXPECT_EQ(Sets(RenderState::kSeparateAlphaBlendEnable), separate + 2);

  // Forgotten, the same preset is written again in full.
  InvalidateRenderCache();
  SetBlendPreset(0, 1);
  // Two writes in all for three calls, one after each invalidation.
  for (size_t i = 0; i < std::size(kPresetStates); ++i) EXPECT_EQ(Sets(kPresetStates[i]), before[i] + 2) << i;
}

TEST_F(RenderStateTest, DepthAndStencilSettersCompareWithTheCache) {
  // Without this the first call could match a cached value and write nothing, and the count would
  // stay at + 0.
  ForgetDepthStencilCache();
  const uint64_t zwrite = Sets(RenderState::kZWriteEnable);
  SetZWrite(false);
  SetZWrite(false);
  EXPECT_EQ(Sets(RenderState::kZWriteEnable), zwrite + 1);

  SetZFunc(4);
  SetZFunc(4);
  // The getter returns the index that was passed in, while the device receives the compare
  // constant it maps to: 4 becomes greater, and 5 in the stencil call below becomes not-equal.
  EXPECT_EQ(GetZFunc(), 4);
  EXPECT_EQ(State(RenderState::kZFunc), qv::gfx::kCmpGreater);

  const uint64_t func = Sets(RenderState::kStencilFunc);
  // Three different operation indices, so a swapped pair would show: depth fail has to come out as
  // zero and pass as replace.
  SetStencilFunc(5, 0, 1, 2);
  SetStencilFunc(5, 0, 1, 2);
  EXPECT_EQ(Sets(RenderState::kStencilFunc), func + 1);
  EXPECT_EQ(State(RenderState::kStencilFunc), qv::gfx::kCmpNotEqual);
  EXPECT_EQ(State(RenderState::kStencilZFail), qv::gfx::kStencilZero);
  EXPECT_EQ(State(RenderState::kStencilPass), qv::gfx::kStencilReplace);
  EXPECT_EQ(State(RenderState::kStencilWriteMask), 0xFFFFFFFFu);
}

TEST_F(RenderStateTest, AlphaTestReferenceIsAnEightBitValue) {
  struct Case {
    float fraction;
    uint32_t reference;
    uint32_t enabled;
  };
  // 0.5 x 255 = 127.5 has to become 128, so plain truncation would fail. 4 / 255 has to come back
  // as 4 despite float error. Reference 0 switches the test off instead of running it as greater
  // than 0.
  for (const Case& c :
       {Case{0.0f, 0, 0}, Case{0.5f, 128, 1}, Case{1.0f, 255, 1}, Case{4.0f / 255.0f, 4, 1}}) {
    const uint64_t sets = Sets(RenderState::kAlphaRef);
    SetAlphaTestRef(c.fraction);
    EXPECT_EQ(Sets(RenderState::kAlphaRef), sets + 1) << c.fraction;  // always reaches the device
    EXPECT_EQ(State(RenderState::kAlphaRef), c.reference) << c.fraction;
    EXPECT_EQ(State(RenderState::kAlphaTestEnable), c.enabled) << c.fraction;
    EXPECT_EQ(State(RenderState::kAlphaFunc), qv::gfx::kCmpGreater);
    // The getter gives back the fraction as it was set, not the rounded 128 / 255.
    EXPECT_EQ(GetAlphaTestRef(), c.fraction);
  }
}

TEST_F(RenderStateTest, ViewportTruncatesForTheDeviceAndKeepsTheFloats) {
  SetViewport(10.9f, 0.0f, 100.7f, 50.0f);
  // Rounding would give 11 and 101. The width is cut on its own: taking it from the truncated
  // right edge, 111 - 10, would also give 101.
  const qv::gfx::Viewport& v = device_->GetViewport();
  EXPECT_EQ(v.x, 10u);
  EXPECT_EQ(v.y, 0u);
  EXPECT_EQ(v.width, 100u);
  EXPECT_EQ(v.height, 50u);
  EXPECT_EQ(v.min_z, 0.0f);
  EXPECT_EQ(v.max_z, 1.0f);
  float x, y, w, h;
  GetViewport(&x, &y, &w, &h);
  // Exact comparison is fine here, as the floats are stored without any arithmetic.
  EXPECT_EQ(x, 10.9f);
  EXPECT_EQ(w, 100.7f);
}

TEST_F(RenderStateTest, BufferDrawsCountPrimitivesByKind) {
  struct Case {
    int kind, count, first, last;
    bool indexed;
    PrimitiveType type;
    uint32_t primitives, vertices;
  };
  // Strips and fans give count - 2, triangle lists count / 3, line lists count / 2, line strips
  // count - 1 and points count. Kind 6 is outside these and draws a triangle list of 0 primitives,
  // still reported as success. With first equal to last the vertex count is the count itself: 3, 3
  // and 4 give 4.
  const Case cases[] = {
      {0, 4, 0, 0, true, PrimitiveType::kTriangleStrip, 2, 4},
      {1, 6, 2, 7, true, PrimitiveType::kTriangleList, 2, 6},
      {2, 5, 0, 0, true, PrimitiveType::kTriangleFan, 3, 5},
      {3, 10, 0, 0, false, PrimitiveType::kPointList, 10, 0},
      {4, 6, 0, 0, true, PrimitiveType::kLineList, 3, 6},
      {5, 4, 3, 3, true, PrimitiveType::kLineStrip, 3, 4},
      {6, 4, 0, 0, true, PrimitiveType::kTriangleList, 0, 4},
  };
  qv::gfx::IndexBuffer* indices = GetSequentialIndexBuffer();
  for (const Case& c : cases) {
    // Cleared before each case, so a null binding after the point list shows that this draw bound
    // no indices.
    device_->SetIndices(nullptr);
    // Starts as a failure so that kOk can only come from the call.
    GfxResult result = GfxResult::kInvalidCall;
    EXPECT_TRUE(DrawBufferPrimitives(c.kind, indices, c.count, &result, c.first, c.last)) << c.kind;
    EXPECT_EQ(result, GfxResult::kOk);
    const auto& draw = device_->LastDraw();
    EXPECT_EQ(draw.indexed, c.indexed) << c.kind;
    EXPECT_EQ(draw.type, c.type) << c.kind;
    EXPECT_EQ(draw.primitive_count, c.primitives) << c.kind;
    if (c.indexed) {
      EXPECT_EQ(device_->BoundIndices(), indices) << c.kind;
      EXPECT_EQ(draw.min_index, static_cast<uint32_t>(c.first)) << c.kind;
      EXPECT_EQ(draw.vertex_count, c.vertices) << c.kind;
    } else {
      EXPECT_EQ(device_->BoundIndices(), nullptr) << c.kind;
    }
  }
}

TEST_F(RenderStateTest, ShortageOfVideoMemoryIsFlaggedAsBitZeroOnly) {
  ClearRenderErrorFlags();
  for (GfxResult r : {GfxResult::kInvalidCall, GfxResult::kDeviceLost}) {
    device_->InjectDrawResult(r);
    // The result pointer may be null; the return value alone then tells of the failure.
    EXPECT_FALSE(DrawBufferPrimitives(0, GetSequentialIndexBuffer(), 4, nullptr, 0, 0));
    EXPECT_FALSE(GetRenderErrorBit(0));
  }
  // Both of these results count as a shortage, unlike the two above, which fail the draw but leave
  // the flag clear.
  for (GfxResult r : {GfxResult::kOutOfVideoMemory, GfxResult::kDriverInternalError}) {
    // Cleared in each round, or the second result could pass on the bit left by the first.
    ClearRenderErrorFlags();
    device_->InjectDrawResult(r);
    GfxResult result = GfxResult::kOk;
    EXPECT_FALSE(DrawBufferPrimitives(1, GetSequentialIndexBuffer(), 3, &result, 0, 0));
    EXPECT_EQ(result, r);
    EXPECT_TRUE(GetRenderErrorBit(0));
    EXPECT_FALSE(GetRenderErrorBit(1));
  }
  // Leaves the device answering draws with success again before the fixture shuts the engine down.
  device_->InjectDrawResult(GfxResult::kOk);
}

TEST_F(RenderStateTest, FrameDefaultsAndTheTwoDimensionalStates) {
  // Moves the kind, the bank and the viewport away from their defaults, so the values read after
  // the reset must come from the reset.
  SetShaderKind(3);
  SetBlendPresetBank(0);
  SetViewport(1, 2, 3, 4);
  ResetRenderStates();
  EXPECT_EQ(GetShaderKind(), 0);
  EXPECT_EQ(GetBlendPresetBank(), 1);
  EXPECT_EQ(State(RenderState::kZFunc), qv::gfx::kCmpLessEqual);
  EXPECT_EQ(State(RenderState::kZWriteEnable), 1u);
  EXPECT_EQ(State(RenderState::kCullMode), qv::gfx::kCullClockwise);
  EXPECT_EQ(State(RenderState::kColorWriteEnable), 15u);
  // Reference 4 is non-zero, so the alpha test is on by default, in line with the 4 / 255 case
  // above.
  EXPECT_EQ(State(RenderState::kAlphaRef), 4u);
  EXPECT_EQ(State(RenderState::kAlphaTestEnable), 1u);
  EXPECT_EQ(State(RenderState::kZEnable), 1u);
  EXPECT_EQ(device_->GetViewport().width, static_cast<uint32_t>(kScreenWidth));
  EXPECT_EQ(device_->GetViewport().height, static_cast<uint32_t>(kScreenHeight));

  // The stage's overlay flag is the stencil reference the 2D states apply.
  SetUiOverlayFlag(3);
  SetBlendMode(5);
  EXPECT_EQ(GetSpriteKind(), 5);
  // Depth always passes and is not written, so 2D drawing covers what is there without leaving
  // depth behind.
  EXPECT_EQ(State(RenderState::kZFunc), qv::gfx::kCmpAlways);
  EXPECT_EQ(State(RenderState::kZWriteEnable), 0u);
  EXPECT_EQ(State(RenderState::kCullMode), qv::gfx::kCullCounterClockwise);
  EXPECT_EQ(State(RenderState::kAlphaTestEnable), 0u);
  EXPECT_EQ(GetAlphaTestRef(), 0.0f);
  EXPECT_EQ(State(RenderState::kStencilRef), 3u);
  // Always and keep: the stencil neither rejects a pixel nor changes on a pass, though the
  // overlay's reference of 3 is already in place.
  EXPECT_EQ(State(RenderState::kStencilFunc), qv::gfx::kCmpAlways);
  EXPECT_EQ(State(RenderState::kStencilPass), qv::gfx::kStencilKeep);

  // Clears the reference of 3 and turns the pass operation from keep to zero, so pixels that pass
  // now write 0 to the stencil.
  ResetStencil();
  EXPECT_EQ(GetStencilRefValue(), 0);
  EXPECT_EQ(State(RenderState::kStencilRef), 0u);
  EXPECT_EQ(State(RenderState::kStencilPass), qv::gfx::kStencilZero);
}
