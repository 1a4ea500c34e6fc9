/*
 * Makes the loading screen's layouts by reshaping one textured quad plan, and the members'
 * pictures as packs of plain PNGs. LoadingQuad sizes the quad, Panel adds skin and bones to it,
 * and LoadingScreenLayouts pairs the models with their clips. PanelClips refers to bones by the
 * hash of names that Panel defines, so the two must change together. LoadingPictureFile takes its
 * pixels from LoadingPictureColour, which lets a test work out the expected colour by itself.
 */
#include "support/loading_screen_writer.h"

#include "support/image_files.h"
#include "support/name_key.h"

namespace qv::test {

namespace {

// A joint no model has: the clips move nothing.
constexpr uint32_t kStillJoint = 0xB7;

// The arguments are factors on the base quad: where that reaches 1 unit to each side of the
// centre, 200 and 100 give 400 x 200.
RmdPlan LoadingQuad(float half_x, float half_y) {
  RmdPlan p = TexturedQuadPlan();
  for (RmdVertexPlan& v : p.vertices) {
    v.position[0] *= half_x;
    v.position[1] *= half_y;
  }
  // The bounds of the model and of its mesh are scaled like the vertices, or they would no longer
  // enclose the quad. This needs a plan with at least one mesh.
  for (float* box : {p.box_min, p.box_max, p.meshes[0].box_min, p.meshes[0].box_max}) {
    box[0] *= half_x;
    box[1] *= half_y;
  }
  p.materials[0].bindings[0].slot = 0;
  return p;
}

RmdBonePlan BoneAt(const char* name, float x, float y) {
  RmdBonePlan bone;
  bone.name = name;
  bone.offset[0] = x;
  bone.offset[1] = y;
  return bone;
}

// All ten clips are copies of one, so the index played makes no difference.
std::vector<UiRigClip> StillClips() {
  UiRigClip clip;
  clip.motion_frames = kLoadingClipFrames;
  UiRigJoint joint;
  joint.name_hash = kStillJoint;
  clip.joints = {joint};
  return std::vector<UiRigClip>(10, clip);
}

// The panel's clips hold the text bones at their offsets, scaled so that a
// glyph of the test font's 32-unit cell covers 32 x 32 units.
std::vector<UiRigClip> PanelClips() {
  UiRigClip clip;
  clip.motion_frames = kLoadingClipFrames;
  for (const char* bone : {"font_02", "font_03"}) {
    UiRigJoint joint;
    // The key is a hash of the name, so a bone renamed in Panel must be renamed here too.
    joint.name_hash = NameKey(bone);
    joint.scale_x = kLoadingTextScale[0];
    joint.scale_y = kLoadingTextScale[1];
    clip.joints.push_back(joint);
  }
  return std::vector<UiRigClip>(10, clip);
}

// The panel skinned by its edges (top vertices to bone 0 "j_up", bottom
// ones to bone 1 "j_down"), so that its bones have matrices.
RmdPlan Panel() {
  RmdPlan p = LoadingQuad(200, 100);
  SkinQuadPlan(&p, true);
  // The skin refers to bones by index, so "j_up" and "j_down" must stay first and in this order.
  // The other bones carry no vertices and only mark places.
  p.bones = {BoneAt("j_up", 0, 100),
             BoneAt("j_down", 0, -100),
             BoneAt("font_02", kLoadingFont02[0], kLoadingFont02[1]),
             BoneAt("font_03", kLoadingFont03[0], kLoadingFont03[1]),
             BoneAt("j_cur_00", -180, 0),
             BoneAt("j_cur_01", 180, 0),
             BoneAt("j_cur_02", 0, 80),
             BoneAt("j_cur_03", 0, -80)};
  return p;
}

}  // namespace

std::vector<UiRigLayout> LoadingScreenLayouts() {
  UiRigLayout loading;
  loading.name = "LOADING";
  loading.models = {UiRigModel{Panel(), {kLoadingPanelColour}},
                    UiRigModel{LoadingQuad(20, 20), {kLoadingIndicatorColour}}};
  loading.clips = PanelClips();
  std::vector<UiRigLayout> layouts = {loading};
  for (const char* name : {"CUR_WIDTH", "CUR_LENGTH"}) {
    UiRigLayout arrow;
    arrow.name = name;
    arrow.models = {UiRigModel{LoadingQuad(8, 8), {{255, 255, 255, 255}}}};
    arrow.clips = StillClips();
    layouts.push_back(arrow);
  }
  return layouts;
}

std::array<uint8_t, 4> LoadingPictureColour(int character, int variant) {
  // Green tells the member, while red and blue swap with the variant: member 3 gives {230, 80, 20}
  // and then {20, 80, 230}. Member 9 reaches a green of 200; from 12 on the byte would wrap.
  return {static_cast<uint8_t>(variant == 0 ? 230 : 20), static_cast<uint8_t>(20 + 20 * character),
          static_cast<uint8_t>(variant == 0 ? 20 : 230), 255};
}

std::vector<uint8_t> LoadingPictureFile(int character) {
  std::vector<std::vector<uint8_t>> images;
  // The variant is also the image's index in the pack, so the normal picture must come first.
  for (int variant = 0; variant < 2; ++variant) {
    const std::array<uint8_t, 4> c = LoadingPictureColour(character, variant);
    std::vector<uint8_t> rgba;
    rgba.reserve(4 * c.size());
    // Four copies of the 4-byte colour are the 16 bytes of a 2 x 2 image.
    for (int i = 0; i < 4; ++i) rgba.insert(rgba.end(), c.begin(), c.end());
    images.push_back(MakePng(2, 2, rgba));
  }
  return MakeTexturePack(images);
}

}  // namespace qv::test
