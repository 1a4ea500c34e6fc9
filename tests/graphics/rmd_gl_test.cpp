// The writer's skinned box drawn through the build's shader package on the
// GL device (headless) and read back: turning the tip bone moves the half
// skinned to it and leaves the other half where it was.
#include <gtest/gtest.h>

#include <vector>

#include <cstring>

#include "graphics/scene_setters.h"
#include "graphics/mat_anim.h"
#include "graphics/render_state.h"
#include "graphics/rmd.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "support/headless_engine.h"
#include "support/rmd_writer.h"

namespace {

constexpr int kWidth = 64, kHeight = 36;
constexpr uint32_t kBackground = 0xFF000000u;

class RmdGlTest : public ::testing::Test {
 protected:
  void SetUp() override { engine_.Start(kWidth, kHeight, QV_SHADER_PACKAGE); }
  void TearDown() override { engine_.Stop(); }

  // Draws the box with the tip bone turned by angle about z; the view is
  // the identity and the projection halves x and y, so world (x, y) lands
  // at clip (x / 2, y / 2).
  std::vector<uint32_t> DrawBox(float angle) {
    CRmd model;
    block_ = qv::test::BuildRmd(qv::test::SkinnedBoxPlan());
    EXPECT_EQ(model.MakeFromMemory(block_.data(), block_.size(), 0, 1), 0);
    Matrix44 identity, projection, turn;
    SetIdentityMatrix(&identity);
    SetIdentityMatrix(&projection);
    projection.r[0].x = projection.r[1].y = 0.5f;
    projection.r[2].z = 0.25f;
    MakeRotationZMatrix(&turn, angle);
    const Matrix44 pose[2] = {identity, turn};
    Matrix44 bones[2], skin[2];

    model.SetViewMatrix(&identity);
    model.SetProjectionMatrix(&projection);
    model.SetWorldMatrices(&identity, 1);
    model.UpdateViewProjection();
    model.SetPoseMatrices(pose);
    model.SetBoneMatrixBuffer(bones);
    model.UpdateBones(nullptr);
    model.SetSkinMatrixBuffer(skin);
    model.Advance();

    BeginFrameTarget();
    GetDevice()->Clear(qv::gfx::kClearTarget | qv::gfx::kClearDepth | qv::gfx::kClearStencil, kBackground, 1.0f, 0);
    ResetRenderStates();
    const Float4 white{1, 1, 1, 1};
    SetModelColour(&white);
    EXPECT_EQ(model.BeginDraw(), 1);
    EXPECT_EQ(model.DrawAllForInstance(), 1);
    EXPECT_EQ(model.EndDraw(), 1);
    model.ClearOverrideTextures();
    std::vector<uint32_t> pixels = engine_.ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // The pixel under world point (x, y).
  static uint32_t At(const std::vector<uint32_t>& pixels, float x, float y) {
    const int px = static_cast<int>((x * 0.5f + 1.0f) * 0.5f * kWidth);
    const int py = static_cast<int>((1.0f - (y * 0.5f + 1.0f) * 0.5f) * kHeight);
    return pixels[static_cast<size_t>(py) * kWidth + static_cast<size_t>(px)];
  }

  qv::test::HeadlessEngine engine_;
  std::vector<uint8_t> block_;
};

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu, kWhite = 0xFFFFFFFFu;

// A 2 x 2 texture: red, green on the top row; blue, white below.
qv::gfx::Texture* Checker() {
  qv::gfx::Texture* t = nullptr;
  EXPECT_EQ(GetDevice()->CreateTexture(2, 2, 1, 0, qv::gfx::PixelFormat::kA8R8G8B8, qv::gfx::MemoryPool::kManaged, &t),
            qv::gfx::GfxResult::kOk);
  void* data = nullptr;
  uint32_t pitch = 0;
  EXPECT_EQ(t->LockRect(0, &data, &pitch, 0), qv::gfx::GfxResult::kOk);
  const uint32_t texels[2][2] = {{kRed, kGreen}, {kBlue, kWhite}};
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(data) + y * pitch, texels[y], 8);
  t->UnlockRect(0);
  return t;
}

TEST_F(RmdGlTest, TurningTheTipBoneMovesOnlyItsHalf) {
  const std::vector<uint32_t> rest = DrawBox(0.0f);
  EXPECT_NE(At(rest, -0.6f, 0.0f), kBackground);  // root half
  EXPECT_NE(At(rest, 0.6f, 0.0f), kBackground);   // tip half
  EXPECT_EQ(At(rest, 0.2f, 0.8f), kBackground);   // above the box
  EXPECT_EQ(At(rest, -1.5f, 0.0f), kBackground);  // beside it

  // A quarter turn about the joint at the origin: (x, y) -> (-y, x), so the
  // tip half stands up from x = -0.5..0.5, y = 0..1.
  const std::vector<uint32_t> turned = DrawBox(1.5707964f);
  EXPECT_NE(At(turned, -0.6f, 0.0f), kBackground);  // the root half stays
  EXPECT_EQ(At(turned, -0.6f, 0.0f), At(rest, -0.6f, 0.0f));
  EXPECT_EQ(At(turned, 0.7f, 0.0f), kBackground);   // the tip half left
  EXPECT_NE(At(turned, 0.2f, 0.8f), kBackground);   // and stands up
}

}  // namespace

namespace {

// The quad's texture coordinates come out of the file's (u x 1024,
// v x 1024 - 1024) as (u, v) with v = 0 at the top; material animation's
// offset then moves the texture by half its width.
TEST_F(RmdGlTest, TexturedQuadShowsItsTextureUprightAndScrolled) {
  qv::gfx::Texture* checker = Checker();
  TextureRecord record;
  record.texture = checker;
  record.mag_filter = record.min_filter = 1;  // point
  record.address_u = 0;  // wrap, for the scroll
  record.address_v = 2;  // clamp: a v off by a whole texture shows

  CRmd model;
  block_ = qv::test::BuildRmd(qv::test::TexturedQuadPlan());
  ASSERT_EQ(model.MakeFromMemory(block_.data(), block_.size(), 0, 1), 0);
  model.SetTexture(&record, 0);
  Matrix44 identity, projection;
  SetIdentityMatrix(&identity);
  projection = identity;
  projection.r[0].x = projection.r[1].y = 0.5f;
  model.SetViewMatrix(&identity);
  model.SetProjectionMatrix(&projection);
  model.SetWorldMatrices(&identity, 1);

  const std::vector<uint8_t> half = qv::test::BuildMatAnim(1, 1, 0, {{0, 0.5f, 0.0f, 1.0f}});
  CMatAnim anim;
  anim.Reset();
  anim.Attach(&model);
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      anim.Play(half.data(), half.size(), 1.0f, 0.0f, -1.0f);
      anim.Apply(nullptr);
    }
    BeginFrameTarget();
    GetDevice()->Clear(qv::gfx::kClearTarget | qv::gfx::kClearDepth, kBackground, 1.0f, 0);
    ResetRenderStates();
    ForgetTextureBindings();
    const Float4 white{1, 1, 1, 1};
    SetModelColour(&white);
    ASSERT_EQ(model.BeginDraw(), 1);
    ASSERT_EQ(model.DrawAllForInstance(), 1);
    model.EndDraw();
    const std::vector<uint32_t> pixels = engine_.ReadTarget();
    EndFrameTarget();
    SCOPED_TRACE(pass == 0 ? "as built" : "scrolled by half");
    // Scrolling by half a texture swaps the columns.
    EXPECT_EQ(At(pixels, -0.8f, 0.8f), pass == 0 ? kRed : kGreen);
    EXPECT_EQ(At(pixels, 0.8f, 0.8f), pass == 0 ? kGreen : kRed);
    EXPECT_EQ(At(pixels, -0.8f, -0.8f), pass == 0 ? kBlue : kWhite);
    EXPECT_EQ(At(pixels, 0.8f, -0.8f), pass == 0 ? kWhite : kBlue);
    EXPECT_EQ(At(pixels, 1.5f, 0.0f), kBackground);
  }
  model.Release();
  checker->Release();
}

}  // namespace
