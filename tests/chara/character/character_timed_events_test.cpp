// The running attack's slow-motion cues, impulses and timed events (the
// finder, speed rate, ground snap, poise mode and link marks) over attack
// data of the package writer, and the movement helpers of the action
// steps; the finder's motion-end start on a body of the null device, the
// ground snap over the fake field.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "attack_table_fixture.h"
#include "cast/game_speed.h"
#include "chara/chara_model_rig.h"
#include "chara/character/character_attacks.h"

namespace {

using qv::test::AttackEntryPlan;

// The four constants index the record arrays inside one attack of a plan, as in
// attacks[0][pair].records. The same number selects the array when the packaged data is read back,
// so each must stay in step with the layout the character reads.
constexpr int kImpulsePair = 7;
constexpr int kTimedEventPair = 9;
constexpr int kSlowMotionPair = 13;
constexpr int kGatePair = 16;

// Keeps the float's bit pattern in an integer word. A numeric conversion would turn a factor of
// 0.25 into 0.
int32_t Bits(float f) { return std::bit_cast<int32_t>(f); }

// A slow-motion cue: frame, end frame (half rate), factor.
std::vector<int32_t> Cue(int32_t frame, int32_t end, float factor) {
  // Words 3 and 4 hold the frames at half rate, so a cue written with frame 10 falls due at motion
  // frame 20. The factor goes into word 5 as raw bits.
  return {0, 0, 0, frame, end, Bits(factor)};
}

// An impulse event: gate id, frame (half rate), vector, damping.
std::vector<int32_t> Impulse(int32_t gate, int32_t frame, Float4 v, float damping) {
  // The vector's w is dropped: words 4 to 6 take x, y and z, and the damping follows directly in
  // word 7.
  return {0, 0, gate, frame, Bits(v.x), Bits(v.y), Bits(v.z), Bits(damping)};
}

// The words of a timed event, filled by the named setters.
struct Event {
  // Sixteen zero words: an event left without Gate, Value, Key or Name carries gate id 0, value 0,
  // key 0 and name 0.
  std::vector<int32_t> w = std::vector<int32_t>(16, 0);
  // Both frames are stored at half rate, so 5 and 10 cover motion frames 10 to 20. A last frame of
  // -1 leaves the event open, and a first frame of -1 starts it at the motion's end.
  Event(int32_t kind, int32_t first, int32_t last) {
    w[3] = kind;
    w[4] = first;
    w[5] = last;
  }
  Event& Gate(int32_t id) {
    w[2] = id;
    return *this;
  }
  // What word 6 means depends on the kind: the speed rate for kind 4, the poise mode for kind 7,
  // the flag asking for the target's place for kind 6.
  Event& Value(float v) {
    w[6] = Bits(v);
    return *this;
  }
  // Fills consecutive words from the given index, so Floats(7, {1, 2, 3, land}) puts land into
  // word 10. The index is unchecked; start plus count must not exceed 16.
  Event& Floats(int word, std::initializer_list<float> values) {
    for (float v : values) w[static_cast<size_t>(word++)] = Bits(v);
    return *this;
  }
  // The finder hands this word back as its key. In a link event (kind 12) it is the slot to mark.
  Event& Key(int32_t key) {
    w[14] = key;
    return *this;
  }
  // The unsigned hash keeps its bit pattern in the signed word, so hashes above the int32 range
  // survive the round trip.
  Event& Name(uint32_t name) {
    w[15] = static_cast<int32_t>(name);
    return *this;
  }
  // Lets a chain of setters stand directly in a list of records. The words are copied out, so the
  // temporary Event may end with the expression.
  operator std::vector<int32_t>() const { return w; }
};

// A gate from id 5 up that only a character of id 99 passes (kind 0,
// whose 0, mode 0 equal).
std::vector<int32_t> ClosedGate() { return {0, 0, 5, 0, 0, 0, 99, 0, 0}; }

// Attack 0 of the book holds the arrays; the character runs it (action 3)
// between motion frames `previous` and `current`.
struct Running {
  // Declared before the character because pActionData points into the book's data. Members are
  // destroyed in reverse order, so the character goes first.
  AttackBook book;
  std::unique_ptr<AttackCharacter> c = std::make_unique<AttackCharacter>();

  // Takes pairs of array index and records. The plan is assembled inside the member initializer,
  // since the book is built from a finished plan.
  explicit Running(const std::vector<std::pair<int, std::vector<std::vector<int32_t>>>>& arrays,
                   float previous = 0.0f, float current = 0.0f)
      : book([&] {
          AttackEntryPlan p = PlanWithAttacks(1);
          for (const auto& [pair, records] : arrays)
            p.attacks[0][static_cast<size_t>(pair)].records = records;
          // Written after the loop, so it replaces records a caller passes for the gate array.
          // Every Running therefore has gate 5 closed, and events opt in with Gate(5).
          p.attacks[0][kGatePair].records = {ClosedGate()};
          return p;
        }()) {
    c->Bind(book);
    c->iCharaId = 3;  // not 99: the closed gate holds it back
    c->iAction = 3;
    // Points straight at the attack's record instead of going through StartAttack, so no start
    // logic disturbs the frames set below.
    c->pActionData = &book.data->records[0];
    // The two frames bound the step under test. Events are judged against this interval or, for
    // covering checks, against the current frame alone.
    c->fPrevMotionFrame = previous;
    c->fMotionFrame = current;
    c->fStepTime = 1.0f;
  }
};

class TimedEventTest : public ::testing::Test {
 protected:
  // The slow-motion state is shared by the whole cast, not held by the character, so it is cleared
  // before and after each test to keep one test's cue out of the next.
  void SetUp() override { ClearCastSlowMotion(); }
  void TearDown() override { ClearCastSlowMotion(); }
};

// A step from 18 to 20 touches the cue at its end and one from 20 to 22 at its start, and both
// start it. A step from 15 to 19.5 falls half a frame short.
TEST_F(TimedEventTest, SlowMotionCueStartsWhenItsDoubledFrameLiesInTheStepBothEndsIncluded) {
  struct Case {
    float previous, current;
    bool starts;
  };
  // The cue's stored frame 10 is frame 20.
  const Case cases[] = {
      {18.0f, 20.0f, true},  {20.0f, 22.0f, true},  {20.0f, 20.0f, true},
      {15.0f, 19.5f, false}, {20.5f, 24.0f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.previous << ".." << k.current);
    // Without this, a cue started by an earlier row would still be on when a row that expects no
    // start is checked.
    ClearCastSlowMotion();
    Running r({{kSlowMotionPair, {Cue(10, 25, 0.25f)}}}, k.previous, k.current);
    r.c->StartDueSlowMotions();
    const CastSlowMotionState& s = GetCastSlowMotionState();
    EXPECT_EQ(s.on, k.starts);
    // Factor and remaining time mean something only for a started cue, so the other rows stop
    // here.
    if (!k.starts) continue;
    EXPECT_FLOAT_EQ(s.factor, 0.25f);
    EXPECT_FLOAT_EQ(s.remaining, 15.0f) << "end minus frame as stored, not doubled";
    // The attacker that started the slow motion is exempt from it and keeps its own speed.
    EXPECT_TRUE(IsSlowMotionExempt(r.c.get()));
  }
}

// Unlike the slow-motion cue, an impulse leaves out the end of a moving step: 18 to 20 does not
// apply it, and the following step from 20 to 22 does. That way two adjoining steps don't both
// push. A step standing on frame 20 still counts.
TEST_F(TimedEventTest, ImpulseOfACrossedFrameSetsThePushTurnedByTheHeading) {
  struct Case {
    const char* what;
    int32_t gate;
    float previous, current;
    bool applies;
  };
  // The impulse's stored frame 10 is frame 20.
  const Case cases[] = {
      {"crossed", 0, 19.0f, 21.0f, true},         {"at the step's start", 0, 20.0f, 22.0f, true},
      {"standing on it", 0, 20.0f, 20.0f, true},  {"reached only at the step's end", 0, 18.0f, 20.0f, false},
      {"passed earlier", 0, 21.0f, 23.0f, false}, {"its gate fails", 5, 19.0f, 21.0f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Running r({{kImpulsePair, {Impulse(k.gate, 10, {0.0f, 5.0f, 10.0f, 0.0f}, 0.7f)}}}, k.previous,
              k.current);
    // The stored vector is relative to the character: a heading of a quarter turn carries its z of
    // 10 onto world x, leaves about 0 on z and keeps y at 5.
    r.c->SetHeading(1.5707964f);  // facing +x
    // A starting value different from the impulse's 0.7, so the rows that must not apply can show
    // that the damping was left alone.
    r.c->fPushDamping = 0.1f;
    r.c->StartDueImpulses();
    if (!k.applies) {
      EXPECT_FLOAT_EQ(r.c->fPushDamping, 0.1f);
      EXPECT_EQ(r.c->vPushVelocity.x, 0.0f);
      continue;
    }
    // The tolerance absorbs the rounding of the sine and cosine, as the heading is only a float
    // near half of pi.
    EXPECT_NEAR(r.c->vPushVelocity.x, 10.0f, 1e-4f);
    EXPECT_NEAR(r.c->vPushVelocity.y, 5.0f, 1e-4f);
    EXPECT_NEAR(r.c->vPushVelocity.z, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(r.c->fPushDamping, 0.7f);
  }
}

TEST_F(TimedEventTest, FinderMatchesKindKeyNameAndFrameOnlyInAnAttack) {
  // The gated event comes first and covers every frame, so a finder that ignored gates would
  // answer value 9 and key 4 in the first row. The other two both begin at motion frame 10.
  Running r({{kTimedEventPair,
              {Event(3, 0, -1).Gate(5).Value(9.0f).Key(4), Event(3, 5, 10).Value(1.0f).Key(1).Name(77),
               Event(3, 5, -1).Value(2.0f).Key(2).Name(88)}}},
            0.0f, 12.0f);
  struct Case {
    const char* what;
    // Key and name count only when their match flag is set. A zero with the flag off is a filler,
    // not a search for key 0.
    bool check_frame;
    int32_t key;
    bool match_key;
    uint32_t name;
    bool match_name;
    bool found;
    float value;
    int32_t out_key;
  };
  // Frame 12: the second event (10..20) covers it, so does the open third.
  const Case cases[] = {
      {"first that holds (the gated one is passed over)", true, 0, false, 0, false, true, 1.0f, 1},
      {"by key", true, 2, true, 0, false, true, 2.0f, 2},
      {"by name", false, 0, false, 88, true, true, 2.0f, 2},
      {"by key and name that disagree", false, 1, true, 88, true, false, 0.0f, 0},
      {"a key no event has", true, 4, true, 0, false, false, 0.0f, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Rows that find nothing expect these starting zeros, so a value or key written from a
    // rejected event would show.
    float value = 0.0f;
    int32_t key = 0;
    EXPECT_EQ(r.c->FindTimedEvent(3, &value, &key, k.check_frame, k.key, k.match_key, k.name, k.match_name),
              k.found);
    EXPECT_FLOAT_EQ(value, k.value);
    EXPECT_EQ(key, k.out_key);
  }
  // The second event ends at stored frame 10, motion frame 20. At 22 the open third event is the
  // only one left, which the key of 2 confirms.
  r.c->fMotionFrame = 22.0f;
  int32_t key = 0;
  // A null output pointer is allowed for the value, the key or both; the finder then only reports
  // whether an event matched.
  EXPECT_TRUE(r.c->FindTimedEvent(3, nullptr, &key, true, 0, false, 0, false));
  EXPECT_EQ(key, 2) << "past the closed event's last frame only the open one covers";
  // Both ungated events begin at 10, so frame 8 lies before them. The next call repeats the search
  // with the frame check off and finds one.
  r.c->fMotionFrame = 8.0f;
  EXPECT_FALSE(r.c->FindTimedEvent(3, nullptr, nullptr, true, 0, false, 0, false)) << "before both";
  EXPECT_TRUE(r.c->FindTimedEvent(3, nullptr, nullptr, false, 0, false, 0, false)) << "without a frame check";
  EXPECT_FALSE(r.c->FindTimedEvent(2, nullptr, nullptr, false, 0, false, 0, false)) << "another kind";
  // Nothing but the action changes here. The same call succeeded two checks earlier, so the
  // refusal comes from the character no longer attacking.
  r.c->iAction = 6;
  EXPECT_FALSE(r.c->FindTimedEvent(3, nullptr, nullptr, false, 0, false, 0, false)) << "not attacking";
}

TEST_F(TimedEventTest, SpeedRateOfTheFirstCoveringEventElseOne) {
  // The closed event spans the same frames as the second and precedes it, so a rate of 9 would
  // mean its gate was ignored.
  Running r(
      {{kTimedEventPair,
        {Event(4, 5, 10).Gate(5).Value(9.0f), Event(4, 5, 10).Value(0.5f), Event(4, 12, -1).Value(2.0f)}}});
  struct Case {
    float frame;
    float rate;
  };
  // Stored 5 to 10 covers motion frames 10 to 20 with both ends included. Frame 22 lies in the gap
  // before the open event, which begins at 24, and falls back to 1.
  const Case cases[] = {{9.5f, 1.0f},  {10.0f, 0.5f}, {20.0f, 0.5f},
                        {22.0f, 1.0f}, {24.0f, 2.0f}, {500.0f, 2.0f}};
  for (const Case& k : cases) {
    r.c->fMotionFrame = k.frame;
    EXPECT_FLOAT_EQ(r.c->GetTimedSpeedRate(), k.rate) << k.frame;
  }
  // The motion frame is still 500, which the open event covers, so the rate of 1 here comes from
  // the action alone.
  r.c->iAction = 0;
  EXPECT_FLOAT_EQ(r.c->GetTimedSpeedRate(), 1.0f) << "not attacking";
}

TEST_F(TimedEventTest, PoiseModeOfTheCoveringEvent) {
  struct Case {
    float word6;
    int32_t mode;  // from a start of -7
  };
  // Word 6 is a float compared with 0, 1 and 2 within a small tolerance, so 1.00005 reads as mode
  // 1. A value such as 1.5 or 3 matches none and leaves the caller's mode alone.
  const Case cases[] = {{0.0f, 0}, {1.00005f, 1}, {2.0f, 2}, {1.5f, -7}, {3.0f, -7}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.word6);
    // Word 6 carries the mode and word 7 the scale. Motion frame 12 lies inside the event's 10 to
    // 20.
    Running r({{kTimedEventPair, {Event(7, 5, 10).Value(k.word6).Floats(7, {0.75f})}}}, 0.0f, 12.0f);
    // No valid mode is -7, so a mode that was not written can be told from mode 0.
    int32_t mode = -7;
    float scale = 0.0f;
    // The call succeeds even when word 6 names no mode: the covering event still delivers its
    // scale.
    EXPECT_TRUE(r.c->GetTimedPoiseMode(&mode, &scale));
    EXPECT_EQ(mode, k.mode);
    EXPECT_FLOAT_EQ(scale, 0.75f);
    // One frame past the event's end at 20. The mode is reset first, so a write on the failing
    // path would be seen.
    r.c->fMotionFrame = 21.0f;
    mode = -7;
    EXPECT_FALSE(r.c->GetTimedPoiseMode(&mode, &scale)) << "past the last frame";
    EXPECT_EQ(mode, -7);
  }
}

TEST(PoiseModeTest, SetPoiseModeTakesTheModeMovesByTheScaleAndRefillsOutsideModeZero) {
  struct Case {
    const char* what;
    int mode;
    float scale;
    float poise;
  };
  // Poise 40 of a ceiling 100 at scale 1.
  const Case cases[] = {
      {"unchanged scale, mode 0: nothing", 0, 1.0f, 40.0f},
      {"unchanged scale, mode 1: refilled", 1, 1.0f, 100.0f},
      {"mode 2 refills too", 2, 1.0f, 100.0f},
      {"lower scale: moved by the change, not below 0", 0, 0.5f, 0.0f},
      {"higher scale, mode 0: moved by the change", 0, 1.5f, 90.0f},
      {"higher scale, mode 1: refilled to the new ceiling", 1, 1.5f, 150.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    auto c = std::make_unique<CCharacter>();
    c->fPoiseMax = 100.0f;
    c->fPoiseScale = 1.0f;
    c->fPoise = 40.0f;
    // Starts from a mode no row uses, so storing the requested mode is visible in each row,
    // including mode 0.
    c->iPoiseMode = 5;
    c->SetPoiseMode(k.mode, k.scale);
    EXPECT_EQ(c->iPoiseMode, k.mode);
    EXPECT_FLOAT_EQ(c->fPoiseScale, k.scale);
    EXPECT_FLOAT_EQ(c->fPoise, k.poise);
  }
}

TEST_F(TimedEventTest, AConnectedAttackMarksTheLinkSlotOfTheEventNamingTheStruckCharacter) {
  // Link events name characters 77 and 88 with slots 1 and 2; none frame
  // covers the motion frame: the link mark is not frame-checked.
  Running r({{kTimedEventPair,
              {Event(12, 40, 41).Key(1).Name(77), Event(12, 40, 41).Key(2).Name(88),
               Event(3, 0, -1).Key(3).Name(99)}}},
            0.0f, 2.0f);
  struct Case {
    uint32_t struck;
    // One expected mark per slot, indexed up to kLinkSlots without a bounds check. If the number
    // of slots grows, these rows must grow with it.
    std::vector<bool> marks;
  };
  const Case cases[] = {
      {88, {false, false, true, false}},
      {77, {false, true, false, false}},
      {99, {false, false, false, false}},  // named only by an event of another kind
      {55, {false, false, false, false}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.struck);
    // The rows share one character, so the mark set by the previous row has to be removed first.
    r.c->ClearLinkMarks();
    CCharacter target;
    target.uNameHash = k.struck;
    // The struck character's name hash is compared with word 15 of the link events, and the
    // matching event's key selects the slot.
    r.c->OnAttackConnected(&target);
    for (int slot = 0; slot < kLinkSlots; ++slot) EXPECT_EQ(r.c->GetLinkMark(slot), k.marks[slot]) << slot;
  }
  // The attack pool reaches it through the characters' hook.
  r.c->ClearLinkMarks();
  CCharacter target;
  target.uNameHash = 77;
  CharaAttackHooks()->on_attack_connected(r.c.get(), &target);
  EXPECT_TRUE(r.c->GetLinkMark(1));
  // Outside an attack nothing is marked.
  r.c->ClearLinkMarks();
  // The action data still points at the attack with its link events, so only the action keeps the
  // mark from being set.
  r.c->iAction = 0;
  r.c->OnAttackConnected(&target);
  EXPECT_FALSE(r.c->GetLinkMark(1));
}

TEST_F(TimedEventTest, AStartOverARunningAttackStartsItsDueCueAndImpulseFirst) {
  AttackEntryPlan plan = PlanWithAttacks(2);
  plan.groups[0].rows = {Row({{0, 2, 1}})};
  // Stored frame 5 is motion frame 10 for both records, exactly the start of the step from 10 to
  // 10.5, where the cue and the impulse are both due.
  plan.attacks[0][kSlowMotionPair].records = {Cue(5, 20, 0.5f)};
  plan.attacks[0][kImpulsePair].records = {Impulse(0, 5, {0.0f, 0.0f, 3.0f, 0.0f}, 0.6f)};
  // The second argument of StartAttack decides whether the old attack's due cue and impulse are
  // started before its data is replaced. Without it they are dropped.
  for (const bool run_workers : {false, true}) {
    SCOPED_TRACE(run_workers ? "asked" : "not asked");
    ClearCastSlowMotion();
    AttackBook book(plan);
    auto c = std::make_unique<AttackCharacter>();
    c->Bind(book);
    // The character must already count as attacking with the old record, otherwise StartAttack has
    // no running attack whose events could fall due.
    c->iAction = 3;
    c->iActionStep = 1;
    c->pActionData = &book.data->records[0];
    c->fPrevMotionFrame = 10.0f;
    c->fMotionFrame = 10.5f;
    ASSERT_TRUE(c->StartAttack(0, run_workers));
    EXPECT_EQ(GetCastSlowMotionState().on, run_workers);
    // The 0 is the damping of the fresh character, which shows that the impulse did not run.
    EXPECT_FLOAT_EQ(c->fPushDamping, run_workers ? 0.6f : 0.0f);
    // Both rows end on the second attack's record, so the flag affects only what happens on the
    // way there.
    EXPECT_EQ(c->pActionData, &book.data->records[1]);
  }
}

// ------------------------------------------------------------ with a body and a field

class TimedEventBodyTest : public CharaModelTest {
 protected:
  void SetUp() override {
    CharaModelTest::SetUp();
    box_ = BuildModel(qv::test::SkinnedBoxPlan());
    motion_ = BuildTipRamp(30);
  }

  // Running the book's attack 0 with the body playing the 30-frame motion.
  AttackCharacter& Attacking(const AttackBook& book, float frame) {
    // The body and the attack get the same starting frame. Previous and current are equal, so no
    // frame is crossed until the test moves them.
    AttackCharacter& c = Make<AttackCharacter>();
    GiveBody(c, box_);
    c.body_model = kBody;
    c.SetMotionOnEntry(kBody, motion_, false, 0.0f, -1.0f, 1.0f, 0.0f, frame, 0);
    c.pCurMotion = motion_;
    c.Bind(book);
    c.iAction = 3;
    c.pActionData = &book.data->records[0];
    c.fPrevMotionFrame = frame;
    c.fMotionFrame = frame;
    return c;
  }

  // Builds a book whose attack has only timed events. Unlike Running it adds no closed gate, so
  // the events passed here should keep gate id 0.
  static AttackBook Book(std::vector<std::vector<int32_t>> events) {
    AttackEntryPlan p = PlanWithAttacks(1);
    p.attacks[0][kTimedEventPair].records = std::move(events);
    return AttackBook(p);
  }

  CRmd* box_ = nullptr;
  CRmo* motion_ = nullptr;
};

TEST_F(TimedEventBodyTest, AnEventWithANegativeFirstFrameStartsAtTheMotionsEnd) {
  // Doubling a first frame of -1 like an ordinary one would give -2 and cover every frame. The
  // refusals at frame 10 and half a frame before the end rule that out.
  const AttackBook book = Book({Event(0, -1, -1)});
  AttackCharacter& c = Attacking(book, 10.0f);
  const float end = c.GetModel(kBody)->GetEndFrame(0);
  // Keeps frame 10 well before the end, so the first refusal below tests what it is meant to.
  ASSERT_GT(end, 20.0f);
  EXPECT_FALSE(c.FindTimedEvent(0, nullptr, nullptr, true, 0, false, 0, false));
  c.fMotionFrame = end - 0.5f;
  EXPECT_FALSE(c.FindTimedEvent(0, nullptr, nullptr, true, 0, false, 0, false));
  c.fMotionFrame = end;
  EXPECT_TRUE(c.FindTimedEvent(0, nullptr, nullptr, true, 0, false, 0, false));
}

TEST_F(TimedEventBodyTest, GroundSnap) {
  const uint32_t kUp = kHitWall;
  struct Case {
    const char* what;
    bool field;
    std::vector<FakePlane> planes;
    float land;      // word 10
    bool on_target;  // word 6
    float y;
  };
  // The character stands at (0, 100, 0), its target at (300, 500, 0);
  // the character's height is 0 (the sweep starts at the anchor).
  const FakePlane upward_wall{kSweepWall, {0.0f, 1.0f, 0.0f, 0.0f}, 60.0f, kUp};
  // With a landing asked for, the highest stop wins: the floor at -20 against a wall sweep's stop
  // at 60 gives 60. A field without ground keeps the anchor's height of 100, while a missing field
  // controller counts as ground at 0.
  const Case cases[] = {
      {"word 10 = 0 keeps the anchor's height", true, {FakeFloor(-20.0f)}, 0.0f, false, 100.0f},
      {"the target's height when word 6 asks", true, {FakeFloor(-20.0f)}, 0.0f, true, 500.0f},
      {"landed on the ground", true, {FakeFloor(-20.0f)}, 1.0f, false, -20.0f},
      {"landed on the target's ground", true, {FakeFloor(-20.0f)}, 1.0f, true, -20.0f},
      {"a wall sweep's stop above the ground raises it",
       true,
       {FakeFloor(-20.0f), upward_wall},
       1.0f,
       false,
       60.0f},
      {"no ground anywhere: the height stays", true, {}, 1.0f, false, 100.0f},
      {"no field controller: ground 0", false, {FakeFloor(-20.0f)}, 1.0f, false, 0.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    stage->planes = k.planes;
    // The event spans motion frames 20 to 24. Words 7 to 9 hold the offset and word 10 the landing
    // switch.
    const AttackBook book =
        Book({Event(6, 10, 12).Value(k.on_target ? 1.0f : 0.0f).Floats(7, {1.0f, 2.0f, 3.0f, k.land})});
    AttackCharacter& c = Attacking(book, 0.0f);
    AttackCharacter& target = Make<AttackCharacter>();
    // The target differs from the character in x as well as in height, so the result shows which
    // of the two served as anchor.
    target.PositionRef() = {300.0f, 500.0f, 0.0f, 1.0f};
    c.pTarget = &target;
    c.bHasTarget = 1;
    c.PositionRef() = {0.0f, 100.0f, 0.0f, 1.0f};
    c.pFieldCtrl = k.field ? FakeFieldCtrl() : nullptr;
    // This step crosses the event's first frame, 20, and replaces the frame 0 given by Attacking.
    c.fPrevMotionFrame = 19.0f;
    c.fMotionFrame = 21.0f;
    // Starts at -1 because the expected x is 0 in some rows; a zeroed vector would hide a position
    // that was never written.
    Float4 position{-1.0f, -1.0f, -1.0f, -1.0f};
    Float4 offset{};
    ASSERT_TRUE(c.GetTimedGroundSnap(&position, &offset));
    // Word 6 picks the anchor for the horizontal place too, not just for the height.
    EXPECT_FLOAT_EQ(position.x, k.on_target ? 300.0f : 0.0f);
    EXPECT_FLOAT_EQ(position.y, k.y);
    EXPECT_FLOAT_EQ(offset.x, 1.0f);
    EXPECT_FLOAT_EQ(offset.y, 2.0f);
    EXPECT_FLOAT_EQ(offset.z, 3.0f);
    // The snap falls due only in the step that crosses its first frame.
    c.fPrevMotionFrame = 21.0f;
    // The step from 21 to 23 still lies inside 20 to 24, so a plain covering check would succeed.
    // The refusal shows that the snap happens once, not throughout the event.
    c.fMotionFrame = 23.0f;
    EXPECT_FALSE(c.GetTimedGroundSnap(&position, &offset));
  }
}

// ------------------------------------------------------------ movement helpers

class SteeringCharacter : public CCharacter {
 public:
  // Replaces the steering permission and the target search with fixed answers and counts the
  // searches, so a test can tell whether one was made.
  bool steer = true;
  CCharacter* found = nullptr;
  int searches = 0;
  bool CanSteer() override { return steer; }
  CCharacter* UpdateTarget(float range, float angle, bool) override {
    ++searches;
    // The expectations sit inside the override, so each search a test triggers also checks that it
    // covers 2000 units and the full circle.
    EXPECT_FLOAT_EQ(range, 2000.0f);
    EXPECT_FLOAT_EQ(angle, 360.0f);
    return found;
  }
};

TEST(MovementHelperTest, FaceCarrierOrTarget) {
  struct Case {
    const char* what;
    bool steer;
    bool move_held;
    bool carrier;
    bool target;
    float yaw;  // 9 unchanged
  };
  // The carrier stands at +x, the found target at -z.
  const Case cases[] = {
      {"the carrier first", true, false, true, true, 1.5707964f},
      {"else the target found", true, false, false, true, 3.1415927f},
      {"nobody", true, false, false, false, 9.0f},
      {"move input held", true, true, true, true, 9.0f},
      {"steering refused", false, false, true, true, 9.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter carrier;
    carrier.PositionRef() = {500.0f, 0.0f, 0.0f, 1.0f};
    CCharacter target;
    target.PositionRef() = {0.0f, 0.0f, -500.0f, 1.0f};
    SteeringCharacter c;
    c.steer = k.steer;
    c.pCarrier = k.carrier ? &carrier : nullptr;
    c.found = k.target ? &target : nullptr;
    // Request bit 1 is the held move input, which leaves the turn to the player.
    if (k.move_held) c.AddRequestBits(1);
    // A yaw of 9 lies beyond a half turn either way, so it cannot be mistaken for a computed
    // direction.
    c.vTurnTarget = {0.0f, 9.0f, 0.0f, 0.0f};
    c.FaceCarrierOrTarget();
    EXPECT_NEAR(c.vTurnTarget.y, k.yaw, 1e-5f);
    // The search count is checked only where turning was allowed; for the refused rows the
    // unchanged yaw is the whole expectation.
    if (k.steer && !k.move_held) {
      EXPECT_EQ(c.searches, k.carrier ? 0 : 1) << "the carrier needs no search";
    }
  }
}

TEST(MovementHelperTest, CarryPullTowardTheRingAroundTheCarrier) {
  struct Case {
    const char* what;
    Float4 position;
    float step_time;
    Float4 pull;
  };
  // Carrier at the origin, height 100 (aim y 50), radius 40: the ring is 60
  // out.
  const Case cases[] = {
      {"0.15 of the way to the ring", {160.0f, 50.0f, 0.0f, 1.0f}, 1.0f, {-15.0f, 0.0f, 0.0f, 1.0f}},
      {"times the step time, height evened", {0.0f, 150.0f, 260.0f, 1.0f}, 0.5f, {0.0f, -7.5f, -15.0f, 1.0f}},
      {"capped at 400 before the step time",
       {10060.0f, 50.0f, 0.0f, 1.0f},
       0.5f,
       {-200.0f, 0.0f, 0.0f, 1.0f}},
      {"straight above the carrier", {0.0f, 250.0f, 0.0f, 1.0f}, 1.0f, {0.0f, -30.0f, 0.0f, 1.0f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CCharacter carrier;
    carrier.SetRadius(40.0f);
    carrier.SetHeight(100.0f);
    CCharacter c;
    c.pCarrier = &carrier;
    c.PositionRef() = k.position;
    c.fStepTime = k.step_time;
    // Starts zeroed, so the w of 1 checked below must come from the call.
    Float4 out{};
    ASSERT_TRUE(c.GetCarryPull(&out));
    EXPECT_NEAR(out.x, k.pull.x, 1e-3f);
    EXPECT_NEAR(out.y, k.pull.y, 1e-3f);
    EXPECT_NEAR(out.z, k.pull.z, 1e-3f);
    EXPECT_FLOAT_EQ(out.w, 1.0f);
  }
  // Without a carrier the call fails and leaves the caller's vector as it was, here at 7.
  CCharacter alone;
  Float4 out{7.0f, 7.0f, 7.0f, 7.0f};
  EXPECT_FALSE(alone.GetCarryPull(&out));
  EXPECT_FLOAT_EQ(out.x, 7.0f);
}

TEST(MovementHelperTest, FaceCharacterTurnsUnlessAttacking) {
  CCharacter other;
  other.PositionRef() = {-100.0f, 0.0f, 0.0f, 1.0f};
  // Action 3 is a running attack, which must keep its heading. Action 0 may turn.
  for (const int action : {0, 3}) {
    SCOPED_TRACE(action);
    CCharacter c;
    c.iAction = action;
    c.FaceCharacter(&other);
    const float expected = action == 3 ? 0.0f : -1.5707964f;
    // Both the turn target and the actual rotation change at once, so the character snaps round
    // instead of turning over several steps. The other character on -x gives minus a quarter turn.
    EXPECT_NEAR(c.vTurnTarget.y, expected, 1e-5f);
    EXPECT_NEAR(c.RotationRef().y, expected, 1e-5f);
  }
}

TEST(MovementHelperTest, PushableIsTheCastsPushFlag) {
  CCharacter c;
  c.SetPushable(true);
  EXPECT_TRUE(c.TestFlag(kCastPushable));
  // Being pushable is separate from being solid; setting the one must not switch on the other.
  EXPECT_FALSE(c.TestFlag(kCastSolid));
  c.SetPushable(false);
  EXPECT_FALSE(c.TestFlag(kCastPushable));
}

}  // namespace
