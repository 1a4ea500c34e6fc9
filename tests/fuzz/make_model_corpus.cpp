// Writes crafted "rmd0" models and material-animation blocks, good and
// broken, as the corpus of the rmd fuzz target (tests/fuzz/corpus/rmd).
// usage: make_model_corpus OUT_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "support/rmd_writer.h"

namespace {

using qv::test::PatchU16;
using qv::test::PatchU32;
using qv::test::RmdLayout;

}  // namespace

// Builds a sound model again and again, breaks one thing in each copy and collects the results,
// then writes them in one go. A table pairs each file name with an edit, a small function that
// gets the bytes and the layout, meaning the positions where the builder put each section. Two
// quad models and two material-animation blocks are added after the table. Nothing reaches the rmd
// folder until the list is complete.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_model_corpus OUT_FOLDER\n", stderr);
    return 1;
  }
  mkdir(argv[1], 0755);

  using Edit = std::function<void(std::vector<uint8_t>&, const RmdLayout&)>;
  // The edit changes the bytes in place and may also shorten them. It must not rely on the layout
  // after that, as the positions are those of the uncut model.
  struct File {
    const char* name;
    Edit edit;
  };
  // Fixed numbers such as 0x60 are places in the header, while positions that depend on the model
  // come from the layout. Records are reached by their size: bones + 24 + 0x10 is the field at
  // 0x10 of the second 24-byte bone record, and the value 1 makes bone 1 its own parent. Likewise
  // meshes + 32 + 0x18 is in the second 32-byte mesh record. Some starts lie inside the file but
  // too near its end, such as b.size() - 16 for the vertices.
  const File box_files[] = {
      {"box_good.rmd", [](auto&, auto&) {}},
      {"box_no_vertices.rmd", [](auto& b, auto&) { PatchU32(b, 0x60, 0); }},
      {"box_vertices_past_end.rmd",
       [](auto& b, auto&) { PatchU32(b, 0x64, static_cast<uint32_t>(b.size() - 16)); }},
      {"box_meshes_past_end.rmd", [](auto& b, auto&) { PatchU32(b, 0x28, static_cast<uint32_t>(b.size())); }},
      {"box_mesh_count_huge.rmd", [](auto& b, auto&) { PatchU32(b, 0x2C, 0x10000000); }},
      {"box_materials_past_end.rmd",
       [](auto& b, auto&) { PatchU32(b, 0x48, static_cast<uint32_t>(b.size() - 100)); }},
      {"box_material_number.rmd", [](auto& b, auto& l) { PatchU16(b, l.words, 0x2001); }},
      {"box_range_number.rmd", [](auto& b, auto& l) { PatchU16(b, l.words + 4, 0x3007); }},
      {"box_palette_number.rmd", [](auto& b, auto& l) { PatchU16(b, l.words + 2, 0x4001); }},
      {"box_range_past_indices.rmd", [](auto& b, auto& l) { PatchU32(b, l.ranges + 12, 40); }},
      {"box_index_past_vertices.rmd", [](auto& b, auto& l) { PatchU16(b, l.indices + 6, 16); }},
      {"box_palette_size_33.rmd", [](auto& b, auto&) { PatchU16(b, 0x08, 33); }},
      {"box_palette_count_negative.rmd", [](auto& b, auto& l) { PatchU32(b, l.palettes, 0xFFFFFFFFu); }},
      {"box_palette_count_40.rmd", [](auto& b, auto& l) { PatchU32(b, l.palettes, 40); }},
      {"box_palette_bone_99.rmd", [](auto& b, auto& l) { PatchU32(b, l.palettes + 4, 99); }},
      {"box_commands_past_records.rmd", [](auto& b, auto& l) { PatchU16(b, l.meshes + 0x1C, 2); }},
      {"box_command_count_negative.rmd", [](auto& b, auto& l) { PatchU16(b, l.meshes + 0x1C, 0xFFFF); }},
      {"box_commands_past_section.rmd", [](auto& b, auto&) { PatchU32(b, 0x34, 6); }},
      {"box_first_word_past.rmd", [](auto& b, auto& l) { PatchU32(b, l.meshes + 32 + 0x18, 100); }},
      {"box_binding_count_6.rmd", [](auto& b, auto& l) { PatchU32(b, l.materials, 6); }},
      {"box_binding_stage_8.rmd",
       [](auto& b, auto& l) {
         // The count is set to 1 first, so that there is a binding to look at whatever the box
         // had; then the first field after it gets the stage 8.
         PatchU32(b, l.materials, 1);
         PatchU32(b, l.materials + 4, 8);
       }},
      {"box_binding_slot_500.rmd",
       [](auto& b, auto& l) {
         // Again one binding, this time with the bad number in the field after the stage.
         PatchU32(b, l.materials, 1);
         PatchU32(b, l.materials + 8, 500);
       }},
      {"box_bone_parent_self.rmd", [](auto& b, auto& l) { PatchU32(b, l.bones + 24 + 0x10, 1); }},
      {"box_inverse_bind_short.rmd", [](auto& b, auto&) { PatchU32(b, 0x88, 1); }},
      {"box_bones_past_end.rmd", [](auto& b, auto&) { PatchU32(b, 0x90, 1000); }},
      {"box_words_in_vertices.rmd", [](auto& b, auto& l) { PatchU32(b, 0x30, l.vertices); }},
      {"box_palettes_over_indices.rmd", [](auto& b, auto& l) { PatchU32(b, 0x40, l.indices); }},
      {"box_unaligned_meshes.rmd", [](auto& b, auto& l) { PatchU32(b, 0x28, l.meshes + 2); }},
      {"box_cut.rmd", [](auto& b, auto&) { b.resize(b.size() / 2); }},
      {"box_header_only.rmd", [](auto& b, auto&) { b.resize(0x98); }},
  };
  std::vector<qv::test::CorpusFile> files;
  for (const File& f : box_files) {
    // Model and layout are made anew for each file, so edits do not add up and the positions fit
    // the bytes being edited.
    RmdLayout layout;
    std::vector<uint8_t> bytes = qv::test::BuildRmd(qv::test::SkinnedBoxPlan(), &layout);
    f.edit(bytes, layout);
    files.push_back({f.name, std::move(bytes)});
  }
  qv::test::RmdPlan planar = qv::test::TexturedQuadPlan();
  // Clears bit 0x40, then sets 0x20 and 0x200, leaving the other flags as the plan had them. The
  // arithmetic is done in int, hence the cast back to 16 bits.
  planar.flags = static_cast<uint16_t>((planar.flags & ~0x40) | 0x20 | 0x200);
  files.push_back({"quad_good.rmd", qv::test::BuildRmd(qv::test::TexturedQuadPlan())});
  files.push_back({"quad_planar_32bit.rmd", qv::test::BuildRmd(planar)});
  // Material-animation blocks (played on nothing: they are no models).
  const std::vector<qv::test::MatAnimKeyPlan> keys(4);
  // Both blocks share the same four default keys; what differs is the numbers announced in front,
  // among them a negative one in the second block.
  files.push_back({"anim_keys_past_block.anm", qv::test::BuildMatAnim(3, 2, 1, keys)});
  files.push_back({"anim_negative_entries.anm", qv::test::BuildMatAnim(2, -2, 0, keys)});
  return qv::test::WriteCorpusFolder(std::string(argv[1]) + "/rmd", files) ? 0 : 1;
}
