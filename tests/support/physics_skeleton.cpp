/*
 * Keeps the skeleton as one constant table and derives the rest from it: the lookup searches the
 * table by name, and the model plan copies it bone by bone, turning parent names into indices. A
 * bone's place in the table is thus its index in the model too.
 */
#include "support/physics_skeleton.h"

namespace qv::test {

// Built on the first call and shared by all later ones. Inserting or moving a row renumbers the
// bones after it; parents stand before their children.
const std::vector<PhysicsBone>& PhysicsSkeletonBones() {
  static const std::vector<PhysicsBone> bones = {
      {"root", nullptr, {0, 0, 0}},
      {"hips", "root", {0, 100, 0}},
      {"thorax", "hips", {0, 30, 0}},
      {"neck", "thorax", {0, 30, 0}},
      {"head", "neck", {0, 10, 0}},
      {"lback", "thorax", {0, 10, -10}},
      {"shoulder_R", "thorax", {-15, 25, 0}},
      {"elbow_R", "shoulder_R", {-25, 0, 0}},
      {"hand_R", "elbow_R", {-25, 0, 0}},
      {"shoulder_L", "thorax", {15, 25, 0}},
      {"elbow_L", "shoulder_L", {25, 0, 0}},
      {"hand_L", "elbow_L", {25, 0, 0}},
      {"groin_R", "hips", {-10, -5, 0}},
      {"knee_R", "groin_R", {0, -45, 0}},
      {"ankle_R", "knee_R", {0, -45, 0}},
      {"groin_L", "hips", {10, -5, 0}},
      {"knee_L", "groin_L", {0, -45, 0}},
      {"ankle_L", "knee_L", {0, -45, 0}},
      {"skirtA_00", "hips", {0, -5, 20}},
      {"skirtA_01", "skirtA_00", {0, -10, 2}},
      {"skirtA_02", "skirtA_01", {0, -10, 2}},
      {"skirtB_00", "hips", {20, -5, 0}},
      {"skirtB_01", "skirtB_00", {2, -10, 0}},
      {"skirtB_02", "skirtB_01", {2, -10, 0}},
      {"bust_R", "thorax", {-8, 10, 10}},
      {"bust_L", "thorax", {8, 10, 10}},
      {"hair_00", "head", {0, 10, -8}},
      {"hair_01", "hair_00", {0, -10, -2}},
      {"hair_02", "hair_01", {0, -10, -2}},
      {"cape_00", "thorax", {0, 20, -20}},
      {"cape_01", "cape_00", {0, -15, -2}},
      {"cape_02", "cape_01", {0, -15, -2}},
  };
  return bones;
}

// Names must match exactly, including case.
int PhysicsSkeletonBone(const std::string& name) {
  const auto& bones = PhysicsSkeletonBones();
  for (size_t i = 0; i < bones.size(); ++i) {
    if (name == bones[i].name) return static_cast<int>(i);
  }
  return -1;
}

RmdPlan PhysicsSkeletonPlan() {
  RmdPlan plan = SkinnedBoxPlan();
  // The box's own bones have to go first, or every index taken from the table would be off by
  // their number.
  plan.bones.clear();
  for (const PhysicsBone& b : PhysicsSkeletonBones()) {
    RmdBonePlan bone;
    bone.name = b.name;
    for (int i = 0; i < 3; ++i) bone.offset[i] = b.offset[i];
    // The null test keeps a null pointer from being made into a std::string. By the table,
    // "shoulder_L" gets parent 2 and "elbow_L" gets 9.
    bone.parent = b.parent != nullptr ? PhysicsSkeletonBone(b.parent) : -1;
    plan.bones.push_back(bone);
  }
  return plan;
}

}  // namespace qv::test
