#pragma once
// UI packages for multi-model widgets, made from scratch: under one layout
// name, models each with a texture set of solid-coloured images, and clips
// whose motions drive several named joints, each joint held at one
// translation and scale for the whole motion.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/cat_writer.h"
#include "support/quad_model_writer.h"
#include "support/rmd_writer.h"

namespace qv::test {

struct UiRigJoint {
  uint32_t name_hash = 0;  // the bone it drives, by name hash
  float x = 0, y = 0, z = 0;
  float scale_x = 1, scale_y = 1, scale_z = 1;
};

struct UiRigClip {
  int16_t motion_frames = 0;  // 0: no motion for this clip
  std::vector<UiRigJoint> joints;
  float mat_anim_frames = 0;  // 0: no material animation
  bool mat_anim_loops = false;
};

struct UiRigModel {
  RmdPlan model;
  // One 2 x 2 image of each RGBA colour in the model's texture set.
  std::vector<std::array<uint8_t, 4>> images = {{255, 255, 255, 255}};
  // Image files that replace image n of the set (an empty one keeps it).
  std::vector<std::vector<uint8_t>> files{};
};

struct UiRigLayout {
  std::string name{};
  std::vector<UiRigModel> models{};  // entries 0, 1, ... of the name
  std::vector<UiRigClip> clips{};    // motions and material animations 0, 1, ...
  // Texture sets of the name without a model, after the models' own.
  std::vector<std::vector<std::array<uint8_t, 4>>> texture_sets{};
};

// The layouts' groups, then the raw-data entries (type 9), when any, in
// their order.
std::vector<uint8_t> BuildUiRigPackage(const std::vector<UiRigLayout>& layouts,
                                       const std::vector<CatEntry>& raw_data = {});

// One model of square quads of half-size `half`, each a material name at
// a point, quad i on texture slot i of a white image of its own.
UiRigModel NamedQuadsModel(const std::vector<std::pair<const char*, UiQuadPoint>>& quads,
                           const std::vector<UiQuadBone>& bones, UiQuadPoint half);

// A layout of one model and `clips` clips of four-frame motions and
// material animations without joints.
UiRigLayout OneModelLayout(const char* name, UiRigModel model, int clips);

}  // namespace qv::test
