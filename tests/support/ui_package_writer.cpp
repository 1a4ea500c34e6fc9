/*
 * Turns a package plan into cat file bytes and records where each layout's entries begin.
 * BuildUiPackage walks the layouts once, appending to four groups held side by side: models,
 * textures, motions and material animations. Texture sets without a model follow, and then the
 * filled groups are joined and written. The recorded indices are group sizes read just before an
 * append, so nothing may be inserted ahead of them later.
 */
#include "support/ui_package_writer.h"

#include "support/image_files.h"
#include "support/rmo_writer.h"

namespace qv::test {

namespace {

// One 2 x 2 image of each colour.
std::vector<uint8_t> SolidTextureSet(const std::vector<std::array<uint8_t, 4>>& colours) {
  std::vector<std::vector<uint8_t>> files;
  for (const auto& colour : colours) {
    std::vector<uint8_t> rgba;
    // Four RGBA copies of the colour make the 16 bytes of a 2 x 2 image.
    for (int p = 0; p < 4; ++p) rgba.insert(rgba.end(), colour.begin(), colour.end());
    files.push_back(MakePng(2, 2, rgba));
  }
  return MakeTexturePack(files);
}

std::vector<uint8_t> ClipMotion(int16_t frames, uint32_t joint_hash) {
  MotionPlan plan;
  plan.frameCount = frames;
  plan.floatKeys = true;
  plan.tracks.resize(1);
  plan.tracks[0].name = joint_hash;
  // A single key of value 0 on one channel gives the joint a track without moving it over the
  // clip.
  plan.tracks[0].channels[0] = {{0, 0.0f}};
  return MotionBytes(plan);
}

}  // namespace

UiPackageFile BuildUiPackage(const UiPackagePlan& plan) {
  CatGroup models{0, {}, false}, textures{1, {}, false}, motions{2, {}, false}, anims{6, {}, false};
  UiPackageFile file;
  for (const UiLayoutPlan& layout : plan.layouts) {
    UiPackageFile::Where where;
    for (const RmdPlan& model : layout.models) {
      // Only the first append of a layout sets its index, and the count runs on across layouts:
      // after a layout with three motions, the next one's first_motion is 3.
      if (where.first_model < 0) where.first_model = static_cast<int>(models.entries.size());
      if (where.first_texture < 0) where.first_texture = static_cast<int>(textures.entries.size());
      models.entries.push_back(CatEntry::Bytes(layout.name, BuildRmd(model)));
      textures.entries.push_back(CatEntry::Bytes(layout.name, SolidTextureSet({layout.colour})));
    }
    for (size_t n = 0; n < layout.clips.size(); ++n) {
      const UiClipPlan& clip = layout.clips[n];
      // at() throws when clip_names is not empty but shorter than clips, so give either no names
      // or one per clip.
      const std::string name =
          layout.clip_names.empty() ? layout.name : layout.name + "_" + layout.clip_names.at(n);
      // A clip without a motion leaves no gap: if clip 0 has none, clip 1's motion becomes the
      // first under the layout name.
      if (clip.motion_frames > 0) {
        if (where.first_motion < 0) where.first_motion = static_cast<int>(motions.entries.size());
        motions.entries.push_back(CatEntry::Bytes(name, ClipMotion(clip.motion_frames, layout.joint_hash)));
      }
      if (clip.mat_anim_frames > 0) {
        if (where.first_mat_anim < 0) where.first_mat_anim = static_cast<int>(anims.entries.size());
        anims.entries.push_back(
            CatEntry::Bytes(name, BuildMatAnim(clip.mat_anim_frames, 0, clip.mat_anim_loops ? 1 : 0, {})));
      }
    }
    file.layouts.push_back(where);
  }
  for (const UiTextureSetPlan& set : plan.texture_sets) {
    textures.entries.push_back(CatEntry::Bytes(set.name, SolidTextureSet(set.images)));
  }
  CatPlan cat;
  for (CatGroup* group : {&models, &textures, &motions, &anims}) {
    // Empty groups are left out, so a group's place in the file can vary while its type number
    // does not.
    if (!group->entries.empty()) cat.groups.push_back(*group);
  }
  cat.names.present = true;
  file.bytes = CatBytes(cat);
  return file;
}

UiLayoutPlan QuadLayout(const std::string& name, int16_t clip_frames) {
  UiLayoutPlan layout;
  layout.name = name;
  layout.models = {TexturedQuadPlan()};
  // Only the middle clip loops. A clip_frames of 0 would drop the motions and keep the three
  // one-frame material animations.
  layout.clips = {{clip_frames, 1, false}, {clip_frames, 1, true}, {clip_frames, 1, false}};
  return layout;
}

}  // namespace qv::test
