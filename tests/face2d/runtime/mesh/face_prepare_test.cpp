// Mesh preparation over models of the writer: the draw-order lists, the
// face frames and the pivot, the scratch arrays in both modes, the
// lookups, and every port mesh given back once.
#include "face2d/runtime/mesh/face_prepare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "face2d/runtime/prepared_face.h"

namespace {

using qv::test::FaceModelPlan;
using qv::test::KeyParam;

// The list is an array with its own count, so just the first list_a_count entries are copied. As a
// vector, one EXPECT_EQ checks length and order together and prints both lists when they differ.
std::vector<int32_t> ListA(const FaceContext* f) { return {f->list_a, f->list_a + f->list_a_count}; }
std::vector<int32_t> ListB(const FaceContext* f) { return {f->list_b, f->list_b + f->list_b_count}; }

// A parameter list with key 0 several times draws the key's items once per parameter, so the
// expected list is the same run repeated.
std::vector<int32_t> Repeat(const std::vector<int32_t>& items, int times) {
  std::vector<int32_t> out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), items.begin(), items.end());
  return out;
}

// The run one key-0 parameter adds to each list: 13 items in list A and 22 in list B. The overflow
// test below depends on the 22.
const std::vector<int32_t> kKey0A = {17, 18, 1, 3, 5, 6, 8, 10, 21, 30, 11, 13, 0};
const std::vector<int32_t> kKey0B = {17,  18,  1,   3,  5,  6,   8,  10, 161, 163, 165,
                                     166, 168, 170, 21, 30, 175, 11, 13, 171, 173, 0};
// With flag 1 both lists hold this one sequence of 23 items, whatever parameters the model has.
const std::vector<int32_t> kFixed = {17, 18, 1,  2,  3,  4,  5,  19, 6,  7,  8, 9,
                                     10, 20, 21, 30, 11, 12, 24, 13, 14, 25, 0};

// Takes a by value, so the shared key-0 constants stay unchanged when a tail is appended.
std::vector<int32_t> Join(std::vector<int32_t> a, const std::vector<int32_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using PrepareTest = qv::test::PreparedFaceTest;

// Compares whole lists, because the position of an item is its place in the draw order. Item 176
// shows the flag-A key at work in list B: it follows 32 while key 2 has that role by default, and
// follows 34 once key 4 carries the flag.
TEST_F(PrepareTest, DrawListsFollowTheKeysAndFlags) {
  struct Case {
    const char* name;
    std::vector<qv::test::FaceParamPlan> params;
    uint32_t flags;
    // The expected lists A and B. Without parameters and with flags 0, list A is the key-0 run
    // plus a tail and list B stays empty.
    std::vector<int32_t> a, b;
  };
  const std::vector<Case> cases = {
      {"no parameters", {}, 0, {17, 18, 1, 3, 5, 6, 8, 10, 21, 30, 11, 13, 0, 32, 12, 14, 22, 23}, {}},
      {"key 0 only, flags ignored",
       {KeyParam(0, 1, 0), KeyParam(0, 0, 1), KeyParam(0, 1, 1)},
       0,
       Repeat(kKey0A, 3),
       Repeat(kKey0B, 3)},
      {"detailed eyes with parameters", {KeyParam(0), KeyParam(2), KeyParam(5, 1, 1)}, 1, kFixed, kFixed},
      {"detailed eyes without parameters", {}, 1, kFixed, kFixed},
      // Key 2 is the flag-B key and (by default) the flag-A key.
      {"key 2 with flag B",
       {KeyParam(0), KeyParam(2, 0, 1)},
       0,
       Join(kKey0A, {32, 12, 14, 22, 23}),
       Join(kKey0B, {32, 176, 12, 14, 22, 23})},
      {"flag keys elsewhere",
       {KeyParam(0), KeyParam(1), KeyParam(2), KeyParam(4, 1, 0), KeyParam(5, 0, 1)},
       0,
       Join(kKey0A, {15, 16, 32, 22, 23, 34, 35}),
       Join(kKey0B, {15, 16, 32, 22, 23, 34, 176, 35, 172, 174})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceModelPlan plan = qv::test::SampleFacePlan();
    plan.params = c.params;
    FaceContext* face = Prepare(plan, c.flags);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(ListA(face), c.a);
    EXPECT_EQ(ListB(face), c.b);
  }
}

// Each key-0 parameter adds 22 items to list B, the longer of the two runs. 14 parameters give
// 308, which fills the list to its last entry, and 15 would give 330.
TEST_F(PrepareTest, ParametersThatWouldOverflowAListAreRefused) {
  for (int count : {14, 15}) {
    SCOPED_TRACE(count);
    FaceModelPlan plan = qv::test::SampleFacePlan();
    // Replaces the plan's own parameters, so nothing but key 0 adds to the lists.
    plan.params.assign(count, KeyParam(0));
    FaceContext* face = Create(plan);
    ASSERT_NE(face, nullptr);
    const int result = FaceBuildMeshes(face, 0);
    const int32_t error = FaceGetLastError();
    if (count == 14) {
      EXPECT_EQ(result, 1);
      // An exactly full list is accepted, so the bound must be checked as "more than" and not "at
      // least".
      EXPECT_EQ(face->list_b_count, kFaceDrawListSize);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(error, kFaceErrorBadFile);
      // The refusal has to come before the write: even after a failed build the count may not
      // point past the array.
      EXPECT_LE(face->list_b_count, kFaceDrawListSize);
    }
  }
}

// Maps points from the canonical frame to a model frame and checks the horizontal and vertical
// scale that come with them. Row height is b = (y - 0.31) / 0.22, which is 0 at the mouth corners
// and 1 at the eyes.
TEST(FaceFrameMapTest, RowsBlendAboveTheMouthAndUseTheCornersBelow) {
  // Both frames hold four x, y pairs: the two eyes, then the two mouth corners. The larger x comes
  // first in each pair of points.
  const float canonical[8] = {0.6f, 0.53f, 0.4f, 0.53f, 0.58f, 0.31f, 0.42f, 0.31f};
  const float model[8] = {0.8f, 0.6f, 0.2f, 0.6f, 0.6f, 0.2f, 0.4f, 0.2f};
  struct Case {
    // The point, its expected image and the expected horizontal scale. In the last case b is
    // exactly 0, where the blended row and the corner row are the same, so either branch must give
    // (0.5, 0.2).
    float px, py, x, y, sx;
  };
  const Case cases[] = {
      // Half-way up: rows 0.41..0.59 onto 0.3..0.7.
      {0.59f, 0.42f, 0.7f, 0.4f, 0.4f / 0.18f},
      // Below the corners (b = -0.5): the corner pairs alone.
      {0.58f, 0.2f, 0.6f, 0.0f, 0.2f / 0.16f},
      {0.5f, 0.31f, 0.5f, 0.2f, 0.2f / 0.16f},
  };
  for (const Case& c : cases) {
    const float p[2] = {c.px, c.py};
    float out[2], scale[2];
    FaceFrameMap(model, p, canonical, out, scale);
    EXPECT_NEAR(out[0], c.x, 1e-5f) << c.px << "," << c.py;
    EXPECT_NEAR(out[1], c.y, 1e-5f);
    EXPECT_NEAR(scale[0], c.sx, 1e-4f);
    // The vertical scale is the same for every row, also below the corners: the eye-to-mouth
    // height of the model, 0.6 - 0.2, over the canonical 0.53 - 0.31.
    EXPECT_NEAR(scale[1], 0.4f / 0.22f, 1e-4f);
  }
}

// The pivot is the canonical point (0.5, 0.25) mapped into the model frame and then stretched by
// 4v - 2. Here it maps to about (0.51, 0.091), which gives a pivot of about (0.04, -1.636).
TEST_F(PrepareTest, PivotIsTheCanonicalPointInTheModelFrame) {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  // Stored frame (list 10, points 1, 0, 5, 4): eyes and mouth corners.
  plan.lists[10].points[1] = {0.8f, 0.6f};
  plan.lists[10].points[0] = {0.2f, 0.6f};
  // The mouth corners are deliberately not centred under the eyes. Blending rows below the corners
  // would then give x of about 0.5127 instead of 0.51, which the tolerance catches.
  plan.lists[10].points[5] = {0.62f, 0.2f};
  plan.lists[10].points[4] = {0.4f, 0.2f};
  FaceContext* face = Prepare(plan, 0);
  ASSERT_NE(face, nullptr);
  const float expected[8] = {0.6f, 0.53f, 0.4f, 0.53f, 0.58f, 0.31f, 0.42f, 0.31f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(face->canonical_frame[i], expected[i]);
  // (0.5, 0.25) lies below the canonical mouth corners: only the corners map.
  const float b = (0.25f - 0.31f) / 0.22f;
  // 0.42 and 0.16 are the canonical left corner and mouth width, 0.4 and 0.22 the model's: 0.4 +
  // 0.5 * 0.22 = 0.51.
  const float x = 0.4f + (0.5f - 0.42f) / 0.16f * 0.22f;
  const float y = 0.2f + b * 0.4f;
  EXPECT_NEAR(face->pivot[0], 4 * x - 2, 1e-5f);
  EXPECT_NEAR(face->pivot[1], 4 * y - 2, 1e-5f);
  // Overwritten with a value the mapping does not give, so the check after the reset proves the
  // pivot was worked out again and not just left alone.
  face->pivot[0] = face->pivot[1] = 9.0f;
  FaceResetRotationPivot(face);
  EXPECT_NEAR(face->pivot[0], 4 * x - 2, 1e-5f);
  EXPECT_EQ(face->stencil_masking, 1);
  EXPECT_EQ(face->flags, 0u);
}

// The frame that places every piece must be numbers: an empty eye contour
// of a detailed-eye model (no mean) or a frame point that is not a number
// past its list's count refuses the model as a bad file; the frame the
// flags do not use may be anything.
TEST_F(PrepareTest, AFrameThatIsNotANumberIsRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  using Edit = std::function<void(FaceModelPlan&)>;
  struct Case {
    const char* name;
    uint32_t flags;
    Edit edit;
    bool refused;
  };
  const Case cases[] = {
      {"detailed, eye 0 contour empty", 1, [](FaceModelPlan& p) { p.lists[1].count = 0; }, true},
      {"detailed, eye 1 contour empty", 1, [](FaceModelPlan& p) { p.lists[2].count = 0; }, true},
      {"detailed, mouth empty over a NaN corner", 1,
       [&](FaceModelPlan& p) {
         // With a count of 0 there is no contour to read, yet point 0 is still taken as a mouth
         // corner. Its NaN must therefore refuse the model.
         p.lists[3].count = 0;
         p.lists[3].points[0] = {nan, 0.3f};
       },
       true},
      {"stored, a NaN frame point past the count", 0,
       [&](FaceModelPlan& p) {
         // Points 4 and 5 are frame points but lie past a count of 2. The frame reads them
         // regardless of the count, so the check must cover them too.
         p.lists[10].count = 2;
         p.lists[10].points[4] = {0.42f, nan};
       },
       true},
      {"stored, eye contours empty", 0, [](FaceModelPlan& p) { p.lists[1].count = p.lists[2].count = 0; },
       false},
      {"detailed, the stored frame past the count NaN", 1,
       [&](FaceModelPlan& p) {
         // The mirror of the stored-frame case: flag 1 takes the frame from the contours, so a NaN
         // in list 10 is not looked at and the build succeeds.
         p.lists[10].count = 0;
         p.lists[10].points[1] = {nan, nan};
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceModelPlan plan = qv::test::SampleFacePlan();
    c.edit(plan);
    // Created without preparing, so that the test makes the build call itself and sees its result
    // and error.
    FaceContext* face = Create(plan);
    ASSERT_NE(face, nullptr);
    // The value is dropped on purpose: an error left from before must not be taken for one of this
    // build.
    FaceGetLastError();
    EXPECT_EQ(FaceBuildMeshes(face, c.flags), c.refused ? 0 : 1);
    EXPECT_EQ(FaceGetLastError(), c.refused ? kFaceErrorBadFile : kFaceErrorNone);
    bool finite = true;
    for (const float v : face->model_frame) finite = finite && std::isfinite(v);
    // A refused build leaves the bad frame in the face, so model_frame shows that the refusal came
    // from the frame and not from something else in the model.
    EXPECT_EQ(finite, !c.refused);
    Release(face);
  }
  EXPECT_TRUE(port.live.empty());
}

// Without header sizes, size_a and size_b record the largest position and colour arrays the build
// asked for. An eye of 16 points has C = 8 columns, so 8 x 8 x 8 = 512 and 8 x 8 x 16 = 1024
// bytes.
TEST_F(PrepareTest, ModeZeroMarksHoldTheLargestArrays) {
  // Largest requests: the eye grid (C x 8 x 8 and C x 8 x 16 bytes); with
  // two-column eyes the part grids (360) and the eye grid's colours.
  struct Case {
    int32_t points;
    int32_t positions, colours;
  };
  // With 4 points C is 2 and the eye grid needs just 128 bytes of positions, so the part grids'
  // 360 is the larger mark. The colours still come from the eye grid: 2 x 8 x 16 = 256.
  for (const Case& c : {Case{16, 512, 1024}, Case{24, 768, 1536}, Case{4, 360, 256}}) {
    SCOPED_TRACE(c.points);
    FaceModelPlan plan = qv::test::EyeFacePlan(c.points);
    plan.version = 24;  // no header sizes
    FaceContext* face = Prepare(plan, 0);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->sizes_present, 0);
    EXPECT_EQ(face->size_a, c.positions);
    EXPECT_EQ(face->size_b, c.colours);
  }
}

TEST_F(PrepareTest, ModeOneTakesNoTemporaryMemory) {
  for (uint32_t flags : {0u, 1u}) {
    FaceModelPlan plan = qv::test::SampleFacePlan();
    plan.parts.push_back(qv::test::TexPart(161, {0, 0, 1, 1}));
    FaceContext* face = Create(plan);
    ASSERT_NE(face, nullptr);
    // Guards the premise: if the model had no header sizes the build would use the other mode and
    // the counts below would mean nothing.
    ASSERT_EQ(face->sizes_present, 1);
    // Baselines taken after creation, so that only what the build itself takes and frees is
    // counted.
    const int before = hooks.allocations(), frees = hooks.frees;
    const size_t live = hooks.live.size();
    ASSERT_EQ(FaceBuildMeshes(face, flags), 1);
    // Everything taken is a table the face keeps: nothing given back.
    EXPECT_EQ(hooks.frees, frees);
    // Each allocation made during the build is still live afterwards, which rules out scratch
    // memory being taken and returned.
    EXPECT_EQ(hooks.live.size() - live, static_cast<size_t>(hooks.allocations() - before));
    EXPECT_EQ(face->size_a, 4096);
    EXPECT_EQ(face->size_b, 1024);
  }
}

// The header's work sizes are only set aside up to the limit: a damaged
// header asking for gigabytes takes nothing of that size, and the build
// allocates what it needs instead.
TEST_F(PrepareTest, WorkSizesPastTheLimitAreNotSetAside) {
  // The limit itself is still accepted and one byte more is not. The largest int32_t stands for a
  // badly damaged header.
  struct Case {
    int32_t asked;
    bool set_aside;
  };
  for (const Case& c : {Case{kFaceMaxWorkBytes, true}, Case{kFaceMaxWorkBytes + 1, false},
                        Case{std::numeric_limits<int32_t>::max(), false}}) {
    SCOPED_TRACE(c.asked);
    FaceModelPlan plan = qv::test::SampleFacePlan();
    plan.parts.push_back(qv::test::TexPart(161, {0, 0, 1, 1}));
    plan.size_a = c.asked;
    plan.size_b = c.asked;
    // Marks where this face's requests begin in the hooks' list of sizes, so that the loop at the
    // end skips those of earlier cases.
    const size_t first = hooks.sizes.size();
    FaceContext* face = Create(plan);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->size_a, c.set_aside ? c.asked : 0);
    EXPECT_EQ(face->size_b, c.set_aside ? c.asked : 0);
    // The pointers must agree with the sizes: a refused size leaves 0 and a null array, which
    // sends the build to its own allocations.
    EXPECT_EQ(face->position_work[1] != nullptr, c.set_aside);
    EXPECT_EQ(face->colour_work != nullptr, c.set_aside);
    ASSERT_EQ(FaceBuildMeshes(face, 0), 1) << FaceGetLastError();
    // Covers creation and build together, since an oversized request could be made in either.
    for (size_t i = first; i < hooks.sizes.size(); ++i) {
      EXPECT_LE(hooks.sizes[i], static_cast<size_t>(kFaceMaxWorkBytes));
    }
    Release(face);
  }
}

TEST_F(PrepareTest, DestroyFreesEveryPreparedMeshOnce) {
  for (uint32_t flags : {0u, 1u}) {
    SCOPED_TRACE(flags);
    FaceModelPlan plan = qv::test::EyeFacePlan();
    // Four added parts, so that meshes of parts as well as those of the face and eyes have to be
    // given back.
    for (uint16_t id : {161, 205, 330, 350}) plan.parts.push_back(qv::test::TexPart(id, {0, 0, 1, 1}));
    FaceContext* face = Prepare(plan, flags);
    ASSERT_NE(face, nullptr);
    const size_t blocks = hooks.live.size();
    EXPECT_GT(port.creations, 0);
    // Nothing has been freed yet, so every mesh the port made must still be live. This holds for
    // the second pass only because the counters are reset at its end.
    EXPECT_EQ(port.live.size(), static_cast<size_t>(port.creations));
    Release(face);
    EXPECT_TRUE(port.live.empty());
    EXPECT_EQ(port.frees, port.creations);
    EXPECT_EQ(port.bad_frees, 0);
    // Release must also return memory blocks. The comparison is just "fewer", as it does not say
    // which blocks belong to the face.
    EXPECT_LT(hooks.live.size(), blocks);
    EXPECT_EQ(hooks.bad_frees, 0);
    port.creations = port.frees = 0;
    port.made.clear();
  }
}

TEST_F(PrepareTest, FailedMeshStopsPreparationAndDestroyStillFreesAll) {
  FaceModelPlan plan = qv::test::EyeFacePlan();
  // Creations 0 and 1 are the parameter meshes of keys 0 and 3, whose loss
  // leaves only their key without a mesh.
  for (int fail = 2; fail < 8; ++fail) {
    SCOPED_TRACE(fail);
    // fail_at counts creations over the life of the port, so the offset is added to those already
    // made by earlier rounds.
    port.fail_at = port.creations + fail;
    FaceContext* face = Create(plan);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(FaceBuildMeshes(face, 1), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorOutOfMemory);
    // The face is only partly built here. Destroying it must free the meshes made before the
    // failure and skip the ones never made.
    Release(face);
    EXPECT_TRUE(port.live.empty());
    EXPECT_EQ(port.bad_frees, 0);
  }
}

TEST_F(PrepareTest, LookupsTakeTheFirstParameterWithTheKey) {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.meshes.push_back(qv::test::GridMeshPlan(2, 2));
  // Both later parameters have key 3, but only the first uses mesh 1. A lookup that took the last
  // match would return another mesh's arrays.
  qv::test::FaceParamPlan second = KeyParam(3);
  second.mesh = 1;
  plan.params = {KeyParam(0), second, KeyParam(3)};
  FaceContext* face = Create(plan);
  ASSERT_NE(face, nullptr);
  int32_t count = -7;
  EXPECT_EQ(FaceFindParamRestPositions(face, 3, &count), face->meshes[1].vertices);
  // A 2 x 2 grid has 3 x 3 = 9 vertices, so the count also identifies the mesh.
  EXPECT_EQ(count, 9);
  EXPECT_EQ(FaceFindParamVertexList(face, 3, &count), face->meshes[1].ids);
  EXPECT_EQ(FaceFindParamMesh(face, 131, &count),
            face->position_slots.buffers[face->position_slots.key_map[131]]);
  EXPECT_EQ(count, 81);
  // A value no lookup gives, so the check after the three misses shows that a miss leaves count
  // untouched.
  count = -7;
  EXPECT_EQ(FaceFindParamMesh(face, 9, &count), nullptr);
  EXPECT_EQ(FaceFindParamDepths(face, 9), nullptr);
  EXPECT_EQ(FaceFindParamRestPositions(face, 9, &count), nullptr);
  EXPECT_EQ(count, -7);

  // Without parameters: slot 2 for key 2, slot 1 for key 131, 0 otherwise.
  plan.params.clear();
  FaceContext* bare = Create(plan);
  ASSERT_NE(bare, nullptr);
  // The count pointer is optional: a null one is accepted.
  EXPECT_EQ(FaceFindParamMesh(bare, 2, nullptr), bare->position_slots.buffers[2]);
  EXPECT_EQ(FaceFindParamMesh(bare, 131, nullptr), bare->position_slots.buffers[1]);
  EXPECT_EQ(FaceFindParamMesh(bare, 40, nullptr), bare->position_slots.buffers[0]);
  EXPECT_EQ(FaceFindParamDepths(bare, 2), bare->depth_slots.buffers[2]);
  // Depths differ from positions here: key 131 has position slot 1 of its own but shares depth
  // slot 0.
  EXPECT_EQ(FaceFindParamDepths(bare, 131), bare->depth_slots.buffers[0]);
  EXPECT_EQ(FaceFindParamRestPositions(bare, 77, &count), bare->meshes[0].vertices);
}

TEST_F(PrepareTest, DrawSlotsAndLayerTablesAreZero) {
  FaceContext* face = Prepare(qv::test::SampleFacePlan(), 0);
  ASSERT_NE(face, nullptr);
  const FaceDrawSlots& s = face->draw_slots;
  ASSERT_NE(s.matrices, nullptr);
  ASSERT_NE(s.drawn, nullptr);
  for (int i = 0; i < kFaceDrawItems; ++i) {
    for (float v : s.matrices[i]) EXPECT_EQ(v, 0.0f);
    // The three values are joined with a bitwise or, which is 0 only when each of them is 0.
    EXPECT_EQ(s.blend_modes[i] | s.rect_height[i] | s.drawn[i], 0);
  }
  for (void* array : face->layer_arrays) EXPECT_NE(array, nullptr);
}

}  // namespace
