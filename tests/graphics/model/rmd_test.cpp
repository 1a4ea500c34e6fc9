// Models built on "rmd0" blocks made by the writer, on the null device:
// vertex conversion, bounds, skeleton and palettes, the checks that keep a
// bad block from being built, and what the draw loops send to the device.
#include "graphics/model/rmd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/camera.h"
#include "graphics/null_renderer.h"
#include "graphics/render_state.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/shader_constants.h"
#include "graphics/texture/texture.h"
#include "platform/core/clock.h"
#include "support/rmd_writer.h"
#include "support/save_file_writer.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"
#include "system/files/file_io.h"

using qv::gfx::DeviceOp;
using qv::test::RmdLayout;
using qv::test::RmdPlan;

namespace {

// Every id drawable with vertex programs 0/1 (plain) and 2/3 (skinned);
// the fixtures' materials name ids 4 and 7.
qv::test::ShaderPackagePlan ModelPackage() {
  // The ids 4 and 7 take keys computed from the names "PRC0" and "UNL0", so a material that
  // carries one of these names is looked up under the same key and ends at a known id.
  qv::test::ShaderPackagePlan plan = qv::test::ModelShaderPackage(1);
  plan.descs[4].key = qv::test::RmdShaderKey("PRC0");
  plan.descs[7].key = qv::test::RmdShaderKey("UNL0");
  return plan;
}

Matrix44 Identity() {
  Matrix44 m;
  SetIdentityMatrix(&m);
  return m;
}

// Reads back the half floats the build writes into texture coordinates.
float RmdHalfToFloat(uint16_t h) {
  // The sign moves from bit 15 of the half to bit 31 of the float. The exponent is the next five
  // bits and the mantissa the low ten.
  const uint32_t sign = (h & 0x8000u) << 16;
  const uint32_t exponent = (h >> 10) & 0x1Fu;
  uint32_t mantissa = h & 0x3FFu;
  uint32_t bits;
  if (exponent == 0) {
    if (mantissa == 0) {
      bits = sign;
    } else {
      // A subnormal half has no implied leading 1, so the mantissa is shifted up until bit 10 is
      // set and e ends at the number of shifts less one. For 0x0200 one shift gives e = 0 and a
      // float exponent of 112, which is 2^-15. The loop ends because a mantissa of 0 was handled
      // above.
      int e = -1;
      do {
        ++e;
        mantissa <<= 1;
      } while ((mantissa & 0x400u) == 0);
      bits = sign | ((127u - 15u - static_cast<uint32_t>(e)) << 23) | ((mantissa & 0x3FFu) << 13);
    }
  } else {
    // The exponent bias changes from 15 to 127 and the ten mantissa bits move to the top of the
    // float's 23. For 0x3C00 the exponent 15 becomes 127 and the result is 1.0.
    bits = sign | ((exponent + 127u - 15u) << 23) | (mantissa << 13);
  }
  float f;
  // The bits are copied rather than read through a cast pointer, which would break the aliasing
  // rules.
  std::memcpy(&f, &bits, 4);
  return f;
}

// Element i is row i / 4, column i % 4, so a reported element 13 is the y of the translation row.
// The tolerance is absolute, and a mismatch doesn't stop the loop, so one failure shows the whole
// pattern of wrong elements.
void ExpectMatrixNear(const Matrix44& a, const Matrix44& b, const char* what) {
  for (int i = 0; i < 16; ++i)
    EXPECT_NEAR(a.At(i / 4, i % 4), b.At(i / 4, i % 4), 1e-5f) << what << " element " << i;
}

// Fixture for models on the null device. SetUp loads the shader package before the test body runs,
// and Build makes a model from a plan while keeping the block's bytes alive as long as the test.
// Tests that edit the bytes or need section offsets call the writer and MakeFromMemory themselves.
class RmdTest : public NullRendererTest {
 protected:
  void SetUp() override {
    NullRendererTest::SetUp();
    Load(ModelPackage());
  }

  // Builds the plan's bytes into model; the bytes stay in the test.
  int Build(CRmd* model, const RmdPlan& plan, int capacity = 1) {
    // The bytes are stored before the model is made, because the build works in the block it is
    // given instead of in a copy. The result is MakeFromMemory's own: 0 when built, -1 when
    // refused.
    blocks_.push_back(qv::test::BuildRmd(plan));
    return model->MakeFromMemory(blocks_.back().data(), blocks_.back().size(), 0, capacity);
  }

  // Adding a block may move the inner vectors, but a moved vector keeps its heap buffer, so
  // pointers held by models built earlier stay good. Being a fixture member, it also outlives the
  // models local to a test body.
  std::vector<std::vector<uint8_t>> blocks_;
};

TEST_F(RmdTest, CompactAndPlanarLayoutsConvertToTheSameVertices) {
  // Every attribute, so the planar streams interleave in full.
  RmdPlan plan = qv::test::TexturedQuadPlan();
  // These flags give position, weights, indices, normal, colour and three sets of texture
  // coordinates. Bit 0x40 is left clear here and set in the copy below, so the two plans differ in
  // layout alone.
  plan.flags = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x800;  // float normals
  plan.palette_size = 4;
  for (size_t i = 0; i < plan.vertices.size(); ++i) {
    // The values differ from vertex to vertex, so a stream read with the wrong step or from the
    // wrong vertex shows in the comparison. Vertex 1 gets colour bytes 11, 20, 31, 40. The third
    // bone index runs from 3 down to 0 and so stays below the palette size of 4.
    auto& v = plan.vertices[i];
    const uint8_t c[4] = {static_cast<uint8_t>(10 + i), 20, static_cast<uint8_t>(30 + i), 40};
    std::memcpy(v.colour, c, 4);
    v.weights[1] = static_cast<uint8_t>(i);
    v.bones[2] = static_cast<uint8_t>(3 - i);
    v.uv[1][0] = static_cast<int16_t>(512 * i);
    v.uv[2][1] = static_cast<int16_t>(-256 * i);
  }
  // (0, 0) and (1024, -1024) in the file; the others from the quad.
  plan.vertices[0].uv[0][0] = 0;
  plan.vertices[0].uv[0][1] = 0;
  plan.vertices[1].uv[0][0] = 1024;
  plan.vertices[1].uv[0][1] = -1024;

  RmdPlan compact = plan;
  compact.flags |= 0x40;
  CRmd planar_model, compact_model;
  ASSERT_EQ(Build(&planar_model, plan), 0);
  ASSERT_EQ(Build(&compact_model, compact), 0);
  // The stride is 48 bytes, in the order position, weights, indices, normal, colour and three
  // texture coordinate pairs. It is asserted first because the byte comparison below takes its
  // length from it: 48 x 4 = 192.
  ASSERT_EQ(planar_model.GetStride(), 12 + 4 + 4 + 12 + 4 + 4 + 4 + 4);
  const size_t bytes = static_cast<size_t>(planar_model.GetStride()) * 4;
  EXPECT_EQ(std::memcmp(planar_model.GetVertexData(), compact_model.GetVertexData(), bytes), 0);

  // Texture coordinates 0 sit after position, weights, indices, normal
  // and colour; colours trade their first and third bytes.
  const uint8_t* v = compact_model.GetVertexData();
  const int stride = compact_model.GetStride();
  struct Want {
    int vertex;
    float u, v;
  };
  // The file's u is divided by 1024, and its v is divided by 1024 and raised by 1. So (0, 0)
  // becomes (0, 1), and (1024, -1024) becomes (1, 0).
  for (const Want& w : {Want{0, 0.0f, 1.0f}, Want{1, 1.0f, 0.0f}}) {
    uint16_t half[2];
    // Offset 36 is 12 + 4 + 4 + 12 + 4, the bytes in front of the first texture coordinates, which
    // are two half floats.
    std::memcpy(half, v + w.vertex * stride + 36, 4);
    EXPECT_FLOAT_EQ(RmdHalfToFloat(half[0]), w.u) << w.vertex;
    EXPECT_FLOAT_EQ(RmdHalfToFloat(half[1]), w.v) << w.vertex;
  }
  // Vertex 1 had 11 in its first colour byte and 31 in its third; after the swap they are read at
  // offsets 32 and 34 of that vertex.
  EXPECT_EQ(v[stride + 32], 31);
  EXPECT_EQ(v[stride + 34], 11);

  // The element list follows the attribute order; weights are normalised
  // bytes, indices plain bytes.
  int n = 0;
  const VertexElementDesc* e = compact_model.GetElements(&n);
  ASSERT_EQ(n, 8);
  EXPECT_EQ(e[1].usage, kUsageBlendWeight);
  EXPECT_EQ(e[1].type, kVertexUByteNorm);
  EXPECT_EQ(e[2].usage, kUsageBlendIndices);
  EXPECT_EQ(e[2].type, kVertexUByte);
  // The last element is the third texture coordinate pair, four bytes before the end of the
  // 48-byte vertex.
  EXPECT_EQ(e[7].offset, 44);
  EXPECT_EQ(e[7].usage_index, 2);
}

TEST_F(RmdTest, BoundingBoxStretchesItsTopByHalf) {
  RmdPlan plan = qv::test::TexturedQuadPlan();
  // The top moves from 2 to 3 while the bottom stays at -2, so the centre's y is (3 - 2) / 2 =
  // 0.5. The x extent is left as it was.
  plan.box_min[1] = -2.0f;
  plan.box_max[1] = 2.0f;
  CRmd model;
  ASSERT_EQ(Build(&model, plan), 0);
  EXPECT_FLOAT_EQ(model.GetBoxMax().y, 3.0f);
  EXPECT_FLOAT_EQ(model.GetBoxMax().x, 1.0f);
  EXPECT_FLOAT_EQ(model.GetBoxCentre().y, 0.5f);
  Float4 centre, half;
  const Float4 scale{2.0f, 1.0f, 1.0f, 1.0f};
  // Mesh -1 asks for the bounds of the whole model. The scale doubles the half extent in x from 1
  // to 2 and leaves the centre's y alone. The plan has one mesh, so index 1 is refused.
  ASSERT_TRUE(model.GetMeshBounds(-1, &centre, &half, &scale));
  EXPECT_FLOAT_EQ(centre.y, 0.5f);
  EXPECT_FLOAT_EQ(half.x, 2.0f);
  EXPECT_FALSE(model.GetMeshBounds(1, &centre, &half, nullptr));
}

TEST_F(RmdTest, ModelWithoutSkinningFlagHasNoSkeleton) {
  RmdPlan plan = qv::test::SkinnedBoxPlan();
  plan.flags &= static_cast<uint16_t>(~0x800);  // bone sections stay in the data
  CRmd model;
  ASSERT_EQ(Build(&model, plan), 0);
  EXPECT_FALSE(model.HasBones());
  EXPECT_EQ(model.GetBoneCount(), 0);
  EXPECT_EQ(model.GetBones(), nullptr);
  EXPECT_EQ(model.GetInverseBind(), nullptr);
  EXPECT_EQ(model.FindBoneByName("root"), -1);
  Matrix44 bones[2], skin[2];
  // The fill pattern marks both buffers as untouched. If UpdateBones or Advance wrote a matrix for
  // a model without bones, the first byte would no longer be 0x5A.
  std::memset(bones, 0x5A, sizeof bones);
  std::memset(skin, 0x5A, sizeof skin);
  const Matrix44 pose[2] = {Identity(), Identity()};
  model.SetPoseMatrices(pose);
  model.SetBoneMatrixBuffer(bones);
  model.SetSkinMatrixBuffer(skin);
  model.UpdateBones(nullptr);
  model.Advance();
  for (const Matrix44* m : {&bones[0], &skin[0]}) {
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(m)[0], 0x5A);
  }
  // A palette word of an unskinned model takes no record: the mesh's last
  // reserved record stays empty.
  const MeshState* mesh = model.GetMeshState(0);
  // The mesh's words name a material, a palette and a draw range. With the palette word dropped,
  // the draw range moves up to the second record, while the count stays at the three records
  // reserved.
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->command_count, 3);
  EXPECT_EQ(mesh->first[0].kind, 2);
  EXPECT_EQ(mesh->first[1].kind, 3);
  EXPECT_EQ(mesh->first[2].kind, 1);
}

TEST_F(RmdTest, PaletteEntriesPastTheirCountBecomeMinusOne) {
  RmdPlan plan = qv::test::SkinnedBoxPlan();
  plan.palette_size = 8;
  plan.palettes[0].count = 5;
  // The palette holds 8 entries and 5 are in use, so entries 5 to 7 must become -1. The ninth
  // value lies behind the palette and must still read 7, which shows that the fill stops at the
  // palette size.
  plan.palettes[0].bones = {0, 1, 1, 0, 1, 7, 7, 7, 7};
  RmdLayout layout;
  std::vector<uint8_t> block = qv::test::BuildRmd(plan, &layout);
  CRmd model;
  ASSERT_EQ(model.MakeFromMemory(block.data(), block.size(), 0, 1), 0);
  int32_t entries[9];
  // The entries are read from the block after the build because the build rewrites them in place.
  // The 4 skips the count in front of them.
  std::memcpy(entries, block.data() + layout.palettes + 4, sizeof entries);
  const int32_t want[9] = {0, 1, 1, 0, 1, -1, -1, -1, 7};
  for (int j = 0; j < 9; ++j) EXPECT_EQ(entries[j], want[j]) << j;
}

TEST_F(RmdTest, BonePalettesUploadSkinMatricesOrNothingAboveThirtyTwo) {
  struct Case {
    const char* name;
    int32_t count;
    bool skin_buffer;
    int want_bone_count;  // 7: nothing uploaded (the value set before)
    // The bone put into the palette entries after the first. The box has bones 0 and 1, so 99
    // names none of them.
    int32_t second_bone = 1;
  };
  const Case cases[] = {
      {"three without skin buffer", 3, false, 3},
      {"two from the skin buffer", 2, true, 2},
      {"an entry past the bones takes the identity", 2, true, 2, 99},
      {"thirty-three", 33, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RmdPlan plan = qv::test::SkinnedBoxPlan();
    plan.palette_size = 32;
    plan.palettes[0].count = c.count;
    // Each entry gets the second bone, then entry 0 goes back to bone 0. A count of 33 still
    // passes the build's checks and is turned away when the mesh is drawn.
    plan.palettes[0].bones.assign(32, c.second_bone);
    plan.palettes[0].bones[0] = 0;
    CRmd model;
    ASSERT_EQ(Build(&model, plan), 0);
    Matrix44 skin[2];
    // The two translations differ, so a matrix uploaded to the wrong palette place can be told
    // from the right one.
    SetTranslationMatrix(&skin[0], 1, 2, 3);
    SetTranslationMatrix(&skin[1], 4, 5, 6);
    if (c.skin_buffer) model.SetSkinMatrixBuffer(skin);
    // A value that none of the counts uses: if it is still 7 after the draw, no palette was
    // uploaded.
    GetSceneParams().bone_count = 7;
    const Float4 white{1, 1, 1, 1};
    // The colour must not be clear, since DrawMesh returns -1 for an opacity of 0 before anything
    // reaches the device.
    SetModelColour(&white);
    ASSERT_EQ(model.DrawMesh(0), 1);
    EXPECT_EQ(GetSceneParams().bone_count, c.want_bone_count);
    if (c.want_bone_count == 7) continue;
    // What reached the bone palette registers (16 on).
    for (int j = 0; j < c.count; ++j) {
      // The identity is expected without a skin buffer, and for later entries whose bone is
      // outside the skeleton. Otherwise entry 0 takes skin[0] and the rest take skin[1].
      const Matrix44 want =
          !c.skin_buffer || (j > 0 && c.second_bone > 1) ? Identity() : skin[j == 0 ? 0 : 1];
      Matrix44 got;
      // A palette matrix fills four registers, so entry 2 starts at 16 + 4 x 2 = 24. The copy
      // reads four registers in a row.
      std::memcpy(&got, device_->VertexConstant(16 + 4 * j), sizeof got);
      ExpectMatrixNear(got, want, "palette matrix");
    }
  }
}

TEST_F(RmdTest, SkeletonComposesPoseMaskAndHeldBone) {
  CRmd model;
  ASSERT_EQ(Build(&model, qv::test::SkinnedBoxPlan()), 0);
  ASSERT_TRUE(model.HasBones());
  EXPECT_EQ(model.FindBoneByName("tip"), 1);
  Matrix44 turn;
  MakeRotationZMatrix(&turn, 1.5707964f);
  const Matrix44 pose[2] = {Identity(), turn};
  Matrix44 bones[2], skin[2];
  model.SetPoseMatrices(pose);
  model.SetBoneMatrixBuffer(bones);
  model.SetSkinMatrixBuffer(skin);

  model.UpdateBones(nullptr);
  model.Advance();
  Matrix44 root_bind, tip_bind;
  // The root's offset is (-1, 0, 0), and with an identity pose its bone matrix is that translation
  // alone.
  SetTranslationMatrix(&root_bind, -1, 0, 0);
  ExpectMatrixNear(bones[0], root_bind, "root bone");
  // The tip's joint is at the origin: its skin matrix is the pose alone.
  ExpectMatrixNear(skin[1], turn, "tip skin");

  // A mask of 0 for the root: a pure translation by its offset, and the
  // tip follows it.
  const Matrix44 moved[2] = {turn, turn};
  model.SetPoseMatrices(moved);
  const uint8_t mask[2] = {0, 1};
  model.UpdateBones(mask);
  ExpectMatrixNear(bones[0], root_bind, "masked root");
  // The tip's own matrix is its pose with its offset of (1, 0, 0) added in the translation row.
  // Multiplying child by parent then adds the root's -1, which puts the joint back at x = 0.
  Matrix44 tip_local = turn, want;
  tip_local.r[3].x += 1.0f;
  MultiplyMatrices(&want, &tip_local, &root_bind);
  ExpectMatrixNear(bones[1], want, "tip after masked root");

  // The held bone keeps its bind translation; its posed matrix is kept
  // aside.
  model.SetPoseMatrices(pose);
  // Holding the tip replaces its matrix by the translation to its joint, -1 + 1 = 0, so the
  // quarter turn in the pose doesn't reach bones[1].
  model.SetHeldBone(1);
  model.UpdateBones(nullptr);
  SetTranslationMatrix(&tip_bind, 0, 0, 0);
  ExpectMatrixNear(bones[1], tip_bind, "held tip");
  Matrix44 held;
  // The matrix kept aside is the tip's own one, pose and offset, before the parent is applied.
  // That is why it matches tip_local, with x = 1, and not the composed matrix.
  model.GetHeldBoneMatrix(&held);
  ExpectMatrixNear(held, tip_local, "held matrix");

  // Marking adds 1000 to the parent and unmarking takes it off again.
  int parent = 0;
  const Float4 offset{2, 3, 4, 0};
  ASSERT_TRUE(model.SetBone(1, true, &offset));
  ASSERT_TRUE(model.GetBone(1, &parent, nullptr));
  EXPECT_EQ(parent, 1000);
  // A null offset leaves the stored one alone, so z is still 4 from the call before. The w reads
  // back as 1 although 0 was passed in.
  ASSERT_TRUE(model.SetBone(1, false, nullptr));
  Float4 got;
  ASSERT_TRUE(model.GetBone(1, &parent, &got));
  EXPECT_EQ(parent, 0);
  EXPECT_FLOAT_EQ(got.z, 4.0f);
  EXPECT_FLOAT_EQ(got.w, 1.0f);
  EXPECT_FALSE(model.GetBone(2, &parent, nullptr));

  // Binding joints by name: the tip takes the second joint's matrix.
  const uint32_t joints[2] = {0x12345678u, model.GetBones()[1].name_hash};
  model.BindPose(joints, 2, pose);
  EXPECT_EQ(model.GetBonePose(0), nullptr);
  EXPECT_EQ(model.GetBonePose(1), &pose[1]);
}

// The model instance's path: only marked bones take their override, and
// only while an override source is set; offsets and skin matrices compose
// on the left.
TEST_F(RmdTest, MarkedBonesTakeTheirOverridesDuringOneSkeletonBuild) {
  CRmd model;
  ASSERT_EQ(Build(&model, qv::test::SkinnedBoxPlan()), 0);
  Matrix44 lift;
  SetTranslationMatrix(&lift, 0, 2, 0);
  // The root gets the same lift as the tip, so an override applied to an unmarked bone would show
  // as a y of 2 on the root.
  const Matrix44 overrides[2] = {lift, lift};
  Matrix44 bones[2];
  model.SetBoneMatrixBuffer(bones);
  const int32_t tip[1] = {1};
  struct Case {
    const char* name;
    bool source;
    bool mark;
    const uint8_t* flags;
    float tip_y;
  };
  // One flag per bone: the root takes part, and the tip's 0 turns off its override even though it
  // is marked and a source is set.
  const uint8_t tip_off[2] = {1, 0};
  const Case cases[] = {
      {"marked, with a source", true, true, nullptr, 2.0f},
      {"not marked", true, false, nullptr, 0.0f},
      {"marked, no source", false, true, nullptr, 0.0f},
      {"marked, its flag 0", true, true, tip_off, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model.SetLocalOverrides(c.source ? overrides : nullptr);
    if (c.mark) model.MarkOverrideBones(tip, 1);
    EXPECT_EQ(model.IsOverrideMarked(1), c.mark);
    EXPECT_FALSE(model.IsOverrideMarked(0));
    model.BuildSkeleton(c.flags);
    // An empty list takes the marks off without naming the bones. It must follow BuildSkeleton,
    // which reads them, and it lets the next case start unmarked.
    model.UnmarkOverrideBones(nullptr, 0);
    EXPECT_FALSE(model.IsOverrideMarked(1));
    EXPECT_NEAR(bones[0].r[3].y, 0.0f, 1e-6f) << "the root is never marked";
    // The root's x of -1 and the tip's offset of 1 cancel, so the tip stays at x = 0 whether or
    // not it is lifted.
    EXPECT_NEAR(bones[1].r[3].x, 0.0f, 1e-6f);
    EXPECT_NEAR(bones[1].r[3].y, c.tip_y, 1e-6f);
  }
  // Bones outside the skeleton are skipped, not written.
  const int32_t bad[3] = {-1, 2, 1000};
  model.MarkOverrideBones(bad, 3);
  EXPECT_FALSE(model.IsOverrideMarked(-1));
  EXPECT_FALSE(model.IsOverrideMarked(2));

  Matrix44 offsets[2] = {Identity(), lift};
  const int32_t listed[3] = {1, 7, -3};
  // The last case left the tip at the origin, so the lift brings its y to 2. The indices 7 and -3
  // are passed over, and the root isn't listed.
  model.ApplyBoneOffsets(offsets, listed, 3);
  EXPECT_NEAR(bones[1].r[3].y, 2.0f, 1e-6f);
  Matrix44 skin[2];
  model.ComputeSkinMatrices(skin);
  ExpectMatrixNear(skin[1], bones[1], "tip skin: its joint is at the origin");
  Matrix44 one;
  EXPECT_TRUE(model.ComputeSkinMatrix(&one, lift, 0));
  EXPECT_NEAR(one.r[3].x, 1.0f, 1e-6f) << "the root's inverse bind undoes its offset of -1";
  EXPECT_FALSE(model.ComputeSkinMatrix(&one, lift, 2));
}

// Each fault leaves the block as it was, the model not built, and the
// next good model builds in the same object.
TEST_F(RmdTest, BadBlocksAreNotBuiltAndTheNextModelBuilds) {
  using Edit = std::function<void(std::vector<uint8_t>&, const RmdLayout&)>;
  // The edits copy bytes because a vector of bytes gives no promise that a 32-bit value can be
  // stored at the offset directly.
  auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); };
  auto put16 = [](std::vector<uint8_t>& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); };
  struct Case {
    const char* name;
    const char* why;  // what the check reports
    Edit edit;
  };
  // The offsets follow the block's records. A mesh takes 32 bytes, so l.meshes + 32 + 0x18 is the
  // second mesh's first word; a bone takes 24, so l.bones + 24 + 0x10 is the second bone's parent.
  // Setting that parent to 1 makes the bone its own parent, which breaks the rule that a parent
  // comes before its children.
  const Case cases[] = {
      {"wrong magic", "not rmd0", [&](auto& b, auto&) { b[3] = '1'; }},
      {"no vertices", "no vertices", [&](auto& b, auto&) { put32(b, 0x60, 0); }},
      {"vertices without attributes", "vertices without attributes",
       [&](auto& b, auto&) {
         // With no attribute bit set a vertex takes no bytes, so even this count asks for no
         // vertex data and a test of the data's extent can't catch it. It needs a check of its
         // own.
         put16(b, 0x06, 0x40);
         put32(b, 0x60, 0x7FFFFFFF);
       }},
      {"shorter than the header", "block shorter than the header", [&](auto& b, auto&) { b.resize(0x90); }},
      {"vertex data past the end", "vertex data outside the block",
       [&](auto& b, auto&) { put32(b, 0x64, static_cast<uint32_t>(b.size() - 16)); }},
      {"meshes past the end", "meshes outside the block or not aligned",
       [&](auto& b, auto&) { put32(b, 0x28, static_cast<uint32_t>(b.size())); }},
      {"mesh count too large", "meshes outside the block or not aligned",
       [&](auto& b, auto&) { put32(b, 0x2C, 0x10000000); }},
      {"materials past the end", "materials outside the block or not aligned",
       [&](auto& b, auto&) { put32(b, 0x48, static_cast<uint32_t>(b.size() - 100)); }},
      {"material number out of range", "material number out of range",
       [&](auto& b, auto& l) { put16(b, l.words, 0x2001); }},
      {"draw range number out of range", "draw range number out of range",
       [&](auto& b, auto& l) { put16(b, l.words + 4, 0x3007); }},
      {"palette number out of range", "palette number out of range",
       [&](auto& b, auto& l) { put16(b, l.words + 2, 0x4001); }},
      {"draw range past the indices", "draw range outside the indices",
       [&](auto& b, auto& l) { put32(b, l.ranges + 12, 40); }},
      {"index not below the vertex count", "index not below the vertex count",
       [&](auto& b, auto& l) { put16(b, l.indices + 6, 16); }},
      {"palette size above 32", "palette size above 32", [&](auto& b, auto&) { put16(b, 0x08, 33); }},
      {"negative palette count", "negative palette count",
       [&](auto& b, auto& l) { put32(b, l.palettes, 0xFFFFFFFFu); }},
      {"more commands than reserved", "more commands than reserved records",
       [&](auto& b, auto& l) { put16(b, l.meshes + 0x1C, 2); }},
      {"negative command count", "negative command count",
       [&](auto& b, auto& l) { put16(b, l.meshes + 0x1C, 0xFFFF); }},
      {"commands past their section", "command words run past their section",
       [&](auto& b, auto&) { put32(b, 0x34, 6); }},
      {"first word past the section", "command words run past their section",
       [&](auto& b, auto& l) { put32(b, l.meshes + 32 + 0x18, 100); }},
      {"binding count above 5", "binding count above 5", [&](auto& b, auto& l) { put32(b, l.materials, 6); }},
      {"binding stage 8", "binding stage 8 or more",
       [&](auto& b, auto& l) {
         // The count becomes 1 so that the binding behind it is in use and its stage is looked at.
         put32(b, l.materials, 1);
         put32(b, l.materials + 4, 8);
       }},
      {"bone parent not below itself", "bone parent not below its own index",
       [&](auto& b, auto& l) { put32(b, l.bones + 24 + 0x10, 1); }},
      {"root parent below -1", "bone parent not below its own index",
       [&](auto& b, auto& l) { put32(b, l.bones + 0x10, 0xFFFFFFFEu); }},
      {"fewer inverse binds than bones", "fewer inverse bind matrices than bones",
       [&](auto& b, auto&) { put32(b, 0x88, 1); }},
      {"bones past the end", "bones outside the block or not aligned",
       [&](auto& b, auto&) { put32(b, 0x90, 1000); }},
      {"command words inside the vertex data", "sections overlap",
       [&](auto& b, auto& l) { put32(b, 0x30, l.vertices); }},
      {"palettes over the indices", "sections overlap", [&](auto& b, auto& l) { put32(b, 0x40, l.indices); }},
      {"meshes not aligned", "meshes outside the block or not aligned",
       [&](auto& b, auto& l) { put32(b, 0x28, l.meshes + 2); }},
  };
  // One model goes through the whole table, so anything left behind by a refused block would spoil
  // a later case or the good build at the end.
  CRmd model;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RmdLayout layout;
    std::vector<uint8_t> block = qv::test::BuildRmd(qv::test::SkinnedBoxPlan(), &layout);
    c.edit(block, layout);
    const std::vector<uint8_t> before = block;
    const char* why = CheckRmdData(block.data(), block.size());
    // CheckRmdData returns null for a block it accepts. The word "built" stands in for null, so an
    // edit that goes unnoticed fails with a readable message.
    EXPECT_STREQ(why != nullptr ? why : "built", c.why);
    EXPECT_EQ(model.MakeFromMemory(block.data(), block.size(), 0, 1), -1);
    EXPECT_FALSE(model.IsLoaded());
    // A good build changes the block in place, so the checks have to finish before the first write
    // for a refused block to stay equal to its copy.
    EXPECT_EQ(block, before);
    EXPECT_EQ(model.MakeFromCopy(block.data(), block.size(), 0, 1), -1);
    EXPECT_FALSE(model.IsLoaded());
  }
  const std::vector<uint8_t> good = qv::test::BuildRmd(qv::test::SkinnedBoxPlan());
  EXPECT_EQ(model.MakeFromCopy(good.data(), good.size(), 0, 1), 0);
  EXPECT_TRUE(model.IsLoaded());
  EXPECT_EQ(model.GetMeshCount(), 2);
}

TEST_F(RmdTest, TexturesOverridesAndAutomaticScroll) {
  CTexture textures, others;
  ASSERT_GE(textures.Create(2, 2, "t", false, 0, 2, 0), 0);
  ASSERT_GE(others.Create(2, 2, "o", false, 0, 1, 0), 0);
  CRmd model;
  ASSERT_EQ(Build(&model, qv::test::TexturedQuadPlan()), 0);
  // The result is the number of records in the texture set. Record 0 goes to stage 0 of the
  // material; the quad binds nothing at stage 1.
  EXPECT_EQ(model.SetTextures(&textures), 2);
  EXPECT_EQ(model.FindStageTexture(0, 0), textures.GetTexture(0));
  EXPECT_EQ(model.FindStageTexture(0, 1), nullptr);
  const Float4 white{1, 1, 1, 1};
  SetModelColour(&white);

  auto bound = [&] { return device_->BoundTexture(0); };
  // The override is used by the draw in place of the texture set above without replacing it, so
  // clearing the overrides brings the first texture back.
  model.SetOverrideTexture(0, &others, 0);
  model.SetOverrideTexture(0, &others, 1);  // no record 1: ignored
  ASSERT_EQ(model.DrawMesh(0), 1);
  EXPECT_EQ(bound(), GetD3DTexture(others.GetTexture(0)));
  model.ClearOverrideTextures();
  ASSERT_EQ(model.DrawMesh(0), 1);
  EXPECT_EQ(bound(), GetD3DTexture(textures.GetTexture(0)));

  // u = 255 starts at phase 1.0 with a period of 1.0: the first step
  // wraps to 1/300.
  model.SetTextureScroll(0, 0, 255, 0);
  model.Advance();
  ASSERT_EQ(model.DrawMesh(0), 1);
  EXPECT_NEAR(GetSceneParams().uv_scale[0].z, 1.0f / 300.0f, 1e-5f);
  EXPECT_FLOAT_EQ(GetSceneParams().uv_scale[0].x, 1.0f);
  // While frozen, Advance leaves the phase alone, so the offset stays at 1/300 instead of moving
  // to 2/300.
  model.SetScrollFrozen(true);
  model.Advance();
  ASSERT_EQ(model.DrawMesh(0), 1);
  EXPECT_NEAR(GetSceneParams().uv_scale[0].z, 1.0f / 300.0f, 1e-5f);
  // Stopping clears both the switch and the speed, so no old speed is left in the binding.
  model.StopTextureScroll(0, 0);
  EXPECT_EQ(model.GetMaterial(0)->bindings[0].scroll_on, 0);
  EXPECT_EQ(model.GetMaterial(0)->bindings[0].scroll_u, 0);
}

TEST_F(RmdTest, DrawLoopsCullSkipAndReportShortage) {
  RmdPlan plan = qv::test::TexturedQuadPlan();
  plan.meshes[0].flags = 1;                         // culled clockwise
  plan.meshes[0].words = {0x3000, 0x2000, 0x3000};  // a draw before any material
  plan.materials[0].alpha = 0.0f;
  CRmd model;
  ASSERT_EQ(Build(&model, plan), 0);
  // Mesh 0 reports the mode from its flags. Index 1 is past the meshes and gets 3.
  EXPECT_EQ(model.GetMeshCull(0), 1);
  EXPECT_EQ(model.GetMeshCull(1), 3);
  const Float4 white{1, 1, 1, 1};
  SetModelColour(&white);

  // The plain path draws the clear material once (the first range has no
  // material yet); with the override every mesh is two-sided.
  model.SetCullOverride(0);
  device_->ResetCallCounts();
  ASSERT_EQ(model.BeginDraw(), 1);
  ASSERT_EQ(model.DrawMesh(0), 1);
  // Of the two draw words the second alone reaches the device. The material's opacity of 0 doesn't
  // stop it on this path, unlike the instance path below.
  EXPECT_EQ(Calls(DeviceOp::kDrawIndexedPrimitive), 1u);
  EXPECT_EQ(State(qv::gfx::RenderState::kCullMode), qv::gfx::kCullNone);
  EXPECT_EQ(device_->LastDraw().primitive_count, 2u);
  EXPECT_EQ(device_->LastDraw().vertex_count, 4u);

  // The instance path keeps the mesh's own cull mode and skips a material
  // of opacity 0.
  device_->ResetCallCounts();
  // Skipping a clear material isn't a failure: the call returns 1 with no draw sent, but the
  // mesh's cull mode has been set.
  EXPECT_EQ(model.DrawMeshForInstance(0), 1);
  EXPECT_EQ(Calls(DeviceOp::kDrawIndexedPrimitive), 0u);
  EXPECT_EQ(State(qv::gfx::RenderState::kCullMode), qv::gfx::kCullClockwise);
  // The change goes straight into the built material and needs no rebuild. The model colour's
  // opacity then becomes 1 x 0.5 = 0.5.
  model.GetMaterial(0)->alpha = 0.5f;
  EXPECT_EQ(model.DrawMeshForInstance(0), 1);
  EXPECT_EQ(Calls(DeviceOp::kDrawIndexedPrimitive), 1u);
  Float4 colour;
  GetModelColour(&colour);
  EXPECT_FLOAT_EQ(colour.w, 0.5f);

  // A clear model colour draws nothing; a mesh out of range fails.
  const Float4 clear{1, 1, 1, 0};
  SetModelColour(&clear);
  EXPECT_EQ(model.DrawMesh(0), -1);
  EXPECT_EQ(model.DrawMesh(1), -1);
  // The colour goes back to white, or the draw below would return -1 before it reached the
  // injected result.
  SetModelColour(&white);

  // A draw refused for want of video memory sets status bit 0.
  ClearRenderErrorFlags();
  device_->InjectDrawResult(qv::gfx::GfxResult::kOutOfVideoMemory);
  // DrawMesh still returns 1 when the device refuses the draw, so a caller learns of the shortage
  // from the status bit and not from the result.
  ASSERT_EQ(model.DrawMesh(0), 1);
  EXPECT_TRUE(GetRenderErrorBit(0));
  device_->InjectDrawResult(qv::gfx::GfxResult::kOk);
  EXPECT_EQ(model.EndDraw(), 1);
}

TEST_F(RmdTest, LoadStepsAFileAndRefusesASecondLoad) {
  qv::test::TempFolder folder;
  const std::string path = folder / "quad.rmd";
  ASSERT_TRUE(qv::test::WriteBytes(path, qv::test::BuildRmd(qv::test::TexturedQuadPlan())));
  CRmd model;
  int r = 0;
  // The read runs on the job pool: polled once a frame until built.
  qv::test::WaitUntil([&] { return (r = model.Load(path.c_str(), 1)) != 0 || model.IsLoaded(); });
  ASSERT_EQ(r, 0);
  ASSERT_TRUE(model.IsLoaded());
  EXPECT_EQ(model.GetLoadState(), CRmd::kLoadBuilt);
  EXPECT_EQ(model.Load(path.c_str(), 1), -1);
  EXPECT_TRUE(model.IsLoaded());

  CRmd missing;
  // A file that isn't there fails on the first call and leaves the state idle, so there is nothing
  // to poll.
  EXPECT_EQ(missing.Load((folder / "none.rmd").c_str(), 1), -1);
  EXPECT_EQ(missing.GetLoadState(), CRmd::kLoadIdle);
  // A file that fails the checks is released.
  const std::string bad = folder / "bad.rmd";
  std::vector<uint8_t> bytes = qv::test::BuildRmd(qv::test::TexturedQuadPlan());
  bytes[0] = 'x';
  ASSERT_TRUE(qv::test::WriteBytes(bad, bytes));
  CRmd refused;
  r = 0;
  // This file can't become a built model, so the wait looks at the result alone. The read itself
  // succeeds, and -1 comes once the checks see the changed first byte.
  qv::test::WaitUntil([&] { return (r = refused.Load(bad.c_str(), 1)) != 0; });
  EXPECT_EQ(r, -1);
  EXPECT_FALSE(refused.IsLoaded());
}

}  // namespace

namespace {

TEST_F(RmdTest, ModeOnePicksSimpleShadersAndResetsRebuildBuffers) {
  CRmd model;
  // The mode is set before the build because the shader is chosen while the material's command
  // record is made.
  model.Init(1);
  ASSERT_EQ(Build(&model, qv::test::TexturedQuadPlan()), 0);
  const ShapeCommand& material = model.GetMeshState(0)->first[0];
  ASSERT_NE(material.main, nullptr);
  // The shader id is read from the key's low 16 bits shifted right by 7.
  EXPECT_EQ((material.main->key & 0xFFFF) >> 7, 79u);  // id 7 -> 79
  EXPECT_EQ(material.attribute_flags, 0x1u | 0x2u | 0x4u);

  // Around a device reset the buffers go and come back from the kept data.
  const Float4 white{1, 1, 1, 1};
  SetModelColour(&white);
  ASSERT_EQ(model.ReleaseDeviceResources(), 0);
  EXPECT_EQ(model.GetVertexBuffer(), nullptr);
  device_->ResetCallCounts();
  // Without its buffers the model still returns 1 from DrawMesh and simply sends no draw, so a
  // frame drawn during a reset doesn't fail.
  ASSERT_EQ(model.DrawMesh(0), 1);
  EXPECT_EQ(Calls(DeviceOp::kDrawIndexedPrimitive), 0u);
  ASSERT_EQ(model.RestoreDeviceResources(), 0);
  ASSERT_NE(model.GetVertexBuffer(), nullptr);
  ASSERT_EQ(model.DrawMesh(0), 1);
  EXPECT_EQ(Calls(DeviceOp::kDrawIndexedPrimitive), 1u);

  // More than one instance matrix: the draw takes the identity as its
  // world and leaves the stream to the instancing caller.
  CRmd instanced;
  ASSERT_EQ(Build(&instanced, qv::test::TexturedQuadPlan(), 2), 0);
  Matrix44 worlds[3];
  for (int i = 0; i < 3; ++i) SetTranslationMatrix(&worlds[i], 5.0f * i, 0, 0);
  instanced.SetWorldMatrices(worlds, 3);  // above the capacity: ignored
  EXPECT_EQ(instanced.GetMatrixCount(), 1);
  // Starting at worlds + 1 gives the translations 5 and 10, so reading 10 for the second matrix
  // shows that the refused call above left nothing behind.
  instanced.SetWorldMatrices(worlds + 1, 2);
  EXPECT_EQ(instanced.GetMatrixCount(), 2);
  Matrix44 second;
  instanced.GetWorldMatrix(&second, 1);
  EXPECT_FLOAT_EQ(second.r[3].x, 10.0f);
  device_->ResetCallCounts();
  ASSERT_EQ(instanced.DrawMesh(0), 1);
  EXPECT_EQ(Calls(DeviceOp::kSetStreamSource), 0u);
  ExpectMatrixNear(GetSceneParams().world, Identity(), "instanced world");

  CRmd empty;
  // A model that was never built returns -1 from these calls, while a built one returns 0 or 1.
  EXPECT_EQ(empty.ReleaseDeviceResources(), -1);
  EXPECT_EQ(empty.RestoreDeviceResources(), -1);
  EXPECT_EQ(empty.BeginDraw(), -1);
}

TEST_F(RmdTest, MeshMinusOneTestsTheWholeModelBox) {
  RmdPlan plan = qv::test::TexturedQuadPlan();
  // Only the mesh's box is moved, to x = 100..101. The model's box stays around the origin, where
  // the camera looks, so the two tests below must disagree.
  plan.meshes[0].box_min[0] = 100.0f;  // the mesh box lies far to the side
  plan.meshes[0].box_max[0] = 101.0f;
  CRmd model;
  ASSERT_EQ(Build(&model, plan), 0);
  CCamera camera;
  const Float4 eye{0, 0, 10, 1}, target{0, 0, 0, 1}, up{0, 1, 0, 0};
  camera.SetEye(&eye);
  camera.SetTarget(&target);
  camera.SetUp(&up);
  camera.Update();
  const Matrix44 world = Identity();
  EXPECT_TRUE(model.IsMeshInView(-1, &camera, &world, nullptr));
  EXPECT_FALSE(model.IsMeshInView(0, &camera, &world, nullptr));
  EXPECT_TRUE(model.IsMeshInView(1, &camera, &world, nullptr));  // past the meshes
  // Without a world matrix the box can't be placed, and the answer is false even for the model
  // that was in view above.
  EXPECT_FALSE(model.IsMeshInView(-1, &camera, nullptr, nullptr));

  // Mode 2 culls per mesh on the instance path with the cull camera.
  model.Release();
  model.Init(2);
  ASSERT_EQ(Build(&model, plan), 0);
  model.SetCullCamera(&camera);
  model.SetWorldMatrices(&world, 1);
  // The whole model's box is in view while its one mesh isn't, so a caller that tests the model
  // alone would still go on to the mesh.
  EXPECT_TRUE(model.IsVisible());
  EXPECT_FALSE(model.IsMeshVisible(0));
  const Float4 white{1, 1, 1, 1};
  SetModelColour(&white);
  // A mesh out of view gives -1, whereas a mesh whose material is clear gives 1.
  EXPECT_EQ(model.DrawMeshForInstance(0), -1);
}

}  // namespace
