/*
 * Builds the equipment page's test layouts, texts and pointer rectangles. EquipMainNodes is the
 * shared source of positions: SetupEquipLayouts turns its nodes into the main window's bones, and
 * TestSetupEquipRects puts rectangles around the same points, so moving a node moves both.
 * BuildSetupEquipPackage joins these layouts to those of the set-up pages writer. The node list,
 * texts and rectangles are built on first use and kept for the program's life.
 */
#include "support/setup_equip_writer.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "support/quad_model_writer.h"

namespace qv::test {

namespace {

constexpr UiQuadPoint kHalf = {kSetupQuadHalf, kSetupQuadHalf};
constexpr std::array<uint8_t, 4> kWhite = {255, 255, 255, 255};

// Pads to two digits, so 7 after "j_eq_" gives "j_eq_07"; a result over 31 characters is cut.
std::string Numbered(const char* prefix, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%02d", prefix, n);
  return name;
}

// Quads of their own sizes and colours, quad i on texture slot i.
UiRigModel SizedQuads(const std::vector<UiQuadAt>& quads, const std::vector<UiQuadBone>& bones,
                      const std::vector<std::array<uint8_t, 4>>& colours,
                      const std::vector<int32_t>& quad_bones = {}) {
  // Without quad bones the quads are built unskinned; otherwise `quad_bones` gives one bone index
  // for each quad, in the quads' order.
  RmdPlan plan =
      quad_bones.empty() ? UiQuadsPlan(quads, bones) : UiSkinnedQuadsPlan(quads, quad_bones, bones);
  // Slot i also picks colour i, so `colours` must follow the order of the quads.
  for (size_t i = 0; i < plan.texture_slots.size(); ++i) plan.texture_slots[i] = static_cast<int32_t>(i);
  return {plan, colours};
}

UiRigLayout Layout(const char* name, UiRigModel model) {
  return OneModelLayout(name, std::move(model), kEquipClips);
}

// Rows 0..5 from y 200 down by 40, the second form's rows 6..10 after them.
float RowY(int row) { return 200.0f - 40.0f * static_cast<float>(row); }

// The x of the equipment rows' nodes, and below it that of the "font_" nodes beside them.
constexpr float kRowX = -150.0f;
constexpr float kStatusX = -60.0f;

}  // namespace

// The order is part of the contract: the eleven equipment rows come first, and TestSetupEquipRects
// reads them by index. The nodes hold pointers into `names`, so that list is static and is
// finished before the first c_str() is taken; growing it later could move the strings and leave
// the pointers dangling.
const std::vector<EquipNode>& EquipMainNodes() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (int k = 0; k <= 11; ++k) {
      // There is no "j_eq_08": numbers 0..7 and 9..11 give eleven names, and from there on a
      // name's number is one more than its row.
      if (k != 8) n.push_back(Numbered("j_eq_", k));
    }
    // These follow the eleven row names, so "font_00" sits at index 11, the offset used below.
    for (int k = 0; k < 12; ++k) n.push_back(Numbered("font_", k));
    return n;
  }();
  static const std::vector<EquipNode> nodes = [] {
    std::vector<EquipNode> n;
    // The height goes by the row and not by the number in the name: row 8 is "j_eq_09" at y -120.
    for (int row = 0; row < 11; ++row)
      n.push_back({names[static_cast<size_t>(row)].c_str(), {kRowX, RowY(row)}});
    // "font_00".."font_10" are level with rows 0..10, and "font_11" falls one step lower, at y
    // -240.
    for (int k = 0; k < 12; ++k) {
      n.push_back({names[static_cast<size_t>(11 + k)].c_str(), {kStatusX, RowY(k)}});
    }
    n.push_back({"j_cha_00", {-380.0f, 100.0f}});
    n.push_back({"j_cha_01", {-380.0f, -40.0f}});
    n.push_back({"j_cha_00_lv", {-380.0f, 40.0f}});
    n.push_back({"j_cha_01_lv", {-380.0f, -100.0f}});
    n.push_back({"j_r", {-200.0f, -240.0f}});
    n.push_back({"j_l", {-300.0f, -240.0f}});
    n.push_back({"j_change_win_00", {-100.0f, 120.0f}});
    n.push_back({"j_change_win_01", {-100.0f, -120.0f}});
    return n;
  }();
  return nodes;
}

// The fallback is the layout's centre, so a misspelt name passed on to TestSetupEquipRects would
// give a rectangle around (960, 544) and no error.
SetupPoint EquipNodeAt(const char* name) {
  for (const EquipNode& node : EquipMainNodes()) {
    if (std::strcmp(node.name, name) == 0) return node.at;
  }
  return {0.0f, 0.0f};
}

std::vector<UiRigLayout> SetupEquipLayouts() {
  std::vector<UiRigLayout> layouts;

  // The frame has to stay first, because its colour is set by index 0 further down.
  std::vector<UiQuadAt> main_quads = {
      {{kEquipFrame.x, kEquipFrame.y}, {kEquipFrameHalf.x, kEquipFrameHalf.y}, "frame"}};
  const char* const kMainParts[] = {"QZX7_st_name_p1",     "QZX7_st_name_win_p1", "QZX7_st_name_p2",
                                    "QZX7_st_name_win_p2", kEquipEmblemPart,      "QZX7_equipment"};
  // The six parts stand in a line at y 240, from x -400 to -250 in steps of 30.
  float x = -400.0f;
  for (const char* part : kMainParts) {
    main_quads.push_back({{x, 240.0f}, kHalf, part});
    x += 30.0f;
  }
  // Slots 0..6 match the entries of `main_colours`, which is sized from the same list.
  for (size_t i = 0; i < main_quads.size(); ++i) main_quads[i].slot = static_cast<int32_t>(i);
  std::vector<UiQuadBone> main_bones;
  for (const EquipNode& node : EquipMainNodes()) main_bones.push_back({node.name, {node.at.x, node.at.y}});
  std::vector<std::array<uint8_t, 4>> main_colours(main_quads.size(), kWhite);
  main_colours[0] = kEquipFrameColour;
  layouts.push_back(Layout("SETUP_SET_UI_WIN", SizedQuads(main_quads, main_bones, main_colours)));

  // Half sizes of 480 by 272 around the origin cover the whole 960 x 544 layout.
  layouts.push_back(Layout(
      "SETUP_SET_UI_BG", SizedQuads({{{0.0f, 0.0f}, {480.0f, 272.0f}, "bg"}}, {}, {kEquipBackgroundColour})));

  layouts.push_back(
      Layout("SETUP_SET_MIN_WIN",
             NamedQuadsModel({{"win", {kEquipRowWindowQuad.x, kEquipRowWindowQuad.y}}},
                             {{"font_00", {kEquipRowTextNode.x, kEquipRowTextNode.y}}}, kHalf)));
  layouts.push_back(Layout("SETUP_SET_CSL", NamedQuadsModel({{"csl", {0.0f, 0.0f}}}, {}, kHalf)));

  // The order fixes the bone numbers: the root takes 0, so "font_00" is 1 and the caps' nodes are
  // 4 and 5. A bone put in ahead of the caps' means changing the indices passed with the quads
  // below.
  const std::vector<UiQuadBone> list_bones = {{"font_00", {kEquipListTextNode.x, kEquipListTextNode.y}},
                                              {"j_cur_up", {kEquipListUpNode.x, kEquipListUpNode.y}},
                                              {"j_cur_down", {kEquipListDownNode.x, kEquipListDownNode.y}},
                                              {"j_c_win_up", {kEquipListCapUp.x, kEquipListCapUp.y}},
                                              {"j_c_win_down", {kEquipListCapDown.x, kEquipListCapDown.y}}};
  // Each cap quad is centred on the node it is skinned to.
  const std::vector<UiQuadAt> list_quads = {
      {{0.0f, 0.0f}, kHalf, "list_win", 0},
      {{kEquipListCapUp.x, kEquipListCapUp.y}, {8.0f, 4.0f}, "cap_up", 1},
      {{kEquipListCapDown.x, kEquipListCapDown.y}, {8.0f, 4.0f}, "cap_down", 2}};
  // Bone 0 is the root; the caps' bones are 4 and 5.
  layouts.push_back(
      Layout("SETUP_SET_SKILLWIN", SizedQuads(list_quads, list_bones, {kWhite, kWhite, kWhite}, {0, 4, 5})));

  layouts.push_back(
      Layout("SETUP_SET_ITEMICON", NamedQuadsModel({{"QZX7_icon", {0.0f, 0.0f}}}, {}, {6.0f, 6.0f})));
  // With half widths of 8 the digits span -17..-1 and 1..17, so they do not overlap.
  layouts.push_back(Layout(
      "SETUP_SET_LV",
      NamedQuadsModel({{"QZX7_lv_01", {-9.0f, 0.0f}}, {"QZX7_lv_00", {9.0f, 0.0f}}}, {}, {8.0f, 8.0f})));
  return layouts;
}

// The pages' layouts come first; the equipment layouts are moved out of a temporary that lives
// until the loop ends.
std::vector<uint8_t> BuildSetupEquipPackage() {
  std::vector<UiRigLayout> layouts = SetupPagesLayouts();
  for (UiRigLayout& layout : SetupEquipLayouts()) layouts.push_back(std::move(layout));
  return BuildUiRigPackage(layouts);
}

// Kinds 8 and 15 repeat a key for four lines in a row, so only the order tells those lines apart;
// keep it when adding or sorting rows.
const std::vector<TestText>& TestSetupEquipTexts() {
  static const std::vector<TestText> texts = {
      {1, "HELP_TEXT_SETUP_SET_0", "Pick a weapon"},
      {1, "HELP_TEXT_SETUP_SET_1", "Pick a costume"},
      {1, "HELP_TEXT_SETUP_SET_2", "Pick a hair style"},
      {1, "HELP_TEXT_SETUP_SET_3", "Pick a charm"},
      {1, "SETUP_VIEW_MODE_U", "View"},
      {1, "SETUP_VIEW_MODE_D", "Turn it round"},
      {1, "SETUP_NG_COMM_WIN_MNS", "Not now"},
      {1, "SETUP_VIEW_MODE_ACT_WND", "Pose"},
      {7, "wep_n00_00", "Sword"},
      {7, "wep_n01_00", "Staff"},
      {7, "cos_n00_00", "Coat"},
      {7, "cos_n01_00", "Robe"},
      {7, "hair_n00_00", "Short hair"},
      {7, "hair_n01_00", "Long hair"},
      {7, "acce000", "Ring"},
      {7, "acce001", "Charm"},
      {8, "n01", "Fire"},
      {8, "n01", "Ice"},
      {8, "n01", "Wind"},
      {8, "n01", "Rock"},
      {14, "wep_n00_00", "A sharp sword"},
      {14, "wep_n01_00", "A long staff"},
      {14, "cos_n00_00", "A warm coat"},
      {14, "cos_n01_00", "A light robe"},
      {14, "hair_n00_00", "Neat and short"},
      {14, "hair_n01_00", "Long and free"},
      {14, "acce000", "A plain ring"},
      {14, "acce001", "A lucky charm"},
      {15, "n00", "Cuts once"},
      {15, "n00", "Cuts twice"},
      {15, "n00", "Runs in"},
      {15, "n00", "Spins round"},
      {15, "n01", "Burns"},
      {15, "n01", "Freezes"},
      {15, "n01", "Blows away"},
      {15, "n01", "Crushes"},
  };
  return texts;
}

const std::vector<TestPointerRect>& TestSetupEquipRects() {
  static const std::vector<TestPointerRect> rects = [] {
    // A node's layout point on the 1920 x 1080 screen: twice the 960 x 544
    // layout's pixel, the rectangle around it.
    auto around = [](const char* name, SetupPoint at, float width, float height) {
      // Moves the origin from the centre to the top left and flips y, then doubles. "j_eq_00" at
      // (-150, 200) becomes (660, 144), and a 240 x 60 rectangle around it starts at (540, 114).
      const float x = (480.0f + at.x) * 2.0f, y = (272.0f - at.y) * 2.0f;
      return TestPointerRect{kTestSetupScreen, name, x - width / 2.0f, y - height / 2.0f, width, height};
    };
    static const char* const kEquipRows[11] = {"SetupA_Wep",   "SetupA_Hair",  "SetupA_Cos",  "SetupA_Acc01",
                                               "SetupA_Acc02", "SetupA_Acc03", "SetupB_Hair", "SetupB_Cos",
                                               "SetupB_Acc01", "SetupB_Acc02", "SetupB_Acc03"};
    static const char* const kSkillRows[6] = {"SetSkillA_01", "SetSkillA_02", "SetSkillA_03",
                                              "SetSkillB_01", "SetSkillB_02", "SetSkillB_03"};
    std::vector<TestPointerRect> r;
    const std::vector<EquipNode>& nodes = EquipMainNodes();
    for (int row = 0; row < 11; ++row)
      r.push_back(around(kEquipRows[row], nodes[static_cast<size_t>(row)].at, 240.0f, 60.0f));
    for (int row = 0; row < 6; ++row) {
      // Skill rows 0..2 use nodes 0..2 and rows 3..5 use nodes 6..8, the first three rows of each
      // form. Their rectangles are therefore the same as those of the equipment rows there, such
      // as "SetSkillB_01" and "SetupB_Hair".
      const int node = row < 3 ? row : row + 3;
      r.push_back(around(kSkillRows[row], nodes[static_cast<size_t>(node)].at, 240.0f, 60.0f));
    }
    r.push_back(around("Setup_ChCursor_L", EquipNodeAt("j_l"), 60.0f, 60.0f));
    r.push_back(around("Setup_ChCursor_R", EquipNodeAt("j_r"), 60.0f, 60.0f));
    return r;
  }();
  return rects;
}

}  // namespace qv::test
