// The shader package the build makes, on the GL device (headless): every
// program the descriptors name compiles and links, and drawing through the
// variants blends, tests and marks as the shader kinds and set-ups say.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/draw/sprite.h"
#include "graphics/render_state.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/game_shader.h"
#include "graphics/shader/shader_bank.h"
#include "graphics/shader/shader_constants.h"
#include "support/headless_engine.h"

using qv::gfx::GfxResult;

namespace {

constexpr int kWidth = 64, kHeight = 36;

// Bit patterns of 16-bit floats: 0x3C00 has the biased exponent 15 and an empty mantissa, which is
// 1.0.
constexpr uint16_t kHalfZero = 0x0000, kHalfOne = 0x3C00;

// Three floats take bytes 0 to 11 and two halves 12 to 15, so the colour starts at 16. The four
// bytes that end a SpriteVertex have no element here; the stride steps over them.
const VertexElementDesc kScreenElements[] = {
    {0, 0, kVertexFloat, 3, kUsagePosition, 0},
    {0, 12, kVertexHalf, 2, kUsageTexCoord, 0},
    {0, 16, kVertexFloat, 4, kUsageColour, 0},
};
// ApplyShaderVariant gets this number with an entry looked up from kScreenElements, so the two
// must describe the same vertex layout.
constexpr int kScreenDeclaration = 2;

// Fixture for the draws below. Each sprite test clears the target, sets states and texture,
// streams a Rectangle, applies a variant, sends the constants and only then draws and reads back.
class ShaderGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override { StartEngine(kWidth, kHeight); }

  // Writes the vertices into the dynamic buffer and binds them as stream 0.
  bool Stream(const void* vertices, uint32_t bytes, uint32_t stride) {
    DynamicVertexLock lock;
    if (!LockDynamicVertices(bytes, &lock)) return false;
    std::memcpy(lock.data, vertices, bytes);
    lock.buffer->Unlock();
    // The lock may start anywhere in the shared buffer, so its offset has to be bound along with
    // it; otherwise the draw would read other vertices.
    return device_->SetStreamSource(0, lock.buffer, lock.offset, stride) == GfxResult::kOk;
  }

  // A rectangle over the fractions [x0, x1) x [y0, y1) of the target.
  bool Rectangle(float x0, float y0, float x1, float y1, const float colour[4]) {
    SpriteVertex v[4];
    // Maps fractions to clip space, with y flipped because fractions count down from the top: x0 =
    // 0.25 gives -0.5, y0 = 0 gives 1 and y1 = 1 gives -1.
    const float xs[2] = {2 * x0 - 1, 2 * x1 - 1}, ys[2] = {1 - 2 * y0, 1 - 2 * y1};
    // Bit 0 of k picks the x edge and bit 1 the y edge, so the corners run top left, top right,
    // bottom left, bottom right. The texture coordinates follow the same bits.
    for (int k = 0; k < 4; ++k) {
      v[k] = SpriteVertex{xs[k & 1],
                          ys[k >> 1],
                          0.5f,
                          (k & 1) ? kHalfOne : kHalfZero,
                          (k >> 1) ? kHalfOne : kHalfZero,
                          colour[0],
                          colour[1],
                          colour[2],
                          colour[3],
                          {static_cast<uint8_t>(k), 0, 0, 0}};
    }
    return Stream(v, sizeof v, sizeof v[0]);
  }

  // The sprite drawers' constants.
  void SendSpriteConstants() {
    const Float4 zero{0, 0, 0, 0}, one{1, 1, 1, 1}, fog{1, 0, 0, 0};
    const Float4 pair[2] = {{0, 0, 0, 1}, {1, 1, 1, 1}};
    // The reference is read at the moment of the call, so the states that may change it have to be
    // set before the constants are sent.
    const Float4 reference{GetAlphaTestRef(), 0, 0, 0};
    SetShaderConstant(kPixelStage, kPsParam, 0, 1, &zero);
    SetShaderConstant(kVertexStage, kVsColorScale, 0, 1, &one);
    SetShaderConstant(kPixelStage, kPsLightCol, 0, 2, pair);
    SetShaderConstant(kPixelStage, kPsFogColor, 0, 1, &fog);
    SetShaderConstant(kPixelStage, kPsFogPrm, 0, 1, &fog);
    SetShaderConstant(kPixelStage, kPsAlphaTestRef, 0, 1, &reference);
  }

  // A w x h texture of one colour (0xAARRGGBB), bound to stage 0 with
  // point filtering.
  qv::gfx::Texture* SolidTexture(uint32_t argb) {
    // All texels are equal, so the sampled colour doesn't depend on the texture coordinates.
    const uint32_t texels[4] = {argb, argb, argb, argb};
    qv::gfx::Texture* t = qv::test::MakeArgbTexture(device_, 2, 2, texels);
    ForgetTextureBindings();
    device_->SetSamplerState(0, qv::gfx::SamplerState::kMagFilter, qv::gfx::kFilterPoint);
    device_->SetSamplerState(0, qv::gfx::SamplerState::kMinFilter, qv::gfx::kFilterPoint);
    device_->SetTexture(0, t);
    // The caller keeps the pointer and must Release it once drawing is done.
    return t;
  }
};

// A declaration that has what each layout needs.
int DeclarationFor(uint32_t layout) {
  // The argument is the upper half of a variant key. A layout without colour or skinning takes the
  // default.
  switch (layout) {
    case kLayoutColour | kLayoutSkinned:
      return 8;
    case kLayoutSkinned:
      return 14;
    case kLayoutColour:
      return 5;
    default:
      return 16;
  }
}

using qv::test::Channel;

}  // namespace

TEST_F(ShaderGlTest, EveryProgramTheDescriptorsNameCompilesAndLinks) {
  CShaderInCtrl* control = GetCurrentShaderControl();
  const int nv = CDynamicShaderBankBase::GetVertexShaderCount();
  const int np = CDynamicShaderBankBase::GetPixelShaderCount();
  ASSERT_GT(nv, 0);
  ASSERT_GT(np, 0);
  for (int i = 0; i < nv; ++i) EXPECT_NE(CDynamicShaderBankBase::GetVertexShader(i), nullptr) << i;
  for (int i = 0; i < np; ++i) EXPECT_NE(CDynamicShaderBankBase::GetPixelShader(i), nullptr) << i;

  // Every combination a descriptor names has its entry, and every program
  // is named by one.
  std::vector<bool> vertex_used(static_cast<size_t>(nv)), pixel_used(static_cast<size_t>(np));
  // Counts combinations of id, skinned and coloured that have at least one pass; it is compared
  // with the size of the variant table below.
  int named = 0;
  ASSERT_EQ(control->GetShaderCount(), kGameShaderCount);
  for (int id = 0; id < kGameShaderCount; ++id) {
    for (int s = 0; s < 2; ++s) {
      for (int c = 0; c < 2; ++c) {
        bool any = false;
        for (int p = 0; p < 2; ++p) {
          const int vi = control->GetVertexShaderIndex(id, p, s, c);
          const int pi = control->GetPixelShaderIndex(id, p, 0);
          // A negative index means that this combination lacks the pass, which is allowed.
          if (vi < 0 || pi < 0) continue;
          // Fatal checks, because both indices address the vectors right after.
          ASSERT_LT(vi, nv) << id;
          ASSERT_LT(pi, np) << id;
          vertex_used[static_cast<size_t>(vi)] = pixel_used[static_cast<size_t>(pi)] = true;
          any = true;
        }
        if (!any) continue;
        ++named;
        const uint32_t layout = (c ? kLayoutColour : 0) | (s ? kLayoutSkinned : 0);
        bool found = false;
        for (int i = 0; i < CDynamicShaderBankBase::GetVariantCount(); ++i) {
          // The table is searched by full key: the layout sits above bit 16, and the id starts at
          // bit 7 of the lower half.
          found |= CDynamicShaderBankBase::GetVariant(i)->key == MakeShaderVariantKey(layout, id, 1);
        }
        EXPECT_TRUE(found) << "id " << id << " skinned " << s << " coloured " << c;
      }
    }
  }
  // Each named combination was looked up above, so equal counts also rule out entries that no
  // descriptor names.
  EXPECT_EQ(CDynamicShaderBankBase::GetVariantCount(), named);
  for (int i = 0; i < nv; ++i) EXPECT_TRUE(vertex_used[static_cast<size_t>(i)]) << "vertex program " << i;
  for (int i = 0; i < np; ++i) EXPECT_TRUE(pixel_used[static_cast<size_t>(i)]) << "pixel program " << i;

  // Drawing links each pair: a pair that does not compile or link makes
  // the draw fail.
  BeginFrameTarget();
  // Three vertices at the stride of 40 need 120 of these 192 bytes. All positions are equal, so
  // the triangle covers no pixels; only the result of the draw counts.
  std::vector<uint8_t> zeros(3 * 64, 0);
  for (int i = 0; i < CDynamicShaderBankBase::GetVariantCount(); ++i) {
    const ShaderVariantEntry* e = CDynamicShaderBankBase::GetVariant(i);
    const int declaration = DeclarationFor(e->key >> 16);
    for (int p = 0; p < 2; ++p) {
      if (e->pass[p].vertex == nullptr) continue;
      ASSERT_TRUE(Stream(zeros.data(), static_cast<uint32_t>(zeros.size()), 40));
      device_->SetVertexDeclaration(GetVertexDeclaration(declaration));
      device_->SetVertexShader(e->pass[p].vertex);
      device_->SetPixelShader(e->pass[p].pixel);
      EXPECT_EQ(device_->DrawPrimitive(qv::gfx::PrimitiveType::kTriangleList, 0, 1), GfxResult::kOk)
          << "id " << ((e->key & 0xFFFF) >> 7) << " layout " << (e->key >> 16) << " pass " << p;
    }
    SwitchDynamicVertexBuffer();
  }
  // The loop set declarations straight on the device, so the remembered one no longer matches and
  // must be dropped before other code relies on it.
  ForgetBoundVertexDeclaration();
  EndFrameTarget();
}

TEST_F(ShaderGlTest, SpriteOfShaderKindZeroBlendsOverTheBackground) {
  BeginFrameTarget();
  device_->Clear(qv::gfx::kClearTarget, 0xFF0000FFu, 1.0f, 0);  // opaque blue
  ResetRenderStates();
  qv::gfx::Texture* red = SolidTexture(0x80FF0000u);  // half-transparent red

  SetShaderKind(0);
  SetBlendMode(0);
  ShaderVariantEntry* entry = FindShaderVariant(73, kScreenElements, 3, 1);
  ASSERT_NE(entry, nullptr);
  const float white[4] = {1, 1, 1, 1};
  ASSERT_TRUE(Rectangle(0.25f, 0.0f, 1.0f, 1.0f, white));
  SetShaderPass(0);
  ASSERT_TRUE(ApplyShaderVariant(entry, kScreenDeclaration));
  SendSpriteConstants();
  // Starts as a failure, so kOk below proves that the draw wrote it.
  GfxResult result = GfxResult::kInvalidCall;
  EXPECT_TRUE(DrawBufferPrimitives(0, GetSequentialIndexBuffer(), 4, &result, 0, 0));
  EXPECT_EQ(result, GfxResult::kOk);

  const std::vector<uint32_t> pixels = ReadTarget();
  const uint32_t inside = At(pixels, kWidth / 2, kHeight / 2);
  // Alpha 0x80 is 128/255: red gives 255 x 128/255 = 128 and the blue background keeps 255 x
  // 127/255 = 127. The tolerance of 2 allows for rounding.
  EXPECT_NEAR(Channel(inside, 16), 128, 2);  // red: 0.5 x 255
  EXPECT_EQ(Channel(inside, 8), 0);
  EXPECT_NEAR(Channel(inside, 0), 127, 2);  // blue: 0.5 x 255
  // The target stays opaque. Blending alpha with the colour's factors would give about 191
  // instead.
  EXPECT_EQ(Channel(inside, 24), 255);
  EXPECT_EQ(At(pixels, 2, kHeight / 2), 0xFF0000FFu);  // left of the sprite
  EndFrameTarget();
  red->Release();
}

TEST_F(ShaderGlTest, StencilSetUpsMarkAndMaskWhatTheyDraw) {
  BeginFrameTarget();
  // The stencil starts at 0 everywhere, which the second pass takes as unmarked.
  device_->Clear(qv::gfx::kClearTarget | qv::gfx::kClearStencil, 0xFF000000u, 1.0f, 0);
  ResetRenderStates();
  qv::gfx::Texture* white_texture = SolidTexture(0xFFFFFFFFu);
  SetStencilEnable(true);
  SetBlendMode(0);
  ShaderVariantEntry* entry = FindShaderVariant(73, kScreenElements, 3, 1);
  ASSERT_NE(entry, nullptr);
  CShaderInCtrl* control = GetCurrentShaderControl();

  // Shader 11 marks where it draws (the left half, green); shader 12 then
  // draws red over the whole target, but only where nothing is marked.
  struct Pass {
    int shader_id;
    float x1;
    float colour[4];
  };
  // The order matters: the red pass can only be held back by marks that the green one has already
  // left.
  const Pass passes[] = {{11, 0.5f, {0, 1, 0, 1}}, {12, 1.0f, {1, 0, 0, 1}}};
  for (const Pass& pass : passes) {
    const ShaderDrawItem item{pass.shader_id, nullptr};
    // Both passes share the variant, texture and blend mode, so the masking comes from what
    // PrepareDraw sets for the shader id. It has to run before the variant is applied and drawn.
    control->PrepareDraw(&item);
    SetShaderKind(0);
    ASSERT_TRUE(Rectangle(0.0f, 0.0f, pass.x1, 1.0f, pass.colour));
    ASSERT_TRUE(ApplyShaderVariant(entry, kScreenDeclaration));
    SendSpriteConstants();
    EXPECT_TRUE(DrawBufferPrimitives(0, GetSequentialIndexBuffer(), 4, nullptr, 0, 0));
  }
  const std::vector<uint32_t> pixels = ReadTarget();
  // Column 4 lies under both rectangles and stays green, so the mark kept red out; column 60 was
  // never marked and turns red.
  EXPECT_EQ(At(pixels, 4, kHeight / 2), 0xFF00FF00u);
  EXPECT_EQ(At(pixels, kWidth - 4, kHeight / 2), 0xFFFF0000u);
  // Stencil state outlives the draws, so it is put back before the test ends.
  SetStencilEnable(false);
  ResetStencil();
  EndFrameTarget();
  white_texture->Release();
}
