// The computer brain over a character that records what it is asked: its
// targets and distance bands, the rest and wait timing, the range states
// and their dashes, the attack choice and follow-ups, and the steps. The
// decision layer is a test brain whose Decide does what the case says.
#include "stage/ai/brain_ai.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "chara/character/character.h"
#include "stage/ai/brain_test_rig.h"
#include "stage/ai/enemy_manager.h"
#include "system/frame_time.h"
#include "system/random.h"

namespace {

constexpr float kPi = 3.14159265f;

// Stands in for the decision layer: each Decide is counted and then handed to the case's own
// function, and an empty function leaves the choice of state to Act and the case. RunRange and
// RunRest are made public so that a case can run one state handler without the rest of Act.
class TestBrain : public CBrainAI {
 public:
  std::function<void(TestBrain&)> decide;
  int decisions = 0;

  void Decide() override {
    ++decisions;
    if (decide) decide(*this);
  }
  using CBrainAI::RunRange;
  using CBrainAI::RunRest;
  // Puts a state at a chosen age without running frames. Call it after the Enter function whose
  // state is to be aged.
  void SetStateTimer(float t) { fStateTimer = t; }
};

// A seed whose next draw passes `test`, for cases that need one roll.
template <typename Test>
uint32_t SeedWhere(Test test) {
  // Each seed is tried on a generator of its own, so the search leaves the game's shared one
  // untouched. The test uses up a draw of the probe, and a caller that sets the returned seed gets
  // that same draw next. The bound leaves ample room for a condition on 16 bits, which holds about
  // once in 65536 seeds.
  for (uint32_t seed = 1; seed < (1u << 24); ++seed) {
    CGameRandom probe;
    probe.SetSeed(seed);
    if (test(probe)) return seed;
  }
  ADD_FAILURE() << "no seed found";
  return 0;
}

// A level record of the action table: 22 words.
struct Level {
  // Zeroed, so a case sets only the words it needs. The cases use p[0] for the combo roll at the
  // start of an attack, p[2] and p[3] as thresholds between attacks 1 and 0, p[4] to p[6] as the
  // chances of the attack pairs, and p[6 + band] as the chance of combo inputs. Word 6 therefore
  // serves two rolls.
  int32_t p[CBrainAI::kLevelParams] = {};
};

// Holds an enemy-side character with the brain under test and a player-side character for it to
// find. A case sets scope.lead or scope.enemies to say what a target search returns, calls Look to
// place the target, then drives the brain and reads back the calls that self recorded.
class BrainAITest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The generator and the time scale are shared by the whole process, so they are set here to
    // keep a case from inheriting what an earlier one left. The fixed seed also makes the cases
    // that count random results repeatable.
    GetGameRandom()->SetSeed(12345);
    SetGameTimeScale(1.0f);
    self.SetAt(0.0f, 0.0f, 0.0f);
    // Reset has to come before SetBrain because it also drops the brain's character. ClearState
    // keeps the character, so it can follow.
    brain.Reset();
    self.SetBrain(&brain);
    brain.ClearState();
  }

  // Target at (x, y, z), selected and perceived.
  void Look(float x, float y, float z) {
    target.SetAt(x, y, z);
    // The order matters: SelectTarget stores the target with its direction and distance, and
    // Perceive turns those into the band and flags. Each Look also adds half a unit to the
    // target's hold time, which a case with very many Looks would have to count.
    brain.SelectTarget(0.5f);
    brain.Perceive();
  }

  // Declared first, so it is built before the characters and the brain and destroyed after them.
  BrainTargetScope scope;
  // The number is the character's kind, which decides whom its brain seeks: kind 1 takes the lead
  // character and kind 0 the nearest enemy.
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
  // The far enemy is listed first, so a search that simply took the first entry would fail here.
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

// A plain test without the fixture, because the fixture's scope supplies its own answers and the
// defaults are what is checked here.
TEST(BrainTargetSourcesTest, DefaultsAskTheEnemyManagerAndTheParty) {
  SetBrainTargetSources(nullptr);
  // The manager holds its 44 characters: too large for the stack.
  auto owned = std::make_unique<EnemyManager>();
  EnemyManager& manager = *owned;
  manager.Reset();
  // No enemy is placed and no party is loaded: neither side finds one.
  for (int kind : {0, 1, 6, 9}) {
    BrainTestCharacter c{kind};
    TestBrain b;
    c.SetBrain(&b);
    b.SelectTarget(0.5f);
    EXPECT_EQ(b.GetTarget(), nullptr) << kind;
  }
  manager.Release();
  EXPECT_EQ(GetBrainTargetSources().nearest_enemy(Float4{}), nullptr);

  // A partial table keeps the defaults for the entries it leaves empty.
  BrainTestCharacter lead{0};
  // Static because a lambda that converts to a plain function pointer cannot capture, so the lead
  // has to be reachable without one.
  static CCharacter* g_lead = nullptr;
  g_lead = &lead;
  const BrainTargetSources only_lead{.nearest_enemy = nullptr, .lead_character = [] { return g_lead; }};
  SetBrainTargetSources(&only_lead);
  EXPECT_EQ(GetBrainTargetSources().lead_character(), &lead);
  EXPECT_EQ(GetBrainTargetSources().nearest_enemy(Float4{}), nullptr);
  // Puts the defaults back before the test ends, since the installed function returns a pointer to
  // a local character. With no party loaded the default lead is null again.
  SetBrainTargetSources(nullptr);
  EXPECT_EQ(GetBrainTargetSources().lead_character(), nullptr);
}

// A call compares the hold with 150 before it adds its own time. The first three calls add 1, 148
// and 1, so the third still sees 149 and keeps the target although the lead has changed. The
// fourth sees 150, searches again and starts the hold from 0.
TEST_F(BrainAITest, TargetIsHeldFor150UnitsThenSearchedAgain) {
  BrainTestCharacter second{0};
  second.SetAt(0.0f, 0.0f, 500.0f);
  scope.lead = &target;
  target.SetAt(0.0f, 0.0f, 100.0f);
  brain.SelectTarget(1.0f);
  scope.lead = &second;
  brain.SelectTarget(148.0f);  // hold 149 when asked next
  EXPECT_EQ(brain.GetTarget(), &target);
  brain.SelectTarget(1.0f);  // 149: still held
  EXPECT_EQ(brain.GetTarget(), &target);
  brain.SelectTarget(1.0f);  // 150: the lead is asked again
  EXPECT_EQ(brain.GetTarget(), &second);
  EXPECT_FLOAT_EQ(brain.GetTargetHoldTime(), 0.0f);
  // The new target's distance is already in place after the call that switched, so a later
  // Perceive does not work from the old one.
  EXPECT_FLOAT_EQ(brain.GetHorizontalDistance(), 500.0f);
}

TEST_F(BrainAITest, DyingTargetIsDroppedWithinItsHold) {
  scope.lead = &target;
  target.SetAt(0.0f, 0.0f, 400.0f);
  brain.SelectTarget(0.5f);
  ASSERT_EQ(brain.GetTarget(), &target);
  // The hold has only just begun and the lead is still this character, so the drop below comes
  // from the death and not from the hold running out.
  target.Kill();
  brain.SelectTarget(0.5f);
  EXPECT_EQ(brain.GetTarget(), nullptr);
  EXPECT_EQ(brain.GetTargetCharacter(), nullptr);
  // Direction and distance keep their last values.
  EXPECT_FLOAT_EQ(brain.GetHorizontalDistance(), 400.0f);
  EXPECT_FLOAT_EQ(brain.GetTargetDirection().z, 1.0f);
}

// The limits are 350, 650, 1000 and 3000. Band 3 lies between the last two and has no flag of its
// own. Beyond 3000 the band is left as it was, so 3001 reads 3 when it follows 2999 but 0 right
// after ClearState.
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
    // The factors 0.6 and 0.8 form a 3-4-5 triangle, so the horizontal distance equals c.distance
    // while both axes take part: 1001 gives x 600.6 and z 800.8.
    Look(c.distance * 0.6f, 0.0f, c.distance * 0.8f);
    EXPECT_EQ(brain.GetBand(), c.band) << c.distance;
    EXPECT_EQ(brain.GetFlags() & (CBrainAI::kNearBand | CBrainAI::kMidBand | CBrainAI::kFarBand), c.flags)
        << c.distance;
  }
  // Clearing the band first shows that a target beyond the outer limit leaves the old value in
  // place instead of setting band 3.
  brain.ClearState();
  Look(0.0f, 0.0f, 3001.0f);
  EXPECT_EQ(brain.GetBand(), 0);
  Look(0.0f, 0.0f, 2999.0f);
  EXPECT_EQ(brain.GetBand(), 3);
}

// Half the height is 100 here. The comparison is strict on both sides, so a target at exactly 100
// or -100 counts as neither above nor below.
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
    Look(0.0f, c.y, 200.0f);
    EXPECT_EQ(brain.HasFlags(CBrainAI::kTargetAbove), c.above) << c.y;
    EXPECT_EQ(brain.HasFlags(CBrainAI::kTargetBelow), c.below) << c.y;
  }
}

TEST_F(BrainAITest, ReactionModeAndEscapeFlags) {
  scope.lead = &target;
  Look(0.0f, 0.0f, 200.0f);
  // Compares the whole flag word, so a character in its normal mode and action must set nothing
  // but the band.
  EXPECT_EQ(brain.GetFlags(), CBrainAI::kNearBand);
  self.iMode = 2;
  self.SetAction(6, 3);
  brain.Perceive();
  EXPECT_TRUE(brain.HasFlags(CBrainAI::kInModeTwo | CBrainAI::kInReaction | CBrainAI::kCanEscape));
  // Action 5 is the escape. Once the character refuses to start it, the next Perceive drops
  // kCanEscape and keeps kInReaction, which shows that the flags are rebuilt on each call and do
  // not pile up.
  self.can_start[5] = false;
  brain.Perceive();
  EXPECT_TRUE(brain.HasFlags(CBrainAI::kInReaction));
  EXPECT_FALSE(brain.HasFlags(CBrainAI::kCanEscape));
}

// ------------------------------------------------------- update and act

TEST_F(BrainAITest, UpdateRunsOnlyForAnActiveBrainOfAFreeCharacter) {
  scope.lead = &target;
  target.SetAt(0.0f, 0.0f, 200.0f);
  // Decide sees the target and band of this frame, and Act runs after it.
  brain.decide = [&](TestBrain& b) {
    // These checks run inside Decide, so they hold only if Update selects the target and perceives
    // it before it decides.
    EXPECT_EQ(b.GetTarget(), &target);
    EXPECT_TRUE(b.HasFlags(CBrainAI::kNearBand));
    EXPECT_EQ(b.GetPreviousState(), CBrainAI::kStateRest);
    b.EnterWait();
  };
  brain.Update(0.5f);
  // Without the function a further Decide would only raise the counter, which is what the rest of
  // the case reads.
  brain.decide = nullptr;
  EXPECT_EQ(brain.decisions, 1);
  // Decide entered the wait, and Act ran after it in the same Update. That is why the previous
  // state is already the wait and the timer has its first half unit.
  EXPECT_EQ(brain.GetPreviousState(), CBrainAI::kStateWait);
  EXPECT_FLOAT_EQ(brain.GetStateTimer(), 0.5f);

  // Each condition is set alone and undone before the next, so the count of 1 below proves that
  // every one of the three stops the Update by itself.
  brain.SetActive(false);
  brain.Update(0.5f);
  brain.SetActive(true);
  self.bSwitchedOut = 1;
  brain.Update(0.5f);
  self.bSwitchedOut = 0;
  self.SetIgnoresSlowMotion(1);
  brain.Update(0.5f);
  self.SetIgnoresSlowMotion(0);
  EXPECT_EQ(brain.decisions, 1);

  // A brain that was never given a character has to return before it decides.
  TestBrain orphan;
  orphan.Update(0.5f);
  EXPECT_EQ(orphan.decisions, 0);
}

// ClearState empties what belongs to the running state: state, band, flags and timers. It keeps
// the target, the band limits and the lock range. Reset clears those too, restores the default
// limits and detaches the character.
TEST_F(BrainAITest, ResetAndClearState) {
  brain.SetBandLimits(1.0f, 2.0f, 3.0f, 4.0f, 5.0f);
  brain.SetLockRange(99.0f);
  scope.lead = &target;
  // With limits 1, 2, 3 and 4 a distance of 3.5 is band 3, so ClearState has a band other than 0
  // to clear.
  Look(0.0f, 0.0f, 3.5f);
  brain.EnterWait();
  brain.Act();
  brain.ClearState();
  EXPECT_EQ(brain.GetState(), CBrainAI::kStateRest);
  EXPECT_EQ(brain.GetBand(), 0);
  EXPECT_EQ(brain.GetFlags(), 0u);
  EXPECT_FLOAT_EQ(brain.GetStateTimer(), 0.0f);
  EXPECT_FLOAT_EQ(brain.GetStateDuration(), 0.0f);
  EXPECT_FLOAT_EQ(brain.GetTargetHoldTime(), 0.0f);
  EXPECT_EQ(brain.GetTarget(), &target);
  EXPECT_FLOAT_EQ(brain.GetBandLimit(CBrainAI::kOuterLimit), 4.0f);
  EXPECT_FLOAT_EQ(brain.GetLockRange(), 99.0f);

  brain.Reset();
  EXPECT_EQ(brain.GetCharacter(), nullptr);
  EXPECT_TRUE(brain.IsActive());
  EXPECT_EQ(brain.GetTarget(), nullptr);
  EXPECT_FLOAT_EQ(brain.GetLockRange(), 0.0f);
  const float limits[] = {350.0f, 650.0f, 1000.0f, 3000.0f, 10000.0f};
  for (int i = 0; i < CBrainAI::kBandLimits; ++i) EXPECT_FLOAT_EQ(brain.GetBandLimit(i), limits[i]);
}

// The lock range decides between the two calls. At 200, inside 350, the target is handed to the
// character, and at 400 it is taken away again.
TEST_F(BrainAITest, ActHoldsTheTargetWithinTheLockRangeAndDropsItBeyond) {
  scope.lead = &target;
  brain.SetLockRange(350.0f);
  brain.SetActive(true);

  // No target: neither held nor dropped.
  brain.Act();
  EXPECT_EQ(self.Count(BrainOp::kSetTarget) + self.Count(BrainOp::kClearTarget), 0);

  Look(0.0f, 0.0f, 200.0f);
  brain.Act();
  brain.Act();
  // Two Acts give one call, because the second finds that the character already holds a target.
  ASSERT_EQ(self.Count(BrainOp::kSetTarget), 1);
  EXPECT_EQ(self.Of(BrainOp::kSetTarget)[0].target, &target);

  Look(0.0f, 0.0f, 400.0f);
  brain.Act();
  EXPECT_EQ(self.Count(BrainOp::kClearTarget), 1);
  EXPECT_FALSE(self.bHasTarget);
}

TEST_F(BrainAITest, WithoutALeadTheBrainHasNoTargetAndTurnsTowardTheLastDirection) {
  scope.lead = &target;
  Look(300.0f, 0.0f, 400.0f);
  self.SetTarget(&target);
  self.calls.clear();
  scope.lead = nullptr;
  brain.SetLockRange(1000.0f);
  // The 200 units are added after the hold has been compared, so this call keeps the target. The
  // next one sees more than 150, searches and finds nobody.
  brain.SelectTarget(200.0f);  // still held, and the hold runs out
  brain.SelectTarget(0.5f);
  EXPECT_EQ(brain.GetTarget(), nullptr);
  brain.Perceive();
  // Distance and direction outlive the target, so the band still follows from the old distance of
  // 500. The rest below turns along the old direction, 300/500 and 400/500.
  EXPECT_EQ(brain.GetBand(), 1);
  brain.EnterRest();
  brain.Act();
  EXPECT_EQ(self.Count(BrainOp::kSetTarget) + self.Count(BrainOp::kClearTarget), 0);
  ASSERT_EQ(self.Count(BrainOp::kTurnToward), 1);
  EXPECT_FLOAT_EQ(self.Of(BrainOp::kTurnToward)[0].direction.x, 0.6f);
  EXPECT_FLOAT_EQ(self.Of(BrainOp::kTurnToward)[0].direction.z, 0.8f);
}

// ------------------------------------------------------- rest and wait

TEST_F(BrainAITest, RestPicksOneTwoAndThreeByTheirWeightsThenWaits) {
  scope.lead = &target;
  Look(0.0f, 0.0f, 200.0f);
  // Indexed by the rest pick. The expected weights are 45, 10 and 45 percent, and the margins
  // below are a little over three standard deviations of 1000 draws, about 16 for the outer picks
  // and 9.5 for the middle one.
  int picks[6] = {};
  for (int i = 0; i < 1000; ++i) {
    brain.EnterRest();
    // The longest rest is 60, so 61 ends any rest at the first call, and that call changes the
    // state without turning the character.
    brain.SetStateTimer(61.0f);
    EXPECT_FALSE(brain.RunRest());
    EXPECT_EQ(brain.GetState(), CBrainAI::kStateWait);
    ++picks[brain.GetRestPick()];
  }
  EXPECT_EQ(picks[0] + picks[4] + picks[5], 0);
  EXPECT_NEAR(picks[1], 450, 50);
  EXPECT_NEAR(picks[2], 100, 35);
  EXPECT_NEAR(picks[3], 450, 50);
  EXPECT_EQ(self.Count(BrainOp::kTurnToward), 0);
}

TEST_F(BrainAITest, RestAndWaitDurationsFallInTheirRanges) {
  struct Case {
    void (CBrainAI::*enter)();
    int state;
    float low;
    float high;
  };
  const Case cases[] = {{&CBrainAI::EnterRest, CBrainAI::kStateRest, 0.0f, 60.0f},
                        {&CBrainAI::EnterWait, CBrainAI::kStateWait, 15.0f, 90.0f}};
  for (const Case& c : cases) {
    // Both start at the opposite end of the range, so the first draw replaces them.
    float lowest = c.high;
    float highest = c.low;
    for (int i = 0; i < 1000; ++i) {
      (brain.*c.enter)();
      EXPECT_EQ(brain.GetState(), c.state);
      lowest = std::min(lowest, brain.GetStateDuration());
      highest = std::max(highest, brain.GetStateDuration());
    }
    EXPECT_GE(lowest, c.low);
    EXPECT_LE(highest, c.high);
    // The whole range is reached, both ends within a step of the draw.
    EXPECT_LT(lowest, c.low + 1.0f);
    // With 1000 draws over at most 75 units, missing the last unit at either end is a chance of
    // about one in a million.
    EXPECT_GT(highest, c.high - 1.0f);
  }
}

TEST_F(BrainAITest, RestTurnsTowardTheTargetInTheNearBandsOnly) {
  scope.lead = &target;
  Look(300.0f, 0.0f, 400.0f);  // 500: mid band
  brain.EnterRest();
  // Puts the rest at its very start, so that RunRest turns the character instead of ending the
  // rest.
  brain.SetStateTimer(0.0f);
  brain.RunRest();
  ASSERT_EQ(self.Count(BrainOp::kTurnToward), 1);
  EXPECT_FLOAT_EQ(self.Of(BrainOp::kTurnToward)[0].direction.x, 0.6f);
  EXPECT_FLOAT_EQ(self.Of(BrainOp::kTurnToward)[0].direction.z, 0.8f);

  // These are bands 2 and 3. There a rest neither turns the character nor ends, even at 61 units,
  // so the brain stays in it until a decision moves it on.
  for (float distance : {800.0f, 2000.0f}) {
    self.calls.clear();
    Look(0.0f, 0.0f, distance);
    brain.EnterRest();
    brain.SetStateTimer(0.0f);
    brain.RunRest();
    brain.SetStateTimer(61.0f);
    brain.RunRest();
    EXPECT_TRUE(self.calls.empty()) << distance;
    EXPECT_EQ(brain.GetState(), CBrainAI::kStateRest) << distance;
  }
}

TEST_F(BrainAITest, WaitEndsOnceItsTimePassesAndTheBrainRestsAgain) {
  scope.lead = &target;
  Look(0.0f, 0.0f, 200.0f);
  brain.EnterWait();
  const float duration = brain.GetStateDuration();
  int frames = 0;
  // The longest wait is 90 units, or 182 frames, so the bound of 1000 is reached only by a wait
  // that does not end.
  while (brain.IsInState(CBrainAI::kStateWait) && frames < 1000) {
    brain.Act();
    ++frames;
  }
  // Each Act adds half a unit; the Act that sees the timer past the
  // duration ends the wait.
  EXPECT_EQ(frames, static_cast<int>(std::floor(duration / 0.5f)) + 2);
  EXPECT_TRUE(brain.IsInState(CBrainAI::kStateRest));
  EXPECT_LE(brain.GetStateDuration(), 60.0f);
}

// -------------------------------------------------------- range states

TEST_F(BrainAITest, RangeGoalDistanceSpansEachKindsBand) {
  struct Case {
    int kind;
    float at_zero;
    float at_max;  // r = 65535
  };
  // The draw has 16 bits and is divided by 65536, so the far end of a span is approached but not
  // reached. For kind 4 the goal runs from 650 down to just above 350.
  const float f = 65535.0f / 65536.0f;
  const Case cases[] = {
      {2, 10.0f, 10.0f},
      {3, 350.0f, 350.0f - 350.0f / 3.0f * f},
      {4, 650.0f, 650.0f - 300.0f * f},
      {5, 1000.0f, 1000.0f - 350.0f * f},
      {6, 3000.0f, 3000.0f - 2000.0f * f},
  };
  const uint32_t zero = SeedWhere([](CGameRandom& r) { return (r.NextPositive() & 0xFFFF) == 0; });
  const uint32_t full = SeedWhere([](CGameRandom& r) { return (r.NextPositive() & 0xFFFF) == 0xFFFF; });
  for (const Case& c : cases) {
    // Seeded immediately before the call, because the goal must come from the first draw that
    // follows.
    GetGameRandom()->SetSeed(zero);
    brain.EnterRangeState(c.kind);
    EXPECT_EQ(brain.GetState(), c.kind);
    EXPECT_FLOAT_EQ(brain.GetGoalDistance(), c.at_zero) << c.kind;
    GetGameRandom()->SetSeed(full);
    brain.EnterRangeState(c.kind);
    EXPECT_FLOAT_EQ(brain.GetGoalDistance(), c.at_max) << c.kind;
  }
  // Only kinds 2 to 6 are range states. Kinds 7 and 1 are ignored, and the rest entered here
  // stays.
  brain.EnterRest();
  brain.EnterRangeState(7);
  brain.EnterRangeState(1);
  EXPECT_EQ(brain.GetState(), CBrainAI::kStateRest);
}

TEST_F(BrainAITest, ApproachAndWithdrawEndWhenTheyPassTheGoal) {
  scope.lead = &target;
  // Approach: far beyond the near band's goal.
  Look(0.0f, 0.0f, 1000.0f);
  // The sub mode is fixed on entry by comparing the distance with the drawn goal. A near goal is
  // at most 350, so from 1000 the character approaches. The second half starts at 100, below the
  // lowest mid goal of 350, and so withdraws.
  brain.EnterRangeState(CBrainAI::kStateRangeNear);
  EXPECT_EQ(brain.GetSubMode(), CBrainAI::kApproach);
  brain.Act();
  ASSERT_EQ(self.Count(BrainOp::kMove), 1);
  EXPECT_FLOAT_EQ(self.Of(BrainOp::kMove)[0].direction.z, 1.0f);
  EXPECT_EQ(self.Count(BrainOp::kJump), 1);  // band 2
  // One unit past the goal is enough to end the state, and the Act that notices it returns to rest
  // without another move.
  Look(0.0f, 0.0f, brain.GetGoalDistance() - 1.0f);
  brain.Act();
  EXPECT_TRUE(brain.IsInState(CBrainAI::kStateRest));
  EXPECT_EQ(self.Count(BrainOp::kMove), 1);

  // Withdraw: inside the mid band's goal.
  self.calls.clear();
  Look(0.0f, 0.0f, 100.0f);
  brain.EnterRangeState(CBrainAI::kStateRangeMid);
  EXPECT_EQ(brain.GetSubMode(), CBrainAI::kWithdraw);
  brain.Act();
  ASSERT_EQ(self.Count(BrainOp::kMove), 1);
  EXPECT_FLOAT_EQ(self.Of(BrainOp::kMove)[0].direction.z, -1.0f);
  EXPECT_EQ(self.Count(BrainOp::kJump), 0);  // band 0
  Look(0.0f, 0.0f, brain.GetGoalDistance() + 1.0f);
  brain.Act();
  EXPECT_TRUE(brain.IsInState(CBrainAI::kStateRest));
}

// Entering the same kind again keeps the position stored the first time, so a brain that asks for
// the same range repeatedly does not restart the measure. A change from kind 3 to kind 4 stores
// the current position.
TEST_F(BrainAITest, RangeStateKeepsItsStartPositionUntilTheKindChanges) {
  self.SetAt(10.0f, 0.0f, 20.0f);
  brain.EnterRangeState(3);
  self.SetAt(500.0f, 0.0f, 600.0f);
  brain.EnterRangeState(3);
  EXPECT_FLOAT_EQ(brain.GetStateStartPosition().x, 10.0f);
  brain.EnterRangeState(4);
  EXPECT_FLOAT_EQ(brain.GetStateStartPosition().x, 500.0f);
  EXPECT_FLOAT_EQ(brain.GetStateStartPosition().z, 600.0f);
}

// Action 3 is an attack. While it runs the range handler asks nothing of the character and sets
// the timer back to 0, so the time spent attacking does not count as time spent stuck.
TEST_F(BrainAITest, RangeStateWaitsWhileTheCharacterAttacks) {
  scope.lead = &target;
  Look(0.0f, 0.0f, 2000.0f);
  brain.EnterRangeState(3);
  brain.SetStateTimer(20.0f);
  self.SetAction(3, 0);
  EXPECT_FALSE(brain.RunRange());
  EXPECT_FLOAT_EQ(brain.GetStateTimer(), 0.0f);
  EXPECT_TRUE(self.calls.empty());
}

TEST_F(BrainAITest, RangeDashesInTheirOrder) {
  scope.lead = &target;
  // The roll is the first draw RunRange makes for a target above or below, and a remainder of 0
  // out of 30 means a dash.
  const uint32_t roll_zero = SeedWhere([](CGameRandom& r) { return r.NextPositive() % 30 == 0; });
  const uint32_t roll_other = SeedWhere([](CGameRandom& r) { return r.NextPositive() % 30 != 0; });
  struct Case {
    const char* name;
    float target_y;
    int action;
    int step;
    uint32_t seed;
    Float4 at;        // own position
    float timer;      // state timer
    int dashes;       // Dash calls
    // Only the one-in-thirty dash stores a new last dash position. Dashes made within a running
    // dash or when stuck leave it alone.
    bool marks_dash;  // the last dash position moves to `at`
  };
  // The last dash position is the origin. A character in action 4 dashes again at (10, 19), 21.5
  // away, but not at (10, 20), 22.4 away. That last case has its timer at 20, so it also shows
  // that the stuck dash is left out during action 4. Being stuck means 5 units or more with too
  // little movement: (20, 20) is only 28.3 from the start, while 48 is far enough.
  const Case cases[] = {
      {"above, one in thirty", 500.0f, 0, 0, roll_zero, {5.0f, 0.0f, 5.0f, 1.0f}, 0.0f, 1, true},
      {"below, one in thirty", -500.0f, 0, 0, roll_zero, {5.0f, 0.0f, 5.0f, 1.0f}, 0.0f, 1, true},
      {"above, roll missed", 500.0f, 0, 0, roll_other, {5.0f, 0.0f, 5.0f, 1.0f}, 0.0f, 0, false},
      {"above in dash step 3, and the roll",
       500.0f,
       4,
       3,
       roll_zero,
       {5.0f, 0.0f, 5.0f, 1.0f},
       0.0f,
       2,
       true},
      {"below in dash step 2", -500.0f, 4, 2, roll_other, {5.0f, 0.0f, 5.0f, 1.0f}, 0.0f, 1, false},
      {"below in dash step 6, near the last dash",
       -500.0f,
       4,
       6,
       roll_other,
       {10.0f, 0.0f, 10.0f, 1.0f},
       0.0f,
       1,
       false},
      {"level in dash step 6, near the last dash",
       0.0f,
       4,
       6,
       roll_other,
       {10.0f, 0.0f, 19.0f, 1.0f},
       0.0f,
       1,
       false},
      {"level in dash step 3, away from the last dash",
       0.0f,
       4,
       3,
       roll_other,
       {10.0f, 0.0f, 20.0f, 1.0f},
       20.0f,
       0,
       false},
      {"stuck for 5 units", 0.0f, 0, 0, roll_other, {20.0f, 0.0f, 20.0f, 1.0f}, 5.0f, 1, false},
      {"stuck for less than 5 units", 0.0f, 0, 0, roll_other, {20.0f, 0.0f, 20.0f, 1.0f}, 4.5f, 0, false},
      {"moved a reference speed", 0.0f, 0, 0, roll_other, {0.0f, 0.0f, 48.0f, 1.0f}, 5.0f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the last dash position that an earlier case may have stored. The brain then has to be
    // attached again, as Reset drops its character.
    brain.Reset();
    self.SetBrain(&brain);
    self.calls.clear();
    self.SetAction(c.action, c.step);
    self.SetAt(0.0f, 0.0f, 0.0f);
    // A height of 500 either way is well past the limit of 100 for above and below, and 2000 is
    // band 3, beyond a near goal.
    Look(0.0f, c.target_y, 2000.0f);
    brain.EnterRangeState(3);  // starts at the origin; approach
    self.SetAt(c.at.x, c.at.y, c.at.z);
    brain.SetStateTimer(c.timer);
    // Seeded after EnterRangeState, which takes a draw for the goal. Seeding earlier would give
    // the prepared draw to the goal and not to the dash roll.
    GetGameRandom()->SetSeed(c.seed);
    EXPECT_FALSE(brain.RunRange());
    EXPECT_EQ(self.Count(BrainOp::kDash), c.dashes);
    EXPECT_FLOAT_EQ(brain.GetLastDashPosition().x, c.marks_dash ? c.at.x : 0.0f);
    EXPECT_EQ(self.Count(BrainOp::kMove), 1);
    EXPECT_EQ(self.Count(BrainOp::kJump), 1);  // band 3
  }
}

TEST_F(BrainAITest, RangeDashesTowardATargetAboveAboutOnceInThirty) {
  scope.lead = &target;
  Look(0.0f, 500.0f, 2000.0f);
  brain.EnterRangeState(3);
  for (int i = 0; i < 3000; ++i) brain.RunRange();
  // One in 30 of 3000 calls is 100. The standard deviation is about 10, so the margin is four
  // times that.
  EXPECT_NEAR(self.Count(BrainOp::kDash), 100, 40);
}

// ------------------------------------------------------------- attacks

TEST_F(BrainAITest, FixedAttackKindsStartTheirAttacks) {
  scope.lead = &target;
  Look(0.0f, 0.0f, 200.0f);
  Level level;
  // Indexed by kind, with entry 0 unused. Kind 13 starts attack 22 and kind 14 starts 17, so the
  // numbers do not simply follow the kind. Kind 17 enters the attack state without starting
  // anything.
  const int expected[] = {-1, 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 22, 17, 18, 19, -1};
  for (int kind = 1; kind <= 17; ++kind) {
    self.calls.clear();
    brain.EnterRest();
    brain.StartAttackState(kind, level.p);
    EXPECT_TRUE(brain.IsInState(CBrainAI::kStateAttack)) << kind;
    EXPECT_EQ(brain.GetAttackParams(), level.p);
    const std::vector<int32_t> want =
        expected[kind] < 0 ? std::vector<int32_t>{} : std::vector<int32_t>{expected[kind]};
    EXPECT_EQ(self.Attacks(), want) << kind;
  }
}

TEST_F(BrainAITest, AttackStateNeedsATarget) {
  Level level;
  // Starts from the wait, so that a refused attack can be told from one that fell back to rest.
  brain.EnterWait();
  brain.StartAttackState(1, level.p);
  EXPECT_TRUE(brain.IsInState(CBrainAI::kStateWait));
  EXPECT_TRUE(self.calls.empty());
}

TEST_F(BrainAITest, AutomaticChoiceWithoutAttacksStaysUntilTheNextAct) {
  scope.lead = &target;
  Look(0.0f, 0.0f, 200.0f);
  Level level;
  // Every pair is offered with certainty, but the character was given no attacks. The state is
  // entered all the same, and the next Act ends it.
  level.p[4] = level.p[5] = level.p[6] = 100;
  brain.StartAttackState(0, level.p);
  EXPECT_TRUE(brain.IsInState(CBrainAI::kStateAttack));
  EXPECT_TRUE(self.Attacks().empty());
  brain.Act();
  EXPECT_TRUE(brain.IsInState(CBrainAI::kStateRest));
}

// Kind 0 lets the brain choose. The pairs that pass their chance are looked at first, as far as
// the character has them. If none remains the choice falls to attacks 1 and 0, split by p[2],
// where 100 gives 1 and -1 gives 0. If only one of the two is available, it is taken whatever the
// threshold.
TEST_F(BrainAITest, AutomaticChoice) {
  scope.lead = &target;
  Look(0.0f, 0.0f, 200.0f);  // band 0
  struct Case {
    const char* name;
    std::vector<int> available;
    int p2;
    int p4;
    int p6;
    std::vector<int32_t> allowed;  // the kinds it may start; empty: none
  };
  const Case cases[] = {
      {"pair 8 and 9 offered", {0, 1, 8, 9}, 50, 100, 0, {8, 9}},
      {"one member of the pair", {0, 1, 9}, 50, 100, 0, {9}},
      {"pair not offered", {1, 8, 9}, 50, 0, 0, {1}},
      {"pair offered but missing", {0}, 50, 100, 0, {0}},
      {"pairs 8/9 and 12/13", {8, 12}, 50, 100, 100, {8, 12}},
      {"normals, threshold 100", {0, 1}, 100, 0, 0, {1}},
      {"normals, threshold -1", {0, 1}, -1, 0, 0, {0}},
      {"nothing available", {}, 50, 100, 100, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new character for each case, so that attacks given in one do not remain for the next.
    BrainTestCharacter fresh{1};
    for (int kind : c.available) fresh.GiveAttack(kind);
    TestBrain b;
    fresh.SetBrain(&b);
    b.SelectTarget(0.5f);
    b.Perceive();
    Level level;
    level.p[2] = c.p2;
    level.p[4] = c.p4;
    level.p[6] = c.p6;
    std::vector<int32_t> seen;
    // Forty tries make it very unlikely that one of two allowed kinds never appears, which the
    // count after the loop depends on.
    for (int i = 0; i < 40; ++i) {
      fresh.calls.clear();
      b.StartAttackState(0, level.p);
      const std::vector<int32_t> started = fresh.Attacks();
      ASSERT_LE(started.size(), 1u);
      if (started.empty()) {
        EXPECT_TRUE(c.allowed.empty());
        continue;
      }
      EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), started[0]), c.allowed.end()) << started[0];
      if (std::find(seen.begin(), seen.end(), started[0]) == seen.end()) seen.push_back(started[0]);
    }
    // Every allowed kind comes up over the draws.
    EXPECT_EQ(seen.size(), c.allowed.size());
  }
}

// Both rolls are made when the attack starts, with the band of that moment. At 200 the input
// chance is p[6], here 0, and at 800 it is p[8], here 100. The roll to continue uses p[0] in
// either band.
TEST_F(BrainAITest, ComboRollsUseTheBandsChance) {
  scope.lead = &target;
  Level level;
  level.p[0] = 100;
  level.p[6] = 0;
  level.p[8] = 100;  // band 2
  Look(0.0f, 0.0f, 200.0f);
  brain.StartAttackState(1, level.p);
  EXPECT_TRUE(brain.GetComboContinue());
  EXPECT_FALSE(brain.GetComboInput());
  Look(0.0f, 0.0f, 800.0f);
  brain.StartAttackState(1, level.p);
  EXPECT_TRUE(brain.GetComboInput());
  level.p[0] = 0;
  brain.StartAttackState(1, level.p);
  EXPECT_FALSE(brain.GetComboContinue());
}

TEST_F(BrainAITest, AttackHandlerPressesComboInputsOnlyWithoutChargeFlags) {
  scope.lead = &target;
  Look(0.0f, 0.0f, 200.0f);
  Level level;
  level.p[6] = 100;
  struct Case {
    bool charge0;
    bool charge1;
    int presses;
  };
  const Case cases[] = {{false, false, 2}, {true, false, 0}, {false, true, 0}, {true, true, 0}};
  for (const Case& c : cases) {
    self.calls.clear();
    // Lets the character take the target afresh in every case, since SetTarget is not asked again
    // while one is held.
    self.bHasTarget = 0;
    // The handler needs the character to be in an attack, action 3, or it would end the state
    // before it reached the inputs.
    self.SetAction(3, 0);
    self.SetFollowUps({});
    self.bChargeFired[0] = c.charge0 ? 1 : 0;
    self.bChargeFired[1] = c.charge1 ? 1 : 0;
    brain.StartAttackState(1, level.p);
    brain.Act();
    EXPECT_TRUE(brain.IsInState(CBrainAI::kStateAttack));
    ASSERT_EQ(self.Count(BrainOp::kComboInput), c.presses) << c.charge0 << c.charge1;
    if (c.presses == 2) {
      EXPECT_EQ(self.Of(BrainOp::kComboInput)[0].value, 0);
      EXPECT_EQ(self.Of(BrainOp::kComboInput)[1].value, 1);
    }
    // The handler holds the target character every frame.
    EXPECT_EQ(self.Count(BrainOp::kSetTarget), 1);
  }
}

TEST_F(BrainAITest, AttackHandlerEndsWithoutAnAttackOrActionData) {
  scope.lead = &target;
  Look(0.0f, 0.0f, 200.0f);
  Level level;
  self.SetAction(3, 0);
  // The action is still an attack, so the missing action data alone has to end the state.
  self.ClearActionData();
  brain.StartAttackState(1, level.p);
  brain.Act();
  EXPECT_TRUE(brain.IsInState(CBrainAI::kStateRest));
}

TEST_F(BrainAITest, FollowUpIsChosenInsideAnOpenWindow) {
  scope.lead = &target;
  Look(0.0f, 0.0f, 200.0f);
  self.GiveAttack(0);
  Level level;
  // The follow-up depends on the roll to continue, so p[0] makes it certain. p[2] favours attack
  // 1, but only attack 0 was given, so that is the one expected.
  level.p[0] = 100;
  level.p[2] = 100;
  struct Case {
    const char* name;
    int32_t start;
    // Window bounds count double motion frames: 5 to 10 is open from frame 10 to frame 20, both
    // included, so 9.5 and 20.5 fall outside. An end of -1 leaves the window open.
    int32_t end;
    float frame;
    int32_t queued;
    bool follows;
  };
  const Case cases[] = {
      {"inside", 5, 10, 14.0f, -1, true},         {"at the start", 5, 10, 10.0f, -1, true},
      {"at the end", 5, 10, 20.0f, -1, true},     {"before", 5, 10, 9.5f, -1, false},
      {"after", 5, 10, 20.5f, -1, false},         {"open end", 5, -1, 5000.0f, -1, true},
      {"already queued", 5, 10, 14.0f, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    self.SetAction(3, 0);
    self.SetFollowUps({{c.start, c.end}});
    self.iAttackKind = -1;
    brain.StartAttackState(2, level.p);
    // Drops the call made by the start itself, so that only the follow-up is counted.
    self.calls.clear();
    // Written after the state has started, so this is the value the next Act reads. Anything but
    // -1 means an attack is already queued, and no other is chosen.
    self.iAttackKind = c.queued;
    self.fMotionFrame = c.frame;
    brain.Act();
    EXPECT_EQ(self.Attacks(), c.follows ? std::vector<int32_t>{0} : std::vector<int32_t>{});
  }
}

TEST_F(BrainAITest, FollowUpUsesTheChainThresholdWithinTheCurrentGroup) {
  scope.lead = &target;
  Look(0.0f, 0.0f, 200.0f);
  static AttackTable table{};
  // Bit 12 is the highest of the low 13 bits that mark a row as one that chains, while 0x2000 is
  // bit 13 and does not count.
  table.cells[2][4][0].words[0] = 0x1000;
  table.cells[2][5][0].words[0] = 0x2000;  // outside the low 13 bits
  AttackCellState cell{};
  cell.iGroup = 2;
  self.pAttackTable = &table;
  self.pCurAttackCell = &cell;
  Level level;
  level.p[0] = 100;
  // The two thresholds give opposite answers, so the attack that starts tells which one was used.
  // p[3] applies only if both attacks chain within group 2, the current one. Otherwise p[2]
  // decides.
  level.p[2] = 100;  // kind 1
  level.p[3] = -1;   // kind 0
  struct Case {
    const char* name;
    int32_t group0, row0, group1, row1;
    int32_t kind;
  };
  const Case cases[] = {
      {"both chain in the current group", 2, 4, 2, 4, 0},
      {"one row outside the bits", 2, 4, 2, 5, 1},
      {"one row in another group", 2, 4, 3, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    self.GiveAttack(0, c.group0, c.row0);
    self.GiveAttack(1, c.group1, c.row1);
    self.SetAction(3, 0);
    self.SetFollowUps({{0, -1}});
    self.iAttackKind = -1;
    brain.StartAttackState(3, level.p);
    self.calls.clear();
    brain.Act();
    EXPECT_EQ(self.Attacks(), std::vector<int32_t>{c.kind});
  }
  // The first choice of an attack state keeps p[2].
  self.GiveAttack(0, 2, 4);
  self.GiveAttack(1, 2, 4);
  self.calls.clear();
  brain.StartAttackState(0, level.p);
  EXPECT_EQ(self.Attacks(), std::vector<int32_t>{1});
}

// The request has to be accepted first: a refused one stops the combo even with marker A set.
// After an accepted one the combo goes on with either marker, at chain step 1, or with no hit
// windows. At step 2 with a window and no marker it stops.
TEST_F(BrainAITest, ComboContinueAfterAFollowUp) {
  scope.lead = &target;
  Look(0.0f, 0.0f, 200.0f);
  self.GiveAttack(0);
  Level level;
  level.p[0] = 100;
  level.p[1] = 0;
  struct Case {
    const char* name;
    bool accepted;
    bool marker_a;
    bool marker_b;
    int32_t step;
    int32_t windows;
    bool continues;
  };
  const Case cases[] = {
      {"nothing queued", false, true, false, 0, 1, false},
      {"marker A", true, true, false, 5, 1, true},
      {"marker B", true, false, true, 5, 1, true},
      {"early in the chain", true, false, false, 1, 1, true},
      {"an attack that does not hit", true, false, false, 5, 0, true},
      {"later in the chain", true, false, false, 2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    self.SetAction(3, 0);
    self.SetFollowUps({{0, -1}}, c.windows);
    self.iAttackKind = -1;
    self.attack_answer = c.accepted;
    self.bAttackHit = c.marker_a ? 1 : 0;
    self.bPrevAttackHit = c.marker_b ? 1 : 0;
    self.iAttackChain = c.step;
    brain.StartAttackState(1, level.p);
    // The combo must be on before Act, so that a false afterwards is the work of the follow-up.
    ASSERT_TRUE(brain.GetComboContinue());
    brain.Act();
    EXPECT_EQ(brain.GetComboContinue(), c.continues);
  }
}

// ---------------------------------------------------------------- steps

TEST_F(BrainAITest, StepDirections) {
  const float yaw = 0.3f;
  const uint32_t seed = 777;
  CGameRandom probe;
  probe.SetSeed(seed);
  // Kind 4 takes a whole number of degrees from the first draw and ignores the yaw. The same seed
  // is set again after EnterRest, whose own draws would otherwise shift the sequence.
  const float absolute = static_cast<float>(probe.NextPositive() % 360) * 2.0f * kPi / 360.0f;
  struct Case {
    int kind;
    float angle;  // NAN: the zero vector
  };
  // Kinds 0 to 3 are quarter turns added to the yaw, kind 5 gives no direction, and a kind out of
  // range, such as 9, falls back to the yaw.
  const Case cases[] = {
      {0, yaw}, {1, yaw + kPi / 2.0f}, {2, yaw + kPi}, {3, yaw + 3.0f * kPi / 2.0f}, {4, absolute}, {5, NAN},
      {9, yaw}};
  for (const Case& c : cases) {
    self.calls.clear();
    self.SetYaw(yaw);
    brain.EnterRest();
    GetGameRandom()->SetSeed(seed);
    brain.EnterStep(c.kind);
    EXPECT_TRUE(brain.IsInState(CBrainAI::kStateStep)) << c.kind;
    EXPECT_EQ(self.Count(BrainOp::kDash), 1) << c.kind;
    const Float4& d = brain.GetStepDirection();
    // Yaw 0 faces along z, so x is the sine and z the cosine. The case is tested with isnan
    // because NAN does not compare equal even to itself.
    const float x = std::isnan(c.angle) ? 0.0f : std::sin(c.angle);
    const float z = std::isnan(c.angle) ? 0.0f : std::cos(c.angle);
    EXPECT_NEAR(d.x, x, 1e-5f) << c.kind;
    EXPECT_FLOAT_EQ(d.y, 0.0f);
    EXPECT_NEAR(d.z, z, 1e-5f) << c.kind;
    EXPECT_FLOAT_EQ(d.w, 0.0f);
  }
}

TEST_F(BrainAITest, StepAndEscapeMoveWhileTheirDashLasts) {
  scope.lead = &target;
  Look(300.0f, 0.0f, 400.0f);
  struct Case {
    const char* name;
    std::function<void()> enter;
    int action;
    Float4 direction;
  };
  const Case cases[] = {
      {"step", [&] { brain.EnterStep(1); }, 4, {1.0f, 0.0f, 0.0f, 0.0f}},
      {"escape", [&] { brain.StartEscape(); }, 5, {0.6f, 0.0f, 0.8f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    self.calls.clear();
    self.SetYaw(0.0f);
    c.enter();
    EXPECT_EQ(self.Count(BrainOp::kDash), 1);
    // A step lasts while the character is in action 4 and an escape while it is in action 5. Each
    // Act then repeats the move in the stored direction.
    self.SetAction(c.action, 0);
    brain.Act();
    brain.Act();
    ASSERT_EQ(self.Count(BrainOp::kMove), 2);
    EXPECT_NEAR(self.Of(BrainOp::kMove)[0].direction.x, c.direction.x, 1e-5f);
    EXPECT_NEAR(self.Of(BrainOp::kMove)[0].direction.z, c.direction.z, 1e-5f);
    EXPECT_FALSE(brain.IsInState(CBrainAI::kStateRest));
    // Leaving the dash ends the state at the next Act, which adds no further move.
    self.SetAction(0, 0);
    brain.Act();
    EXPECT_TRUE(brain.IsInState(CBrainAI::kStateRest));
    EXPECT_EQ(self.Count(BrainOp::kMove), 2);
  }
}

}  // namespace
