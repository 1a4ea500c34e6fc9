// Model instances over the writer's skinned box and one-joint motions:
// track arithmetic, cross-fades, and how motion channels find their bones.
#include "cast/model_instance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cast/cast_rig.h"
#include "graphics/model/rmd.h"
#include "graphics/model/rmo.h"
#include "support/rmd_writer.h"
#include "support/rmo_writer.h"
#include "system/memory/block_pool.h"
#include "system/name_hash.h"

namespace {

using qv::test::MotionKeyPlan;
using qv::test::MotionPlan;

enum { kTx = 0, kTy, kTz };
constexpr int kRoot = 0, kTip = 1;

// Float keys of translation x on the named joints: channel values[j] on
// joint names[j], one key per (frame, value) pair.
MotionPlan TranslationMotion(int16_t frames, const std::vector<std::string>& names,
                             const std::vector<std::vector<MotionKeyPlan>>& keys) {
  MotionPlan plan;
  plan.frameCount = frames;
  plan.floatKeys = true;
  plan.tracks.resize(names.size());
  for (size_t j = 0; j < names.size(); ++j) {
    plan.tracks[j].name = HashName(names[j].c_str());
    plan.tracks[j].channels[kTx] = keys[j];
  }
  return plan;
}

// tx = the frame number, at every whole frame of the motion.
std::vector<MotionKeyPlan> RampKeys(int frames) {
  std::vector<MotionKeyPlan> keys;
  for (int f = 0; f <= frames; ++f) keys.push_back({static_cast<uint16_t>(f), static_cast<float>(f)});
  return keys;
}

class ModelInstanceTest : public CastRendererTest {
 protected:
  void SetUp() override {
    CastRendererTest::SetUp();
    box_ = BuildModel(qv::test::SkinnedBoxPlan());
  }

  CRmo* Motion(const MotionPlan& plan) { return BuildMotion(plan); }
  // One joint "tip" holding tx = value for the whole motion.
  CRmo* TipAt(float value, int16_t frames = 40) {
    return Motion(TranslationMotion(frames, {"tip"}, {{{0, value}}}));
  }

  float LocalX(const ModelInstance& instance, int bone) const {
    const Matrix44* m = instance.GetLocalMatrix(bone);
    return m != nullptr ? m->r[3].x : -999.0f;
  }

  CRmd* box_ = nullptr;
};

// ------------------------------------------------------------ track arithmetic

struct TrackCase {
  const char* name;
  bool loop;
  float end_frame;  // < -100: left at the motion's length (40)
  float loop_start;
  float speed;
  float start;
  float after_set;             // the frame after SetFrame(start)
  std::vector<float> steps;    // dt of each UpdateMotion
  std::vector<float> frames;   // the frame after each
  std::vector<bool> finished;  // IsMotionFinished after each
};

TEST_F(ModelInstanceTest, TracksLoopClampAndRunBackwardsByTheirRules) {
  const std::vector<TrackCase> cases = {
      {"looping, wraps past the end to the loop start", true, 30, 10, 1, 29.5f, 29.5f, {2}, {11.5f}, {false}},
      {"looping, a step past a whole loop lands on the loop start",
       true,
       30,
       10,
       1,
       29.5f,
       29.5f,
       {25},
       {10},
       {false}},
      {"forward, clamps at the end and is finished one frame early",
       false,
       30,
       0,
       1,
       27.5f,
       27.5f,
       {1, 1, 1, 5},
       {28.5f, 29.5f, 30, 30},
       {false, true, true, true}},
      {"backward to end frame 0, finished when it gets there",
       false,
       0,
       0,
       -1,
       5,
       5,
       {1, 1, 1, 1, 1, 1},
       {4, 3, 2, 1, 0, 0},
       {false, false, false, false, true, true}},
      {"backward with the end frame at the length stays at the length",
       false,
       -1000,
       0,
       -1,
       5,
       40,
       {1, 1},
       {40, 40},
       {true, true}},
  };
  CRmo* motion = TipAt(1.0f, 40);
  for (const TrackCase& c : cases) {
    SCOPED_TRACE(c.name);
    ModelInstance instance;
    ASSERT_EQ(instance.Create(box_, nullptr, 0, false, nullptr, nullptr, 0), 0);
    instance.SetMotion(motion, c.loop, 0);
    EXPECT_FLOAT_EQ(instance.GetEndFrame(0), 40.0f);
    if (c.end_frame > -100) instance.SetTrackEndFrame(c.end_frame, 0);
    instance.SetTrackLoopStart(c.loop_start, 0);
    instance.SetSpeed(c.speed, 0);
    instance.SetFrame(c.start, 0);
    EXPECT_FLOAT_EQ(instance.GetFrame(0), c.after_set);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      instance.UpdateMotion(c.steps[i]);
      EXPECT_FLOAT_EQ(instance.GetFrame(0), c.frames[i]) << "after step " << i;
      EXPECT_EQ(instance.IsMotionFinished(0), c.finished[i]) << "after step " << i;
    }
  }
}

TEST_F(ModelInstanceTest, TracksOutsideZeroToTwoAreRefused) {
  CRmo* motion = TipAt(1.0f);
  ModelInstance instance;
  instance.Create(box_, nullptr, 0, false, nullptr, nullptr, 0);
  instance.SetMotion(motion, false, 0);
  instance.SetFrame(7.0f, 0);
  for (int track : {-1, 3, 100}) {
    SCOPED_TRACE(track);
    instance.SetMotion(motion, true, track);
    instance.SetFrame(3.0f, track);
    instance.SetSpeed(-4.0f, track);
    instance.SetTrackEndFrame(2.0f, track);
    instance.ResetTrack(track);
    EXPECT_EQ(instance.GetTrackMotion(track), nullptr);
    EXPECT_FLOAT_EQ(instance.GetFrame(track), 0.0f);
    EXPECT_TRUE(instance.IsMotionFinished(track));
  }
  // Track 0 is as it was; tracks 1 and 2 are still empty.
  EXPECT_EQ(instance.GetTrackMotion(0), motion);
  EXPECT_FLOAT_EQ(instance.GetFrame(0), 7.0f);
  EXPECT_FLOAT_EQ(instance.GetSpeed(0), 1.0f);
  EXPECT_FLOAT_EQ(instance.GetEndFrame(0), 40.0f);
  EXPECT_EQ(instance.GetTrackMotion(1), nullptr);
  EXPECT_EQ(instance.GetTrackMotion(2), nullptr);
}

// ---------------------------------------------------------------- cross-fades

TEST_F(ModelInstanceTest, CrossFadeMixesTheOldMotionOutOverTheBlendFrames) {
  CRmo* old_motion = TipAt(10.0f);
  CRmo* new_motion = TipAt(20.0f);
  ModelInstance instance;
  instance.Create(box_, nullptr, 0, false, nullptr, nullptr, 0);
  instance.SetMotion(old_motion, true, 0);
  instance.UpdateMotion(1.0f);
  EXPECT_FLOAT_EQ(LocalX(instance, kTip), 10.0f);

  instance.SetMotion(new_motion, true, 0);  // blend frames 10 by default
  instance.UpdateMotion(0.0f);
  EXPECT_NEAR(LocalX(instance, kTip), 10.0f, 1e-4f) << "right after the change the old motion shows alone";
  for (int step = 1; step <= 9; ++step) {
    instance.UpdateMotion(1.0f);
    const float old_weight = 1.0f - 0.1f * static_cast<float>(step);
    EXPECT_NEAR(LocalX(instance, kTip), 10.0f * old_weight + 20.0f * (1.0f - old_weight), 1e-4f)
        << "step " << step;
  }
  instance.UpdateMotion(1.0f);
  EXPECT_FLOAT_EQ(LocalX(instance, kTip), 20.0f) << "dropped at the tenth step";

  // The skeleton composes the mixed local pose: the tip joint sits at the
  // origin, so its model-space x is the sampled translation.
  instance.SetMotion(old_motion, true, 0);
  instance.UpdateMotion(0.0f);
  instance.UpdateMotion(4.0f);
  instance.UpdateSkeleton(nullptr);
  ASSERT_NE(instance.GetBoneMatrix(kTip), nullptr);
  EXPECT_NEAR(instance.GetBoneMatrix(kTip)->r[3].x, 0.6f * 20.0f + 0.4f * 10.0f, 1e-4f);
  EXPECT_NEAR(instance.GetBoneMatrix(kRoot)->r[3].x, -1.0f, 1e-5f) << "the root keeps its rest pose";

  // Without blend frames the new motion shows at once.
  instance.SetBlendFrames(0.0f, 0);
  instance.SetMotion(new_motion, true, 0);
  instance.UpdateMotion(0.0f);
  EXPECT_FLOAT_EQ(LocalX(instance, kTip), 20.0f);
}

TEST_F(ModelInstanceTest, AnOldMotionHeldPastALoweredEndFrameFadesOutFromThatFrame) {
  // tx = frame number, so the pose names the frame it was sampled at.
  CRmo* ramp = Motion(TranslationMotion(30, {"tip"}, {RampKeys(30)}));
  CRmo* still = TipAt(100.0f);
  struct Case {
    const char* name;
    float end_frame;
    float expected_old_frame;
  } cases[] = {
      {"end frame lowered below the frame it stood at", 10.0f, 10.0f},
      {"end frame at the motion's length", 30.0f, 15.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelInstance instance;
    instance.Create(box_, nullptr, 0, false, nullptr, nullptr, 0);
    instance.SetMotion(ramp, false, 0);
    instance.SetFrame(15.0f, 0);
    EXPECT_FLOAT_EQ(LocalX(instance, kTip), 15.0f);
    instance.SetTrackEndFrame(c.end_frame, 0);
    instance.SetMotion(still, false, 0);
    instance.UpdateMotion(0.0f);
    EXPECT_NEAR(LocalX(instance, kTip), c.expected_old_frame, 1e-4f);
  }
}

TEST_F(ModelInstanceTest, OneMotionFadingIntoItselfWeighsTheTracksFrame) {
  CRmo* ramp = Motion(TranslationMotion(30, {"tip"}, {RampKeys(30)}));
  ModelInstance instance;
  instance.Create(box_, nullptr, 0, false, nullptr, nullptr, 0);
  instance.SetMotion(ramp, true, 0);
  instance.SetFrame(20.0f, 0);
  instance.SetMotion(ramp, true, 0);  // restarts at 0, fading from frame 20
  instance.UpdateMotion(0.0f);
  instance.UpdateMotion(2.0f);  // weight 0.2 on the track's frame (now 0)
  EXPECT_NEAR(LocalX(instance, kTip), 0.2f * 0.0f + 0.8f * 20.0f, 1e-4f);
}

// ------------------------------------------------------- channels and bones

TEST_F(ModelInstanceTest, ChannelsFindTheirBonesInAnyOrderAndOnEveryTrack) {
  // Channels out of skeleton order with an unknown name between them: the
  // search runs forward from the bone found last, then backward.
  CRmo* both =
      Motion(TranslationMotion(10, {"tip", "nosuch", "root"}, {{{0, 3.0f}}, {{0, 5.0f}}, {{0, 7.0f}}}));
  ModelInstance instance;
  instance.Create(box_, nullptr, 3, false, nullptr, nullptr, 0);  // room for the three channels
  instance.SetMotion(both, true, 0);
  instance.UpdateMotion(1.0f);
  EXPECT_FLOAT_EQ(LocalX(instance, kTip), 3.0f);
  EXPECT_FLOAT_EQ(LocalX(instance, kRoot), 7.0f);

  // A track of its own per bone: track 1 drives the root, track 0 the tip.
  CRmo* root_only = Motion(TranslationMotion(10, {"root"}, {{{0, -2.0f}}}));
  CRmo* tip_only = TipAt(4.0f);
  ModelInstance split;
  split.Create(box_, nullptr, 0, false, nullptr, nullptr, 0);
  split.SetBlendFrames(0.0f, 0);
  split.SetMotion(tip_only, true, 0);
  split.SetMotion(root_only, true, 1);
  split.UpdateMotion(1.0f);
  EXPECT_FLOAT_EQ(LocalX(split, kTip), 4.0f);
  EXPECT_FLOAT_EQ(LocalX(split, kRoot), -2.0f);
  split.UpdateSkeleton(nullptr);
  // root: -2 + its offset -1; tip: 4 + 1 on top of it.
  EXPECT_NEAR(split.GetBoneMatrix(kRoot)->r[3].x, -3.0f, 1e-5f);
  EXPECT_NEAR(split.GetBoneMatrix(kTip)->r[3].x, 2.0f, 1e-5f);

  // A per-bone flag of 0 keeps that bone at its rest pose.
  const uint8_t flags[2] = {1, 0};
  split.UpdateSkeleton(flags);
  EXPECT_NEAR(split.GetBoneMatrix(kRoot)->r[3].x, -3.0f, 1e-5f);
  EXPECT_NEAR(split.GetBoneMatrix(kTip)->r[3].x, -2.0f, 1e-5f);

  // A track that loses its motion leaves its bones to the rest pose.
  split.ResetTrack(1);
  split.SetMotion(tip_only, true, 0);
  split.UpdateMotion(1.0f);
  split.UpdateSkeleton(nullptr);
  EXPECT_NEAR(split.GetBoneMatrix(kRoot)->r[3].x, -1.0f, 1e-5f);
}

TEST_F(ModelInstanceTest, TheMoveBoneKeepsItsRestPoseAndItsChannelSnaps) {
  CRmo* old_motion = Motion(TranslationMotion(10, {"root", "tip"}, {{{0, 0.0f}}, {{0, 10.0f}}}));
  CRmo* new_motion = Motion(TranslationMotion(10, {"root", "tip"}, {{{0, 0.0f}}, {{0, 20.0f}}}));
  ModelInstance instance;
  instance.Create(box_, nullptr, 0, false, nullptr, nullptr, 0);
  instance.SetModelIndexValue(kTip);
  EXPECT_EQ(instance.GetMoveBone(), kTip);
  instance.SetMotion(old_motion, true, 0);
  instance.UpdateMotion(1.0f);
  instance.SetMotion(new_motion, true, 0);
  instance.UpdateMotion(0.0f);
  // Channel 1 (the tip) is switched off for the cross-fade: it shows the
  // new motion at once.
  EXPECT_FLOAT_EQ(LocalX(instance, kTip), 20.0f);
  instance.UpdateSkeleton(nullptr);
  EXPECT_NEAR(instance.GetBoneMatrix(kTip)->r[3].x, 0.0f, 1e-5f) << "the move bone stays at rest";
  Matrix44 held;
  box_->GetHeldBoneMatrix(&held);
  EXPECT_NEAR(held.r[3].x, 21.0f, 1e-5f) << "its pose goes to the move matrix";
  box_->SetHeldBone(-1);
}

}  // namespace
