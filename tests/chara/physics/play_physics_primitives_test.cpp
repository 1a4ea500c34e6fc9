/*
 * Runs the node and link steps of the chain physics one at a time, each from a fixed start state.
 * The tests build their nodes with NodeAt, call one primitive and compare the resulting positions
 * through ExpectAt. Nodes are built anew for each case, so no case depends on the one before it.
 * The tables sit close to the limits at which a step changes its behaviour, and they include the
 * inputs that leave no direction to move along, where the node has to stay.
 */
#include "chara/physics/play_physics_primitives.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Equal current and previous positions mean no velocity, and a damping and gravity scale of 1
// change nothing, so a test sees just the effect it sets up. The remaining fields are zero.
PhysicsNode NodeAt(Float3 pos, float weight = 1.0f) {
  PhysicsNode n{};
  n.vPos = n.vPrev = pos;
  n.fWeight = weight;
  n.fDamping = 1.0f;
  n.fGravityScale = 1.0f;
  return n;
}

void ExpectAt(const Float3& got, const Float3& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// The step is the damped velocity plus pull * weight * 0.0576; a pull of 10 at weight 0.5 moves
// the node 0.288. A velocity of length 10 or more is also cut to a hundredth: {30, 40, 0} at
// damping 0.5 is {15, 20, 0}, then {0.15, 0.2, 0}.
TEST(PhysicsIntegrate, DampedVelocityFastCutAndScaledPull) {
  struct Case {
    const char* name;
    Float3 velocity;
    float damping, weight;
    Float3 pull;
    Float3 moved;  // from the start position
  } cases[] = {
      {"at rest, no pull", {0, 0, 0}, 1.0f, 1.0f, {0, 0, 0}, {0, 0, 0}},
      {"velocity kept by damping", {2, 0, 0}, 0.5f, 1.0f, {0, 0, 0}, {1, 0, 0}},
      {"just below 10 kept whole", {0, 9.99f, 0}, 1.0f, 1.0f, {0, 0, 0}, {0, 9.99f, 0}},
      {"exactly 10 kept at a hundredth", {0, 0, 10}, 1.0f, 1.0f, {0, 0, 0}, {0, 0, 0.1f}},
      {"long velocity with damping", {30, 40, 0}, 0.5f, 1.0f, {0, 0, 0}, {0.15f, 0.2f, 0}},
      {"pull scaled by 0.0576", {0, 0, 0}, 1.0f, 1.0f, {1, -2, 10}, {0.0576f, -0.1152f, 0.576f}},
      {"pull scaled by the weight", {0, 0, 0}, 1.0f, 0.5f, {10, 0, 0}, {0.288f, 0, 0}},
      {"a root's pull is nothing", {0, 0, 0}, 1.0f, 0.0f, {10, 10, 10}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const Float3 start{5, 6, 7};
    PhysicsNode n = NodeAt(start, c.weight);
    // A node stores no velocity; it is the difference between vPos and vPrev, so the wanted
    // velocity is set by moving vPrev back from the start.
    n.vPrev = {start.x - c.velocity.x, start.y - c.velocity.y, start.z - c.velocity.z};
    n.fDamping = c.damping;
    IntegrateNode(n, c.pull, kPhysicsStep);
    ExpectAt(n.vPos, {start.x + c.moved.x, start.y + c.moved.y, start.z + c.moved.z}, c.name);
    // The old position must become vPrev, or the next step would derive a wrong velocity.
    ExpectAt(n.vPrev, start, c.name);
  }
}

TEST(PhysicsLinks, AlongLinkMovesOnlyTheChild) {
  struct Case {
    const char* name;
    Float3 child;
    Float3 want;
  } cases[] = {
      {"stretched child pulled back to the rest length", {0, -20, 0}, {0, -10, 0}},
      {"compressed child pushed out to 0.9 of it", {0, -5, 0}, {0, -9, 0}},
      {"between 0.9 and 1 of it stays", {0, -9.5f, 0}, {0, -9.5f, 0}},
      {"at the rest length stays", {6, -8, 0}, {6, -8, 0}},
      {"zero length stays", {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // Rest length 10 and stiffness 0.25. The expected positions are full corrections, 20 to 10 and
    // 5 to 9, so stiffness plays no part along a link.
    const PhysicsLink link{1, 0, 1, 10.0f, 0.25f};
    PhysicsNode parent = NodeAt({0, 0, 0}, 1.0f);
    PhysicsNode child = NodeAt(c.child);
    SolveAlongLink(link, parent, child);
    ExpectAt(child.vPos, c.want, c.name);
    ExpectAt(parent.vPos, {0, 0, 0}, c.name);
  }
}

TEST(PhysicsLinks, AcrossLinkSharesTheCorrectionByWeight) {
  struct Case {
    const char* name;
    float weightA, weightB, stiffness;
    Float3 b;
    Float3 wantA, wantB;
  } cases[] = {
      {"equal weights meet halfway", 1, 1, 1, {20, 0, 0}, {5, 0, 0}, {15, 0, 0}},
      {"stiffness scales the correction", 1, 1, 0.5f, {20, 0, 0}, {2.5f, 0, 0}, {17.5f, 0, 0}},
      {"a weightless end stays", 0, 1, 1, {20, 0, 0}, {0, 0, 0}, {10, 0, 0}},
      {"compressed ends part", 1, 1, 1, {4, 0, 0}, {-3, 0, 0}, {7, 0, 0}},
      {"two weightless ends stay", 0, 0, 1, {20, 0, 0}, {0, 0, 0}, {20, 0, 0}},
      {"coincident ends stay", 1, 1, 1, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    const PhysicsLink link{0, 0, 1, 10.0f, c.stiffness};
    PhysicsNode a = NodeAt({0, 0, 0}, c.weightA);
    PhysicsNode b = NodeAt(c.b, c.weightB);
    SolveAcrossLink(link, a, b);
    ExpectAt(a.vPos, c.wantA, c.name);
    ExpectAt(b.vPos, c.wantB, c.name);
  }
}

// The node moves away from the nearest point of the shape until it is one radius from it. For {0,
// 11, 0} the nearest point of the capsule is its end {0, 10, 0}, so radius 2 gives {0, 12, 0}. The
// result is false when nothing moved, which includes a node exactly on the centre or axis.
TEST(PhysicsPushes, SphereAndCapsule) {
  struct Case {
    const char* name;
    Float3 pos;
    Float3 a, b;  // a == b: the sphere around a
    float radius;
    bool pushed;
    Float3 want;
  } cases[] = {
      {"inside the sphere to its surface", {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, 5, true, {5, 0, 0}},
      {"exactly on the centre stays", {2, 2, 2}, {2, 2, 2}, {2, 2, 2}, 5, false, {2, 2, 2}},
      {"on the surface stays", {0, 5, 0}, {0, 0, 0}, {0, 0, 0}, 5, false, {0, 5, 0}},
      {"outside stays", {0, 0, 9}, {0, 0, 0}, {0, 0, 0}, 5, false, {0, 0, 9}},
      {"beside the capsule's middle", {1, 5, 0}, {0, 0, 0}, {0, 10, 0}, 2, true, {2, 5, 0}},
      {"past the capsule's end", {0, 11, 0}, {0, 0, 0}, {0, 10, 0}, 2, true, {0, 12, 0}},
      {"before the capsule's start", {0, -1, 0}, {0, 0, 0}, {0, 10, 0}, 2, true, {0, -2, 0}},
      {"on the capsule's axis stays", {0, 3, 0}, {0, 0, 0}, {0, 10, 0}, 2, false, {0, 3, 0}},
  };
  for (const Case& c : cases) {
    PhysicsNode n = NodeAt(c.pos);
    const bool sphere = c.a.x == c.b.x && c.a.y == c.b.y && c.a.z == c.b.z;
    const bool pushed =
        sphere ? PushOutOfSphere(n, c.a, c.radius, 1.0f) : PushOutOfCapsule(n, c.a, c.b, c.radius, 1.0f);
    EXPECT_EQ(pushed, c.pushed) << c.name;
    ExpectAt(n.vPos, c.want, c.name);
  }
}

// Two body points missing at once give a capsule of zero length; it acts
// as the sphere at its end rather than dividing by zero.
TEST(PhysicsPushes, ZeroLengthCapsuleIsItsEndSphere) {
  PhysicsNode n = NodeAt({0, 1, 0});
  EXPECT_TRUE(PushOutOfCapsule(n, {0, 0, 0}, {0, 0, 0}, 3.0f, 1.0f));
  ExpectAt(n.vPos, {0, 3, 0}, "zero-length capsule");
}

// The normal's length counts twice, in the measured distance and in the push. From {0, -2, 0} a
// unit normal measures -2 and pushes by 3 to y = 1. With a normal of length 2, y = 0.5 already
// measures 1 and stays, while a node on the plane is pushed by 2.
TEST(PhysicsPushes, PlaneNormalIsTakenAsGiven) {
  struct Case {
    const char* name;
    Float3 pos, normal;
    float distance;
    Float3 want;
  } cases[] = {
      {"on the plane, normal of length 2", {3, 0, 4}, {0, 2, 0}, 1.0f, {3, 2, 4}},
      {"on the plane, unit normal", {3, 0, 4}, {0, 1, 0}, 1.0f, {3, 1, 4}},
      {"below it, unit normal", {0, -2, 0}, {0, 1, 0}, 1.0f, {0, 1, 0}},
      {"far enough in front stays", {0, 0.5f, 0}, {0, 2, 0}, 1.0f, {0, 0.5f, 0}},
      {"sheet distance 0.1", {0, 0, 0}, {0, 0, 1}, 0.1f, {0, 0, 0.1f}},
  };
  for (const Case& c : cases) {
    PhysicsNode n = NodeAt(c.pos);
    PushOutOfPlane(n, {0, 0, 0}, c.normal, c.distance, 1.0f);
    ExpectAt(n.vPos, c.want, c.name);
  }
}

}  // namespace
