#include "support/message_win_writer.h"

#include <string>

#include "support/name_key.h"

namespace qv::test {

namespace {

// A joint no model has: the clips that move nothing.
constexpr uint32_t kNoJoint = 0xA1;

struct Bone {
  const char* name;
  MessageWinPoint at;
};

// The writer's quad at half size `half`, its material showing texture
// slot `slot`.
RmdPlan Quad(MessageWinPoint half, int32_t slot) {
  RmdPlan p = ScaledQuadPlan(half.x, half.y);
  p.materials[0].bindings[0].slot = slot;
  return p;
}

// The quad skinned by its edges: the top vertices to bone 0, the bottom
// ones to bone 1. Bones 0 and 1 must be "j_up" and "j_down".
RmdPlan Frame(MessageWinPoint half, const std::vector<Bone>& bones) {
  RmdPlan p = Quad(half, 0);
  SkinQuadPlan(&p, true);
  for (const Bone& b : bones) {
    RmdBonePlan bone;
    bone.name = b.name;
    bone.offset[0] = b.at.x;
    bone.offset[1] = b.at.y;
    p.bones.push_back(bone);
  }
  return p;
}

UiRigClip Clip(int16_t frames, uint32_t joint, MessageWinPoint at, float scale_x, float scale_y) {
  UiRigClip clip;
  clip.motion_frames = frames;
  UiRigJoint j;
  j.name_hash = joint;
  j.x = at.x;
  j.y = at.y;
  j.scale_x = scale_x;
  j.scale_y = scale_y;
  clip.joints = {j};
  return clip;
}

// The frame's clips scale the text anchor where it rests (a motion's
// translation adds to the bone's offset); the others move nothing.
UiRigClip AnchorClip(const char* anchor) {
  return Clip(kMessageWinFrameClipFrames, NameKey(anchor), {0, 0}, kMessageWinTextScaleX,
              kMessageWinTextScaleY);
}

UiRigClip StillClip(int16_t frames) { return Clip(frames, kNoJoint, {0, 0}, 1, 1); }

UiRigLayout Paged(const char* name, const Rgba& colour) {
  UiRigLayout layout;
  layout.name = name;
  const std::vector<Bone> bones = {
      {"j_up", {0, kMessageWinPagedHalf.y}},
      {"j_down", {0, -kMessageWinPagedHalf.y}},
      {"j_main", {0, 0}},
      {"font_00", kMessageWinFont00},
      {"j_r", kMessageWinRightAnchor},
      {"j_l", kMessageWinLeftAnchor},
  };
  layout.models = {UiRigModel{Frame(kMessageWinPagedHalf, bones), {colour}}};
  for (int c = 0; c < 3; ++c) layout.clips.push_back(AnchorClip("font_00"));
  return layout;
}

// A button: the quad whole on its one bone, kMessageWinButtonBone at its
// centre, which the buttons' clips scale.
RmdPlan Button() {
  RmdPlan p = Quad(kMessageWinButtonHalf, 2);
  SkinQuadPlan(&p, false);
  RmdBonePlan bone;
  bone.name = kMessageWinButtonBone;
  p.bones.push_back(bone);
  return p;
}

// The buttons' clips set the bone's scale on every frame, so that the
// current choice's height does not stay on the button once it turns other.
UiRigClip ButtonClip(float scale_y) {
  return Clip(kMessageWinButtonClipFrames, NameKey(kMessageWinButtonBone), {0, 0}, 1, scale_y);
}

UiRigLayout WindowC() {
  UiRigLayout layout;
  layout.name = "NOTIFY_WIN_C";
  const std::vector<Bone> bones = {
      {"j_up", {0, kMessageWinFrameCHalf.y}}, {"j_down", {0, -kMessageWinFrameCHalf.y}},
      {"font_01", kMessageWinFont01},         {"j_cur_00", kMessageWinCursors[0]},
      {"j_cur_01", kMessageWinCursors[1]},    {"j_cur_02", kMessageWinCursors[2]},
  };
  UiRigModel yes{Button(), {}};
  yes.images.assign(kMessageWinYesSlots.begin(), kMessageWinYesSlots.end());
  UiRigModel no{Button(), {}};
  no.images.assign(kMessageWinNoSlots.begin(), kMessageWinNoSlots.end());
  layout.models = {UiRigModel{Frame(kMessageWinFrameCHalf, bones), {kMessageWinColourC}}, yes, no};
  for (int c = 0; c < 3; ++c) layout.clips.push_back(AnchorClip("font_01"));
  for (int c = 3; c < 8; ++c) layout.clips.push_back(ButtonClip(c == 4 ? kMessageWinCurrentScaleY : 1));
  return layout;
}

UiRigLayout Plain(const char* name, const Rgba& colour, int clips, int16_t frames) {
  UiRigLayout layout;
  layout.name = name;
  layout.models = {UiRigModel{Quad(kMessageWinArrowHalf, 0), {colour}}};
  for (int c = 0; c < clips; ++c) layout.clips.push_back(StillClip(frames));
  return layout;
}

}  // namespace

std::vector<UiRigLayout> MessageWinLayouts() {
  const Rgba white = {255, 255, 255, 255};
  return {
      Paged("NOTIFY_WIN_A", kMessageWinColourA),
      Paged("NOTIFY_WIN_B", kMessageWinColourB),
      WindowC(),
      Plain("CUR_LENGTH", white, 10, 2),
      Plain("CUR_WIDTH", white, 10, 2),
      Plain("CUR_R", kMessageWinColourRight, 4, kMessageWinButtonClipFrames),
      Plain("CUR_L", kMessageWinColourLeft, 4, kMessageWinButtonClipFrames),
  };
}

}  // namespace qv::test
