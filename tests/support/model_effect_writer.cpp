/*
 * Builds a packed asset file from a plan by filling four groups, models, textures, motions and
 * material animations, and handing them to the asset file writer. Alongside the entries it
 * collects one second text per entry, in the same order, and pads them all to a common stride.
 * Only models carry a real text; the other entries get an empty one to keep the two sequences
 * aligned.
 */
#include "support/model_effect_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "support/cat_writer.h"
#include "support/image_files.h"
#include "support/name_key.h"

namespace qv::test {

namespace {

constexpr uint32_t kModelType = 0, kTextureType = 1, kMotionType = 2, kMatAnimType = 6;

}  // namespace

// Base id 7 in the world pass gives "  7 3D". An id of more than three characters pushes the pass
// mark out of its columns.
std::string ModelEffectText(int base_id, bool world) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d %s", base_id, world ? "3D" : "2D");
  return text;
}

MotionPlan ModelEffectMotion(int16_t frames, float tip_y) {
  MotionPlan plan;
  plan.frameCount = frames;
  plan.floatKeys = true;
  MotionTrackPlan track;
  track.name = NameKey("tip");
  // A single key at frame 0 is the track's only key, so the height has nothing to change to over
  // the motion.
  track.channels[1] = {{0, tip_y}};  // translation y
  plan.tracks = {track};
  return plan;
}

std::vector<uint8_t> BuildModelEffectFile(const ModelEffectFilePlan& plan) {
  CatPlan cat;
  std::vector<std::string> texts;
  CatGroup models{kModelType, {}, true};
  CatGroup textures{kTextureType, {}, true};
  CatGroup motions{kMotionType, {}, true};
  CatGroup anims{kMatAnimType, {}, true};
  // Each entry added to a group must add exactly one text, and the loops must run in the order the
  // groups are written, or later texts would land on the wrong entries.
  for (const ModelEffectModelPlan& m : plan.models) {
    models.entries.push_back(
        CatEntry::Bytes(m.name, m.broken_model ? std::vector<uint8_t>(32, 0) : BuildRmd(m.model)));
    texts.push_back(m.text);
  }
  for (const ModelEffectModelPlan& m : plan.models) {
    if (!m.texture) continue;
    textures.entries.push_back(
        CatEntry::Bytes(m.name, MakeTexturePack({MakePng(4, 4, std::vector<uint8_t>(64, 255))})));
    texts.emplace_back();
  }
  for (const ModelEffectModelPlan& m : plan.models) {
    for (size_t l = 0; l < m.motions.size(); ++l) {
      motions.entries.push_back(CatEntry::Bytes(m.name + "_" + std::to_string(l), MotionBytes(m.motions[l])));
      texts.emplace_back();
    }
  }
  for (const auto& [name, motion] : plan.other_motions) {
    motions.entries.push_back(CatEntry::Bytes(name, MotionBytes(motion)));
    texts.emplace_back();
  }
  for (const std::string& name : plan.material_animations) {
    anims.entries.push_back(CatEntry::Bytes(name, BuildMatAnim(4.0f, 1, 0, {{0, 0.0f, 0.0f, 1.0f}})));
    texts.emplace_back();
  }
  // Empty groups are left out. They added no texts either, so the numbering of the rest is
  // unaffected.
  for (CatGroup* g : {&models, &textures, &motions, &anims}) {
    if (!g->entries.empty()) cat.groups.push_back(*g);
  }
  size_t longest = 0;
  for (const std::string& t : texts) longest = std::max(longest, t.size());
  // Rounds the longest text plus its terminating zero up to a multiple of four: 6 characters give
  // a stride of 8, and no text at all gives 4.
  const uint32_t stride = static_cast<uint32_t>((longest + 1 + 3) / 4 * 4);
  cat.names.present = true;
  cat.names.stride2 = stride;
  for (const std::string& t : texts) {
    std::vector<uint8_t> bytes(stride, 0);
    std::memcpy(bytes.data(), t.data(), std::min<size_t>(t.size(), stride));
    cat.names.extras.push_back(bytes);
  }
  return CatBytes(cat);
}

}  // namespace qv::test
