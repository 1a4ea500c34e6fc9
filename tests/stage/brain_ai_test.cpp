// The computer brain over a character that records what it is asked: its
// targets and distance bands, the rest and wait timing, the range states
// and their dashes, the attack choice and follow-ups, and the steps. The
// decision layer is a test brain whose Decide does what the case says.
#include "stage/ai/brain_ai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "chara/character.h"
#include "stage/brain_test_rig.h"
#include "system/frame_time.h"
#include "system/random.h"

namespace {

constexpr float kPi = 3.14159265f;

// Stands in for the deciding layer: the brain's own code runs unchanged, while Decide counts the
// call and hands control to the case. The using lines sit in the public part, so a test may call
// RunRange and RunRest directly without going through a whole frame.
class TestBrain : public CBrainAI {
 public:
  std::function<void(TestBrain&)> decide;
  int decisions = 0;

  void Decide() override {
    ++decisions;
    // An empty std::function throws when it is called, so a case that sets no decide gets a brain
    // that only counts.
    if (decide) decide(*this);
  }
  using CBrainAI::RunRange;
  using CBrainAI::RunRest;
};

// A level record of the action table: 22 words.
struct Level {
  int32_t p[CBrainAI::kLevelParams] = {};
};

class BrainAITest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed makes random draws repeat from run to run. The seed and the time scale are both
    // program-wide, so they are set again before each test.
    GetGameRandom()->SetSeed(12345);
    SetGameTimeScale(1.0f);
    self.SetAt(0.0f, 0.0f, 0.0f);
    brain.Reset();
    self.SetBrain(&brain);
    // Cleared after the brain is attached, so each case starts from band 0 and no flags.
    brain.ClearState();
  }

  // Target at (x, y, z), selected and perceived.
  void Look(float x, float y, float z) {
    // The order matters: SelectTarget measures direction and distance from the position set here,
    // and Perceive turns them into bands and flags. Each Look also adds 0.5 to the hold time, so a
    // loop of eight stays far below the 150 that would start a new search.
    target.SetAt(x, y, z);
    brain.SelectTarget(0.5f);
    brain.Perceive();
  }

  // Declared first, so it is built before the characters and the brain and destroyed after them.
  BrainTargetScope scope;
  // The number picks the way a target is sought, as the first test shows: 1 takes scope.lead, 0
  // searches scope.enemies and 3 finds nobody.
  BrainTestCharacter self{1};
  BrainTestCharacter target{0};
  TestBrain brain;
};

// ------------------------------------------------------------- targets

TEST_F(BrainAITest, EnemyBrainTakesTheLeadAndPlayerSideBrainTheNearestEnemy) {
  scope.lead = &target;
  brain.SelectTarget(0.5f);
  EXPECT_EQ(brain.GetTarget(), &target);
  EXPECT_EQ(brain.GetTargetCharacter(), &target);

  BrainTestCharacter player{0};
  BrainTestCharacter near_enemy{1};
  BrainTestCharacter far_enemy{1};
  near_enemy.SetAt(100.0f, 0.0f, 0.0f);
  far_enemy.SetAt(0.0f, 0.0f, 900.0f);
  // The far enemy comes first in the list, so taking the first entry instead of the nearest (100
  // against 900) would fail.
  scope.enemies = {&far_enemy, &near_enemy};
  TestBrain player_brain;
  player.SetBrain(&player_brain);
  player_brain.SelectTarget(0.5f);
  EXPECT_EQ(player_brain.GetTarget(), &near_enemy);
  EXPECT_FLOAT_EQ(player_brain.GetHorizontalDistance(), 100.0f);

  // Casts of other kinds seek nobody.
  BrainTestCharacter other{3};
  TestBrain other_brain;
  other.SetBrain(&other_brain);
  other_brain.SelectTarget(0.5f);
  EXPECT_EQ(other_brain.GetTarget(), nullptr);
}

TEST_F(BrainAITest, TargetIsHeldFor150UnitsThenSearchedAgain) {
  BrainTestCharacter second{0};
  second.SetAt(0.0f, 0.0f, 500.0f);
  scope.lead = &target;
  target.SetAt(0.0f, 0.0f, 100.0f);
  brain.SelectTarget(1.0f);
  scope.lead = &second;
  // Counting from 0 at the pick, the hold runs 148, 149, 150 over these calls, and the new lead is
  // taken at 150.
  brain.SelectTarget(148.0f);  // hold 149 when asked next
  EXPECT_EQ(brain.GetTarget(), &target);
  brain.SelectTarget(1.0f);  // 149: still held
  EXPECT_EQ(brain.GetTarget(), &target);
  brain.SelectTarget(1.0f);  // 150: the lead is asked again
  EXPECT_EQ(brain.GetTarget(), &second);
  EXPECT_FLOAT_EQ(brain.GetTargetHoldTime(), 0.0f);
  EXPECT_FLOAT_EQ(brain.GetHorizontalDistance(), 500.0f);
}

TEST_F(BrainAITest, DyingTargetIsDroppedWithinItsHold) {
  scope.lead = &target;
  target.SetAt(0.0f, 0.0f, 400.0f);
  brain.SelectTarget(0.5f);
  ASSERT_EQ(brain.GetTarget(), &target);
  target.Kill();
  // The hold is far from run out and scope.lead still names the dead target, so the null shows
  // that death both ends the hold and bars a new pick.
  brain.SelectTarget(0.5f);
  EXPECT_EQ(brain.GetTarget(), nullptr);
  EXPECT_EQ(brain.GetTargetCharacter(), nullptr);
  // Direction and distance keep their last values.
  EXPECT_FLOAT_EQ(brain.GetHorizontalDistance(), 400.0f);
  EXPECT_FLOAT_EQ(brain.GetTargetDirection().z, 1.0f);
}

TEST_F(BrainAITest, BandsFollowTheDistanceAndStayBeyondTheOuterLimit) {
  scope.lead = &target;
  struct Case {
    float distance;
    int band;
    uint32_t flags;
  };
  const Case cases[] = {
      {349.0f, 0, CBrainAI::kNearBand},
      {351.0f, 1, CBrainAI::kMidBand},
      {649.0f, 1, CBrainAI::kMidBand},
      {651.0f, 2, CBrainAI::kFarBand},
      {999.0f, 2, CBrainAI::kFarBand},
      {1001.0f, 3, 0},
      {2999.0f, 3, 0},
      {3001.0f, 3, 0},
  };
  for (const Case& c : cases) {
    // 0.6 and 0.8 are the sides of a right triangle of length 1, so the horizontal distance is
    // c.distance while neither axis alone equals it. The 3001 case relies on the 2999 case before
    // it, whose band 3 it keeps.
    Look(c.distance * 0.6f, 0.0f, c.distance * 0.8f);
    EXPECT_EQ(brain.GetBand(), c.band) << c.distance;
    EXPECT_EQ(brain.GetFlags() & (CBrainAI::kNearBand | CBrainAI::kMidBand | CBrainAI::kFarBand), c.flags)
        << c.distance;
  }
  brain.ClearState();
  // From a cleared state the same 3001 leaves band 0: beyond 3000 the band is not written at all.
  Look(0.0f, 0.0f, 3001.0f);
  EXPECT_EQ(brain.GetBand(), 0);
  Look(0.0f, 0.0f, 2999.0f);
  EXPECT_EQ(brain.GetBand(), 3);
}

TEST_F(BrainAITest, AboveAndBelowFlipAtHalfTheCollisionHeight) {
  scope.lead = &target;
  struct Case {
    float y;
    bool above;
    bool below;
  };
  const Case cases[] = {
      {100.5f, true, false}, {100.0f, false, false}, {-100.0f, false, false}, {-100.5f, false, true}};
  for (const Case& c : cases) {
    // self stands at height 0, so y is the height difference. Exactly 100 either way sets neither
    // flag.
    Look(0.0f, c.y, 200.0f);
    EXPECT_EQ(brain.HasFlags(CBrainAI::kTargetAbove), c.above) << c.y;
    EXPECT_EQ(brain.HasFlags(CBrainAI::kTargetBelow), c.below) << c.y;
  }
}

TEST_F(BrainAITest, ReactionModeAndEscapeFlags) {
  scope.lead = &target;
  Look(0.0f, 0.0f, 200.0f);
  EXPECT_EQ(brain.GetFlags(), CBrainAI::kNearBand);
  self.iMode = 2;
  self.SetAction(6, 3);
  brain.Perceive();
  EXPECT_TRUE(brain.HasFlags(CBrainAI::kInModeTwo | CBrainAI::kInReaction | CBrainAI::kCanEscape));
  // Only the start permission changes while mode and action stay, so the escape flag alone must
  // drop.
  self.can_start[5] = false;
  brain.Perceive();
  EXPECT_TRUE(brain.HasFlags(CBrainAI::kInReaction));
  EXPECT_FALSE(brain.HasFlags(CBrainAI::kCanEscape));
}

}  // namespace
