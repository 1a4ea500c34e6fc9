#pragma once
// The result screen's package ("UI" / "ACT_RESULT") made from scratch for
// the UI package writer (ui_rig_writer.h), and its texture files. Layout
// units are pixels of a 960 x 544 screen from its centre, y up.
//
//   "RESULT_BG"          a 960 x 544 quad over the whole screen, its texture
//                        slot 0 of kResultBgColour (the slot the screen's
//                        picture replaces); 3 clips
//   "RESULT_TITLE"       a quad (-300, 200)..(300, 250) of kResultTitleColour
//   "RESULT_WINDOW_A"    a quad (-400, -200)..(0, 180) of kResultWindowColour,
//                        nodes "font_00".."font_08" at kResultFontNodes
//   "RESULT_RANK"        a quad (100, 60)..(300, 180) sampling texture slot
//                        2 of a set of six images, image n of
//                        ResultRankColour(n)
//   "RESULT_WINDOW_B"    a quad (-400, -200)..(0, 180) of kResultWindowBColour,
//                        nodes "j_cha_win_00".."03" at kResultBannerNodes
//   "RESULT_NEXT"        a quad (300, -240)..(460, -200) of kResultNextColour
//   "RESULT_BANNER"      one 160 x 60 quad sampling slot 3 of a set of twelve
//                        images, nodes "font_00", "j_lv_main" and "j_exp_b_00"
//   "RESULT_AMITY_BASE"  a quad (100, -160)..(400, -40) of kResultAmityColour
//   "RESULT_AMITY_HEART" a quad (220, -130)..(280, -70) sampling slot 5 of a
//                        set of sixteen images
// Every widget has four clips (the background three) of kResultClipFrames
// frames that hold its text nodes at kResultTextScale.
//
// The files: "num" (twelve pictures of kResultDigitWidth x kResultDigitHeight,
// ResultDigitPicture: the digits 0..9 and the two marks "L" and "v", each
// character kResultDigitChars[n] drawn in kResultDigitInk with the test
// data's readable font over the colour (20 n, 200, 200)),
// "banner00".."banner09" (two images, the member's two forms) and "cha00"
// .."cha09" (one image).
#include <array>
#include <cstdint>
#include <vector>

#include "support/text_font_writer.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

using ResultRgba = std::array<uint8_t, 4>;

inline constexpr ResultRgba kResultBgColour = {20, 20, 90, 255};
inline constexpr ResultRgba kResultTitleColour = {200, 200, 200, 255};
inline constexpr ResultRgba kResultWindowColour = {30, 140, 60, 255};
inline constexpr ResultRgba kResultWindowBColour = {140, 60, 30, 255};
inline constexpr ResultRgba kResultNextColour = {220, 220, 60, 255};
inline constexpr ResultRgba kResultAmityColour = {200, 80, 160, 255};
inline constexpr int16_t kResultClipFrames = 6;
// Nodes "font_00".."font_08" of window A (x, y).
inline constexpr float kResultFontNodes[9][2] = {{-380, 150}, {-380, 110},  {-380, 70},
                                                 {-380, 30},  {-380, -10},  {-380, -60},
                                                 {-150, -60}, {-380, -100}, {-150, -100}};
inline constexpr float kResultBannerNodes[4][2] = {{-300, 100}, {-120, 100}, {-300, -60}, {-120, -60}};
// A glyph of the test font's 32-unit cell covers 32 x 32 units.
inline constexpr float kResultTextScale = 1.0f;

inline constexpr char kResultDigitChars[] = "0123456789Lv";
inline constexpr int kResultDigitWidth = kTextFontPitch;
inline constexpr int kResultDigitHeight = 32;
inline constexpr ResultRgba kResultDigitInk = {0, 0, 0, 255};
// Picture n of "num" as RGBA, rows top first (plain when the font file is
// missing).
std::vector<uint8_t> ResultDigitPicture(int n);

ResultRgba ResultRankColour(int frame);
ResultRgba ResultBannerColour(int character, int form);

std::vector<UiRigLayout> ResultScreenLayouts();
std::vector<uint8_t> BuildResultPackage();
std::vector<uint8_t> ResultDigitFile();
std::vector<uint8_t> ResultBannerFile(int character);
std::vector<uint8_t> ResultCharaFile(int character);

}  // namespace qv::test
