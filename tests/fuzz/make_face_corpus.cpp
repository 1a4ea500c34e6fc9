// Writes crafted face model files, good and broken, as the corpus of the
// face_model fuzz target (tests/fuzz/corpus/face_model): the sample face in
// both byte orders and old versions, one file per refusal of the reader and
// of face creation, and the sample cut at every section boundary; and the
// clip files of the face_clip target (tests/fuzz/corpus/face_clip).
// usage: make_face_corpus OUT_FOLDER
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/corpus_folder.h"
#include "fuzz/face_clip_corpus.h"
#include "support/face_model_writer.h"

namespace {

using qv::test::FaceModelLayout;
using qv::test::PatchU16;
using qv::test::PatchU32;

}  // namespace

// Every file is built in memory from one sample plan before anything is written. Broken files come
// about in two ways: by patching the built bytes at offsets the writer reports, or by changing a
// copy of the plan and building that, which keeps the file consistent around the odd value. The
// shared plan must have its final shape before the first build, since both the patches and the
// copies start from it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: make_face_corpus OUT_FOLDER\n", stderr);
    return 1;
  }
  // mkdir makes only the last folder of the path, so the parent of OUT_FOLDER must exist. On a
  // folder that is already there it fails and the run goes on, so the tool can be run again over
  // an old corpus.
  mkdir(argv[1], 0755);
  // All 32 bits set, 0xFFFFFFFF: -1 when read as a signed count, the largest value when read as
  // unsigned.
  const auto neg = static_cast<uint32_t>(-1);
  using Edit = std::function<void(std::vector<uint8_t>&, const FaceModelLayout&)>;
  struct File {
    const char* name;
    Edit edit;
  };
  // Each edit changes one thing in an otherwise good file, so that the reader gets as far as the
  // check under test. Most offsets come from the layout, because they move when the plan grows; 16
  // and 64 are absolute. The first entry edits nothing and is the good file the others differ
  // from.
  const File files_of_sample[] = {
      {"good.face", [](auto&, auto&) {}},
      {"magic_other_order.face", [](auto& b, auto&) { std::memcpy(b.data(), "OTIM", 4); }},
      {"version_40.face", [](auto& b, auto&) { PatchU32(b, 16, 40); }},
      {"version_minus_1.face", [&](auto& b, auto&) { PatchU32(b, 16, neg); }},
      {"layer_count_negative.face", [&](auto& b, auto& l) { PatchU32(b, l.layer_count, neg); }},
      {"layer_count_huge.face", [](auto& b, auto& l) { PatchU32(b, l.layer_count, 0x7FFFFFFF); }},
      {"param_count_negative.face", [&](auto& b, auto& l) { PatchU32(b, l.param_count, neg); }},
      {"param_count_huge.face", [](auto& b, auto& l) { PatchU32(b, l.param_count, 0x10000000); }},
      {"key_131.face", [](auto& b, auto& l) { PatchU32(b, l.params + 4, 131); }},
      {"part_count_huge.face", [](auto& b, auto& l) { PatchU32(b, l.part_count, 100000); }},
      {"part_id_past_table.face", [](auto& b, auto& l) { PatchU16(b, l.parts, 35); }},
      {"point_list_33.face", [](auto& b, auto& l) { PatchU32(b, l.block + 3 * 260, 33); }},
      {"eye_outline_25.face", [](auto& b, auto& l) { PatchU32(b, l.block + 4680, 25); }},
      {"eye_outline_negative.face", [&](auto& b, auto& l) { PatchU32(b, l.block + 4940, neg); }},
      {"mouth_rows_huge.face", [](auto& b, auto& l) { PatchU32(b, l.mouth_row_count, 1000000); }},
      {"mouth_row_layers_huge.face", [](auto& b, auto& l) { PatchU32(b, l.mouth_rows[0] + 9 * 16, 100000); }},
      {"mesh_count_huge.face", [](auto& b, auto& l) { PatchU32(b, l.mesh_count, 1000); }},
      {"vertex_count_huge.face", [](auto& b, auto& l) { PatchU32(b, l.meshes[0].vertex_count, 0x7FFFFFFF); }},
      {"grid_past_vertices.face", [](auto& b, auto& l) { PatchU32(b, l.meshes[0].columns, 9); }},
      {"mesh_no_rows.face", [](auto& b, auto& l) { PatchU32(b, l.meshes[0].rows, 0); }},
      {"index_past_vertices.face", [](auto& b, auto& l) { PatchU16(b, l.meshes[0].indices + 4, 81); }},
      {"lookup_past_columns.face", [](auto& b, auto& l) { b[l.meshes[0].column_lookup + 100] = 200; }},
      {"lookup_past_rows.face", [](auto& b, auto& l) { b[l.meshes[0].row_lookup] = 9; }},
      {"mask_count_huge.face", [](auto& b, auto& l) { PatchU32(b, l.mask_count, 1000000); }},
      {"work_area_negative.face", [&](auto& b, auto&) { PatchU32(b, 64, neg); }},
      {"precomputed_count_huge.face", [](auto& b, auto& l) { PatchU32(b, l.size - 4 * 83, 0x40000000); }},
      {"precomputed_table_past_slots.face", [](auto& b, auto& l) { PatchU32(b, l.size - 4 * 82, 7); }},
      {"precomputed_short.face", [](auto& b, auto&) { b.resize(b.size() - 4); }},
  };
  qv::test::FaceModelPlan plan = qv::test::SampleFacePlan();
  // Taken as positions in ids, the indices give two triangles, 30-31-39 and 31-40-39, which share
  // the edge 31-39.
  plan.outlines[0].ids = {30, 31, 32, 39, 40, 41};
  plan.outlines[0].indices = {0, 1, 3, 1, 4, 3};
  plan.meshes[0].ids = {0, 9, 80};
  // Precomputed tables of the sample's size (see the reader's tests).
  plan.precomputed_flag = 1;
  // 2 + 81 + 3888 + 162 = 4133 zero entries. The 81s follow the vertex count of the sample mesh,
  // whose last vertex is 80, so a sample of another size needs other numbers here.
  plan.precomputed.assign(2 + 81 + 3 * 8 * 81 * 2 + 2 * 81, 0);
  // These two ones and the 81 zeros after them are the last 83 entries. The precomputed edits
  // above count back from the end of the file: 4 * 83 bytes reaches the first one, 4 * 82 the
  // second. Adding entries here means changing those offsets too.
  plan.precomputed.push_back(1);
  plan.precomputed.push_back(1);
  plan.precomputed.resize(plan.precomputed.size() + 81, 0);

  std::vector<qv::test::CorpusFile> files;
  // The sample is built anew for each entry, so no edit carries over into the next file.
  for (const File& f : files_of_sample) {
    FaceModelLayout layout;
    std::vector<uint8_t> bytes = qv::test::BuildFaceModel(plan, false, &layout);
    f.edit(bytes, layout);
    files.push_back({f.name, std::move(bytes)});
  }
  files.push_back({"good_swapped.face", qv::test::BuildFaceModel(plan, true)});
  // Odd versions are written in the swapped byte order and even ones in the plain order, so 5 is
  // swapped and 8 is not. The flag is cleared on the copy alone; plan keeps its tables for the
  // cuts below.
  for (int version : {0, 1, 5, 8, 16, 19, 24, 31, 36}) {
    qv::test::FaceModelPlan old = plan;
    old.version = version;
    old.precomputed_flag = 0;
    files.push_back(
        {"version_" + std::to_string(version) + ".face", qv::test::BuildFaceModel(old, version % 2)});
  }
  // Refusals of creation: more shared slots or default tables than a byte
  // map can name.
  qv::test::FaceModelPlan many_slots = plan;
  many_slots.precomputed_flag = 0;
  many_slots.precomputed.clear();
  many_slots.params.resize(2);
  // Every copy gets a mask bit of its own, 2 to 301, so none can share a slot through an equal
  // bit. The 300 of them exceed the 256 values of a byte.
  for (int32_t bit = 0; bit < 300; ++bit) {
    qv::test::FaceParamPlan p = plan.params[1];
    p.mask_bit = bit + 2;
    many_slots.params.push_back(p);
  }
  files.push_back({"slots_past_byte_map.face", qv::test::BuildFaceModel(many_slots)});
  qv::test::FaceModelPlan tables = many_slots;
  tables.params.clear();
  // Drops the parts with ids 31 to 160 and keeps 30 and 161. This plan is then changed in place
  // from file to file, so each file keeps the changes before it, and the copy taken further down
  // has neither parameters nor meshes.
  std::erase_if(tables.parts,
                [](const qv::test::FacePartPlan& part) { return part.id >= 31 && part.id < 161; });
  tables.default_tables = 256;
  files.push_back({"default_tables_256.face", qv::test::BuildFaceModel(tables)});
  tables.default_tables = 3;
  files.push_back({"no_parameters.face", qv::test::BuildFaceModel(tables)});
  tables.meshes.clear();
  files.push_back({"no_parameters_no_meshes.face", qv::test::BuildFaceModel(tables)});

  // Preparation and deformation over odd geometry: rest vertices outside
  // the unit square (grey maps read at their edges), every vertex visited,
  // control points of no radius, eyes of no bulge, map and mask indices
  // past their tables, two parameters of one key on meshes of different
  // sizes, too few default tables, and variant parts of every kind.
  qv::test::FaceModelPlan odd = plan;
  odd.precomputed_flag = 0;
  odd.precomputed.clear();
  for (qv::test::FaceMeshPlan& mesh : odd.meshes) {
    mesh.ids.clear();
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
      mesh.ids.push_back(static_cast<uint16_t>(i));
      // Stretches the mesh about its centre: 0 goes to -0.25, 0.5 stays and 1 goes to 1.25.
      mesh.vertices[i] = {mesh.vertices[i][0] * 1.5f - 0.25f, mesh.vertices[i][1] * 1.5f - 0.25f};
    }
  }
  // The sample must have at least three layers, a point in the third, and 14 tail values for these
  // writes.
  odd.layers[2].points[0] = {-1, 0.5f, 0.5f, 0.1f, 0.1f, 0.0f, 0.0f, 0.0f};
  odd.tail[12] = odd.tail[13] = 0.0f;
  files.push_back({"prepare_outside_square.face", qv::test::BuildFaceModel(odd)});
  qv::test::FaceModelPlan maps = odd;
  // One index too high and one below zero, so both ends of the range are tried.
  maps.params[1].depth_map = 40;
  maps.params[1].torso_map = -5;
  maps.params[1].mask_bit = 40;
  files.push_back({"prepare_maps_past_tables.face", qv::test::BuildFaceModel(maps)});
  qv::test::FaceModelPlan shared = odd;
  // Becomes mesh 1, which big.mesh names, as long as the sample has a single mesh. It is added
  // after the loop above, so its vertices are not stretched.
  shared.meshes.push_back(qv::test::GridMeshPlan(12, 12));
  qv::test::FaceParamPlan big = shared.params[1];
  big.mesh = 1;
  // The big copy stands both before and after the entry it was copied from, so either size of mesh
  // may come first for the key. The list copies the old entries before the assignment replaces
  // them.
  shared.params = {shared.params[0], big, shared.params[1], big};
  files.push_back({"prepare_one_key_two_meshes.face", qv::test::BuildFaceModel(shared)});
  qv::test::FaceModelPlan few = tables;
  few.default_tables = 1;
  files.push_back({"prepare_one_default_table.face", qv::test::BuildFaceModel(few)});
  qv::test::FaceModelPlan variants = odd;
  for (uint16_t id : {161, 201, 221, 222, 301, 330, 350}) {
    qv::test::FacePartPlan part;
    part.id = id;
    part.tex_b = {0.1f, 0.2f, 0.3f, 0.4f};
    variants.parts.push_back(part);
  }
  files.push_back({"prepare_variants.face", qv::test::BuildFaceModel(variants)});

  FaceModelLayout layout;
  const std::vector<uint8_t> whole = qv::test::BuildFaceModel(plan, true, &layout);
  for (uint32_t cut : layout.boundaries) {
    // A cut at the full size would only repeat good_swapped.face, and one beyond it would run past
    // the end of the vector.
    if (cut >= whole.size()) continue;
    files.push_back({"cut_at_" + std::to_string(cut) + ".face",
                     std::vector<uint8_t>(whole.begin(), whole.begin() + cut)});
  }
  // The clip files are written only if the face files succeeded, and the exit code is 0 only when
  // both did.
  return qv::test::WriteCorpusFolder(std::string(argv[1]) + "/face_model", files) &&
                 qv::test::WriteCorpusFolder(std::string(argv[1]) + "/face_clip", qv::test::FaceClipCorpus())
             ? 0
             : 1;
}
