/*
 * Composes the result screen's layouts from quads with flat-coloured textures and packs them,
 * along with the separate picture files the screen uses. Each layout starts from Quad, gains nodes
 * through WithNodes where text or pictures hang on it, and gets its clips from Clips. Node names
 * tie the parts together: the same string names a bone and, through NameKey, the clip joint that
 * scales it. The colour functions are public so that a test can work out which image it should
 * see.
 */
#include "support/result_screen_writer.h"

#include <cstdio>
#include <string>

#include "support/image_files.h"
#include "support/name_key.h"
#include "support/text_font_writer.h"

namespace qv::test {

namespace {

// A joint no model has: the clip moves nothing.
constexpr uint32_t kStillJoint = 0xB7;

// A quad spanning (x0, y0)..(x1, y1), sampling texture slot `slot`.
RmdPlan Quad(float x0, float y0, float x1, float y1, int slot) {
  // The plan's corners lie at -1 and 1, so half sizes scale them and the centre shifts them. For
  // (-400, -200)..(0, 180) the centre is (-200, -10) and the halves are 200 and 190, which takes
  // corner (-1, -1) to (-400, -200).
  RmdPlan p = TexturedQuadPlan();
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
  for (RmdVertexPlan& v : p.vertices) {
    v.position[0] = cx + v.position[0] * hx;
    v.position[1] = cy + v.position[1] * hy;
  }
  // The model and its mesh each hold a box, and both must follow the moved corners. The z range
  // stays flat as the quad plan set it.
  for (float* box : {p.box_min, p.meshes[0].box_min}) {
    box[0] = x0;
    box[1] = y0;
  }
  for (float* box : {p.box_max, p.meshes[0].box_max}) {
    box[0] = x1;
    box[1] = y1;
  }
  p.materials[0].bindings[0].slot = slot;
  return p;
}

RmdBonePlan BoneAt(const std::string& name, float x, float y) {
  RmdBonePlan bone;
  bone.name = name;
  bone.offset[0] = x;
  bone.offset[1] = y;
  return bone;
}

// Skinned by its edges to two bones of its own, so that the nodes after
// them have matrices.
RmdPlan WithNodes(RmdPlan p, float y0, float y1, const std::vector<RmdBonePlan>& nodes) {
  // Skinning picks the bone by the sign of a vertex's y, so the quad must already be in place,
  // with y0 at or below 0 and y1 above it. Otherwise both edges would land on one bone.
  SkinQuadPlan(&p, true);
  // The palette made by SkinQuadPlan names bones 0 and 1, so these two must come first, upper edge
  // before lower. Further nodes start at index 2.
  p.bones = {BoneAt("j_up", 0, y1), BoneAt("j_down", 0, y0)};
  p.bones.insert(p.bones.end(), nodes.begin(), nodes.end());
  return p;
}

std::vector<UiRigClip> Clips(int count, const std::vector<std::string>& text_nodes) {
  UiRigClip clip;
  clip.motion_frames = kResultClipFrames;
  for (const std::string& bone : text_nodes) {
    UiRigJoint joint;
    joint.name_hash = NameKey(bone.c_str());
    joint.scale_x = kResultTextScale;
    joint.scale_y = kResultTextScale;
    clip.joints.push_back(joint);
  }
  // Without text nodes the clip still gets one joint, so its joint list is never empty.
  if (clip.joints.empty()) {
    UiRigJoint joint;
    joint.name_hash = kStillJoint;
    clip.joints.push_back(joint);
  }
  // The clips are identical copies; a layout that needs clips to differ must change them
  // afterwards.
  return std::vector<UiRigClip>(static_cast<size_t>(count), clip);
}

UiRigLayout Plain(const char* name, RmdPlan model, std::vector<ResultRgba> images, int clips = 4) {
  UiRigLayout l;
  l.name = name;
  l.models = {UiRigModel{std::move(model), std::move(images)}};
  l.clips = Clips(clips, {});
  return l;
}

std::vector<uint8_t> Pack(const std::vector<ResultRgba>& colours) {
  std::vector<std::vector<uint8_t>> images;
  for (const ResultRgba& c : colours) {
    std::vector<uint8_t> rgba;
    // Four copies of the colour fill the 2 x 2 picture.
    for (int i = 0; i < 4; ++i) rgba.insert(rgba.end(), c.begin(), c.end());
    images.push_back(MakePng(2, 2, rgba));
  }
  return MakeTexturePack(images);
}

std::string Node(const char* stem, int n) {
  // The longest stem used here, "j_cha_win_", takes 13 bytes with its two digits and the zero. A
  // name over 15 characters would be cut short and no longer match its node.
  char name[16];
  std::snprintf(name, sizeof name, "%s%02d", stem, n);
  return name;
}

}  // namespace

ResultRgba ResultRankColour(int frame) {
  // Frames 0 to 5 keep both channels within a byte: frame 2 gives (120, 30, 160) and frame 5 (240,
  // 30, 40). At frame 6 red would be 280 and wrap to 24.
  return {static_cast<uint8_t>(40 + 40 * frame), 30, static_cast<uint8_t>(240 - 40 * frame), 255};
}

ResultRgba ResultBannerColour(int character, int form) {
  // Red tells the two forms apart and green the character: character 9 in form 0 is (230, 210,
  // 120).
  return {static_cast<uint8_t>(form == 0 ? 230 : 30), static_cast<uint8_t>(30 + 20 * character), 120, 255};
}

std::vector<UiRigLayout> ResultScreenLayouts() {
  std::vector<UiRigLayout> layouts;
  layouts.push_back(Plain("RESULT_BG", Quad(-480, -272, 480, 272, 0), {kResultBgColour}, 3));
  layouts.push_back(Plain("RESULT_TITLE", Quad(-300, 200, 300, 250, 0), {kResultTitleColour}));

  std::vector<RmdBonePlan> fonts;
  std::vector<std::string> font_names;
  for (int k = 0; k < 9; ++k) {
    // The names are kept because the clips below must hold joints for exactly these bones.
    font_names.push_back(Node("font_", k));
    fonts.push_back(BoneAt(font_names.back(), kResultFontNodes[k][0], kResultFontNodes[k][1]));
  }
  UiRigLayout a;
  a.name = "RESULT_WINDOW_A";
  a.models = {UiRigModel{WithNodes(Quad(-400, -200, 0, 180, 0), -200, 180, fonts), {kResultWindowColour}}};
  a.clips = Clips(4, font_names);
  layouts.push_back(a);

  std::vector<ResultRgba> ranks;
  for (int n = 0; n < 6; ++n) ranks.push_back(ResultRankColour(n));
  // Slot 2 shows ResultRankColour(2) until another image is chosen.
  layouts.push_back(Plain("RESULT_RANK", Quad(100, 60, 300, 180, 2), ranks));

  std::vector<RmdBonePlan> seats;
  for (int k = 0; k < 4; ++k)
    seats.push_back(BoneAt(Node("j_cha_win_", k), kResultBannerNodes[k][0], kResultBannerNodes[k][1]));
  layouts.push_back(Plain("RESULT_WINDOW_B", WithNodes(Quad(-400, -200, 0, 180, 0), -200, 180, seats),
                          {kResultWindowBColour}));
  layouts.push_back(Plain("RESULT_NEXT", Quad(300, -240, 460, -200, 0), {kResultNextColour}));

  UiRigLayout banner;
  banner.name = "RESULT_BANNER";
  banner.models = {UiRigModel{
      WithNodes(Quad(-80, -30, 80, 30, 3), -30, 30,
                {BoneAt("font_00", 0, -10), BoneAt("j_lv_main", -60, 10), BoneAt("j_exp_b_00", 40, -10)}),
      std::vector<ResultRgba>(12, {90, 90, 90, 255})}};
  banner.clips = Clips(4, {"font_00"});
  layouts.push_back(banner);

  layouts.push_back(Plain("RESULT_AMITY_BASE", Quad(100, -160, 400, -40, 0), {kResultAmityColour}, 5));
  std::vector<ResultRgba> hearts;
  // Sixteen images share six colours, so images 0, 6 and 12 look alike. The remainder keeps the
  // colour function within its range.
  for (int n = 0; n < 16; ++n) hearts.push_back(ResultRankColour(n % 6));
  layouts.push_back(Plain("RESULT_AMITY_HEART", Quad(220, -130, 280, -70, 5), hearts, 5));
  return layouts;
}

std::vector<uint8_t> BuildResultPackage() { return BuildUiRigPackage(ResultScreenLayouts()); }

std::vector<uint8_t> ResultDigitPicture(int n) {
  const ResultRgba back = {static_cast<uint8_t>(20 * n), 200, 200, 255};
  std::vector<uint8_t> rgba;
  for (int i = 0; i < kResultDigitWidth * kResultDigitHeight; ++i)
    rgba.insert(rgba.end(), back.begin(), back.end());
  // The background is filled first because the text is drawn into the same buffer. An n outside 0
  // to 11 has no character and leaves the picture plain, as does a missing font.
  if (const TextFont* font = DefaultTextFont(); font != nullptr && n >= 0 && n < 12) {
    DrawTextFontText(*font, std::string(1, kResultDigitChars[n]), 0, 0, kResultDigitInk, kResultDigitWidth,
                     kResultDigitHeight, &rgba);
  }
  return rgba;
}

std::vector<uint8_t> ResultDigitFile() {
  std::vector<std::vector<uint8_t>> images;
  for (int n = 0; n < 12; ++n)
    images.push_back(MakePng(kResultDigitWidth, kResultDigitHeight, ResultDigitPicture(n)));
  return MakeTexturePack(images);
}

std::vector<uint8_t> ResultBannerFile(int character) {
  // The image order is the form number: form 0 first, then form 1.
  return Pack({ResultBannerColour(character, 0), ResultBannerColour(character, 1)});
}

std::vector<uint8_t> ResultCharaFile(int character) {
  return Pack({{static_cast<uint8_t>(25 * character), 240, 40, 255}});
}

}  // namespace qv::test
