// The playable character's binding of its physics object: the calls over
// a character's life and their order, the ignore-slow-motion argument, and
// a spawned character whose physics runs every frame without moving a
// bone.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "chara/physics_rig.h"

namespace {

// One observed physics call with its argument. The defaulted comparison covers both fields, so a
// test can compare a whole Call at once.
struct Call {
  PhysicsCall call;
  int arg;
  bool operator==(const Call&) const = default;
};

// Record is a free function without a context argument, so it reaches the running test through
// these globals. g_calls points at a member of the fixture and must be null again before the
// fixture goes.
std::vector<Call>* g_calls = nullptr;
const CPlayableCharacter* g_character = nullptr;
bool g_models_at_release = false;

// The model is looked up inside the release call itself. Once the character's Release has
// returned, it would be too late to tell which went first.
void Record(const CPlayPhysics*, PhysicsCall call, int arg) {
  if (g_calls != nullptr) g_calls->push_back({call, arg});
  if (call == PhysicsCall::kRelease && g_character != nullptr) {
    g_models_at_release = g_character->GetModel(2) != nullptr;
  }
}

class PhysicsBindingTest : public PhysicsTest {
 protected:
  void SetUp() override {
    PhysicsTest::SetUp();
    g_calls = &calls;
    SetPhysicsCallObserver(&Record);
  }
  // The observer goes first, then the pointers, so nothing the base teardown does is recorded and
  // no global outlives what it points at.
  void TearDown() override {
    SetPhysicsCallObserver(nullptr);
    g_calls = nullptr;
    g_character = nullptr;
    PhysicsTest::TearDown();
  }
  // One 60 Hz frame in the order the binding expects. The first test counts four physics calls for
  // each such frame.
  void Frame(CPlayableCharacter& c) {
    c.Update(1.0f / 60.0f);
    c.PostUpdate();
    c.Draw(view, projection);
  }
  std::vector<Call> calls;
  Matrix44 view = Identity(), projection = Identity();

 private:
  static Matrix44 Identity() {
    Matrix44 m;
    SetIdentityMatrix(&m);
    return m;
  }
};

TEST_F(PhysicsBindingTest, TheLifeOfACharacterCallsItsPhysicsInOrder) {
  LoadPackage(PhysicsCharaPlan({}, {1}, {}));
  CPlayableCharacter& c = Bound();  // made and reset
  // Set before the release, since Record skips its model check while this is null.
  g_character = &c;
  ASSERT_TRUE(c.LoadResources(1, 1, nullptr, nullptr, nullptr));
  c.SetupPhysics();
  c.ResetPhysicsPose(0);
  c.Appear();
  for (int f = 0; f < 2; ++f) Frame(c);
  c.Restart(-1, 0, 0, false, false);
  c.Release();

  using P = PhysicsCall;
  const std::vector<Call> frame = {{P::kStep, 0}, {P::kSwapBuffers, 0}, {P::kApply, 0}, {P::kDebugDraw, 0}};
  // The setup's pose reset carries 0 and the restart's carries 1, so the argument tells the two
  // apart.
  std::vector<Call> expected = {{P::kInit, 0},
                                {P::kSetResources, 1},
                                {P::kSetOwner, 1},
                                {P::kLoadCostumeParams, 0},
                                {P::kRestoreJointRests, 0},
                                {P::kResetPose, 0}};
  // Six setup calls, two frames of four and three closing calls make 17 in all.
  for (int f = 0; f < 2; ++f) expected.insert(expected.end(), frame.begin(), frame.end());
  expected.insert(expected.end(), {{P::kLoadParams, 0}, {P::kResetPose, 1}, {P::kRelease, 0}});
  // An assertion, because the loop below indexes expected by the size of calls.
  ASSERT_EQ(calls.size(), expected.size());
  for (size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].call, expected[i].call) << i;
    EXPECT_EQ(calls[i].arg, expected[i].arg) << i;
  }
  // The physics lets go of its buffers before the character's models go.
  EXPECT_TRUE(g_models_at_release);
}

TEST_F(PhysicsBindingTest, ACharacterThatIgnoresSlowMotionStepsAndAppliesWithOne) {
  CPlayableCharacter& c = Spawned(PhysicsCharaPlan({}, {1}, {}));
  c.Appear();
  c.SetIgnoresSlowMotion(1);
  // Drops the calls of spawning and appearing, so index 0 is the frame's step, 1 its buffer swap
  // and 2 its apply.
  calls.clear();
  Frame(c);
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0], (Call{PhysicsCall::kStep, 1}));
  EXPECT_EQ(calls[2], (Call{PhysicsCall::kApply, 1}));
}

// Every matrix and joint rest of a model.
struct Pose {
  // All four lists are indexed by bone and hold copies, so a later draw cannot alter a pose
  // already taken.
  std::vector<Matrix44> model, offset, local;
  std::vector<Float4> rests;

  static Pose Of(const ModelInstance& m) {
    Pose p;
    for (int b = 0; b < m.GetBoneCount(); ++b) {
      p.model.push_back(*m.GetBoneMatrix(b));
      p.offset.push_back(*m.GetOffsetMatrix(b));
      p.local.push_back(*m.GetLocalMatrix(b));
      // Zeroed first, so a bone whose rest is not written still compares equal between two
      // snapshots.
      Float4 rest{};
      int link = 0;
      m.GetJointRest(&rest, b, &link);
      p.rests.push_back(rest);
    }
    return p;
  }
};

// Compares bits, not values: a change in the last bit or from 0 to -0 counts as movement.
bool SameFloats(const void* a, const void* b, size_t bytes) { return std::memcmp(a, b, bytes) == 0; }

void ExpectSamePose(const Pose& a, const Pose& b) {
  // Both lists must have the same length before n is used for both, or memcmp could read past the
  // shorter one.
  ASSERT_EQ(a.model.size(), b.model.size());
  const size_t n = a.model.size();
  EXPECT_TRUE(SameFloats(a.model.data(), b.model.data(), n * sizeof(Matrix44)));
  EXPECT_TRUE(SameFloats(a.offset.data(), b.offset.data(), n * sizeof(Matrix44)));
  EXPECT_TRUE(SameFloats(a.local.data(), b.local.data(), n * sizeof(Matrix44)));
  EXPECT_TRUE(SameFloats(a.rests.data(), b.rests.data(), n * sizeof(Float4)));
}

TEST_F(PhysicsBindingTest, AFreshlySpawnedCharacterRunsItsPhysicsWithoutMovingABone) {
  PhysicsRecordsPlan records;
  records.hair = HairChainsPlan({2});
  CPlayableCharacter& c = Spawned(PhysicsCharaPlan({}, {2}, records));
  // Without nodes there would be nothing to simulate, and an unmoved pose would prove nothing.
  ASSERT_GT(c.physics.chainSet.iNodeCount, 0);
  c.Appear();
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    c.Update(1.0f / 60.0f);
    c.PostUpdate();
    // The front half names the models, so the apply went past its check.
    EXPECT_EQ(c.physics.aiBodyModel[c.physics.iFrontHalf], kBodyEntry);
    // Taken after the post-update, so the comparison covers only what Draw does to the bones.
    const Pose body = Pose::Of(*Body(c));
    const Pose hair = Pose::Of(*c.GetModel(kHairEntry));
    c.Draw(view, projection);
    ExpectSamePose(body, Pose::Of(*Body(c)));
    ExpectSamePose(hair, Pose::Of(*c.GetModel(kHairEntry)));
  }
}

TEST_F(PhysicsBindingTest, ApplyBeforeTheFirstStepAndSwapChangesNothing) {
  CPlayableCharacter& c = Spawned(PhysicsCharaPlan({}, {1}, {}));
  // Init puts the spawned character's physics back to a state with no step or swap behind it. The
  // owner is then set again.
  c.physics.Init();
  c.physics.SetOwner(&c);
  // With every part enabled, a switched-off part cannot be the reason that nothing moves.
  for (int part = 0; part < CPlayPhysics::kParts; ++part) c.physics.SetPartEnabled(part, 1);
  const Pose body = Pose::Of(*Body(c));
  for (int ignores : {0, 1}) c.physics.Apply(ignores);
  ExpectSamePose(body, Pose::Of(*Body(c)));
  // The front half still names no model, unlike after a step and swap, where it holds the body's
  // entry.
  EXPECT_EQ(c.physics.aiBodyModel[c.physics.iFrontHalf], -1);
}

TEST_F(PhysicsTest, ThePoseResetRebuildsTheSkeletonFirst) {
  CPlayableCharacter& c = Spawned(PhysicsCharaPlan({}, {}, {}));
  const int root = BodyBone(c, "skirtA_00");
  const float before = c.physics.chainSet.pNodes[0].vPos.y;
  // A new rest for the row's root: only a rebuilt skeleton shows it.
  Float4 rest = RestOf(c, root);
  rest.y -= 4.0f;
  Body(c)->SetJointRest(&rest, root, false);
  // Parameters first, then the reset with 1: the same pair of calls a restart makes.
  c.LoadPhysicsParams();
  c.ResetPhysicsPose(1);
  // Node and bone must both drop by 4. A reset that read the old matrices would leave the node at
  // its former height.
  EXPECT_FLOAT_EQ(c.physics.chainSet.pNodes[0].vPos.y, before - 4.0f);
  EXPECT_FLOAT_EQ(Body(c)->GetBoneMatrix(root)->r[3].y, before - 4.0f);
}

}  // namespace
