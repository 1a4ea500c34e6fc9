// Drawn through the build's shader package on the GL device (headless) and
// read back: a motion played on the writer's skinned box poses it frame by
// frame, and a toon model's outline pass rings its silhouette in the
// outline colour while the model itself stays on top inside it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/model/rmo.h"
#include "graphics/model/toon_model.h"
#include "graphics/render_state.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/shader_constants.h"
#include "graphics/texture/texture.h"
#include "support/headless_engine.h"
#include "support/image_files.h"
#include "support/rmd_writer.h"
#include "support/rmo_writer.h"
#include "system/name_hash.h"

namespace {

constexpr uint32_t kBackground = 0xFF000000u;
enum { kRz = 5 };  // rotation z channel of a motion track

using qv::test::Channel;

bool IsRed(uint32_t argb) {
  return Channel(argb, 16) > 200 && Channel(argb, 8) < 60 && Channel(argb, 0) < 60;
}
bool IsWhite(uint32_t argb) {
  return Channel(argb, 16) > 200 && Channel(argb, 8) > 200 && Channel(argb, 0) > 200;
}

// Identity view; the projection halves x and y and puts z -2..2 at depth
// 0..1, so world (x, y) lands at clip (x / 2, y / 2).
void SetCamera(CRmd* model) {
  Matrix44 identity, projection;
  SetIdentityMatrix(&identity);
  SetIdentityMatrix(&projection);
  projection.r[0].x = projection.r[1].y = 0.5f;
  projection.r[2].z = 0.25f;
  projection.r[3].z = 0.5f;
  model->SetViewMatrix(&identity);
  model->SetProjectionMatrix(&projection);
  model->SetWorldMatrices(&identity, 1);
  model->UpdateViewProjection();
}

class ToonGlTest : public qv::test::GlReadBackTest {
 protected:
  // One frame: clear, the model's mesh pass and (for toon models) its
  // outline pass, read back.
  std::vector<uint32_t> Draw(CRmd* model, CRmd_Toon* toon) {
    BeginModelFrame(kBackground);
    GetSceneParams().eye_position = {0.0f, 0.0f, -100.0f, 1.0f};
    EXPECT_EQ(model->BeginDraw(), 1);
    EXPECT_EQ(model->DrawAllForInstance(), 1);
    if (toon != nullptr) {
      EXPECT_EQ(toon->DrawAllOutlines(0), 1);
    }
    EXPECT_EQ(model->EndDraw(), 1);
    model->ClearOverrideTextures();
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  // The pixel under world point (x, y).
  uint32_t At(const std::vector<uint32_t>& pixels, float x, float y) const {
    return AtClip(pixels, x * 0.5f, y * 0.5f);
  }
};

}  // namespace

TEST_F(ToonGlTest, AMotionPosesTheSkinnedBoxAtEachFrame) {
  StartEngine(64, 36);
  // The tip bone turns a quarter about z at frame 10. A joint the model
  // does not have stands between root and tip, so the pose is bound by
  // name, not by index.
  qv::test::MotionPlan plan;
  plan.frameCount = 20;
  plan.tracks.resize(3);
  plan.tracks[0].name = HashName("root");
  plan.tracks[0].channels[kRz] = {{0, 0.0f}};
  plan.tracks[1].name = HashName("cape");
  plan.tracks[1].channels[kRz] = {{0, 8192.0f}};
  plan.tracks[2].name = HashName("tip");
  plan.tracks[2].channels[kRz] = {{0, 0.0f}, {10, 16384.0f}};
  std::vector<uint8_t> motion_bytes = qv::test::MotionBytes(plan);
  CRmo motion;
  ASSERT_EQ(motion.MakeFromMemory(motion_bytes.data(), motion_bytes.size()), 0);
  Matrix44 track[3];
  motion.SetTrack(track, 0, 3);

  std::vector<uint8_t> block = qv::test::BuildRmd(qv::test::SkinnedBoxPlan());
  CRmd model;
  ASSERT_EQ(model.MakeFromMemory(block.data(), block.size(), 0, 1), 0);
  SetCamera(&model);
  Matrix44 bones[2], skin[2];
  model.SetPoseMatrices(track);
  model.BindPose(motion.GetJointNames(), motion.GetJointCount(), track);
  model.SetBoneMatrixBuffer(bones);
  model.SetSkinMatrixBuffer(skin);

  auto pose_at = [&](float frame) {
    motion.SetFrame(frame);
    motion.Evaluate(0, false);
    model.UpdateBones(nullptr);
    model.Advance();
    return Draw(&model, nullptr);
  };
  const std::vector<uint32_t> rest = pose_at(3.0f);
  EXPECT_NE(At(rest, -0.6f, 0.0f), kBackground);  // root half
  EXPECT_NE(At(rest, 0.6f, 0.0f), kBackground);   // tip half, lying
  EXPECT_EQ(At(rest, 0.2f, 0.8f), kBackground);
  // Frame 12: the quarter turn, (x, y) -> (-y, x): the tip half stands up.
  const std::vector<uint32_t> turned = pose_at(12.0f);
  EXPECT_EQ(At(turned, -0.6f, 0.0f), At(rest, -0.6f, 0.0f));
  EXPECT_EQ(At(turned, 0.7f, 0.0f), kBackground);
  EXPECT_NE(At(turned, 0.2f, 0.8f), kBackground);
  EXPECT_EQ(At(turned, -1.5f, 0.0f), kBackground);
}

TEST_F(ToonGlTest, TheOutlineRingsTheSilhouetteAndTheModelStaysOnTopInside) {
  StartEngine(128, 72);
  const std::vector<uint8_t> rgba(4 * 4, 255);
  const std::vector<uint8_t> pack = qv::test::MakeTexturePack({qv::test::MakePng(2, 2, rgba)});
  CTexture texture;
  ASSERT_EQ(texture.LoadInMemory(pack.data(), static_cast<uint32_t>(pack.size()), "white"), 1);
  std::vector<uint8_t> block = qv::test::BuildRmd(qv::test::OutlinedCubePlan());
  CRmd_Toon model;
  ASSERT_EQ(model.MakeFromMemory(block.data(), block.size(), 0, 1), 0);
  ASSERT_EQ(model.GetOutlineCull(0), 2);
  model.SetTextures(&texture);
  SetCamera(&model);
  const Float4 red{1, 0, 0, 1};
  model.SetOutlineColour(&red);
  // 10 x 0.3 thousandths of the eye distance (100): 0.3 along the normal.
  model.SetOutlineThickness(0.3f);

  const std::vector<uint32_t> plain = Draw(&model, nullptr);
  const std::vector<uint32_t> outlined = Draw(&model, &model);
  for (const auto& p : {std::array<float, 2>{0.0f, 0.0f}, std::array<float, 2>{0.4f, 0.0f},
                        std::array<float, 2>{-0.4f, 0.3f}, std::array<float, 2>{0.0f, -0.4f}}) {
    SCOPED_TRACE(testing::Message() << "inside at " << p[0] << ", " << p[1]);
    EXPECT_TRUE(IsWhite(At(plain, p[0], p[1])));
    EXPECT_TRUE(IsWhite(At(outlined, p[0], p[1])));
  }
  // Just outside each side: background without the outline, red with it.
  for (const auto& p :
       {std::array<float, 2>{0.6f, 0.0f}, std::array<float, 2>{-0.6f, 0.0f}, std::array<float, 2>{0.0f, 0.6f},
        std::array<float, 2>{0.0f, -0.6f}, std::array<float, 2>{0.58f, 0.58f}}) {
    SCOPED_TRACE(testing::Message() << "outside at " << p[0] << ", " << p[1]);
    EXPECT_EQ(At(plain, p[0], p[1]), kBackground);
    EXPECT_TRUE(IsRed(At(outlined, p[0], p[1])));
  }
  // Far outside the ring nothing is drawn.
  EXPECT_EQ(At(outlined, 0.95f, 0.0f), kBackground);
  EXPECT_EQ(At(outlined, 0.0f, 0.95f), kBackground);
  model.Release();
  texture.Release();
}
