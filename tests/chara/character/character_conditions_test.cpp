// The condition kinds of the character's own state, the two gate-list
// layouts over records read from entries of the character package writer,
// and the attack's cancel window and lead on a body model of the null
// device.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "chara/chara_model_rig.h"
#include "chara/data/chara_data.h"
#include "chara/one_attack.h"
#include "support/chara_package_writer.h"
#include "system/name_hash.h"

namespace {

using namespace qv::test;

// Answers HasAttack (slot 130) from a chosen set of kinds and counts the
// questions; the part-table value (slot 173) is chosen too.
class ConditionCharacter : public CCharacter {
 public:
  // Bit n answers for attack kind n, so 1u << 3 makes only kind 3 available.
  uint32_t attack_kinds = 0;
  int has_attack_calls = 0;
  int32_t part_value = 0;

  // The five output pointers are left unwritten, so a test may rely only on the returned bool. The
  // range check comes before the shift because shifting a 32-bit value by a negative count or by
  // 32 and more is undefined.
  bool HasAttack(int kind, int32_t*, int32_t*, int32_t*, int32_t*, float*) override {
    ++has_attack_calls;
    return kind >= 0 && kind < 32 && (attack_kinds & (1u << kind)) != 0;
  }
  int32_t GetPartTableValueA() override { return part_value; }
};

// A layout-A gate: conditions, first id, kind, whose, value, mode (the
// last-id word is the reader's end link and left 0 here).
std::vector<int32_t> GateA(int32_t c1, int32_t c2, int32_t first, int32_t kind, int32_t whose, int32_t value,
                           int32_t mode) {
  // Nine words in record order; the zeros at index 3 and at the end are the last-id word and a
  // trailing word that no test sets.
  return {c1, c2, first, 0, kind, whose, value, mode, 0};
}

// ----------------------------------------------------------- conditions

TEST(CharacterConditionTest, ConditionKindsOfTheOwnState) {
  struct Case {
    const char* what;
    // A plain function pointer, so the setters in the table must be lambdas without captures.
    void (*set)(ConditionCharacter&);
    std::vector<int32_t> holding, failing;
  };
  const auto none = [](ConditionCharacter&) {};
  // The hit point rows sit on both sides of each limit: of 100, kind 9 holds at 75 and fails at
  // 74.9, kind 11 fails at 50 and holds at 49.9, kind 12 fails at 25 and holds at 24.9. Kinds 16
  // to 20 want a high roll and 21 to 25 a low one: at 35 the first group holds up to 18 and the
  // second from 24, while at 0 the first fails entirely and the second holds entirely.
  const Case cases[] = {
      {"outside 0..25 and kind 0", none, {0, 26, 100, -1, 1, 7}, {2, 3, 6, 13, 14, 15}},
      {"roll 35",
       [](ConditionCharacter& c) { c.iAttackRoll = 35; },
       {16, 17, 18, 24, 25},
       {19, 20, 21, 22, 23}},
      {"roll 0",
       [](ConditionCharacter& c) { c.iAttackRoll = 0; },
       {21, 22, 23, 24, 25},
       {16, 17, 18, 19, 20}},
      {"hp 100 of 100", [](ConditionCharacter& c) { c.fHp = 100; }, {8, 9}, {10, 11, 12}},
      {"hp 75", [](ConditionCharacter& c) { c.fHp = 75; }, {9}, {8, 10, 11, 12}},
      {"hp 74.9", [](ConditionCharacter& c) { c.fHp = 74.9f; }, {10}, {9, 11, 12}},
      {"hp 50", [](ConditionCharacter& c) { c.fHp = 50; }, {10}, {11, 12}},
      {"hp 49.9", [](ConditionCharacter& c) { c.fHp = 49.9f; }, {10, 11}, {12}},
      {"hp 25", [](ConditionCharacter& c) { c.fHp = 25; }, {10, 11}, {12}},
      {"hp 24.9", [](ConditionCharacter& c) { c.fHp = 24.9f; }, {10, 11, 12}, {8, 9}},
      {"charge fired on input 1", [](ConditionCharacter& c) { c.bChargeFired[1] = 1; }, {3, 4, 5, 6}, {7}},
      {"attack input held", [](ConditionCharacter& c) { c.fHoldStep[0] = 0.5f; }, {13}, {}},
      {"hit in the action", [](ConditionCharacter& c) { c.bHitInAction = 1; }, {14}, {}},
      {"in an attack, kind 3 available",
       [](ConditionCharacter& c) {
         // Action 3 is the attack state. In it kinds 1 and 2 give opposite answers to whether a
         // follow-up attack exists: with bit 3 set kind 1 holds, with only bit 4 set kind 2 does,
         // so attack kind 4 is not among those they count.
         c.iAction = 3;
         c.attack_kinds = 1u << 3;
       },
       {1},
       {2}},
      {"in an attack, only kind 4 available",
       [](ConditionCharacter& c) {
         c.iAction = 3;
         c.attack_kinds = 1u << 4;
       },
       {2},
       {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConditionCharacter ch;
    ch.fMaxHp = 100;
    // Set before the case's own setter runs, so that a row about hit points can overwrite it.
    ch.fHp = 60;
    c.set(ch);
    for (int32_t kind : c.holding) EXPECT_TRUE(ch.TestCondition(kind)) << kind;
    for (int32_t kind : c.failing) EXPECT_FALSE(ch.TestCondition(kind)) << kind;
  }
}

// Kind 15 looks through pPrevAttackCell at the cell's first word. Without a cell it fails, which
// is why the kind could stand among the failing ones of a fresh character.
TEST(CharacterConditionTest, ThePreviousAttackCellsKind) {
  struct Case {
    int32_t kind;
    bool holds;
  };
  // 1 and 4 lie directly outside the accepted 2 and 3, and 16 directly above the accepted 15.
  const Case cases[] = {{2, true}, {3, true}, {10, true}, {15, true}, {1, false}, {4, false}, {16, false}};
  ConditionCharacter ch;
  EXPECT_FALSE(ch.TestCondition(15)) << "no previous cell";
  AttackCell cell{};
  // The character only points at the local cell, so each change of words[0] in the loop is seen by
  // the next call.
  ch.pPrevAttackCell = &cell;
  for (const Case& c : cases) {
    cell.words[0] = c.kind;
    EXPECT_EQ(ch.TestCondition(15), c.holds) << c.kind;
  }
}

// Both words must hold, and the second is not evaluated once the first fails. The number of
// HasAttack calls makes that order visible, since a result of false alone would not tell which
// word failed.
TEST(CharacterConditionTest, EntryConditionsStopAtTheFirstFailure) {
  struct Case {
    const char* what;
    float hp;
    int32_t words[2];
    uint32_t attack_kinds;
    bool holds;
    int questions;  // HasAttack asked by kinds 1 and 2
  };
  // With {8, 1} and bit 2 set, kind 8 asks nothing and kind 1 asks for attack kinds 0, 1 and 2,
  // stopping at the hit: three questions. With {0, 2} and bit 0 set, kind 2 finds an attack at its
  // first question and fails. With {7, 2}, kind 2 would have asked, so zero questions show it was
  // never reached.
  const Case cases[] = {
      {"(8, 12) at full hit points", 100, {8, 12}, 0, false, 0},
      {"(8, 12) below a quarter", 10, {8, 12}, 0, false, 0},
      {"a failing first kind leaves the second untested", 100, {7, 2}, 0, false, 0},
      {"both hold", 100, {8, 1}, 1u << 2, true, 3},
      {"the second fails", 100, {0, 2}, 1u << 0, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConditionCharacter ch;
    ch.fMaxHp = 100;
    ch.fHp = c.hp;
    // Puts the character in an attack, where kinds 1 and 2 go to HasAttack for their answer.
    ch.iAction = 3;
    ch.attack_kinds = c.attack_kinds;
    ch.bChargeFired[0] = 1;  // kind 7 fails
    EXPECT_EQ(ch.TestEntryConditions(c.words), c.holds);
    EXPECT_EQ(ch.has_attack_calls, c.questions);
  }
}

// ---------------------------------------------------------------- gates

TEST(CharacterGateTest, CompareModes) {
  struct Case {
    int32_t mode, value, x;
    bool holds;
  };
  // Mode 0 asks for equality; the other modes tried, -1 and 2 included, behave like mode 1 and ask
  // for a difference.
  const Case cases[] = {{0, 7, 7, true}, {0, 7, 8, false}, {1, 7, 7, false},
                        {1, 7, 8, true}, {2, 7, 8, true},  {-1, 7, 8, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(CompareGateValue(c.mode, c.value, c.x), c.holds) << c.mode << " " << c.value << " " << c.x;
  }
}

// The braces are whose, value and mode. Whose 0 reads the character itself, 2 passes without a
// comparison, and both 1 and the unlisted 7 read the other character. A side that has nothing to
// compare lets the gate pass instead of blocking it.
TEST(CharacterGateTest, GateValuesOfEitherCharacter) {
  ConditionCharacter self;
  self.iCharaId = 3;
  self.uNameHash = HashName("n03");
  self.part_value = 41;
  ConditionCharacter other;
  other.iCharaId = 9;
  other.uNameHash = HashName("g09");
  // Gate values are signed words, so the hash is cast to fit the same field as an id.
  const auto hash = [](const char* name) { return static_cast<int32_t>(HashName(name)); };
  struct Case {
    const char* what;
    int32_t kind;
    CCharacter::GateValue value;
    CCharacter* other;
    bool holds;
  };
  // Own id 3 and other id 9 differ so that a read of the wrong side shows: whose 7 with value 3
  // would pass on the own id, and fails because 9 is compared. The other's part value is 0, which
  // passes against 40 although the two are unequal.
  const Case cases[] = {
      {"own id equal", 0, {0, 3, 0}, nullptr, true},
      {"own id differs", 0, {0, 4, 0}, nullptr, false},
      {"own id, mode different", 0, {0, 4, 1}, nullptr, true},
      {"other's id", 0, {1, 9, 0}, &other, true},
      {"other's id differs", 0, {1, 3, 0}, &other, false},
      {"no other character passes", 0, {1, 3, 0}, nullptr, true},
      {"whose 2 passes", 0, {2, 4, 0}, &other, true},
      {"an unknown whose reads the other", 0, {7, 3, 0}, &other, false},
      {"own name hash", 2, {0, hash("n03"), 0}, nullptr, true},
      {"own name hash differs", 2, {0, hash("n04"), 0}, nullptr, false},
      {"other's name hash", 2, {1, hash("g09"), 0}, &other, true},
      {"own part-table value", 3, {0, 41, 0}, nullptr, true},
      {"own part-table value differs", 3, {0, 40, 0}, nullptr, false},
      {"other's part-table value 0 passes", 3, {1, 40, 0}, &other, true},
      {"kind 1 passes", 1, {0, 99, 0}, nullptr, true},
      {"kind 4 passes", 4, {0, 99, 0}, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(self.TestGateValue(c.kind, c.value, c.other), c.holds);
  }
  ConditionCharacter unnamed;  // id 0: nothing to compare
  EXPECT_TRUE(unnamed.TestGateValue(0, {0, 5, 0}, nullptr));
}

// A value gate covers the ids from its first id up to and including the first id of the next
// kind-4 gate, or without end if none follows. A kind-4 gate covers its own id alone. An id passes
// only if each gate covering it holds in its conditions and, for value gates, in its value.
TEST(CharacterGateTest, GatesCoverIdRangesOfTheAttackRecord) {
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> gates;
    float hp;
    std::vector<int32_t> passing, blocked;
  };
  // With gates at 2 (needs id 7, the character has 3) and 6 (kind 4), ids 2 and 6 are blocked
  // while 1 and 7 pass. In the last row ids 1 and 3 meet only the gate that wants 3; ids 4 and 8
  // also meet the one that wants 9 and are blocked.
  const Case cases[] = {
      {"no gates", {}, 100, {0, 5, 1000}, {}},
      {"no kind-4 gate after it: open to the top", {GateA(0, 0, 5, 0, 0, 7, 0)}, 100, {0, 4}, {5, 6, 1000}},
      {"ends at the next kind-4 gate's first id",
       {GateA(0, 0, 2, 0, 0, 7, 0), GateA(0, 0, 6, 4, 0, 0, 0)},
       100,
       {1, 7},
       {2, 6}},
      {"a kind-4 gate whose conditions fail blocks its ids",
       {GateA(0, 0, 2, 0, 0, 3, 0), GateA(8, 0, 6, 4, 0, 0, 0)},
       50,
       {1, 2, 5, 7},
       {6}},
      {"a kind-4 gate whose conditions hold passes", {GateA(8, 0, 6, 4, 0, 0, 0)}, 100, {6}, {}},
      {"a value gate's conditions fail", {GateA(0, 12, 3, 0, 2, 0, 0)}, 100, {2}, {3, 50}},
      {"every covering gate must hold",
       {GateA(0, 0, 1, 0, 0, 3, 0), GateA(0, 0, 4, 0, 0, 9, 0)},
       100,
       {1, 3},
       {4, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Kept in a local because the character is handed a pointer to its record in the loops below.
    OneAttack attack({}, {}, {}, c.gates);
    ConditionCharacter ch;
    ch.iCharaId = 3;
    ch.fMaxHp = 100;
    ch.fHp = c.hp;
    for (int32_t id : c.passing) EXPECT_TRUE(ch.TestGates(attack.record(), id, nullptr)) << id;
    for (int32_t id : c.blocked) EXPECT_FALSE(ch.TestGates(attack.record(), id, nullptr)) << id;
  }
  ConditionCharacter ch;
  // Without a record there are no gates, so the id passes.
  EXPECT_TRUE(ch.TestGates(nullptr, 3, nullptr));
}

TEST(CharacterGateTest, AnAttackRecordsGatesAskTheStruckCharacter) {
  // Ids from 0 reach only character 9; another character or none given
  // decides as the value test says.
  OneAttack attack({}, {}, {}, {GateA(0, 0, 0, 0, 1, 9, 0)});
  // The owner keeps its default id, so the differing answers below can come only from the struck
  // character.
  ConditionCharacter owner, nine, five;
  nine.iCharaId = 9;
  five.iCharaId = 5;
  EXPECT_TRUE(owner.TestGates(attack.record(), 4, &nine));
  EXPECT_FALSE(owner.TestGates(attack.record(), 4, &five));
  EXPECT_TRUE(owner.TestGates(attack.record(), 4, nullptr));
  // The casts' attack check asks through the registered hooks.
  const CharacterHooks* hooks = CharaCharacterHooks();
  // This hook takes the owner, the record, the id and the struck character, and its answer matches
  // TestGates for both nine and five.
  EXPECT_TRUE(hooks->run_action_timeline(&owner, attack.record(), 4, &nine));
  EXPECT_FALSE(hooks->run_action_timeline(&owner, attack.record(), 4, &five));
}

TEST(CharacterGateTest, TimelineGatesWithoutConditions) {
  // Layout B: first id, last id, kind, whose, value, mode.
  MotionSetPlan plan;
  // None of the records carries condition words, and the last-id word is left 0: the ranges follow
  // from the order of the first ids and from the kind-4 record at 9.
  plan.timelines[0].arrays[18].records = {{4, 0, 0, 0, 7, 0}, {9, 0, 4, 0, 0, 0}, {12, 0, 2, 0, 5, 1}};
  const std::vector<uint8_t> bytes = BuildMotionSetEntry(plan);
  DataCursor cursor = MakeDataCursor(bytes.data(), static_cast<int64_t>(bytes.size()));
  int32_t version = 0;
  // The version is the first four bytes and must be taken off the cursor before ReadMotionSet,
  // which receives it as an argument and continues from there.
  ASSERT_TRUE(CopyAndAdvance(&version, &cursor, 4));
  auto set = std::make_unique<MotionSet>();
  ASSERT_TRUE(ReadMotionSet(version, &cursor, set.get()));
  const TimelineRecord* timeline = &set->timelines[0];

  ConditionCharacter ch;
  ch.iCharaId = 3;
  ch.uNameHash = 5;
  struct Case {
    int32_t id;
    bool holds;
  };
  // 4..9 need id 7; 9 alone is the kind-4 gate; from 12 on the name must
  // differ from 5.
  const Case cases[] = {{3, true}, {4, false}, {9, false}, {10, true}, {12, false}, {400, false}};
  for (const Case& c : cases) EXPECT_EQ(ch.TestGatesB(timeline, c.id), c.holds) << c.id;
  // Id 7 satisfies the gate from 4, and name hash 6 differs from 5 as the mode 1 gate from 12
  // demands, so the ids blocked before now pass.
  ch.iCharaId = 7;
  ch.uNameHash = 6;
  for (int32_t id : {4, 9, 12, 400}) EXPECT_TRUE(ch.TestGatesB(timeline, id)) << id;
  EXPECT_TRUE(ch.TestGatesB(nullptr, 4));
}

// -------------------------------------------------------- cancel windows

class CancelWindowTest : public CharaModelTest {
 protected:
  void SetUp() override {
    CharaModelTest::SetUp();
    box_ = BuildModel(SkinnedBoxPlan());
    MotionPlan plan;
    plan.frameCount = 30;
    plan.floatKeys = true;
    plan.tracks.resize(1);
    plan.tracks[0].name = HashName("tip");
    // A linear ramp in which the key value equals the frame number, from 0 to 30.
    plan.tracks[0].channels[0] = {{0, 0.0f}, {30, 30.0f}};
    motion_ = BuildMotion(plan);
  }

  // A character in an attack whose body plays the 30-frame motion once,
  // standing at `frame`.
  ConditionCharacter& Attacking(const OneAttack& attack, float frame) {
    ConditionCharacter& c = Make<ConditionCharacter>();
    GiveBody(c, box_);
    // The body's own playback position and fMotionFrame are separate; both start at the given
    // frame, and a test may then move one of them alone.
    c.SetMotionOnEntry(kBody, motion_, false, 0.0f, -1.0f, 1.0f, 0.0f, frame, 0);
    c.pCurMotion = motion_;
    // Points into the caller's attack, which must therefore outlive each later question to the
    // character.
    c.pActionData = attack.record();
    c.iAction = 3;
    c.iCharaId = 3;
    c.fMaxHp = 100;
    // Half of the hit points makes condition kind 8 fail, and id 3 above makes a gate that wants
    // 99 fail.
    c.fHp = 50;
    c.fMotionFrame = frame;
    return c;
  }

  // A cancel entry: conditions, gate id, cancel start and end, recovery.
  static std::vector<int32_t> Cancel(int32_t c1, int32_t gate, int32_t start, int32_t recovery) {
    // The second condition stays 0, which holds, and the cancel end lies 4 after the start.
    return {c1, 0, gate, start, start + 4, recovery, 0, 0, 0};
  }

  CRmd* box_ = nullptr;
  CRmo* motion_ = nullptr;
};

// Recovery is stored in units of two motion frames: 6 opens the window at frame 12, so 11 is still
// closed. A negative recovery names no frame and opens the window at the end of the motion
// instead.
TEST_F(CancelWindowTest, RecoveryFrameOrTheMotionsEnd) {
  struct Case {
    const char* what;
    int32_t recovery;
    float frame;  // the body's and fMotionFrame
    bool open;
  };
  const Case cases[] = {
      {"before the doubled recovery frame", 6, 11.0f, false},
      {"at the doubled recovery frame", 6, 12.0f, true},
      {"negative recovery, motion running", -1, 20.0f, false},
      {"negative recovery, motion finished", -1, 29.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneAttack attack({Cancel(0, 0, 2, c.recovery)});
    ConditionCharacter& ch = Attacking(attack, c.frame);
    EXPECT_EQ(ch.IsInCancelWindow(), c.open);
  }
  // A negative recovery holds once fMotionFrame reaches the body motion's
  // end frame, while the body itself has not finished.
  OneAttack attack({Cancel(0, 0, 2, -1)});
  ConditionCharacter& ch = Attacking(attack, 10.0f);
  const float end = ch.GetModel(kBody)->GetEndFrame(0);
  // Makes sure that a body standing at frame 10 is short of its end, otherwise the finished body
  // would open the window by itself.
  ASSERT_GT(end, 12.0f);
  ch.fMotionFrame = end;
  EXPECT_TRUE(ch.IsInCancelWindow());
}

TEST_F(CancelWindowTest, OnlyGatedEntriesOfARunningAttackCount) {
  // The entry's conditions (kind 8: full hit points) are not asked here;
  // its gate is.
  OneAttack gated({Cancel(8, 5, 2, 6)}, {}, {}, {GateA(0, 0, 5, 0, 0, 99, 0)});
  ConditionCharacter& blocked = Attacking(gated, 20.0f);
  EXPECT_FALSE(blocked.IsInCancelWindow());
  // Gate id 4 lies below the gate's first id, so nothing covers it, and the failing condition 8
  // does not matter.
  OneAttack open({Cancel(8, 4, 2, 6)}, {}, {}, {GateA(0, 0, 5, 0, 0, 99, 0)});
  ConditionCharacter& ch = Attacking(open, 20.0f);
  EXPECT_TRUE(ch.IsInCancelWindow());
  ch.iAction = 2;
  EXPECT_FALSE(ch.IsInCancelWindow()) << "not in an attack";
  // Back in the attack, so that only the missing data decides the next answer.
  ch.iAction = 3;
  ch.pActionData = nullptr;
  EXPECT_FALSE(ch.IsInCancelWindow()) << "no attack data";
}

// Unlike the window, the lead does ask an entry's conditions besides its gate, and the first entry
// that passes both supplies the value; -1 means that none did.
TEST_F(CancelWindowTest, CancelLeadOfTheFirstCountingEntry) {
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> cancels;
    float lead;  // -2: the body's end frame minus 6
  };
  // For start 3 and recovery 10 the lead is 20 - 6 = 14. The entries passed over would have given
  // 12 - 4 = 8 and 12 - 2 = 10, so 14 also proves which entry was used.
  const Case cases[] = {
      {"recovery x 2 minus start x 2", {Cancel(0, 0, 3, 10)}, 14.0f},
      {"entries whose conditions fail are passed over", {Cancel(8, 0, 2, 6), Cancel(0, 0, 3, 10)}, 14.0f},
      {"entries whose gates fail are passed over", {Cancel(0, 5, 1, 6), Cancel(0, 0, 3, 10)}, 14.0f},
      {"negative recovery: the body motion's end", {Cancel(0, 0, 3, -1)}, -2.0f},
      {"no counting entry", {Cancel(8, 0, 3, 10)}, -1.0f},
      {"no entries", {}, -1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OneAttack attack(c.cancels, {}, {}, {GateA(0, 0, 5, 0, 0, 99, 0)});
    ConditionCharacter& ch = Attacking(attack, 0.0f);
    // The end frame is known only from the model at run time, so -2 marks the row; the 6 is the
    // doubled start frame 3.
    const float expected = c.lead == -2.0f ? ch.GetModel(kBody)->GetEndFrame(0) - 6.0f : c.lead;
    EXPECT_EQ(ch.GetCancelLead(), expected);
  }
  ConditionCharacter& none = Attacking(OneAttack({Cancel(0, 0, 3, 10)}, {}), 0.0f);
  // The temporary attack ended with the statement above, so the pointer is cleared before the
  // character is asked anything.
  none.pActionData = nullptr;
  EXPECT_EQ(none.GetCancelLead(), -1.0f);
}

}  // namespace
