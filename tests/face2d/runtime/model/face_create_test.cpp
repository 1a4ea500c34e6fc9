// Face creation and destruction over models of the writer: the memory
// estimate and its reports, the targets and their slot maps under the
// version rules, the default mesh, the depths, the precomputed tables and
// every block given back on every failure.
#include "face2d/runtime/model/face_create.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "face2d/runtime/counting_hooks.h"
#include "face2d/runtime/face_context.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/fake_port.h"
#include "support/face_model_writer.h"

namespace {

using qv::test::BuildFaceModel;
using qv::test::CountingHooks;
using qv::test::FaceModelPlan;
using qv::test::FaceParamPlan;

// Gives the raw 32-bit pattern of a float, because the precomputed block is one list of 32-bit
// words that mixes plain integers with float values. Copying the bytes avoids reading a float
// through an integer pointer, which the language leaves undefined.
uint32_t FloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Fills in the key, mesh and mask bit and leaves the other fields, such as the depth and torso
// maps, at the defaults of FaceParamPlan. The slot tests can then vary one property at a time.
FaceParamPlan Param(int32_t key, int32_t mesh = 0, int32_t mask_bit = 0) {
  FaceParamPlan p;
  p.key = key;
  p.mesh = mesh;
  p.mask_bit = mask_bit;
  return p;
}

// Drops the parts whose ids the model's part table (key count + 31
// entries) cannot hold once its keys changed.
void FitParts(FaceModelPlan* plan) {
  // The key count is the highest key plus one, not the number of parameters: keys 0 and 3 give 4,
  // so part ids 35 to 160 are dropped. Without parameters it stays 0 and the limit falls to 31.
  int32_t keys = 0;
  for (const FaceParamPlan& p : plan->params) keys = std::max(keys, p.key + 1);
  // Ids from 161 up are kept whatever the keys are, so the size of the part table does not limit
  // them here.
  std::erase_if(plan->parts,
                [&](const qv::test::FacePartPlan& part) { return part.id < 161 && part.id >= keys + 31; });
}

// Starts and stops the face system around each test and offers Create for building and loading a
// plan. Most tests end by comparing the live blocks with held, so a block that creation or
// destruction forgets shows up as a difference.
class FaceCreateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed start ends the test here, before its body runs. The null settings select the
    // default grid, which the default mesh test expects to be 48 by 48.
    ASSERT_EQ(FaceInitSystem(nullptr, nullptr), 1);
    // Taken after the start, so blocks that the system itself keeps do not count as leaks of a
    // face. Any reports made while starting are cleared for the same reason.
    held = hooks.live.size();
    hooks.reports.clear();
  }
  void TearDown() override { FaceShutdownSystem(); }

  // Builds the image from a fitted copy, so the caller's plan stays as it was and can be changed
  // and used again. Returns null on failure; the caller destroys a face it receives.
  FaceContext* Create(const FaceModelPlan& plan) {
    FaceModelPlan fitted = plan;
    FitParts(&fitted);
    bytes = BuildFaceModel(fitted);
    FaceContext* face = FaceCreate(bytes.data(), bytes.size());
    // Read straight after creation, before another call into the library can replace it.
    error = FaceGetLastError();
    return face;
  }

  // As a member it exists before SetUp starts the system and outlives the shutdown in TearDown, so
  // the system's own blocks are taken and given back under the same hooks.
  CountingHooks hooks;
  size_t held = 0;  // the shared grid tables
  std::vector<uint8_t> bytes;
  int32_t error = 0;
};

// A record size that is set but below 13536 raises the reported estimate by the difference: 65536
// + 536 = 66072. A size of 0, an equal or larger size, or an estimate of 0 leaves the number
// alone. Destruction reports the same amount negated.
TEST_F(FaceCreateTest, EstimateIsReportedAdjustedAndGivenBack) {
  struct Case {
    int32_t version, estimate, record_size;
    std::vector<int32_t> reports;  // at creation, then at destruction
  };
  const Case cases[] = {
      {39, 65536, 13000, {66072, -66072}},  // raised by 13536 - 13000
      {39, 65536, 13536, {65536, -65536}},
      {39, 65536, 20000, {65536, -65536}},
      {39, 65536, 0, {65536, -65536}},
      {39, 0, 13000, {0, 0}},
      {24, 65536, 13000, {0}},  // no sizes: nothing at creation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    SCOPED_TRACE(c.record_size);
    FaceModelPlan plan = qv::test::SampleFacePlan();
    plan.version = c.version;
    plan.memory_estimate = c.estimate;
    plan.record_size = c.record_size;
    hooks.reports.clear();
    FaceContext* face = Create(plan);
    ASSERT_NE(face, nullptr) << error;
    EXPECT_EQ(face->sizes_present, c.version >= 25 ? 1 : 0);
    // Destroyed before the reports are compared, since the expected list includes the one made at
    // destruction. For version 24 that is the single entry, 0.
    FaceDestroy(face);
    EXPECT_EQ(hooks.reports, c.reports);
    EXPECT_EQ(hooks.live.size(), held);
  }
}

TEST_F(FaceCreateTest, RefusedEstimateTakesNothing) {
  // The hook now answers the usage report with a refusal, which creation must treat as running out
  // of memory.
  hooks.usage_answer = -1;
  // This counts allocations made so far, not blocks still live, so a block taken and given back
  // again would also fail the test.
  const int before = hooks.allocations();
  EXPECT_EQ(Create(qv::test::SampleFacePlan()), nullptr);
  EXPECT_EQ(error, kFaceErrorOutOfMemory);
  EXPECT_EQ(hooks.allocations(), before);
  // The refused amount is reported once and not taken back: no -65536 follows, unlike in a
  // creation that fails after its report was accepted.
  EXPECT_EQ(hooks.reports, std::vector<int32_t>{65536});
}

// Damages a valid image in three ways and expects the same outcome from all: a null face, the bad
// file error, no block left and reports that cancel out.
TEST_F(FaceCreateTest, RefusedFilesGiveEverythingBackAndBalanceTheReports) {
  struct Case {
    const char* what;
    size_t cut;  // bytes taken off the end
    bool bad_magic;
  };
  const Case cases[] = {
      {"wrong magic", 0, true}, {"body cut short", 64, false}, {"tables cut short", 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaceModelPlan plan = qv::test::SampleFacePlan();
    plan.precomputed_flag = 1;
    plan.precomputed = {64, 64};
    // Two words of grey size, 81 depths for key 0, three displacement tables of 8 x 81 x 2 = 1296
    // values and two torso tables of 81 make 4133 words. The word pushed next says that no counted
    // depth tables follow.
    plan.precomputed.resize(2 + 81 + 3 * 8 * 81 * 2 + 2 * 81, FloatBits(0.5f));
    plan.precomputed.push_back(0);
    // The image is built here and not through Create because it has to be damaged between building
    // and loading.
    bytes = BuildFaceModel(plan);
    if (c.bad_magic) bytes[0] = 'X';
    bytes.resize(bytes.size() - c.cut);
    hooks.reports.clear();
    EXPECT_EQ(FaceCreate(bytes.data(), bytes.size()), nullptr);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadFile);
    EXPECT_EQ(hooks.live.size(), held);
    // The sum is 0 both when nothing was reported before the refusal and when a reported estimate
    // was taken back, so the test does not fix where the check happens.
    EXPECT_EQ(std::accumulate(hooks.reports.begin(), hooks.reports.end(), 0), 0);
  }
}

TEST_F(FaceCreateTest, TargetsAreTheParametersThenTheImplicitOne) {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.params[1].mesh = 5;  // beyond the mesh count: mesh 0
  plan.params[1].mask_bit = 4;
  plan.params[1].depth_map = 7;
  plan.params[1].torso_map = 8;
  FaceContext* face = Create(plan);
  ASSERT_NE(face, nullptr) << error;
  EXPECT_EQ(FaceTargetCount(face), 3);
  // Three rows for the targets and a fourth for index 3, one past the end: the accessors answer -1
  // there, except the mesh, which is 0. The third row is the implicit target, key 131 on mask bit
  // 1.
  const int32_t expected[4][5] = {
      // key, mesh, mask bit, depth map, torso map
      {0, 0, 0, 0, 0},
      {3, 0, 4, 7, 8},
      {131, 0, 1, 0, 0},
      {-1, 0, -1, -1, -1},
  };
  for (int32_t t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    EXPECT_EQ(FaceTargetKey(face, t), expected[t][0]);
    EXPECT_EQ(FaceTargetMesh(face, t), expected[t][1]);
    EXPECT_EQ(FaceTargetMaskBit(face, t), expected[t][2]);
    EXPECT_EQ(FaceTargetDepthMap(face, t), expected[t][3]);
    EXPECT_EQ(FaceTargetTorsoMap(face, t), expected[t][4]);
  }
  int32_t slot = -1;
  EXPECT_NE(FaceKeyDisplacement(face, 3, &slot), nullptr);
  // The slot handed out is the entry of the key map, so callers can use it as an index into the
  // buffers of the slot table.
  EXPECT_EQ(slot, face->displacement_slots.key_map[3]);
  // Key 5 belongs to no target, so the lookup gives null. The slot pointer may be null when the
  // caller does not need the number.
  EXPECT_EQ(FaceKeyDisplacement(face, 5, nullptr), nullptr);
  int32_t count = 0;
  EXPECT_EQ(FaceKeyMeshIndices(face, 3, &count), face->meshes[0].indices);
  // The sample mesh has 8 x 8 cells of two triangles, so 384 indices over 9 x 9 = 81 vertices.
  EXPECT_EQ(count, 8 * 8 * 6);
  EXPECT_EQ(FaceKeyMeshIndices(face, 5, nullptr), nullptr);
  // Working tables: 81 vertices, 8 layers.
  EXPECT_EQ(face->base_positions, face->position_slots.buffers[face->position_slots.key_map[0]]);
  // Lengths count floats: three per vertex for positions, 243 here, and two per vertex and layer
  // for displacements, 1296 here.
  EXPECT_EQ(face->position_slots.lengths[0], 81 * 3);
  EXPECT_EQ(face->displacement_slots.lengths[0], 8 * 81 * 2);
  // The texture coordinate tables are indexed by key, so those of keys 0 and 3 exist and the
  // unused key 1 between them stays null.
  EXPECT_NE(face->tex_coords[0], nullptr);
  EXPECT_NE(face->tex_coords[3], nullptr);
  EXPECT_EQ(face->tex_coords[1], nullptr);
  EXPECT_NE(face->param_meshes, nullptr);
  FaceDestroy(face);
  EXPECT_EQ(hooks.live.size(), held);
}

// With no parameters the slot tables are sized by fixed rules instead of by targets, and key
// lookups fall back to default tables rather than failing.
TEST_F(FaceCreateTest, ModelWithoutParametersHasNoTargetsAndDefaultTables) {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.params.clear();
  plan.default_tables = 5;
  FaceContext* face = Create(plan);
  ASSERT_NE(face, nullptr) << error;
  EXPECT_EQ(FaceTargetCount(face), 0);
  EXPECT_EQ(FaceTargetKey(face, 0), -1);
  // Position buffers follow the shared grid of 49 x 49 = 2401 vertices here, even though the model
  // has a mesh of 81. The displacement tables below follow mesh 0 instead.
  const int32_t grid = 49 * 49;
  ASSERT_EQ(face->position_slots.count, 3);
  for (int s = 0; s < 3; ++s) EXPECT_EQ(face->position_slots.lengths[s], grid * 3);
  ASSERT_EQ(face->depth_slots.count, 3);
  EXPECT_NE(face->depth_slots.buffers[0], nullptr);
  // Depth slot 1 is counted but has no buffer, so code that walks these slots must expect a null
  // between two valid ones.
  EXPECT_EQ(face->depth_slots.buffers[1], nullptr);
  EXPECT_NE(face->depth_slots.buffers[2], nullptr);
  EXPECT_EQ(face->base_depth, face->depth_slots.buffers[0]);
  EXPECT_EQ(face->key2_depth, face->depth_slots.buffers[2]);
  ASSERT_EQ(face->displacement_slots.count, 5);
  EXPECT_EQ(face->displacement_slots.lengths[4], 8 * 81 * 2);  // mesh 0's vertices
  int32_t slot = -1;
  // Key 2 maps to table 2, key 131 to table 1 and a key without a table of its own to table 0.
  // With parameters, an unknown key gives null instead.
  EXPECT_EQ(FaceKeyDisplacement(face, 2, &slot), face->displacement_slots.buffers[2]);
  EXPECT_EQ(FaceKeyDisplacement(face, 131, &slot), face->displacement_slots.buffers[1]);
  EXPECT_EQ(FaceKeyDisplacement(face, 7, &slot), face->displacement_slots.buffers[0]);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(FaceKeyMeshIndices(face, 9, nullptr), face->meshes[0].indices);
  EXPECT_EQ(face->torso_slots.count, 0);  // version 39
  EXPECT_NE(face->tex_coords[0], nullptr);
  EXPECT_EQ(face->tex_coords[1], nullptr);
  EXPECT_NE(face->tex_coords[2], nullptr);
  FaceDestroy(face);

  // More default tables than a byte map can name are refused.
  plan.default_tables = 256;
  EXPECT_EQ(Create(plan), nullptr);
  EXPECT_EQ(error, kFaceErrorBadFile);
  EXPECT_EQ(hooks.live.size(), held);
}

// Checks when two targets may share a working table, for positions and displacements alike. In
// these cases version 20 shares. Versions 30 and 36 separate key 0 from key 3 when both are on
// mesh 0 and bit 0, but share for bit 2 or for two non-zero keys.
TEST_F(FaceCreateTest, PositionSlotsFollowTheVersionRule) {
  struct Case {
    int32_t version;
    std::vector<FaceParamPlan> params;
    bool shared;          // do the first two targets share a slot
    // Key 1 gets no slot at version 32 but has one at 33, so this pair of cases pins both sides of
    // the version limit.
    int32_t no_slot_key;  // a key without a slot, or -1
  };
  const Case cases[] = {
      {20, {Param(0), Param(3)}, true, -1},
      {30, {Param(0), Param(3)}, false, -1},
      {30, {Param(0, 0, 2), Param(3, 0, 2)}, true, -1},  // not both mesh and bit 0
      {36, {Param(0), Param(3)}, false, -1},
      {36, {Param(4), Param(3)}, true, -1},  // both keys non-zero
      {32, {Param(0), Param(1)}, false, 1},
      {33, {Param(0), Param(1)}, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    FaceModelPlan plan = qv::test::SampleFacePlan();
    plan.version = c.version;
    plan.params = c.params;
    FaceContext* face = Create(plan);
    ASSERT_NE(face, nullptr) << error;
    const int32_t k0 = c.params[0].key, k1 = c.params[1].key;
    for (const FaceSlotTable* table : {&face->position_slots, &face->displacement_slots}) {
      // A key without a slot cannot be compared for sharing, so this case checks the marker and
      // the count and skips the rest.
      if (c.no_slot_key >= 0) {
        EXPECT_EQ(table->key_map[c.no_slot_key], kFaceNoSlot);
        EXPECT_EQ(table->count, 2);  // key 0 and the implicit target
        continue;
      }
      EXPECT_EQ(table->key_map[k0] == table->key_map[k1], c.shared);
      // The implicit target adds one slot to those of the two parameters, hence 1 + 1 = 2 when
      // they share and 2 + 1 = 3 when they do not.
      EXPECT_EQ(table->count, c.shared ? 2 : 3);
      EXPECT_NE(table->key_map[131], table->key_map[k0]);  // mask bit 1
    }
    if (c.no_slot_key >= 0) {
      EXPECT_EQ(FaceKeyDisplacement(face, c.no_slot_key, nullptr), nullptr);
    }
    FaceDestroy(face);
    EXPECT_EQ(hooks.live.size(), held);
  }
}

TEST_F(FaceCreateTest, MoreSlotsThanAByteMapNamesAreRefused) {
  // Keys 0 and 3 on bit 0, 253 more bits of key 3 and the implicit
  // target: 256 slots.
  FaceModelPlan plan = qv::test::SampleFacePlan();
  // Bits start at 2 because key 3 is already on bit 0 and bit 1 belongs to the implicit target.
  // Bits 2 to 254 make 253 further slots.
  for (int32_t bit = 2; bit < 255; ++bit) plan.params.push_back(Param(3, 0, bit));
  EXPECT_EQ(Create(plan), nullptr);
  EXPECT_EQ(error, kFaceErrorBadFile);
  EXPECT_EQ(hooks.live.size(), held);
  // One fewer fits: 255 slots, numbered 0..254.
  plan.params.pop_back();
  FaceContext* face = Create(plan);
  ASSERT_NE(face, nullptr) << error;
  EXPECT_EQ(face->position_slots.count, 255);
  // The implicit target comes after the parameters, so it takes the last number, 254.
  EXPECT_EQ(face->position_slots.key_map[131], 254);
  FaceDestroy(face);
}

// Two targets share a depth table when both mesh and depth map agree, and a torso table when both
// mesh and torso map agree. The two are decided separately: keys 3 and 5 share depths but not
// torsos.
TEST_F(FaceCreateTest, DepthAndTorsoSlotsShareByMeshAndMap) {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  // A grid of 4 x 4 cells has 25 vertices against 81 for mesh 0, so the length of a table tells
  // which mesh it was made for.
  plan.meshes.push_back(qv::test::GridMeshPlan(4, 4));
  plan.params = {Param(0), Param(3), Param(4, 1), Param(5)};
  plan.params[1].depth_map = 2;
  plan.params[3].depth_map = 2;
  plan.params[3].torso_map = 6;
  FaceContext* face = Create(plan);
  ASSERT_NE(face, nullptr) << error;
  const FaceSlotTable& depths = face->depth_slots;
  // Keys 3 and 5 share map 2 on mesh 0; key 4 is on mesh 1; the implicit
  // target shares key 0's (mesh 0, map 0).
  EXPECT_EQ(depths.count, 3);
  EXPECT_EQ(depths.key_map[3], depths.key_map[5]);
  EXPECT_EQ(depths.key_map[0], depths.key_map[131]);
  EXPECT_EQ(depths.lengths[depths.key_map[4]], 25);
  EXPECT_EQ(depths.lengths[depths.key_map[0]], 81);
  const FaceSlotTable& torsos = face->torso_slots;
  EXPECT_EQ(torsos.count, 3);  // map 0, map 0 of mesh 1, map 6; key 3 shares key 0's
  EXPECT_EQ(torsos.key_map[0], torsos.key_map[3]);
  EXPECT_NE(torsos.key_map[5], torsos.key_map[0]);
  FaceDestroy(face);

  // Below version 37: one torso table per model mesh.
  plan.version = 36;
  // The same parameters now play no part in the torso count: two meshes give two tables, in mesh
  // order.
  face = Create(plan);
  ASSERT_NE(face, nullptr) << error;
  ASSERT_EQ(face->torso_slots.count, 2);
  EXPECT_EQ(face->torso_slots.lengths[0], 81);
  EXPECT_EQ(face->torso_slots.lengths[1], 25);
  FaceDestroy(face);
  EXPECT_EQ(hooks.live.size(), held);
}

// A model without meshes gets one built from the shared grid, with positions, triangles, ids and
// lookup tables, so later code can rely on mesh 0 being there.
TEST_F(FaceCreateTest, ModelWithoutMeshesGetsTheDefaultMesh) {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.meshes.clear();
  FaceContext* face = Create(plan);
  ASSERT_NE(face, nullptr) << error;
  ASSERT_EQ(face->mesh_count, 1);
  const FaceMesh& mesh = face->meshes[0];
  EXPECT_EQ(mesh.columns, 48);
  EXPECT_EQ(mesh.rows, 48);
  EXPECT_EQ(mesh.vertex_count, 49 * 49);
  EXPECT_EQ(mesh.words_4[0], 49 * 49);
  EXPECT_EQ(mesh.index_count, 48 * 48 * 6);
  EXPECT_EQ(mesh.id_count, 49 * 49);
  EXPECT_EQ(mesh.ids[100], 100);
  const FaceSystemState& grid = FaceGetSystem();
  EXPECT_EQ(mesh.vertices[0], 0.0f);
  // Vertices are x, y pairs. The first is (0, 1) and the last (1, 0), so y falls from 1 to 0 as
  // the rows advance.
  EXPECT_EQ(mesh.vertices[1], 1.0f);
  const int last = 49 * 49 - 1;
  EXPECT_EQ(mesh.vertices[2 * last], 1.0f);
  EXPECT_EQ(mesh.vertices[2 * last + 1], 0.0f);
  // Vertex 50 is column 1 of row 1 (49 + 1), so one vertex checks both the column stop and the row
  // stop.
  EXPECT_EQ(mesh.vertices[2 * 50], grid.column_stops[1]);
  EXPECT_EQ(mesh.vertices[2 * 50 + 1], grid.row_stops[1]);
  // Two triangles, 0-49-1 and 1-49-50, cover the cell: 49 lies one row below 0 and the edge from 1
  // to 49 is shared. Swapping indices would turn the winding round.
  const uint16_t first_cell[6] = {0, 49, 1, 1, 49, 50};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(mesh.indices[i], first_cell[i]) << i;
  for (int k = 0; k < kFaceLookupSize; ++k) {
    EXPECT_EQ(mesh.column_lookup[k], grid.column_lookup[k]) << k;
    EXPECT_EQ(mesh.row_lookup[k], grid.row_lookup[k]) << k;
  }
  EXPECT_EQ(face->position_slots.lengths[0], 49 * 49 * 3);
  FaceDestroy(face);
  EXPECT_EQ(hooks.live.size(), held);
}

TEST_F(FaceCreateTest, DepthsComeFromTheEyeAnchorsAndTheFileByVersion) {
  // Anchors 0.6 and 0.4: x = 0.2 / 0.19 x 0.7.
  const float x = (0.6f - 0.4f) / 0.19f * 0.7f;
  struct Case {
    int32_t version;
    float scale, pivot, eye, mouth;
  };
  // The eye depth is read at version 39 and is half the scale below it: 0.45 / 2 = 0.225. In every
  // row the pivot's z is the negated scale.
  const Case cases[] = {
      {39, 0.45f, -0.45f, 0.2f, 0.45f},    // eye depth and mouth depth as read
      {38, 0.45f, -0.45f, 0.225f, 0.45f},  // eye depth from the scale
      {30, 0.45f, -0.45f, 0.225f, 0.45f},  // mouth depth = the file's scale
      {21, x, -x, x * 0.5f, 0.0f},         // no depth pair
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    FaceModelPlan plan = qv::test::SampleFacePlan();
    plan.version = c.version;
    FaceContext* face = Create(plan);
    ASSERT_NE(face, nullptr) << error;
    EXPECT_FLOAT_EQ(face->depth_scale, c.scale);
    EXPECT_FLOAT_EQ(face->pivot[2], c.pivot);
    EXPECT_FLOAT_EQ(face->eye_depth, c.eye);
    EXPECT_FLOAT_EQ(face->mouth_depth, c.mouth);
    FaceDestroy(face);
  }
}

// Fills each table of the block with its own value, so a table copied to the wrong slot or from
// the wrong offset shows as a wrong number.
TEST_F(FaceCreateTest, PrecomputedTablesAreCopiedAndTheImageNotKept) {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  // Targets: key 0, key 3 (maps -1) and the implicit one, 81 vertices each,
  // 8 layers, each its own position slot.
  plan.precomputed_flag = 1;
  plan.precomputed = {32, 16};
  plan.precomputed.resize(2 + 81, FloatBits(0.5f));  // depths of key 0 (none of key 2)
  // Resizing fills just the words it adds, so this appends three tables holding 1, 2 and 3 in
  // target order: key 0, key 3 and the implicit target.
  for (int s = 0; s < 3; ++s)
    plan.precomputed.resize(plan.precomputed.size() + 8 * 81 * 2, FloatBits(s + 1.0f));
  plan.precomputed.resize(plan.precomputed.size() + 81, FloatBits(0.75f));   // torso slot of maps 0
  plan.precomputed.resize(plan.precomputed.size() + 81, FloatBits(0.125f));  // torso slot of maps -1
  plan.precomputed.push_back(1);  // one counted depth table: number 1 (key 3's)
  plan.precomputed.push_back(1);
  plan.precomputed.resize(plan.precomputed.size() + 81, FloatBits(0.25f));
  FaceContext* face = Create(plan);
  ASSERT_NE(face, nullptr) << error;
  // Zeroing the image makes a table that still points into it read as 0 in the checks below.
  bytes.assign(bytes.size(), 0);  // the host may drop the image now
  EXPECT_EQ(face->precomputed, 1);
  EXPECT_EQ(face->grey_width, 32);
  EXPECT_EQ(face->grey_height, 16);
  EXPECT_EQ(face->base_depth[80], 0.5f);
  const float* displacement0 = FaceKeyDisplacement(face, 0, nullptr);
  const float* displacement3 = FaceKeyDisplacement(face, 3, nullptr);
  const float* displacement131 = FaceKeyDisplacement(face, 131, nullptr);
  // The last value of the first table, the first of the second and the last of the third are
  // checked, so an offset wrong by one word would be noticed at a border.
  EXPECT_EQ(displacement0[8 * 81 * 2 - 1], 1.0f);
  EXPECT_EQ(displacement3[0], 2.0f);
  EXPECT_EQ(displacement131[8 * 81 * 2 - 1], 3.0f);
  EXPECT_EQ(face->torso_slots.buffers[face->torso_slots.key_map[0]][80], 0.75f);
  EXPECT_EQ(face->torso_slots.buffers[face->torso_slots.key_map[3]][0], 0.125f);
  EXPECT_EQ(face->depth_slots.buffers[face->depth_slots.key_map[3]][80], 0.25f);
  FaceDestroy(face);
  EXPECT_EQ(hooks.live.size(), held);
}

TEST_F(FaceCreateTest, TablesOfMeshZeroAreCutToGridSizedBuffers) {
  // A 10 x 10 grid (121 vertices) and, without keyed parameters, a mesh 0
  // of 169: the tables come in 169 values, the depth buffers hold 121.
  FaceShutdownSystem();
  const FaceGridSettings small{10, 10, 0};
  ASSERT_EQ(FaceInitSystem(nullptr, &small), 1);
  held = hooks.live.size();
  FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.params.clear();
  plan.meshes = {qv::test::GridMeshPlan(12, 12)};
  plan.precomputed_flag = 1;
  plan.precomputed = {8, 8};
  // These sizes are totals, not additions: 171 words after key 0's table and 340 after key 2's.
  // With no targets, the counted tables follow directly.
  plan.precomputed.resize(2 + 169, FloatBits(0.5f));       // key 0
  plan.precomputed.resize(2 + 2 * 169, FloatBits(0.25f));  // key 2
  plan.precomputed.push_back(2);                           // two counted tables: 2, then 0
  plan.precomputed.push_back(2);
  plan.precomputed.resize(plan.precomputed.size() + 169, FloatBits(0.75f));
  plan.precomputed.push_back(0);
  plan.precomputed.resize(plan.precomputed.size() + 169, FloatBits(0.125f));
  FaceContext* face = Create(plan);
  ASSERT_NE(face, nullptr) << error;
  ASSERT_EQ(face->depth_slots.lengths[0], 121);
  // The counted table 0 comes last and replaces the 0.5 read first, as table 2 replaces 0.25 for
  // key 2. All 169 values must be passed over although 121 are stored, or the next table number
  // would be read from the middle of the data.
  EXPECT_EQ(face->base_depth[120], 0.125f);
  EXPECT_EQ(face->key2_depth[120], 0.75f);
  FaceDestroy(face);
  EXPECT_EQ(hooks.live.size(), held);
}

// Counts the allocations of one successful creation, then repeats it with the first, second and so
// on up to the last one failing. The cases differ in which tables they need, so they reach
// different clean-up paths.
TEST_F(FaceCreateTest, EveryFailedAllocationGivesEverythingBack) {
  struct Case {
    const char* what;
    bool meshes, params, tables;
  };
  const Case cases[] = {
      {"sample", true, true, false},
      {"without meshes", false, true, false},
      {"without parameters", true, false, false},
      {"with precomputed tables", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaceModelPlan plan = qv::test::SampleFacePlan();
    if (!c.meshes) plan.meshes.clear();
    if (!c.params) plan.params.clear();
    // The image is built once here and loaded many times without Create, so the parts have to be
    // fitted by hand after the parameters change.
    FitParts(&plan);
    if (c.tables) {
      plan.precomputed_flag = 1;
      plan.precomputed = {64, 64};
      plan.precomputed.resize(2 + 81 + 3 * 8 * 81 * 2 + 2 * 81, FloatBits(0.5f));
      plan.precomputed.push_back(0);
    }
    bytes = BuildFaceModel(plan);
    const int start = hooks.allocations();
    FaceContext* whole = FaceCreate(bytes.data(), bytes.size());
    ASSERT_NE(whole, nullptr);
    const int needed = hooks.allocations() - start;
    FaceDestroy(whole);
    for (int n = 0; n < needed; ++n) {
      SCOPED_TRACE(n);
      hooks.reports.clear();
      // The failing allocation is given as an absolute number, so the count so far is added before
      // each attempt.
      hooks.fail_at = hooks.allocations() + n;
      EXPECT_EQ(FaceCreate(bytes.data(), bytes.size()), nullptr);
      EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
      EXPECT_EQ(hooks.live.size(), held);
      EXPECT_EQ(std::accumulate(hooks.reports.begin(), hooks.reports.end(), 0), 0);
    }
    // Turns the failure off again, so the counting run of the next case can succeed.
    hooks.fail_at = -1;
    EXPECT_EQ(hooks.bad_frees, 0);
  }
}

// Sets up by hand a face whose chosen variant is reachable from several fields, then checks that
// destruction releases that mesh once and the default mesh of its group as well.
TEST_F(FaceCreateTest, DestroyReleasesEveryMeshOnceAfterAVariantWasSelected) {
  qv::test::FakePort port;
  FaceModelPlan plan = qv::test::SampleFacePlan();
  qv::test::FacePartPlan variant;
  variant.id = 221;  // group 3, variant 1
  plan.parts.push_back(variant);
  FaceContext* face = Create(plan);
  ASSERT_NE(face, nullptr) << error;
  ASSERT_EQ(face->variant_count, 1);
  // What preparation and a selection leave: group 3's field holds the
  // variant's mesh, which the variant table owns too.
  Anim2DMesh* fallback = port.Make(1, 1, 4, 6);
  Anim2DMesh* chosen = port.Make(1, 1, 4, 6);
  // The array comes from the library's own allocator because FaceDestroy gives it back there. The
  // meshes in it belong to the port, which keeps its own list of live ones.
  face->variant_meshes = static_cast<Anim2DMesh**>(FaceAllocZeroed(1, sizeof(Anim2DMesh*)));
  face->variant_meshes[0] = chosen;
  face->group_default[3] = fallback;
  // The chosen mesh is now held by the variant table, this field and the group's current entry.
  // Releasing it from more than one of them would count as a bad free in the port.
  face->eye_meshes[1].quads[2] = chosen;
  face->group_current[3] = chosen;
  face->selected_variants[3] = 1;
  face->param_meshes[0] = port.Make(8, 8, 81, 384);
  face->param_meshes[3] = port.Make(8, 8, 81, 384);
  face->eye_meshes[0].grids[0] = port.Make(2, 2, 9, 24);
  face->eye_meshes[0].grids[1] = port.Make(2, 2, 9, 24);
  face->eye_meshes[1].grids[1] = port.Make(2, 2, 9, 24);  // kept: its first grid is absent
  // Saved beforehand, because the face and its fields cannot be read after destruction.
  Anim2DMesh* kept = face->eye_meshes[1].grids[1];
  FaceDestroy(face);
  EXPECT_EQ(port.bad_frees, 0);
  // Seven meshes were made: the default, the variant, two for parameters and three grids. Six are
  // released and the one left must be the kept grid.
  EXPECT_EQ(port.live.size(), 1u);
  EXPECT_EQ(port.live.count(kept), 1u);
  EXPECT_EQ(hooks.live.size(), held);
}

}  // namespace
