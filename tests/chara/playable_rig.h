#pragma once
// The playable-character rig: the character model rig on the null device
// (renderer, pools, fake stage, effect and camera services) plus a
// game-memory area and the renderer's cat object builders, so that
// character packages from the package writer load as the store loads
// them. Characters are made and reset here and released before the
// package.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"
#include "chara/playable_character.h"
#include "chara_model_rig.h"
#include "graphics/cat_objects.h"
#include "support/chara_package_loader.h"
#include "support/chara_package_writer.h"
#include "system/game_mem.h"

class PlayableTest : public CharaModelTest {
 protected:
  static constexpr int32_t kAreaBytes = 1 << 20;
  static constexpr const char* kArea = "PLAYABLE_TEST_MEM";

  void SetUp() override {
    CharaModelTest::SetUp();
    SetCatObjectHooks(RendererCatObjectHooks());
    GetGameMem()->Init();
    ClearCatShareTable();
    for (uint32_t kind : {uint32_t{kMemKindGeneral}, uint32_t{kMemKindModel}, uint32_t{kMemKindTexture}}) {
      GetGameMem()->ReserveArea(kArea, kind, kAreaBytes, 16);
    }
  }

  void TearDown() override {
    for (auto& c : made_) c->Release();
    made_.clear();
    cat.Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
    CharaModelTest::TearDown();
  }

  template <class T = CPlayableCharacter>
  T& MakePlayable() {
    auto c = std::make_unique<T>();
    T* raw = c.get();
    raw->Reset();
    made_.push_back(std::move(c));
    return *raw;
  }

  void LoadPackage(const qv::test::CharaPackagePlan& plan) {
    std::string error;
    ASSERT_TRUE(qv::test::LoadCharaPackageFiles(&cat, GetGameMem()->FindArea(kArea),
                                                qv::test::BuildCharaPackage(plan), &error))
        << error;
  }

  // A character bound to the loaded package with its model entries laid
  // out, as the store leaves it for the loader.
  template <class T = CPlayableCharacter>
  T& Bound() {
    T& c = MakePlayable<T>();
    c.pCatAsset = &cat;
    c.LoadCharacterModelParts();
    return c;
  }

 public:
  // Public for the case tables' checks.
  CRmd* ModelOf(const CPlayableCharacter& c, int entry, int variant = -1) const {
    const ModelInstance* m = c.GetModel(entry, variant);
    return m != nullptr ? m->GetModel() : nullptr;
  }
  CatAssetInfo* Slot(const char* label) { return cat.FindLabelledSlot(label); }

 protected:
  CCatAsset cat;
  std::vector<uint8_t> buffer = std::vector<uint8_t>(static_cast<size_t>(GetPlayableCharacterMemorySize()));

 private:
  std::vector<std::unique_ptr<CPlayableCharacter>> made_;
};
