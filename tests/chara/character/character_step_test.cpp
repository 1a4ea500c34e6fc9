// The character's step: its three kinds, the phase order, the step time
// with the hit-stop and the time scales, the decaying knock-back and push,
// the carried character and the wobble; then the motion time rules, the
// body's position and heading, the body bone matrix, and the timeline's
// hide windows with the pose refresh.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "chara/chara_model_rig.h"
#include "graphics/camera.h"
#include "system/name_hash.h"

namespace {

using qv::test::MotionKeyPlan;
using qv::test::MotionPlan;

// Records the phase slots one step calls; UpdateMovement can hand the
// step a movement of its own.
class PhaseCharacter : public CCharacter {
 public:
  std::vector<std::string> calls;
  std::vector<int> stopped_effects;
  Float4 movement{};
  float hold_frame = -1.0f;

  void UpdateTimers() override { calls.push_back("UpdateTimers"); }
  void UpdateStatusEffects() override { calls.push_back("UpdateStatusEffects"); }
  void ApplyDamage() override { calls.push_back("ApplyDamage"); }
  void UpdateBrain() override { calls.push_back("UpdateBrain"); }
  void UpdateGauges() override { calls.push_back("UpdateGauges"); }
  void UpdateTurn() override { calls.push_back("UpdateTurn"); }
  void ApplyVelocity() override { calls.push_back("ApplyVelocity"); }
  void UpdateLockOn() override { calls.push_back("UpdateLockOn"); }
  void UpdateAction() override { calls.push_back("UpdateAction"); }
  void UpdateTimedEffects() override { calls.push_back("UpdateTimedEffects"); }
  void UpdateTimedVoices() override { calls.push_back("UpdateTimedVoices"); }
  void UpdateMovement() override {
    calls.push_back("UpdateMovement");
    vStepMove = movement;
  }
  void ApplyGravity() override { calls.push_back("ApplyGravity"); }
  void CheckFallOut() override { calls.push_back("CheckFallOut"); }
  void StepTimelines() override { calls.push_back("StepTimelines"); }
  void UpdateLateEffects() override { calls.push_back("UpdateLateEffects"); }
  void StopEffect(int handle, bool) override { stopped_effects.push_back(handle); }
  float GetChargeHoldFrame(float) override { return hold_frame; }
};

using CharacterStepTest = CharaModelTest;

TEST_F(CharacterStepTest, TheThreeStepKinds) {
  struct Case {
    const char* what;
    bool appeared, ignores_slow_motion;
    bool listed;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"not appeared", false, false, true, {}},
      {"not appeared, ignoring slow motion", false, true, false, {}},
      {"appeared, ignoring slow motion", true, true, true, {"StepTimelines"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhaseCharacter& p = Make<PhaseCharacter>();
    p.bAppeared = c.appeared ? 1 : 0;
    p.bIgnoreSlowMotion = c.ignores_slow_motion ? 1 : 0;
    p.fMotionFrame = 12.0f;
    p.fPrevMotionFrame = 3.0f;
    p.fStepTime = 0.75f;
    p.uRequestBits = 0x30;
    p.Step(0.5f);
    EXPECT_EQ(Listed(&p), c.listed);
    EXPECT_EQ(p.calls, c.calls);
    // Only the timeline kind ends its frame.
    EXPECT_EQ(p.fPrevMotionFrame, c.appeared ? 12.0f : 3.0f);
    // Neither reduced kind touches the step's own time or requests.
    EXPECT_EQ(p.fStepTime, 0.75f);
    EXPECT_EQ(p.uRequestBits, 0x30u);
  }
}

TEST_F(CharacterStepTest, TheMainStepCallsThePhasesInOrder) {
  const std::vector<std::string> all = {
      "UpdateTimers",   "UpdateStatusEffects", "ApplyDamage",  "UpdateBrain",        "UpdateGauges",
      "UpdateTurn",     "ApplyVelocity",       "UpdateLockOn", "UpdateTimedEffects", "UpdateTimedVoices",
      "UpdateMovement", "UpdateAction",        "ApplyGravity", "CheckFallOut",       "UpdateLateEffects",
  };
  const std::vector<std::string> frozen = {
      "UpdateTimers",  "UpdateStatusEffects", "ApplyDamage",  "UpdateBrain",
      "ApplyVelocity", "ApplyGravity",        "CheckFallOut", "UpdateLateEffects",
  };
  struct Case {
    const char* what;
    uint32_t status_bits;
    const std::vector<std::string>* calls;
  };
  const Case cases[] = {{"free", 0, &all}, {"status 2", 1u << 2, &frozen}, {"status 3", 1u << 3, &frozen}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhaseCharacter& p = Make<PhaseCharacter>();
    p.bAppeared = 1;
    p.uStatusBits = c.status_bits;
    p.uRequestBits = 0xFF;
    p.fHoldStep[0] = p.fHoldStep[1] = 3.0f;
    p.fStepMoveScale = 4.0f;
    p.vStepExtra = {1, 2, 3, 0};
    p.fMotionFrame = 8.0f;
    p.Step(0.0f);
    EXPECT_EQ(p.calls, *c.calls);
    EXPECT_EQ(p.bFrozen, c.status_bits != 0 ? 1 : 0);
    EXPECT_EQ(p.uRequestBits, 0u);
    EXPECT_EQ(p.fHoldStep[0], -1.0f);
    EXPECT_EQ(p.fHoldStep[1], -1.0f);
    EXPECT_EQ(p.fStepMoveScale, 1.0f);
    EXPECT_EQ(p.vStepExtra.y, 0.0f);
    EXPECT_EQ(p.fPrevMotionFrame, 8.0f);
    EXPECT_TRUE(Listed(&p));
    EXPECT_EQ(p.GetModelFlag(), 1);
  }
}

// Modifiers run on the step's own time, frozen or not, and a regeneration
// record adds its share once a step.
TEST_F(CharacterStepTest, TheMainStepCountsModifiersDownByTheStepTime) {
  for (const uint32_t status_bits : {0u, 1u << 2}) {
    SCOPED_TRACE(status_bits);
    PhaseCharacter& p = Make<PhaseCharacter>();
    p.bAppeared = 1;
    p.uStatusBits = status_bits;
    p.fMaxHp = 1000.0f;
    p.fHp = 100.0f;
    p.modifiers[0] = {7, 5, 10.0f, 2.0f, -1, -1};
    p.SetHitStop(0.9f, 0.2f, true);
    p.Step(0.5f);
    EXPECT_NEAR(p.modifiers[0].fTimer, 9.9f, 1e-5f);  // a step of 0.1
    EXPECT_EQ(p.fHp, 120.0f);
  }
}

// The scaled frame time is 0.5 at the normal game speed.
TEST_F(CharacterStepTest, HitStopStepTimeAndTheTimeScales) {
  ASSERT_EQ(GetScaledFrameTime(), 0.5f);
  struct Case {
    const char* what;
    float hit_stop, stage_scale;
    std::vector<float> step_times;  // of successive steps
    std::vector<float> timers;
  };
  const Case cases[] = {
      {"runs, then ends inside a frame", 0.9f, 1.0f, {0.1f, 0.26f, 0.5f}, {0.4f, -0.1f, -0.1f}},
      {"ends in the first frame", 0.4f, 1.0f, {0.26f, 0.5f}, {-0.1f, -0.1f}},
      {"at stage scale 0.5", 0.9f, 0.5f, {0.05f, 0.13f, 0.25f}, {0.4f, -0.1f, -0.1f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetStageTimeScale(c.stage_scale);
    PhaseCharacter& p = Make<PhaseCharacter>();
    p.bAppeared = 1;
    p.SetHitStop(c.hit_stop, 0.2f, true);
    p.bHitStop = 1;
    for (size_t i = 0; i < c.step_times.size(); ++i) {
      SCOPED_TRACE(i);
      p.Step(0.5f);
      EXPECT_NEAR(p.fStepTime, c.step_times[i], 1e-6f);
      EXPECT_NEAR(p.fHitStopTime, c.timers[i], 1e-6f);
      EXPECT_EQ(p.fFrameTime, 0.5f);
      // The hit-stop byte goes only in a step that finds no time left.
      EXPECT_EQ(p.bHitStop, i + 1 < c.step_times.size() ? 1 : 0);
    }
  }
  SetStageTimeScale(1.0f);

  // A per-cast slow motion that does not exempt the character scales it too.
  PhaseCharacter& slowed = Make<PhaseCharacter>();
  PhaseCharacter& exempt = Make<PhaseCharacter>();
  slowed.bAppeared = exempt.bAppeared = 1;
  StartCastSlowMotion(&exempt, 0.5f, 100.0f);
  slowed.Step(0.5f);
  exempt.Step(0.5f);
  EXPECT_EQ(slowed.fStepTime, 0.25f);
  EXPECT_EQ(exempt.fStepTime, 0.5f);
  ClearSlowMotionExempts();
}

TEST_F(CharacterStepTest, HitStopOfOthersIsTheGlobalSlowDownOnlyForTheCameraFocus) {
  CCharacter& c = Make();
  c.SetHitStop(3.0f, 0.1f, false);
  EXPECT_FALSE(GetSlowDownState().active);  // no camera manager
  c.pCamera = FakeCameraManager();
  cameras->followed = &Make();
  c.SetHitStop(3.0f, 0.1f, false);
  EXPECT_FALSE(GetSlowDownState().active);  // the camera follows another
  cameras->followed = &c;
  c.SetHitStop(3.0f, 0.1f, false);
  EXPECT_TRUE(GetSlowDownState().active);
  EXPECT_EQ(c.fHitStopTime, 0.0f);
  c.ClearHitStop(false);
  EXPECT_FALSE(GetSlowDownState().active);

  c.SetHitStop(3.0f, 0.1f, true);
  EXPECT_EQ(c.fHitStopTime, 3.0f);
  EXPECT_EQ(c.fHitStopScale, 0.1f);
  c.fStepTime = 0.05f;
  c.ClearHitStop(true);
  EXPECT_EQ(c.fHitStopTime, 0.0f);
  EXPECT_EQ(c.fHitStopScale, 0.0f);
  EXPECT_EQ(c.fStepTime, 0.5f);
}

TEST_F(CharacterStepTest, KnockBackAndPushDecay) {
  struct Case {
    const char* what;
    Float4 knock, push;
    float push_x;       // the step's push
    float knock_after;  // x of the knock velocity after the step
    float push_after;
    bool effect_stopped;
  };
  const Case cases[] = {
      // 12 x 0.5 = 6; 12 x (1 - 0.5 x 0.5) = 9, below 10: the effect stops.
      {"knock 12", {12, 0, 0, 0}, {}, 6.0f, 9.0f, 0.0f, true},
      {"knock 20", {20, 0, 0, 0}, {}, 10.0f, 15.0f, 0.0f, false},
      {"knock too slow to count", {0.09f, 0, 0, 0}, {}, 0.0f, 0.09f, 0.0f, true},
      {"push 8", {}, {8, 0, 0, 0}, 4.0f, 0.0f, 6.0f, true},
      {"both", {12, 0, 0, 0}, {8, 0, 0, 0}, 10.0f, 9.0f, 6.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhaseCharacter& p = Make<PhaseCharacter>();
    p.bAppeared = 1;
    p.vKnockVelocity = c.knock;
    p.fKnockDamping = 0.5f;
    p.SetPushVelocity(c.push, 0.5f);
    p.iKnockEffect = 5;
    const float x0 = p.GetCollisionPosition().x;
    p.Step(0.5f);
    EXPECT_NEAR(p.vStepPush.x, c.push_x, 1e-5f);
    EXPECT_NEAR(p.GetCollisionPosition().x - x0, c.push_x, 1e-5f);
    EXPECT_NEAR(p.vKnockVelocity.x, c.knock_after, 1e-5f);
    EXPECT_NEAR(p.vPushVelocity.x, c.push_after, 1e-5f);
    EXPECT_EQ(p.iKnockEffect, c.effect_stopped ? -1 : 5);
    EXPECT_EQ(p.stopped_effects, c.effect_stopped ? std::vector<int>{5} : std::vector<int>{});
  }
}

TEST_F(CharacterStepTest, WobbleHalvesTheOwnMoveOutsideTheDamageReaction) {
  struct Case {
    const char* what;
    float wobble;
    int action;
    float moved;
  };
  const Case cases[] = {
      {"no wobble", 0.0f, 0, 10.0f}, {"wobble", 5.0f, 0, 5.0f}, {"wobble in action 6", 5.0f, 6, 10.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhaseCharacter& p = Make<PhaseCharacter>();
    p.bAppeared = 1;
    p.movement = {10, 0, 0, 0};
    p.fMotionMoveScale = 1.0f;
    p.fWobbleTime = c.wobble;
    p.iAction = c.action;
    const float x0 = p.GetCollisionPosition().x;
    p.Step(0.5f);
    EXPECT_NEAR(p.GetCollisionPosition().x - x0, c.moved, 1e-5f);
  }
}

TEST_F(CharacterStepTest, ACarrierThatAppearedAgainReleasesTheCarriedCharacter) {
  CCharacter& carrier = Make();
  carrier.SetKind(1);
  carrier.iAppearSerial = 7;
  PhaseCharacter& p = Make<PhaseCharacter>();
  p.bAppeared = 1;
  p.pCarrier = &carrier;
  p.iCarrierSerial = 7;
  p.fCarryTime = 10.0f;
  p.vPrevStepMove = {3, 0, 0, 0};
  p.Step(0.5f);
  EXPECT_EQ(p.pCarrier, &carrier);
  EXPECT_EQ(p.vPrevStepMove.x, 0.0f);

  carrier.iAppearSerial = 8;
  // The carrier's own push would move it; a released character stays put.
  p.vKnockVelocity = {12, 0, 0, 0};
  p.fKnockDamping = 0.5f;
  const float x0 = p.GetCollisionPosition().x;
  p.Step(0.5f);
  EXPECT_EQ(p.pCarrier, nullptr);
  EXPECT_EQ(p.fCarryTime, -1.0f);
  EXPECT_EQ(p.GetCollisionPosition().x, x0);
  // The next step moves on its own again.
  p.Step(0.5f);
  EXPECT_GT(p.GetCollisionPosition().x, x0);
}

// Records what the camera-near test is asked and what the near fade is
// handed.
class NearCharacter : public PhaseCharacter {
 public:
  struct Fade {
    bool visible, locked;
    float extra;
  };
  bool near_answer = false;
  std::vector<float> asked;  // the near distances asked
  std::vector<Fade> fades;

  void TestCameraDistance(CCamera*, float d, bool* near, bool* behind, float* distance) override {
    asked.push_back(d);
    *near = near_answer;
    *behind = false;
    *distance = 42.0f;
  }
  void UpdateNearFade(bool visible, bool locked, float extra) override {
    fades.push_back({visible, locked, extra});
  }
};

TEST_F(CharacterStepTest, TheNearTestTakesTheCurrentCameraWithTheDistanceOfTheAction) {
  CCamera camera;
  int pad_brain_tag = 0;
  struct Case {
    const char* what;
    bool manager, current;
    int action;
    bool near, pad_mode_1;
    std::vector<float> asked;
    bool visible, locked;
  };
  const Case cases[] = {
      {"no camera manager", false, true, 0, true, false, {}, true, false},
      {"no current camera", true, false, 0, true, false, {}, true, false},
      {"far", true, true, 0, false, false, {30.0f}, true, false},
      {"near", true, true, 0, true, false, {30.0f}, false, false},
      {"near in a damage reaction", true, true, 6, true, false, {80.0f}, false, false},
      {"locked by the pad brain", true, true, 0, false, true, {30.0f}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NearCharacter& p = Make<NearCharacter>();
    p.pCamera = c.manager ? FakeCameraManager() : nullptr;
    cameras->current = c.current ? &camera : nullptr;
    p.iAction = c.action;
    p.SetCameraNearA(30.0f);
    p.SetCameraNearB(80.0f);
    p.near_answer = c.near;
    stage->pad_mode = c.pad_mode_1 ? 1 : 0;
    p.pPadBrain = reinterpret_cast<CBrainPad*>(&pad_brain_tag);
    p.LateUpdateBegin();
    EXPECT_EQ(p.asked, c.asked);
    ASSERT_EQ(p.fades.size(), 1u);
    EXPECT_EQ(p.fades[0].visible, c.visible);
    EXPECT_EQ(p.fades[0].locked, c.locked);
    EXPECT_EQ(p.fades[0].extra, c.asked.empty() ? 0.0f : 42.0f);
  }
}

// ------------------------------------------------------------ with a body

class CharacterBodyTest : public CharaModelTest {
 protected:
  void SetUp() override {
    CharaModelTest::SetUp();
    qv::test::RmdPlan plan = qv::test::SkinnedBoxPlan();
    plan.bones[0].name = "ido";  // the switch models keep this bone shown
    box_ = BuildModel(plan);
  }

  PhaseCharacter& MakeWithBody() {
    PhaseCharacter& p = Make<PhaseCharacter>();
    GiveBody(p, box_);
    return p;
  }

  CRmd* box_ = nullptr;
};

TEST_F(CharacterBodyTest, UpdateSkeletonTakesTheBodyPositionAndHeading) {
  PhaseCharacter& p = MakeWithBody();
  Matrix44 m;
  MakeRotationYMatrix(&m, std::numbers::pi_v<float> / 2);
  m.r[3] = {3.0f, 4.0f, 5.0f, 1.0f};
  box_->SetLocalMatrix(&m);
  p.UpdateSkeleton();
  EXPECT_NEAR(p.vBodyRotation.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.vBodyRotation.y, std::numbers::pi_v<float> / 2, 1e-5f);
  EXPECT_EQ(p.vBodyRotation.z, 0.0f);
  EXPECT_EQ(p.vBodyRotation.w, 0.0f);
  EXPECT_EQ(p.vBodyPosition.x, 3.0f);
  EXPECT_EQ(p.vBodyPosition.y, 4.0f);
  EXPECT_EQ(p.vBodyPosition.z, 5.0f);
}

TEST_F(CharacterBodyTest, BodyBonesAndTheirWorldMatrices) {
  PhaseCharacter& p = MakeWithBody();
  EXPECT_EQ(p.FindBodyBoneByName("tip"), 1);
  EXPECT_EQ(p.FindBodyBone(HashName("ido")), 0);
  EXPECT_EQ(p.FindBodyBoneByName("nothing"), -1);
  p.SetMotionOnEntry(kBody, BuildTipRamp(), true, 0.0f, -1.0f, 1.0f, 0.0f, 6.0f, 0);
  Matrix44 world;
  SetTranslationMatrix(&world, 100.0f, 0.0f, 0.0f);
  p.SetWorldMatrix(world);

  Matrix44 m;
  p.GetBodyBoneMatrix(&m, 1);
  EXPECT_NEAR(m.r[3].x, 100.0f + p.GetModel(kBody)->GetBoneMatrix(1)->r[3].x, 1e-4f);
  // A bone the model does not have gives the world matrix, never a read.
  const int count = p.GetBoneCount(kBody);
  ASSERT_EQ(count, 2);
  for (int bone : {count, count + 50}) {
    p.GetBodyBoneMatrix(&m, bone);
    EXPECT_EQ(m.r[3].x, 100.0f) << bone;
  }
  p.GetBodyBoneMatrix(&m, -1);
  EXPECT_EQ(m.r[3].x, 0.0f);
  EXPECT_EQ(m.r[0].x, 1.0f);
}

TEST_F(CharacterBodyTest, MotionTimeRules) {
  struct Case {
    const char* what;
    std::function<void(PhaseCharacter&)> set;
    float t;
    float frame;  // the body frame after UpdateMotion(t) from frame 4
  };
  const std::vector<Case> cases = {
      {"free", [](PhaseCharacter&) {}, 2.0f, 6.0f},
      {"frozen", [](PhaseCharacter& p) { p.bFrozen = 1; }, 2.0f, 4.0f},
      {"no time", [](PhaseCharacter&) {}, 0.00005f, 4.0f},
      {"hit-stop", [](PhaseCharacter& p) { p.fHitStopTime = 1.0f, p.fHitStopScale = 0.25f; }, 2.0f, 4.5f},
      {"double speed", [](PhaseCharacter& p) { p.fMotionSpeed = 2.0f; }, 2.0f, 8.0f},
      {"ignoring slow motion, even frozen",
       [](PhaseCharacter& p) { p.bIgnoreSlowMotion = 1, p.bFrozen = 1, p.fHitStopTime = 1.0f; }, 2.0f, 6.0f},
      {"held on the charge frame", [](PhaseCharacter& p) { p.iAction = 3, p.hold_frame = 7.0f; }, 0.5f, 7.0f},
      {"a hold frame outside attacks", [](PhaseCharacter& p) { p.hold_frame = 7.0f; }, 0.5f, 4.5f},
      {"a hold that a still motion cannot reach",
       [](PhaseCharacter& p) { p.iAction = 3, p.hold_frame = 7.0f, p.fMotionSpeed = 0.0f; }, 0.5f, 4.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PhaseCharacter& p = MakeWithBody();
    p.SetMotionOnEntry(kBody, BuildTipRamp(), true, 0.0f, -1.0f, 1.0f, 0.0f, 4.0f, 0);
    p.fMotionSpeed = 1.0f;
    c.set(p);
    p.UpdateMotion(c.t);
    EXPECT_NEAR(p.fMotionFrame, c.frame, 1e-4f);
    EXPECT_NEAR(p.GetMotionFrame(kBody), c.frame, 1e-4f);
    if (p.bIgnoreSlowMotion == 0 && p.bFrozen == 0 && c.t > 0.001f) {
      EXPECT_EQ(p.GetMotionSpeed(kBody), p.fMotionSpeed);
    }
  }
}

// Window (2, 5) stored at half rate covers motion frames 4 to 10.
TEST_F(CharacterBodyTest, HideWindowsOfTheTimelineAndThePoseRefresh) {
  const HideWindow windows[] = {{0, 2, 5}, {0, 20, -1}};
  TimelineRecord timeline{};
  timeline.iPresent = 1;
  timeline.arrays[kTimelineHideWindows] = {2, windows};
  struct Case {
    float frame;
    bool visible;
  };
  const Case cases[] = {{3.9f, true},  {4.0f, false},    {9.5f, false}, {10.0f, true},
                        {39.0f, true}, {4000.0f, false}, {12.0f, true}};
  PhaseCharacter& p = MakeWithBody();
  CRmo* first = BuildTipRamp();
  CRmo* current = BuildTipRamp();
  p.pCurTimeline = &timeline;
  p.pCurMotion = current;
  p.bCurMotionLoop = 1;
  p.SetBoneSwitchModel(kBody);
  p.iStatusEffect[1] = 9;
  p.SetMotionOnEntry(kBody, first, true, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    const bool was_visible = p.bVisible != 0;
    p.fMotionFrame = c.frame;
    p.GetModel(kBody)->SetFrame(c.frame, 0);
    p.LateUpdateBegin();
    EXPECT_EQ(p.bVisible, c.visible ? 1 : 0);
    const uint8_t* flags = p.GetBoneFlags(kBody);
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags[0], 1);  // "ido" stays shown
    EXPECT_EQ(flags[1], c.visible ? 1 : 0);
    if (!was_visible && c.visible) {
      ASSERT_EQ(p.bPoseRefresh, 1);
      p.LateUpdate();
      // The current motion starts again where the body stood.
      EXPECT_EQ(p.GetModel(kBody)->GetTrackMotion(0), current);
      EXPECT_NEAR(p.GetModel(kBody)->GetFrame(0), c.frame, 1e-4f);
      EXPECT_EQ(p.bPoseRefresh, 0);
    }
  }
  // The near fade shows the character at the start of every late pass
  // (nothing is in the camera's way), so the windows hide it again at 9.5.
  EXPECT_EQ(fx->hidden, (std::vector<int>{9, 9, 9}));
  EXPECT_EQ(fx->shown, (std::vector<int>{9, 9, 9}));

  // A character that ignores slow motion keeps its visibility.
  p.bIgnoreSlowMotion = 1;
  p.fMotionFrame = 5.0f;
  p.LateUpdateBegin();
  EXPECT_EQ(p.bVisible, 1);
  p.bIgnoreSlowMotion = 0;

  // Hidden by the windows, then the motion changes to one without any:
  // shown again.
  p.LateUpdateBegin();
  ASSERT_EQ(p.bVisible, 0);
  TimelineRecord plain{};
  p.pCurTimeline = &plain;
  p.LateUpdateBegin();
  EXPECT_EQ(p.bVisible, 1);
  // Hidden by the near fade (the camera in its way for the whole fade):
  // the timeline outside its windows does not show it again.
  p.pCurTimeline = &timeline;
  p.fMotionFrame = 12.0f;
  for (int i = 0; i < 20; ++i) p.UpdateNearFade(false, false, 0.0f);
  ASSERT_EQ(p.bVisible, 0);
  cameras->current = nullptr;
  p.nearFade.fTimer = 100.0f;  // stays past the whole fade this pass
  p.LateUpdateBegin();
  EXPECT_EQ(p.bVisible, 0);
}

}  // namespace
