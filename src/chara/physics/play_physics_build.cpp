// Building the chain nodes and links from the skeleton at a pose reset,
// and the bust's reset. Positions are in body model space except the hair
// nodes (world space through the head frame).
//
// Every builder keeps the node index of each (chain, index) cell it
// creates: a node's parent and its along link go to the previous existing
// node of its own chain, an across link to the node of the same index in
// the previous row, and no link is made to a cell without a node. With
// complete rows this is the same as linking to the node created just
// before.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cast/model_instance.h"
#include "chara/physics/play_physics.h"
#include "chara/physics/play_physics_primitives.h"

namespace {

using physics_math::Add;
using physics_math::FromFloat4;
using physics_math::Length;
using physics_math::Sub;

const char* const kSkirtBoneNames[10][3] = {
    {"skirtA_00", "skirtA_01", "skirtA_02"}, {"skirtB_00", "skirtB_01", "skirtB_02"},
    {"skirtC_00", "skirtC_01", "skirtC_02"}, {"skirtD_00", "skirtD_01", "skirtD_02"},
    {"skirtE_00", "skirtE_01", "skirtE_02"}, {"skirtF_00", "skirtF_01", "skirtF_02"},
    {"skirtG_00", "skirtG_01", "skirtG_02"}, {"skirtH_00", "skirtH_01", "skirtH_02"},
    {"skirtI_00", "skirtI_01", "skirtI_02"}, {"skirtJ_00", "skirtJ_01", "skirtJ_02"},
};

// Rows 10 to 16 of the skirt table have no names and find no bone.
const char* SkirtBoneName(int row, int index) {
  return row >= 0 && row < 10 && index >= 0 && index < 3 ? kSkirtBoneNames[row][index] : nullptr;
}

// The bone's rest translation relative to its parent; zero when absent.
Float3 JointRest(const ModelInstance& model, int bone) {
  Float4 rest{};
  int link = 0;
  if (!model.GetJointRest(&rest, bone, &link)) return {};
  return FromFloat4(rest);
}

// One (chain, index) cell of a builder's grid.
struct Cell {
  bool set = false;
  int bone = -1;
  Float3 point{};
  int node = -1;
};

class Grid {
 public:
  Grid(int chains, int length) : length_(length), cells_(static_cast<size_t>(chains) * length) {}
  Cell& At(int chain, int index) { return cells_[static_cast<size_t>(chain) * length_ + index]; }
  // The last node of the chain before `index`, or -1.
  int PreviousNode(int chain, int index) {
    for (int k = index - 1; k >= 0; --k) {
      if (At(chain, k).node >= 0) return At(chain, k).node;
    }
    return -1;
  }

 private:
  int length_;
  std::vector<Cell> cells_;
};

// A skirt or costume node for the cell at `index` of its chain: below its
// parent by its rest offset, with the costume parameters of its bone and
// the along link to its parent. The node, or -1 when the pool is full.
int AddBoneChainNode(CPlayPhysics& p, int kind, int index, int parent, Cell* cell, const Float3& root_point,
                     int root_bone, const PhysicsCostumeEntry* params) {
  PhysicsNode* nodes = p.chainSet.pNodes;
  const Float3 pos = index > 0 && parent >= 0 ? Add(nodes[parent].vPos, cell->point) : cell->point;
  const int n = p.AddNode(kind, index, parent, pos);
  if (n < 0) return -1;
  cell->node = n;
  PhysicsNode& node = nodes[n];
  node.iBone = cell->bone;
  node.fDamping = params != nullptr ? params->fDamping : 0.0f;
  node.fLift = params != nullptr ? params->fLift : 0.0f;
  node.fSimulate = params != nullptr ? static_cast<float>(params->iSimulate) : 0.0f;
  node.vBindRest = cell->point;
  if (index == 0) {
    node.vRest = cell->point;
    return n;
  }
  node.vRest = Sub(node.vPos, root_point);
  node.iRootBone = root_bone;
  SetTranslationMatrix(&node.mRest, node.vRest.x, node.vRest.y, node.vRest.z);
  if (parent >= 0) p.AddLink(1, parent, n, params != nullptr ? params->fStiffness : 0.0f);
  return n;
}

}  // namespace

// ------------------------------------------------------------------ pools

int CPlayPhysics::AddNode(int kind, int chain_index, int parent, const Float3& pos) {
  PhysicsChainSet& cs = chainSet;
  if (cs.pNodes == nullptr || cs.iNodeCount < 0 || cs.iNodeCount >= kMaxNodes) return -1;
  const int n = cs.iNodeCount++;
  PhysicsNode& node = cs.pNodes[n];
  std::memset(static_cast<void*>(&node), 0, sizeof node);
  node.iKind = kind;
  node.fGravityScale = 1.0f;
  node.iShapeGroup = -1;
  if (chain_index == 0) {
    node.fWeight = 0.0f;
    node.iRoot = 1;
    node.iParent = -1;
  } else {
    node.fWeight = 1.0f;
    node.iRoot = 0;
    node.iParent = parent;
  }
  node.vPos = pos;
  node.vPrev = pos;
  return n;
}

int CPlayPhysics::AddLink(int type, int node_a, int node_b, float stiffness) {
  PhysicsChainSet& cs = chainSet;
  if (cs.pLinks == nullptr || cs.pNodes == nullptr || cs.iLinkCount < 0 || cs.iLinkCount >= kMaxLinks)
    return -1;
  if (node_a < 0 || node_b < 0 || node_a >= cs.iNodeCount || node_b >= cs.iNodeCount) return -1;
  const int l = cs.iLinkCount++;
  PhysicsLink& link = cs.pLinks[l];
  link.iType = type;
  link.iNodeA = node_a;
  link.iNodeB = node_b;
  link.fStiffness = stiffness;
  link.fRestLength = Length(Sub(cs.pNodes[node_a].vPos, cs.pNodes[node_b].vPos));
  return l;
}

const PhysicsCostumeEntry* CPlayPhysics::FindCostumeEntry(int bone) const {
  const PhysicsChainSet& cs = chainSet;
  if (cs.pCostumeEntries == nullptr) return nullptr;
  const int count = std::clamp(cs.iCostumeEntryCount, 0, kMaxEntries);
  for (int i = 0; i < count; ++i) {
    if (cs.pCostumeEntries[i].iBone == bone) return &cs.pCostumeEntries[i];
  }
  return nullptr;
}

const PhysicsHairEntry* CPlayPhysics::FindHairEntry(const ModelInstance* hair_model, int bone) const {
  const PhysicsChainSet& cs = chainSet;
  if (cs.pHairEntries == nullptr || hair_model == nullptr) return nullptr;
  const int count = std::clamp(cs.iHairEntryCount, 0, kMaxEntries);
  for (int i = 0; i < count; ++i) {
    if (hair_model->FindBoneByHash(cs.pHairEntries[i].uBoneHash) == bone) return &cs.pHairEntries[i];
  }
  return nullptr;
}

// --------------------------------------------------------------- builders

void CPlayPhysics::BuildSkirtChains() {
  const ModelInstance* body = GetModelOf(CurrentBodyModel());
  if (body == nullptr) return;
  PhysicsChainSet& cs = chainSet;
  cs.iSkirtMode = CostumeBlockInt(kSkirtModeOffset);
  if (cs.iSkirtMode == kNoSkirtMode || cs.pNodes == nullptr) return;

  Grid grid(kSkirtRows, kSkirtRowLength);
  for (int r = 0; r < kSkirtRows; ++r) {
    for (int u = 0; u < kSkirtRowLength; ++u) {
      Cell& cell = grid.At(r, u);
      cell.bone = body->FindBone(SkirtBoneName(r, u));
      const Matrix44* m = cell.bone > 0 ? body->GetBoneMatrix(cell.bone) : nullptr;
      if (m == nullptr) continue;
      cell.set = true;
      cell.point = u == 0 ? FromFloat4(m->r[3]) : JointRest(*body, cell.bone);
    }
  }
  for (int r = 0; r < kSkirtRows; ++r) {
    const int root_bone = grid.At(r, 0).bone;
    for (int u = 0; u < kSkirtRowLength; ++u) {
      Cell& cell = grid.At(r, u);
      if (cell.bone <= 0) continue;
      const PhysicsCostumeEntry* params = FindCostumeEntry(cell.bone);
      const int n = AddBoneChainNode(*this, 0, u, grid.PreviousNode(r, u), &cell, grid.At(r, 0).point,
                                     root_bone, params);
      if (n < 0) return;
      if (u == 0) continue;
      const float stiffness = params != nullptr ? params->fStiffness : 0.0f;
      if (r > 0 && grid.At(r - 1, u).node >= 0) AddLink(0, grid.At(r - 1, u).node, n, stiffness);
    }
  }
}

void CPlayPhysics::ResetBust(int keep_bust_rest) {
  const ModelInstance* body = GetModelOf(CurrentBodyModel());
  if (body == nullptr) return;
  PhysicsChainSet& cs = chainSet;
  cs.fBustSpring = bustParams.fSpring;
  cs.fBustDamping = bustParams.fDamping;
  std::memcpy(cs.vBustMin, bustParams.vMin, sizeof cs.vBustMin);
  std::memcpy(cs.vBustMax, bustParams.vMax, sizeof cs.vBustMax);
  auBustBoneHash[0] = bustParams.uBoneHashSide0;
  auBustBoneHash[1] = bustParams.uBoneHashSide1;
  for (int side = 0; side < 2; ++side) {
    BustSide& bust = cs.bust[side];
    bust.iBone = body->FindBoneByHash(auBustBoneHash[side]);
    const Matrix44* m = body->GetBoneMatrix(bust.iBone);
    if (m == nullptr) continue;
    bust.vPos = m->r[3];
    bust.vVel = {0.0f, 0.0f, 0.0f, 1.0f};
    if (keep_bust_rest == 0) {
      int link = 0;
      body->GetJointRest(&cs.avBustRest[side], bust.iBone, &link);
    }
  }
}

void CPlayPhysics::CountHairChains() {
  if (GetModelOf(CurrentBodyModel()) == nullptr) return;
  PhysicsChainSet& cs = chainSet;
  cs.iHairChainCount = 0;
  cs.iHairChainLength = 0;
  if (cs.pHairEntries == nullptr) return;
  const int count = std::clamp(cs.iHairEntryCount, 0, kMaxEntries);
  // The largest index + 1; an index at the top of the range cannot grow.
  const auto next = [](int32_t i) { return i < INT32_MAX ? i + 1 : i; };
  for (int e = 0; e < count; ++e) {
    cs.iHairChainCount = std::max(cs.iHairChainCount, next(cs.pHairEntries[e].iChain));
    cs.iHairChainLength = std::max(cs.iHairChainLength, next(cs.pHairEntries[e].iIndex));
  }
}

void CPlayPhysics::BuildHairChains() {
  const ModelInstance* body = GetModelOf(CurrentBodyModel());
  const ModelInstance* hair = GetModelOf(CurrentHairModel());
  if (body == nullptr || hair == nullptr) return;
  const Matrix44* head = body->GetBoneMatrix(body->FindBone("head"));
  PhysicsChainSet& cs = chainSet;
  if (head == nullptr || cs.pHairEntries == nullptr) return;

  const int chains = std::clamp(cs.iHairChainCount, 0, kHairChainsMax);
  const int length = std::clamp(cs.iHairChainLength, 0, kHairLengthMax);
  const int count = std::clamp(cs.iHairEntryCount, 0, kMaxEntries);
  Grid grid(chains, length);
  // One cursor over the entries, which are taken as sorted by chain, then
  // index; a chain ends where the next entry's chain differs.
  int e = 0;
  for (int f = 0; f < chains; ++f) {
    bool ended = false;
    for (int i = 0; i < length && !ended; ++i) {
      Cell& cell = grid.At(f, i);
      cell.set = true;
      cell.bone = e < count ? hair->FindBoneByHash(cs.pHairEntries[e].uBoneHash) : -1;
      if (const Matrix44* m = hair->GetBoneMatrix(cell.bone)) {
        Matrix44 world;
        MultiplyMatrices(&world, m, head);
        cell.point = FromFloat4(world.r[3]);
      }
      ++e;
      ended = e >= count || cs.pHairEntries[e].iChain != f;
    }
    // A chain longer than the grid: its remaining entries are dropped.
    if (!ended && cs.iHairChainLength > length) {
      while (e < count && cs.pHairEntries[e].iChain == f) ++e;
    }
  }
  for (int f = 0; f < chains; ++f) {
    for (int i = 0; i < length; ++i) {
      Cell& cell = grid.At(f, i);
      if (!cell.set || cell.bone == -1) continue;
      const PhysicsHairEntry* params = FindHairEntry(hair, cell.bone);
      const int parent = grid.PreviousNode(f, i);
      const int n = AddNode(2, i, parent, cell.point);
      if (n < 0) return;
      cell.node = n;
      PhysicsNode& node = cs.pNodes[n];
      node.iBone = cell.bone;
      node.fDamping = params != nullptr ? params->fDamping : 0.0f;
      node.fSimulate = params != nullptr ? static_cast<float>(params->iSimulate) : 0.0f;
      node.fLift = 0.0f;
      node.iShapeGroup = params != nullptr ? params->iShapeGroup : 0;
      if (i == 0) continue;
      node.iRootBone = parent >= 0 ? cs.pNodes[parent].iBone : -1;
      if (parent >= 0) AddLink(1, parent, n, params != nullptr ? params->fStiffness : 0.0f);
    }
  }
}

namespace {

// Costume entries of the chains (every kind but 0 and 7) or of the sheet
// (kind 7) placed on their grid; the largest chain and index seen.
struct CostumeGrid {
  Grid grid{CPlayPhysics::kCostumeChainsMax, CPlayPhysics::kCostumeLengthMax};
  int chains = 0;
  int length = 0;
};

}  // namespace

void CPlayPhysics::BuildCostumeChains() { BuildCostumeGrid(false); }

void CPlayPhysics::BuildCostumeSheet() { BuildCostumeGrid(true); }

void CPlayPhysics::BuildCostumeGrid(bool sheet) {
  const ModelInstance* body = GetModelOf(CurrentBodyModel());
  if (body == nullptr) return;
  PhysicsChainSet& cs = chainSet;
  if (cs.pCostumeEntries == nullptr) return;
  CostumeGrid cg;
  const int count = std::clamp(cs.iCostumeEntryCount, 0, kMaxEntries);
  for (int i = 0; i < count; ++i) {
    const PhysicsCostumeEntry& entry = cs.pCostumeEntries[i];
    if (entry.iKind == 0 || (entry.iKind == 7) != sheet) continue;
    const int c = entry.iChain;
    const int k = entry.iIndex;
    if (c < 0 || k < 0 || c >= kCostumeChainsMax || k >= kCostumeLengthMax) continue;
    const Matrix44* m = body->GetBoneMatrix(entry.iBone);
    // A sheet entry without a bone matrix takes no part; a chain entry keeps
    // its bone without a point.
    if (sheet && m == nullptr) continue;
    cg.chains = std::max(cg.chains, c + 1);
    cg.length = std::max(cg.length, k + 1);
    Cell& cell = cg.grid.At(c, k);
    cell.set = true;
    cell.bone = entry.iBone;
    cell.point = Float3{};
    if (m != nullptr) cell.point = k != 0 ? JointRest(*body, entry.iBone) : FromFloat4(m->r[3]);
  }
  for (int c = 0; c < cg.chains; ++c) {
    const Cell& root = cg.grid.At(c, 0);
    for (int k = 0; k < cg.length; ++k) {
      Cell& cell = cg.grid.At(c, k);
      if (!cell.set) continue;
      const PhysicsCostumeEntry* params = FindCostumeEntry(cell.bone);
      const int n =
          AddBoneChainNode(*this, params != nullptr ? params->iKind : 0, k, cg.grid.PreviousNode(c, k), &cell,
                           root.point, root.set ? root.bone : -1, params);
      if (n < 0) return;
      if (sheet) chainSet.pNodes[n].iSlot = k - 1;
    }
  }
  if (!sheet) return;
  for (int c = 0; c + 1 < cg.chains; ++c) {
    for (int k = 1; k < cg.length; ++k) {
      const Cell& a = cg.grid.At(c, k);
      const Cell& b = cg.grid.At(c + 1, k);
      if (a.node < 0 || b.node < 0) continue;
      const PhysicsCostumeEntry* params = FindCostumeEntry(a.bone);
      AddLink(0, a.node, b.node, params != nullptr ? params->fStiffness : 0.0f);
    }
  }
}
