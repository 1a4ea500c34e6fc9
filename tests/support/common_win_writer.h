#pragma once
// The common widgets' and windows' layouts of the common UI package, made
// from scratch for the rig writer (support/ui_rig_writer.h): "TITLE" with
// its swap texture set "TITLE_SWAP", "HELP_WIN", "SCROLL", "SAVELOAD",
// "COMMON_WIN_B" and "COMMON_WIN_C". ("CUR_WIDTH" comes with the message
// window's layouts, support/message_win_writer.h.)
//
// Positions are layout units of the common UI camera: the origin at the
// screen centre, y up, one unit one pixel. Every bone hangs from no
// parent, so its offset is its position; a quad without edge bones is
// skinned whole to its first bone. Clips are motions only (no
// material animation); a clip's motion holds the joints it names at their
// rest, scaled as given, for its whole length.
//
//   "TITLE"         one quad kCommonTitleHalf, its material
//                   "QZX7_cui_title_00" showing texture slot 0 of its set
//                   (kCommonGrey); bones "j_title" (0, 0), "j_top" (0, 20)
//                   and as many more ("j_extra_NN") as asked. Clips 0 in,
//                   1 loop, 2 out of kCommonClipFrames.
//   "TITLE_SWAP"    a texture set alone: kCommonTitleSwap.
//   "HELP_WIN"      a quad kCommonHelpHalf in kCommonHelpColour, its top
//                   edge skinned to "j_help_win_up" (0, 60), its bottom
//                   edge to "j_help_win_down" (0, -60); "font_00"
//                   kCommonHelpFont[0] and "font_01" kCommonHelpFont[1].
//                   Its clips scale both font nodes by kCommonTextScale.
//   "NEW"           the NEW mark: a quad kCommonNewHalf in kCommonNewColour
//                   skinned to "j_new" (0, 0); clips 0 in, 1 loop, 2 out.
//   "SCROLL"        a 20 x 300 quad; bones "j_main_up", "j_main_down",
//                   "j_bar_up", "j_bar_down", "j_bar", all at the origin.
//   "SAVELOAD"      a quad kCommonSaveLoadHalf; bones "j_scroll"
//                   kCommonScroll, "j_select_00".."j_select_09" at
//                   (0, 100 - 20 n), then the row texts' nodes "font_00"
//                   .."font_09" at CommonSaveLoadTextNode(n).
//   "COMMON_WIN_B"  a quad kCommonFrameHalf in kCommonFrameBColour skinned
//                   by "j_up" (0, 60) and "j_down" (0, -60); "root" (0, 0),
//                   "j_main" (0, 0), "font_00" kCommonFrameBFont. Clips
//                   scale "font_00" by kCommonTextScale.
//   "COMMON_WIN_C"  model 0: the frame, as "COMMON_WIN_B" in
//                   kCommonFrameCColour with "font_01" kCommonFrameCFont
//                   and "j_cur_00" .. "j_cur_02" kCommonCursors; models 1
//                   and 2: the buttons, quads kCommonButtonHalf centred on
//                   their origin whose material "QZX7_select_text" shows
//                   slot 0 of their set (kCommonGrey) until the frame puts
//                   texture 2 (button 0: kCommonYesLabel) or 3 (button 1:
//                   kCommonNoLabel) there. Motions 0..2 the frame's clips
//                   (kCommonClipFrames, scaling "font_01"), 3..8 the six
//                   button clips (kCommonButtonClipFrames).
#include <array>
#include <cstdint>
#include <vector>

#include "support/ui_rig_writer.h"

namespace qv::test {

using CommonRgba = std::array<uint8_t, 4>;

struct CommonPoint {
  float x, y;
};

inline constexpr int16_t kCommonClipFrames = 6;
inline constexpr int16_t kCommonButtonClipFrames = 4;
inline constexpr float kCommonTextScale = 2.0f;

inline constexpr CommonPoint kCommonTitleHalf = {100, 20};
inline constexpr CommonPoint kCommonHelpHalf = {300, 60};
inline constexpr CommonPoint kCommonHelpFont[2] = {{-20, 30}, {20, -30}};
inline constexpr CommonPoint kCommonSaveLoadHalf = {200, 120};
inline constexpr CommonPoint kCommonScroll = {180, -40};
// The row texts of "SAVELOAD": a glyph's height apart, so rows never meet.
inline constexpr int kCommonSaveLoadTextNodes = 10;
inline constexpr float kCommonSaveLoadTextStep = 36.0f;
constexpr CommonPoint CommonSaveLoadTextNode(int n) {
  return {-180.0f, 150.0f - kCommonSaveLoadTextStep * static_cast<float>(n)};
}
inline constexpr CommonPoint kCommonFrameHalf = {300, 60};
inline constexpr CommonPoint kCommonFrameBFont = {-250, 20};
inline constexpr CommonPoint kCommonFrameCFont = {0, 20};
inline constexpr CommonPoint kCommonButtonHalf = {50, 20};
inline constexpr CommonPoint kCommonCursors[3] = {{-120, -30}, {0, -30}, {120, -30}};

inline constexpr CommonPoint kCommonNewHalf = {12, 8};
inline constexpr CommonRgba kCommonNewColour = {255, 224, 0, 255};
inline constexpr CommonRgba kCommonGrey = {64, 64, 64, 255};
inline constexpr CommonRgba kCommonHelpColour = {0, 0, 160, 255};
inline constexpr CommonRgba kCommonFrameBColour = {0, 96, 0, 255};
inline constexpr CommonRgba kCommonFrameCColour = {96, 0, 96, 255};
inline constexpr CommonRgba kCommonYesLabel = {0, 255, 0, 255};
inline constexpr CommonRgba kCommonNoLabel = {255, 0, 0, 255};
inline constexpr std::array<CommonRgba, 3> kCommonTitleSwap = {
    {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}}};

// "TITLE" with `extra_bones` bones beyond its two.
UiRigLayout CommonTitleLayout(int extra_bones = 0);
// Every layout above, "TITLE" with its two bones.
std::vector<UiRigLayout> CommonWinLayouts();

}  // namespace qv::test
