#pragma once
// A body model for the secondary-motion physics: the skinned box's meshes
// over a standing skeleton with the trunk, limb, back, skirt, bust, hair
// and costume bones the physics looks up by name. Bone 0 is "root"; every
// other bone's offset is relative to its parent. Rest pose (model space):
// hips at (0, 100, 0), thorax 30 above, neck 30 above that, head 10 above,
// skirt rows hanging from the hips, the bust in front of the thorax, one
// hair chain behind the head and one costume chain behind the thorax.
#include <string>
#include <vector>

#include "support/rmd_writer.h"

namespace qv::test {

struct PhysicsBone {
  const char* name;
  const char* parent;  // null for the root
  float offset[3];
};

// The bones in model order.
const std::vector<PhysicsBone>& PhysicsSkeletonBones();
// The index of a bone of PhysicsSkeletonBones, -1 when absent.
int PhysicsSkeletonBone(const std::string& name);
RmdPlan PhysicsSkeletonPlan();

}  // namespace qv::test
