// The movement phase: the displacement of walk, run and root motion with
// its speed-up and slow-down blend (leaving a walk, the run stop, the
// take-off, attacks on the ground and in the air, a kind-10 timed event),
// the timeline's and the attack data's speed windows, the attack's
// modifier events and the speed rate, and the timeline's camera shakes
// and requests, facial patterns, blurs and fades.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <vector>

#include "action_rig.h"
#include "attack_table_fixture.h"
#include "cast/attack/attack_codes.h"
#include "cast/cast_ctrl.h"
#include "chara/chara_brain.h"
#include "chara/character/character_attacks.h"
#include "chara/facial_controller.h"
#include "game/progress.h"
#include "graphics/screen/blur.h"
#include "support/save_block_writer.h"
#include "support/test_field.h"

namespace {

using qv::test::RecordArrayPlan;
using qv::test::TimelinePlan;

int32_t Bits(float f) { return std::bit_cast<int32_t>(f); }

// Timeline arrays (0-based) and attack-data pairs of the movement.
constexpr int kSpeedArray = 7;
constexpr int kShakeArray = 10;
constexpr int kCameraArray = 12;
constexpr int kFacialArray = 13;
constexpr int kBlurArray = 14;
constexpr int kFadeArray = 16;
constexpr int kTimedEventPair = 9;
constexpr int kSpeedPair = 10;
constexpr int kModifierPair = 11;

constexpr uint32_t kSpeedModifier = 107;

class MovementCharacter : public ActionCharacter {
 public:
  FacialController* facial = nullptr;
  FacialController* GetFacialController() override { return facial; }
};

class MovementTest : public ActionTest {
 protected:
  void TearDown() override {
    GetBlur()->Stop();
    ActionTest::TearDown();
  }

  // A character at rest on the ground at move speed 48 and step time 0.5.
  MovementCharacter& Mover() {
    MovementCharacter& c = Make<MovementCharacter>();
    c.fMoveSpeed = 48.0f;
    c.fStepTime = 0.5f;
    c.iMode = 1;
    c.iAction = 0;
    return c;
  }

  // An appeared character whose idle motion (speed 0.75) carries the
  // timeline.
  MovementCharacter& WithTimeline(int array, std::vector<std::vector<int32_t>> records) {
    TimelinePlan timeline;
    timeline.arrays[array].records = std::move(records);
    MovementCharacter& c = Ready<MovementCharacter>({{0, 30, 0.0f, 0.75f}}, {{0, timeline}});
    EXPECT_NE(c.pCurTimeline, nullptr);
    c.fStepTime = 0.5f;
    return c;
  }

  // The character's motion passes from a to b in this step.
  static void Moves(CCharacter& c, float a, float b) {
    c.fPrevMotionFrame = a;
    c.fMotionFrame = b;
    c.vStepMove = {};
    c.UpdateMovement();
  }

  RunningAttacks attacks_;
};

void ExpectMove(const Float4& move, const Float4& expected) {
  EXPECT_NEAR(move.x, expected.x, 1e-4f);
  EXPECT_NEAR(move.y, expected.y, 1e-4f);
  EXPECT_NEAR(move.z, expected.z, 1e-4f);
}

TEST_F(MovementTest, DisplacementAndBlendByActionAndStep) {
  struct Frame {
    int action, step;
    Float4 expected;
    float speed = 48.0f;
    int mode = 1;
    float root_z = 0.0f;  // the body's root motion forward
  };
  struct Case {
    const char* what;
    float accel, decel;
    Float4 prev;
    std::vector<Frame> frames;
  };
  // Move speed 48 at step time 0.5: 24 a frame forward, 8 sideways or back.
  const Case cases[] = {
      {"walk forward, left, back and right",
       1.0f,
       1.0f,
       {},
       {{1, 0, {0, 0, 24, 0}}, {1, 1, {-8, 0, 0, 0}}, {1, 2, {0, 0, -8, 0}}, {1, 3, {8, 0, 0, 0}}}},
      {"from rest the walk speeds up at the accel rate",
       0.325f,
       0.15f,
       {},
       {{1, 0, {0, 0, 7.8f, 0}}, {1, 0, {0, 0, 7.8f + 16.2f * 0.325f, 0}}}},
      {"leaving a walk stops at once",
       0.325f,
       0.15f,
       {0, 0, 24, 0},
       {{1, 0, {0, 0, 24, 0}}, {0, 0, {0, 0, 0, 0}}, {0, 0, {0, 0, 0, 0}}}},
      {"leaving a walk for a faster run keeps the walk's move for one frame",
       0.325f,
       0.15f,
       {0, 0, 24, 0},
       {{1, 0, {0, 0, 24, 0}}, {2, 1, {0, 0, 24, 0}, 96.0f}, {2, 1, {0, 0, 24 + 24 * 0.325f, 0}, 96.0f}}},
      {"the run slows at the decel rate, its stop at the rate / 1.8",
       0.325f,
       0.15f,
       {0, 0, 24, 0},
       {{2, 1, {0, 0, 24 * 0.85f, 0}, 0.0f}, {2, 2, {0, 0, 24 * 0.85f * (1.0f - 0.15f / 1.8f), 0}}}},
      {"the run's start ramps from 0", 1.0f, 1.0f, {}, {{2, 0, {0, 0, 0, 0}}}},
      {"the take-off uses the air's rates on the ground",
       0.325f,
       0.15f,
       {0, 0, 24, 0},
       {{4, 0, {0, 0, 24 * (1.0f - 0.0375f), 0}}}},
      {"idle on the ground slows at the action's decel rate",
       0.325f,
       0.15f,
       {0, 0, 24, 0},
       {{0, 0, {0, 0, 20.4f, 0}}}},
      {"an attack on the ground", 1.0f, 1.0f, {0, 0, 24, 0}, {{3, 0, {0, 0, 24 * 0.825f, 0}}}},
      {"an attack in the air", 1.0f, 1.0f, {0, 0, 24, 0}, {{3, 0, {0, 0, 22.4f, 0}, 48.0f, 2, 8.0f}}},
      {"an attack standing still in the air keeps the action's rates",
       1.0f,
       1.0f,
       {0, 0, 24, 0},
       {{3, 0, {0, 0, 0, 0}, 48.0f, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovementCharacter& m = Mover();
    m.fAccelRate = c.accel;
    m.fDecelRate = c.decel;
    m.vPrevStepMove = c.prev;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      SCOPED_TRACE(i);
      const Frame& f = c.frames[i];
      if (f.action != m.iAction) m.iPrevAction = m.iAction;
      m.iAction = f.action;
      m.iActionStep = f.step;
      m.iMode = f.mode;
      m.fMoveSpeed = f.speed;
      m.vBodyPosition = {m.vRootPrev.x, m.vRootPrev.y, m.vRootPrev.z + f.root_z, 0.0f};
      m.vStepMove = {};
      m.UpdateMovement();
      ExpectMove(m.vStepMove, f.expected);
      // The blend goes on from the horizontal part.
      EXPECT_EQ(m.vPrevStepMove.y, 0.0f);
      EXPECT_NEAR(m.vPrevStepMove.z, f.expected.z, 1e-4f);
    }
  }
}

TEST_F(MovementTest, RootMotionIsTurnedByTheHeadingAndNotScaledByTime) {
  MovementCharacter& m = Mover();
  m.fAccelRate = m.fDecelRate = 1.0f;
  m.SetHeading(std::numbers::pi_v<float> / 2.0f);
  m.vRootPrev = {0, 90, 5, 0};
  m.vBodyPosition = {0, 92, 15, 0};
  m.UpdateMovement();
  // Forward 10 is +x at a quarter turn; the lift of 2 goes along.
  ExpectMove(m.vStepMove, {10, 2, 0, 0});
  ExpectMove(m.vRootPrev, m.vBodyPosition);
  ExpectMove(m.vWorldWanted, {10, 2, 0, 0});
}

TEST_F(MovementTest, AStepTimeOfZeroMovesNothing) {
  MovementCharacter& m = Mover();
  m.iAction = 1;
  m.fStepTime = 0.0f;
  m.vPrevStepMove = {0, 0, 24, 0};
  m.UpdateMovement();
  ExpectMove(m.vStepMove, {});
  ExpectMove(m.vPrevStepMove, {0, 0, 24, 0});
}

// A kind-10 timed event over the frame keeps the action's own rates.
TEST_F(MovementTest, AKind10TimedEventKeepsTheActionsRatesInAnAttack) {
  for (const bool covered : {false, true}) {
    SCOPED_TRACE(covered);
    MovementCharacter& m = Mover();
    m.fAccelRate = 0.325f;
    m.fDecelRate = 0.15f;
    m.vPrevStepMove = {0, 0, 24, 0};
    attacks_.Run(m, {{kTimedEventPair, {{0, 0, 0, covered ? 10 : 11, 0, -1}}}});
    m.fPrevMotionFrame = 3.0f;
    m.fMotionFrame = 4.0f;
    m.UpdateMovement();
    EXPECT_NEAR(m.vStepMove.z, 24.0f * (covered ? 0.85f : 0.825f), 1e-4f);
  }
}

TEST_F(MovementTest, TimelineSpeedWindows) {
  struct Frame {
    float a, b;
    float speed;  // fMotionSpeed after the step
  };
  struct Case {
    const char* what;
    std::vector<int32_t> entry;  // 0, speed, start, end (stored at half rate)
    std::vector<Frame> frames;
  };
  const Case cases[] = {
      // Frames 4 to 10; the end passes at 11.
      {"a window of frames 4 to 10",
       {0, Bits(2.0f), 2, 5},
       {{0, 3, 1.5f}, {3, 5, 2.0f}, {9, 10.5f, 2.0f}, {10.5f, 12, 0.75f}, {12, 14, 0.75f}}},
      {"a negative end never ends by itself",
       {0, Bits(2.0f), 2, -1},
       {{3, 5, 2.0f}, {200, 300, 2.0f}, {5000, 9000, 2.0f}}},
      {"a negative start never begins", {0, Bits(2.0f), -1, 5}, {{3, 5, 1.5f}, {10.5f, 12, 0.75f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovementCharacter& m = WithTimeline(kSpeedArray, {c.entry});
    m.fMotionSpeed = 1.5f;
    for (const Frame& f : c.frames) {
      SCOPED_TRACE(f.a);
      Moves(m, f.a, f.b);
      EXPECT_EQ(m.fMotionSpeed, f.speed);
    }
  }
}

TEST_F(MovementTest, AttackSpeedEntriesAndModifierEvents) {
  ClearRunTimeData();
  const std::vector<uint8_t> table =
      qv::test::BuildModifierStatusTable({{kSpeedModifier, 3, 1.25f, 10, -1, 0, ""}});
  LoadStatusRecords(table.data(), static_cast<int32_t>(table.size()));

  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> modifiers;  // conditions, gate, frame, id, target
    bool applied;
  };
  const Case cases[] = {
      {"this character", {{0, 0, 0, 2, kSpeedModifier, 0}}, true},
      {"another character", {{0, 0, 0, 2, kSpeedModifier, 1}}, false},
      {"nobody", {{0, 0, 0, 2, kSpeedModifier, 2}}, false},
      {"an id without a definition", {{0, 0, 0, 2, 999, 0}}, false},
      {"a frame not passed", {{0, 0, 0, 9, kSpeedModifier, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovementCharacter& m = WithTimeline(kSpeedArray, {});
    // Speed 3 over frames 2 to 8 of the attack.
    attacks_.Run(m, {{kSpeedPair, {{0, 0, 0, Bits(3.0f), 1, 4}}}, {kModifierPair, c.modifiers}});
    m.vPrevStepMove = {};
    m.vRootPrev = m.vBodyPosition = {};
    Moves(m, 3.0f, 5.0f);
    EXPECT_EQ(m.fMotionSpeed, 3.0f);
    EXPECT_EQ(m.modifiers[0].iKey != 0, c.applied);
    // The speed rate scales the frame's displacement last.
    m.vPrevStepMove = {0, 0, 8, 0};
    m.vBodyPosition = {0, 0, 8, 0};
    Moves(m, 8.5f, 9.5f);
    EXPECT_NEAR(m.vStepMove.z, c.applied ? 10.0f : 8.0f, 1e-4f);
    // The end passed: back to the motion entry's speed.
    EXPECT_EQ(m.fMotionSpeed, 0.75f);
  }
  ClearRunTimeData();
}

TEST_F(MovementTest, CameraShakesOnlyFocusOnlyOnesNeedTheCameraToFollow) {
  struct Case {
    const char* what;
    int32_t rank, focus_only;
    bool followed;
    std::optional<FakeCameraShake> shake;
  };
  const Case cases[] = {
      {"plain, not followed", 3, 0, false, FakeCameraShake{6.0f, 8.0f, false, true, {}}},
      {"plain, followed", 1, 0, true, FakeCameraShake{5.0f, 8.0f, true, true, {}}},
      {"focus-only, not followed", 3, 1, false, std::nullopt},
      {"focus-only, followed", 6, 1, true, FakeCameraShake{48.0f, 8.0f, true, true, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cameras->shakes.clear();
    MovementCharacter& m = WithTimeline(kShakeArray, {{0, 5, c.rank, c.focus_only}});
    m.pCamera = FakeCameraManager();
    cameras->followed = c.followed ? &m : nullptr;
    Moves(m, 8.0f, 9.5f);  // frame 10 not yet
    EXPECT_TRUE(cameras->shakes.empty());
    Moves(m, 9.5f, 11.0f);
    ASSERT_EQ(cameras->shakes.size(), c.shake ? 1u : 0u);
    if (!c.shake) continue;
    const FakeCameraShake& s = cameras->shakes[0];
    EXPECT_EQ(s.strength, ConvertRankCode(c.rank, 20.0f));
    EXPECT_EQ(s.strength, c.shake->strength);
    EXPECT_EQ(s.duration, 8.0f);
    EXPECT_EQ(s.no_falloff, c.shake->no_falloff);
    ASSERT_TRUE(s.has_origin);
    ExpectMove(s.origin, m.PositionRef());
  }
}

TEST_F(MovementTest, CameraRequestsOverTheWindowsOverlapWhileFollowed) {
  // Kinds 0..3 over frames 10 to 20, the vector and both rates given.
  std::vector<std::vector<int32_t>> requests;
  for (int32_t kind = 0; kind < 4; ++kind) {
    requests.push_back({0, 5, 10, kind, Bits(1.0f), Bits(2.0f), Bits(3.0f), 4, 6});
  }
  struct Case {
    const char* what;
    bool followed;
    float a, b;
    int each;
  };
  const Case cases[] = {
      {"before the window", true, 6, 9.5f, 0},
      {"reaching into it", true, 9.5f, 10.5f, 1},
      {"past it", true, 20.5f, 22, 0},
      {"not followed", false, 12, 13, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InstallFakeCameras();
    MovementCharacter& m = WithTimeline(kCameraArray, requests);
    m.pCamera = FakeCameraManager();
    cameras->followed = c.followed ? &m : nullptr;
    Moves(m, c.a, c.b);
    EXPECT_EQ(cameras->eye_overrides, c.each);
    EXPECT_EQ(cameras->eye_freezes, c.each);
    EXPECT_EQ(cameras->target_overrides, c.each);
    EXPECT_EQ(cameras->target_freezes, c.each);
  }
}

TEST_F(MovementTest, FacialPatternsAtTheirFrame) {
  qv::test::FacialPlan plan;
  plan.eyes = {{}};
  plan.mouths = {{}};
  plan.entries = {{3, 0, 0}, {7, 0, 0}};
  const std::vector<uint8_t> bytes = qv::test::BuildFacialEntry(plan);
  FacialController facial;
  ASSERT_TRUE(facial.Load(bytes.data(), bytes.size(), nullptr));
  MovementCharacter& m = WithTimeline(kFacialArray, {{0, 7, 4, 1}});
  Moves(m, 6.0f, 8.0f);  // without a controller nothing is asked
  m.facial = &facial;
  Moves(m, 6.0f, 7.5f);
  EXPECT_EQ(facial.pendingEntry, nullptr);
  Moves(m, 7.5f, 9.0f);
  ASSERT_NE(facial.pendingEntry, nullptr);
  EXPECT_EQ(facial.pendingEntry->id, 7);
  EXPECT_EQ(facial.pendingBlink, 1);
  // The controller goes before the character's release reaches it.
  m.facial = nullptr;
}

TEST_F(MovementTest, ABlurStartsWhiteWithItsLengthThreePassesCapturedOnce) {
  GetBlur()->Stop();
  MovementCharacter& m = WithTimeline(kBlurArray, {{0, 3, 8, Bits(0.5f), Bits(0.8f)}});
  Moves(m, 4.0f, 5.5f);
  EXPECT_FALSE(GetBlur()->IsActive());
  Moves(m, 5.5f, 7.0f);
  const CBlur& blur = *GetBlur();
  ASSERT_TRUE(blur.IsActive());
  EXPECT_EQ(blur.GetDuration(), 10.0f);
  EXPECT_FLOAT_EQ(blur.GetAlpha(), 0.8f);
  EXPECT_FLOAT_EQ(blur.GetAlphaStep(), 0.08f);
  EXPECT_EQ(blur.GetCopies(), 3);
  EXPECT_EQ(blur.GetColour().x, 1.0f);
  EXPECT_EQ(blur.GetColour().y, 1.0f);
  EXPECT_EQ(blur.GetColour().z, 1.0f);
  EXPECT_FALSE(blur.IsCaptured());
}

TEST_F(MovementTest, FadesLastAtLeastTwoUnits) {
  struct Case {
    const char* what;
    int32_t kind, start, end;
    float a, b;
    float length;
    float from;
  };
  const Case cases[] = {
      {"from 1, one unit before its end", 0, 4, 5, 7.5f, 9.0f, 2.0f, 1.0f},
      {"from 0, past its end", 1, 4, 4, 7.5f, 9.0f, 2.0f, 0.0f},
      {"from 1, a long one", 0, 4, 20, 7.5f, 9.0f, 31.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovementCharacter& m = WithTimeline(kFadeArray, {{0, c.kind, c.start, c.end}});
    Moves(m, c.a - 1.0f, c.a);
    EXPECT_FALSE(m.IsColourFadeActive());
    Moves(m, c.a, c.b);
    ASSERT_TRUE(m.IsColourFadeActive());
    EXPECT_EQ(m.colourFade.fEndTime, c.length);
    EXPECT_EQ(m.colourFade.fStartTime, 0.0f);
    EXPECT_EQ(m.colourFade.fFrom, c.from);
    EXPECT_EQ(m.colourFade.fTo, 1.0f - c.from);
  }
}

TEST_F(MovementTest, AttackSteeringInItsWindowAndItsDecayOutside) {
  constexpr int kValueWindowPair = 14;
  struct Case {
    const char* what;
    bool window;
    Float4 input;
    Float4 steer_after;
    Float4 wanted_after;  // this frame's world displacement before time
  };
  // Last frame's world displacement (0, 0, 10) at scaled frame time 0.5
  // gives the steering velocity (0, 0, 5); the window's value 1 (doubled
  // to 2) aims at 2 x 48 along the input.
  const Case cases[] = {
      {"in the window with input", true, {3, 0, 0, 0}, {0, 0, 5, 0}, {19.2f, 0, 4, 0}},
      {"in the window without input", true, {}, {0, 0, 5, 0}, {}},
      {"outside the window it decays", false, {3, 0, 0, 0}, {0, 0, 2.375f, 0}, {0, 0, 2.375f, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MovementCharacter& m = Mover();
    attacks_.Run(m, {{kValueWindowPair, c.window ? std::vector<std::vector<int32_t>>{{0, 0, 0, 0, 10, 1}}
                                                 : std::vector<std::vector<int32_t>>{}}});
    m.fMotionFrame = 4.0f;
    m.fPrevMotionFrame = 3.0f;
    m.vWorldWanted = {0, 0, 10, 0};
    m.vSteerVelocity = {0, 0, 2.5f, 0};
    m.vMoveInput = c.input;
    m.UpdateMovement();
    ExpectMove(m.vSteerVelocity, c.steer_after);
    ExpectMove(m.vWorldWanted, c.wanted_after);
  }
}

// A brain that holds the move input forward every step.
class HoldForward : public CharaBrain {
 public:
  void Update(float) override { owner_->Move({0.0f, 0.0f, 1.0f, 0.0f}); }
  void SetOwner(CCharacter* owner) override { owner_ = owner; }

 private:
  CCharacter* owner_ = nullptr;
};

// The whole frame of an appeared character on the tests' flat field: its
// step with every phase, then the motion, skeleton, the position restored
// against the field, post-update and late update.
TEST_F(MovementTest, HeldForwardFromIdleTheWholeStepWalks) {
  constexpr int kWalkMotion = 3;
  MovementCharacter& c = Ready<MovementCharacter>({{0, 30}, {kWalkMotion, 30}});
  qv::test::InstallTestField().ground = [](float, float) { return 0.0f; };
  c.pFieldCtrl = qv::test::TestFieldCtrl();
  c.fMoveSpeed = 48.0f;
  HoldForward brain;
  c.SetBrain(&brain);

  constexpr int kFrames = 60;
  for (int frame = 0; frame < kFrames; ++frame) {
    c.Step(0.5f);
    c.UpdateMotion(0.5f);
    c.UpdateSkeleton();
    c.RestorePosition();
    c.OnPositionRestored();
    c.PostUpdate();
    c.LateUpdate();
    RotateCastLists();
  }

  // 24 a frame (48 x 0.5), reached from rest at the accel rate 0.325.
  float expected = 0.0f;
  float move = 0.0f;
  for (int frame = 0; frame < kFrames; ++frame) {
    move += (24.0f - move) * 0.325f;
    expected += move;
  }
  EXPECT_TRUE(c.IsInAction(1, 0));
  EXPECT_NEAR(c.PositionRef().z, expected, 0.5f);
  EXPECT_NEAR(expected, 1390.0f, 1.0f);
  EXPECT_NEAR(c.PositionRef().x, 0.0f, 1e-3f);
  EXPECT_EQ(c.PositionRef().y, 0.0f);
  EXPECT_EQ(c.iMode, 1);
  EXPECT_EQ(c.bFellOut, 0);
  c.SetBrain(nullptr);
}

}  // namespace
