// The script brain driving a character that records what it is asked
// (tests/stage/ai/brain_test_rig.h), over action tables built in memory or
// read by the character's loader from an "AI" chunk the package writer
// made: when it decides, what it picks (forced entries, use limits,
// chains, a frozen character, the conditions through the character's
// state), what each action type starts, when an action has ended, the
// escape roll and the think intervals.
#include "stage/ai/script_ai.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "chara/character/character.h"
#include "script_ai_test_rig.h"
#include "stage/ai/brain_test_rig.h"
#include "support/chara_package_writer.h"
#include "system/frame_time.h"
#include "system/random.h"

namespace {

using script_rig::Entry;
using script_rig::SetLevelWord;
using script_rig::Words;

// The level a test binds at unless it names another. The fixture's tables carry the same think
// times at every level, while the loaded table further down fills the record of this level alone.
constexpr int kLevel = 10;

// Marks the entry so that the decision after it takes the next entry in the table without
// weighing. The words come in by value, so the caller's copy stays unchained.
Words Chained(Words w) {
  w[kAiChain] = 1;
  return w;
}

// Stance 4 makes an entry that cannot qualify, and stance 8 one that qualifies only while the
// character is frozen.
Words WithStance(Words w, int32_t stance) {
  w[kAiStance] = stance;
  return w;
}

// Holds one brain, the character it drives and the target it finds. Each test gets a new fixture,
// but the loops inside a test share these objects, so a case must undo or overwrite what the one
// before it left: recorded calls, status bits, the bound table.
class ScriptAITest : public ::testing::Test {
 protected:
  // With the time scale at 1 an update of 0.5 moves the brain's timers by 0.5. The target stands
  // 200 away, inside the near limit of 350 set by the fixture's tables.
  void SetUp() override {
    GetGameRandom()->SetSeed(4242);
    SetGameTimeScale(1.0f);
    scope.lead = &target;
    target.SetAt(0.0f, 0.0f, 200.0f);
  }

  // A table with the limits 350, 650, 1000 and level records whose think
  // base times are 20 + word index (p[10] 30 .. p[19] 39).
  std::unique_ptr<AiRecord> Table(const std::vector<Words>& entries) {
    // The rig's function needs its full name here, because a plain Table would find this member
    // first.
    auto table = script_rig::Table(entries);
    table->head[0] = 350;
    table->head[1] = 650;
    table->head[2] = 1000;
    for (int level = 1; level <= kAiLevels; ++level) {
      for (int w = kAiThinkBase; w <= kAiThinkReactionModeTwo; ++w)
        SetLevelWord(table.get(), level, w, 20 + w);
    }
    return table;
  }

  // As the enemy binds its brain: reset, table with lock on near, clear,
  // adopt.
  void Bind(const AiRecord* table, int level = kLevel) {
    // The order matters. Reset drops the table, so it must come before the new one is set.
    // ClearState comes after, since it refills the use counters from the table and sets the think
    // interval to zero, which makes the first update decide at once.
    brain.Reset();
    brain.SetActionTable(table, level, true);
    brain.ClearState();
    self.SetBrain(&brain);
  }

  // The entry the next decision starts: perceive, then choose.
  int Choose() {
    // Perceive refreshes what the conditions and stances read, so a change made to the character
    // between two decisions counts in the next one. The target must have been selected before.
    brain.Perceive();
    brain.ChooseAction();
    // The index is used only while an entry is current. A decision that starts nothing is reported
    // as -1.
    return brain.GetCurrentEntry() != nullptr ? brain.GetCurrentIndex() : -1;
  }

  BrainTargetScope scope;
  BrainTestCharacter self{1};
  BrainTestCharacter target{0};
  CScriptAI brain;
};

// ----------------------------------------------------------- binding

TEST_F(ScriptAITest, BindingTakesLimitsLockRangeAndUsesAndTheFirstDecisionFallsOnTheFirstUpdate) {
  Words limited = Entry(1, kAiRest, 50);
  // Only the low 16 bits count: 0x50003 gives 3 uses. The second limit word is 0, so the entry is
  // not unlimited.
  limited[kAiUseLimit] = 0x50003;
  limited[kAiUseLimit2] = 0;
  auto table = Table({limited});
  brain.Reset();
  brain.SetActionTable(table.get(), kLevel, true);
  EXPECT_FLOAT_EQ(brain.GetBandLimit(CBrainAI::kNearLimit), 350.0f);
  EXPECT_FLOAT_EQ(brain.GetBandLimit(CBrainAI::kMidLimit), 650.0f);
  EXPECT_FLOAT_EQ(brain.GetBandLimit(CBrainAI::kFarLimit), 1000.0f);
  // The fixture sets just the limits 350, 650 and 1000 in the table's head. The outer and
  // perception limits are worked out by the brain.
  EXPECT_FLOAT_EQ(brain.GetBandLimit(CBrainAI::kOuterLimit), 2000.0f);
  EXPECT_FLOAT_EQ(brain.GetBandLimit(CBrainAI::kPerceptionLimit), 101000.0f);
  EXPECT_FLOAT_EQ(brain.GetLockRange(), 350.0f);
  EXPECT_EQ(brain.GetUsesLeft(0), 3);
  // No flags yet: the base of band 3 (p[13] = 33).
  EXPECT_GE(brain.GetThinkInterval(), 0.45f * 33.0f);
  EXPECT_LE(brain.GetThinkInterval(), 0.55f * 33.0f);
  brain.SetActionTable(table.get(), kLevel, false);
  // Bound without lock on near, the brain locks out to the mid limit instead of the near one.
  EXPECT_FLOAT_EQ(brain.GetLockRange(), 650.0f);

  brain.ClearState();
  // An interval of zero is already over at the first update, whatever its length, so the brain
  // does not idle through a first think time.
  EXPECT_EQ(brain.GetThinkInterval(), 0.0f);
  EXPECT_EQ(brain.GetCurrentEntry(), nullptr);
  self.SetBrain(&brain);
  brain.Update(0.5f);
  EXPECT_EQ(brain.GetCurrentEntry(), &table->entries[0]) << "decided on the first update";
  // The use is spent when the action starts: 3 before the update, 2 after it.
  EXPECT_EQ(brain.GetUsesLeft(0), 2);
  // The next interval was drawn before Perceive, from the cleared flags.
  EXPECT_GE(brain.GetThinkInterval(), 0.45f * 33.0f);
  EXPECT_LE(brain.GetThinkInterval(), 0.55f * 33.0f);
  // The target is near and within the lock range: held.
  EXPECT_EQ(self.Count(BrainOp::kSetTarget), 1);
}

TEST_F(ScriptAITest, WithoutATableOrOnAnotherVersionTheBrainOnlyRestsWaitsAndHoldsItsTarget) {
  struct Case {
    const char* name;
    int32_t version;  // 0: no table bound
    bool picks;
  };
  // Version 101 is the only one whose entries are used. The others must act just like a brain with
  // no table at all.
  for (const Case& c : {Case{"no table", 0, false}, Case{"version 100", 100, false},
                        Case{"version 102", 102, false}, Case{"version 101", 101, true}}) {
    SCOPED_TRACE(c.name);
    // The same character runs all four cases, so its recorded calls are emptied to keep the counts
    // below to one case.
    self.calls.clear();
    qv::test::AiEntryPlan plan;
    plan.version = c.version;
    plan.head = {350, 650, 1000};
    std::array<int32_t, 22> words{};
    for (int w = kAiThinkBase; w <= kAiThinkReactionModeTwo; ++w) words[w] = 20;
    plan.levels[kLevel] = words;
    plan.entries = {Entry(1, kAiAttack, 3), Entry(1, kAiKeepMid, 30)};
    const std::vector<uint8_t> chunk = qv::test::BuildAiEntry(plan);
    self.LoadRecord101(&self.aiRecord, chunk.data(), static_cast<int32_t>(chunk.size()));
    // For version 0 a chunk is built and loaded as well, but the brain gets a null table, which it
    // must accept.
    Bind(c.version == 0 ? nullptr : &self.aiRecord);
    EXPECT_EQ(brain.PickWeightedAction() >= 0, c.picks);
    std::set<int> states;
    // 600 updates of 0.5 make 300 units. With a think base of 20 an interval lasts 9 to 11 units,
    // so the good table gets many decisions in that time.
    for (int frame = 0; frame < 600; ++frame) {
      brain.Update(0.5f);
      states.insert(brain.GetState());
    }
    EXPECT_EQ(brain.GetTarget(), &target);
    // Which of the two entries comes up is left to the draw, so either an attack or a movement is
    // enough.
    if (c.picks) {
      EXPECT_GT(self.Count(BrainOp::kAttack) + self.Count(BrainOp::kMove), 0);
      continue;
    }
    // The sets must be equal, so both resting and waiting have to occur, and no other state may.
    EXPECT_EQ(states, (std::set<int>{CBrainAI::kStateRest, CBrainAI::kStateWait}));
    EXPECT_EQ(self.Count(BrainOp::kAttack), 0);
    EXPECT_EQ(self.Count(BrainOp::kMove), 0);
    EXPECT_EQ(self.Count(BrainOp::kDash), 0);
    EXPECT_GT(self.Count(BrainOp::kTurnToward), 0);
    EXPECT_EQ(brain.GetCurrentEntry(), nullptr);
  }
}

// ----------------------------------------------------------- the picks

TEST_F(ScriptAITest, PicksHonourForcedEntriesChainsAndAFrozenCharacter) {
  struct Case {
    const char* name;
    std::vector<Words> entries;
    int frozen_bit;  // set from decision `freeze_from` on; -1 never
    size_t freeze_from;
    std::vector<int> picks;  // of consecutive decisions
  };
  // In the first chain, entries 1 and 2 have weight 0 and can be reached only by following the
  // chain from 0. Entry 2 is not chained, so the next decision is weighed again and returns to 0.
  // In the frozen cases the first decision takes chained entry 0, but then the status bit is set,
  // so the link to 1 is dropped and entry 2 with stance 8 is picked.
  const std::vector<Case> cases = {
      {"a forced entry before any later one", {Entry(1000), Entry(-1), Entry(-1)}, -1, 0, {1, 1, 1}},
      {"a forced entry that does not qualify is passed over",
       {Entry(5), WithStance(Entry(-1), 4), Entry(0)},
       -1,
       0,
       {0, 0}},
      {"both limit words -1: never exhausted", {Entry(1, kAiRest, 0)}, -1, 0, std::vector<int>(40, 0)},
      {"a chain runs in table order, whatever the weights of its links",
       {Chained(Entry(1, kAiAttack, 1)), Chained(Entry(0, kAiAttack, 2)), Entry(0, kAiAttack, 3), Entry(0)},
       -1,
       0,
       {0, 1, 2, 0, 1, 2}},
      {"a chain stops at the last entry",
       {Chained(Entry(1, kAiAttack, 1)), Chained(Entry(0, kAiAttack, 2))},
       -1,
       0,
       {0, 1, 0, 1}},
      {"status bit 2: only stance 8, and the chain is not followed",
       {Chained(Entry(1)), Entry(0), WithStance(Entry(1), 8), WithStance(Entry(0), 8)},
       2,
       1,
       {0, 2, 2}},
      {"status bit 3: only stance 8, and the chain is not followed",
       {Chained(Entry(1)), Entry(0), WithStance(Entry(1), 8)},
       3,
       1,
       {0, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A bit left set by an earlier case would freeze the character from its first decision.
    self.SetStatus(2, false);
    self.SetStatus(3, false);
    auto table = Table(c.entries);
    Bind(table.get());
    // Choose does not look for a target, so it is done once here, after the bind has reset the
    // brain.
    brain.SelectTarget(0.5f);
    for (size_t i = 0; i < c.picks.size(); ++i) {
      // Set before the decision, as Choose perceives the character first. With freeze_from at 1
      // the first decision is still made unfrozen.
      if (c.frozen_bit >= 0) self.SetStatus(c.frozen_bit, i >= c.freeze_from);
      EXPECT_EQ(Choose(), c.picks[i]) << "decision " << i;
    }
  }
  self.SetStatus(2, false);
  self.SetStatus(3, false);
}

TEST_F(ScriptAITest, AnEntryWithUseLimit2IsChosenAtMostTwiceUntilTheNextClear) {
  Words twice = Entry(5, kAiRest, 0);
  twice[kAiUseLimit] = 2;
  twice[kAiUseLimit2] = 0;
  // The second entry has no limit, so there is something to choose once the first is used up.
  auto table = Table({twice, Entry(1, kAiRest, 0)});
  Bind(table.get());
  brain.SelectTarget(0.5f);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    int taken = 0;
    // Entry 0 has five times the weight of entry 1, so its two uses go early among the 100
    // decisions, and the rest must all fall to entry 1.
    for (int i = 0; i < 100; ++i) taken += Choose() == 0 ? 1 : 0;
    EXPECT_EQ(taken, 2);
    // Refills the counters while the table stays bound, so each round starts with two uses again.
    brain.ClearState();
  }
}

TEST_F(ScriptAITest, AChainedEntryThinksFourTimesAsFast) {
  auto table = Table({Chained(Entry(1, kAiRest, 1000)), Entry(0, kAiRest, 1000)});
  Bind(table.get());
  // An idle character would end the entry at once. Walking, together with a rest time of 1000,
  // keeps the entry running over the second update.
  self.SetAction(1, 0);
  brain.Update(0.5f);  // the first decision takes the chained entry
  ASSERT_EQ(brain.GetCurrentIndex(), 0);
  const float before = brain.GetThinkTimer();
  brain.Update(0.5f);
  // An update of 0.5 counts as 2.0 on the think timer while the current entry is chained. The
  // plain table below shows the normal step of 0.5.
  EXPECT_FLOAT_EQ(brain.GetThinkTimer() - before, 2.0f);

  auto plain = Table({Entry(1, kAiRest, 1000)});
  Bind(plain.get());
  brain.Update(0.5f);
  const float plain_before = brain.GetThinkTimer();
  brain.Update(0.5f);
  EXPECT_FLOAT_EQ(brain.GetThinkTimer() - plain_before, 0.5f);
}

// -------------------------------------------------- conditions in place

TEST_F(ScriptAITest, ConditionsReadTheCharacterAndItsTargetAtTheirBoundaries) {
  struct Case {
    const char* name;
    int32_t condition;
    std::function<void(BrainTestCharacter& self, BrainTestCharacter& target)> set;
    bool picked;
  };
  // The same boundaries as in the tests of the bare conditions, but set on the characters, so the
  // brain's own reading of health, hits, actions and times is covered as well.
  const std::vector<Case> cases = {
      {"hp 25 at 25", 3, [](auto& s, auto&) { s.fHp = 25.0f; }, true},
      {"hp 25 under", 3, [](auto& s, auto&) { s.fHp = 24.9f; }, false},
      {"hp 50 at 50", 4, [](auto& s, auto&) { s.fHp = 50.0f; }, true},
      {"hp 50 under", 4, [](auto& s, auto&) { s.fHp = 49.9f; }, false},
      {"hp 75 at 75", 5, [](auto& s, auto&) { s.fHp = 75.0f; }, true},
      {"hp 75 under", 5, [](auto& s, auto&) { s.fHp = 74.9f; }, false},
      {"full", 6, [](auto&, auto&) {}, true},
      {"not full", 6, [](auto& s, auto&) { s.fHp = 99.9f; }, false},
      {"below 75 at 75", 7, [](auto& s, auto&) { s.fHp = 75.0f; }, false},
      {"below 75", 7, [](auto& s, auto&) { s.fHp = 74.9f; }, true},
      {"below 50 at 50", 8, [](auto& s, auto&) { s.fHp = 50.0f; }, false},
      {"below 50", 8, [](auto& s, auto&) { s.fHp = 49.9f; }, true},
      {"below 25 at 25", 9, [](auto& s, auto&) { s.fHp = 25.0f; }, false},
      {"below 25", 9, [](auto& s, auto&) { s.fHp = 24.9f; }, true},
      {"2 hits", 10, [](auto& s, auto&) { s.iHitsTaken = 2; }, false},
      {"3 hits", 10, [](auto& s, auto&) { s.iHitsTaken = 3; }, true},
      {"4 hits", 11, [](auto& s, auto&) { s.iHitsTaken = 4; }, false},
      {"5 hits", 11, [](auto& s, auto&) { s.iHitsTaken = 5; }, true},
      {"9 hits", 12, [](auto& s, auto&) { s.iHitsTaken = 9; }, false},
      {"10 hits", 12, [](auto& s, auto&) { s.iHitsTaken = 10; }, true},
      {"target idle", 13, [](auto&, auto&) {}, false},
      {"target attacking", 13, [](auto&, auto& t) { t.SetAction(3, 0); }, true},
      // Near band, not in mode 2: the base is p[10] = 30.
      {"target attacking for the base time", 14,
       [](auto&, auto& t) {
         // The target is 200 away, so the limit is 30: an attack that has run 30.0 still counts as
         // fresh, one of 30.5 does not.
         t.SetAction(3, 0);
         t.fActionTime = 30.0f;
       },
       true},
      {"target attacking past the base time", 14,
       [](auto&, auto& t) {
         t.SetAction(3, 0);
         t.fActionTime = 30.5f;
       },
       false},
      {"target dashing a short while", 14, [](auto&, auto& t) { t.SetAction(4, 0); }, false},
      {"not in action 5", 17, [](auto& s, auto&) { s.SetAction(4, 0); }, false},
      {"in action 5", 17, [](auto& s, auto&) { s.SetAction(5, 1); }, true},
      {"visible", 18, [](auto&, auto&) {}, true},
      {"hidden", 18, [](auto& s, auto&) { s.bVisible = 0; }, false},
      {"visible: not hidden", 19, [](auto&, auto&) {}, false},
      {"hidden: not visible", 19, [](auto& s, auto&) { s.bVisible = 0; }, true},
      {"on the field 300 x 60", 20, [](auto& s, auto&) { s.fUnscaledTime = 18000.0f; }, false},
      {"on the field past 300 x 60", 20, [](auto& s, auto&) { s.fUnscaledTime = 18000.5f; }, true},
      {"condition 15", 15, [](auto&, auto&) {}, false},
      {"condition 16", 16, [](auto&, auto&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New characters for each case, so a changed health or hidden flag does not reach the next.
    // The scope is pointed at this case's target so that the brain selects it.
    BrainTestCharacter me{1};
    BrainTestCharacter lead{0};
    lead.SetAt(0.0f, 0.0f, 200.0f);
    scope.lead = &lead;
    Words w = Entry(1);
    // The second of the three condition words. The other two keep the rig's values, which let the
    // entry qualify, so this one decides.
    w[kAiCondition + 1] = c.condition;
    auto table = Table({w});
    brain.Reset();
    brain.SetActionTable(table.get(), kLevel, true);
    brain.ClearState();
    me.SetBrain(&brain);
    // After the bind but before the target is selected and perceived, because the pick works from
    // what Perceive gathered.
    c.set(me, lead);
    brain.SelectTarget(0.5f);
    brain.Perceive();
    // With a single entry the pick is either 0 or nothing, so it gives the condition's result
    // directly.
    EXPECT_EQ(brain.PickWeightedAction() == 0, c.picked);
  }
}

TEST_F(ScriptAITest, ActionTypesNeedTheirActionsToBeAllowed) {
  struct Case {
    int32_t type;
    int blocked_action;
    bool picked;
  };
  // A step needs action 4 and an escape action 5. Each is also tried with the other's action
  // blocked, to show that the two are not mixed up, and an attack does not depend on action 4.
  for (const Case& c : {Case{kAiStep, 4, false}, Case{kAiStep, 5, true}, Case{kAiEscape, 5, false},
                        Case{kAiEscape, 4, true}, Case{kAiAttack, 4, true}}) {
    SCOPED_TRACE(c.type);
    BrainTestCharacter me{1};
    me.can_start[c.blocked_action] = false;
    auto table = Table({Entry(1, c.type, 0)});
    brain.Reset();
    brain.SetActionTable(table.get(), kLevel, true);
    brain.ClearState();
    me.SetBrain(&brain);
    brain.SelectTarget(0.5f);
    brain.Perceive();
    EXPECT_EQ(brain.PickWeightedAction() == 0, c.picked);
  }
}

// -------------------------------------------------------- the actions

TEST_F(ScriptAITest, EachActionTypeStartsItsState) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t param;
    int state;
    float move_timer;  // -1: not set
    std::vector<int32_t> attacks;
    int dashes;
  };
  // The parameter is a time for the keep and rest types. For an attack it selects one: 1 starts 0
  // and 13 starts 22, the same as the strong attack, which ignores its own parameter of 3. With 0
  // the brain chooses, and 1 is the attack the character was given.
  const std::vector<Case> cases = {
      {"keep near", kAiKeepNear, 40, CBrainAI::kStateRangeNear, 40.0f, {}, 0},
      {"keep mid", kAiKeepMid, 41, CBrainAI::kStateRangeMid, 41.0f, {}, 0},
      {"keep far", kAiKeepFar, 42, CBrainAI::kStateRangeFar, 42.0f, {}, 0},
      {"keep outer", kAiKeepOuter, 43, CBrainAI::kStateRangeOuter, 43.0f, {}, 0},
      {"rest", kAiRest, 44, CBrainAI::kStateRest, 44.0f, {}, 0},
      {"strong attack", kAiStrongAttack, 3, CBrainAI::kStateAttack, -1.0f, {22}, 0},
      {"attack 1", kAiAttack, 1, CBrainAI::kStateAttack, -1.0f, {0}, 0},
      {"attack 13", kAiAttack, 13, CBrainAI::kStateAttack, -1.0f, {22}, 0},
      {"attack chosen", kAiAttack, 0, CBrainAI::kStateAttack, -1.0f, {1}, 0},
      {"step", kAiStep, 1, CBrainAI::kStateStep, -1.0f, {}, 1},
      {"escape", kAiEscape, 0, CBrainAI::kStateEscape, -1.0f, {}, 1},
      {"unknown type", 9, 0, CBrainAI::kStateWait, -1.0f, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    self.calls.clear();
    self.GiveAttack(1);
    auto table = Table({Entry(1, c.type, c.param)});
    Bind(table.get());
    brain.SelectTarget(0.5f);
    // Puts the brain in a known state first. An unknown type leaves that state alone, so its row
    // expects waiting.
    brain.EnterWait();
    // Starts the entry directly, without a pick, so neither weights nor conditions play a part.
    brain.StartAction(0);
    EXPECT_EQ(brain.GetState(), c.state);
    if (c.move_timer >= 0.0f) {
      EXPECT_FLOAT_EQ(brain.GetMoveTimer(), c.move_timer);
    }
    EXPECT_EQ(self.Attacks(), c.attacks);
    EXPECT_EQ(self.Count(BrainOp::kDash), c.dashes);
    EXPECT_EQ(brain.GetCurrentEntry(), &table->entries[0]);
    // Starting spends a use even on an unlimited entry: its counter goes from -1 to -2. Unlimited
    // entries are recognised by their limit words, so the falling counter does no harm.
    EXPECT_EQ(brain.GetUsesLeft(0), -2);
    // A step of kind 1: a quarter turn from the facing (yaw 0).
    if (c.type == kAiStep) {
      EXPECT_NEAR(brain.GetStepDirection().x, 1.0f, 1e-5f);
    }
  }
}

TEST_F(ScriptAITest, AttacksReadTheLevelRecordOfTheLevelKeptWithin1To100) {
  auto table = Table({Entry(1, kAiAttack, 1)});
  for (int level : {0, 1, 37, 100, 150}) {
    SCOPED_TRACE(level);
    Bind(table.get(), level);
    brain.SelectTarget(0.5f);
    brain.StartAction(0);
    const int kept = std::clamp(level, 1, 100);
    // The brain points into the bound table and does not hold a copy, so the table must outlive
    // the binding. Each word takes 4 bytes: level 37 starts 36 records in, level 0 is kept at 1
    // and starts at the beginning, and 150 is kept at 100.
    EXPECT_EQ(brain.GetAttackParams(), table->params + (kept - 1) * kAiLevelWords * 4);
  }
}

TEST_F(ScriptAITest, AMovementEntryWithParameterMinus1KeepsItsStateForOneThinkInterval) {
  auto table = Table({Entry(1, kAiKeepNear, -1)});
  Bind(table.get());
  self.SetAction(1, 0);  // walking: only the move timer ends the entry
  brain.Update(0.5f);
  // One start has been counted. The same counter shows the restart further down, when it leaves
  // -2.
  ASSERT_EQ(brain.GetUsesLeft(0), -2);
  const float interval = brain.GetThinkInterval();
  EXPECT_FLOAT_EQ(brain.GetMoveTimer(), interval);
  float elapsed = 0.0f;
  float restarted_at = -1.0f;
  // The time limit of three intervals ends the loop even if the entry is not restarted, and the
  // check after it then fails on the -1.
  while (elapsed < 3.0f * interval && restarted_at < 0.0f) {
    brain.Update(0.5f);
    elapsed += 0.5f;
    if (brain.GetUsesLeft(0) != -2) restarted_at = elapsed;
    if (restarted_at < 0.0f) {
      EXPECT_EQ(brain.GetState(), CBrainAI::kStateRangeNear) << elapsed;
    }
  }
  // The move timer has to run out before the entry counts as ended, so a decision that falls due
  // before that must leave it running.
  EXPECT_GT(restarted_at, interval);
  // Within the next interval (at most 0.55 of the near band's base p[10]).
  EXPECT_LE(restarted_at, interval + 0.55f * 30.0f + 0.5f);
}

// ---------------------------------------------------- when actions end

TEST_F(ScriptAITest, TheCurrentActionEndsByItsType) {
  struct Case {
    const char* name;
    int32_t type;
    int32_t param;
    int action, step;
    bool ended;
  };
  // Idle ends every type, even with 100 units left. Otherwise movement and rest go by their timer,
  // a step ends at step 2 of action 4 or on leaving that action, and an escape lasts as long as
  // action 5 does, whatever its step.
  const std::vector<Case> cases = {
      {"idle ends any", kAiKeepNear, 100, 0, 2, true},
      {"moving with time left", kAiKeepNear, 100, 1, 0, false},
      {"moving without time", kAiKeepOuter, 0, 1, 0, true},
      {"resting with time left", kAiRest, 100, 1, 0, false},
      {"resting past its time", kAiRest, -5, 1, 0, true},
      {"strong attack", kAiStrongAttack, 0, 3, 0, true},
      {"attack left", kAiAttack, 1, 1, 0, true},
      {"attack whose motion ended", kAiAttack, 1, 3, 0, true},
      {"step at 0", kAiStep, 0, 4, 0, false},
      {"step at 1", kAiStep, 0, 4, 1, false},
      {"step at 2", kAiStep, 0, 4, 2, true},
      {"step left", kAiStep, 0, 1, 0, true},
      {"escape running", kAiEscape, 0, 5, 3, false},
      {"escape over", kAiEscape, 0, 4, 0, true},
      {"unknown type", 12, 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto table = Table({Entry(1, c.type, c.param)});
    Bind(table.get());
    brain.SelectTarget(0.5f);
    brain.Perceive();
    // With no entry current there is nothing to wait for, so the brain must count as ready to
    // choose.
    EXPECT_TRUE(brain.HasActionEnded()) << "no current entry";
    brain.StartAction(0);
    // Set after the start, so that the case's action is the one being judged, whatever the start
    // did to the character.
    self.SetAction(c.action, c.step);
    EXPECT_EQ(brain.HasActionEnded(), c.ended);
  }
  // A hit reaction ends any action once perceived.
  auto table = Table({Entry(1, kAiKeepNear, 100)});
  Bind(table.get());
  brain.SelectTarget(0.5f);
  brain.StartAction(0);
  self.SetAction(6, 0);
  // The reaction is read from what was last perceived. Setting the action alone would not end the
  // entry, which still has 100 units left.
  brain.Perceive();
  EXPECT_TRUE(brain.HasActionEnded());
}

// ------------------------------------------------------------ escape

TEST_F(ScriptAITest, EscapeIsRolledAfter60UnitsAnd10UnitsSinceTheLastHit) {
  struct Case {
    const char* name;
    int32_t chance;
    float first_update;  // the escape timer before the decision
    float since_hit;
    bool dead;
    bool can_escape;
    bool escapes;
    bool rolled;  // the escape timer restarted
  };
  // Both limits are exclusive: a timer of exactly 60 or a hit exactly 10 units ago does not allow
  // a roll. A roll that fails restarts the timer too, as the row with chance 0 shows, while a
  // refusal before the roll leaves it running.
  const std::vector<Case> cases = {
      {"escapes", 100, 61.0f, 11.0f, false, true, true, true},
      {"chance 0", 0, 61.0f, 11.0f, false, true, false, true},
      {"timer at 60", 100, 60.0f, 11.0f, false, true, false, false},
      {"hit 10 units ago", 100, 61.0f, 10.0f, false, true, false, false},
      {"dead", 100, 61.0f, 11.0f, true, true, false, false},
      {"action 5 may not start", 100, 61.0f, 11.0f, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reused brain would bring its timer along from the case before, since Reset does not clear
    // it.
    CScriptAI fresh;  // the escape timer starts with the brain
    BrainTestCharacter me{1};
    // Action 6 is a hit reaction, the state from which the escape is rolled.
    me.SetAction(6, 0);
    me.fTimeSinceHit = c.since_hit;
    if (c.dead) me.fHp = 0.0f;
    me.can_start[5] = c.can_escape;
    auto table = Table({Entry(1, kAiRest, 0)});
    // Written to every level, so the chance holds whichever record the brain reads.
    for (int level = 1; level <= kAiLevels; ++level)
      SetLevelWord(table.get(), level, kAiEscapeChance, c.chance);
    fresh.Reset();
    fresh.SetActionTable(table.get(), kLevel, true);
    fresh.ClearState();
    me.SetBrain(&fresh);
    // One long update does both: it brings the escape timer from 0 to the case's value and, as the
    // think interval is still zero, makes the decision.
    fresh.Update(c.first_update);
    // The escape dash; the test character stays in its reaction, so the
    // escape state itself ends in the same update's Act.
    EXPECT_EQ(me.Count(BrainOp::kDash), c.escapes ? 1 : 0);
    EXPECT_EQ(fresh.GetCurrentEntry() == nullptr, c.escapes)
        << "an escape drops the entry, else one is picked";
    // The timer went up by 60 or more in this update, so a zero can only come from the restart at
    // a roll.
    EXPECT_EQ(fresh.GetEscapeTimer() == 0.0f, c.rolled);
  }
}

TEST_F(ScriptAITest, TheEscapeTimerRunsOnAcrossReset) {
  auto table = Table({Entry(1, kAiRest, 0)});
  Bind(table.get());
  // The character is not in a hit reaction, so no escape is rolled and the timer adds up: 20 and 5
  // make 25.
  brain.Update(20.0f);
  brain.Update(5.0f);
  EXPECT_FLOAT_EQ(brain.GetEscapeTimer(), 25.0f);
  // Reset forgets the table but keeps the timer, and so do the new binding and the clear after it.
  // Binding again therefore does not put off the next escape.
  brain.Reset();
  EXPECT_EQ(brain.GetActionTable(), nullptr);
  EXPECT_FLOAT_EQ(brain.GetEscapeTimer(), 25.0f);
  brain.SetActionTable(table.get(), kLevel, true);
  brain.ClearState();
  EXPECT_FLOAT_EQ(brain.GetEscapeTimer(), 25.0f);
}

// ------------------------------------------------------- think times

TEST_F(ScriptAITest, ThinkBaseTimesFollowTheBandModeAndReactionOfTheLastPerceive) {
  // The think times come from the level records, so a table without entries is enough here.
  auto table = Table({});
  Bind(table.get());
  struct Case {
    float distance;
    int mode;
    int action;
    float base;
  };
  // The distances fall one in each band: under 350, 650, 1000 and 2000. Mode 2 moves the base up
  // by four words. In a hit reaction, action 6, the distance no longer matters: 200 and 1500 both
  // give 38.
  const Case cases[] = {
      {200.0f, 1, 0, 30.0f},
      {500.0f, 1, 0, 31.0f},
      {800.0f, 1, 0, 32.0f},
      {1500.0f, 1, 0, 33.0f},
      {200.0f, 2, 0, 34.0f},
      {500.0f, 2, 0, 35.0f},
      {800.0f, 2, 0, 36.0f},
      {1500.0f, 2, 0, 37.0f},
      {200.0f, 1, 6, 38.0f},
      {1500.0f, 1, 6, 38.0f},
      {500.0f, 2, 6, 39.0f},
      // Beyond the outer limit (2000) no band flag is set: band 3's base.
      {5000.0f, 1, 0, 33.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    target.SetAt(0.0f, 0.0f, c.distance);
    self.iMode = c.mode;
    self.SetAction(c.action, 0);
    // The base follows what was last perceived, so both calls are needed after the distance, mode
    // and action have changed.
    brain.SelectTarget(0.5f);
    brain.Perceive();
    EXPECT_EQ(brain.CurrentThinkBase(), c.base);
    for (int i = 0; i < 200; ++i) {
      const float interval = NewThinkInterval(brain.CurrentThinkBase());
      // For base 30 this is 13.5 to 16.5, with a little room for float rounding.
      ASSERT_GE(interval, 0.45f * c.base * 0.9999f);
      ASSERT_LE(interval, 0.55f * c.base * 1.0001f);
    }
  }
}

}  // namespace
