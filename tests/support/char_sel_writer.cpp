/*
 * Puts the character select package together as UI rig layouts and leaves the encoding to
 * BuildUiRigPackage. BuildCharSelPackage first fills one layout with the models, made through
 * Quads and OwnSlots, then adds the pattern sheets as further texture sets, and last appends
 * layouts from Clips that hold clips alone. The node positions and picture colours come from the
 * same functions and constants the header offers, so a test can compute what it expects to find.
 */
#include "support/char_sel_writer.h"

#include <cstdio>
#include <string>

#include "support/quad_model_writer.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

namespace {

constexpr UiQuadPoint kQuadHalf = {8.0f, 8.0f};

// Slot i of the model's texture table on picture i of its white set.
UiRigModel OwnSlots(RmdPlan plan, size_t quads) {
  for (size_t i = 0; i < plan.texture_slots.size(); ++i) plan.texture_slots[i] = static_cast<int32_t>(i);
  return {plan, std::vector<std::array<uint8_t, 4>>(quads, {255, 255, 255, 255})};
}

UiRigModel Quads(const std::vector<const char*>& materials, const std::vector<UiQuadBone>& bones = {}) {
  std::vector<UiQuadAt> quads;
  for (size_t i = 0; i < materials.size(); ++i) {
    // Centres 20 apart with a half width of 8 leave a gap of 4 between neighbours.
    quads.push_back(
        {{20.0f * static_cast<float>(i), 0.0f}, kQuadHalf, materials[i], static_cast<int32_t>(i)});
  }
  return OwnSlots(UiQuadsPlan(quads, bones), quads.size());
}

UiRigLayout Clips(const char* name, int count, std::initializer_list<int> looping = {}) {
  UiRigLayout layout;
  layout.name = name;
  for (int c = 0; c < count; ++c) {
    UiRigClip clip;
    clip.motion_frames = 4;
    clip.mat_anim_frames = 4;
    // Clip c loops when its number is in the list; the or keeps an earlier match.
    for (int l : looping) clip.mat_anim_loops = clip.mat_anim_loops || l == c;
    layout.clips.push_back(clip);
  }
  return layout;
}

}  // namespace

CharSelPoint CharSelSlotNode(int p) {
  // Five to a row: p = 7 is column 2 of row 1, at x = 0, y = -50.
  return {-200.0f + 100.0f * static_cast<float>(p % 5), 100.0f - 150.0f * static_cast<float>(p / 5)};
}

std::array<uint8_t, 4> CharSelPatternColour(int sheet, int picture) {
  // Red tells the sheet and green the picture; the highest picture in use, 23, gives 234, and from
  // 26 on the byte would wrap.
  return {static_cast<uint8_t>(40 * sheet + 8), static_cast<uint8_t>(10 * picture + 4), 200, 255};
}

std::vector<uint8_t> BuildCharSelPackage() {
  UiRigLayout models;
  models.name = "CHARSEL_UI";
  std::vector<UiQuadBone> slots;
  for (int p = 0; p < 10; ++p) {
    char name[16];
    std::snprintf(name, sizeof name, "j_cha_sl_%02d", p);
    slots.push_back({name, {CharSelSlotNode(p).x, CharSelSlotNode(p).y}});
  }
  slots.push_back({"j_start", {kCharSelStartNode.x, kCharSelStartNode.y}});
  // Models are numbered by the order of these pushes and the sheets' textures count on after them,
  // so adding or moving one renumbers what follows.
  models.models.push_back(Quads({"base"}, slots));
  models.models.push_back(
      Quads({"badge"}, {{"j_1P_1st", {kCharSelAnchorNodes[0].x, kCharSelAnchorNodes[0].y}},
                        {"j_2P_1st", {kCharSelAnchorNodes[1].x, kCharSelAnchorNodes[1].y}},
                        {"j_2P_2nd", {kCharSelAnchorNodes[2].x, kCharSelAnchorNodes[2].y}}}));
  models.models.push_back(Quads({"QZX7_cur00", "QZX8_cur01"}));
  models.models.push_back(Quads({"QZX7_start_00"}));
  models.models.push_back(Quads({"QZX7_cha_"}));
  {
    static const char* const kPanel[kCharSelPanelQuads] = {
        "QZX7_cha", "tint_a", "tint_b", "tint_c", "QZX7_cha_name", "QZX7_lv_00", "QZX7_lv_01"};
    std::vector<UiQuadAt> quads;
    for (int i = 0; i < kCharSelPanelQuads; ++i) {
      quads.push_back(
          {{CharSelPanelQuadX(i), 0.0f}, {kCharSelPanelQuadHalf, kCharSelPanelQuadHalf}, kPanel[i], i});
    }
    models.models.push_back(OwnSlots(UiQuadsPlan(quads, {}), quads.size()));
  }
  models.models.push_back(Quads({"unused"}));
  models.models.push_back(Quads({"tag"}));
  for (int sheet = 0; sheet < 5; ++sheet) {
    std::vector<std::array<uint8_t, 4>> images;
    for (int i = 0; i < kCharSelPatternCounts[sheet]; ++i) images.push_back(CharSelPatternColour(sheet, i));
    models.texture_sets.push_back(images);
  }
  return BuildUiRigPackage({models, Clips("CHARSEL_UI_JOIN", 3), Clips("CHARSEL_UI_JB", 5),
                            Clips("CHARSEL_UI_CUR", 3), Clips("CHARSEL_UI_BUTTON", 7),
                            Clips("CHARSEL_UI_HISI", 7), Clips("CHARSEL_UI_BA", 6, {2, 3}),
                            Clips("CHARSEL_UI_N", 3)});
}

}  // namespace qv::test
