// The characters' model-effect services once the program registers its
// hooks: they answer whether the controller is set up, and a character's
// request starts the cast of its id in the world where the character put
// it, or on its bone, which the cast then follows frame by frame; its id is
// handed back when the character keeps it.
#include "app/model_effect_bridge.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "assets/cat_object_hooks.h"
#include "chara/chara_helpers.h"
#include "chara/character/character.h"
#include "chara/effect_services.h"
#include "effect/eff3d_ctrl.h"
#include "support/model_effect_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"
#include "system/name_hash.h"

namespace {

class ModelEffectBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    ASSERT_TRUE(SetupMemoryMap());
    GetGameMem()->Init();
    RegisterGameHooks();
    // No device here: the files' objects are not built, the ids still
    // answer by their entries.
    SetCatObjectHooks({});
  }
  void TearDown() override {
    GetEff3DCtrl()->Release();
    TermMemoryMap();
    GetGameMem()->Release();
    FreeMemoryArena();
  }

  // Loads character "n00"'s model-effect table: one model "N" (id 12) with
  // `motions` motions of 30 frames, and builds the tables.
  static void LoadTable(CEff3DCtrl_New* ctrl, int motions) {
    qv::test::ModelEffectFilePlan plan;
    qv::test::ModelEffectModelPlan model;
    model.name = "N";
    model.text = qv::test::ModelEffectText(12, true);
    model.motions.assign(motions, qv::test::ModelEffectMotion(30, 0.0f));
    plan.models = {model};
    const std::vector<uint8_t> file = qv::test::BuildModelEffectFile(plan);
    const uint32_t key = HashName("n00");
    const char* error = nullptr;
    ASSERT_TRUE(ctrl->LoadTableFromMemory(key, key, file.data(), file.size(), &error)) << error;
    ctrl->BuildTables();
  }
};

TEST_F(ModelEffectBridgeTest, ACharactersRequestStartsItsCastAndGetsItsIdBack) {
  const CharaEffectServices& fx = GetCharaEffectServices();
  GetEff3DCtrl()->Release();
  EXPECT_FALSE(fx.has_model_effects());

  CEff3DCtrl_New* ctrl = GetEff3DCtrl();
  ctrl->Create();
  EXPECT_TRUE(fx.has_model_effects());
  ASSERT_NO_FATAL_FAILURE(LoadTable(ctrl, 2));

  auto character = std::make_unique<CCharacter>();
  ModelEffectRequest request;
  ClearModelEffectRequest(&request);
  request.pOwner = character.get();
  request.iEffectId = 13;
  request.iBone = 4;
  request.vPosition = {1.0f, 2.0f, 3.0f, 0.0f};
  request.vRotation = {0.0f, 0.5f, 0.0f, 0.0f};
  request.vScale = {2.0f, 2.0f, 2.0f, 1.0f};
  fx.spawn_model_effect(&request, true);
  EXPECT_EQ(request.iResult, 13);
  EXPECT_EQ(ctrl->GetCount(), 1);
  CEffect3D_New* cast = ctrl->GetEffect(0);
  ASSERT_EQ(ctrl->Get(0), cast);
  EXPECT_TRUE(cast->TestFlag(CEffect3D_New::kActive));
  EXPECT_EQ(cast->PositionRef().x, 1.0f);
  EXPECT_EQ(cast->PositionRef().y, 2.0f);
  EXPECT_EQ(cast->PositionRef().z, 3.0f);
  EXPECT_EQ(cast->RotationRef().y, 0.5f);
  EXPECT_EQ(cast->ScaleRef().x, 2.0f);
  EXPECT_EQ(cast->GetOwner(), nullptr);

  // An id no model answers: -1 when kept, the request untouched otherwise.
  request.iEffectId = 99;
  fx.spawn_model_effect(&request, true);
  EXPECT_EQ(request.iResult, -1);
  request.iResult = 7;
  fx.spawn_model_effect(&request, false);
  EXPECT_EQ(request.iResult, 7);
  EXPECT_EQ(ctrl->GetCount(), 1);
}

TEST_F(ModelEffectBridgeTest, AFollowingEffectMovesWithItsCharacterFrameByFrame) {
  const CharaEffectServices& fx = GetCharaEffectServices();
  CEff3DCtrl_New* ctrl = GetEff3DCtrl();
  ctrl->Create();
  ASSERT_NO_FATAL_FAILURE(LoadTable(ctrl, 1));

  // A character with a body entry but no model: its bones stand where it
  // stands.
  auto character = std::make_unique<CCharacter>();
  character->SetupModels(1, nullptr, 0, nullptr);
  ASSERT_EQ(character->GetEntryCount(), 1);
  // On stage: its world matrix follows its position.
  character->SetFlag(kCastActive);
  character->SetFlag(kCastWorldFromTransform);
  struct Case {
    const char* what;
    int32_t model;
    bool follows;
  };
  for (const Case& c : {Case{"following", 0, true}, Case{"placed", -1, false}}) {
    SCOPED_TRACE(c.what);
    Float4 start{10.0f, 0.0f, 20.0f, 1.0f};
    character->SetPosition(start);
    character->UpdateWorldMatrix();
    ModelEffectRequest request;
    ClearModelEffectRequest(&request);
    request.pOwner = character.get();
    request.iEffectId = 12;
    request.iBone = 3;
    request.iModel = c.model;
    request.vPosition = start;
    fx.spawn_model_effect(&request, false);
    CEffect3D_New* cast = ctrl->GetEffect(0);
    ASSERT_TRUE(cast->TestFlag(CEffect3D_New::kActive));
    EXPECT_EQ(cast->GetOwner(), c.follows ? character.get() : nullptr);
    EXPECT_EQ(cast->GetOwnerEntry(), c.model);
    EXPECT_EQ(cast->GetOwnerBone(), c.follows ? 3 : -1);
    // Without a device its motion is not built and would count as ended
    // after one frame: it runs on here.
    cast->ClearFlag(CEffect3D_New::kEndsWithMotion);
    for (int frame = 1; frame <= 3; ++frame) {
      SCOPED_TRACE(frame);
      Float4 at{10.0f + 5.0f * static_cast<float>(frame), 2.0f * static_cast<float>(frame), 20.0f, 1.0f};
      character->SetPosition(at);
      character->UpdateWorldMatrix();
      ctrl->UpdateAll(0.5f);
      ctrl->PostUpdateAll();
      Matrix44 world;
      cast->GetWorldMatrix(&world);
      const Float4& want = c.follows ? at : start;
      EXPECT_FLOAT_EQ(world.r[3].x, want.x);
      EXPECT_FLOAT_EQ(world.r[3].y, want.y);
      EXPECT_FLOAT_EQ(world.r[3].z, want.z);
    }
  }
  character->Release();
}

}  // namespace
