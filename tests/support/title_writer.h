#pragma once
// The title screen's package ("UI", "TITLE"), made from scratch for the rig
// writer (support/ui_rig_writer.h). Positions are layout units of the
// common UI camera: the origin at the screen centre, y up, one unit one
// pixel of the 960 x 544 screen. Every quad is skinned whole to its
// model's first bone, which sits at the origin; the other bones only carry
// positions. Clips are motions of kTitleClipFrames frames that drive a
// joint no model has; the loop clips loop.
//
//   "TITLE"     the logo: one quad at kTitleLogoCentre, half kTitleLogoHalf,
//               in kTitleLogoColour; bone "j_logo". Six clips.
//   "HELP"      the menu frame (the help bar): one quad at kTitleHelpCentre,
//               half kTitleHelpHalf, in kTitleHelpColour; bones "j_help",
//               "j_menu_00".."j_menu_05" at the entries' centres,
//               "j_sub_menu_00".."j_sub_menu_05" kTitleSubMenuDx to their
//               right, "font_00" at the bar's centre. Three clips.
//   "MENU"      the entries: six quads at kTitleEntryCentre(i), half
//               kTitleEntryHalf, each its own mesh and material
//               "QZX7_main_title_00".."_05" showing texture i of the model's
//               set of seven pictures, each as large as an entry in layout
//               units (one texel a unit): picture i is kTitleEntryColour
//               with the word kTitleEntryWords[i], picture 6
//               kTitleLockedColour with kTitleLockedWord, each word drawn in
//               kTitleWordColour with the test data's readable font
//               (DefaultTextFont), its pen kTitleWordLeft from the picture's
//               left and its cells' top kTitleWordTop from its top (plain
//               when the font file is missing). Three clips.
//   "SELECT"    the highlight: a quad half kTitleSelectHalf in
//               kTitleSelectColour at the origin. Six clips.
//   "SUBMENU"   a quad half kTitleSubHalf in kTitleSubColour, bones
//               "j_cur_00" and "j_cur_01" at kTitleSubCursor(0) and (1).
//               Eight clips.
//   "SUBMENU2"  the same in kTitleSub2Colour. Eight clips.
//   "CONFIRM"   a quad half kTitleConfirmHalf in kTitleConfirmColour at
//               the origin; bones "j_select" kTitleConfirmSelect and
//               "font_00" kTitleConfirmFont. Three clips.
//   "DLC"       the content switch list: a title strip (mesh 0, at
//               kTitleDlcStrip, half kTitleDlcStripHalf) and per row i of
//               0..6, at height kTitleDlcRowY(i): the highlight (mesh 1 + i,
//               x kTitleDlcSelectX) skinned to "j_select_0i", the on-shade
//               (mesh 8 + i, x kTitleDlcOnX) skinned to "j_sl_on_0i_s", the
//               row's own mesh (15 + i, x kTitleDlcRowX) skinned to the root,
//               the off-shade (22 + i, x kTitleDlcOffX) skinned to
//               "j_sl_off_0i_s"; each bone at its quad's centre, so that
//               scaling the bone by 0 hides the quad. "j_cur_0i" at
//               kTitleDlcCursorX. Images by texture slot: 0 the strip, 1 the
//               rows, 2 the highlight, 3 the on-shade, 4 the off-shade
//               (kTitleDlcColours). Three clips.
//   "WIN_DLC"   a quad in kTitleWinDlcColour; bones "font_00", "root",
//               "j_up", "j_down", "j_main". Three clips.
#include <array>
#include <cstdint>
#include <vector>

#include "support/quad_model_writer.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

using TitleRgba = std::array<uint8_t, 4>;
using TitlePoint = UiQuadPoint;

inline constexpr int16_t kTitleClipFrames = 6;

inline constexpr TitlePoint kTitleLogoCentre = {0, 160};
inline constexpr TitlePoint kTitleLogoHalf = {200, 60};
inline constexpr TitlePoint kTitleHelpCentre = {0, -240};
inline constexpr TitlePoint kTitleHelpHalf = {400, 20};
inline constexpr TitlePoint kTitleEntryHalf = {120, 18};
inline constexpr float kTitleSubMenuDx = 260;
inline constexpr TitlePoint kTitleSelectHalf = {130, 22};
inline constexpr TitlePoint kTitleSubHalf = {80, 40};
inline constexpr TitlePoint kTitleConfirmHalf = {250, 100};
inline constexpr TitlePoint kTitleConfirmSelect = {0, -40};
inline constexpr TitlePoint kTitleConfirmFont = {0, 50};
inline constexpr TitlePoint kTitleDlcStrip = {0, 175};
inline constexpr TitlePoint kTitleDlcStripHalf = {280, 14};
// Half sizes of the row's quads and the x of their centres.
inline constexpr TitlePoint kTitleDlcRowHalf = {90, 14};
inline constexpr TitlePoint kTitleDlcMarkHalf = {20, 14};
inline constexpr TitlePoint kTitleDlcShadeHalf = {40, 14};
inline constexpr float kTitleDlcCursorX = -280;
inline constexpr float kTitleDlcSelectX = -230;
inline constexpr float kTitleDlcRowX = -100;
inline constexpr float kTitleDlcOnX = 50;
inline constexpr float kTitleDlcOffX = 150;
inline constexpr float kTitleDlcRowY(int row) { return 130.0f - 36.0f * static_cast<float>(row); }

inline constexpr TitleRgba kTitleLogoColour = {224, 176, 0, 255};
inline constexpr TitleRgba kTitleHelpColour = {0, 128, 128, 255};
inline constexpr TitleRgba kTitleEntryColour = {40, 80, 200, 255};
inline constexpr TitleRgba kTitleLockedColour = {100, 100, 100, 255};
inline constexpr TitleRgba kTitleWordColour = {255, 255, 255, 255};
// Seven characters at most: the entry's middle stays plain.
inline constexpr const char* kTitleEntryWords[6] = {"Story", "Versus", "Tower", "Options", "Extras", "Exit"};
inline constexpr const char* kTitleLockedWord = "Locked";
inline constexpr int kTitleWordLeft = 12;
inline constexpr int kTitleWordTop = 2;
inline constexpr TitleRgba kTitleSelectColour = {255, 128, 0, 255};
inline constexpr TitleRgba kTitleSubColour = {128, 0, 128, 255};
inline constexpr TitleRgba kTitleSub2Colour = {0, 160, 0, 255};
inline constexpr TitleRgba kTitleConfirmColour = {160, 0, 0, 255};
// Strip, rows, highlight, on-shade, off-shade.
inline constexpr std::array<TitleRgba, 5> kTitleDlcColours = {
    {{60, 60, 0, 255}, {250, 200, 150, 255}, {255, 0, 255, 255}, {0, 200, 0, 255}, {200, 0, 0, 255}}};
inline constexpr TitleRgba kTitleWinDlcColour = {0, 60, 60, 255};

// Entry i's centre: a column from y 60 down by 44.
inline constexpr TitlePoint kTitleEntryCentre(int i) { return {0, 60.0f - 44.0f * static_cast<float>(i)}; }
inline constexpr TitlePoint kTitleSubCursor(int row) { return {-60, row == 0 ? 15.0f : -15.0f}; }

// An entry's picture (0..5 an entry's, 6 the locked one) as RGBA, rows top
// first, kTitleEntryHalf twice in size.
std::vector<uint8_t> TitleEntryPicture(int picture);

std::vector<UiRigLayout> TitleLayouts();
std::vector<uint8_t> BuildTitlePackage();

}  // namespace qv::test
