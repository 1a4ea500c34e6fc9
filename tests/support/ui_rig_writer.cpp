/*
 * Packs layouts of several models, texture sets and clips into one cat file, and offers helpers
 * for the common layout of a single model. BuildUiRigPackage sorts the parts of each layout into
 * groups by type, every entry under the layout's name, so the order of appending is what tells
 * entries of one name apart. TextureSet and ClipMotion produce the bytes of the entries.
 * NamedQuadsModel feeds OneModelLayout, whose result goes into the list to be packed.
 */
#include "support/ui_rig_writer.h"

#include "support/cat_writer.h"
#include "support/image_files.h"
#include "support/rmo_writer.h"

namespace qv::test {

namespace {

std::vector<uint8_t> TextureSet(const std::vector<std::array<uint8_t, 4>>& images,
                                const std::vector<std::vector<uint8_t>>& given = {}) {
  std::vector<std::vector<uint8_t>> files;
  for (const auto& colour : images) {
    std::vector<uint8_t> rgba;
    for (int p = 0; p < 4; ++p) rgba.insert(rgba.end(), colour.begin(), colour.end());
    const size_t n = files.size();
    // images alone sets the count. A given file takes the place of the image at its index, and
    // files past the end are ignored: with three colours and files {empty, F}, image 1 is F and
    // the others stay solid.
    files.push_back(n < given.size() && !given[n].empty() ? given[n] : MakePng(2, 2, rgba));
  }
  return MakeTexturePack(files);
}

std::vector<uint8_t> ClipMotion(const UiRigClip& clip) {
  MotionPlan plan;
  plan.frameCount = clip.motion_frames;
  plan.floatKeys = true;
  // Every joint gets one key per channel, which holds it in place for the whole motion. Channels 0
  // to 2 carry the translation and 6 to 8 the scale; 3 to 5 are left unset. Without joints the
  // motion has a length but no tracks.
  for (const UiRigJoint& joint : clip.joints) {
    MotionTrackPlan track;
    track.name = joint.name_hash;
    track.channels[0] = {{0, joint.x}};
    track.channels[1] = {{0, joint.y}};
    track.channels[2] = {{0, joint.z}};
    track.channels[6] = {{0, joint.scale_x}};
    track.channels[7] = {{0, joint.scale_y}};
    track.channels[8] = {{0, joint.scale_z}};
    plan.tracks.push_back(track);
  }
  return MotionBytes(plan);
}

}  // namespace

std::vector<uint8_t> BuildUiRigPackage(const std::vector<UiRigLayout>& layouts,
                                       const std::vector<CatEntry>& raw_data) {
  CatGroup models{0, {}, false}, textures{1, {}, false}, motions{2, {}, false}, anims{6, {}, false};
  CatGroup data{9, raw_data, false};
  for (const UiRigLayout& layout : layouts) {
    for (const UiRigModel& model : layout.models) {
      models.entries.push_back(CatEntry::Bytes(layout.name, BuildRmd(model.model)));
      // Each model adds exactly one texture entry, which keeps model n and texture n of a layout
      // name paired. The sets without a model must therefore come after this loop.
      textures.entries.push_back(CatEntry::Bytes(layout.name, TextureSet(model.images, model.files)));
    }
    for (const auto& images : layout.texture_sets) {
      textures.entries.push_back(CatEntry::Bytes(layout.name, TextureSet(images)));
    }
    for (const UiRigClip& clip : layout.clips) {
      // Clips with 0 frames are skipped, not written empty, so later ones move down: with motion
      // frames {0, 4}, the second clip's motion is entry 0 of the name.
      if (clip.motion_frames > 0) motions.entries.push_back(CatEntry::Bytes(layout.name, ClipMotion(clip)));
      if (clip.mat_anim_frames > 0) {
        anims.entries.push_back(CatEntry::Bytes(
            layout.name, BuildMatAnim(clip.mat_anim_frames, 0, clip.mat_anim_loops ? 1 : 0, {})));
      }
    }
  }
  CatPlan cat;
  for (CatGroup* group : {&models, &textures, &motions, &anims, &data}) {
    // Raw data comes last and, like the other groups, is left out when empty.
    if (!group->entries.empty()) cat.groups.push_back(*group);
  }
  cat.names.present = true;
  return CatBytes(cat);
}

UiRigModel NamedQuadsModel(const std::vector<std::pair<const char*, UiQuadPoint>>& quads,
                           const std::vector<UiQuadBone>& bones, UiQuadPoint half) {
  std::vector<UiQuadAt> at;
  for (size_t i = 0; i < quads.size(); ++i) {
    at.push_back({quads[i].second, half, quads[i].first, static_cast<int32_t>(i)});
  }
  RmdPlan plan = UiQuadsPlan(at, bones);
  // Sets slot i to image i, overwriting what UiQuadsPlan put there, so that quads can be told
  // apart by texture even though all the images are white.
  for (size_t i = 0; i < plan.texture_slots.size(); ++i) plan.texture_slots[i] = static_cast<int32_t>(i);
  return {plan, std::vector<std::array<uint8_t, 4>>(quads.size(), {255, 255, 255, 255})};
}

UiRigLayout OneModelLayout(const char* name, UiRigModel model, int clips) {
  UiRigLayout layout;
  layout.name = name;
  // The model is taken by value and moved in, so a caller passing a temporary pays for no copy
  // here.
  layout.models.push_back(std::move(model));
  for (int c = 0; c < clips; ++c) {
    UiRigClip clip;
    clip.motion_frames = 4;
    clip.mat_anim_frames = 4;
    layout.clips.push_back(clip);
  }
  return layout;
}

}  // namespace qv::test
