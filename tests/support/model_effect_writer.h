#pragma once
// Model-effect files: packed asset files whose models (from the model
// writer) each carry a fixed-column second text (base id in characters 0
// to 2, "3D" in 4 and 5 for the world pass), with the motions "<model>_<l>"
// (from the motion writer), a texture named like each model and material
// animations. Groups are written in type order so that the second texts
// follow the entries' global order.
#include <cstdint>
#include <string>
#include <vector>

#include "support/rmd_writer.h"
#include "support/rmo_writer.h"

namespace qv::test {

struct ModelEffectModelPlan {
  std::string name;
  std::string text;  // its second text, written as given
  RmdPlan model = SkinnedBoxPlan();
  // Written as the motions "<name>_0", "<name>_1", ...
  std::vector<MotionPlan> motions;
  bool texture = true;        // a 4 x 4 white texture named like the model
  bool broken_model = false;  // model bytes that build no model
};

struct ModelEffectFilePlan {
  std::vector<ModelEffectModelPlan> models;
  // Material animations by name (a name "<model>_<l>" plays with that
  // motion); the first is the file's first material animation.
  std::vector<std::string> material_animations;
  // Motions of other names, not answering any id.
  std::vector<std::pair<std::string, MotionPlan>> other_motions;
};

// The second text of a model: base id right-aligned in three characters,
// a blank, "3D" for the world pass or "2D" for the screen pass.
std::string ModelEffectText(int base_id, bool world);
// A motion of `frames` frames holding the skinned box's "tip" bone at
// height tip_y.
MotionPlan ModelEffectMotion(int16_t frames, float tip_y);

std::vector<uint8_t> BuildModelEffectFile(const ModelEffectFilePlan& plan);

}  // namespace qv::test
