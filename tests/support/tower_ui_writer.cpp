/*
 * Builds a whole tower package whose sizes, positions and colours tests can predict from the
 * header's constants. BuildTowerUiPackage appends seven layouts of one model each, then the
 * picture sets, and hands the list to BuildUiRigPackage. Each model starts as quads and bones for
 * UiQuadsPlan, gets its texture slots and images from OwnSlots, and its clips from Layout. Entries
 * are written in list order, so the order of the push_back calls fixes every index in the package.
 */
#include "support/tower_ui_writer.h"

#include <cstdio>
#include <string>

#include "support/quad_model_writer.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

namespace {

// The format must hold exactly one int conversion; snprintf cuts the result at 31 characters.
std::string Numbered(const char* format, int n) {
  char name[32];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

// Slot i of the model's texture table on picture i of its own set, each
// picture one colour.
UiRigModel OwnSlots(RmdPlan plan, std::array<uint8_t, 4> colour) {
  // Slots and images are kept equal in number, so slot i has a picture i to point at. The plan is
  // a copy, so the caller's stays unchanged.
  for (size_t i = 0; i < plan.texture_slots.size(); ++i) plan.texture_slots[i] = static_cast<int32_t>(i);
  return {plan, std::vector<std::array<uint8_t, 4>>(plan.texture_slots.size(), colour)};
}

UiRigLayout Layout(const char* name, UiRigModel model, int clips, std::vector<int> looping) {
  UiRigLayout layout;
  layout.name = name;
  layout.models.push_back(std::move(model));
  for (int c = 0; c < clips; ++c) {
    UiRigClip clip;
    clip.motion_frames = kTowerClipFrames;
    clip.mat_anim_frames = kTowerClipFrames;
    // The flag turns on when c is in the list and stays on: {6} with eight clips loops only the
    // seventh, and an index outside 0..clips - 1 loops none.
    for (int l : looping) clip.mat_anim_loops = clip.mat_anim_loops || l == c;
    layout.clips.push_back(clip);
  }
  return layout;
}

UiQuadAt Quad(TowerPoint centre, TowerPoint half, const char* material, int slot) {
  return {{centre.x, centre.y}, {half.x, half.y}, material, slot};
}

}  // namespace

std::array<uint8_t, 4> TowerPictureColour(int set, int picture) {
  // Distinct for every picture of every set, never black or white.
  const int n = set * 64 + picture;
  // The factor 64 exceeds the largest set (55 pictures), so no two pictures share n. The largest n
  // is 192, and 37 has no common factor with 200, so red alone already tells them all apart. Set
  // 1, picture 2 gives n = 66 and the colour {82, 166, 210}. A set of more than 64 pictures would
  // overlap the next one.
  return {static_cast<uint8_t>(40 + (n * 37) % 200), static_cast<uint8_t>(40 + (n * 11) % 200),
          static_cast<uint8_t>(60 + (n * 5) % 180), 255};
}

std::vector<uint8_t> BuildTowerUiPackage() {
  std::vector<UiRigLayout> layouts;

  std::vector<UiQuadBone> main_bones = {{"j_cur_00", {kTowerUpperNode.x, kTowerUpperNode.y}}};
  for (int k = 0; k < 10; ++k) {
    // Names count from 1 while nodes count from 0: "j_kai_win_01" stands at y -225 and
    // "j_kai_win_10" at y 225, between the two cursor nodes.
    main_bones.push_back({Numbered("j_kai_win_%02d", k + 1), {TowerButtonNode(k).x, TowerButtonNode(k).y}});
  }
  main_bones.push_back({"j_cur_01", {kTowerLowerNode.x, kTowerLowerNode.y}});
  layouts.push_back(
      Layout("TOWER_MAIN",
             OwnSlots(UiQuadsPlan({Quad({0.0f, 0.0f}, kTowerMainHalf, "tower_main", 0)}, main_bones),
                      {90, 90, 90, 255}),
             8, {6}));

  layouts.push_back(
      Layout("TOWER_TITLE_S",
             OwnSlots(UiQuadsPlan({Quad(kTowerTitleCentre, {120.0f, 30.0f}, "tower_title", 0)}, {}),
                      {200, 200, 60, 255}),
             3, {1}));

  layouts.push_back(Layout("TOWER_BUTTON",
                           OwnSlots(UiQuadsPlan({Quad({0.0f, 0.0f}, kTowerButtonHalf, "QZX7_kai_win", 0),
                                                 Quad({0.0f, 0.0f}, kTowerDigitHalf, "QZX7_kai", 1)},
                                                {{"j_cur_00", {kTowerButtonCursor.x, kTowerButtonCursor.y}}}),
                                    {120, 120, 120, 255}),
                           7, {}));

  static const char* const kPanelMaterials[7] = {
      "QZX7_kai_num", "QZX7_info_title_00", "QZX7_info_title_01", "QZX7_info_title_02",
      "QZX7_win_00",  "QZX7_win_01",        "QZX7_win_02"};
  std::vector<UiQuadAt> panel;
  // i ties together the material name, the position and the texture slot, so reordering
  // kPanelMaterials also moves the quads: "QZX7_win_02", at i = 6, stands at y -100.
  for (int i = 0; i < 7; ++i)
    panel.push_back(Quad(TowerPanelQuad(i), kTowerPanelQuadHalf, kPanelMaterials[i], i));
  std::vector<UiQuadBone> panel_bones;
  static const char* const kFonts[3] = {"font_00", "font_01", "font_03"};
  // i is the place in kFonts, not the number in the name: "font_03" has i = 2 and so stands at y
  // 40.
  for (int i = 0; i < 3; ++i) panel_bones.push_back({kFonts[i], {TowerPanelFont(i).x, TowerPanelFont(i).y}});
  layouts.push_back(
      Layout("TOWER_INFO", OwnSlots(UiQuadsPlan(panel, panel_bones), {60, 60, 60, 255}), 3, {1}));

  std::vector<UiQuadBone> report_bones;
  for (int c = 0; c < 10; ++c) {
    // One row, 80 apart, from x -360 to 360.
    report_bones.push_back({Numbered("j_geha_n%02d", c), {-360.0f + 80.0f * static_cast<float>(c), 0.0f}});
  }
  report_bones.push_back({"font_00", {0.0f, -200.0f}});
  layouts.push_back(
      Layout("TOWER_50",
             OwnSlots(UiQuadsPlan({Quad({0.0f, 0.0f}, {400.0f, 250.0f}, "tower_50", 0)}, report_bones),
                      {50, 70, 110, 255}),
             3, {1}));
  layouts.push_back(
      Layout("TOWER_50_EFF",
             OwnSlots(UiQuadsPlan({Quad({0.0f, 0.0f}, {380.0f, 240.0f}, "tower_50_eff", 0)}, {}),
                      {240, 220, 120, 255}),
             1, {}));
  // The second quad spans y -78 to -62, so it stays clear of the first, which ends at -60.
  layouts.push_back(Layout("TOWER_MIN_CHAR",
                           OwnSlots(UiQuadsPlan({Quad({0.0f, 0.0f}, {36.0f, 60.0f}, "QZX7_geha", 0),
                                                 Quad({0.0f, -70.0f}, {36.0f, 8.0f}, "QZX7_geha_s", 1)},
                                                {}),
                                    {150, 100, 60, 255}),
                           5, {2, 3}));

  static const char* const kSets[kTowerPictureSets] = {"TOWER_TEX0", "TOWER_TEX1", "TOWER_TEX2",
                                                       "TOWER_TEX3"};
  // Sets have no model and so add only a texture entry. The seven models before them take textures
  // 0 to 6, which puts set s at texture 7 + s.
  for (int s = 0; s < kTowerPictureSets; ++s) {
    UiRigLayout set;
    set.name = kSets[s];
    std::vector<std::array<uint8_t, 4>> pictures;
    for (int f = 0; f < kTowerPictureCounts[s]; ++f) pictures.push_back(TowerPictureColour(s, f));
    set.texture_sets.push_back(pictures);
    layouts.push_back(set);
  }
  return BuildUiRigPackage(layouts);
}

}  // namespace qv::test
