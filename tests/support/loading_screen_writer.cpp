#include "support/loading_screen_writer.h"

#include "support/name_key.h"

namespace qv::test {

namespace {

// A joint no model has: the clips move nothing.
constexpr uint32_t kStillJoint = 0xB7;

RmdPlan LoadingQuad(float half_x, float half_y) {
  RmdPlan p = TexturedQuadPlan();
  for (RmdVertexPlan& v : p.vertices) {
    v.position[0] *= half_x;
    v.position[1] *= half_y;
  }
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

std::vector<UiRigClip> StillClips() {
  UiRigClip clip;
  clip.motion_frames = kLoadingClipFrames;
  UiRigJoint joint;
  joint.name_hash = kStillJoint;
  clip.joints = {joint};
  return std::vector<UiRigClip>(10, clip);
}

}  // namespace

std::vector<UiRigLayout> LoadingScreenLayouts() {
  UiRigLayout loading;
  loading.name = "LOADING";
  RmdPlan panel = LoadingQuad(200, 100);
  panel.bones = {BoneAt("font_02", kLoadingFont02[0], kLoadingFont02[1]),
                 BoneAt("font_03", kLoadingFont03[0], kLoadingFont03[1]),
                 BoneAt("j_cur_00", -180, 0),
                 BoneAt("j_cur_01", 180, 0),
                 BoneAt("j_cur_02", 0, 80),
                 BoneAt("j_cur_03", 0, -80)};
  loading.models = {UiRigModel{panel, {kLoadingPanelColour}},
                    UiRigModel{LoadingQuad(20, 20), {kLoadingIndicatorColour}}};
  loading.clips = StillClips();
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

}  // namespace qv::test
