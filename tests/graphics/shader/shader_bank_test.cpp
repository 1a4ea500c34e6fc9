// The shader bank built from packages made by the tests, on the null
// device: the variant table and its keys, variant lookups, declaration
// matching, binding a variant, and packages whose descriptors name
// programs they do not hold.
#include "graphics/shader/shader_bank.h"

#include <gtest/gtest.h>

#include <set>

#include "graphics/null_renderer.h"
#include "graphics/render_state.h"

using qv::gfx::DeviceOp;
using qv::gfx::RenderState;
using qv::test::ShaderDescRecord;
using qv::test::ShaderPackagePlan;

namespace {

using ShaderBankTest = NullRendererTest;

// Fills pass 0 alone and leaves pass 1 as ShaderDescRecord initialises it. Tests that want a
// second pass must write it after this call, because assigning the result replaces the whole
// descriptor. A negative index means that the pass has no such program.
ShaderDescRecord Pass0(int16_t vertex, int16_t skinned, int16_t pixel) {
  ShaderDescRecord d;
  d.vertex[0] = vertex;
  d.vertex_skinned[0] = skinned;
  d.pixel[0] = pixel;
  return d;
}

// The offset comes last here but second in VertexElementDesc, so that most elements can leave it
// out. The leading 0 is the same for every element these tests make.
constexpr VertexElementDesc Element(uint32_t type, int16_t count, uint32_t usage, uint16_t index = 0,
                                    uint16_t offset = 0) {
  return VertexElementDesc{0, offset, type, count, usage, index};
}

const VertexElementDesc kPosition = Element(kVertexFloat, 3, kUsagePosition);
// Offset 12 places the colour straight after the three 4-byte floats of kPosition. The elements
// further down keep offset 0 and would overlap in a real buffer, which does no harm as the lists
// serve only for lookups.
const VertexElementDesc kColourFloats = Element(kVertexFloat, 4, kUsageColour, 0, 12);
const VertexElementDesc kColourBytes = Element(kVertexUByteNorm, 4, kUsageColour, 0, 12);
const VertexElementDesc kPackedColour = Element(kVertexColour, 4, kUsageColour, 0, 12);
const VertexElementDesc kUv = Element(kVertexHalf, 2, kUsageTexCoord);
const VertexElementDesc kNormal = Element(kVertexUByteNorm, 4, kUsageNormal);
const VertexElementDesc kWeights = Element(kVertexUByteNorm, 4, kUsageBlendWeight);
const VertexElementDesc kIndices = Element(kVertexUByte, 4, kUsageBlendIndices);

// Every id with pass 0 over vertex pair 0 and 2 (skinned) and pixel 0.
ShaderPackagePlan EveryIdDrawable() {
  // The arguments are the number of vertex programs, of pixel programs and of shader ids. A
  // descriptor names the plain vertex program and the coloured one is the next index, so bases 0
  // and 2 use exactly programs 0 to 3, and each id gets four table entries.
  ShaderPackagePlan plan = qv::test::PlainShaderPackage(4, 1, 110);
  for (auto& d : plan.descs) d = Pass0(0, 2, 0);
  return plan;
}

}  // namespace

TEST_F(ShaderBankTest, KeyIsLayoutBitsThenIdThenVariant) {
  EXPECT_EQ(MakeShaderVariantKey(0, 0, 1), 0x00000001u);
  EXPECT_EQ(MakeShaderVariantKey(kLayoutColour, 73, 1), 0x00022481u);
  EXPECT_EQ(MakeShaderVariantKey(kLayoutColour | kLayoutSkinned, 109, 1), 0x00033681u);

  Load(EveryIdDrawable());
  struct Case {
    std::vector<VertexElementDesc> elements;
    uint32_t layout;
  };
  // Weights or indices alone are enough to make a list skinned, and a colour counts whether it is
  // stored as floats or as bytes. The layout depends on which usages are present, not on the order
  // or number of the elements.
  const Case cases[] = {
      {{kPosition, kUv}, 0},
      {{kPosition, kNormal, kUv}, 0},  // normals do not count
      {{kPosition, kColourFloats}, kLayoutColour},
      {{kPosition, kWeights, kNormal}, kLayoutSkinned},
      {{kPosition, kIndices}, kLayoutSkinned},
      {{kPosition, kWeights, kIndices, kColourBytes, kUv}, kLayoutColour | kLayoutSkinned},
  };
  for (const Case& c : cases) {
    const ShaderVariantEntry* e =
        FindShaderVariant(42, c.elements.data(), static_cast<int>(c.elements.size()), 1);
    ASSERT_NE(e, nullptr) << c.layout;
    EXPECT_EQ(e->key, MakeShaderVariantKey(c.layout, 42, 1));
  }
}

TEST_F(ShaderBankTest, OnlyVariantNumberOneFindsAnything) {
  Load(EveryIdDrawable());
  const VertexElementDesc list[] = {kPosition, kColourFloats};
  EXPECT_NE(FindShaderVariant(7, list, 2, 1), nullptr);
  // 127 is the largest variant that fits in the seven bits below the id, so these numbers cover
  // both ends of the field as well as the neighbours of 1.
  for (int variant : {0, 2, 3, 127}) EXPECT_EQ(FindShaderVariant(7, list, 2, variant), nullptr) << variant;
}

TEST_F(ShaderBankTest, ControlReportsItsIdsOnlyOnceTheBankIsBuilt) {
  CShaderInCtrl* control = GetCurrentShaderControl();
  ASSERT_EQ(control, &GetGameShaderControl());
  ShaderPackagePlan plan = EveryIdDrawable();
  // Two ids share one key on purpose: the lookup below has to return the lower one, 3, and not 9.
  plan.descs[3].key = qv::test::ShaderKey("RIM1");
  plan.descs[9].key = qv::test::ShaderKey("RIM1");
  package_ = qv::test::BuildShaderPackage(plan);
  // Handing over the package does not build anything. Until ReloadShaders runs, the control counts
  // no ids and a key that is in the package is still not found.
  SetShaderPackage(package_.data(), package_.size());
  EXPECT_EQ(control->GetShaderCount(), 0);
  EXPECT_EQ(FindShaderIdByKey(qv::test::ShaderKey("RIM1")), -1);
  ReloadShaders();
  EXPECT_TRUE(IsShaderBankLoaded());
  EXPECT_EQ(control->GetShaderCount(), 110);
  EXPECT_EQ(FindShaderIdByKey(qv::test::ShaderKey("RIM1")), 3);
  EXPECT_EQ(FindShaderIdByKey(qv::test::ShaderKey("NONE")), -1);
  CDynamicShaderBankBase::ReleaseShaders();
  EXPECT_EQ(control->GetShaderCount(), 0);
}

// Each build of the bank starts the sprites at kind 0, whatever blend mode
// was set before it.
TEST_F(ShaderBankTest, BuildingTheBankStartsTheSpritesAtKindZero) {
  SetBlendMode(5);
  // Proves that the kind really was non-zero before the build; otherwise the final check could
  // pass without the build having reset anything.
  ASSERT_EQ(GetSpriteKind(), 5);
  Load(EveryIdDrawable());
  EXPECT_EQ(GetSpriteKind(), 0);
}

TEST_F(ShaderBankTest, TableHoldsTheUsableCombinationsInOrder) {
  // Six vertex programs, two pixel programs and 110 ids. Only ids 0, 1, 2 and 109 are filled in;
  // the untouched descriptors must add no entries, so the table holds 2 + 4 + 0 + 2 = 8.
  ShaderPackagePlan plan = qv::test::PlainShaderPackage(6, 2, 110);
  plan.descs[0] = Pass0(0, -1, 0);  // unskinned only
  plan.descs[1].vertex[1] = 2;      // pass 1 only, both layouts
  plan.descs[1].vertex_skinned[1] = 4;
  plan.descs[1].pixel[1] = 1;
  plan.descs[2] = Pass0(2, 2, -1);  // no pixel program: no pass
  plan.descs[109] = Pass0(-1, 4, 1);
  // One flag word per pixel program. Entries drawn with program 0 must end up with flag_code 3,
  // and those with program 1 with -1.
  plan.pixel_flags = {0xE, 0x1};
  Load(plan);

  struct Want {
    int id, skinned, coloured, pass, vertex, pixel, flag_code;
  };
  // Ids ascend, and within an id the unskinned entries come before the skinned ones and plain
  // before coloured. This is not ascending key order: the coloured entry of id 0 has key 0x20001
  // and stands before the plain entry of id 1, key 0x81.
  const Want want[] = {
      {0, 0, 0, 0, 0, 0, 3},  {0, 0, 1, 0, 1, 0, 3},  {1, 0, 0, 1, 2, 1, -1},   {1, 0, 1, 1, 3, 1, -1},
      {1, 1, 0, 1, 4, 1, -1}, {1, 1, 1, 1, 5, 1, -1}, {109, 1, 0, 0, 4, 1, -1}, {109, 1, 1, 0, 5, 1, -1},
  };
  ASSERT_EQ(CDynamicShaderBankBase::GetVariantCount(), static_cast<int>(std::size(want)));
  for (int i = 0; i < CDynamicShaderBankBase::GetVariantCount(); ++i) {
    const Want& w = want[i];
    const ShaderVariantEntry* e = CDynamicShaderBankBase::GetVariant(i);
    const uint32_t layout = (w.coloured ? kLayoutColour : 0) | (w.skinned ? kLayoutSkinned : 0);
    EXPECT_EQ(e->key, MakeShaderVariantKey(layout, w.id, 1)) << i;
    EXPECT_EQ(e->pass[w.pass].vertex, CDynamicShaderBankBase::GetVertexShader(w.vertex)) << i;
    EXPECT_EQ(e->pass[w.pass].pixel, CDynamicShaderBankBase::GetPixelShader(w.pixel)) << i;
    // Each row uses a single pass, so 1 - w.pass is the other one, which must stay empty.
    EXPECT_EQ(e->pass[1 - w.pass].vertex, nullptr) << i;
    EXPECT_EQ(e->flag_code, w.flag_code) << i;
  }
}

// Descriptors come from the package: an index outside the programs it holds
// makes that pass invalid instead of reaching past the bank's arrays.
TEST_F(ShaderBankTest, IndicesOutsideThePackagesProgramsInvalidateTheirPass) {
  ShaderPackagePlan plan = qv::test::PlainShaderPackage(4, 2, 110);
  // Only the coloured layout fails here, so id 0 keeps its plain entry. Validity is decided for
  // each layout and pass, not for the descriptor as a whole.
  plan.descs[0] = Pass0(3, -1, 0);  // vertex 3 exists, its coloured twin 4 does not
  plan.descs[1] = Pass0(0, -1, 2);  // pixel 2 does not exist
  plan.descs[1].vertex[1] = 0;      // pass 1 is fine
  plan.descs[1].pixel[1] = 1;
  // The pixel index is valid, so the vertex indices alone rule this id out. 32767 is the largest
  // value the field holds, and -7 checks that negative numbers other than -1 are refused too.
  plan.descs[2] = Pass0(-7, 32767, 1);
  plan.descs[3] = Pass0(0, 0, -2);
  Load(plan);

  // Collects the six programs the package really holds; the bounds 4 and 2 repeat the counts given
  // to PlainShaderPackage. A pointer from beyond either array would not be in the set.
  std::set<const void*> programs;
  for (int i = 0; i < 4; ++i) programs.insert(CDynamicShaderBankBase::GetVertexShader(i));
  for (int i = 0; i < 2; ++i) programs.insert(CDynamicShaderBankBase::GetPixelShader(i));
  std::vector<uint32_t> keys;
  for (int i = 0; i < CDynamicShaderBankBase::GetVariantCount(); ++i) {
    const ShaderVariantEntry* e = CDynamicShaderBankBase::GetVariant(i);
    keys.push_back(e->key);
    for (const auto& pass : e->pass) {
      // An invalid pass is left with a null vertex program, which is how it is told apart from a
      // usable one.
      if (pass.vertex == nullptr) continue;
      EXPECT_TRUE(programs.count(pass.vertex)) << i;
      EXPECT_TRUE(programs.count(pass.pixel)) << i;
    }
  }
  // In numbers the keys are 0x1, 0x81 and 0x20081. Ids 2 and 3 leave no entry at all.
  EXPECT_EQ(keys, (std::vector<uint32_t>{MakeShaderVariantKey(0, 0, 1), MakeShaderVariantKey(0, 1, 1),
                                         MakeShaderVariantKey(kLayoutColour, 1, 1)}));
  // The entry of id 1 keeps only its second pass.
  const VertexElementDesc list[] = {kPosition};
  const ShaderVariantEntry* e = FindShaderVariant(1, list, 1, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->pass[0].vertex, nullptr);
  EXPECT_EQ(e->pass[1].pixel, CDynamicShaderBankBase::GetPixelShader(1));
}

TEST_F(ShaderBankTest, ReleasingAfterRefusedProgramsReleasesTheOthers) {
  ShaderPackagePlan plan = EveryIdDrawable();
  plan.vertex_programs[1] = "";  // the device refuses an empty program
  // The flags grow together with the programs, so that each pixel program keeps its own flag word.
  plan.pixel_programs.push_back("");
  plan.pixel_flags.push_back(0);
  Load(plan);
  // The refused program counts as a call as well: one refusal does not stop the creation of the
  // programs after it.
  EXPECT_EQ(Calls(DeviceOp::kCreateVertexShader), 4u);
  EXPECT_NE(CDynamicShaderBankBase::GetVertexShader(0), nullptr);
  EXPECT_EQ(CDynamicShaderBankBase::GetVertexShader(1), nullptr);
  EXPECT_EQ(CDynamicShaderBankBase::GetPixelShader(1), nullptr);

  // The coloured entry names the refused program and binds nothing.
  const VertexElementDesc coloured[] = {kPosition, kColourFloats};
  // Id 0 starts at vertex program 0, so its coloured layout uses program 1, the refused one. The
  // entry still exists because index 1 is in range. The missing program shows only when the entry
  // is applied, so callers must check the result.
  ShaderVariantEntry* e = FindShaderVariant(0, coloured, 2, 1);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(ApplyShaderVariant(e, -1));

  EXPECT_EQ(CDynamicShaderBankBase::ReleaseShaders(), 0);
  EXPECT_FALSE(IsShaderBankLoaded());
  EXPECT_EQ(CDynamicShaderBankBase::GetVariantCount(), 0);
  EXPECT_EQ(FindShaderVariant(0, coloured, 2, 1), nullptr);
  EXPECT_EQ(CDynamicShaderBankBase::ReleaseShaders(), 0);  // nothing left to release
}

TEST_F(ShaderBankTest, DeclarationsMatchByStreamTypeUsageAndIndex) {
  struct Case {
    std::vector<VertexElementDesc> elements;
    int declaration;
  };
  // The expected numbers are positions in the bank's declaration table, and -1 means no match. The
  // elements must agree in order and in number. This lookup is stricter than the variant lookup: a
  // lone position finds a variant but has no declaration.
  const Case cases[] = {
      {{kPosition, kColourFloats}, 0},
      {{kPosition, kPackedColour}, -1},  // a packed colour is not four normalised bytes
      {{kPosition, kColourBytes}, 11},
      {{Element(kVertexFloat, 3, kUsagePosition, 0, 40), kColourBytes}, 11},  // offsets are not compared
      {{kPosition, kUv}, 17},
      {{kPosition, kWeights, kIndices, kNormal, kColourBytes, kUv}, 8},
      {{kPosition, kWeights, kIndices, kNormal, kUv, Element(kVertexHalf, 2, kUsageTexCoord, 1)}, 14},
      {{kPosition, Element(kVertexHalf, 2, kUsageTexCoord, 1)}, -1},
      {{kPosition, Element(kVertexFloat, 5, kUsageColour)}, -1},
      {{kPosition, Element(kVertexFloat, 4, 12)}, -1},
      {{kPosition}, -1},
      {{kColourFloats, kPosition}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindVertexDeclaration(c.elements.data(), static_cast<int>(c.elements.size())), c.declaration)
        << c.declaration << " / " << c.elements.size();
  }
}

TEST_F(ShaderBankTest, BindingAVariantSetsDeclarationPresetAndPrograms) {
  ShaderPackagePlan plan = EveryIdDrawable();
  plan.descs[5].vertex[1] = 0;  // id 5 has a second pass over the other pixel program
  plan.descs[5].pixel[1] = 1;
  plan.pixel_programs.push_back("ps1");
  plan.pixel_flags.push_back(0);
  Load(plan);
  const VertexElementDesc list[] = {kPosition, kColourFloats};
  // The list has a colour, so pass 0 of this entry uses vertex program 1 with pixel program 0, and
  // pass 1 uses vertex program 1 with pixel program 1.
  ShaderVariantEntry* e = FindShaderVariant(5, list, 2, 1);
  ASSERT_NE(e, nullptr);

  const uint64_t declarations = Calls(DeviceOp::kSetVertexDeclaration);
  EXPECT_FALSE(ApplyShaderVariant(nullptr, 0));  // the declaration is bound all the same
  EXPECT_EQ(device_->BoundDeclaration(), GetVertexDeclaration(0));
  EXPECT_TRUE(ApplyShaderVariant(e, 0));
  EXPECT_TRUE(ApplyShaderVariant(e, -1));
  // Three calls cause one device call: the first binds declaration 0, the second finds it bound
  // already, and -1 leaves the current one alone.
  EXPECT_EQ(Calls(DeviceOp::kSetVertexDeclaration), declarations + 1);
  EXPECT_EQ(device_->BoundDeclaration(), GetVertexDeclaration(0));
  EXPECT_EQ(device_->BoundVertexShader(), e->pass[0].vertex);
  EXPECT_EQ(device_->BoundPixelShader(), e->pass[0].pixel);
  // The pass is shared state read by ApplyShaderVariant, not an argument. It goes back to 0
  // afterwards so that the cases below run over pass 0.
  SetShaderPass(1);
  EXPECT_TRUE(ApplyShaderVariant(e, 2));
  EXPECT_EQ(device_->BoundPixelShader(), CDynamicShaderBankBase::GetPixelShader(1));
  EXPECT_EQ(device_->BoundDeclaration(), GetVertexDeclaration(2));
  SetShaderPass(0);

  // The shader kind picks the preset, in the bank the flag selects; a kind
  // outside 0..4 keeps the last one.
  struct Case {
    int kind, bank;
    uint32_t blend_op, dest, alpha_source;
  };
  // The order matters. Kind 7 relies on kind 2 having been applied just before it, and kind 4
  // comes last because the colour write mask checked after the loop is the one it leaves behind.
  const Case cases[] = {
      {2, 0, qv::gfx::kBlendOpRevSubtract, qv::gfx::kBlendOne, qv::gfx::kBlendOne},
      {7, 1, qv::gfx::kBlendOpRevSubtract, qv::gfx::kBlendOne, qv::gfx::kBlendOne},
      {1, 1, qv::gfx::kBlendOpAdd, qv::gfx::kBlendOne, qv::gfx::kBlendSrcAlpha},
      {0, 1, qv::gfx::kBlendOpAdd, qv::gfx::kBlendInvSrcAlpha, qv::gfx::kBlendSrcAlpha},
      {4, 0, qv::gfx::kBlendOpAdd, qv::gfx::kBlendZero, qv::gfx::kBlendZero},
  };
  for (const Case& c : cases) {
    SetShaderKind(c.kind);
    SetBlendPresetBank(c.bank);
    ApplyShaderVariant(e, -1);
    EXPECT_EQ(State(RenderState::kBlendOp), c.blend_op) << c.kind;
    EXPECT_EQ(State(RenderState::kDestBlend), c.dest) << c.kind;
    EXPECT_EQ(State(RenderState::kSrcBlendAlpha), c.alpha_source) << c.kind;
  }
  EXPECT_EQ(State(RenderState::kColorWriteEnable), 7u);  // opaque composite of bank 0

  // The alpha test is on while the reference is above zero.
  SetAlphaTestRef(0.25f);
  ApplyShaderVariant(e, -1);
  EXPECT_EQ(e->alpha_test, 1);
  EXPECT_EQ(State(RenderState::kAlphaTestEnable), 1u);
  ResetAlphaTest();
  ApplyShaderVariant(e, -1);
  EXPECT_EQ(e->alpha_test, 0);
}
