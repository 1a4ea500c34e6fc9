/*
 * Makes flat models by stamping out a one-quad template: each quad gets its own copy of the
 * vertices, material and mesh, moved and scaled into place. The skinned variant starts from that
 * result and then gives each quad a palette of its own.
 */
#include "support/quad_model_writer.h"

#include <algorithm>

namespace qv::test {

RmdPlan UiQuadsPlan(const std::vector<UiQuadAt>& quads, const std::vector<UiQuadBone>& bones) {
  const RmdPlan one = TexturedQuadPlan();
  RmdPlan p = one;
  p.vertices.clear();
  p.indices.clear();
  p.ranges.clear();
  p.meshes.clear();
  p.materials.clear();
  // The bounds start at the origin and so always include it: a lone quad from x 5 to 7 gives a box
  // from 0 to 7.
  float lo[2] = {0, 0}, hi[2] = {0, 0};
  int32_t slots = 1;
  for (size_t i = 0; i < quads.size(); ++i) {
    const UiQuadAt& q = quads[i];
    const auto base = static_cast<uint32_t>(p.vertices.size());
    for (RmdVertexPlan v : one.vertices) {
      // The template's corners are taken to lie at -1 and 1, as the mesh box below assumes: centre
      // 10 and half 4 span 6 to 14.
      v.position[0] = q.centre.x + v.position[0] * q.half.x;
      v.position[1] = q.centre.y + v.position[1] * q.half.y;
      p.vertices.push_back(v);
    }
    // The template's indices count from its own first vertex, so each copy is shifted by the
    // vertices already there.
    for (uint32_t index : one.indices) p.indices.push_back(base + index);
    p.ranges.push_back({2, static_cast<uint32_t>(2 * i)});
    RmdMaterialPlan material = one.materials[0];
    material.name = q.material;
    material.bindings[0].slot = q.slot;
    p.materials.push_back(material);
    // The table must reach the highest slot used: quads on slots 0 and 6 need seven entries.
    slots = std::max(slots, q.slot + 1);
    RmdMeshPlan mesh = one.meshes[0];
    mesh.box_min[0] = q.centre.x - q.half.x;
    mesh.box_max[0] = q.centre.x + q.half.x;
    mesh.box_min[1] = q.centre.y - q.half.y;
    mesh.box_max[1] = q.centre.y + q.half.y;
    // The low bits carry the quad's number, which must stay below 0x1000 or one kind of word would
    // run into the next.
    mesh.words = {static_cast<uint16_t>(0x2000 + i), static_cast<uint16_t>(0x3000 + i)};
    p.meshes.push_back(mesh);
    lo[0] = std::min(lo[0], mesh.box_min[0]);
    lo[1] = std::min(lo[1], mesh.box_min[1]);
    hi[0] = std::max(hi[0], mesh.box_max[0]);
    hi[1] = std::max(hi[1], mesh.box_max[1]);
  }
  p.texture_slots.assign(static_cast<size_t>(slots), 0);
  p.box_min[0] = lo[0];
  p.box_min[1] = lo[1];
  p.box_max[0] = hi[0];
  p.box_max[1] = hi[1];
  SkinQuadPlan(&p, false);
  RmdBonePlan root;
  root.name = "j_root";
  p.bones.push_back(root);
  for (const UiQuadBone& b : bones) {
    RmdBonePlan bone;
    bone.name = b.name;
    bone.offset[0] = b.at.x;
    bone.offset[1] = b.at.y;
    p.bones.push_back(bone);
  }
  return p;
}

// Needs at least one entry in quad_bones for each quad, as they are read by the same index.
RmdPlan UiSkinnedQuadsPlan(const std::vector<UiQuadAt>& quads, const std::vector<int32_t>& quad_bones,
                           const std::vector<UiQuadBone>& bones) {
  RmdPlan p = UiQuadsPlan(quads, bones);
  p.palettes.clear();
  for (size_t i = 0; i < quads.size(); ++i) {
    RmdPalettePlan palette;
    palette.count = 1;
    palette.bones = {quad_bones[i]};
    p.palettes.push_back(palette);
    for (uint16_t& word : p.meshes[i].words) {
      // A word of 0x4000 selects palette 0; adding i points mesh i at the palette just pushed for
      // it.
      if (word == 0x4000) word = static_cast<uint16_t>(0x4000 + i);
    }
  }
  return p;
}

}  // namespace qv::test
