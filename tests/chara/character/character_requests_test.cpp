// The requests brains and stage events make of a character, their guard
// over the step table and the running attack's cancel entries, the
// steering guard, the target search and the brain update. The character
// here answers which action motions it has and records the actions it is
// asked to start, so each request's own rules show without the machine's
// entry effects; attack data comes from the package writer.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "chara/chara_brain.h"
#include "chara/chara_model_rig.h"
#include "chara/data/chara_data.h"
#include "chara/one_attack.h"
#include "support/chara_package_writer.h"

namespace {

using namespace qv::test;

// Headings are kept in radians while the tables below give degrees, so an angle in a case goes
// through this factor before it is set or compared.
constexpr float kDeg = 3.14159265f / 180.0f;

// Replaces the virtual calls through which a request looks up motions or starts something. The
// guard itself stays the real one, so a refusal seen here comes from CCharacter's own rules.
class RequestCharacter : public CCharacter {
 public:
  // Pairs of action and step. A character has no motions until a test fills this set, so a request
  // that needs one is refused by default.
  std::set<std::pair<int, int>> motions;
  std::vector<std::pair<int, int>> started;
  std::vector<std::pair<int, int>> asked;  // CanStartAction questions
  // The result StartBufferedAttack reports, which lets a test choose whether Attack sees its start
  // succeed or fail.
  bool buffered_answer = false;
  std::vector<int> buffered;  // iAttackKind / iAttackKindB at each buffered start
  CCharacter* other_form = nullptr;
  // The value -1 stands for no boss, and a boss-only target search passes over it.
  int boss_index = -1;

  // A negative step is looked up as step 0, so the entry {1, 0} answers both for (1, 0) and for
  // (1, -1).
  bool HasActionMotion(int action, int step) override {
    return motions.count({action, step < 0 ? 0 : step}) != 0;
  }
  // Besides recording, it moves the character into the new step at time 0, so a later guard
  // question is judged from there. iMode stays as the test set it, and the camera and the last two
  // arguments are ignored.
  void StartAction(int action, int step, CameraManager*, int, bool) override {
    started.emplace_back(action, step);
    iAction = action;
    iActionStep = step;
    fActionStepTime = 0.0f;
  }
  // Records the question before passing it to the real guard, so refused questions show in the
  // list too.
  bool CanStartAction(int action, int step) override {
    asked.emplace_back(action, step);
    return CCharacter::CanStartAction(action, step);
  }
  bool StartBufferedAttack(bool) override {
    // Attack puts kinds 12 and 13 in iAttackKindB and the other tested kinds in iAttackKind.
    // Reading B first, unless it is -1, gives the kind just asked for, even if Attack restores the
    // old kind afterwards.
    buffered.push_back(iAttackKindB == -1 ? iAttackKind : iAttackKindB);
    return buffered_answer;
  }
  CCharacter* GetOtherForm() override { return other_form; }
  int GetBossIndex() override { return boss_index; }
};

// A cancel entry, frames at half rate: gate id, cancel window, dash-cancel
// frame and steer window.
std::vector<int32_t> Cancel(int32_t gate, int32_t start, int32_t end, int32_t dash = -1,
                            int32_t steer_start = -1, int32_t steer_end = 0) {
  // The arguments fill fields 2 to 7 of a nine-field entry. Half rate means that Cancel(0, 2, 4)
  // covers motion frames 4 to 8. By default the steer window never opens, but a dash frame of -1
  // counts as frame 0 and so is reached at once.
  return {0, 0, gate, start, end, dash, steer_start, steer_end, 0};
}

float Heading(CCharacter& c) {
  Float4 r{};
  c.GetRotation(&r);
  return r.y;
}

// The helpers write the state fields directly instead of going through StartAction, so setting up
// a case leaves the started list empty and whatever appears there comes from the request under
// test.
class RequestTest : public CharaModelTest {
 protected:
  // Alive, appeared, idle on the ground, 100 hit points.
  RequestCharacter& Idle() {
    RequestCharacter& c = Make<RequestCharacter>();
    c.fMaxHp = c.fHp = 100.0f;
    c.bAppeared = 1;
    // Mode 1 is the ground and mode 2 the air. Tests of airborne rules overwrite this value.
    c.iMode = 1;
    c.iAction = 0;
    c.iActionStep = 0;
    // The value -1 empties both kind fields, and the recorder above relies on that to tell which
    // of them a request filled.
    c.iAttackKind = c.iAttackKindB = -1;
    // A step time of 1 makes per-step amounts show at full size. Tests that check scaling by time
    // set their own.
    c.fStepTime = 1.0f;
    return c;
  }
  static void Put(CCharacter& c, int action, int step, float step_time = 0.0f) {
    c.iAction = action;
    c.iActionStep = step;
    c.fActionStepTime = step_time;
  }
  // Action 3 is the attack. The character only borrows the record, so the OneAttack has to outlive
  // the calls that read it. Both frames are set because the windows are checked against the
  // previous frame as well as the current one.
  static void Attacking(CCharacter& c, const OneAttack& a, int step, float prev, float frame) {
    Put(c, 3, step);
    c.pActionData = a.record();
    c.fPrevMotionFrame = prev;
    c.fMotionFrame = frame;
  }
};

// ------------------------------------------------------------ request bits

TEST_F(RequestTest, EveryRequestMarksItsBitEvenWhenRefused) {
  static AttackCell cell{};
  static AttackRecord record{};
  struct Case {
    const char* what;
    uint32_t bit;
    // Returns whether the request was granted, and false is expected throughout. ClearTarget
    // succeeds even here, so its lambda negates the answer, and the StepToward lambda simply
    // returns false.
    std::function<bool(RequestCharacter&)> request;
  };
  const Float4 ahead{0.0f, 0.0f, 1.0f, 0.0f};
  const Case cases[] = {
      {"Move", 1, [&](RequestCharacter& c) { return c.Move(ahead); }},
      {"StartWalk", 1, [](RequestCharacter& c) { return c.StartWalk(0); }},
      {"TurnToward (no steering)", 2,
       [&](RequestCharacter& c) {
         // Step (2, 2) is the run's stop, which has no steering window, so the turn is refused
         // while its bit is still marked.
         Put(c, 2, 2, 8.0f);
         return c.TurnToward(ahead);
       }},
      {"SetTarget (dead)", 4,
       [](RequestCharacter& c) {
         c.fHp = 0.0f;
         return c.SetTarget(&c);
       }},
      {"ClearTarget", 8, [](RequestCharacter& c) { return !c.ClearTarget(); }},
      {"StartRun", 16, [](RequestCharacter& c) { return c.StartRun(); }},
      {"Jump", 32, [](RequestCharacter& c) { return c.Jump(); }},
      {"HoldAttack 0", 64, [](RequestCharacter& c) { return c.HoldAttack(0); }},
      {"HoldAttack 1", 128, [](RequestCharacter& c) { return c.HoldAttack(1); }},
      {"Attack", 256, [](RequestCharacter& c) { return c.Attack(0); }},
      {"StepToward (its turn marks too)", 2048 | 2,
       [&](RequestCharacter& c) {
         Put(c, 2, 2, 8.0f);
         c.StepToward(ahead, 2.0f);
         return false;
       }},
      {"Struggle", 4096, [](RequestCharacter& c) { return c.Struggle(); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RequestCharacter& c = Idle();
    // The jump and walk motions are present, so a missing motion cannot be what refuses those two
    // requests.
    c.motions = {{4, 0}, {1, 0}};
    c.bHasChargeAttack[0] = c.bHasChargeAttack[1] = 0;
    // Stunned: every action request is refused; the hold attack has its
    // cell and data so that only the missing charge attack refuses it.
    c.uStatusBits = 1u << 2;
    c.attackCells[0].pCell = &cell;
    c.pCurAttackCell = &c.attackCells[0];
    c.pActionData = &record;
    // Cleared after the setup, so that the comparison below sees the bits of this one request.
    c.uRequestBits = 0;
    EXPECT_FALSE(k.request(c)) << "refused";
    // Compares the whole word, not just the expected bit, so a request that marks a second bit
    // fails. StepToward has to give 2048 + 2 = 2050.
    EXPECT_EQ(c.uRequestBits, k.bit);
    EXPECT_TRUE(c.started.empty());
  }
}

// These are the two exceptions to the marking rule: both requests return before they touch the
// request bits. The second Move, with pad mode back at 0, shows that the pad mode alone caused the
// first refusal.
TEST_F(RequestTest, MoveInPadModeOneAndHoldAttackWithoutDataMarkNothing) {
  RequestCharacter& c = Idle();
  c.motions = {{1, 0}};
  // The fake stage answers the pad mode without looking at the pad.
  c.pPadBrain = reinterpret_cast<CBrainPad*>(&c);
  stage->pad_mode = 1;
  // The 5 is a marker that the refused Move has to leave in place.
  c.vMoveInput = {5.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_FALSE(c.Move(Float4{0.0f, 0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(c.uRequestBits, 0u);
  EXPECT_EQ(c.vMoveInput.x, 5.0f) << "the move input is not taken";
  stage->pad_mode = 0;
  EXPECT_TRUE(c.Move(Float4{0.0f, 0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(c.uRequestBits, 1u);

  c.uRequestBits = 0;
  // With no attack data HoldAttack has nothing to look at and leaves before marking bit 64.
  c.pActionData = nullptr;
  EXPECT_FALSE(c.HoldAttack(0));
  EXPECT_EQ(c.uRequestBits, 0u);
}

// ------------------------------------------------------------------ guards

TEST_F(RequestTest, TheDefeatsFinalStepOnlyFromItsSecondEvenWhileStunned) {
  // Step (7, 2) may follow (7, 1) and no other tested step. Status bits 2 and 4 refuse the
  // ordinary actions, yet they do not block this one, so a stunned character can still finish its
  // defeat.
  struct Case {
    int action, step;
    uint32_t status;
    bool allowed;
  };
  const Case cases[] = {{7, 1, 0, true},  {7, 1, 1u << 2, true}, {7, 1, 1u << 4, true},
                        {7, 0, 0, false}, {7, 2, 0, false},      {0, 0, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "(" << k.action << ", " << k.step << ") status " << k.status);
    RequestCharacter& c = Idle();
    Put(c, k.action, k.step);
    c.uStatusBits = k.status;
    // Asking the guard changes no state, so StartDefeat is judged from the same step right after
    // it.
    EXPECT_EQ(c.CanStartAction(7, 2), k.allowed);
    EXPECT_EQ(c.StartDefeat(), k.allowed);
    if (k.allowed) {
      EXPECT_EQ(c.started.back(), std::make_pair(7, 2));
    }
  }
}

// Status bits 2, 3 and 4 each close the guard for actions 0 to 9, including the scripted action 9
// that the guard otherwise allows. Struggle is tied to bit 4 alone.
TEST_F(RequestTest, AStunnedOrHeldCharacterStartsNoActionAndStrugglesOnlyInTheHold) {
  for (const int status : {2, 3, 4}) {
    SCOPED_TRACE(status);
    RequestCharacter& c = Idle();
    // The motions and the other form meet the remaining conditions of the walk, run, jump and
    // special, which leaves the status bit as the reason for the refusals.
    c.motions = {{1, 0}, {2, 0}, {4, 0}, {8, 2}};
    c.other_form = &c;
    c.uStatusBits = 1u << status;
    for (int a = 0; a <= 9; ++a) EXPECT_FALSE(c.CanStartAction(a, -1)) << "action " << a;
    EXPECT_FALSE(c.Move(Float4{0.0f, 0.0f, 1.0f, 0.0f}));
    EXPECT_FALSE(c.StartRun());
    EXPECT_FALSE(c.Jump());
    EXPECT_FALSE(c.StartSpecial());
    EXPECT_TRUE(c.started.empty());
    // Unstunned, the same idle character may walk, run and jump.
    c.uStatusBits = 0;
    EXPECT_TRUE(c.CanStartAction(1, -1));
    EXPECT_TRUE(c.CanStartAction(4, 0));
  }
  // One struggle takes 5 off the remaining hold time, so 20 becomes 15.
  RequestCharacter& held = Idle();
  held.uStatusBits = 1u << 4;
  held.fStatusTime[4] = 20.0f;
  EXPECT_TRUE(held.Struggle());
  EXPECT_FLOAT_EQ(held.fStatusTime[4], 15.0f);
  // Here the hold time is 20 but bit 4 is not set. The refusal shows that Struggle goes by the
  // status bit and not by the time left, and that it leaves the stun's own time alone.
  RequestCharacter& stunned = Idle();
  stunned.uStatusBits = 1u << 2;
  stunned.fStatusTime[4] = 20.0f;
  stunned.fStatusTime[2] = 20.0f;
  EXPECT_FALSE(stunned.Struggle());
  EXPECT_EQ(stunned.fStatusTime[4], 20.0f);
  EXPECT_EQ(stunned.fStatusTime[2], 20.0f);
}

// A step's window opens at its limit, inclusive: the run's stop refuses the walk at 6.9 and allows
// it at 7.0. No motions are given, so these answers rest on the step table alone. Actions or steps
// outside the table are refused, not read past its end.
TEST_F(RequestTest, StepWindowsOfTheRunningStep) {
  struct Case {
    const char* what;
    int action, step;
    float time;
    int asked;
    bool allowed;
  };
  const Case cases[] = {
      {"run stop, walk early", 2, 2, 6.9f, 1, false},
      {"run stop, walk at 7", 2, 2, 7.0f, 1, true},
      {"run stop, run early", 2, 2, 6.9f, 2, false},
      {"run stop, run at 7", 2, 2, 7.0f, 2, true},
      {"run start, run again", 2, 0, 50.0f, 2, false},
      {"run loop, run again", 2, 1, 50.0f, 2, false},
      {"run start, attack", 2, 0, 0.0f, 3, true},
      {"jump take-off, attack early", 4, 1, 2.9f, 3, false},
      {"jump take-off, attack at 3", 4, 1, 3.0f, 3, true},
      {"idle, walk", 0, 0, 0.0f, 1, true},
      {"walk, walk", 1, 0, 10.0f, 1, false},
      {"damage, attack early", 6, 2, 4.9f, 3, false},
      {"damage, attack at 5", 6, 2, 5.0f, 3, true},
      {"link special refuses", 8, 0, 10.0f, 3, false},
      {"no action", -1, 0, 10.0f, 3, false},
      {"step without a row", 0, 7, 10.0f, 1, false},
      {"action without rows", 12, 0, 10.0f, 1, false},
      {"scripted asked, always", 8, 0, 0.0f, 9, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RequestCharacter& c = Idle();
    Put(c, k.action, k.step, k.time);
    EXPECT_EQ(c.CanStartAction(k.asked, -1), k.allowed);
  }
}

// Action 0 ends at step 2 and action 6 at step 47, so (0, 3) and (6, 48) lie just past their rows.
// Action 10 and action -1 have no rows at all. The lookup has to answer no for these before it
// indexes the table.
TEST_F(RequestTest, StepsWithoutARowHaveNoSteeringEither) {
  RequestCharacter& c = Idle();
  EXPECT_TRUE(c.CanSteer());
  for (const auto& [action, step] : {std::pair{0, 3}, std::pair{6, 48}, std::pair{10, 0}, std::pair{-1, 0}}) {
    Put(c, action, step);
    EXPECT_FALSE(c.CanSteer()) << action << ", " << step;
  }
}

// -------------------------------------------------------------------- jump

TEST_F(RequestTest, JumpInTheAirFallsBackToTheQuickJumpOnlyWhenItsRulesAllow) {
  // In the air Jump first tries the air jump (4, 5) if one is left. If none is left, or the
  // running step refuses it, Jump falls back to the quick jump (5, 0), which needs hit points, the
  // motion of (4, 0) and a running step that allows it.
  struct Case {
    const char* what;
    int action, step;
    int air_jumps;
    bool take_off_motion;  // the motion of (4, 0) the quick jump asks for
    float hp;
    std::pair<int, int> want;  // (-1, -1): nothing starts
  };
  const Case cases[] = {
      {"jumping, an air jump left", 4, 2, 1, true, 100.0f, {4, 5}},
      {"jumping, no air jump: the jump allows no quick jump", 4, 2, 0, true, 100.0f, {-1, -1}},
      {"knocked up, an air jump left: the damage allows no jump", 6, 11, 1, true, 100.0f, {5, 0}},
      {"knocked up, no air jump: the quick jump", 6, 11, 0, true, 100.0f, {5, 0}},
      {"knocked up, no air jump, no motion", 6, 11, 0, false, 100.0f, {-1, -1}},
      {"knocked up, no air jump, no hit points", 6, 11, 0, true, 0.0f, {-1, -1}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RequestCharacter& c = Idle();
    // There is deliberately no {5, 0} here: the quick jump still starts, because it asks for the
    // motion of (4, 0) and not for one of its own.
    c.motions = {{4, 5}};
    if (k.take_off_motion) c.motions.insert({4, 0});
    c.iMode = 2;
    Put(c, k.action, k.step);
    // iAirDashLeft is the count of air jumps left that Jump reads.
    c.iAirDashLeft = k.air_jumps;
    c.fHp = k.hp;
    // The return value has to agree with whether an action was started, so both are checked
    // against the same case.
    EXPECT_EQ(c.Jump(), k.want.first != -1);
    if (k.want.first == -1) {
      EXPECT_TRUE(c.started.empty());
    } else {
      ASSERT_EQ(c.started.size(), 1u);
      EXPECT_EQ(c.started[0], k.want);
    }
  }
}

// A jump ends the attack, so the record pointer and the cell's active flag have to go with it.
// Otherwise later window checks would still read the entries of an attack that no longer runs.
TEST_F(RequestTest, AJumpClearsTheRunningAttackData) {
  static AttackRecord record{};
  RequestCharacter& c = Idle();
  c.motions = {{4, 0}};
  c.pActionData = &record;
  c.attackCells[0].bActive = 1;
  EXPECT_TRUE(c.Jump());
  EXPECT_EQ(c.started.back(), std::make_pair(4, 0));
  EXPECT_EQ(c.pActionData, nullptr);
  EXPECT_EQ(c.attackCells[0].bActive, 0);
}

// -------------------------------------------------------------------- move

TEST_F(RequestTest, MoveStartsTheWalkOnlyWithinSixtyDegreesOfTheFacing) {
  // The direction is 70 degrees in all three cases and only the turn target varies. Since 50 walks
  // and 70 does not, the angle that counts is the one from the facing to the turn target, not to
  // the asked direction.
  struct Case {
    const char* what;
    float turn_target_deg;
    bool walk_motion;
    std::pair<int, int> want;
  };
  const Case cases[] = {
      {"70 degrees off", 70.0f, true, {-1, -1}},
      {"50 degrees off", 50.0f, true, {1, 0}},
      {"no walk motion: the run", 0.0f, false, {2, 0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RequestCharacter& c = Idle();
    if (k.walk_motion) c.motions.insert({1, 0});
    // The run's stop step once walking may start: no steering window.
    Put(c, 2, 2, 8.0f);
    c.SetHeading(0.0f);
    c.vTurnTarget.y = k.turn_target_deg * kDeg;
    const Float4 direction{std::sin(70.0f * kDeg), 0.0f, std::cos(70.0f * kDeg), 0.0f};
    // Move answers true even in the case that starts nothing: the result says that the guard
    // allows the walk, not that one began.
    EXPECT_TRUE(c.Move(direction)) << "the walk may start";
    EXPECT_FLOAT_EQ(Heading(c), 0.0f) << "not steering: the facing stays";
    EXPECT_EQ(c.vMoveInput.x, direction.x);
    if (k.want.first == -1) {
      EXPECT_TRUE(c.started.empty());
    } else {
      ASSERT_EQ(c.started.size(), 1u);
      EXPECT_EQ(c.started[0], k.want);
    }
  }
}

// Idle has a steering window, so Move sets the facing and the turn target to the full 70 degrees
// without a gradual turn. The angle between them is then zero, and the walk starts in the same
// call.
TEST_F(RequestTest, MoveWhileSteeringFacesTheDirectionAtOnce) {
  RequestCharacter& c = Idle();
  c.motions = {{1, 0}};
  const Float4 direction{std::sin(70.0f * kDeg), 0.0f, std::cos(70.0f * kDeg), 0.0f};
  EXPECT_TRUE(c.Move(direction));
  EXPECT_NEAR(Heading(c), 70.0f * kDeg, 1e-5f);
  EXPECT_NEAR(c.vTurnTarget.y, 70.0f * kDeg, 1e-5f);
  ASSERT_EQ(c.started.size(), 1u);
  EXPECT_EQ(c.started[0], std::make_pair(1, 0));
}

// The direction is added to the horizontal velocity and the sum is scaled back to a length of 30
// if it is longer. (24, 0) plus (0, 32) has length 40, so it is scaled by 0.75 to (18, 24). (20,
// 5) is about 20.6 long and stays as it is. The vertical speed takes no part.
TEST_F(RequestTest, AirSteeringCapsTheHorizontalSpeed) {
  struct Case {
    Float4 velocity, direction;
    float x, z;
  };
  const Case cases[] = {
      {{24.0f, 5.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 32.0f, 0.0f}, 18.0f, 24.0f},
      {{20.0f, 5.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 5.0f, 0.0f}, 20.0f, 5.0f},
      {{0.0f, 5.0f, 0.0f, 1.0f}, {-60.0f, 0.0f, 0.0f, 0.0f}, -30.0f, 0.0f},
  };
  for (const Case& k : cases) {
    RequestCharacter& c = Idle();
    c.iMode = 2;
    Put(c, 4, 2);
    c.vVelocity = k.velocity;
    c.Move(k.direction);
    EXPECT_FLOAT_EQ(c.vVelocity.x, k.x);
    EXPECT_FLOAT_EQ(c.vVelocity.z, k.z);
    EXPECT_EQ(c.vVelocity.y, 5.0f);
    EXPECT_EQ(c.vVelocity.w, 1.0f);
    EXPECT_LE(std::hypot(c.vVelocity.x, c.vVelocity.z), 30.0f + 1e-4f);
  }
}

// ------------------------------------------------------------------- turn

TEST_F(RequestTest, TurnTowardTurnsByAtMostTheTurnStep) {
  // The turn is limited to 8 degrees per unit of step time, so half a step gives 4. A turn of 3
  // degrees fits and is taken whole. From 170 to -170 the short way is 20 degrees across the back,
  // of which 8 are taken, giving 178.
  struct Case {
    const char* what;
    float from_deg, want_deg, step_time, expect_deg;
  };
  const Case cases[] = {
      {"30 to the left at step time 0.5", 0.0f, 30.0f, 0.5f, 4.0f},
      {"30 to the right at step time 0.5", 0.0f, -30.0f, 0.5f, -4.0f},
      {"a small turn is taken whole", 10.0f, 13.0f, 1.0f, 13.0f},
      {"across the back", 170.0f, -170.0f, 1.0f, 178.0f},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RequestCharacter& c = Idle();
    c.fStepTime = k.step_time;
    c.SetHeading(k.from_deg * kDeg);
    // Heading 0 looks along +z and positive angles go towards +x, hence sine for x and cosine for
    // z.
    EXPECT_TRUE(c.TurnToward(Float4{std::sin(k.want_deg * kDeg), 0.0f, std::cos(k.want_deg * kDeg), 0.0f}));
    EXPECT_NEAR(c.vTurnTarget.y, k.expect_deg * kDeg, 1e-4f);
    EXPECT_FLOAT_EQ(Heading(c), k.from_deg * kDeg) << "the turn itself is the turn phase's";
  }
}

// The value 0.25 is a marker: a refused turn may set its request bit but must leave the turn
// target untouched.
TEST_F(RequestTest, TurnTowardWithoutAnySteeringWindowLeavesTheTurnTarget) {
  RequestCharacter& c = Idle();
  Put(c, 2, 2, 8.0f);
  c.vTurnTarget.y = 0.25f;
  EXPECT_FALSE(c.TurnToward(Float4{1.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(c.vTurnTarget.y, 0.25f);
  EXPECT_EQ(c.uRequestBits, 2u);

  // An attack whose data opens no steer window: still no turn.
  OneAttack closed({Cancel(0, 0, -1, -1, 10, 20)});
  Attacking(c, closed, 1, 4.0f, 5.0f);
  EXPECT_FALSE(c.TurnToward(Float4{1.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(c.vTurnTarget.y, 0.25f);
}

// WalkToward writes a push for this step rather than a velocity. At move speed 10 the z of 2
// becomes a push of 6, while w comes through unscaled as 7. It marks the same two bits as
// StepToward, its own and that of the turn it makes.
TEST_F(RequestTest, StepAndWalkTowardPushAndTurn) {
  RequestCharacter& c = Idle();
  c.fMoveSpeed = 10.0f;
  c.WalkToward(Float4{0.0f, 0.0f, 2.0f, 7.0f});
  EXPECT_FLOAT_EQ(c.vStepPush.z, 6.0f);
  EXPECT_EQ(c.vStepPush.w, 7.0f);
  EXPECT_EQ(c.uRequestBits, 2048u | 2u);
}

// ----------------------------------------------------------------- attack

TEST_F(RequestTest, AttackKindsAndTheirBuffers) {
  // Kinds 12 and 13 go into iAttackKindB, leave iAttackKind alone and answer false even when they
  // start. Kinds 10 and 11 overwrite iAttackKind but put the old kind back on failure, while kind
  // 0 leaves its new value behind. Callers therefore cannot read the result of 12 or 13 as a
  // failure.
  struct Case {
    const char* what;
    int kind;
    bool started;
    bool answer;
    int kind_after, kind_b_after;
  };
  const Case cases[] = {
      {"a charge attack that started answers false", 12, true, false, 4, 12},
      {"kind 13 likewise", 13, true, false, 4, 13},
      {"kind 10 failing restores the old kind", 10, false, false, 4, -1},
      {"kind 11 failing restores the old kind", 11, false, false, 4, -1},
      {"kind 0 failing keeps the new kind", 0, false, false, 0, -1},
      {"kind 10 starting", 10, true, true, 10, -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    RequestCharacter& c = Idle();
    // The old kind 4 differs from every asked kind, so the table can tell restored, kept and
    // overwritten apart.
    c.iAttackKind = 4;
    c.buffered_answer = k.started;
    EXPECT_EQ(c.Attack(k.kind), k.answer);
    ASSERT_EQ(c.buffered.size(), 1u);
    EXPECT_EQ(c.buffered[0], k.kind) << "the buffered start saw the asked kind";
    EXPECT_EQ(c.iAttackKind, k.kind_after);
    EXPECT_EQ(c.iAttackKindB, k.kind_b_after);
    // The first guard question has step -1, meaning the attack in general. Kind 21 below is
    // different and names step 5.
    EXPECT_EQ(c.asked.front(), std::make_pair(3, -1));
  }
  RequestCharacter& c = Idle();
  c.Attack(21);
  EXPECT_EQ(c.asked.front(), std::make_pair(3, 5)) << "kind 21 asks for step 5";
}

// The window's selector decides which input it listens to: 2 means input 0, 3 means input 1, and 4
// leaves it to the cell, where kind 12 gives input 0 and kind 1 gives input 1. A hold must begin
// as the window opens or carry on from an earlier hold, so joining at frame 12 without one is
// refused.
TEST_F(RequestTest, HoldAttackTakesTheInputSlotOfTheOpenChargeWindow) {
  struct Case {
    const char* what;
    int32_t selector;
    int32_t cell_kind;
    float prev, frame;
    uint8_t held_before;
    int input;
    bool answer;
  };
  const Case cases[] = {
      {"kind 2 is input 0", 2, 0, 0.0f, 0.0f, 0, 0, true},
      {"kind 2 is not input 1", 2, 0, 0.0f, 0.0f, 0, 1, false},
      {"kind 3 is input 1", 3, 0, 0.0f, 0.0f, 0, 1, true},
      {"kind 4 on a cell of kind 12 is input 0", 4, 12, 0.0f, 0.0f, 0, 0, true},
      {"kind 4 on a cell of kind 1 is input 1", 4, 1, 0.0f, 0.0f, 0, 1, true},
      {"other kinds are input 0", 7, 0, 0.0f, 0.0f, 0, 0, true},
      {"open, not opening now, not held", 2, 0, 10.0f, 12.0f, 0, 0, false},
      {"open, not opening now, held before", 2, 0, 10.0f, 12.0f, 1, 0, true},
      {"after the window", 2, 0, 30.0f, 32.0f, 1, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // One charge window over frames [0, 20], at half rate.
    AttackEntryPlan plan;
    std::array<RecordArrayPlan, 17> arrays;
    // Array 8 holds the charge windows. Field 3 is the selector, and fields 4 and 5 are the start
    // and end, so 0 and 10 become motion frames 0 to 20.
    arrays[8].records = {{0, 0, 0, k.selector, 0, 10, 0, 0, 0}};
    plan.attacks = {arrays};
    const std::vector<uint8_t> bytes = BuildAttackEntry(plan);
    auto table = std::make_unique<AttackTable>();
    auto data = std::make_unique<AttackData>();
    DataCursor cursor = MakeDataCursor(bytes.data(), static_cast<int64_t>(bytes.size()));
    int32_t version = 0;
    // The readers share one cursor that moves on with each read, so the order has to be version,
    // table, data. The version is also needed to read the data.
    ASSERT_TRUE(CopyAndAdvance(&version, &cursor, 4));
    ASSERT_TRUE(ReadAttackTable(&cursor, table.get()));
    ASSERT_TRUE(ReadAttackData(version, &cursor, data.get()));

    AttackCell cell{};
    cell.words[0] = k.cell_kind;
    RequestCharacter& c = Idle();
    c.attackCells[0].pCell = &cell;
    c.pCurAttackCell = &c.attackCells[0];
    Put(c, 3, 1);
    // Points into the data owned by this iteration, which therefore has to stay alive until
    // HoldAttack has returned.
    c.pActionData = &data->records[0];
    c.fPrevMotionFrame = k.prev;
    c.fMotionFrame = k.frame;
    c.fStepTime = 0.5f;
    // Both inputs get the same earlier state, so a wrong input is refused because of the selector
    // and not because its own slot was empty.
    c.bChargeHeld[0] = c.bChargeHeld[1] = k.held_before;
    EXPECT_EQ(c.HoldAttack(k.input), k.answer);
    // An accepted hold stores the step time, 0.5 here, in the slot of its input. A refused one
    // leaves that slot at 0.
    EXPECT_EQ(c.fHoldStep[k.input], k.answer ? 0.5f : 0.0f);
    EXPECT_EQ(c.uRequestBits, k.input == 0 ? 64u : 128u);
  }
  // Outside an attack the charge attack of the input answers.
  static AttackCell cell{};
  static AttackRecord record{};
  RequestCharacter& c = Idle();
  c.attackCells[0].pCell = &cell;
  c.pCurAttackCell = &c.attackCells[0];
  c.pActionData = &record;
  // With the action still idle no window is consulted. Only input 1 has a charge attack, so only
  // that hold is accepted.
  c.bHasChargeAttack[1] = 1;
  EXPECT_FALSE(c.HoldAttack(0));
  EXPECT_TRUE(c.HoldAttack(1));
}

// An attack may be cancelled if either the previous or the current frame lies in the window of an
// entry whose gate passes. For Cancel(0, 2, 4), frames 7 to 9 pass because 7 is inside 4 to 8,
// while 8.5 to 9 miss. One open entry is enough, whatever the others say.
TEST_F(RequestTest, CancelEntriesOfTheRunningAttack) {
  // Gate id 5 fails: the character's id (7) is not 99.
  const std::vector<int32_t> failing_gate = {0, 0, 5, 0, 0, 0, 99, 0, 0};
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> cancels;
    int step;
    float prev, frame;
    int mode;
    int asked, asked_step;
    bool allowed;
  };
  // The jump ignores the cancel window and goes by the dash-cancel frame: 3 means motion frame 6,
  // so 6.0 passes and 5.9 does not. In the finisher, skill and run cases the entries are wide
  // open, which leaves the step or the asked action as the reason for the refusal.
  const Case cases[] = {
      {"the window holds the frame", {Cancel(0, 2, 4)}, 1, 4.0f, 5.0f, 1, 3, -1, true},
      {"the window holds only the previous frame", {Cancel(0, 2, 4)}, 1, 7.0f, 9.0f, 1, 3, -1, true},
      {"the window holds neither", {Cancel(0, 2, 4)}, 1, 8.5f, 9.0f, 1, 3, -1, false},
      {"before the window", {Cancel(0, 2, 4)}, 1, 2.0f, 3.5f, 1, 3, -1, false},
      {"a negative end is open", {Cancel(0, 2, -1)}, 1, 90.0f, 100.0f, 1, 3, -1, true},
      {"a negative start never opens", {Cancel(0, -1, -1)}, 1, 90.0f, 100.0f, 1, 3, -1, false},
      {"an entry whose gate fails", {Cancel(5, 0, -1)}, 1, 4.0f, 5.0f, 1, 3, -1, false},
      {"the second entry counts", {Cancel(5, 0, -1), Cancel(0, 2, 4)}, 1, 4.0f, 5.0f, 1, 3, -1, true},
      {"the finisher refuses step 5", {Cancel(0, 0, -1)}, 4, 4.0f, 5.0f, 1, 3, 5, false},
      {"the finisher allows another attack", {Cancel(0, 0, -1)}, 4, 4.0f, 5.0f, 1, 3, -1, true},
      {"the skill refuses the jump", {Cancel(0, 0, -1, 0)}, 5, 4.0f, 5.0f, 1, 4, 0, false},
      {"dash-cancel frame reached", {Cancel(0, -1, -1, 3)}, 1, 5.0f, 6.0f, 1, 4, 0, true},
      {"dash-cancel frame not reached", {Cancel(0, -1, -1, 3)}, 1, 5.0f, 5.9f, 1, 4, 0, false},
      {"a negative dash-cancel frame is 0", {Cancel(0, -1, -1, -1)}, 1, 0.0f, 0.0f, 1, 4, 0, true},
      {"dash-cancel only on the ground", {Cancel(0, -1, -1, 0)}, 1, 5.0f, 6.0f, 2, 4, 0, false},
      {"the run never cancels an attack", {Cancel(0, 0, -1, 0)}, 1, 5.0f, 6.0f, 1, 2, -1, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The lists are, in order, the cancel entries, the window values, the hover values and the
    // gates that cancel entries refer to by id.
    OneAttack attack(k.cancels, {}, {}, {failing_gate});
    RequestCharacter& c = Idle();
    c.motions = {{4, 0}};
    // With an air jump left and the motion present, the refusal in mode 2 comes from the rule that
    // a dash-cancel needs the ground.
    c.iAirDashLeft = 1;
    c.iCharaId = 7;
    c.iMode = k.mode;
    Attacking(c, attack, k.step, k.prev, k.frame);
    EXPECT_EQ(c.CanStartAction(k.asked, k.asked_step), k.allowed);
  }
  RequestCharacter& c = Idle();
  Put(c, 3, 1);
  EXPECT_FALSE(c.CanStartAction(3, -1)) << "an attack without data";
}

// Steering is stricter than cancelling: the previous frame must have reached the start and the
// current frame must still be before the end. With the window 2 to 5, motion frames 4 to 10, the
// pair 4 and 6 steers, 3 and 6 does not, and a current frame of 10 is already too late.
TEST_F(RequestTest, SteerWindowsOfTheRunningAttack) {
  struct Case {
    const char* what;
    int32_t start, end;
    float prev, frame;
    bool steers;
  };
  const Case cases[] = {
      {"inside", 2, 5, 4.0f, 6.0f, true},
      {"not started by the previous frame", 2, 5, 3.0f, 6.0f, false},
      {"ended", 2, 5, 9.0f, 10.0f, false},
      {"a negative end is open", 2, -1, 90.0f, 100.0f, true},
      {"a negative start never", -1, -1, 90.0f, 100.0f, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    OneAttack attack({Cancel(0, -1, -1, -1, k.start, k.end)});
    RequestCharacter& c = Idle();
    Attacking(c, attack, 1, k.prev, k.frame);
    EXPECT_EQ(c.CanSteer(), k.steers);
  }
}

// Start, end and value are all doubled: {2, 5, 3} gives 6 over motion frames 4 to 10, both
// included, and {6, -1, 4} gives 8 from frame 12 on without end. Between the two, at frame 11,
// nothing is found.
TEST_F(RequestTest, ValueAndHoverEntriesOfTheAttackData) {
  OneAttack attack({}, {{0, 0, 0, 2, 5, 3}, {0, 0, 0, 6, -1, 4}}, {{0, 0, 0, 7}, {0, 0, 0, 9}});
  RequestCharacter& c = Idle();
  Attacking(c, attack, 1, 0.0f, 0.0f);
  struct Case {
    float frame;
    bool found;
    float value;
  };
  const Case cases[] = {{3.9f, false, 0.0f},  {4.0f, true, 6.0f},  {10.0f, true, 6.0f},
                        {11.0f, false, 0.0f}, {12.0f, true, 8.0f}, {5000.0f, true, 8.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.frame);
    c.fMotionFrame = k.frame;
    float value = -1.0f;
    EXPECT_EQ(c.GetWindowValue(&value), k.found);
    if (k.found) {
      EXPECT_EQ(value, k.value);
    }
  }
  int32_t hover = 0;
  // The hover value takes no notice of the frame, which is 5000 by now: the first entry's 7 comes
  // back unscaled and the second entry is not used. A null pointer is accepted by callers that
  // only ask whether there is a value.
  EXPECT_TRUE(c.GetHoverValue(&hover));
  EXPECT_EQ(hover, 7);
  EXPECT_TRUE(c.GetHoverValue(nullptr));

  // A record with empty arrays and a null record both have to answer no instead of being read.
  OneAttack bare({});
  c.pActionData = bare.record();
  EXPECT_FALSE(c.GetWindowValue(nullptr));
  EXPECT_FALSE(c.GetHoverValue(&hover));
  c.pActionData = nullptr;
  EXPECT_FALSE(c.GetWindowValue(nullptr));
  EXPECT_FALSE(c.GetHoverValue(&hover));
}

TEST_F(RequestTest, EntriesAreReadOnlyWithinTheirCount) {
  // The entry holds two cancel entries; the record is told of only the
  // first, which never opens, so the second must not be read.
  OneAttack attack({Cancel(0, -1, -1), Cancel(0, 0, -1)}, {{0, 0, 0, 9, 9, 9}, {0, 0, 0, 0, -1, 5}});
  // The copy differs from the real record only in its counts. Array 1 holds the cancel entries and
  // array 14 the window values.
  AttackRecord shortened = *attack.record();
  shortened.arrays[1].count = 1;
  shortened.arrays[14].count = 1;
  RequestCharacter& c = Idle();
  Put(c, 3, 1);
  c.pActionData = &shortened;
  // Frame 3 lies outside the first value window, which sits at frame 18, but inside the second,
  // which runs from 0 without end. A read past the count would therefore show up as a success.
  c.fMotionFrame = c.fPrevMotionFrame = 3.0f;
  EXPECT_FALSE(c.CanStartAction(3, -1));
  EXPECT_FALSE(c.GetWindowValue(nullptr));
  // With the full counts the same questions succeed, so the refusals above came from the count and
  // not from the entries themselves.
  c.pActionData = attack.record();
  EXPECT_TRUE(c.CanStartAction(3, -1));
  EXPECT_TRUE(c.GetWindowValue(nullptr));
}

// ---------------------------------------------------------- scripted, idle

TEST_F(RequestTest, ScriptedActionsOnlyForStepsTheActionHas) {
  // A scripted start skips the step windows and the motion check, which leaves the range of steps
  // as its limit: 47 is the last step of action 6, 5 of action 3 and 2 of action 0. Step -1 is
  // refused here, although the guard accepts it as a general question.
  struct Case {
    int action, step;
    bool taken;
  };
  const Case cases[] = {{9, 2, true},   {6, 47, true},  {3, 5, true},  {0, 2, true},
                        {-1, 0, false}, {10, 0, false}, {0, 3, false}, {6, 48, false},
                        {3, 6, false},  {4, -1, false}, {5, 1, false}, {100000, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "(" << k.action << ", " << k.step << ")");
    RequestCharacter& c = Idle();
    // Without this flag even a valid step is refused, as the check after the loop shows with (9,
    // 0).
    c.bIgnoreSlowMotion = 1;
    EXPECT_EQ(c.StartScriptedAction(k.action, k.step), k.taken);
    if (k.taken) {
      ASSERT_EQ(c.started.size(), 1u);
      EXPECT_EQ(c.started[0], std::make_pair(k.action, k.step));
    } else {
      EXPECT_TRUE(c.started.empty());
    }
  }
  RequestCharacter& c = Idle();
  EXPECT_FALSE(c.StartScriptedAction(9, 0)) << "only while ignoring slow motion";
  EXPECT_TRUE(c.started.empty());
}

// On the ground the character goes to (0, 0) and in the air to (4, 2), unless that action is
// already running, in which case its step is left alone. The speed and the push are cleared and
// the answer is true whether or not anything started.
TEST_F(RequestTest, ReturnToIdleStopsTheCharacter) {
  struct Case {
    int mode, action;
    std::vector<std::pair<int, int>> started;
  };
  const Case cases[] = {{1, 2, {{0, 0}}}, {1, 0, {}}, {2, 6, {{4, 2}}}, {2, 4, {}}};
  for (const Case& k : cases) {
    RequestCharacter& c = Idle();
    c.iMode = k.mode;
    Put(c, k.action, 1);
    c.vVelocity = {1.0f, 2.0f, 3.0f, 0.0f};
    c.vStepPush = {1.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_TRUE(c.ReturnToIdle());
    EXPECT_EQ(c.started, k.started);
    EXPECT_EQ(c.vVelocity.y, 0.0f);
    EXPECT_EQ(c.vStepPush.x, 0.0f);
  }
}

TEST_F(RequestTest, SwitchRequestsAndTheSpecial) {
  RequestCharacter& c = Idle();
  EXPECT_FALSE(c.RequestSwitch1()) << "the base class may not switch out";
  EXPECT_FALSE(c.RequestSwitch2());
  // Ability 0 is what permits the first switch request. A granted request then raises request flag
  // 0.
  c.AddAbility(0);
  EXPECT_TRUE(c.RequestSwitch1());
  EXPECT_TRUE(c.TestRequestFlag(0));
  c.fHp = 0.0f;
  // The flag from the granted request is wiped first, so the check below shows that the refused
  // one, made without hit points, raises none.
  c.uRequestFlags = 0;
  EXPECT_FALSE(c.RequestSwitch1());
  EXPECT_FALSE(c.TestRequestFlag(0));

  RequestCharacter& s = Idle();
  s.motions = {{8, 2}};
  EXPECT_FALSE(s.CanStartAction(8, -1)) << "no other form";
  // The special needs both the motion of (8, 2) and another form. That form has no hit points at
  // this moment, and the guard allows the special all the same.
  s.other_form = &c;
  EXPECT_TRUE(s.CanStartAction(8, -1));
}

// ------------------------------------------------------------------ target

TEST_F(RequestTest, UpdateTargetChoosesTheNearestEnemyInTheCone) {
  // One candidate for the search. The defaults describe a living character that is no boss, so a
  // case spells out only what departs from that.
  struct Who {
    int kind;
    Float4 position;
    bool dead = false;
    int boss = -1;
  };
  struct Case {
    const char* what;
    int searcher_kind;
    std::vector<Who> others;
    bool boss_only;
    int want;  // index into others, -1 none
  };
  // Kind 0 searches for kind 1, and kind 6 is not an enemy. For the cone, (100, 10) gives a dot
  // product of about 0.1 and is out, while (50, 100) gives about 0.89 and is in. A dead enemy is
  // only a fallback: at distance 10 it loses to a living one at 400 but wins over one at 600.
  const Case cases[] = {
      {"the nearest enemy", 0, {{1, {0, 0, 300, 1}}, {1, {0, 0, 100, 1}}}, false, 1},
      {"never the own kind nor a non-enemy",
       0,
       {{0, {0, 0, 50, 1}}, {6, {0, 0, 60, 1}}, {1, {0, 0, 400, 1}}},
       false,
       2},
      {"an enemy never finds enemies", 1, {{1, {0, 0, 100, 1}}}, false, -1},
      {"outside the range", 0, {{1, {0, 0, 600, 1}}}, false, -1},
      {"outside the cone", 0, {{1, {100, 0, 10, 1}}}, false, -1},
      {"inside the cone", 0, {{1, {50, 0, 100, 1}}}, false, 0},
      {"a dead one loses to one in range", 0, {{1, {0, 0, 10, 1}, true}, {1, {0, 0, 400, 1}}}, false, 1},
      {"a dead one wins when nothing else is in range",
       0,
       {{1, {0, 0, 10, 1}, true}, {1, {0, 0, 600, 1}}},
       false,
       0},
      {"boss only skips boss index -1", 0, {{1, {0, 0, 100, 1}}, {1, {0, 0, 300, 1}, false, 2}}, true, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The cast list outlives a single case, so characters left from the case before would
    // otherwise be found here.
    GetCastList(1)->ClearList();
    RequestCharacter& c = Idle();
    c.SetKind(k.searcher_kind);
    std::vector<RequestCharacter*> others;
    // The searcher is in the list as well, at distance 0, and must not come back as its own
    // target.
    GetCastList(1)->Append(&c);
    for (const Who& w : k.others) {
      RequestCharacter& o = Idle();
      o.SetKind(w.kind);
      o.SetPosition(w.position);
      o.fHp = w.dead ? 0.0f : 100.0f;
      o.boss_index = w.boss;
      GetCastList(1)->Append(&o);
      others.push_back(&o);
    }
    // Range 500, a cone of 90 degrees (dot product 0.5) ahead along +z.
    CCharacter* found = c.UpdateTarget(500.0f, 90.0f, k.boss_only);
    EXPECT_EQ(found, k.want < 0 ? nullptr : others[static_cast<size_t>(k.want)]);
  }
}

// A living target is returned without a new search, even from behind where the cone would miss it.
// Once it is dead the search runs again, and as it still lies outside the cone the result is null.
TEST_F(RequestTest, AHeldLivingTargetIsKept) {
  RequestCharacter& c = Idle();
  RequestCharacter& t = Idle();
  t.SetKind(1);
  t.SetPosition(Float4{0, 0, -100, 1});  // behind: the search would not find it
  GetCastList(1)->Append(&t);
  EXPECT_TRUE(c.SetTarget(&t));
  EXPECT_EQ(c.UpdateTarget(500.0f, 90.0f, false), &t);
  t.fHp = 0.0f;
  EXPECT_EQ(c.UpdateTarget(500.0f, 90.0f, false), nullptr);
  EXPECT_TRUE(c.ClearTarget());
  // ClearTarget has to reset the pointer and the flag together, since both record that a target is
  // held.
  EXPECT_EQ(c.pTarget, nullptr);
  EXPECT_EQ(c.bHasTarget, 0);
}

// ---------------------------------------------------------- brain, defeat

class CountingBrain : public CharaBrain {
 public:
  // Keeps the step time of each update, so a test can check both how often the brain ran and with
  // what time.
  std::vector<float> updates;
  void Update(float step_time) override { updates.push_back(step_time); }
  void SetOwner(CCharacter*) override {}
};

// Only a pause time above 0 holds the brain back, so -1 runs like 0. The move input is cleared in
// all four cases, including those where the brain is skipped, so a paused character does not keep
// walking on old input.
TEST_F(RequestTest, TheBrainRunsWithTheStepTimeUnlessPausedOrSwitchedOut) {
  struct Case {
    float pause;
    uint8_t switched_out;
    bool runs;
  };
  const Case cases[] = {{0.0f, 0, true}, {-1.0f, 0, true}, {0.5f, 0, false}, {0.0f, 1, false}};
  for (const Case& k : cases) {
    CountingBrain brain;
    RequestCharacter& c = Idle();
    c.SetBrain(&brain);
    c.fStepTime = 0.75f;
    c.fBrainPauseTime = k.pause;
    c.bSwitchedOut = k.switched_out;
    c.vMoveInput = {1.0f, 0.0f, 1.0f, 0.0f};
    c.UpdateBrain();
    EXPECT_EQ(c.vMoveInput.x, 0.0f);
    EXPECT_EQ(brain.updates, k.runs ? std::vector<float>{0.75f} : std::vector<float>{});
    // The brain is local to this iteration, so it is detached before it is destroyed and the
    // character is not left with a dangling pointer.
    c.SetBrain(nullptr);
  }
}

// Both kinds may start the final step from (7, 1), but only kind 1 begins the colour fade. Since
// the recorded StartAction has no effects of its own, the fade must come from StartDefeat.
TEST_F(RequestTest, AnEnemysDefeatFadesOut) {
  for (const int kind : {0, 1}) {
    RequestCharacter& c = Idle();
    c.SetKind(kind);
    Put(c, 7, 1);
    EXPECT_TRUE(c.StartDefeat());
    EXPECT_EQ(c.IsColourFadeActive(), kind == 1);
  }
}

}  // namespace
