#pragma once
// The character select's package ("UI" / "CHARSEL") made from scratch.
// Layout "CHARSEL_UI" holds the eight models in order, each with a white
// texture set (every material on a texture slot of its own, so that a
// pattern shown on one material leaves the others alone), then the five pattern sheets (textures 8..12); each
// clip group is a layout of its own with its motions and material clips:
//   model 0  base frame: one quad, and the nodes "j_cha_sl_00".."09" at
//            CharSelSlotNode(p) and "j_start" at kCharSelStartNode
//   model 1  badge: one quad, and "j_1P_1st", "j_2P_1st", "j_2P_2nd" at
//            kCharSelAnchorNodes
//   model 2  cursor: materials "QZX7_cur00" and "QZX8_cur01"
//   model 3  start button: material "QZX7_start_00"
//   model 4  mark: material "QZX7_cha_"
//   model 5  big panel: seven quads side by side (CharSelPanelQuadX),
//            materials "QZX7_cha", "tint_a", "tint_b", "tint_c",
//            "QZX7_cha_name", "QZX7_lv_00", "QZX7_lv_01" (meshes 0..6)
//   models 6 and 7: one quad each
//   pattern sheet n (texture 8 + n): kCharSelPatternCounts[n] pictures,
//            picture i of colour CharSelPatternColour(n, i)
// Clip groups (clips 0..count - 1, each a four-frame motion and a
// four-frame material clip; the panel's loop clips 2 and 3 loop):
//   "CHARSEL_UI_JOIN" 3, "CHARSEL_UI_JB" 5, "CHARSEL_UI_CUR" 3,
//   "CHARSEL_UI_BUTTON" 7, "CHARSEL_UI_HISI" 7, "CHARSEL_UI_BA" 6,
//   "CHARSEL_UI_N" 3.
#include <array>
#include <cstdint>
#include <vector>

namespace qv::test {

struct CharSelPoint {
  float x, y;
};

// The slot node of position p (layout units, y up).
CharSelPoint CharSelSlotNode(int p);
inline constexpr CharSelPoint kCharSelStartNode = {0.0f, -200.0f};
inline constexpr CharSelPoint kCharSelAnchorNodes[3] = {
    {-282.0f, 150.0f}, {-400.0f, 150.0f}, {-100.0f, 150.0f}};
// The panel's quads: quad i centred at x = CharSelPanelQuadX(i), y 0,
// half size kCharSelPanelQuadHalf.
inline constexpr float kCharSelPanelQuadHalf = 6.0f;
inline float CharSelPanelQuadX(int i) { return -48.0f + 16.0f * static_cast<float>(i); }
inline constexpr int kCharSelPanelQuads = 7;
inline constexpr int kCharSelPatternCounts[5] = {24, 20, 20, 3, 10};
std::array<uint8_t, 4> CharSelPatternColour(int sheet, int picture);

std::vector<uint8_t> BuildCharSelPackage();

}  // namespace qv::test
