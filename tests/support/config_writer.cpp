/*
 * Generates the settings screen's test data: the rig layouts and their package, the pointer
 * rectangles and the texts. The page models rest on one convention: a node's index in PageNodes is
 * also the index of the mesh it carries, which PageModel uses to skin the quads and ConfigNodeMesh
 * uses to find them again. Slot numbers are shared in the same way, as PageModel assigns them to
 * quads and ConfigLayouts supplies an image for each. The rectangles and texts are static tables
 * built on first use, so references and pointers into them stay valid afterwards.
 */
#include "support/config_writer.h"

#include <cstdio>
#include <cstdlib>

namespace qv::test {

namespace {

// The buffer holds 31 characters and the terminator; snprintf would cut a longer name short
// without an error.
std::string Numbered(const char* format, int n) {
  char name[32];
  std::snprintf(name, sizeof name, format, n);
  return name;
}

std::vector<std::string> Numbers(const char* format, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(Numbered(format, i));
  return names;
}

// Row markers, then the page's gauges and dimmers.
const std::vector<std::string>& PageNodes(int page) {
  // Built once for all pages. The order within a page is the mesh order, so adding or moving a
  // name changes which quad the later names carry. A list must also stay no longer than
  // kConfigPageMeshes[page], or its last names would get no bone in PageModel: page 0 has 8
  // markers and 13 more names, 21 nodes for 49 meshes.
  static const std::vector<std::vector<std::string>> nodes = [] {
    std::vector<std::vector<std::string>> all(kConfigPages);
    const int markers[kConfigPages] = {8, 6, 2, 1, 8, 6, 8};
    for (int p = 0; p < kConfigPages; ++p) all[p] = Numbers("j_select_%02d", markers[p]);
    for (const char* n : {"j_gauge_00", "j_gauge_01", "j_gauge_02", "j_gauge_03", "j_sl_eng_00_s",
                          "j_sl_japan_00_s", "j_sl_standard_00_s", "j_sl_inverted_00_s", "j_sl_standard_01_s",
                          "j_sl_inverted_01_s", "j_sl_slow_s", "j_sl_normal_s", "j_sl_fast_s"}) {
      all[0].push_back(n);
    }
    all[1].push_back("j_gauge_00");
    for (int i = 0; i < 4; ++i) all[1].push_back(Numbered("j_sl_on_%02d_s", i));
    for (int i = 0; i < 4; ++i) all[1].push_back(Numbered("j_sl_off_%02d_s", i));
    for (const char* n : {"j_sl_slow_s", "j_sl_avg_s", "j_sl_fast_s", "j_sl_all_s"}) all[1].push_back(n);
    for (const char* n : {"j_sl_reso_00_s", "j_sl_full_00_s", "j_sl_window_00_s", "j_sl_border_00_s"}) {
      all[2].push_back(n);
    }
    for (const char* n : {"j_sl_gamepad_00_s", "j_sl_keyboard_00_s"}) all[3].push_back(n);
    for (int i = 0; i < 6; ++i) all[5].push_back(Numbered("j_sl_on_%02d_s", i));
    for (int i = 0; i < 6; ++i) all[5].push_back(Numbered("j_sl_off_%02d_s", i));
    for (int i = 0; i < 8; ++i) all[6].push_back(Numbered("j_sl_on_%02d_s", i));
    for (int i = 0; i < 8; ++i) all[6].push_back(Numbered("j_sl_off_%02d_s", i));
    return all;
  }();
  // at() throws for a page outside 0 to 6, a negative one included, since the cast makes it a huge
  // index.
  return nodes.at(static_cast<size_t>(page));
}

// rfind with start position 0 can match only at the beginning, so this is a prefix test.
bool IsGauge(const std::string& node) { return node.rfind("j_gauge_", 0) == 0; }

// The reset button's mesh: the page's last.
int ResetMesh(int page) { return kConfigPageMeshes[page] - 1; }

// Lays out the page's quads first and adds the bones of the mesh nodes along the way, then appends
// the cursor and free nodes. Those carry no mesh, so putting them last leaves the bone numbers
// already stored in quad_bones correct.
RmdPlan PageModel(int page) {
  const std::vector<std::string>& nodes = PageNodes(page);
  std::vector<UiQuadBone> bones;
  std::vector<UiQuadAt> quads;
  std::vector<int32_t> quad_bones;
  for (int mesh = 0; mesh < kConfigPageMeshes[page]; ++mesh) {
    const ConfigPoint centre = kConfigMeshCentre(mesh);
    const bool video_label = page == 2 && mesh == kConfigVideoLabelMesh;
    const int label_slot = ConfigLabelSlot(page, mesh);
    if (label_slot >= 0) {
      quads.push_back({centre, kConfigMeshHalf, "label", label_slot});
    } else {
      // Reached when ConfigLabelSlot gives -1, which it also does for the video page's label mesh;
      // that mesh gets its own material and slot 7 here, the others slot 0.
      quads.push_back({centre, kConfigMeshHalf, video_label ? "reso_label" : "page", video_label ? 7 : 0});
    }
    // Meshes past the end of the node list keep bone 0, the root, and so do not follow a page
    // node.
    int32_t bone = 0;
    if (mesh < static_cast<int>(nodes.size())) {
      const std::string& name = nodes[static_cast<size_t>(mesh)];
      // A gauge's bone goes to the quad's left edge, so scaling it in x keeps that edge in place.
      // Page 0's "j_gauge_00" is mesh 8, centred at x 315 with half width 40, so its bone stands
      // at x 275.
      const ConfigPoint at = IsGauge(name) ? ConfigPoint{centre.x - kConfigMeshHalf.x, centre.y} : centre;
      bones.push_back({name, at});
      // Taken after the push, so the first node, at index 0 of `bones`, is bone 1.
      bone = static_cast<int32_t>(bones.size());  // the root is bone 0
    }
    quad_bones.push_back(bone);
  }
  for (const std::string& cursor : ConfigCursorNodes(page)) {
    // The reset button is the default place; a cursor whose row has no marker keeps it, apart from
    // the shift to the left.
    ConfigPoint at = kConfigMeshCentre(ResetMesh(page));
    // Must come before the row number is read: atoi gives 0 for "l" and "r", which would put both
    // arrows' nodes at row 0. They stand on either side of the label mesh, at x -465 and -345
    // around its centre at -405.
    if (cursor == "j_cur_l" || cursor == "j_cur_r") {
      at = kConfigMeshCentre(kConfigVideoLabelMesh);
      at.x += cursor == "j_cur_l" ? -kConfigCursorDx : kConfigCursorDx;
    } else if (const int row = std::atoi(cursor.c_str() + 6); cursor != "j_cur_08" || page == 0 || page > 3) {
      // The 6 skipped characters are "j_cur_", so "j_cur_03" looks for "j_select_03": mesh 3 at x
      // -135, which puts the cursor at x -195. No page has a "j_select_08", so on the pages that
      // come this way with "j_cur_08" the search gives -1 and the cursor lands beside the reset
      // button, just as the last branch does for pages 1 to 3.
      const int mesh = ConfigNodeMesh(page, Numbered("j_select_%02d", row));
      if (mesh >= 0) at = kConfigMeshCentre(mesh);
      at.x -= kConfigCursorDx;
    } else {
      at.x -= kConfigCursorDx;
    }
    bones.push_back({cursor, at});
  }
  for (const auto& [name, at] : ConfigFreeNodes(page)) bones.push_back({name, at});
  RmdPlan plan = UiSkinnedQuadsPlan(quads, quad_bones, bones);
  // Replaces the plan's slot list with the identity, slot n showing image n, for pages whose quads
  // draw slots other than 0. The number of slots must match the number of images ConfigLayouts
  // gives the page. Pages with a single image keep the list the plan came with.
  if (page == 2 || ConfigPageSlots(page) > 1) {
    plan.texture_slots.clear();
    const int slots = page == 2 ? kConfigVideoSlots : ConfigPageSlots(page);
    for (int slot = 0; slot < slots; ++slot) plan.texture_slots.push_back(slot);
  }
  return plan;
}

// Appends `count` clips to the layout. With material animations, only clip 1, the loop clip, is
// marked as looping; clips 0, 2 and 3 are not.
void AddClips(UiRigLayout* layout, int count, bool material_animations) {
  for (int c = 0; c < count; ++c) {
    UiRigClip clip;
    clip.motion_frames = kConfigClipFrames;
    // A joint no model has: the clip only times the widget.
    clip.joints.push_back(UiRigJoint{0xA1});
    if (material_animations) {
      clip.mat_anim_frames = kConfigClipFrames;
      clip.mat_anim_loops = c == 1;
    }
    layout->clips.push_back(clip);
  }
}

// Makes a layout of a single model with its images. `model` and `images` are taken by value and
// moved in, so the caller's copies are unaffected unless it moves them itself.
UiRigLayout Layout(const char* name, RmdPlan model, std::vector<ConfigRgba> images, int clips,
                   bool material_animations) {
  UiRigLayout layout;
  layout.name = name;
  layout.models = {UiRigModel{std::move(model), std::move(images)}};
  AddClips(&layout, clips, material_animations);
  return layout;
}

}  // namespace

std::vector<std::string> ConfigPageNodes(int page) { return PageNodes(page); }

int ConfigPageSlots(int page) {
  // Pages 4, 5 and 6 have more slots than their labels use: page 4's labels draw slots 4 to 11 of
  // 12, page 5's 0 to 5 of 12, page 6's 5 to 12 of 21. A page out of range counts as having one
  // slot.
  const int slots[kConfigPages] = {
      1, 1, kConfigVideoSlots, 1, kConfigKeySlots, kConfigCheatSlots, kConfigVoiceSlots};
  return page >= 0 && page < kConfigPages ? slots[page] : 1;
}

int ConfigLabelSlot(int page, int mesh) {
  // The row markers' quads show the rows' labels.
  if (page == 4 && mesh >= 0 && mesh < 8) return kConfigKeyLabelSlots[mesh];
  // Only the row markers' meshes have labels, and they come first in PageNodes; a change in the
  // number of markers there needs the same change in these bounds.
  if (page == 5 && mesh >= 0 && mesh < 6) return mesh;
  if (page == 6 && mesh >= 0 && mesh < 8) return kConfigVoiceNameSlot + mesh;
  return -1;
}

std::vector<std::pair<std::string, ConfigPoint>> ConfigFreeNodes(int page) {
  std::vector<std::pair<std::string, ConfigPoint>> nodes;
  // Two text nodes for each of the key page's 8 rows, 120 and 240 right of the marker's centre:
  // for row 0, centred at x -405, they stand at x -285 and -165. All "_0" nodes come before the
  // "_1" nodes.
  if (page == 4) {
    for (int k = 0; k < 8; ++k) {
      const ConfigPoint row = kConfigMeshCentre(k);
      nodes.push_back({Numbered("j_font%02d_0", k), {row.x + kConfigFontDx, row.y}});
    }
    for (int k = 0; k < 8; ++k) {
      const ConfigPoint row = kConfigMeshCentre(k);
      nodes.push_back({Numbered("j_font%02d_1", k), {row.x + 2 * kConfigFontDx, row.y}});
    }
  }
  if (page == 4 || page == 6) nodes.push_back({"j_scroll", kConfigScrollAt});
  return nodes;
}

std::vector<std::string> ConfigCursorNodes(int page) {
  // One cursor per row marker; the 9 of pages 0, 4 and 6 already include "j_cur_08", the one
  // beside the reset button. The other pages have fewer rows, so it is added by name below,
  // leaving a gap in the numbers: page 2 has 00, 01 and 08. `page` must be 0 to 6, as it is not
  // checked here.
  const int cursors[kConfigPages] = {9, 6, 2, 1, 9, 6, 9};
  std::vector<std::string> names = Numbers("j_cur_%02d", cursors[page]);
  if ((page >= 1 && page <= 3) || page == 5) names.push_back("j_cur_08");
  if (page == 2) {
    names.push_back("j_cur_l");
    names.push_back("j_cur_r");
  }
  return names;
}

// The index in the node list is the mesh number. Cursor and free nodes are not in that list, so
// they give -1, as does an unknown name.
int ConfigNodeMesh(int page, const std::string& node) {
  const std::vector<std::string>& nodes = PageNodes(page);
  for (size_t i = 0; i < nodes.size(); ++i) {
    if (nodes[i] == node) return static_cast<int>(i);
  }
  return -1;
}

std::vector<UiRigLayout> ConfigLayouts() {
  std::vector<UiRigLayout> layouts;
  // Half sizes of 480 and 272 cover the whole 960 x 544 screen.
  layouts.push_back(
      Layout("CONF_BASE_KX", UiQuadsPlan({{{0, 0}, {480, 272}, "base"}}, {}), {kConfigBaseColour}, 3, false));
  std::vector<UiQuadAt> tabs;
  for (int i = 0; i < 7; ++i) tabs.push_back({kConfigTabCentre(i), kConfigTabHalf, "tab"});
  layouts.push_back(Layout("CONF_TAB_KX", UiQuadsPlan(tabs, {}), {kConfigTabColour}, 3, true));
  UiRigLayout swap;
  swap.name = "CONF_TAB_KX_SWAP";
  swap.texture_sets = {{kConfigTabSwapColour}};
  layouts.push_back(swap);
  for (int page = 0; page < kConfigPages; ++page) {
    std::vector<ConfigRgba> images = {{255, 255, 255, 255}};
    if (page == 2) {
      // One image for each slot PageModel maps. Image 7 is black because slot 7 is the one the
      // label mesh draws, which sets that quad apart from the page's white ones.
      images.assign(kConfigVideoSlots, kConfigVideoColour);
      images[7] = {0, 0, 0, 255};
    } else if (ConfigPageSlots(page) > 1) {
      images.assign(static_cast<size_t>(ConfigPageSlots(page)), {255, 255, 255, 255});
    }
    layouts.push_back(Layout(kConfigPageLayouts[page], PageModel(page), images, 3, false));
  }
  layouts.push_back(
      Layout("CONF_WIN_KX",
             UiQuadsPlan({{kConfigWinCentre, kConfigWinHalf, "win"}},
                         {{"font_00", kConfigWinFont},
                          {"root", kConfigWinCentre},
                          {"j_up", {kConfigWinCentre.x, kConfigWinCentre.y + kConfigWinHalf.y}},
                          {"j_down", {kConfigWinCentre.x, kConfigWinCentre.y - kConfigWinHalf.y}},
                          {"j_main", kConfigWinCentre}}),
             {kConfigWinColour}, 3, true));
  for (const char* arrow : {"CONF_CUR_L_KX", "CONF_CUR_R_KX"}) {
    layouts.push_back(
        Layout(arrow, UiQuadsPlan({{{0, 0}, kConfigArrowHalf, "arrow"}}, {}), {kConfigArrowColour}, 4, true));
  }
  UiRigLayout labels;
  labels.name = "CONF_RESO_LIST";
  labels.texture_sets.emplace_back();
  for (int n = 0; n < 10; ++n) labels.texture_sets.back().push_back(kConfigResoColour(n));
  layouts.push_back(labels);
  // Adds a layout that holds only a texture set. `seed` goes into the red channel (10, 70, 130,
  // 190 for seeds 0 to 3), so no two sets share a colour; `n` varies green and blue. With 20
  // images the last has green 200 and blue 48, still within a byte.
  const auto label_set = [&layouts](const char* name, int count, int seed) {
    UiRigLayout set;
    set.name = name;
    set.texture_sets.emplace_back();
    for (int n = 0; n < count; ++n) set.texture_sets.back().push_back(kConfigLabelColour(seed, n));
    layouts.push_back(set);
  };
  label_set(kConfigKeyIconEntry, 20, 0);
  label_set(kConfigCheatPlaceholderEntry, 1, 1);
  label_set(kConfigVoiceNameEntry, 11, 2);
  label_set(kConfigVoiceWindowEntry, 11, 3);
  return layouts;
}

std::vector<uint8_t> BuildConfigPackage() { return BuildUiRigPackage(ConfigLayouts()); }

const std::vector<TestPointerRect>& ConfigPageRects() {
  // All pages' rectangles are in one list on the same screen, so those of different pages overlap:
  // "bgm_vol_bar" and "btn_on01" both start at (300, 200). A point alone therefore does not tell
  // which control is meant; the page must be known too.
  static const std::vector<TestPointerRect> rects = [] {
    std::vector<TestPointerRect> r;
    // Column k and row give the top-left corner: "lang_jp" (row 4, k 1) is at (550, 480). At 200 x
    // 60, neighbours are 50 apart across and 10 apart down, so options of one page do not touch.
    const auto option = [&r](const char* name, int row, int k) {
      r.push_back({6, name, 300.0f + 250.0f * static_cast<float>(k), 200.0f + 70.0f * static_cast<float>(row),
                   200.0f, 60.0f});
    };
    const auto bar = [&r](const char* name, int row) {
      r.push_back({6, name, kConfigBarX, 200.0f + 70.0f * static_cast<float>(row), kConfigBarWidth, 60.0f});
    };
    bar("bgm_vol_bar", 0);
    bar("se_vol_bar", 1);
    bar("voice_vol_bar", 2);
    bar("movie_vol_bar", 3);
    option("lang_en", 4, 0);
    option("lang_jp", 4, 1);
    option("camud_stand", 5, 0);
    option("camud_inver", 5, 1);
    option("camlr_stand", 6, 0);
    option("camlr_inver", 6, 1);
    option("camsp_slow", 7, 0);
    option("camsp_normal", 7, 1);
    option("camsp_fast", 7, 2);
    // The switches of the game, cheat and voice pages, one pair a row.
    static const char* const kOn[8] = {"btn_on01", "btn_on02", "btn_on03", "btn_on04",
                                       "btn_on05", "btn_on06", "btn_on07", "btn_on08"};
    static const char* const kOff[8] = {"btn_off01", "btn_off02", "btn_off03", "btn_off04",
                                        "btn_off05", "btn_off06", "btn_off07", "btn_off08"};
    for (int i = 0; i < 8; ++i) {
      option(kOn[i], i, 0);
      option(kOff[i], i, 1);
    }
    // The key page's slots, one pair a visible row.
    static const char* const kLeftSlots[8] = {"remap_L01", "remap_L02", "remap_L03", "remap_L04",
                                              "remap_L05", "remap_L06", "remap_L07", "remap_L08"};
    static const char* const kRightSlots[8] = {"remap_R01", "remap_R02", "remap_R03", "remap_R04",
                                               "remap_R05", "remap_R06", "remap_R07", "remap_R08"};
    for (int i = 0; i < 8; ++i) {
      option(kLeftSlots[i], i, 0);
      option(kRightSlots[i], i, 1);
    }
    r.push_back({6, "scroll_bar", kConfigScrollBar.x, kConfigScrollBar.y, kConfigScrollBar.width,
                 kConfigScrollBar.height});
    option("msgdisp_slow", 4, 0);
    option("msgdisp_avg", 4, 1);
    option("msgdisp_fast", 4, 2);
    option("msgdisp_all", 4, 3);
    bar("msgauto_bar", 5);
    // The two arrows take columns 0 and 2, leaving column 1 free between them.
    option("reso_lbutton", 0, 0);
    option("reso_rbutton", 0, 2);
    option("fullsc_window", 1, 0);
    option("fullsc_full", 1, 1);
    option("fullsc_border", 1, 2);
    option("contoroll_pad", 0, 0);
    option("contoroll_key", 0, 1);
    r.push_back({6, "default_button", 1500.0f, 900.0f, 300.0f, 80.0f});
    return r;
  }();
  return rects;
}

const TestPointerRect* FindConfigRect(const char* name) {
  for (const TestPointerRect& r : ConfigPageRects()) {
    // Compares the characters, not the pointers, so `name` need not be the literal used in the
    // table. The result points into the static list; the caller does not own it.
    if (std::string(r.name) == name) return &r;
  }
  return nullptr;
}

const std::vector<TestText>& ConfigTexts() {
  // Each label with its number of texts, 60 in all. The position in this list picks the word in
  // kWords, so the two must keep the same order.
  static const std::vector<std::pair<const char*, int>> kLabels = {{"CONFIG_TOP_KALVEX", 1},
                                                                   {"KX_CONFIG_RESET_WIN", 1},
                                                                   {"KX_CONFIG_EXITCHECK", 1},
                                                                   {"KX_CONFIG_KEYCON_ERROR", 1},
                                                                   {"CONFIG_NG_LANG_DEFAULT", 1},
                                                                   {"CONFIG_NG_LANG_CHANGE", 1},
                                                                   {"KX_CONFIG_SOUNDCAM_VOL", 3},
                                                                   {"KX_CONFIG_SOUNDCAM_LANG", 2},
                                                                   {"KX_CONFIG_SOUNDCAM_REVERSE", 2},
                                                                   {"KX_CONFIG_SOUNDCAM_CAMSPEED", 3},
                                                                   {"KX_CONFIG_GAME_DMG", 1},
                                                                   {"KX_CONFIG_GAME_HP", 1},
                                                                   {"KX_CONFIG_GAME_MAP", 1},
                                                                   {"KX_CONFIG_GAME_SUBTITLE", 1},
                                                                   {"KX_CONFIG_GAME_MSG_DISP", 4},
                                                                   {"KX_CONFIG_GAME_MSG_AUTO", 1},
                                                                   {"KX_CONFIG_VIDEO_RESO", 1},
                                                                   {"KX_CONFIG_VIDEO_SCREEN", 3},
                                                                   {"KX_CONFIG_DEVICE", 1},
                                                                   {"KX_CONFIG_KEYCON", 20},
                                                                   {"KX_CONFIG_KEYCON_WAIT", 1},
                                                                   {"KX_CONFIG_HELP_KEY_USED_ALREADY", 1},
                                                                   {"KX_KEYCON_CAUTION", 1},
                                                                   {"KX_CONFIG_CHEATS", 6},
                                                                   {"KX_CONFIG_VOICE", 1}};
  // A word by label, numbered when the label has more than one text.
  static const char* const kWords[] = {
      "Settings", "Reset all?", "Leave settings?", "Key taken",  "Default", "Changed",
      "Volume",   "Language",   "Reverse",         "Camera",     "Damage",  "Health",
      "Map",      "Subtitles",  "Messages",        "Auto text",  "Size",    "Screen",
      "Device",   "Key",        "Press a key",     "Key in use", "Careful", "Cheat",
      "Voice"};
  // Checks the number of words only. A new label needs its word at the same position and a new
  // count here, or the loop below would read past the end of kWords.
  static_assert(std::size(kWords) == 25);
  static const std::vector<std::string> strings = [] {
    std::vector<std::string> s;
    size_t w = 0;
    for (const auto& [label, count] : kLabels) {
      // Numbers start at 1 and appear only when there are several: "KX_CONFIG_SOUNDCAM_VOL" gives
      // "Volume 1" to "Volume 3", "KX_CONFIG_DEVICE" just "Device".
      for (int i = 0; i < count; ++i) s.push_back(kWords[w] + (count > 1 ? " " + std::to_string(i + 1) : ""));
      ++w;
    }
    return s;
  }();
  // The texts point at the characters inside `strings`, so that vector must be complete first:
  // growing it could move its strings and leave the pointers dangling. Both are static and const,
  // so the pointers hold once made. `n` runs on across labels in the order `strings` was filled,
  // which pairs each text with its own label.
  static const std::vector<TestText> texts = [] {
    std::vector<TestText> t;
    size_t n = 0;
    for (const auto& [label, count] : kLabels) {
      for (int i = 0; i < count; ++i) t.push_back({1, label, strings[n++].c_str()});
    }
    return t;
  }();
  return texts;
}

}  // namespace qv::test
