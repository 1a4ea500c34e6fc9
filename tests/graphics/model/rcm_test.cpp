// Camera motions bound on blocks the tests write: lens values, time rules,
// step sampling with cursors, bind and unbind, the camera matrices, and
// the caps on the caller's buffers.
#include "graphics/model/rcm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/scene_setters.h"
#include "support/math_checks.h"
#include "support/rmo_writer.h"
#include "system/memory/memory.h"

namespace {

using qv::test::BuildMotion;
using qv::test::CameraMotionPlan;
using qv::test::ExpectMatrix;
using qv::test::ExpectVec;
using qv::test::GetMotionWord16;
using qv::test::MotionFile;
using qv::test::MotionPlan;
using qv::test::PutMotionWord16;
using qv::test::PutMotionWord32;

constexpr float kPi = 3.14159265f;

// Camera motions that bring no group table of their own rely on the arena, which therefore has to
// stand before the first Bind.
class RcmTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitMemoryArena()); }
  void TearDown() override { FreeMemoryArena(); }
};

// Eye x moves 10 per frame (0 at frame 0), target fixed at the origin.
MotionPlan Dolly(int16_t frames) {
  // Keys count frames from 0, while camera time 1.0 shows frame 0. The eye x at time t is thus 10
  // x (t - 1); time 3.5 gives 25.
  std::vector<qv::test::CameraKey> eye;
  for (int f = 0; f < frames; ++f) eye.push_back({static_cast<uint16_t>(f), 10.0f * f, 0.0f, 50.0f});
  return CameraMotionPlan(frames, eye, {{0, 0.0f, 0.0f, 0.0f}}, 36.0f);
}

// With a null table the object uses its own group table. Bind writes into the bytes, so the file
// must outlive the binding.
bool Bind(CRcm* rcm, MotionFile* file) {
  return rcm->Bind(file->bytes.data(), file->bytes.size(), nullptr, 0);
}

TEST_F(RcmTest, LensBlockGivesAspectPlanesAndFieldOfView) {
  MotionPlan plan = Dolly(5);
  plan.lensValues = {1.5f, 0.5f, 500.0f, 1.417f, 36.0f};
  MotionFile file = BuildMotion(plan);
  CRcm rcm;
  ASSERT_TRUE(Bind(&rcm, &file));
  EXPECT_TRUE(rcm.IsLoaded());
  EXPECT_TRUE(rcm.HasFloatKeys());
  // In the file this word holds the offset of the lens block. Bind clears it to 0, and Unbind puts
  // it back.
  EXPECT_EQ(GetMotionWord16(file.bytes, 0x0A), 0);  // marked bound
  EXPECT_FLOAT_EQ(rcm.GetAspect(), 1.5f);
  EXPECT_FLOAT_EQ(rcm.GetNear(), 0.5f);
  EXPECT_FLOAT_EQ(rcm.GetFar(), 500.0f);
  // The film size is stored in inches and given in millimetres: 1.417 x 25.4 = 35.9918. With a
  // focal length of 36 the field of view is 2 x atan(35.9918 / 72), about 0.927.
  EXPECT_NEAR(rcm.GetFilmSize(), 35.9918f, 1e-4f);
  EXPECT_NEAR(rcm.GetFov(), 0.927f, 1e-3f);
  EXPECT_FLOAT_EQ(rcm.GetFov(), rcm.FovFromFocalLength(36.0f));
  EXPECT_EQ(rcm.GetTrackCount(), 3);
  EXPECT_EQ(rcm.GetFrameCount(), 5);
  EXPECT_FLOAT_EQ(rcm.GetEnd(), 5.0f);
  EXPECT_FLOAT_EQ(rcm.GetStart(), 0.0f);

  // The lens track's translation z sets the field of view at each evaluation.
  plan.tracks[2].channels[2] = {{0, 18.0f}};
  // A second block is built from the changed plan, since the first is bound and its lens track has
  // other keys.
  MotionFile shorter = BuildMotion(plan);
  CRcm zoomed;
  ASSERT_TRUE(Bind(&zoomed, &shorter));
  Matrix44 m[3];
  // The lens is the third track, after eye and target, so its focal length takes effect only with
  // room for three matrices.
  zoomed.SetMatrixBuffer(m, 3);
  zoomed.SetTime(1.0f);
  zoomed.Evaluate();
  EXPECT_NEAR(zoomed.GetFov(), 2.0f * std::atan2(35.9918f, 36.0f), 1e-4f);
}

TEST_F(RcmTest, TimesBetweenFramesInterpolatePositionsOnly) {
  MotionPlan plan = Dolly(6);
  plan.tracks[0].channels[5] = {{0, 0.0f}, {3, kPi / 2}};  // eye turns about z at frame 3
  MotionFile file = BuildMotion(plan);
  CRcm rcm;
  ASSERT_TRUE(Bind(&rcm, &file));
  Matrix44 m[3];
  rcm.SetMatrixBuffer(m, 3);
  // 3.01 gives 20.0 and not 20.1: a fraction this close to a whole frame is dropped. 5.0 is the
  // last time that can be shown, as six frames give an end of 6 and time stops one before it.
  struct Case {
    float time;
    float eyeX;
  } cases[] = {
      {1.0f, 0.0f}, {3.5f, 25.0f}, {3.01f, 20.0f}, {4.25f, 32.5f}, {5.0f, 40.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    rcm.SetTime(c.time);
    rcm.Evaluate();
    Float4 eye;
    rcm.GetEye(&eye);
    ExpectVec(eye, {c.eyeX, 0.0f, 50.0f, 1.0f}, 1e-4f);
  }
  // At 3.5 the angles are frame 2's (no turn); from 4.0 frame 3's.
  Float4 up;
  rcm.SetTime(3.5f);
  rcm.Evaluate();
  // The eye is halfway between frames 2 and 3 here, but the angles are not mixed; a mix would have
  // tilted up by 45 degrees.
  ExpectVec(*rcm.GetUp(&up), {0.0f, 1.0f, 0.0f, 0.0f}, 1e-5f);
  rcm.SetTime(4.0f);
  rcm.Evaluate();
  ExpectVec(*rcm.GetUp(&up), {-1.0f, 0.0f, 0.0f, 0.0f}, 1e-5f);
}

TEST_F(RcmTest, ReachingTheEndWithoutLoopAnswersTrueAndSetsEnded) {
  MotionFile file = BuildMotion(Dolly(5));
  CRcm rcm;
  ASSERT_TRUE(Bind(&rcm, &file));
  Matrix44 m[3];
  rcm.SetMatrixBuffer(m, 3);
  // With five frames the end is 5 and the last time is 4. Evaluate advances the time by the speed
  // and answers true when the step reaches that last time.
  rcm.SetTime(1.0f);
  EXPECT_FALSE(rcm.Evaluate());  // 1 -> 2
  EXPECT_FALSE(rcm.Evaluate());  // 2 -> 3
  EXPECT_FALSE(rcm.IsEnded());
  EXPECT_TRUE(rcm.Evaluate());  // 3 -> 4 = end - 1
  EXPECT_TRUE(rcm.IsEnded());
  EXPECT_FLOAT_EQ(rcm.GetTime(), 4.0f);
  EXPECT_TRUE(rcm.Evaluate());  // stays at end - 1
  EXPECT_FLOAT_EQ(rcm.GetTime(), 4.0f);

  // An end before the frame count stops without the ended flag.
  rcm.SetEnded(false);
  // An end of 3 makes 2 the last time, so 2.5 is pulled back to it. The flag was cleared first, so
  // that the stop above is not mistaken for this one.
  rcm.SetEnd(3.0f);
  EXPECT_TRUE(rcm.SetTime(2.5f));
  EXPECT_FLOAT_EQ(rcm.GetTime(), 2.0f);
  EXPECT_FALSE(rcm.IsEnded());
  // A negative end selects the frame count again.
  rcm.SetEnd(-1.0f);
  EXPECT_FLOAT_EQ(rcm.GetEnd(), 5.0f);
}

TEST_F(RcmTest, SetTimeRules) {
  MotionFile file = BuildMotion(Dolly(10));
  // With ten frames the last time is 9. Looping goes to the start value and not to the time left
  // over: 30 with a start of 2 gives 2. Going below 0 counts as ended only when the speed is
  // negative, that is, when 0 is where the motion runs out.
  struct Case {
    const char* what;
    bool loop;
    float speed, start, time;
    bool reached;
    float expected;
    bool ended;
  } cases[] = {
      {"inside", false, 1.0f, 0.0f, 4.5f, false, 4.5f, false},
      {"at end - 1", false, 1.0f, 0.0f, 9.0f, true, 9.0f, true},
      {"past the end", false, 1.0f, 0.0f, 30.0f, true, 9.0f, true},
      {"past the end, loop", true, 1.0f, 2.0f, 30.0f, true, 2.0f, false},
      {"below 0", false, 1.0f, 0.0f, -0.5f, true, 0.0f, false},
      {"below 0 backwards", false, -1.0f, 0.0f, -0.5f, true, 0.0f, true},
      {"below 0, loop", true, -1.0f, 3.0f, -0.5f, true, 3.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bind changes the block, and a fresh object without a table of its own is refused a block
    // that is already bound, so each case gets its own copy.
    std::vector<uint8_t> bytes = file.bytes;
    CRcm rcm;
    ASSERT_TRUE(rcm.Bind(bytes.data(), bytes.size(), nullptr, 0));
    // Loop, speed and start decide what SetTime does with a time out of range, so they must be set
    // before it.
    rcm.SetLoop(c.loop);
    rcm.SetSpeed(c.speed);
    rcm.SetStart(c.start);
    EXPECT_EQ(rcm.SetTime(c.time), c.reached);
    EXPECT_FLOAT_EQ(rcm.GetTime(), c.expected);
    EXPECT_EQ(rcm.IsEnded(), c.ended);
  }
}

TEST_F(RcmTest, LoopJumpBackResetsTheCursors) {
  MotionFile file = BuildMotion(Dolly(6));
  const size_t cursor = file.layout.ChannelRecord(0, 0) + 6;  // eye x
  CRcm rcm;
  ASSERT_TRUE(Bind(&rcm, &file));
  Matrix44 m[3];
  rcm.SetMatrixBuffer(m, 3);
  rcm.SetLoop(true);
  rcm.SetStart(1.0f);
  rcm.SetTime(3.0f);
  EXPECT_FALSE(rcm.Evaluate());  // 3 -> 4
  // The evaluation at time 3 has moved the eye x cursor away from the first key. Without this
  // check the 0 expected after the jump would prove nothing.
  EXPECT_NE(GetMotionWord16(file.bytes, cursor), 0);
  EXPECT_TRUE(rcm.Evaluate());  // 4 -> 5 = end - 1: back to the start
  EXPECT_FLOAT_EQ(rcm.GetTime(), 1.0f);
  EXPECT_FALSE(rcm.IsEnded());
  EXPECT_EQ(GetMotionWord16(file.bytes, cursor), 0);
  rcm.Evaluate();
  Float4 eye;
  // Time 1 is frame 0, so the eye must be back at x = 0, although the search had already gone past
  // that key.
  ExpectVec(*rcm.GetEye(&eye), {0.0f, 0.0f, 50.0f, 1.0f});
}

TEST_F(RcmTest, StepKeysGiveTheEarlierKeyInAnyOrderOfCalls) {
  MotionPlan plan = Dolly(20);
  plan.floatKeys = false;
  for (auto& track : plan.tracks) {
    // Clearing the channels leaves eye x as the one keyed channel; y and z then show the 0 of
    // channels without keys.
    for (auto& channel : track.channels) channel.clear();
  }
  plan.tracks[0].channels[0] = {{0, 100}, {10, 300}};  // 10, then 30
  MotionFile file = BuildMotion(plan);
  CRcm rcm;
  ASSERT_TRUE(Bind(&rcm, &file));
  EXPECT_FALSE(rcm.HasFloatKeys());
  // The times jump back and forth over the key at 10, stand on both sides of it and repeat it, so
  // the stored cursor has to be corrected in both directions. Times count from 0 here, as in the
  // keys, and not from 1 as in SetTime.
  for (const int t : {15, 3, 12, 9, 10, 0, 11, 5, 20, 9, 10, 10, 1}) {
    Float4 out;
    rcm.SampleChannel(&out, 0, 0, t, 0.1f);
    ExpectVec(out, {t < 10 ? 10.0f : 30.0f, 0.0f, 0.0f, 1.0f}, 1e-4f);
  }
  Float4 out;
  // Track 3 is past the three tracks and group 7 past the three groups. Both give zero with w = 1
  // and read no key.
  ExpectVec(*rcm.SampleChannel(&out, 3, 0, 5, 1.0f), {0.0f, 0.0f, 0.0f, 1.0f});
  ExpectVec(*rcm.SampleChannel(&out, 0, 7, 5, 1.0f), {0.0f, 0.0f, 0.0f, 1.0f});
}

// Evaluations at a few times, as the eye, target and up they give.
std::vector<Matrix44> RunViews(CRcm* rcm) {
  std::vector<Matrix44> seen;
  Matrix44 m[3];
  rcm->SetMatrixBuffer(m, 3);
  // The last time goes back behind the ones before it, so the views also cover a cursor that has
  // to return.
  for (const float t : {1.0f, 2.5f, 3.5f, 4.0f, 2.0f}) {
    rcm->SetTime(t);
    rcm->Evaluate();
    Matrix44 view;
    rcm->GetViewMatrix(&view);
    seen.push_back(view);
  }
  // The buffer is local to this function. It is taken away before the return, or the camera would
  // keep a pointer to dead stack memory.
  rcm->SetMatrixBuffer(nullptr, 0);
  return seen;
}

TEST_F(RcmTest, BindUnbindBindGivesTheSameEvaluationAndTheFileForm) {
  MotionPlan plan = Dolly(6);
  plan.tracks[1].channels[1] = {{0, 5.0f}, {4, -5.0f}};
  MotionFile file = BuildMotion(plan);
  // Taken before the bind, so the comparison after Unbind covers the whole block: the lens offset
  // word and the cursors must both be back as they were.
  const std::vector<uint8_t> original = file.bytes;
  CRcm rcm;
  ASSERT_TRUE(Bind(&rcm, &file));
  const std::vector<Matrix44> first = RunViews(&rcm);
  EXPECT_EQ(rcm.Unbind(), file.layout.lens);
  EXPECT_FALSE(rcm.IsLoaded());
  EXPECT_EQ(file.bytes, original);
  ASSERT_TRUE(Bind(&rcm, &file));
  const std::vector<Matrix44> second = RunViews(&rcm);
  ASSERT_EQ(first.size(), second.size());
  // A tolerance of 0 asks for equal results, since both runs use the same data and the same steps.
  for (size_t i = 0; i < first.size(); ++i) ExpectMatrix(second[i], first[i], 0.0f);
  EXPECT_EQ(rcm.Unbind(), file.layout.lens);
  EXPECT_EQ(rcm.Unbind(), 0);  // not bound any more
}

TEST_F(RcmTest, RebindingTheHeldBlockResetsCursorsAndKeepsTheLens) {
  MotionPlan plan = Dolly(6);
  plan.lensValues.aspect = 2.0f;
  MotionFile file = BuildMotion(plan);
  const size_t cursor = file.layout.ChannelRecord(0, 0) + 6;
  CRcm rcm;
  ASSERT_TRUE(Bind(&rcm, &file));
  Matrix44 m[3];
  rcm.SetMatrixBuffer(m, 3);
  rcm.SetTime(4.0f);
  rcm.Evaluate();
  EXPECT_NE(GetMotionWord16(file.bytes, cursor), 0);
  const float fov = rcm.GetFov();
  // The lens offset word is already 0 at this second bind, so the lens cannot be found through the
  // block again and the object must keep the values it has.
  ASSERT_TRUE(Bind(&rcm, &file));
  EXPECT_EQ(GetMotionWord16(file.bytes, cursor), 0);
  EXPECT_FLOAT_EQ(rcm.GetAspect(), 2.0f);
  EXPECT_FLOAT_EQ(rcm.GetFov(), fov);

  // Another object holds no table for a block bound elsewhere: refused;
  // with a table of its own it binds.
  CRcm other;
  EXPECT_FALSE(Bind(&other, &file));
  EXPECT_FALSE(other.IsLoaded());
  // Nine entries are three tracks of three groups.
  std::vector<CRcm::GroupRef> table(9);
  EXPECT_TRUE(
      other.Bind(file.bytes.data(), file.bytes.size(), table.data(), table.size() * sizeof(CRcm::GroupRef)));
}

TEST_F(RcmTest, TracksAreCappedAtTheMatrixBufferAndTheGroupTable) {
  MotionPlan plan = Dolly(4);
  plan.tracks[2].channels[2] = {{0, 18.0f}};
  MotionFile file = BuildMotion(plan);
  CRcm probe;
  EXPECT_EQ(probe.GetStateSize(file.bytes.data(), file.bytes.size()), 9 * sizeof(CRcm::GroupRef));
  EXPECT_EQ(probe.GetStateSize(nullptr, 0), 0u);

  Matrix44 sentinel;
  ZeroMatrix(&sentinel);
  // Each track takes three table entries, and a part of a track is dropped: 6 entries give two
  // tracks and 5 give one. The smaller of this and the matrix count decides how many matrices are
  // written.
  struct Case {
    const char* what;
    size_t tableEntries;  // 0: the object's own
    int matrices;
    int written;
  } cases[] = {
      {"whole", 0, 3, 3},
      {"two matrices", 0, 2, 2},
      {"table of two tracks", 6, 3, 2},
      {"table of one track and a bit", 5, 3, 1},
      {"no matrices", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = file.bytes;
    // The extra entry at the end is not counted in the size passed to Bind, so it must still be
    // null afterwards.
    std::vector<CRcm::GroupRef> table(c.tableEntries + 1, nullptr);
    CRcm rcm;
    ASSERT_TRUE(rcm.Bind(bytes.data(), bytes.size(), c.tableEntries ? table.data() : nullptr,
                         c.tableEntries * sizeof(CRcm::GroupRef)));
    if (c.tableEntries != 0) {
      EXPECT_EQ(table.back(), nullptr);  // nothing past the table
    }
    Matrix44 m[3] = {sentinel, sentinel, sentinel};
    rcm.SetMatrixBuffer(m, c.matrices);
    const float fov = rcm.GetFov();
    rcm.SetTime(1.0f);
    // Without room for a matrix the evaluation still runs and moves time from 1 to 2, short of the
    // last time 3, so the answer is false. A null buffer differs: it answers true and leaves the
    // time alone.
    EXPECT_EQ(rcm.Evaluate(), false);
    for (int i = 0; i < 3; ++i) {
      if (i < c.written) {
        EXPECT_FLOAT_EQ(m[i].r[3].w, 1.0f) << i;
      } else {
        ExpectMatrix(m[i], sentinel);
      }
    }
    // The focal length of 18 sits in the third track. When that track is cut off, the field of
    // view from the lens block stays.
    if (c.written < 3) {
      EXPECT_FLOAT_EQ(rcm.GetFov(), fov);
    } else {
      EXPECT_NE(rcm.GetFov(), fov);
    }
  }
}

TEST_F(RcmTest, BadBlocksAreRefusedUntouched) {
  const MotionFile good = BuildMotion(Dolly(4));
  using Edit = void (*)(std::vector<uint8_t>*, const qv::test::MotionLayout&);
  // The edits capture nothing, so they can be plain function pointers, and they get the layout as
  // an argument. GetStateSize checks the body but not the lens block, so a block with just a bad
  // lens offset still gives its nine entries.
  struct Case {
    const char* what;
    Edit edit;
    bool bodyHolds;  // only the lens block is at fault
  } cases[] = {
      {"lens block past the end",
       [](auto* b, const auto&) { PutMotionWord16(b, 0x0A, static_cast<uint16_t>(b->size() - 0x40)); }, true},
      {"key index past the keys",
       [](auto* b, const auto& l) { PutMotionWord32(b, l.ChannelRecord(0, 0), 0x01000000); }, false},
      {"tracks need more channels", [](auto* b, const auto& l) { PutMotionWord16(b, l.takes + 2, 7); },
       false},
      {"body past the end", [](auto* b, const auto&) { PutMotionWord32(b, 4, 0xFFFFFFF0u); }, false},
      {"channel table past the end",
       [](auto* b, const auto& l) { PutMotionWord32(b, l.body + 0x1C, 0x7FFFFFFF); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bytes = good.bytes;
    c.edit(&bytes, good.layout);
    const std::vector<uint8_t> before = bytes;
    CRcm rcm;
    EXPECT_FALSE(rcm.Bind(bytes.data(), bytes.size(), nullptr, 0));
    EXPECT_FALSE(rcm.IsLoaded());
    EXPECT_EQ(bytes, before);
    EXPECT_EQ(rcm.GetStateSize(bytes.data(), bytes.size()), c.bodyHolds ? 9 * sizeof(CRcm::GroupRef) : 0u);
  }
}

TEST_F(RcmTest, UnboundOrWithoutBufferNothingIsEvaluatedAndDefaultsAnswer) {
  CRcm rcm;
  // True here means that nothing was evaluated, the same answer as for having reached the end.
  EXPECT_TRUE(rcm.Evaluate());
  Float4 v;
  ExpectVec(*rcm.GetEye(&v), {0.0f, 0.0f, 1.0f, 1.0f});
  ExpectVec(*rcm.GetTarget(&v), {0.0f, 0.0f, 0.0f, 1.0f});
  ExpectVec(*rcm.GetUp(&v), {0.0f, 100.0f, 0.0f, 1.0f});
  // The default field of view is 40 degrees in radians, and the default aspect is 16 / 9.
  EXPECT_FLOAT_EQ(rcm.GetFov(), 0.6981317f);
  EXPECT_FLOAT_EQ(rcm.GetAspect(), 1.7777778f);
  EXPECT_FLOAT_EQ(rcm.GetNear(), 0.1f);
  EXPECT_FLOAT_EQ(rcm.GetFar(), 10000.0f);
  EXPECT_FLOAT_EQ(rcm.GetSpeed(), 1.0f);
  EXPECT_EQ(rcm.GetTrackCount(), 0);
  EXPECT_EQ(rcm.GetFrameCount(), 0);
  EXPECT_FALSE(rcm.HasFloatKeys());

  MotionFile file = BuildMotion(Dolly(4));
  ASSERT_TRUE(Bind(&rcm, &file));
  rcm.SetTime(2.0f);
  EXPECT_TRUE(rcm.Evaluate());  // no matrix buffer
  EXPECT_FLOAT_EQ(rcm.GetTime(), 2.0f);
  // Release frees the object's table: the binding stays, nothing evaluates.
  Matrix44 m[3];
  rcm.SetMatrixBuffer(m, 3);
  rcm.Release();
  EXPECT_TRUE(rcm.IsLoaded());
  EXPECT_TRUE(rcm.Evaluate());
  EXPECT_FLOAT_EQ(rcm.GetTime(), 2.0f);
}

TEST_F(RcmTest, ViewPlacedViewAndProjection) {
  MotionFile file =
      BuildMotion(CameraMotionPlan(3, {{0, 0.0f, 0.0f, 10.0f}}, {{0, 0.0f, 0.0f, 0.0f}}, 36.0f));
  CRcm rcm;
  ASSERT_TRUE(Bind(&rcm, &file));
  Matrix44 m[3];
  rcm.SetMatrixBuffer(m, 3);
  // Time 1 is the first frame. Eye and target have one key each, so a later time would give the
  // same view.
  rcm.SetTime(1.0f);
  rcm.Evaluate();
  const Float4 up{0.0f, 1.0f, 0.0f, 0.0f};
  Matrix44 got, expected;
  Float4 eye{0.0f, 0.0f, 10.0f, 1.0f}, target{0.0f, 0.0f, 0.0f, 1.0f};
  SetLookAtMatrix(&expected, &eye, &target, &up);
  ExpectMatrix(*rcm.GetViewMatrix(&got), expected);

  // Turned a quarter about y, then moved: the eye comes to (10, 0, 0) + offset.
  const Float4 offset{1.0f, 2.0f, 3.0f, 0.0f};
  const Float4 angles{0.0f, kPi / 2, 0.0f, 0.0f};
  // Both points are turned first and moved second: the eye goes from (0, 0, 10) to (10, 0, 0) and
  // then to (11, 2, 3). The target lies at the origin, which the turn leaves in place, so it takes
  // the offset alone.
  eye = {11.0f, 2.0f, 3.0f, 1.0f};
  target = {1.0f, 2.0f, 3.0f, 1.0f};
  SetLookAtMatrix(&expected, &eye, &target, &up);
  ExpectMatrix(*rcm.GetPlacedViewMatrix(&got, &offset, &angles), expected, 1e-4f);
  // A point 5 in front of the placed eye lies on the view's -z axis.
  const Float4 ahead = qv::test::Apply({6.0f, 2.0f, 3.0f, 1.0f}, got);
  ExpectVec(ahead, {0.0f, 0.0f, -5.0f, 1.0f}, 1e-4f);

  SetPerspectiveFovMatrix(&expected, rcm.GetFov(), rcm.GetAspect(), rcm.GetNear(), rcm.GetFar());
  ExpectMatrix(*rcm.GetProjectionMatrix(&got), expected, 0.0f);
}

}  // namespace
