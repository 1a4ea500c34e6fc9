// Writes field packages for the field info tool's end-to-end runs: the
// test data's field, one with entries the field does not build, and ones
// whose touch chunk or ground grid the game refuses.
// usage: make_field_packages DIR
#include <cstdio>
#include <string>
#include <vector>

#include "support/field_package_writer.h"
#include "support/save_file_writer.h"
#include "support/test_data_folder.h"

namespace {

using qv::test::FieldModelPlan;
using qv::test::FieldPackagePlan;

FieldModelPlan Model(const std::string& name) {
  FieldModelPlan m;
  m.name = name;
  return m;
}

qv::test::TouchChunkPlan Chunk() {
  qv::test::TouchChunkPlan plan;
  plan.columns = plan.rows = 2;
  plan.polygons = {{{{0, 0, 0}, {0, 0, 150}, {150, 0, 0}}, 0x10000000, {}}};
  return plan;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_field_packages DIR\n");
    return 1;
  }
  const std::string dir = argv[1];
  FieldPackagePlan skipped;
  skipped.models = {Model(""), Model(std::string(32, 'x') + "_N"), Model("rock_A_01"), Model("hill_N_B")};
  skipped.chunks = {{"rock_G", Chunk()}};
  FieldPackagePlan bad_chunk;
  bad_chunk.models = {Model("cave_N")};
  bad_chunk.chunks = {{"cave_G", Chunk()}, {"cave_W", Chunk()}};
  bad_chunk.chunks[1].second.written_columns = 9;
  FieldPackagePlan bad_grid;
  bad_grid.models = {Model("cave_N")};
  qv::test::GroundGridPlan grid;
  grid.layers = {{0, 0, 2, 2, {}, {}}};
  grid.magic[0] = 'X';
  bad_grid.grids = {{"cave_I", grid}};
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"test01.cat", qv::test::TestFieldPackage()},
      {"skipped.cat", qv::test::BuildFieldPackage(skipped)},
      {"bad_chunk.cat", qv::test::BuildFieldPackage(bad_chunk)},
      {"bad_grid.cat", qv::test::BuildFieldPackage(bad_grid)},
  };
  for (const auto& [name, bytes] : files) {
    if (!qv::test::WriteBytes(dir + "/" + name, bytes)) {
      std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
      return 1;
    }
  }
  return 0;
}
