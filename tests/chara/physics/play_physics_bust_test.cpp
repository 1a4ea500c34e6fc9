/*
 * Tests the two halves of the bust physics: the step that moves one point per side, and the
 * write-back that turns each point into a bone offset. The fixture puts each point on its anchor,
 * the thorax position plus the rest offset of that side, so the cases can give inputs and results
 * as distances from the anchor. StepBust changes vPos and vVel and stores the thorax position for
 * the next step; ApplyBust reads vPos and writes the offset matrix of the bone. Both hold the
 * offset to the box in vBustMin and vBustMax.
 */
#include <gtest/gtest.h>

#include <string>

#include "physics_routine_rig.h"
#include "support/math_checks.h"

namespace {

class PhysicsBustTest : public PhysicsRigTest {
 protected:
  void SetUp() override {
    PhysicsRigTest::SetUp();
    PhysicsChainSet& set = physics().chainSet;
    const char* bones[2] = {"bust_R", "bust_L"};
    for (int side = 0; side < 2; ++side) {
      set.bust[side].iBone = Bone(bones[side]);
      Float4 rest;
      body->GetJointRest(&rest, set.bust[side].iBone, nullptr);
      // Stored before vPos is set, because Anchor adds this offset to the thorax position.
      set.avBustRest[side] = rest;
      set.bust[side].vPos = Anchor(side);
      set.bust[side].vVel = {0, 0, 0, 1};
    }
    SetBox(100);
    // Damping multiplies the velocity, so 1 keeps all of it and the cases see the spring alone.
    set.fBustDamping = 1.0f;
    set.fBustSpring = 0.1f;
    set.bMotionPush = 1;
    // With the previous thorax position equal to the present one, the first step sees no motion
    // and adds no push, although bMotionPush is on.
    Thorax(&set.vPrevThorax);
  }

  void SetBox(float half) {
    for (int a = 0; a < 3; ++a) {
      physics().chainSet.vBustMin[a] = -half;
      physics().chainSet.vBustMax[a] = half;
    }
  }
  void Thorax(Float4* out) { *out = body->GetBoneMatrix(Bone("thorax"))->r[3]; }
  // The rest offset of the side placed in the thorax frame (a pure
  // translation in the rest pose).
  Float4 Anchor(int side) {
    Float4 t;
    Thorax(&t);
    const Float4& r = physics().chainSet.avBustRest[side];
    return {t.x + r.x, t.y + r.y, t.z + r.z, 1};
  }
};

// The spring adds minus fBustSpring times the offset to the velocity: 2 at 0.1 gives -0.2. It uses
// the offset from before the box cuts it: with a box of 0.5 the point ends at 0.5, yet the
// velocity is -0.2 and not -0.05. The new velocity does not move the point within the same step.
TEST_F(PhysicsBustTest, SpringVelocityAndTheBoxThatMovesWithoutStopping) {
  struct Case {
    const char* name;
    Float4 offset;  // of the point from its anchor
    float box;
    Float4 wantOffset, wantVel;
  } cases[] = {
      {"inside the box: spring velocity kept", {2, 0, 0, 0}, 100, {2, 0, 0, 0}, {-0.2f, 0, 0, 0}},
      {"against x: moved back, velocity kept", {2, 0, 0, 0}, 0.5f, {0.5f, 0, 0, 0}, {-0.2f, 0, 0, 0}},
      {"below y", {0, -3, 0, 0}, 1, {0, -1, 0, 0}, {0, 0.3f, 0, 0}},
      {"outside on two axes", {0, 4, -4, 0}, 1, {0, 1, -1, 0}, {0, -0.4f, 0.4f, 0}},
  };
  for (const Case& c : cases) {
    SetBox(c.box);
    PhysicsChainSet& set = physics().chainSet;
    for (int side = 0; side < 2; ++side) {
      const Float4 a = Anchor(side);
      set.bust[side].vPos = {a.x + c.offset.x, a.y + c.offset.y, a.z + c.offset.z, 1};
      set.bust[side].vVel = {0, 0, 0, 1};
    }
    Thorax(&set.vPrevThorax);
    physics().StepBust(0);
    for (int side = 0; side < 2; ++side) {
      const Float4 a = Anchor(side);
      const Float4 want{a.x + c.wantOffset.x, a.y + c.wantOffset.y, a.z + c.wantOffset.z, 1};
      qv::test::ExpectVec(set.bust[side].vPos, want, 1e-4f);
      EXPECT_NEAR(set.bust[side].vVel.x, c.wantVel.x, 1e-5f) << c.name;
      EXPECT_NEAR(set.bust[side].vVel.y, c.wantVel.y, 1e-5f) << c.name;
      EXPECT_NEAR(set.bust[side].vVel.z, c.wantVel.z, 1e-5f) << c.name;
    }
  }
}

// The velocity of 4 is halved first and the point then moves by the remaining 2; moving before
// damping would carry it to 4.
TEST_F(PhysicsBustTest, DampingAndVelocityMoveThePointBeforeTheSpring) {
  PhysicsChainSet& set = physics().chainSet;
  set.fBustDamping = 0.5f;
  set.fBustSpring = 0.0f;
  set.bust[0].vVel = {4, 0, 0, 1};
  const Float4 a = Anchor(0);
  physics().StepBust(0);
  qv::test::ExpectVec(set.bust[0].vPos, {a.x + 2, a.y, a.z, 1}, 1e-5f);
  EXPECT_NEAR(set.bust[0].vVel.x, 2.0f, 1e-6f);
}

// The push has a fixed size of 0.5 and takes only its sign from the motion: 0.2 forward gives 0.5,
// 3 back gives -0.5.
TEST_F(PhysicsBustTest, ThoraxMotionPushesOnlyFromATenthOfAUnit) {
  struct Case {
    const char* name;
    float moved;
    int motionPush;
    float wantVelZ;
  } cases[] = {
      {"moved 0.2 with the push", 0.2f, 1, 0.5f},      {"moved 0.2 without it", 0.2f, 0, 0.0f},
      {"moved 0.05 with the push", 0.05f, 1, 0.0f},    {"moved 0.05 without it", 0.05f, 0, 0.0f},
      {"moved back 3 with the push", -3.0f, 1, -0.5f},
  };
  for (const Case& c : cases) {
    PhysicsChainSet& set = physics().chainSet;
    set.fBustSpring = 0.0f;
    set.bMotionPush = c.motionPush;
    // Damping is 1 here, so the push of one case would last into the next. The positions may
    // drift, since without a spring they do not affect the velocity.
    for (auto& side : set.bust) side.vVel = {0, 0, 0, 1};
    Float4 t;
    Thorax(&t);
    // The body stands still; the motion comes from setting the stored position back by the
    // distance moved.
    set.vPrevThorax = {t.x, t.y, t.z - c.moved, 1};
    physics().StepBust(0);
    for (const auto& side : set.bust) EXPECT_NEAR(side.vVel.z, c.wantVelZ, 1e-5f) << c.name;
    // The thorax position is stored exactly, also in the cases that give no push.
    qv::test::ExpectVec(set.vPrevThorax, t, 0.0f);
  }
}

TEST_F(PhysicsBustTest, ApplyWritesTheBoxedOffsetOrZeroWhileSlowMotionIsIgnored) {
  struct Case {
    const char* name;
    int ignores;
    Float4 offset;
    float box;
    Float4 want;
  } cases[] = {
      {"offset inside the box", 0, {1, -2, 0.5f, 0}, 100, {1, -2, 0.5f, 1}},
      {"offset cut to the box", 0, {3, -4, 0, 0}, 1, {1, -1, 0, 1}},
      {"slow motion ignored: zero", 1, {1, -2, 0.5f, 0}, 100, {0, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SetBox(c.box);
    PhysicsChainSet& set = physics().chainSet;
    for (int side = 0; side < 2; ++side) {
      const Float4 a = Anchor(side);
      set.bust[side].vPos = {a.x + c.offset.x, a.y + c.offset.y, a.z + c.offset.z, 1};
    }
    physics().ApplyBust(c.ignores);
    for (int side = 0; side < 2; ++side) {
      qv::test::ExpectVec(body->GetOffsetMatrix(set.bust[side].iBone)->r[3], c.want, 1e-4f);
    }
  }
}

// A box whose minimum on x lies above its maximum, the points 3 below it:
// the step raises x to the minimum and then lowers it to the maximum; the
// write-back stops at the minimum.
TEST_F(PhysicsBustTest, AnInvertedBoxEndsAtTheMaximumInTheStepAndAtTheMinimumInTheWriteBack) {
  PhysicsChainSet& set = physics().chainSet;
  set.fBustSpring = 0.0f;
  set.vBustMin[0] = 2.0f;
  set.vBustMax[0] = 1.0f;
  for (int side = 0; side < 2; ++side) {
    const Float4 a = Anchor(side);
    set.bust[side].vPos = {a.x - 3, a.y, a.z, 1};
    set.bust[side].vVel = {0, 0, 0, 1};
  }
  // The write-back goes first so that it sees the point still 3 below the anchor, before the step
  // moves it.
  physics().ApplyBust(0);
  for (int side = 0; side < 2; ++side) {
    qv::test::ExpectVec(body->GetOffsetMatrix(set.bust[side].iBone)->r[3], {2, 0, 0, 1}, 1e-4f);
  }
  physics().StepBust(0);
  for (int side = 0; side < 2; ++side) {
    const Float4 a = Anchor(side);
    qv::test::ExpectVec(set.bust[side].vPos, {a.x + 1, a.y, a.z, 1}, 1e-4f);
  }
}

TEST_F(PhysicsBustTest, ApplySkipsASideWhoseBoneIsNotInTheBody) {
  PhysicsChainSet& set = physics().chainSet;
  set.bust[0].iBone = body->GetBoneCount() + 3;
  // The model origin lies away from the anchor in y, so a written side 1 has an offset that is not
  // zero.
  set.bust[1].vPos = {0, 0, 0, 1};
  physics().ApplyBust(0);
  EXPECT_NE(body->GetOffsetMatrix(set.bust[1].iBone)->r[3].y, 0.0f);
}

}  // namespace
