// Motion selection: the set lookup by model kind, the steps without a
// motion, the blend and start rules of the idle, damage and run steps, the
// motion queries, the camera motion handed to the manager, the root and
// start offsets, the motion frame jump, and ids and indices that name
// nothing. Motion sets are filled in memory; the motions are the motion
// writer's, on the null device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>
#include <vector>

#include "cast/model_instance.h"
#include "chara/chara_model_rig.h"
#include "chara/data/action_motions.h"
#include "system/name_hash.h"

namespace {

using qv::test::MotionPlan;

// Model entries of a character, used both to load a model and to look it up. They differ from the
// motion groups, where the body is 0, the hair 1 and the parts start at 2.
constexpr int kHair = 0;
constexpr int kHead = 1;
constexpr int kPartA = 5;
constexpr int kPartB = 6;
constexpr float kPi = std::numbers::pi_v<float>;

// Every character of a test uses the one box model built in SetUp, so a change to that model, such
// as its root matrix, reaches all of them.
class CharacterMotionTest : public CharaModelTest {
 protected:
  void SetUp() override {
    CharaModelTest::SetUp();
    box_ = BuildModel(qv::test::SkinnedBoxPlan());
  }

  // A reset character with one model in each of the entries, its data
  // bound and appeared.
  CCharacter& Ready(std::initializer_list<int> entries = {kBody}) {
    CCharacter& c = Make();
    // The models of each entry are counted before loading, because SetupModels needs the counts
    // and LoadModel then fills the entries named here.
    int counts[CCharacter::kPartSlots] = {};
    for (int e : entries) counts[e] = 1;
    c.SetupModels(CCharacter::kPartSlots, nullptr, 0, counts);
    for (int e : entries) {
      CastModelParams params;
      params.Init();
      params.entry = e;
      params.model = box_;
      c.LoadModel(params);
    }
    c.BindData();
    // The flag is set directly instead of calling Appear, which would start a motion itself.
    // Without the flag SetMotion does nothing.
    c.bAppeared = 1;
    return c;
  }

  // The motion entry of the id: the body motion at `body`, the other
  // groups none.
  static MotionEntry& Row(MotionSet& set, int id, int32_t body, float start = 0.0f, float blend = 0.0f) {
    // The entry is returned so that a test can add to it, for instance group 7 for a camera motion
    // or the visibility bits. The -1 in fLoopStart means that no end frame is given.
    MotionEntry& e = set.entries[id];
    e.iGroupMotion[0] = body;
    e.fStartFrame = start;
    e.fLoopStart = -1.0f;
    e.fSpeed = 1.0f;
    e.fBlendFrames = blend;
    return e;
  }

  static CRmo* BodyMotion(CCharacter& c) { return c.GetModel(kBody)->GetTrackMotion(0); }

  CRmd* box_ = nullptr;
};

// ------------------------------------------------------------ set lookup

TEST_F(CharacterMotionTest, EachKindComesFromTheFirstSetThatHasIt) {
  // Each motion group is looked up on its own, in the order own set, first extra set, second extra
  // set. One motion can therefore mix indices from three sets, while the remaining words, the
  // timeline and the motion objects follow the set that supplied the body.
  CCharacter& c = Ready({kHair, kHead, kBody});
  c.iExtraMotionSetCount = 2;
  c.motionSet.entries[0].iGroupMotion[1] = 3;           // hair: the own set
  c.extraMotionSets[0].entries[0].iGroupMotion[2] = 6;  // part 0: the first extra set
  c.extraMotionSets[1].entries[0].iGroupMotion[2] = 4;
  MotionEntry& e = Row(c.extraMotionSets[1], 0, 5, 4.0f);  // body: the second extra set only
  // This hair index is never used, because the own set already names one.
  e.iGroupMotion[1] = 7;
  e.uVisibility = 1u << 1;
  e.iExtra[1] = 77;
  CRmo* body = BuildTipRamp();
  CRmo* hair = BuildTipRamp();
  CRmo* own_hair = BuildTipRamp();
  // The places are set, group, index, where set 0 is the own set and 1 and 2 are the extra sets.
  c.pModelMotions[2][0][5] = body;
  // The hair's index is the own set's; its motion object is taken from
  // the set that holds the body motion.
  c.pModelMotions[2][1][3] = hair;
  c.pModelMotions[0][1][3] = own_hair;
  // Hidden beforehand, so that being visible afterwards can just come from bit 1 of the entry's
  // visibility word, the bit of the hair group.
  c.GetModel(kHair)->SetVisible(0);

  c.SetMotion(0, 0, false, nullptr);
  // Words 0 to 7 hold the index chosen for each group: body 5 from the second extra set, hair 3
  // from the own set and part 0's 6 from the first extra set. Groups that no set names stay at -1.
  const int32_t words[] = {5, 3, 6, -1, -1, -1, -1, -1};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(c.vCurMotionEntry[k], words[k]) << "kind " << k;
  // Word 8 is the visibility and word 14 the second extra word, both copied from the entry that
  // gave the body motion.
  EXPECT_EQ(c.vCurMotionEntry[8], 1 << 1);
  EXPECT_EQ(c.vCurMotionEntry[14], 77);
  EXPECT_EQ(BodyMotion(c), body);
  EXPECT_EQ(c.GetModel(kHair)->GetTrackMotion(0), hair);
  EXPECT_TRUE(c.GetModel(kHair)->IsVisible());
  EXPECT_EQ(c.pCurMotion, body);
  EXPECT_EQ(c.pCurTimeline, &c.extraMotionSets[1].timelines[0]);
  EXPECT_EQ(c.iCurMotionId, 0);
  EXPECT_EQ(c.fMotionFrame, 4.0f);
  // The previous frame is put one frame behind the start, 3 for a start at 4.
  EXPECT_EQ(c.fPrevMotionFrame, 3.0f);
}

TEST_F(CharacterMotionTest, TheBodyMotionOfTheFirstSetThatHasIt) {
  struct Case {
    const char* what;
    int32_t own, extra0, extra1;  // body index of motion 1 per set (-1 none)
    int expected_set;             // -1: no motion
  };
  const Case cases[] = {
      {"the own set first", 2, 3, 4, 0},
      {"the first extra set", -1, 3, 4, 1},
      {"the second extra set", -1, -1, 4, 2},
      {"none has it", -1, -1, -1, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter& c = Ready();
    c.iExtraMotionSetCount = 2;
    MotionSet* sets[] = {&c.motionSet, &c.extraMotionSets[0], &c.extraMotionSets[1]};
    const int32_t index[] = {k.own, k.extra0, k.extra1};
    CRmo* motions[3] = {};
    for (int s = 0; s < 3; ++s) {
      // A set without the motion keeps the entry it has after the reset, which names none.
      if (index[s] < 0) continue;
      Row(*sets[s], 1, index[s]);
      motions[s] = BuildTipRamp();
      c.pModelMotions[s][0][index[s]] = motions[s];
    }
    CRmo* before = BuildTipRamp();
    // A motion is already playing, so the case in which no set has the motion can show that the
    // body goes on with the old one.
    c.SetMotionOnEntry(kBody, before, true, 0.0f, -1.0f, 1.0f, 0.0f, -1.0f, 0);
    c.SetMotion(0, 1, false, nullptr);
    EXPECT_EQ(BodyMotion(c), k.expected_set >= 0 ? motions[k.expected_set] : before);
    EXPECT_EQ(c.pCurMotion, k.expected_set >= 0 ? motions[k.expected_set] : nullptr);
    // The id comes from the action and step alone, so it is 1 even when no set supplies a motion.
    // The current motion and timeline are null in that case.
    EXPECT_EQ(c.iCurMotionId, 1);
    EXPECT_EQ(c.pCurTimeline, k.expected_set >= 0 ? &sets[k.expected_set]->timelines[1] : nullptr);
  }
}

// ------------------------------------------------------ steps and blends

TEST_F(CharacterMotionTest, StepsWithoutAMotionLeaveTheModelsAsTheyWere) {
  // Both pairs name no motion in the table. The idle motion started below must survive them, frame
  // included.
  for (auto [action, step] : {std::pair{7, 2}, {8, 4}}) {
    SCOPED_TRACE(testing::Message() << "(" << action << ", " << step << ")");
    CCharacter& c = Ready();
    CRmo* idle = BuildTipRamp();
    Row(c.motionSet, 0, 0);
    c.pModelMotions[0][0][0] = idle;
    c.SetMotion(0, 0, false, nullptr);
    // The base version is named on purpose: it moves the one entry given, while the character's
    // own version also moves the animated parts.
    c.CCast::SetMotionFrame(6.0f, kBody);

    c.SetMotion(action, step, false, nullptr);
    EXPECT_EQ(BodyMotion(c), idle);
    EXPECT_EQ(c.GetMotionFrame(kBody), 6.0f);
    EXPECT_EQ(c.pCurMotion, nullptr);
    EXPECT_EQ(c.pCurTimeline, nullptr);
    // Unlike a motion that is merely absent from the sets, a step without a motion has no id at
    // all.
    EXPECT_EQ(c.iCurMotionId, -1);
    EXPECT_EQ(c.vCurMotionEntry[0], -1);
    // The character's frame is taken from the body model that is still running, so it reads 6 and
    // the previous frame 5, not a restart at 0.
    EXPECT_EQ(c.fMotionFrame, 6.0f);
    EXPECT_EQ(c.fPrevMotionFrame, 5.0f);
    EXPECT_EQ(c.fMotionSpeed, 1.0f);
  }
}

TEST_F(CharacterMotionTest, IdleAfterAScriptedActionStartsWithoutBlend) {
  struct Case {
    const char* what;
    int previous_action;
    bool keep_frame;
    float blend;
  };
  // The entry asks for a blend of 6 frames, which is honoured after a walk. It is dropped after
  // action 9, and also when the frame is kept.
  const Case cases[] = {
      {"after a walk", 1, false, 6.0f},
      {"after a scripted action", 9, false, 0.0f},
      {"keeping the frame", 1, true, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter& c = Ready();
    Row(c.motionSet, 0, 0, 0.0f, 6.0f);
    c.pModelMotions[0][0][0] = BuildTipRamp();
    c.iPrevAction = k.previous_action;
    c.SetMotion(0, 0, k.keep_frame, nullptr);
    EXPECT_EQ(c.GetModel(kBody)->GetBlendFrames(0), k.blend);
  }
}

// The step can override the entry. Steps 42 and 43 start at 7 and blend over 5, steps 44 to 46
// keep the start but blend over 7, and step 47 does not blend. Step 3 takes the entry as it is.
TEST_F(CharacterMotionTest, DamageStepsStartAndBlendByTheirStep) {
  struct Case {
    int step;
    int motion_id;  // of the table
    float frame, blend;
  };
  // Every entry says start 4 and blend 2.
  const Case cases[] = {
      {3, 42, 4.0f, 2.0f},  {42, 69, 7.0f, 5.0f}, {43, 77, 7.0f, 5.0f}, {44, 59, 4.0f, 7.0f},
      {45, 60, 4.0f, 7.0f}, {46, 52, 4.0f, 7.0f}, {47, 78, 4.0f, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.step);
    CCharacter& c = Ready();
    Row(c.motionSet, k.motion_id, 0, 4.0f, 2.0f);
    c.pModelMotions[0][0][0] = BuildTipRamp();
    c.SetMotion(6, k.step, false, nullptr);
    EXPECT_EQ(c.iCurMotionId, k.motion_id);
    EXPECT_EQ(c.GetMotionFrame(kBody), k.frame);
    // The character keeps its own copy of the frame; it has to agree with the body model after an
    // adjusted start too.
    EXPECT_EQ(c.fMotionFrame, k.frame);
    EXPECT_EQ(c.GetModel(kBody)->GetBlendFrames(0), k.blend);
  }
}

TEST_F(CharacterMotionTest, RunStepOneKeepsTheRunningFrame) {
  struct Case {
    const char* what;
    int from_step;   // the run step playing before step 1
    bool same_body;  // motion 8 plays the body motion of motion 7
    float start_8;   // start word of motion 8 (motion 7 starts at 0)
    bool keep_frame;
    float frame, blend;
  };
  // The frame runs on without a blend when the id changes but body motion and start word do not:
  // from motion 7 at frame 12 to motion 8 at 12. If any of these conditions fails, motion 8 begins
  // at its own start with a blend of 3, unless the caller asks to keep the frame.
  const Case cases[] = {
      {"only the id changed", 0, true, 0.0f, false, 12.0f, 0.0f},
      {"another start word", 0, true, 2.0f, false, 2.0f, 3.0f},
      {"another body motion", 0, false, 0.0f, false, 0.0f, 3.0f},
      {"the same id again", 1, true, 0.0f, false, 0.0f, 3.0f},
      {"keeping the frame", 0, false, 2.0f, true, 12.0f, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter& c = Ready();
    // Run step 0 plays motion 7 and step 1 plays motion 8.
    Row(c.motionSet, 7, 0, 0.0f, 3.0f);
    Row(c.motionSet, 8, k.same_body ? 0 : 1, k.start_8, 3.0f);
    c.pModelMotions[0][0][0] = BuildTipRamp();
    c.pModelMotions[0][0][1] = BuildTipRamp();
    c.SetMotion(2, k.from_step, false, nullptr);
    // No start word used here is 12, so a kept frame cannot be mistaken for a restart.
    c.CCast::SetMotionFrame(12.0f, kBody);
    c.SetMotion(2, 1, k.keep_frame, nullptr);
    EXPECT_EQ(c.GetMotionFrame(kBody), k.frame);
    EXPECT_EQ(c.fMotionFrame, k.frame);
    EXPECT_EQ(c.GetModel(kBody)->GetBlendFrames(0), k.blend);
  }
}

// The loop flag of run step 0 depends on the entry's start frame: at 0 the motion plays once, at 2
// it loops.
TEST_F(CharacterMotionTest, RunStepZeroLoopsOnlyWithALaterStart) {
  for (auto [start, loops] : {std::pair{0.0f, false}, {2.0f, true}}) {
    SCOPED_TRACE(start);
    CCharacter& c = Ready();
    Row(c.motionSet, 7, 0, start);
    c.pModelMotions[0][0][0] = BuildTipRamp();
    c.SetMotion(2, 0, false, nullptr);
    EXPECT_EQ(c.bCurMotionLoop, loops ? 1 : 0);
  }
}

TEST_F(CharacterMotionTest, PartsPlayTheirGroupAndTakeTheirShownBit) {
  struct Case {
    const char* what;
    int action, step;
    uint32_t visibility;   // of motion 0's entry
    uint32_t start_flag;   // the part record's shown-at-start bit
    bool shown, animated;  // the part afterwards
  };
  // Part 0 is group 2, so bit 2 shows it and bit 3 belongs to the next part. When the step has no
  // motion the visibility word is ignored and the part returns to its shown-at-start bit.
  const Case cases[] = {
      {"shown by its bit", 0, 0, 1u << 2, 0, true, true},
      {"hidden by its bit", 0, 0, 1u << 3, 1, false, true},
      {"no motion: shown as at the start", 7, 2, 0, 1, true, false},
      {"no motion: hidden as at the start", 7, 2, 1u << 2, 0, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter& c = Ready({kBody, kPartA});
    // This ties part 0 of the motion set to its model entry; the record in the part table below
    // names the same entry.
    c.motionSet.parts[0].iModelIndex = kPartA;
    c.partTable.iRecordCount = 1;
    c.partTable.records[0].iPartSlot = kPartA;
    // Shown now is the opposite of what the motion leaves.
    c.partTable.records[0].uFlags = k.start_flag | (k.shown ? 0u : 2u);
    // Motion 0 is filled in for the cases without a motion as well. Their part must still end up
    // without an animation, since (7, 2) does not select it.
    MotionEntry& e = Row(c.motionSet, 0, 0);
    e.iGroupMotion[2] = 3;
    e.uVisibility = k.visibility;
    c.pModelMotions[0][0][0] = BuildTipRamp();
    CRmo* part = BuildTipRamp();
    c.pModelMotions[0][2][3] = part;

    c.SetMotion(k.action, k.step, false, nullptr);
    // Bit 0 of the flags says whether the part is shown at the start, bit 1 whether it is shown
    // now.
    EXPECT_EQ((c.partTable.records[0].uFlags & 2u) != 0, k.shown);
    EXPECT_EQ(c.GetModel(kPartA)->GetTrackMotion(0), k.animated ? part : nullptr);
  }
}

// ------------------------------------------------------- attack motions

// One place of an attack's motion list, as the attack data holds it.
struct AttackMotionPlace {
  int32_t conditions[2];
  int32_t gate;
  int32_t motion_id;
  int32_t loop;
  float start, loop_start, speed, blend, carried;
};
// Five integers and five floats of 4 bytes each. The list is handed over as a count and a bare
// pointer, so a change in size would make the reader step to the wrong place.
static_assert(sizeof(AttackMotionPlace) == 40);

// No value given: the frames are doubled before the test, the others not.
constexpr AttackMotionPlace Place(int32_t condition, int32_t gate, int32_t id) {
  // The mark for "not given" is -2 after doubling: a start of -1 becomes -2, whereas speed and
  // blend hold -2 from the beginning. An id therefore plays with the values of its motion entry.
  return {{condition, 0}, gate, id, 0, -1.0f, -1.0f, -2.0f, -2.0f, -2.0f};
}

TEST_F(CharacterMotionTest, AttacksTakeTheLastMatchingEntryOfTheirMotionList) {
  // Kind 21 (a roll below 10) fails for roll 35; the gate of kind 4 with
  // that condition closes id 5.
  const int32_t gates[][9] = {{21, 0, 5, -1, 4, 0, 0, 0, 0}};
  struct Case {
    const char* what;
    std::vector<AttackMotionPlace> list;
    int motion_id;  // -1: no motion
  };
  // The list is searched for the last place whose condition holds and whose gate is open. Its id
  // is final: an invalid 119 or -3 in last place gives no motion and does not fall back to id 20
  // before it.
  const Case cases[] = {
      {"the last of two", {Place(0, 0, 20), Place(0, 0, 21)}, 21},
      {"a failing condition", {Place(0, 0, 20), Place(21, 0, 21)}, 20},
      {"a closed gate", {Place(0, 0, 20), Place(0, 5, 21)}, 20},
      {"none matches", {Place(21, 0, 20)}, -1},
      {"an empty list", {}, -1},
      {"id 119 last", {Place(0, 0, 20), Place(0, 0, 119)}, -1},
      {"a negative id last", {Place(0, 0, 20), Place(0, 0, -3)}, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter& c = Ready();
    // The roll decides the conditions of kind 21: 35 is not below 10, so they fail.
    c.iAttackRoll = 35;
    CRmo* motions[2] = {BuildTipRamp(), BuildTipRamp()};
    // Ids 20 and 21 play body motions 0 and 1, which is why the checks below index with the id
    // less 20.
    Row(c.motionSet, 20, 0, 4.0f);
    Row(c.motionSet, 21, 1, 4.0f);
    c.pModelMotions[0][0][0] = motions[0];
    c.pModelMotions[0][0][1] = motions[1];
    CRmo* before = BuildTipRamp();
    c.SetMotionOnEntry(kBody, before, true, 0.0f, -1.0f, 1.0f, 0.0f, -1.0f, 0);
    AttackRecord& record = c.attackData.records[0];
    // Array 0 of the attack record is the motion list and array 16 the gates, each a count with a
    // pointer. The list belongs to the case and outlives the call.
    record.arrays[0] = {static_cast<int32_t>(k.list.size()), k.list.data()};
    record.arrays[16] = {1, gates};
    c.pActionData = &record;

    c.SetMotion(3, 0, false, nullptr);
    EXPECT_EQ(c.iCurMotionId, k.motion_id);
    // When nothing is chosen the body keeps the motion it had, but the current motion becomes
    // null.
    EXPECT_EQ(BodyMotion(c), k.motion_id >= 0 ? motions[k.motion_id - 20] : before);
    EXPECT_EQ(c.pCurMotion, k.motion_id >= 0 ? motions[k.motion_id - 20] : nullptr);
  }
}

TEST_F(CharacterMotionTest, AttackEntriesOverrideTheMotionEntryWhereTheyGiveAValue) {
  struct Case {
    const char* what;
    AttackMotionPlace place;
    float frame, end, speed, blend;
    bool loop;
  };
  // The motion entry: start 4, loop-start (the end) 24, speed 1, blend 2.
  const Case cases[] = {
      {"all given, frames doubled",
       {{0, 0}, 0, 20, 1, 3.0f, 10.0f, 0.5f, 1.5f, 0.0f},
       6.0f,
       20.0f,
       0.5f,
       1.5f,
       true},
      {"none given", Place(0, 0, 20), 4.0f, 24.0f, 1.0f, 2.0f, false},
      {"zero is given", {{0, 0}, 0, 20, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 0.0f, 0.0f, false},
      {"just above the mark",
       {{0, 0}, 0, 20, 0, -0.99f, 5.0f, 0.5f, -1.98f, 0.0f},
       -1.98f,
       10.0f,
       0.5f,
       -1.98f,
       false},
  };
  // Start and end are doubled, so 3 and 10 become 6 and 20; speed and blend are taken as written.
  // Zero is a value like any other and replaces the entry's. A start of -0.99 becomes -1.98, just
  // above the mark of -2, and so counts as given too.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter& c = Ready();
    MotionEntry& e = Row(c.motionSet, 20, 0, 4.0f, 2.0f);
    e.fLoopStart = 24.0f;
    c.pModelMotions[0][0][0] = BuildTipRamp();
    AttackRecord& record = c.attackData.records[0];
    record.arrays[0] = {1, &k.place};
    c.pActionData = &record;

    c.SetMotion(3, 0, false, nullptr);
    ModelInstance* body = c.GetModel(kBody);
    float start = 0.0f;
    // The start frame is a float stored in word 9 of an integer array, so its bytes are copied
    // instead of converting the integer.
    std::memcpy(&start, &c.vCurMotionEntry[9], sizeof start);
    EXPECT_EQ(start, k.frame);
    // A negative start is checked in the stored word alone, not against the frame of the model.
    if (k.frame >= 0.0f) {
      EXPECT_EQ(body->GetFrame(0), k.frame);
    }
    EXPECT_EQ(body->GetEndFrame(0), k.end);
    EXPECT_EQ(c.fMotionSpeed, k.speed);
    EXPECT_EQ(body->GetBlendFrames(0), k.blend);
    EXPECT_EQ(c.bCurMotionLoop, k.loop ? 1 : 0);
  }
}

// ---------------------------------------------------------------- queries

TEST_F(CharacterMotionTest, MotionQueriesReadTheTableAndTheSets) {
  CCharacter& c = Ready();
  // Group 7 holds the index of the camera motion, here place 2 of the own set.
  Row(c.motionSet, 0, 0).iGroupMotion[7] = 2;  // idle 0
  Row(c.motionSet, 1, 1);                      // idle 1: its motion object is not bound
  c.pModelMotions[0][0][0] = BuildTipRamp();
  int camera_tag = 0;
  // The pointer leads to a plain int, so it may be tested or compared but not followed.
  c.pCameraMotionRefs[0][2] = reinterpret_cast<CRcm*>(&camera_tag);
  struct Case {
    int action, step;
    bool motion, camera;
  };
  // A motion exists when the table names an id, a set gives it an index and an object is bound
  // there. Idle step 1 has an index but no object yet, so it reports none. Steps and actions
  // outside the table answer false.
  const Case cases[] = {
      {0, -1, true, true},  // a step below 0 is step 0
      {0, 0, true, true},    {0, 1, false, false},
      {0, 2, false, false},  {0, 3, false, false},  // outside the row
      {3, 0, false, false},                         // attacks have no row
      {-1, 0, false, false}, {10, 0, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "(" << k.action << ", " << k.step << ")");
    EXPECT_EQ(c.HasActionMotion(k.action, k.step), k.motion);
    EXPECT_EQ(c.HasActionCameraMotion(k.action, k.step), k.camera);
  }
  // Step 0 decides for step -1 even when a later step has a motion.
  c.motionSet.entries[0].iGroupMotion[0] = -1;
  // With its object bound, step 1 now has a motion, while step 0 has just lost its index.
  c.pModelMotions[0][0][1] = BuildTipRamp();
  EXPECT_TRUE(c.HasActionMotion(0, 1));
  EXPECT_FALSE(c.HasActionMotion(0, -1));
}

TEST_F(CharacterMotionTest, IdsAndIndicesOutsideTheirTablesNameNoMotion) {
  static constexpr ActionMotion kOutside[] = {{119, 1}, {5000, 0}, {-7, 0}, {0, 1}};
  // Just the first row, that of action 0, is filled. Its steps 0 to 2 name ids outside the table,
  // and step 3 names motion 0 so that the body index can be at fault instead.
  const ActionMotionRow rows[kActionMotionRows] = {{kOutside, 4}};
  struct Case {
    const char* what;
    int step;
    int32_t body_index;  // of motion 0
  };
  const Case cases[] = {
      {"id 119", 0, 0},    {"id 5000", 1, 0},       {"id -7", 2, 0},
      {"index 32", 3, 32}, {"index 1000", 3, 1000}, {"index -5", 3, -5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter& c = Ready();
    c.pMotionNameTable = rows;
    CRmo* before = BuildTipRamp();
    c.SetMotionOnEntry(kBody, before, true, 0.0f, -1.0f, 1.0f, 0.0f, -1.0f, 0);
    // Place 32 of group 0 would be place 0 of group 1.
    c.pModelMotions[0][1][0] = BuildTipRamp();
    // The id cases get a usable motion at index 0, so the bad id is the one reason for finding
    // nothing.
    c.pModelMotions[0][0][0] = k.body_index == 0 ? BuildTipRamp() : nullptr;
    // Every valid id has an entry. An id that was clamped or wrapped into the table would find a
    // motion and fail the test.
    for (int id = 0; id < kMotionIdCount; ++id) Row(c.motionSet, id, k.body_index);
    c.SetMotion(0, k.step, false, nullptr);
    EXPECT_EQ(BodyMotion(c), before);
    EXPECT_EQ(c.pCurMotion, nullptr);
    EXPECT_FALSE(c.HasActionMotion(0, k.step));
    // Step 3 names a valid id and fails over its index, so the id is checked for the first three
    // steps only.
    if (k.step < 3) {
      EXPECT_EQ(c.iCurMotionId, -1);
    }
  }
}

// ------------------------------------------------------- camera and physics

TEST_F(CharacterMotionTest, TheCameraMotionPlaysAsAStreamOnTheCharacter) {
  for (bool with_manager : {true, false}) {
    SCOPED_TRACE(with_manager);
    // The recorder is shared by both rounds and must be empty before the second one counts its
    // starts.
    cameras->stream_starts.clear();
    CCharacter& c = Ready();
    MotionEntry& e = Row(c.motionSet, 0, 0, 4.0f);
    e.iGroupMotion[7] = 1;
    // For the camera stream this value is the end frame, and the entry's start of 4 is where the
    // stream begins.
    e.fLoopStart = 20.0f;
    c.pModelMotions[0][0][0] = BuildTipRamp();
    int camera_tag = 0;
    CRcm* camera_motion = reinterpret_cast<CRcm*>(&camera_tag);
    c.pCameraMotionRefs[0][1] = camera_motion;
    // All parts are switched on first, so those found off afterwards were switched off by
    // SetMotion.
    for (int part = 0; part < CPlayPhysics::kParts; ++part) c.physics.SetPartEnabled(part, 1);

    c.SetMotion(0, 0, false, with_manager ? FakeCameraManager() : nullptr);
    // The camera motion is remembered even without a manager; just the stream start needs one.
    EXPECT_EQ(c.pCurCameraMotion, camera_motion);
    ASSERT_EQ(cameras->stream_starts.size(), with_manager ? 1u : 0u);
    if (with_manager) {
      const FakeStreamStart& s = cameras->stream_starts[0];
      EXPECT_EQ(s.motion, camera_motion);
      EXPECT_EQ(s.character, &c);
      EXPECT_EQ(s.mode, 2);
      EXPECT_EQ(s.start, 4.0f);
      EXPECT_EQ(s.end, 20.0f);
      EXPECT_TRUE(s.loop);
    }
    // The motion set switches the hair, skirt and bust off.
    EXPECT_FALSE(c.physics.IsPartEnabled(0));
    EXPECT_FALSE(c.physics.IsPartEnabled(1));
    EXPECT_TRUE(c.physics.IsPartEnabled(2));
    EXPECT_FALSE(c.physics.IsPartEnabled(3));
  }
}

// --------------------------------------------------------- start offsets

TEST_F(CharacterMotionTest, TheRootOffsetMovesTheCharacterThroughTheField) {
  struct Case {
    const char* what;
    int32_t apply;
    Float4 root;  // the body model's root translation at the start
    bool wall;
    float x, z;  // where the character ends, from (0, 0, 0) facing +x
  };
  // Facing +x, the root's z becomes world +x and its x becomes world -z, so (30, 0, 40) ends at
  // (40, 0, -30). The wall at 30 stops a character of radius 5 at 25. The last root has squared
  // length 0.36 + 0.36 = 0.72, too short to move anything.
  const Case cases[] = {
      {"applied", 1, {30.0f, 0.0f, 40.0f, 1.0f}, false, 40.0f, -30.0f},
      {"against a wall", 1, {0.0f, 0.0f, 40.0f, 1.0f}, true, 25.0f, 0.0f},
      {"not applied", 0, {30.0f, 0.0f, 40.0f, 1.0f}, false, 0.0f, 0.0f},
      {"squared length 1 at most", 1, {0.6f, 0.0f, 0.6f, 1.0f}, false, 0.0f, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The planes are set anew for each case, so the wall of one does not block the next.
    stage->planes = {FakeFloor(0.0f)};
    if (k.wall) stage->planes.push_back(FakeWallFacingMinusX(30.0f));
    CCharacter& c = Ready();
    c.pFieldCtrl = FakeFieldCtrl();
    c.SetRadius(5.0f);
    c.SetHeading(kPi / 2);
    Row(c.motionSet, 0, 0);
    c.motionSet.timelines[0].iRootOffset = k.apply;
    c.pModelMotions[0][0][0] = BuildTipRamp();
    Matrix44 root;
    SetTranslationMatrix(&root, k.root.x, k.root.y, k.root.z);
    // The root has to be in place before SetMotion, which reads it as the motion starts.
    box_->SetLocalMatrix(&root);

    c.SetMotion(0, 0, false, nullptr);
    // The offset is recorded in every case, also when the timeline does not apply it or it is too
    // short to move the character.
    EXPECT_NEAR(c.vRootOffset.x, k.root.x, 1e-5f);
    EXPECT_NEAR(c.vRootOffset.z, k.root.z, 1e-5f);
    // The root's travel starts from here.
    EXPECT_EQ(c.vRootPrev.x, c.vRootOffset.x);
    Float4 p{};
    c.GetPosition(&p);
    EXPECT_NEAR(p.x, k.x, 0.01f);
    EXPECT_NEAR(p.z, k.z, 0.01f);
    EXPECT_NEAR(p.y, 0.0f, 0.01f);
  }
}

TEST_F(CharacterMotionTest, StartOffsetsMoveAndTurnTheCharacterOrItsStoredPose) {
  // Word 0 unread; offset x, y, z; angle in degrees.
  struct Offset {
    int32_t unread;
    float x, y, z, degrees;
  };
  // The entries add up: 10 + 5 = 15 along x, and 45 + 45 = 90 degrees. Both offsets use the
  // heading from before the turn; if the first angle turned the second offset, z would not stay 0.
  const Offset offsets[] = {{0, 10.0f, 0.0f, 0.0f, 45.0f}, {0, 5.0f, 0.0f, 0.0f, 45.0f}};
  for (bool ignores_slow_motion : {false, true}) {
    SCOPED_TRACE(ignores_slow_motion);
    CCharacter& c = Ready();
    c.pFieldCtrl = FakeFieldCtrl();
    stage->planes = {FakeFloor(0.0f)};
    Row(c.motionSet, 0, 0);
    c.motionSet.timelines[0].arrays[15] = {2, offsets};
    c.pModelMotions[0][0][0] = BuildTipRamp();
    // This flag chooses what is moved: the stored camera pose when it is set, the character itself
    // when it is not.
    c.bIgnoreSlowMotion = ignores_slow_motion ? 1 : 0;
    c.SetViewPoints({100.0f, 0.0f, 0.0f, 0.0f}, {0.0f, kPi / 2, 0.0f, 0.0f});

    c.SetMotion(0, 0, false, nullptr);
    Float4 p{}, r{};
    c.GetPosition(&p);
    c.GetRotation(&r);
    if (ignores_slow_motion) {
      // (15, 0, 0) turned by the stored heading of a quarter turn.
      EXPECT_NEAR(c.vStoredCameraPos.x, 100.0f, 1e-4f);
      EXPECT_NEAR(c.vStoredCameraPos.z, -15.0f, 1e-4f);
      // The stored heading of a quarter turn plus the 90 degrees of the offsets gives a half turn.
      EXPECT_NEAR(c.vStoredCameraRot.y, kPi, 1e-5f);
      // The character must stay at its origin, unturned, when the stored pose takes the offsets.
      EXPECT_EQ(p.x, 0.0f);
      EXPECT_EQ(r.y, 0.0f);
    } else {
      EXPECT_NEAR(p.x, 15.0f, 0.01f);
      EXPECT_NEAR(p.z, 0.0f, 0.01f);
      EXPECT_NEAR(r.y, kPi / 2, 1e-5f);
      EXPECT_NEAR(c.vStoredCameraPos.x, 100.0f, 1e-6f);
    }
  }
}

// ------------------------------------------------------- frame and wiring

TEST_F(CharacterMotionTest, SetMotionFrameMovesTheBodyAndTheAnimatedParts) {
  CCharacter& c = Ready({kBody, kPartA, kPartB});
  c.partTable.iRecordCount = 2;
  c.partTable.records[0].iPartSlot = kPartA;
  c.partTable.records[1].iPartSlot = kPartB;
  c.pPartTable = &c.partTable;
  for (int entry : {kBody, kPartA, kPartB}) {
    // All three entries start at frame 2, so a part that SetMotionFrame passes over can be told by
    // that value.
    c.SetMotionOnEntry(entry, BuildTipRamp(), true, 0.0f, -1.0f, 1.0f, 0.0f, 2.0f, 0);
  }
  c.vCurMotionEntry[2] = 0;   // part 0 is animated by the entry
  c.vCurMotionEntry[3] = -1;  // part 1 is not
  // The body moves in any case; a part moves when its word in the current entry is not negative.
  // Words 2 and 3 belong to parts 0 and 1, and the part table leads from there to the model
  // entries.
  c.SetMotionFrame(9.0f);
  EXPECT_EQ(c.GetMotionFrame(kBody), 9.0f);
  EXPECT_EQ(c.GetMotionFrame(kPartA), 9.0f);
  EXPECT_EQ(c.GetMotionFrame(kPartB), 2.0f);
}

TEST_F(CharacterMotionTest, ResetAppearAndResetActionStartTheTablesMotions) {
  CCharacter& c = Ready();
  // The table comes from the reset, so a character needs no further setup for its actions to find
  // their motions.
  EXPECT_EQ(c.pMotionNameTable, ActionMotionTable);
  // Ready has marked the character as appeared; this takes it back so that Appear does its work.
  c.bAppeared = 0;
  CRmo* walk = BuildTipRamp();
  CRmo* damage = BuildTipRamp();
  Row(c.motionSet, 3, 0);         // walk step 0
  Row(c.motionSet, 77, 1, 4.0f);  // damage step 43
  c.pModelMotions[0][0][0] = walk;
  c.pModelMotions[0][0][1] = damage;
  c.iAction = 1;
  c.iActionStep = 0;
  // Appear starts the motion of the action and step already stored, here walk step 0, which is
  // motion 3.
  c.Appear();
  EXPECT_EQ(BodyMotion(c), walk);
  EXPECT_EQ(c.iCurMotionId, 3);
  c.ResetAction(6, 43);
  EXPECT_EQ(BodyMotion(c), damage);
  // Going through ResetAction keeps the rule for damage step 43: it starts at 7 although the entry
  // says 4.
  EXPECT_EQ(c.fMotionFrame, 7.0f);
}

TEST_F(CharacterMotionTest, NothingStartsBeforeTheAppearanceOrForANegativeAction) {
  for (auto [appeared, action] : {std::pair{false, 0}, {true, -1}}) {
    CCharacter& c = Ready();
    c.bAppeared = appeared ? 1 : 0;
    // A playable motion is bound, so the refusal comes from the missing appearance or the negative
    // action and not from an empty set.
    Row(c.motionSet, 0, 0);
    c.pModelMotions[0][0][0] = BuildTipRamp();
    // No motion used here has id 12. Finding it unchanged shows that SetMotion returned before
    // touching the current state, whereas a step without a motion would have set -1.
    c.iCurMotionId = 12;
    c.SetMotion(action, 0, false, nullptr);
    EXPECT_EQ(BodyMotion(c), nullptr);
    EXPECT_EQ(c.iCurMotionId, 12);
  }
}

}  // namespace
