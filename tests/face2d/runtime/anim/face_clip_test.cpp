// The clip driver over clips of the clip writer played on a prepared face:
// starts and transitions, sampling of looping and non-looping clips, the
// stop request, the keep weights, the outputs and the clip queries.
#include "face2d/runtime/anim/face_clip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "face2d/runtime/anim/face_controls.h"
#include "face2d/runtime/anim/face_idle.h"
#include "face2d/runtime/anim/face_params.h"
#include "face2d/runtime/anim/face_pose.h"
#include "face2d/runtime/model/face_clip_file.h"
#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/prepared_face.h"
#include "support/face_clip_writer.h"

namespace {

using qv::test::FaceClipPlan;

// The face keeps the bare pointer it is given (MakeCurrent checks face->clips.current against it),
// so the owning ClipPtr has to stay in scope for as long as frames are played on that face.
// unique_ptr skips the deleter for null, so a failed Load frees nothing.
struct ClipDeleter {
  void operator()(FaceClip* clip) const { FaceFreeClip(clip); }
};
using ClipPtr = std::unique_ptr<FaceClip, ClipDeleter>;

// Builds the plan's bytes and parses them. The byte buffer dies when this returns, so the tests
// play clips whose source bytes are already gone. Since the function returns a value it can use
// only EXPECT: a failed load is reported with the last error and the caller goes on with an empty
// pointer.
ClipPtr Load(const FaceClipPlan& plan) {
  const std::vector<uint8_t> bytes = qv::test::BuildFaceClip(plan);
  FaceClip* clip = FaceLoadClip(bytes.data(), bytes.size());
  EXPECT_NE(clip, nullptr) << FaceGetLastError();
  return ClipPtr(clip);
}

// A clip of `keys` keyframes whose every keyframe holds head angle x
// `angle`, group 3's variant `variant` and parameter 0 `param`.
FaceClipPlan Constant(int32_t keys, float angle, int32_t variant, float param) {
  // Only head angle x, one variant and the parameters are levelled. The rest stays as the sample
  // plan has it, which is why the scale still climbs by 0.1 per keyframe and can show which
  // keyframe each clip is at during a transition.
  FaceClipPlan plan = qv::test::SampleClipPlan(keys);
  for (auto& key : plan.keys) {
    key.head_angles[0] = angle;
    key.variants[3] = variant;
    key.params = {param, 0};
  }
  return plan;
}

class ClipTest : public qv::test::PreparedFaceTest {
 protected:
  // The eye face with group 3's variant 1 (id 221), prepared.
  FaceContext* Face() {
    // Group 3 needs a second part before a clip can switch it to variant 1. A failed Create comes
    // back as null, so each test checks the pointer before using it.
    qv::test::FaceModelPlan plan = qv::test::EyeFacePlan();
    plan.parts.push_back(qv::test::TexPart(221, {0.1f, 0.2f, 0.3f, 0.4f}));
    FaceContext* face = Create(plan);
    if (face != nullptr) {
      EXPECT_EQ(FacePrepare(face), 1);
    }
    return face;
  }
  // `clip` made the current clip at `t` (a transition of 0 ms, ended by a
  // frame 1 ms later).
  static void MakeCurrent(FaceContext* face, FaceClip* clip, uint32_t t, bool loop = false) {
    // The 0 ms transition is still active on the frame at t and ends on the one at t + 1, so a
    // test's next frame must be later than t + 1 to advance. A failed ASSERT leaves only this
    // helper, and the calling test carries on.
    ASSERT_EQ(FaceStartClip(face, clip, t, 0, loop ? 1 : 0), 1);
    ASSERT_EQ(FaceAnimateFrame(face, t, nullptr), 1);
    ASSERT_EQ(FaceAnimateFrame(face, t + 1, nullptr), 1);
    ASSERT_EQ(face->clips.current, clip);
    ASSERT_EQ(face->clips.transition_active, 0);
  }
  static float HeadX(const FaceContext* face) { return face->pose.head_angles[0]; }
};

// A start is refused with 0 only for the clip that is already current. The incoming clip may be
// started again, which moves the transition and the clip's own clock to the new time and takes the
// new loop flag. A null face gives -1, apart from the plain refusal.
TEST_F(ClipTest, StartingTheCurrentClipIsRefusedAndTheIncomingOneRestarts) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  ClipPtr a = Load(Constant(10, 10, 0, 0)), b = Load(Constant(10, 30, 0, 0));
  // Disabled parameters are zeroed and enabled by a start.
  face->params[0].enabled = 0;
  face->params[0].value = 0.7f;
  MakeCurrent(face, a.get(), 1000);
  EXPECT_EQ(face->params[0].enabled, 1);
  EXPECT_EQ(FaceStartClip(face, a.get(), 1100, 300, 0), 0);
  EXPECT_EQ(face->clips.transition_active, 0);

  EXPECT_EQ(FaceStartClip(face, b.get(), 1200, 300, 0), 1);
  // 150 of 300 ms gives a weight of 0.5. After the restart at 1400 the weight is counted from
  // there, so the frame at 1430 has 30 / 300 = 0.1 and not the 230 / 300 that the first start
  // would give.
  ASSERT_EQ(FaceAnimateFrame(face, 1350, nullptr), 1);
  EXPECT_FLOAT_EQ(face->clips.transition_weight, 0.5f);
  EXPECT_EQ(FaceStartClip(face, b.get(), 1400, 300, 1), 1);
  EXPECT_EQ(face->clips.transition_start, 1400u);
  EXPECT_EQ(b->start_time, 1400u);
  EXPECT_EQ(b->looping, 1);
  ASSERT_EQ(FaceAnimateFrame(face, 1430, nullptr), 1);
  EXPECT_NEAR(face->clips.transition_weight, 0.1f, 1e-6f);
  EXPECT_EQ(FaceStartClip(nullptr, b.get(), 0, 0, 0), -1);
}

// Both clips play on their own clocks while they are mixed: at 2150 clip a is 1150 ms in and clip
// b 150 ms, at 30 keyframes a second. The clips have 1000 keyframes so that neither runs out
// during the test.
TEST_F(ClipTest, HalfWayThroughATransitionEveryValueIsTheMeanAndVariantsStayWithSlotOne) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  ClipPtr a = Load(Constant(1000, 10, 0, 0.2f)), b = Load(Constant(1000, 30, 1, 0.6f));
  MakeCurrent(face, a.get(), 1000);
  ASSERT_EQ(FaceStartClip(face, b.get(), 2000, 300, 0), 1);
  FaceClipOutputs out;
  ASSERT_EQ(FaceAnimateFrame(face, 2150, &out), 1);
  EXPECT_FLOAT_EQ(face->clips.transition_weight, 0.5f);
  EXPECT_FLOAT_EQ(HeadX(face), 20.0f);
  EXPECT_FLOAT_EQ(face->params[0].value, 0.4f);  // linear fades by default
  EXPECT_EQ(FaceGetPartVariant(face, 3), 0);
  // Scale: a at keyframe 34.5 (1 + 3.45), b at keyframe 4.5 (1 + 0.45).
  EXPECT_NEAR(out.scale, 0.5f * (4.45f + 1.45f), 1e-4f);
  // Variants can't be blended, so one clip has to supply them. At weight 0.5 that is still the old
  // clip; at 200 / 300 = 0.67 it is the incoming one.
  ASSERT_EQ(FaceAnimateFrame(face, 2200, &out), 1);
  EXPECT_EQ(FaceGetPartVariant(face, 3), 1);
  // Past the transition b alone plays.
  ASSERT_EQ(FaceAnimateFrame(face, 2301, &out), 1);
  EXPECT_EQ(face->clips.current, b.get());
  EXPECT_EQ(face->clips.incoming, nullptr);
  EXPECT_FLOAT_EQ(HeadX(face), 30.0f);
}

// With 10 keyframes position 8 begins the last pair, and a non-looping clip is over once it is
// past 8. 266 ms gives 7.98 and still plays; 267 ms gives 8.01, where the frame returns 0, clears
// the current clip and sets the outputs to offset 0 and scale 1. Later frames keep returning 0.
TEST_F(ClipTest, ANonLoopingClipEndsAtTheLastPairAndGivesBackTheRectangle) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  ClipPtr clip = Load(qv::test::SampleClipPlan(10));
  MakeCurrent(face, clip.get(), 5000);
  FaceClipOutputs out;
  ASSERT_EQ(FaceAnimateFrame(face, 5100, &out), 1);  // keyframe 3
  EXPECT_NEAR(out.offset_x, 0.03f, 1e-5f);
  EXPECT_FLOAT_EQ(out.offset_y, 0.0f);
  EXPECT_NEAR(out.scale, 1.3f, 1e-5f);
  EXPECT_NEAR(HeadX(face), 3.0f, 1e-4f);
  EXPECT_EQ(FaceGetClipState(face), 2);              // loop 0..8: between its ends
  ASSERT_EQ(FaceAnimateFrame(face, 5266, &out), 1);  // k 7.98
  EXPECT_EQ(FaceAnimateFrame(face, 5267, &out), 0);  // k 8.01
  EXPECT_EQ(out.offset_x, 0.0f);
  EXPECT_EQ(out.offset_y, 0.0f);
  EXPECT_EQ(out.scale, 1.0f);
  EXPECT_EQ(face->clips.current, nullptr);
  EXPECT_EQ(FaceAnimateFrame(face, 5300, &out), 0);
}

// The loop covers keyframes 2 to 5, so a pass is 4 long and each wrap takes 4 off the position.
// Between 5 and 6 there is no next keyframe inside the loop, so keyframe 5 is held instead of
// blending towards 2.
TEST_F(ClipTest, ALoopingClipWrapsHoldsItsLastKeyAndPlaysOnAfterAStopRequest) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  FaceClipPlan plan = qv::test::SampleClipPlan(10);
  plan.loop_first = 2;
  plan.loop_end = 6;  // loop 2..5
  ClipPtr clip = Load(plan);
  // The plan's loop end is exclusive while the loaded clip stores the last keyframe inclusively,
  // hence 6 becomes 5.
  ASSERT_EQ(clip->loop_last, 5);
  MakeCurrent(face, clip.get(), 10000, true);
  // Times (ms after the start) and the head angle played; the angle is the
  // keyframe number.
  struct Step {
    uint32_t ms;
    float angle;
    int32_t passes, state;
  };
  const Step looping[] = {
      {100, 3.0f, 0, 1},   // k 3
      {184, 5.0f, 0, 1},   // k 5.52: pair 5 and 5
      {200, 2.0f, 1, 1},   // k 6: keyframe 2, first wrap
      {284, 4.52f, 1, 1},  // k 8.52: keyframe 4.52
  };
  for (const Step& s : looping) {
    SCOPED_TRACE(s.ms);
    ASSERT_EQ(FaceAnimateFrame(face, 10000 + s.ms, nullptr), 1);
    EXPECT_NEAR(HeadX(face), s.angle, 1e-3f);
    EXPECT_EQ(clip->passes, s.passes);
    EXPECT_EQ(FaceGetClipState(face), s.state);
  }
  // The request doesn't undo the wrap already made: the 4 keyframes taken off by the first pass
  // stay off, and only further wraps are suppressed. Position 10.02 would otherwise wrap a second
  // time, to 2.02; now it plays 6.02 and runs on towards the clip's end.
  FaceStopClipLoop(face);
  EXPECT_EQ(clip->stop_request, 1);
  // The pass finishes (k - 4), then keyframes 6..8 follow the loop.
  const Step stopping[] = {
      {300, 5.0f, 1, 2},   // k 9 -> 5
      {334, 6.02f, 1, 3},  // k 10.02 -> 6.02: past the loop, pairs k and k + 1
      {400, 8.0f, 1, 3},   // k 12 -> 8
  };
  for (const Step& s : stopping) {
    SCOPED_TRACE(s.ms);
    ASSERT_EQ(FaceAnimateFrame(face, 10000 + s.ms, nullptr), 1);
    EXPECT_NEAR(HeadX(face), s.angle, 1e-3f);
    EXPECT_EQ(clip->passes, s.passes);
    EXPECT_EQ(FaceGetClipState(face), s.state);
  }
  // The state is worked out from last_time, so setting it by hand lets the test ask about the
  // finished position while the clip is still attached. The frame at the same time then returns 0.
  face->clips.last_time = 10000 + 434;  // k 13 -> 9: over
  EXPECT_EQ(FaceGetClipState(face), 3);
  EXPECT_EQ(FaceAnimateFrame(face, 10434, nullptr), 0);
}

// State is -1 with no clip or no face. With a clip, its position relative to the loop section
// decides between 0, 1, 2 and 3, and here it is read without playing a frame, by moving last_time.
TEST_F(ClipTest, ClipStateAndInfoFollowTheLoopSection) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(FaceGetClipState(face), -1);
  EXPECT_EQ(FaceGetClipState(nullptr), -1);
  FaceClipPlan plan = qv::test::SampleClipPlan(20);
  plan.loop_first = 4;
  plan.loop_end = 8;  // 4..7
  ClipPtr clip = Load(plan);
  // Not looping: 0 before loop first, 2 inside, 3 from loop last on.
  ASSERT_EQ(FaceStartClip(face, clip.get(), 1000, 0, 0), 1);
  struct Case {
    uint32_t ms;
    int32_t state;
  };
  // At 30 keyframes a second 100 ms is keyframe 3, before the loop; 150 ms is 4.5, inside it; 234
  // ms is 7.02, just past the last loop keyframe 7.
  for (const Case& c : {Case{100, 0}, Case{150, 2}, Case{234, 3}}) {
    face->clips.last_time = 1000 + c.ms;
    EXPECT_EQ(FaceGetClipState(face), c.state) << c.ms;
  }
  // No frame has run since the first start, so the clip is still incoming and may be started
  // again, now looping. 600 ms is keyframe 18, far past the loop section, yet the state stays 1
  // because a looping clip wraps back inside.
  ASSERT_EQ(FaceStartClip(face, clip.get(), 1000, 0, 1), 1);
  for (const Case& c : {Case{100, 0}, Case{150, 1}, Case{600, 1}}) {
    face->clips.last_time = 1000 + c.ms;
    EXPECT_EQ(FaceGetClipState(face), c.state) << c.ms;
  }

  struct Info {
    int32_t keys, loop_first, loop_end, selector, expected;
  };
  const Info infos[] = {
      {20, 4, 8, 0, 20}, {20, 4, 8, 1, 4},   {20, 4, 8, 2, 9},  // last 7 + 2
      {20, 5, 6, 2, 5},                                         // first = last
      {10, 0, 9, 2, 10},                                        // 8 + 2, at most K
      {10, 0, 9, 3, -1}, {10, 0, 9, -1, -1},
  };
  for (const Info& i : infos) {
    FaceClipPlan p = qv::test::SampleClipPlan(i.keys);
    p.loop_first = i.loop_first;
    p.loop_end = i.loop_end;
    ClipPtr c = Load(p);
    // Reading the error also clears it, so this discards anything left over and the check below
    // sees only what the query itself raised.
    FaceGetLastError();
    EXPECT_EQ(FaceGetClipInfo(c.get(), i.selector), i.expected) << i.loop_first << ".." << i.selector;
    EXPECT_EQ(FaceGetLastError(), i.expected == -1 ? 1 : 0);
  }
  FaceClipPlan old = qv::test::SampleClipPlan(10);
  old.version = 1;
  ClipPtr v1 = Load(old);
  EXPECT_EQ(FaceGetClipInfo(v1.get(), 2), 10);  // 0..8: 8 + 2
  EXPECT_EQ(FaceGetClipInfo(nullptr, 0), -1);
}

// A repeated time still returns 1 and fills the outputs, but leaves the pose and parameters alone,
// so values set by hand between two calls at 1100 survive. The test overwrites them with numbers
// the clip would not produce to make that visible.
TEST_F(ClipTest, ARepeatedTimeWritesNothingAndAnEarlierTimeIsRefused) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  ClipPtr clip = Load(qv::test::SampleClipPlan(100));
  MakeCurrent(face, clip.get(), 1000);
  FaceClipOutputs first, second;
  ASSERT_EQ(FaceAnimateFrame(face, 1100, &first), 1);
  const float angles[3] = {99, 98, 97};
  FaceSetHeadAngles(face, angles);
  face->params[0].value = 0.25f;
  ASSERT_EQ(FaceAnimateFrame(face, 1100, &second), 1);
  EXPECT_EQ(HeadX(face), 99.0f);
  EXPECT_EQ(face->params[0].value, 0.25f);
  EXPECT_EQ(second.offset_x, first.offset_x);
  EXPECT_EQ(second.scale, first.scale);

  ClipPtr other = Load(qv::test::SampleClipPlan(100));
  ASSERT_EQ(FaceStartClip(face, other.get(), 2000, 300, 0), 1);
  FaceClipOutputs out;
  out.scale = 7;
  // 1999 is later than the last frame at 1100 but earlier than the start of the incoming clip at
  // 2000, and that is what gets it refused. The refusal leaves pose and last_time untouched but
  // still resets the outputs, so the 7 becomes 1.
  EXPECT_EQ(FaceAnimateFrame(face, 1999, &out), -1);
  EXPECT_EQ(HeadX(face), 99.0f);
  EXPECT_EQ(face->clips.last_time, 1100u);
  EXPECT_EQ(out.scale, 1.0f);
}

// The clip's idle settings are applied again on each frame that advances. Setting 3 is refused
// every time and keeps the face's value, while its neighbours, such as speed 2 and amplitude 1.5,
// are still written. The frame itself succeeds, so the error is the only sign.
TEST_F(ClipTest, AClipsIdleSettingsReplaceTheFacesButAZeroSpeedIsRefusedEveryFrame) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  FaceClipPlan plan = qv::test::SampleClipPlan(100);
  plan.settings.sway_speed = {0.0f, 2.0f, 3.0f};
  plan.settings.sway_amplitude = {1.5f, 2.5f, 3.5f};
  ClipPtr clip = Load(plan);
  // Read before the clip plays, because MakeCurrent's frames already apply the clip's settings.
  const float speed = FaceGetIdleValue(face, 3);
  MakeCurrent(face, clip.get(), 1000);
  for (uint32_t t : {1033u, 1066u, 1100u}) {
    FaceGetLastError();
    ASSERT_EQ(FaceAnimateFrame(face, t, nullptr), 1);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument) << t;
    EXPECT_EQ(FaceGetIdleValue(face, 3), speed);
    EXPECT_EQ(FaceGetIdleValue(face, 4), 2.0f);
    EXPECT_EQ(FaceGetIdleValue(face, 6), 1.5f);
  }
  ASSERT_EQ(FaceAnimateFrame(face, 1100, nullptr), 1);  // not advanced
  EXPECT_EQ(FaceGetLastError(), kFaceErrorNone);
}

// Each value is the clip's plus its keep weight times the live one, not a crossfade. Head x is 1 +
// 0.5 x 2 = 2 and closure 0.2 + 0.5 x 0.6 = 0.5. The lids take only the kept part, 0.5 x 0.8 =
// 0.4, and a gaze weight of 0 drops the live gaze.
TEST_F(ClipTest, KeepWeightsMixTheIdleMotionAndMouthLayersAddToIt) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  FaceClipPlan plan = qv::test::SampleClipPlan(100);
  for (auto& key : plan.keys) {
    key.head_angles = {1, 2, 3};
    key.gaze = {0.5f, 0.4f, 0.5f, 0.4f};
    key.closure = {0.2f, 0.2f};
    key.layers = {0.1f, 0.1f, 0.1f};
    key.keep_head = 0.5f;
    key.keep_gaze = 0;
    key.keep_closure = 0.5f;
    key.keep_layers = 0.25f;
  }
  plan.layers = 3;  // layers 3..7 of the face are not carried
  ClipPtr clip = Load(plan);
  MakeCurrent(face, clip.get(), 1000);
  // The idle motion runs for 1100 first, so the driver's own update does
  // nothing and mixes over exactly this live pose.
  ASSERT_EQ(FaceUpdateIdleMotion(face, 1100), 1);
  const float angles[3] = {2, 4, 6};
  FaceSetHeadAngles(face, angles);
  for (int e = 0; e < 2; ++e) {
    face->pose.closure[e] = 0.6f;
    for (float& lid : face->pose.lid_samples[e]) lid = 0.8f;
  }
  for (int32_t i = 0; i < face->layer_count; ++i) face->pose.layer_values[i] = 0.4f;
  // Mouth layer 1 lies among the 3 layers the clip carries and layers 6 and 7 lie beyond them, so
  // both mouth cases are covered.
  const int32_t mouth[3] = {1, 6, 7};
  std::copy(mouth, mouth + 3, face->idle.mouth.layers);

  ASSERT_EQ(FaceAnimateFrame(face, 1100, nullptr), 1);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(face->pose.head_angles[i], 2.0f * static_cast<float>(i + 1));
  EXPECT_NEAR(face->pose.gaze[0][0], 0.05f, 1e-6f);
  EXPECT_NEAR(face->pose.gaze[1][1], 0.02f, 1e-6f);
  EXPECT_NEAR(face->pose.closure[1], 0.5f, 1e-6f);
  EXPECT_NEAR(face->pose.lid_samples[0][2], 0.4f, 1e-6f);
  // Carried: 0.1 + 0.25 x 0.4; carried mouth layer: 0.4 + 0.1; not carried:
  // 0.25 x 0.4; mouth layers not carried keep the live value.
  const float expected[8] = {0.2f, 0.5f, 0.2f, 0.1f, 0.1f, 0.1f, 0.4f, 0.4f};
  ASSERT_EQ(face->layer_count, 8);
  for (int32_t i = 0; i < 8; ++i) EXPECT_NEAR(face->pose.layer_values[i], expected[i], 1e-6f) << i;
}

// At this frame rate a single millisecond gives a position near 3e35, far too large for a 32-bit
// keyframe index. The clip is ended before any wrapping, although it loops. The frame returns 0,
// but the idle motion has still been advanced to 1001.
TEST_F(ClipTest, APositionPastThirtyTwoBitsEndsEvenALoopingClip) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  FaceClipPlan plan = qv::test::SampleClipPlan(10);
  plan.frame_rate = 3e38f;
  ClipPtr clip = Load(plan);
  ASSERT_EQ(FaceStartClip(face, clip.get(), 1000, 0, 1), 1);
  ASSERT_EQ(FaceAnimateFrame(face, 1000, nullptr), 1);  // keyframe 0
  EXPECT_EQ(face->idle.last_update, 1000u);             // the idle motion ran first
  EXPECT_EQ(FaceGetClipState(face), 1);
  FaceClipOutputs out;
  EXPECT_EQ(FaceAnimateFrame(face, 1001, &out), 0);
  EXPECT_EQ(face->idle.last_update, 1001u);
  EXPECT_EQ(out.scale, 1.0f);
  EXPECT_EQ(face->clips.current, nullptr);
}

// The clip holds 40 layers and 131 parameters per keyframe, while the face has only 8 layers.
// Reading and writing must stop at the face's own counts, which is also how far the check on the
// parameters runs.
TEST_F(ClipTest, ClipsWithMoreLayersAndParametersThanTheFaceReadOnlyTheFacesCounts) {
  FaceContext* face = Face();
  ASSERT_NE(face, nullptr);
  FaceClipPlan plan = qv::test::SampleClipPlan(20);
  plan.layers = 40;
  plan.params = 131;
  for (auto& key : plan.keys) {
    key.layers.assign(40, 0.5f);
    key.params.assign(131, 0.75f);
  }
  ClipPtr clip = Load(plan);
  MakeCurrent(face, clip.get(), 1000);
  ASSERT_EQ(FaceAnimateFrame(face, 1100, nullptr), 1);
  for (int32_t i = 0; i < face->param_count; ++i) EXPECT_EQ(face->params[i].value, 0.75f);
  EXPECT_EQ(face->pose.layer_values[0], 0.5f);
}

}  // namespace
