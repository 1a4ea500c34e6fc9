#pragma once
// Field packages made from scratch: the models of a stage's scenery by
// name (the model writer's quads, each with a plain texture of one colour),
// their touch chunks and ground grids (the touch-chunk writer's) as raw
// data entries named "<base>_W", "_R", "_G" and "<base>_I", and any other
// raw entries later readers take from the package ("FILTER", "data",
// "maptex", "mapbin"). The field objects' models, their textures under
// names of their own ("<name>_b2", "_e0", "_d"), material animations
// ("<name>_in", "_loop", "_out"), motions by name, and their chunks
// ("<name>_w", "_wc") and grids ("<name>_i", "_ic") are made the same way.
// One packed asset file whose entries are found by name.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/cat_writer.h"
#include "support/rmd_writer.h"
#include "support/touch_chunk_writer.h"

namespace qv::test {

struct FieldModelPlan {
  std::string name;  // empty: the entry carries no name
  RmdPlan model = TexturedQuadPlan();
  uint32_t colour = 0xFFFFFFFFu;  // its texture's colour, 0xAARRGGBB
  bool texture = true;            // false: no texture entry of its name
  bool model_bytes = true;        // false: the entry's bytes build no model
};

struct FieldPackagePlan {
  std::vector<FieldModelPlan> models;
  std::vector<std::pair<std::string, TouchChunkPlan>> chunks;
  std::vector<std::pair<std::string, GroundGridPlan>> grids;
  std::vector<CatEntry> raw;
  // Textures of one colour under names of their own (0xAARRGGBB).
  std::vector<std::pair<std::string, uint32_t>> textures;
  // Textures (type 1) given as whole texture packs, after those above.
  std::vector<CatEntry> texture_packs;
  // Material animations (type 6), BuildMatAnim of support/rmd_writer.h.
  std::vector<CatEntry> mat_anims;
  // Motions (type 2) by name, support/rmo_writer.h.
  std::vector<CatEntry> motions;
};

std::vector<uint8_t> BuildFieldPackage(const FieldPackagePlan& plan);

// A square of half size `half` in the x-z plane at height y, facing up,
// textured like TexturedQuadPlan.
RmdPlan FlatSquarePlan(float half, float y = 0.0f);
// A 2 x 2 quad facing +z like TexturedQuadPlan, at depth z.
RmdPlan QuadAtDepthPlan(float half, float z);

}  // namespace qv::test
