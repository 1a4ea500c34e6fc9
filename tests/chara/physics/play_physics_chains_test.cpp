/*
 * Tests the hair, skirt and costume chains: pools of nodes joined by links, stepped by one routine
 * per part and then written back to the bones. The first fixture fills the pools by hand, calls
 * one step routine, and compares node positions with values worked out from the rest pose. The
 * routines share vRotation and vPrevRotation, the hip rings and the pools, so the order in which
 * parts run changes the result, and many loops empty the pools before each case. The write-back
 * tests then check which bones take the position of their node, and the last test runs all parts
 * together through step, buffer swap and write-back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "chara/physics/play_physics_body.h"
#include "chara/physics/play_physics_primitives.h"
#include "physics_routine_rig.h"
#include "support/math_checks.h"

using physics_math::Length;
using physics_math::Sub;

namespace {

// Node kinds choose the routine that handles a node. Kinds 1, 4, 5 and 7 go through the costume
// routine in these tests.
constexpr int kSkirt = 0, kHair = 2, kSheet = 7;

enum class Routine { kHair, kSkirt, kCostume };

class PhysicsChainsTest : public PhysicsRigTest {
 protected:
  void SetUp() override {
    PhysicsRigTest::SetUp();
    // As the last skirt step left the hip rings of the rest pose: no turn.
    physics().avHipRing[1] = {0.0f, 0.0f, 1.0f};
  }

  // Calls one routine directly and not through Step, so no other part has touched vPrevRotation or
  // the nodes first.
  void Run(Routine r) {
    switch (r) {
      case Routine::kHair:
        physics().StepHairChains();
        break;
      case Routine::kSkirt:
        physics().StepSkirtChains();
        break;
      case Routine::kCostume:
        physics().StepCostumeChains();
        break;
    }
  }

  // Where the hair routine pins a hair bone: its matrix through the head
  // frame (the world matrix is the identity here).
  Float3 HairPinned(const std::string& bone) {
    // The bone matrix is the left factor: the bone is placed first and the head frame is applied
    // to the result.
    Matrix44 head, placed;
    EXPECT_TRUE(GetHeadFrame(physics(), body, &head));
    MultiplyMatrices(&placed, body->GetBoneMatrix(Bone(bone)), &head);
    return {placed.r[3].x, placed.r[3].y, placed.r[3].z};
  }
};

// The middle starts 20 below the root and the tip 40 below the middle, with both links 10 long.
// The middle moves to 10 below the root, and the tip, now 50 away from it, is pulled to 20 below
// the root. If the tip were solved first, it would end 10 from the old place of the middle, and
// the second check would fail.
TEST_F(PhysicsChainsTest, StretchedChainIsPulledBackFromTheRootOutward) {
  struct Case {
    const char* name;
    Routine routine;
    int kind;
    const char* bones[3];
  } cases[] = {
      {"skirt", Routine::kSkirt, kSkirt, {"skirtA_00", "skirtA_01", "skirtA_02"}},
      {"costume", Routine::kCostume, 1, {"cape_00", "cape_01", "cape_02"}},
      {"hair", Routine::kHair, kHair, {"hair_00", "hair_01", "hair_02"}},
  };
  for (const Case& c : cases) {
    // Setting the counts to 0 empties the pools, so node indices and links of the case before
    // cannot act on this one.
    physics().chainSet.iNodeCount = physics().chainSet.iLinkCount = 0;
    const Float3 top = BonePos(c.bones[0]);
    const int root = AddNode(c.kind, c.bones[0], -1, top, true);
    const int mid = AddNode(c.kind, c.bones[1], root, {top.x, top.y - 20, top.z});
    const int tip = AddNode(c.kind, c.bones[2], mid, {top.x, top.y - 60, top.z});
    AddLink(1, root, mid, 10.0f);
    AddLink(1, mid, tip, 10.0f);
    Run(c.routine);
    // Pool order: the middle comes back first, then the tip follows it.
    EXPECT_NEAR(Length(Sub(node(mid).vPos, node(root).vPos)), 10.0f, 1e-3f) << c.name;
    EXPECT_NEAR(Length(Sub(node(tip).vPos, node(mid).vPos)), 10.0f, 1e-3f) << c.name;
  }
}

// Both links are far from their length of 10, so a routine that did not check the nodes would move
// them. One end does not simulate; the other is a costume node, which the skirt routine must leave
// to its own part.
TEST_F(PhysicsChainsTest, LinksSkipNodesThatDoNotSimulateOrBelongToAnotherPart) {
  const Float3 top = BonePos("skirtA_00");
  const int root = AddNode(kSkirt, "skirtA_00", -1, top, true);
  const int still = AddNode(kSkirt, "skirtA_01", root, {top.x, top.y - 30, top.z});
  node(still).fSimulate = 0.0f;
  node(still).fWeight = 0.0f;  // not pinned either: it keeps its place
  const int other = AddNode(1, "cape_01", -1, {0, 0, 0});
  AddLink(1, root, still, 10.0f);
  AddLink(1, root, other, 10.0f);
  physics().StepSkirtChains();
  ExpectNear3(node(still).vPos, {top.x, top.y - 30, top.z}, 1e-4f, "not simulating");
  ExpectNear3(node(other).vPos, {0, 0, 0}, 1e-4f, "costume node");
}

// A routine finds a turn by comparing vRotation with vPrevRotation, and the skirt routine stores
// the new value when it is done. The costume routine runs after it and compares 1.0 with 1.0, so
// the node stays. Without the skirt part it compares 1.0 with 0 and puts the node on its bone.
// Swapping the two parts in Step would change the costume's behaviour.
TEST_F(PhysicsChainsTest, SkirtStoresTheRotationBeforeTheCostumeRoutineComparesIt) {
  for (bool skirt : {true, false}) {
    physics().chainSet.iNodeCount = 0;
    const Float3 top = BonePos("cape_00");
    const int root = AddNode(1, "cape_00", -1, top, true);
    const Float3 away{top.x + 3, top.y - 15, top.z};
    const int n = AddNode(1, "cape_01", root, away);
    // Each pass stores a rotation of 1.0 here, so it must go back to 0 for the second pass to see
    // a turn.
    physics().vPrevRotation = {0, 0, 0, 0};
    physics().SetPartEnabled(CPlayPhysics::kSkirtPart, skirt ? 1 : 0);
    physics().SetPartEnabled(CPlayPhysics::kCostumePart, 1);
    Matrix44 world;
    SetIdentityMatrix(&world);
    physics().Step(0, 0, 0, world, {0, 1.0f, 0, 0});  // a turn of about 57 degrees
    if (skirt) {
      ExpectNear3(node(n).vPos, away, 1e-4f, "skirt ran first: no turn seen");
    } else {
      ExpectNear3(node(n).vPos, BonePos("cape_01"), 1e-4f, "costume alone: jumps to its bone");
    }
    EXPECT_EQ(physics().vPrevRotation.y, 1.0f);
  }
}

// The hair routine moves nodes of other parts too: the skirt node goes to its plain bone position,
// while the hair node goes to its bone placed through the head frame. Roots are left where they
// are.
TEST_F(PhysicsChainsTest, HairTurnJumpsEveryNonRootNodeToItsBone) {
  const int skirt = AddNode(kSkirt, "skirtA_01", -1, {0, 0, 0});
  const int hair = AddNode(kHair, "hair_01", -1, {0, 0, 0});
  const int root = AddNode(1, "cape_00", -1, {0, 0, 0}, true);
  physics().vRotation = {0.2f, 0, 0, 0};
  physics().StepHairChains();
  ExpectNear3(node(skirt).vPos, BonePos("skirtA_01"), 1e-4f, "skirt node");
  ExpectNear3(node(hair).vPos, HairPinned("hair_01"), 1e-4f, "hair node");
  ExpectNear3(node(root).vPos, {0, 0, 0}, 1e-4f, "roots do not jump");
  // The jump changes vPos and leaves the x of vPrev at 0, where the node was added.
  EXPECT_EQ(node(skirt).vPrev.x, 0.0f);
  EXPECT_EQ(physics().vPrevRotation.x, 0.2f);
}

// A node is kept at least 1 in front of its plane. A node 0.5 behind the back point is moved out
// to 1, one already 5 out stays, and one lying on the head plane moves 1 along the normal. Group 2
// takes the back plane, group 1 the head plane and -1 none.
TEST_F(PhysicsChainsTest, HairShapeGroupsTakeTheBackOrTheHeadPlane) {
  // Head plane: through the head sphere centre, 15 above the head bone,
  // with the normal of the head frame's point (0, 0, 12) taken as a
  // position. Back plane: through the point 10 behind "lback", facing back.
  const Float3 head = BonePos("head"), back = BonePos("lback");
  const Float3 centre{head.x, head.y + 15, head.z};
  // Length of the point 12 ahead of the head bone, measured from the origin because the normal is
  // made from a position and not from a direction.
  const float len = std::sqrt(head.x * head.x + head.y * head.y + (head.z + 12) * (head.z + 12));
  const Float3 n{head.x / len, head.y / len, (head.z + 12) / len};
  const Float3 plane{back.x, back.y, back.z - 10};
  struct Case {
    const char* name;
    int group;
    uint8_t useRotation;
    Float3 start, want;
  } cases[] = {
      {"back plane", 2, 1, {plane.x, plane.y, plane.z - 0.5f}, {plane.x, plane.y, plane.z - 1}},
      {"back plane, far enough behind",
       2,
       1,
       {plane.x, plane.y, plane.z - 5},
       {plane.x, plane.y, plane.z - 5}},
      {"head plane", 1, 1, centre, {centre.x + n.x, centre.y + n.y, centre.z + n.z}},
      {"no group", -1, 1, centre, centre},
      {"planes only while the world rotation is kept",
       2,
       0,
       {plane.x, plane.y, plane.z - 0.5f},
       {plane.x, plane.y, plane.z - 0.5f}},
  };
  for (const Case& c : cases) {
    physics().chainSet.iNodeCount = 0;
    physics().bUseWorldRotation = c.useRotation;
    const int n = AddNode(kHair, "hair_01", -1, c.start);
    node(n).iShapeGroup = c.group;
    physics().StepHairChains();
    ExpectNear3(node(n).vPos, c.want, 1e-4f, c.name);
  }
}

// Slots 0, 2 and 4 push the node out to 3.1, 4.1 and 5.1 in front of the hips. It starts at 3, so
// a slot that takes no plane leaves it there. Slots -1 and 5 lie just outside the valid range and
// must not be used as an index.
TEST_F(PhysicsChainsTest, SheetNodeTakesTheHipRingPlaneOfItsSlot) {
  struct Case {
    int slot;
    float z;  // after the step
  } cases[] = {{0, 3.1f}, {2, 4.1f}, {4, 5.1f}, {-1, 3.0f}, {5, 3.0f}, {100, 3.0f}};
  const Float3 hips = BonePos("hips");
  for (const Case& c : cases) {
    physics().chainSet.iNodeCount = 0;
    const int n = AddNode(kSheet, "cape_01", -1, {hips.x, hips.y - 20, hips.z + 3});
    node(n).iSlot = c.slot;
    physics().StepCostumeChains();
    EXPECT_NEAR(node(n).vPos.z, hips.z + c.z, 1e-4f) << "slot " << c.slot;
  }
}

// The pull equals the distance to the target, and a lift is taken off y; both are multiplied by
// the step time squared. The full lift is 4.9 for hair and half of fLift for the other parts. From
// a distance of 10 it applies whole, between 5 and 10 it is scaled by distance / 10, and below 5
// it is none: a skirt node at 8 with fLift 6 gets 3 * 0.8 = 2.4. Kind 4 ignores the distance and
// gets 3 even at 3 units.
TEST_F(PhysicsChainsTest, PullTowardTheTargetWithTheLiftOfEachPart) {
  struct Case {
    const char* name;
    Routine routine;
    int kind;
    float distance, lift, wantLift;
  } cases[] = {
      {"hair far: full 4.9", Routine::kHair, kHair, 20, 0, 4.9f},
      {"hair between 5 and 10", Routine::kHair, kHair, 7, 0, 3.43f},
      {"hair near: none", Routine::kHair, kHair, 3, 0, 0},
      {"skirt far: half the lift", Routine::kSkirt, kSkirt, 20, 6, 3},
      {"skirt between", Routine::kSkirt, kSkirt, 8, 6, 2.4f},
      {"skirt near: none", Routine::kSkirt, kSkirt, 3, 6, 0},
      {"costume between", Routine::kCostume, 1, 8, 6, 2.4f},
      {"costume kind 4 always half", Routine::kCostume, 4, 3, 6, 3},
  };
  for (const Case& c : cases) {
    physics().chainSet.iNodeCount = 0;
    const bool hair = c.kind == kHair;
    const Float3 target = hair ? HairPinned("hair_01") : BonePos(c.kind == kSkirt ? "skirtA_00" : "cape_00");
    // The offset is along z only, so the change in z shows the pull and the change in y shows the
    // lift, each on its own.
    const Float3 start{target.x, target.y, target.z + c.distance};
    const int n = AddNode(c.kind, hair ? "hair_01" : (c.kind == kSkirt ? "skirtA_01" : "cape_01"), -1, start);
    node(n).fGravityScale = 1.0f;
    node(n).fLift = c.lift;
    // Skirt and costume nodes are pulled toward a place given by their root bone, so that bone is
    // the target here. Hair nodes are pulled to their own pinned place and need no root bone.
    if (!hair) node(n).iRootBone = Bone(c.kind == kSkirt ? "skirtA_00" : "cape_00");
    Run(c.routine);
    const float h2 = kPhysicsStep * kPhysicsStep;
    ExpectNear3(node(n).vPos, {start.x, start.y - c.wantLift * h2, start.z - c.distance * h2}, 1e-4f, c.name);
  }
}

TEST_F(PhysicsChainsTest, SkirtFollowsRootsThatMovedFarAndTheHipsTurn) {
  struct Case {
    const char* name;
    float rootMoved;  // since the root's last position
    Float3 ring;      // the hip ring normal the last step left
    float follow;     // share of the way to the bone
  } cases[] = {
      {"root still", 0, {0, 0, 1}, 0},        {"root moved 50: not listed", 50, {0, 0, 1}, 0},
      {"root moved 60", 60, {0, 0, 1}, 0.8f}, {"root moved 90", 90, {0, 0, 1}, 0.2f},
      {"root moved 120", 120, {0, 0, 1}, 1},  {"hips turned", 0, {0, 0.5f, 1}, 0.8f},
  };
  for (const Case& c : cases) {
    physics().chainSet.iNodeCount = 0;
    physics().avHipRing[1] = c.ring;
    const Float3 top = BonePos("skirtA_00");
    const int root = AddNode(kSkirt, "skirtA_00", -1, top, true);
    // The root stands on its bone; only its last position is set back, which the routine reads as
    // a root that has moved.
    node(root).vPrev = {top.x - c.rootMoved, top.y, top.z};
    const Float3 bone = BonePos("skirtA_01");
    const Float3 start{bone.x + 10, bone.y, bone.z};
    const int n = AddNode(kSkirt, "skirtA_01", root, start);
    node(n).iRootBone = Bone("skirtA_00");
    physics().StepSkirtChains();
    EXPECT_NEAR(node(n).vPos.x, bone.x + 10 * (1 - c.follow), 1e-3f) << c.name;
  }
}

// ------------------------------------------------------ faults in the pools

TEST_F(PhysicsChainsTest, NodesAndLinksNamingMissingNodesOrBonesAreSkipped) {
  const int bones = body->GetBoneCount();
  for (Routine r : {Routine::kHair, Routine::kSkirt, Routine::kCostume}) {
    const int kind = r == Routine::kHair ? kHair : (r == Routine::kSkirt ? kSkirt : 1);
    physics().chainSet.iNodeCount = physics().chainSet.iLinkCount = 0;
    const Float3 far{500, 500, 500};
    const int bad_bone = AddNode(kind, "", -1, far, true);
    // Written after AddNode, because the index lies past the last bone and no bone name could give
    // it.
    node(bad_bone).iBone = bones + 7;
    const int bad_parent = AddNode(kind, "skirtA_01", 4000, far);
    const int bad_root = AddNode(kind, "skirtA_01", -1, far);
    // The bone count itself is the first index that is not valid, so a check with <= in place of <
    // would fail here.
    node(bad_root).iRootBone = bones;
    node(bad_root).fGravityScale = 1.0f;
    const int good = AddNode(kind, "skirtA_02", -1, {0, 0, 0});
    // The three links name an index far past the nodes in use, a negative one, and the node count,
    // which is the first unused index. Each has the good node at its other end.
    AddLink(1, good, 499, 1.0f);
    AddLink(1, -3, good, 1.0f);
    AddLink(0, good, physics().chainSet.iNodeCount, 1.0f);
    physics().vRotation = {1.0f, 0, 0, 0};  // every routine would jump nodes
    Run(r);
    for (int n : {bad_bone, bad_parent, bad_root}) {
      ExpectNear3(node(n).vPos, far, 0.0f, "node " + std::to_string(n));
    }
    // Both go back to 0, since the routine has stored 1.0 as the previous rotation and the next
    // routine would otherwise see no turn.
    physics().vRotation = physics().vPrevRotation = {};
  }
  // A count beyond the pool is held to the pool.
  physics().chainSet.iNodeCount = 100000;
  // No expectation follows: the two calls only have to return, with nodes left in the pool that
  // still name missing bones and parents.
  physics().chainSet.iLinkCount = 100000;
  physics().StepSkirtChains();
  physics().ApplySkirtChains(0);
}

// ----------------------------------------------------------- write-back

class PhysicsWriteBackTest : public PhysicsChainsTest {};

// The parent is turned by 0.5 about z, so the child can only match if it takes the parent's
// rotation and the position of its own node. The parent must keep its own matrix, although its
// node lies at the origin, because it is a root.
TEST_F(PhysicsWriteBackTest, BoneSitsAtItsNodeWithItsParentsOrientation) {
  struct Case {
    const char* name;
    int kind;
    const char* bone;
    const char* parent;
  } cases[] = {
      {"skirt", kSkirt, "skirtA_01", "skirtA_00"},
      {"costume", 1, "cape_02", "cape_01"},
      {"sheet", kSheet, "cape_02", "cape_01"},
  };
  for (const Case& c : cases) {
    physics().chainSet.iNodeCount = 0;
    // The costume and sheet cases use the same two bones, so the skeleton is updated before the
    // parent is turned again.
    body->UpdateSkeleton(nullptr);
    Matrix44 parent;
    MakeRotationZMatrix(&parent, 0.5f);
    parent.r[3] = body->GetBoneMatrix(Bone(c.parent))->r[3];
    body->SetBoneMatrix(Bone(c.parent), parent);
    const int root = AddNode(c.kind, c.parent, -1, {0, 0, 0}, true);
    AddNode(c.kind, c.bone, root, {7, 8, 9});
    if (c.kind == kSkirt) {
      physics().ApplySkirtChains(0);
    } else {
      physics().ApplyCostumeChains(0);
    }
    Matrix44 want = parent;
    want.r[3] = {7, 8, 9, 1};
    qv::test::ExpectMatrix(DrawnModelSpace(body, Bone(c.bone)), want, 1e-3f);
    qv::test::ExpectMatrix(DrawnModelSpace(body, Bone(c.parent)), parent, 1e-3f);
  }
}

// Hair nodes are held in world space. The write-back takes off the world translation and then the
// head position, so a node at x 110 in a world moved by 100 gives 10 - head.x for the bone.
TEST_F(PhysicsWriteBackTest, HairBoneGoesThroughTheInverseHeadFrame) {
  physics().mWorld = qv::test::Translation(100, 0, 0);
  const int root = AddNode(kHair, "hair_00", -1, {0, 0, 0}, true);
  AddNode(kHair, "hair_01", root, {110, 300, 5});
  physics().ApplyHairChains(0);
  const Float3 head = BonePos("head");
  Matrix44 want;
  SetIdentityMatrix(&want);
  want.r[3] = {110 - 100 - head.x, 300 - head.y, 5 - head.z, 1};
  qv::test::ExpectMatrix(DrawnModelSpace(body, Bone("hair_01")), want, 1e-3f);
}

// Bone 0, roots, nodes with parent -1 and nodes whose parent index names no node are all left
// alone. The bone 0 cases have a valid parent, the root at index 0, so only the bone index can
// stop the write.
TEST_F(PhysicsWriteBackTest, BoneZeroRootsAndOrphansAreNeverWritten) {
  struct Case {
    const char* name;
    int kind;
    const char* bone;
    bool root;
    int parent;
  } cases[] = {
      {"skirt bone 0", kSkirt, "root", false, 0},  {"costume bone 0", 1, "root", false, 0},
      {"hair bone 0", kHair, "root", false, 0},    {"skirt root", kSkirt, "skirtA_01", true, -1},
      {"costume orphan", 1, "cape_01", false, -1}, {"hair parent missing", kHair, "hair_01", false, 77},
  };
  for (const Case& c : cases) {
    physics().chainSet.iNodeCount = 0;
    body->UpdateSkeleton(nullptr);
    AddNode(c.kind, "skirtA_00", -1, {0, 0, 0}, true);
    const int n = AddNode(c.kind, c.bone, c.parent, {40, 40, 40}, c.root);
    node(n).iParent = c.parent;
    const Matrix44 before = Skin(body, Bone(c.bone));
    // All three routines run for every case, so a routine that wrote nodes of another part would
    // be noticed as well.
    physics().ApplySkirtChains(0);
    physics().ApplyCostumeChains(0);
    physics().ApplyHairChains(0);
    qv::test::ExpectMatrix(Skin(body, Bone(c.bone)), before, 0.0f);
  }
}

// The nodes are valid the whole time, so the only thing that can stop the writes is the body entry
// differing from the recorded one. The same calls after body_entry is put back show that nothing
// else was in the way. Hair is not covered here.
TEST_F(PhysicsWriteBackTest, NothingIsWrittenAfterABodyModelChangeUntilTheNextRecord) {
  const int root = AddNode(kSkirt, "skirtA_00", -1, {0, 0, 0}, true);
  AddNode(kSkirt, "skirtA_01", root, {40, 40, 40});
  const int croot = AddNode(1, "cape_00", -1, {0, 0, 0}, true);
  AddNode(1, "cape_01", croot, {50, 50, 50});
  PhysicsChainSet& set = physics().chainSet;
  set.bust[0].iBone = Bone("bust_R");
  set.bust[1].iBone = Bone("bust_L");
  // Far from the rest position in y, so the offset written later differs from the one saved below.
  set.bust[0].vPos = set.bust[1].vPos = {3, 3, 3, 1};
  for (int a = 0; a < 3; ++a) set.vBustMin[a] = -100, set.vBustMax[a] = 100;
  const Matrix44 skirt_before = Skin(body, Bone("skirtA_01"));
  const Matrix44 cape_before = Skin(body, Bone("cape_01"));
  const Float4 bust_before = body->GetOffsetMatrix(Bone("bust_R"))->r[3];

  owner->body_entry = 3;  // the costume changed; the halves still say 2
  physics().ApplyBust(0);
  physics().ApplySkirtChains(0);
  physics().ApplyCostumeChains(0);
  qv::test::ExpectMatrix(Skin(body, Bone("skirtA_01")), skirt_before, 0.0f);
  qv::test::ExpectMatrix(Skin(body, Bone("cape_01")), cape_before, 0.0f);
  qv::test::ExpectVec(body->GetOffsetMatrix(Bone("bust_R"))->r[3], bust_before, 0.0f);

  // Back on the recorded model, all three write.
  owner->body_entry = kBody;
  physics().ApplyBust(0);
  physics().ApplySkirtChains(0);
  physics().ApplyCostumeChains(0);
  EXPECT_NEAR(DrawnModelSpace(body, Bone("skirtA_01")).r[3].x, 40.0f, 1e-3f);
  EXPECT_NEAR(DrawnModelSpace(body, Bone("cape_01")).r[3].x, 50.0f, 1e-3f);
  EXPECT_NE(body->GetOffsetMatrix(Bone("bust_R"))->r[3].y, bust_before.y);
}

}  // namespace

// ------------------------------------------------- every part, many frames

TEST_F(PhysicsWriteBackTest, FramesWithEveryPartSwitchedOnStayFiniteAndWriteTheNodes) {
  SetBlockFloat(CPlayPhysics::kHeadRadiusOffset, 2.0f);
  SetBlockFloat(CPlayPhysics::kBustDiameterOffset, 2.0f);
  for (int offset = 0x018; offset <= 0x048; offset += 4) SetBlockFloat(offset, 1.0f);
  SetBlockRecord(0, {Bone("hips"), Bone("thorax"), 0.5f, 1.5f, -1, 0, 0, 0});
  // The other records name no bone, in keeping with an iSphereCount of 1.
  for (int i = 1; i < CPlayPhysics::kSphereRecords; ++i) SetBlockRecord(i, {-1, -1, 0, 0, -1, 0, 0, 0});
  physics().chainSet.iSphereCount = 1;
  const struct {
    int kind;
    const char* bones[3];
  } chains[] = {{0, {"skirtA_00", "skirtA_01", "skirtA_02"}},
                {0, {"skirtB_00", "skirtB_01", "skirtB_02"}},
                {5, {"cape_00", "cape_01", "cape_02"}},
                {kHair, {"hair_00", "hair_01", "hair_02"}}};
  // Filled in the order of the chains: 0 and 1 are the skirt tips, 2 the cape tip and 3 the hair
  // tip.
  int tips[4];
  int c = 0;
  for (const auto& chain : chains) {
    int prev = AddNode(chain.kind, chain.bones[0], -1, BonePos(chain.bones[0]), true);
    for (int i = 1; i < 3; ++i) {
      const int n = AddNode(chain.kind, chain.bones[i], prev, BonePos(chain.bones[i]));
      node(n).fGravityScale = 1.0f;
      node(n).fDamping = 0.9f;
      node(n).fLift = 2.0f;
      // Hair nodes take the bone before them in the chain; the others take the first bone of the
      // chain, which the rest offset below is measured from.
      node(n).iRootBone = chain.kind == kHair ? Bone(chain.bones[i - 1]) : Bone(chain.bones[0]);
      const Float3 offset = Sub(BonePos(chain.bones[i]), BonePos(chain.bones[0]));
      node(n).mRest.r[3] = {offset.x, offset.y, offset.z, 1};
      // Each link gets the distance its nodes have now, so no chain starts out stretched.
      AddLink(1, prev, n, Length(Sub(node(n).vPos, node(prev).vPos)), 0.5f);
      prev = n;
    }
    tips[c++] = prev;
  }
  // A link across the two skirt chains, with 0 as first argument where the links along a chain
  // have 1.
  AddLink(0, tips[0], tips[1], Length(Sub(node(tips[0]).vPos, node(tips[1]).vPos)), 0.5f);
  PhysicsChainSet& set = physics().chainSet;
  const char* bust[2] = {"bust_R", "bust_L"};
  for (int side = 0; side < 2; ++side) {
    set.bust[side].iBone = Bone(bust[side]);
    body->GetJointRest(&set.avBustRest[side], set.bust[side].iBone, nullptr);
    const Float3 p = BonePos(bust[side]);
    set.bust[side].vPos = {p.x, p.y, p.z, 1};
    set.bust[side].vVel = {0, 0, 0, 1};
  }
  set.fBustSpring = 0.2f;
  set.fBustDamping = 0.8f;
  for (int a = 0; a < 3; ++a) set.vBustMin[a] = -2, set.vBustMax[a] = 2;
  set.bMotionPush = 1;
  for (int part = 0; part < CPlayPhysics::kParts; ++part) physics().SetPartEnabled(part, 1);

  for (int frame = 0; frame < 60; ++frame) {
    // The body walks and sways: the hips turn and the world moves.
    Matrix44 hips;
    MakeRotationYMatrix(&hips, 0.3f * std::sin(0.2f * static_cast<float>(frame)));
    hips.r[3] = {0, 100 + 2 * std::sin(0.5f * static_cast<float>(frame)), 0, 1};
    // The skeleton is updated before the hips are set, so the step reads the hips as turned here
    // and the skirt and cape hang from a moving body.
    body->UpdateSkeleton(nullptr);
    body->SetBoneMatrix(Bone("hips"), hips);
    Matrix44 world;
    SetTranslationMatrix(&world, static_cast<float>(frame) * 3.0f, 0, 0);
    // The order is the one the parts rely on: the step moves the nodes, the buffers are swapped,
    // and only then does Apply write the bones that are read below.
    physics().Step(0, 0, 0, world, {0, 0.05f * static_cast<float>(frame), 0, 0});
    physics().SwapBuffers();
    physics().Apply(0);
    for (int i = 0; i < set.iNodeCount; ++i) {
      const Float3& p = node(i).vPos;
      // An ASSERT stops at the first bad frame, since a value that is not finite would spread
      // through the links and hide where it began.
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "frame " << frame;
    }
    // Only the skirt and cape tips are compared directly. The hair tip is drawn through the
    // inverse head frame, so its bone does not lie at the coordinates of its node.
    for (int tip : {tips[0], tips[2]}) {
      const Float4 drawn = DrawnModelSpace(body, node(tip).iBone).r[3];
      ExpectNear3({drawn.x, drawn.y, drawn.z}, node(tip).vPos, 1e-3f, "frame " + std::to_string(frame));
    }
  }
  // The skirt tip hangs near its rest below the hips, not flung away.
  EXPECT_LT(Length(Sub(node(tips[0]).vPos, BonePos("skirtA_02"))), 5.0f);
}
