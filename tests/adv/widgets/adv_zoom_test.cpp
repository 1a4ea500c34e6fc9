// The scene's zoom and shake record stepped by hand and by the frame
// factor: where a zoom starts, zooms of no duration, holding until a zoom
// back has run out, the shake's flips, decay and diagonals, its end, and
// a kind it does not know.
#include "adv/widgets/adv_zoom.h"

#include <gtest/gtest.h>

#include <cmath>

#include "system/frame_time.h"
#include "system/random.h"

namespace {

class AdvZoomTest : public ::testing::Test {
 protected:
  void TearDown() override {
    GetPacingState().factor = 1.0f;
    zoom_.Release();
  }
  void Updates(int n, float factor = 1.0f) {
    GetPacingState().factor = factor;
    for (int i = 0; i < n; ++i) zoom_.Update();
  }
  Float4 Offset() const {
    Float4 v;
    zoom_.GetShakeOffset(&v);
    return v;
  }

  AdvScreenZoom zoom_;
};

// A second zoom begins at the first one's target, not at the scale
// reached; frames are nominal frames.
TEST_F(AdvZoomTest, ANewZoomStartsAtThePreviousTarget) {
  zoom_.Init();
  zoom_.ZoomTo(2.0f, 30.0f);
  Updates(10);
  EXPECT_NEAR(zoom_.GetScale(), 1.0f + 1.0f / 3.0f, 1e-5f);
  zoom_.ZoomTo(1.5f, 30.0f);
  EXPECT_EQ(zoom_.GetScale(), 2.0f);
  Updates(15);
  EXPECT_NEAR(zoom_.GetScale(), 1.75f, 1e-5f);
  Updates(5, 3.0f);
  EXPECT_EQ(zoom_.GetScale(), 1.5f) << "15 + 15 nominal frames";
  EXPECT_EQ(zoom_.GetZoomState(), AdvScreenZoom::kZoomHolding);
  zoom_.ZoomBack(10.0f);
  EXPECT_EQ(zoom_.GetScale(), 1.5f);
  Updates(5);
  EXPECT_NEAR(zoom_.GetScale(), 1.25f, 1e-5f);
}

// A zoom of no duration reaches its target at the next update; after
// ZoomTo the zoom holds (and stays active) for as long as it takes, and
// only a zoom back that has run out makes it idle.
TEST_F(AdvZoomTest, AZoomHoldsUntilAZoomBackHasRunOut) {
  const struct { float to, to_frames, back_frames; } cases[] = {{2.0f, 0.0f, 0.0f}, {0.5f, 4.0f, 6.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.to << " over " << c.to_frames);
    zoom_.Init();
    EXPECT_FALSE(zoom_.IsZoomActive());
    zoom_.ZoomTo(c.to, c.to_frames);
    EXPECT_TRUE(zoom_.IsZoomActive());
    Updates(c.to_frames > 0 ? static_cast<int>(c.to_frames) : 1);
    EXPECT_EQ(zoom_.GetScale(), c.to);
    EXPECT_EQ(zoom_.GetZoomState(), AdvScreenZoom::kZoomHolding);
    Updates(200);
    EXPECT_EQ(zoom_.GetScale(), c.to);
    EXPECT_TRUE(zoom_.IsZoomActive());
    zoom_.ZoomBack(c.back_frames);
    EXPECT_EQ(zoom_.GetZoomState(), AdvScreenZoom::kZoomReturning);
    if (c.back_frames > 1) {
      Updates(static_cast<int>(c.back_frames) - 1);
      EXPECT_TRUE(zoom_.IsZoomActive());
    }
    Updates(1);
    EXPECT_EQ(zoom_.GetScale(), 1.0f);
    EXPECT_EQ(zoom_.GetZoomState(), AdvScreenZoom::kZoomIdle);
    EXPECT_FALSE(zoom_.IsZoomActive());
  }
}

// The scene's shake (amplitude 4, period 2, no decay) flips with the first
// step and then every second one; kinds 0 and 1 along their axes; a decay
// of 0.5 halves the amplitude at every flip.
TEST_F(AdvZoomTest, TheShakeFlipsEveryPeriodAndDecays) {
  const struct {
    const char* what;
    int kind;
    float decay;
    float expected[4];  // along the kind's axis after steps 1..4
  } cases[] = {
      {"vertical", 0, 0.0f, {-4, -4, 4, 4}},
      {"horizontal", 1, 0.0f, {-4, -4, 4, 4}},
      {"vertical, decay 0.5", 0, 0.5f, {-2, -2, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    zoom_.Init();
    zoom_.StartShake(c.kind, 4.0f, 30.0f, 2, c.decay);
    EXPECT_TRUE(zoom_.IsShaking());
    for (int step = 0; step < 4; ++step) {
      Updates(1);
      const Float4 v = Offset();
      const float along = c.kind == 0 ? v.y : v.x;
      const float across = c.kind == 0 ? v.x : v.y;
      EXPECT_FLOAT_EQ(along, c.expected[step]) << "step " << step + 1;
      EXPECT_EQ(across, 0.0f);
      EXPECT_EQ(v.z, 0.0f);
      EXPECT_EQ(v.w, 1.0f);
    }
  }
}

// Kind 2 takes its signs from two draws of the program's generator (odd:
// -1, x first) and has the amplitude's length; seeds spread out enough to
// reach the generator's bit 7 give each of the four diagonals.
TEST_F(AdvZoomTest, ADiagonalShakeFollowsTheGeneratorAlongOneOfFourDiagonals) {
  bool seen[2][2] = {};
  for (uint32_t seed = 0; seed < 16 * 97; seed += 97) {
    SCOPED_TRACE(seed);
    CGameRandom copy;
    copy.SetSeed(seed);
    const float sx = (copy.NextPositive() & 1) != 0 ? -1.0f : 1.0f;
    const float sy = (copy.NextPositive() & 1) != 0 ? -1.0f : 1.0f;
    GetGameRandom()->SetSeed(seed);
    zoom_.Init();
    zoom_.StartShake(AdvScreenZoom::kShakeDiagonal, 4.0f, 10.0f, 2, 0.0f);
    const float side = 4.0f / std::sqrt(2.0f);
    Float4 v = Offset();
    EXPECT_NEAR(v.x, sx * side, 1e-5f);
    EXPECT_NEAR(v.y, sy * side, 1e-5f);
    seen[sx > 0][sy > 0] = true;
    Updates(1);
    v = Offset();
    EXPECT_NEAR(v.x, -sx * side, 1e-5f) << "both flip";
    EXPECT_NEAR(v.y, -sy * side, 1e-5f);
    EXPECT_NEAR(std::hypot(v.x, v.y), 4.0f, 1e-5f);
  }
  EXPECT_TRUE(seen[0][0] && seen[0][1] && seen[1][0] && seen[1][1]);
}

// Once its time is used up the shake ends and its offset reads (0, 0, 0,
// 1); a kind it does not know keeps that offset all along, never NaN.
TEST_F(AdvZoomTest, AShakeEndsAtRestAndAnUnknownKindNeverMoves) {
  zoom_.Init();
  zoom_.StartShake(AdvScreenZoom::kShakeVertical, 4.0f, 3.0f, 2, 0.0f);
  Updates(3);
  EXPECT_TRUE(zoom_.IsShaking());
  Updates(1);
  EXPECT_FALSE(zoom_.IsShaking());
  Float4 v = Offset();
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
  EXPECT_EQ(v.w, 1.0f);

  for (int kind : {3, -1}) {
    SCOPED_TRACE(kind);
    zoom_.StartShake(kind, 4.0f, 5.0f, 0, 0.5f);
    for (int step = 0; step < 6; ++step) {
      Updates(1);
      v = Offset();
      ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
      EXPECT_EQ(v.x, 0.0f);
      EXPECT_EQ(v.y, 0.0f);
      EXPECT_EQ(v.w, 1.0f);
    }
  }
}

}  // namespace
