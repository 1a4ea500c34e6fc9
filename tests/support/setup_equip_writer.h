#pragma once
// The equipment page's layouts of the set-up package ("UI" / "SETUP")
// made from scratch, with its texts and pointer rectangles. Every model is
// quads with a white texture set unless named otherwise; every clip is a
// four-frame motion and a four-frame material clip (six clips a layout).
// Points are layout units, y up, relative to the model.
//   "SETUP_SET_UI_WIN"   the main window: quad "frame" (kEquipFrame, of
//            kEquipFrameColour) and the name, emblem and page-label quads
//            "QZX7_st_name_p1", "QZX7_st_name_win_p1", "QZX7_st_name_p2",
//            "QZX7_st_name_win_p2", kEquipEmblemPart, "QZX7_equipment";
//            the nodes of EquipMainNodes()
//   "SETUP_SET_UI_BG"    quad "bg" over the whole layout, of
//            kEquipBackgroundColour
//   "SETUP_SET_MIN_WIN"  quad "win" (kEquipRowWindowQuad); node "font_00"
//            (kEquipRowTextNode)
//   "SETUP_SET_CSL"      quad "csl" at the origin
//   "SETUP_SET_SKILLWIN" quad "list_win" at the origin, caps "cap_up" and
//            "cap_down" skinned to "j_c_win_up" and "j_c_win_down"; nodes
//            "font_00", "j_cur_up", "j_cur_down", "j_c_win_up",
//            "j_c_win_down" (kEquipList*)
//   "SETUP_SET_ITEMICON" quad "QZX7_icon" at the origin
//   "SETUP_SET_LV"       quads "QZX7_lv_01" (tens, left) and "QZX7_lv_00"
//            (units, right)
// The portraits' "SETUP_UI_CHARGRAP", the arrows' "SETUP_SET_R" and
// "SETUP_SET_L" and the sheet "SETUP_UI_TEX_1" come from the set-up pages
// writer (support/setup_pages_writer.h).
#include <array>
#include <cstdint>
#include <vector>

#include "support/setup_pages_writer.h"
#include "support/test_data_folder.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

inline constexpr int kEquipClips = 6;
inline constexpr const char* kEquipEmblemPart = "QZX7_emblem";

// The main window's quad and the background's colours.
// The frame leaves the portraits' places (drawn before it) uncovered.
inline constexpr SetupPoint kEquipFrame = {-150.0f, 0.0f};
inline constexpr SetupPoint kEquipFrameHalf = {120.0f, 260.0f};
inline constexpr std::array<uint8_t, 4> kEquipFrameColour = {200, 200, 200, 255};
inline constexpr std::array<uint8_t, 4> kEquipBackgroundColour = {30, 30, 90, 255};

// The main window's nodes.
struct EquipNode {
  const char* name;
  SetupPoint at;
};
// "j_eq_00".."j_eq_05", "j_eq_06", "j_eq_07", "j_eq_09".."j_eq_11",
// "j_cha_00", "j_cha_01", "j_cha_00_lv", "j_cha_01_lv", "j_r", "j_l",
// "font_00".."font_11", "j_change_win_00", "j_change_win_01".
const std::vector<EquipNode>& EquipMainNodes();
// The place of one of them (0, 0 for a name it lacks).
SetupPoint EquipNodeAt(const char* name);

inline constexpr SetupPoint kEquipRowWindowQuad = {40.0f, 0.0f};
inline constexpr SetupPoint kEquipRowTextNode = {10.0f, 0.0f};
inline constexpr SetupPoint kEquipListTextNode = {20.0f, 0.0f};
inline constexpr SetupPoint kEquipListUpNode = {40.0f, 30.0f};
inline constexpr SetupPoint kEquipListDownNode = {40.0f, -30.0f};
inline constexpr SetupPoint kEquipListCapUp = {40.0f, 16.0f};
inline constexpr SetupPoint kEquipListCapDown = {40.0f, -16.0f};

// The page's layouts (add them with SetupPagesLayouts' to one package).
std::vector<UiRigLayout> SetupEquipLayouts();
// A set-up package of the set-up pages writer's layouts and these.
std::vector<uint8_t> BuildSetupEquipPackage();

// The page's texts: kind 1 help, view-mode and notice lines; kind 7 the
// names of the test data's equipment rows; kind 8 the skill names of
// "n01"; kind 14 the rows' descriptions; kind 15 the skill descriptions
// of "n00" and "n01".
const std::vector<TestText>& TestSetupEquipTexts();

// Screen 4: "SetupA_Wep".."SetupB_Acc03" over the rows' nodes,
// "SetSkillA_01".."SetSkillB_03" over the skill rows' and
// "Setup_ChCursor_L", "Setup_ChCursor_R" over "j_l" and "j_r" (1920 x 1080,
// top-left anchors).
const std::vector<TestPointerRect>& TestSetupEquipRects();

}  // namespace qv::test
