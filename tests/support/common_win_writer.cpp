/*
 * Builds the layouts of a set of common windows from flat quads, named bones and short clips. Quad
 * makes the shape, Posed or Frame skins it and adds the bones, and a function for each window
 * joins the models with their colours and clips. CommonWinLayouts gathers the results in one list.
 * Positions in the bone, model and clip lists carry meaning, since skinning goes by bone index, so
 * new items belong at the end.
 */
#include "support/common_win_writer.h"

#include <cstdio>
#include <string>

#include "support/name_key.h"

namespace qv::test {

namespace {

struct Bone {
  std::string name;
  CommonPoint at;
};

// The writer's quad at half size `half`, its material named `material`
// showing texture slot 0.
RmdPlan Quad(CommonPoint half, const char* material) {
  RmdPlan p = ScaledQuadPlan(half.x, half.y);
  p.materials[0].name = material;
  p.materials[0].bindings[0].slot = 0;
  return p;
}

// Bones go in by list order, which gives them their indices. Only the x and y offsets are set
// here.
void AddBones(RmdPlan* p, const std::vector<Bone>& bones) {
  for (const Bone& b : bones) {
    RmdBonePlan bone;
    bone.name = b.name;
    bone.offset[0] = b.at.x;
    bone.offset[1] = b.at.y;
    p->bones.push_back(bone);
  }
}

// The quad skinned whole to bone 0; the other bones only carry positions.
RmdPlan Posed(CommonPoint half, const char* material, const std::vector<Bone>& bones) {
  RmdPlan p = Quad(half, material);
  SkinQuadPlan(&p, false);
  AddBones(&p, bones);
  return p;
}

// The quad skinned by its edges: the top vertices to bone 0, the bottom
// ones to bone 1.
RmdPlan Frame(CommonPoint half, const std::vector<Bone>& bones) {
  RmdPlan p = Quad(half, "frame");
  SkinQuadPlan(&p, true);
  AddBones(&p, bones);
  return p;
}

// A clip whose motion holds `scaled` nodes at their rest, scaled by the
// text scale; with none it drives a joint no model has.
UiRigClip Clip(int16_t frames, const std::vector<const char*>& scaled) {
  UiRigClip clip;
  clip.motion_frames = frames;
  for (const char* node : scaled) {
    UiRigJoint j;
    j.name_hash = NameKey(node);
    j.scale_x = j.scale_y = kCommonTextScale;
    clip.joints.push_back(j);
  }
  if (clip.joints.empty()) clip.joints.push_back(UiRigJoint{0xA1});
  return clip;
}

void ThreeClips(UiRigLayout* layout, const std::vector<const char*>& scaled) {
  // The three clips are alike in length and joints; only their positions, 0 to 2, tell them apart.
  for (int c = 0; c < 3; ++c) layout->clips.push_back(Clip(kCommonClipFrames, scaled));
}

UiRigLayout Help() {
  UiRigLayout layout;
  layout.name = "HELP_WIN";
  layout.models = {UiRigModel{Frame(kCommonHelpHalf, {{"j_help_win_up", {0, kCommonHelpHalf.y}},
                                                      {"j_help_win_down", {0, -kCommonHelpHalf.y}},
                                                      {"font_00", kCommonHelpFont[0]},
                                                      {"font_01", kCommonHelpFont[1]}}),
                              {kCommonHelpColour}}};
  ThreeClips(&layout, {"font_00", "font_01"});
  return layout;
}

UiRigLayout Scroll() {
  UiRigLayout layout;
  layout.name = "SCROLL";
  std::vector<Bone> bones;
  // The nodes all sit at the origin; this layout supplies their names and order, not a spread of
  // positions.
  for (const char* name : {"j_main_up", "j_main_down", "j_bar_up", "j_bar_down", "j_bar"}) {
    bones.push_back({name, {0, 0}});
  }
  layout.models = {UiRigModel{Posed({10, 150}, "bar", bones), {kCommonGrey}}};
  ThreeClips(&layout, {});
  return layout;
}

UiRigLayout NewMark() {
  UiRigLayout layout;
  layout.name = "NEW";
  layout.models = {UiRigModel{Posed(kCommonNewHalf, "new", {{"j_new", {0, 0}}}), {kCommonNewColour}}};
  ThreeClips(&layout, {});
  return layout;
}

UiRigLayout SaveLoad() {
  UiRigLayout layout;
  layout.name = "SAVELOAD";
  std::vector<Bone> bones = {{"j_scroll", kCommonScroll}};
  for (int n = 0; n < 10; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "j_select_%02d", n);
    // Rows run downwards in steps of 20: row 0 at y = 100, row 5 at 0 and row 9 at -80.
    bones.push_back({name, {0, 100.0f - 20.0f * static_cast<float>(n)}});
  }
  // The row texts' nodes, in bone order after the highlights.
  for (int n = 0; n < kCommonSaveLoadTextNodes; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "font_%02d", n);
    bones.push_back({name, CommonSaveLoadTextNode(n)});
  }
  layout.models = {UiRigModel{Posed(kCommonSaveLoadHalf, "list", bones), {kCommonGrey}}};
  ThreeClips(&layout, {});
  return layout;
}

// The top edge's node must come first and the bottom edge's second, because Frame binds the upper
// vertices to bone 0 and the lower ones to bone 1. The font node's name is a parameter, since the
// two windows use different ones.
std::vector<Bone> FrameBones(const char* font, CommonPoint font_at) {
  return {{"j_up", {0, kCommonFrameHalf.y}},
          {"j_down", {0, -kCommonFrameHalf.y}},
          {"root", {0, 0}},
          {"j_main", {0, 0}},
          {font, font_at}};
}

UiRigLayout FrameB() {
  UiRigLayout layout;
  layout.name = "COMMON_WIN_B";
  layout.models = {
      UiRigModel{Frame(kCommonFrameHalf, FrameBones("font_00", kCommonFrameBFont)), {kCommonFrameBColour}}};
  ThreeClips(&layout, {"font_00"});
  return layout;
}

UiRigLayout FrameC() {
  UiRigLayout layout;
  layout.name = "COMMON_WIN_C";
  std::vector<Bone> bones = FrameBones("font_01", kCommonFrameCFont);
  for (int i = 0; i < 3; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "j_cur_%02d", i);
    bones.push_back({name, kCommonCursors[i]});
  }
  // Both buttons share one shape and material name and differ in their colour lists: the yes label
  // is at index 2, the no label at index 3, with grey before it.
  UiRigModel yes{Quad(kCommonButtonHalf, "QZX7_select_text"), {kCommonGrey, kCommonGrey, kCommonYesLabel}};
  UiRigModel no{Quad(kCommonButtonHalf, "QZX7_select_text"),
                {kCommonGrey, kCommonGrey, kCommonGrey, kCommonNoLabel}};
  // The frame is model 0, yes is 1 and no is 2.
  layout.models = {UiRigModel{Frame(kCommonFrameHalf, bones), {kCommonFrameCColour}}, yes, no};
  ThreeClips(&layout, {"font_01"});
  // Six button clips follow the three common ones, so they take indices 3 to 8. ThreeClips has to
  // run first for that.
  for (int c = 3; c < 9; ++c) layout.clips.push_back(Clip(kCommonButtonClipFrames, {}));
  return layout;
}

}  // namespace

// Extra bones go behind the two fixed ones, so j_title stays bone 0, the one the quad is skinned
// to. Bone n is placed at x = n, which gives each its own position; zero or a negative count adds
// none.
UiRigLayout CommonTitleLayout(int extra_bones) {
  UiRigLayout layout;
  layout.name = "TITLE";
  std::vector<Bone> bones = {{"j_title", {0, 0}}, {"j_top", {0, kCommonTitleHalf.y}}};
  for (int n = 0; n < extra_bones; ++n) {
    // Wider than the 16 bytes used elsewhere, because extra_bones has no upper limit and a
    // ten-digit number needs 19 with the prefix and the final zero.
    char name[32];
    std::snprintf(name, sizeof name, "j_extra_%02d", n);
    bones.push_back({name, {static_cast<float>(n), 0}});
  }
  layout.models = {UiRigModel{Posed(kCommonTitleHalf, "QZX7_cui_title_00", bones), {kCommonGrey}}};
  ThreeClips(&layout, {});
  return layout;
}

std::vector<UiRigLayout> CommonWinLayouts() {
  // This layout has no models or clips, only a texture set copied from kCommonTitleSwap.
  UiRigLayout swap;
  swap.name = "TITLE_SWAP";
  swap.texture_sets = {{kCommonTitleSwap.begin(), kCommonTitleSwap.end()}};
  return {CommonTitleLayout(), swap, Help(), Scroll(), NewMark(), SaveLoad(), FrameB(), FrameC()};
}

}  // namespace qv::test
