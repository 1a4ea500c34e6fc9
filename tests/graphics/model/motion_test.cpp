// Motions built from blocks the tests write: the bake of step keys, frame
// control, interpolation, blending, the scale factors, and refusal of
// blocks whose offsets, counts or indices leave the block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphics/model/rmo.h"
#include "platform/core/clock.h"
#include "support/math_checks.h"
#include "support/rmo_writer.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"
#include "system/files/file_io.h"
#include "system/memory/memory.h"
#include "system/threads.h"

namespace {

using qv::test::BuildMotion;
using qv::test::ExpectMatrix;
using qv::test::ExpectVec;
using qv::test::GetMotionWord16;
using qv::test::MotionFile;
using qv::test::MotionKeyPlan;
using qv::test::MotionPlan;
using qv::test::PutMotionWord16;
using qv::test::PutMotionWord32;

constexpr float kPi = 3.14159265f;
// A compact rotation key of 16384: about pi/2.
const float kQuarter = 16384 * CompactRotationScale();

// Channel numbers of a track.
enum { kTx = 0, kTy, kTz, kRx, kRy, kRz, kSx, kSy, kSz };

// The arena is set up before each test body and freed after it. A CRmo local to a test is
// destroyed when the body ends, so its memory goes back before TearDown frees the arena under it.
class MotionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitMemoryArena()); }
  void TearDown() override { FreeMemoryArena(); }

  // Builds a motion on the file's bytes (kept by the test).
  void Build(CRmo* motion, MotionFile* file) {
    // The build writes into these bytes (the marker at 0x0A, the channel cursors), so the
    // MotionFile must stay alive and must not be resized while the motion is in use. A failed
    // ASSERT here leaves this helper only; the calling test runs on with an unbuilt motion.
    ASSERT_EQ(motion->MakeFromMemory(file->bytes.data(), file->bytes.size()), 0);
  }
};

// Track 0 has no keys yet. Tests that need more joints resize the tracks afterwards, which keeps
// track 0 and its name and adds unkeyed tracks behind it.
MotionPlan OneJoint(int16_t frames) {
  MotionPlan plan;
  plan.frameCount = frames;
  plan.tracks.resize(1);
  plan.tracks[0].name = 0xA1;
  return plan;
}

Matrix44 RotZ(float a) {
  Matrix44 m;
  MakeRotationZMatrix(&m, a);
  return m;
}

TEST_F(MotionTest, StepKeysHoldTheEarlierKeyUntilTheNextKeyTime) {
  MotionPlan plan = OneJoint(20);
  plan.tracks[0].channels[kTx] = {{0, 10}, {10, 50}};  // 1.0, then 5.0
  MotionFile file = BuildMotion(plan);
  CRmo motion;
  Build(&motion, &file);
  EXPECT_EQ(motion.GetFrameCount(), 20);
  EXPECT_EQ(motion.GetJointCount(), 1);
  // The count is of key times in the translation group, here 0 and 10, and not of frames.
  EXPECT_EQ(motion.GetSampleCount(0), 2);
  for (int f = 0; f <= 25; ++f) {
    const float expected = f < 10 ? 1.0f : 5.0f;  // frames past 20 read frame 20
    EXPECT_FLOAT_EQ(motion.SampleGroup(0, 0, f).x, expected) << "frame " << f;
  }

  // The evaluation reads the same rows.
  Matrix44 out[1];
  motion.SetTrack(out, 0, 1);
  // Frames 9 and 10 lie on the two sides of the second key, so a row that is off by one in either
  // direction shows. SetFrame is needed in each round because Evaluate moves the frame on by the
  // speed.
  for (const float frame : {9.0f, 10.0f}) {
    motion.SetFrame(frame);
    motion.Evaluate(0, false);
    EXPECT_FLOAT_EQ(out[0].r[3].x, frame < 10 ? 1.0f : 5.0f);
  }
}

TEST_F(MotionTest, FramesBeforeTheFirstKeyTakeTheFirstKeyPerChannel) {
  MotionPlan plan = OneJoint(10);
  plan.tracks[0].channels[kTx] = {{0, 10}, {6, 20}};
  plan.tracks[0].channels[kTy] = {{4, 30}};
  MotionFile file = BuildMotion(plan);
  CRmo motion;
  Build(&motion, &file);
  // The three channels of a group share one list of sample times: x brings 0 and 6, y brings 4,
  // and z brings none.
  EXPECT_EQ(motion.GetSampleCount(0), 3);  // times 0, 4, 6
  // At frame 0 y has no key yet, so it already holds the value of its key at 4, 30 x 0.1 = 3.0.
  // The unkeyed z stays at 0.
  ExpectVec(motion.SampleGroup(0, 0, 0), {1.0f, 3.0f, 0.0f, 0.0f});
  ExpectVec(motion.SampleGroup(0, 0, 5), {1.0f, 3.0f, 0.0f, 0.0f});
  ExpectVec(motion.SampleGroup(0, 0, 6), {2.0f, 3.0f, 0.0f, 0.0f});
}

TEST_F(MotionTest, ScaleFactorsOfCompactAndFloatKeys) {
  // A group is three channels in a row: channels 0 to 2 are group 0 (translation), 3 to 5 group 1
  // (rotation) and 6 to 8 group 2 (scale). So kRz, channel 5, shows up as z of group 1. Unkeyed
  // channels read 0, or 1 in the scale group.
  struct Case {
    const char* what;
    bool floatKeys;
    int channel;
    float raw;
    int group;
    Float4 expected;
  } cases[] = {
      {"compact translation x 0.1", false, kTy, 25, 0, {0.0f, 2.5f, 0.0f, 0.0f}},
      {"compact rotation 16384 is pi/2", false, kRz, 16384, 1, {0.0f, 0.0f, kPi / 2, 0.0f}},
      {"compact scale 100 is 1", false, kSx, 100, 2, {1.0f, 1.0f, 1.0f, 0.0f}},
      {"compact scale 250, others default", false, kSx, 250, 2, {2.5f, 1.0f, 1.0f, 0.0f}},
      {"float translation as is", true, kTz, 7.25f, 0, {0.0f, 0.0f, 7.25f, 0.0f}},
      {"float scale default 1", true, kSy, 3.0f, 2, {1.0f, 3.0f, 1.0f, 0.0f}},
      {"float scale 0.0004 becomes 0", true, kSz, 0.0004f, 2, {1.0f, 1.0f, 0.0f, 0.0f}},
      {"float scale -0.0009 becomes 0", true, kSx, -0.0009f, 2, {0.0f, 1.0f, 1.0f, 0.0f}},
      {"float scale 0.001 stays", true, kSx, 0.001f, 2, {0.001f, 1.0f, 1.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MotionPlan plan = OneJoint(4);
    plan.floatKeys = c.floatKeys;
    plan.tracks[0].channels[c.channel] = {{0, c.raw}};
    MotionFile file = BuildMotion(plan);
    CRmo motion;
    Build(&motion, &file);
    // Frame 2 lies after the single key at frame 0, so the value read is the held one.
    ExpectVec(motion.SampleGroup(0, c.group, 2), c.expected, 1e-4f);
  }
  uint32_t bits;
  const float factor = CompactRotationScale();
  std::memcpy(&bits, &factor, sizeof bits);
  // The bit pattern pins the factor exactly. The near check below it would accept a drift of 1e-8,
  // which at a raw key of 16384 is already about 0.00016 radians.
  EXPECT_EQ(bits, 0x38C910A4u);
  EXPECT_NEAR(CompactRotationScale(), kPi / 32768, 1e-8f);
}

TEST_F(MotionTest, GroupsWithoutKeysTakeTheirDefaultsInThePose) {
  MotionPlan plan = OneJoint(4);
  // Resizing leaves joint 0 without a key in any group, while joint 1 has translation but neither
  // rotation nor scale. Both ways of missing a group must end in translation 0, rotation 0 and
  // scale 1.
  plan.tracks.resize(2);
  plan.tracks[1].channels[kTx] = {{0, 10}};
  MotionFile file = BuildMotion(plan);
  CRmo motion;
  Build(&motion, &file);
  Matrix44 out[2];
  motion.SetTrack(out, 0, 2);
  motion.Evaluate(0, true);
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  ExpectMatrix(out[0], identity);
  ExpectMatrix(out[1], qv::test::Translation(1.0f, 0.0f, 0.0f));
}

TEST_F(MotionTest, HalfwayFramesInterpolateAndNearWholeFramesDoNot) {
  MotionPlan plan = OneJoint(10);
  plan.tracks.resize(2);
  // Both joints get the same keys, so the difference between their matrices comes from the joint
  // number alone: Evaluate leaves the rotation of joint 0 out.
  for (auto& track : plan.tracks) {
    track.channels[kTx] = {{4, 0}, {5, 100}};    // 0 then 10
    track.channels[kSy] = {{4, 100}, {5, 300}};  // 1 then 3
    track.channels[kRz] = {{4, 0}, {5, 16384}};  // 0 then pi/2
  }
  MotionFile file = BuildMotion(plan);
  CRmo motion;
  Build(&motion, &file);
  Matrix44 out[2];
  motion.SetTrack(out, 0, 2);

  // The fraction of the frame weighs the next row: 4.25 gives 0 + 0.25 x 10 = 2.5 and a scale of 1
  // + 0.25 x 2 = 1.5. A fraction close to 0 or 1 drops the second row, so 4.98 reads frame 4 and
  // not the nearer frame 5, and 5.01 reads frame 5 unmixed.
  struct Case {
    float frame;
    bool interpolate;
    float t, sy, angle;
  } cases[] = {
      {4.5f, true, 5.0f, 2.0f, kQuarter / 2}, {4.25f, true, 2.5f, 1.5f, kQuarter / 4},
      {4.5f, false, 0.0f, 1.0f, 0.0f},  // interpolation not asked for
      {4.98f, true, 0.0f, 1.0f, 0.0f},  // within 0.03 of 5: frame 4 alone
      {5.01f, true, 10.0f, 3.0f, kQuarter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    motion.SetFrame(c.frame);
    motion.Evaluate(0, c.interpolate);
    EXPECT_NEAR(motion.GetFrame(), c.frame + 1.0f, 1e-5f);  // advanced by the speed
    // Joint 0: scale and translation only.
    Matrix44 expected0;
    const Float4 s{1.0f, c.sy, 1.0f, 1.0f};
    MakeScalingMatrix(&expected0, &s);
    // The translation is written into row 3 after the scaling matrix is made, so it is not scaled
    // itself.
    expected0.r[3] = {c.t, 0.0f, 0.0f, 1.0f};
    ExpectMatrix(out[0], expected0, 1e-4f);
    // Joint 1: scaling x rotation.
    Matrix44 expected1;
    const Matrix44 rotation = RotZ(c.angle);
    MultiplyMatrices(&expected1, &expected0, &rotation);
    // The product has turned row 3 along with the axes; at 4.5 the x of 5 would point along the 45
    // degree diagonal. The pose keeps the translation unrotated, so it is put back.
    expected1.r[3] = {c.t, 0.0f, 0.0f, 1.0f};
    ExpectMatrix(out[1], expected1, 1e-4f);
  }
}

TEST_F(MotionTest, InterpolatingAtTheLastFrameGoesTowardsFrameZeroWithLoop) {
  MotionPlan plan = OneJoint(4);
  plan.tracks[0].channels[kTx] = {{0, 100}, {4, 300}};  // 10 at frame 0, 30 at frame 4
  MotionFile file = BuildMotion(plan);
  CRmo motion;
  Build(&motion, &file);
  Matrix44 out[1];
  motion.SetTrack(out, 0, 1);
  motion.SetLoop(true);
  // 8.5 less the 4 frames of the motion is 4.5, half a frame past the last one. The next row is
  // then frame 0, which gives the mean of 30 and 10.
  motion.SetFrame(8.5f);  // wraps once: between the last frame and the next
  EXPECT_FLOAT_EQ(motion.GetFrame(), 4.5f);
  motion.Evaluate(0, true);
  EXPECT_NEAR(out[0].r[3].x, 20.0f, 1e-4f);
  // Evaluate has moved the frame on, so it is set again, and while loop is still on. With loop
  // off, a frame past the end is stopped below the frame count instead of wrapping, and 4.5 could
  // not be reached this way.
  motion.SetFrame(8.5f);
  motion.SetLoop(false);  // the same frame without loop holds the last frame
  motion.Evaluate(0, true);
  EXPECT_NEAR(out[0].r[3].x, 30.0f, 1e-4f);
}

TEST_F(MotionTest, SetFrameWrapsWithLoopAndStopsWithout) {
  MotionPlan plan = OneJoint(20);
  plan.tracks[0].channels[kTx] = {{0, 0}, {5, 1}, {15, 2}};
  MotionFile file = BuildMotion(plan);
  // A channel record holds the key index at +0, the key count at +4 and, at +6, a 16-bit cursor
  // that the motion updates inside the block. Reading the cursor from the bytes lets the test see
  // a reset that no getter shows.
  const size_t cursor = file.layout.ChannelRecord(0, kTx) + 6;
  CRmo motion;
  Build(&motion, &file);
  EXPECT_FLOAT_EQ(motion.GetFrame(), 1.0f);
  EXPECT_FLOAT_EQ(motion.GetSpeed(), 1.0f);
  EXPECT_TRUE(motion.IsLoop());
  // The bake leaves the cursor on the last key it found.
  EXPECT_NE(GetMotionWord16(file.bytes, cursor), 0);

  // With 20 frames and loop, 22.5 becomes 2.5. Cursors are reset when the new frame is below the
  // old one less 1: from 10 the limit is 9, so 2.5 and 3 reset them, while from 1 the limit is 0
  // and 2.5 does not. Without loop, 20 itself is allowed but 22.5 stops at 19.
  struct Case {
    bool loop;
    float from, to, expected;
    bool cursorsReset;
  } cases[] = {
      {true, 10.0f, 22.5f, 2.5f, true},    {true, 1.0f, 22.5f, 2.5f, false},  // not below the frame before
      {false, 10.0f, 22.5f, 19.0f, false}, {false, 10.0f, 20.0f, 20.0f, false},
      {true, 10.0f, 3.0f, 3.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    motion.SetLoop(c.loop);
    motion.SetFrame(c.from);
    // The mark goes in after SetFrame(c.from), since that call may reset the cursor itself when it
    // goes back from the frame of the previous case. 2 is the index of the last of the three keys,
    // so it is a cursor the channel could really hold.
    PutMotionWord16(&file.bytes, cursor, 2);
    motion.SetFrame(c.to);
    EXPECT_FLOAT_EQ(motion.GetFrame(), c.expected);
    EXPECT_EQ(GetMotionWord16(file.bytes, cursor), c.cursorsReset ? 0 : 2);
  }
}

TEST_F(MotionTest, SecondBuildOnTheSameBlockFailsAndTheMarkerStays) {
  MotionPlan plan = OneJoint(4);
  plan.tracks[0].channels[kTx] = {{0, 10}};
  MotionFile file = BuildMotion(plan);
  CRmo first;
  Build(&first, &file);
  // This header word is the marker: the build sets it to 1, and a second build refuses the block
  // because of it. The refusal must leave the first motion usable.
  EXPECT_EQ(GetMotionWord16(file.bytes, 0x0A), 1);
  CRmo second;
  EXPECT_EQ(second.MakeFromMemory(file.bytes.data(), file.bytes.size()), -1);
  EXPECT_FALSE(second.IsLoaded());
  EXPECT_EQ(second.GetJointCount(), 0);
  EXPECT_TRUE(first.IsLoaded());
  first.Release();
  EXPECT_FALSE(first.IsLoaded());
  EXPECT_EQ(first.GetFrameCount(), 0);
}

TEST_F(MotionTest, JointZeroIsRotatedOnlyByTheBlendedEvaluation) {
  MotionPlan plan = OneJoint(4);
  plan.tracks[0].channels[kRz] = {{0, 16384}};
  plan.tracks[0].channels[kSx] = {{0, 200}};
  plan.tracks[0].channels[kTy] = {{0, 30}};
  MotionFile file = BuildMotion(plan);
  CRmo motion;
  Build(&motion, &file);
  Matrix44 out[1];
  motion.SetTrack(out, 0, 1);
  motion.Evaluate(0, false);
  Matrix44 expected;
  const Float4 s{2.0f, 1.0f, 1.0f, 1.0f};
  MakeScalingMatrix(&expected, &s);
  expected.r[3] = {0.0f, 3.0f, 0.0f, 1.0f};
  ExpectMatrix(out[0], expected);

  // With no other motion and a weight of 1 there is nothing to mix, so what is left is the
  // motion's own pose, this time with joint 0 rotated. The frame has moved on since Evaluate, but
  // the single keys at frame 0 hold over the whole motion.
  motion.EvaluateBlended(nullptr, 1.0f, 0.0f, 0, nullptr, false);
  const Matrix44 quarter_turn = RotZ(kQuarter);
  // The result goes into the first operand, so this line depends on MultiplyMatrices coping with
  // an output that is also an input.
  MultiplyMatrices(&expected, &expected, &quarter_turn);
  expected.r[3] = {0.0f, 3.0f, 0.0f, 1.0f};
  ExpectMatrix(out[0], expected, 1e-5f);
}

TEST_F(MotionTest, BlendMixesTheOtherMotionByWeightPerBlendedJoint) {
  MotionPlan own = OneJoint(4);
  own.tracks.resize(3);
  for (auto& track : own.tracks) {
    track.channels[kTx] = {{0, 100}};    // 10
    track.channels[kRz] = {{0, 16384}};  // pi/2
  }
  // The other motion has fewer joints and more frames than the first one, so the joint map and the
  // separate frame argument both matter.
  MotionPlan other_plan = OneJoint(8);
  other_plan.tracks.resize(2);
  other_plan.tracks[1].channels[kTx] = {{0, 0}, {6, 500}};  // 50 from frame 6
  other_plan.tracks[1].channels[kSx] = {{0, 300}};          // 3
  MotionFile own_file = BuildMotion(own);
  MotionFile other_file = BuildMotion(other_plan);
  CRmo motion, other;
  Build(&motion, &own_file);
  Build(&other, &other_file);

  Matrix44 sentinel;
  ZeroMatrix(&sentinel);
  // A zero matrix cannot be mistaken for a pose, whose row 3 has w = 1, so an entry that still
  // equals it was not written.
  Matrix44 out[3] = {sentinel, sentinel, sentinel};
  motion.SetTrack(out, 0, 3);
  motion.SetTrackJointLimit(1, 0);  // joints 0 and 1 only
  motion.SetJointBlended(1, true);
  motion.SetJointBlended(0, false);
  // The index is the joint of the evaluated motion and the entry is the joint it is mixed with in
  // the other motion. Joint 1 therefore meets the other motion's joint 1; the entry for joint 2
  // has no effect here because the limit cuts that joint off.
  const int map[3] = {-1, 1, 0};
  // The weight belongs to the motion itself, and the other one gets the rest: 0.25 here and 0.75
  // for the other. At 6.9 the other motion is past its key at 6, so its translation reads 50.
  motion.EvaluateBlended(&other, 0.25f, 6.9f, 0, map, false);

  // Joint 0 is not blended: its own pose, rotated.
  Matrix44 expected = RotZ(kQuarter);
  expected.r[3] = {10.0f, 0.0f, 0.0f, 1.0f};
  ExpectMatrix(out[0], expected, 1e-5f);
  // Joint 1: translation 0.75 x 50 + 0.25 x 10, scale 0.75 x 3 + 0.25 x 1,
  // rotation a quarter of the way from none to pi/2.
  Matrix44 scale;
  const Float4 s{2.5f, 1.0f, 1.0f, 1.0f};
  MakeScalingMatrix(&scale, &s);
  // The other motion has no rotation keys, so the own weight of 0.25 leaves a quarter of pi/2,
  // which is pi/8.
  const Matrix44 eighth_turn = RotZ(kQuarter / 4);
  MultiplyMatrices(&expected, &scale, &eighth_turn);
  expected.r[3] = {40.0f, 0.0f, 0.0f, 1.0f};
  ExpectMatrix(out[1], expected, 1e-4f);
  // Joint 2 lies after the limit.
  ExpectMatrix(out[2], sentinel);

  // Weight 1 does not blend; a map entry of -1 blends with the rest pose.
  motion.SetTrackJointLimit(2, 0);
  motion.SetFrame(0.0f);
  const int none[3] = {-1, -1, -1};
  // Joint 0 was switched off above and has to be switched on again. Joint 2 was not set at all, so
  // its mixed result below shows that joints start out blended.
  motion.SetJointBlended(0, true);
  motion.EvaluateBlended(&other, 0.5f, 0.0f, 0, none, false);
  // Half of the own pose and half of the rest pose give pi/4 and 0.5 x 10 = 5. The scale is 1 on
  // both sides and stays 1.
  expected = RotZ(kQuarter / 2);
  expected.r[3] = {5.0f, 0.0f, 0.0f, 1.0f};
  for (int j = 0; j < 3; ++j) ExpectMatrix(out[j], expected, 1e-5f);
  motion.EvaluateBlended(&other, 1.0f, 0.0f, 0, none, false);
  expected = RotZ(kQuarter);
  expected.r[3] = {10.0f, 0.0f, 0.0f, 1.0f};
  ExpectMatrix(out[2], expected, 1e-5f);
}

TEST_F(MotionTest, BindOffsetIsTakenFromTheTranslation) {
  MotionPlan plan = OneJoint(2);
  plan.bindTable = true;
  plan.tracks[0].channels[kTx] = {{0, 100}};
  plan.tracks[0].bindOffset = {1.0f, 2.0f, 3.0f};
  MotionFile file = BuildMotion(plan);
  CRmo motion;
  Build(&motion, &file);
  Matrix44 out[1];
  motion.SetTrack(out, 0, 1);
  motion.Evaluate(0, false);
  // The offset is subtracted per axis, also where the channel has no key: 10 - 1, 0 - 2 and 0 - 3.
  ExpectVec(out[0].r[3], {9.0f, -2.0f, -3.0f, 1.0f});
  ASSERT_NE(motion.GetJointNames(), nullptr);
  EXPECT_EQ(motion.GetJointNames()[0], 0xA1u);
  EXPECT_EQ(motion.GetJointName(0), 0xA1u);
  // An index at or past the joint count gives 0 and does not read beyond the table.
  EXPECT_EQ(motion.GetJointName(1), 0u);
}

TEST_F(MotionTest, EvaluationWritesNoMoreMatricesThanTheTrackHolds) {
  MotionPlan plan = OneJoint(2);
  plan.tracks.resize(4);
  for (auto& track : plan.tracks) track.channels[kTx] = {{0, 10}};
  MotionFile file = BuildMotion(plan);
  CRmo motion;
  Build(&motion, &file);
  Matrix44 sentinel;
  ZeroMatrix(&sentinel);
  Matrix44 out[4] = {sentinel, sentinel, sentinel, sentinel};
  // The motion has four joints, but the buffer is declared as two matrices, and that count bounds
  // the writes.
  motion.SetTrack(out, 0, 2);
  motion.Evaluate(0, false);
  EXPECT_FLOAT_EQ(out[1].r[3].x, 1.0f);
  ExpectMatrix(out[2], sentinel);
  ExpectMatrix(out[3], sentinel);

  // Disabled joints, other tracks and an unbuilt motion write nothing.
  out[0] = sentinel;
  motion.SetJointEnabled(0, false);
  motion.SetJointEnabled(7, true);  // ignored
  EXPECT_FALSE(motion.IsJointEnabled(0));
  EXPECT_FALSE(motion.IsJointEnabled(7));
  motion.Evaluate(0, false);
  ExpectMatrix(out[0], sentinel);
  // No buffer was set for tracks 1 and 40, so neither call has anywhere to write.
  motion.Evaluate(1, false);
  motion.Evaluate(40, false);
  CRmo empty;
  // The unbuilt motion gets a real buffer, the last matrix, so that a write would be seen.
  empty.SetTrack(out + 3, 0, 1);
  empty.Evaluate(0, true);
  ExpectMatrix(out[3], sentinel);
}

TEST_F(MotionTest, RowsPastSixtyFiveThousandUseWideRowStarts) {
  MotionPlan plan = OneJoint(30000);
  // With a row for each frame, the three keyed groups of the second joint come to about 90000
  // rows, past what 16 bits can count. Two such groups would still fit, so each of the three keys
  // below is needed.
  plan.tracks.resize(2);
  plan.tracks[1].channels[kTx] = {{0, 10}, {25000, 20}};
  plan.tracks[1].channels[kRy] = {{0, 0}};
  plan.tracks[1].channels[kSz] = {{29999, 50}};
  MotionFile file = BuildMotion(plan);
  CRmo motion;
  Build(&motion, &file);
  EXPECT_TRUE(motion.UsesWideRows());
  EXPECT_FLOAT_EQ(motion.SampleGroup(1, 0, 24999).x, 1.0f);
  EXPECT_FLOAT_EQ(motion.SampleGroup(1, 0, 25000).x, 2.0f);
  // The scale group is the last one and 30000 is the last frame, so this reads at the far end of
  // the rows. Its one key at 29999 also serves the frames before it.
  EXPECT_FLOAT_EQ(motion.SampleGroup(1, 2, 30000).z, 0.5f);

  MotionPlan small = OneJoint(100);
  small.tracks[0].channels[kTx] = {{0, 10}};
  MotionFile small_file = BuildMotion(small);
  CRmo narrow;
  Build(&narrow, &small_file);
  EXPECT_FALSE(narrow.UsesWideRows());
}

TEST_F(MotionTest, KeysOnlyAfterTheLastFrameGiveTheFirstKeyToEveryFrame) {
  MotionPlan plan = OneJoint(10);
  plan.tracks.resize(2);
  // Both keys lie after frame 10, so no frame reaches either of them, yet the group must still
  // have a row to read: the first key, 40 x 0.1 = 4.0.
  plan.tracks[0].channels[kTx] = {{20, 40}, {30, 80}};
  plan.tracks[1].channels[kTx] = {{0, 10}};  // a later group's samples
  MotionFile file = BuildMotion(plan);
  CRmo motion;
  Build(&motion, &file);
  for (int f : {0, 5, 10}) EXPECT_FLOAT_EQ(motion.SampleGroup(0, 0, f).x, 4.0f);
  // The next group has to start at its own sample. If the samples left over from the group before
  // were miscounted, this would read one of them.
  EXPECT_FLOAT_EQ(motion.SampleGroup(1, 0, 0).x, 1.0f);
}

TEST_F(MotionTest, FramesOutsideTheRangeReadTheEnds) {
  MotionPlan plan = OneJoint(4);
  plan.tracks[0].channels[kTx] = {{0, 10}, {4, 20}};
  MotionFile file = BuildMotion(plan);
  CRmo motion;
  Build(&motion, &file);
  Matrix44 out[1];
  motion.SetTrack(out, 0, 1);
  // 1e30 does not fit an int, and in C++ converting such a float is undefined, so the frame has to
  // be limited while it is still a float. Interpolation is on to show that no mix between rows
  // comes out either.
  for (const float frame : {-5.0f, -0.5f, 1e30f}) {
    motion.SetLoop(false);
    motion.SetFrame(frame);
    motion.Evaluate(0, true);
    const float x = out[0].r[3].x;
    EXPECT_TRUE(x == 1.0f || x == 2.0f) << frame << " gave " << x;
  }
}

// Every fault the block can carry, each refused with the block unchanged.
TEST_F(MotionTest, BlocksThatDoNotHoldTogetherAreRefusedUntouched) {
  MotionPlan plan = OneJoint(10);
  plan.tracks.resize(2);
  // The bind table is switched on so that the block has one whose offset can be broken.
  plan.bindTable = true;
  plan.tracks[1].channels[kTx] = {{0, 10}, {5, 20}};
  const MotionFile good = BuildMotion(plan);
  const auto& l = good.layout;
  using Edit = std::function<void(std::vector<uint8_t>*)>;
  // Each edit breaks one field of a block that is otherwise good. Two tracks of nine channels make
  // 18 records, so a first channel of 19 lies past the table and a third track would need 27. The
  // count words are signed: 0xFFFF reads as -1 and 0x8000 as -32768.
  struct Case {
    const char* what;
    Edit edit;
  } cases[] = {
      {"wrong magic", [](auto* b) { (*b)[3] = '1'; }},
      {"already built", [](auto* b) { PutMotionWord16(b, 0x0A, 1); }},
      {"cut inside the header", [](auto* b) { b->resize(8); }},
      {"body past the end", [&](auto* b) { PutMotionWord32(b, 4, static_cast<uint32_t>(b->size() - 8)); }},
      {"no take", [&](auto* b) { PutMotionWord32(b, l.body + 0x00, 0); }},
      {"takes past the end", [&](auto* b) { PutMotionWord32(b, l.body + 0x00, 0x20000000); }},
      {"take offset past the end", [&](auto* b) { PutMotionWord32(b, l.body + 0x04, 0xFFFFFFF0u); }},
      {"channel count past the end", [&](auto* b) { PutMotionWord32(b, l.body + 0x1C, 5000); }},
      {"channel offset wraps", [&](auto* b) { PutMotionWord32(b, l.body + 0x20, 0xFFFFFFFCu); }},
      {"key offset past the end", [&](auto* b) { PutMotionWord32(b, l.body + 0x28, 0x10000); }},
      {"take's channel past the table", [&](auto* b) { PutMotionWord32(b, l.takes + 4, 19); }},
      {"tracks need more channels", [&](auto* b) { PutMotionWord16(b, l.takes + 2, 3); }},
      {"negative frame count", [&](auto* b) { PutMotionWord16(b, l.takes + 0, 0xFFFF); }},
      {"negative track count", [&](auto* b) { PutMotionWord16(b, l.takes + 2, 0x8000); }},
      {"key index past the keys", [&](auto* b) { PutMotionWord32(b, l.ChannelRecord(1, kTx), 0x40000000); }},
      {"key count past the keys", [&](auto* b) { PutMotionWord16(b, l.ChannelRecord(1, kTx) + 4, 900); }},
      {"joint names past the end",
       [&](auto* b) { PutMotionWord32(b, l.body + 0x18, static_cast<uint32_t>(b->size() - 4)); }},
      {"bind table past the end",
       [&](auto* b) { PutMotionWord32(b, l.body + 0x14, static_cast<uint32_t>(b->size() - 24)); }},
      {"float keys over compact data",
       [&](auto* b) {
         PutMotionWord16(b, 0x08, 1);
         // A float key takes 8 bytes, and this index is that of the last whole one before the end
         // of the block. The channel has two keys, so the second one would run over the end.
         PutMotionWord32(b, l.ChannelRecord(1, kTx), static_cast<uint32_t>((b->size() - l.keys) / 8 - 1));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good.bytes;
    c.edit(&bytes);
    // The copy is taken after the edit, so the comparison below catches writes made by the build
    // itself, such as a marker set before the checks were done.
    const std::vector<uint8_t> before = bytes;
    CRmo motion;
    EXPECT_EQ(motion.MakeFromMemory(bytes.data(), bytes.size()), -1);
    EXPECT_FALSE(motion.IsLoaded());
    EXPECT_EQ(motion.GetJointNames(), nullptr);
    EXPECT_EQ(bytes, before);
  }
  // The unbroken block builds.
  std::vector<uint8_t> bytes = good.bytes;
  // This shows that the refusals above come from the edits and not from the plan they start from.
  CRmo motion;
  EXPECT_EQ(motion.MakeFromMemory(bytes.data(), bytes.size()), 0);
}

// Loading needs the arena, the file system and the job threads. They are started in that order and
// taken down in reverse, so the threads are gone before the file slots and the memory they may
// use.
class MotionLoadTest : public MotionTest {
 protected:
  void SetUp() override {
    MotionTest::SetUp();
    CFileIO::Init();
    CreateJobThreads();
  }
  void TearDown() override {
    DestroyJobThreads();
    CFileIO::Term();
    MotionTest::TearDown();
  }
  // The stream is closed when the function returns, so the bytes are on disk before the caller can
  // pass the path to Load.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = folder / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Calls Load once a frame until it answers -1 or the motion is built;
  // -2 when neither happens within the patient limit.
  static int Poll(CRmo* motion, const std::string& path) {
    int r = 0;
    // Load runs first in each round, and the state is asked for only when it answered 0. Stopping
    // at the built state matters, because one more Load would be refused with -1 and a good load
    // would look like a failed one.
    const bool ended = qv::test::WaitUntil(
        [&] { return (r = motion->Load(path.c_str())) != 0 || motion->GetLoadState() == CRmo::kStateBuilt; });
    return ended ? r : -2;
  }
  // As a member of the fixture, the folder is destroyed after TearDown, when no job thread can
  // still be reading a file in it.
  qv::test::TempFolder folder;
};

TEST_F(MotionLoadTest, LoadsOwnsAndReleasesAMotionFile) {
  MotionPlan plan = OneJoint(6);
  plan.tracks[0].channels[kTx] = {{0, 10}, {3, 30}};
  const std::string path = Write("walk.rmo", BuildMotion(plan).bytes);
  CRmo motion;
  EXPECT_EQ(Poll(&motion, path), 0);
  ASSERT_TRUE(motion.IsLoaded());
  EXPECT_EQ(motion.GetFrameCount(), 6);
  EXPECT_FLOAT_EQ(motion.SampleGroup(0, 0, 4).x, 3.0f);
  // Taken while the motion is loaded. The exact difference after Release also shows that the
  // refused second Load left no block behind.
  const uint32_t used = GetHeapState().usedCount;
  // Called again after the build: refused, the motion stays.
  EXPECT_EQ(motion.Load(path.c_str()), -1);
  EXPECT_TRUE(motion.IsLoaded());
  motion.Release();
  EXPECT_EQ(GetHeapState().usedCount, used - 3u);  // data, joints, bake buffer
  EXPECT_EQ(motion.GetLoadState(), CRmo::kStateIdle);
}

TEST_F(MotionLoadTest, ReleasingDuringTheReadWaitsForIt) {
  // The file is made large so that the read has a good chance of still running when Release is
  // called. Twenty rounds vary the timing, and the checks hold whether or not the read had
  // finished.
  MotionPlan plan = OneJoint(3000);
  plan.tracks.resize(200);
  for (auto& track : plan.tracks) track.channels[kTx] = {{0, 1}, {2999, 2}};
  const std::string path = Write("long.rmo", BuildMotion(plan).bytes);
  const uint32_t used = GetHeapState().usedCount;
  for (int i = 0; i < 20; ++i) {
    CRmo motion;
    ASSERT_EQ(motion.Load(path.c_str()), 0);
    EXPECT_NE(motion.GetLoadState(), CRmo::kStateIdle);  // reading, or already built
    motion.Release();                                    // the read may still run; the block must outlive it
    EXPECT_EQ(motion.GetLoadState(), CRmo::kStateIdle);
  }
  EXPECT_EQ(GetHeapState().usedCount, used);
  // A read that was given up must hand its slot back as well, or later loads would run out of
  // slots.
  for (int slot = 0; slot < kFileSlotCount; ++slot) {
    EXPECT_EQ(CFileIO::SlotInfo(slot).state, kFileSlotFree) << slot;
  }
}

TEST_F(MotionLoadTest, MissingEmptyAndBadFilesFail) {
  const uint32_t used = GetHeapState().usedCount;
  CRmo motion;
  // A missing file fails in the first call. The empty and the bad file go through Poll because
  // their failure may come some calls later.
  EXPECT_EQ(motion.Load((folder / "missing.rmo").c_str()), -1);
  EXPECT_EQ(motion.GetLoadState(), CRmo::kStateIdle);
  // The same motion is used for all three files, so each failure must also leave it ready for
  // another Load.
  EXPECT_EQ(Poll(&motion, Write("empty.rmo", {})), -1);
  std::vector<uint8_t> bad = BuildMotion(OneJoint(3)).bytes;
  bad[0] = 'x';
  EXPECT_EQ(Poll(&motion, Write("bad.rmo", bad)), -1);
  EXPECT_FALSE(motion.IsLoaded());
  EXPECT_EQ(GetHeapState().usedCount, used);
  for (int slot = 0; slot < kFileSlotCount; ++slot) {
    EXPECT_EQ(CFileIO::SlotInfo(slot).state, kFileSlotFree) << slot;
  }
}

}  // namespace
