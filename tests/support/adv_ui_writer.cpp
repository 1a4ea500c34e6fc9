#include "support/adv_ui_writer.h"

#include <algorithm>

namespace qv::test {

namespace {

void AddBone(RmdPlan* p, const char* name, float x, float y) {
  RmdBonePlan bone;
  bone.name = name;
  bone.offset[0] = x;
  bone.offset[1] = y;
  p->bones.push_back(bone);
}

}  // namespace

const std::vector<std::string>& AdvUiParts() {
  static const std::vector<std::string> parts = {"TALK",  "NAME", "CUR",      "AUTO",  "BG_WIN",
                                                 "START", "LIVE", "LIVE_BAR", "NEWS",  "NEWS_BAR",
                                                 "LOG",   "MOB",  "BG",       "BG_STA"};
  return parts;
}

UiLayoutPlan AdvUiLayout(const std::string& part, float half_x, float half_y, const AdvRgba& colour) {
  UiLayoutPlan layout;
  layout.name = part;
  RmdPlan quad = ScaledQuadPlan(half_x, half_y);
  // Skinned whole to the root bone at the origin; the other bones only
  // carry positions.
  SkinQuadPlan(&quad, false);
  AddBone(&quad, "j_root", 0, 0);
  if (part == "TALK") {
    AddBone(&quad, "font_00", kAdvTalkFont[0], kAdvTalkFont[1]);
    AddBone(&quad, "j_name_win_00", kAdvTalkName[0], kAdvTalkName[1]);
    AddBone(&quad, "j_cur_00", kAdvTalkCursor[0], kAdvTalkCursor[1]);
  }
  if (part == "NAME") quad.materials[0].name = "QZX7_adv_name";
  layout.models = {quad};
  layout.colour = colour;
  layout.clip_names = {"IN", "LOOP", "OUT"};
  if (part == "TALK") layout.clip_names.insert(layout.clip_names.end(), {"IN2", "LOOP2", "OUT2"});
  for (size_t n = 0; n < layout.clip_names.size(); ++n) {
    const bool loop = n % 3 == 1;
    const int16_t frames = loop ? kAdvLoopFrames : n % 3 == 0 ? kAdvInFrames : kAdvOutFrames;
    layout.clips.push_back({frames, 0, false});
  }
  return layout;
}

UiPackagePlan AdvUiPlan(const std::vector<std::string>& without) {
  UiPackagePlan plan;
  uint8_t shade = 60;
  for (const std::string& part : AdvUiParts()) {
    shade = static_cast<uint8_t>(shade + 12);
    if (std::find(without.begin(), without.end(), part) != without.end()) continue;
    if (part == "TALK") {
      plan.layouts.push_back(AdvUiLayout(part, kAdvTalkHalf[0], kAdvTalkHalf[1], kAdvTalkColour));
    } else {
      plan.layouts.push_back(AdvUiLayout(part, 20, 10, {shade, 30, 30, 255}));
    }
  }
  if (std::find(without.begin(), without.end(), "NAME") == without.end()) {
    UiTextureSetPlan images{"NAME_DATA", {}};
    for (int i = 0; i < kAdvNameImages; ++i)
      images.images.push_back({255, static_cast<uint8_t>(80 * i), 0, 255});
    plan.texture_sets.push_back(images);
  }
  return plan;
}

}  // namespace qv::test
