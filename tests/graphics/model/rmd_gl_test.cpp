// The writer's skinned box drawn through the build's shader package on the
// GL device (headless) and read back: turning the tip bone moves the half
// skinned to it and leaves the other half where it was. The writer's box
// figure the same way: each box follows its own bone, in its material's
// texture.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/model/mat_anim.h"
#include "graphics/model/rmd.h"
#include "graphics/render_state.h"
#include "graphics/scene_setters.h"
#include "support/headless_engine.h"
#include "support/rmd_writer.h"

namespace {

using namespace qv::test::argb;

constexpr int kWidth = 64, kHeight = 36;
constexpr uint32_t kBackground = kBlack;

class RmdGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override { StartEngine(kWidth, kHeight); }

  // Draws the box with the tip bone turned by angle about z; the view is
  // the identity and the projection halves x and y, so world (x, y) lands
  // at clip (x / 2, y / 2).
  std::vector<uint32_t> DrawBox(float angle) {
    CRmd model;
    block_ = qv::test::BuildRmd(qv::test::SkinnedBoxPlan());
    EXPECT_EQ(model.MakeFromMemory(block_.data(), block_.size(), 0, 1), 0);
    return DrawTurned(model, angle);
  }

  // Draws a made model with its bone 1 turned by angle about z, as above.
  std::vector<uint32_t> DrawTurned(CRmd& model, float angle) {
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

    BeginModelFrame(kBackground);
    EXPECT_EQ(model.BeginDraw(), 1);
    EXPECT_EQ(model.DrawAllForInstance(), 1);
    EXPECT_EQ(model.EndDraw(), 1);
    model.ClearOverrideTextures();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // The pixel under world point (x, y).
  uint32_t At(const std::vector<uint32_t>& pixels, float x, float y) const {
    return AtClip(pixels, x * 0.5f, y * 0.5f);
  }

  std::vector<uint8_t> block_;
};

// A 2 x 2 texture: red, green on the top row; blue, white below.
qv::gfx::Texture* Checker() {
  const uint32_t texels[4] = {kRed, kGreen, kBlue, kWhite};
  return qv::test::MakeArgbTexture(GetDevice(), 2, 2, texels);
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
  EXPECT_EQ(At(turned, 0.7f, 0.0f), kBackground);  // the tip half left
  EXPECT_NE(At(turned, 0.2f, 0.8f), kBackground);  // and stands up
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
  record.address_u = 0;                       // wrap, for the scroll
  record.address_v = 2;                       // clamp: a v off by a whole texture shows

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
    BeginModelFrame(kBackground);
    ASSERT_EQ(model.BeginDraw(), 1);
    ASSERT_EQ(model.DrawAllForInstance(), 1);
    model.EndDraw();
    const std::vector<uint32_t> pixels = ReadTarget();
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

namespace {

// A figure of two boxes: a trunk on bone "trunk" (material 0) and, from
// its shoulder joint at (0.5, 0.5), an arm held out along +x on bone
// "arm" (material 1).
std::vector<uint8_t> TrunkAndArm() {
  std::vector<qv::test::RmdBonePlan> bones(2);
  bones[0].name = "trunk";
  bones[1].name = "arm";
  bones[1].offset[0] = bones[1].offset[1] = 0.5f;
  bones[1].parent = 0;
  return qv::test::BuildRmd(
      qv::test::BoxFigurePlan(bones, {{"trunk", {-0.5f, -1.0f, -0.5f}, {0.5f, 0.5f, 0.5f}, 0},
                                      {"arm", {0.5f, 0.1f, -0.1f}, {1.5f, 0.5f, 0.1f}, 1}}));
}

// The figure drawn with its arm turned by angle about z at the shoulder,
// the material's textures plain green (0) and blue (1).
TEST_F(RmdGlTest, BoxFigureFollowsItsBonesInItsMaterialsColours) {
  const uint32_t green[4] = {kGreen, kGreen, kGreen, kGreen};
  const uint32_t blue[4] = {kBlue, kBlue, kBlue, kBlue};
  qv::gfx::Texture* textures[2] = {qv::test::MakeArgbTexture(GetDevice(), 2, 2, green),
                                   qv::test::MakeArgbTexture(GetDevice(), 2, 2, blue)};
  TextureRecord records[2];
  block_ = TrunkAndArm();
  auto draw = [&](float angle) {
    CRmd model;
    EXPECT_EQ(model.MakeFromMemory(block_.data(), block_.size(), 0, 1), 0);
    for (int slot = 0; slot < 2; ++slot) {
      records[slot].texture = textures[slot];
      records[slot].mag_filter = records[slot].min_filter = 1;
      model.SetTexture(&records[slot], slot);
    }
    return DrawTurned(model, angle);
  };
  const std::vector<uint32_t> rest = draw(0.0f);
  // A quarter turn about the shoulder raises the arm: it stands from
  // x = 0.5..0.9, y = 0.5..1.5.
  const std::vector<uint32_t> raised = draw(1.5707964f);
  for (auto* t : textures) t->Release();

  struct Point {
    const char* what;
    float x, y;
    uint32_t rest, raised;
  };
  const Point points[] = {
      {"the trunk", 0.0f, -0.5f, kGreen, kGreen},
      {"the arm held out", 1.2f, 0.3f, kBlue, kBackground},
      {"above the shoulder", 0.7f, 1.2f, kBackground, kBlue},
  };
  for (const Point& p : points) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(At(rest, p.x, p.y), p.rest);
    EXPECT_EQ(At(raised, p.x, p.y), p.raised);
  }
}

}  // namespace
