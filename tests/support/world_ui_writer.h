#pragma once
// The world-map hub's package ("UI" / "WORLD") made from scratch for the
// rig writer (support/ui_rig_writer.h). Layout units of the common UI
// camera: origin at the screen centre, y up, one unit one pixel of the
// 960 x 544 screen. Clips are motions of kWorldClipFrames frames driving a
// joint no model has, so they only time the widgets.
//
//   "MAP"       a quad kWorldMapHalf in kWorldMapColour; bones "j_d_00"..
//               "j_d_09", "j_d_12" (WorldPlaceNode) and "j_c_00".."j_c_03";
//               3 clips
//   "PLACE"     the marker, a quad kWorldMarkerHalf; 3 clips; texture
//               sets "PLACE_CITY" (4 images) and "PLACE_DUNGEON" (11)
//   "LEFT", "CITY_W"  a quad each; 3 and 6 clips; the left panel in the
//               lower left corner, the city spots' quad in kWorldSpotColour
//               at kWorldSpotCentre
//   "MENU"      16 quads, mesh m at WorldMenuMeshCentre(m) in
//               WorldMenuColour(m); bones "j_menu_%02d", "j_menu_cur_%02d"
//               and "j_new_%02d" of entries 0..6 (the cursor's and marks'
//               right of x 300); 7 clips
//   "MENU_01"   7 quads in kWorldListColour (the list's meshes 0..6, at
//               WorldListMeshCentre); bones "j_q_%02d",
//               "j_q_cur_%02d", "j_q_new_%02d", "font_%02d" (WorldRowNode,
//               scale kWorldRowScale) of rows 0..5, "j_cur_up",
//               "j_cur_down"; 6 clips
//   "QUEST"     a quad; bone "font_00"; 3 clips
//   "DUN_BG", "DUN_NAME"  a quad of material "QZX7_2dbg_bg00" resp.
//               "QZX7_wui_bgname"; 3 clips; sets "DUN_BG_SWAP" and
//               "DUN_NAME_SWAP" of 11 images
//   "CITY"      a quad kWorldCityHalf in kWorldCityColour at
//               kWorldCityCentre and five covers, quad i skinned to
//               "j_black_%02d" (WorldCoverNode); bones "j_cur_%02d" and
//               "j_new_%02d" of entries 0..4; 3 clips
#include <array>
#include <cstdint>
#include <vector>

#include "support/quad_model_writer.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

using WorldRgba = std::array<uint8_t, 4>;

inline constexpr int16_t kWorldClipFrames = 4;
inline constexpr UiQuadPoint kWorldMapHalf = {470, 260};
inline constexpr WorldRgba kWorldMapColour = {20, 20, 80, 255};
inline constexpr UiQuadPoint kWorldMarkerHalf = {10, 10};
inline constexpr WorldRgba kWorldSpotColour = {240, 200, 0, 255};
inline constexpr UiQuadPoint kWorldSpotCentre = {200, 0};
inline constexpr UiQuadPoint kWorldSpotHalf = {60, 60};
inline constexpr WorldRgba kWorldCityColour = {0, 160, 160, 255};
inline constexpr UiQuadPoint kWorldCityCentre = {200, 0};
inline constexpr UiQuadPoint kWorldCityHalf = {120, 120};
inline constexpr WorldRgba kWorldCoverColour = {10, 10, 10, 255};
inline constexpr float kWorldRowScale = 1.0f;
inline constexpr WorldRgba kWorldListColour = {160, 60, 160, 255};
// The list's mesh g.
inline constexpr UiQuadPoint WorldListMeshCentre(int g) {
  return {100.0f, 150.0f - 40.0f * static_cast<float>(g)};
}

// Place p's point on the map (p 10 is bone "j_d_12").
inline constexpr UiQuadPoint WorldPlaceNode(int p) {
  return {-400.0f + 80.0f * static_cast<float>(p), 200.0f};
}
// Mesh m of the hub menu: a column of 16 small quads on the left.
inline constexpr UiQuadPoint WorldMenuMeshCentre(int m) {
  return {-400.0f + 40.0f * static_cast<float>(m % 4), 200.0f - 40.0f * static_cast<float>(m / 4)};
}
inline constexpr WorldRgba kWorldMenuFrameColour = {200, 0, 0, 255};
inline constexpr WorldRgba kWorldMenuEntryColour = {0, 200, 0, 255};
// Meshes 1..12 are the entries, the others the frame.
inline constexpr WorldRgba WorldMenuColour(int m) {
  return m >= 1 && m <= 12 ? kWorldMenuEntryColour : kWorldMenuFrameColour;
}
inline constexpr UiQuadPoint WorldRowNode(int r) { return {0.0f, 150.0f - 40.0f * static_cast<float>(r)}; }
inline constexpr UiQuadPoint WorldCoverNode(int e) {
  return {120.0f + 40.0f * static_cast<float>(e), -100.0f};
}

std::vector<UiRigLayout> WorldUiLayouts();
std::vector<uint8_t> BuildWorldUiPackage();

}  // namespace qv::test
