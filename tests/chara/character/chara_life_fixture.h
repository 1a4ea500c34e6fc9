#pragma once
// The ground the lifecycle and gauge tests stand on: a memory arena with
// its memory-map pools (the attack pool, the damage table and the model
// entries come from pool 2), a game-memory area for character packages,
// the fake effect and stage services, and characters made and reset here
// and released at the end.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "chara/effect_services.h"
#include "chara/fake_effect_services.h"
#include "chara/fake_stage_services.h"
#include "chara/stage_services.h"
#include "recording_character.h"
#include "support/chara_package_loader.h"
#include "support/chara_package_writer.h"
#include "system/memory/block_pool.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

class CharaLifeTest : public ::testing::Test {
 protected:
  static constexpr int32_t kAreaBytes = 262144;
  static constexpr const char* kArea = "CHARA_TEST_MEM";

  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    ASSERT_TRUE(SetupMemoryMap());
    GetGameMem()->Init();
    ClearCatShareTable();
    for (uint32_t kind : {uint32_t{kMemKindGeneral}, uint32_t{kMemKindModel}, uint32_t{kMemKindTexture}}) {
      GetGameMem()->ReserveArea(kArea, kind, kAreaBytes, 16);
    }
    fx = &InstallFakeEffects();
    stage = &InstallFakeStage();
  }

  void TearDown() override {
    for (auto& c : made_) c->Release();
    made_.clear();
    cat.Release();
    SetCharaEffectServices(nullptr);
    SetCharaStageServices(nullptr);
    GetGameMem()->Release();
    TermMemoryMap();
    FreeMemoryArena();
  }

  // A constructed and reset character, released by the fixture.
  RecordingCharacter& Make() {
    made_.push_back(std::make_unique<RecordingCharacter>());
    made_.back()->Reset();
    return *made_.back();
  }

  // A reset character with one model entry, so that it can appear.
  RecordingCharacter& MakeWithModels() {
    RecordingCharacter& c = Make();
    c.SetupModels(1, nullptr, 0, nullptr);
    return c;
  }

  // Loads every label of the plan into `cat`, one slot per label.
  void LoadPackage(const qv::test::CharaPackagePlan& plan) {
    std::string error;
    ASSERT_TRUE(qv::test::LoadCharaPackageFiles(&cat, GetGameMem()->FindArea(kArea),
                                                qv::test::BuildCharaPackage(plan), &error, 4,
                                                /*build_objects=*/false))
        << error;
  }

  // Starts an effect in the fake and answers its handle.
  int PlayEffect(int32_t effect_id) {
    EffectPlayRequest request{};
    request.effect_id = effect_id;
    return GetCharaEffectServices().play(request);
  }

  CCatAsset cat;
  FakeEffects* fx = nullptr;
  FakeStage* stage = nullptr;

 private:
  std::vector<std::unique_ptr<RecordingCharacter>> made_;
};
