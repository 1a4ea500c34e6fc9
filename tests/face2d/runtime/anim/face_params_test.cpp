// Keyed parameters and the face queries over the writer's sample face:
// the parameter operations and their selectors, the first record of a
// key winning, the fade pairs and the per-key fade of a transition, the
// information and size queries, the built parts and slot images by draw
// item, and the draw-slot readers and draw lists.
#include "face2d/runtime/anim/face_params.h"

#include <gtest/gtest.h>

#include <vector>

#include "face2d/runtime/draw/face_draw.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_setup.h"
#include "face2d/runtime/prepared_face.h"

namespace {

using qv::test::FaceModelPlan;
using qv::test::FaceParamPlan;
using ParamsTest = qv::test::PreparedFaceTest;

// Hands out distinct addresses to stand for image handles. The tests compare pointers only, so the
// ints behind them carry no meaning; i must stay below 32.
FaceImage* Image(int i) {
  static int images[32];
  return reinterpret_cast<FaceImage*>(&images[i]);
}

// Starts from KeyParam's record and replaces only the value and the enabled byte, so the other
// fields stay as KeyParam leaves them.
FaceParamPlan Param(int32_t key, float value, uint8_t enabled = 1) {
  FaceParamPlan p = qv::test::KeyParam(key);
  p.value = value;
  p.enabled = enabled;
  return p;
}

// Keys 0, 3, 3 (a second record of key 3) and 5.
FaceModelPlan TwoRecordsOfKeyThree() {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  // Record index and key differ: params[1] and params[2] both hold key 3, and key 5 sits at
  // params[3]. The two records of key 3 differ in value and enabled byte, so a result shows which
  // one was used.
  plan.params = {Param(0, 1.0f), Param(3, 0.25f, 1), Param(3, 0.75f, 0), Param(5, 0.5f)};
  return plan;
}

TEST_F(ParamsTest, OperationsActOnTheFirstRecordOfAKey) {
  FaceContext* face = Create(TwoRecordsOfKeyThree());
  ASSERT_NE(face, nullptr);
  int32_t n = -5;
  // Selector 2 writes the count whatever the key.
  for (int32_t key : {3, 77, -1}) {
    // Reset before each call, so that a call which writes nothing leaves -5 and cannot pass on the
    // previous round's count.
    n = -5;
    EXPECT_EQ(FaceGetParam(face, key, 2, &n), 1);
    // Counts records, not distinct keys: 0, 3, 3 and 5 give 4. Keys 77 and -1 have no record, yet
    // the call still returns 1.
    EXPECT_EQ(n, 4);
  }
  EXPECT_EQ(FaceGetParam(face, 3, 0, &n), 1);
  EXPECT_EQ(n, 1);  // the first record's enabled byte
  // A selector with no meaning of its own still writes: n held 1 from the call before and becomes
  // 0.
  EXPECT_EQ(FaceGetParam(face, 3, 7, &n), 1);
  EXPECT_EQ(n, 0);
  float v = -1.0f;
  EXPECT_EQ(FaceGetParamValue(face, 3, 1, &v), 1);
  EXPECT_EQ(v, 0.25f);

  EXPECT_EQ(FaceSetParamValue(face, 3, 1, 0.9f), 1);
  // 0x1200 is non-zero as a whole, but its low byte is 0x00. The first record started enabled, so
  // ending at 0 shows that the value is cut to a byte and not tested for non-zero.
  EXPECT_EQ(FaceSetParamFlag(face, 3, 0, 0x1200), 1);  // the low byte: 0
  EXPECT_EQ(FaceSetParamFade(face, 3, 0, 0.5f, 0.25f), 1);
  EXPECT_EQ(face->params[1].value, 0.9f);
  EXPECT_EQ(face->params[1].enabled, 0);
  EXPECT_EQ(face->params[2].value, 0.75f);  // the second record untouched
  EXPECT_EQ(face->params[2].enabled, 0);
  // Fades are stored by key, not by record, hence index 3 here beside params[1] above. Both
  // records of key 3 therefore share one fade.
  EXPECT_EQ(face->fade_in[3][0], 0.5f);
  EXPECT_EQ(face->fade_in[3][1], 0.25f);

  // Selectors that do not apply: 1 and nothing written.
  EXPECT_EQ(FaceSetParamFlag(face, 5, 1, 0), 1);
  // The return value 1 only says that the key was found; it does not say that anything was stored.
  // Key 5 is the record at params[3].
  EXPECT_EQ(face->params[3].enabled, 1);
  EXPECT_EQ(FaceSetParamValue(face, 5, 0, 0.1f), 1);
  // Put back to a value no parameter here holds, so the check after the call can tell an untouched
  // output from a written one.
  v = -1.0f;
  EXPECT_EQ(FaceGetParamValue(face, 5, 0, &v), 1);
  EXPECT_EQ(v, -1.0f);
  EXPECT_EQ(face->params[3].value, 0.5f);
}

TEST_F(ParamsTest, AnUnknownKeyGivesZeroAndWritesNothing) {
  FaceContext* face = Create(TwoRecordsOfKeyThree());
  ASSERT_NE(face, nullptr);
  // Takes and drops any error left by the setup, so that the check at the end concerns the calls
  // of this test.
  FaceGetLastError();
  int32_t n = -5;
  float v = -1.0f;
  // Keys 1 and 4 fall in the gaps between existing keys, 131 and 1000 lie beyond them, and -1 lies
  // below. A setter has to find a record before it uses the key, since the fade pairs are indexed
  // by the key itself.
  for (int32_t key : {1, 4, 131, -1, 1000}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(FaceGetParam(face, key, 0, &n), 0);
    EXPECT_EQ(FaceGetParamValue(face, key, 1, &v), 0);
    EXPECT_EQ(FaceSetParamValue(face, key, 1, 3.0f), 0);
    EXPECT_EQ(FaceSetParamFlag(face, key, 0, 1), 0);
    EXPECT_EQ(FaceSetParamFade(face, key, 0, 0.5f, 0.5f), 0);
  }
  EXPECT_EQ(n, -5);
  EXPECT_EQ(v, -1.0f);
  // An absent key is an ordinary answer of 0 and raises no error, unlike a bad selector in
  // FaceGetInfo.
  EXPECT_EQ(FaceGetLastError(), kFaceErrorNone);
  // A null face gives -1, apart from the 0 of an unknown key. Selector 2 ignores the key, but it
  // still needs a face.
  EXPECT_EQ(FaceGetParam(nullptr, 0, 2, &n), -1);
  EXPECT_EQ(FaceSetParamValue(nullptr, 0, 1, 1.0f), -1);
}

TEST_F(ParamsTest, FadePairsStartAtOneAndZeroAndAreClamped) {
  FaceContext* face = Create(TwoRecordsOfKeyThree());
  ASSERT_NE(face, nullptr);
  FaceSetBaseImage(face, Image(0));
  ASSERT_EQ(FacePrepare(face), 1);
  // Keys 77 and 130 have no record in this model. Their pairs are set up all the same, because the
  // defaults cover the key range and not just the listed parameters.
  for (int32_t k : {0, 3, 77, 130}) {
    EXPECT_EQ(face->fade_in[k][0], 1.0f);
    EXPECT_EQ(face->fade_in[k][1], 0.0f);
    EXPECT_EQ(face->fade_out[k][0], 1.0f);
    EXPECT_EQ(face->fade_out[k][1], 0.0f);
  }
  // Selector 0 is the incoming pair and 1 the outgoing pair; each holds a length and then a delay
  // as fractions of the transition. Both numbers are clamped to 0..1 on their own: 1.5 becomes 1
  // and -2 becomes 0.
  EXPECT_EQ(FaceSetParamFade(face, 5, 0, 1.5f, -2.0f), 1);
  EXPECT_EQ(face->fade_in[5][0], 1.0f);
  EXPECT_EQ(face->fade_in[5][1], 0.0f);
  EXPECT_EQ(FaceSetParamFade(face, 5, 1, 0.25f, 0.75f), 1);
  EXPECT_EQ(face->fade_out[5][0], 0.25f);
  EXPECT_EQ(face->fade_out[5][1], 0.75f);
  // Selector 2 names neither pair. The key exists, so the call returns 1, and both pairs keep what
  // they had.
  EXPECT_EQ(FaceSetParamFade(face, 5, 2, 0.5f, 0.5f), 1);
  EXPECT_EQ(face->fade_in[5][0], 1.0f);
  EXPECT_EQ(face->fade_out[5][0], 0.25f);
}

TEST_F(ParamsTest, AKeysFadeFollowsItsDelaysAndLengths) {
  FaceContext* face = Create(TwoRecordsOfKeyThree());
  ASSERT_NE(face, nullptr);
  // This face is not prepared, so the default pairs are put in place by hand. The rows for key 5
  // below depend on them: length 1, delay 0.
  FaceResetParamFades(face);
  // Key 3 fades in over the second half of the transition and fades out over the first half, so at
  // 500 of 1000 ms both weights are 0.
  ASSERT_EQ(FaceSetParamFade(face, 3, 0, 0.5f, 0.5f), 1);
  ASSERT_EQ(FaceSetParamFade(face, 3, 1, 0.5f, 0.0f), 1);
  struct Case {
    int32_t key, elapsed;
    float incoming, outgoing;
  };
  // The incoming weight is (elapsed / total - delay) / length, held to 0..1; the outgoing weight
  // is 1 minus the same with its own pair. Key 3 at 700 ms gives (0.7 - 0.5) / 0.5 = 0.4, and at
  // 200 ms its outgoing weight is 1 - 0.2 / 0.5 = 0.6.
  const Case cases[] = {{3, 0, 0.0f, 1.0f},
                        {3, 200, 0.0f, 0.6f},
                        {3, 500, 0.0f, 0.0f},
                        {3, 700, 0.4f, 0.0f},
                        {3, 1000, 1.0f, 0.0f},
                        {3, 1500, 1.0f, 0.0f},
                        // The defaults: a linear cross-fade over the whole transition.
                        {5, 250, 0.25f, 0.75f},
                        {5, 1000, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " at " << c.elapsed);
    const FaceFadeWeights w = FaceParamFadeWeights(face, c.key, 1000, c.elapsed);
    EXPECT_FLOAT_EQ(w.incoming, c.incoming);
    EXPECT_FLOAT_EQ(w.outgoing, c.outgoing);
  }
  // Zero lengths switch at once once the delay has passed; so does a
  // transition of no time.
  ASSERT_EQ(FaceSetParamFade(face, 5, 0, 0.0f, 0.3f), 1);
  ASSERT_EQ(FaceSetParamFade(face, 5, 1, 0.0f, 0.6f), 1);
  // The moment of the delay itself counts as passed: 0.3 of 1000 ms is 300, so 299 still gives 0
  // and 300 gives 1. With a length of 0 there is no ramp to divide by.
  EXPECT_EQ(FaceParamFadeWeights(face, 5, 1000, 299).incoming, 0.0f);
  EXPECT_EQ(FaceParamFadeWeights(face, 5, 1000, 300).incoming, 1.0f);
  EXPECT_EQ(FaceParamFadeWeights(face, 5, 1000, 599).outgoing, 1.0f);
  EXPECT_EQ(FaceParamFadeWeights(face, 5, 1000, 600).outgoing, 0.0f);
  // With a total of 0 the elapsed fraction would be 0 / 0. The end weights are expected instead,
  // even though key 3 has a delay of 0.5 on its way in.
  const FaceFadeWeights instant = FaceParamFadeWeights(face, 3, 0, 0);
  EXPECT_EQ(instant.incoming, 1.0f);
  EXPECT_EQ(instant.outgoing, 0.0f);
}

TEST_F(ParamsTest, InformationAndSizeQueries) {
  FaceModelPlan plan = TwoRecordsOfKeyThree();
  plan.flags = 0x10;
  // One side is left at 0 on purpose: a pair with only its first number set still counts as a
  // size.
  plan.size_pair = {640, 0};
  FaceContext* face = Create(plan);
  ASSERT_NE(face, nullptr);
  FaceGetLastError();
  EXPECT_EQ(FaceGetInfo(face, 0), 0x10);
  EXPECT_EQ(FaceGetInfo(face, 1), 8);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorNone);
  // The failure value -1 comes together with an error code. Selectors on both sides of the valid
  // range, 5 and -1, are refused alike.
  EXPECT_EQ(FaceGetInfo(face, 5), -1);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  EXPECT_EQ(FaceGetInfo(face, -1), -1);
  EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);

  int32_t w = 0, h = 0;
  EXPECT_EQ(FaceGetSizePair(face, &w, &h), 1);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 0);
  face->size_pair[0] = 0;
  // With both numbers 0 the call returns 0, but it still writes the pair, so w drops from 640 to
  // 0.
  EXPECT_EQ(FaceGetSizePair(face, &w, &h), 0);
  EXPECT_EQ(w, 0);
  // Without a face the outputs are filled with 512 x 512 while the result stays 0. A caller can
  // use the numbers, but must look at the result to know that they are a fallback.
  EXPECT_EQ(FaceGetSizePair(nullptr, &w, &h), 0);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 512);
}

TEST_F(ParamsTest, BuiltPartsAreTheMeshesOfTheDrawItems) {
  FaceContext* face = Prepare(qv::test::WithVertexIds(qv::test::EyeFacePlan()), 0);
  ASSERT_NE(face, nullptr);
  const FaceEyeMeshes* e = face->eye_meshes;
  struct Case {
    int32_t slot;
    const Anim2DMesh* mesh;
  };
  // Eye quads sit at 1 + 5 * eye + quad and eye grids at 11 + 2 * eye + grid; parameter meshes
  // start at 30 in record order. Adding 160 names a second drawing of the same mesh: 168 is 8 +
  // 160, quad 2 of eye 1. Only quads 0, 2 and 4 have such a second slot, so 162 and 169, for quads
  // 1 and 3, give null.
  const std::vector<Case> cases = {{0, face->part1_mesh},
                                   {1, e[0].quads[0]},
                                   {5, e[0].quads[4]},
                                   {6, e[1].quads[0]},
                                   {10, e[1].quads[4]},
                                   {11, e[0].grids[0]},
                                   {12, e[0].grids[1]},
                                   {13, e[1].grids[0]},
                                   {14, e[1].grids[1]},
                                   {15, e[0].box},
                                   {16, e[1].box},
                                   {17, face->part4_grid},
                                   {18, face->part3_grid},
                                   {19, e[0].contour_strip},
                                   {21, face->shade_strip},
                                   {22, e[0].line_strip},
                                   {23, e[1].line_strip},
                                   {25, e[1].band},
                                   {30, face->param_meshes[0]},
                                   {33, face->param_meshes[3]},
                                   {161, e[0].quads[0]},
                                   {168, e[1].quads[2]},
                                   {170, e[1].quads[4]},
                                   {171, e[0].grids[0]},
                                   {174, e[1].grids[1]},
                                   {175, face->param_meshes[0]},
                                   {176, face->texture_quad},
                                   {26, nullptr},
                                   {29, nullptr},
                                   {34, nullptr},
                                   {162, nullptr},
                                   {169, nullptr},
                                   {177, nullptr},
                                   {-1, nullptr},
                                   {1000, nullptr}};
  for (const Case& c : cases) EXPECT_EQ(FaceGetBuiltPart(face, c.slot), c.mesh) << c.slot;
  // Two null pointers would compare equal in the loop above. These checks make sure that a grid
  // and the last listed parameter mesh were really built.
  EXPECT_NE(FaceGetBuiltPart(face, 11), nullptr);
  EXPECT_NE(FaceGetBuiltPart(face, 33), nullptr);
}

TEST_F(ParamsTest, SlotImagesFollowTheEyeKindAndTheSourceStates) {
  FaceContext* face = Create(TwoRecordsOfKeyThree());
  ASSERT_NE(face, nullptr);
  // Part id and image number are made equal, so each expected number in the table below reads
  // directly as the part whose image is used. Layer 5 gets 25, outside the part range.
  for (int32_t id = 0; id <= 20; ++id) ASSERT_EQ(FaceSetPartImage(face, id, Image(id)), 1);
  ASSERT_EQ(FaceSetLayer(face, 5, Image(25)), 1);
  struct Case {
    int32_t slot;
    int plain, detailed;  // image number, -1 none
  };
  // With bit 0 of the flags clear, each eye has parts of its own: quad 2 takes part 6 for eye 0
  // and part 7 for eye 1. With it set, both eyes share 16, 18 and 19, and quads 1 and 3 and the
  // boxes have no image. Slots 161 and 170 keep the plain parts either way.
  const Case cases[] = {{0, 1, 1},     {172, 1, 1},  {1, 8, 16},    {2, 17, -1},   {9, 17, -1},
                        {3, 6, 18},    {5, 10, 19},  {6, 9, 16},    {8, 7, 18},    {10, 11, 19},
                        {11, 0, 0},    {175, 0, 0},  {15, 14, -1},  {16, 15, -1},  {17, 4, 4},
                        {18, 3, 3},    {19, 2, 2},   {23, 2, 2},    {24, 20, 20},  {30, 0, 0},
                        {32, 5, 5},    {176, 5, 5},  {35, 25, 25},  {36, -1, -1},  {161, 8, 8},
                        {170, 11, 11}, {26, -1, -1}, {162, -1, -1}, {177, -1, -1}, {-3, -1, -1}};
  for (uint32_t flags : {0u, 1u}) {
    // Written straight into the face: the lookup reads the flags at each call, so one face serves
    // both kinds without being built again.
    face->flags = flags;
    for (const Case& c : cases) {
      const int want = flags == 0 ? c.plain : c.detailed;
      EXPECT_EQ(FaceGetSlotImage(face, c.slot), want < 0 ? nullptr : Image(want)) << c.slot << " " << flags;
    }
  }
  // Missing parts 14 and 15 fall back to part 0; a part in state 1 yields
  // the base image.
  face->flags = 0;
  FaceSetPartImage(face, 14, nullptr);
  EXPECT_EQ(FaceGetSlotImage(face, 15), Image(0));
  FaceSetBaseImage(face, Image(30));
  // Slots 17 and 35 gave images 4 and 25 in the table above. Setting the base image is enough to
  // turn both to it, with no change to the part or the layer.
  EXPECT_EQ(FaceGetSlotImage(face, 17), Image(30));
  EXPECT_EQ(FaceGetSlotImage(face, 35), Image(30));
}

TEST_F(ParamsTest, DrawSlotReadersRefuseSlotsOutsideTheTables) {
  FaceContext* face = Prepare(qv::test::SampleFacePlan(), 0);
  ASSERT_NE(face, nullptr);
  // In order: threshold, stencil mode, blend mode, hook mode, mask pass mode, then x, y, width and
  // height of the rectangle. The values differ from one another, so a reader that took the wrong
  // field would show.
  face->draw = {0.5f, 3, 2, 1, 0, 7, 8, 9, 10};
  FaceRecordDraw(face, 176, 1);
  FaceGetLastError();
  EXPECT_NE(FaceGetSlotMatrix(face, 176), nullptr);
  EXPECT_EQ(FaceGetSlotThreshold(face, 176), 0.5f);
  EXPECT_EQ(FaceGetSlotStencil(face, 176), 3);
  EXPECT_EQ(FaceGetSlotBlend(face, 176), 2);
  EXPECT_EQ(FaceGetSlotHookMode(face, 176), 1);
  EXPECT_EQ(FaceGetSlotDrawn(face, 176), 1);
  int32_t x = 0, y = 0, w = 0, h = 0;
  // The 0 here is the recorded mask pass mode. A refused slot returns 0 as well, so only the error
  // code tells the two apart.
  EXPECT_EQ(FaceGetSlotMaskPass(face, 176, &x, &y, &w, &h), 0);
  EXPECT_EQ((std::array<int32_t, 4>{x, y, w, h}), (std::array<int32_t, 4>{7, 8, 9, 10}));
  EXPECT_EQ(FaceGetLastError(), kFaceErrorNone);
  // 176 is the last slot, so 177 is the first one refused. -1 and 100000 check both ends of the
  // range.
  for (int32_t slot : {177, -1, 100000}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(FaceGetSlotMatrix(face, slot), nullptr);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
    EXPECT_EQ(FaceGetSlotThreshold(face, slot), 0.0f);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
    EXPECT_EQ(FaceGetSlotDrawn(face, slot), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
    // The outputs of a refused slot must stay as the caller left them, which the -9 makes visible.
    x = -9;
    EXPECT_EQ(FaceGetSlotMaskPass(face, slot, &x, &y, &w, &h), 0);
    EXPECT_EQ(x, -9);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
  }
}

TEST_F(ParamsTest, TheDrawListFollowsTheStencilMaskingSwitch) {
  FaceContext* face = Prepare(TwoRecordsOfKeyThree(), 0);
  ASSERT_NE(face, nullptr);
  // The two lists must differ in length, or the counts below could not show which list was chosen.
  ASSERT_GT(face->list_b_count, face->list_a_count);
  FaceSetStencilMasking(face, 1);
  EXPECT_EQ(FaceGetDrawListCount(face), face->list_a_count);
  EXPECT_EQ(FaceGetDrawList(face), face->list_a);
  FaceSetStencilMasking(face, 0);
  EXPECT_EQ(FaceGetDrawListCount(face), face->list_b_count);
  EXPECT_EQ(FaceGetDrawList(face), face->list_b);
  EXPECT_EQ(FaceGetDrawList(nullptr), nullptr);
}

TEST_F(ParamsTest, VariantPartsOnlyForAModelThatHasThem) {
  FaceContext* plain = Prepare(qv::test::SampleFacePlan(), 0);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(FaceGetVariantParts(plain), nullptr);
  // Variant 1 of group 3 (the iris of eye 1).
  FaceModelPlan plan = qv::test::EyeFacePlan();
  plan.parts.push_back(qv::test::TexPart(221, {0.1f, 0.2f, 0.3f, 0.4f}));
  FaceContext* face = Create(plan);
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(FacePrepare(face), 1);
  Anim2DMesh* const* groups = FaceGetVariantParts(face);
  ASSERT_NE(groups, nullptr);
  // The group entry and the eye's quad pointer name the same mesh, so a change of variant has to
  // update both.
  EXPECT_EQ(groups[3], face->eye_meshes[1].quads[2]);
  FaceSelectPartVariant(face, 3, 1);
  // The groups pointer was fetched before the selection and is still good: the entry is changed in
  // place. The eye's quad pointer follows, so a drawer that goes through eye_meshes picks up the
  // variant too.
  EXPECT_EQ(groups[3], face->variant_meshes[0]);
  EXPECT_EQ(groups[3], face->eye_meshes[1].quads[2]);
}

}  // namespace
