/*
 * Sorts a plan's models, textures, motions, material animations and raw data into typed groups and
 * packs them as one archive with names. The two quad makers reshape a scaled quad, moving its
 * vertices and its boxes together so that the bounds still fit; their plans can serve as a
 * package's models.
 */
#include "support/field_package_writer.h"

#include "support/image_files.h"

namespace qv::test {

namespace {

std::vector<uint8_t> PlainTexture(uint32_t argb) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 4; ++i) {
    // The colour comes as 0xAARRGGBB but the pixels go out as R, G, B, A: 0x80FF2010 becomes FF 20
    // 10 80.
    rgba.push_back(static_cast<uint8_t>(argb >> 16));
    rgba.push_back(static_cast<uint8_t>(argb >> 8));
    rgba.push_back(static_cast<uint8_t>(argb));
    rgba.push_back(static_cast<uint8_t>(argb >> 24));
  }
  return MakeTexturePack({MakePng(2, 2, rgba)});
}

}  // namespace

std::vector<uint8_t> BuildFieldPackage(const FieldPackagePlan& plan) {
  CatGroup models{0, {}, true};
  CatGroup textures{1, {}, true};
  CatGroup data{9, {}, true};
  CatGroup anims{6, {}, true};
  CatGroup motions{2, {}, true};
  for (const FieldModelPlan& m : plan.models) {
    std::vector<uint8_t> bytes = m.model_bytes ? BuildRmd(m.model) : std::vector<uint8_t>(64, 0xEE);
    models.entries.push_back(CatEntry::Bytes(m.name, std::move(bytes)));
    // The texture is tied to its model by the shared name alone, so a nameless model gets none.
    if (m.texture && !m.name.empty())
      textures.entries.push_back(CatEntry::Bytes(m.name, PlainTexture(m.colour)));
  }
  for (const auto& [name, chunk] : plan.chunks)
    data.entries.push_back(CatEntry::Bytes(name, BuildTouchChunk(chunk)));
  for (const auto& [name, grid] : plan.grids)
    data.entries.push_back(CatEntry::Bytes(name, BuildGroundGrid(grid)));
  // Repeated names are not merged: raw entries follow the chunks and grids, even under a name
  // already used.
  for (const CatEntry& e : plan.raw) data.entries.push_back(e);
  for (const auto& [name, colour] : plan.textures)
    textures.entries.push_back(CatEntry::Bytes(name, PlainTexture(colour)));
  for (const CatEntry& e : plan.texture_packs) textures.entries.push_back(e);
  for (const CatEntry& e : plan.mat_anims) anims.entries.push_back(e);
  for (const CatEntry& e : plan.motions) motions.entries.push_back(e);
  CatPlan cat;
  for (CatGroup* g : {&models, &textures, &motions, &anims, &data}) {
    // An empty group is left out, so a plan without motions yields no type 2 group.
    if (!g->entries.empty()) cat.groups.push_back(*g);
  }
  cat.names.present = true;
  return BuildCat(cat).bytes;
}

RmdPlan FlatSquarePlan(float half, float y) {
  RmdPlan p = ScaledQuadPlan(half, half);
  // (x, v, 0) -> (x, y, -v): the quad laid down, its normal turned up.
  for (RmdVertexPlan& v : p.vertices) {
    // Kept before y is overwritten, because z needs the old value.
    const float up = v.position[1];
    v.position[1] = y;
    v.position[2] = -up;
    v.normal[0] = 0.0f;
    v.normal[1] = 1.0f;
    v.normal[2] = 0.0f;
  }
  for (float* box : {p.box_min, p.box_max, p.meshes[0].box_min, p.meshes[0].box_max}) {
    // The boxes take the same turn: y running from -2 to 2 becomes z from 2 to -2, which the swap
    // below puts right.
    const float up = box[1];
    box[1] = y;
    box[2] = -up;
  }
  // The boxes' z ran min to max before the turn: keep min below max.
  for (auto [lo, hi] :
       {std::pair{p.box_min, p.box_max}, std::pair{p.meshes[0].box_min, p.meshes[0].box_max}}) {
    if (lo[2] > hi[2]) std::swap(lo[2], hi[2]);
  }
  return p;
}

RmdPlan QuadAtDepthPlan(float half, float z) {
  RmdPlan p = ScaledQuadPlan(half, half);
  for (RmdVertexPlan& v : p.vertices) v.position[2] = z;
  // Minimum and maximum get the same z, so the box has no depth, like the quad.
  for (float* box : {p.box_min, p.box_max, p.meshes[0].box_min, p.meshes[0].box_max}) box[2] = z;
  return p;
}

}  // namespace qv::test
