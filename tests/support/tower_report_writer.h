#pragma once
// The tower's floor-50 report layouts of the tower package ("UI" /
// "TOWER") made from scratch. Every model is small quads, each with a white
// texture set; every clip is a four-frame motion and a four-frame material
// clip. Points are layout units, y up, relative to the model.
//   "TOWER_50"       (3 clips): the report, quad "report"; nodes
//            "j_geha_n00".."09" at TowerPlateNode(k), "font_00" at
//            kTowerReportFontNode
//   "TOWER_50_EFF"   (1 clip): the effect, quad "effect"
//   "TOWER_MIN_CHAR" (5 clips): a plate, quads "QZX7_geha" and
//            "QZX7_geha_s" (kTowerPlateShadowOffset below it)
//   "TOWER_TEX2": a texture set of 10 portraits (no model), portrait k of
//            colour TowerPortraitColour(k)
#include <array>
#include <cstdint>
#include <vector>

#include "support/test_data_folder.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

struct TowerReportPoint {
  float x, y;
};

TowerReportPoint TowerPlateNode(int k);
inline constexpr TowerReportPoint kTowerReportFontNode = {0.0f, -200.0f};
inline constexpr TowerReportPoint kTowerReportQuad = {-440.0f, 240.0f};
inline constexpr TowerReportPoint kTowerEffectQuad = {440.0f, 240.0f};
inline constexpr float kTowerPlateShadowOffset = 30.0f;
inline constexpr float kTowerReportQuadHalf = 8.0f;
std::array<uint8_t, 4> TowerPortraitColour(int k);

// The layouts, to add to a tower package; a layout named in `without` is
// left out.
std::vector<UiRigLayout> TowerReportLayouts(const std::vector<const char*>& without = {});
// A tower package of the report layouts only.
std::vector<uint8_t> BuildTowerReportPackage(const std::vector<const char*>& without = {});

// The report's texts: kind 1 "TOWER_TEXT_U1", "TOWER_TEXT_D1",
// "TOWER_50TEXT_ATO", "TOWER_50TEXT_CHAR"; kind 7 "ACCE114"; kind 17
// "Op_Acce". Of the test font's characters.
inline constexpr TestText kTestTowerReportTexts[] = {
    {1, "TOWER_TEXT_U1", "ACE"},     {1, "TOWER_TEXT_D1", "BED"}, {1, "TOWER_50TEXT_ATO", "ABE"},
    {1, "TOWER_50TEXT_CHAR", "CAB"}, {7, "ACCE114", "BEAD"},      {17, "Op_Acce", " DECADE"}};

}  // namespace qv::test
