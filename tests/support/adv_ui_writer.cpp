/*
 * Builds, in memory, plans for two UI packages and the picture files of a scene, then writes the
 * packages to disk. AdvUiLayout turns a part name into one quad with its bones, materials and
 * clips; AdvUiPlan runs it over the part list and adds the texture sets. AdvEffectUiPlan reuses
 * the same function for its effects, then replaces the models and clips it got back.
 * WriteAdvUiPackages serialises both plans and fills in the file-name table. Nothing mutable is
 * shared between calls, so equal arguments give equal plans.
 */
#include "support/adv_ui_writer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "support/image_files.h"
#include "support/save_file_writer.h"

namespace qv::test {

namespace {

void AddBone(RmdPlan* p, const char* name, float x, float y) {
  RmdBonePlan bone;
  bone.name = name;
  bone.offset[0] = x;
  bone.offset[1] = y;
  p->bones.push_back(bone);
}

// The quad cut down the middle into two meshes: mesh 0 the left half,
// mesh 1 the right half, each with its half of the image.
void SplitQuadPlan(RmdPlan* p) {
  // A copy, because the vertex list is cleared and refilled below. The plan must hold the four
  // corners in this order and one mesh with at least one word, and neither half size may be zero,
  // since both are divisors.
  const std::vector<RmdVertexPlan> corners = p->vertices;  // (-x, -y), (x, -y), (x, y), (-x, y)
  const float half_x = corners[1].position[0];
  p->vertices.clear();
  for (int side = 0; side < 2; ++side) {
    for (int c = 0; c < 4; ++c) {
      RmdVertexPlan v = corners[c];
      const bool right_edge = c == 1 || c == 2;
      const float x = side == 0 ? (right_edge ? 0.0f : -half_x) : (right_edge ? half_x : 0.0f);
      v.position[0] = x;
      // Maps x to 0..1 over the whole quad, not over the half. With half_x 20, the left half gets
      // u 0 to 0.5 and the right half 0.5 to 1, so the image continues across the cut.
      const float u = (x / half_x + 1.0f) * 0.5f;
      // The top edge (y equal to corner 2's) gives 0 and the bottom edge gives 1, as y points up
      // while v runs down.
      const float v_coord = (1.0f - corners[c].position[1] / corners[2].position[1]) * 0.5f;
      const auto uv = RmdTexCoord(u, v_coord);
      v.uv[0][0] = uv[0];
      v.uv[0][1] = uv[1];
      p->vertices.push_back(v);
    }
  }
  // Two triangles per half; the last six indices use vertices 4 to 7, which the second pass of the
  // loop added.
  p->indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  p->ranges = {{2, 0}, {2, 2}};
  // Mesh 1 keeps everything of mesh 0 except its last word.
  RmdMeshPlan right = p->meshes[0];
  right.words.back() = 0x3001;  // draw range 1
  p->meshes.push_back(right);
}

UiTextureSetPlan ImageSet(const std::string& name, int count) {
  UiTextureSetPlan set{name, {}};
  for (int i = 0; i < count; ++i) set.images.push_back(AdvUiImageColour(name, i));
  return set;
}

}  // namespace

// Only the length of the set's name enters the colour: "AUTO" gives tint 4 * 17 = 68, so its image
// 1 is {140, 182, 68, 255}. Red fits a byte up to image 3 (220); image 4 would wrap to 4.
AdvRgba AdvUiImageColour(const std::string& set, int i) {
  // Distinct per set and image, away from the parts' own shades.
  const uint8_t tint = static_cast<uint8_t>(set.size() * 17 % 120);
  return {static_cast<uint8_t>(100 + 40 * i), static_cast<uint8_t>(250 - tint), static_cast<uint8_t>(tint),
          255};
}

// The order matters: AdvUiPlan derives a part's shade from its position here, so inserting a name
// shifts the colours of those after it.
const std::vector<std::string>& AdvUiParts() {
  static const std::vector<std::string> parts = {"TALK", "NAME",     "CUR",    "AUTO",     "BG_WIN",  "START",
                                                 "LIVE", "LIVE_BAR", "NEWS",   "NEWS_BAR", "LOG",     "MOB",
                                                 "BG",   "BG_STA",   "LOG_SL", "LOG_UP",   "LOG_DOWN"};
  return parts;
}

// A name that matches none of the cases still works: it gets a plain quad with the root bone and
// the clips "IN", "LOOP" and "OUT". AdvEffectUiPlan relies on this for its "K_EFF_" names.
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
  if (part == "LOG") {
    for (int i = 0; i < 3; ++i) {
      const std::string joint = "j_sl_win_0" + std::to_string(i);
      AddBone(&quad, joint.c_str(), kAdvLogRows[i][0], kAdvLogRows[i][1]);
    }
    AddBone(&quad, "j_cur_up_joint", kAdvLogUp[0], kAdvLogUp[1]);
    AddBone(&quad, "j_cur_down_joint", kAdvLogDown[0], kAdvLogDown[1]);
    AddBone(&quad, "j_sc_joint", kAdvLogScroll[0], kAdvLogScroll[1]);
    AddBone(&quad, "j_sound", kAdvLogSound[0], kAdvLogSound[1]);
  }
  if (part == "LOG_SL") {
    AddBone(&quad, "font_00", kAdvLogRowName[0], kAdvLogRowName[1]);
    AddBone(&quad, "font_01", kAdvLogRowText[0], kAdvLogRowText[1]);
  }
  if (part == "NAME") quad.materials[0].name = "QZX7_adv_name";
  if (part == "BG") quad.materials[0].name = kAdvBgMaterial;
  if (part == "BG_STA") {
    quad.materials[0].name = kAdvStillBgMaterial;
    // Comes after the skinning, since the split copies whole vertices and changes only their x and
    // texture coordinates.
    SplitQuadPlan(&quad);
  }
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
    // The second material is a copy of the first under another name; no mesh is added for it.
    quad.materials.push_back(quad.materials[0]);
    quad.materials[1].name = "QZX7_srui_ch";
  }
  if (part == "LIVE") quad.materials[0].name = "QZX7_live_moji";
  // Stores a copy, so changes to the quad have to be made before this point.
  layout.models = {quad};
  layout.colour = colour;
  if (part == "LOG_SL") {
    layout.clip_names = {"IN00", "IN01", "LOOP00", "LOOP01", "OUT00", "OUT01"};
  } else if (part == "LOG_UP" || part == "LOG_DOWN") {
    layout.clip_names = {"IN", "LOOP00", "LOOP01", "ON", "OUT"};
  } else {
    layout.clip_names = {"IN", "LOOP", "OUT"};
    if (part == "TALK") layout.clip_names.insert(layout.clip_names.end(), {"IN2", "LOOP2", "OUT2"});
  }
  // One clip is pushed per name, in the same order, to keep the two lists parallel. The length
  // follows from the prefix: "LOOP01" gets 8 frames, "IN2" gets 4, and the rest, "ON" included,
  // take the out length.
  for (const std::string& clip : layout.clip_names) {
    const int16_t frames = clip.rfind("LOOP", 0) == 0 ? kAdvLoopFrames
                           : clip.rfind("IN", 0) == 0 ? kAdvInFrames
                                                      : kAdvOutFrames;
    layout.clips.push_back({frames, 0, false});
  }
  return layout;
}

UiPackagePlan AdvUiPlan(const std::vector<std::string>& without) {
  UiPackagePlan plan;
  uint8_t shade = 60;
  for (const std::string& part : AdvUiParts()) {
    // Advanced before the skip below, so leaving out one part does not recolour the others. The
    // first part steps to 72, "LOG_UP" reaches 252, and "LOG_DOWN" wraps from 264 to 8.
    shade = static_cast<uint8_t>(shade + 12);
    if (std::find(without.begin(), without.end(), part) != without.end()) continue;
    if (part == "TALK") {
      plan.layouts.push_back(AdvUiLayout(part, kAdvTalkHalf[0], kAdvTalkHalf[1], kAdvTalkColour));
    } else if (part == "LOG") {
      plan.layouts.push_back(AdvUiLayout(part, kAdvLogHalf[0], kAdvLogHalf[1], kAdvLogColour));
    } else if (part == "LOG_SL") {
      plan.layouts.push_back(AdvUiLayout(part, kAdvLogRowHalf[0], kAdvLogRowHalf[1], kAdvLogRowColour));
    } else {
      plan.layouts.push_back(AdvUiLayout(part, 20, 10, {shade, 30, 30, 255}));
    }
  }
  if (std::find(without.begin(), without.end(), "NAME") == without.end()) {
    UiTextureSetPlan images{"NAME_DATA", {}};
    // The green channel tells the images apart: 0, 80 and 160.
    for (int i = 0; i < kAdvNameImages; ++i)
      images.images.push_back({255, static_cast<uint8_t>(80 * i), 0, 255});
    plan.texture_sets.push_back(images);
  }
  auto has = [&](const char* part) {
    return std::find(without.begin(), without.end(), part) == without.end();
  };
  if (has("AUTO")) {
    // Starts at 1 because set 0 is the model's own. The added sets share the name "AUTO", so their
    // order is what identifies them.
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

AdvRgba AdvEffectColour(int effect) {
  // For effects 0 to 10 red falls from 200 to 50 and green rises from 40 to 220, so neither
  // channel wraps.
  return {static_cast<uint8_t>(200 - 15 * effect), static_cast<uint8_t>(40 + 18 * effect), 220, 255};
}

UiPackagePlan AdvEffectUiPlan(const std::vector<int>& without) {
  UiPackagePlan plan;
  for (int i = 0; i < kAdvEffects; ++i) {
    if (std::find(without.begin(), without.end(), i) != without.end()) continue;
    char name[16];
    std::snprintf(name, sizeof name, "K_EFF_%02d", i);
    UiLayoutPlan layout = AdvUiLayout(name, kAdvEffectHalf, kAdvEffectHalf, AdvEffectColour(i));
    // Grows the single model to one per copy, all identical.
    layout.models.resize(kAdvEffectCopies, layout.models[0]);
    // Names and clips are replaced together to stay parallel. Unlike the clips of AdvUiLayout,
    // whose second value is 0, this one gives the full length there too.
    layout.clip_names = {"ON"};
    layout.clips = {{kAdvEffectFrames, static_cast<float>(kAdvEffectFrames), false}};
    plan.layouts.push_back(layout);
  }
  return plan;
}

// The data directory must exist, as mkdir makes only the last level. Its result is ignored so that
// an existing "ui" directory is no error. On false the table is left untouched, though the first
// package may already be written.
bool WriteAdvUiPackages(const std::string& data, FnmTable* ui_table) {
  mkdir((data + "/ui").c_str(), 0755);
  if (!WriteBytes(data + "/ui/adv.cat", BuildUiPackage(AdvUiPlan()).bytes)) return false;
  if (!WriteBytes(data + "/ui/adveff.cat", BuildUiPackage(AdvEffectUiPlan()).bytes)) return false;
  *ui_table = FnmTable{"UI",
                       {FnmEntry{"ADV", "", "", "adv", "ui/adv.cat", 0, {}},
                        FnmEntry{"ADVEFF", "", "", "adveff", "ui/adveff.cat", 0, {}}}};
  return true;
}

std::vector<uint8_t> AdvPictureFile(const std::vector<AdvRgba>& images, int pixels) {
  std::vector<std::vector<uint8_t>> files;
  for (const AdvRgba& colour : images) {
    std::vector<uint8_t> rgba;
    // Appends four bytes per pixel, so the default size of 4 gives 16 pixels and 64 bytes.
    for (int i = 0; i < pixels * pixels; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
    files.push_back(MakePng(pixels, pixels, rgba));
  }
  return MakeTexturePack(files);
}

}  // namespace qv::test
