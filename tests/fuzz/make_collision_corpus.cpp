// Writes the corpus of the touch_chunk fuzz target: a u32 length, a touch
// chunk of that length and a ground grid, good and crafted bad.
// usage: make_collision_corpus FOLDER   (writes FOLDER/touch_chunk)
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/touch_chunk_writer.h"

namespace {

using qv::test::BuildGroundGrid;
using qv::test::BuildTouchChunk;
using qv::test::CorpusFile;
using qv::test::GroundGridPlan;
using qv::test::TouchChunkPlan;

// The valid chunk that each BadChunk case starts from: 4 by 4 cells and three triangles that
// differ in facing. By their winding, the first lies at y = 0 with its normal up, the second at y
// = 200 with its normal down, and the third stands upright in the plane x = 200.
TouchChunkPlan Chunk() {
  TouchChunkPlan plan;
  plan.columns = plan.rows = 4;
  plan.polygons = {{{{0, 0, 0}, {0, 0, 300}, {300, 0, 0}}, 0x10000000, {}},
                   {{{0, 200, 0}, {300, 200, 0}, {0, 200, 300}}, 0x40000000, {}},
                   {{{200, -100, 0}, {200, -100, 300}, {200, 300, 0}}, 0x20000000, {}}};
  return plan;
}

// The valid grid that each BadGrid case starts from. Both lists of a layer hold one entry per
// cell, nine for 3 by 3 and four for 2 by 2, so a change of dimensions here needs lists of
// matching length.
GroundGridPlan Grid() {
  GroundGridPlan plan;
  plan.layers = {{0, 0, 3, 3, {0, 10, 20, 30, 40, 50, 60, 70, 80}, {1, 1, 255, 1, 1, 1, 1, 1, 1}},
                 {0, 0, 2, 2, {5, 5, 5, 5}, {255, 2, 2, 2}}};
  return plan;
}

// Joins one fuzz input. The length comes from the built chunk, so the grid starts right behind it
// even when the chunk was cut short: a 60-byte chunk and an empty grid give 64 bytes.
std::vector<uint8_t> Input(const std::vector<uint8_t>& chunk, const std::vector<uint8_t>& grid) {
  std::vector<uint8_t> out(4);
  const uint32_t length = static_cast<uint32_t>(chunk.size());
  std::memcpy(out.data(), &length, 4);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), grid.begin(), grid.end());
  return out;
}

// Applies one change to a fresh copy of the good plan and pairs the result with the good grid, so
// the chunk holds the only damage.
template <class Change>
std::vector<uint8_t> BadChunk(Change change) {
  TouchChunkPlan plan = Chunk();
  change(plan);
  return Input(BuildTouchChunk(plan), BuildGroundGrid(Grid()));
}

// The mirror of BadChunk: the chunk stays good, so a reader gets past it and meets the damaged
// grid.
template <class Change>
std::vector<uint8_t> BadGrid(Change change) {
  GroundGridPlan plan = Grid();
  change(plan);
  return Input(BuildTouchChunk(Chunk()), BuildGroundGrid(plan));
}

std::vector<CorpusFile> Files() {
  // Kept in a variable because its first four bytes also serve as the input that has a length and
  // nothing behind it.
  const std::vector<uint8_t> good = Input(BuildTouchChunk(Chunk()), BuildGroundGrid(Grid()));
  std::vector<CorpusFile> files = {
      {"good.bin", good},
      {"empty.bin", {}},
      {"length_only.bin", std::vector<uint8_t>(good.begin(), good.begin() + 4)},
      {"length_past_end.bin", Input(std::vector<uint8_t>(60, 0xff), {})},
      {"chunk_header_cut.bin", BadChunk([](TouchChunkPlan& p) { p.truncate_to = 30; })},
      {"columns_past_table.bin", BadChunk([](TouchChunkPlan& p) { p.written_columns = 0x7fffffff; })},
      {"negative_rows.bin", BadChunk([](TouchChunkPlan& p) { p.written_rows = -1; })},
      {"table_outside.bin", BadChunk([](TouchChunkPlan& p) { p.table_offset = 0x40000000; })},
      {"offset_48_outside.bin", BadChunk([](TouchChunkPlan& p) { p.offset_48 = -8; })},
      {"cell_outside.bin", BadChunk([](TouchChunkPlan& p) {
         // Adding 16 to this offset wraps a u32 to 0, which defeats a bounds check that adds
         // before it compares.
         p.cell_offset = {{5, 0xfffffff0u}};
       })},
      {"polygons_past_cell.bin", BadChunk([](TouchChunkPlan& p) {
         p.cell_polygon_count = {{0, 0x1000000}};
       })},
      {"reach_back_too_far.bin", BadChunk([](TouchChunkPlan& p) {
         // With four columns, a reach of -100 lands before the first column from any cell.
         p.cell_reach_columns = {{3, -100}};
       })},
      {"reach_forward.bin", BadChunk([](TouchChunkPlan& p) {
         p.cell_reach_rows = {{3, 5}};
       })},
      {"zero_cell_width.bin", BadChunk([](TouchChunkPlan& p) { p.cell_width_x = 0; })},
      {"grid_bad_magic.bin", BadGrid([](GroundGridPlan& p) { p.magic[0] = 'X'; })},
      {"grid_version_3.bin", BadGrid([](GroundGridPlan& p) { p.version = 3; })},
      {"grid_header_outside.bin", BadGrid([](GroundGridPlan& p) { p.header_offset = 0x7ffffff0u; })},
      {"grid_table_outside.bin", BadGrid([](GroundGridPlan& p) { p.table_offset = 0xfffffff0u; })},
      {"grid_layers_past_table.bin", BadGrid([](GroundGridPlan& p) { p.written_layer_count = 1000000; })},
      {"grid_cells_outside.bin", BadGrid([](GroundGridPlan& p) {
         p.layer_cells_offset = {{0, 0x80000000u}};
       })},
      {"grid_columns_past_cells.bin", BadGrid([](GroundGridPlan& p) {
         // Times the layer's two rows this is 0x1fffffffe, which no longer fits 32 bits.
         p.layer_columns = {{1, 0xffffffffu}};
       })},
      {"grid_zero_layer_height.bin", BadGrid([](GroundGridPlan& p) { p.layer_height = 0; })},
      {"grid_zero_cell_width.bin", BadGrid([](GroundGridPlan& p) { p.cell_z = 0; })},
      {"grid_nan_unit.bin", BadGrid([](GroundGridPlan& p) { p.unit = std::nanf(""); })},
      {"grid_tiny_layer_height.bin", BadGrid([](GroundGridPlan& p) { p.layer_height = 1e-30f; })},
      {"grid_cut.bin", BadGrid([](GroundGridPlan& p) { p.truncate_to = 70; })},
  };
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_collision_corpus FOLDER\n");
    return 1;
  }
  const std::string folder = argv[1];
  // The result is ignored because mkdir also fails when the folder already exists, as on a second
  // run. It creates one level only, so the parent must exist.
  mkdir(folder.c_str(), 0755);
  return qv::test::WriteCorpusFolder(folder + "/touch_chunk", Files()) ? 0 : 1;
}
