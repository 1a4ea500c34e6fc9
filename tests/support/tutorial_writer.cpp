/*
 * Makes the tutorial packages and window layouts that tests load, from textured quads, named bones
 * and clips that hold still. Posed gives each window its skinned quad and root bone, the layout
 * functions append the position bones, images and clips, and BuildUiRigPackage writes the result.
 * BuildTutorialPackage takes another path: it has no model, only an optional picture set and an
 * optional raw-data entry. TutorialListLayout is returned unpacked, for the caller to put into a
 * package.
 */
#include "support/tutorial_writer.h"

#include <cstdio>

#include "support/cat_writer.h"

namespace qv::test {

namespace {

// A joint no model has: the clips move nothing.
constexpr uint32_t kStillJoint = 0xC3;

RmdPlan Quad(TutorialPoint half, int32_t slot) {
  RmdPlan p = ScaledQuadPlan(half.x, half.y);
  p.materials[0].bindings[0].slot = slot;
  return p;
}

// The quad skinned whole to its first bone, "j_main" at the origin; the
// bones after it only carry positions (a model without skinning keeps no
// bones).
RmdPlan Posed(TutorialPoint half, int32_t slot) {
  RmdPlan p = Quad(half, slot);
  SkinQuadPlan(&p, false);
  RmdBonePlan root;
  root.name = "j_main";
  // This assignment replaces the whole bone list, so callers must append their own bones after
  // Posed returns; "j_main" then stays first.
  p.bones = {root};
  return p;
}

RmdBonePlan BoneAt(const std::string& name, float x, float y) {
  RmdBonePlan bone;
  bone.name = name;
  bone.offset[0] = x;
  bone.offset[1] = y;
  return bone;
}

// The n clips are copies of one. Its joint keeps the default zero translation and unit scale, and
// mat_anim_frames stays 0, so no material animation is written.
std::vector<UiRigClip> StillClips(int n) {
  UiRigClip clip;
  clip.motion_frames = kTutorialClipFrames;
  UiRigJoint joint;
  joint.name_hash = kStillJoint;
  clip.joints = {joint};
  return std::vector<UiRigClip>(static_cast<size_t>(n), clip);
}

void PutLe32(std::vector<uint8_t>* out, int32_t v) {
  // Shifting the unsigned value keeps negative numbers well defined: 258 becomes 02 01 00 00, and
  // -2 becomes FE FF FF FF.
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(u >> (8 * i)));
}

}  // namespace

TutorialRgba TutorialPictureColour(int p) {
  static constexpr TutorialRgba kColours[] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                              {255, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 255, 255}};
  // The colours repeat after six, so picture 6 is red like picture 0.
  return kColours[static_cast<size_t>(p) % 6];
}

TutorialRgba TutorialLabelColour(int k) {
  // Red climbs as green falls, and both fit a byte for k = 0..17; the list uses k up to 16, which
  // gives {234, 26, 60, 255}.
  return {static_cast<uint8_t>(10 + 14 * k), static_cast<uint8_t>(250 - 14 * k), 60, 255};
}

std::vector<uint8_t> TutorialHeaderBytes(int32_t number, int32_t kind, int32_t count, int32_t opening_clip) {
  std::vector<uint8_t> out;
  for (int32_t v : {number, kind, count, opening_clip}) PutLe32(&out, v);
  return out;
}

std::vector<uint8_t> BuildTutorialPackage(const TutorialPackagePlan& plan) {
  std::vector<UiRigLayout> layouts;
  if (plan.pictures > 0) {
    UiRigLayout pictures;
    pictures.name = "TUTO";
    std::vector<std::array<uint8_t, 4>> images;
    for (int p = 0; p < plan.pictures; ++p) images.push_back(TutorialPictureColour(p));
    pictures.texture_sets = {images};
    layouts.push_back(pictures);
  }
  std::vector<CatEntry> data;
  // no_data wins over use_raw_header. With the raw header chosen, its bytes go in as they are,
  // even when empty, and kind, count and opening_clip are ignored; number still names the entry, 3
  // giving "tuto03".
  if (!plan.no_data) {
    char name[16];
    std::snprintf(name, sizeof name, "tuto%02d", plan.number);
    data.push_back(CatEntry::Bytes(
        name, plan.use_raw_header
                  ? plan.raw_header
                  : TutorialHeaderBytes(plan.number, plan.kind, plan.count, plan.opening_clip)));
  }
  return BuildUiRigPackage(layouts, data);
}

UiRigLayout TutorialPanelLayout() {
  UiRigLayout layout;
  layout.name = "TUTO";
  RmdPlan panel = Posed(kTutorialPanelHalf, 1);
  panel.bones.push_back(BoneAt("j_l", -kTutorialPanelHalf.x, 0));
  panel.bones.push_back(BoneAt("j_r", kTutorialPanelHalf.x, 0));
  UiRigModel model{panel, {}};
  // The set must reach past slot 1, which the quad is bound to; that is the middle colour, {80,
  // 80, 80, 255}.
  model.images.assign(std::begin(kTutorialBaseColours), std::end(kTutorialBaseColours));
  layout.models = {model};
  layout.clips = StillClips(6);
  return layout;
}

std::vector<uint8_t> BuildTutorialBasePackage() { return BuildUiRigPackage({TutorialPanelLayout()}); }

UiRigLayout TutorialListLayout() {
  UiRigLayout layout;
  layout.name = "TUTO_LIST";
  RmdPlan list = Posed({300, 200}, 0);
  for (int r = 0; r < 7; ++r) {
    char bone[16];
    std::snprintf(bone, sizeof bone, "j_yubi_%02d", r);
    // Rows run downwards from y 150 for r = 0 to y -150 for r = 6.
    list.bones.push_back(BoneAt(bone, -250, 150.0f - 50.0f * r));
  }
  list.bones.push_back(BoneAt("j_scroll", 270, 0));
  UiRigModel model{list, {}};
  model.images.assign(7, {255, 255, 255, 255});
  layout.models = {model};
  std::vector<std::array<uint8_t, 4>> labels;
  for (int k = 0; k <= 16; ++k) labels.push_back(TutorialLabelColour(k));
  // The labels go in a set apart from the model's seven images; the rig writer puts it after the
  // model's own, as the second texture entry of this name.
  layout.texture_sets = {labels};
  layout.clips = StillClips(3);
  return layout;
}

}  // namespace qv::test
