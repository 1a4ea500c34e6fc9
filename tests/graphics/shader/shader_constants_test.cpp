// Shader constants and the game's shader control on the null device: what
// the uploads put into the register files, the character lights, the
// per-draw set-ups and the shader package read from the data folder.
#include "graphics/shader/shader_constants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

#include "graphics/camera.h"
#include "graphics/device/shader_package.h"
#include "graphics/model/rmd_material.h"
#include "graphics/null_renderer.h"
#include "graphics/render_state.h"
#include "graphics/scene_setters.h"
#include "graphics/shader/game_shader.h"
#include "graphics/texture/texture_binding.h"
#include "support/math_checks.h"
#include "support/temp_folder.h"
#include "system/files/app_paths.h"

using qv::gfx::DeviceOp;
using qv::gfx::RenderState;

namespace {

// A value that no upload here produces, so a register that still holds it was not written. A float
// holds it exactly, which lets the tests compare with EXPECT_EQ.
constexpr float kSentinel = -12345.0f;
const float kSentinels[4] = {kSentinel, kSentinel, kSentinel, kSentinel};

// Registers of the game's tables.
constexpr uint32_t kRegBone = 16, kRegWorld = 0, kRegLocal = 4, kRegWvp = 8, kRegColorScale = 167,
                   kRegParam = 173, kRegHairHiLight = 186;
// These four are pixel registers and are read through P(), while the group above holds vertex
// registers, read through V(). The two register files are separate, so a number means nothing
// without its stage.
constexpr uint32_t kRegScreenSize = 174, kRegAlphaRef = 176, kRegCharLight = 181, kRegOutlineCol = 165;

class ShaderConstantsTest : public NullRendererTest {
 protected:
  void SetUp() override {
    // The base class goes first, since the device and Load() that the rest relies on come from it.
    NullRendererTest::SetUp();
    qv::test::ShaderPackagePlan plan = qv::test::ModelShaderPackage(1);
    // Gives ids 0 to 7 the set-up of the same number, so a test can pass a set-up number as shader
    // id. The kind is id % 5, which stays within 0 to 4: id 6 gets kind 1.
    for (int setup = 0; setup <= 7; ++setup) {
      plan.descs[static_cast<size_t>(setup)].setup = static_cast<int16_t>(setup);
      plan.descs[static_cast<size_t>(setup)].kind = static_cast<int16_t>(setup % 5);
    }
    Load(plan);
    const VertexElementDesc position{0, 0, kVertexFloat, 3, kUsagePosition, 0};
    entry_ = FindShaderVariant(0, &position, 1, 1);
    // A fatal failure in SetUp makes the framework skip the test body, so the tests can use entry_
    // without checking it.
    ASSERT_NE(entry_, nullptr);
  }

  // Returns a copy, so a value read after one upload can be compared with the same register after
  // the next.
  Float4 V(uint32_t reg) const {
    const float* f = device_->VertexConstant(reg);
    return {f[0], f[1], f[2], f[3]};
  }
  Float4 P(uint32_t reg) const {
    const float* f = device_->PixelConstant(reg);
    return {f[0], f[1], f[2], f[3]};
  }
  // Writes to the device directly, past the upload code under test, to plant the sentinel in one
  // register.
  void MarkVertex(uint32_t reg) { device_->SetVertexShaderConstantF(reg, kSentinels, 1); }
  void MarkPixel(uint32_t reg) { device_->SetPixelShaderConstantF(reg, kSentinels, 1); }

  ShaderVariantEntry* entry_ = nullptr;
};

// The tolerance is absolute and applies to each component. A NaN fails every comparison, so it
// never counts as equal.
bool Same(const Float4& a, const Float4& b, float tolerance = 1e-5f) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
         std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance;
}

// A control with a shorter pixel table, as another game's would have.
class ShortTableControl : public CShaderInCtrl {
 public:
  int GetVsConstantCount() override { return GetGameShaderControl().GetVsConstantCount(); }
  int GetVsConstantRegister(int i) override { return GetGameShaderControl().GetVsConstantRegister(i); }
  // Only the count is cut; the registers are still forwarded. Constants whose index in the table
  // is 13 or more, the screen size and the alpha reference among them, must then not be sent.
  int GetPsConstantCount() override { return 13; }
  int GetPsConstantRegister(int i) override { return GetGameShaderControl().GetPsConstantRegister(i); }
};

}  // namespace

TEST_F(ShaderConstantsTest, SceneUploadSendsMatricesAndScreenValues) {
  SceneParams& scene = GetSceneParams();
  SetTranslationMatrix(&scene.world, 1.0f, 2.0f, 3.0f);
  MakeRotationYMatrix(&scene.view, 0.5f);
  SetPerspectiveFovMatrix(&scene.projection, 0.8f, 16.0f / 9.0f, 1.0f, 100.0f);
  SetAlphaTestRef(0.25f);
  UploadSceneConstants(entry_);

  Matrix44 wvp;
  MultiplyMatrices(&wvp, &scene.world, &scene.view);
  // The destination is also the first source, so MultiplyMatrices has to cope with writing over
  // its own input.
  MultiplyMatrices(&wvp, &wvp, &scene.projection);
  // Each matrix row fills one register, so a matrix takes four in a row and the translation
  // arrives in the last.
  for (uint32_t row = 0; row < 4; ++row) {
    EXPECT_TRUE(Same(V(kRegWorld + row), scene.world.r[row])) << row;
    EXPECT_TRUE(Same(V(kRegWvp + row), wvp.r[row])) << row;
  }
  EXPECT_TRUE(Same(V(kRegLocal + 3), Float4{0, 0, 0, 1}));
  EXPECT_TRUE(Same(P(kRegScreenSize), Float4{kScreenWidth, kScreenHeight, 0, 0}));
  EXPECT_TRUE(Same(P(kRegAlphaRef), Float4{0.25f, 0, 0, 0}));
}

TEST_F(ShaderConstantsTest, BonePaletteSendsFourVectorsPerBoneAndOneZeroVectorForNone) {
  SceneParams& scene = GetSceneParams();
  // Only x differs between the bones, and translation sits in row 3, so that row tells them apart.
  // The third bone is filled in but lies beyond bone_count.
  for (int b = 0; b < 3; ++b) SetTranslationMatrix(&scene.bones[b], 1.0f + b, 2.0f, 3.0f);
  scene.bone_count = 2;
  // Bone b starts at register 16 + 4 * b, so two bones fill 16 to 23. Register 24 is the first
  // that has to stay untouched.
  MarkVertex(kRegBone + 8);
  UploadSceneConstants(entry_);
  EXPECT_TRUE(Same(V(kRegBone + 3), scene.bones[0].r[3]));
  EXPECT_TRUE(Same(V(kRegBone + 7), scene.bones[1].r[3]));
  EXPECT_EQ(V(kRegBone + 8).x, kSentinel);

  scene.bone_count = 0;
  // With no bones a single zero vector goes to register 16. Register 17 still holds a row of the
  // last palette, so it is marked again.
  MarkVertex(kRegBone + 1);
  UploadSceneConstants(entry_);
  EXPECT_TRUE(Same(V(kRegBone), Float4{0, 0, 0, 0}));
  EXPECT_EQ(V(kRegBone + 1).x, kSentinel);
}

TEST_F(ShaderConstantsTest, NothingIsSentWithoutAnEntryOrANameInTheTable) {
  const uint64_t vs = Calls(DeviceOp::kSetVertexShaderConstantF);
  const uint64_t ps = Calls(DeviceOp::kSetPixelShaderConstantF);
  UploadSceneConstants(nullptr);
  EXPECT_EQ(Calls(DeviceOp::kSetVertexShaderConstantF), vs);
  EXPECT_EQ(Calls(DeviceOp::kSetPixelShaderConstantF), ps);

  ShortTableControl short_table;
  SetCurrentShaderControl(&short_table);
  MarkPixel(kRegScreenSize);
  MarkPixel(kRegAlphaRef);
  UploadSceneConstants(entry_);
  // The control is a local object, so the game's control must be put back before the test ends or
  // the global pointer would outlive it.
  SetCurrentShaderControl(&GetGameShaderControl());
  EXPECT_EQ(P(kRegScreenSize).x, kSentinel);
  EXPECT_EQ(P(kRegAlphaRef).x, kSentinel);
}

TEST_F(ShaderConstantsTest, NamedConstantsGoInWholeVectors) {
  const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Start and count are in floats. A start of 2 falls inside a vector and is refused.
  EXPECT_FALSE(SetNamedShaderConstant(entry_, kVertexStage, kVsParam, 2, 4, values));
  EXPECT_FALSE(SetNamedShaderConstant(nullptr, kVertexStage, kVsParam, 0, 4, values));

  MarkVertex(kRegParam + 1);
  // Six floats make one whole vector; the remaining two are dropped, and the call still succeeds.
  EXPECT_TRUE(SetNamedShaderConstant(entry_, kVertexStage, kVsParam, 0, 6, values));
  EXPECT_TRUE(Same(V(kRegParam), Float4{1, 2, 3, 4}));
  EXPECT_EQ(V(kRegParam + 1).x, kSentinel);

  // A count below four is treated differently from a remainder: the vector is sent, with its
  // missing components set to zero.
  EXPECT_TRUE(SetNamedShaderConstant(entry_, kVertexStage, kVsParam, 0, 2, values + 4));
  EXPECT_TRUE(Same(V(kRegParam), Float4{5, 6, 0, 0}));
  EXPECT_FALSE(SetNamedShaderConstant(entry_, kVertexStage, kVsMatDbgPrm, 0, 4, values));
  EXPECT_FALSE(SetNamedShaderConstant(entry_, 2, kVsParam, 0, 4, values));
}

TEST_F(ShaderConstantsTest, LightSettersIgnoreIndicesOutsideTheThreeLights) {
  const Float4 colour{0.1f, 0.2f, 0.3f, 0.4f};
  // A copy, not a reference: it has to keep the state from before the setters run.
  const SceneParams before = GetSceneParams();
  SetLightColor(&colour, 3);
  SetLightColor(&colour, -1);
  SetLightDir(&colour, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(Same(GetSceneParams().light_colours[i], before.light_colours[i])) << i;
    EXPECT_TRUE(Same(GetSceneParams().light_directions[i], before.light_directions[i])) << i;
  }
  SetLightColor(&colour, 2);
  SetLightDir(&colour, 1);
  EXPECT_TRUE(Same(GetSceneParams().light_colours[2], colour));
  EXPECT_TRUE(Same(GetSceneParams().light_directions[1], colour));
}

TEST_F(ShaderConstantsTest, CharacterLightsTurnWithTheCamera) {
  // Looking down -z from +z, the camera's rotation is the identity.
  CCamera camera;
  const Float4 target{0, 0, 0, 1}, front{0, 0, 10, 1}, side{10, 0, 0, 1};
  camera.SetTarget(&target);
  camera.SetEye(&front);
  camera.Update();
  ApplyCameraToShader(&camera);
  // With an identity rotation these are the unturned directions, copied because the second camera
  // update overwrites them.
  const Float4 d0 = GetCharLight(0)->direction;
  const Float4 d1 = GetCharLight(1)->direction;
  EXPECT_NEAR(d0.w, 0.7f, 1e-6f);
  EXPECT_EQ(d1.w, 0.0f);
  EXPECT_TRUE(Same(GetSceneParams().eye_position, Float4{0, 0, 10, 1}));
  // The direction points from the target to the eye, against the view: the camera looks down -z
  // and the result is +z.
  EXPECT_TRUE(Same(GetSceneParams().eye_direction, Float4{0, 0, 1, 0}));

  // Turned 90 degrees about y (now looking down -x), the lights turn too.
  camera.SetEye(&side);
  camera.Update();
  ApplyCameraToShader(&camera);
  Matrix44 turn;
  // A quarter turn about y takes the first eye position (0, 0, 10) to the second, (10, 0, 0).
  MakeRotationYMatrix(&turn, std::numbers::pi_v<float> / 2);
  for (int i = 0; i < 2; ++i) {
    const Float4 before = i == 0 ? d0 : d1;
    Float4 want;
    TransformPoint(&turn, &want, &before);
    // The w of a light direction is a separate value that must not turn, so whatever the transform
    // wrote there is replaced by the old one.
    want.w = before.w;
    EXPECT_TRUE(Same(GetCharLight(i)->direction, want, 1e-4f)) << i;
  }

  ResetCharLight(GetCharLight(0));
  EXPECT_TRUE(Same(GetCharLight(0)->direction, Float4{0, 0, 1, 0}));
  EXPECT_TRUE(Same(GetCharLight(0)->colour, Float4{1, 1, 1, 1}));
}

TEST_F(ShaderConstantsTest, GameUploadAddsLightsStageColourAndHairHighLights) {
  SceneParams& scene = GetSceneParams();
  // With an identity view and the eye at the origin, the world translation alone sets the
  // distance: 100 in the first round and 200 in the second.
  SetIdentityMatrix(&scene.view);
  SetPerspectiveFovMatrix(&scene.projection, 0.8f, 16.0f / 9.0f, 1.0f, 1000.0f);
  const Float4 eye{0, 0, 0, 1};
  SetSceneEyePosition(&eye);
  const Float4 half{0.5f, 0.5f, 0.5f, 1.0f};
  SetStageColour(&half);
  Float4 hair[2][2];
  for (int far = 0; far < 2; ++far) {
    SetTranslationMatrix(&scene.world, 0.0f, 0.0f, far ? -200.0f : -100.0f);
    UploadGameConstants(entry_);
    hair[far][0] = V(kRegHairHiLight);
    hair[far][1] = V(kRegHairHiLight + 1);
  }
  // Twice as far: half the offsets, twice the w.
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(hair[1][i].x, hair[0][i].x / 2, 1e-5f) << i;
    EXPECT_NEAR(hair[1][i].y, hair[0][i].y / 2, 1e-5f) << i;
    EXPECT_NEAR(hair[1][i].w, hair[0][i].w * 2, 1e-3f) << i;
    EXPECT_EQ(hair[1][i].z, 1.0f);
  }
  // Rules out zero offsets, for which the halving checks above would pass without proving
  // anything.
  EXPECT_LT(hair[0][0].x, 0.0f);

  // The stage colour reaches the shaders; the model colour stays.
  EXPECT_TRUE(Same(V(kRegColorScale), half));
  Float4 model;
  GetModelColour(&model);
  EXPECT_TRUE(Same(model, Float4{1, 1, 1, 1}));
  EXPECT_TRUE(Same(P(kRegCharLight), GetCharLight(0)->direction));
  EXPECT_TRUE(Same(P(kRegCharLight + 1), GetCharLight(1)->direction));
  EXPECT_TRUE(Same(P(kRegOutlineCol), scene.outline_colour));

  // The debug matrix has no register: none of its rows lands anywhere.
  Matrix44& debug = GetGameShaderParams().debug_matrix;
  // A float holds -777.25 exactly, so comparing for inequality is reliable when all registers of
  // both stages are searched for it.
  for (int r = 0; r < 4; ++r) debug.r[r] = {-777.25f, 0, 0, 0};
  UploadGameConstants(entry_);
  for (uint32_t reg = 0; reg < qv::gfx::NullDevice::kConstantRegisters; ++reg) {
    EXPECT_NE(V(reg).x, -777.25f) << reg;
    EXPECT_NE(P(reg).x, -777.25f) << reg;
  }
  // The game parameters are shared, so the marked rows are cleared before the test ends.
  SetIdentityMatrix(&debug);
}

TEST_F(ShaderConstantsTest, FrameHooksPutStageColourAndFogBack) {
  const Float4 red{1, 0, 0, 1}, fog{0, 0, 1, 0};
  SetStageColour(&red);
  SetFogParams(&fog);
  ShaderControlBeginDraw();
  EXPECT_TRUE(Same(*GetStageColour(), Float4{1, 1, 1, 1}));
  // BeginDraw has already put white back, so the colour is changed again to give EndDraw something
  // to undo. The fog is checked only after both hooks, so the test does not tell which of them
  // resets it.
  SetStageColour(&red);
  ShaderControlEndDraw();
  EXPECT_TRUE(Same(*GetStageColour(), Float4{1, 1, 1, 1}));
  EXPECT_TRUE(Same(GetGameShaderParams().fog_params, Float4{1, 0, 0, 0}));
  EXPECT_TRUE(Same(GetGameShaderParams().fog_colour, Float4{1, 0, 0, 0}));
}

TEST_F(ShaderConstantsTest, PerDrawSetUpFollowsTheShadersDescriptor) {
  RmdMaterial material{};
  material.alpha_ref = 0.5f;
  material.fresnel_colour[0] = 0.25f;
  material.shininess2 = 7.0f;
  // This 9 is the pending stencil reference expected below for set-ups 0, 1 and 3.
  SetUiOverlayFlag(9);
  SetStencilOps(3, 0, 0, 0);

  struct Want {
    uint32_t stencil_ref, stencil_func, stencil_pass;
  };
  // Set-ups 0, 1 and 3 apply the pending stencil; 2 marks (always, replace),
  // 4 draws where unmarked (not equal, zero).
  const Want want[] = {{9, qv::gfx::kCmpLessEqual, qv::gfx::kStencilKeep},
                       {9, qv::gfx::kCmpLessEqual, qv::gfx::kStencilKeep},
                       {255, qv::gfx::kCmpAlways, qv::gfx::kStencilReplace},
                       {9, qv::gfx::kCmpLessEqual, qv::gfx::kStencilKeep},
                       {255, qv::gfx::kCmpNotEqual, qv::gfx::kStencilZero}};
  CShaderInCtrl* control = GetCurrentShaderControl();
  // Set-up 3 runs after set-up 2 has written its own stencil state, so it passes only if the
  // pending values are applied afresh for each draw.
  for (int setup = 0; setup <= 4; ++setup) {
    // Cleared each time, so the 0.5 checked below must come from the material in this very call.
    SetAlphaTestRef(0.0f);
    const ShaderDrawItem item{setup, &material};
    control->PrepareDraw(&item);
    EXPECT_EQ(State(RenderState::kStencilRef), want[setup].stencil_ref) << setup;
    EXPECT_EQ(State(RenderState::kStencilFunc), want[setup].stencil_func) << setup;
    EXPECT_EQ(State(RenderState::kStencilPass), want[setup].stencil_pass) << setup;
    EXPECT_EQ(GetAlphaTestRef(), 0.5f) << setup;
    EXPECT_EQ(GetShaderKind(), setup % 5) << setup;
  }
  EXPECT_TRUE(Same(GetSceneParams().param, Float4{256, 0, 0, 0}));  // set-up 3
  EXPECT_TRUE(Same(GetGameShaderParams().fresnel_colour, Float4{0.25f, 0, 0, 0}));
  EXPECT_EQ(GetGameShaderParams().shininess[1], 7.0f);
  EXPECT_TRUE(Same(GetSceneParams().outline_params, Float4{0.5f, 0, 0, 0}));

  // Set-ups 5 and 6 bind the screen texture to stage 0 and 2.
  for (int setup : {5, 6}) {
    // Drops the remembered bindings, so each set-up has to bind the texture itself and cannot rely
    // on what an earlier draw left.
    ForgetTextureBindings();
    const ShaderDrawItem item{setup, &material};
    control->PrepareDraw(&item);
    EXPECT_EQ(device_->BoundTexture(setup == 5 ? 0 : 2), GetDefaultTexture0()->texture) << setup;
  }
}

TEST_F(ShaderConstantsTest, CharacterSettersWriteTheGameParameters) {
  const Float4 v{0.1f, 0.2f, 0.3f, 0.4f};
  SetAimColour(&v);
  // Setting the rate must leave the colour alone, which the next check confirms.
  SetAimColourRate(&v);
  EXPECT_TRUE(Same(GetGameShaderParams().aim_colour, v));
  CharLight light{{1, 2, 3, 0}, {0, 1, 0, 0}, {0.5f, 0.5f, 0.5f, 1}};
  SetCharLight(&light, 1);
  // There are two character lights, so index 2 is ignored here, and looking it up gives null.
  SetCharLight(&light, 2);
  EXPECT_TRUE(Same(FindCharLight(1)->colour, light.colour));
  EXPECT_EQ(FindCharLight(2), nullptr);
  SetCharLightColour(FindCharLight(0), &v);
  // This setter multiplies red, green and blue by the fourth component and keeps that one: 0.1 *
  // 0.4 = 0.04, 0.2 * 0.4 = 0.08, 0.3 * 0.4 = 0.12.
  EXPECT_TRUE(Same(FindCharLight(0)->colour, Float4{0.04f, 0.08f, 0.12f, 0.4f}));
}

TEST_F(ShaderConstantsTest, PackageIsReadFromTheDataFolder) {
  qv::test::TempFolder data;
  SetDataFolders(data.path().c_str());
  // Captures the error output, because a failed load has to name the missing file there as well as
  // return false.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadInitShaderCat());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("shader/initLoad.cat"), std::string::npos);

  qv::test::ShaderPackagePlan plan = qv::test::PlainShaderPackage(2, 1, 110);
  // Vertex program 0 and its coloured twin 1 give id 4 a plain and a coloured entry, the two
  // variants counted after loading.
  plan.descs[4].vertex[0] = 0;
  plan.descs[4].pixel[0] = 0;
  const std::vector<uint8_t> bytes = qv::test::BuildShaderPackage(plan);
  // An output stream does not create folders, so this one has to exist before the file is written.
  mkdir((data / "shader").c_str(), 0755);
  // The stream is a temporary that closes at the end of the statement, so the file is complete on
  // disk before it is loaded.
  std::ofstream(data / "shader/initLoad.cat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(LoadInitShaderCat());
  EXPECT_EQ(GetCurrentShaderControl()->GetShaderCount(), 110);
  EXPECT_EQ(CDynamicShaderBankBase::GetVariantCount(), 2);
  FreeShaderPackage();
  EXPECT_EQ(GetCurrentShaderControl()->GetShaderDesc(4), nullptr);
  // The data folder setting is global and would otherwise go on pointing at the temporary folder
  // after this test.
  SetDataFolders(".");
}
