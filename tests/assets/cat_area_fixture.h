#pragma once
// A fresh memory arena and game memory with one area whose general, model
// and texture buffers hold kCatAreaBytes each, and a cat asset to load into
// it. The cat is released at the end whether or not a test made its slots.
#include <gtest/gtest.h>

#include <cstdint>

#include "assets/cat_asset.h"
#include "system/memory/game_mem.h"
#include "system/memory/memory.h"

namespace qv::test {

inline constexpr int32_t kCatAreaBytes = 65536;

class CatAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(InitMemoryArena());
    GetGameMem()->Init();
    ClearCatShareTable();
    for (uint32_t kind : kKinds) GetGameMem()->ReserveArea("TEST_MEM", kind, kCatAreaBytes, 16);
    area = GetGameMem()->FindArea("TEST_MEM");
  }
  void TearDown() override {
    cat.Release();
    GetGameMem()->Release();
    FreeMemoryArena();
  }

  // Every byte of the area's buffers is free again.
  bool AreaIsEmpty() {
    for (uint32_t kind : kKinds) {
      if (AreaKindFreeSpace(area, kind) != kCatAreaBytes) return false;
    }
    return true;
  }

  CCatAsset cat;
  GameMemArea* area = nullptr;

 private:
  static constexpr uint32_t kKinds[] = {kMemKindGeneral, kMemKindModel, kMemKindTexture};
};

}  // namespace qv::test
