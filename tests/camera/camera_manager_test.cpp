// The camera manager over its real cameras: creation and the work block,
// the switched-off frame and the view handed to the shader control, the
// rail entry and exit with and without the view carried, the lock-on
// switches, the lock-on candidates, the stream, fixed, free and zoom
// calls, the four view requests with their blends, the horizontal view
// frame, the field collision of a bent view, and the shake.
#include "camera/camera_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "camera_rig.h"
#include "chara/camera_services.h"
#include "graphics/model/rcm.h"
#include "graphics/shader/shader_bank.h"
#include "graphics/shader/shader_constants.h"
#include "support/math_checks.h"
#include "support/rail_set_writer.h"
#include "support/rmo_writer.h"
#include "support/test_field.h"
#include "system/random.h"

namespace {

using namespace camera_test;
using qv::test::ExpectMatrix;
using qv::test::RailPlan;
using qv::test::RailSet;
using qv::test::Zone;

// A shader control that keeps what reaches it: the camera's view,
// projection and eye at the moment of the hand-off.
class RecordingShaderControl : public CShaderInCtrl {
 public:
  // The base class runs first, so the scene parameters are filled as with the plain control. The
  // matrices are then copied by value, because later updates change the camera they came from.
  void ApplyCamera(CCamera* camera) override {
    CShaderInCtrl::ApplyCamera(camera);
    ++calls;
    camera->GetView(&view);
    camera->GetProjection(&projection);
  }
  int calls = 0;
  Matrix44 view{};
  Matrix44 projection{};
};

Matrix44 View(CCamera& c) {
  Matrix44 m;
  c.GetView(&m);
  return m;
}
Matrix44 Projection(CCamera& c) {
  Matrix44 m;
  c.GetProjection(&m);
  return m;
}
// Takes the length over x, y and z only; w plays no part, so points and offsets with any w can be
// compared.
float Distance(const Float4& a, const Float4& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}
Float3 Plus(const Float4& a, const Float3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// The four vectors that make up a camera's placement. The switched-off test compares two of these
// with memcmp, so a member that leaves padding between fields would make that comparison
// unreliable.
struct View4 {
  Float4 eye, angles, target, up;
};
View4 ViewOf(CCamera& c) { return {Eye(c), Angles(c), Target(c), Up(c)}; }
// Writes the vectors but builds no matrix. The tests use it to give a twin camera the view a
// switch should carry over, then call Update on the twin so that it goes on from there.
void Place(CCamera& c, const View4& v) {
  c.SetEye(&v.eye);
  c.SetAngles(&v.angles);
  c.SetTarget(&v.target);
  c.SetUp(&v.up);
}
// Compares placement only, not the matrices. Eye and target are positions in world units and get a
// wider tolerance than the up vector and the angles.
void ExpectSameView(CCamera& actual, CCamera& expected) {
  ExpectNear3(Eye(actual), {Eye(expected).x, Eye(expected).y, Eye(expected).z}, 1e-3f);
  ExpectNear3(Target(actual), {Target(expected).x, Target(expected).y, Target(expected).z}, 1e-3f);
  ExpectNear3(Up(actual), {Up(expected).x, Up(expected).y, Up(expected).z}, 1e-4f);
  ExpectNear3(Angles(actual), {Angles(expected).x, Angles(expected).y, Angles(expected).z}, 1e-4f);
}

// Runs a manager over its real cameras, following the rig's hero. Many tests predict a result with
// a twin: a second camera or generator is set up by hand to the same state, stepped once alongside
// the manager and compared with it.
class CameraManagerTest : public CameraRig {
 protected:
  // The order matters: the shader control is in place before the manager exists, and the hero is
  // followed before Reset, because Reset chooses the camera from the followed character and falls
  // back to the back camera without one.
  void SetUp() override {
    CameraRig::SetUp();
    SetCurrentShaderControl(&shader_);
    hero_.bAppeared = 1;
    manager_ = std::make_unique<CameraManager>();
    manager_->Create();
    manager_->SetTarget(&hero_);
    manager_->Reset();
  }

  // Release gives the work block back to the pool before the manager is destroyed. The shader
  // control pointer is cleared because it points at a member of this fixture.
  void TearDown() override {
    manager_->Release();
    manager_.reset();
    SetCurrentShaderControl(nullptr);
    CameraRig::TearDown();
  }

  int Kind() const {
    int kind = -1;
    manager_->GetCurrentCamera(&kind);
    return kind;
  }

  // Marks the character as appeared, since FindLockOnTarget passes over those that are not on
  // stage.
  CCharacter& Listed(int kind, const Float4& at) {
    CCharacter& c = AddListed(kind, at);
    c.bAppeared = 1;
    return c;
  }

  // A still view from eye to target through the fixed camera.
  void Still(const Float4& eye, const Float4& target) {
    // StartFixed takes the target before the eye, the reverse of this helper's parameters. The
    // assertion below returns only from this helper, not from the test that called it.
    manager_->StartFixed(false, &target, &eye);
    ASSERT_EQ(Kind(), kCameraFixed);
  }

  RecordingShaderControl shader_;
  std::unique_ptr<CameraManager> manager_;
};

// ------------------------------------------------------------ lifetime

TEST_F(CameraManagerTest, CreateMakesTheBackCameraCurrentWithAWorkBlockFromPool4) {
  CameraManager fresh;
  EXPECT_EQ(fresh.GetCurrentCamera(), nullptr);
  EXPECT_EQ(fresh.bEnabled, 0);
  EXPECT_FALSE(fresh.Update());  // never created: off

  MemoryMapPool* pool = GetMemoryMapPool(CameraManager::kWorkPool);
  ASSERT_NE(pool, nullptr);
  // Measured after the fixture's own manager has taken its block, so the differences below count
  // only what this second manager takes.
  const int32_t free_before = pool->FreeSpace();
  fresh.Create();
  int kind = -1;
  // Starts as true so that the false expected below must have been written by the call.
  bool flag = true;
  EXPECT_EQ(fresh.GetCurrentCamera(&kind, &flag), &fresh.backCamera);
  EXPECT_EQ(kind, kCameraBack);
  EXPECT_FALSE(flag);
  EXPECT_EQ(fresh.bEnabled, 1);
  EXPECT_EQ(fresh.iState, 0);
  // The fps camera is the exception: it is created in view mode 0, while the five cameras in the
  // loop below get view mode 1.
  EXPECT_EQ(fresh.fpsCamera.GetViewMode(), 0);
  for (CCamera* c : std::initializer_list<CCamera*>{&fresh.backCamera, &fresh.lockOnCamera, &fresh.railCamera,
                                                    &fresh.streamCamera, &fresh.fixCamera}) {
    EXPECT_EQ(c->GetViewMode(), 1);
    EXPECT_EQ(c->GetProjectionMode(), 0);
  }
  ASSERT_NE(fresh.pStreamWork, nullptr);
  const auto* block = static_cast<const uint8_t*>(fresh.pStreamWork);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  EXPECT_GE(block, pool->Base());
  EXPECT_LE(block + CameraManager::kWorkBytes, pool->Base() + pool->Size());
  EXPECT_EQ(free_before - pool->FreeSpace(), CameraManager::kWorkBytes);
  // The stream camera holds the same pointer as the manager, not a block of its own. Release
  // therefore has to clear both, or the camera would keep pointing into memory that went back to
  // the pool.
  EXPECT_EQ(fresh.streamCamera.pWorkBlock, fresh.pStreamWork);

  // A second Create keeps the same block instead of taking another.
  fresh.Create();
  EXPECT_EQ(fresh.pStreamWork, block);
  EXPECT_EQ(free_before - pool->FreeSpace(), CameraManager::kWorkBytes);

  fresh.Release();
  EXPECT_EQ(fresh.pStreamWork, nullptr);
  EXPECT_EQ(fresh.streamCamera.pWorkBlock, nullptr);
  EXPECT_EQ(pool->FreeSpace(), free_before);
}

TEST_F(CameraManagerTest, SwitchedOffNothingMovesAndNothingReachesTheShaderControlSwitchedOnTheViewDoes) {
  CCamera* cameras[] = {&manager_->backCamera, &manager_->fpsCamera,    &manager_->lockOnCamera,
                        &manager_->railCamera, &manager_->streamCamera, &manager_->fixCamera};
  std::vector<View4> before;
  std::vector<Matrix44> views;
  for (CCamera* c : cameras) {
    before.push_back(ViewOf(*c));
    views.push_back(View(*c));
  }
  // A shake, an eye offset and a moved hero are all waiting before the switch-off, so an update
  // that did any work would show up in at least one of the checks.
  manager_->Shake(10.0f, 8.0f, true, nullptr);
  manager_->OverrideEye({0, 0, 200, 0}, 0, 0);
  Step(hero_, {0, 0, 300, 0});

  manager_->SetEnabled(false);
  // Cleared here so that only a hand-off made by the switched-off update is counted.
  shader_.calls = 0;
  EXPECT_FALSE(manager_->Update());
  EXPECT_EQ(shader_.calls, 0);
  for (size_t i = 0; i < before.size(); ++i) {
    SCOPED_TRACE(i);
    const View4 now = ViewOf(*cameras[i]);
    // Compares bits rather than using a tolerance: a switched-off frame must not even recompute a
    // view to nearly the same value.
    EXPECT_EQ(std::memcmp(&now, &before[i], sizeof now), 0);
    const Matrix44 view = View(*cameras[i]);
    EXPECT_EQ(std::memcmp(&view, &views[i], sizeof view), 0);
  }
  EXPECT_EQ(manager_->uRequestBits, uint32_t{kRequestEyeOffset});  // not consumed either
  // A running update would have taken one frame time off the 8 units.
  EXPECT_EQ(manager_->fShakeTimeLeft, 8.0f);

  manager_->SetEnabled(true);
  manager_->Update();
  EXPECT_EQ(shader_.calls, 1);
  CCamera& back = manager_->backCamera;
  ExpectMatrix(shader_.view, View(back));
  ExpectMatrix(shader_.projection, Projection(back));
  // The view followed the hero and carries the eye offset and the shake.
  EXPECT_GT(Eye(back).z, before[0].eye.z + 100.0f);
  // Guards against a view that was reset but not built: the comparison with the camera's own
  // matrix above would pass if both were still the identity.
  Matrix44 identity;
  SetIdentityMatrix(&identity);
  EXPECT_NE(std::memcmp(&shader_.view, &identity, sizeof identity), 0);
  // The control's own use of it: the scene's eye is the camera's.
  const Float4 eye = Eye(back);
  ExpectNear3(GetSceneParams().eye_position, {eye.x, eye.y, eye.z});
}

// ------------------------------------------------------------ rails

class CameraManagerRailTest : public CameraManagerTest {
 protected:
  // One rail whose single path point lies 600 from the origin, seen from
  // which the hero at the origin is in direction `degrees` from +z; its
  // zone holds the origin.
  void LayRail(float degrees) {
    const float a = Degrees(degrees);
    // The point lies opposite to the wanted direction. For 90 degrees px is -600 and pz about 0,
    // so looking from there to the origin means looking along +x.
    const float px = -600.0f * std::sin(a), pz = -600.0f * std::cos(a);
    RailPlan plan;
    plan.paths.paths = {{{px, 200.0f, pz}}};
    plan.zones = {Zone(0, 0, 0, 400)};
    // Kept in a member so that SnappedTwin can give a second camera the same rails. Laying another
    // rail destroys the previous set.
    rails_ = std::make_unique<RailSet>(std::vector<RailPlan>{plan});
    ASSERT_TRUE(manager_->railCamera.SetRails(rails_->descs(), rails_->count()));
  }

  // A rail camera of its own on the same rails, cut to the rail.
  void SnappedTwin(CRailCamera* twin) {
    // The hero and the rails are set first, because the snap at the end works from both. The
    // camera comes back through a pointer since ASSERT_ macros only compile in functions returning
    // void.
    twin->Reset(1, 0);
    twin->SetTarget(&hero_);
    ASSERT_TRUE(twin->SetRails(rails_->descs(), rails_->count()));
    twin->SnapToRail();
  }

  std::unique_ptr<RailSet> rails_;
};

// The back camera looks along +z, so the angle given to LayRail is also the angle between the two
// views. In these cases 0 and 90 degrees carry the old view over, while 130 and 180 degrees cut
// straight to the rail.
TEST_F(CameraManagerRailTest, EnteringAZoneCutsWhenTheViewsAreFarApartAndCarriesTheViewOtherwise) {
  struct Case {
    float degrees;
    bool carried;
  };
  for (const Case c : {Case{130.0f, false}, Case{90.0f, true}, Case{0.0f, true}, Case{180.0f, false}}) {
    SCOPED_TRACE(c.degrees);
    // The back camera behind the hero at the origin looks along +z.
    manager_->SwitchTo(kCameraBack, false);
    // Runs while the rail camera has no rails, so the back camera stays current and settles its
    // view before the zone appears.
    manager_->Update();
    ASSERT_EQ(Kind(), kCameraBack);
    LayRail(c.degrees);
    // Taken before the update that switches, because this is the view the manager has to carry
    // over.
    const View4 back = ViewOf(manager_->backCamera);
    ASSERT_NEAR(Target(manager_->backCamera).x - back.eye.x, 0.0f, 1e-3f);

    CRailCamera twin;
    SnappedTwin(&twin);
    const Float4 snapped_eye = Eye(twin);
    // Placed after the snap, so only the view is replaced and the twin keeps the rest of its rail
    // state. The update below then eases one step from the back camera's view, or stays on the
    // rail after a cut.
    if (c.carried) Place(twin, back);
    twin.Update();

    // True reports that this update entered a rail. Leaving one is reported in the same way, while
    // staying on it, or switching to the lock-on camera, returns false.
    EXPECT_TRUE(manager_->Update());
    EXPECT_EQ(Kind(), kCameraRail);
    EXPECT_EQ(manager_->GetCurrentCamera(), &manager_->railCamera);
    ExpectSameView(manager_->railCamera, twin);
    // Carried, the first frame starts from the back camera's eye: it is
    // still far from the rail's own.
    if (c.carried) {
      EXPECT_GT(Distance(Eye(manager_->railCamera), snapped_eye), 100.0f);
    } else {
      EXPECT_LT(Distance(Eye(manager_->railCamera), snapped_eye), 1e-3f);
    }
    twin.Release();
    // Takes the rails off the manager's camera, so the next round begins outside a zone and
    // LayRail can replace the set.
    manager_->railCamera.SetRails(nullptr, 0);
  }
}

TEST_F(CameraManagerRailTest, LeavingTheZoneReturnsToTheBackCameraCarryingTheView) {
  LayRail(90.0f);
  // With the hero already inside the zone, Reset goes straight to the rail camera without an
  // update.
  manager_->Reset();
  ASSERT_EQ(Kind(), kCameraRail);
  manager_->Update();
  EXPECT_FALSE(manager_->Update());  // staying on the rail is no switch
  const View4 rail = ViewOf(manager_->railCamera);

  // Far outside the zone of radius 400 around the origin, so the next update has to leave the
  // rail.
  Stand(hero_, {0, 0, -3000, 0});
  CBackCamera twin;
  twin.Reset(1, 0);
  twin.SetTarget(&hero_);
  twin.ResetParams();
  // ResetParams has just put the twin on its goal. That eye is noted before Place overwrites it,
  // to show below that the manager's camera did not jump there.
  const Float4 goal_eye = Eye(twin);
  Place(twin, rail);
  twin.Update();

  EXPECT_TRUE(manager_->Update());
  EXPECT_EQ(Kind(), kCameraBack);
  ExpectSameView(manager_->backCamera, twin);
  EXPECT_GT(Distance(Eye(manager_->backCamera), goal_eye), 500.0f);
}

// ------------------------------------------------------------ lock-on

TEST_F(CameraManagerTest, AHeldTargetSwitchesToTheLockOnCameraAChangedOneReAimsALostOneSwitchesBack) {
  CCharacter& first = Listed(kEnemyKind, {0, 0, 500, 0});
  CCharacter& second = Listed(kEnemyKind, {300, 0, 600, 0});
  manager_->Update();
  const View4 back = ViewOf(manager_->backCamera);

  // The flag and the pointer are set together here and cleared together further down.
  hero_.bHasTarget = 1;
  hero_.pTarget = &first;
  CLockOnCamera twin;
  twin.Reset(1, 0);
  twin.SetTarget(&hero_);
  twin.SetLockTarget(&first);
  twin.ResetParams();
  Place(twin, back);
  twin.Update();

  // The switch to the lock-on camera happens in this call, but the return value only reports rail
  // changes.
  EXPECT_FALSE(manager_->Update());
  EXPECT_EQ(Kind(), kCameraLockOn);
  EXPECT_EQ(manager_->lockOnCamera.pLockTarget, &first);
  ExpectSameView(manager_->lockOnCamera, twin);

  // Only the pointer changes and the hero still holds a target, so the same camera stays current
  // and takes the new character as its lock target.
  hero_.pTarget = &second;
  manager_->Update();
  EXPECT_EQ(Kind(), kCameraLockOn);
  EXPECT_EQ(manager_->lockOnCamera.pLockTarget, &second);

  hero_.bHasTarget = 0;
  hero_.pTarget = nullptr;
  manager_->Update();
  EXPECT_EQ(Kind(), kCameraBack);

  // ChooseMode takes the lock-on camera for a held target as well.
  hero_.bHasTarget = 1;
  hero_.pTarget = &first;
  manager_->ChooseMode(false);
  EXPECT_EQ(Kind(), kCameraLockOn);
}

TEST_F(CameraManagerTest, FindLockOnTargetSkipsWhatItMustAndScoresNearnessAgainstFacing) {
  manager_->Update();
  const Float4 eye = Eye(manager_->backCamera);
  const float heading = Angles(manager_->backCamera).y;
  // A standing point whose aim point (160 up) lies level with the eye at
  // `reach` from it, `degrees` off the camera's forward.
  auto from_eye = [&](float reach, float degrees) {
    // The aim point is 160 above the feet, so standing 160 below the eye puts it level with the
    // eye. Its distance is then exactly reach, which lets 3499 and 3501 sit on either side of the
    // limit.
    const float a = heading + Degrees(degrees);
    return Float4{eye.x + reach * std::sin(a), eye.y - 160.0f, eye.z + reach * std::cos(a), 0.0f};
  };
  // The defaults describe a candidate that can be chosen; a case overrides only the property that
  // should rule it out.
  struct Candidate {
    Float4 at;
    int kind = kEnemyKind;
    float life = 100.0f;
    uint8_t appeared = 1;
  };
  struct Case {
    const char* what;
    std::vector<Candidate> listed;
    int expected;  // index into listed, -1 for none
  };
  // The characters behind the hero at z -100 are still in front of the camera, whose eye sits
  // roughly 400 units behind the hero, so they stay inside the cone. Nearness and facing are
  // weighed: one 1500 ahead beats the near one behind, one 1900 ahead loses to it. On a tie the
  // first listed stays, so a later one needs a strictly better score.
  const Case cases[] = {
      {"an enemy ahead", {{{0, 0, 500, 0}}}, 0},
      {"the hero's own kind", {{{0, 0, 500, 0}, kPartyKind}}, -1},
      {"dead", {{{0, 0, 500, 0}, kEnemyKind, 0.0f}}, -1},
      {"not on stage", {{{0, 0, 500, 0}, kEnemyKind, 100.0f, 0}}, -1},
      {"3501 from the eye", {{from_eye(3501.0f, 0.0f)}}, -1},
      {"3499 from the eye", {{from_eye(3499.0f, 0.0f)}}, 0},
      {"45 degrees off the view: outside the cone", {{from_eye(1000.0f, 45.0f)}}, -1},
      {"30 degrees off the view: inside", {{from_eye(1000.0f, 30.0f)}}, 0},
      {"equal scores: the first listed", {{{200, 0, 500, 0}}, {{-200, 0, 500, 0}}}, 0},
      {"equal scores, the other order", {{{-200, 0, 500, 0}}, {{200, 0, 500, 0}}}, 0},
      {"a later better one replaces", {{{0, 0, 1500, 0}}, {{0, 0, 400, 0}}}, 1},
      {"far ahead beats near behind", {{{0, 0, -100, 0}}, {{0, 0, 1500, 0}}}, 1},
      {"near behind beats farther ahead", {{{0, 0, -100, 0}}, {{0, 0, 1900, 0}}}, 0},
      {"skipped ones do not hide a later one", {{{0, 0, 500, 0}, kEnemyKind, 0.0f}, {{0, 0, 900, 0}}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearListed();
    // Holds pointers while more characters are added, so this relies on AddListed not moving the
    // ones it returned earlier.
    std::vector<CCharacter*> made;
    for (const Candidate& k : c.listed) {
      CCharacter& ch = AddListed(k.kind, k.at, 0, k.life);
      ch.bAppeared = k.appeared;
      made.push_back(&ch);
    }
    CCharacter* found = manager_->FindLockOnTarget();
    EXPECT_EQ(found, c.expected < 0 ? nullptr : made[c.expected]);
  }

  // Nothing followed: no candidate.
  manager_->SetTarget(nullptr);
  EXPECT_EQ(manager_->FindLockOnTarget(), nullptr);
}

// ------------------------------------------------------------ forced cameras

TEST_F(CameraManagerTest, TheStreamPlaysInState1AndOnlyChooseModeEndsIt) {
  using qv::test::CameraKey;
  // The recorded eye moves 10 along x per frame.
  std::vector<CameraKey> eye_keys;
  // One key for each of the 20 frames, so the eye's x tells directly how far the playback has
  // come.
  for (int f = 0; f < 20; ++f) eye_keys.push_back({uint16_t(f), 10.0f * f, 50.0f, -300.0f});
  std::vector<uint8_t> bytes =
      qv::test::MotionBytes(qv::test::CameraMotionPlan(20, eye_keys, {{0, 0.0f, 0.0f, 0.0f}}, 36.0f));
  CRcm shot;
  ASSERT_TRUE(shot.Bind(bytes.data(), bytes.size(), nullptr, 0));

  // A held target does not pull the stream over to the lock-on camera.
  CCharacter& foe = Listed(kEnemyKind, {0, 0, 500, 0});
  // Would select the lock-on camera in state 0, as the ChooseMode call below shows. In state 1 the
  // updates must leave the stream camera current.
  hero_.bHasTarget = 1;
  hero_.pTarget = &foe;
  // The null second argument means the followed hero becomes the stream camera's target.
  manager_->StartStream(&shot, nullptr, 1, 0.0f, -1.0f, false);
  EXPECT_EQ(Kind(), kCameraStream);
  EXPECT_EQ(manager_->iState, 1);
  EXPECT_TRUE(manager_->IsStreamMode());
  EXPECT_EQ(manager_->streamCamera.pTarget, &hero_);
  EXPECT_EQ(manager_->streamCamera.GetMotion(), &shot);
  EXPECT_FALSE(manager_->IsStreamFinished());
  EXPECT_NEAR(Eye(manager_->streamCamera).x, 0.0f, 1e-3f);
  for (int i = 0; i < 4; ++i) manager_->Update();
  EXPECT_EQ(Kind(), kCameraStream);
  EXPECT_GT(Eye(manager_->streamCamera).x, 1.0f);
  ExpectMatrix(shader_.view, View(manager_->streamCamera));

  // Stopping drops the motion but does not leave state 1. A stream without a motion counts as
  // finished, and ChooseMode is still needed to go back to a normal camera.
  manager_->StopStreamIfActive();
  EXPECT_EQ(manager_->streamCamera.GetMotion(), nullptr);
  EXPECT_EQ(manager_->iState, 1);
  EXPECT_TRUE(manager_->IsStreamFinished());

  manager_->ChooseMode(false);
  EXPECT_EQ(manager_->iState, 0);
  EXPECT_EQ(Kind(), kCameraLockOn);
  EXPECT_TRUE(manager_->IsStreamFinished());  // not the stream camera

  // In state 0 stopping does nothing; ClearStream always clears.
  manager_->streamCamera.Bind(&shot, false, 0.0f, -1.0f);
  manager_->StopStreamIfActive();
  EXPECT_EQ(manager_->streamCamera.GetMotion(), &shot);
  manager_->ClearStream();
  EXPECT_EQ(manager_->streamCamera.GetMotion(), nullptr);

  // A named character is followed instead of the hero.
  manager_->StartStream(&shot, &foe, 2, 0.0f, -1.0f, true);
  EXPECT_EQ(manager_->streamCamera.pTarget, &foe);
  EXPECT_EQ(manager_->streamCamera.iPlayMode, 2);
  manager_->Reset();
  EXPECT_EQ(manager_->iState, 0);
  shot.Unbind();
}

TEST_F(CameraManagerTest, StartFixedStartsWhereTheOldCameraStoodAndCarriesItsUpWhenAsked) {
  const Float4 t1{0, 0, 0, 0}, e1{0, 0, -100, 0};
  // Gives the fixed camera an older view, which the ChooseMode call then leaves behind. If that
  // stale view served as the previous one, the comparison below would fail.
  manager_->StartFixed(false, &t1, &e1);
  manager_->ChooseMode(false);
  // Moves the back camera away from where it started, so its eye and target differ from those of
  // both fixed views.
  for (int i = 0; i < 3; ++i) {
    Step(hero_, {40, 0, 40, 0});
    hero_.StorePosition();
    manager_->Update();
  }
  CCamera& back = manager_->backCamera;
  const Float4 old_eye = Eye(back), old_target = Target(back);

  const Float4 t2{100, 50, 900, 0}, e2{-300, 400, 200, 0};
  EXPECT_TRUE(manager_->StartFixed(false, &t2, &e2));
  CFixCamera& fixed = manager_->fixCamera;
  EXPECT_EQ(Kind(), kCameraFixed);
  ExpectNear3(Eye(fixed), {e2.x, e2.y, e2.z});
  ExpectNear3(Target(fixed), {t2.x, t2.y, t2.z});
  // The view built before the new one is the old camera's eye and target.
  const Float4 up = Up(fixed);
  // Both matrices are built with the fixed camera's own up vector, because the up was not carried
  // in this switch; only the old eye and target enter the previous view.
  Matrix44 from_old, previous;
  SetLookAtMatrix(&from_old, &old_eye, &old_target, &up);
  fixed.GetPrevView(&previous);
  ExpectMatrix(previous, from_old, 1e-4f);
  Matrix44 now;
  SetLookAtMatrix(&now, &e2, &t2, &up);
  ExpectMatrix(View(fixed), now, 1e-4f);

  // Carried, the up comes along (the eye and target are the ones given).
  manager_->ChooseMode(false);
  // Not of unit length: 0.09 + 0.81 gives 0.9 for the square. The check expects these very
  // numbers, so neither SetUp nor the carry may normalise the vector.
  Float4 tilted{0.3f, 0.9f, 0.0f, 0.0f};
  back.SetUp(&tilted);
  manager_->StartFixed(true, &t2, &e2);
  ExpectNear3(Up(fixed), {0.3f, 0.9f, 0.0f});
  ExpectNear3(Eye(fixed), {e2.x, e2.y, e2.z});
}

TEST_F(CameraManagerTest, ASwitchWhileAShakeRunsLeavesTheNewCamerasOwnViewInPlace) {
  manager_->Update();
  manager_->Shake(10.0f, 8.0f, true, nullptr);
  manager_->Update();
  // Set while the current camera holds a bent view and its own eye waits in vStoredEye. A switch
  // in this state has to put that eye back first.
  ASSERT_EQ(manager_->bRestorePending, 1);
  // Copied because later updates store the new camera's eye in the same field.
  const Float4 back_own = manager_->vStoredEye;
  const Float4 E{700, 300, 700, 0}, T{0, 100, 0, 0};
  manager_->StartFixed(false, &T, &E);
  // The back camera has its own eye back, not the shaken one.
  ExpectNear3(Eye(manager_->backCamera), {back_own.x, back_own.y, back_own.z});
  for (int i = 0; i < 3; ++i) {
    manager_->Update();
    // Read after the update, so it is the offset just applied. If a shaken eye were taken as the
    // camera's own, the offsets would add up from frame to frame and the sum with E would no
    // longer hold.
    const Float4 s = manager_->vShakeOffset;
    ExpectNear3(Eye(manager_->fixCamera), {E.x + s.x, E.y + s.y, E.z + s.z}, 1e-4f);
    ExpectNear3(Target(manager_->fixCamera), {T.x + s.x, T.y + s.y, T.z + s.z}, 1e-4f);
  }
}

TEST_F(CameraManagerTest, TheFreeCameraLastsUntilTheNextSwitchToTheBackCameraAndZoomPulsesOnlyReachIt) {
  Still({0, 100, -500, 0}, {0, 100, 0, 0});
  const float pulse_time = manager_->backCamera.fZoomPulseTime;
  manager_->StartZoomPulse(1.5f, 20.0f, 5.0f);
  EXPECT_EQ(manager_->backCamera.fZoomPulseTime, pulse_time);  // not current

  // Switches from the fixed to the back camera and puts it into free mode in one call.
  EXPECT_TRUE(manager_->EnterFreeCamera());
  EXPECT_EQ(Kind(), kCameraBack);
  EXPECT_EQ(manager_->backCamera.iCameraMode, 1);
  for (int i = 0; i < 3; ++i) manager_->Update();
  EXPECT_EQ(manager_->backCamera.iCameraMode, 1);

  manager_->StartZoomPulse(1.5f, 20.0f, 5.0f);
  EXPECT_EQ(manager_->backCamera.fZoomPulseTime, 20.0f);
  EXPECT_EQ(manager_->backCamera.fZoomPulseScale, 1.5f);

  // The back camera is already current, yet choosing it again must still end the free mode.
  manager_->ChooseMode(true);
  EXPECT_EQ(manager_->backCamera.iCameraMode, 0);
}

TEST_F(CameraManagerTest, ChooseModeAndResetWithoutAFollowedCharacterTakeTheBackCamera) {
  CameraManager lone;
  lone.Create();
  // Starts from another camera with an eye offset waiting, so Reset has both a switch to make and
  // a request to clear.
  lone.SwitchTo(kCameraFixed, false);
  lone.OverrideEye({0, 0, 100, 0}, 0, 0);
  lone.Reset();
  int kind = -1;
  EXPECT_EQ(lone.GetCurrentCamera(&kind), &lone.backCamera);
  EXPECT_EQ(kind, kCameraBack);
  EXPECT_EQ(lone.uRequestBits, 0u);
  EXPECT_EQ(lone.FindLockOnTarget(), nullptr);
  EXPECT_FALSE(lone.Update());
  lone.Release();
}

TEST_F(CameraManagerTest, TheCharactersCameraServicesAskTheManagerTheyAreHanded) {
  const CharaCameraServices* s = CameraCharaServices();
  int kind = -1;
  bool flag = true;
  EXPECT_EQ(s->current_camera(manager_.get(), &kind, &flag), &manager_->backCamera);
  EXPECT_EQ(kind, kCameraBack);
  EXPECT_FALSE(flag);
  // With no manager the service returns null and writes kind 0, so callers do not read a stale
  // kind.
  EXPECT_EQ(s->current_camera(nullptr, &kind, &flag), nullptr);
  EXPECT_EQ(kind, 0);

  manager_->backCamera.bRecenterRequest = 0;
  EXPECT_TRUE(s->request_back_recentre(manager_.get()));
  EXPECT_EQ(manager_->backCamera.bRecenterRequest, 1);
  EXPECT_FALSE(s->request_back_recentre(nullptr));
}

// ------------------------------------------------------------ view frame

TEST(CameraViewFrameTest, OffsetsTurnWithTheViewOnTheGroundPlane) {
  struct Case {
    const char* what;
    Float4 eye, target, offset;
    Float3 expected;
  };
  // An offset is given as right, up and forward of the view. Looking along +x, forward is +x and
  // right is -z, so (10, 20, 100) becomes (100, 20, -10). In the last case eye and target are only
  // 0.01 apart on the ground, too little for a heading, and the offset stays as it is.
  const Case cases[] = {
      {"looking along +z", {0, 0, -500, 0}, {0, 0, 0, 0}, {10, 20, 100, 0}, {10, 20, 100}},
      {"looking along +x", {-500, 100, 0, 0}, {0, 100, 0, 0}, {10, 20, 100, 0}, {100, 20, -10}},
      {"looking along -z", {0, 0, 500, 0}, {0, 0, 0, 0}, {10, 0, 0, 0}, {-10, 0, 0}},
      {"heights do not tilt it", {-500, 900, 0, 0}, {0, -300, 0, 0}, {0, 0, 100, 0}, {100, 0, 0}},
      {"straight down: unturned", {5, 900, 5, 0}, {5.01f, 0, 5, 0}, {10, 20, 100, 0}, {10, 20, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Matrix44 m;
    CameraManager::HorizontalViewRotation(&m, &c.eye, &c.target);
    Float4 out;
    TransformPointByMatrix(&out, &m, &c.offset);  // no translation in m
    ExpectNear3(out, c.expected, 1e-3f);
  }
}

// ------------------------------------------------------------ view requests

TEST_F(CameraManagerTest, AnEyeOffsetTakesFullEffectAtRate0AndShrinks2PercentPerUpdateAtRate4) {
  const Float4 E{-500, 100, 0, 0}, T{0, 100, 0, 0};
  Still(E, T);
  // Rate 0 applies the whole offset in the first update. Rate 4 governs the way back, which starts
  // with the next update because the request is not repeated.
  manager_->OverrideEye({10, 20, 100, 0}, 0, 4);
  manager_->Update();
  CCamera& fixed = manager_->fixCamera;
  // The view looks along +x, so the 100 forward lands on x and the 10 to the right on -z.
  ExpectNear3(Eye(fixed), {E.x + 100, E.y + 20, E.z - 10});
  ExpectNear3(Target(fixed), {T.x, T.y, T.z});
  ExpectMatrix(shader_.view, View(fixed));  // the bent view is what is handed on

  float last = Distance(Eye(fixed), E);
  int updates = 0;
  // The offset starts about 102.5 long and loses 2 percent per update, so it drops below one unit
  // after about 230 updates. The bound of 1000 only stops a loop that would not end.
  while ((manager_->uActiveBits & kRequestEyeOffset) != 0 && updates < 1000) {
    manager_->Update();
    ++updates;
    const float now = Distance(Eye(fixed), E);
    EXPECT_NEAR(now / last, 0.98f, 1e-3f) << updates;
    last = now;
  }
  EXPECT_LT(updates, 1000);
  EXPECT_LT(last, 1.0f);
  EXPECT_GT(last / 0.98f, 1.0f);  // the update before was still a unit or more
  // The blend ends with a rest of just under one unit. That rest is kept rather than removed, so
  // the view does not jump on the last update.
  const Float4 kept = Eye(fixed);
  EXPECT_GT(Distance(kept, E), 0.5f);
  // The camera took the last bent eye as its own.
  for (int i = 0; i < 3; ++i) manager_->Update();
  ExpectNear3(Eye(fixed), {kept.x, kept.y, kept.z}, 1e-5f);
}

TEST_F(CameraManagerTest, RateIndicesOutsideTheTableAreClamped) {
  struct Case {
    int rate_in;
    float fraction;
  };
  const Float4 E{0, 100, -500, 0}, T{0, 100, 0, 0};
  // The index runs from 0 to 4: -3 behaves like 0 and 99 like 4. With index 2 the first update
  // moves 0.15 of the way, which is 15 of the 100 units asked for.
  for (const Case c : {Case{-3, 1.0f}, Case{0, 1.0f}, Case{2, 0.15f}, Case{4, 0.02f}, Case{99, 0.02f}}) {
    SCOPED_TRACE(c.rate_in);
    manager_->StopCurrent();
    Still(E, T);
    manager_->Update();
    manager_->OverrideEye({0, 0, 100, 0}, c.rate_in, c.rate_in);
    manager_->OverrideTarget({0, 50, 0, 0}, c.rate_in, -7);
    // Adding 100 keeps the index above the table in all rounds, so it must clamp to 4, just as the
    // -7 above must clamp to 0.
    manager_->FreezeTarget(c.rate_in + 100);
    EXPECT_GE(manager_->iEyeRateIn, 0);
    EXPECT_LE(manager_->iEyeRateIn, 4);
    EXPECT_EQ(manager_->iTargetRateOut, 0);
    EXPECT_EQ(manager_->iFreezeTargetRate, 4);
    manager_->Update();
    EXPECT_NEAR(Eye(manager_->fixCamera).z, E.z + 100.0f * c.fraction, 1e-3f);
    // Read from the override's own field, because the freeze asked for in the same round also acts
    // on the camera's target.
    EXPECT_NEAR(manager_->vTargetOverride.y, T.y + 50.0f * c.fraction, 1e-3f);
  }
}

TEST_F(CameraManagerTest, FreezeEyeForOneFrameHoldsItThenAndAtTheNextUpdate) {
  // Stores the old position before stepping, so the update sees a hero who has just moved 60 units
  // and a back camera that is not held would move too.
  auto walk = [&] {
    hero_.StorePosition();
    Step(hero_, {0, 0, 60, 0});
    manager_->Update();
  };
  for (int i = 0; i < 3; ++i) walk();
  CCamera& back = manager_->backCamera;
  manager_->FreezeEye();
  walk();
  // The frame it is asked the eye is the camera's own, and held from then.
  const Float4 held = Eye(back);
  ExpectNear3(manager_->vStoredEye, {held.x, held.y, held.z}, 1e-5f);
  // No new request comes before this update, yet the eye still holds for it. The freeze ends in
  // the same call, which is why no active bit is left afterwards.
  walk();
  ExpectNear3(Eye(back), {held.x, held.y, held.z}, 1e-5f);
  EXPECT_EQ(manager_->uActiveBits, 0u);
  // The camera goes on from the held eye.
  ExpectNear3(manager_->vStoredEye, {held.x, held.y, held.z}, 1e-5f);
  walk();
  EXPECT_GT(Distance(Eye(back), held), 1.0f);
}

TEST_F(CameraManagerTest, AReleasedFrozenTargetMovesAtLeast10UnitsPerUpdateUntilWithin10) {
  // The fixed camera's own target jumps 1000 away while the frozen one is
  // held; released, the frozen target chases it by 2% of the gap, and never
  // by less than 10 units.
  const Float4 E{0, 100, -500, 0}, T1{0, 100, 0, 0}, T2{1000, 100, 0, 0};
  Still(E, T1);
  manager_->FreezeTarget(4);
  manager_->Update();
  // Changes the fixed camera's own target while the freeze is active. The freeze is not asked for
  // again, so the first update of the loop already releases it.
  manager_->StartFixed(false, &T2, &E);
  int updates = 0, long_steps = 0;
  bool ended = false;
  while (!ended && updates < 400) {
    // Noted before the update, because the step length depends on the gap as it was when the
    // update began.
    const Float4 from = manager_->vFrozenTarget;
    manager_->Update();
    ++updates;
    ended = (manager_->uActiveBits & kRequestFreezeTarget) == 0;
    const float gap = Distance(from, T2);
    if (ended) {
      EXPECT_LT(gap, 10.0f);
      ExpectNear3(Target(manager_->fixCamera), {T2.x, T2.y, T2.z}, 1e-3f);
    } else {
      const float moved = Distance(manager_->vFrozenTarget, from);
      // Two percent of the gap is the longer step only above 500 units. From 1000 the first step
      // is 20; once the gap is below 500 the steps are 10 each.
      EXPECT_NEAR(moved, std::max(gap * 0.02f, 10.0f), 1e-2f) << updates;
      // Counts steps clearly above the minimum. Without it, a chase that always moved by the
      // proportional share or ten, but never reached the proportional part, would go unnoticed.
      if (moved > 10.5f) ++long_steps;
      const Float4 f = manager_->vFrozenTarget;
      ExpectNear3(Target(manager_->fixCamera), {f.x, f.y, f.z}, 1e-3f);
    }
  }
  EXPECT_TRUE(ended);
  EXPECT_GT(long_steps, 0);
  // About 35 updates bring the gap from 1000 to below 500 and some 50 more close the rest at 10
  // units each, well within the bound.
  EXPECT_LT(updates, 110);  // 2% alone would take hundreds of updates
  // Once over, the camera's own target again.
  manager_->Update();
  ExpectNear3(Target(manager_->fixCamera), {T2.x, T2.y, T2.z}, 1e-3f);
}

TEST_F(CameraManagerTest, OnTheBackCameraAFrozenTargetIsHeldAsItsLookPointUntilReleased) {
  CCamera& back = manager_->backCamera;
  // Captured by reference, so setting it to 0 further down stops the hero inside the same lambda.
  float pace = 40.0f;
  auto walk = [&] {
    hero_.StorePosition();
    Step(hero_, {0, 0, pace, 0});
    manager_->Update();
  };
  manager_->FreezeTarget(4);
  walk();
  const Float4 held = Target(back);
  for (int i = 0; i < 4; ++i) {
    // A request serves one update only, so holding the target means asking again before each one.
    manager_->FreezeTarget(4);
    walk();
    ExpectNear3(Target(back), {held.x, held.y, held.z}, 1e-3f);
    // While the target is held the back camera must not follow its look point, or it would pull
    // the target on with the hero. The release loop below expects the flag to be set again.
    EXPECT_EQ(manager_->backCamera.bFollowLookPoint, 0);
    ExpectNear3(manager_->vStoredTarget, {held.x, held.y, held.z}, 1e-3f);
  }
  // Released (the hero stops): the look point follows the hero again and
  // the held target catches up.
  pace = 0.0f;
  int updates = 0;
  // The body runs first because the release only begins with an update that has no request; the
  // active bits before it still belong to the hold.
  do {
    walk();
    ++updates;
    EXPECT_EQ(manager_->backCamera.bFollowLookPoint, 1);
  } while (manager_->uActiveBits != 0 && updates < 200);
  EXPECT_EQ(manager_->uActiveBits, 0u);
  EXPECT_GT(Target(back).z, held.z + 1.0f);
}

TEST_F(CameraManagerTest, ResetClearsEveryRequestAtOnceButARunningShakeGoesOn) {
  manager_->Update();
  manager_->OverrideEye({0, 0, 100, 0}, 1, 1);
  manager_->FreezeTarget(1);
  manager_->Shake(10.0f, 8.0f, true, nullptr);
  manager_->Update();
  ASSERT_NE(manager_->uActiveBits, 0u);
  // Taken after one update, so the shake is already partly used up and Reset can be seen neither
  // to restart nor to end it.
  const float left = manager_->fShakeTimeLeft;
  manager_->Reset();
  EXPECT_EQ(manager_->uRequestBits, 0u);
  EXPECT_EQ(manager_->uActiveBits, 0u);
  EXPECT_EQ(manager_->bRestorePending, 0);
  EXPECT_EQ(manager_->fShakeTimeLeft, left);

  manager_->Update();
  EXPECT_EQ(manager_->fShakeTimeLeft, left - GetFrameTime());
  // The eye is the camera's own plus the shake, and nothing else.
  const Float4 eye = Eye(manager_->backCamera);
  // An eye offset left over from before the reset would show here as a difference between the
  // camera's eye and this sum.
  ExpectNear3(eye, Plus(manager_->vStoredEye,
                        {manager_->vShakeOffset.x, manager_->vShakeOffset.y, manager_->vShakeOffset.z}));
  EXPECT_GT(Length3(&manager_->vShakeOffset), 0.0f);
}

TEST_F(CameraManagerTest, TheBentViewOfTheBackCameraStaysOutOfTheFieldsWalls) {
  for (const bool wall : {false, true}) {
    SCOPED_TRACE(wall);
    qv::test::TestField& field = qv::test::InstallTestField();
    if (wall) field.walls = {qv::test::TestWall{2, -600.0f, 1.0f}};
    manager_->SetField(qv::test::TestFieldCtrl());
    manager_->Reset();
    manager_->Update();
    const Float4 own = Eye(manager_->backCamera);
    // The camera's own eye is on the near side of the wall at z -600. Only the offset of -400 can
    // carry it across, so the wall case tests the bent view and not the camera's own placement.
    ASSERT_GT(own.z, -600.0f);
    manager_->OverrideEye({0, 0, -400, 0}, 0, 0);
    manager_->Update();
    const Float4 bent = Eye(manager_->backCamera);
    if (wall) {
      EXPECT_GT(bent.z, -600.0f);
    } else {
      EXPECT_NEAR(bent.z, manager_->vStoredEye.z - 400.0f, 1e-3f);
    }
    manager_->StopCurrent();
    SetCharaStageServices(nullptr);
    // Clears the field from the manager, so the next round does not go on with the one installed
    // for this round.
    manager_->SetField(nullptr);
  }
}

// ------------------------------------------------------------ shake

TEST_F(CameraManagerTest, AWeakerShakeWaitsForTheSecondHalfOfAStrongerOne) {
  struct Case {
    int updates;  // of the strength-10 shake before the strength-8 one
    float strength;
  };
  // An update takes 0.5 units off the 8. After 7 updates 4.5 are left, more than half, and the
  // weaker shake is refused; after 8 exactly 4 are left and it takes over.
  for (const Case c : {Case{0, 10.0f}, Case{7, 10.0f}, Case{8, 8.0f}, Case{12, 8.0f}}) {
    SCOPED_TRACE(c.updates);
    Still({0, 100, -500, 0}, {0, 100, 0, 0});
    // Ends the shake of the previous round, which could otherwise refuse the strength-10 one or
    // alter its timing.
    manager_->fShakeTimeLeft = 0.0f;
    manager_->Shake(10.0f, 8.0f, true, nullptr);
    for (int i = 0; i < c.updates; ++i) manager_->Update();
    manager_->Shake(8.0f, 6.0f, true, nullptr);
    EXPECT_EQ(manager_->fShakeStrength, c.strength);
    // The duration belongs to the shake that won; a refused one must change neither value.
    EXPECT_EQ(manager_->fShakeDuration, c.strength == 8.0f ? 6.0f : 8.0f);
  }
  // A stronger one always replaces.
  manager_->Shake(12.0f, 4.0f, true, nullptr);
  EXPECT_EQ(manager_->fShakeStrength, 12.0f);
}

TEST_F(CameraManagerTest, AnOriginFarFromTheEyeWeakensOrDropsTheShakeUnlessFalloffIsOff) {
  const Float4 E{0, 100, -500, 0};
  struct Case {
    float distance;
    bool no_falloff;
    bool started;
    float strength;
  };
  // Up to 800 units the shake keeps its full strength, then it falls in a straight line to nothing
  // at 2500. At 1650 that is (2500 - 1650) / 1700 = 0.5, so 10 becomes 5. At exactly 2500 it still
  // starts, with strength 0; beyond that it does not start at all.
  const Case cases[] = {
      {2600, false, false, 0.0f}, {2500, false, true, 0.0f}, {1650, false, true, 5.0f},
      {800, false, true, 10.0f},  {100, false, true, 10.0f}, {2600, true, true, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    Still(E, {0, 100, 0, 0});
    manager_->fShakeTimeLeft = 0.0f;
    manager_->fShakeStrength = 0.0f;
    // The factors 0.6 and 0.8 form a direction of length one, so the origin lies at exactly the
    // distance of the case.
    const Float4 origin{E.x + c.distance * 0.6f, E.y, E.z - c.distance * 0.8f, 0};
    manager_->Shake(10.0f, 8.0f, c.no_falloff, &origin);
    EXPECT_EQ(manager_->fShakeTimeLeft > 0.0f, c.started);
    if (c.started) {
      EXPECT_NEAR(manager_->fShakeStrength, c.strength, 1e-3f);
    }
  }
  // Without an origin there is nothing to fall off from.
  manager_->fShakeTimeLeft = 0.0f;
  manager_->Shake(10.0f, 8.0f, false, nullptr);
  EXPECT_EQ(manager_->fShakeStrength, 10.0f);
}

TEST_F(CameraManagerTest, ShakeOffsetsComeFromTheSeededGeneratorAndTurnAgainstTheLastOne) {
  struct Case {
    float span;
    float amplitude;
  };
  // The amplitude depends on how far the eye is from the target: 0.5 at 150 units and 1 at 600.
  for (const Case c : {Case{150.0f, 0.5f}, Case{600.0f, 1.0f}}) {
    SCOPED_TRACE(c.span);
    const Float4 E{0, 100, -c.span, 0}, T{0, 100, 0, 0};
    Still(E, T);
    manager_->fShakeTimeLeft = 0.0f;
    // The game's generator and the twin get the same seed, so they agree only as long as the
    // manager draws the same number of values in the same order as the loop below.
    GetGameRandom()->SetSeed(20261215u);
    CGameRandom twin;
    twin.SetSeed(20261215u);
    auto draw = [&] {
      // Three separate statements fix the order of the draws. The first value goes to z and the
      // last to x.
      const float r1 = twin.RangeFloat(-c.amplitude, c.amplitude);
      const float r2 = twin.RangeFloat(-c.amplitude, c.amplitude);
      const float r3 = twin.RangeFloat(-c.amplitude, c.amplitude);
      return Float4{r3, r2, r1, 0.0f};
    };
    manager_->Shake(4.0f, 3.0f, true, nullptr);
    Float4 prev = draw();  // the first offset is drawn at once, unscaled
    ExpectNear3(manager_->vShakeOffset, {prev.x, prev.y, prev.z}, 1e-6f);

    int reversals = 0, frames = 0;
    while (manager_->fShakeTimeLeft > 0.0f) {
      // Uses the time left before the update takes its share: the factor is 4 in the first frame,
      // then 2.5 / 3 * 4, about 3.33, and about 0.67 in the last.
      const float fade = manager_->fShakeTimeLeft / 3.0f * 4.0f;
      Float4 next{};
      bool against = false;
      // Draws again until the offset points against the previous one, at most ten times; after
      // that the last draw is used whatever its direction. Testing before the scaling is enough,
      // because a positive fade does not change the sign of the product.
      for (int n = 0; n < 10 && !against; ++n) {
        next = draw();
        against = prev.x * next.x + prev.y * next.y + prev.z * next.z < 0.0f;
      }
      next = {next.x * fade, next.y * fade, next.z * fade, 0.0f};
      manager_->Update();
      ++frames;
      ExpectNear3(manager_->vShakeOffset, {next.x, next.y, next.z}, 1e-5f);
      ExpectNear3(Eye(manager_->fixCamera), Plus(E, {next.x, next.y, next.z}), 1e-4f);
      ExpectNear3(Target(manager_->fixCamera), Plus(T, {next.x, next.y, next.z}), 1e-4f);
      if (against) {
        ++reversals;
        EXPECT_LT(prev.x * next.x + prev.y * next.y + prev.z * next.z, 0.0f);
      }
      for (float v : {next.x, next.y, next.z}) EXPECT_LE(std::fabs(v), c.amplitude * fade + 1e-5f);
      prev = next;
    }
    EXPECT_EQ(frames, 6);  // 3 units at 0.5 a frame
    // Makes sure the reversal check above ran at least once.
    EXPECT_GT(reversals, 0);
    // Over: the camera's own view again.
    manager_->Update();
    ExpectNear3(Eye(manager_->fixCamera), {E.x, E.y, E.z});
  }
}

}  // namespace
