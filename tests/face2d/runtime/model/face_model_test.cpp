// The face model reader on files written by the model writer: both byte
// orders, every version rule, the refusals of damaged files and the
// release of everything it takes.
#include "face2d/runtime/model/face_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "face2d/runtime/counting_hooks.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_system.h"
#include "support/face_model_writer.h"

namespace {

using qv::test::BuildFaceModel;
using qv::test::CountingHooks;
using qv::test::FaceModelLayout;
using qv::test::FaceModelPlan;

// A face read from `bytes` into a zero-filled record (not taken through the
// hooks, so they see only the reader).
struct Read {
  // The member initialisers run before this body, so what FaceReadBody writes to tables, and the
  // result and error set here, are not overwritten. The error is fetched at once, before another
  // library call can replace it. tables points into `bytes`, not into a copy, so it may be
  // followed only while the caller's vector is alive.
  explicit Read(const std::vector<uint8_t>& bytes) : face(std::make_unique<FaceContext>()) {
    result = FaceReadBody(bytes.data(), bytes.size(), face.get(), &tables);
    error = FaceGetLastError();
  }
  // Runs after a refused read too, so FaceReleaseModel has to cope with a record that was filled
  // only in part. The record itself is freed after this body, once its arrays have been given
  // back.
  ~Read() { FaceReleaseModel(face.get()); }
  std::unique_ptr<FaceContext> face;
  const uint8_t* tables = nullptr;
  int result = 0;
  int32_t error = 0;
};

// Writes in the host's byte order, at an offset that need not be aligned. Edits made with it suit
// files written in that same order, or values such as -1 whose four bytes are all alike.
void Put32(std::vector<uint8_t>& b, uint32_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Put16(std::vector<uint8_t>& b, uint32_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }

// Some plan arrays hold plain 32-bit words for float fields too (motions, idle, precomputed), so a
// float goes in by its bits: 2.5f as 0x40200000, where a conversion would store 2.
uint32_t FloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// The sample face with every optional array filled, a variant part, the
// eye outlines' unread bytes set and precomputed tables of the right size.
FaceModelPlan FullPlan() {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.flags = 0x5;
  plan.eyes[0].unread[3] = 0x7F;
  plan.eyes[1].value_204 = 0.75f;
  plan.meshes[0].extra = {{{1, 2}, {3, 4}, {5, 6}, {7, 8}}};
  // The grid has 9 x 9 = 81 vertices, so 80 is the largest id the reader accepts.
  plan.meshes[0].ids = {0, 9, 80};
  plan.meshes[0].first = 7;
  plan.meshes[0].words_8 = {11, 12};
  // An outline of 2 x 1 cells has 3 x 2 = 6 points, which is why six ids follow. They sit in two
  // grid rows, nine apart: 30 to 32 and 39 to 41.
  plan.outlines[0].width = 2;
  plan.outlines[0].height = 1;
  plan.outlines[0].ids = {30, 31, 32, 39, 40, 41};
  plan.outlines[0].indices = {0, 1, 3, 1, 4, 3};
  plan.outlines[0].arrays = {{{1}, {2}, {3}, {4}, {5}}};
  plan.outlines[2].words = {1, 2, 3, 4};
  // Four different bytes in each word make a missed or doubled byte swap visible. The sixteen raw
  // bytes below must come out the same in both byte orders.
  plan.mouth_rows[0].extra = {{{0x01020304u}, {0x05060708u}, {0x090A0B0Cu}}};
  plan.mouth_rows[0].raw = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  qv::test::FacePartPlan variant;
  variant.id = 181;
  variant.tex_a = {0.1f, 0.2f, 0.3f, 0.6f};
  plan.parts.push_back(variant);
  plan.motions[2][3][8] = FloatBits(2.5f);
  plan.params[1].padding = {9, 8, 7};
  // Targets: key 0 (mesh 0, mask bit 0, depth map 0, torso map 0), key 3
  // (mesh 0, bit 0, maps -1) and the implicit one (key 131, bit 1, maps 0),
  // each over the 81 vertices of the 8 x 8 grid; 8 layers. Version 39 gives
  // each its own position slot; torso and depth slots: maps 0 and -1.
  plan.precomputed_flag = 1;
  plan.precomputed = {64, 64};                          // grey-map size
  // resize takes the new total length, and the fill value goes to the added words only. Words 0
  // and 1 therefore keep the map size, and words 2 to 82 become the depths.
  plan.precomputed.resize(2 + 81, FloatBits(0.5f));     // depths of key 0 (none of key 2)
  // 3 targets x 8 layers x 81 vertices x 2 components are 3888 words, from word 83 to word 3970.
  plan.precomputed.resize(2 + 81 + 3 * 8 * 81 * 2, 0);  // displacements
  plan.precomputed.resize(plan.precomputed.size() + 2 * 81, FloatBits(1.0f));  // torso weights
  // From here to the end there are 83 words: the count, the table number and 81 depths. The damage
  // cases find the count at size - 4 * 83 and the number at size - 4 * 82, so anything appended
  // after this table would shift those offsets.
  plan.precomputed.push_back(1);                                               // one counted depth table:
  plan.precomputed.push_back(1);                                               // number 1
  plan.precomputed.resize(plan.precomputed.size() + 81, FloatBits(0.25f));
  return plan;
}

// hooks is a member, so it exists before SetUp starts the system and is destroyed after TearDown
// has shut it down. Both calls therefore run while the counters are alive.
class FaceModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(FaceInitSystem(nullptr, nullptr), 1);
    // Taken after the start, because the shared tables stay allocated until the shutdown. The leak
    // checks compare the live count with this number and not with zero.
    held = hooks.live.size();
  }
  void TearDown() override { FaceShutdownSystem(); }
  CountingHooks hooks;
  size_t held = 0;  // the shared grid tables
};

TEST_F(FaceModelTest, TheSampleReadsFieldByField) {
  const FaceModelPlan plan = FullPlan();
  FaceModelLayout layout;
  const std::vector<uint8_t> bytes = BuildFaceModel(plan, false, &layout);
  FaceHeaderInfo info;
  // Needs no FaceContext: byte order, version and sizes can be learned before any record exists.
  ASSERT_EQ(FaceReadHeader(bytes.data(), bytes.size(), &info), 1);
  EXPECT_EQ(info.swapped, 0);
  EXPECT_EQ(info.version, 39);
  EXPECT_EQ(info.sizes_present, 1);
  EXPECT_EQ(info.memory_estimate, 65536);
  EXPECT_EQ(info.record_size, 13536);

  Read r(bytes);
  ASSERT_EQ(r.result, 1) << r.error;
  const FaceContext& f = *r.face;
  EXPECT_EQ(f.version, 39);
  EXPECT_EQ(f.flags, 0x5u);
  EXPECT_EQ(f.eye_layout, 1);
  EXPECT_EQ(f.size_a, 4096);
  EXPECT_EQ(f.size_b, 1024);
  // The work areas go with the sizes in the header. A version 24 file has none, and there size_a
  // stays 0 and position_work[0] null.
  EXPECT_NE(f.position_work[1], nullptr);
  EXPECT_NE(f.colour_work, nullptr);
  EXPECT_EQ(f.block.lists[10].points[1][0], 0.6f);
  EXPECT_EQ(f.block.lists[3].count, 5);
  EXPECT_EQ(f.block.eyes[1].value_204, 0.75f);
  EXPECT_EQ(f.block.eyes[0].unread[3], 0x7F);
  EXPECT_EQ(f.block.tail[kFaceTailBrightness0], 255.0f);
  EXPECT_EQ(f.deform_frame[5], 0.31f);

  ASSERT_EQ(f.layer_count, 8);
  EXPECT_EQ(f.layers[5].weight, 1.0f);
  EXPECT_EQ(f.layers[5].points[0].mask, 1);
  EXPECT_EQ(f.layers[5].points[0].centre_y, 0.2f);
  // Word 8 of the plan's motions[2][3] lands here, which pins down the order of the words within a
  // channel.
  EXPECT_EQ(f.layer_motions[2].channels[3].scale[0], 2.5f);
  EXPECT_EQ(f.layer_motions[0].channels[0].pivot_x, 0.5f);

  ASSERT_EQ(f.param_count, 2);
  // One past the highest key, 3 + 1, and not the number of parameters, which is 2. It also sizes
  // the part table: 4 + 31 = 35 entries, with indices 0 to 34.
  EXPECT_EQ(f.key_count, 4);
  EXPECT_EQ(f.params[0].key, 0);
  EXPECT_EQ(f.params[0].follow, 1.0f);
  EXPECT_EQ(f.params[1].key, 3);
  EXPECT_EQ(f.params[1].depth_map, -1);  // "no map" passes
  EXPECT_EQ(f.params[1].centre_y, 0.3f);
  EXPECT_EQ(f.params[1].padding[0], 9);
  EXPECT_EQ(f.params[2].key, 0);  // room for the implicit parameter, zero

  EXPECT_EQ(f.part_entry_count, 8);
  // A fixed part is stored at the index given by its id, not in file order, so lookups by id need
  // no search.
  for (int id : {6, 11}) {
    EXPECT_EQ(f.parts[id].id, id);
    EXPECT_FLOAT_EQ(f.parts[id].tex_a[1], 1.0f - 0.125f);  // upside down
    EXPECT_FLOAT_EQ(f.parts[id].tex_a[3], 1.0f);
    EXPECT_EQ(f.parts[id].tex_b[0], 0.875f);
  }
  EXPECT_EQ(f.parts[33].model_rect[1], 0.25f);
  EXPECT_EQ(f.parts[33].tex_a[0], -1.0f);  // none: left alone
  // The "none" test has to come before the vertical flip, which would turn -1 into 1 - (-1) = 2.
  EXPECT_EQ(f.parts[33].tex_a[1], -1.0f);
  EXPECT_EQ(f.parts[12].tex_a[0], -1.0f);  // unlisted: the defaults
  EXPECT_EQ(f.parts[12].model_rect[2], 1.0f);
  // Entry 34 is the last one, key_count + 30. The defaults reach the end of the table, not just
  // the ids the file lists.
  EXPECT_EQ(f.parts[34].tex_b[3], 1.0f);
  EXPECT_EQ(f.part_states[34], 0);
  // Id 181 lies outside the 35 fixed entries, so the part goes to a separate list, where its index
  // has nothing to do with its id.
  ASSERT_EQ(f.variant_count, 1);
  EXPECT_EQ(f.variants[0].id, 181);
  EXPECT_EQ(f.variant_flags[0], 1);
  // The flip also exchanges the two values, so that the smaller one stays first: the stored 0.2
  // and 0.6 become 1 - 0.6 = 0.4 here and 1 - 0.2 = 0.8 in tex_a[3].
  EXPECT_FLOAT_EQ(f.variants[0].tex_a[1], 0.4f);
  EXPECT_FLOAT_EQ(f.variants[0].tex_a[3], 0.8f);

  EXPECT_EQ(f.default_tables, 4);
  EXPECT_EQ(f.idle_settings.blink_weights[0], 5);
  EXPECT_EQ(f.idle_settings.gaze_limit_y, 0.05f);
  EXPECT_EQ(f.wave_table.entries[0].layer, 6);
  EXPECT_EQ(f.wave_table.entries[0].delay, 100u);
  EXPECT_EQ(f.depth_pair_present, 1);
  EXPECT_EQ(f.file_pivot_depth, -0.45f);
  EXPECT_EQ(f.mouth_depth, 0.45f);
  EXPECT_EQ(f.file_eye_depth, 0.2f);
  EXPECT_EQ(f.look_limits_present, 1);
  EXPECT_EQ(f.look_limits[3], -0.0375f);

  ASSERT_EQ(f.mouth_row_count, 1);
  const FaceMouthRow& row = f.mouth_rows[0];
  EXPECT_EQ(row.lead_start, 100);
  EXPECT_EQ(row.fades[1].time, 50);
  ASSERT_EQ(row.layer_count, 3);
  EXPECT_EQ(row.layers[2], 7);
  EXPECT_EQ(row.edge_weights[0], 0.2f);
  EXPECT_EQ(row.speaking_weights[1], 0.5f);
  ASSERT_EQ(row.extra_count, 1);
  EXPECT_EQ(static_cast<uint32_t>(row.extra[2][0]), 0x090A0B0Cu);
  EXPECT_EQ(row.raw[15], 16);
  EXPECT_EQ(f.size_pair[1], 512);

  ASSERT_EQ(f.mesh_count, 1);
  const FaceMesh& mesh = f.meshes[0];
  EXPECT_EQ(mesh.first, 7);
  EXPECT_EQ(mesh.columns, 8);
  EXPECT_EQ(mesh.rows, 8);
  ASSERT_EQ(mesh.vertex_count, 81);
  // Coordinates are interleaved, x then y, so vertex 80, the last of the grid, starts at element
  // 160.
  EXPECT_EQ(mesh.vertices[2 * 80], 1.0f);
  EXPECT_EQ(mesh.vertices[2 * 80 + 1], 0.0f);
  ASSERT_EQ(mesh.id_count, 3);
  EXPECT_EQ(mesh.ids[2], 80);
  // Two triangles for each of the 64 cells make 384 indices. A row has nine vertices, so the first
  // cell has the corners 0, 1, 9 and 10, and its sixth index is the far corner, 10.
  ASSERT_EQ(mesh.index_count, 8 * 8 * 6);
  EXPECT_EQ(mesh.indices[5], 10);
  EXPECT_EQ(mesh.words_8[1], 12);
  EXPECT_EQ(mesh.extra[3][1], 8);
  EXPECT_EQ(mesh.column_lookup[100], plan.meshes[0].column_lookup[100]);
  EXPECT_EQ(mesh.row_lookup[0], plan.meshes[0].row_lookup[0]);
  EXPECT_EQ(f.outlines[0].width, 2);
  ASSERT_EQ(f.outlines[0].id_count, 6);
  EXPECT_EQ(f.outlines[0].ids[5], 41);
  // Outline indices are positions in the outline's own id list, not mesh vertices: 4 stands for
  // ids[4], which is vertex 40.
  EXPECT_EQ(f.outlines[0].indices[4], 4);
  EXPECT_EQ(f.outlines[0].arrays[4][0], 5);
  EXPECT_EQ(f.outlines[1].ids, nullptr);
  EXPECT_EQ(f.outlines[2].words[3], 4);

  ASSERT_EQ(f.mask_count, 1);
  // A mask holds one byte per layer, indexed by layer number. ExpectSameModel compares layer_count
  // bytes of it for that reason.
  EXPECT_EQ(f.masks[0][4], 1);
  EXPECT_EQ(f.masks[0][5], 0);
  // The tables are handed out as a pointer into the file's bytes. The caller must keep those bytes
  // for as long as it uses the tables.
  EXPECT_EQ(r.tables, bytes.data() + layout.precomputed);
}

// Everything of the face but what the format leaves as stored.
void ExpectSameModel(const FaceContext& a, const FaceContext& b) {
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.eye_layout, b.eye_layout);
  for (int l = 0; l < kFacePointListCount; ++l) {
    // A whole list is compared, including the points past its count, so a swapped file must have
    // those converted as well. The eye outlines below follow a different rule.
    EXPECT_EQ(std::memcmp(&a.block.lists[l], &b.block.lists[l], sizeof(FacePointList)), 0) << "list " << l;
  }
  for (int e = 0; e < 2; ++e) {
    const FaceEyeOutline &x = a.block.eyes[e], &y = b.block.eyes[e];
    // The count must match before it is used as a length. A failed ASSERT leaves this helper only;
    // the calling test goes on.
    ASSERT_EQ(x.count, y.count);
    // Stops at the count, because points beyond it keep the file's byte order and so differ
    // between the two records.
    EXPECT_EQ(std::memcmp(x.points, y.points, sizeof(float) * 2 * x.count), 0) << "eye " << e;
    // Takes 44 bytes from band_a on in one go, so the check depends on the order of the fields in
    // FaceEyeOutline. A field moved in front of band_a would drop out of it unnoticed.
    EXPECT_EQ(std::memcmp(&x.band_a, &y.band_a, 44), 0) << "eye " << e;
  }
  EXPECT_EQ(std::memcmp(a.block.tail, b.block.tail, sizeof(a.block.tail)), 0);
  EXPECT_EQ(std::memcmp(a.deform_frame, b.deform_frame, sizeof(a.deform_frame)), 0);
  ASSERT_EQ(a.layer_count, b.layer_count);
  EXPECT_EQ(std::memcmp(a.layers, b.layers, sizeof(FaceDeformLayer) * a.layer_count), 0);
  EXPECT_EQ(std::memcmp(a.layer_motions, b.layer_motions, sizeof(FaceLayerMotion) * a.layer_count), 0);
  ASSERT_EQ(a.param_count, b.param_count);
  EXPECT_EQ(a.key_count, b.key_count);
  // One entry more than param_count: the room for the implicit parameter must be equal too.
  EXPECT_EQ(std::memcmp(a.params, b.params, sizeof(FaceKeyedParam) * (a.param_count + 1)), 0);
  EXPECT_EQ(a.part_entry_count, b.part_entry_count);
  EXPECT_EQ(std::memcmp(a.parts, b.parts, sizeof(FacePart) * (a.key_count + 31)), 0);
  ASSERT_EQ(a.variant_count, b.variant_count);
  if (a.variant_count > 0) {  // memcmp takes no null, not even for 0 bytes
    EXPECT_EQ(std::memcmp(a.variants, b.variants, sizeof(FacePart) * a.variant_count), 0);
  }
  EXPECT_EQ(a.default_tables, b.default_tables);
  EXPECT_EQ(std::memcmp(&a.idle_settings, &b.idle_settings, sizeof(FaceIdleSettings)), 0);
  EXPECT_EQ(std::memcmp(&a.wave_table, &b.wave_table, sizeof(FaceLayerWaveTable)), 0);
  EXPECT_EQ(a.file_depth_scale, b.file_depth_scale);
  EXPECT_EQ(a.file_pivot_depth, b.file_pivot_depth);
  EXPECT_EQ(a.mouth_depth, b.mouth_depth);
  EXPECT_EQ(a.file_eye_depth, b.file_eye_depth);
  EXPECT_EQ(std::memcmp(a.look_limits, b.look_limits, sizeof(a.look_limits)), 0);
  EXPECT_EQ(a.size_pair[0], b.size_pair[0]);
  EXPECT_EQ(a.size_pair[1], b.size_pair[1]);
  ASSERT_EQ(a.mouth_row_count, b.mouth_row_count);
  for (int i = 0; i < a.mouth_row_count; ++i) {
    const FaceMouthRow &x = a.mouth_rows[i], &y = b.mouth_rows[i];
    // Stops before the first pointer. The arrays of two records lie at different addresses, so
    // comparing the whole struct would fail even for equal contents; what the pointers lead to is
    // compared below.
    EXPECT_EQ(std::memcmp(&x, &y, offsetof(FaceMouthRow, layers)), 0);
    ASSERT_EQ(x.layer_count, y.layer_count);
    EXPECT_EQ(std::memcmp(x.layers, y.layers, 4 * x.layer_count), 0);
    EXPECT_EQ(std::memcmp(x.edge_weights, y.edge_weights, 4 * x.layer_count), 0);
    EXPECT_EQ(std::memcmp(x.speaking_weights, y.speaking_weights, 4 * x.layer_count), 0);
    ASSERT_EQ(x.extra_count, y.extra_count);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(std::memcmp(x.extra[k], y.extra[k], 4 * x.extra_count), 0);
    EXPECT_EQ(std::memcmp(x.raw, y.raw, 16), 0);
  }
  ASSERT_EQ(a.mesh_count, b.mesh_count);
  for (int i = 0; i < a.mesh_count; ++i) {
    const FaceMesh &x = a.meshes[i], &y = b.meshes[i];
    // The same cut as for the mouth rows: plain fields up to the first pointer here, then the
    // arrays one by one.
    EXPECT_EQ(std::memcmp(&x, &y, offsetof(FaceMesh, vertices)), 0) << "mesh " << i;
    EXPECT_EQ(std::memcmp(x.vertices, y.vertices, 8 * x.vertex_count), 0);
    ASSERT_EQ(x.id_count, y.id_count);
    ASSERT_EQ(x.index_count, y.index_count);
    // An empty array is a null pointer in the record, and null must not reach memcmp even with a
    // length of 0.
    if (x.id_count > 0) {
      EXPECT_EQ(std::memcmp(x.ids, y.ids, 2 * x.id_count), 0);
    }
    if (x.index_count > 0) {
      EXPECT_EQ(std::memcmp(x.indices, y.indices, 2 * x.index_count), 0);
    }
    EXPECT_EQ(std::memcmp(x.words_8, y.words_8, 8), 0);
    for (int k = 0; k < 4 && x.extra_count > 0; ++k) {
      EXPECT_EQ(std::memcmp(x.extra[k], y.extra[k], 4 * x.extra_count), 0);
    }
    EXPECT_EQ(std::memcmp(x.column_lookup, y.column_lookup, kFaceLookupSize), 0);
    EXPECT_EQ(std::memcmp(x.row_lookup, y.row_lookup, kFaceLookupSize), 0);
  }
  for (int o = 0; o < 3; ++o) {
    const FaceMeshOutline &x = a.outlines[o], &y = b.outlines[o];
    EXPECT_EQ(x.width, y.width);
    EXPECT_EQ(x.height, y.height);
    ASSERT_EQ(x.id_count, y.id_count);
    ASSERT_EQ(x.index_count, y.index_count);
    if (x.id_count > 0) {
      EXPECT_EQ(std::memcmp(x.ids, y.ids, 2 * x.id_count), 0);
    }
    if (x.index_count > 0) {
      EXPECT_EQ(std::memcmp(x.indices, y.indices, 2 * x.index_count), 0);
    }
    EXPECT_EQ(std::memcmp(x.words, y.words, 16), 0);
    ASSERT_EQ(x.array_count, y.array_count);
    for (int k = 0; k < 5 && x.array_count > 0; ++k) {
      EXPECT_EQ(std::memcmp(x.arrays[k], y.arrays[k], 4 * x.array_count), 0);
    }
  }
  ASSERT_EQ(a.mask_count, b.mask_count);
  for (int i = 0; i < a.mask_count; ++i) EXPECT_EQ(std::memcmp(a.masks[i], b.masks[i], a.layer_count), 0);
  EXPECT_EQ(a.size_a, b.size_a);
  EXPECT_EQ(a.size_b, b.size_b);
}

TEST_F(FaceModelTest, BothByteOrdersReadToEqualRecords) {
  FaceModelPlan plan = FullPlan();
  // A point beyond an outline's count is left as stored in a swapped file.
  plan.eyes[1].points[20] = {0.5f, 0.5f};
  // One plan serves all the versions in turn, so they have to run downwards: once the tables are
  // switched off below 37, they stay off for the rest of the loop.
  for (int32_t version : {39, 37, 31, 20, 6, 1}) {
    SCOPED_TRACE(version);
    plan.version = version;
    // The tables' sizes depend on the version's slot rules; the sample's
    // are those of versions 37 and above.
    if (version < 37) plan.precomputed_flag = 0;
    const std::vector<uint8_t> little = BuildFaceModel(plan, false);
    const std::vector<uint8_t> big = BuildFaceModel(plan, true);
    // Byte order changes no offset and no padding, so one layout describes both files.
    ASSERT_EQ(little.size(), big.size());
    // The magic is written as one 32-bit word, so in the other byte order "ITOM" appears reversed.
    EXPECT_EQ(std::memcmp(big.data(), "MOTI", 4), 0);
    Read a(little), b(big);
    ASSERT_EQ(a.result, 1) << a.error;
    ASSERT_EQ(b.result, 1) << b.error;
    EXPECT_EQ(b.face->byte_swapped, 1);
    ExpectSameModel(*a.face, *b.face);
    ASSERT_EQ(a.tables != nullptr, version >= 37);
    ASSERT_EQ(b.tables != nullptr, version >= 37);
    if (a.tables != nullptr) {
      // The two pointers lead into different buffers, so only their distances from the start can
      // be compared.
      EXPECT_EQ(b.tables - big.data(), a.tables - little.data());
    }
    // 0.5f is 0x3F000000, and with its bytes reversed 0x0000003F. That is the value to expect in
    // the record when the reader leaves this point unswapped.
    const uint32_t stored = FloatBits(0.5f);
    uint32_t kept;
    std::memcpy(&kept, &b.face->block.eyes[1].points[20][0], 4);
    EXPECT_EQ(kept,
              (stored >> 24) | ((stored >> 8) & 0xFF00u) | ((stored << 8) & 0xFF0000u) | (stored << 24));
  }
}

TEST_F(FaceModelTest, MagicAndVersionAreChecked) {
  FaceModelPlan plan = FullPlan();
  const struct {
    const char* magic;
    int32_t version;
    int result;
  } cases[] = {{"ITOM", 39, 1}, {"MOTI", 39, 1}, {"OTIM", 39, 0},         {"TIMO", 39, 0},
               {"ITMO", 39, 0}, {"ITOM", 40, 0}, {"ITOM", 0x7FFFFFFF, 0}, {"ITOM", -1, 0},
               {"ITOM", -5, 0}, {"MOTI", -1, 0}, {"ITOM", INT32_MIN, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.magic) + " v" + std::to_string(c.version));
    plan.version = 39;
    // The body is built in the order that the magic announces, so the good "MOTI" case is a true
    // swapped file and not merely a relabelled one.
    std::vector<uint8_t> bytes = BuildFaceModel(plan, std::string(c.magic) == "MOTI");
    std::memcpy(bytes.data(), c.magic, 4);
    // The version is the word at byte 16. The one swapped file edited here gets -1, whose bytes
    // are the same in either order, so Put32 serves both kinds.
    if (c.version != 39) Put32(bytes, 16, static_cast<uint32_t>(c.version));
    // Counted after the file is built and before the header call, so the comparison below covers
    // both the header reader and the body reader.
    const int before = hooks.allocations();
    FaceHeaderInfo info;
    EXPECT_EQ(FaceReadHeader(bytes.data(), bytes.size(), &info), c.result);
    EXPECT_EQ(FaceGetLastError(), c.result ? kFaceErrorNone : kFaceErrorBadFile);
    Read r(bytes);
    EXPECT_EQ(r.result, c.result);
    if (c.result == 0) {
      EXPECT_EQ(r.error, kFaceErrorBadFile);
      EXPECT_EQ(hooks.allocations(), before);  // refused before anything is taken
    }
  }
}

// A plan that carries something in every section, for the version table.
FaceModelPlan VersionPlan(int32_t version) {
  // Most values set here differ from the reader's defaults, so that a check can tell a field that
  // was read from one that was filled in: band_a is 0.9 against 0.2, and follow is 0.25 against
  // 1.0.
  FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.version = version;
  plan.eye_layout = 5;
  plan.lists[16].count = 3;
  plan.eyes[0].band_a = 0.9f;
  plan.eyes[0].value_220 = 0.6f;
  plan.tail[14] = 3.0f;
  // Version 1 translates stored masks: 1, 2, 8 and 0 are expected back as 3, 1, 2 and 0. From
  // version 2 on, the stored 2 stays 2.
  plan.layers[1].points[0].mask = 1;
  plan.layers[1].points[1].mask = 2;
  plan.layers[1].points[2].mask = 8;
  plan.layers[1].points[3].mask = 0;
  plan.params[0].follow = 0.25f;
  plan.params[1].key = 2;
  plan.params[1].flag_a = 7;
  plan.params[1].value = 0.5f;
  plan.params[1].softness = 0.5f;
  plan.params[1].torso_map = 4;
  plan.params[1].values_24 = {2.0f, 3.0f};
  // Each word carries its own index, so a shifted or repeated word shows at once. Where such a
  // word is read as a float, its bits mean a tiny finite number, which passes the check for finite
  // values.
  for (int i = 0; i < 22; ++i) plan.idle[i] = 100 + i;
  return plan;
}

TEST_F(FaceModelTest, EachVersionReadsItsSectionsAndDefaults) {
  using Check = std::function<void(const FaceContext&, const FaceModelLayout&)>;
  // One check captures these defaults, which a plain function pointer could not do; the table
  // holds std::function objects for that.
  const FaceIdleSettings defaults = FaceDefaultIdleSettings();
  const struct {
    int32_t version;
    Check check;
  } cases[] = {
      {25,
       [](const FaceContext& f, const FaceModelLayout& l) {
         // From version 25 the body starts 64 bytes later than the 32 of version 24, and the work
         // area sizes come with those extra bytes.
         EXPECT_EQ(l.body, 96u);
         EXPECT_EQ(f.eye_layout, 5);
         EXPECT_EQ(f.size_a, 4096);
       }},
      {24,
       [](const FaceContext& f, const FaceModelLayout& l) {
         EXPECT_EQ(l.body, 32u);
         EXPECT_EQ(f.eye_layout, 5);
         EXPECT_EQ(f.size_a, 0);
         EXPECT_EQ(f.position_work[0], nullptr);
         EXPECT_EQ(f.size_pair[0], 512);
       }},
      {23,
       [](const FaceContext& f, const FaceModelLayout& l) {
         EXPECT_EQ(l.body, 32u);
         EXPECT_EQ(f.eye_layout, 0);
         EXPECT_EQ(f.size_pair[0], 512);
       }},
      {22, [](const FaceContext& f, const FaceModelLayout&) { EXPECT_EQ(f.size_pair[0], 0); }},
      {32, [](const FaceContext& f, const FaceModelLayout&) { EXPECT_EQ(f.block.lists[16].count, 3); }},
      {31,
       [](const FaceContext& f, const FaceModelLayout&) {
         // Below version 32 the file's own lists 16 and 17 do not count: the stored 3 is replaced
         // by one point at the middle and by an empty list. All the points get 0.5, also those
         // past the count.
         EXPECT_EQ(f.block.lists[16].count, 1);
         EXPECT_EQ(f.block.lists[17].count, 0);
         for (int l : {16, 17}) {
           for (const auto& p : f.block.lists[l].points) {
             EXPECT_EQ(p[0], 0.5f);
             EXPECT_EQ(p[1], 0.5f);
           }
         }
         EXPECT_EQ(f.block.tail[14], 3.0f);
         EXPECT_EQ(f.block.eyes[0].value_220, 0.6f);
       }},
      {19,
       [](const FaceContext& f, const FaceModelLayout&) {
         for (const FaceEyeOutline& eye : f.block.eyes) {
           // At version 19 these fields get fixed colours, although the plan stores 0.6 in
           // value_220. Version 31 above still reads that 0.6, and band_a below is read even here,
           // so the eye fields do not all share one version limit.
           EXPECT_FLOAT_EQ(eye.value_220, 40.0f / 255.0f);
           EXPECT_FLOAT_EQ(eye.second_colour[0], 80.0f / 255.0f);
           EXPECT_FLOAT_EQ(eye.second_colour[2], 10.0f / 255.0f);
           EXPECT_FLOAT_EQ(eye.second_colour[3], 0.43f);
         }
         EXPECT_EQ(f.block.eyes[0].band_a, 0.9f);  // as stored
         EXPECT_EQ(f.block.tail[14], 1.0f);
         EXPECT_EQ(f.block.tail[15], 1.0f);
         EXPECT_EQ(f.block.tail[13], 0.02f);
         EXPECT_EQ(f.look_limits_present, 1);
         EXPECT_EQ(f.mouth_row_count, 0);
       }},
      {18, [](const FaceContext& f, const FaceModelLayout&) { EXPECT_EQ(f.look_limits_present, 0); }},
      {1,
       [&defaults](const FaceContext& f, const FaceModelLayout&) {
         EXPECT_EQ(f.param_count, 0);
         EXPECT_EQ(f.key_count, 0);
         EXPECT_EQ(f.part_entry_count, 0);
         EXPECT_EQ(f.parts[6].tex_a[0], -1.0f);  // every entry the default
         // Without parameters key_count is 0, so the table has 0 + 31 entries and 30 is the last
         // index.
         EXPECT_EQ(f.parts[30].model_rect[3], 1.0f);
         EXPECT_EQ(std::memcmp(&f.idle_settings, &defaults, sizeof(defaults)), 0);
         EXPECT_EQ(f.default_tables, 4);
         EXPECT_EQ(f.mesh_count, 0);
         for (const FaceEyeOutline& eye : f.block.eyes) {
           EXPECT_EQ(eye.band_a, 0.2f);
           EXPECT_EQ(eye.band_b, 0.4f);
           EXPECT_FLOAT_EQ(eye.iris[0], 80.0f / 255.0f);
           EXPECT_FLOAT_EQ(eye.iris[1], 40.0f / 255.0f);
           EXPECT_FLOAT_EQ(eye.iris[2], 10.0f / 255.0f);
         }
         const FaceControlPoint* p = f.layers[1].points;
         EXPECT_EQ(p[0].mask, 3);
         EXPECT_EQ(p[1].mask, 1);
         EXPECT_EQ(p[2].mask, 2);
         EXPECT_EQ(p[3].mask, 0);
         EXPECT_EQ(f.layers[5].points[0].mask, 3);
       }},
      {2, [](const FaceContext& f, const FaceModelLayout&) { EXPECT_EQ(f.layers[1].points[1].mask, 2); }},
      {5,
       [](const FaceContext& f, const FaceModelLayout&) {
         ASSERT_EQ(f.param_count, 2);
         // At version 5 the flags follow from the key and not from the file: key 0 gives 0 and key
         // 2 gives 1, while the 7 stored in the plan shows up only in later versions.
         EXPECT_EQ(f.params[0].flag_a, 0);
         EXPECT_EQ(f.params[0].flag_b, 0);
         EXPECT_EQ(f.params[1].flag_a, 1);  // key 2
         EXPECT_EQ(f.params[1].flag_b, 1);
         EXPECT_EQ(f.params[1].value, 1.0f);
         EXPECT_EQ(f.params[1].softness, 0.0f);
         EXPECT_EQ(f.params[1].torso_map, 0);
         EXPECT_EQ(f.params[1].values_24[1], 0.0f);
         EXPECT_EQ(f.params[1].centre_y, 0.3f);
         EXPECT_EQ(f.params[1].width, 1.0f);
         EXPECT_EQ(f.default_tables, 4);
         EXPECT_EQ(f.idle_settings.blink_weights[0], 5);  // default below 6
       }},
      {20,
       [](const FaceContext& f, const FaceModelLayout&) {
         // follow is taken from the file at version 20 but is 1.0 at both 4 and 37. It is read
         // within a range of versions, not from one version onwards, so a single comparison would
         // not do.
         EXPECT_EQ(f.params[0].follow, 0.25f);
         EXPECT_EQ(f.params[1].flag_a, 7);
         EXPECT_EQ(f.params[1].value, 0.5f);
         EXPECT_EQ(f.params[1].torso_map, 0);
       }},
      {37,
       [](const FaceContext& f, const FaceModelLayout&) {
         EXPECT_EQ(f.params[0].follow, 1.0f);
         EXPECT_EQ(f.params[1].torso_map, 4);
         EXPECT_EQ(f.params[1].values_24[1], 3.0f);
       }},
      {4, [](const FaceContext& f, const FaceModelLayout&) { EXPECT_EQ(f.params[0].follow, 1.0f); }},
      {35,
       [](const FaceContext& f, const FaceModelLayout&) {
         uint32_t words[22];
         std::memcpy(words, &f.idle_settings, sizeof(words));
         for (int i = 0; i < 18; ++i) EXPECT_EQ(words[i], 100u + i) << i;
         EXPECT_EQ(words[18], 118u);
         // At version 35 word 19 repeats word 18, giving 118 where the plan has 119, while words
         // 20 and 21 keep their places. From version 36 all 22 words are as stored.
         EXPECT_EQ(words[19], 118u);
         EXPECT_EQ(words[20], 120u);
         EXPECT_EQ(words[21], 121u);
       }},
      {36,
       [](const FaceContext& f, const FaceModelLayout&) {
         uint32_t words[22];
         std::memcpy(words, &f.idle_settings, sizeof(words));
         for (int i = 0; i < 22; ++i) EXPECT_EQ(words[i], 100u + i) << i;
       }},
      {15,
       [](const FaceContext& f, const FaceModelLayout&) {
         for (int i = 0; i < f.layer_count; ++i) {
           const FaceMotionChannel& c = f.layer_motions[i].channels[7];
           // At version 15 the channels hold neutral values: target key 0, no rotation and scale
           // 1. They have to be filled in, because a zeroed record would leave the scale at 0.
           EXPECT_EQ(c.target_key, 0);
           EXPECT_EQ(c.move_y, 0.5f);
           EXPECT_EQ(c.rotation[2], 0.0f);
           EXPECT_EQ(c.scale[1], 1.0f);
         }
         EXPECT_EQ(f.mask_count, 0);
       }},
      {8, [](const FaceContext& f, const FaceModelLayout&) { EXPECT_EQ(f.wave_table.entries[0].layer, 6); }},
      {7, [](const FaceContext& f, const FaceModelLayout&) { EXPECT_EQ(f.wave_table.entries[0].layer, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    FaceModelLayout layout;
    for (bool swapped : {false, true}) {
      // The file's bytes are a temporary and are gone after this statement. The checks may look at
      // the record, which has its own copies, but must not follow r.tables.
      Read r(BuildFaceModel(VersionPlan(c.version), swapped, &layout));
      ASSERT_EQ(r.result, 1) << r.error;
      EXPECT_EQ(r.face->version, c.version);
      c.check(*r.face, layout);
    }
  }
}

TEST_F(FaceModelTest, PartIdsBelowVersion18AreOneByte) {
  FaceModelPlan plan = VersionPlan(17);
  plan.parts[0].id = 6;
  // If the id were read as two bytes in little-endian order, it would be 0xEE06, far beyond the
  // part table, instead of 6.
  plan.parts[0].id_second = 0xEE;  // ignored
  for (bool swapped : {false, true}) {
    Read r(BuildFaceModel(plan, swapped));
    ASSERT_EQ(r.result, 1) << r.error;
    EXPECT_EQ(r.face->parts[6].id, 6);
    EXPECT_FLOAT_EQ(r.face->parts[6].tex_a[1], 0.875f);
  }
}

TEST_F(FaceModelTest, EmptyArraysTakeTheirPaddingAndAbsentOnesNone) {
  FaceModelPlan plan = FullPlan();
  plan.precomputed_flag = 0;
  // Mesh 1 has no vertices (named by no parameter); mesh 2 has no vertex
  // ids but indices. Distinct lookups show that each read stays in step.
  qv::test::FaceMeshPlan empty;
  // The three meshes get different lookup values and first numbers, so a reader that loses its
  // place picks up a neighbour's data and fails a check. For the 2 x 2 mesh, 2 and 1 are within
  // the range 0 to 2.
  empty.column_lookup.fill(0);
  empty.first = 21;
  qv::test::FaceMeshPlan no_ids = qv::test::GridMeshPlan(2, 2);
  no_ids.column_lookup.fill(2);
  no_ids.row_lookup.fill(1);
  plan.meshes.push_back(empty);
  plan.meshes.push_back(no_ids);
  FaceModelLayout layout;
  const std::vector<uint8_t> bytes = BuildFaceModel(plan, false, &layout);
  // Even with no vertices, 16 bytes lie between the start of the array and the next count. The
  // reader has to step over them, or all the fields behind are misread.
  EXPECT_EQ(layout.meshes[1].id_count, layout.meshes[1].vertices + 16);
  EXPECT_EQ(layout.meshes[2].index_count, layout.meshes[2].id_count + 16);
  Read r(bytes);
  ASSERT_EQ(r.result, 1) << r.error;
  ASSERT_EQ(r.face->mesh_count, 3);
  EXPECT_EQ(r.face->meshes[1].vertex_count, 0);
  EXPECT_EQ(r.face->meshes[1].vertices, nullptr);
  EXPECT_EQ(r.face->meshes[1].first, 21);
  EXPECT_EQ(r.face->meshes[2].id_count, 0);
  EXPECT_EQ(r.face->meshes[2].ids, nullptr);
  // 2 x 2 cells x 6 indices are 24. A row has three vertices, so index 3 is the first vertex of
  // the second row.
  EXPECT_EQ(r.face->meshes[2].index_count, 24);
  EXPECT_EQ(r.face->meshes[2].indices[1], 3);
  EXPECT_EQ(r.face->meshes[2].column_lookup[50], 2);
  EXPECT_EQ(r.face->meshes[2].row_lookup[50], 1);
  EXPECT_EQ(r.face->mask_count, 1);

  // The searches would walk an empty mesh that a parameter names.
  plan.params[1].mesh = 1;
  // Naming the empty mesh refuses the file, whereas a mesh number beyond the count is accepted and
  // kept as stored, as NoneValuesOfParametersAreNotRefused shows.
  Read named(BuildFaceModel(plan));
  EXPECT_EQ(named.result, 0);
  EXPECT_EQ(named.error, kFaceErrorBadFile);
}

TEST_F(FaceModelTest, OnlyAPrecomputedFlagOfOneMeansTables) {
  FaceModelPlan plan = FullPlan();
  // 2 and -1 are the telling cases: a plain test for non-zero would report tables for them.
  for (int32_t flag : {0, 2, -1}) {
    plan.precomputed_flag = flag;
    Read r(BuildFaceModel(plan));
    ASSERT_EQ(r.result, 1) << flag;
    EXPECT_EQ(r.tables, nullptr) << flag;
  }
}

// Damaged files: each one field broken in a good file.
TEST_F(FaceModelTest, DamagedFilesAreRefusedAsBadFiles) {
  using Edit = std::function<void(std::vector<uint8_t>&, const FaceModelLayout&)>;
  // 0xFFFFFFFF is -1 as a signed count. It must be refused before it is multiplied or compared as
  // an unsigned size.
  const auto neg = static_cast<uint32_t>(-1);
  // The large counts also probe the size arithmetic. 0x10000000 parameters of 96 bytes are
  // 0x600000000 bytes, which is 0 in 32 bits, and 0x7FFFFFFF vertices of 8 bytes wrap to
  // 0xFFFFFFF8. A bounds check therefore needs a wider type or a division. Nine columns fail by
  // plain counting: 10 x 9 = 90 vertices against 81.
  const struct {
    const char* name;
    // Offsets come from the writer's layout, so they follow when the plan changes. Strides inside
    // the block are written out: a point list takes 260 bytes, 4 for the count and 32 x 8 for the
    // points, and the eye outlines start at 4680, after 18 lists.
    Edit edit;
  } cases[] = {
      {"layer count negative", [&](auto& b, auto& l) { Put32(b, l.layer_count, neg); }},
      {"layer count past the end", [](auto& b, auto& l) { Put32(b, l.layer_count, 1000); }},
      {"parameter count negative", [&](auto& b, auto& l) { Put32(b, l.param_count, neg); }},
      {"parameter count past the end", [](auto& b, auto& l) { Put32(b, l.param_count, 0x10000000); }},
      {"key 131", [](auto& b, auto& l) { Put32(b, l.params + 4, 131); }},
      {"key -1", [&](auto& b, auto& l) { Put32(b, l.params + 4, neg); }},
      {"part count past the end", [](auto& b, auto& l) { Put32(b, l.part_count, 100000); }},
      {"fixed part id at key count + 31", [](auto& b, auto& l) { Put16(b, l.parts, 4 + 31); }},
      {"point list of 33", [](auto& b, auto& l) { Put32(b, l.block + 3 * 260, 33); }},
      {"point list negative", [&](auto& b, auto& l) { Put32(b, l.block, neg); }},
      {"eye outline of 25", [](auto& b, auto& l) { Put32(b, l.block + 4680, 25); }},
      {"default tables negative", [&](auto& b, auto& l) { Put32(b, l.default_tables, neg); }},
      {"mouth rows past the end", [](auto& b, auto& l) { Put32(b, l.mouth_row_count, 1000000); }},
      {"mouth row layers past the end", [](auto& b, auto& l) { Put32(b, l.mouth_rows[0] + 9 * 16, 100000); }},
      {"mesh count negative", [&](auto& b, auto& l) { Put32(b, l.mesh_count, neg); }},
      {"mesh count past the end", [](auto& b, auto& l) { Put32(b, l.mesh_count, 1000); }},
      {"vertex count past the end", [](auto& b, auto& l) { Put32(b, l.meshes[0].vertex_count, 0x7FFFFFFF); }},
      {"columns negative", [&](auto& b, auto& l) { Put32(b, l.meshes[0].columns, neg); }},
      {"grid larger than the vertices", [](auto& b, auto& l) { Put32(b, l.meshes[0].columns, 9); }},
      {"no cells", [](auto& b, auto& l) { Put32(b, l.meshes[0].rows, 0); }},
      {"triangle index at the vertex count", [](auto& b, auto& l) { Put16(b, l.meshes[0].indices + 4, 81); }},
      {"vertex id at the vertex count", [](auto& b, auto& l) { Put16(b, l.meshes[0].ids, 81); }},
      {"column lookup past the columns", [](auto& b, auto& l) { b[l.meshes[0].column_lookup + 100] = 9; }},
      {"row lookup past the rows", [](auto& b, auto& l) { b[l.meshes[0].row_lookup] = 9; }},
      {"extra arrays negative", [&](auto& b, auto& l) { Put32(b, l.meshes[0].extra_count, neg); }},
      {"outline id at the base vertex count", [](auto& b, auto& l) { Put16(b, l.outlines[0].ids + 2, 81); }},
      {"outline index at its id count", [](auto& b, auto& l) { Put16(b, l.outlines[0].indices, 6); }},
      {"outline arrays past the end",
       [](auto& b, auto& l) { Put32(b, l.outlines[1].array_count, 0x10000000); }},
      {"mask count past the end", [](auto& b, auto& l) { Put32(b, l.mask_count, 1000000); }},
      {"precomputed count past the end", [](auto& b, auto& l) { Put32(b, l.size - 4 * 83, 2); }},
      {"precomputed depth table beyond the slots", [](auto& b, auto& l) { Put32(b, l.size - 4 * 82, 2); }},
      {"precomputed one word short", [](auto& b, auto&) { b.resize(b.size() - 4); }},
      {"work area size negative", [&](auto& b, auto&) { Put32(b, 64, neg); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaceModelLayout layout;
    // A fresh file for each case, so that the refusal can come from this one edit and not from an
    // earlier one.
    std::vector<uint8_t> bytes = BuildFaceModel(FullPlan(), false, &layout);
    c.edit(bytes, layout);
    Read r(bytes);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.error, kFaceErrorBadFile);
  }
  // The Read of each case has been released by now, so anything left beyond held was taken by a
  // refused read and lost.
  EXPECT_EQ(hooks.live.size(), held);
}

// The same fields at the last value each limit allows.
TEST_F(FaceModelTest, ValuesAtTheLimitsAreRead) {
  using Edit = std::function<void(std::vector<uint8_t>&, const FaceModelLayout&)>;
  // These are partners of the damage cases, one step inside the limit. The part id 34 fits because
  // key_count is 4. A lookup may equal the number of columns or rows, so 8 passes where 9 is
  // refused.
  const struct {
    const char* name;
    Edit edit;
  } cases[] = {
      {"key 130", [](auto& b, auto& l) { Put32(b, l.params + 96 + 4, 130); }},
      {"fixed part id at key count + 30", [](auto& b, auto& l) { Put16(b, l.parts, 4 + 30); }},
      {"point list of 32", [](auto& b, auto& l) { Put32(b, l.block + 3 * 260, 32); }},
      {"eye outline of 24", [](auto& b, auto& l) { Put32(b, l.block + 4680, 24); }},
      {"triangle index below the vertex count",
       [](auto& b, auto& l) { Put16(b, l.meshes[0].indices + 4, 80); }},
      {"lookups at the last column and row",
       [](auto& b, auto& l) {
         b[l.meshes[0].column_lookup + 100] = 8;
         b[l.meshes[0].row_lookup] = 8;
       }},
      {"outline index below its id count", [](auto& b, auto& l) { Put16(b, l.outlines[0].indices, 5); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaceModelLayout layout;
    FaceModelPlan plan = FullPlan();
    // The table sizes also depend on the parameters, so with the tables on, the edit to key 130
    // could fail for a reason other than the key.
    plan.precomputed_flag = 0;  // a larger key count changes no table here
    std::vector<uint8_t> bytes = BuildFaceModel(plan, false, &layout);
    c.edit(bytes, layout);
    Read r(bytes);
    EXPECT_EQ(r.result, 1) << r.error;
  }
}

// A float that is not a number anywhere the runtime reads it (positions,
// sizes, angles, scales, weights, colours, the precomputed tables) refuses
// the file in either byte order; the values of open meaning and points past
// a list's count may hold anything.
TEST_F(FaceModelTest, NonFiniteFloatsAreRefusedAsBadFiles) {
  // Comparisons with NaN are false, so a range test written as "below a or above b" lets it
  // through. Infinity is used as well, because a test that catches only NaN (x != x) would miss
  // it.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  using Edit = std::function<void(FaceModelPlan&)>;
  // Word 2 is the first depth of key 0, word 2 + 81 + 5 lies in the displacements, and the last
  // word belongs to the counted depth table, so three tables are probed.
  const struct {
    const char* name;
    Edit edit;
    // The false cases matter as much as the others: they stop the check from being widened to
    // fields that may hold any bits.
    bool refused;
  } cases[] = {
      {"point of a list", [&](auto& p) { p.lists[1].points[p.lists[1].count - 1][1] = nan; }, true},
      {"eye outline point", [&](auto& p) { p.eyes[0].points[0][0] = inf; }, true},
      {"iris colour", [&](auto& p) { p.eyes[1].iris[2] = nan; }, true},
      {"tail grid scale", [&](auto& p) { p.tail[15] = inf; }, true},
      {"deformation frame", [&](auto& p) { p.deform_frame[3] = nan; }, true},
      {"layer weight", [&](auto& p) { p.layers[0].weight = nan; }, true},
      {"control point radius", [&](auto& p) { p.layers[5].points[0].radius_y = inf; }, true},
      {"motion channel rotation", [&](auto& p) { p.motions[2][3][5] = FloatBits(nan); }, true},
      {"parameter width", [&](auto& p) { p.params[1].width = -inf; }, true},
      {"part rectangle", [&](auto& p) { p.parts[0].model_rect[2] = nan; }, true},
      {"idle sway amplitude", [&](auto& p) { p.idle[6] = FloatBits(inf); }, true},
      {"wave speed", [&](auto& p) { p.waves[0].speed = nan; }, true},
      {"depth scale", [&](auto& p) { p.depth_scale = inf; }, true},
      {"eye depth", [&](auto& p) { p.eye_depth = nan; }, true},
      {"look limit", [&](auto& p) { p.look_limits[2] = -inf; }, true},
      {"mouth fade scale", [&](auto& p) { p.mouth_rows[0].words[3] = FloatBits(nan); }, true},
      {"mouth speaking weight", [&](auto& p) { p.mouth_rows[0].speaking_weights[1] = nan; }, true},
      {"mesh vertex", [&](auto& p) { p.meshes[0].vertices[40][1] = nan; }, true},
      {"precomputed depth", [&](auto& p) { p.precomputed[2] = FloatBits(nan); }, true},
      {"precomputed displacement", [&](auto& p) { p.precomputed[2 + 81 + 5] = FloatBits(inf); }, true},
      {"precomputed counted depth", [&](auto& p) { p.precomputed.back() = FloatBits(nan); }, true},
      {"open eye values", [&](auto& p) { p.eyes[0].value_204 = p.eyes[1].value_220 = nan; }, false},
      {"open parameter values", [&](auto& p) { p.params[0].values_24[1] = p.params[1].values_64[2] = inf; },
       false},
      {"a point past the list's count", [&](auto& p) { p.lists[1].points[31][0] = nan; }, false},
  };
  for (const auto& c : cases) {
    // The check has to look at the value after the swap. Infinity, 0x7F800000, reads as 0x0000807F
    // with its bytes reversed, a tiny finite number that an earlier check would accept.
    for (bool swapped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (swapped ? ", swapped" : ""));
      FaceModelPlan plan = FullPlan();
      c.edit(plan);
      Read r(BuildFaceModel(plan, swapped));
      EXPECT_EQ(r.result, c.refused ? 0 : 1);
      EXPECT_EQ(r.error, c.refused ? kFaceErrorBadFile : kFaceErrorNone);
    }
  }
  EXPECT_EQ(hooks.live.size(), held);
}

TEST_F(FaceModelTest, NoneValuesOfParametersAreNotRefused) {
  FaceModelPlan plan = FullPlan();
  // The stored tables fit the depth and torso maps of the original plan. With other map numbers
  // their size could be wrong, and that would hide what is tested here.
  plan.precomputed_flag = 0;
  plan.params[1].depth_map = 34;
  plan.params[1].torso_map = 99;
  plan.params[1].mask_bit = 40;
  plan.params[1].mesh = 7;  // beyond the mesh count: mesh 0
  Read r(BuildFaceModel(plan));
  ASSERT_EQ(r.result, 1) << r.error;
  // The record keeps the number from the file, so whoever uses it must apply the fallback;
  // meshes[7] does not exist in a face with one mesh.
  EXPECT_EQ(r.face->params[1].mesh, 7);
  EXPECT_EQ(r.face->params[1].mask_bit, 40);
}

TEST_F(FaceModelTest, AFileCutAtAnySectionBoundaryIsRefused) {
  FaceModelLayout layout;
  // Uses a swapped file, so the length checks are exercised on the path that also converts the
  // data.
  const std::vector<uint8_t> bytes = BuildFaceModel(FullPlan(), true, &layout);
  for (uint32_t cut : layout.boundaries) {
    // A boundary at the end of the file cuts nothing off, and the whole file would be read
    // successfully.
    if (cut >= bytes.size()) continue;
    // The second cut, four bytes on, can leave a section's count readable while the data it
    // announces is missing.
    for (uint32_t at : {cut, cut + 4}) {
      SCOPED_TRACE(at);
      // Limited to one byte less than the full size, so that cut + 4 near the end still gives a
      // short file. The copy has exactly the cut length, so a read beyond it leaves the vector's
      // contents.
      Read r(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min<size_t>(at, bytes.size() - 1)));
      EXPECT_EQ(r.result, 0);
      EXPECT_EQ(r.error, kFaceErrorBadFile);
    }
  }
  EXPECT_EQ(hooks.live.size(), held);
}

TEST_F(FaceModelTest, TheReleaseGivesBackEveryAllocationAlsoAfterAFailure) {
  for (bool swapped : {false, true}) {
    const std::vector<uint8_t> bytes = BuildFaceModel(FullPlan(), swapped);
    // Declared outside the block, because the block has to end, and r with it, before the live
    // count is checked.
    int total;
    {
      const int before = hooks.allocations();
      Read r(bytes);
      ASSERT_EQ(r.result, 1);
      total = hooks.allocations() - before;
    }
    EXPECT_EQ(hooks.live.size(), held);
    // Guards the loop below: with a total of 0 it would run no failure at all and the test would
    // pass without testing anything.
    EXPECT_GT(total, 30);
    for (int n = 0; n < total; ++n) {
      SCOPED_TRACE(n);
      // fail_at is an absolute position in the running count, so the current count is added each
      // time: n = 0 fails the next allocation and n = total - 1 the last one the read needs.
      hooks.fail_at = hooks.allocations() + n;
      {
        Read r(bytes);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.error, kFaceErrorOutOfMemory);
      }
      EXPECT_EQ(hooks.live.size(), held);
    }
    // The next round starts with a read that has to succeed, so the planned failure is switched
    // off first.
    hooks.fail_at = -1;
  }
  EXPECT_EQ(hooks.bad_frees, 0);
  // allocations() includes the failed attempts, which have nothing to free. What remains must
  // equal the frees plus the shared tables still held until the shutdown.
  EXPECT_EQ(hooks.frees + static_cast<int>(held), hooks.allocations() - hooks.failed);
}

}  // namespace
