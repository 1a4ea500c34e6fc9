// The physics parameter records and the skeletons they act on.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "support/chara_package_writer.h"
#include "support/name_key.h"

namespace qv::test {

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the value's bytes as they lie in memory, so the argument's type decides the field's
// width. It never grows the buffer: the caller must already have sized it past at + sizeof value.
template <typename T>
void PutAt(Bytes* out, size_t at, T value) {
  std::memcpy(out->data() + at, &value, sizeof value);
}

// Only shortens: a cut at or past the end changes nothing. The builders call it last, so a cut
// file still declares the size it had before.
void CutTo(Bytes* bytes, std::optional<size_t> cut) {
  if (cut && *cut < bytes->size()) bytes->resize(*cut);
}

// The parent is looked up among the bones added so far, so a parent has to be added before its
// children. Leaving a bone out does not leave out those below it; they are still added, with
// whatever PlanBone answers for the absent name.
void AddBone(RmdPlan* p, const std::vector<std::string>& left_out, const std::string& name, float x, float y,
             float z, const std::string& parent) {
  if (std::find(left_out.begin(), left_out.end(), name) != left_out.end()) return;
  p->bones.push_back({name, {x, y, z}, PlanBone(*p, parent)});
}

}  // namespace

Bytes BuildPhysicsCosEntry(const PhysicsCosPlan& plan) {
  Bytes out(kPhysicsCosHeadBytes + 32 * plan.entries.size(), 0);
  PutAt(&out, 0x010, plan.skirt_mode);
  for (size_t i = 0; i < plan.radii.size(); ++i) PutAt(&out, 0x014 + 4 * i, plan.radii[i]);
  // All 32 slots are written: those past the plan's list take the defaults of PhysicsSpherePlan,
  // not the zero fill, and spheres beyond 32 are dropped. Slot 31 starts at 0x82c and ends at
  // 0x84c, just where the size word follows.
  for (size_t i = 0; i < 32; ++i) {
    const PhysicsSpherePlan s = i < plan.spheres.size() ? plan.spheres[i] : PhysicsSpherePlan{};
    const size_t at = 0x44c + 32 * i;
    PutAt(&out, at + 0, s.bone_a);
    PutAt(&out, at + 4, s.bone_b);
    PutAt(&out, at + 8, s.fraction);
    PutAt(&out, at + 12, s.radius);
    PutAt(&out, at + 16, s.offset_bone);
    PutAt(&out, at + 20, s.offset_z);
    PutAt(&out, at + 24, s.offset_y);
    PutAt(&out, at + 28, s.offset_x);
  }
  // The size counts bytes, not entries: three entries give 96. A declared size replaces only this
  // word, and the entries below are written in full all the same.
  PutAt(&out, 0x84c, plan.declared_bytes.value_or(static_cast<int32_t>(32 * plan.entries.size())));
  for (size_t i = 0; i < plan.entries.size(); ++i) {
    const PhysicsCostumeEntryPlan& e = plan.entries[i];
    const size_t at = kPhysicsCosHeadBytes + 32 * i;
    PutAt(&out, at + 0, e.kind);
    PutAt(&out, at + 4, e.chain);
    PutAt(&out, at + 8, e.index);
    PutAt(&out, at + 12, e.bone);
    PutAt(&out, at + 16, e.damping);
    PutAt(&out, at + 20, e.stiffness);
    PutAt(&out, at + 24, e.lift);
    PutAt(&out, at + 28, e.simulate);
  }
  CutTo(&out, plan.cut_to);
  return out;
}

Bytes BuildPhysicsHairEntry(const PhysicsHairPlan& plan) {
  Bytes out(kPhysicsHairHeadBytes + 32 * plan.entries.size(), 0);
  for (size_t i = 0; i < 6; ++i) PutAt(&out, 4 * i, plan.header[i]);
  // This has to come after the header loop: the loop fills offsets 0 to 20 in steps of 4, and the
  // size then replaces header[4] at offset 16.
  PutAt(&out, 16, plan.declared_bytes.value_or(static_cast<int32_t>(32 * plan.entries.size())));
  for (size_t i = 0; i < plan.entries.size(); ++i) {
    const PhysicsHairEntryPlan& e = plan.entries[i];
    const size_t at = kPhysicsHairHeadBytes + 32 * i;
    PutAt(&out, at + 0, e.chain);
    PutAt(&out, at + 4, e.index);
    // The plan gives this bone by name and the record holds its hash, whereas the costume entries
    // store their bone value as the plan has it.
    PutAt(&out, at + 8, NameKey(e.bone));
    PutAt(&out, at + 12, e.shape_group);
    PutAt(&out, at + 16, e.damping);
    PutAt(&out, at + 20, e.stiffness);
    // Offset 24 is passed over, so that word stays zero in each entry.
    PutAt(&out, at + 28, e.simulate);
  }
  CutTo(&out, plan.cut_to);
  return out;
}

// A record of fixed size with no entries after it. The first 16 bytes stay zero; the minimum takes
// offsets 24 to 35 and the maximum 36 to 47, one axis after another.
Bytes BuildPhysicsBustEntry(const PhysicsBustPlan& plan) {
  Bytes out(kPhysicsBustBytes, 0);
  PutAt(&out, 16, plan.spring);
  PutAt(&out, 20, plan.damping);
  for (size_t i = 0; i < 3; ++i) {
    PutAt(&out, 24 + 4 * i, plan.min[i]);
    PutAt(&out, 36 + 4 * i, plan.max[i]);
  }
  // Side 1 is stored ahead of side 0.
  PutAt(&out, 48, NameKey(plan.side1_bone));
  PutAt(&out, 52, NameKey(plan.side0_bone));
  CutTo(&out, plan.cut_to);
  return out;
}

// Adds the bones from the trunk outwards, so that each parent is in the plan before a child asks
// for it. The skirt rows and the extra chains come last and can therefore hang from body bones.
RmdPlan PhysicsSkeletonRmdPlan(const PhysicsSkeletonPlan& plan) {
  RmdPlan p = TexturedQuadPlan();
  const auto& out = plan.left_out;
  AddBone(&p, out, "root", 0, 0.5f, 0, "");
  AddBone(&p, out, "hips", 0, 10, 0, "root");
  AddBone(&p, out, "thorax", 0, 5, 0, "hips");
  AddBone(&p, out, "neck", 0, 5, 0, "thorax");
  AddBone(&p, out, "head", 0, 3, 0, "neck");
  AddBone(&p, out, "lback", 0, 2, -2, "hips");
  for (int side = 0; side < 2; ++side) {
    // Side 0 is the right, at negative x; the factor mirrors the offsets that lead away from the
    // middle.
    const float s = side == 0 ? -1.0f : 1.0f;
    const std::string k = side == 0 ? "_R" : "_L";
    AddBone(&p, out, "shoulder" + k, 3 * s, 4, 0, "thorax");
    AddBone(&p, out, "elbow" + k, 3 * s, 0, 0, "shoulder" + k);
    AddBone(&p, out, "hand" + k, 3 * s, 0, 0, "elbow" + k);
    AddBone(&p, out, "groin" + k, s, -1, 0, "hips");
    AddBone(&p, out, "knee" + k, 0, -5, 0, "groin" + k);
    AddBone(&p, out, "ankle" + k, 0, -5, 0, "knee" + k);
    AddBone(&p, out, "bust" + k, s, 1, 2, "thorax");
  }
  for (int r = 0; r < plan.skirt_rows; ++r) {
    const std::string row = std::string("skirt") + static_cast<char>('A' + r);
    // Spreads the rows evenly around the hips on a circle of radius 3: with four rows, row 1
    // stands at a quarter turn, x about 0 and z about 3.
    const float angle = 6.2831853f * static_cast<float>(r) / static_cast<float>(std::max(plan.skirt_rows, 1));
    AddBone(&p, out, row + "_00", 3 * std::cos(angle), -1, 3 * std::sin(angle), "hips");
    AddBone(&p, out, row + "_01", 0, -2, 0, row + "_00");
    AddBone(&p, out, row + "_02", 0, -2, 0, row + "_01");
  }
  for (const PhysicsChainBonesPlan& chain : plan.chains) {
    std::string parent = chain.parent;
    for (int i = 0; i < chain.length; ++i) {
      // Pads the number to two digits, so a chain "cape" of length 3 gives "cape_00" to "cape_02",
      // and bone 10 would end in "_10".
      const std::string name = chain.prefix + (i < 10 ? "_0" : "_") + std::to_string(i);
      AddBone(&p, out, name, 0, i == 0 ? -1.0f : -2.0f, i == 0 ? -2.0f : 0.0f, parent);
      // Each bone hangs from the one before it; only the first uses the chain's own parent.
      parent = name;
    }
  }
  SkinQuadPlan(&p, true);
  return p;
}

// Builds hair alone, one chain for each length. Chains start from parent 0, which is "hair_root"
// only as long as the base plan brings no bones of its own. A length of 0 adds no bones but still
// uses up its chain number.
RmdPlan PhysicsHairRmdPlan(const std::vector<int>& lengths) {
  RmdPlan p = TexturedQuadPlan();
  p.bones.push_back({"hair_root", {0, 0, 0}, -1});
  for (size_t c = 0; c < lengths.size(); ++c) {
    int32_t parent = 0;
    for (int i = 0; i < lengths[c]; ++i) {
      // Sets the chains one unit apart: three of them start at x -1.5, -0.5 and 0.5. Only a
      // chain's first bone takes this x, as the later ones hang straight below it.
      const float x = static_cast<float>(c) - 0.5f * static_cast<float>(lengths.size());
      p.bones.push_back({"hair" + std::to_string(c) + "_" + std::to_string(i),
                         {i == 0 ? x : 0.0f, i == 0 ? 1.0f : -1.0f, i == 0 ? -1.0f : 0.0f},
                         parent});
      parent = static_cast<int32_t>(p.bones.size()) - 1;
    }
  }
  SkinQuadPlan(&p, true);
  return p;
}

}  // namespace qv::test
