// Pose channels of a prepared sample face: eye checks, clamping, the gaze
// depth left alone and a layer count of 0.
#include "face2d/runtime/anim/face_pose.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/prepared_face.h"

namespace {

using PoseTest = qv::test::PreparedFaceTest;

TEST_F(PoseTest, ClosureIsClampedAndAnUnknownEyeChangesNothing) {
  FaceContext* face = Create(qv::test::SampleFacePlan());
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(FacePrepare(face), 1);
  FaceGetLastError();
  struct Case {
    int32_t eye;
    float value;
    float eye0, eye1;
    int32_t error;
  };
  // The rows run in order on one face and each sees the state left by the one before. Row three
  // sets eye 1 to 0.25, and the two rows with a bad eye must still find that value. 1.5 is clamped
  // to 1 and -0.2 to 0.
  const Case cases[] = {
      {0, 1.5f, 1.0f, 0.0f, 0},  {0, -0.2f, 0.0f, 0.0f, 0},  {1, 0.25f, 0.0f, 0.25f, 0},
      {2, 0.5f, 0.0f, 0.25f, 1}, {-1, 0.5f, 0.0f, 0.25f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eye);
    FaceSetClosure(face, c.eye, c.value);
    EXPECT_EQ(FaceGetLastError(), c.error);
    EXPECT_EQ(FaceGetClosure(face, 0), c.eye0);
    EXPECT_EQ(FaceGetClosure(face, 1), c.eye1);
  }
  // Closures are clamped to 0..1, so -1 cannot be mistaken for a stored value.
  EXPECT_EQ(FaceGetClosure(face, 5), -1.0f);
  EXPECT_EQ(FaceGetLastError(), 1);
}

TEST_F(PoseTest, LidSamplesAreClampedEachAndGazeKeepsItsDepth) {
  FaceContext* face = Create(qv::test::SampleFacePlan());
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(FacePrepare(face), 1);
  const float samples[4] = {0.1f, -0.5f, 0.9f, 2.0f};
  const float weights[4] = {1.3f, 0.25f, 0.5f, 0.75f};
  FaceSetLidSamples(face, 1, samples, weights);
  std::array<float, 4> s{}, w{};
  FaceGetLidSamples(face, 1, s.data(), w.data());
  // Each entry is clamped on its own: -0.5 becomes 0 and 2.0 becomes 1, while 0.1 and 0.9 pass
  // unchanged. The weights follow the same rule, 1.3 becoming 1.
  EXPECT_EQ(s, (std::array<float, 4>{0.1f, 0.0f, 0.9f, 1.0f}));
  EXPECT_EQ(w, (std::array<float, 4>{1.0f, 0.25f, 0.5f, 0.75f}));
  FaceGetLastError();
  FaceSetLidSamples(face, 3, samples, weights);
  EXPECT_EQ(FaceGetLastError(), 1);

  // The stored gaze has three numbers, but FaceSetGaze takes two. The depth is written directly
  // here, so that a setter which cleared or overwrote it would be caught.
  face->pose.gaze[1][2] = 7.5f;
  const float gaze[2] = {0.25f, -0.5f};
  FaceSetGaze(face, 1, gaze);
  std::array<float, 2> out{};
  FaceGetGaze(face, 1, out.data());
  EXPECT_EQ(out, (std::array<float, 2>{0.25f, -0.5f}));
  EXPECT_EQ(face->pose.gaze[1][2], 7.5f);

  // Angles and offsets are stored as given.
  const float angles[3] = {-30.0f, 5.0f, 720.0f};
  // No clamp and no wrap: 720 degrees stays 720 and is not reduced to 0.
  FaceSetHeadAngles(face, angles);
  std::array<float, 3> a{};
  FaceGetHeadAngles(face, a.data());
  EXPECT_EQ(a, (std::array<float, 3>{-30.0f, 5.0f, 720.0f}));
  FaceSetHeadOffset(face, angles);
  FaceGetHeadOffset(face, a.data());
  EXPECT_EQ(a, (std::array<float, 3>{-30.0f, 5.0f, 720.0f}));
}

TEST_F(PoseTest, LayerValuesAreClampedAndNoLayersTouchNothing) {
  FaceContext* face = Create(qv::test::SampleFacePlan());
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(FacePrepare(face), 1);
  // The setter takes a bare pointer and reads one float per layer, so the buffer must hold at
  // least layer_count values. The sample face has eight layers, which makes index 7 the last.
  std::vector<float> in(face->layer_count, 0.5f);
  in[0] = -1.0f;
  in[7] = 1.5f;
  FaceSetLayerValues(face, in.data());
  // One entry longer than the layer count, filled with 9: entry 8 lies just past the last layer
  // and shows any write beyond it.
  std::vector<float> out(face->layer_count + 1, 9.0f);
  FaceGetLayerValues(face, out.data());
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[3], 0.5f);
  EXPECT_EQ(out[7], 1.0f);
  EXPECT_EQ(out[8], 9.0f);  // only the layer count

  qv::test::FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.layers.clear();
  // Motions and mask rows are sized by the layer count, so they go together with the layers to
  // keep the plan consistent.
  plan.motions.clear();
  plan.masks.clear();
  plan.mouth_rows.clear();
  FaceContext* bare = Create(plan);
  ASSERT_NE(bare, nullptr);
  ASSERT_EQ(FacePrepare(bare), 1);
  ASSERT_EQ(bare->layer_count, 0);
  const float canary = 4.0f;
  // A single float is enough as the buffer, since with no layers nothing may be written through
  // the pointer.
  float value = canary;
  FaceGetLayerValues(bare, &value);
  EXPECT_EQ(value, canary);
  // Whatever entry 0 holds after preparing is the reference. A setter that handled even one layer
  // would write there.
  const float stored = bare->pose.layer_values[0];
  FaceSetLayerValues(bare, &canary);
  EXPECT_EQ(bare->pose.layer_values[0], stored);
}

}  // namespace
