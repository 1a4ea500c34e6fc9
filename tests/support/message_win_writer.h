#pragma once
// The system message window's seven layouts, made from scratch for the rig
// writer (support/ui_rig_writer.h): the frames "NOTIFY_WIN_A",
// "NOTIFY_WIN_B" and "NOTIFY_WIN_C" with the bones the window reads, the
// page arrows "CUR_R" and "CUR_L", and "CUR_LENGTH" and "CUR_WIDTH".
//
// Positions are layout units of the common UI camera: the origin at the
// screen centre, y up, one unit one pixel of the 960 x 544 screen.
//
// Frames: model 0 of each frame is a skinned quad centred on the origin,
// its top edge on bone "j_up" and its bottom edge on "j_down" (so moving
// those bones grows the frame), in one opaque colour. Every bone hangs from
// no parent, so its offset is its position; the frame's clip motions
// scale the text anchor ("font_00" or "font_01") by kMessageWinTextScaleX
// and Y where it rests and drive nothing else.
//   "NOTIFY_WIN_A"  800 x 160, kMessageWinColourA; bones, in order:
//                   j_up (0, 80), j_down (0, -80), j_main (0, 0),
//                   font_00 (-360, 40), j_r (360, -50), j_l (-360, -50).
//                   Clips 0 in, 1 loop, 2 out.
//   "NOTIFY_WIN_B"  the same in kMessageWinColourB.
//   "NOTIFY_WIN_C"  600 x 120, kMessageWinColourC; bones, in order:
//                   j_up (0, 60), j_down (0, -60), font_01 (0, 20),
//                   j_cur_00 (-120, -30), j_cur_01 (0, -30),
//                   j_cur_02 (120, -30). Models 1 (yes or notice button)
//                   and 2 (no button): 100 x 40 quads centred on their
//                   origin, skinned whole to their one bone
//                   kMessageWinButtonBone (at the origin), whose material
//                   shows texture slot 2 of their set, kMessageWinYesSlots
//                   and kMessageWinNoSlots.
//                   Clips 0 in, 1 loop, 2 out of the frame; 3 in,
//                   4 current choice, 5 other choice, 6 chosen, 7 out of the
//                   buttons. The buttons' clips hold the bone's scale: 1,
//                   but for the current choice's (clip 4), which stretches
//                   the button to kMessageWinCurrentScaleY times its height
//                   about its centre, so the current choice can be seen.
// Arrows: one unskinned 40 x 40 quad centred on its origin,
// kMessageWinColourRight ("CUR_R") or kMessageWinColourLeft ("CUR_L");
// clips 0 in, 1 loop, 2 page turned, 3 out.
// "CUR_LENGTH" and "CUR_WIDTH": one white 40 x 40 quad and ten clips each.
//
// Clip lengths in frames: kMessageWinFrameClipFrames for the frames' clips
// 0..2, kMessageWinButtonClipFrames for window C's clips 3..7 and the
// arrows' clips, 2 for the ten clips of the last two.
#include <array>
#include <cstdint>
#include <vector>

#include "support/ui_rig_writer.h"

namespace qv::test {

using Rgba = std::array<uint8_t, 4>;

inline constexpr int16_t kMessageWinFrameClipFrames = 6;
inline constexpr int16_t kMessageWinButtonClipFrames = 4;

// The text anchors' scale (x, y): a glyph of the test font's 32-unit cell
// then covers 32 x 32 units.
inline constexpr float kMessageWinTextScaleX = 2.5f;
inline constexpr float kMessageWinTextScaleY = 2.0f;

struct MessageWinPoint {
  float x, y;
};
// Half sizes.
inline constexpr MessageWinPoint kMessageWinPagedHalf = {400, 80};
inline constexpr MessageWinPoint kMessageWinFrameCHalf = {300, 60};
inline constexpr MessageWinPoint kMessageWinButtonHalf = {50, 20};
inline constexpr MessageWinPoint kMessageWinArrowHalf = {20, 20};
// Bones.
inline constexpr MessageWinPoint kMessageWinFont00 = {-360, 40};
inline constexpr MessageWinPoint kMessageWinRightAnchor = {360, -50};
inline constexpr MessageWinPoint kMessageWinLeftAnchor = {-360, -50};
inline constexpr MessageWinPoint kMessageWinFont01 = {0, 20};
inline constexpr MessageWinPoint kMessageWinCursors[3] = {{-120, -30}, {0, -30}, {120, -30}};
inline constexpr const char* kMessageWinButtonBone = "j_btn";
inline constexpr float kMessageWinCurrentScaleY = 1.4f;

inline constexpr Rgba kMessageWinColourA = {0, 0, 160, 255};
inline constexpr Rgba kMessageWinColourB = {0, 96, 0, 255};
inline constexpr Rgba kMessageWinColourC = {96, 0, 96, 255};
inline constexpr Rgba kMessageWinColourRight = {0, 255, 255, 255};
inline constexpr Rgba kMessageWinColourLeft = {255, 128, 0, 255};
// The buttons' texture sets by slot: slot 2 is the label the material
// shows; the window swaps the yes button's slot 4 (the notice's label) and
// the no button's slot 3 into it.
inline constexpr Rgba kMessageWinGrey = {64, 64, 64, 255};
inline constexpr std::array<Rgba, 5> kMessageWinYesSlots = {
    {kMessageWinGrey, kMessageWinGrey, {0, 255, 0, 255}, kMessageWinGrey, {255, 255, 0, 255}}};
inline constexpr std::array<Rgba, 4> kMessageWinNoSlots = {
    {kMessageWinGrey, kMessageWinGrey, {255, 0, 0, 255}, {255, 0, 255, 255}}};

// The seven layouts in the order the window binds them: "NOTIFY_WIN_A",
// "NOTIFY_WIN_B", "NOTIFY_WIN_C", "CUR_LENGTH", "CUR_WIDTH", "CUR_R",
// "CUR_L". BuildUiRigPackage makes a package of them.
std::vector<UiRigLayout> MessageWinLayouts();

}  // namespace qv::test
