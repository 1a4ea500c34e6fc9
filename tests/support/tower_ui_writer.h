#pragma once
// The tower package ("UI" / "TOWER") made from scratch for the rig writer:
// one layout per label of the package's table, models and textures by
// position in this order:
//   model 0 "TOWER_MAIN"     the tower (one quad kTowerMainHalf at the
//                            origin, material "tower_main") with the nodes
//                            "j_cur_00" (kTowerUpperNode), "j_kai_win_01"..
//                            "j_kai_win_10" (TowerButtonNode(k)) and
//                            "j_cur_01" (kTowerLowerNode); 8 clips
//   model 1 "TOWER_TITLE_S"  the title plate (one quad at kTowerTitleCentre,
//                            material "tower_title"); 3 clips
//   model 2 "TOWER_BUTTON"   a floor button: the quads "QZX7_kai_win"
//                            (kTowerButtonHalf) and "QZX7_kai" (kTowerDigitHalf)
//                            at its origin, node "j_cur_00" at
//                            kTowerButtonCursor; 7 clips
//   model 3 "TOWER_INFO"     the panel: quads "QZX7_kai_num", "QZX7_info_
//                            title_00".."02" and "QZX7_win_00".."02" (each
//                            TowerPanelQuad(i)), nodes "font_00", "font_01",
//                            "font_03" (TowerPanelFont(i)); 3 clips
//   model 4 "TOWER_50"       the report (one quad, material "tower_50") with
//                            the nodes "j_geha_n00".."09" and "font_00"; 3 clips
//   model 5 "TOWER_50_EFF"   the effect (one quad); 1 clip
//   model 6 "TOWER_MIN_CHAR" a plate (quads "QZX7_geha" and "QZX7_geha_s");
//                            5 clips
// then the picture sets "TOWER_TEX0" (55 pictures), "TOWER_TEX1" (30),
// "TOWER_TEX2" (10) and "TOWER_TEX3" (1), picture f of set s in
// TowerPictureColour(s, f). Clips are kTowerClipFrames-frame motions and
// material animations; the looping clips: "TOWER_MAIN" 6, "TOWER_TITLE_S"
// 1, "TOWER_INFO" 1, "TOWER_50" 1, "TOWER_MIN_CHAR" 2 and 3.
#include <array>
#include <cstdint>
#include <vector>

namespace qv::test {

struct TowerPoint {
  float x, y;
};

inline constexpr int16_t kTowerClipFrames = 4;
inline constexpr TowerPoint kTowerMainHalf = {60.0f, 60.0f};
inline constexpr TowerPoint kTowerUpperNode = {-300.0f, 260.0f};
inline constexpr TowerPoint kTowerLowerNode = {-300.0f, -260.0f};
// Button k (k = 0..9) from the bottom up, as floors rise.
inline constexpr TowerPoint TowerButtonNode(int k) {
  return {-300.0f, -225.0f + 50.0f * static_cast<float>(k)};
}
inline constexpr TowerPoint kTowerButtonHalf = {80.0f, 22.0f};
inline constexpr TowerPoint kTowerDigitHalf = {20.0f, 14.0f};
inline constexpr TowerPoint kTowerButtonCursor = {-100.0f, 0.0f};
inline constexpr TowerPoint kTowerTitleCentre = {0.0f, 300.0f};
inline constexpr TowerPoint TowerPanelQuad(int i) { return {200.0f, 200.0f - 50.0f * static_cast<float>(i)}; }
inline constexpr TowerPoint kTowerPanelQuadHalf = {30.0f, 20.0f};
inline constexpr TowerPoint TowerPanelFont(int i) { return {320.0f, 200.0f - 80.0f * static_cast<float>(i)}; }
inline constexpr int kTowerPictureSets = 4;
inline constexpr int kTowerPictureCounts[kTowerPictureSets] = {55, 30, 10, 1};

std::array<uint8_t, 4> TowerPictureColour(int set, int picture);
std::vector<uint8_t> BuildTowerUiPackage();

}  // namespace qv::test
