// Building the chains at a pose reset: nodes and links from the skeleton
// and the parameter records, the bust reset, and the pool limits.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>

#include "chara/physics_rig.h"
#include "support/name_key.h"

namespace {

using qv::test::PhysicsCosPlan;
using qv::test::PhysicsCostumeEntryPlan;
using qv::test::PhysicsSkeletonPlan;

// What the pools hold: nodes per kind, links per type.
struct PoolSummary {
  std::map<int, int> nodes_by_kind;
  int along = 0;
  int across = 0;
};

PoolSummary Summarise(const CPlayPhysics& p) {
  PoolSummary s;
  const PhysicsChainSet& cs = p.chainSet;
  for (int i = 0; i < cs.iNodeCount; ++i) ++s.nodes_by_kind[cs.pNodes[i].iKind];
  for (int i = 0; i < cs.iLinkCount; ++i) ++(cs.pLinks[i].iType == 1 ? s.along : s.across);
  return s;
}

// The pools stay consistent whatever was built: links join nodes in use,
// a parent comes before its child.
void ExpectConsistentPools(const CPlayPhysics& p) {
  const PhysicsChainSet& cs = p.chainSet;
  ASSERT_LE(cs.iNodeCount, CPlayPhysics::kMaxNodes);
  ASSERT_LE(cs.iLinkCount, CPlayPhysics::kMaxLinks);
  for (int i = 0; i < cs.iLinkCount; ++i) {
    const PhysicsLink& l = cs.pLinks[i];
    EXPECT_TRUE(l.iNodeA >= 0 && l.iNodeA < cs.iNodeCount) << "link " << i;
    EXPECT_TRUE(l.iNodeB >= 0 && l.iNodeB < cs.iNodeCount) << "link " << i;
  }
  for (int i = 0; i < cs.iNodeCount; ++i) EXPECT_LT(cs.pNodes[i].iParent, i) << "node " << i;
}

// The link from node a to node b of that type, or null.
const PhysicsLink* FindLink(const CPlayPhysics& p, int type, int a, int b) {
  for (int i = 0; i < p.chainSet.iLinkCount; ++i) {
    const PhysicsLink& l = p.chainSet.pLinks[i];
    if (l.iType == type && l.iNodeA == a && l.iNodeB == b) return &l;
  }
  return nullptr;
}

// Costume entries of one chain over bones named prefix_00.. .
std::vector<PhysicsCostumeEntryPlan> ChainEntries(const CPlayableCharacter& c, const char* prefix, int kind,
                                                  int chain, int length) {
  std::vector<PhysicsCostumeEntryPlan> entries;
  for (int i = 0; i < length; ++i) {
    const std::string name = std::string(prefix) + "_0" + std::to_string(i);
    PhysicsCostumeEntryPlan e;
    e.kind = kind;
    e.chain = chain;
    e.index = i;
    e.bone = c.GetModel(2)->FindBone(name.c_str());
    entries.push_back(e);
  }
  return entries;
}

TEST_F(PhysicsTest, ACompleteSkirtBuildsRowsWithAlongAndAcrossLinks) {
  CPlayableCharacter& c = Spawned(PhysicsCharaPlan({}, {}, {}));
  const CPlayPhysics& p = c.physics;
  ExpectConsistentPools(p);
  PoolSummary s = Summarise(p);
  EXPECT_EQ(s.nodes_by_kind[0], 30);
  EXPECT_EQ(s.along, 20);
  EXPECT_EQ(s.across, 18);
  // Row B's middle node (4) hangs from its root (3) and links across to
  // row A's middle node (1).
  const PhysicsNode& b1 = p.chainSet.pNodes[4];
  EXPECT_EQ(b1.iBone, BodyBone(c, "skirtB_01"));
  EXPECT_EQ(b1.iParent, 3);
  EXPECT_EQ(b1.iRootBone, BodyBone(c, "skirtB_00"));
  EXPECT_EQ(b1.fWeight, 1.0f);
  EXPECT_EQ(p.chainSet.pNodes[3].iRoot, 1);
  EXPECT_EQ(p.chainSet.pNodes[3].fWeight, 0.0f);
  EXPECT_NE(FindLink(p, 1, 3, 4), nullptr);
  EXPECT_NE(FindLink(p, 0, 1, 4), nullptr);
  // The root sits on its bone; the others below it by their rest offsets.
  const Float4 root = Body(c)->GetBoneMatrix(BodyBone(c, "skirtB_00"))->r[3];
  EXPECT_FLOAT_EQ(p.chainSet.pNodes[3].vPos.y, root.y);
  EXPECT_FLOAT_EQ(b1.vPos.y, root.y - 2.0f);
  EXPECT_FLOAT_EQ(b1.vRest.y, -2.0f);
  EXPECT_FLOAT_EQ(b1.mRest.r[3].y, -2.0f);
  EXPECT_FLOAT_EQ(b1.vBindRest.y, -2.0f);
  EXPECT_FLOAT_EQ(FindLink(p, 1, 3, 4)->fRestLength, 2.0f);
}

// One pose-reset case: a skeleton, the records (costume entries made
// against the loaded body), the resets run, and what the pools must hold.
struct BuildCase {
  const char* what;
  PhysicsSkeletonPlan skeleton;
  int32_t skirt_mode = 0;
  std::vector<int> hair_lengths;
  // Costume entries by bone name prefix: prefix, kind, chain, length.
  struct Chain {
    const char* prefix;
    int kind;
    int chain;
    int length;
  };
  std::vector<Chain> costume;
  int resets = 1;  // ResetPose(0) calls after the spawn's own
  std::map<int, int> nodes_by_kind;
  int along = 0;
  int across = 0;
  std::function<void(const CPlayableCharacter&)> check;
};

PhysicsSkeletonPlan WithChains(std::vector<qv::test::PhysicsChainBonesPlan> chains, int skirt_rows = 10,
                               std::vector<std::string> left_out = {}) {
  PhysicsSkeletonPlan s;
  s.skirt_rows = skirt_rows;
  s.chains = std::move(chains);
  s.left_out = std::move(left_out);
  return s;
}

TEST_F(PhysicsTest, PoseResetBuildsWhatTheSkeletonAndRecordsHold) {
  const BuildCase cases[] = {
      {"skirt mode 4 builds no skirt while the hair and costume chains are built",
       WithChains({{"cape", "thorax", 3}}),
       4,
       {2},
       {{"cape", 1, 0, 3}},
       0,
       {{1, 3}, {2, 2}},
       3,
       0,
       nullptr},
      {"a costume chain of a single root is one node and no link",
       WithChains({{"tail", "hips", 1}}, 0),
       0,
       {},
       {{"tail", 3, 0, 1}},
       0,
       {{3, 1}},
       0,
       0,
       [](const CPlayableCharacter& c) {
         const PhysicsNode& n = c.physics.chainSet.pNodes[0];
         EXPECT_EQ(n.iRoot, 1);
         EXPECT_EQ(n.iParent, -1);
       }},
      {"a sheet of one column has along links and no across link",
       WithChains({{"sheetA", "hips", 3}}, 0),
       0,
       {},
       {{"sheetA", 7, 0, 3}},
       0,
       {{7, 3}},
       2,
       0,
       [](const CPlayableCharacter& c) {
         for (int i = 0; i < 3; ++i) EXPECT_EQ(c.physics.chainSet.pNodes[i].iSlot, i - 1);
       }},
      {"a sheet of two columns links each non-root index across",
       WithChains({{"sheetA", "hips", 3}, {"sheetB", "hips", 3}}, 0),
       0,
       {},
       {{"sheetA", 7, 0, 3}, {"sheetB", 7, 1, 3}},
       0,
       {{7, 6}},
       4,
       2,
       [](const CPlayableCharacter& c) {
         EXPECT_NE(FindLink(c.physics, 0, 1, 4), nullptr);
         EXPECT_NE(FindLink(c.physics, 0, 2, 5), nullptr);
       }},
      {"a second reset without emptying the pools appends a second set",
       WithChains({}, 2),
       0,
       {2},
       {},
       1,
       {{0, 12}, {2, 4}},
       2 * (4 + 1),
       2 * 2,
       [](const CPlayableCharacter& c) {
         const PhysicsChainSet& cs = c.physics.chainSet;
         for (int i = 0; i < 8; ++i) {
           EXPECT_EQ(cs.pNodes[i].iBone, cs.pNodes[i + 8].iBone) << i;
           EXPECT_FLOAT_EQ(cs.pNodes[i].vPos.y, cs.pNodes[i + 8].vPos.y) << i;
         }
         // The second set links among its own nodes.
         EXPECT_NE(FindLink(c.physics, 1, 8, 9), nullptr);
       }},
      {"node creation stops at 500",
       WithChains({{"cape", "thorax", 9}}),
       0,
       {},
       {{"cape", 1, 0, 9}},
       20,
       {{0, 390}, {1, 110}},
       -1,
       -1,
       [](const CPlayableCharacter& c) { EXPECT_EQ(c.physics.chainSet.iNodeCount, 500); }},
      {"a skirt row without its middle bone links its last bone to its root and across only to the same "
       "index",
       WithChains({}, 3, {"skirtB_01"}),
       0,
       {},
       {},
       0,
       {{0, 8}},
       5,
       2,
       [](const CPlayableCharacter& c) {
         const CPlayPhysics& p = c.physics;
         // Row A: nodes 0..2; row B: 3 (root) and 4 (last); row C: 5..7.
         EXPECT_EQ(p.chainSet.pNodes[4].iParent, 3);
         EXPECT_NE(FindLink(p, 1, 3, 4), nullptr);
         EXPECT_NE(FindLink(p, 0, 2, 4), nullptr);
         EXPECT_EQ(FindLink(p, 0, 1, 4), nullptr);
         // Row C's middle node has no middle node above it.
         EXPECT_EQ(FindLink(p, 0, 3, 6), nullptr);
         EXPECT_NE(FindLink(p, 0, 4, 7), nullptr);
       }},
  };
  for (const BuildCase& k : cases) {
    SCOPED_TRACE(k.what);
    // The costume entries name bones of the body, so the skeleton is
    // loaded once to find them, then the package with the records.
    PhysicsRecordsPlan records;
    records.hair = HairChainsPlan(k.hair_lengths);
    CPlayableCharacter& probe = Loaded(PhysicsCharaPlan(k.skeleton, k.hair_lengths, records));
    records.cos->skirt_mode = k.skirt_mode;
    for (const BuildCase::Chain& chain : k.costume) {
      for (const auto& e : ChainEntries(probe, chain.prefix, chain.kind, chain.chain, chain.length)) {
        records.cos->entries.push_back(e);
      }
    }
    probe.Release();
    CPlayableCharacter& c = Spawned(PhysicsCharaPlan(k.skeleton, k.hair_lengths, records));
    for (int r = 0; r < k.resets; ++r) c.ResetPhysicsPose(0);
    ExpectConsistentPools(c.physics);
    PoolSummary s = Summarise(c.physics);
    EXPECT_EQ(s.nodes_by_kind, k.nodes_by_kind);
    if (k.along >= 0) {
      EXPECT_EQ(s.along, k.along);
    }
    if (k.across >= 0) {
      EXPECT_EQ(s.across, k.across);
    }
    if (k.check) k.check(c);
    c.Release();
  }
}

TEST_F(PhysicsTest, TheBustResetTakesItsRestsUnlessKeptFromTheLastReset) {
  CPlayableCharacter& c = Spawned(PhysicsCharaPlan({}, {}, {}));
  const PhysicsChainSet& cs = c.physics.chainSet;
  const int right = BodyBone(c, "bust_R");
  const int left = BodyBone(c, "bust_L");
  // Side 0 is the record's last hash, side 1 the one before it.
  EXPECT_EQ(c.physics.auBustBoneHash[0], qv::test::NameKey("bust_R"));
  EXPECT_EQ(cs.bust[0].iBone, right);
  EXPECT_EQ(cs.bust[1].iBone, left);
  EXPECT_FLOAT_EQ(cs.fBustSpring, 0.1f);
  EXPECT_FLOAT_EQ(cs.fBustDamping, 0.8f);
  EXPECT_FLOAT_EQ(cs.vBustMax[2], 1.0f);
  EXPECT_FLOAT_EQ(cs.avBustRest[0].x, -1.0f);
  EXPECT_FLOAT_EQ(cs.avBustRest[1].x, 1.0f);
  EXPECT_FLOAT_EQ(cs.bust[0].vPos.y, Body(c)->GetBoneMatrix(right)->r[3].y);
  EXPECT_FLOAT_EQ(cs.bust[0].vVel.w, 1.0f);

  const Float4 moved = {4.0f, 5.0f, 6.0f, 1.0f};
  Body(c)->SetJointRest(&moved, right, false);
  c.ResetPhysicsPose(1);
  EXPECT_FLOAT_EQ(cs.avBustRest[0].x, -1.0f);
  c.ResetPhysicsPose(0);
  EXPECT_FLOAT_EQ(cs.avBustRest[0].x, 4.0f);
  EXPECT_FLOAT_EQ(cs.avBustRest[0].z, 6.0f);
}

struct HairCase {
  const char* what;
  std::vector<int> lengths;  // of the hair model
  std::vector<qv::test::PhysicsHairEntryPlan> entries;
  // Per node in pool order: the hair bone's name; the along links.
  std::vector<std::string> bones;
  int along;
};

TEST_F(PhysicsTest, HairChainsFollowTheWalkOverTheEntries) {
  const HairCase cases[] = {
      {"two sorted chains",
       {2, 3},
       HairChainsPlan({2, 3}).entries,
       {"hair0_0", "hair0_1", "hair1_0", "hair1_1", "hair1_2"},
       3},
      {"unsorted entries build what the walk finds",
       {2, 1},
       {{1, 0, "hair1_0"}, {0, 0, "hair0_0"}, {0, 1, "hair0_1"}},
       {"hair1_0", "hair0_0", "hair0_1"},
       1},
      {"a gap in the chain indices ends the walk",
       {1, 1},
       {{0, 0, "hair0_0"}, {2, 0, "hair1_0"}},
       {"hair0_0", "hair1_0"},
       0},
      {"a chain index at the top of the range is cut to the grid",
       {1},
       {{INT32_MAX, 0, "hair0_0"}},
       {"hair0_0"},
       0},
      {"a bone the hair model lacks takes no part",
       {2},
       {{0, 0, "hair0_0"}, {0, 1, "no_such_bone"}},
       {"hair0_0"},
       0},
  };
  for (const HairCase& k : cases) {
    SCOPED_TRACE(k.what);
    PhysicsRecordsPlan records;
    records.hair = qv::test::PhysicsHairPlan{};
    records.hair->entries = k.entries;
    records.hair->entries[0].shape_group = 2;
    records.cos->skirt_mode = 4;
    CPlayableCharacter& c = Spawned(PhysicsCharaPlan({}, k.lengths, records));
    const CPlayPhysics& p = c.physics;
    ExpectConsistentPools(p);
    const ModelInstance* hair = c.GetModel(kHairEntry);
    ASSERT_NE(hair, nullptr);
    ASSERT_EQ(p.chainSet.iNodeCount, static_cast<int>(k.bones.size()));
    const Matrix44* head = Body(c)->GetBoneMatrix(BodyBone(c, "head"));
    for (size_t i = 0; i < k.bones.size(); ++i) {
      const PhysicsNode& n = p.chainSet.pNodes[i];
      const int bone = hair->FindBone(k.bones[i].c_str());
      EXPECT_EQ(n.iKind, 2) << i;
      EXPECT_EQ(n.iBone, bone) << i;
      // World-space points through the head frame.
      Matrix44 world;
      MultiplyMatrices(&world, hair->GetBoneMatrix(bone), head);
      EXPECT_FLOAT_EQ(n.vPos.x, world.r[3].x) << i;
      EXPECT_FLOAT_EQ(n.vPos.y, world.r[3].y) << i;
      if (n.iParent >= 0) {
        EXPECT_EQ(n.iRootBone, p.chainSet.pNodes[n.iParent].iBone) << i;
      }
    }
    EXPECT_EQ(p.chainSet.pNodes[0].iShapeGroup, 2);
    EXPECT_EQ(Summarise(p).along, k.along);
    c.Release();
  }
}

TEST_F(PhysicsTest, NodesTakeTheirParametersFromTheEntryOfTheirBone) {
  PhysicsRecordsPlan records;
  records.cos->skirt_mode = 0;
  CPlayableCharacter& probe = Loaded(PhysicsCharaPlan(WithChains({}, 1), {}, records));
  PhysicsCostumeEntryPlan e;
  e.kind = 0;  // ignored by the costume builders, still found by bone
  e.bone = BodyBone(probe, "skirtA_01");
  e.damping = 0.7f;
  e.stiffness = 0.3f;
  e.lift = 2.5f;
  e.simulate = 1;
  // A later entry of the same bone is never looked at.
  PhysicsCostumeEntryPlan later = e;
  later.damping = 0.1f;
  records.cos->entries = {e, later};
  probe.Release();
  CPlayableCharacter& c = Spawned(PhysicsCharaPlan(WithChains({}, 1), {}, records));
  const PhysicsChainSet& cs = c.physics.chainSet;
  ASSERT_EQ(cs.iNodeCount, 3);
  EXPECT_FLOAT_EQ(cs.pNodes[1].fDamping, 0.7f);
  EXPECT_FLOAT_EQ(cs.pNodes[1].fLift, 2.5f);
  EXPECT_FLOAT_EQ(cs.pNodes[1].fSimulate, 1.0f);
  EXPECT_FLOAT_EQ(FindLink(c.physics, 1, 0, 1)->fStiffness, 0.3f);
  // Bones without an entry get zeros.
  EXPECT_FLOAT_EQ(cs.pNodes[2].fDamping, 0.0f);
  EXPECT_FLOAT_EQ(cs.pNodes[2].fSimulate, 0.0f);
}

}  // namespace
