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

UiTextureSetPlan ImageSet(const std::string& name, int count) {
  UiTextureSetPlan set{name, {}};
  for (int i = 0; i < count; ++i) set.images.push_back(AdvUiImageColour(name, i));
  return set;
}

}  // namespace

AdvRgba AdvUiImageColour(const std::string& set, int i) {
  // Distinct per set and image, away from the parts' own shades.
  const uint8_t tint = static_cast<uint8_t>(set.size() * 17 % 120);
  return {static_cast<uint8_t>(100 + 40 * i), static_cast<uint8_t>(250 - tint), static_cast<uint8_t>(tint),
          255};
}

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
  if (part == "NEWS") {
    AddBone(&quad, "font_00", kAdvNewsHeadline[0], kAdvNewsHeadline[1]);
    AddBone(&quad, "font_01", kAdvNewsBody[0], kAdvNewsBody[1]);
    AddBone(&quad, "j_cur", kAdvNewsCursor[0], kAdvNewsCursor[1]);
  }
  if (part == "BG_WIN") {
    AddBone(&quad, "font_00", kAdvPlaceFont[0], kAdvPlaceFont[1]);
    quad.materials[0].name = "QZX7_bg_icon_00";
  }
  if (part == "START") {
    quad.materials[0].name = "QZX7_srui_ch_num";
    quad.materials.push_back(quad.materials[0]);
    quad.materials[1].name = "QZX7_srui_ch";
  }
  if (part == "LIVE") quad.materials[0].name = "QZX7_live_moji";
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
  auto has = [&](const char* part) {
    return std::find(without.begin(), without.end(), part) == without.end();
  };
  if (has("AUTO")) {
    for (int m = 1; m < kAdvAutoSets; ++m) {
      UiTextureSetPlan set{"AUTO", {AdvUiImageColour("AUTO", m)}};
      plan.texture_sets.push_back(set);
    }
  }
  if (has("BG_WIN")) plan.texture_sets.push_back(ImageSet("BG_WIN_DATA", kAdvPlaceIcons));
  if (has("START")) {
    plan.texture_sets.push_back(ImageSet("START_NUM", kAdvChapterImages));
    plan.texture_sets.push_back(ImageSet("START_TITLE", kAdvChapterImages));
  }
  if (has("LIVE")) plan.texture_sets.push_back(ImageSet("LIVE_DATA", kAdvLiveImages));
  return plan;
}

}  // namespace qv::test
