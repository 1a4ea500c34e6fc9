// The fixed, stream and first-person cameras on the null device, with
// camera motions, models and motions the tests write: the fixed shot taken
// over from the previous camera; the stream camera's first frame, its two
// clocks, its end, the shot carried by the followed character and when it
// is finished; the first-person look offset from the stick and the eye at
// the head bone.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "camera/fix_camera.h"
#include "camera/fps_camera.h"
#include "camera/stream_camera.h"
#include "camera_views.h"
#include "cast/cast_rig.h"
#include "chara/character/character.h"
#include "graphics/model/rcm.h"
#include "input/input_fixture.h"
#include "support/math_checks.h"
#include "support/rmo_writer.h"
#include "system/frame_time.h"
#include "system/name_hash.h"

namespace {

using camera_test::Angles;
using camera_test::Eye;
using camera_test::Target;
using camera_test::Up;
using camera_test::View;
using qv::test::CameraKey;
using qv::test::ExpectMatrix;
using qv::test::ExpectVec;
using qv::test::MotionPlan;
using qv::test::V;

constexpr float kPi = 3.14159265358979f;
constexpr int kBody = 2;

// ------------------------------------------------------------ fixed

TEST(FixCameraTest, ResetGivesTheLensAndBeginShowsThePreviousCamerasViewUntilTold) {
  CFixCamera fixed;
  fixed.Reset(1, 0);
  EXPECT_FLOAT_EQ(fixed.GetFov(), 0.8975979f);
  float near_z = 0, far_z = 0;
  fixed.GetNearFar(&near_z, &far_z);
  EXPECT_EQ(near_z, 1.0f);
  EXPECT_EQ(far_z, 100000.0f);
  EXPECT_EQ(fixed.GetViewMode(), 1);

  CCamera previous;
  previous.Reset(1, 0);
  const Float4 eye = V(120, 340, -560), target = V(-20, 90, 80);
  previous.SetEye(&eye);
  previous.SetTarget(&target);
  previous.Update();
  Float4 at, from;
  previous.GetTarget(&at);
  previous.GetEye(&from);
  // Begin takes the target first and the eye second, the same order as SetView further down;
  // swapping them would turn the shot round.
  fixed.Begin(&at, &from);
  // The view is in force without a further Update.
  ExpectMatrix(View(fixed), View(previous), 1e-4f);
  // Frames later, with no SetView, the shot has not moved.
  for (int i = 0; i < 5; ++i) fixed.Update();
  ExpectVec(Eye(fixed), eye);
  ExpectVec(Target(fixed), target);
  ExpectMatrix(View(fixed), View(previous), 1e-4f);
  // SetView moves it at the next Update.
  const Float4 other = V(0, 0, 900);
  fixed.SetView(&target, &other);
  ExpectMatrix(View(fixed), View(previous), 1e-4f);
  fixed.Update();
  ExpectVec(Eye(fixed), other);
}

// ------------------------------------------------------------ with models

class CameraRigTest : public CastRendererTest {
 protected:
  void SetUp() override {
    CastRendererTest::SetUp();
    SetGameTimeScale(1.0f);
  }
  void TearDown() override {
    // Characters go first, because they hold models and motions that came from the base fixture,
    // and the shots are unbound next; the base teardown runs last. The time scale is global, so it
    // is put back to 1 for the tests that follow.
    for (auto& c : characters_) c->Release();
    characters_.clear();
    for (auto& r : motions_) r->Unbind();
    motions_.clear();
    SetGameTimeScale(1.0f);
    CastRendererTest::TearDown();
  }

  // A character whose body (entry 2) is the skinned box with its bones
  // named as given, playing a 30-frame motion.
  CCharacter& MakeCharacter(const char* tip_bone = "tip") {
    qv::test::RmdPlan plan = qv::test::SkinnedBoxPlan();
    plan.bones[1].name = tip_bone;
    CRmd* model = BuildModel(plan);
    characters_.push_back(std::make_unique<CCharacter>());
    CCharacter& c = *characters_.back();
    const int counts[3] = {0, 0, 1};
    c.SetupModels(3, nullptr, 0, counts);
    CastModelParams params;
    params.Init();
    params.entry = kBody;
    params.model = model;
    c.LoadModel(params);
    MotionPlan ramp;
    ramp.frameCount = 30;
    ramp.floatKeys = true;
    ramp.tracks.resize(1);
    ramp.tracks[0].name = HashName("root");
    // The value at frame f is f itself, on channel 0 of the root, so the root's x offset equals
    // the current frame: frame 10 puts it 10 units along x.
    for (int f = 0; f <= 30; ++f) ramp.tracks[0].channels[0].push_back({uint16_t(f), float(f)});
    CRmo* motion = BuildMotion(ramp);
    // Also kept on the character, because the finished test restarts this same motion through
    // pCurMotion.
    c.pCurMotion = motion;
    c.SetMotionOnEntry(kBody, motion, false, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, 0);
    return c;
  }

  // A camera motion whose eye moves 10 along x per frame and rolls a
  // quarter turn (its up is -x); the target stays at (0, 0, -100).
  static MotionPlan ShotPlan(int16_t frames) {
    std::vector<CameraKey> eye;
    for (int f = 0; f < frames; ++f) eye.push_back({uint16_t(f), 10.0f * f, 20.0f, 300.0f});
    MotionPlan plan = qv::test::CameraMotionPlan(frames, eye, {{0, 0.0f, 0.0f, -100.0f}}, 36.0f);
    plan.tracks[0].channels[5] = {{0, kPi / 2}};
    plan.lensValues.nearZ = 2.0f;
    plan.lensValues.farZ = 5000.0f;
    plan.lensValues.aspect = 1.5f;
    return plan;
  }

  // The motion is bound to the bytes of the block, so the block is stored and not left on the
  // stack. Both vectors hold pointers to separately allocated objects, so growing them moves
  // neither the bytes nor the CRcm that a camera already uses.
  CRcm* Shot(int16_t frames = 20) {
    blocks_.push_back(std::make_unique<std::vector<uint8_t>>(qv::test::MotionBytes(ShotPlan(frames))));
    motions_.push_back(std::make_unique<CRcm>());
    EXPECT_TRUE(motions_.back()->Bind(blocks_.back()->data(), blocks_.back()->size(), nullptr, 0));
    return motions_.back().get();
  }

  // The eye, target and up of a fresh copy of the shot evaluated at time.
  struct Frame {
    Float4 eye, target, up;
  };
  // Evaluates through its own CRcm and matrix buffer, so the shot under test keeps its time and
  // state. It unbinds before the local bytes go out of scope; the returned vectors are copies.
  Frame Reference(float time, int16_t frames = 20) {
    std::vector<uint8_t> bytes = qv::test::MotionBytes(ShotPlan(frames));
    CRcm rcm;
    EXPECT_TRUE(rcm.Bind(bytes.data(), bytes.size(), nullptr, 0));
    Matrix44 m[3];
    rcm.SetMatrixBuffer(m, 3);
    rcm.SetTime(time);
    rcm.Evaluate();
    Frame f;
    rcm.GetEye(&f.eye);
    rcm.GetTarget(&f.target);
    rcm.GetUp(&f.up);
    rcm.Unbind();
    return f;
  }

  // Gives back the one camera member, reset, so each pass of a loop starts in play mode 1. The
  // work block has to be set before Bind, which evaluates nothing without one.
  CStreamCamera& Stream() {
    stream_.Reset(1, 0);
    stream_.SetWorkBlock(work_);
    return stream_;
  }

  // Declared before the camera, so that the camera is destroyed while the block it points at still
  // exists.
  alignas(16) uint8_t work_[CStreamCamera::kWorkBlockBytes] = {};
  CStreamCamera stream_;
  std::vector<std::unique_ptr<CCharacter>> characters_;
  std::vector<std::unique_ptr<CRcm>> motions_;
};

// ------------------------------------------------------------ stream

TEST_F(CameraRigTest, BindShowsTheStartFrameBeforeAnyStep) {
  // A start of 0 could pass by accident; at 6 the eye's x has to be 6 * 10 = 60.
  for (const float start : {0.0f, 6.0f}) {
    SCOPED_TRACE(start);
    CStreamCamera& camera = Stream();
    EXPECT_FLOAT_EQ(camera.GetFov(), 0.8975979f);
    EXPECT_EQ(camera.iPlayMode, 1);
    CRcm* shot = Shot();
    camera.Bind(shot, false, start, -1.0f);
    const Frame f = Reference(start);
    ExpectVec(Eye(camera), f.eye, 1e-3f);
    ExpectVec(Target(camera), f.target, 1e-3f);
    ExpectVec(Up(camera), f.up, 1e-5f);
    EXPECT_FLOAT_EQ(shot->GetTime(), start);  // primed, not advanced
    EXPECT_FLOAT_EQ(camera.GetPlaySpeed(), 1.0f);
    EXPECT_FLOAT_EQ(camera.GetFov(), shot->GetFov());
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.5f);
    float near_z = 0, far_z = 0;
    camera.GetNearFar(&near_z, &far_z);
    EXPECT_FLOAT_EQ(near_z, 2.0f);
    EXPECT_FLOAT_EQ(far_z, 5000.0f);
  }
  // Without a work block nothing is evaluated: the view stays.
  stream_.Reset(1, 0);
  const Float4 eye = V(1, 2, 3);
  stream_.SetEye(&eye);
  stream_.Bind(Shot(), false, 4.0f, -1.0f);
  ExpectVec(Eye(stream_), eye);
}

TEST_F(CameraRigTest, PlayModeOneAdvancesByTheScaledFrameTimePerStep) {
  struct Case {
    float time_scale, play_speed, per_step;
  };
  // One step lasts 0.5 frame units at a time scale of 1, and the scale and the play speed both
  // multiply it: 0.5 * 0.5 * 1 = 0.25 and 0.5 * 1 * 2 = 1.
  const Case cases[] = {{1.0f, 1.0f, 0.5f}, {0.5f, 1.0f, 0.25f}, {1.0f, 2.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.per_step);
    SetGameTimeScale(c.time_scale);
    CStreamCamera& camera = Stream();
    CRcm* shot = Shot();
    camera.Bind(shot, false, 2.0f, -1.0f);
    camera.SetPlaySpeed(c.play_speed);
    for (int step = 1; step <= 4; ++step) {
      const float before = shot->GetTime();
      camera.PlayStep();
      EXPECT_FLOAT_EQ(shot->GetTime(), 2.0f + c.per_step * step);
      // PlayStep shows the time it found and then advances: at play speed 2 the third step shows
      // frame 4 and leaves the motion at 5. Comparing with the new time would be one step ahead.
      ExpectVec(Eye(camera), Reference(before).eye, 1e-3f);
    }
  }
}

TEST_F(CameraRigTest, PlayModeTwoTakesTheCharactersWholeMotionFrame) {
  CCharacter& c = MakeCharacter();
  c.CCast::SetMotionFrame(12.7f, kBody);
  ASSERT_FLOAT_EQ(c.GetCurrentMotionFrame(), 12.7f);
  CStreamCamera& camera = Stream();
  camera.SetPlayMode(2);
  camera.SetTarget(&c);
  CRcm* shot = Shot();
  camera.Bind(shot, false, 0.0f, -1.0f);
  camera.PlayStep();
  EXPECT_FLOAT_EQ(shot->GetTime(), 12.0f);  // speed 0: the frame stays
  // Frame 12, not 12.7, whose eye lies between two keys.
  ASSERT_GT(std::fabs(Reference(12.7f).eye.x - Reference(12.0f).eye.x), 1.0f);
  // The eye moves 10 units a frame, so frame 12 has x = 120 and 12.7 would have 127.
  ExpectVec(Eye(camera), Reference(12.0f).eye, 1e-3f);

  // Without a followed cast the frame is 0.
  camera.SetTarget(static_cast<CCast*>(nullptr));
  camera.PlayStep();
  EXPECT_FLOAT_EQ(shot->GetTime(), 0.0f);
  ExpectVec(Eye(camera), Reference(0.0f).eye, 1e-3f);
}

TEST_F(CameraRigTest, ANegativeEndFramePlaysToTheLastFrame) {
  CStreamCamera& camera = Stream();
  CRcm* shot = Shot(8);
  camera.Bind(shot, false, 0.0f, -1.0f);
  // The negative end becomes the frame count, 8, while the shot counts as finished at its last
  // frame, 7.
  EXPECT_FLOAT_EQ(shot->GetEnd(), 8.0f);
  // 0.5 a step: the last frame (7) is reached at step 14.
  for (int step = 1; step <= 13; ++step) {
    camera.PlayStep();
    EXPECT_FALSE(camera.IsFinished()) << step;
  }
  camera.PlayStep();
  EXPECT_FLOAT_EQ(shot->GetTime(), 7.0f);
  EXPECT_TRUE(camera.IsFinished());
  // The end can be changed while it plays.
  CRcm* other = Shot(8);
  camera.Bind(other, false, 0.0f, 4.0f);
  EXPECT_FLOAT_EQ(other->GetEnd(), 4.0f);
  camera.SetMotionEnd(-1.0f);
  EXPECT_FLOAT_EQ(other->GetEnd(), 8.0f);
  camera.SetMotionStart(3.0f);
  EXPECT_FLOAT_EQ(other->GetStart(), 3.0f);
  camera.SetMotionLoop(true);
  EXPECT_TRUE(other->IsLoop());
}

TEST_F(CameraRigTest, AFollowedCharacterCarriesTheShotWithItsPose) {
  struct Case {
    const char* what;
    Float4 position;
    float heading;
    bool ignores_slow_motion;
    Float4 stored_position;
    float stored_heading;
    Float4 expect_position;
    float expect_heading;
  };
  // The first case stores a zero pose, so a camera that read the stored pose there would show the
  // shot unmoved. The second gives the live pose and the stored one opposite headings, so the two
  // cannot be confused.
  const Case cases[] = {
      {"its own pose", V(100, 0, 200, 0), kPi / 2, false, V(0, 0, 0), 0.0f, V(100, 0, 200), kPi / 2},
      {"the stored pose while it ignores slow motion", V(100, 0, 200, 0), kPi / 2, true, V(-50, 30, 10),
       -kPi / 2, V(-50, 30, 10), -kPi / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCharacter character;
    Float4 p = c.position;
    character.SetPosition(p);
    character.SetRotation(V(0, c.heading, 0, 0));
    character.bIgnoreSlowMotion = c.ignores_slow_motion ? 1 : 0;
    character.vStoredCameraPos = c.stored_position;
    character.vStoredCameraRot = V(0, c.stored_heading, 0, 0);
    CStreamCamera& camera = Stream();
    camera.SetTarget(&character);
    camera.Bind(Shot(), false, 5.0f, -1.0f);
    const Frame f = Reference(5.0f);
    Float4 eye, target, up;
    // The shot is written around the origin, so it is turned first and moved afterwards; the other
    // order would swing the character's position round as well.
    RotateVectorY(&eye, &f.eye, c.expect_heading);
    RotateVectorY(&target, &f.target, c.expect_heading);
    RotateVectorY(&up, &f.up, c.expect_heading);
    const Float4& o = c.expect_position;
    ExpectVec(Eye(camera), V(eye.x + o.x, eye.y + o.y, eye.z + o.z, f.eye.w), 1e-3f);
    ExpectVec(Target(camera), V(target.x + o.x, target.y + o.y, target.z + o.z, f.target.w), 1e-3f);
    // The up is a direction: it turns with the heading and takes no offset.
    ExpectVec(Up(camera), up, 1e-5f);
    // A quarter turn takes the rolled up (-1, 0, 0) to (0, 0, +-1).
    EXPECT_NEAR(std::fabs(Up(camera).z), 1.0f, 1e-5f);
  }
}

TEST_F(CameraRigTest, FinishedWithoutAMotionAtItsEndOrWithTheCharactersMotion) {
  CCharacter& c = MakeCharacter();
  c.CCast::SetMotionFrame(3.0f, kBody);
  ASSERT_FALSE(c.IsCurrentMotionFinished());
  CStreamCamera& camera = Stream();
  EXPECT_TRUE(camera.IsFinished());  // no motion
  CRcm unbound;
  camera.Bind(&unbound, false, 0.0f, -1.0f);
  EXPECT_TRUE(camera.IsFinished());  // no data

  CRcm* shot = Shot();
  camera.Bind(shot, false, 0.0f, -1.0f);
  struct Case {
    const char* what;
    int mode;
    bool followed;
    bool character_done;
    bool shot_done;
    bool finished;
  };
  // In mode 1 the shot's own end decides and the character is ignored. In mode 2 whichever motion
  // is done first ends the shot, and having no cast to follow ends it too. A mode other than these
  // two counts as finished even while both motions still play.
  const Case cases[] = {
      {"mode 1 playing", 1, false, false, false, false},
      {"mode 1 at the motion's end", 1, false, false, true, true},
      {"mode 1 ignores the character", 1, true, true, false, false},
      {"mode 2 both playing", 2, true, false, false, false},
      {"mode 2 the character's motion done", 2, true, true, false, true},
      {"mode 2 the camera motion done", 2, true, false, true, true},
      {"mode 2 without a followed cast", 2, false, false, false, true},
      {"another mode", 3, true, false, false, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    camera.SetPlayMode(k.mode);
    camera.SetTarget(k.followed ? static_cast<CCast*>(&c) : nullptr);
    // Restarting the motion clears the end reached by an earlier case. Started at 29 and moved on
    // by 2, the 30-frame motion runs past its end; started at 3, it is still playing.
    c.SetMotionOnEntry(kBody, c.pCurMotion, false, 0.0f, -1.0f, 1.0f, 0.0f, k.character_done ? 29.0f : 3.0f,
                       0);
    if (k.character_done) c.GetModel(kBody)->UpdateMotion(2.0f);
    ASSERT_EQ(c.IsCurrentMotionFinished(), k.character_done);
    shot->SetEnded(k.shot_done);
    EXPECT_EQ(camera.IsFinished(), k.finished);
  }
  // Clear drops the motion and keeps the view.
  const Float4 eye = Eye(camera);
  camera.Clear();
  EXPECT_TRUE(camera.IsFinished());
  camera.PlayStep();
  ExpectVec(Eye(camera), eye);
  camera.Release();
  EXPECT_EQ(camera.pWorkBlock, nullptr);
}

// ------------------------------------------------------------ first person

TEST_F(CameraRigTest, TheStickTurnsTheLookAboveItsFloorAndStopsAt45Degrees) {
  CFpsCamera camera;
  camera.Reset(0, 0);
  EXPECT_FLOAT_EQ(camera.GetFov(), 0.8975979f);
  EXPECT_EQ(camera.pTarget, nullptr);
  EXPECT_EQ(camera.iHeadBone, -1);
  // 0.05235988 is 3 degrees in radians, turned per frame unit, and a call lasts 0.5 units: 1.5
  // degrees at full deflection.
  constexpr float kStep = 0.05235988f * 0.5f;
  struct Case {
    Float4 stick;
    float pitch, heading;  // after one step from zero
  };
  // A deflection of 0.29 is below the floor and 0.3 is not. Past the floor the whole value counts,
  // 0.3 * kStep, not the part above it. A positive x lowers the heading and a positive y lowers
  // the pitch.
  const Case cases[] = {
      {V(0.29f, -0.29f, 0, 0), 0.0f, 0.0f},    {V(0.3f, 0, 0, 0), 0.0f, -0.3f * kStep},
      {V(-0.3f, 0, 0, 0), 0.0f, 0.3f * kStep}, {V(0, 0.3f, 0, 0), -0.3f * kStep, 0.0f},
      {V(1.0f, -1.0f, 0, 0), kStep, -kStep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stick.x * 100 + c.stick.y);
    camera.ResetLook();
    camera.TurnLook(c.stick);
    EXPECT_FLOAT_EQ(camera.vLookAngles.x, c.pitch);
    EXPECT_FLOAT_EQ(camera.vLookAngles.y, c.heading);
    EXPECT_EQ(camera.vLookAngles.z, 0.0f);
  }
  // Held to one side for 20 frames of 3 degrees: stopped at 45.
  for (const float side : {1.0f, -1.0f}) {
    camera.ResetLook();
    // At 1.5 degrees a call the limit is reached after about 30 calls; 40 would give 60 degrees,
    // so the last ones push against the stop. The exact comparison holds because the angle is set
    // to the limit itself.
    for (int i = 0; i < 40; ++i) camera.TurnLook(V(side, side, 0, 0));
    EXPECT_EQ(camera.vLookAngles.y, -side * 0.7853982f);
    EXPECT_EQ(camera.vLookAngles.x, -side * 0.7853982f);
  }
  camera.Release();
  EXPECT_EQ(camera.vLookAngles.x, 0.0f);
  EXPECT_EQ(camera.vLookAngles.y, 0.0f);
}

// UpdateLook reads the camera stick (the right one), not the movement
// stick, through the real frame poll over scripted keys.
class FpsStickTest : public InputTest {};

TEST_F(FpsStickTest, UpdateLookFollowsTheCameraStick) {
  CFpsCamera camera;
  camera.Reset(0, 0);
  struct Case {
    int32_t key;
    bool turns;
  };
  const Case cases[] = {{0, false}, {qv::platform::kKeyD, false}, {qv::platform::kKeyNumpad6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    camera.ResetLook();
    if (c.key != 0) source_.PressKey(c.key);
    // The key reaches the stick through the poll, so a Frame has to run between the press and
    // UpdateLook; the one after the release lets the stick return before the next case.
    Frame();
    camera.UpdateLook();
    EXPECT_EQ(camera.vLookAngles.x, 0.0f);
    if (c.turns) {
      EXPECT_LT(camera.vLookAngles.y, 0.0f);  // stick right: the look turns clockwise
    } else {
      EXPECT_EQ(camera.vLookAngles.y, 0.0f);
    }
    source_.ReleaseAllKeys();
    Frame();
  }
  // Blocked input reads nothing.
  source_.PressKey(qv::platform::kKeyNumpad6);
  Frame();
  // The key is already held and polled at this point, so a zero heading can come from the block
  // alone. The flag is global and is cleared again at the end.
  SetInputBlocked(1);
  camera.ResetLook();
  camera.UpdateLook();
  EXPECT_EQ(camera.vLookAngles.y, 0.0f);
  SetInputBlocked(0);
}

TEST_F(CameraRigTest, TheEyeSitsTwentyUnitsAlongTheHeadingFromTheHeadBone) {
  CCharacter& c = MakeCharacter("head");
  c.CCast::SetMotionFrame(10.0f, kBody);  // the ramp moves the bones 10 along x
  CFpsCamera camera;
  camera.Reset(0, 0);
  camera.SetTarget(&c);
  // MakeCharacter gave bone 1 the name head, and SetTarget finds the bone by that name; the
  // character needs its model before it is followed.
  ASSERT_EQ(camera.iHeadBone, 1);
  struct Case {
    float heading, look_heading, look_pitch;
  };
  const Case cases[] = {{0.0f, 0.0f, 0.0f}, {kPi / 2, 0.0f, 0.0f}, {0.3f, 0.5f, -0.2f}, {-2.0f, -0.7f, 0.4f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.heading * 10 + k.look_heading);
    Matrix44 world;
    MakeRotationYMatrix(&world, k.heading);
    world.r[3] = V(40, 160, -75);
    c.SetWorldMatrix(world);
    // The world matrix places the bones, while the view angles start from the rotation. The pitch
    // of 0.1 is in the rotation alone, so its appearance in the angles shows where they are read
    // from.
    c.SetRotation(V(0.1f, k.heading, 0, 0));
    camera.vLookAngles = V(k.look_pitch, k.look_heading, 0, 0);
    camera.Update();
    Matrix44 head;
    c.GetBodyBoneMatrix(&head, 1);
    const Float4 h = head.r[3];
    const Float4 body = world.r[3];
    ASSERT_GT(DistanceSquared3(&h, &body), 1.0f);  // the bone is away from the body's origin
    // The view yaw is the heading plus half a turn plus the look heading, and the eye stands 20
    // units against it. At heading 0 with no look, a is pi and the eye lies at h.z + 20. The pitch
    // turns the view and leaves the eye at the bone's height.
    const float a = k.heading + kPi + k.look_heading;
    ExpectVec(Angles(camera), V(0.1f + k.look_pitch, a, 0, 0), 1e-5f);
    const Float4 eye = Eye(camera);
    ExpectVec(eye, V(h.x - 20.0f * std::sin(a), h.y, h.z - 20.0f * std::cos(a), h.w), 1e-3f);
    EXPECT_NEAR(std::sqrt(DistanceSquared3(&eye, &h)), 20.0f, 1e-3f);
    if (k.look_heading == 0.0f) {
      // Along the character's own heading.
      ExpectVec(eye, V(h.x + 20.0f * std::sin(k.heading), h.y, h.z + 20.0f * std::cos(k.heading), h.w),
                1e-3f);
    }
  }
  camera.ResetLook();
  EXPECT_EQ(camera.vLookAngles.y, 0.0f);
}

TEST_F(CameraRigTest, WithoutAHeadBoneTheEyeStaysWhereItWas) {
  CCharacter& c = MakeCharacter("tip");
  CFpsCamera camera;
  camera.Reset(0, 0);
  camera.SetTarget(&c);
  EXPECT_EQ(camera.iHeadBone, -1);
  const Float4 eye = V(7, 8, 9);
  camera.SetEye(&eye);
  // A heading of 1 makes the yaw 1 + pi, about 4.14; it is left unwrapped.
  c.SetRotation(V(0, 1.0f, 0, 0));
  camera.Update();
  ExpectVec(Eye(camera), eye);
  // The view still turns with the character.
  EXPECT_NEAR(Angles(camera).y, 1.0f + kPi, 1e-5f);
}

}  // namespace
