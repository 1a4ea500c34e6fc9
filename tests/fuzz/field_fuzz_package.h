#pragma once
// The package of object models the field-object fuzz target's records
// name, and the chunk and grid its corpus maker puts into field packages.
#include <cstdint>
#include <string>
#include <vector>

#include "support/field_package_writer.h"

namespace qv::test {

// A square of touch cells 100 wide from (-200, -200) holding a wall across
// x = 0 and a floor at y = 0.
inline TouchChunkPlan FieldFuzzChunk() {
  TouchChunkPlan plan;
  plan.origin_x = plan.origin_z = -200.0f;
  plan.columns = plan.rows = 4;
  plan.polygons.push_back({{{0, 0, -100}, {0, 300, 100}, {0, 300, -100}}, 0x20000000u, {}});
  plan.polygons.push_back({{{-200, 0, -200}, {-200, 0, 200}, {200, 0, 200}}, 0x00800000u, {}});
  return plan;
}

inline GroundGridPlan FieldFuzzGrid(uint16_t height) { return LevelGroundGrid(height, -200.0f, 4); }

// The object models: "crate" with plain chunks and grid, "door" with the
// restricted ones, "gate" with a model alone.
inline const std::vector<std::string>& FieldFuzzObjectNames() {
  static const std::vector<std::string> names = {"crate", "door", "gate"};
  return names;
}
inline FieldPackagePlan FieldFuzzObjectPackage() {
  FieldPackagePlan plan;
  for (const std::string& name : FieldFuzzObjectNames()) {
    FieldModelPlan model;
    model.name = name;
    plan.models.push_back(model);
  }
  plan.chunks = {{"crate_w", FieldFuzzChunk()},
                 {"crate_g", FieldFuzzChunk()},
                 {"door_wc", FieldFuzzChunk()},
                 {"door_rc", FieldFuzzChunk()}};
  plan.grids = {{"crate_i", FieldFuzzGrid(40)}, {"door_ic", FieldFuzzGrid(80)}};
  return plan;
}

}  // namespace qv::test
