// Game speed at the engine's frame time of 0.5: the global slow-down's
// frames, replacement and cancel, and the per-cast slow motion with its
// exempt casts, characters that ignore it, and its duration.
#include "cast/game_speed.h"

#include <gtest/gtest.h>

#include <vector>

#include "cast/cast.h"
#include "system/frame_time.h"

namespace {

// A cast that answers for itself as the characters do: it is its own
// character and may ignore the per-cast slow motion.
class FakeCharacter : public CCast {
 public:
  explicit FakeCharacter(bool ignores) : ignores_(ignores) {}
  CCharacter* AsCharacter() override { return reinterpret_cast<CCharacter*>(this); }
  bool IgnoresSlowMotion() const override { return ignores_; }

 private:
  bool ignores_;
};

// Game speed is global state shared by the tests in the process, so the fixture resets it on both
// sides of each test. The casts are members, so their addresses stay valid through the test body
// and TearDown.
class GameSpeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The durations and update counts below assume steps of 0.5; with another frame time their
    // expected values would not hold, so a mismatch stops the test here.
    ASSERT_FLOAT_EQ(GetFrameTime(), 0.5f);
    ResetGameSpeed();
    ClearCastSlowMotion();
    SetGameTimeScale(1.0f);
  }
  void TearDown() override {
    // The exempt list holds addresses of casts, so it is emptied before the fixture's own casts
    // are destroyed.
    ResetGameSpeed();
    ClearCastSlowMotion();
    SetGameTimeScale(1.0f);
  }

  // One global slow-down frame at the given scale.
  static void RunGlobalAt(float scale) {
    // 30 outlasts the single update that follows, which leaves 29.5 to run. The update is needed
    // because starting alone leaves the scale at 1.
    StartSlowMotion(30.0f, scale);
    UpdateSlowMotion();
    ASSERT_FLOAT_EQ(GetSlowMotionScale(), scale);
  }

  CCast exempt_, other_;
  FakeCharacter ignoring_{true}, plain_character_{false};
};

// ------------------------------------------------------------ global slow-down

TEST_F(GameSpeedTest, SlowDownRunsItsFramesAndEndsWithinTheLastOne) {
  struct Case {
    const char* name;
    float duration, scale;
    // Needs the same length as want_active, since one index walks both.
    std::vector<float> want_scales;  // after each UpdateSlowMotion
    std::vector<bool> want_active;
  };
  // With 1.25 at 0.2, two updates leave 0.25. The third frame is slow for 0.25 of its 0.5 and at
  // full speed for the rest: 0.5 * 0.2 + 0.5 * 1 = 0.6, and it still counts as active. With 1.0,
  // the second update uses up the time but stays active; the third ends it.
  const Case cases[] = {
      {"a scale below 0.01 runs at 0.01", 30, 0.005f, {0.01f, 0.01f}, {true, true}},
      {"half the last frame at full speed",
       1.25f,
       0.2f,
       {0.2f, 0.2f, 0.6f, 1.0f, 1.0f},
       {true, true, true, false, false}},
      {"ending exactly on a frame", 1.0f, 0.5f, {0.5f, 0.5f, 1.0f}, {true, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the reset, the 30 left over from the first case would refuse the shorter ones after
    // it.
    ResetGameSpeed();
    StartSlowMotion(c.duration, c.scale);
    EXPECT_FLOAT_EQ(GetSlowMotionScale(), 1.0f) << "the scale applies from the next update";
    for (size_t i = 0; i < c.want_scales.size(); ++i) {
      UpdateSlowMotion();
      EXPECT_NEAR(GetSlowMotionScale(), c.want_scales[i], 1e-6f) << "after update " << i;
      EXPECT_EQ(GetSlowDownState().active, c.want_active[i]) << "after update " << i;
    }
  }
}

TEST_F(GameSpeedTest, ShorterSlowDownDoesNotCutARunningOneShort) {
  struct Case {
    float duration;
    bool replaces;
  };
  // The new duration is measured against the 20.0 still remaining, not the 20.5 first asked for:
  // 19.9 is refused, while an equal 20 already replaces.
  const Case cases[] = {{10, false}, {19.9f, false}, {20, true}, {50, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    ResetGameSpeed();
    StartSlowMotion(20.5f, 0.3f);
    UpdateSlowMotion();
    ASSERT_FLOAT_EQ(GetSlowDownState().remaining, 20.0f);
    StartSlowMotion(c.duration, 0.5f);
    // A replacement changes the remaining time at once, but its scale shows only after the next
    // update.
    EXPECT_FLOAT_EQ(GetSlowDownState().remaining, c.replaces ? c.duration : 20.0f);
    UpdateSlowMotion();
    EXPECT_FLOAT_EQ(GetSlowMotionScale(), c.replaces ? 0.5f : 0.3f);
  }
  // Once the slow-down is over any length starts.
  ResetGameSpeed();
  StartSlowMotion(0.5f, 0.3f);
  UpdateSlowMotion();
  // The first update uses up the 0.5 and the second one switches the slow-down off.
  UpdateSlowMotion();
  ASSERT_FALSE(GetSlowDownState().active);
  StartSlowMotion(0.25f, 0.4f);
  EXPECT_TRUE(GetSlowDownState().active);
}

TEST_F(GameSpeedTest, CancelReturnsToFullSpeedAtTheNextUpdate) {
  RunGlobalAt(0.25f);
  // The game time scale is a separate value. Cancel puts it back to 1 immediately, whereas the
  // slow motion scale waits for an update.
  SetGameTimeScale(0.25f);
  CancelSlowMotion();
  EXPECT_FALSE(GetSlowDownState().active);
  EXPECT_FLOAT_EQ(GetGameTimeScale(), 1.0f);
  UpdateSlowMotion();
  EXPECT_FLOAT_EQ(GetSlowMotionScale(), 1.0f);
  // A later slow-down is not held back by the cancelled one.
  StartSlowMotion(1.0f, 0.5f);
  // A length of 1.0 would be refused if the cancelled slow-down's 29.5 still counted.
  UpdateSlowMotion();
  EXPECT_FLOAT_EQ(GetSlowMotionScale(), 0.5f);
}

// ------------------------------------------------------- per-cast slow motion

TEST_F(GameSpeedTest, CastTimeScaleCombinesTheGlobalScaleTheFactorAndExemptions) {
  struct Case {
    const char* name;
    float global;  // 1: no global slow-down
    bool per_cast_on;
    float exempt, ignoring, plain_character, other, null_cast;
    float ignoring_no_flag;  // GetCastTimeScaleNoFlag of the ignoring character
  };
  // The factors multiply: 0.5 * 0.05 = 0.025. An exempt cast drops only the 0.05 and keeps the
  // global 0.5. A character that ignores slow motion gets 1.0 while the per-cast effect is on,
  // skipping the global scale too, but follows the global 0.5 once that effect is off.
  const Case cases[] = {
      {"per-cast factor alone", 1.0f, true, 1.0f, 1.0f, 0.05f, 0.05f, 0.05f, 0.05f},
      {"with a global 0.5 as well", 0.5f, true, 0.5f, 1.0f, 0.025f, 0.025f, 0.025f, 0.025f},
      {"per-cast off, global 0.5", 0.5f, false, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},
      {"nothing running", 1.0f, false, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetGameSpeed();
    ClearCastSlowMotion();
    if (c.global != 1.0f) RunGlobalAt(c.global);
    StartCastSlowMotion(&exempt_, 0.05f, 100.0f);
    // Emptying the exempt list also turns the per-cast effect off, so the 0.05 no longer applies
    // to anyone.
    if (!c.per_cast_on) ClearSlowMotionExempts();
    EXPECT_EQ(IsCastSlowMotionOn(), c.per_cast_on);
    EXPECT_FLOAT_EQ(GetCastTimeScale(&exempt_), c.exempt);
    EXPECT_FLOAT_EQ(GetCastTimeScale(&ignoring_), c.ignoring);
    EXPECT_FLOAT_EQ(GetCastTimeScale(&plain_character_), c.plain_character);
    EXPECT_FLOAT_EQ(GetCastTimeScale(&other_), c.other);
    EXPECT_FLOAT_EQ(GetCastTimeScale(nullptr), c.null_cast);
    // Effects ignore the characters' switch; exemptions still count.
    EXPECT_FLOAT_EQ(GetCastTimeScaleNoFlag(&ignoring_), c.ignoring_no_flag);
    EXPECT_FLOAT_EQ(GetCastTimeScaleNoFlag(&exempt_), c.exempt);
    EXPECT_FLOAT_EQ(GetCastTimeScaleNoFlag(nullptr), c.null_cast);
  }
}

TEST_F(GameSpeedTest, APlainCastIsNoCharacterThatIgnoresTheSlowMotion) {
  StartCastSlowMotion(&exempt_, 0.05f, 100.0f);
  CCast plain;
  // Changing the kind must not exempt a plain cast: each of these still gets the full 0.05.
  for (int kind : {0, 1, 6, 9}) {
    plain.SetKind(kind);
    EXPECT_FLOAT_EQ(GetCastTimeScale(&plain), 0.05f) << "kind " << kind;
  }
  EXPECT_FLOAT_EQ(GetCastTimeScale(&ignoring_), 1.0f);
}

TEST_F(GameSpeedTest, EightExemptPlacesHeldByDistinctCasts) {
  // One cast more than there are places, so the last must be turned away.
  CCast casts[9];
  StartCastSlowMotion(&casts[0], 0.05f, 100.0f);
  // A repeat, and a null, take no place.
  AddSlowMotionExempt(&casts[0]);
  AddSlowMotionExempt(nullptr);
  for (int i = 1; i < 9; ++i) AddSlowMotionExempt(&casts[i]);
  const CastSlowMotionState& state = GetCastSlowMotionState();
  for (int i = 0; i < CCast::kMaxExemptCasts; ++i) {
    // Cast i sitting in place i also shows that the repeat and the null left no gap and that
    // places fill in order of adding.
    EXPECT_EQ(state.exempt[i], &casts[i]) << i;
    EXPECT_TRUE(IsSlowMotionExempt(&casts[i])) << i;
    EXPECT_FLOAT_EQ(GetCastTimeScale(&casts[i]), 1.0f) << i;
  }
  EXPECT_FALSE(IsSlowMotionExempt(&casts[8])) << "the ninth finds no place";
  EXPECT_FLOAT_EQ(GetCastTimeScale(&casts[8]), 0.05f);
  EXPECT_FALSE(IsSlowMotionExempt(nullptr));

  // A second start adds its cast to the list without clearing it.
  ClearSlowMotionExempts();
  StartCastSlowMotion(&casts[3], 0.1f, 100.0f);
  StartCastSlowMotion(&casts[5], 0.2f, 100.0f);
  EXPECT_TRUE(IsSlowMotionExempt(&casts[3]));
  EXPECT_TRUE(IsSlowMotionExempt(&casts[5]));
  // The latest factor replaces the earlier one: 0.2, neither 0.1 nor their product 0.02.
  EXPECT_FLOAT_EQ(GetCastTimeScale(&casts[0]), 0.2f);
}

TEST_F(GameSpeedTest, CastSlowMotionLastsItsDurationOrUntilCleared) {
  struct Case {
    const char* name;
    float duration;
    int updates;
    int want_last_on;  // the last update after which it is still on
  };
  // Each update takes off 0.5. From 1.25 the second leaves 0.25 and the third ends it; from 1.0
  // the second reaches exactly 0 and ends it there, one update sooner than the global slow-down
  // would. No frame is blended: the scale is either 0.05 or 1.
  const Case cases[] = {
      {"duration 0 stays on", 0.0f, 200, 200},
      {"a negative duration stays on", -1.0f, 200, 200},
      {"1.25 ends in the third frame", 1.25f, 5, 2},
      {"1.0 ends as the second frame reaches 0", 1.0f, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearCastSlowMotion();
    StartCastSlowMotion(&exempt_, 0.05f, c.duration);
    for (int i = 1; i <= c.updates; ++i) {
      UpdateCastSlowMotion();
      const bool want_on = i <= c.want_last_on;
      // Asserting stops at the first wrong update instead of repeating the failure up to 200
      // times.
      ASSERT_EQ(IsCastSlowMotionOn(), want_on) << "after update " << i;
      ASSERT_EQ(IsSlowMotionExempt(&exempt_), want_on) << "after update " << i;
      ASSERT_FLOAT_EQ(GetCastTimeScale(&other_), want_on ? 0.05f : 1.0f) << "after update " << i;
    }
  }
  // Cleared by hand it ends whatever its duration.
  ClearCastSlowMotion();
  // Duration 0 never runs out by itself, so only the clear below can end it.
  StartCastSlowMotion(&exempt_, 0.05f, 0.0f);
  ClearSlowMotionExempts();
  EXPECT_FALSE(IsCastSlowMotionOn());
  EXPECT_FALSE(IsSlowMotionExempt(&exempt_));
}

}  // namespace
