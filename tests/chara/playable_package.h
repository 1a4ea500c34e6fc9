#pragma once
// Character packages from the package writer loaded as the store loads
// them (a game-memory area, the renderer's cat object builders, one cat
// slot per label), and playable characters made, reset and bound to the
// package here and released before it. Shared by the playable-character
// rigs of the null device and of the GL device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "assets/cat_asset.h"
#include "assets/cat_object_hooks.h"
#include "chara/playable/playable_character.h"
#include "graphics/cat_objects.h"
#include "support/chara_package_loader.h"
#include "support/chara_package_writer.h"
#include "system/memory/game_mem.h"

class PlayablePackage {
 public:
  static constexpr int32_t kAreaBytes = 1 << 20;
  static constexpr const char* kArea = "PLAYABLE_TEST_MEM";

  void SetUp() {
    SetCatObjectHooks(RendererCatObjectHooks());
    GetGameMem()->Init();
    ClearCatShareTable();
    for (uint32_t kind : {uint32_t{kMemKindGeneral}, uint32_t{kMemKindModel}, uint32_t{kMemKindTexture}}) {
      GetGameMem()->ReserveArea(kArea, kind, kAreaBytes, 16);
    }
  }

  void TearDown() {
    for (auto& c : made_) c->Release();
    made_.clear();
    cat.Release();
    GetGameMem()->Release();
    SetCatObjectHooks({});
  }

  template <class T = CPlayableCharacter>
  T& Make() {
    auto c = std::make_unique<T>();
    T* raw = c.get();
    raw->Reset();
    made_.push_back(std::move(c));
    return *raw;
  }

  void Load(const qv::test::CharaPackagePlan& plan) {
    std::string error;
    ASSERT_TRUE(qv::test::LoadCharaPackageFiles(&cat, GetGameMem()->FindArea(kArea),
                                                qv::test::BuildCharaPackage(plan), &error))
        << error;
  }

  // A character bound to the loaded package with its model entries laid
  // out, as the store leaves it for the loader.
  template <class T = CPlayableCharacter>
  T& Bound() {
    T& c = Make<T>();
    c.pCatAsset = &cat;
    c.LoadCharacterModelParts();
    return c;
  }

  CCatAsset cat;

 private:
  std::vector<std::unique_ptr<CPlayableCharacter>> made_;
};
