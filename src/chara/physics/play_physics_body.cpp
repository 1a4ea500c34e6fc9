/*
 * Reads the posed body model's bone matrices and turns them into the points, frames, spheres and
 * capsules that chain nodes collide with, then pushes nodes out of them. UpdateBodyPoints stores
 * the trunk, arm and leg points in the chain set and PushOutOfBodyCapsules reads them back, so the
 * update has to run first in a step. The spheres and frames are instead returned to the caller and
 * kept nowhere. Every bone matrix is fetched through one range check, so a missing bone ends as
 * null, false or zeros, not as a read outside the model.
 */
#include "chara/physics/play_physics_body.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cast/model_instance.h"
#include "chara/character/character.h"
#include "chara/data/chara_records.h"
#include "chara/physics/play_physics_primitives.h"

using namespace physics_math;

namespace {

constexpr float kBackReach = -10.0f;
constexpr float kHipRingFirst = 3.0f;
constexpr float kHipRingStep = 0.5f;
constexpr float kHipRingAxis = 20.0f;
constexpr float kOffsetReach = 10.0f;
constexpr float kHeadCentreHeight = 15.0f;
constexpr float kBustForward = -2.5f;
constexpr float kLargeTurn = 0.17453292f;  // 10 degrees

// Where a capsule end is read: the trunk, arm or leg points.
enum PointGroup { kTrunk, kArm, kLeg };
struct CapsuleEnd {
  PointGroup group;
  int index;
};
// radiusOffset is a byte offset into the costume block, not a radius. The entry {kTrunk, 2},
// {kLeg, 0}, 0x040 runs from the hips to the right groin with the float stored at 0x040.
struct BodyCapsule {
  CapsuleEnd from, to;
  int radiusOffset;
};
// Trunk: neck, thorax, hips, head; arms and legs: right then left.
constexpr BodyCapsule kBodyCapsules[12] = {
    {{kTrunk, 0}, {kTrunk, 1}, 0x018}, {{kTrunk, 1}, {kTrunk, 2}, 0x01c}, {{kArm, 0}, {kArm, 1}, 0x02c},
    {{kArm, 1}, {kArm, 2}, 0x030},     {{kArm, 3}, {kArm, 4}, 0x024},     {{kArm, 4}, {kArm, 5}, 0x028},
    {{kTrunk, 2}, {kLeg, 0}, 0x040},   {{kTrunk, 2}, {kLeg, 3}, 0x034},   {{kLeg, 0}, {kLeg, 1}, 0x044},
    {{kLeg, 3}, {kLeg, 4}, 0x038},     {{kLeg, 1}, {kLeg, 2}, 0x048},     {{kLeg, 4}, {kLeg, 5}, 0x03c},
};

const Float3& EndPoint(const PhysicsChainSet& set, const CapsuleEnd& end) {
  switch (end.group) {
    case kTrunk:
      return set.avTrunkPoint[end.index];
    case kArm:
      return set.avArmPoint[end.index];
    case kLeg:
      break;
  }
  return set.avLegPoint[end.index];
}

const Matrix44* NamedBoneMatrix(const ModelInstance* model, const char* name) {
  return model != nullptr ? PhysicsBoneMatrix(model, model->FindBone(name)) : nullptr;
}

// The unit direction of `local` of m from m's origin.
Float3 AxisOf(const Matrix44& m, const Float3& local) {
  // Subtracting the origin cancels the translation and Unit removes the length, so only the
  // direction of `local` matters.
  return Unit(Sub(TransformPoint3(m, local), Translation(m)));
}

}  // namespace

bool PhysicsBoneInModel(const ModelInstance* model, int bone) {
  return model != nullptr && bone >= 0 && bone < model->GetBoneCount();
}

const Matrix44* PhysicsBoneMatrix(const ModelInstance* model, int bone) {
  return PhysicsBoneInModel(model, bone) ? model->GetBoneMatrix(bone) : nullptr;
}

int PhysicsNodeCount(const PhysicsChainSet& set) {
  // Clamping keeps loops over the nodes inside the pool even if the stored count is negative or
  // too large.
  return set.pNodes != nullptr ? std::clamp(set.iNodeCount, 0, CPlayPhysics::kMaxNodes) : 0;
}

int PhysicsLinkCount(const PhysicsChainSet& set) {
  return set.pLinks != nullptr ? std::clamp(set.iLinkCount, 0, CPlayPhysics::kMaxLinks) : 0;
}

bool PhysicsLinkNodes(PhysicsChainSet& set, const PhysicsLink& link, PhysicsNode** a, PhysicsNode** b) {
  const int count = PhysicsNodeCount(set);
  // Both indices are checked before either output is written, so on false the caller's pointers
  // are unchanged.
  if (link.iNodeA < 0 || link.iNodeA >= count || link.iNodeB < 0 || link.iNodeB >= count) return false;
  *a = &set.pNodes[link.iNodeA];
  *b = &set.pNodes[link.iNodeB];
  return true;
}

Float3 GetBodyPoint(const CPlayPhysics& physics, const ModelInstance* body, int bone) {
  const Matrix44* m = PhysicsBoneMatrix(body, bone);
  if (m == nullptr) return {0.0f, 0.0f, 0.0f};
  Float3 p = Translation(*m);
  // Only the translation is added; world rotation and scale do not reach these points. A missing
  // bone has already returned, so it stays at zero even with the flag set.
  if (physics.bUseWorldTranslation == 1) p = Add(p, Translation(physics.mWorld));
  return p;
}

void UpdateBodyPoints(CPlayPhysics& physics, const ModelInstance* body) {
  PhysicsChainSet& set = physics.chainSet;
  for (int i = 0; i < 4; ++i) set.avTrunkPoint[i] = GetBodyPoint(physics, body, set.aiTrunkBone[i]);
  for (int i = 0; i < 6; ++i) {
    set.avArmPoint[i] = GetBodyPoint(physics, body, set.aiArmBone[i]);
    set.avLegPoint[i] = GetBodyPoint(physics, body, set.aiLegBone[i]);
  }
}

PhysicsBackFrame GetBackFrame(const CPlayPhysics& physics, const ModelInstance* body) {
  PhysicsBackFrame frame{};
  const Matrix44* m = NamedBoneMatrix(body, "lback");
  if (m == nullptr) return frame;
  Matrix44 through;
  // The bone matrix comes first, then the world. Unlike GetBodyPoint and GetHeadFrame, this takes
  // the whole world matrix whatever the two bUseWorld flags say.
  MultiplyMatrices(&through, m, &physics.mWorld);
  const Float3 p0 = Translation(through);
  frame.point = TransformPoint3(through, {0.0f, 0.0f, kBackReach});
  frame.dir = Unit(Sub(frame.point, p0));
  return frame;
}

PhysicsHipRings GetHipRings(const ModelInstance* body) {
  PhysicsHipRings rings{};
  const Matrix44* m = NamedBoneMatrix(body, "hips");
  if (m == nullptr) return rings;
  for (int i = 0; i < PhysicsHipRings::kCount; ++i) {
    const float x = kHipRingFirst + kHipRingStep * static_cast<float>(i);
    rings.point[i] = TransformPoint3(*m, {0.0f, 0.0f, x});
    // x is positive and the result is a unit vector, so the factor does not change the direction:
    // all five rings share one normal, apart from rounding.
    rings.normal[i] = AxisOf(*m, {0.0f, 0.0f, kHipRingAxis * x});
  }
  return rings;
}

bool GetCollisionSphere(const ModelInstance* body, const PhysicsSphereRecord& record, Float3* centre,
                        float* radius) {
  // A record naming a bone the body lacks is as good as unused.
  const Matrix44* a = PhysicsBoneMatrix(body, record.iBoneA);
  // An iBoneA of -1 fails the range check too, so unused records leave here.
  if (a == nullptr) return false;
  const Matrix44* b = nullptr;
  if (record.iBoneB != -1 && (b = PhysicsBoneMatrix(body, record.iBoneB)) == nullptr) return false;
  const Matrix44* o = nullptr;
  if (record.iOffsetBone != -1 && (o = PhysicsBoneMatrix(body, record.iOffsetBone)) == nullptr) return false;

  Float3 c = Translation(*a);
  // The fraction runs from bone A at 0 to bone B at 1 and is not clamped. With A at height 10, B
  // at 20 and a fraction of 0.25, the centre is at 12.5.
  if (b != nullptr) c = Add(c, Scale(Sub(Translation(*b), c), record.fFraction));
  if (o != nullptr) {
    const struct {
      float offset;
      Float3 axis;
    } axes[3] = {{record.fOffsetZ, {0.0f, 0.0f, kOffsetReach}},
                 {record.fOffsetY, {0.0f, kOffsetReach, 0.0f}},
                 {record.fOffsetX, {kOffsetReach, 0.0f, 0.0f}}};
    for (const auto& axis : axes) {
      // The reach of 10 only picks the direction; the distance moved is the offset itself, so an
      // offset of 2 moves the centre by 2 along that bone axis.
      if (axis.offset != 0.0f) c = Add(c, Scale(AxisOf(*o, axis.axis), axis.offset));
    }
  }
  *centre = c;
  *radius = record.fRadius;
  return true;
}

void BuildCollisionSpheres(const CPlayPhysics& physics, const ModelInstance* body, PhysicsSpheres* out) {
  out->count = 0;
  const int records = std::clamp(physics.chainSet.iSphereCount, 0, CPlayPhysics::kSphereRecords);
  for (int i = 0; i < records; ++i) {
    PhysicsSphereRecord record;
    if (!physics.GetSphereRecord(i, &record)) continue;
    // The sphere is written to the next free slot, which is kept only on success. If records 0 and
    // 2 are usable and 1 is not, they fill slots 0 and 1, so a slot number is not a record number.
    if (GetCollisionSphere(body, record, &out->centre[out->count], &out->radius[out->count])) ++out->count;
  }
}

void PushOutOfBodyCapsules(const CPlayPhysics& physics, PhysicsNode& node) {
  const PhysicsChainSet& set = physics.chainSet;
  for (const BodyCapsule& c : kBodyCapsules) {
    // The capsules are handled one after another, each starting from the node as the previous one
    // left it, so the table order can affect the result.
    PushOutOfCapsule(node, EndPoint(set, c.from), EndPoint(set, c.to),
                     physics.CostumeBlockFloat(c.radiusOffset), 1.0f);
  }
}

bool GetHeadFrame(const CPlayPhysics& physics, const ModelInstance* body, Matrix44* out) {
  const Matrix44* head = NamedBoneMatrix(body, "head");
  if (head == nullptr) return false;
  // Works on a copy, so the height change below does not alter the model's own bone matrix.
  Matrix44 m = *head;
  const CCharacter* owner = physics.pOwner;
  if (owner != nullptr && owner->bBodyScaled != 0 && owner->pBodyScaleItem != nullptr) {
    PartScaleItem item;
    std::memcpy(&item, owner->pBodyScaleItem, sizeof item);
    // The height is scaled by the mirror of the item's y scale around 1: a scale of 1.1 gives a
    // factor of 0.9, and 1 changes nothing.
    m.r[3].y *= 2.0f - item.fScale[1];
  }
  Matrix44 w = physics.mWorld;
  if (physics.bUseWorldRotation == 0) {
    Float4 scale;
    GetMatrixScale(&scale, &physics.mWorld);
    // MakeScalingMatrix overwrites w, so the translation is saved first and put back afterwards.
    const Float4 translation = w.r[3];
    MakeScalingMatrix(&w, &scale);
    w.r[3] = translation;
  }
  // This must follow the rotation case, which restores the translation; the two flags then work
  // independently.
  if (physics.bUseWorldTranslation == 0) w.r[3] = {0.0f, 0.0f, 0.0f, 1.0f};
  MultiplyMatrices(out, &m, &w);
  return true;
}

Float3 HeadSphereCentre(const Matrix44& head_frame) {
  return TransformPoint3(head_frame, {0.0f, kHeadCentreHeight, 0.0f});
}

PhysicsBustSpheres GetBustSpheres(const CPlayPhysics& physics, const Float3& back_dir, bool through_world) {
  PhysicsBustSpheres spheres{};
  const float diameter = physics.CostumeBlockFloat(CPlayPhysics::kBustDiameterOffset);
  spheres.present = diameter > 0.0f;
  spheres.radius = diameter / 2.0f;
  // The negative factor turns the back direction forwards: (0, 0, -1) gives an offset of (0, 0,
  // 2.5).
  const Float3 t = Scale(back_dir, kBustForward);
  for (int side = 0; side < 2; ++side) {
    Float3 c = Add(FromFloat4(physics.chainSet.bust[side].vPos), t);
    // The offset is already added here, so the world matrix rotates and scales it together with
    // the bust point.
    if (through_world) c = TransformPoint3(physics.mWorld, c);
    spheres.centre[side] = c;
  }
  return spheres;
}

void PushOutOfBustSpheres(const PhysicsBustSpheres& spheres, PhysicsNode& node) {
  // GetBustSpheres fills in the centres even when the diameter is 0 or less, so this flag is what
  // keeps such spheres from pushing.
  if (!spheres.present) return;
  for (const Float3& c : spheres.centre) PushOutOfSphere(node, c, spheres.radius, 1.0f);
}

// Compares x, y and z separately and ignores w; a difference of exactly the limit does not count.
// Going from 0.10 to 0.30 on one axis is 0.20, above 0.1745, and answers true. The previous
// rotation is only read here, so the caller has to store the new one.
bool PhysicsLargeTurn(const CPlayPhysics& physics) {
  const Float4& now = physics.vRotation;
  const Float4& before = physics.vPrevRotation;
  return std::fabs(now.x - before.x) > kLargeTurn || std::fabs(now.y - before.y) > kLargeTurn ||
         std::fabs(now.z - before.z) > kLargeTurn;
}
