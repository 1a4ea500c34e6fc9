#pragma once
// The versus package ("UI", "VSMODE"), made from scratch for the rig
// writer (support/ui_rig_writer.h). Layout units of the common UI camera:
// the origin at the screen centre, y up, one unit one pixel of the 960 x
// 544 screen. Quads are skinned whole to the root bone at the origin; the
// named bones only carry positions. Clips are motions of kVsClipFrames
// frames driving a joint no model has, so they only time the widgets.
//
//   "BG", "TITLE", "TALK", "VS_START"  a quad each; 3, 3, 3 and 4 clips
//   "HELP"       bones "font_00", "font_01"; 4 clips
//   "SETTING"    bones "font_00".."font_03"; 3 clips
//   "CHAPTER00"  5 clips, clip 1 of kVsCardClipFrames frames
//   "CHAPTER01".."CHAPTER04"  bones "j_menu_00".."j_menu_02"; 3 clips
//   "SELECT"     a quad of material "QZX7_select_text"; 5 clips; the
//                sheets "SELECT_DATA01".."SELECT_DATA04" of 3 images
//   "CHASL"      bones "j_n00".."j_n09", "j_g00".."j_g07", "j_etc" at
//                kVsGridNode(id); 4 clips
//   "ICON"       a quad of half kVsIconHalf, material "QZX7_cha_icon", and
//                bone "j_player", which every clip scales by
//                kVsPlayerClipScale; 9 clips; the sheet "ICON_DATA" of 22
//                images, image i in kVsIconColour(i)
//   "CHA_VS", "AFTER"  materials "QZX7_cha_00", "QZX7_cha_01",
//                "QZX7_cha_00_name", "QZX7_cha_01_name"; 4 and 7 clips
//   "WIN"        material "QZX7_st_cha"; 3 clips
//   "TOURNA"     35 quads of half kVsLineHalf, mesh m at kVsLineCentre(m),
//                all of kVsLineColour; bones "j_entry_00".."j_entry_09" at
//                kVsEntryNode(slot); 3 clips
//   "CHA_VS_ST", "CHA_VS_NAME"  sheets of 19 images
#include <array>
#include <cstdint>
#include <vector>

#include "support/quad_model_writer.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

using VsRgba = std::array<uint8_t, 4>;

inline constexpr int16_t kVsClipFrames = 4;
// The opening card's clip 1, long enough for its cues to run out first.
inline constexpr int16_t kVsCardClipFrames = 80;
inline constexpr UiQuadPoint kVsIconHalf = {12, 12};
inline constexpr float kVsPlayerClipScale = 0.5f;
inline constexpr UiQuadPoint kVsLineHalf = {6, 6};
inline constexpr VsRgba kVsLineColour = {0, 220, 0, 255};

// Image i of "ICON_DATA": a colour of its own for each of the 22.
inline constexpr VsRgba kVsIconColour(int i) {
  return {static_cast<uint8_t>(40 + 9 * i), static_cast<uint8_t>(250 - 11 * i), 200, 255};
}
// Slot s's node: a row along the bottom of the screen.
inline constexpr UiQuadPoint kVsEntryNode(int slot) {
  return {-405.0f + 90.0f * static_cast<float>(slot), -230.0f};
}
// Mesh m of the bracket: rows of 12 in the upper half, 28 apart.
inline constexpr UiQuadPoint kVsLineCentre(int mesh) {
  return {-330.0f + 60.0f * static_cast<float>(mesh % 12), 220.0f - 28.0f * static_cast<float>(mesh / 12)};
}
inline constexpr UiQuadPoint kVsGridNode(int id) {
  return {-320.0f + 80.0f * static_cast<float>(id % 9), 100.0f - 80.0f * static_cast<float>(id / 9)};
}

std::vector<UiRigLayout> VsModeLayouts();
std::vector<uint8_t> BuildVsModePackage();

}  // namespace qv::test
