// Preparation, the image and depth setters and the part-group variants
// over the writer's sample face.
#include "face2d/runtime/model/face_setup.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "face2d/runtime/anim/face_controls.h"
#include "face2d/runtime/face_system.h"
#include "face2d/runtime/model/face_create.h"
#include "face2d/runtime/prepared_face.h"

namespace {

using qv::test::FaceModelPlan;
using qv::test::TexPart;

using SetupTest = qv::test::PreparedFaceTest;

// Distinct image handles; the face only keeps them.
FaceImage* Image(int i) {
  // Only the addresses of these bytes are used, as opaque handles. The array is static so that
  // they stay valid and distinct between calls; i must be 0..7.
  static std::array<char, 8> images;
  return reinterpret_cast<FaceImage*>(&images[i]);
}

TEST_F(SetupTest, PrepareBuildsMeshesIdleStateMouthLayersAndLookLimits) {
  FaceContext* face = Create(qv::test::SampleFacePlan());
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(FacePrepare(face), 1);
  EXPECT_NE(face->base_mesh, nullptr);
  EXPECT_NE(face->param_meshes[3], nullptr);
  EXPECT_NE(face->pose.layer_values, nullptr);
  EXPECT_EQ(face->idle.mouth.layers[0], 5);
  EXPECT_EQ(face->idle.mouth.layers[1], 6);
  EXPECT_EQ(face->idle.mouth.layers[2], 7);
  EXPECT_EQ(face->idle.waves.enabled[6], 1);  // the model's wave table
  float limits[7];
  FaceGetLookLimits(face, &limits[0], &limits[1], &limits[2], &limits[3], &limits[4], &limits[5], &limits[6]);
  EXPECT_EQ((std::vector<float>(limits, limits + 7)),
            (std::vector<float>{0.07f, -0.07f, 0.05f, -0.05f, 8.0f, -8.0f, -0.0375f}));

  // Every mesh the port refuses fails the preparation with error 3, except
  // the first two (the parameter meshes of keys 0 and 3), which leave only
  // their key without a mesh.
  const int made = static_cast<int>(port.made.size());
  ASSERT_GT(made, 2);
  for (int refused = 0; refused < made; ++refused) {
    SCOPED_TRACE(refused);
    // fail_at is an absolute, zero-based creation number, so the round's offset is added to what
    // the port has counted so far: after 20 creations, round 3 refuses number 23, the fourth of
    // the new face.
    port.fail_at = port.creations + refused;
    FaceContext* failing = Create(qv::test::SampleFacePlan());
    ASSERT_NE(failing, nullptr);
    // The value is thrown away; the call is made to clear the error left by earlier work, so that
    // the code read below belongs to this preparation.
    FaceGetLastError();
    EXPECT_EQ(FacePrepare(failing), refused < 2 ? 1 : 0);
    EXPECT_EQ(FaceGetLastError(), 3);
    Release(failing);
  }
  EXPECT_EQ(FacePrepare(nullptr), 0);
}

TEST_F(SetupTest, ASecondPrepareIsRefusedAndDestroyLeavesNothingHeld) {
  const struct {
    const char* what;
    int refused_mesh;  // the port mesh the first preparation cannot get, -1 none
    int first;
  } cases[] = {{"after a preparation that succeeded", -1, 1}, {"after one that failed", 3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t blocks_before = hooks.live.size();
    const size_t meshes_before = port.live.size();
    FaceContext* face = Create(qv::test::SampleFacePlan());
    ASSERT_NE(face, nullptr);
    // This time the refusal is set after Create, so it counts from the first mesh the preparation
    // asks for. Offset 3 is the fourth, past the two whose loss is tolerated, and so the
    // preparation fails.
    port.fail_at = c.refused_mesh >= 0 ? port.creations + c.refused_mesh : -1;
    ASSERT_EQ(FacePrepare(face), c.first);
    // The port must grant meshes again here: otherwise a second preparation that did start
    // building could be stopped by the port and look like a refusal.
    port.fail_at = -1;
    const size_t blocks = hooks.live.size();
    const size_t meshes = port.live.size();
    EXPECT_EQ(FacePrepare(face), 0);
    EXPECT_EQ(FaceGetLastError(), kFaceErrorBadArgument);
    EXPECT_EQ(hooks.live.size(), blocks) << "nothing is built again";
    EXPECT_EQ(port.live.size(), meshes);
    Release(face);
    EXPECT_EQ(hooks.live.size(), blocks_before);
    EXPECT_EQ(port.live.size(), meshes_before);
  }
}

TEST_F(SetupTest, SettersRefuseIndicesOutsideTheirTables) {
  FaceContext* face = Create(qv::test::SampleFacePlan());  // key count 4
  ASSERT_NE(face, nullptr);
  const uint8_t map[4] = {};
  struct Case {
    const char* name;
    int (*set)(FaceContext*, int32_t);
    // good and bad are neighbours across one edge of the setter's table: 33 and 34 at the top of
    // the depth maps, 0 and -1 at the bottom. The top for the layer setter is the key count
    // itself, 4, not the last key.
    int32_t good, bad;
  };
  const Case cases[] = {
      {"depth map", [](FaceContext* f, int32_t i) { return FaceSetDepthMap(f, i, nullptr); }, 33, 34},
      {"torso map", [](FaceContext* f, int32_t i) { return FaceSetTorsoMap(f, i, nullptr); }, 32, 33},
      {"layer", [](FaceContext* f, int32_t i) { return FaceSetLayer(f, i, Image(1)); }, 4, 5},
      {"layer alt", [](FaceContext* f, int32_t i) { return FaceSetLayerAlt(f, i, Image(1)); }, 0, -1},
      {"part image", [](FaceContext* f, int32_t i) { return FaceSetPartImage(f, i, Image(1)); }, 20, 21},
      {"part image alt", [](FaceContext* f, int32_t i) { return FaceSetPartImageAlt(f, i, Image(1)); }, 0,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceGetLastError();
    EXPECT_EQ(c.set(face, c.good), 1);
    EXPECT_EQ(FaceGetLastError(), 0);
    EXPECT_EQ(c.set(face, c.bad), 0);
    EXPECT_EQ(FaceGetLastError(), 1);
    EXPECT_EQ(c.set(nullptr, c.good), -1);
  }
  EXPECT_EQ(FaceSetDepthMap(face, 33, map), 1);
  EXPECT_EQ(face->depth_maps[33], map);
  EXPECT_EQ(FaceSetTorsoMap(face, 32, map), 1);
  EXPECT_EQ(face->torso_maps[32], map);
}

TEST_F(SetupTest, ImageSettersChooseTheSourceOfEachPart) {
  FaceContext* face = Create(qv::test::SampleFacePlan());  // key count 4: ids 30..33 are keys
  ASSERT_NE(face, nullptr);
  for (int32_t id = 0; id < 35; ++id) face->part_states[id] = 2;
  FaceSetBaseImage(face, Image(0));
  for (int32_t id = 0; id < 35; ++id) {
    // Ids 0..20 are parts and 30 + key is a layer, so four keys give 30..33. The gap 21..29 and id
    // 34, the layer of the key count itself, must keep the 2 written above as a marker.
    const bool taken = id <= 20 || (id >= 30 && id <= 33);
    EXPECT_EQ(face->part_states[id], taken ? 1 : 2) << id;
  }
  EXPECT_EQ(FacePartImage(face, 4), Image(0));
  EXPECT_EQ(FaceLayerImage(face, 3), Image(0));

  EXPECT_EQ(FaceSetPartImage(face, 4, Image(1)), 1);
  // The state picks the image that the getters return: 0 the one set for the part itself, 1 the
  // base image, 2 the alternate.
  EXPECT_EQ(face->part_states[4], 0);
  EXPECT_EQ(FacePartImage(face, 4), Image(1));
  EXPECT_EQ(FaceSetLayerAlt(face, 3, Image(2)), 1);
  EXPECT_EQ(face->part_states[33], 2);
  EXPECT_EQ(FaceLayerImage(face, 3), Image(2));
  // The key count itself: part id 34.
  EXPECT_EQ(FaceSetLayer(face, 4, Image(3)), 1);
  EXPECT_EQ(face->part_states[34], 0);
  EXPECT_EQ(face->layer_images[4], Image(3));
  EXPECT_EQ(face->base_image, Image(0));
}

TEST_F(SetupTest, KeyOneThirtyOneNamesTheBaseImage) {
  FaceModelPlan plan = qv::test::SampleFacePlan();
  plan.params[1].key = 130;  // key count 131
  FaceContext* face = Create(plan);
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(face->key_count, 131);
  FaceSetBaseImage(face, Image(0));
  // The index equal to the key count is still accepted, but at 131 its image goes to base_image
  // instead of a slot of layer_images. Its state is kept at id 30 + 131 = 161, and FaceLayerImage
  // has to follow the same exception when reading.
  EXPECT_EQ(FaceSetLayer(face, 131, Image(5)), 1);
  EXPECT_EQ(face->base_image, Image(5));
  EXPECT_EQ(face->part_states[161], 0);
  EXPECT_EQ(FaceLayerImage(face, 131), Image(5));
  EXPECT_EQ(face->layer_images[130], nullptr);
  EXPECT_EQ(FaceSetLayer(face, 132, Image(6)), 0);
  EXPECT_EQ(FaceGetLastError(), 1);
}

TEST_F(SetupTest, SourceImagesSetTheMapsAndTheSize) {
  FaceContext* face = Create(qv::test::SampleFacePlan());
  ASSERT_NE(face, nullptr);
  const uint8_t a[4] = {}, b[4] = {}, c[4] = {};
  const uint8_t* images[3] = {a, b, c};
  const int32_t all[3] = {0, 1, 2};
  ASSERT_EQ(FaceSetSourceImages(face, 3, all, 2, 2, images), 1);
  EXPECT_EQ(face->depth_maps[0], a);
  EXPECT_EQ(face->torso_maps[0], b);
  EXPECT_EQ(face->depth_maps[2], c);
  EXPECT_EQ(face->grey_width, 2);

  // Indices (0, 3): source 0 is stored, then the refusal leaves the maps
  // and the size as they were.
  const uint8_t* other[2] = {c, a};
  const int32_t bad[2] = {0, 3};
  FaceGetLastError();
  EXPECT_EQ(FaceSetSourceImages(face, 2, bad, 8, 8, other), 0);
  EXPECT_EQ(FaceGetLastError(), 1);
  EXPECT_EQ(face->grey_sources[0], c);
  EXPECT_EQ(face->depth_maps[0], a);
  EXPECT_EQ(face->grey_width, 2);

  // Refused outright: a count outside 0..3, a size below 2 x 2.
  struct Case {
    int32_t n, width, height;
  };
  for (const Case& r : {Case{4, 8, 8}, Case{-1, 8, 8}, Case{1, 1, 8}, Case{1, 8, 0}, Case{1, 8, -3}}) {
    SCOPED_TRACE(r.n * 100 + r.width * 10 + r.height);
    // Count 4 has to be refused before the arrays are walked, as all and images hold only three
    // entries.
    EXPECT_EQ(FaceSetSourceImages(face, r.n, all, r.width, r.height, images), 0);
    EXPECT_EQ(FaceGetLastError(), 1);
    EXPECT_EQ(face->grey_sources[0], c);
    EXPECT_EQ(face->grey_width, 2);
  }
}

TEST_F(SetupTest, DepthPivotAndRenderValues) {
  // In version 38 FaceSetDepth also moves the eye depth, here to 0.4, half of the 0.8 passed; in
  // 39 the eye depth keeps the value it had after Create.
  for (int32_t version : {38, 39}) {
    SCOPED_TRACE(version);
    FaceModelPlan plan = qv::test::SampleFacePlan();
    plan.version = version;
    FaceContext* face = Create(plan);
    ASSERT_NE(face, nullptr);
    const float eye = face->eye_depth;
    FaceSetDepth(face, 0.8f, -0.3f);
    EXPECT_EQ(face->depth_scale, 0.8f);
    EXPECT_EQ(face->eye_depth, version == 38 ? 0.4f : eye);
    EXPECT_EQ(face->pivot[2], -0.3f);
  }
  FaceContext* face = Create(qv::test::SampleFacePlan());
  ASSERT_NE(face, nullptr);
  // x and y are given in the unit square and stored as 4 * v - 2: 0.5 becomes 0 and 0.25 becomes
  // -1. z is stored unchanged. FaceGetPivot undoes the mapping, (-1 + 2) / 4 = 0.25.
  FaceSetPivot(face, 0.5f, 0.25f, 0.7f);
  EXPECT_EQ(face->pivot[0], 0.0f);
  EXPECT_EQ(face->pivot[1], -1.0f);
  EXPECT_EQ(face->pivot[2], 0.7f);
  float x = 9, y = 9, z = 9;
  FaceGetPivot(face, &x, &y, &z);
  EXPECT_EQ(x, 0.5f);
  EXPECT_EQ(y, 0.25f);
  EXPECT_EQ(z, 0.7f);
  FaceSetPivot(nullptr, 0, 0, 0);
  x = 9;
  FaceGetPivot(nullptr, &x, &y, &z);
  EXPECT_EQ(x, 9.0f);

  FaceSetEyeColour(face, 0.1f, 0.2f, 0.3f);
  for (const FaceEyeOutline& eye : face->block.eyes) EXPECT_EQ(eye.iris[2], 0.3f);
  FaceSetGroupHidden(face, 3, 1);
  FaceSetGroupHidden(face, 35, 3);  // bit 3 again
  FaceSetGroupHidden(face, 5, 1);
  // The lowest bit of the flag decides: 1 and 3 hide, and 2 shows the group again.
  FaceSetGroupHidden(face, 5, 2);
  EXPECT_NE(FaceIsGroupHidden(face, 3), 0u);
  EXPECT_EQ(FaceIsGroupHidden(face, 5), 0u);
  EXPECT_EQ(face->group_hide_mask, 1u << 3);
}

class VariantTest : public SetupTest {
 protected:
  // The eye face with variants 1 and 2 of group 3 (ids 221, 222) and
  // variant 1 of groups 2, 4 and 7 (ids 201, 241, 301).
  FaceContext* VariantFace() {
    FaceModelPlan plan = qv::test::EyeFacePlan();
    // A variant's part id is 200 + 20 * (group - 2) + number: group 3 with number 2 gives 222,
    // group 7 with number 1 gives 301.
    for (uint16_t id : {201, 221, 222, 241, 301}) plan.parts.push_back(TexPart(id, {0.1f, 0.2f, 0.3f, 0.4f}));
    FaceContext* face = Create(plan);
    if (face != nullptr) {
      EXPECT_EQ(FacePrepare(face), 1);
    }
    return face;
  }
  static Anim2DMesh* VariantMesh(FaceContext* face, int32_t id) {
    // variants and variant_meshes run in parallel, so one index serves both. An id the model lacks
    // gives null.
    for (int32_t i = 0; i < face->variant_count; ++i) {
      if (face->variants[i].id == id) return face->variant_meshes[i];
    }
    return nullptr;
  }
  static void ExpectCurrent(FaceContext* face) {
    for (int32_t g = 0; g < kFacePartGroups; ++g)
      EXPECT_EQ(face->group_current[g], *FaceGroupMeshField(face, g)) << g;
  }
};

TEST_F(VariantTest, AVariantNumberSelectsItsPartId) {
  FaceContext* face = VariantFace();
  ASSERT_NE(face, nullptr);
  Anim2DMesh* const original = face->eye_meshes[1].quads[2];
  ASSERT_NE(original, nullptr);
  FaceSelectPartVariant(face, 3, 2);
  EXPECT_EQ(face->eye_meshes[1].quads[2], VariantMesh(face, 222));
  // Needed beside the line above: if the variant had no mesh, two null pointers would compare
  // equal there.
  EXPECT_NE(VariantMesh(face, 222), nullptr);
  EXPECT_EQ(FaceGetPartVariant(face, 3), 2);
  ExpectCurrent(face);

  // Variant 5 is not in the model: nothing changes, the number included.
  FaceSelectPartVariant(face, 3, 5);
  EXPECT_EQ(face->eye_meshes[1].quads[2], VariantMesh(face, 222));
  EXPECT_EQ(FaceGetPartVariant(face, 3), 2);

  // Numbers beyond 1..20 would name another group's ids (2 + 1 with 21:
  // id 221, group 3's variant 1): nothing changes.
  Anim2DMesh* const group2 = face->eye_meshes[0].quads[2];
  // 21 would give 200 + 21 = 221, an id this model has, so without the range check group 2 would
  // get group 3's mesh; -19 would give 181, below group 2's ids.
  for (int32_t v : {21, -19}) {
    FaceSelectPartVariant(face, 2, v);
    EXPECT_EQ(face->eye_meshes[0].quads[2], group2) << v;
    EXPECT_EQ(FaceGetPartVariant(face, 2), 0) << v;
  }

  // Number 0 means the original mesh, which the face must have kept while the variant stood in its
  // slot.
  FaceSelectPartVariant(face, 3, 0);
  EXPECT_EQ(face->eye_meshes[1].quads[2], original);
  EXPECT_EQ(FaceGetPartVariant(face, 3), 0);
  EXPECT_EQ(FaceGetPartVariant(face, 10), 0);
  EXPECT_EQ(FaceGetPartVariant(nullptr, 3), 0);
}

TEST_F(VariantTest, GroupTenSwitchesTheEyeGroupsThatHaveTheVariant) {
  FaceContext* face = VariantFace();
  ASSERT_NE(face, nullptr);
  std::array<Anim2DMesh*, kFacePartGroups> before{};
  for (int32_t g = 0; g < kFacePartGroups; ++g) before[g] = *FaceGroupMeshField(face, g);
  FaceSelectPartVariant(face, 10, 1);
  // The id of variant 1 for groups 2..7, and 0 for the groups that have none. Whether a listed id
  // has a mesh is left to the lookup; a group without one must keep its mesh and number.
  const std::array<int32_t, kFacePartGroups> ids = {0, 0, 201, 221, 241, 261, 281, 301, 0, 0};
  for (int32_t g = 0; g < kFacePartGroups; ++g) {
    SCOPED_TRACE(g);
    Anim2DMesh* variant = ids[g] != 0 ? VariantMesh(face, ids[g]) : nullptr;
    EXPECT_EQ(*FaceGroupMeshField(face, g), variant != nullptr ? variant : before[g]);
    EXPECT_EQ(FaceGetPartVariant(face, g), variant != nullptr ? 1 : 0);
  }
  ExpectCurrent(face);
  // Groups outside 0..10 change nothing.
  FaceSelectPartVariant(face, 11, 0);
  // Had 11 been taken like 10, number 0 would have put the originals back; group 2 still at 1
  // shows it was ignored.
  EXPECT_EQ(FaceGetPartVariant(face, 2), 1);
}

TEST_F(VariantTest, ADestroyedFaceFreesEveryMeshOnce) {
  FaceContext* face = VariantFace();
  ASSERT_NE(face, nullptr);
  // Group 3 is switched twice, from 222 to 221, so originals and a replaced variant are out of
  // their slots at release. Each must still be freed, and a selected variant, held by its slot and
  // by variant_meshes, only once.
  FaceSelectPartVariant(face, 3, 2);
  FaceSelectPartVariant(face, 10, 1);
  Release(face);
  EXPECT_EQ(port.bad_frees, 0);
  EXPECT_TRUE(port.live.empty());

  // A face without variants has nothing to switch.
  FaceContext* plain = Create(qv::test::SampleFacePlan());
  ASSERT_NE(plain, nullptr);
  ASSERT_EQ(FacePrepare(plain), 1);
  Anim2DMesh* const quad = plain->eye_meshes[0].quads[2];
  FaceSelectPartVariant(plain, 2, 1);
  EXPECT_EQ(FaceGetPartVariant(plain, 2), 0);
  EXPECT_EQ(plain->eye_meshes[0].quads[2], quad);
  ExpectCurrent(plain);
}

}  // namespace
