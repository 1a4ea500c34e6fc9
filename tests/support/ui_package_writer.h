#pragma once
// UI packages made from scratch: cat files in which a layout is a set of
// entries under one name: its models (each with a texture set of small
// images made here), its motions and its material animations, found by
// index under the layout name or, for named clips, as "<layout>_<clip>".
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/cat_writer.h"
#include "support/rmd_writer.h"

namespace qv::test {

struct UiClipPlan {
  int16_t motion_frames = 0;  // 0: no motion for this clip
  float mat_anim_frames = 0;  // 0: no material animation
  bool mat_anim_loops = false;
};

struct UiLayoutPlan {
  std::string name;
  // One model entry and one texture set per plan, all named `name`.
  std::vector<RmdPlan> models;
  // Clip n's motion and material animation: named `name` (found by index)
  // when clip_names is empty, else named "<name>_<clip_names[n]>".
  std::vector<UiClipPlan> clips;
  std::vector<std::string> clip_names;
  // The name hash of the joint the clip motions drive (a bone of the
  // model, or 0xA1, which no fixture bone has).
  uint32_t joint_hash = 0xA1;
  // The colour of the 2 x 2 image of each model's texture set.
  std::array<uint8_t, 4> colour = {255, 255, 255, 255};
};

// A texture set of its own name, without a model: one 2 x 2 image of each
// colour.
struct UiTextureSetPlan {
  std::string name;
  std::vector<std::array<uint8_t, 4>> images;
};

struct UiPackagePlan {
  std::vector<UiLayoutPlan> layouts;
  // After the layouts' own texture sets.
  std::vector<UiTextureSetPlan> texture_sets;
};

// The package's bytes and, per layout, the global entry index of its first
// model, texture, motion and material animation (-1 when it has none).
struct UiPackageFile {
  std::vector<uint8_t> bytes;
  struct Where {
    int first_model = -1, first_texture = -1, first_motion = -1, first_mat_anim = -1;
  };
  std::vector<Where> layouts;
};

UiPackageFile BuildUiPackage(const UiPackagePlan& plan);

// A layout of one textured quad with the default three clips by index: in
// and out of `clip_frames` frames, the loop of the same length, and a
// material animation of one frame for each.
UiLayoutPlan QuadLayout(const std::string& name, int16_t clip_frames = 10);

}  // namespace qv::test
