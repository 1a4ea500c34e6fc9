/*
 * Builds in memory the package bytes of nine menu layouts from one static table. A row's node list
 * becomes the bones of its model 0, and a node's index in that list fixes where its bone stands,
 * so the order of the names is part of the data. BuildConfigLayerPackage turns the rows into rigs
 * in table order and hands them to the rig writer.
 */
#include "support/config_layer_writer.h"

#include <cstdio>

#include "support/quad_model_writer.h"
#include "support/ui_rig_writer.h"

namespace qv::test {

namespace {

// Counts from `first`: ("j_menu_%02d", 1, 7) gives "j_menu_01" to "j_menu_07".
std::vector<std::string> Numbered(const char* format, int first, int count) {
  std::vector<std::string> names;
  for (int i = first; i < first + count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, format, i);
    names.push_back(name);
  }
  return names;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

RmdPlan Model(const std::vector<std::string>& nodes) {
  std::vector<UiQuadBone> bones;
  for (size_t i = 0; i < nodes.size(); ++i) {
    bones.push_back({nodes[i], {ConfigLayerNodeX(static_cast<int>(i)), 10.0f * static_cast<float>(i)}});
  }
  return UiQuadsPlan({{{0.0f, 0.0f}, {8.0f, 8.0f}, "page"}}, bones);
}

}  // namespace

float ConfigLayerNodeX(int index) { return 4.0f * static_cast<float>(index) - 100.0f; }

const std::vector<ConfigLayerLayout>& ConfigLayerLayouts() {
  // Name, models, clips, nodes of model 0. A name inserted midway moves the bones after it: in
  // "CONFIG_VOICE", "j_cha_etc" has index 10 and x -60, "j_cha_00_s" index 11 and x -56.
  static const std::vector<ConfigLayerLayout> layouts = {
      {"CONFIG_BACK", 9, 6, Numbered("j_menu_%02d", 1, 7)},
      {"CONFIG_VOLUME", 1, 6, Numbered("j_gauge_%02d", 0, 3)},
      {"CONFIG_VOICE", 12, 20,
       Join(
           {Numbered("j_cha_%02d", 0, 10), {"j_cha_etc"}, Numbered("j_cha_%02d_s", 0, 10), {"j_cha_etc_s"}})},
      {"CONFIG_KEY", 1, 8, Join({Numbered("font_%02d", 0, 5), {"j_sl_off_s", "j_sl_on_s"}})},
      {"CONFIG_KEY_SUB", 1, 7, {}},
      {"CONFIG_CAMERA", 1, 6,
       Join({Numbered("j_cur_%02d", 0, 3),
             {"j_sl_tujo_00_s", "j_sl_reverse_00_s", "j_sl_tujo_01_s", "j_sl_reverse_01_s", "j_sl_slow_s",
              "j_sl_normal_s", "j_sl_fast_s"}})},
      {"CONFIG_VISIBLE", 1, 8,
       Join({Numbered("j_cur_%02d", 0, 5),
             Numbered("j_sl_on_%02d_s", 0, 4),
             Numbered("j_sl_off_%02d_s", 0, 4),
             {"j_sl_slow_s", "j_sl_normal_s", "j_sl_fast_s"}})},
      {"CONFIG_CHEAT", 1, 9,
       Join({Numbered("j_cur_%02d", 0, 6), Numbered("j_sl_on_%02d_s", 0, 6),
             Numbered("j_sl_off_%02d_s", 0, 6)})},
      {"CONFIG_LANGUAGE", 1, 4, {"j_cur_00", "j_sl_english_00_s", "j_sl_japanese_00_s"}},
  };
  return layouts;
}

std::vector<uint8_t> BuildConfigLayerPackage() {
  std::vector<UiRigLayout> rigs;
  for (const ConfigLayerLayout& l : ConfigLayerLayouts()) {
    UiRigLayout rig;
    rig.name = l.name;
    rig.models.push_back({Model(l.nodes)});
    // Starts at 1 because model 0, the one with the nodes, is already in: 9 models means 8 plain
    // ones here.
    for (int m = 1; m < l.models; ++m) rig.models.push_back({Model({})});
    for (int c = 0; c < l.clips; ++c) rig.clips.push_back({4, {}});
    rigs.push_back(std::move(rig));
  }
  return BuildUiRigPackage(rigs);
}

}  // namespace qv::test
