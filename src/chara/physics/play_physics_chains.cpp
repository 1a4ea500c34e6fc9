// The three chain parts of CPlayPhysics: hair (nodes of kind 2, in world
// space), skirt (kind 0) and costume chains (every other kind), all in body
// model space, and their write-back to the bones. Each step pins the
// roots, swings the other nodes by one damped step pulled toward their
// targets, keeps linked nodes at their distances and pushes nodes out of
// the body. Nodes, links and bones are checked against their pools and
// models; whatever names one that is not there is left out.
#include <array>
#include <cstdint>

#include "cast/model_instance.h"
#include "chara/physics/play_physics.h"
#include "chara/physics/play_physics_body.h"
#include "chara/physics/play_physics_primitives.h"

using namespace physics_math;

namespace {

constexpr int kSkirtKind = 0;
constexpr int kHairKind = 2;
constexpr int kSheetKind = 7;
constexpr int kSteadyLiftKind = 4;
constexpr int kAcrossLink = 0;
constexpr int kAlongLink = 1;
constexpr int kMarkedLink = 1000;  // joint parent links of marked joints

constexpr float kHairLift = 4.9f;
constexpr float kLiftFrom = 5.0f;
constexpr float kLiftFull = 10.0f;
constexpr float kHeadPlaneReach = 12.0f;
constexpr float kSheetPlaneDistance = 0.1f;
constexpr float kPlaneDistance = 1.0f;
constexpr float kTurnFollow = 0.8f;
constexpr float kRootListed = 50.0f;
constexpr float kRootFast = 100.0f;
constexpr int kMaxListedRoots = 12;

enum class Chains { kSkirt, kHair, kCostume, kAll };

bool OfChains(const PhysicsNode& n, Chains c) {
  switch (c) {
    case Chains::kAll:
      return true;
    case Chains::kSkirt:
      return n.iKind == kSkirtKind;
    case Chains::kHair:
      return n.iKind == kHairKind;
    case Chains::kCostume:
      break;
  }
  return n.iKind != kSkirtKind && n.iKind != kHairKind;
}

// Which nodes of the pool a routine may touch: those of its chains whose
// bone and root bone are in their model (hair nodes: the hair model, others
// the body) and whose parent is a node in use.
class UsableNodes {
 public:
  UsableNodes(const PhysicsChainSet& set, Chains chains, const ModelInstance* body,
              const ModelInstance* hair) {
    count_ = PhysicsNodeCount(set);
    for (int i = 0; i < count_; ++i) {
      const PhysicsNode& n = set.pNodes[i];
      const ModelInstance* model = n.iKind == kHairKind ? hair : body;
      ok_[i] = OfChains(n, chains) && PhysicsBoneInModel(model, n.iBone) &&
               (n.iRootBone == -1 || PhysicsBoneInModel(model, n.iRootBone)) &&
               (n.iParent == -1 || (n.iParent >= 0 && n.iParent < count_));
    }
  }
  int Count() const { return count_; }
  bool operator[](int i) const { return ok_[i] != 0; }

 private:
  int count_ = 0;
  std::array<uint8_t, CPlayPhysics::kMaxNodes> ok_{};
};

// The bone's model translation; false without a matrix.
bool BonePoint(const ModelInstance* model, int bone, Float3* out) {
  const Matrix44* m = PhysicsBoneMatrix(model, bone);
  if (m == nullptr) return false;
  *out = Translation(*m);
  return true;
}

// The hair bone's place in the head frame; false without a matrix.
bool HairPoint(const ModelInstance* hair, int bone, const Matrix44& head_frame, Float3* out) {
  const Matrix44* m = PhysicsBoneMatrix(hair, bone);
  if (m == nullptr) return false;
  Matrix44 placed;
  MultiplyMatrices(&placed, m, &head_frame);
  *out = Translation(placed);
  return true;
}

// The upward lift of the pull: none within 5 of the target, full beyond
// 10, growing with the distance between.
float Lift(float distance, float full) {
  if (distance > kLiftFull) return full;
  if (distance < kLiftFrom) return 0.0f;
  return full * distance / kLiftFull;
}

void PullToward(PhysicsNode& n, const Float3& target, float full_lift, bool steady_lift) {
  Float3 d = Sub(target, n.vPos);
  d.y -= steady_lift ? full_lift : Lift(Length(d), full_lift);
  IntegrateNode(n, Scale(d, n.fGravityScale), kPhysicsStep);
}

// Skirt and costume pull: toward the rest offset placed on the chain root's
// bone.
void PullTowardRest(PhysicsNode& n, const ModelInstance* body, bool steady_lift) {
  if (n.fWeight == 0.0f || n.iRootBone == -1) return;
  const Matrix44* root = PhysicsBoneMatrix(body, n.iRootBone);
  if (root == nullptr) return;
  Matrix44 placed;
  MultiplyMatrices(&placed, &n.mRest, root);
  PullToward(n, Translation(placed), n.fLift / 2.0f, steady_lift);
}

// The links of one chain part between two usable simulating nodes, in pool
// order.
void SolveLinks(PhysicsChainSet& set, const UsableNodes& usable) {
  const int links = PhysicsLinkCount(set);
  for (int i = 0; i < links; ++i) {
    const PhysicsLink& link = set.pLinks[i];
    PhysicsNode* a = nullptr;
    PhysicsNode* b = nullptr;
    if (!PhysicsLinkNodes(set, link, &a, &b) || !usable[link.iNodeA] || !usable[link.iNodeB]) continue;
    if (a->fSimulate != 1.0f || b->fSimulate != 1.0f) continue;
    if (link.iType == kAcrossLink) {
      SolveAcrossLink(link, *a, *b);
    } else if (link.iType == kAlongLink) {
      SolveAlongLink(link, *a, *b);
    }
  }
}

void PushOutOfSpheres(const PhysicsSpheres& spheres, PhysicsNode& n) {
  for (int s = 0; s < spheres.count; ++s) PushOutOfSphere(n, spheres.centre[s], spheres.radius[s], 1.0f);
}

// A root whose bone moved more than 50 since the pose it was built in, and
// how far its chain follows its bones this step.
struct ListedRoot {
  int bone;
  float factor;
};

// The model matrix of the bone's parent joint; -1 when the bone has no
// parent in the model.
int ParentJoint(const ModelInstance* model, int bone) {
  Float4 rest;
  int link = -1;
  if (!model->GetJointRest(&rest, bone, &link)) return -1;
  if (link >= kMarkedLink) link -= kMarkedLink;
  return PhysicsBoneInModel(model, link) ? link : -1;
}

// The write-back of skirt or costume nodes: each bone at its node with its
// parent's orientation, the parent at its own place.
void WriteChainBones(const PhysicsChainSet& set, Chains chains, ModelInstance* body) {
  const int count = PhysicsNodeCount(set);
  for (int i = 0; i < count; ++i) {
    const PhysicsNode& n = set.pNodes[i];
    if (!OfChains(n, chains) || n.iRoot != 0 || n.iBone <= 0 || n.iParent == -1) continue;
    if (n.iParent < 0 || n.iParent >= count || !PhysicsBoneInModel(body, n.iBone)) continue;
    const int parent = ParentJoint(body, n.iBone);
    const Matrix44* p = PhysicsBoneMatrix(body, parent);
    if (p == nullptr) continue;
    Matrix44 r = *p;
    const Float4 q = r.r[3];
    r.r[3] = ToPoint(n.vPos);
    body->SetSkinMatrix(n.iBone, r);
    r.r[3] = {q.x, q.y, q.z, 1.0f};
    body->SetSkinMatrix(parent, r);
  }
}

}  // namespace

void CPlayPhysics::StepHairChains() {
  if (pOwner == nullptr) return;
  const ModelInstance* body = GetModelOf(aiBodyModel[BackHalf()]);
  const ModelInstance* hair = GetModelOf(aiHairModel[BackHalf()]);
  Matrix44 head;
  if (body == nullptr || hair == nullptr || !GetHeadFrame(*this, body, &head)) return;
  PhysicsChainSet& set = chainSet;
  const UsableNodes usable(set, Chains::kHair, body, hair);
  const Float3 head_centre = HeadSphereCentre(head);
  const PhysicsBackFrame back = GetBackFrame(*this, body);

  // Targets and pinned nodes.
  for (int i = 0; i < usable.Count(); ++i) {
    if (!usable[i]) continue;
    PhysicsNode& n = set.pNodes[i];
    Float3 p{0.0f, 0.0f, 0.0f};
    const bool placed = HairPoint(hair, n.iBone, head, &p);
    n.vRest = p;
    const bool pinned = n.iRoot != 0 || (n.fSimulate == 0.0f && n.fWeight != 0.0f);
    if (placed && pinned) n.vPos = p;
  }

  // A large turn would fling the chains: every node of every part jumps to
  // its bone, keeping its previous position.
  if (PhysicsLargeTurn(*this)) {
    const UsableNodes any(set, Chains::kAll, body, hair);
    for (int i = 0; i < any.Count(); ++i) {
      PhysicsNode& n = set.pNodes[i];
      if (!any[i] || n.iRoot != 0) continue;
      Float3 p;
      const bool placed =
          n.iKind == kHairKind ? HairPoint(hair, n.iBone, head, &p) : BonePoint(body, n.iBone, &p);
      if (placed) n.vPos = p;
    }
  }

  SolveLinks(set, usable);

  UpdateBodyPoints(*this, body);
  const PhysicsBustSpheres bust = GetBustSpheres(*this, back.dir, bUseWorldTranslation == 1);
  const float head_radius = CostumeBlockFloat(kHeadRadiusOffset);
  const Float3 head_normal = Unit(TransformPoint3(head, {0.0f, 0.0f, kHeadPlaneReach}));
  for (int i = 0; i < usable.Count(); ++i) {
    PhysicsNode& n = set.pNodes[i];
    if (!usable[i] || !(n.fWeight > 0.0f)) continue;
    PushOutOfSphere(n, head_centre, head_radius, 1.0f);
    PushOutOfBustSpheres(bust, n);
    PushOutOfBodyCapsules(*this, n);
    if (bUseWorldRotation != 1) continue;
    if (n.iShapeGroup == 2) PushOutOfPlane(n, back.point, back.dir, kPlaneDistance, 1.0f);
    if (n.iShapeGroup == 1) PushOutOfPlane(n, head_centre, head_normal, kPlaneDistance, 1.0f);
  }

  for (int i = 0; i < usable.Count(); ++i) {
    PhysicsNode& n = set.pNodes[i];
    if (usable[i] && n.fWeight > 0.0f) PullToward(n, n.vRest, kHairLift, false);
  }
  vPrevRotation = vRotation;
}

void CPlayPhysics::StepSkirtChains() {
  if (pOwner == nullptr) return;
  const ModelInstance* body = GetModelOf(aiBodyModel[BackHalf()]);
  if (body == nullptr) return;
  PhysicsChainSet& set = chainSet;
  const UsableNodes usable(set, Chains::kSkirt, body, nullptr);
  const PhysicsBackFrame back = GetBackFrame(*this, body);
  const PhysicsHipRings rings = GetHipRings(body);

  // The hips turned by more than 10 degrees since the last skirt step.
  const Float3 turn = Sub(avHipRing[1], rings.normal[0]);
  const float limit = 0.17453292f;
  const bool big_turn = turn.x > limit || turn.x < -limit || turn.y > limit || turn.y < -limit ||
                        turn.z > limit || turn.z < -limit;

  std::array<ListedRoot, kMaxListedRoots> listed{};
  int listed_count = 0;
  for (int i = 0; i < usable.Count(); ++i) {
    if (!usable[i]) continue;
    PhysicsNode& n = set.pNodes[i];
    Float3 b;
    if (!BonePoint(body, n.iBone, &b)) continue;
    if (n.iRoot != 0) {
      n.vPos = b;
      const float k = Length(Sub(n.vPos, n.vPrev));
      if (k > kRootListed && listed_count < kMaxListedRoots) {
        listed[listed_count++] = {n.iBone, k > kRootFast ? 1.0f : (kRootFast - k) / kRootListed};
      }
      continue;
    }
    if (n.fSimulate == 0.0f && n.fWeight != 0.0f) n.vPos = b;
    float follow = big_turn ? kTurnFollow : 0.0f;
    if (!big_turn) {
      for (int r = 0; r < listed_count; ++r) {
        if (listed[r].bone == n.iRootBone) {
          follow = listed[r].factor;
          break;
        }
      }
    }
    if (follow != 0.0f) n.vPos = Add(n.vPos, Scale(Sub(b, n.vPos), follow));
  }

  SolveLinks(set, usable);

  UpdateBodyPoints(*this, body);
  PhysicsSpheres spheres;
  BuildCollisionSpheres(*this, body, &spheres);
  for (int i = 0; i < usable.Count(); ++i) {
    PhysicsNode& n = set.pNodes[i];
    if (!usable[i] || !(n.fWeight > 0.0f)) continue;
    PushOutOfBodyCapsules(*this, n);
    PushOutOfSpheres(spheres, n);
  }

  for (int i = 0; i < usable.Count(); ++i) {
    if (usable[i]) PullTowardRest(set.pNodes[i], body, false);
  }
  vPrevRotation = vRotation;
  avHipRing[0] = back.dir;
  for (int r = 0; r < PhysicsHipRings::kCount; ++r) avHipRing[1 + r] = rings.normal[r];
}

void CPlayPhysics::StepCostumeChains() {
  if (pOwner == nullptr) return;
  const ModelInstance* body = GetModelOf(aiBodyModel[BackHalf()]);
  if (body == nullptr) return;
  PhysicsChainSet& set = chainSet;
  const UsableNodes usable(set, Chains::kCostume, body, nullptr);
  const PhysicsBackFrame back = GetBackFrame(*this, body);
  const PhysicsHipRings rings = GetHipRings(body);

  for (int i = 0; i < usable.Count(); ++i) {
    PhysicsNode& n = set.pNodes[i];
    Float3 b;
    if (!usable[i] || !BonePoint(body, n.iBone, &b)) continue;
    if (n.iRoot != 0 || (n.fSimulate == 0.0f && n.fWeight != 0.0f)) n.vPos = b;
  }
  if (PhysicsLargeTurn(*this)) {
    for (int i = 0; i < usable.Count(); ++i) {
      PhysicsNode& n = set.pNodes[i];
      Float3 b;
      if (usable[i] && n.iRoot == 0 && BonePoint(body, n.iBone, &b)) n.vPos = b;
    }
  }

  SolveLinks(set, usable);

  UpdateBodyPoints(*this, body);
  const PhysicsBustSpheres bust = GetBustSpheres(*this, back.dir, false);
  PhysicsSpheres spheres;
  BuildCollisionSpheres(*this, body, &spheres);
  // The head sphere sits where the hair routine has it.
  Matrix44 head;
  const bool has_head = GetHeadFrame(*this, body, &head);
  const Float3 head_centre = has_head ? HeadSphereCentre(head) : Float3{0.0f, 0.0f, 0.0f};
  const float head_radius = CostumeBlockFloat(kHeadRadiusOffset);
  for (int i = 0; i < usable.Count(); ++i) {
    PhysicsNode& n = set.pNodes[i];
    if (!usable[i] || !(n.fWeight > 0.0f)) continue;
    if (has_head) PushOutOfSphere(n, head_centre, head_radius, 1.0f);
    PushOutOfBustSpheres(bust, n);
    PushOutOfBodyCapsules(*this, n);
    PushOutOfSpheres(spheres, n);
    if (n.iKind == kSheetKind && n.iSlot >= 0 && n.iSlot < PhysicsHipRings::kCount) {
      PushOutOfPlane(n, rings.point[n.iSlot], rings.normal[n.iSlot], kSheetPlaneDistance, 1.0f);
    }
  }

  for (int i = 0; i < usable.Count(); ++i) {
    if (usable[i]) PullTowardRest(set.pNodes[i], body, set.pNodes[i].iKind == kSteadyLiftKind);
  }
  vPrevRotation = vRotation;
}

namespace {

// The chains' bones written to the front half's body, only while the
// owner still draws that body.
void WriteFrontBodyChains(const CPlayPhysics& physics, Chains chains) {
  if (physics.pOwner == nullptr) return;
  const int front = physics.aiBodyModel[physics.iFrontHalf & 1];
  if (physics.CurrentBodyModel() != front) return;
  if (ModelInstance* body = physics.GetModelOf(front)) WriteChainBones(physics.chainSet, chains, body);
}

}  // namespace

void CPlayPhysics::ApplySkirtChains(int) { WriteFrontBodyChains(*this, Chains::kSkirt); }

void CPlayPhysics::ApplyCostumeChains(int) { WriteFrontBodyChains(*this, Chains::kCostume); }

void CPlayPhysics::ApplyHairChains(int) {
  if (pOwner == nullptr) return;
  const int half = iFrontHalf & 1;
  if (CurrentHairModel() != aiHairModel[half]) return;
  const ModelInstance* body = GetModelOf(aiBodyModel[half]);
  ModelInstance* hair = GetModelOf(aiHairModel[half]);
  Matrix44 head, inverse;
  if (body == nullptr || hair == nullptr || !GetHeadFrame(*this, body, &head)) return;
  if (InvertMatrix(&inverse, &head) == nullptr) return;
  const int count = PhysicsNodeCount(chainSet);
  for (int i = 0; i < count; ++i) {
    const PhysicsNode& n = chainSet.pNodes[i];
    if (n.iKind != kHairKind || n.iRoot != 0 || n.iBone <= 0 || n.iParent == -1) continue;
    if (n.iParent < 0 || n.iParent >= count || !PhysicsBoneInModel(hair, n.iBone)) continue;
    Matrix44 m;
    SetIdentityMatrix(&m);
    m.r[3] = ToPoint(TransformPoint3(inverse, n.vPos));
    hair->SetSkinMatrix(n.iBone, m);
  }
}
