// The characters' model-effect services once the program registers its
// hooks: they answer whether the controller is set up, and a character's
// request starts the cast of its id in the world where the character put
// it, its id handed back when the character keeps it.
#include "app/model_effect_bridge.h"

#include <gtest/gtest.h>

#include <memory>

#include "app/app.h"
#include "assets/cat_object_hooks.h"
#include "chara/chara_helpers.h"
#include "chara/character.h"
#include "chara/effect_services.h"
#include "effect/eff3d_ctrl.h"
#include "support/model_effect_writer.h"
#include "system/block_pool.h"
#include "system/game_mem.h"
#include "system/memory.h"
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
};

TEST_F(ModelEffectBridgeTest, ACharactersRequestStartsItsCastAndGetsItsIdBack) {
  const CharaEffectServices& fx = GetCharaEffectServices();
  GetEff3DCtrl()->Release();
  EXPECT_FALSE(fx.has_model_effects());

  CEff3DCtrl_New* ctrl = GetEff3DCtrl();
  ctrl->Create();
  EXPECT_TRUE(fx.has_model_effects());
  qv::test::ModelEffectFilePlan plan;
  qv::test::ModelEffectModelPlan model;
  model.name = "N";
  model.text = qv::test::ModelEffectText(12, true);
  model.motions = {qv::test::ModelEffectMotion(30, 0.0f), qv::test::ModelEffectMotion(30, 0.0f)};
  plan.models = {model};
  const std::vector<uint8_t> file = qv::test::BuildModelEffectFile(plan);
  const uint32_t key = HashName("n00");
  const char* error = nullptr;
  ASSERT_TRUE(ctrl->LoadTableFromMemory(key, key, file.data(), file.size(), &error)) << error;
  ctrl->BuildTables();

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

}  // namespace
