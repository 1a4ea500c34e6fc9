// Model instances of the writer's skinned box drawn on the GL device
// (headless) and read back: the pose two cross-fading motions give the tip
// bone, the double-buffered skinning matrices the draws read, the
// visibility switch, mesh groups and per-group colours.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "cast/model_instance.h"
#include "graphics/device/device.h"
#include "graphics/device/frame.h"
#include "graphics/model/rmd.h"
#include "graphics/model/rmo.h"
#include "graphics/render_state.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/shader_constants.h"
#include "support/headless_engine.h"
#include "support/rmd_writer.h"
#include "support/rmo_writer.h"
#include "support/tint_checks.h"
#include "system/memory/block_pool.h"
#include "system/name_hash.h"

namespace {

using namespace qv::test::argb;

// Large enough that a tenth of a world unit is several pixels: the
// projection halves x and y, so one world unit is a quarter of the target.
constexpr int kWidth = 160, kHeight = 160;
constexpr uint32_t kBackground = kBlack;
// How far the tip bone is lifted by motion B.
constexpr float kLift = 0.8f;
// Probes sit this far inside or outside an expected edge (about 3 pixels).
constexpr float kMargin = 0.08f;

constexpr int kTranslationY = 1;

// A motion of 30 frames with one joint, "tip", held at translation y.
qv::test::MotionPlan TipMotion(float y) {
  qv::test::MotionPlan plan;
  plan.frameCount = 30;
  plan.floatKeys = true;
  qv::test::MotionTrackPlan track;
  track.name = HashName("tip");
  track.channels[kTranslationY] = {{0, y}};
  plan.tracks = {track};
  return plan;
}

class ModelInstanceGlTest : public qv::test::GlReadBackTest {
 protected:
  void SetUp() override {
    StartEngine(kWidth, kHeight);
    // The instance takes its arrays from memory-map pool 2.
    ASSERT_TRUE(SetupMemoryMap());
    model_block_ = qv::test::BuildRmd(qv::test::SkinnedBoxPlan());
    ASSERT_EQ(model_.MakeFromMemory(model_block_.data(), model_block_.size(), 0, 1), 0);
    still_block_ = qv::test::MotionBytes(TipMotion(0.0f));
    lifted_block_ = qv::test::MotionBytes(TipMotion(kLift));
    ASSERT_EQ(still_.MakeFromMemory(still_block_.data(), still_block_.size()), 0);
    ASSERT_EQ(lifted_.MakeFromMemory(lifted_block_.data(), lifted_block_.size()), 0);
    instance_.Create(&model_, nullptr, 0, false, nullptr, nullptr, 0);
    ASSERT_TRUE(instance_.OwnsArrays());
    ASSERT_NE(instance_.GetMatrixBuffer(ModelInstance::kSkin0), nullptr);

    SetIdentityMatrix(&identity_);
    projection_ = identity_;
    projection_.r[0].x = projection_.r[1].y = 0.5f;
    projection_.r[2].z = 0.25f;
  }

  void TearDown() override {
    // Everything below lives in the arena or on the device the engine
    // takes down.
    instance_.Release();
    still_.Release();
    lifted_.Release();
    model_.Release();
    TermMemoryMap();
    GlReadBackTest::TearDown();
  }

  // One frame of the update passes.
  void Step(float dt) {
    instance_.UpdateMotion(dt);
    instance_.UpdateSkeleton(nullptr);
    instance_.EndFrame();
  }

  // Holds the tip bone still: motion "still" alone on track 0.
  void PoseAtRest() {
    instance_.SetMotion(&still_, false, 0);
    Step(0.0f);
  }

  // Clears the target, runs the draw with a white model colour and reads
  // the target back; *drawn takes what the draw returned.
  template <class DrawFn>
  std::vector<uint32_t> Render(DrawFn draw, bool* drawn = nullptr) {
    BeginModelFrame(kBackground);
    const bool result = draw();
    if (drawn != nullptr) *drawn = result;
    std::vector<uint32_t> pixels = ReadTarget();
    EndFrameTarget();
    return pixels;
  }

  std::vector<uint32_t> RenderDraw(const int8_t* groups = nullptr, const uint8_t* visible = nullptr,
                                   bool* drawn = nullptr) {
    return Render(
        [&] { return instance_.Draw(identity_, projection_, identity_, groups, visible, 0, false); }, drawn);
  }

  // The pixel under world point (x, y).
  uint32_t At(const std::vector<uint32_t>& pixels, float x, float y) const {
    return AtClip(pixels, x * 0.5f, y * 0.5f);
  }

  // Whether each half shows at its rest place (probed at its centre).
  bool RootLit(const std::vector<uint32_t>& pixels) const { return At(pixels, -0.5f, 0.0f) != kBackground; }
  bool TipLit(const std::vector<uint32_t>& pixels) const { return At(pixels, 0.5f, 0.0f) != kBackground; }

  // The tip half spans y -0.5..0.5 lifted by `lift`; the root half stays at
  // -0.5..0.5. Each edge is probed just inside and just outside.
  void ExpectHalves(const std::vector<uint32_t>& pixels, float lift) const {
    struct Probe {
      const char* what;
      float x, y;
      bool lit;
    } probes[] = {
        {"tip top, inside", 0.5f, 0.5f + lift - kMargin, true},
        {"tip top, outside", 0.5f, 0.5f + lift + kMargin, false},
        {"tip bottom, inside", 0.5f, -0.5f + lift + kMargin, true},
        {"tip bottom, outside", 0.5f, -0.5f + lift - kMargin, false},
        {"root top, inside", -0.5f, 0.5f - kMargin, true},
        {"root top, outside", -0.5f, 0.5f + kMargin, false},
        {"root bottom, inside", -0.5f, -0.5f + kMargin, true},
        {"root bottom, outside", -0.5f, -0.5f - kMargin, false},
    };
    for (const Probe& p : probes) {
      SCOPED_TRACE(p.what);
      const uint32_t pixel = At(pixels, p.x, p.y);
      if (p.lit) {
        EXPECT_NE(pixel, kBackground);
      } else {
        EXPECT_EQ(pixel, kBackground);
      }
    }
  }

  static bool AllBackground(const std::vector<uint32_t>& pixels) {
    for (uint32_t p : pixels) {
      if (p != kBackground) return false;
    }
    return true;
  }

  std::vector<uint8_t> model_block_, still_block_, lifted_block_;
  CRmd model_;
  CRmo still_, lifted_;
  ModelInstance instance_;
  Matrix44 identity_, projection_;
};

TEST_F(ModelInstanceGlTest, CrossFadeLiftsTheTipHalfByTheBlendWeight) {
  PoseAtRest();
  const std::vector<uint32_t> rest = RenderDraw();
  {
    SCOPED_TRACE("motion still alone");
    ExpectHalves(rest, 0.0f);
  }

  // Ten blend frames: each step of dt frames moves the weight of the new
  // motion by dt / 10, and it stays at 1 once the fade is over.
  instance_.SetBlendFrames(10.0f, 0);
  instance_.SetMotion(&lifted_, false, 0);
  struct Case {
    float dt;
    float weight;
  } cases[] = {{5.0f, 0.5f}, {2.5f, 0.75f}, {2.5f, 1.0f}, {5.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "weight " << c.weight);
    Step(c.dt);
    const std::vector<uint32_t> pixels = RenderDraw();
    ExpectHalves(pixels, kLift * c.weight);
    // The root half is drawn exactly as at rest.
    EXPECT_EQ(At(pixels, -0.5f, 0.0f), At(rest, -0.5f, 0.0f));
  }
}

TEST_F(ModelInstanceGlTest, DrawsReadThePoseOfTheLastFinishedFrame) {
  PoseAtRest();
  instance_.SetBlendFrames(0.0f, 0);  // no fade: the new motion at once
  instance_.SetMotion(&lifted_, false, 0);
  // Updated but not flipped: the pose is in the back buffer.
  instance_.UpdateMotion(1.0f);
  instance_.UpdateSkeleton(nullptr);
  {
    SCOPED_TRACE("before the flip");
    ExpectHalves(RenderDraw(), 0.0f);
  }
  instance_.EndFrame();
  {
    SCOPED_TRACE("after the flip");
    ExpectHalves(RenderDraw(), kLift);
  }
}

TEST_F(ModelInstanceGlTest, InvisibleInstanceDrawsNothing) {
  PoseAtRest();
  const int8_t groups[2] = {0, 0};
  const uint8_t visible[128] = {1};
  const int8_t choice[1] = {1};
  const Float4 red{1, 0, 0, 1};
  struct Case {
    const char* what;
    std::function<bool()> draw;
  };
  const std::vector<Case> cases = {
      {"Draw", [&] { return instance_.Draw(identity_, projection_, identity_, nullptr, nullptr, 0, false); }},
      {"DrawAllMeshes",
       [&] {
         return instance_.DrawAllMeshes(identity_, projection_, identity_, nullptr, nullptr, 0, false);
       }},
      {"DrawWithMeshColours", [&] {
         return instance_.DrawWithMeshColours(identity_, projection_, identity_, groups, visible, choice,
                                              groups, &red, &red, 0, false);
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    instance_.SetVisible(0);
    bool drawn = true;
    EXPECT_TRUE(AllBackground(Render(c.draw, &drawn)));
    EXPECT_FALSE(drawn);
    // Visible again, the same draw shows the box.
    instance_.SetVisible(1);
    const std::vector<uint32_t> shown = Render(c.draw, &drawn);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(RootLit(shown));
    EXPECT_TRUE(TipLit(shown));
  }
}

TEST_F(ModelInstanceGlTest, MeshGroupsChooseTheHalvesDrawn) {
  PoseAtRest();
  struct Case {
    const char* what;
    bool with_map;
    std::array<int8_t, 2> groups;  // root mesh, tip mesh
    std::array<uint8_t, 2> visible;
    bool root, tip;
  } cases[] = {
      {"group 0 shown", true, {0, 1}, {1, 0}, true, false},
      {"group 1 shown", true, {0, 1}, {0, 1}, false, true},
      {"both shown", true, {0, 1}, {1, 1}, true, true},
      {"both in a hidden group", true, {1, 1}, {1, 0}, false, false},
      {"a negative group names none", true, {-1, 0}, {1, 1}, false, true},
      {"no map: visibility ignored", false, {0, 1}, {0, 0}, true, true},
  };
  for (const Case& c : cases) {
    uint8_t visible[128] = {};
    visible[0] = c.visible[0];
    visible[1] = c.visible[1];
    const int8_t* map = c.with_map ? c.groups.data() : nullptr;
    for (const bool all : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (all ? ", DrawAllMeshes" : ", Draw"));
      bool drawn = false;
      const std::vector<uint32_t> pixels = Render(
          [&] {
            return all ? instance_.DrawAllMeshes(identity_, projection_, identity_, map, visible, 0, false)
                       : instance_.Draw(identity_, projection_, identity_, map, visible, 0, false);
          },
          &drawn);
      EXPECT_TRUE(drawn);
      EXPECT_EQ(RootLit(pixels), c.root);
      EXPECT_EQ(TipLit(pixels), c.tip);
    }
  }
}

TEST_F(ModelInstanceGlTest, MeshColoursTintEachHalfByItsGroupsChoice) {
  PoseAtRest();
  // The plain-colour material multiplies by the model colour: the untinted
  // box is the reference.
  const std::vector<uint32_t> plain = RenderDraw();
  const uint32_t plain_root = At(plain, -0.5f, 0.0f);
  const uint32_t plain_tip = At(plain, 0.5f, 0.0f);
  ASSERT_NE(plain_root, kBackground);
  ASSERT_NE(plain_tip, kBackground);

  const Float4 colour1{1.0f, 0.5f, 0.0f, 1.0f};
  const Float4 colour2{0.0f, 0.25f, 1.0f, 1.0f};
  const Float4 none{1.0f, 1.0f, 1.0f, 1.0f};
  // Visibility by groups {0, 0}; colour groups {0, 1} for root and tip.
  const int8_t groups[2] = {0, 0};
  const uint8_t visible[128] = {1};
  const int8_t colour_groups[2] = {0, 1};
  struct Case {
    const char* what;
    std::array<int8_t, 2> choice;  // per colour group
    const Float4* root;
    const Float4* tip;
  } cases[] = {
      {"colour1, colour2", {1, 2}, &colour1, &colour2},
      {"colour2, colour1", {2, 1}, &colour2, &colour1},
      {"none, colour2", {0, 2}, &none, &colour2},
      {"colour1, none", {1, 0}, &colour1, &none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool drawn = false;
    const std::vector<uint32_t> pixels = Render(
        [&] {
          return instance_.DrawWithMeshColours(identity_, projection_, identity_, groups, visible,
                                               c.choice.data(), colour_groups, &colour1, &colour2, 0, false);
        },
        &drawn);
    EXPECT_TRUE(drawn);
    {
      SCOPED_TRACE("root");
      qv::test::ExpectTint(At(pixels, -0.5f, 0.0f), plain_root, *c.root);
    }
    {
      SCOPED_TRACE("tip");
      qv::test::ExpectTint(At(pixels, 0.5f, 0.0f), plain_tip, *c.tip);
    }
    // The tint does not outlive the draw.
    Float4 after;
    GetModelColour(&after);
    EXPECT_EQ(after.x, 1.0f);
    EXPECT_EQ(after.y, 1.0f);
    EXPECT_EQ(after.z, 1.0f);
    EXPECT_EQ(after.w, 1.0f);
  }
}

}  // namespace
