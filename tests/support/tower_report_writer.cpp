/*
 * Builds the report layouts out of small quad models and packs them with the rig writer.
 * TowerReportLayouts makes three layouts with a model and one with textures alone, then drops
 * those the caller names. BuildTowerReportPackage hands the rest to BuildUiRigPackage, which
 * appends entries in list order, so reordering the layouts moves their entries.
 */
#include "support/tower_report_writer.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "support/quad_model_writer.h"

namespace qv::test {

namespace {

constexpr UiQuadPoint kHalf = {kTowerReportQuadHalf, kTowerReportQuadHalf};

UiRigLayout Layout(const char* name, const std::vector<std::pair<const char*, UiQuadPoint>>& quads,
                   const std::vector<UiQuadBone>& bones, int clips) {
  return OneModelLayout(name, NamedQuadsModel(quads, bones, kHalf), clips);
}

std::string Numbered(const char* prefix, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%02d", prefix, n);
  return name;
}

}  // namespace

TowerReportPoint TowerPlateNode(int k) {
  // Two rows of five: k % 5 picks the column and the integer k / 5 the row, so k = 7 lands at (0,
  // -80).
  return {-320.0f + 160.0f * static_cast<float>(k % 5), 120.0f - 200.0f * static_cast<float>(k / 5)};
}

std::array<uint8_t, 4> TowerPortraitColour(int k) {
  // Only red varies, from 30 to 210 for k = 0..9; from k = 12 on it would wrap past 255.
  return {static_cast<uint8_t>(20 * k + 30), 200, 60, 255};
}

std::vector<UiRigLayout> TowerReportLayouts(const std::vector<const char*>& without) {
  std::vector<UiRigLayout> layouts;
  std::vector<UiQuadBone> nodes;
  for (int k = 0; k < 10; ++k)
    nodes.push_back({Numbered("j_geha_n", k), {TowerPlateNode(k).x, TowerPlateNode(k).y}});
  nodes.push_back({"font_00", {kTowerReportFontNode.x, kTowerReportFontNode.y}});
  layouts.push_back(Layout("TOWER_50", {{"report", {kTowerReportQuad.x, kTowerReportQuad.y}}}, nodes, 3));
  layouts.push_back(Layout("TOWER_50_EFF", {{"effect", {kTowerEffectQuad.x, kTowerEffectQuad.y}}}, {}, 1));
  layouts.push_back(Layout("TOWER_MIN_CHAR",
                           {{"QZX7_geha", {0.0f, 0.0f}}, {"QZX7_geha_s", {0.0f, -kTowerPlateShadowOffset}}},
                           {}, 5));
  UiRigLayout portraits;
  portraits.name = "TOWER_TEX2";
  std::vector<std::array<uint8_t, 4>> images;
  for (int k = 0; k < 10; ++k) images.push_back(TowerPortraitColour(k));
  portraits.texture_sets.push_back(images);
  layouts.push_back(portraits);
  // l.name is a std::string, so this compares text, not pointers; a name that matches no layout
  // has no effect.
  std::erase_if(layouts, [&](const UiRigLayout& l) {
    return std::any_of(without.begin(), without.end(), [&](const char* n) { return l.name == n; });
  });
  return layouts;
}

std::vector<uint8_t> BuildTowerReportPackage(const std::vector<const char*>& without) {
  return BuildUiRigPackage(TowerReportLayouts(without));
}

}  // namespace qv::test
