// The head matrix and its save slot, checked by where points land, and the
// current matrix reaching the registered port with the host's record.
#include "face2d/runtime/draw/face_matrix.h"

#include <gtest/gtest.h>

#include <array>

#include "face2d/runtime/face_system.h"
#include "face2d/runtime/fake_port.h"

namespace {

using Matrix = std::array<float, 16>;

Matrix Current() {
  Matrix m;
  FaceCopyMatrix(m.data());
  return m;
}

// p x M for a point (w = 1).
std::array<float, 3> Transform(const Matrix& m, float x, float y, float z) {
  // The fourth component is not computed. That is enough for head matrices, whose last column is
  // checked to be 0, 0, 0, 1 further down.
  std::array<float, 3> out;
  for (int k = 0; k < 3; ++k) out[k] = x * m[k] + y * m[4 + k] + z * m[8 + k] + m[12 + k];
  return out;
}

// The tolerance is needed because the sine and cosine of a right angle are not exact in float.
void ExpectPoint(const std::array<float, 3>& p, float x, float y, float z) {
  EXPECT_NEAR(p[0], x, 1e-5f);
  EXPECT_NEAR(p[1], y, 1e-5f);
  EXPECT_NEAR(p[2], z, 1e-5f);
}

TEST(FaceHeadMatrixTest, ZerosGiveTheIdentityTurnAndTheDepthShift) {
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 0, 0, 0, 0);
  const Matrix m = Current();
  const Matrix expected = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -kFaceDepthShift, 1};
  EXPECT_EQ(m, expected);

  // An offset of the shift itself cancels it exactly.
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 0, 0, 0, 9.021417f);
  // The offset above is written as a literal, so this exact comparison also fails if the value of
  // kFaceDepthShift changes.
  const Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(Current(), identity);
}

// A point is taken relative to the pivot, turned, moved back, then shifted by the offset less the
// depth shift. In the last case (2, 0, 0) becomes (1, 0, 0), turns to (0, -1, 0) and ends at (1,
// -1, 0). An offset z of kFaceDepthShift cancels the shift, so those cases show the turn alone.
TEST(FaceHeadMatrixTest, TurnsAboutThePivotThenShifts) {
  struct Case {
    const char* what;
    float pivot[3], angles[3], offset[3];
    float point[3], expected[3];
  };
  const Case cases[] = {
      {"third angle 90 about the origin",
       {0, 0, 0},
       {0, 0, 90},
       {0, 0, kFaceDepthShift},
       {1, 0, 0},
       {0, -1, 0}},
      {"first angle 90 about the origin",
       {0, 0, 0},
       {90, 0, 0},
       {0, 0, kFaceDepthShift},
       {0, 1, 0},
       {0, 0, -1}},
      {"second angle 90 about the origin",
       {0, 0, 0},
       {0, 90, 0},
       {0, 0, kFaceDepthShift},
       {1, 0, 0},
       {0, 0, 1}},
      {"the pivot stays, then moves by the offset",
       {1, 2, 0.5f},
       {10, 20, 30},
       {0.25f, -0.5f, 1},
       {1, 2, 0.5f},
       {1.25f, 1.5f, 1.5f - kFaceDepthShift}},
      {"a turn about a pivot", {1, 0, 0}, {0, 0, 90}, {0, 0, kFaceDepthShift}, {2, 0, 0}, {1, -1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaceSetHeadMatrix(c.pivot[0], c.pivot[1], c.pivot[2], c.angles[0], c.angles[1], c.angles[2], c.offset[0],
                      c.offset[1], c.offset[2]);
    const Matrix m = Current();
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[7], 0.0f);
    EXPECT_EQ(m[11], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
    ExpectPoint(Transform(m, c.point[0], c.point[1], c.point[2]), c.expected[0], c.expected[1],
                c.expected[2]);
  }
}

TEST(FaceHeadMatrixTest, ConcatenationAppliesTheNewTurnFirstWithoutTheShift) {
  // M: a quarter turn about the origin, no shift.
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 90, 0, 0, kFaceDepthShift);
  // T: a move by (1, 0, 0); M := T x M moves first, then turns.
  FaceConcatHeadMatrix(0, 0, 0, 0, 0, 0, 1, 0, 0);
  // The origin moves to (1, 0, 0) and then turns to (0, -1, 0). The other order would leave it at
  // (1, 0, 0), and a second depth shift would show in z.
  ExpectPoint(Transform(Current(), 0, 0, 0), 0, -1, 0);
}

TEST(FaceHeadMatrixTest, ProductMayOverwriteEitherInput) {
  const Matrix a = {1, 2, 0, 0, 0, 1, 3, 0, 4, 0, 1, 0, 1, 1, 1, 1};
  const Matrix b = {2, 0, 0, 0, 1, 2, 0, 0, 0, 1, 2, 0, 5, 6, 7, 1};
  // The sums below add into this array, so it has to start at zero. All inputs are small integers,
  // which lets the results be compared exactly.
  Matrix expected{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 4; ++k) expected[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];

  Matrix into_b = b;
  // Writing the product straight into an input would spoil later rows. The first element of the
  // third row is 4 * 2 = 8, but it would become 16 if b's first element had already been replaced
  // by the product's 4.
  FaceMulMatrix(a.data(), into_b.data(), into_b.data());
  EXPECT_EQ(into_b, expected);
  Matrix into_a = a;
  FaceMulMatrix(into_a.data(), into_a.data(), b.data());
  EXPECT_EQ(into_a, expected);
}

TEST(FaceHeadMatrixTest, OneSaveSlotKeepsTheLastSave) {
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 10, 0, 0, 0);
  FaceSaveMatrix();
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 20, 0, 0, 0);
  const Matrix second = Current();
  FaceSaveMatrix();
  FaceSetHeadMatrix(0, 0, 0, 0, 0, 30, 0, 0, 0);
  // Restoring twice tells a slot from a stack: a stack would return the 10 degree matrix the
  // second time. The 30 degree matrix set before it makes sure that the restore has something to
  // replace.
  FaceRestoreMatrix();
  FaceRestoreMatrix();
  EXPECT_EQ(Current(), second);
}

TEST(FaceHeadMatrixTest, ApplyHandsTheMatrixToThePortWithTheHostRecord) {
  int host = 0;
  ASSERT_EQ(FaceInitSystem(&host, nullptr), 1);
  {
    // The inner block ends the port's life before the last apply call, which has to run without
    // one.
    qv::test::FakePort port;
    FaceSetHeadMatrix(0.5f, 0.5f, 0, 0, 0, 45, 1, 2, 3);
    FaceApplyMatrix();
    ASSERT_EQ(port.worlds.size(), 1u);
    EXPECT_EQ(port.worlds[0], Current());
    EXPECT_EQ(static_cast<void*>(port.records[0]), static_cast<void*>(&host));
  }
  // Without a port the stand-ins take it and nothing happens.
  FaceApplyMatrix();
  // The system was given the address of a local variable as its host record, so it is shut down
  // before that variable goes away.
  FaceShutdownSystem();
}

}  // namespace
