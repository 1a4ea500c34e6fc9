#pragma once
// The UI package of the layer-style settings menu, made from scratch: the
// nine layouts its pages bind ("CONFIG_BACK" .. "CONFIG_KEY_SUB"), each
// with as many models and clips as the page's widget holds. Model 0 of a
// layout is a quad with the page's named nodes (gauges, picture shades,
// cursor and font nodes, the root's entry nodes, the voice plates); the
// other models are plain quads. Every clip is a short motion.
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct ConfigLayerLayout {
  const char* name;
  int models;
  int clips;
  std::vector<std::string> nodes;  // of model 0
};

// The nine layouts.
const std::vector<ConfigLayerLayout>& ConfigLayerLayouts();
// Where a node of model 0 stands: x by its index in the layout's list.
float ConfigLayerNodeX(int index);

std::vector<uint8_t> BuildConfigLayerPackage();

}  // namespace qv::test
